// Reading a Formeld model with one large skinned mesh into a Model.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_inputs.hpp"
#include "temp_folder.hpp"
#include "torvex/formeld.hpp"

namespace {

void BM_FormeldMeshRead(benchmark::State& state) {
    // The folder and the generated file are made once, before the timed loop, so each iteration
    // times only read_model on a file that already exists.
    const torvex::testing::TempFolder folder("torvex-micro");
    const auto vertices = static_cast<std::uint32_t>(state.range(0));
    const std::string path = folder.write("mesh.formeld", torvex::bench::large_model(vertices));
    for (auto _ : state) {
        auto model = torvex::formeld::read_model(path);
        if (!model) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(model);
    }
    // Bytes count the file's size once per iteration, and items count vertices, so with
    // Arg(200'000) each iteration adds 200,000 items.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * vertices));
}
BENCHMARK(BM_FormeldMeshRead)->Arg(10'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

}  // namespace
