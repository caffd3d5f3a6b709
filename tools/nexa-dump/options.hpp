/*
 * Declares the parsed command line and the variant parse_options returns: Options, whose mode
 * picks the action, or a UsageError with a reason.
 */
#pragma once
// The command line of nexa-dump.

#include <string>
#include <variant>
#include <vector>

namespace nexa_dump {

enum class Mode { Text, Json, Check, Help };

struct Options {
    Mode mode = Mode::Text;
    // Check mode rejects this flag, and the JSON dump never reads it.
    bool all_values = false;
    std::vector<std::string> files;
};

struct UsageError {
    std::string reason;
};

inline constexpr const char* usage_line =
    "usage: nexa-dump [--all] FILE | nexa-dump --json FILE | nexa-dump --check FILE...";

std::variant<Options, UsageError> parse_options(int argc, char** argv);

}  // namespace nexa_dump
