/*
 * Tests how input arguments become a list of source files. is_source_file judges a path by its
 * name and by whether it is a folder, and join_entry_path builds the path of a folder entry.
 * collect_inputs expands the arguments with direct files first, then what each folder holds one
 * level deep, with duplicates kept. gather_inputs returns the same files plus a reason for each
 * argument that gave none. Folder opening is passed in as an OpenDirectory callable, so refusing()
 * can fake an unreadable folder; the last test uses real permissions in a forked child.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "collect_inputs.hpp"
#include "stdout_capture.hpp"
#include "temp_folder.hpp"
#include "child_process.hpp"

namespace {

using torvex::testing::TempFolder;

using Paths = std::vector<std::string>;

// Opens folders as the system does, except `blocked`, which fails as an unreadable one.
torvex::OpenDirectory refusing(const std::string& blocked) {
    // The lambda captures `blocked` by value so the callable outlives the argument; `path ==
    // blocked` compares contents, because one side is a std::string.
    return [blocked](const char* path) -> DIR* {
        if (path == blocked) {
            // errno is set as a real failed opendir would, since GatherInputs expects this EACCES
            // to come back as the argument's system_error.
            errno = EACCES;
            return nullptr;
        }
        return ::opendir(path);
    };
}

// The names of a folder in the order the system lists them, "." and ".." left out.
std::vector<std::string> listing_order(const std::string& folder) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    EXPECT_NE(listing, nullptr) << folder;
    // With no listing, an empty result lets the failed expectation report the problem instead of
    // calling readdir on a null handle.
    if (listing == nullptr) return names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
    return names;
}

TEST(IsSourceFile, FollowsTheFileNameAndExtensionRules) {
    TempFolder temp;
    struct Case {
        std::string name;
        bool source;
    };
    // Matching is exact and case-sensitive: the name must end in the extension, and something must
    // come before it, so ".movala" fails while ".hidden.movala" and "a..movala" pass.
    const Case cases[] = {
        {"a.movala", true},      {"b.formeld", true},     {"a..movala", true},
        {".hidden.movala", true}, {".movala", false},      {"a.MOVALA", false},
        {"a.Formeld", false},    {"a.movala.bak", false}, {"a.movalax", false},
        {"a.movala.", false},    {"a.movala ", false},    {"movala", false},
        {"a.formel", false},     {"a.nexa", false},
    };
    for (const Case& c : cases) {
        // Every case is a real plain file, so only the name decides the outcome.
        const std::string path = temp.write_text(c.name, "x");
        EXPECT_EQ(torvex::is_source_file(path), c.source) << c.name;
    }
}

TEST(IsSourceFile, JudgesPathsThatAreNotPlainFiles) {
    TempFolder temp;
    temp.folder("models.formeld");
    temp.write_text("walk.movala");
    temp.symlink(temp / "walk.movala", "link.movala");
    temp.symlink(temp / "models.formeld", "folder_link.movala");
    temp.symlink(temp / "missing", "dangling.movala");
    struct Case {
        std::string path;
        bool source;
    };
    // Only a path that resolves to a folder is refused on kind; a dangling link or a missing path
    // still passes on its name alone.
    const Case cases[] = {
        {temp / "models.formeld", false},       // a folder, whatever its name
        {temp / "folder_link.movala", false},   // links are followed
        {temp / "link.movala", true},
        {temp / "dangling.movala", true},       // cannot be examined: not a folder
        {temp / "missing.movala", true},        // need not exist
        {temp / "walk.movala/", true},
        {temp / "walk.movala/.", true},
        {temp.path(), false},
        {"/", false},
        {"", false},
        {temp / "..", false},
    };
    for (const Case& c : cases) EXPECT_EQ(torvex::is_source_file(c.path), c.source) << c.path;
}

// "dir//" keeps both slashes: only one trailing slash is looked at, and nothing is normalised.
TEST(JoinEntryPath, PutsExactlyOneSlashUnlessTheFolderEndsWithOne) {
    EXPECT_EQ(torvex::join_entry_path("dir", "a.movala"), "dir/a.movala");
    EXPECT_EQ(torvex::join_entry_path("dir/", "a.movala"), "dir/a.movala");
    EXPECT_EQ(torvex::join_entry_path("/", "a.movala"), "/a.movala");
    EXPECT_EQ(torvex::join_entry_path("dir//", "a.movala"), "dir//a.movala");
}

TEST(CollectInputs, DirectFilesComeFirstThenFolderFindingsInListingOrder) {
    TempFolder temp;
    const std::string dir = temp.folder("dir");
    for (const char* name : {"b.formeld", "a.movala", "c.movala", "notes.txt", "d.nexa", ".hidden.movala"})
        temp.write_text(std::string("dir/") + name, "x");

    const std::string x = temp / "x.movala";  // never created: kept for its extension
    const std::string y = temp.write_text("y.formeld");
    // The arguments mix a missing source name (kept), a folder (expanded), a missing non-source
    // (dropped) and an existing file (kept); x and y lead the result even though the folder comes
    // between them.
    const Paths result = torvex::collect_inputs(Paths{x, dir, "not-there.txt", y});

    Paths expected{x, y};
    const std::set<std::string> sources{"b.formeld", "a.movala", "c.movala", ".hidden.movala"};
    // The expected order comes from the system's own listing, filtered to sources, so the test
    // does not depend on the file system's order; notes.txt and d.nexa drop out and the hidden
    // file stays.
    for (const std::string& name : listing_order(dir))
        if (sources.contains(name)) expected.push_back(dir + "/" + name);
    EXPECT_EQ(result, expected);
}

TEST(CollectInputs, SearchesOneLevelAndFollowsLinks) {
    TempFolder temp;
    const std::string dir = temp.folder("dir");
    temp.write_text("dir/sub/deep.movala");
    temp.write_text("dir/sub.movala/inside.formeld");  // a folder with a source extension
    const std::string outside = temp.write_text("outside/target.movala", "x");
    temp.symlink(temp / "outside", "dir/link_to_folder");
    temp.symlink(outside, "dir/link_to_file.formeld");
    temp.symlink(outside, "dir/link_without_extension");
    temp.symlink(temp / "missing", "dir/dangling.movala");

    // Of the folder's entries, sub is not searched (one level only), sub.movala is a folder,
    // link_to_folder is not entered, and link_without_extension fails the name rule.
    const Paths result = torvex::collect_inputs(Paths{dir});

    Paths expected;
    for (const std::string& name : listing_order(dir))
        if (name == "link_to_file.formeld" || name == "dangling.movala") expected.push_back(dir + "/" + name);
    // Checks that both names were really listed, so an empty expectation cannot pass by accident.
    EXPECT_EQ(expected.size(), 2u);
    EXPECT_EQ(result, expected);
}

TEST(CollectInputs, LinkToAFolderGivenAsArgumentIsListed) {
    TempFolder temp;
    temp.write_text("real/z.movala");
    const std::string link = temp.symlink(temp / "real", "link");
    // A link to a folder is expanded, and the results keep the link's path rather than the
    // target's.
    EXPECT_EQ(torvex::collect_inputs(Paths{link}), Paths{link + "/z.movala"});
}

TEST(CollectInputs, TrailingSlashGivesOneSeparator) {
    TempFolder temp;
    temp.write_text("dir/z.movala");
    EXPECT_EQ(torvex::collect_inputs(Paths{temp / "dir/"}), Paths{temp / "dir/z.movala"});
}

TEST(CollectInputs, KeepsDuplicates) {
    TempFolder temp;
    const std::string file = temp.write_text("dir/z.movala");
    const std::string dir = temp / "dir";
    // Direct files come first, so the file given in the middle is first, followed by the folder's
    // finding once for each of the two times the folder was given.
    EXPECT_EQ(torvex::collect_inputs(Paths{dir, file, dir}), (Paths{file, file, file}));
}

TEST(CollectInputs, NothingToFindIsQuietAndEmpty) {
    TempFolder temp;
    temp.write_text("plain.txt");
    const StdoutCapture capture;
    // "--scale" and "abc" are treated only as paths that are not source files; nothing is printed
    // for them.
    EXPECT_TRUE(torvex::collect_inputs(Paths{temp / "plain.txt", "--scale", "abc", "/nowhere"}).empty());
    EXPECT_TRUE(torvex::collect_inputs(Paths{}).empty());
    EXPECT_EQ(capture.text(), "");
}

// Gathering as data: the same files, and every argument that gave none with its reason,
// in argument order; nothing is printed.
TEST(GatherInputs, NamesEveryArgumentThatGaveNoFile) {
    TempFolder temp;
    const std::string blocked = temp.folder("blocked");
    temp.write_text("blocked/hidden.movala");
    const std::string empty = temp.folder("empty");
    temp.write_text("empty/readme.txt");
    const std::string full = temp.folder("full");
    temp.write_text("full/a.movala");
    const std::string plain = temp.write_text("plain.txt");
    const std::string direct = temp.file("direct.formeld");  // missing, but a source file by name
    const torvex::OpenDirectory refuse_blocked = refusing(blocked);
    const StdoutCapture capture;
    // Reasons come in argument order: "--sacle" is Missing with ENOENT, blocked carries the EACCES
    // from refusing, and the empty folder and the plain file carry 0.
    const torvex::Gathering gathering =
        torvex::gather_inputs(Paths{"--sacle", blocked, empty, full, plain, direct}, refuse_blocked);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(gathering.files, (Paths{direct, full + "/a.movala"}));
    using Reason = torvex::EmptyArgumentReason;
    const std::vector<std::tuple<std::string, Reason, int>> expected = {
        {"--sacle", Reason::Missing, ENOENT},
        {blocked, Reason::UnlistableFolder, EACCES},
        {empty, Reason::EmptyFolder, 0},
        {plain, Reason::NotASourceFile, 0},
    };
    ASSERT_EQ(gathering.empty_arguments.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const torvex::EmptyArgument& got = gathering.empty_arguments[i];
        EXPECT_EQ(std::tie(got.argument, got.reason, got.system_error), expected[i]) << i;
    }
}

TEST(CollectInputs, UnlistableFolderIsReportedQuotedAndSkipped) {
    TempFolder temp;
    // The folder name holds a double quote and a byte that is not UTF-8, to check the quoting of
    // the error line: \" and \xFF.
    const std::string blocked = temp.folder("a\"b\xff");
    temp.write_text("a\"b\xff/hidden.movala");
    const std::string open = temp.folder("open");
    temp.write_text("open/found.formeld");

    const torvex::OpenDirectory refuse_blocked = refusing(blocked);
    const StdoutCapture capture;
    const Paths result = torvex::collect_inputs(Paths{blocked, open}, refuse_blocked);

    EXPECT_EQ(result, Paths{open + "/found.formeld"});
    // The scan error goes to standard output, and the unreadable folder is skipped rather than
    // ending the collection.
    EXPECT_EQ(capture.text(), "[Error]             : Failed to scan directory for assets: \"" + temp.path().string() +
                                  "/a\\\"b\\xFF\"\n");
}

// A real folder without read permission. Root would list it anyway, so the listing runs
// in a child process that gives up root first when the suite runs as root.
TEST(CollectInputs, FolderWithoutReadPermissionIsReported) {
    TempFolder temp;
    const std::string blocked = temp.folder("blocked");
    temp.write_text("blocked/z.movala");
    const std::string open = temp.folder("open");
    temp.write_text("open/found.formeld");
    // Whoever the child runs as must reach both folders, and read only one of them.
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    // Mode 0 stops listing, while the 0755 on the parent and on open lets the unprivileged child
    // reach both folders.
    ASSERT_EQ(::chmod(blocked.c_str(), 0), 0);

    // A distinct exit code lets the parent tell "could not drop root" apart from a wrong result
    // and skip instead of failing.
    constexpr int cannot_drop_root = 3;
    // The capture starts before the fork, because the expected error line is printed by the child.
    const StdoutCapture capture;
    const torvex::testing::Identity nobody = torvex::testing::unprivileged_identity();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child leaves through _exit, so the forked copy of the test framework does not run
        // its own teardown.
        if (!torvex::testing::give_up_root(nobody)) ::_exit(cannot_drop_root);
        const Paths result = torvex::collect_inputs(Paths{blocked, open});
        if (result == Paths{open + "/found.formeld"}) ::_exit(0);
        // Stray paths go to stderr so they do not disturb the captured standard output that the
        // parent compares.
        for (const std::string& path : result) std::fprintf(stderr, "found: %s\n", path.c_str());
        ::_exit(1);
    }
    int status = 0;
    // waitpid is retried when a signal interrupts it, so status is not read before the child has
    // finished.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == cannot_drop_root) GTEST_SKIP() << "running as root and cannot give it up";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the listing found other files than open/found.formeld";
    EXPECT_EQ(capture.text(),
              "[Error]             : Failed to scan directory for assets: \"" + blocked + "\"\n");
}

}  // namespace
