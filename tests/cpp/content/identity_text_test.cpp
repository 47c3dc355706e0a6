// Identity text read as shown, against a reading of the whole text: the
// rendered operations joined and paired from their start, each operation
// outside every /ActualText paired alone.
#include "content/identity_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tessora::content {
namespace {

std::set<uint16_t> pairs_of(const std::string& bytes) {
    std::set<uint16_t> pairs;
    for (size_t at = 0; at + 1 < bytes.size(); at += 2)
        pairs.insert(uint16_t(uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1])));
    return pairs;
}

std::vector<uint16_t> ascending(const std::set<uint16_t>& values) { return {values.begin(), values.end()}; }

// Random operations over a few bytes, so that most values come again, in
// lengths around the two pairs the reading takes a step, odd ones among them.
// An operation whose codes the sets call known must show only bytes the
// caller's byte codes hold from the operations whose codes it read.
TEST(IdentityText, ShownOperationsGiveTheSetsOfTheWholeText) {
    std::mt19937 random(74);
    for (int trial = 0; trial < 400; ++trial) {
        IdentityText identity;
        std::string rendered_text;
        std::set<uint16_t> outside_pairs;
        bool shows_cid_0 = false;
        std::set<uint8_t> read_shown, read_rendered, read_outside;
        const size_t operations = 1 + random() % 12;
        for (size_t operation = 0; operation < operations; ++operation) {
            std::string bytes(random() % 12, '\0');
            for (char& byte : bytes) byte = char(random() % 16 == 0 ? 0 : 1 + random() % 3);
            // Mostly rendered outside every /ActualText, as most text is.
            const bool rendered = random() % 4 != 0;
            const bool outside = random() % 4 != 0;
            const ShownBytes shown = identity.show(bytes, rendered, outside);

            if (rendered) rendered_text += bytes;
            if (outside) outside_pairs.merge(pairs_of(bytes));
            shows_cid_0 = shows_cid_0 || pairs_of(bytes).contains(0) || (bytes.size() % 2 != 0 && bytes.back() == 0);
            const std::set<uint8_t> shown_bytes(bytes.begin(), bytes.end());
            if (shown == ShownBytes::ReadCodes) {
                read_shown.insert(shown_bytes.begin(), shown_bytes.end());
                if (rendered) read_rendered.insert(shown_bytes.begin(), shown_bytes.end());
                if (outside) read_outside.insert(shown_bytes.begin(), shown_bytes.end());
                continue;
            }
            for (const uint8_t byte : shown_bytes) {
                EXPECT_TRUE(read_shown.contains(byte)) << trial << " " << operation;
                EXPECT_TRUE(!rendered || read_rendered.contains(byte)) << trial << " " << operation;
                EXPECT_TRUE(!outside || read_outside.contains(byte)) << trial << " " << operation;
            }
        }
        EXPECT_EQ(identity.rendered_pairs().ascending(), ascending(pairs_of(rendered_text))) << trial;
        const std::optional<uint8_t> odd_byte =
            rendered_text.size() % 2 != 0 ? std::optional<uint8_t>(uint8_t(rendered_text.back())) : std::nullopt;
        EXPECT_EQ(identity.rendered_odd_byte(), odd_byte) << trial;
        EXPECT_EQ(identity.pairs_outside_actual_text().ascending(), ascending(outside_pairs)) << trial;
        EXPECT_EQ(identity.an_operation_shows_cid_0(), shows_cid_0) << trial;
    }
}

}  // namespace
}  // namespace tessora::content
