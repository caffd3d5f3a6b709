// Writes the seed corpora: fuzz/corpus/<target>/seed_* for every fuzz target, built from
// the seeds in seeds.hpp. The Nexa reader's seeds are the outputs that the conversion
// routes write for those seeds. Other corpus files (grown by fuzzing) are left alone.
//
// Usage: torvex_make_seeds <fuzz folder>


#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "routes.hpp"
#include "seeds.hpp"
#include "temp_folder.hpp"

namespace {

namespace fs = std::filesystem;

// Writes the prefix and then the bytes into a truncated file; it returns false if the stream
// failed at any point, opening included.
bool write_file(const fs::path& path, std::span<const std::byte> prefix, std::span<const std::byte> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(prefix.data()), static_cast<std::streamsize>(prefix.size()));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Reads the whole file; a file that cannot be opened yields no characters and so an empty vector.
std::vector<std::byte> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> bytes(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) bytes[i] = static_cast<std::byte>(chars[i]);
    return bytes;
}

// Removes earlier seed_* files so that renamed or dropped seeds do not linger.
void clear_seeds(const fs::path& folder) {
    // Creates the folder first, so that a first run with no corpus yet can still iterate it.
    fs::create_directories(folder);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("seed_")) fs::remove(entry.path());
}

// Describes one source format: its reader's corpus folder, its file extension, the conversion
// selector byte, its seeds and its conversion route.
struct Format {
    const char* reader_target;
    const char* extension;
    std::byte conversion_selector;  // byte 0 of a conversion input: the route bit, scale 1.0
    std::vector<torvex::fuzz::Seed> seeds;
    kadrun::Result<void> (*convert)(std::string_view, float);
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <fuzz folder>\n", argv[0]);
        return 2;
    }
    const fs::path corpus = fs::path(argv[1]) / "corpus";
    const std::vector<Format> formats{
        {"movala_reader", ".movala", std::byte{0}, torvex::fuzz::movala_seeds(), &torvex::convert_animation},
        {"formeld_reader", ".formeld", std::byte{1}, torvex::fuzz::formeld_seeds(), &torvex::convert_model},
    };
    // Old seeds are cleared in all four corpora before any are written, including conversion and
    // nexa_reader, which have no Format of their own.
    for (const char* target : {"movala_reader", "formeld_reader", "conversion", "nexa_reader"})
        clear_seeds(corpus / target);

    const torvex::testing::TempFolder scratch("torvex-make-seeds");
    int failures = 0;
    for (const Format& format : formats) {
        for (const torvex::fuzz::Seed& seed : format.seeds) {
            const std::string stem = "seed_" + seed.name;
            // The same bytes go to the reader corpus as they are and to the conversion corpus
            // behind the selector byte; putting `&& ok` after each call keeps an earlier failure
            // from skipping later writes.
            bool ok = write_file(corpus / format.reader_target / (stem + format.extension), {}, seed.bytes);
            const std::byte selector[] = {format.conversion_selector};
            ok = write_file(corpus / "conversion" / (stem + format.extension), selector, seed.bytes) && ok;

            // A scratch copy is converted at scale 1.0 so that its Nexa output can seed the Nexa
            // reader.
            const fs::path source = scratch / (stem + format.extension);
            ok = write_file(source, {}, seed.bytes) && ok;
            const kadrun::Result<void> converted = format.convert(source.string(), 1.0f);
            if (converted) {
                // The route's output is read from beside the source, under the same stem with a
                // .nexa extension.
                const fs::path output = fs::path(source).replace_extension(".nexa");
                // Adding 1 to format.extension drops the dot, so the Formeld seed blend_shapes
                // becomes seed_formeld_blend_shapes.nexa and stays apart from the Movala seed of
                // the same name.
                const std::string nexa_name = "seed_" + std::string(format.extension + 1) + "_" + seed.name + ".nexa";
                ok = write_file(corpus / "nexa_reader" / nexa_name, {}, read_file(output)) && ok;
            } else {
                // A seed that does not convert counts as a failure, because each seed is expected
                // to yield a Nexa seed.
                std::fprintf(stderr, "make_seeds: seed %s does not convert: %s\n", seed.name.c_str(),
                             converted.error().message.c_str());
                ok = false;
            }
            if (!ok) ++failures;
        }
    }
    // The exit status is 1 when any seed had a failed write or conversion.
    return failures == 0 ? 0 : 1;
}
