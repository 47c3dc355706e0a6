// The byte-level records of content: names after their escapes, the inline
// image filters PDF/A-2 allows and the printing of reals.
#include "content/syntax_records.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tessora::content {
namespace {

// #42 decodes to B. A short escape (#4) or a non-hex one (#G1) stays as written. In "##41" the
// first # stays literal and #41 decodes to A.
TEST(ContentTokens, DecodesNameEscapes) {
    EXPECT_EQ(decode_pdf_name("A#42C"), "ABC");
    EXPECT_EQ(decode_pdf_name("#+F"), std::string("\x0F"));
    EXPECT_EQ(decode_pdf_name("#4"), "#4");
    EXPECT_EQ(decode_pdf_name("#G1x"), "#G1x");
    EXPECT_EQ(decode_pdf_name("##41"), "#A");
}

// Abbreviated and full filter names both pass. Matching is case-sensitive, so "fl" fails, and an
// empty name fails.
TEST(InlineImages, KnowsThePdfA2Filters) {
    for (const char* name : {"AHx", "A85", "Fl", "RL", "CCF", "DCT", "ASCIIHexDecode", "ASCII85Decode", "FlateDecode",
                             "RunLengthDecode", "CCITTFaxDecode", "DCTDecode"})
        EXPECT_TRUE(is_pdfa2_inline_filter(name)) << name;
    for (const char* name : {"LZW", "LZWDecode", "JBIG2Decode", "JPXDecode", "Crypt", "fl", ""})
        EXPECT_FALSE(is_pdfa2_inline_filter(name)) << name;
}

// 1e20f prints as a 1 followed by twenty zeros, the shortest digits that read back as that float,
// not its exact binary value. -0.0 keeps its sign, whole values carry no fraction, and infinities
// print as inf and -inf.
TEST(PlainDecimal, PrintsShortestWithoutExponent) {
    EXPECT_EQ(plain_decimal(1e-39), "0.000000000000000000000000000000000000001");
    EXPECT_EQ(plain_decimal(0.5), "0.5");
    EXPECT_EQ(plain_decimal(-0.0), "-0");
    EXPECT_EQ(plain_decimal(40000.0f), "40000");
    EXPECT_EQ(plain_decimal(32767.5f), "32767.5");
    EXPECT_EQ(plain_decimal(1e20f), "100000000000000000000");
    EXPECT_EQ(plain_decimal(std::numeric_limits<float>::infinity()), "inf");
    EXPECT_EQ(plain_decimal(-std::numeric_limits<float>::infinity()), "-inf");
    EXPECT_EQ(plain_decimal(123.25), "123.25");
}

}  // namespace
}  // namespace tessora::content
