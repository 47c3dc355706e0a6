#include "pdf/offsets.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tessora::pdf {
namespace {

TEST(Offsets, PositionsCountFromTheirOrigin) {
    EXPECT_EQ(header_position("junk%PDF-1.4"), 4u);
    EXPECT_EQ(header_position("no header"), 0u);
    EXPECT_EQ(offset_position(6, OffsetOrigin::Header, 4, 20), 10u);
    EXPECT_EQ(offset_position(6, OffsetOrigin::FileStart, 4, 20), 6u);
    EXPECT_EQ(offset_position(16, OffsetOrigin::Header, 4, 20), std::nullopt);
    EXPECT_EQ(offset_position(19, OffsetOrigin::FileStart, 4, 20), 19u);
    EXPECT_EQ(offset_position(UINT64_MAX, OffsetOrigin::Header, 4, 20), std::nullopt);
    EXPECT_EQ(offset_of(10, OffsetOrigin::Header, 4), 6u);
    EXPECT_EQ(offset_of(3, OffsetOrigin::Header, 4), std::nullopt);
    EXPECT_EQ(offset_of(3, OffsetOrigin::FileStart, 4), 3u);
}

// A section offset lands after the white space at the position it names,
// where "xref" or an object header stands, counted from the header first and
// then from the first byte.
TEST(Offsets, SectionOffsetsLandOnTablesAndStreamObjects) {
    const std::string junk = "junk\n";
    struct Case {
        const char* what;
        std::string file;
        uint64_t offset;
        std::optional<size_t> position;  // none: lands nowhere
        OffsetOrigin origin = OffsetOrigin::Header;
        bool is_table = true;
    };
    const Case cases[] = {
        {"a table", "%PDF-1.4\nxref\n", 9, 9},
        {"the end of line before a table", "%PDF-1.4\r\nxref\n", 8, 10},
        {"white space of every kind before a stream object", std::string("%PDF-1.4\n\r\n \t\f\0", 15) + "12 0 obj\n<< >>", 9,
         15, OffsetOrigin::Header, false},
        {"inside an object header", "%PDF-1.4\n12 0 obj\n<< >>", 11, std::nullopt},
        {"inside a dictionary", "%PDF-1.4\n12 0 obj\n<< /Type /XRef >>", 18, std::nullopt},
        {"a header with a comment in it", "%PDF-1.4\n12 %c\n0 obj\n<< >>", 9, std::nullopt},
        {"past the end", "%PDF-1.4\nxref\n", 14, std::nullopt},
        {"counted from the header", junk + "%PDF-1.4\nxref\n", 9, 14},
        {"counted from the first byte", junk + "%PDF-1.4\nxref\n", 14, 14, OffsetOrigin::FileStart},
        {"a stream counted from the first byte", junk + "%PDF-1.4\n7 0 obj\n", 13, 14, OffsetOrigin::FileStart, false},
        // Both origins name a section: the header's count is taken.
        {"both origins land", junk + "%PDF-1.4\nxref\nxref\n", 14, 19},
        {"neither origin lands", junk + "%PDF-1.4\n(x) (y) (z)\n", 3, std::nullopt},
    };
    for (const Case& c : cases) {
        SectionLocator locator(c.file);
        const auto landing = locator.land(c.offset);
        ASSERT_EQ(landing.has_value(), c.position.has_value()) << c.what;
        if (!landing) continue;
        EXPECT_EQ(landing->position, *c.position) << c.what;
        EXPECT_EQ(landing->origin, c.origin) << c.what;
        EXPECT_EQ(landing->is_table, c.is_table) << c.what;
    }
}

// Offsets that all name the start of one long run of white space: each walk
// over it is charged, and once the bytes examined pass the file's size and
// the slack the locator gives up rather than walk it again and again.
TEST(Offsets, LandingOnOneLongRunOfWhiteSpaceIsBounded) {
    const std::string file = "%PDF-1.4\n" + std::string(3 << 20, ' ') + "xref\n";
    SectionLocator locator(file);
    size_t landed = 0;
    for (int i = 0; i < 10; ++i)
        if (locator.land(9)) ++landed;
    EXPECT_GE(landed, 1u);
    EXPECT_LT(landed, 10u);
}

}  // namespace
}  // namespace tessora::pdf
