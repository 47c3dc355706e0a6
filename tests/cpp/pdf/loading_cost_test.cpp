// Loads that hostile files could make cost memory or time far beyond their
// size: streams decoded while loading are bounded in total, and one
// cross-reference stream is decoded once however many offsets name it.
#include "pdf/reader.h"

#include "support/pdf_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tessora::pdf {
namespace {

using test_support::PdfWriter;

Result<Document, LoadError> load_text(const std::string& bytes, LoadOptions options = {}) {
    return load(std::make_shared<const std::string>(bytes), options);
}

TEST(LoadingCost, ObjectStreamsTogetherAreBoundedByTheTotalLimit) {
    // Each object stream keeps its decoded data with the document, so many
    // small compressed ones could otherwise hold a thousand times the file's size.
    PdfWriter w;
    w.add_object_stream(10, {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {3, "(" + std::string(3000, ' ') + ")"}});
    w.add_object_stream(20, {{2, "<< /Type /Pages /Kids [] /Count 0 >>"}, {4, "(" + std::string(3000, ' ') + ")"}});
    w.finish_stream(11, "/Root 1 0 R");

    auto roomy = load_text(w.bytes(), {.max_total_decoded_size = 8000});
    ASSERT_TRUE(roomy) << roomy.error().message;
    EXPECT_EQ(roomy->find(4, 0)->bytes().size(), 3000u);

    auto tight = load_text(w.bytes(), {.max_total_decoded_size = 5000});
    ASSERT_FALSE(tight);
    EXPECT_EQ(tight.error().message, "object stream 20: streams decoded while loading exceed the total limit of 5000 bytes");

    // The cross-reference stream counts as well.
    auto none_left = load_text(w.bytes(), {.max_total_decoded_size = 1});
    ASSERT_FALSE(none_left);
    EXPECT_EQ(none_left.error().message.substr(0, 23), "cross-reference stream ") << none_left.error().message;
}

TEST(LoadingCost, ACrossReferenceStreamIsDecodedOnceWhateverOffsetNamesIt) {
    // Leading zeros give one stream object many valid offsets; tables that
    // each name another of them through /XRefStm must not decode it again.
    std::string raw;
    auto row = [&](int type, uint32_t field2, int field3) {
        raw += char(type);
        for (int shift = 24; shift >= 0; shift -= 8) raw += char((field2 >> shift) & 0xFF);
        raw += char(field3);
    };
    std::string out = "%PDF-1.5\n";
    const size_t catalog = out.size();
    out += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    const size_t pages = out.size();
    out += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    row(0, 0, 255);
    row(1, uint32_t(catalog), 0);
    row(1, uint32_t(pages), 0);
    raw += std::string(6 * 1000, '\0');  // padding entries after /Index
    const size_t stream_offset = out.size();
    constexpr int kOffsets = 50;
    out += std::string(kOffsets, '0') + "9 0 obj\n<< /Type /XRef /Size 3 /Index [0 3] /W [1 4 1] /Length " +
           std::to_string(raw.size()) + " >>\nstream\n" + raw + "\nendstream\nendobj\n";
    size_t prev = 0;
    for (int i = 0; i < kOffsets; ++i) {
        const size_t table = out.size();
        out += "xref\n0 0\ntrailer\n<< /Size 3 /Root 1 0 R /XRefStm " + std::to_string(stream_offset + size_t(i));
        if (i > 0) out += " /Prev " + std::to_string(prev);
        out += " >>\n";
        prev = table;
    }
    out += "startxref\n" + std::to_string(prev) + "\n%%EOF\n";

    // Room for the stream's data twice, not fifty times.
    auto doc = load_text(out, {.max_total_decoded_size = 2 * raw.size()});
    ASSERT_TRUE(doc) << doc.error().message;
    ASSERT_NE(doc->find(1, 0), nullptr);
    EXPECT_TRUE(doc->find(1, 0)->is_dictionary());
    ASSERT_NE(doc->find(2, 0), nullptr);
}

}  // namespace
}  // namespace tessora::pdf
