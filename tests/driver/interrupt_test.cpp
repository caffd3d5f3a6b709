// Ctrl-C (SIGINT), SIGTERM or SIGHUP in the middle of writing an output: the temporary
// file is removed, the earlier output stays as it was, and the program ends by that
// same signal.
//
// To hit the middle of the write every time, the program runs traced until it enters
// one of its write calls into the temporary file; the signal is sent while it is held
// there, and arrives as soon as that write returns.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_process.hpp"
#include "movala_builder.hpp"
#include "temp_folder.hpp"

namespace {

using torvex::testing::ChildEnd;
using torvex::testing::TempFolder;
using torvex::testing::wait_for_child;

constexpr int exit_status_cannot_trace = 125;

// An animation whose output takes a couple of dozen buffer-sized writes.
std::string large_movala_bytes() {
    constexpr std::uint32_t frames = 60000;
    torvex::fixtures::MovalaBone bone("root");
    for (std::uint32_t f = 0; f < frames; ++f) bone.translation(f, static_cast<float>(f), 1, 2);
    torvex::fixtures::MovalaBuilder builder;
    builder.preamble("MOVALA0001")
        .framerate(30)
        .frame_count(frames)
        .data_flags(torvex::fixtures::movala_data::translations)
        .bone(std::move(bone));
    const auto bytes = builder.build();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Pointers to `strings` and a null pointer, as execve wants them.
std::vector<char*> null_terminated(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts torvex with `arguments` in `folder`, stopped at its first instruction under
// this process's trace; its output goes nowhere.
pid_t start_traced(const std::string& folder, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), torvex::testing::torvex_binary());
    std::vector<std::string> environment{"HOME=" + folder, "XDG_CONFIG_HOME=" + folder};
    const std::vector<char*> argv = null_terminated(arguments);
    const std::vector<char*> envp = null_terminated(environment);
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        for (int descriptor = 0; descriptor <= 2; ++descriptor) ::dup2(null, descriptor);
        if (::chdir(folder.c_str()) != 0 || ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(exit_status_cannot_trace);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return child;
}

// Lets the traced `child` run until it enters its `nth` write(2) into a file whose name
// holds ".tmp-", and returns that file's path with the child held there; an empty path
// when the child ended first.
std::string hold_at_temporary_write(pid_t child, int nth) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return {};
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    bool entering = true;
    int pass_signal = 0;
    int writes = 0;
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, child, nullptr, pass_signal);
        pass_signal = 0;
        if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return {};
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pass_signal = WSTOPSIG(status);  // the child's own signal, delivered on
            continue;
        }
        const bool entered = entering;
        entering = !entering;
        if (!entered) continue;
        user_regs_struct registers{};
        ::ptrace(PTRACE_GETREGS, child, nullptr, &registers);
        if (registers.orig_rax != SYS_write || registers.rdi <= 2) continue;
        std::error_code error;
        const std::string path = std::filesystem::read_symlink(
            "/proc/" + std::to_string(child) + "/fd/" + std::to_string(registers.rdi), error);
        if (!error && path.find(".tmp-") != std::string::npos && ++writes == nth) return path;
    }
}

TEST(Interrupt, DuringAWriteRemovesTheTemporaryFileKeepsTheOutputAndEndsByTheSignal) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the write calls are found through x86-64 registers";
#endif
    const std::string source = large_movala_bytes();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::sigabbrev_np(signal));
        const TempFolder folder;
        folder.write_text("large.movala", source);
        folder.write_text("large.nexa", "earlier output");

        const pid_t child = start_traced(folder.path().string(), {"large.movala"});
        ASSERT_GT(child, 0);
        const std::string temporary = hold_at_temporary_write(child, 2);
        if (temporary.empty()) {
            const ChildEnd end = wait_for_child(child);
            if (end.exited && end.exit_status == exit_status_cannot_trace)
                GTEST_SKIP() << "this system does not let a test trace its child process";
            FAIL() << "the program ended before it wrote a temporary file: "
                   << (end.exited ? "exit status " + std::to_string(end.exit_status)
                                  : "signal " + std::to_string(end.signal));
        }
        EXPECT_TRUE(std::filesystem::exists(temporary)) << temporary;
        ::kill(child, signal);
        ::ptrace(PTRACE_DETACH, child, nullptr, 0);
        const ChildEnd end = wait_for_child(child);

        EXPECT_FALSE(end.exited);
        EXPECT_EQ(end.signal, signal);
        EXPECT_FALSE(std::filesystem::exists(temporary)) << temporary;
        EXPECT_EQ(folder.entries(), (std::vector<std::string>{"large.movala", "large.nexa", "skellvane"}));
        EXPECT_EQ(torvex::testing::read_text_file(folder.file("large.nexa")), "earlier output");
    }
}

}  // namespace
