/*
 * Checks the CMap reading stack from raw text up to ready decoders: the tokenizer and single-token
 * readers, parse_cmap building a ParsedCmap, CmapDecoder splitting shown bytes into codes and
 * mapping them to CIDs, usecmap inheritance with its cycle and depth limits, the standalone text
 * readers, and the built-in predefined CMap data with its DecoderCache. The helpers decoder_of,
 * code_text, probe_strings and expect_same_decoding turn parse results into decoders and compare a
 * layered decoder against one built over a ParsedCmap::inherit merge. Tests that follow usecmap
 * pass a CmapNameSet of visited names and check it is restored after each call.
 */
#include "fontfile/cmap.h"
#include "fontfile/cmap_decoder.h"
#include "fontfile/predefined_cmaps.h"

#include "support/cmap_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessora::fontfile {
namespace {

using test_support::hex;
using test_support::parse_cmap;

using namespace std::string_view_literals;

// Text that parse_cmap rejects still yields a decoder, the Unavailable kind, so cases expecting no
// result can run through decode and codes like any other.
CmapDecoder decoder_of(std::string_view text) {
    auto parsed = parse_cmap(text);
    return parsed ? CmapDecoder::parsed(std::move(*parsed)) : CmapDecoder::unavailable();
}

// The codes of a decoder's split, each as hexadecimal digits, joined by spaces.
std::optional<std::string> code_text(const CmapDecoder& decoder, std::string_view shown) {
    // A failed split passes through as nullopt, so cases can compare the text against std::nullopt
    // directly.
    auto codes = decoder.codes(shown);
    if (!codes) return std::nullopt;
    std::string text;
    for (std::string_view code : *codes) {
        // The blank goes only between codes: codes {41} and {81 40} give "41 8140".
        if (!text.empty()) text += ' ';
        for (unsigned char byte : code) {
            static constexpr char kDigits[] = "0123456789abcdef";
            // High nibble first, then low, in lowercase: byte 0xFE gives "fe", which is why
            // expected code texts are written in lowercase.
            text += kDigits[byte >> 4];
            text += kDigits[byte & 15];
        }
    }
    return text;
}

using Cids = std::vector<uint16_t>;

// Shown strings of one code each: every one-byte value, a spread of two-byte
// values, and the ends and middle of every code space.
std::vector<std::string> probe_strings(const ParsedCmap& merged) {
    std::vector<std::string> probes;
    // All 256 one-byte values, so every one-byte code space is fully covered.
    for (uint32_t value = 0; value < 0x100; ++value) probes.push_back(value_bytes(value, 1));
    // Step 61 gives 1075 values from 0 up to 65514 (0xFFEA), touching every lead byte without
    // probing all 65,536 values.
    for (uint32_t value = 0; value < 0x10000; value += 61) probes.push_back(value_bytes(value, 2));
    for (const auto& space : merged.code_spaces) {
        // Written as low plus half the width so a four-byte space such as <00000000>..<FFFFFFFF>
        // never sums past 32 bits; its midpoint is 0x7FFFFFFF.
        for (uint32_t value : {space.low, space.high, space.low + (space.high - space.low) / 2}) {
            // value_bytes writes the value big-endian at the space's own length, so a probe for a
            // two-byte space is two bytes even when the value is small.
            probes.push_back(value_bytes(value, space.length));
        }
    }
    return probes;
}

// ASSERT_EQ here returns from this helper at the first differing probe; the calling test goes on.
// The message shows the merged decoder's split, or "-" when it cannot split the probe.
void expect_same_decoding(const CmapDecoder& layered, const CmapDecoder& merged, const ParsedCmap& merged_cmap,
                          std::string_view what) {
    for (const std::string& shown : probe_strings(merged_cmap)) {
        ASSERT_EQ(layered.decode(shown), merged.decode(shown)) << what << " " << code_text(merged, shown).value_or("-");
        ASSERT_EQ(layered.codes(shown), merged.codes(shown)) << what;
    }
}

// Each case lists the exact token views the tokenizer must return for the text, comments and
// blanks removed.
TEST(CmapTokens, DelimitersStringsAndComments) {
    using Tokens = std::vector<std::string_view>;
    struct Case {
        std::string_view text;
        Tokens tokens;
    };
    const Case cases[] = {
        {"1 begincidrange % 2 begincidchar\r<00>\t<FF>\f10 %x\n endcidrange",
         {"1", "begincidrange", "<00>", "<FF>", "10", "endcidrange"}},
        // Written without blanks, as Ghostscript writes every ToUnicode CMap.
        {"1 begincodespacerange\n<00><ff>\nendcodespacerange 1 beginbfrange<01><01><0054>endbfrange",
         {"1", "begincodespacerange", "<00>", "<ff>", "endcodespacerange", "1", "beginbfrange", "<01>", "<01>",
          "<0054>", "endbfrange"}},
        {"/CMapName/R13 def", {"/CMapName", "/R13", "def"}},
        {"/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def",
         {"/CIDSystemInfo", "<<", "/Registry", "(Adobe)", "/Ordering", "(UCS)", "/Supplement", "0", ">>", "def"}},
        // A hexadecimal string keeps its inner blanks and may span lines.
        {"<0ce6> <D835 DC36><0\n41>", {"<0ce6>", "<D835 DC36>", "<0\n41>"}},
        {"<0067> <0068> [<00B7> <00D7>]", {"<0067>", "<0068>", "[", "<00B7>", "<00D7>", "]"}},
        {"{x}a>b)c[[", {"{", "x", "}", "a", ">", "b", ")", "c", "[", "["}},
        // Literal strings balance their parentheses, take escaped bytes along
        // and keep blanks and "%"; "%" in a hexadecimal string is no comment.
        {"(a (b) c\\) %d) e <4%1> f", {"(a (b) c\\) %d)", "e", "<4%1>", "f"}},
        {"(open ( string", {"(open ( string"}},
        {"x <41 ", {"x", "<41 "}},
        // NUL and VT are not blanks; a comment starts inside a token.
        {"a\x0b" "b c\0d e%f g\rh"sv, {"a\x0b" "b", "c\0d"sv, "e", "h"}},
        {"", {}},
        {" \r\n%only a comment", {}},
    };
    // The text is streamed on failure so the failing case can be identified; cases holding NUL are
    // built with the sv suffix so the NUL stays inside the view.
    for (const auto& c : cases) EXPECT_EQ(cmap_tokens(c.text), c.tokens) << c.text;
}

// Covers the readers that turn one token into a code, an unsigned integer or a byte string, and
// the writer value_bytes.
TEST(CmapTokens, TokenReaders) {
    struct CodeCase {
        std::string_view token;
        std::optional<CmapCode> code;
    };
    // CmapCode holds the byte length and the value; codes of one to four bytes are accepted and a
    // fifth byte rejects the token.
    const CodeCase codes[] = {
        {"<41>", CmapCode{1, 0x41}},
        {"<8140>", CmapCode{2, 0x8140}},
        {"<abCDef>", CmapCode{3, 0xABCDEF}},
        {"<FFFFFFFF>", CmapCode{4, 0xFFFFFFFF}},
        {"<0>", std::nullopt},           // odd digit count
        {"<>", std::nullopt},
        {"<0000000000>", std::nullopt},  // five bytes
        {"<0G>", std::nullopt},
        {"(41)", std::nullopt},
        {"<41", std::nullopt},
        {"41>", std::nullopt},
        // Blanks inside the brackets are passed over, other bytes are not.
        {"<81 40>", CmapCode{2, 0x8140}},
        {"< 4\n1\t>", CmapCode{1, 0x41}},
        {"<00 00 00 00 00>", std::nullopt},
        {"< >", std::nullopt},
        {"<41\x0b>", std::nullopt},
    };
    // Blanks are counted out before the even-digit and length checks, so "<81 40>" is the same
    // two-byte code as "<8140>".
    for (const auto& c : codes) EXPECT_EQ(parse_cmap_code(c.token), c.code) << c.token;

    // Only plain decimal digits up to 4294967295 are read; a sign, a point, an empty token or one
    // more than that limit all give nothing.
    EXPECT_EQ(parse_cmap_integer("0"), 0u);
    EXPECT_EQ(parse_cmap_integer("4294967295"), 4294967295u);
    EXPECT_EQ(parse_cmap_integer("4294967296"), std::nullopt);
    EXPECT_EQ(parse_cmap_integer("-1"), std::nullopt);
    EXPECT_EQ(parse_cmap_integer("+1"), std::nullopt);
    EXPECT_EQ(parse_cmap_integer("1.0"), std::nullopt);
    EXPECT_EQ(parse_cmap_integer(""), std::nullopt);

    // Unlike parse_cmap_code, parse_cmap_bytes has no four-byte limit: eight bytes are read as
    // eight.
    EXPECT_EQ(parse_cmap_bytes("<00fF10>"), hex("00 ff 10"));
    EXPECT_EQ(parse_cmap_bytes("<0102030405060708>"), hex("01 02 03 04 05 06 07 08"));
    EXPECT_EQ(parse_cmap_bytes("<>"), std::nullopt);
    EXPECT_EQ(parse_cmap_bytes("<123>"), std::nullopt);
    EXPECT_EQ(parse_cmap_bytes("<zz>"), std::nullopt);
    EXPECT_EQ(parse_cmap_bytes("<"), std::nullopt);
    EXPECT_EQ(parse_cmap_bytes("<D835 DC36>"), hex("d8 35 dc 36"));
    EXPECT_EQ(parse_cmap_bytes("<0 0\r\n4 1>"), hex("00 41"));
    // After blanks are dropped "<004 1 2>" has five digits, an odd count, so it gives nothing.
    EXPECT_EQ(parse_cmap_bytes("<004 1 2>"), std::nullopt);
    EXPECT_EQ(parse_cmap_bytes("<  >"), std::nullopt);

    // Only the low bytes are kept when the width is smaller than the value, and a larger width
    // pads with leading zero bytes; width 0 gives an empty string.
    EXPECT_EQ(value_bytes(0x12345678, 2), hex("56 78"));
    EXPECT_EQ(value_bytes(0x12345678, 4), hex("12 34 56 78"));
    EXPECT_EQ(value_bytes(0x12345678, 6), hex("00 00 12 34 56 78"));
    EXPECT_EQ(value_bytes(7, 0), "");
}

// An expected value of nullopt means parse_cmap must return nothing at all for the text.
struct ParseCase {
    std::string_view name;
    std::string_view text;
    std::optional<ParsedCmap> expected;
};

// Builds an expected ParsedCmap; the defaults let a case name only the parts it checks, and the
// char entries go through CmapCharMap::from_text_order, the form ParsedCmap holds them in.
ParsedCmap cmap(std::vector<CmapCodeSpace> spaces, std::vector<CmapCidRange> ranges = {},
                std::vector<CmapCharMap::Entry> chars = {}, std::vector<CmapCidRange> notdef_ranges = {},
                std::vector<CmapCharMap::Entry> notdef_chars = {}) {
    ParsedCmap parsed;
    parsed.code_spaces = std::move(spaces);
    parsed.cid_ranges = std::move(ranges);
    parsed.cid_chars = CmapCharMap::from_text_order(std::move(chars));
    parsed.notdef_ranges = std::move(notdef_ranges);
    parsed.notdef_chars = CmapCharMap::from_text_order(std::move(notdef_chars));
    return parsed;
}

TEST(ParseCmap, TextToRanges) {
    // In the over-count case the count 3 reads tokens in pairs: (<41> 1), (endcidchar 1),
    // (begincidchar <42>); only the first pair is an entry and the rest of the text, "2
    // endcidchar", opens no block. In the nine-range case the second group has two tokens of
    // three, so it is dropped.
    const ParseCase cases[] = {
        {"code space and CID range",
         "1 begincodespacerange <00> <FF> endcodespacerange 1 begincidrange <00> <FF> 10 endcidrange",
         cmap({{1, 0x00, 0xFF}}, {{1, 0x00, 0xFF, 10}})},
        {"code spaces sorted by length, low, high",
         "3 begincodespacerange <8140> <FEFE> <A0> <DF> <00> <80> endcodespacerange",
         cmap({{1, 0x00, 0x80}, {1, 0xA0, 0xDF}, {2, 0x8140, 0xFEFE}})},
        {"malformed code spaces dropped",
         "4 begincodespacerange <00> <FFFF> <FF> <00> <0G> <FF> <00> <FF> endcodespacerange",
         cmap({{1, 0x00, 0xFF}})},
        {"a CID range ending past 65,535 is dropped whole, one ending there is kept",
         "2 begincidrange <0000> <FFFF> 1 <0000> <00FF> 65280 endcidrange",
         cmap({}, {{2, 0x0000, 0x00FF, 65280}})},
        {"a notdef range needs only its CID within 16 bits",
         "2 beginnotdefrange <0000> <FFFF> 65535 <00> <01> 65536 endnotdefrange",
         cmap({}, {}, {}, {{2, 0x0000, 0xFFFF, 65535}})},
        {"chars: over 16 bits dropped, a later entry for a code replaces the earlier",
         "4 begincidchar <41> 70000 <41> 5 <0041> 6 <41> 7 endcidchar 1 beginnotdefchar <42> 1 endnotdefchar",
         cmap({}, {}, {{{1, 0x41}, 7}, {{2, 0x41}, 6}}, {}, {{{1, 0x42}, 1}})},
        {"ranges keep text order and mismatched lengths are dropped",
         "3 begincidrange <20> <7E> 1 <00> <0010> 3 <10> <1F> 200 endcidrange",
         cmap({}, {{1, 0x20, 0x7E, 1}, {1, 0x10, 0x1F, 200}})},
        {"a count larger than the entries eats the next tokens",
         "3 begincidchar <41> 1 endcidchar 1 begincidchar <42> 2 endcidchar",
         cmap({}, {}, {{{1, 0x41}, 1}})},
        {"a count smaller than the entries leaves the rest unread",
         "1 begincidchar <41> 1 <42> 2 endcidchar", cmap({}, {}, {{{1, 0x41}, 1}})},
        {"a count with more entries than tokens reads the whole groups that fit",
         "9 begincidrange <00> <0F> 1 <10> <1F>", cmap({}, {{1, 0x00, 0x0F, 1}})},
        {"written without blanks, as with them",
         "1 begincodespacerange<00><FF>endcodespacerange 1 begincidrange<00><FF>10 endcidrange/CMapName/X def",
         cmap({{1, 0x00, 0xFF}}, {{1, 0x00, 0xFF, 10}})},
        {"codes with blanks inside",
         "1 begincodespacerange <81 40> <FE\nFE> endcodespacerange 1 begincidchar < 8140 > 3 endcidchar",
         cmap({{2, 0x8140, 0xFEFE}}, {}, {{{2, 0x8140}, 3}})},
        {"blocks inside comments are invisible",
         "% 1 begincidchar <41> 1 endcidchar\n1 begincidchar <42> 2 %<43> 3\n endcidchar",
         cmap({}, {}, {{{1, 0x42}, 2}})},
        {"a count that is no unsigned 32-bit number announces nothing",
         "-1 begincidchar <41> 1 4294967296 begincidchar <42> 2 1x begincidchar <43> 3", std::nullopt},
        {"other keywords and the last token",
         "1 begincmap 1 begincidchar <41> 1 endcidchar 1", cmap({}, {}, {{{1, 0x41}, 1}})},
        {"empty", "", std::nullopt},
        {"nothing readable", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap", std::nullopt},
    };
    // Each case's name is streamed on failure, since the texts alone are hard to tell apart.
    for (const auto& c : cases) EXPECT_EQ(parse_cmap(c.text), c.expected) << c.name;
}

// Merged result: code spaces are the sorted union without duplicates, own ranges precede the
// base's, own <0041> to 1 replaces the base's <0041> to 2 while the base's <0042> is added, notdef
// ranges come from the base and notdef chars from the own CMap.
TEST(ParseCmap, InheritKeepsOwnContentFirst) {
    ParsedCmap own = cmap({{2, 0x0000, 0x00FF}}, {{2, 0x0000, 0x000F, 100}}, {{{2, 0x0041}, 1}}, {},
                          {{{1, 0x01}, 9}});
    ParsedCmap base = cmap({{1, 0x00, 0x80}, {2, 0x0000, 0x00FF}}, {{2, 0x0000, 0xFFFF, 0}},
                           {{{2, 0x0041}, 2}, {{2, 0x0042}, 3}}, {{1, 0x00, 0x7F, 0}});
    const ParsedCmap merged = ParsedCmap::inherit(std::move(own), std::move(base));
    EXPECT_EQ(merged, cmap({{1, 0x00, 0x80}, {2, 0x0000, 0x00FF}},
                           {{2, 0x0000, 0x000F, 100}, {2, 0x0000, 0xFFFF, 0}},
                           {{{2, 0x0041}, 1}, {{2, 0x0042}, 3}}, {{1, 0x00, 0x7F, 0}}, {{{1, 0x01}, 9}}));

    // Without own code spaces the base's list is taken as it stands.
    const ParsedCmap taken = ParsedCmap::inherit(cmap({}, {{1, 0, 1, 1}}), cmap({{2, 5, 6}, {1, 0, 1}}));
    // The base's list stays unsorted, {2,5,6} before {1,0,1}, in contrast to the sorted union
    // above.
    EXPECT_EQ(taken.code_spaces, (std::vector<CmapCodeSpace>{{2, 5, 6}, {1, 0, 1}}));
}

// A one-byte space <00>..<80> and a two-byte space <8140>..<FEFE>; <80> lies in the one-byte space
// but is reached only by the notdef char, and <FEFE> lies in a space with no mapping at all.
constexpr std::string_view kMixedWidths =
    "2 begincodespacerange <00> <80> <8140> <FEFE> endcodespacerange\n"
    "1 begincidrange <00> <7F> 1 endcidrange\n"
    "1 begincidrange <8140> <817E> 1000 endcidrange\n"
    "1 begincidchar <8141> 7 endcidchar\n"
    "1 beginnotdefrange <8100> <81FF> 3 endnotdefrange\n"
    "1 beginnotdefchar <80> 2 endnotdefchar\n";

TEST(CmapDecoder, SplitsAndMapsShownBytes) {
    struct Case {
        std::string_view name;
        std::string_view cmap_text;
        std::string shown;
        std::optional<std::string> codes;
        std::optional<Cids> cids;
    };
    // Worked values: 10 + 0x41 = 75; 1 + 0x41 = 66; 0x05 fits <00>..<0F> so it is one byte and CID
    // 1 + 5 = 6, while 0x10 does not, so "10 00" is the two-byte code 0x1000 giving 100 + 0x1000 =
    // 4196; 0xFFFFFF00 gives 5 and 0xFFFFFFFF gives 5 + 0xFF = 260; in the overlap case 0x3F gives
    // 1000 + 0x3F = 1063, 0x41 takes the first range as 100 + 1 = 101 instead of the later <41> 7,
    // and 0x50 gives 1080.
    const Case cases[] = {
        {"one-byte range with a first CID", "1 begincodespacerange <00> <FF> endcodespacerange "
                                            "1 begincidrange <00> <FF> 10 endcidrange",
         hex("41"), "41", Cids{75}},
        {"mixed code lengths", kMixedWidths, hex("41 81 40"), "41 8140", Cids{66, 1000}},
        {"a char wins over a range covering it", kMixedWidths, hex("81 41"), "8141", Cids{7}},
        {"a notdef char maps a code without a CID", kMixedWidths, hex("80"), "80", Cids{2}},
        {"a notdef range maps a code without a CID", kMixedWidths, hex("81 90"), "8190", Cids{3}},
        {"a code in no code space fails the whole string", kMixedWidths, hex("41 FF FF"), std::nullopt,
         std::nullopt},
        {"a lone lead byte at the end fails", kMixedWidths, hex("41 81"), std::nullopt, std::nullopt},
        {"a code without any mapping fails decode but still splits", kMixedWidths, hex("41 FE FE"), "41 fefe",
         std::nullopt},
        {"empty input", kMixedWidths, "", "", Cids{}},
        {"no code spaces decode nothing", "1 begincidrange <00> <FF> 1 endcidrange", hex("00"), std::nullopt,
         std::nullopt},
        {"the shortest fitting code space wins",
         "2 begincodespacerange <0000> <FFFF> <00> <0F> endcodespacerange "
         "1 begincidrange <00> <0F> 1 endcidrange 1 begincidrange <0000> <1FFF> 100 endcidrange",
         hex("05 10 00"), "05 1000", Cids{6, 4196}},
        {"four-byte codes", "1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange "
                            "1 begincidrange <FFFFFF00> <FFFFFFFF> 5 endcidrange",
         hex("FF FF FF FF FF FF FF 00"), "ffffffff ffffff00", Cids{260, 5}},
        {"the earlier of two overlapping ranges wins, whatever their ends",
         "1 begincodespacerange <00> <FF> endcodespacerange "
         "3 begincidrange <40> <4F> 100 <00> <FF> 1000 <41> <41> 7 endcidrange",
         hex("3F 40 41 4F 50"), "3f 40 41 4f 50", Cids{1063, 100, 101, 115, 1080}},
        {"ranges only match codes of their own length",
         "2 begincodespacerange <00> <FF> <0000> <FFFF> endcodespacerange "
         "1 begincidrange <0041> <0041> 9 endcidrange",
         hex("41"), "41", std::nullopt},
    };
    // The split and the CID decode are checked separately because a string can split cleanly and
    // still fail to decode, as with <FEFE>.
    for (const auto& c : cases) {
        const CmapDecoder decoder = decoder_of(c.cmap_text);
        EXPECT_EQ(code_text(decoder, c.shown), c.codes) << c.name;
        EXPECT_EQ(decoder.decode(c.shown), c.cids) << c.name;
    }
}

// Identity decode reads big-endian byte pairs and takes a trailing lone byte as its own CID, while
// codes lists whole pairs only and gives nothing when there is no whole pair; an identity decoder
// holds no ParsedCmap.
TEST(CmapDecoder, IdentityAndUnavailable) {
    const CmapDecoder identity = CmapDecoder::identity();
    EXPECT_EQ(identity.decode(hex("00 41 7F")), (Cids{0x0041, 0x007F}));
    EXPECT_EQ(code_text(identity, hex("00 41 7F")), "0041");
    EXPECT_EQ(identity.codes(hex("41")), std::nullopt);
    EXPECT_EQ(identity.decode(hex("41")), (Cids{0x41}));
    EXPECT_EQ(identity.decode(""), Cids{});
    EXPECT_EQ(identity.codes(""), std::nullopt);
    EXPECT_EQ(identity.parsed_cmap(), nullptr);

    // Unavailable decodes nothing, not even the empty string, where a parsed decoder gives an
    // empty CID list.
    const CmapDecoder unavailable = CmapDecoder::unavailable();
    EXPECT_EQ(unavailable.decode(""), std::nullopt);
    EXPECT_EQ(unavailable.codes(hex("00 41")), std::nullopt);

    // The parsed identity CMap decodes as the Identity decoder does on whole codes.
    const CmapDecoder parsed_identity = CmapDecoder::parsed(identity_parsed_cmap());
    // Unlike the Identity decoder, the parsed identity CMap fails on the trailing lone 0x7F byte.
    EXPECT_EQ(parsed_identity.decode(hex("00 41 FF FF")), (Cids{0x41, 0xFFFF}));
    EXPECT_EQ(parsed_identity.decode(hex("00 41 7F")), std::nullopt);
}

TEST(Usecmap, BasesFromTheBuiltInData) {
    // Own content first, then the base's: <8141> is vertical in 90ms-RKSJ-V
    // and, through it, 90ms-RKSJ-H maps the one-byte codes.
    const CmapDecoder vertical = decoder_of("/90ms-RKSJ-V usecmap 1 begincidchar <41> 1 endcidchar");
    ASSERT_EQ(vertical.kind(), CmapDecoder::Kind::Parsed);
    EXPECT_EQ(vertical.decode(hex("41 42 81 41 81 40")), (Cids{1, 265, 7887, 633}));

    // Identity bases inherit behind own ranges.
    const CmapDecoder over_identity = decoder_of(
        "1 begincodespacerange <0000> <FFFF> endcodespacerange 1 begincidrange <0041> <0042> 900 endcidrange "
        "/Identity-V usecmap");
    // 0041 falls in the own range and gives 900; 0043 is outside it and falls through to the
    // identity base, giving 0x43.
    EXPECT_EQ(over_identity.decode(hex("00 41 00 43")), (Cids{900, 0x43}));
    // A text that only names Identity-H as its base parses to exactly the built-in identity
    // ParsedCmap.
    EXPECT_EQ(parse_cmap("/Identity-H usecmap"), identity_parsed_cmap());

    // A base without data, or a usecmap after anything but a name, leaves own content.
    EXPECT_EQ(parse_cmap("/Nope-H usecmap 1 begincidchar <41> 1 endcidchar"), cmap({}, {}, {{{1, 0x41}, 1}}));
    EXPECT_EQ(parse_cmap("(Identity-H) usecmap 1 begincidchar <41> 1 endcidchar"), cmap({}, {}, {{{1, 0x41}, 1}}));
    EXPECT_EQ(parse_cmap("/Nope-H usecmap"), std::nullopt);
    // The first "usecmap" has no token before it and the second follows a literal string, so the
    // first one after a name wins; the name comes back without its slash.
    EXPECT_EQ(cmap_usecmap_name("usecmap (x) usecmap /A usecmap /B usecmap"), "A");
    // Unlike the WMode reader, this one skips comments, so "/A" inside the comment is never seen.
    EXPECT_EQ(cmap_usecmap_name("% /A usecmap\n/B\nusecmap"), "B");
    EXPECT_EQ(cmap_usecmap_name("/CMapName/X def/Identity-H usecmap"), "Identity-H");
    EXPECT_EQ(cmap_usecmap_name("/A"), std::nullopt);
}

TEST(Usecmap, CyclesAndDepthEndCleanly) {
    // The own text sits above 90ms-RKSJ-V, whose own base is 90ms-RKSJ-H, as the depth cases below
    // rely on.
    const std::string own = "/90ms-RKSJ-V usecmap 1 begincidchar <41> 1 endcidchar";
    const auto own_only = cmap({}, {}, {{{1, 0x41}, 1}});

    // The level that closes a cycle yields none; the levels above keep their own content.
    CmapNameSet visited{"90ms-RKSJ-H"};
    // With H already visited, the V level names a visited base and yields nothing, so only the own
    // char survives.
    EXPECT_EQ(parse_cmap_with_bases(own, visited, 0), own_only);
    // Names added while descending are removed again on the way back, leaving the caller's set as
    // it was.
    EXPECT_EQ(visited, (CmapNameSet{"90ms-RKSJ-H"}));
    visited = {"90ms-RKSJ-V"};
    // Here the own text itself names the visited V, so the top level yields nothing at all.
    EXPECT_EQ(parse_cmap_with_bases(own, visited, 0), std::nullopt);
    EXPECT_EQ(visited, (CmapNameSet{"90ms-RKSJ-V"}));

    // Depth 17 and beyond yields none; the base of depth 16 counts as none.
    visited.clear();
    // Starting at the limit yields nothing; one level below it the own content is kept but its
    // base counts as none.
    EXPECT_EQ(parse_cmap_with_bases(own, visited, kMaxUsecmapDepth), std::nullopt);
    EXPECT_EQ(parse_cmap_with_bases(own, visited, kMaxUsecmapDepth - 1), own_only);
    // Two levels below the limit the V data is merged in, while H would sit at the limit and
    // counts as none, so the first range is the V range <8141>..<8142> from 7887.
    auto two_levels = parse_cmap_with_bases(own, visited, kMaxUsecmapDepth - 2);
    ASSERT_TRUE(two_levels);
    EXPECT_GT(two_levels->cid_ranges.size(), 0u);
    EXPECT_EQ(*two_levels->cid_ranges.begin(), (CmapCidRange{2, 0x8141, 0x8142, 7887}));
    EXPECT_TRUE(visited.empty());
}

// Trace of shown: 8141 takes the base char 7 over the own range; 8142 takes the own range as 5000
// + 2 = 5002, as it precedes the base range; 8160 is past the own range end 8150 and takes the
// base range as 100 + 0x20 = 132; 41 takes the base notdef char 2 over the own notdef range; 42
// takes the own notdef range, 1.
TEST(Usecmap, LayeredDecodingFollowsTheMergedLookupOrder) {
    // Chars of every layer come before ranges of any layer: a base char wins
    // over an own range, as it does in ParsedCmap::inherit's result.
    const std::string own_text =
        "1 begincodespacerange <00> <7F> endcodespacerange 1 begincidrange <8140> <8150> 5000 endcidrange "
        "1 beginnotdefrange <00> <7F> 1 endnotdefrange";
    const std::string base_text =
        "1 begincodespacerange <8140> <FEFE> endcodespacerange 1 begincidchar <8141> 7 endcidchar "
        "1 begincidrange <8140> <81FF> 100 endcidrange 1 beginnotdefchar <41> 2 endnotdefchar";
    // The layered decoder keeps the own ParsedCmap on top of a separate base decoder instead of
    // merging them, which is why its lookup order must be proven equal to the merged one.
    const CmapDecoder layered = CmapDecoder::layered(*parse_cmap(own_text), decoder_of(base_text));
    const ParsedCmap merged_cmap = ParsedCmap::inherit(*parse_cmap(own_text), *parse_cmap(base_text));
    const CmapDecoder merged = CmapDecoder::parsed(merged_cmap);
    const std::string shown = hex("81 41 81 42 81 60 41 42");
    EXPECT_EQ(merged.decode(shown), (Cids{7, 5002, 132, 2, 1}));
    EXPECT_EQ(layered.decode(shown), merged.decode(shown));
    expect_same_decoding(layered, merged, merged_cmap, "layered");
}

TEST(CmapTextReaders, ExplicitMappingsWModeSystemInfoAndMaximalCid) {
    // Any mapping-block keyword counts, even with no entries after it; code space blocks and
    // usecmap do not, and a keyword inside a comment is not seen.
    EXPECT_TRUE(cmap_has_explicit_mappings("x beginnotdefrange"));
    EXPECT_FALSE(cmap_has_explicit_mappings("1 begincodespacerange <00> <FF> endcodespacerange /Identity-H usecmap"));
    EXPECT_FALSE(cmap_has_explicit_mappings("% begincidrange"));
    EXPECT_TRUE(cmap_has_explicit_mappings("1 begincidchar<41>1 endcidchar"));

    struct WModeCase {
        std::string_view text;
        std::optional<int64_t> wmode;
    };
    // The token after the first /WMode must read as a signed 64-bit integer; anything else,
    // including one past INT64_MAX, gives nothing.
    const WModeCase wmodes[] = {
        {"/WMode 1 def", 1},
        {"% /WMode 1", 1},  // comments are not skipped by this reader
        {"<</WMode 1>>", 1},
        // Comment text is split at blanks only: its "(" opens no string.
        {"% (x\n/WMode 1", 1},
        {"/WMode -9223372036854775808", INT64_MIN},
        {"/WMode 9223372036854775808", std::nullopt},
        {"/WMode /x /WMode 1", std::nullopt},  // only the first /WMode counts
        {"/WMode", std::nullopt},
        {"/WMode1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : wmodes) EXPECT_EQ(cmap_content_wmode(c.text), c.wmode) << c.text;

    const std::string_view info =
        "/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Japan1) def /Supplement 6 def end";
    // The three keys are found wherever they sit, and the value after each is read as its own
    // token.
    EXPECT_EQ(cmap_bytes_system_info(info), (CidSystemInfo{6, "Adobe", "Japan1"}));
    // A literal string is one token, blanks and all.
    EXPECT_EQ(cmap_bytes_system_info("/Registry (Adobe Systems) /Ordering (Japan1) /Supplement 0"),
              (CidSystemInfo{0, "Adobe Systems", "Japan1"}));
    EXPECT_EQ(cmap_bytes_system_info("/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def"),
              (CidSystemInfo{0, "Adobe", "UCS"}));
    // Here comments are skipped, so the Registry inside the comment is not seen and, with no
    // Registry left, there is no result.
    EXPECT_EQ(cmap_bytes_system_info("% /Registry (A)\n/Ordering (B) /Supplement 1"), std::nullopt);
    // A value that does not read, such as "x" or the bare name A, is passed over and a later entry
    // for the same key is used; "()" gives an empty registry and the escaped parenthesis is kept
    // as written.
    EXPECT_EQ(cmap_bytes_system_info("/Supplement x /Supplement 2 /Registry A /Registry () /Ordering (\\)) "),
              (CidSystemInfo{2, "", "\\)"}));

    struct MaxCase {
        std::string_view text;
        std::optional<uint32_t> largest;
    };
    // A range's largest CID is its first CID plus high minus low: <0000>..<FFFF> from 1 gives
    // 65536, and <0000>..<00FF> from 65300 gives 65300 + 0xFF = 65555.
    const MaxCase maxima[] = {
        {"1 begincidrange <0000> <FFFF> 1 endcidrange", 65536},
        {"1 begincidchar <41> 70000 endcidchar", 70000},
        {"1 beginnotdefchar junk 5 endnotdefchar", 5},  // the code is not read
        {"1 beginnotdefrange <00> <FF> 65535", 65535},
        {"1 begincidrange <10> <0000> 9", 9},  // reversed ends: the first CID
        {"1 begincidrange <00000000> <FFFFFFFF> 4294967295", 4294967295u},
        {"1 begincidrange <00> <FF> x endcidrange", std::nullopt},
        {"% 1 begincidchar <41> 70000\n", 70000},  // comments are not skipped by this reader
        {"1 begincidrange<0000><00FF>65300 endcidrange", 65555},
        {"1 begincodespacerange <00> <FF> endcodespacerange", std::nullopt},
        {"/90ms-RKSJ-V usecmap", std::nullopt},  // bases are not followed
    };
    for (const auto& c : maxima) EXPECT_EQ(cmap_maximal_cid(c.text), c.largest) << c.text;
}

TEST(PredefinedCmaps, EveryNameHasParsableData) {
    // The count of built-in names is pinned so that adding or losing data shows up here.
    ASSERT_EQ(predefined_cmaps::names().size(), 118u);
    predefined_cmaps::DecoderCache cache;
    for (std::string_view name : predefined_cmaps::names()) {
        const auto bytes = predefined_cmaps::get(name);
        ASSERT_TRUE(bytes) << name;
        CmapNameSet visited;
        // Each name is parsed with its bases followed, from depth 0 with an empty visited set.
        const auto parsed = parse_cmap_with_bases(*bytes, visited, 0);
        ASSERT_TRUE(parsed) << name;
        EXPECT_FALSE(parsed->code_spaces.empty()) << name;
        // Every built-in CMap's largest CID fits in 16 bits; value_or(0) lets data with no mapping
        // block pass.
        EXPECT_LE(cmap_maximal_cid(*bytes).value_or(0), 65535u) << name;
        const auto info = cmap_bytes_system_info(*bytes);
        ASSERT_TRUE(info) << name;
        EXPECT_EQ(info->registry, "Adobe") << name;
        const auto kind = cache.decoder(name).kind();
        const bool identity = name == "Identity-H" || name == "Identity-V";
        EXPECT_EQ(kind, identity ? CmapDecoder::Kind::Identity : CmapDecoder::Kind::Parsed) << name;
    }
    // 116 is the 118 names less Identity-H and Identity-V, whose Identity decoders add no cache
    // entry, as the cache test below also shows.
    EXPECT_EQ(cache.size(), 116u);
}

TEST(PredefinedCmaps, LookupIsExact) {
    // Lookup is exact: case, trailing blanks, path-like names, other files beside the data and
    // near-miss names all give nothing.
    for (std::string_view name : {"", "identity-h", "Identity-h", "Adobe-GB1-7", "Adobe-Japan2-1", "cmaps/H", "H ",
                                  "LICENSE", "SOURCES.md", "../xmp/namespaces.tsv", "Adobe-Japan1-UCS2x"}) {
        EXPECT_FALSE(predefined_cmaps::get(name)) << name;
    }
    EXPECT_TRUE(predefined_cmaps::get("Adobe-Korea1-UCS2"));
    EXPECT_EQ(cmap_bytes_system_info(*predefined_cmaps::get("UniJIS-UCS2-H")), (CidSystemInfo{4, "Adobe", "Japan1"}));
    EXPECT_EQ(cmap_content_wmode(*predefined_cmaps::get("UniJIS-UCS2-V")), 1);
}

TEST(PredefinedCmaps, IsoTable118Names) {
    const auto table = predefined_cmaps::iso_table_118_names();
    // The table's size is pinned, and every name in it must both pass the PDF/A check and have
    // built-in data.
    ASSERT_EQ(table.size(), 61u);
    for (std::string_view name : table) {
        EXPECT_TRUE(is_pdfa_2_3_predefined_cmap(name)) << name;
        EXPECT_TRUE(predefined_cmaps::get(name)) << name;
    }
    // Built-in data outside the table, and table names whose partner is outside.
    for (std::string_view name : {"90pv-RKSJ-V", "KSCpc-EUC-V", "GB-H", "GBT-EUC-H", "UniGB-UTF8-H", "UniGB-UTF32-V",
                                  "UniAKR-UTF16-H", "Adobe-Japan1-6", "Adobe-GB1-UCS2", "identity-h", ""}) {
        EXPECT_FALSE(is_pdfa_2_3_predefined_cmap(name)) << name;
    }
    // These pass the check as well, alongside the table names above.
    for (std::string_view name : {"83pv-RKSJ-H", "90pv-RKSJ-H", "KSCpc-EUC-H", "H", "V", "Identity-V"}) {
        EXPECT_TRUE(is_pdfa_2_3_predefined_cmap(name)) << name;
    }
}

// Compares each cached decoder, which shares its parsed bases, with a decoder over a fully merged
// parse of the same CMap, both bare and under an embedded CMap.
TEST(PredefinedCmaps, SharedBasesDecodeAsMergedOnes) {
    predefined_cmaps::DecoderCache cache;
    for (std::string_view name : predefined_cmaps::names()) {
        if (name == "Identity-H" || name == "Identity-V") continue;
        // Chains of built-in bases are short and acyclic, so a base parsed
        // once serves every depth and every CMap above it.
        CmapNameSet chain;
        std::optional<std::string_view> base = name;
        // Walks the usecmap chain down to an identity base or to a CMap without one, requiring
        // distinct names and fewer than four of them; value() throws, failing the test, if a named
        // base has no data.
        while (base && !(*base == "Identity-H" || *base == "Identity-V")) {
            ASSERT_TRUE(chain.emplace(*base).second) << name;
            ASSERT_LT(chain.size(), 4u) << name;
            base = cmap_usecmap_name(predefined_cmaps::get(*base).value());
        }

        // parse_cmap follows every base and merges it, giving the single ParsedCmap the
        // shared-base decoder must agree with.
        const auto merged_cmap = parse_cmap(*predefined_cmaps::get(name));
        const CmapDecoder merged = CmapDecoder::parsed(*merged_cmap);
        expect_same_decoding(cache.decoder(name), merged, *merged_cmap, name);

        // The embedded text adds a one-byte space <05>..<06> and two own chars on top of the
        // predefined base, so own content meets the base's code spaces and chars.
        const std::string embedded = "/" + std::string(name) +
                                     " usecmap 1 begincodespacerange <05> <06> endcodespacerange "
                                     "2 begincidchar <0041> 1 <05> 2 endcidchar";
        const auto merged_embedded = parse_cmap(embedded);
        // cmap_text_decoder draws the named base from the cache instead of parsing it again.
        expect_same_decoding(cmap_text_decoder(embedded, cache), CmapDecoder::parsed(*merged_embedded),
                             *merged_embedded, embedded);
    }
}

TEST(PredefinedCmaps, CacheParsesEachNameOnce) {
    predefined_cmaps::DecoderCache cache;
    const CmapDecoder first = cache.decoder("UniJIS-UCS2-H");
    const CmapDecoder second = cache.decoder("UniJIS-UCS2-H");
    ASSERT_NE(first.parsed_cmap(), nullptr);
    // Equal pointers show the second lookup reuses the first parse instead of parsing the data
    // again.
    EXPECT_EQ(first.parsed_cmap(), second.parsed_cmap());
    EXPECT_EQ(first.decode(hex("00 41 00 20")), (Cids{34, 1}));
    // Unknown and identity names give their own kinds and, as the size check below shows, add no
    // cache entry.
    EXPECT_EQ(cache.decoder("Nope").kind(), CmapDecoder::Kind::Unavailable);
    EXPECT_EQ(cache.decoder("Identity-V").kind(), CmapDecoder::Kind::Identity);
    EXPECT_EQ(cache.size(), 1u);
    // A vertical CMap reuses its cached horizontal base.
    EXPECT_EQ(cache.decoder("UniJIS-UCS2-HW-V").kind(), CmapDecoder::Kind::Parsed);
    // The vertical CMap adds one entry of its own while using the horizontal one already cached.
    EXPECT_EQ(cache.size(), 2u);
}

}  // namespace
}  // namespace tessora::fontfile

