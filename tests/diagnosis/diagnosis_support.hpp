#pragma once
// Running torvex-info and the converter for the diagnosis tests, with colour off and
// HOME in a scratch folder (the converter makes its crash-log folder there).

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.hpp"

#ifndef TORVEX_INFO_BINARY
#error "TORVEX_INFO_BINARY must name the built torvex-info"
#endif

inline std::vector<std::string> scratch_environment(const std::filesystem::path& folder,
                                                    std::vector<std::string> more = {}) {
    more.push_back("NO_COLOR=1");
    more.push_back("HOME=" + folder.string());
    more.push_back("XDG_CONFIG_HOME=" + (folder / ".config").string());
    return more;
}

inline torvex::testing::ChildRun run_info(const std::vector<std::string>& paths, std::vector<std::string> options = {}) {
    torvex::testing::ChildSetup setup;
    setup.program = TORVEX_INFO_BINARY;
    setup.arguments = std::move(options);
    setup.arguments.insert(setup.arguments.end(), paths.begin(), paths.end());
    setup.environment = {"NO_COLOR=1"};
    return torvex::testing::run_child(setup);
}

inline torvex::testing::ChildRun run_torvex(const std::vector<std::string>& arguments,
                                            const std::filesystem::path& folder,
                                            std::vector<std::string> environment = {}) {
    torvex::testing::ChildSetup setup;
    setup.program = torvex::testing::torvex_binary();
    setup.arguments = arguments;
    setup.environment = scratch_environment(folder, std::move(environment));
    setup.working_folder = folder.string();
    return torvex::testing::run_child(setup);
}

// The lines of `text` without their line feeds; a last line without one counts too.
inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
