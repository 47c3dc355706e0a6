// CMaps built to cost: huge or overlapping ranges, counts that promise more
// than the text holds, and binary junk. Each must end with a bounded answer;
// an approach quadratic in the range count would not finish here.
#include "fontfile/cmap.h"
#include "fontfile/cmap_decoder.h"
#include "fontfile/tounicode.h"
#include "support/cmap_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace tessora::fontfile {
namespace {

using test_support::parse_cmap;

std::string code(uint32_t value, int bytes) {
    char text[16];
    std::snprintf(text, sizeof text, "<%0*X>", bytes * 2, value);
    return text;
}

TEST(HostileCmaps, ManyNestedRangesIndexInOrder) {
    // Each range inside the one before it, and then the same again with the
    // innermost first: the first is one segment, the second a staircase.
    constexpr uint32_t kCount = 200000;
    const std::string shown("\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 9);
    for (const bool outermost_first : {true, false}) {
        std::string text = "1 begincodespacerange <000000> <FFFFFF> endcodespacerange\n" +
                           std::to_string(kCount) + " beginnotdefrange\n";
        for (uint32_t i = 0; i < kCount; ++i) {
            const uint32_t depth = outermost_first ? i : kCount - 1 - i;
            text += code(depth, 3) + ' ' + code(0xFFFFFF - depth, 3) + ' ' + std::to_string(i % 65536) + '\n';
        }
        auto parsed = parse_cmap(text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->notdef_ranges.size(), kCount);
        const uint16_t outermost_cid = outermost_first ? 0 : (kCount - 1) % 65536;
        EXPECT_EQ(CmapDecoder::parsed(std::move(*parsed)).decode(shown),
                  (std::vector<uint16_t>{0, outermost_cid, outermost_cid}));
    }

    // Ranges that overlap in no nested order: the first in text order decides each code.
    std::string text = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" + std::to_string(kCount) +
                       " beginnotdefrange\n";
    for (uint32_t i = 0; i < kCount; ++i) {
        const uint32_t low = (kCount - 1 - i) % 0x8000;
        text += code(low, 2) + ' ' + code(0xFFFF - low, 2) + ' ' + std::to_string(i % 65536) + '\n';
    }
    const CmapDecoder decoder = CmapDecoder::parsed(*parse_cmap(text));
    const uint32_t first_low = (kCount - 1) % 0x8000;
    std::string two_byte_codes;
    for (uint32_t value : {first_low, first_low - 1, 0u, 0xFFFFu}) {
        two_byte_codes.push_back(char(value >> 8));
        two_byte_codes.push_back(char(value & 0xFF));
    }
    // Codes 0000 and FFFF are first covered by the range of low 0 written at
    // position first_low.
    EXPECT_EQ(decoder.decode(two_byte_codes),
              (std::vector<uint16_t>{0, 1, uint16_t(first_low), uint16_t(first_low)}));
}

TEST(HostileCmaps, CountsBeyondTheText) {
    // The largest count announces groups that are not there: only the one
    // whole group that the three tokens make is read.
    struct Case {
        std::string_view keyword;
        bool parsed;
        std::optional<uint32_t> largest_cid;
    };
    const Case cases[] = {
        {"begincodespacerange", true, std::nullopt},
        {"begincidrange", true, 256},
        {"begincidchar", false, std::nullopt},  // "<FF>" is no CID
        {"beginnotdefchar", false, std::nullopt},
        {"beginnotdefrange", true, 1},
    };
    for (const auto& c : cases) {
        const std::string text = "4294967295 " + std::string(c.keyword) + " <00> <FF> 1";
        EXPECT_EQ(parse_cmap(text).has_value(), c.parsed) << c.keyword;
        EXPECT_EQ(cmap_maximal_cid(text), c.largest_cid) << c.keyword;
    }
}

TEST(HostileCmaps, ManyCharsStayOneSortedArray) {
    constexpr uint32_t kCount = 300000;
    std::string text = "1 begincodespacerange <000000> <FFFFFF> endcodespacerange\n" + std::to_string(kCount) +
                       " begincidchar\n";
    for (uint32_t i = 0; i < kCount; ++i) text += code(kCount - i, 3) + ' ' + std::to_string(i % 65536) + '\n';
    auto parsed = parse_cmap(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->cid_chars.size(), kCount);
    EXPECT_EQ(parsed->cid_chars.find({3, kCount}), 0);
    EXPECT_EQ(parsed->cid_chars.find({3, 1}), (kCount - 1) % 65536);
    EXPECT_EQ(parsed->cid_chars.find({3, 0}), std::nullopt);
}

TEST(HostileCmaps, LongShownStringsDecodeLinearly) {
    const CmapDecoder decoder = predefined_cmaps::DecoderCache().decoder("90ms-RKSJ-H");
    std::string shown;
    for (int i = 0; i < 500000; ++i) shown += (i % 2 == 0) ? std::string("A") : std::string("\x81\x40");
    auto cids = decoder.decode(shown);
    ASSERT_TRUE(cids);
    EXPECT_EQ(cids->size(), 500000u);
    EXPECT_EQ(decoder.codes(shown)->size(), 500000u);
}

// `head`, then `count` copies of `repeated`, then `tail`.
std::string with_run(std::string_view head, char repeated, size_t count, std::string_view tail = {}) {
    std::string text(head);
    text.append(count, repeated);
    text.append(tail);
    return text;
}

// Brackets and strings nest without limit in hostile text: a million of any
// opening delimiter is one pass for every reader, and an array nested inside
// a range's destinations only makes the ToUnicode CMap malformed.
TEST(HostileCmaps, DeepNestingAndOpenStringsCostOnePass) {
    constexpr size_t kCount = 1000000;
    const std::string brackets(kCount, '[');
    EXPECT_EQ(cmap_tokens(brackets).size(), kCount);
    EXPECT_EQ(cmap_tokens(std::string(kCount, '(')).size(), 1u);
    EXPECT_EQ(cmap_tokens(std::string(kCount, '<')).size(), kCount / 2);
    EXPECT_EQ(cmap_tokens(with_run("<", '(', kCount)).size(), 1u);
    const std::string all_readers[] = {brackets, std::string(kCount, '('), with_run("1 begincidrange ", '[', kCount),
                                       with_run("% ", '(', kCount, "\n/WMode 1")};
    for (const std::string& text : all_readers) {
        EXPECT_FALSE(parse_cmap(text));
        (void)cmap_usecmap_name(text);
        (void)cmap_maximal_cid(text);
        (void)cmap_bytes_system_info(text);
    }
    EXPECT_EQ(cmap_content_wmode(all_readers[3]), 1);

    EXPECT_FALSE(UnicodeCmap::parse(with_run("1 beginbfrange <0000> <FFFF> ", '[', kCount)));
    EXPECT_FALSE(UnicodeCmap::parse(with_run("1 beginbfrange <0000> <FFFF> [", ']', kCount)));
    std::string long_array = "1 beginbfrange <0000> <FFFF> [";
    for (uint32_t code = 0; code <= 0xFFFF; ++code) long_array += code % 0x800 == 0 ? "<0041>" : "<0042>";
    const auto parsed = UnicodeCmap::parse(long_array + "]");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->destination(std::string("\x08\x00", 2)), std::string("\x00\x41", 2));
    EXPECT_EQ(parsed->destination(std::string("\xFF\xFF", 2)), std::string("\x00\x42", 2));
    EXPECT_FALSE(UnicodeCmap::parse(long_array + "<0043>]"));
}

TEST(HostileCmaps, BinaryJunkNeverFails) {
    std::mt19937 random(26);
    const std::string_view words[] = {"1 ", "3 ", "begincodespacerange ", "begincidrange ", "begincidchar ",
                                      "beginnotdefrange ", "beginnotdefchar ", "<00> ", "<FFFF> ", "<8140> ",
                                      "65535 ", "70000 ", "/WMode ", "/Registry ", "(x) ", "usecmap ",
                                      "/90ms-RKSJ-V ", "/Identity-H ", "%", "\r", "\n", "\0", "[", "]",
                                      "(", ")", "<", ">", "<<", "/"};
    predefined_cmaps::DecoderCache cache;
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int pieces = int(random() % 400);
        for (int p = 0; p < pieces; ++p) {
            if (random() % 3 == 0) {
                text.push_back(char(random() & 0xFF));
            } else {
                text += words[random() % std::size(words)];
            }
        }
        (void)cmap_tokens(text);
        (void)cmap_usecmap_name(text);
        (void)cmap_has_explicit_mappings(text);
        (void)cmap_content_wmode(text);
        (void)cmap_bytes_system_info(text);
        (void)cmap_maximal_cid(text);
        const CmapDecoder shared = cmap_text_decoder(text, cache);
        auto parsed = parse_cmap(text);
        if (!parsed) {
            EXPECT_NE(shared.kind(), CmapDecoder::Kind::Parsed);
            continue;
        }
        for (const auto& range : parsed->cid_ranges) {
            EXPECT_LE(range.low, range.high);
            EXPECT_LE(uint64_t(range.cid) + (range.high - range.low), 0xFFFFu);
        }
        const CmapDecoder decoder = CmapDecoder::parsed(std::move(*parsed));
        const std::string shown = text.substr(0, 64);
        auto codes = decoder.codes(shown);
        auto cids = decoder.decode(shown);
        if (cids) {
            ASSERT_TRUE(codes);
            EXPECT_EQ(codes->size(), cids->size());
        }
        EXPECT_EQ(shared.codes(shown), codes);
        EXPECT_EQ(shared.decode(shown), cids);
    }
}

}  // namespace
}  // namespace tessora::fontfile
