#pragma once
// Runs a program to completion and hands back its exit status and both output streams,
// for the tests that drive the installed command-line tools.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace torvex::dump_tests {

struct ProcessResult {
    int exit_status = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

inline std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs `program` with `args`; `environment` entries (NAME, VALUE) are set in the child.
// The streams go through files in `scratch_folder`.
inline ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& scratch_folder,
                                 const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    const std::string out_path = scratch_folder + "/stdout.txt";
    const std::string err_path = scratch_folder + "/stderr.txt";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ProcessResult result;
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return result;
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    result.out = read_text_file(out_path);
    result.err = read_text_file(err_path);
    return result;
}

}  // namespace torvex::dump_tests
