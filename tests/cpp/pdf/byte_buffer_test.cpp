#include "pdf/byte_buffer.h"
#include "pdf/filters.h"

#include "support/pdf_writer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tessora::pdf {
namespace {

// Each step is applied to a buffer and to a std::string alike: the bytes
// must agree after every step, across the doublings of the room.
TEST(ByteBuffer, GrowsAsAStringWould) {
    struct Step {
        std::function<void(ByteBuffer&)> buffer;
        std::function<void(std::string&)> model;
    };
    const std::string block(1000, 'b');
    const std::vector<Step> steps = {
        {[](ByteBuffer& b) { b.push_back('a'); }, [](std::string& s) { s.push_back('a'); }},
        {[&](ByteBuffer& b) { b.append(block); }, [&](std::string& s) { s.append(block); }},
        {[](ByteBuffer& b) { b.append(3, '\0'); }, [](std::string& s) { s.append(3, '\0'); }},
        {[](ByteBuffer& b) { b.append(""); }, [](std::string&) {}},
        {[](ByteBuffer& b) { b.append(0, 'x'); }, [](std::string&) {}},
        {[](ByteBuffer& b) { b.truncate(b.size() - 2); }, [](std::string& s) { s.resize(s.size() - 2); }},
        {[](ByteBuffer& b) { b.truncate(b.size() + 5); }, [](std::string&) {}},  // never grows
        {[](ByteBuffer& b) { std::fill_n(b.extend(7), 7, 'e'); }, [](std::string& s) { s.append(7, 'e'); }},
        {[](ByteBuffer& b) { b.reserve(b.size() + 50000); }, [](std::string&) {}},
        {[](ByteBuffer& b) { b.shrink_to_fit(); }, [](std::string&) {}},
        {[&](ByteBuffer& b) { b.append(block); }, [&](std::string& s) { s.append(block); }},
    };
    ByteBuffer buffer;
    std::string model;
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < steps.size(); ++i) {
            steps[i].buffer(buffer);
            steps[i].model(model);
            ASSERT_EQ(buffer.view(), model) << "round " << round << ", step " << i;
            ASSERT_GE(buffer.capacity(), buffer.size());
        }
    }
    buffer.shrink_to_fit();
    EXPECT_EQ(buffer.capacity(), buffer.size());
    EXPECT_EQ(buffer.view(), model);
}

TEST(ByteBuffer, MovesItsBytesAndLeavesNoneBehind) {
    ByteBuffer source = ByteBuffer::copy_of("moved bytes");
    const char* bytes = source.data();
    ByteBuffer moved(std::move(source));
    EXPECT_EQ(moved.data(), bytes);  // handed over, not copied
    EXPECT_EQ(moved.view(), "moved bytes");
    EXPECT_TRUE(source.empty());
    EXPECT_EQ(source.data(), nullptr);

    ByteBuffer assigned = ByteBuffer::copy_of("replaced");
    assigned = std::move(moved);
    EXPECT_EQ(assigned.view(), "moved bytes");
    EXPECT_TRUE(moved.empty());

    ByteBuffer emptied = ByteBuffer::copy_of("x");
    emptied.truncate(0);
    emptied.shrink_to_fit();
    EXPECT_EQ(emptied.data(), nullptr);
    EXPECT_EQ(emptied.capacity(), 0u);
}

// Past the first room an inflated stream is a mapping of its own: it keeps
// only the pages its bytes fill, and growing it afterwards keeps its bytes.
TEST(ByteBuffer, LargeInflatedStreamKeepsOnlyItsPages) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::string text;
    for (size_t i = 0; text.size() < (3 << 20) + 123; ++i) text += std::to_string(i * 7919) + ' ';
    auto inflated = filters::flate(test_support::flate_compress(text), 64 << 20);
    ASSERT_TRUE(inflated) << inflated.error().message;
    ASSERT_EQ(inflated->view(), text);
    EXPECT_LT(inflated->capacity() - inflated->size(), page);

    // Within the last page, then past the mapping into room from malloc.
    ByteBuffer grown = std::move(*inflated);
    grown.append("tail");
    EXPECT_EQ(grown.view(), text + "tail");
    const std::string more(2 * page, 'm');
    grown.append(more);
    EXPECT_EQ(grown.view(), text + "tail" + more);
    grown.shrink_to_fit();
    EXPECT_EQ(grown.capacity(), grown.size());
    EXPECT_EQ(grown.view(), text + "tail" + more);
}

// Large streams decoded one after another reuse the mapping the one before
// released: each must come out whole, a shorter one with no byte of the
// longer one before it, and the validation's end leaves none kept.
TEST(ByteBuffer, ReleasedMappingIsReusedAndDropped) {
    drop_kept_mapping();
    std::vector<std::string> texts;
    for (size_t size : {size_t(3) << 20, size_t(400) << 10, size_t(2) << 20}) {
        std::string text;
        for (size_t i = 0; text.size() < size; ++i) text += std::to_string(i * 104729 + size) + ' ';
        texts.push_back(text);
    }
    for (int round = 0; round < 2; ++round) {
        for (const std::string& text : texts) {
            auto inflated = filters::flate(test_support::flate_compress(text), 64 << 20);
            ASSERT_TRUE(inflated) << inflated.error().message;
            EXPECT_EQ(inflated->view(), text);
        }
    }
    // The last one released is kept, and taken once.
    char* kept = take_kept_mapping(1 << 20);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(take_kept_mapping(1 << 20), nullptr);
    kept[(1 << 20) - 1] = 'x';  // the whole length is mapped
    ByteBuffer::adopt_mapped(kept, 0, 1 << 20);  // empty: released at once, and kept again
    drop_kept_mapping();
    EXPECT_EQ(take_kept_mapping(1 << 20), nullptr);

    // A mapping past the bound goes back to the system.
    const size_t past_bound = kKeptMappingMax + (1 << 20);
    void* huge = mmap(nullptr, past_bound, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(huge, MAP_FAILED);
    static_cast<char*>(huge)[past_bound - 1] = 'h';
    ByteBuffer::adopt_mapped(static_cast<char*>(huge), 0, past_bound);
    EXPECT_EQ(take_kept_mapping(1 << 20), nullptr);
}

}  // namespace
}  // namespace tessora::pdf
