// Every prefix and every single-byte change (+1, -1, 0, 0xFF) of each seed file, read
// from memory holding exactly those bytes, must end in a value or in an error with a
// message; prefixes must also fail or succeed exactly where the format says. A crash
// fails the whole test binary; the sanitize build adds ASan and UBSan to the check.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "seeds.hpp"
#include "torvex/formeld.hpp"
#include "torvex/movala.hpp"

namespace {

using torvex::fuzz::Seed;

// nullopt: the reader returned a value; otherwise the error's message.
using ReadOutcome = std::optional<std::string>;
using Reader = std::function<ReadOutcome(const std::vector<std::byte>& bytes)>;

ReadOutcome read_movala(const std::vector<std::byte>& bytes) {
    auto animation = torvex::movala::read_animation(bytes, "sweep.movala");
    if (animation) return std::nullopt;
    return animation.error().message;
}

ReadOutcome read_formeld(const std::vector<std::byte>& bytes) {
    auto model = torvex::formeld::read_model(bytes, "sweep.formeld");
    if (model) return std::nullopt;
    return model.error().message;
}

// Whether the first `length` bytes of the seed make a whole file: everything up to the
// optional block is required, and a block that opens with its signature must be complete.
bool prefix_is_whole(const Seed& seed, std::size_t length) {
    if (length < seed.required_size) return false;
    if (!seed.signed_blend_block || length == seed.bytes.size()) return true;
    return length < seed.required_size + 8;
}

struct Tally {
    std::size_t variants = 0;
    std::size_t values = 0;
    std::size_t errors = 0;
};

void expect_clean(const Seed& seed, const std::string& variant, const ReadOutcome& outcome, Tally& tally) {
    ++tally.variants;
    if (!outcome) {
        ++tally.values;
        return;
    }
    ++tally.errors;
    EXPECT_FALSE(outcome->empty()) << seed.name << ", " << variant << ": an error without a message";
}

Tally sweep(const Seed& seed, const Reader& reader) {
    Tally tally;
    const std::vector<std::byte>& whole = seed.bytes;
    EXPECT_EQ(reader(whole), std::nullopt) << seed.name << ": the seed itself must read";

    for (std::size_t length = 0; length < whole.size(); ++length) {
        const std::vector<std::byte> prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        const ReadOutcome outcome = reader(prefix);
        const std::string variant = "prefix of " + std::to_string(length) + " bytes";
        expect_clean(seed, variant, outcome, tally);
        EXPECT_EQ(!outcome.has_value(), prefix_is_whole(seed, length))
            << seed.name << ", " << variant << ": " << outcome.value_or("read as a whole file");
    }

    constexpr int changes[] = {+1, -1};
    constexpr std::byte fixed_values[] = {std::byte{0x00}, std::byte{0xFF}};
    for (std::size_t offset = 0; offset < whole.size(); ++offset) {
        std::vector<std::byte> changed = whole;
        const std::byte original = whole[offset];
        std::vector<std::byte> replacements;
        for (int delta : changes) replacements.push_back(static_cast<std::byte>(static_cast<int>(original) + delta));
        for (std::byte value : fixed_values) replacements.push_back(value);
        for (std::byte replacement : replacements) {
            changed[offset] = replacement;
            std::ostringstream variant;
            variant << "byte " << offset << " set to " << static_cast<int>(replacement);
            expect_clean(seed, variant.str(), reader(changed), tally);
        }
    }
    return tally;
}

void sweep_all(const std::vector<Seed>& seeds, const Reader& reader) {
    ASSERT_FALSE(seeds.empty());
    Tally total;
    for (const Seed& seed : seeds) {
        const Tally tally = sweep(seed, reader);
        total.variants += tally.variants;
        total.values += tally.values;
        total.errors += tally.errors;
        if (::testing::Test::HasFailure()) return;  // one broken seed is enough to look at
    }
    // Both outcomes must occur, or the sweep would not be reaching past the header.
    EXPECT_GT(total.values, 0u);
    EXPECT_GT(total.errors, 0u);
    ::testing::Test::RecordProperty("variants", static_cast<int>(total.variants));
}

TEST(MutationSweep, MovalaReaderEndsEveryVariantInAValueOrACleanError) {
    sweep_all(torvex::fuzz::movala_seeds(), read_movala);
}

TEST(MutationSweep, FormeldReaderEndsEveryVariantInAValueOrACleanError) {
    sweep_all(torvex::fuzz::formeld_seeds(), read_formeld);
}

}  // namespace
