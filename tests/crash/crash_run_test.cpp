// The built torvex run as a user would, with HOME and XDG_CONFIG_HOME pointing into a
// scratch folder: where the crash folder is made, and what a crash leaves behind.

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "crash_test_support.hpp"
#include "crash_text.hpp"
#include "temp_folder.hpp"

namespace torvex::crash_tests {
namespace {

using torvex::testing::ChildRun;
using torvex::testing::ChildSetup;
using torvex::testing::run_child;
using torvex::testing::StandardOutput;
using torvex::testing::TempFolder;
using torvex::testing::torvex_binary;

namespace fs = std::filesystem;

// Built alongside this test; its path is compiled in.
std::string crashlog_binary() { return TORVEX_CRASHLOG_BINARY; }

// The home folder the password database gives the current user, or nothing.
std::optional<std::string> password_database_home() {
    const passwd* entry = ::getpwuid(::getuid());
    if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] == '\0') return std::nullopt;
    return std::string(entry->pw_dir);
}

// torvex with no arguments: banner, scale line, the no-input warning, exit status 0.
ChildRun run_torvex(std::vector<std::string> environment, StandardOutput output = StandardOutput::Captured,
                    mode_t umask = 022, std::string working_folder = {}) {
    ChildSetup setup;
    setup.program = torvex_binary();
    setup.environment = child_environment(std::move(environment));
    setup.output = output;
    setup.umask = umask;
    setup.working_folder = std::move(working_folder);
    return run_child(setup);
}

ChildRun run_crashlog(std::vector<std::string> arguments, std::vector<std::string> environment) {
    ChildSetup setup;
    setup.program = crashlog_binary();
    setup.arguments = std::move(arguments);
    setup.environment = child_environment(std::move(environment));
    setup.umask = 022;
    return run_child(setup);
}

void expect_normal_end(const ChildRun& run) {
    EXPECT_TRUE(run.exited) << run.describe();
    EXPECT_EQ(run.exit_status, 0) << run.describe();
    EXPECT_NE(run.out.find("Either drag and drop files or folders"), std::string::npos) << run.describe();
}

void expect_crash_end(const ChildRun& run) {
    EXPECT_FALSE(run.exited) << run.describe();
    EXPECT_EQ(run.signal, SIGABRT) << run.describe();
    EXPECT_EQ(run.err, "") << "nothing may reach standard error once the hook is installed";
}

std::vector<std::string> folder_entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename());
    return names;
}

// ---------------------------------------------------------------------------------------
// The crash folder at start-up

struct FolderCase {
    std::string name;
    std::function<std::vector<std::string>(const fs::path& scratch)> environment;
    std::string expected_folder;  // relative to the scratch folder
};

TEST(CrashFolder, IsCreatedAtStartWithItsMissingParentsAndHoldsNoLogWithoutACrash) {
    const std::vector<FolderCase> cases = {
        {"HOME, no XDG_CONFIG_HOME",
         [](const fs::path& s) { return std::vector<std::string>{"HOME=" + (s / "home/u").string()}; },
         "home/u/.config/skellvane"},
        {"absolute XDG_CONFIG_HOME wins",
         [](const fs::path& s) {
             return std::vector<std::string>{"HOME=" + (s / "home/u").string(),
                                             "XDG_CONFIG_HOME=" + (s / "cfg/deep").string()};
         },
         "cfg/deep/skellvane"},
        {"relative XDG_CONFIG_HOME is ignored",
         [](const fs::path& s) {
             return std::vector<std::string>{"HOME=" + (s / "home/u").string(), "XDG_CONFIG_HOME=cfg"};
         },
         "home/u/.config/skellvane"},
        {"empty XDG_CONFIG_HOME is ignored",
         [](const fs::path& s) {
             return std::vector<std::string>{"HOME=" + (s / "home/u").string(), "XDG_CONFIG_HOME="};
         },
         "home/u/.config/skellvane"},
        {"relative HOME is used as it stands", [](const fs::path&) { return std::vector<std::string>{"HOME=rel/u"}; },
         "rel/u/.config/skellvane"},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder scratch;
        // The program runs in the scratch folder, so relative paths would land there.
        const ChildRun run = run_torvex(c.environment(scratch.path()), StandardOutput::Captured, 022,
                                        scratch.path().string());
        expect_normal_end(run);
        EXPECT_EQ(run.err, "");
        const fs::path folder = scratch / c.expected_folder;
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
        EXPECT_EQ(folder_entries(folder), std::vector<std::string>{}) << "no log without a crash";
        EXPECT_FALSE(fs::exists(scratch / "cfg/skellvane")) << "a relative XDG_CONFIG_HOME must not be used";
    }
}

TEST(CrashFolder, IsCreatedAgainAtEveryStart) {
    const TempFolder scratch;
    const std::vector<std::string> environment{"HOME=" + scratch.path().string()};
    expect_normal_end(run_torvex(environment));
    fs::remove_all(scratch / ".config");
    expect_normal_end(run_torvex(environment));
    EXPECT_TRUE(fs::is_directory(scratch / ".config/skellvane"));
}

TEST(CrashFolder, FolderAndMissingParentsGetMode0777LessTheUmask) {
    const struct {
        mode_t umask;
        fs::perms expected;
    } cases[] = {{0, fs::perms::all}, {027, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "umask " << std::oct << c.umask);
        const TempFolder scratch;
        expect_normal_end(run_torvex({"HOME=" + (scratch / "a/b").string()}, StandardOutput::Captured, c.umask));
        for (const char* created : {"a", "a/b", "a/b/.config", "a/b/.config/skellvane"})
            EXPECT_EQ(fs::status(scratch / created).permissions(), c.expected) << created;
    }
}

TEST(CrashFolder, EmptyOrMissingHomeFallsBackToThePasswordDatabase) {
    const std::optional<std::string> database_home = password_database_home();
    // With XDG_CONFIG_HOME absolute, the folder lands in the scratch folder; but only
    // when a home folder was found, which here can only come from the database.
    for (const bool home_set_but_empty : {true, false}) {
        SCOPED_TRACE(home_set_but_empty ? "HOME empty" : "HOME unset");
        const TempFolder scratch;
        std::vector<std::string> environment{"XDG_CONFIG_HOME=" + (scratch / "cfg").string()};
        if (home_set_but_empty) environment.push_back("HOME=");
        expect_normal_end(run_torvex(environment));
        EXPECT_EQ(fs::is_directory(scratch / "cfg/skellvane"), database_home.has_value())
            << "password database home: " << database_home.value_or("<none>");
    }
}

// ---------------------------------------------------------------------------------------
// A crash: standard output is a pipe whose reader has gone, so the banner's first line
// fails with a broken pipe, which is fatal.

struct CrashedRun {
    ChildRun run;
    fs::path log;
};

CrashedRun crash_torvex(const TempFolder& scratch) {
    CrashedRun crashed{run_torvex({"HOME=" + (scratch / "home").string(), "XDG_CONFIG_HOME=" + (scratch / "cfg").string()},
                                  StandardOutput::ClosedPipe),
                       scratch / "cfg/skellvane/torvex.crash"};
    return crashed;
}

TEST(CrashLog, BrokenPipeOnStandardOutputEndsByAbortWithAScrambledLog) {
    const TempFolder scratch;
    const CrashedRun crashed = crash_torvex(scratch);
    expect_crash_end(crashed.run);

    const std::optional<std::string> log = read_file(crashed.log);
    ASSERT_TRUE(log.has_value()) << "no crash log at " << crashed.log;
    const ChildRun shown = run_crashlog({crashed.log.string()}, {});
    ASSERT_TRUE(shown.exited && shown.exit_status == 0) << shown.describe();
    const std::string& text = shown.out;

    // Exactly the crash text, byte for byte: no header, no terminator, no line ending.
    EXPECT_EQ(log->size(), text.size());
    EXPECT_EQ(xor_with_build_key(*log), text) << "scrambled with the build's key from byte 0";
    EXPECT_NE(*log, text) << "the log must not be plain text";
    ASSERT_GT(text.size(), 9u);
    EXPECT_EQ(static_cast<unsigned char>((*log)[9]),
              static_cast<unsigned char>(text[9] ^ build_crash_log_key[0]))
        << "the tenth byte is scrambled with the first key byte again";

    EXPECT_TRUE(text.starts_with(crash_lead_in)) << text;
    EXPECT_TRUE(text.ends_with(" (0.1.0)")) << text;
    EXPECT_NE(text.find("failed printing to stdout: "), std::string::npos) << text;
    // Description (file:line:column, ":\n", message), one blank, the backtrace, the end.
    static const std::regex shape(std::string(crash_lead_in) +
                                  R"([^\n]*console\.cpp:[0-9]+:[0-9]+:\n)"
                                  R"(failed printing to stdout: Broken pipe )"
                                  R"(Backtrace \[\{ fn: ("[^"\n]+"|<unknown>)( \}, \{ fn: ("[^"\n]+"|<unknown>))* \}\])"
                                  R"( \(0\.1\.0\))");
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
    // Frames are named where the program's symbols allow it.
    EXPECT_NE(text.find("{ fn: \"main\" }"), std::string::npos) << text;
}

TEST(CrashLog, TheReaderFindsTheUsersLogWithoutAnArgument) {
    const TempFolder scratch;
    const CrashedRun crashed = crash_torvex(scratch);
    expect_crash_end(crashed.run);

    const ChildRun by_path = run_crashlog({crashed.log.string()}, {});
    const ChildRun by_default = run_crashlog(
        {}, {"HOME=" + (scratch / "home").string(), "XDG_CONFIG_HOME=" + (scratch / "cfg").string()});
    ASSERT_TRUE(by_default.exited && by_default.exit_status == 0) << by_default.describe();
    EXPECT_EQ(by_default.out, by_path.out);
    EXPECT_TRUE(by_default.out.starts_with(crash_lead_in)) << by_default.out;
}

TEST(CrashLog, ASecondCrashOverwritesTheFirstLog) {
    const TempFolder scratch;
    const CrashedRun first = crash_torvex(scratch);
    expect_crash_end(first.run);
    const std::optional<std::string> first_log = read_file(first.log);
    ASSERT_TRUE(first_log.has_value());

    // Make the earlier log longer than any new one, so a write without truncation would
    // leave its tail behind.
    write_file(first.log, *first_log + xor_with_build_key(std::string(300, '#')));
    const CrashedRun second = crash_torvex(scratch);
    expect_crash_end(second.run);
    EXPECT_EQ(read_file(second.log), first_log) << "only the second crash's text is left";
}

TEST(CrashLog, AFolderThatCannotBeMadeIsIgnoredAndTheCrashStaysSilent) {
    const TempFolder scratch;
    fs::create_directories(scratch / "cfg");
    write_file(scratch / "cfg/skellvane", "a file in the way");

    const ChildRun normal = run_torvex({"HOME=" + scratch.path().string(), "XDG_CONFIG_HOME=" + (scratch / "cfg").string()});
    expect_normal_end(normal);
    EXPECT_EQ(normal.err, "");

    const CrashedRun crashed = crash_torvex(scratch);
    expect_crash_end(crashed.run);
    EXPECT_EQ(read_file(scratch / "cfg/skellvane"), "a file in the way");
}

// A crash log goes only where the user meant it to: a link planted in the log's place is
// not followed (the file it names stays untouched), and a crash folder that the
// effective user does not own gets no log (a privileged run inside another user's
// home). A configuration folder that its owner reached through a link still gets it.
TEST(CrashLog, FollowsNoPlantedLinkAndGoesOnlyIntoTheUsersOwnFolder) {
    struct Case {
        std::string name;
        std::function<void(const TempFolder&)> prepare;
        std::string log;  // relative to the scratch folder; empty: no log may be written
    };
    const std::vector<Case> cases = {
        {"a link to a victim file in the log's place",
         [](const TempFolder& s) {
             s.folder("cfg/skellvane");
             s.write_text("victim", "the victim's data");
             s.symlink(s / "victim", "cfg/skellvane/torvex.crash");
         },
         ""},
        {"a configuration folder linked by its owner",
         [](const TempFolder& s) {
             s.folder("dotfiles/cfg");
             s.symlink(s / "dotfiles/cfg", "cfg");
         },
         "dotfiles/cfg/skellvane/torvex.crash"},
        {"a crash folder owned by another user",
         [](const TempFolder& s) {
             const std::string folder = s.folder("cfg/skellvane");
             EXPECT_EQ(::chown(folder.c_str(), 65534, 65534), 0) << folder;
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.name == "a crash folder owned by another user" && ::geteuid() != 0)
            GTEST_SKIP() << "making a folder that another user owns needs root";
        const TempFolder scratch;
        c.prepare(scratch);
        const CrashedRun crashed = crash_torvex(scratch);
        expect_crash_end(crashed.run);
        if (c.log.empty()) {
            EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(crashed.log))) << "a log was written at " << crashed.log;
        } else {
            const std::optional<std::string> log = read_file(scratch / c.log);
            ASSERT_TRUE(log.has_value()) << "no crash log at " << c.log;
            EXPECT_TRUE(xor_with_build_key(*log).starts_with(crash_lead_in));
        }
        if (fs::exists(scratch / "victim")) {
            EXPECT_EQ(read_file(scratch / "victim"), "the victim's data");
        }
    }
}

// ---------------------------------------------------------------------------------------
// torvex-crashlog

TEST(CrashLogReader, PrintsAnyLogUnscrambledAndNothingMore) {
    const TempFolder scratch;
    // Long enough for the key to wrap around more than once.
    const std::string text = "Torvex crashed at a.cpp:1:2:\nmessage Backtrace <unsupported> (0.1.0)";
    write_file(scratch / "log", xor_with_build_key(text));
    const ChildRun run = run_crashlog({(scratch / "log").string()}, {});
    EXPECT_TRUE(run.exited && run.exit_status == 0) << run.describe();
    EXPECT_EQ(run.out, text);
    EXPECT_EQ(run.err, "");
}

TEST(CrashLogReader, ReportsWhatItCannotDo) {
    const TempFolder scratch;
    const std::string missing = (scratch / "missing.crash").string();
    const struct {
        std::string name;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        int status;
        std::string error_part;
    } cases[] = {
        {"two files", {"a", "b"}, {}, 2, "usage: torvex-crashlog [FILE]"},
        {"missing file", {missing}, {}, 1, missing},
        {"no log yet for the user", {}, {"HOME=" + scratch.path().string()}, 1,
         (scratch / ".config/skellvane/torvex.crash").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun run = run_crashlog(c.arguments, c.environment);
        EXPECT_TRUE(run.exited) << run.describe();
        EXPECT_EQ(run.exit_status, c.status) << run.describe();
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("torvex-crashlog: ")) << run.err;
        EXPECT_NE(run.err.find(c.error_part), std::string::npos) << run.err;
    }
}

// --help and --version are answered; a file whose unscrambled text does not begin the way
// every crash text does is refused with exit status 1 instead of printed as garbage.
TEST(CrashLogReader, AnswersHelpAndVersionAndRefusesWhatIsNotACrashLog) {
    const TempFolder scratch;
    const std::string text = "Torvex crashed at a.cpp:1:2:\nmessage Backtrace <unsupported> (0.1.0)";
    write_file(scratch / "binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\x1b[2J", 14));
    write_file(scratch / "empty", "");
    write_file(scratch / "unscrambled", text);
    // Another key: the build's with the letter case of each letter swapped.
    std::string other_key = xor_with_build_key(text);
    for (char& c : other_key) c = static_cast<char>(c ^ 0x20);
    write_file(scratch / "other-key", other_key);
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out_start;
        std::string error_part;
    } cases[] = {
        {{"--help"}, 0, "usage: torvex-crashlog [FILE]\n", ""},
        {{"--version"}, 0, "torvex-crashlog " TORVEX_VERSION "\n", ""},
        {{(scratch / "binary").string()}, 1, "", "is not a Torvex crash log"},
        {{(scratch / "empty").string()}, 1, "", "is not a Torvex crash log"},
        {{(scratch / "unscrambled").string()}, 1, "", "is not a Torvex crash log"},
        {{(scratch / "other-key").string()}, 1, "", "is not a Torvex crash log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const ChildRun run = run_crashlog(c.arguments, {});
        EXPECT_TRUE(run.exited) << run.describe();
        EXPECT_EQ(run.exit_status, c.status) << run.describe();
        EXPECT_TRUE(run.out.starts_with(c.out_start)) << run.describe();
        if (c.error_part.empty()) {
            EXPECT_EQ(run.err, "");
            if (c.arguments.front() == "--version") {
                EXPECT_EQ(run.out, c.out_start);
            }
        } else {
            EXPECT_EQ(run.out, "");
            EXPECT_NE(run.err.find(c.error_part), std::string::npos) << run.err;
        }
    }
}

}  // namespace
}  // namespace torvex::crash_tests
