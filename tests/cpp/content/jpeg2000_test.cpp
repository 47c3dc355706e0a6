/*
 * Builds JPEG 2000 inputs byte by byte and checks what read_jpx_header reads from them and what
 * judge_jpx_header finds in that header. The helpers write big-endian integers, boxes whose length
 * counts their own 8-byte header, ihdr and colr contents, whole JP2 files, and codestreams that
 * open with a SIZ segment. One table-driven test covers good files, odd headers, truncated or
 * overrunning boxes and bad SIZ lengths. A second test checks that a million nested jp2h boxes are
 * read through to the innermost ihdr.
 */
#include "content/jpeg2000.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tessora::content {
namespace {

// Each char keeps only the low 8 bits of its shift, so 16 becomes the bytes 0, 0, 0, 16.
std::string u32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string u16(uint16_t v) { return {char(v >> 8), char(v)}; }

// A 4-byte content gives a length field of 12, because the 8 header bytes are counted too.
std::string box(const std::string& type, const std::string& content) {
    return u32(uint32_t(8 + content.size())) + type + content;
}
// HEIGHT WIDTH NC BPC C UnkC IPR
std::string ihdr(uint16_t channels, uint8_t depth_byte) {
    // The explicit length 3 is needed because the literal holds NULs: without it the string would
    // end at the first NUL and hold one byte.
    return box("ihdr", u32(16) + u32(16) + u16(channels) + char(depth_byte) + std::string("\x07\x00\x00", 3));
}
// METH PREC APPROX EnumCS
std::string colr(uint8_t method, uint8_t approx, uint32_t space) {
    // The 0 inside the braces writes a NUL byte where a string literal would stop.
    return box("colr", std::string{char(method), 0, char(approx)} + u32(space));
}
std::string jp2(const std::string& header_boxes) {
    return box("jP  ", "\r\n\x87\n") + box("ftyp", "jp2 " + u32(0) + "jp2 ") + box("jp2h", header_boxes) +
           box("jp2c", "\xFF\x4F\xFF\xD9");
}
// A codestream whose SIZ lists the given component depth bytes.
std::string codestream(const std::string& depth_bytes, int length_adjustment = 0) {
    std::string components;
    // Each component takes three bytes: its depth byte, then two bytes of 1.
    for (char depth : depth_bytes) components += std::string{depth, 1, 1};
    // The 38 covers Lsiz itself, the zero u16, the 32 zero bytes and the component count, so three
    // components give 38 + 9 = 47; a negative adjustment makes SIZ shorter than its components, a
    // positive one makes it run past the data.
    const uint16_t lsiz = uint16_t(38 + components.size() + length_adjustment);
    return std::string("\xFF\x4F\xFF\x51", 4) + u16(lsiz) + u16(0) + std::string(32, '\0') +
           u16(uint16_t(depth_bytes.size())) + components;
}

TEST(Jpeg2000, HeadersAndFindings) {
    struct Case {
        const char* name;
        std::string data;
        JpxHeader header;
        JpxFindings findings;
    };
    // In the expectations, the fourth header field is 2 when both colr boxes have APPROX 1, 1 when
    // only one does, and 0 otherwise; an empty findings value means nothing is reported.
    const Case cases[] = {
        {"good sRGB JP2", jp2(ihdr(3, 7) + colr(1, 0, 16)), {3, {8}, {1}, 0, 16}, {}},
        {"two channels", jp2(ihdr(2, 7) + colr(1, 0, 17)), {2, {8}, {1}, 0, 17}, {2, false, false, false, false}},
        {"varying depths byte 255", jp2(ihdr(3, 255)), {3, {128}, {}, 0, {}}, {{}, false, false, false, true}},
        {"CIEJab", jp2(ihdr(3, 7) + colr(1, 0, 19)), {3, {8}, {1}, 0, 19}, {{}, false, false, true, false}},
        {"method 4", jp2(ihdr(1, 7) + colr(4, 0, 0)), {1, {8}, {4}, 0, {}}, {{}, false, true, false, false}},
        {"two colr both APPROX 1", jp2(ihdr(3, 7) + colr(1, 1, 16) + colr(2, 1, 0)),
         {3, {8}, {1, 2}, 2, 16}, {{}, true, false, false, false}},
        {"two colr one APPROX 1", jp2(ihdr(3, 7) + colr(1, 1, 16) + colr(2, 0, 0)), {3, {8}, {1, 2}, 1, 16}, {}},
        {"single colr APPROX 0", jp2(ihdr(3, 7) + colr(2, 0, 0)), {3, {8}, {2}, 0, {}}, {}},
        {"last ihdr wins", jp2(ihdr(2, 7) + ihdr(4, 7)), {4, {8, 8}, {}, 0, {}}, {}},
        {"truncated jp2h stops the walk", box("jp2h", ihdr(2, 7)).substr(0, 20), {}, {}},
        {"length 0 stops", u32(0) + "jp2h" + ihdr(2, 7), {}, {}},
        {"length 1 stops", u32(1) + "jp2h" + ihdr(2, 7), {}, {}},
        {"short ihdr ignored", box("jp2h", box("ihdr", std::string(10, '\0'))), {}, {}},
        {"colr without enumerated space", jp2(box("colr", std::string("\x01\x00\x00", 3))), {{}, {}, {1}, 0, {}}, {}},
        {"box overrunning its container ends that container only",
         box("jp2h", box("ihdr", std::string(40, '\0')).substr(0, 20)) + box("jp2h", ihdr(3, 7)),
         {3, {8}, {}, 0, {}}, {}},
        {"codestream 3 components", codestream("\x07\x07\x07"), {3, {8, 8, 8}, {}, 0, {}}, {}},
        {"codestream depths 7 7 15", codestream("\x06\x06\x0E"), {3, {7, 7, 15}, {}, 0, {}},
         {{}, false, false, false, true}},
        {"codestream signed 16 bit, 2 channels", codestream("\x8F\x8F"), {2, {16, 16}, {}, 0, {}},
         {2, false, false, false, false}},
        {"codestream zero components", codestream(""), {0, {}, {}, 0, {}}, {0, false, false, false, false}},
        {"SIZ shorter than its components is ignored", codestream("\x07\x07\x07", -3), {}, {}},
        {"SIZ past the data is ignored", codestream("\x07\x07\x07", 1), {}, {}},
        {"codestream without SIZ", std::string("\xFF\x4F\xFF\x90", 4), {}, {}},
        {"empty data", "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The findings are judged from the header actually read, not from the expected header, so
        // a wrong read also shows up in the findings check.
        const JpxHeader header = read_jpx_header(c.data);
        EXPECT_EQ(header, c.header);
        EXPECT_EQ(judge_jpx_header(header), c.findings);
    }
}

TEST(Jpeg2000, DeepBoxNestingCostsNoNativeStack) {
    // A million nested jp2h boxes, the innermost holding an ihdr; level i
    // starts at byte 8 * i and runs to the end.
    constexpr size_t kLevels = 1000000;
    const std::string trailer = ihdr(2, 7);
    std::string data(kLevels * 8, '\0');
    data += ihdr(3, 7);
    size_t end = data.size();
    // The header at byte 8 * level gets the length end - start, so level 0 covers all 8,000,022
    // bytes and the innermost level covers 8 + 22. The post-decrement visits every level down to 0
    // without wrapping the unsigned counter.
    for (size_t level = kLevels; level-- > 0;) {
        const size_t start = level * 8;
        const uint32_t length = uint32_t(end - start);
        data.replace(start, 8, u32(length) + "jp2h");
    }
    const JpxHeader header = read_jpx_header(data);
    EXPECT_EQ(header.channel_count, 3);
    EXPECT_EQ(header.bit_depths, std::vector<uint16_t>{8});

    // A box after the nested tree is still read, after everything inside it.
    const JpxHeader followed = read_jpx_header(data + trailer);
    EXPECT_EQ(followed.channel_count, 2);
    EXPECT_EQ(followed.bit_depths, (std::vector<uint16_t>{8, 8}));
}

}  // namespace
}  // namespace tessora::content
