/*
 * Creates an empty file beside a target path under a name that no other file holds. The name is
 * built from the target's folder, a dot, at most 200 bytes of its name, the process id and a
 * counter shared by the whole process. O_EXCL makes the creation fail rather than open a file that
 * already exists.
 */
#include "temporary_file.hpp"

#include <atomic>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <unistd.h>

#include "kadrun/utf8.hpp"
#include "os_error.hpp"

namespace kadrun::nexa_detail {
namespace {

// Keeps the temporary name within the 255-byte limit of a file name.
constexpr std::size_t max_name_part = 200;
constexpr int max_attempts = 1000;

// Atomic, so calls from several threads of one process each take a distinct number.
std::atomic<std::uint64_t> next_temporary_number{0};

}  // namespace

Result<TemporaryFile> create_temporary_beside(std::string_view target) {
    const auto slash = target.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : target.substr(0, slash + 1);
    // For "out/a.nexa" the folder keeps its slash, "out/", so the prefix becomes
    // "out/.a.nexa.tmp-<pid>-". A path without a slash gets an empty folder.
    const std::string_view name = slash == std::string_view::npos ? target : target.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return make_error(ErrorKind::Io, "cannot write: the path names no file");

    const std::string prefix = std::string(folder) + '.' + std::string(name.substr(0, max_name_part)) + ".tmp-" +
                               std::to_string(::getpid()) + '-';
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        TemporaryFile file;
        file.path = prefix + std::to_string(next_temporary_number.fetch_add(1));
        file.descriptor = ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file.descriptor >= 0) return file;
        // Only EEXIST means the name is taken and the loop tries the next counter. Any other error
        // ends the attempt at once.
        if (errno != EEXIST)
            return os_error("failed to create the temporary file \"" + to_lossy_utf8(file.path) + "\" beside it",
                            errno);
    }
    return make_error(ErrorKind::Io, "failed to create a temporary file beside it: every name tried was taken");
}

}  // namespace kadrun::nexa_detail
