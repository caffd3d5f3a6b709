// Plots a generated animation with known keys through nexa-render and reads the SVG:
// well-formed XML, rows in curve order, one curve per animated channel with a mark per
// key, the note lines, the title; many bones are cut to a cap with a summary line; and a
// browser draws the document.

#include <gtest/gtest.h>

#include <regex>

#include "render_test_support.hpp"
#include "temp_folder.hpp"

namespace torvex::render_tests {
namespace {

using namespace torvex::testing;

ExpectedNode curve(std::uint64_t hash, const std::string& name, const std::string& key, std::vector<std::uint8_t> frames,
               ExpectedProperty values) {
    values.name = "kv";
    return {"curv", hash,
            {strings("nn", {name}), strings("m", {"absolute"}), strings("kp", {key}), bytes_of("kb", std::move(frames)),
             std::move(values)},
            {}};
}

ExpectedNode note(std::uint64_t hash, const std::string& text, std::vector<std::int64_t> frames) {
    return {"ntif", hash, {strings("n", {text}), ints32("kb", std::move(frames))}, {}};
}

// A hip that moves on three axes (3 keys) and turns (2 keys), a blink weight (4 keys),
// and two notes, "step" at frames 0 and 10 and "land" at 5.
std::vector<std::byte> walk_like() {
    std::uint64_t h = nexa_root_hash + 1;
    ExpectedNode anim{"anim", h++, {floats("fr", {30}), bytes_of("lo", {1})}, {}};
    anim.children = {
        curve(h++, "hips", "tx", {0, 5, 10}, floats("", {0, 1, 2})),
        curve(h++, "hips", "ty", {0, 5, 10}, floats("", {9, 9.5f, 9})),
        curve(h++, "hips", "tz", {0, 5, 10}, floats("", {0, -1, 0})),
        curve(h++, "blink", "bs", {0, 2, 4, 6}, floats("", {0, 1, 0.5f, 0})),
        curve(h++, "hips", "rq", {0, 10}, vectors<4>("", {{0, 0, 0, 1}, {0, 0.7f, 0, 0.7f}})),
        note(h++, "step", {0, 10}),
        note(h++, "land & rest", {5}),
    };
    return encode_nexa({ExpectedNode{"root", nexa_root_hash, {}, {anim}}}).bytes;
}

std::vector<std::string> all_matches(const std::string& text, const std::string& pattern) {
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str());
    return found;
}

class AnimationPlot : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(render_tool().empty()) << "NEXA_RENDER_BINARY is not set"; }
    ChildRun run(const std::string& program, const std::vector<std::string>& args) {
        return run_process(program, args);
    }
    // The SVG of `bytes`, written beside them by the tool.
    std::string plot(const std::vector<std::byte>& bytes) {
        const auto result = run(render_tool(), {scratch_.write("anim.nexa", bytes)});
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(result.out, scratch_.file("anim.svg") + "\n");
        return read_text_file(scratch_.file("anim.svg"));
    }
    testing::TempFolder scratch_;
};

TEST_F(AnimationPlot, CurvesKeysNotesAndTitle) {
    const std::string svg = plot(walk_like());
    EXPECT_EQ(all_matches(svg, "<g class=\"row\" data-name=\"([^\"]*)\""), (std::vector<std::string>{"hips", "blink"}));
    EXPECT_EQ(all_matches(svg, "data-channel=\"([^\"]*)\""),
              (std::vector<std::string>{"tx", "ty", "tz", "rq.x", "rq.y", "rq.z", "rq.w", "bs"}));
    // Each curve's group holds its line and one mark per key.
    const std::vector<std::string> groups = all_matches(svg, "(<g class=\"curve\"[^]*?</g>)");
    const std::vector<std::size_t> keys{3, 3, 3, 2, 2, 2, 2, 4};
    ASSERT_EQ(groups.size(), keys.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(all_matches(groups[i], "(<circle class=\"key\")").size(), keys[i]) << groups[i];
        EXPECT_EQ(all_matches(groups[i], "(<polyline )").size(), 1u) << groups[i];
    }
    EXPECT_EQ(all_matches(svg, "<g class=\"note\" data-note=\"([^\"]*)\""),
              (std::vector<std::string>{"step", "step", "land &amp; rest"}));
    EXPECT_EQ(all_matches(svg, "<g class=\"note\" [^>]*data-frame=\"([0-9]+)\""),
              (std::vector<std::string>{"0", "10", "5"}));
    EXPECT_NE(svg.find("anim.nexa \u2014 30 fps, frames 0\u201310, looping</text>"), std::string::npos);
    EXPECT_EQ(svg.find("class=\"summary\""), std::string::npos);

    TORVEX_REQUIRE_PROGRAM(xmllint, "xmllint");
    const auto checked = run(*xmllint, {"--noout", scratch_.file("anim.svg")});
    EXPECT_EQ(checked.exit_status, 0) << checked.err;
    EXPECT_EQ(checked.err, "");
}

// One value per frame is the rule; a curve that breaks it cannot say which frame a value
// belongs to, so its plot shows no keys and says why, while the others plot as always.
// The odd key name also checks that names from the file are escaped.
TEST_F(AnimationPlot, CurvesWhoseFramesAndValuesDoNotPairShowNoKeys) {
    std::uint64_t h = nexa_root_hash + 1;
    ExpectedNode anim{"anim", h++, {floats("fr", {30})}, {}};
    anim.children = {
        curve(h++, "hips", "tx", {0, 5, 10}, floats("", {0, 1, 2})),
        curve(h++, "hips", "ty", {0, 5, 10}, floats("", {9, 9.5f})),
        curve(h++, "hips", "rq", {0, 10}, vectors<4>("", {})),
        curve(h++, "hips", "w&b", {0, 5}, floats("", {1, 2, 3})),
    };
    const std::string svg = plot(encode_nexa({ExpectedNode{"root", nexa_root_hash, {}, {anim}}}).bytes);
    const struct {
        const char* channel;
        std::size_t keys;
        const char* says;  // the line that replaces the keys, or nothing
    } expected[] = {
        {"tx", 3, nullptr},
        {"ty", 0, "ty: 3 frames but 2 values, not plotted"},
        {"rq.x", 0, "rq: 2 frames but 0 values, not plotted"},
        {"rq.y", 0, nullptr},
        {"rq.z", 0, nullptr},
        {"rq.w", 0, nullptr},
        {"w&amp;b", 0, "w&amp;b: 2 frames but 3 values, not plotted"},
    };
    const std::vector<std::string> groups = all_matches(svg, "(<g class=\"curve\"[^]*?</g>)");
    ASSERT_EQ(groups.size(), std::size(expected)) << svg;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        SCOPED_TRACE(expected[i].channel);
        EXPECT_NE(groups[i].find(std::string("data-channel=\"") + expected[i].channel + "\""), std::string::npos);
        EXPECT_EQ(all_matches(groups[i], "(<circle class=\"key\")").size(), expected[i].keys) << groups[i];
        EXPECT_EQ(all_matches(groups[i], "(<polyline )").size(), expected[i].keys > 0 ? 1u : 0u) << groups[i];
        EXPECT_EQ(all_matches(groups[i], "<text class=\"unpaired\"[^>]*>([^<]*)</text>"),
                  expected[i].says ? std::vector<std::string>{expected[i].says} : std::vector<std::string>{});
    }
    TORVEX_REQUIRE_PROGRAM(xmllint, "xmllint");
    const auto checked = run(*xmllint, {"--noout", scratch_.file("anim.svg")});
    EXPECT_EQ(checked.exit_status, 0) << checked.err;
}

TEST_F(AnimationPlot, RowsBeyondTheCapAreSummedUp) {
    ExpectedNode anim{"anim", nexa_root_hash + 1, {floats("fr", {24})}, {}};
    for (std::uint64_t b = 0; b < 40; ++b)
        anim.children.push_back(curve(nexa_root_hash + 2 + b, "bone" + std::to_string(b), "sx", {0, 1}, floats("", {1, 2})));
    const std::string svg = plot(encode_nexa({ExpectedNode{"root", nexa_root_hash, {}, {anim}}}).bytes);
    const auto rows = all_matches(svg, "<g class=\"row\" data-name=\"([^\"]*)\"");
    ASSERT_EQ(rows.size(), 32u);
    EXPECT_EQ(rows.back(), "bone31");
    EXPECT_NE(svg.find("and 8 more bones and blend shapes with 8 curves, not plotted"), std::string::npos);
}

// Headless Chromium draws the plot; its screenshot shows the curves' colours, not a blank
// page.
TEST_F(AnimationPlot, BrowserDrawsThePlot) {
    TORVEX_REQUIRE_PROGRAM(chromium, "chromium");
    plot(walk_like());
    const std::string shot = scratch_.file("shot.png");
    const auto result = run(*chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                                        "--disable-background-networking", "--disable-component-update",
                                        "--disable-sync", "--user-data-dir=" + scratch_.folder("profile"),
                                        "--window-size=1000,400", "--screenshot=" + shot,
                                        "file://" + scratch_.file("anim.svg")});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto png = decode_png(shot);
    ASSERT_TRUE(png) << "no screenshot: " << result.err;
    std::size_t red = 0, blue = 0, violet = 0, painted = 0;
    for (int y = 0; y < png->height; ++y)
        for (int x = 0; x < png->width; ++x) {
            const auto pixel = png->at(x, y);
            const int r = pixel[0], g = pixel[1], b = pixel[2];
            const auto near = [r, g, b](int cr, int cg, int cb) {
                return std::abs(r - cr) < 24 && std::abs(g - cg) < 24 && std::abs(b - cb) < 24;
            };
            red += near(0xd6, 0x27, 0x28), blue += near(0x1f, 0x77, 0xb4), violet += near(0x94, 0x67, 0xbd);
            painted += !near(0xf6, 0xf7, 0xf9) && !near(255, 255, 255);
        }
    EXPECT_GT(red, 50u);
    EXPECT_GT(blue, 50u);
    EXPECT_GT(violet, 50u);
    EXPECT_GT(painted, 2000u);
}

}  // namespace
}  // namespace torvex::render_tests
