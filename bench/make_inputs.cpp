// Writes the benchmark inputs into a folder, one sub-folder per case, and a list of the
// cases (cases.tsv: name, path to convert, vertex count or 0, number of files that
// Torvex must refuse):
//
//   make_inputs [--divisor N] <folder>
//
// The divisor shrinks every large count (vertices, frames, notes, batch files, the bones
// of the bone-heavy cases, meshes, the amplified name) so that CI can run the whole
// benchmark on tiny inputs; the bone and shape counts of the older cases stay. The
// amplify-over case keeps its full size at every divisor: it is refused at once, and
// only at full size is its output too large to be written.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_inputs.hpp"

namespace {

namespace fs = std::filesystem;

bool write_file(const fs::path& path, const std::vector<std::byte>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) std::fprintf(stderr, "make_inputs: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

std::uint32_t shrink(std::uint32_t full, std::uint32_t divisor, std::uint32_t at_least) {
    return std::max(full / divisor, at_least);
}

struct Generator {
    fs::path folder;
    std::uint32_t divisor;
    std::ofstream cases;

    bool model(const std::string& name, std::uint32_t full_vertices) {
        const std::uint32_t vertices = shrink(full_vertices, divisor, 1);
        const fs::path path = folder / name / (name + ".formeld");
        fs::create_directories(path.parent_path());
        cases << name << '\t' << path.string() << '\t' << vertices << "\t0\n";
        return write_file(path, torvex::bench::large_model(vertices));
    }

    bool animation(const std::string& name) {
        const fs::path path = folder / name / (name + ".movala");
        fs::create_directories(path.parent_path());
        cases << name << '\t' << path.string() << "\t0\t0\n";
        return write_file(path, torvex::bench::large_animation(shrink(5000, divisor, 2), shrink(2000, divisor, 1)));
    }

    bool file(const std::string& name, const std::string& file_name, const std::vector<std::byte>& bytes,
              std::uint32_t refused = 0) {
        const fs::path path = folder / name / file_name;
        fs::create_directories(path.parent_path());
        cases << name << '\t' << path.string() << "\t0\t" << refused << '\n';
        return write_file(path, bytes);
    }

    // A batch of animations shaped like a game's: 80 bones with keys on each of 60 frames.
    bool real_batch(const std::string& name, std::uint32_t full_files) {
        return numbered_batch(name, full_files, [](std::uint32_t i) {
            return std::pair{".movala", torvex::bench::sparse_animation(80, 60, 60, i)};
        });
    }

    // A model whose output would pass the format's 4 GiB node limit, followed in its
    // folder by a small model that must still convert.
    bool refused_batch(const std::string& name) {
        const fs::path batch_folder = folder / name;
        fs::create_directories(batch_folder);
        cases << name << '\t' << batch_folder.string() << "\t0\t1\n";
        return write_file(batch_folder / "over.formeld", torvex::bench::amplified_model(10'000, 500'000)) &&
               write_file(batch_folder / "next.formeld", torvex::bench::small_model(0));
    }

    // Small animations and models in turn.
    bool batch(const std::string& name, std::uint32_t full_files) {
        return numbered_batch(name, full_files, [](std::uint32_t i) {
            return i % 2 == 0 ? std::pair{".movala", torvex::bench::small_animation(i)}
                              : std::pair{".formeld", torvex::bench::small_model(i)};
        });
    }

    // A folder of numbered files (00000, 00001, ...); `make(i)` gives the extension and
    // bytes of file i.
    template <class MakeFile>
    bool numbered_batch(const std::string& name, std::uint32_t full_files, MakeFile make) {
        const fs::path batch_folder = folder / name;
        fs::create_directories(batch_folder);
        cases << name << '\t' << batch_folder.string() << "\t0\t0\n";
        const std::uint32_t files = shrink(full_files, divisor, 2);
        for (std::uint32_t i = 0; i < files; ++i) {
            char stem[16];
            std::snprintf(stem, sizeof stem, "%05u", i);
            const auto [extension, bytes] = make(i);
            if (!write_file(batch_folder / (std::string(stem) + extension), bytes)) return false;
        }
        return true;
    }
};

int usage() {
    std::fprintf(stderr, "usage: make_inputs [--divisor N] <folder>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    std::uint32_t divisor = 1;
    if (args.size() == 3 && args[0] == "--divisor") {
        const auto [end, code] = std::from_chars(args[1].data(), args[1].data() + args[1].size(), divisor);
        if (code != std::errc{} || end != args[1].data() + args[1].size() || divisor == 0) return usage();
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() != 1) return usage();

    Generator generator{.folder = fs::path(args[0]), .divisor = divisor, .cases = {}};
    fs::create_directories(generator.folder);
    generator.cases.open(generator.folder / "cases.tsv", std::ios::trunc);
    const bool ok = generator.model("model-L", 1'000'000) && generator.animation("anim-L") &&
                    generator.batch("batch-S", 2000) && generator.model("model-10k", 10'000) &&
                    generator.model("model-100k", 100'000) &&
                    generator.file("anim-sparse", "anim-sparse.movala",
                                   torvex::bench::sparse_animation(shrink(2'000, divisor, 2), 2, 60, 0)) &&
                    generator.file("anim-dense", "anim-dense.movala",
                                   torvex::bench::sparse_animation(shrink(100'000, divisor, 2), 1, 1, 0)) &&
                    generator.file("model-many", "model-many.formeld",
                                   torvex::bench::many_mesh_model(shrink(20'000, divisor, 2), shrink(5'000, divisor, 1),
                                                                  shrink(1'000, divisor, 2))) &&
                    generator.real_batch("batch-real", 500) &&
                    generator.file("amplify", "amplify.formeld",
                                   torvex::bench::amplified_model(shrink(1'000, divisor, 2),
                                                                  shrink(1'000'000, divisor, 16))) &&
                    generator.refused_batch("amplify-over");
    generator.cases.close();
    if (!ok || !generator.cases) return 1;
    return 0;
}
