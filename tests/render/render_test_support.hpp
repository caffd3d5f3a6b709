#pragma once
// Shared by the nexa-render tests: running the tool and outside programs, and decoding
// the PNG pictures they write.

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.hpp"
#include "nexa_encoder.hpp"
#include "temp_folder.hpp"

namespace torvex::render_tests {

using testing::ChildRun;
using testing::read_text_file;

// Runs `program`; an outside program (a browser on a busy machine) gets two minutes.
inline ChildRun run_process(const std::string& program, const std::vector<std::string>& args) {
    testing::ChildSetup setup;
    setup.program = program;
    setup.arguments = args;
    setup.environment = testing::current_environment();
    setup.timeout = std::chrono::seconds(120);
    return testing::run_child(setup);
}

inline std::string render_tool() {
    const char* path = std::getenv("NEXA_RENDER_BINARY");
    return path != nullptr ? path : "";
}

// The program `name` found on PATH, or nothing.
inline std::optional<std::string> find_on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string candidate = std::string(rest.substr(0, colon)) + "/" + std::string(name);
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
    return std::nullopt;
}

// CI installs every program the tests use (tools/install-deps); there a missing one is a
// failure, elsewhere the test that needs it is skipped with the reason.
#define TORVEX_REQUIRE_PROGRAM(variable, name)                                                        \
    const auto variable = ::torvex::render_tests::find_on_path(name);                                 \
    if (!variable) {                                                                                  \
        const char* ci = std::getenv("CI");                                                           \
        if (ci != nullptr && std::string_view(ci) == "true")                                          \
            FAIL() << name << " is not installed, and CI needs it (tools/install-deps installs it)";   \
        GTEST_SKIP() << name << " is not installed";                                                  \
    }

struct DecodedPng {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // rows from the top, three bytes per pixel

    std::array<std::uint8_t, 3> at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// Any PNG that libpng reads, turned into 8-bit RGB; nothing if it does not decode.
inline std::optional<DecodedPng> decode_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    DecodedPng decoded;
    decoded.width = static_cast<int>(image.width);
    decoded.height = static_cast<int>(image.height);
    decoded.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, decoded.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return decoded;
}

}  // namespace torvex::render_tests
