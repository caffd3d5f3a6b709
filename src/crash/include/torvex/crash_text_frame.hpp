#pragma once
// The fixed framing of every crash text: how it begins and how it ends. The program
// writes it, and torvex-crashlog checks an unscrambled file against it before showing
// it as a crash log.

#include <string_view>

namespace torvex {

inline constexpr std::string_view crash_lead_in = "Torvex crashed at ";
inline constexpr std::string_view crash_text_end = " (0.1.0)";

}  // namespace torvex
