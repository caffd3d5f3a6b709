// The I/O floor of a conversion: the least work any converter must do for the same
// files. For every source file given (or found one level deep in a given folder) it
// reads the whole file and writes as many bytes as the converter's output beside it
// (the .nexa file) into a new file, both through 8 KiB read and write calls, with no
// processing and no in-kernel copies. A source without an output (one the converter
// refused) is read and leaves nothing:
//
//   io_floor [--in-memory] [--sizes-from <folder>] --out-dir <folder> <file or folder>...
//
// --sizes-from takes the output sizes from the .nexa files of that folder instead of
// those beside the sources, so that the converter's outputs may be removed between runs.
//
// --in-memory also keeps what a converter that holds its data must: each input is
// gathered whole into memory as it is read, and the output bytes are written from an
// array of their size, filled first. Its time bounds any converter that holds the source
// and the output in memory at once, as Torvex does.
//
// Like the converter, it writes a temporary file and renames it to the target
// (<stem>.floor), so both pay for the same file operations. The targets go to a
// folder of their own on the same file system, so that they do not add entries to the
// folders that the converter lists. One pass per run; the caller times the process.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "kadrun/prefault.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t io_size = 8192;

bool is_source(const fs::path& path) {
    return path.extension() == ".movala" || path.extension() == ".formeld";
}

bool fail(const std::string& what, const fs::path& path) {
    std::fprintf(stderr, "io_floor: %s %s: %s\n", what.c_str(), path.c_str(), std::strerror(errno));
    return false;
}

bool in_memory = false;
fs::path out_dir;
fs::path sizes_from;

// Fresh memory for `size` bytes, mapped in at once as Torvex maps its large arrays.
std::vector<char> held_array(std::size_t size) {
    std::vector<char> bytes;
    bytes.reserve(size);
    kadrun::prefault_for_write(bytes.data(), size);
    return bytes;
}

// With --in-memory the input is gathered in `held`, which the caller keeps until the
// output is written.
bool read_all(const fs::path& path, std::array<char, io_size>& buffer, std::vector<char>& held) {
    if (in_memory) held = held_array(static_cast<std::size_t>(fs::file_size(path)));
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return fail("cannot open", path);
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(descriptor);
            return fail("cannot read", path);
        }
        if (in_memory) held.insert(held.end(), buffer.data(), buffer.data() + got);
    }
    ::close(descriptor);
    return true;
}

bool write_new(const fs::path& target, std::uint64_t size, const std::array<char, io_size>& buffer) {
    fs::path temporary = target;
    temporary += ".tmp";
    std::vector<char> held;
    if (in_memory) {
        held = held_array(static_cast<std::size_t>(size));
        held.resize(static_cast<std::size_t>(size), 'n');
    }
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) return fail("cannot create", temporary);
    std::size_t at = 0;
    while (size > 0) {
        const std::size_t piece = size < io_size ? static_cast<std::size_t>(size) : io_size;
        const ssize_t put = ::write(descriptor, in_memory ? held.data() + at : buffer.data(), piece);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            ::close(descriptor);
            return fail("cannot write", temporary);
        }
        size -= static_cast<std::uint64_t>(put);
        at += static_cast<std::size_t>(put);
    }
    if (::close(descriptor) != 0) return fail("cannot close", temporary);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail("cannot rename", temporary);
    return true;
}

bool copy_through(const fs::path& source, std::array<char, io_size>& buffer) {
    fs::path output = sizes_from.empty() ? source : sizes_from / source.filename();
    struct stat output_status {};
    std::vector<char> input;
    if (::stat(output.replace_extension(".nexa").c_str(), &output_status) != 0) {
        if (errno != ENOENT) return fail("cannot look at the converter output for", source);
        // A file the converter refused is read and leaves no output.
        return read_all(source, buffer, input);
    }
    if (!read_all(source, buffer, input)) return false;
    fs::path floor = out_dir / source.filename();
    return write_new(floor.replace_extension(".floor"), static_cast<std::uint64_t>(output_status.st_size), buffer);
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    if (first < argc && std::string_view(argv[first]) == "--in-memory") {
        in_memory = true;
        ++first;
    }
    if (first + 1 < argc && std::string_view(argv[first]) == "--sizes-from") {
        sizes_from = argv[first + 1];
        first += 2;
    }
    if (first + 1 < argc && std::string_view(argv[first]) == "--out-dir") {
        out_dir = argv[first + 1];
        first += 2;
    }
    if (out_dir.empty() || argc <= first) {
        std::fprintf(stderr,
                     "usage: io_floor [--in-memory] [--sizes-from <folder>] --out-dir <folder> <file or folder>...\n");
        return 2;
    }
    std::array<char, io_size> buffer{};
    std::vector<fs::path> sources;
    for (int i = first; i < argc; ++i) {
        const fs::path argument(argv[i]);
        std::error_code error;
        if (!fs::is_directory(argument, error)) {
            sources.push_back(argument);
            continue;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(argument, error))
            if (is_source(entry.path()) && entry.is_regular_file(error)) sources.push_back(entry.path());
        if (error) {
            std::fprintf(stderr, "io_floor: cannot list %s: %s\n", argument.c_str(), error.message().c_str());
            return 1;
        }
    }
    for (const fs::path& source : sources)
        if (!copy_through(source, buffer)) return 1;
    return 0;
}
