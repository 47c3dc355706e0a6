#include "pdf/keyword_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::pdf {
namespace {

// The anchored search gives string_view::find's answer from every start and
// for every anchor, over texts of few letters (so that the anchor byte often
// stands without the keyword around it), with keywords planted at both ends.
// The text is the front of a longer buffer that holds the keywords right
// after it, so a search that reads past the text's end finds what is not there.
TEST(FindAnchored, AnswersAsFindFromEveryStartAndAnchor) {
    std::mt19937 random(11);
    const std::string_view keywords[] = {"stream", "endstream", "endobj", "/Length", "mm", "m"};
    for (size_t length : {0, 1, 2, 5, 6, 9, 10, 17, 40}) {
        for (int round = 0; round < 30; ++round) {
            std::string text(length, ' ');
            for (char& c : text) c = "endstrmobj/Lg"[random() % 13];
            const std::string_view planted = keywords[random() % 4];
            if (planted.size() <= length) {
                const size_t at = round % 3 == 0 ? 0 : round % 3 == 1 ? length - planted.size()
                                                                      : random() % (length - planted.size() + 1);
                text.replace(at, planted.size(), planted);
            }
            std::string rest = "ream/Lengthendobjstream";
            if (round % 5 == 4 && planted.size() - 1 <= length) {
                // A keyword cut by the text's end one byte short, that byte right after it.
                text.replace(length - (planted.size() - 1), planted.size() - 1, planted.substr(0, planted.size() - 1));
                rest.insert(rest.begin(), planted.back());
            }
            const std::string buffer = text + rest;
            const std::string_view view(buffer.data(), length);
            for (std::string_view keyword : keywords) {
                for (size_t anchor = 0; anchor <= keyword.size(); ++anchor) {
                    for (size_t from = 0; from <= length + 1; ++from) {
                        ASSERT_EQ(find_anchored(view, keyword, anchor, from), view.find(keyword, from))
                            << "text \"" << text << "\" keyword " << keyword << " anchor " << anchor << " from " << from;
                    }
                }
            }
            for (size_t from = 0; from <= length + 1; ++from) {
                EXPECT_EQ(find_stream_keyword(view, from), view.find("stream", from));
                EXPECT_EQ(find_endstream_keyword(view, from), view.find("endstream", from));
            }
        }
    }
}

// The pair search finds every position that ends one of the pairs, at each
// width, over texts of the pairs' bytes (so that halves of pairs stand
// alone and pairs touch) and of lengths that end inside, at and just past
// the blocks searched at once. The text is the front of a longer buffer
// whose next bytes complete a pair, so a search that reads past the end
// finds a pair that is not there.
TEST(FindPairEnds, FindsEveryPairEndAtEachWidth) {
    std::mt19937 random(7);
    const char first[3] = {'a', 'b', '/'};
    const char second[3] = {'m', 'j', 'L'};
    for (size_t length : {0, 1, 2, 15, 16, 17, 31, 32, 33, 34, 47, 64, 65, 100}) {
        for (int round = 0; round < 40; ++round) {
            std::string text(length, ' ');
            for (char& c : text) c = "abmj/L x"[random() % 8];
            const std::string buffer = text + "mjL";
            const std::string_view view(buffer.data(), length);
            std::vector<size_t> expected;
            for (size_t p = 1; p < length; ++p) {
                for (size_t k = 0; k < 3; ++k)
                    if (view[p - 1] == first[k] && view[p] == second[k]) expected.push_back(p);
            }
            for (auto width : {PairSearchWidth::Widest, PairSearchWidth::Sse2, PairSearchWidth::Bytewise}) {
                std::vector<size_t> found = {size_t(0)};  // what the search finds is added after
                find_pair_ends(view, first, second, found, width);
                ASSERT_EQ(std::vector<size_t>(found.begin() + 1, found.end()), expected)
                    << "text \"" << text << "\" width " << int(width);
            }
        }
    }
}

}  // namespace
}  // namespace tessora::pdf
