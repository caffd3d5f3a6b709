/*
 * Creates a uniquely named file beside a target and registers it for removal on an interrupt. The
 * file is either renamed over the target or unlinked. Both paths end in forget, which clears
 * `pending_` and frees the interrupt slot, so the destructor's remove does nothing after a
 * successful rename.
 */
#include "kadrun/temporary_file.hpp"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "interrupt_removal.hpp"
#include "kadrun/utf8.hpp"
#include "kadrun/os_error.hpp"

namespace kadrun {
namespace {

// Keeps the temporary name within the 255-byte limit of a file name.
constexpr std::size_t max_name_part = 200;
// After this many taken names, creation gives up.
constexpr int max_attempts = 1000;

// The counter is shared by the whole process, so two threads never try the same name.
std::atomic<std::uint64_t> next_temporary_number{0};

}  // namespace

TemporaryFile::TemporaryFile(int descriptor, std::string path, int interrupt_slot) noexcept
    : descriptor_(descriptor), path_(std::move(path)), interrupt_slot_(interrupt_slot), pending_(true) {}

// The moved-from object keeps nothing pending and no slot, so its destructor neither unlinks nor
// frees anything.
TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)),
      interrupt_slot_(std::exchange(other.interrupt_slot_, -1)), pending_(std::exchange(other.pending_, false)) {}

TemporaryFile::~TemporaryFile() { remove(); }

void TemporaryFile::forget() noexcept {
    pending_ = false;
    // Only after the file is gone from `path_`: an interrupt in between then removes
    // nothing, rather than leaving the file behind.
    forget_on_interrupt(std::exchange(interrupt_slot_, -1));
}

void TemporaryFile::remove() noexcept {
    if (!pending_) return;
    ::unlink(path_.c_str());
    forget();
}

Result<void> TemporaryFile::rename_over(std::string_view target) {
    const std::string target_path(target);
    // rename replaces an existing target in a single step, so readers see either the old file or
    // the complete new one.
    if (::rename(path_.c_str(), target_path.c_str()) != 0) {
        // errno is saved before remove, whose unlink may overwrite it.
        const int rename_errno = errno;
        remove();
        return os_error("failed to rename the finished temporary file \"" + to_lossy_utf8(path_) + "\" into place",
                        rename_errno);
    }
    forget();
    return success();
}

Result<TemporaryFile> create_temporary_beside(std::string_view target) {
    const auto slash = target.rfind('/');
    // The folder keeps its trailing slash, and is empty when the target has none, so the prefix
    // stays relative to the current directory.
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : target.substr(0, slash + 1);
    const std::string_view name = slash == std::string_view::npos ? target : target.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return make_error(ErrorKind::Io, "cannot write: the path names no file");

    // For example, target "out/m.nexa" in process 42 with counter 7 gives "out/.m.nexa.tmp-42-7".
    const std::string prefix = std::string(folder) + '.' + std::string(name.substr(0, max_name_part)) + ".tmp-" +
                               std::to_string(::getpid()) + '-';
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        std::string path = prefix + std::to_string(next_temporary_number.fetch_add(1));
        // An interrupt between creating the file and registering it would leave it behind.
        const InterruptsHeld held;
        // O_EXCL makes open fail with EEXIST when the name already exists, so an existing file is
        // never taken over.
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            // A slot of -1 still yields a usable file, but one that an interrupt will not remove.
            const int slot = remove_on_interrupt(path);
            return TemporaryFile(descriptor, std::move(path), slot);
        }
        const int open_errno = errno;
        // Only a taken name leads to another try; any other failure is returned at once.
        if (open_errno != EEXIST)
            return os_error("failed to create the temporary file \"" + to_lossy_utf8(path) + "\" beside it",
                            open_errno);
    }
    return make_error(ErrorKind::Io, "failed to create a temporary file beside it: every name tried was taken");
}

}  // namespace kadrun
