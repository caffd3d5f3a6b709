/*
 * Writes an animation as one SVG string. Curves are grouped into rows by name and the frame span
 * is taken over all curve keys and note frames. Note labels are placed into lanes before any
 * layout, because the lane count sets where the plots start. The header, the panels (grid, zero
 * line, value range, legend, curves), the frame numbers, the note lines and a summary are then
 * appended in that order to an Svg buffer. PanelFrame maps each panel's frames and values to
 * pixels.
 */
#include "animation_plot.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "svg_text.hpp"

namespace kadrun::nexa_render {
namespace {

// Layout, in SVG pixels.
constexpr double margin = 16;
// Each column is label_width plus margin from the left, then one panel_width plus column_gap per
// column: the second panel starts at 16 + 150 + 236 = 402.
constexpr double label_width = 150;
constexpr double panel_width = 220;
constexpr double panel_height = 72;
constexpr double column_gap = 16;
constexpr double row_gap = 12;
constexpr double inset = 6;          // between a panel's border and its plot
constexpr double legend_band = 14;   // at the top of a panel, above the plot
constexpr double lane_height = 12;
// At most this many label lanes sit above the plots; a note that finds all of them taken where its
// label would go keeps only its line.
constexpr std::size_t most_lanes = 4;

// The enumerators double as array indexes and give the left-to-right order of columns;
// column_count sizes the arrays.
enum Column : std::size_t { translation, rotation, scale, other, column_count };
constexpr std::array<const char*, column_count> column_titles{"translation", "rotation", "scale",
                                                              "weight and other"};

// Any key other than the listed ones, such as "bs", falls into the last column.
Column column_of(std::string_view key) {
    if (key == "tx" || key == "ty" || key == "tz") return translation;
    if (key == "rq") return rotation;
    if (key == "sx" || key == "sy" || key == "sz") return scale;
    return other;
}

// x red, y green, z blue, w grey; a single value violet.
const char* component_colour(std::string_view key, std::size_t component, std::size_t components) {
    static constexpr std::array<const char*, 4> axes{"#d62728", "#2ca02c", "#1f77b4", "#7f7f7f"};
    // With several components the index picks the axis colour, capped at 3, so a rotation's fourth
    // component is grey. A single-component key like "ty" takes its colour from its second letter
    // ('y' gives green) unless it belongs to the last column, which is violet.
    if (components > 1) return axes[std::min<std::size_t>(component, 3)];
    if (key.size() == 2 && key[1] >= 'x' && key[1] <= 'z' && column_of(key) != other)
        return axes[static_cast<std::size_t>(key[1] - 'x')];
    return "#9467bd";
}

// A multi-component key gets an axis suffix ("rq" component 2 gives "rq.z"); a single value keeps
// the bare key.
std::string channel_name(std::string_view key, std::size_t component, std::size_t components) {
    static constexpr std::array<const char*, 4> suffix{".x", ".y", ".z", ".w"};
    std::string name(key);
    if (components > 1) name += suffix[std::min<std::size_t>(component, 3)];
    return name;
}

// A bone or blend shape with the indexes of its curves in animation.curves, in file order; name
// views the curve's own text.
struct Row {
    std::string_view name;
    std::vector<std::size_t> curves;
};

// try_emplace inserts only on a name's first sight, so rows come in order of first appearance.
// Curves named A, B, A give rows A {0, 2} and B {1}.
std::vector<Row> rows_in_curve_order(const AnimationView& animation) {
    std::vector<Row> rows;
    std::unordered_map<std::string_view, std::size_t> row_of;
    for (std::size_t i = 0; i < animation.curves.size(); ++i) {
        const auto [it, added] = row_of.try_emplace(animation.curves[i].name, rows.size());
        if (added) rows.push_back({animation.curves[i].name, {}});
        rows[it->second].curves.push_back(i);
    }
    return rows;
}

// The frames that the plots span; a single frame is widened to two so that it has room.
struct FrameRange {
    // first and last are the span that is plotted, last_key is the real last frame shown in the
    // heading, and any tells whether any key or note frame exists.
    double first = 0, last = 1;
    double last_key = 0;
    bool any = false;
};

// Only curve.key_count keys are read, so a curve whose counts differ adds nothing. first starts at
// the largest value; if nothing lowers it, first > last and the default {0, 1, 0, false} comes
// back.
FrameRange frame_range(const AnimationView& animation) {
    std::uint32_t first = std::numeric_limits<std::uint32_t>::max(), last = 0;
    for (const auto& curve : animation.curves)
        for (std::uint32_t k = 0; k < curve.key_count; ++k) {
            const std::uint32_t f = curve.frame(k);
            first = std::min(first, f), last = std::max(last, f);
        }
    for (const auto& note : animation.notes)
        for (std::uint32_t k = 0; k < note.frames->count; ++k) {
            const auto f = static_cast<std::uint32_t>(note.frames->integer_at(k));
            first = std::min(first, f), last = std::max(last, f);
        }
    if (first > last) return {};
    const auto low = static_cast<double>(first), high = static_cast<double>(last);
    // A single frame 10 gives first 10, last 11 and last_key 10, so the frame mapping never
    // divides by zero.
    return {low, high > low ? high : low + 1, high, true};
}

// About five round steps across the range: 1, 2 or 5 times a power of ten frames.
double tick_step(FrameRange range) {
    // For frames 0 to 120, raw is 24. step grows from 1 to 10 and stops, because 100 > 24. The
    // factors then try 10, 20 and 50, and 50 is the first that reaches 24, so ticks fall at 0, 50
    // and 100.
    const double raw = (range.last - range.first) / 5;
    double step = 1;
    while (step * 10 <= raw) step *= 10;
    for (const double factor : {1.0, 2.0, 5.0, 10.0})
        if (step * factor >= raw) return step * factor;
    return step * 10;
}

// Starts empty, with low above high; add takes finite values only, so low <= high holds only once
// a finite value has been seen.
struct ValueRange {
    double low = std::numeric_limits<double>::infinity(), high = -std::numeric_limits<double>::infinity();
    void add(double v) {
        if (std::isfinite(v)) low = std::min(low, v), high = std::max(high, v);
    }
};

// The values one panel shows, widened so that a flat curve sits in the middle and
// rotations keep the fixed range of a unit quaternion.
ValueRange panel_range(const AnimationView& animation, const Row& row, Column column) {
    // Only the curves of this row that fall in this column count toward the range.
    ValueRange range;
    for (const std::size_t i : row.curves) {
        const CurveView& curve = animation.curves[i];
        if (column_of(curve.key_property) != column) continue;
        for (std::uint32_t k = 0; k < curve.key_count; ++k)
            for (std::size_t c = 0; c < curve.components(); ++c) range.add(curve.value(k, c));
    }
    // Written as a negated comparison so that the empty range (low infinite, high minus infinite)
    // lands here.
    if (!(range.low <= range.high)) return {-1, 1};
    // A rotation inside [-1, 1] always spans exactly that range, so quaternion panels are
    // comparable row to row.
    if (column == rotation && range.low >= -1 && range.high <= 1) return {-1, 1};
    const double span = range.high - range.low;
    // For a flat curve the pad is the larger of 0.5 and a tenth of the value: all 3 gives 2.5 to
    // 3.5, and all 100 gives 90 to 110. A varying curve gets 8% each side instead: 0 to 10 gives
    // -0.8 to 10.8.
    if (span <= 1e-6 * std::max(1.0, std::abs(range.high))) {
        const double pad = std::max(0.5, std::abs(range.high) * 0.1);
        return {range.low - pad, range.high + pad};
    }
    return {range.low - span * 0.08, range.high + span * 0.08};
}

// Maps frames and values of one panel to SVG coordinates.
struct PanelFrame {
    double left, top;
    FrameRange frames;
    ValueRange values;

    // frames.first maps to the inset left edge and frames.last to the inset right edge.
    // frame_range makes last > first, so the division is defined.
    double x(double frame) const {
        return left + inset + (frame - frames.first) / (frames.last - frames.first) * (panel_width - 2 * inset);
    }
    // values.high maps to just under the legend band (top + inset + legend_band) and values.low to
    // bottom - inset. panel_range always returns high > low.
    double y(double value) const {
        return top + panel_height - inset -
               (value - values.low) / (values.high - values.low) * (panel_height - 2 * inset - legend_band);
    }
};

// Accumulates the document. Doubles print with one decimal and std::size_t values as integers, so
// counts are wrapped in std::size_t to print as whole numbers.
class Svg {
public:
    std::string text;

    Svg& operator<<(std::string_view s) {
        text += s;
        return *this;
    }
    Svg& operator<<(double v) {
        text += fixed_number(v, 1);
        return *this;
    }
    Svg& operator<<(std::size_t v) {
        text += std::to_string(v);
        return *this;
    }
};

// The cut is made before escaping, so an entity is never split, and the ellipsis is added after
// it. If name[most_bytes] is a continuation byte, cut moves back to the lead byte of that
// character.
std::string shortened(std::string_view name, std::size_t most_bytes) {
    if (name.size() <= most_bytes) return xml_text(name);
    // Cut before a UTF-8 continuation byte would split a character.
    std::size_t cut = most_bytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return xml_text(name.substr(0, cut)) + "\u2026";
}

// One component of one curve: a line through its keys, held flat to both ends of the
// range, and a mark on every key. Keys that fall into the same pixel column share one
// mark, and the line keeps only their first, lowest, highest and last value, so that a
// long animation keeps a size a browser opens at once and draws the same. A curve whose
// frames and values do not pair says so instead, on the `line`th line of its panel.
void plot_curve(Svg& svg, const PanelFrame& panel, const CurveView& curve, std::size_t component, std::size_t line) {
    const std::size_t components = curve.components();
    const char* colour = component_colour(curve.key_property, component, components);
    svg << "<g class=\"curve\" data-name=\"" << xml_text(curve.name) << "\" data-channel=\""
        << xml_text(channel_name(curve.key_property, component, components)) << "\" stroke=\"" << colour
        << "\" fill=\"" << colour << "\">";
    // The notice is written once per curve, on component 0. line shifts it down 11 pixels for each
    // earlier unpaired curve in the panel. Such a curve has key_count 0, so nothing else follows
    // inside its group.
    if (!curve.paired() && component == 0) {
        svg << "<text class=\"unpaired\" stroke=\"none\" x=\"" << panel.left + inset << "\" y=\""
            << panel.top + legend_band + 12 + 11 * static_cast<double>(line) << "\">"
            << shortened(curve.key_property, 12) << ": " << std::size_t{curve.frames->count} << " frames but "
            << std::size_t{curve.values->count} << " values, not plotted</text>";
    }
    std::vector<std::pair<double, double>> keys;
    for (std::uint32_t k = 0; k < curve.key_count; ++k) {
        const double value = curve.value(k, component);
        // Non-finite values are left out of both the line and the marks.
        if (std::isfinite(value)) keys.emplace_back(panel.x(curve.frame(k)), panel.y(value));
    }
    if (!keys.empty()) {
        svg << "<polyline fill=\"none\" points=\"";
        const auto point = [&svg](double x, double y) { svg << x << "," << y << " "; };
        // The first point sits at the panel's left edge at the first key's height, holding the
        // curve flat before its first key; the last point does the same at the right edge.
        point(panel.x(panel.frames.first), keys.front().second);
        for (std::size_t i = 0; i < keys.size();) {
            // Per pixel column: the first key, the lowest and highest, and the last.
            const double column = std::floor(keys[i].first);
            // Consecutive keys whose x falls in the same whole-pixel column form one group; low
            // and high index its lowest and highest y.
            std::size_t end = i, low = i, high = i;
            while (end < keys.size() && std::floor(keys[end].first) == column) {
                if (keys[end].second < keys[low].second) low = end;
                if (keys[end].second > keys[high].second) high = end;
                ++end;
            }
            // Ordering the low and high picks by index keeps the points in frame order. previous
            // drops repeats: a group of keys 3 to 7 with its high at 4 and low at 6 emits 3, 4, 6,
            // 7, and a one-key group emits one point.
            std::array<std::size_t, 4> picks{i, std::min(low, high), std::max(low, high), end - 1};
            std::size_t previous = keys.size();
            for (const std::size_t p : picks)
                if (p != previous) point(keys[p].first, keys[p].second), previous = p;
            i = end;
        }
        point(panel.x(panel.frames.last), keys.back().second);
        // Removes the trailing space from the last point; keys is non-empty here, so at least one
        // point was written.
        svg.text.pop_back();
        svg << "\"/>";
        // Starts far below any column, so the first key is always marked; after that only keys in
        // the same column as the previous mark are skipped.
        double marked_column = -1e9;
        for (const auto& [x, y] : keys) {
            if (std::floor(x) == marked_column) continue;
            svg << "<circle class=\"key\" cx=\"" << x << "\" cy=\"" << y << "\" r=\"2.2\"/>";
            marked_column = std::floor(x);
        }
    }
    svg << "</g>\n";
}

struct NoteMark {
    // The note's frame number as a double, fed to the same x mapping as the curve keys.
    double frame;
    std::string_view text;
    std::size_t lane = 0;
    bool label_on_left = false;  // near the right edge the label ends at its line
    bool labelled = true;        // false when every lane is taken where the label would go
    bool drawn = true;           // false when an earlier note has a line in the same pixel column
};

// Labels that would overlap go to the next lane above the plots; when all lanes are
// taken the note keeps its line without a label. Notes in a pixel column that already
// has a line are left out, so that many notes stay a readable (and small) document.
std::size_t assign_lanes(std::vector<NoteMark>& marks, const PanelFrame& first_panel) {
    // lane_end holds the right end of the last label placed in each lane. column_has_line is
    // indexed by pixel offset from the panel's left edge, from 0 to panel_width.
    std::vector<double> lane_end;
    std::vector<bool> column_has_line(static_cast<std::size_t>(panel_width) + 1, false);
    std::vector<std::size_t> order(marks.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // A stable sort by frame lets the earliest note in a column keep its line, with ties going to
    // file order.
    std::stable_sort(order.begin(), order.end(),
                     [&marks](std::size_t a, std::size_t b) { return marks[a].frame < marks[b].frame; });
    for (const std::size_t i : order) {
        const double x = first_panel.x(marks[i].frame);
        // Lanes are worked out in the first panel's coordinates; the other columns are the same
        // span shifted right, so the same lanes hold there.
        const auto column = static_cast<std::size_t>(std::clamp(x - first_panel.left, 0.0, panel_width));
        if (column_has_line[column]) {
            marks[i].drawn = false;
            continue;
        }
        column_has_line[column] = true;
        // The label width is estimated at 6 pixels per byte, counting at most 25, plus 8:
        // "footstep" gives 56.
        const double width = 6.0 * static_cast<double>(std::min<std::size_t>(marks[i].text.size(), 25)) + 8;
        marks[i].label_on_left = x + width > first_panel.left + panel_width;
        const double start = marks[i].label_on_left ? x - width : x;
        std::size_t lane = 0;
        while (lane < lane_end.size() && lane_end[lane] > start) ++lane;
        if (lane == most_lanes) {
            marks[i].labelled = false;
            continue;
        }
        if (lane == lane_end.size()) lane_end.push_back(0);
        lane_end[lane] = std::max(lane_end[lane], start + width);
        marks[i].lane = lane;
    }
    // The number of lanes used, 0 to most_lanes, which sets the height of the band above the
    // plots.
    return lane_end.size();
}

std::string frame_text(double frame) { return fixed_number(frame, 0); }

}  // namespace

std::string plot_animation(const AnimationView& animation, std::string_view title) {
    const std::vector<Row> rows = rows_in_curve_order(animation);
    // Only the first plotted_rows rows are drawn; the rest are counted in the summary.
    const std::size_t shown_rows = std::min(rows.size(), plotted_rows);
    const FrameRange frames = frame_range(animation);

    // Columns that some plotted row uses, in their fixed order.
    std::array<bool, column_count> used{};
    // A column appears only when a shown row has a curve in it, so absent kinds leave no empty
    // column.
    for (std::size_t r = 0; r < shown_rows; ++r)
        for (const std::size_t i : rows[r].curves) used[column_of(animation.curves[i].key_property)] = true;
    std::vector<Column> columns;
    for (std::size_t c = 0; c < column_count; ++c)
        if (used[c]) columns.push_back(static_cast<Column>(c));
    const auto column_left = [](std::size_t position) {
        return margin + label_width + static_cast<double>(position) * (panel_width + column_gap);
    };

    std::vector<NoteMark> notes;
    for (const auto& note : animation.notes)
        for (std::uint32_t k = 0; k < note.frames->count; ++k)
            notes.push_back({static_cast<double>(note.frames->integer_at(k)), note.text});
    // Only x is used for lane layout, so the values range is a placeholder.
    const PanelFrame first_panel{column_left(0), 0, frames, {0, 1}};
    // With no columns there are no rows to draw notes across, and no lanes are needed.
    const std::size_t lanes = columns.empty() ? 0 : assign_lanes(notes, first_panel);

    const double header_y = 58;
    // Each lane adds 12 pixels above the plots, plus 6 when there is any. With no lanes and one
    // row, plots_top is 68 and plots_bottom is 140.
    const double plots_top = header_y + 10 + static_cast<double>(lanes) * lane_height + (lanes ? 6 : 0);
    const double plots_bottom = plots_top + static_cast<double>(shown_rows) * (panel_height + row_gap) - row_gap;
    const double width = std::max(560.0, column_left(columns.size()) - column_gap + margin);
    // 24 pixels go to the frame numbers when rows are shown and 24 to the summary line when rows
    // are hidden or absent: the one-row example is 140 + 24 + 16 = 180 high.
    const double height = plots_bottom + (shown_rows ? 24 : 0) + (rows.size() > shown_rows || rows.empty() ? 24 : 0) + margin;

    Svg svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << " " << height << "\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n"
        << "<style>text{font-size:11px;fill:#30343a} .title{font-size:17px;font-weight:bold} "
           ".head{font-size:12px;font-weight:bold;fill:#555b66} .bone{font-size:12px;font-weight:bold} "
           ".range{font-size:9px;fill:#8a909a} .panel{fill:#fff;stroke:#c9ced6} .grid{stroke:#eef0f3} "
           ".zero{stroke:#d5d9df} .note line{stroke:#e07020;stroke-dasharray:4 3} .note text{fill:#c05a10} "
           "polyline{stroke-width:1.5} .key{stroke:none}</style>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#f6f7f9\"/>\n";

    // The range runs to last_key, not to the widened last, so a one-frame animation reads "frames
    // 10–10".
    std::string heading = xml_text(title) + " \u2014 " + fixed_number(animation.frame_rate, 3) + " fps, " +
                          (frames.any ? "frames " + frame_text(frames.first) + "\u2013" + frame_text(frames.last_key)
                                      : std::string("no keys"));
    if (animation.looping) heading += ", looping";
    svg << "<text class=\"title\" x=\"" << margin << "\" y=\"28\">" << heading << "</text>\n";

    for (std::size_t p = 0; p < columns.size(); ++p)
        svg << "<text class=\"head\" x=\"" << column_left(p) << "\" y=\"" << header_y << "\">"
            << column_titles[columns[p]] << "</text>\n";

    // One step serves both the grid lines and the frame numbers below, so they line up.
    const double step = tick_step(frames);
    for (std::size_t r = 0; r < shown_rows; ++r) {
        const Row& row = rows[r];
        const double top = plots_top + static_cast<double>(r) * (panel_height + row_gap);
        svg << "<g class=\"row\" data-name=\"" << xml_text(row.name) << "\">\n";
        svg << "<text class=\"bone\" x=\"" << margin << "\" y=\"" << top + panel_height / 2 + 4 << "\">"
            << shortened(row.name, 20) << "</text>\n";
        for (std::size_t p = 0; p < columns.size(); ++p) {
            const Column column = columns[p];
            bool any = false;
            for (const std::size_t i : row.curves) any = any || column_of(animation.curves[i].key_property) == column;
            // A row without curves of this column leaves a gap where its panel would go.
            if (!any) continue;
            const ValueRange values = panel_range(animation, row, column);
            const PanelFrame panel{column_left(p), top, frames, values};
            svg << "<rect class=\"panel\" x=\"" << panel.left << "\" y=\"" << top << "\" width=\"" << panel_width
                << "\" height=\"" << panel_height << "\"/>\n";
            // Grid lines start at the first multiple of step at or after frames.first: frames 3 to
            // 120 with step 50 give lines at 50 and 100.
            for (double f = std::ceil(frames.first / step) * step; f <= frames.last; f += step)
                svg << "<line class=\"grid\" x1=\"" << panel.x(f) << "\" y1=\"" << top + 1 << "\" x2=\"" << panel.x(f)
                    << "\" y2=\"" << top + panel_height - 1 << "\"/>";
            // The zero line is drawn only when the range straddles zero.
            if (values.low < 0 && values.high > 0)
                svg << "<line class=\"zero\" x1=\"" << panel.left + 1 << "\" y1=\"" << panel.y(0) << "\" x2=\""
                    << panel.left + panel_width - 1 << "\" y2=\"" << panel.y(0) << "\"/>";
            svg << "\n<text class=\"range\" x=\"" << panel.left + 3 << "\" y=\"" << top + 11 << "\">"
                << fixed_number(values.high, 3) << "</text><text class=\"range\" x=\"" << panel.left + 3 << "\" y=\""
                << top + panel_height - 3 << "\">" << fixed_number(values.low, 3) << "</text>\n";
            // The legend: the channels of this panel in their colours, from the right.
            std::string legend;
            double legend_x = panel.left + panel_width - 4;
            // Channels are walked from the last backwards, each stepping legend_x left by 6.5
            // pixels per byte plus 5. Each is prepended, so the document still lists them in curve
            // order while they stay right-aligned.
            for (auto it = row.curves.rbegin(); it != row.curves.rend(); ++it) {
                const CurveView& curve = animation.curves[*it];
                if (column_of(curve.key_property) != column) continue;
                for (std::size_t c = curve.components(); c-- > 0;) {
                    const std::string name = channel_name(curve.key_property, c, curve.components());
                    legend = "<text text-anchor=\"end\" x=\"" + fixed_number(legend_x, 1) + "\" y=\"" +
                             fixed_number(top + 11, 1) + "\" fill=\"" +
                             component_colour(curve.key_property, c, curve.components()) + "\">" + xml_text(name) +
                             "</text>" + legend;
                    legend_x -= 6.5 * static_cast<double>(name.size()) + 5;
                }
            }
            svg << legend << "\n";
            // Counts unpaired curves so that their notices stack instead of overlapping.
            std::size_t line = 0;
            for (const std::size_t i : row.curves) {
                const CurveView& curve = animation.curves[i];
                if (column_of(curve.key_property) != column) continue;
                for (std::size_t c = 0; c < curve.components(); ++c) plot_curve(svg, panel, curve, c, line);
                if (!curve.paired()) ++line;
            }
        }
        svg << "</g>\n";
    }

    if (shown_rows > 0) {
        // Frame numbers under the last row.
        for (std::size_t p = 0; p < columns.size(); ++p) {
            // Only x is needed for the frame numbers, so the top and the value range are
            // placeholders.
            const PanelFrame panel{column_left(p), 0, frames, {0, 1}};
            for (double f = std::ceil(frames.first / step) * step; f <= frames.last; f += step)
                svg << "<text class=\"range\" text-anchor=\"middle\" x=\"" << panel.x(f) << "\" y=\""
                    << plots_bottom + 12 << "\">" << frame_text(f) << "</text>";
            svg << "\n";
        }
        // Many note lines are drawn faint, so that the curves still show through.
        const auto drawn = static_cast<std::size_t>(
            std::count_if(notes.begin(), notes.end(), [](const NoteMark& n) { return n.drawn; }));
        // More than 24 drawn note lines are drawn at 35% opacity.
        const char* faint = drawn > 24 ? " opacity=\"0.35\"" : "";
        for (const NoteMark& note : notes) {
            if (!note.drawn) continue;
            svg << "<g class=\"note\"" << faint << " data-note=\"" << xml_text(note.text) << "\" data-frame=\""
                << frame_text(note.frame) << "\">";
            for (std::size_t p = 0; p < columns.size(); ++p) {
                const PanelFrame panel{column_left(p), 0, frames, {0, 1}};
                const double x = panel.x(note.frame);
                // Lane 0 sits just above the plots and each further lane 12 pixels higher. A
                // labelled line starts under its label, and an unlabelled line starts 4 pixels
                // above the plots.
                const double label_y = plots_top - 6 - static_cast<double>(note.lane) * lane_height;
                svg << "<line x1=\"" << x << "\" y1=\"" << (note.labelled ? label_y + 2 : plots_top - 4) << "\" x2=\""
                    << x << "\" y2=\"" << plots_bottom << "\"/>";
                if (note.labelled)
                    svg << "<text x=\"" << (note.label_on_left ? x - 2 : x + 2)
                        << (note.label_on_left ? "\" text-anchor=\"end" : "") << "\" y=\"" << label_y << "\">"
                        << shortened(note.text, 24) << "</text>";
            }
            svg << "</g>\n";
        }
    }

    // The summary goes below the frame numbers, or directly under the header band when no row is
    // shown.
    const double summary_y = plots_bottom + (shown_rows ? 24 : 0) + 14;
    if (rows.empty()) {
        svg << "<text class=\"summary\" x=\"" << margin << "\" y=\"" << summary_y << "\">No animated bones or blend shapes"
            << (notes.empty() ? "" : " (the notes have no curves to stand on)") << ".</text>\n";
    } else if (rows.size() > shown_rows) {
        std::size_t hidden_curves = 0;
        // Counts every curve of the rows left out, so the summary tells how much is not plotted.
        for (std::size_t r = shown_rows; r < rows.size(); ++r) hidden_curves += rows[r].curves.size();
        svg << "<text class=\"summary\" x=\"" << margin << "\" y=\"" << summary_y << "\">\u2026 and "
            << rows.size() - shown_rows << " more bones and blend shapes with " << hidden_curves
            << " curves, not plotted (the first " << shown_rows << " are shown).</text>\n";
    }
    svg << "</svg>\n";
    return std::move(svg.text);
}

}  // namespace kadrun::nexa_render
