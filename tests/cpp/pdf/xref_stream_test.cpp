#include "pdf/xref.h"

#include "support/object_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tessora::pdf {
namespace {

using test_support::parse_object;

// A value whose every byte differs and has its high bit set, turned by
// `turn` bytes, cut to `width` bytes.
uint64_t field_value(size_t turn, int width) {
    const uint64_t pattern = 0xF1E2D3C4B5A69788ull;
    const unsigned bits = unsigned(turn % 8) * 8;
    const uint64_t turned = bits == 0 ? pattern : (pattern << bits) | (pattern >> (64 - bits));
    return width >= 8 ? turned : turned & ((uint64_t(1) << (8 * width)) - 1);
}

void append_big_endian(std::string& out, uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(char(uint8_t(value >> (8 * i))));
}

// Entries of every width the format allows a field, in entries of fewer and
// of more than eight bytes, read with their values whole: the high bytes of
// a wide field, the field after it, and the last entries, which end the data
// with fewer than eight bytes to spare.
TEST(CrossReferenceStream, FieldsOfEveryWidthReadWhole) {
    const std::vector<std::array<int, 3>> widths_cases = {
        {1, 2, 1}, {1, 3, 1}, {1, 4, 2}, {2, 3, 3}, {1, 2, 5}, {3, 3, 2}, {0, 3, 1},
        {1, 0, 2}, {1, 4, 0}, {1, 8, 2}, {1, 7, 0}, {8, 8, 8}, {0, 8, 0}, {1, 1, 1},
    };
    for (const std::array<int, 3>& widths : widths_cases) {
        const std::string label =
            std::to_string(widths[0]) + " " + std::to_string(widths[1]) + " " + std::to_string(widths[2]);
        constexpr size_t kCount = 9;
        std::string data;
        struct Expected {
            uint32_t number;
            XrefEntry::Type type;
            uint64_t field2;
            uint32_t field3;
        };
        std::vector<Expected> expected;
        for (size_t i = 0; i < kCount; ++i) {
            // Types 0, 1 and 2, and 3, which no entry is made of; a wide type
            // field writes its value in its last byte.
            const uint64_t type = i % 4;
            const uint64_t field2 = field_value(i, widths[1]);
            const uint64_t field3 = field_value(i + 3, widths[2]);
            append_big_endian(data, type, widths[0]);
            append_big_endian(data, field2, widths[1]);
            append_big_endian(data, field3, widths[2]);
            const uint64_t read_type = widths[0] == 0 ? 1 : type;
            if (read_type > 2) continue;
            expected.push_back({uint32_t(5 + i),
                                read_type == 0   ? XrefEntry::Type::Free
                                : read_type == 1 ? XrefEntry::Type::InUse
                                                 : XrefEntry::Type::Compressed,
                                field2, uint32_t(std::min<uint64_t>(field3, std::numeric_limits<uint32_t>::max()))});
        }
        Document doc;
        const Object dictionary = parse_object(doc, "<< /Type /XRef /W [" + label + "] /Index [5 " +
                                                        std::to_string(kCount) + "] /Size 20 >>");
        const Stream stream{dictionary.as_dictionary(), doc.store_bytes(data)};
        LoadDecodeBudget budget{1 << 20, 1 << 20, 1 << 20};
        auto entries = read_stream_entries(stream, 0, OffsetOrigin::Header, budget);
        ASSERT_TRUE(entries) << label << ": " << entries.error().text;
        ASSERT_EQ(entries->size(), expected.size()) << label;
        for (size_t k = 0; k < expected.size(); ++k) {
            const Numbered& entry = (*entries)[k];
            EXPECT_EQ(entry.number, expected[k].number) << label << " entry " << k;
            EXPECT_EQ(entry.entry.type, expected[k].type) << label << " entry " << k;
            EXPECT_EQ(entry.entry.field2, expected[k].field2) << label << " entry " << k;
            EXPECT_EQ(entry.entry.field3, expected[k].field3) << label << " entry " << k;
        }
    }
}

}  // namespace
}  // namespace tessora::pdf
