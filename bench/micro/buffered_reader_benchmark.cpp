// The shared input reader: small little-endian fields and large blocks, in MB/s.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "temp_folder.hpp"
#include "torvex/buffered_file_reader.hpp"

namespace {

constexpr std::size_t file_size = 32 << 20;

const std::string& input_file() {
    static const torvex::testing::TempFolder folder("torvex-micro");
    static const std::string path = [] {
        std::vector<std::byte> bytes(file_size);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::byte>(i * 131);
        return folder.write("input.bin", bytes);
    }();
    return path;
}

// One read_u32 per field: the path of counts, indices and single floats.
void BM_ReaderU32Fields(benchmark::State& state) {
    const std::string& path = input_file();
    for (auto _ : state) {
        auto reader = torvex::BufferedFileReader::open(path);
        if (!reader) state.SkipWithError("cannot open the input");
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < file_size / 4; ++i) sum += *reader->read_u32("field");
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}
BENCHMARK(BM_ReaderU32Fields)->Unit(benchmark::kMillisecond);

// read_exact of blocks of the given size: the path of bulk vertex and key reads.
void BM_ReaderBlocks(benchmark::State& state) {
    const std::string& path = input_file();
    std::vector<std::byte> block(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto reader = torvex::BufferedFileReader::open(path);
        if (!reader) state.SkipWithError("cannot open the input");
        for (std::size_t done = 0; done + block.size() <= file_size; done += block.size())
            if (!reader->read_exact(block, "block")) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}
BENCHMARK(BM_ReaderBlocks)->Arg(12)->Arg(4096)->Arg(64 << 10)->Unit(benchmark::kMillisecond);

}  // namespace
