#pragma once
// How single values are spelled in the text and JSON dumps.

#include <cstddef>
#include <string>
#include <string_view>

#include "kadrun/nexa_check.hpp"

namespace nexa_dump {

enum class Notation { Text, Json };

// The shortest decimal that reads back as the same float or double. Non-finite values
// are nan, inf and -inf; in JSON they are those words as strings.
std::string float_text(float value, Notation notation);
std::string double_text(double value, Notation notation);

// A string between double quotes, invalid UTF-8 shown as U+FFFD. Text escapes controls
// as \n, \t, \r or \xNN; JSON as \n, \t, \r, \b, \f or \u00NN.
std::string quoted(std::string_view bytes, Notation notation);

// Value i of a fixed-width property: Byte and Short unsigned, Integer32 signed,
// Integer64 as a hash in hex (quoted in JSON), vectors as (x, y) in text and [x, y]
// in JSON.
std::string fixed_value_text(const kadrun::nexa_check::NexaPropertyView& property, std::size_t i, Notation notation);

}  // namespace nexa_dump
