// Writing built Nexa trees to a file: one with a few very large properties (a model)
// and one with many small nodes (an animation).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <span>

#include "bench_inputs.hpp"
#include "formeld.hpp"
#include "kadrun/animation_file_type_nexa.hpp"
#include "kadrun/model_file_type_nexa.hpp"
#include "movala.hpp"
#include "temp_folder.hpp"

namespace {

void write_repeatedly(benchmark::State& state, const kadrun::NexaNode& root, const std::string& path) {
    for (auto _ : state)
        if (!kadrun::write_nexa_file(path, std::span(&root, 1))) state.SkipWithError("write failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

void BM_NexaWriteModel(benchmark::State& state) {
    const torvex::testing::TempFolder folder("torvex-micro");
    const auto source = folder.write("model.formeld", torvex::bench::large_model(200'000));
    const auto model = torvex::formeld::read_model(source);
    if (!model) return state.SkipWithError("read failed");
    const auto root = kadrun::model_file_type_nexa::build_tree(*model);
    if (!root) return state.SkipWithError("export failed");
    write_repeatedly(state, *root, folder.file("model.nexa"));
}
BENCHMARK(BM_NexaWriteModel)->Unit(benchmark::kMillisecond);

void BM_NexaWriteAnimation(benchmark::State& state) {
    const torvex::testing::TempFolder folder("torvex-micro");
    const auto source = folder.write("anim.movala", torvex::bench::large_animation(500, 200));
    const auto animation = torvex::movala::read_animation(source);
    if (!animation) return state.SkipWithError("read failed");
    const kadrun::NexaNode root = kadrun::animation_file_type_nexa::to_nexa_tree(*animation);
    write_repeatedly(state, root, folder.file("anim.nexa"));
}
BENCHMARK(BM_NexaWriteAnimation)->Unit(benchmark::kMillisecond);

}  // namespace
