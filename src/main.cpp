// Torvex: converts Movala animations and Formeld models into Nexa files beside them.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "driver.hpp"
#include "kadrun/prefault.hpp"
#include "torvex/crash_hook.hpp"

namespace {

// A descriptor 0, 1 or 2 that the parent left closed would otherwise be taken by the
// first file the program opens, and console lines would land in it.
void open_closed_standard_descriptors() {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != descriptor) {
            ::dup2(opened, descriptor);
            ::close(opened);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    kadrun::prepare_heap_for_prefault();
    open_closed_standard_descriptors();
    // A reader that goes away makes the next write fail instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Likewise a file-size limit (ulimit -f): the write that passes it fails with EFBIG,
    // that one file fails and its temporary file is removed, and the run goes on.
    std::signal(SIGXFSZ, SIG_IGN);
    torvex::install_crash_hook();

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    torvex::run(std::move(arguments));
    return 0;
}
