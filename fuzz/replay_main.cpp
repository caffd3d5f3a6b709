// Runs LLVMFuzzerTestOneInput over the files and folders named on the command line, so
// that every compiler builds the fuzz targets and the test suite replays the corpus and
// the regression files. A crash, a sanitizer report or a failed check in the target
// ends the process abnormally; an unreadable or missing path is an error too.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

namespace fs = std::filesystem;

// The regular files under `root` (itself, or everything below it), in a stable order.
bool collect(const fs::path& root, std::vector<fs::path>& files) {
    std::error_code error;
    if (fs::is_directory(root, error)) {
        std::vector<fs::path> found;
        for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
             it.increment(error)) {
            if (it->is_regular_file(error)) found.push_back(it->path());
        }
        if (error) {
            std::fprintf(stderr, "replay: cannot list %s: %s\n", root.c_str(), error.message().c_str());
            return false;
        }
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
        return true;
    }
    if (fs::is_regular_file(root, error)) {
        files.push_back(root);
        return true;
    }
    std::fprintf(stderr, "replay: no such file or folder: %s\n", root.c_str());
    return false;
}

bool read_whole(const fs::path& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<fs::path> files;
    bool complete = true;
    for (int i = 1; i < argc; ++i) complete = collect(argv[i], files) && complete;
    if (!complete) return 2;
    if (files.empty()) {
        std::fprintf(stderr, "replay: no input files\n");
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    for (const fs::path& file : files) {
        if (!read_whole(file, bytes)) {
            std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
            return 2;
        }
        // Named before the run, so that a crash points at its input.
        std::fprintf(stderr, "replay: %s (%zu bytes)\n", file.c_str(), bytes.size());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("replay: %zu inputs ran cleanly\n", files.size());
    return 0;
}
