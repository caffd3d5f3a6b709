// Writing built Nexa trees to a file: one with a few very large properties (a model)
// and one with many small nodes (an animation); and the memory a tree of many small
// curve nodes holds against the bytes it writes.
#include <benchmark/benchmark.h>
#include <malloc.h>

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

std::size_t heap_in_use() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Builds the tree of an animation of 20,000 bones with one key of translation, rotation
// and scale each (140,000 curve nodes) and reports, per curve node: the bytes the tree
// holds in its records and arena (tree_bytes), the heap that building it took
// (tree_heap), the heap of the animation it was built from (animation_heap), and the
// node's bytes in the file (file_bytes).
void BM_NexaTreeBytesPerCurveNode(benchmark::State& state) {
    const torvex::testing::TempFolder folder("torvex-micro");
    const auto source = folder.write("dense.movala", torvex::bench::sparse_animation(20'000, 1, 1, 0));
    const std::size_t before_animation = heap_in_use();
    const auto animation = torvex::movala::read_animation(source);
    if (!animation) return state.SkipWithError("read failed");
    const std::size_t animation_heap = heap_in_use() - before_animation;
    std::size_t tree_heap = 0;
    std::size_t tree_bytes = 0;
    std::uint64_t file_bytes = 0;
    std::size_t nodes = 0;
    for (auto _ : state) {
        const std::size_t before_tree = heap_in_use();
        const kadrun::NexaNode root = kadrun::animation_file_type_nexa::to_nexa_tree(*animation);
        tree_heap = heap_in_use() - before_tree;
        tree_bytes = root.tree_bytes();
        nodes = root.children()[0].children().size();
        const auto measured = kadrun::measure_nexa_file(std::span(&root, 1));
        if (!measured) return state.SkipWithError("measure failed");
        file_bytes = *measured;
    }
    const auto per_node = [&](double bytes) { return benchmark::Counter(bytes / static_cast<double>(nodes)); };
    state.counters["tree_bytes"] = per_node(static_cast<double>(tree_bytes));
    state.counters["tree_heap"] = per_node(static_cast<double>(tree_heap));
    state.counters["animation_heap"] = per_node(static_cast<double>(animation_heap));
    state.counters["file_bytes"] = per_node(static_cast<double>(file_bytes));
}
BENCHMARK(BM_NexaTreeBytesPerCurveNode)->Unit(benchmark::kMillisecond);

}  // namespace
