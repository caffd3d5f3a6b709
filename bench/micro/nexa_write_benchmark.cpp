// Writing built Nexa trees to a file: one with a few very large properties (a model)
// and one with many small nodes (an animation).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <span>

#include "bench_inputs.hpp"
#include "kadrun/animation_file_type_nexa.hpp"
#include "kadrun/model_file_type_nexa.hpp"
#include "temp_folder.hpp"
#include "torvex/formeld.hpp"
#include "torvex/movala.hpp"

namespace {

void write_repeatedly(benchmark::State& state, const kadrun::NexaNode& root, const std::string& path) {
    for (auto _ : state)
        if (!kadrun::write_nexa_file(path, std::span(&root, 1))) state.SkipWithError("write failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

void BM_NexaWriteModel(benchmark::State& state) {
    const torvex::testing::TempFolder folder("torvex-micro");
    const auto model = torvex::formeld::read_model(torvex::bench::large_model(200'000), "model.formeld");
    if (!model) return state.SkipWithError("read failed");
    const auto root = kadrun::model_file_type_nexa::build_tree(*model);
    if (!root) return state.SkipWithError("export failed");
    write_repeatedly(state, *root, folder.file("model.nexa"));
}
BENCHMARK(BM_NexaWriteModel)->Unit(benchmark::kMillisecond);

void BM_NexaWriteAnimation(benchmark::State& state) {
    const torvex::testing::TempFolder folder("torvex-micro");
    const auto animation = torvex::movala::read_animation(torvex::bench::large_animation(500, 200), "anim.movala");
    if (!animation) return state.SkipWithError("read failed");
    const kadrun::NexaNode root = kadrun::animation_file_type_nexa::to_nexa_tree(*animation);
    write_repeatedly(state, root, folder.file("anim.nexa"));
}
BENCHMARK(BM_NexaWriteAnimation)->Unit(benchmark::kMillisecond);

}  // namespace
