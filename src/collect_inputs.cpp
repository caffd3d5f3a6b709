/*
 * Turns the path arguments into the files to convert. Of the empty arguments, only folders that
 * could not be listed are reported on the console.
 */
#include "collect_inputs.hpp"

#include "kadrun/console.hpp"
#include "quoted_path.hpp"

namespace torvex {

void print_unlistable_folders(const Gathering& gathering) {
    for (const EmptyArgument& empty : gathering.empty_arguments) {
        if (empty.reason != EmptyArgumentReason::UnlistableFolder) continue;
        kadrun::console_print("Error", {{"Failed to scan directory for assets: " + quote_path(empty.argument),
                                         kadrun::ConsoleColor::Orange}});
    }
}

std::vector<std::string> collect_inputs(std::span<const std::string> path_arguments,
                                        const OpenDirectory& open_directory) {
    Gathering gathering = gather_inputs(path_arguments, open_directory);
    // Errors print before the file list is handed back, in argument order.
    print_unlistable_folders(gathering);
    return std::move(gathering.files);
}

}  // namespace torvex
