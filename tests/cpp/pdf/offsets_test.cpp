#include "pdf/offsets.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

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
    // A header at or past the end names no position, as no offset of it can.
    EXPECT_EQ(offset_position(0, OffsetOrigin::Header, 20, 20), std::nullopt);
    EXPECT_EQ(offset_of(20, OffsetOrigin::Header, 20), 0u);
    EXPECT_EQ(offset_of(10, OffsetOrigin::Header, 4), 6u);
    EXPECT_EQ(offset_of(3, OffsetOrigin::Header, 4), std::nullopt);
    EXPECT_EQ(offset_of(3, OffsetOrigin::FileStart, 4), 3u);
}

// A section offset lands after the white space at the position it names,
// where a section that reads stands: "xref" before a table's first line, or
// the header of an object whose dictionary says /Type /XRef. It is tried
// from one origin and then from the other.
TEST(Offsets, SectionOffsetsLandOnTablesAndStreamObjects) {
    const std::string junk = "junk\n";
    const std::string nine = "junkjunk\n";  // as long as a table, so that both origins name one
    const std::string table = "xref\n0 1\n";
    const std::string stream = "7 0 obj\n<< /Type /XRef /Size 8 >>";
    struct Case {
        const char* what;
        std::string file;
        uint64_t offset;
        std::optional<size_t> position;  // none: lands nowhere
        OffsetOrigin origin = OffsetOrigin::Header;
        bool is_table = true;
        OffsetOrigin tried_first = OffsetOrigin::Header;
    };
    const Case cases[] = {
        {"a table", "%PDF-1.4\n" + table, 9, 9},
        {"the end of line before a table", "%PDF-1.4\r\n" + table, 8, 10},
        {"white space of every kind before a stream object",
         std::string("%PDF-1.4\n\r\n \t\f\0", 15) + "12 0 obj\n<< /Type /XRef >>", 9, 15, OffsetOrigin::Header, false},
        {"a stream object whose /Type comes late",
         "%PDF-1.4\n12 0 obj\n<< /W [1 2 1] /Index [0 1] /Info 3 0 R /Prev 0 /Type /XRef >>", 9, 9,
         OffsetOrigin::Header, false},
        {"a table on the xref line", "%PDF-1.4\nxref 0 1\n", 9, 9},
        {"a table after junk on the xref line", "%PDF-1.4\nxref x\n0 1\n", 9, 9},
        {"an empty table", "%PDF-1.4\nxref\ntrailer\n", 9, 9},
        {"a loose subsection header", "%PDF-1.4\nxref\n\n 0  1 \r\n", 9, 9},
        {"inside an object header", "%PDF-1.4\n12 0 obj\n<< >>", 11, std::nullopt},
        {"inside a dictionary", "%PDF-1.4\n12 0 obj\n<< /Type /XRef >>", 18, std::nullopt},
        {"a header with a comment in it", "%PDF-1.4\n12 %c\n0 obj\n<< /Type /XRef >>", 9, std::nullopt},
        {"an ordinary object", "%PDF-1.4\n12 0 obj\n<< /Type /Page >>", 9, std::nullopt},
        {"/XRef as a value of another key", "%PDF-1.4\n12 0 obj\n<< /S /Type /T /XRef >>", 9, std::nullopt},
        {"/Type /XRef in a nested dictionary", "%PDF-1.4\n12 0 obj\n<< /D << /Type /XRef >> >>", 9, std::nullopt},
        {"xref before no table", "%PDF-1.4\nxref\n\x9c\x01binary\n", 9, std::nullopt},
        {"past the end", "%PDF-1.4\n" + table, 18, std::nullopt},
        {"counted from the header", junk + "%PDF-1.4\n" + table, 9, 14},
        {"counted from the first byte", junk + "%PDF-1.4\n" + table, 14, 14, OffsetOrigin::FileStart},
        {"a stream counted from the first byte", junk + "%PDF-1.4\n" + stream, 14, 14, OffsetOrigin::FileStart, false},
        // Both origins name a section: the one tried first is taken.
        {"both origins land", nine + "%PDF-1.4\n" + table + table, 18, 27},
        {"both origins land, the first byte's tried first", nine + "%PDF-1.4\n" + table + table, 18, 18,
         OffsetOrigin::FileStart, true, OffsetOrigin::FileStart},
        {"the first byte's tried first, only the header's lands", junk + "%PDF-1.4\n" + table, 9, 14,
         OffsetOrigin::Header, true, OffsetOrigin::FileStart},
        {"neither origin lands", junk + "%PDF-1.4\n(x) (y) (z)\n", 3, std::nullopt},
    };
    for (const Case& c : cases) {
        SectionLocator locator(c.file);
        const auto landing = locator.land(c.offset, c.tried_first);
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
    const std::string file = "%PDF-1.4\n" + std::string(3 << 20, ' ') + "xref\n0 1\n";
    SectionLocator locator(file);
    size_t landed = 0;
    for (int i = 0; i < 10; ++i)
        if (locator.land(9)) ++landed;
    EXPECT_GE(landed, 1u);
    EXPECT_LT(landed, 10u);
}

// The chain gives startxref's section, then for each section read its
// /XRefStm before its /Prev, landing each from the origin of the section that
// names it; a section met again is passed over, so that a /Prev loop ends the
// chain, and a hidden stream's own /Prev is not followed.
TEST(Offsets, TheChainGivesEachSectionOnceAsTheReaderReadsThem) {
    const std::string junk = "junk\n";
    const std::string header = "%PDF-1.4\n";
    const std::string table = "xref\n0 1\n";
    const std::string stream = "5 0 obj\n<< /Type /XRef >>\n";
    const std::string body = header + table + stream + table;
    const size_t older = header.size();
    const size_t hidden = older + table.size();
    const size_t newest = hidden + stream.size();
    for (const std::string& before : {std::string(), junk}) {
        const std::string file = before + body;
        // Offsets counted from the first byte where bytes stand before the header.
        const uint64_t shift = before.size();
        const OffsetOrigin origin = before.empty() ? OffsetOrigin::Header : OffsetOrigin::FileStart;
        SectionChain chain(file, before.size(), newest + shift, 10);
        std::vector<std::pair<SectionLink, size_t>> met;
        while (auto step = chain.next()) {
            ASSERT_TRUE(step->landing) << before;
            EXPECT_EQ(step->landing->origin, origin) << before;
            met.push_back({step->link, step->landing->position - before.size()});
            // Every section names the newest as its /Prev: a loop, and the
            // hidden stream's own link, which the chain does not follow.
            if (step->link == SectionLink::Startxref) chain.follow(older + shift, hidden + shift);
            else chain.follow(newest + shift);
        }
        EXPECT_FALSE(chain.passed_limit());
        const std::vector<std::pair<SectionLink, size_t>> expected = {
            {SectionLink::Startxref, newest}, {SectionLink::XRefStm, hidden}, {SectionLink::Prev, older}};
        EXPECT_EQ(met, expected) << before;
    }

    // An offset that lands nowhere is given once, and names no further section.
    SectionChain nowhere(body, 0, 3, 10);
    auto step = nowhere.next();
    ASSERT_TRUE(step);
    EXPECT_EQ(step->landing, std::nullopt);
    EXPECT_EQ(step->written, 3u);
    nowhere.follow(older);
    EXPECT_EQ(nowhere.next(), std::nullopt);

    // One section more than the limit ends the chain, and says so.
    SectionChain limited(body, 0, newest, 1);
    ASSERT_TRUE(limited.next());
    limited.follow(older);
    EXPECT_EQ(limited.next(), std::nullopt);
    EXPECT_TRUE(limited.passed_limit());
}

}  // namespace
}  // namespace tessora::pdf
