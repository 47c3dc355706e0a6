/*
 * Tests UnicodeCmap, the parser and lookup for ToUnicode CMap text, using hand-written cases,
 * generated large inputs, random inputs and every prefix of one text. parse returns an optional
 * map. destination gives a code's bytes as written or advanced by the code's offset in its range,
 * maps_validly and maps_to_private_use judge one code's destination, has_reserved_value judges the
 * whole map, and piece_count shows how ranges are stored. Codes and destinations are written as
 * hexadecimal text and turned into bytes with hex. The judgments are also recomputed from each
 * full destination, so the map's per-code answers must agree with judging the destination
 * directly.
 */
#include "fontfile/tounicode.h"
#include "support/cmap_text.h"
#include "support/plain_unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tessora::fontfile {
namespace {

using test_support::hex;
using test_support::plainly_private_use;
using test_support::plainly_reserved;

// Lets a test name the code as hexadecimal text.
std::optional<std::string> destination_of(const UnicodeCmap& cmap, std::string_view code_hex) {
    return cmap.destination(hex(code_hex));
}

// The answers for one code against its destination computed in full.
void expect_plain_answers(const UnicodeCmap& cmap, std::string_view code, const std::string& context) {
    // Each judgment must equal what judging the full destination gives. A code with no destination
    // must answer false to both.
    const auto destination = cmap.destination(code);
    EXPECT_EQ(cmap.maps_validly(code), destination && valid_unicode_bytes(*destination)) << context;
    EXPECT_EQ(cmap.maps_to_private_use(code), destination && plainly_private_use(*destination)) << context;
}

TEST(UnicodeCmap, MapsCodesThroughCharsAndRanges) {
    struct Lookup {
        const char* code;
        std::optional<std::string> destination;  // hexadecimal
    };
    struct Case {
        const char* name;
        const char* text;
        std::vector<Lookup> lookups;
    };
    // Traces: in <20> <21> <00FF>, code 21 gets 00FF + 1 = 0100, the carry crossing into the
    // earlier byte. FFFF + 1 keeps two bytes and becomes 0000. In <10> <1F> <0061>, code 14 gets
    // 0061 + 4 = 0065 and 1F gets 0061 + 15 = 0070. Codes match by length too, so 0041 is unmapped
    // beside 41. Source codes carry across bytes as well: 00000000FFFF is offset 1 from FFFE and
    // gets 0042.
    const Case cases[] = {
        {"bfchar", "1 beginbfchar <41> <0041> endbfchar", {{"41", "0041"}, {"42", std::nullopt}, {"0041",
         std::nullopt}}},
        {"incrementing bfrange with carry", "1 beginbfrange <20> <21> <00FF> endbfrange",
         {{"20", "00FF"}, {"21", "0100"}, {"22", std::nullopt}, {"1F", std::nullopt}}},
        {"carry past a destination's first byte is dropped", "1 beginbfrange <00> <01> <FFFF> endbfrange",
         {{"00", "FFFF"}, {"01", "0000"}}},
        {"a long destination carries into its earlier units", "1 beginbfrange <0000> <0002> <00410042FFFF> endbfrange",
         {{"0000", "00410042FFFF"}, {"0001", "004100430000"}, {"0002", "004100430001"}}},
        {"a destination longer than eight bytes", "1 beginbfchar <01> <00410042004300440045> endbfchar",
         {{"01", "00410042004300440045"}}},
        {"a later bfchar replaces part of an earlier range",
         "1 beginbfrange <10> <1F> <0061> endbfrange 1 beginbfchar <15> <0058> endbfchar",
         {{"14", "0065"}, {"15", "0058"}, {"16", "0067"}, {"1F", "0070"}}},
        {"a later range replaces an earlier char",
         "1 beginbfchar <15> <0058> endbfchar 1 beginbfrange <10> <1F> <0061> endbfrange", {{"15", "0066"}}},
        {"overlapping ranges: the last covering entry wins",
         "3 beginbfrange <00> <0F> <0041> <08> <1F> <0061> <0C> <0D> <0030> endbfrange",
         {{"07", "0048"}, {"08", "0061"}, {"0B", "0064"}, {"0C", "0030"}, {"0D", "0031"}, {"0E", "0067"},
          {"1F", "0078"}}},
        {"a range over 2,048 codes", "1 beginbfrange <0000> <07FF> <4E00> endbfrange",
         {{"0000", "4E00"}, {"07FF", "55FF"}, {"0800", std::nullopt}, {"00", std::nullopt}}},
        {"sources longer than four bytes", "1 beginbfrange <00000000FFFE> <000000010001> <0041> endbfrange",
         {{"00000000FFFF", "0042"}, {"000000010000", "0043"}, {"000000010002", std::nullopt}}},
        {"counts with a plus sign, end keywords optional", "+1 beginbfchar <01> <0041>", {{"01", "0041"}}},
        {"comments are skipped", "1 beginbfchar % <02> <0000>\n<01> <0041> endbfchar", {{"01", "0041"}}},
        // As Ghostscript writes them: no blanks between tokens.
        {"written without blanks",
         "/CMapName/R13 def\n1 begincodespacerange\n<00><ff>\nendcodespacerange\n"
         "2 beginbfrange\n<01><01><0054>\n<02><03><0061>\nendbfrange\n1 beginbfchar\n<04><0020>\nendbfchar",
         {{"01", "0054"}, {"02", "0061"}, {"03", "0062"}, {"04", "0020"}}},
        {"blanks inside hexadecimal strings", "2 beginbfchar <0ce6> <D835 DC36> <00 41> <00\n42> endbfchar",
         {{"0ce6", "D835DC36"}, {"0041", "0042"}}},
        // An array gives one destination per code, none of them incremented.
        {"a range's destination array", "1 beginbfrange <0067> <0068> [<00B7> <00660069>] endbfrange",
         {{"0067", "00B7"}, {"0068", "00660069"}, {"0069", std::nullopt}, {"0066", std::nullopt}}},
        {"the walk goes on after the array",
         "2 beginbfrange<41><42>[<0061><0062>]<50><51><0070>endbfrange 1 beginbfchar <60> <0030> endbfchar",
         {{"41", "0061"}, {"42", "0062"}, {"50", "0070"}, {"51", "0071"}, {"60", "0030"}}},
        {"ascending ranges that touch: the later takes the shared code",
         "2 beginbfrange <10> <13> <0061> <13> <15> <0041> endbfrange",
         {{"12", "0063"}, {"13", "0041"}, {"14", "0042"}, {"15", "0043"}}},
        {"a code listed twice in a row: the later wins", "2 beginbfchar <20> <0041> <20> <0042> endbfchar",
         {{"20", "0042"}}},
        {"blocks apart but not in order", "2 beginbfrange <20> <22> <0041> <30> <31> <0061> endbfrange "
         "2 beginbfchar <10> <0030> <23> <0058> endbfchar",
         {{"10", "0030"}, {"22", "0043"}, {"23", "0058"}, {"24", std::nullopt}, {"31", "0062"}}},
        {"ascending entries of two code lengths", "3 beginbfchar <41> <0061> <0041> <0062> <42> <0063> endbfchar",
         {{"41", "0061"}, {"0041", "0062"}, {"42", "0063"}, {"0042", std::nullopt}}},
        {"a later entry replaces an array's", "1 beginbfrange <41> <43> [<0061> <0062> <0063>] endbfrange "
         "1 beginbfchar <42> <0058> endbfchar", {{"41", "0061"}, {"42", "0058"}, {"43", "0063"}}},
    };
    for (const auto& c : cases) {
        const auto cmap = UnicodeCmap::parse(c.text);
        ASSERT_TRUE(cmap) << c.name;
        for (const auto& lookup : c.lookups) {
            const auto expected =
                lookup.destination ? std::optional<std::string>(hex(*lookup.destination)) : std::nullopt;
            // A destination of nullopt means the code must be unmapped; otherwise the expected
            // bytes come from its hexadecimal text.
            EXPECT_EQ(destination_of(*cmap, lookup.code), expected) << c.name << " code " << lookup.code;
        }
    }
}

TEST(UnicodeCmap, MalformedCmaps) {
    // Every text here must be refused. A destination array needs exactly one string per code: 2
    // for <41> <42>. Range ends must share a length and must not run backwards. 0000 to FFFF
    // (65,536 codes) parses in a later test, while 000000 to 010000 (65,537) is refused. A
    // non-hexadecimal digit in a destination fails the whole parse, whereas an odd-digit
    // destination parses and only holds no text.
    const char* cases[] = {
        "",
        "beginbfchar",
        // A destination array holds one hexadecimal string per code of its range.
        "1 beginbfrange <0000> <00FF> [<0041>] endbfrange",
        "1 beginbfrange <0000> <00FF> [ <0041> ] endbfrange",
        "1 beginbfrange <41> <42> [<0041>] endbfrange",
        "1 beginbfrange <41> <42> [<0041> <0042> <0043>] endbfrange",
        "1 beginbfrange <41> <42> [] endbfrange",
        "1 beginbfrange <41> <42> [<0041> <0042>",  // never closed
        "1 beginbfrange <41> <42> [<0041> [<0042>]] endbfrange",
        "1 beginbfrange <41> <42> [<0041> (B)] endbfrange",
        "1 beginbfchar <41> [<0041>] endbfchar",  // only ranges take arrays
        "2 beginbfrange <41> <41> [<0041>]",  // the array ends the text: no second triple
        "2 beginbfchar <01> <0041> endbfchar",  // the count asks for a second pair
        "1 beginbfrange <0000> <010000> <0041> endbfrange",  // ends of different lengths
        "1 beginbfrange <0010> <0001> <0041> endbfrange",  // backwards
        "1 beginbfrange <000000> <010000> <0041> endbfrange",  // 65,537 codes
        "1 beginbfchar <01> <0G41> endbfchar",
        // Codes keep the strict reader: digits in pairs, at least one pair.
        "1 beginbfchar <> <0041> endbfchar",
        "1 beginbfchar <041> <0041> endbfchar",
        "1 beginbfrange <01> <002> <0041> endbfrange",
        "1 begincidchar <01> 5 endcidchar",  // no bfchar or bfrange at all
    };
    for (const char* text : cases) EXPECT_FALSE(UnicodeCmap::parse(text)) << text;
}

// A destination that is not valid UTF-16BE is kept as written and fails only
// the codes it gives; the codes around it in the same range still map.
TEST(UnicodeCmap, InvalidDestinationsFailOnlyTheirOwnCodes) {
    // One code's expected destination bytes, in hexadecimal, and whether that code maps validly.
    struct Lookup {
        const char* code;
        const char* destination;  // hexadecimal
        bool valid;
    };
    struct Case {
        const char* name;
        const char* text;
        std::vector<Lookup> lookups;
    };
    // Bad destinations are kept byte for byte. D7FFFFFF + 1 carries into D8000000, a high
    // surrogate followed by a unit that is not a low one. A range starting at DBFF gives an
    // unpaired high and then an unpaired low surrogate. An empty or odd-digit destination maps to
    // the empty string, not to nullopt.
    const Case cases[] = {
        {"one-byte destinations beside a good entry",
         "1 beginbfchar <41> <0041> endbfchar 1 beginbfrange <C5> <D6> <C5> endbfrange",
         {{"41", "0041", true}, {"C5", "C5", false}, {"C6", "C6", false}, {"D6", "D6", false}}},
        {"a high surrogate before a unit that is no low one", "1 beginbfchar <41> <D835 3538> endbfchar",
         {{"41", "D8353538", false}}},
        {"three bytes", "1 beginbfchar <01> <004142> endbfchar", {{"01", "004142", false}}},
        {"an unpaired high surrogate", "1 beginbfchar <01> <D800> endbfchar", {{"01", "D800", false}}},
        {"an unpaired low surrogate", "1 beginbfchar <01> <DC000041> endbfchar", {{"01", "DC000041", false}}},
        {"one bad string in a destination array", "1 beginbfrange <41> <42> [<0041> <D800>] endbfrange",
         {{"41", "0041", true}, {"42", "D800", false}}},
        {"a range from a high into a low surrogate", "1 beginbfrange <00> <01> <DBFF> endbfrange",
         {{"00", "DBFF", false}, {"01", "DC00", false}}},
        {"a range that runs into the high surrogates", "1 beginbfrange <00> <02> <D7FF> endbfrange",
         {{"00", "D7FF", true}, {"01", "D800", false}, {"02", "D801", false}}},
        {"a carry that leaves D800 without its low half", "1 beginbfrange <00> <01> <D7FFFFFF> endbfrange",
         {{"00", "D7FFFFFF", true}, {"01", "D8000000", false}}},
        {"a range over the whole two-byte space", "1 beginbfrange <0000> <FFFF> <0000> endbfrange",
         {{"D7FF", "D7FF", true}, {"D800", "D800", false}, {"DFFF", "DFFF", false}, {"E000", "E000", true}}},
        {"a surrogate pair run stays valid", "1 beginbfrange <00> <03> <D83DDE00> endbfrange",
         {{"00", "D83DDE00", true}, {"03", "D83DDE03", true}}},
        {"a later valid entry mends one code",
         "1 beginbfrange <00> <02> <D7FE> endbfrange 1 beginbfchar <02> <0041> endbfchar",
         {{"00", "D7FE", true}, {"01", "D7FF", true}, {"02", "0041", true}}},
        {"a later invalid entry spoils one code",
         "1 beginbfchar <02> <0041> endbfchar 1 beginbfrange <00> <02> <D7FE> endbfrange",
         {{"02", "D800", false}}},
        {"odd destinations run with carry", "1 beginbfrange <00> <01> <0041FF> endbfrange",
         {{"00", "0041FF", false}, {"01", "004200", false}}},
        // An empty destination, or one with a digit left without its pair,
        // holds no text; the entries beside it still map.
        {"an empty destination", "2 beginbfchar <41> <0041> <42> <> endbfchar",
         {{"41", "0041", true}, {"42", "", false}}},
        {"an odd number of digits", "2 beginbfchar <41> <0041> <42> <004> endbfchar",
         {{"41", "0041", true}, {"42", "", false}}},
        {"a range with an empty destination", "1 beginbfrange <41> <43> < > endbfrange",
         {{"41", "", false}, {"43", "", false}}},
        {"odd digits in a destination array", "1 beginbfrange <41> <42> [<00410> <0042>] endbfrange",
         {{"41", "", false}, {"42", "0042", true}}},
    };
    for (const auto& c : cases) {
        const auto cmap = UnicodeCmap::parse(c.text);
        ASSERT_TRUE(cmap) << c.name;
        for (const auto& lookup : c.lookups) {
            // Comparing with hex(...) rather than an optional means each listed code must map,
            // even when its destination is empty.
            EXPECT_EQ(destination_of(*cmap, lookup.code), hex(lookup.destination)) << c.name << " code " << lookup.code;
            EXPECT_EQ(cmap->maps_validly(hex(lookup.code)), lookup.valid) << c.name << " code " << lookup.code;
        }
        // A five-byte code that no entry covers is never valid.
        EXPECT_FALSE(cmap->maps_validly(hex("0102030405"))) << c.name;
    }
}

// Every code of one range against its destination computed in full: offsets
// that carry out of the last unit into runs of 0xFFFF, surrogates before the
// carried unit, odd destinations, and the edges of the Private Use Areas.
TEST(UnicodeCmap, EveryCodeOfARangeAnswersAsItsWholeDestination) {
    struct Case {
        const char* name;
        const char* low;
        const char* high;
        const char* destination;
    };
    // For example, "a carry into one unit" ends at offset 0x01FF: 0x0041FF80 + 0x01FF =
    // 0x0042017F, the carry moving 0041 to 0042.
    const Case cases[] = {
        {"a carry into one unit", "0000", "01FF", "0041FF80"},
        {"a carry through a run of 0xFFFF", "0000", "0100", "0041FFFFFFFFFFC0"},
        {"a carry through every unit", "00", "FF", "FFFFFFFFFFF0"},
        {"a carried unit that becomes a high surrogate", "0000", "0100", "D7FFFFFFFF80"},
        {"a carry that takes a low half past the low surrogates", "00", "FF", "D83DDFFFFFF0"},
        {"a carry that pairs a high surrogate", "00", "FF", "0041D83DDBFFFFF0"},
        {"a high surrogate before a run of 0xFFFF", "00", "FF", "D83DFFFFFFF0"},
        {"a carried high surrogate before zeroed units", "0000", "FFFF", "D7FFFFFFFFF0"},
        {"a carried high surrogate after a run of 0xFFFF", "0000", "FFFF", "FFFFD83CFFF0"},
        {"a last unit that runs over the surrogates", "0000", "FFFF", "0041D000"},
        {"a last unit that runs into a Private Use Area", "0000", "2000", "0041DF00"},
        {"a low half that runs out of the supplementary Private Use Area", "0000", "0400", "DBBFDE00"},
        {"a carry into the supplementary Private Use Area", "0000", "FFFF", "DB7FFFF0"},
        {"a Private Use unit before the carried one", "00", "FF", "E000FFFFFF80"},
        {"an odd destination carrying into its units", "0000", "0300", "0041FEFE80"},
        {"an odd destination carrying into a Private Use Area", "0000", "0200", "0041DFFF80"},
        {"an odd destination of one byte", "00", "FF", "F0"},
        {"an odd destination through a run of 0xFFFF", "0000", "0200", "E000FFFFF0"},
        {"one unit", "0000", "FFFF", "0000"},
    };
    for (const auto& c : cases) {
        const std::string text =
            std::string("1 beginbfrange <") + c.low + "> <" + c.high + "> <" + c.destination + "> endbfrange";
        const auto cmap = UnicodeCmap::parse(text);
        ASSERT_TRUE(cmap) << c.name;
        std::string code = hex(c.low);
        bool reserved = false;
        // Walks every code from low to high inclusive, add_to_bytes stepping the code bytes. The
        // break after the check makes the high end the last code tested. offset only labels
        // failure messages.
        for (uint32_t offset = 0;; ++offset, add_to_bytes(code, 1)) {
            expect_plain_answers(*cmap, code, std::string(c.name) + " at offset " + std::to_string(offset));
            // Dereferencing assumes every code of the range maps. has_reserved_value must equal
            // the OR of the per-code judgments.
            reserved |= plainly_reserved(*cmap->destination(code));
            if (code == hex(c.high)) break;
        }
        EXPECT_EQ(cmap->has_reserved_value(), reserved) << c.name;
        // A range such as 0000 to FFFF has 65,536 codes, so the test stops after the first failing
        // case.
        if (::testing::Test::HasFailure()) return;  // one failing case, not thousands of lines
    }
}

// has_reserved_value judges only the destinations still in effect. U+0000, U+FEFF and U+FFFE count
// as reserved; U+FFFF does not.
TEST(UnicodeCmap, OnlyDestinationsNoLaterEntryReplacesAreJudged) {
    struct Case {
        const char* name;
        const char* text;
        bool reserved;
    };
    // Odd traces: FEFE00 over 0000 to 0100 reaches FEFE00 + 0x100 = FEFF00 at its last code, a
    // reserved unit, while stopping at 00FF gives FEFEFF, clear. With 0041FFFFFFF0 over 00 to 20,
    // code 10 carries to 0042 0000 0000; the later range replaces 00 to 10, and codes 11 to 20
    // keep the zeroed middle unit.
    const Case cases[] = {
        {"U+0000", "1 beginbfchar <01> <0000> endbfchar", true},
        {"U+FEFF", "1 beginbfchar <01> <0041FEFF> endbfchar", true},
        {"U+FFFE inside a range", "1 beginbfrange <00> <FF> <FF00> endbfrange", true},
        {"U+FFFF is not reserved", "1 beginbfchar <01> <FFFF> endbfchar", false},
        {"a range that wraps to U+0000", "1 beginbfrange <00> <01> <FFFF> endbfrange", true},
        {"a reserved value that a later entry replaces",
         "1 beginbfchar <01> <0000> endbfchar 1 beginbfchar <01> <0041> endbfchar", false},
        {"a reserved range end replaced by a later range",
         "1 beginbfrange <00> <02> <FEFD> endbfrange 1 beginbfrange <02> <03> <0041> endbfrange", false},
        {"a reserved unit beside an unpaired surrogate", "1 beginbfchar <01> <D8000000> endbfchar", true},
        // Odd destinations: only the whole units before the last byte count,
        // and a carry out of that byte moves them.
        {"a reserved unit before an odd byte", "1 beginbfchar <01> <FEFF41> endbfchar", true},
        {"a single byte holds no unit", "1 beginbfchar <01> <00> endbfchar", false},
        {"an odd range whose units stay clear", "1 beginbfrange <00> <02> <00FEFE> endbfrange", false},
        {"an odd range carried into U+FEFF", "1 beginbfrange <00> <01> <FEFEFF> endbfrange", true},
        {"an odd range carried into U+FEFF by its last code only",
         "1 beginbfrange <0000> <0100> <FEFE00> endbfrange", true},
        {"an odd range stopping one code short", "1 beginbfrange <0000> <00FF> <FEFE00> endbfrange", false},
        {"an odd range wrapping to U+0000", "1 beginbfrange <00> <01> <FFFFFF> endbfrange", true},
        // A later entry replaces the codes up to the wrap: the zeroed units
        // stay, the last unit's own zero goes.
        {"units zeroed by a carry",
         "1 beginbfrange <00> <20> <0041FFFFFFF0> endbfrange 1 beginbfrange <00> <10> <0041> endbfrange", true},
        {"a carry with no units to zero",
         "1 beginbfrange <00> <20> <0041FFF0> endbfrange 1 beginbfrange <00> <10> <0041> endbfrange", false},
    };
    for (const auto& c : cases) {
        const auto cmap = UnicodeCmap::parse(c.text);
        ASSERT_TRUE(cmap) << c.name;
        EXPECT_EQ(cmap->has_reserved_value(), c.reserved) << c.name;
    }
}

// 100,000 ranges of 2,048 codes: the map keeps one piece per range, not 2e8 codes.
TEST(UnicodeCmap, RangesStayRanges) {
    // Each line writes a range of five-byte codes, six hexadecimal digits of i followed by 0000 to
    // 07FF, so 100,000 × 2,048 ≈ 2e8 codes in all.
    std::string text = "100000 beginbfrange\n";
    for (uint32_t i = 0; i < 100000; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "<%06X0000> <%06X07FF> <4E00>\n", i, i);
        text += line;
    }
    const auto cmap = UnicodeCmap::parse(text);
    ASSERT_TRUE(cmap);
    EXPECT_EQ(cmap->piece_count(), 100000u);
    // The last i is 99,999 (0x01869F), so prefix 0186A0 was never written. Its range maps 07FF to
    // 4E00 + 07FF = 55FF, and 0800 lies just past it.
    EXPECT_EQ(destination_of(*cmap, "0186A00000"), std::nullopt);
    EXPECT_EQ(destination_of(*cmap, "01869F07FF"), hex("55FF"));
    EXPECT_EQ(destination_of(*cmap, "01869F0800"), std::nullopt);

    // Each range inside the one before it: every earlier range keeps the two
    // ends that the later ones leave uncovered.
    std::string nested = "1000 beginbfrange\n";
    // i counts down from 999 to 0, so the widest range, 0x8000 ± 999, is written first and each
    // later range sits inside the one before.
    for (uint32_t i = 1000; i-- > 0;) {
        char line[64];
        std::snprintf(line, sizeof line, "<%04X> <%04X> <0041>\n", 0x8000 - i, 0x8000 + i);
        nested += line;
    }
    const auto covered = UnicodeCmap::parse(nested);
    ASSERT_TRUE(covered);
    // The last range (i = 0) is one piece, and each of the 999 earlier ranges keeps a piece at
    // either end: 1 + 2 × 999 = 1999.
    EXPECT_EQ(covered->piece_count(), 1999u);
    EXPECT_EQ(destination_of(*covered, "8000"), hex("0041"));
    // 8001 is last covered by the range for i = 1, 7FFF to 8001, at offset 2: 0041 + 2 = 0043.
    // 7C19 is 0x8000 − 999, the low end of the widest range, at offset 0.
    EXPECT_EQ(destination_of(*covered, "8001"), hex("0043"));
    EXPECT_EQ(destination_of(*covered, "7C19"), hex("0041"));
}

// Random CMaps of one-byte codes, their entries in any order, overlapping or
// apart: every code answers as the last entry covering it says, its
// destination advanced by the code's distance from the entry's low end.
TEST(UnicodeCmap, EveryCodeAnswersAsTheLastEntryCoveringIt) {
    struct Written {
        unsigned low, high, destination;
    };
    // A fixed seed makes every round the same from run to run.
    std::mt19937 random(20261217);
    for (int round = 0; round < 3000; ++round) {
        std::vector<Written> written(1 + random() % 8);
        const unsigned span = round % 2 == 0 ? 0x40 : 0x100;  // crowded, or spread out
        for (Written& entry : written) {
            entry.low = unsigned(random() % span);
            // About a third of the entries cover one code; the rest run up to five codes past low,
            // capped at FF.
            entry.high = random() % 3 == 0 ? entry.low : std::min(0xFFu, entry.low + unsigned(random() % 6));
            // Destinations stay within 0041 to 0080, so even with the largest offset, 5, no
            // increment carries out of the low byte of the reference value.
            entry.destination = 0x0041 + unsigned(random() % 0x40);
        }
        std::string text;
        char line[64];
        for (const Written& entry : written) {
            // Each entry gets its own block, so the count is always 1 and the entries keep their
            // written order.
            std::snprintf(line, sizeof line, "1 beginbfrange <%02X> <%02X> <%04X> endbfrange\n", entry.low, entry.high,
                          entry.destination);
            text += line;
        }
        const auto cmap = UnicodeCmap::parse(text);
        ASSERT_TRUE(cmap) << text;
        for (unsigned code = 0; code < 0x100; ++code) {
            std::optional<std::string> expected;
            // Reference model: a later covering entry overwrites the expectation, so the last one
            // wins. Its two-byte big-endian value is advanced by the code's distance from low.
            for (const Written& entry : written) {
                if (code < entry.low || code > entry.high) continue;
                const unsigned value = entry.destination + code - entry.low;
                expected = std::string{char(value >> 8), char(value & 0xFF)};
            }
            EXPECT_EQ(cmap->destination(std::string(1, char(code))), expected) << text << "code " << code;
        }
        if (HasFailure()) return;
    }
}

// Valid bytes are nonempty, of even length, and pair each high surrogate with a following low one.
// A low before a high, or a trailing lone high, is refused.
TEST(UnicodeCmap, ValidUnicodeBytes) {
    EXPECT_TRUE(valid_unicode_bytes(hex("0041")));
    EXPECT_TRUE(valid_unicode_bytes(hex("D83D DE00 0041")));
    EXPECT_FALSE(valid_unicode_bytes(""));
    EXPECT_FALSE(valid_unicode_bytes(hex("00")));
    EXPECT_FALSE(valid_unicode_bytes(hex("D83D 0041")));
    EXPECT_FALSE(valid_unicode_bytes(hex("DE00 D83D")));
    EXPECT_FALSE(valid_unicode_bytes(hex("0041 D83D")));
}

// Hostile text costs a parse failure at worst: every prefix of a CMap with
// overlapping ranges, long codes and surrogates parses or not, and what parses
// answers every lookup.
TEST(UnicodeCmap, EveryTruncationParsesOrFails) {
    // One text mixes a surrogate-pair range, overlapping ranges, eight-byte codes, reserved values
    // and a one-byte code, so prefixes cut it inside tokens, strings and blocks.
    const std::string text =
        "/CIDInit /ProcSet findresource begin\n3 beginbfrange <0000> <00FF> <D83DDE00> <0010> <0020> <0041>\n"
        "<FFFFFFFFFFFFFFFE> <FFFFFFFFFFFFFFFF> <FFFE> endbfrange\n2 beginbfchar <0011> <0000> <00> <FEFF> endbfchar\n"
        "1 beginbfrange <0000> <0003> <00410042FFFE> endbfrange end";
    size_t parsed = 0;
    for (size_t length = 0; length <= text.size(); ++length) {
        const auto cmap = UnicodeCmap::parse(std::string_view(text).substr(0, length));
        parsed += cmap.has_value();
        // A prefix that fails to parse is acceptable; only a parsed map has to answer
        // consistently.
        if (!cmap) continue;
        // The lookups include unmapped codes and lengths, such as 0100 and the eight-byte
        // FFFFFFFFFFFFFFFF.
        for (const char* code : {"0000", "0011", "00FF", "0100", "00", "FFFFFFFFFFFFFFFF", "0003"})
            expect_plain_answers(*cmap, hex(code), std::to_string(length));
    }
    // More than 50 prefixes must parse, so the test cannot pass just because every prefix fails.
    EXPECT_GT(parsed, 50u);
}

}  // namespace
}  // namespace tessora::fontfile
