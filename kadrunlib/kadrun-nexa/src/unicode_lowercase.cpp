/*
 * Lower-cases UTF-8 text one code point at a time. Text that is entirely ASCII takes a byte-wise
 * shortcut. Capital sigma chooses its final or ordinary small form from its neighbours. Code
 * points that lower to several characters come from the expansion table, and all others go through
 * the run table. Every lookup binary-searches a table from the included file, so each table must
 * stay sorted by its first code point.
 */
#include "unicode_lowercase.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "kadrun/utf8.hpp"

namespace kadrun::nexa_detail {
namespace {

// Code points first..last, every `step`-th one, map to code point + offset.
struct LowercaseRun {
    // With step 2, first 0x100, last 0x12E and offset 1, the code point 0x102 maps to 0x103, while
    // 0x101 keeps its value.
    char32_t first;
    char32_t last;
    std::uint8_t step;
    std::int32_t offset;
};

struct LowercaseExpansion {
    char32_t code_point;
    std::uint8_t length;
    char32_t lower[3];
};

struct CodePointRange {
    char32_t first;
    char32_t last;
};

#include "unicode_lowercase_table.inc"

constexpr char32_t capital_sigma = U'\u03A3';
constexpr char32_t small_sigma = U'\u03C3';
constexpr char32_t final_small_sigma = U'\u03C2';

// upper_bound finds the first range starting after code_point, so only the range before it can
// contain code_point; ranges must be sorted and must not overlap. For ranges {10,20} and {30,40},
// the value 25 lands before {30,40}, and 25 > 20 gives false.
bool in_ranges(const CodePointRange* begin, const CodePointRange* end, char32_t code_point) {
    const auto after = std::upper_bound(begin, end, code_point, [](char32_t value, const CodePointRange& range) {
        return value < range.first;
    });
    return after != begin && code_point <= std::prev(after)->last;
}

bool is_cased(char32_t code_point) {
    return in_ranges(std::begin(cased_ranges), std::end(cased_ranges), code_point);
}

bool is_case_ignorable(char32_t code_point) {
    return in_ranges(std::begin(case_ignorable_ranges), std::end(case_ignorable_ranges), code_point);
}

char32_t simple_lowercase(char32_t code_point) {
    const auto after = std::upper_bound(std::begin(lowercase_runs), std::end(lowercase_runs), code_point,
                                        [](char32_t value, const LowercaseRun& run) { return value < run.first; });
    if (after == std::begin(lowercase_runs)) return code_point;
    const LowercaseRun& run = *std::prev(after);
    // The subtraction cannot wrap, because upper_bound guarantees code_point >= run.first.
    if (code_point > run.last || (code_point - run.first) % run.step != 0) return code_point;
    // The value is widened to 64 bits so that negative offsets subtract correctly.
    return static_cast<char32_t>(static_cast<std::int64_t>(code_point) + run.offset);
}

const LowercaseExpansion* find_expansion(char32_t code_point) {
    const auto found = std::lower_bound(
        std::begin(lowercase_expansions), std::end(lowercase_expansions), code_point,
        [](const LowercaseExpansion& expansion, char32_t value) { return expansion.code_point < value; });
    // nullptr means the code point has no multi-character lowercase.
    if (found == std::end(lowercase_expansions) || found->code_point != code_point) return nullptr;
    return found;
}

// Final_Sigma, second half: no cased letter follows after zero or more case-ignorable
// characters. Invalid bytes count as neither.
bool followed_by_cased(std::string_view text, std::size_t position) {
    while (position < text.size()) {
        const Utf8Step step = decode_utf8(text, position);
        if (!step.valid) return false;
        if (is_cased(step.code_point)) return true;
        // A character that is neither cased nor ignorable ends the word, so the sigma is final.
        if (!is_case_ignorable(step.code_point)) return false;
        position += step.length;
    }
    return false;
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string unicode_lowercase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Pure ASCII needs only A to Z shifted, with no decoding.
    if (is_ascii(text)) {
        for (const char c : text) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        return out;
    }

    // Final_Sigma, first half: a cased letter came before, followed by zero or more
    // case-ignorable characters. Tracked while walking forward.
    bool after_cased = false;
    std::size_t position = 0;
    while (position < text.size()) {
        const Utf8Step step = decode_utf8(text, position);
        // The undecodable bytes are copied through as they are, and they break any preceding word.
        if (!step.valid) {
            out.append(text.substr(position, step.length));
            after_cased = false;
            position += step.length;
            continue;
        }
        const char32_t code_point = step.code_point;
        // The position is advanced first so that followed_by_cased looks only past the sigma.
        position += step.length;

        if (code_point == capital_sigma) {
            // In "ΑΣ" the sigma ends a word and becomes ς, while in "ΑΣΑ" it becomes σ.
            const bool final = after_cased && !followed_by_cased(text, position);
            append_utf8(out, final ? final_small_sigma : small_sigma);
        } else if (const LowercaseExpansion* expansion = find_expansion(code_point)) {
            for (std::uint8_t i = 0; i < expansion->length; ++i) append_utf8(out, expansion->lower[i]);
        } else {
            append_utf8(out, simple_lowercase(code_point));
        }

        // State follows the source code point, not its lowered form.
        if (is_cased(code_point)) {
            after_cased = true;
        } else if (!is_case_ignorable(code_point)) {
            after_cased = false;
        }
    }
    return out;
}

}  // namespace kadrun::nexa_detail
