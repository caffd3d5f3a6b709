#pragma once
// Full Unicode lower-casing of property names (language-independent rules, with the
// final form of capital sigma at the end of a word).

#include <string>
#include <string_view>

namespace kadrun::nexa_detail {

// `text` lower-cased by the full Unicode mapping. Bytes that are not valid UTF-8 are
// copied unchanged, so no input is lost.
std::string unicode_lowercase(std::string_view text);

}  // namespace kadrun::nexa_detail
