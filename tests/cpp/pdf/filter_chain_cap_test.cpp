// Filter chains that could cost a full pass over limit-sized data per step.
#include "pdf/filters.h"
#include "pdf/reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessora::pdf {
namespace {

const Stream& chain_stream(Document& d, std::vector<std::string_view> names, std::string_view data) {
    std::vector<Object> filters;
    for (std::string_view n : names) filters.push_back(d.name(n));
    const Dictionary* dict = d.make_dictionary(std::vector<DictionaryEntry>{{"Filter", d.array(filters)}});
    return *d.stream(dict, data).stream;
}

TEST(FilterChainCap, ChainsThatGiveBackTheirInputAreCapped) {
    // 0xFF 0xFF decodes to itself under RunLengthDecode, and Crypt copies its
    // input: a file could chain such filters by the hundred thousand over
    // limit-sized data.
    const std::string fixed_point(64, '\xFF');
    for (std::string_view filter : {"RunLengthDecode", "Crypt"}) {
        Document d;
        std::vector<std::string_view> capped(filters::kMaxFilterChainLength, filter);
        auto at_cap = decode_stream(d, chain_stream(d, capped, fixed_point), 1000);
        ASSERT_TRUE(at_cap) << filter << ": " << at_cap.error().message;
        EXPECT_EQ(*at_cap, fixed_point) << filter;

        std::vector<std::string_view> longer(100000, filter);
        auto refused = decode_stream(d, chain_stream(d, longer, fixed_point), 1000);
        ASSERT_FALSE(refused) << filter;
        EXPECT_FALSE(refused.error().limit_exceeded());
        EXPECT_EQ(refused.error().message, "filter chain longer than 16 filters");
    }
}

TEST(FilterChainCap, OnlyDecodingStepsCountTowardsTheCap) {
    // The chain stops at the image codec, so what follows it is never decoded.
    Document d;
    std::vector<std::string_view> names(filters::kMaxFilterChainLength, "Crypt");
    names.push_back("DCTDecode");
    names.insert(names.end(), 100, "Crypt");
    auto r = decode_stream(d, chain_stream(d, names, "jpeg"), 1000);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, "jpeg");
}

}  // namespace
}  // namespace tessora::pdf
