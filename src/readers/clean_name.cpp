#include "torvex/clean_name.hpp"

#include <algorithm>
#include <array>

#include "kadrun/utf8.hpp"

namespace torvex::formeld {
namespace {

// Characters replaced wherever they appear: the space, the nine characters that
// paths reserve, and the C0 and C1 control characters (code points, not bytes).
bool is_replaced_character(char32_t c) noexcept {
    switch (c) {
        case U' ':
        case U'/':
        case U'?':
        case U'<':
        case U'>':
        case U'\\':
        case U':':
        case U'*':
        case U'|':
        case U'"': return true;
        default: return c <= 0x1F || (c >= 0x80 && c <= 0x9F);
    }
}

std::string replace_characters(std::string_view name) {
    // Most names are ASCII throughout: then each byte is a character, replaced in place.
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(name);
        for (char& c : out)
            if (is_replaced_character(static_cast<unsigned char>(c))) c = '_';
        return out;
    }
    std::string out;
    out.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        // A byte below 0x80 is a whole character.
        if (const auto byte = static_cast<unsigned char>(name[at]); byte < 0x80) {
            out += is_replaced_character(byte) ? '_' : static_cast<char>(byte);
            ++at;
            continue;
        }
        const kadrun::Utf8Step step = kadrun::decode_utf8(name, at);
        if (step.valid && is_replaced_character(step.code_point))
            out += '_';
        else
            out.append(name.substr(at, step.length));
        at += step.length;
    }
    return out;
}

bool is_only_dots(std::string_view name) noexcept {
    return !name.empty() && name.find_first_not_of('.') == std::string_view::npos;
}

char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ignoring_case(std::string_view text, std::string_view lower_prefix) noexcept {
    if (text.size() < lower_prefix.size()) return false;
    return std::equal(lower_prefix.begin(), lower_prefix.end(), text.begin(),
                      [](char p, char t) { return p == ascii_lower(t); });
}

// Device names, in any letter case, alone or followed by a dot and anything: "con",
// "NUL.txt", "com7", "LPT1.x.y". None of the letters involved has a non-ASCII case
// variant, so comparing ASCII letters is the whole of case-insensitivity here.
bool is_device_name(std::string_view name) noexcept {
    static constexpr std::array<std::string_view, 4> plain = {"con", "prn", "aux", "nul"};
    static constexpr std::array<std::string_view, 2> numbered = {"com", "lpt"};
    std::size_t stem = 0;
    for (const std::string_view device : plain)
        if (starts_with_ignoring_case(name, device)) stem = device.size();
    for (const std::string_view device : numbered)
        if (starts_with_ignoring_case(name, device) && name.size() > device.size() &&
            name[device.size()] >= '0' && name[device.size()] <= '9')
            stem = device.size() + 1;
    if (stem == 0) return false;
    return name.size() == stem || name[stem] == '.';
}

// Spaces are underscores by now, so only dots can trail.
void replace_trailing_dots(std::string& name) {
    const std::size_t kept = name.find_last_not_of(". ");
    const std::size_t start = kept == std::string::npos ? 0 : kept + 1;
    if (start == name.size()) return;
    name.erase(start);
    name += '_';
}

}  // namespace

std::string clean_name(std::string_view name) {
    std::string cleaned = replace_characters(name);
    if (is_only_dots(cleaned)) cleaned = "_";
    if (is_device_name(cleaned)) cleaned = "_";
    replace_trailing_dots(cleaned);
    if (cleaned.empty() || cleaned == "default") return "_default";
    if (cleaned.front() >= '0' && cleaned.front() <= '9') cleaned.insert(cleaned.begin(), '_');
    return cleaned;
}

}  // namespace torvex::formeld
