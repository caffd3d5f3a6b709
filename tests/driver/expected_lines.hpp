/*
 * Builds the console lines a run should print, with or without 24-bit colour escape codes,
 * independently of the program's printer. Every message goes through line(), which pads the
 * bracketed label and, when colour is on, paints the label blue on gray, the ": " white and each
 * text segment in its own colour. The builders below fix the wording and colours of each kind of
 * message. A trailing reset is added only by as_last_line, for a run's final line.
 */
#pragma once
// The console lines a run is expected to print, built here independently of the
// program's printer, with colour or without.

#include <string>
#include <utility>
#include <vector>

namespace expected {

// Each channel is written in decimal inside the escape code, for example blue becomes
// "39;155;212".
struct Rgb {
    int r, g, b;
};

inline constexpr Rgb blue{39, 155, 212};
inline constexpr Rgb gray{35, 35, 35};
inline constexpr Rgb white{255, 255, 255};
inline constexpr Rgb pink{255, 0, 208};
inline constexpr Rgb green{0, 213, 133};
inline constexpr Rgb orange{255, 152, 0};
inline constexpr Rgb red{243, 68, 54};

inline std::string rgb_text(const Rgb& c) {
    return std::to_string(c.r) + ';' + std::to_string(c.g) + ';' + std::to_string(c.b);
}

inline const std::string reset = "\x1b[0m";

// Every colour change starts with a full reset, which also ends any background set earlier.
inline std::string foreground(const Rgb& c) { return reset + "\x1b[38;2;" + rgb_text(c) + "m"; }

using Segments = std::vector<std::pair<std::string, Rgb>>;

// One line: the bracketed label filled to 20 columns (ASCII labels), ": ", the segments.
inline std::string line(const std::string& label, const Segments& segments, bool colour) {
    std::string bracketed = "[" + label + "]";
    if (bracketed.size() < 20) bracketed.append(20 - bracketed.size(), ' ');
    std::string out;
    // The reset inside foreground(blue) comes before the gray background code, so the background
    // lasts only until the next foreground() call, at the ": ".
    if (colour) out += foreground(blue) + "\x1b[48;2;" + rgb_text(gray) + "m";
    out += bracketed;
    if (colour) out += foreground(white);
    out += ": ";
    for (const auto& [text, rgb] : segments) {
        if (colour) out += foreground(rgb);
        out += text;
    }
    // Ends in white, not with a reset. The reset belongs to the run's final line and is added by
    // as_last_line.
    if (colour) out += foreground(white);
    return out + "\n";
}

inline std::string banner(const std::string& version, const std::string& author_url, bool colour) {
    const std::string separator(89, '-');
    return line("Info", {{separator, white}}, colour) + line("Info", {{"Torvex v" + version, white}}, colour) +
           line("Info", {{"Author: ", white}, {"Quenmar", pink}, {" (" + author_url + ")", white}}, colour) +
           line("Info", {{"Desc: Movala & Formeld to Nexa converter.", white}}, colour) +
           line("Info", {{separator, white}}, colour);
}

inline std::string scale_line(const std::string& scale, bool colour) {
    return line("Converter", {{"Using a scale of " + scale + ", configure with `--scale 1.0`", white}}, colour);
}

inline std::string converter(const std::string& text, bool colour = false) {
    return line("Converter", {{text, white}}, colour);
}

inline std::string converting(const std::string& name, bool colour = false) {
    return line("Converter", {{"\xe2\x80\xa2 Converting ", white}, {"\"" + name + "\"", green}}, colour);
}

inline std::string failed(const std::string& name, bool colour = false) {
    return line("Error", {{"\xe2\x80\xa2 Failed to convert: \"" + name + "\"", red}}, colour);
}

// The folder comes already quoted by the caller. This function adds no quotes of its own.
inline std::string scan_failed(const std::string& quoted_folder, bool colour = false) {
    return line("Error", {{"Failed to scan directory for assets: " + quoted_folder, orange}}, colour);
}

// The run's last line: with colour, a reset comes before its line feed.
inline std::string as_last_line(std::string text, bool colour) {
    // Requires text to end with a line feed. The reset goes just before it, so "...!\n" becomes
    // "...!" + reset + "\n". An empty string would wrap size() - 1.
    if (colour) text.insert(text.size() - 1, reset);
    return text;
}

// Always the last line of its run.
inline std::string no_path_warning(bool colour) {
    return as_last_line(
        line("Warning", {{"Either drag and drop files or folders onto the app, or use the command line!", orange}},
             colour),
        colour);
}

}  // namespace expected
