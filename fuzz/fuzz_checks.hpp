#pragma once
// What every fuzz target demands of a result beyond "no crash": a broken rule is
// reported and ends the process, which the fuzzer and the replay count as a finding.

#include <string_view>

#include "kadrun/result.hpp"

namespace torvex::fuzz {

[[noreturn]] void fail(std::string_view rule, std::string_view detail = {});

// A clean error says what went wrong: it carries a message.
void require_clean_error(const kadrun::Error& error);

}  // namespace torvex::fuzz
