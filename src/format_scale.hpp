#pragma once
// The scale as the scale line shows it: plain decimals, exactly two of them.

#include <string>

namespace torvex {

// Rounded to the nearest hundredth and never with an exponent: 1.00, -0.00,
// 1000000015047466219876688855040.00. NaN shows as "NaN", infinities as "inf"/"-inf".
std::string format_scale(float scale);

}  // namespace torvex
