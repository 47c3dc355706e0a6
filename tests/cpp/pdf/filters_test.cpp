/*
 * Tests the stream filters and decode_stream by building inputs with local encoders: zlib deflate,
 * the LZW encoder below, and hand-written byte rows. Each input is decoded under a byte limit, and
 * the test checks the output, whether the limit was breached, and how many bytes were decoded
 * before a failure. The Flate tests take zlib's own streaming inflate, run through zlib_outcome,
 * as the expected result for each case. The DecodeStream tests use Fixture to build stream objects
 * in a Document, then check filter chains, stops at image codecs, Crypt, predictors, prefix
 * decoding and indirect filter names.
 */
#include "pdf/filters.h"
#include "pdf/reader.h"

#include "support/pdf_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

namespace tessora::pdf {
namespace {

using test_support::flate_compress;

// Each int is narrowed to char, so tests can spell out zero bytes and values above 127 as plain
// numbers.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(char(v));
    return s;
}

// A plain LZW encoder (8-bit, clear code first, EOD last) for round trips.
std::string lzw_encode(std::string_view data, bool early_change) {
    // Codes 0 to 255 are the single bytes, and 256 and 257 are clear and end-of-data, so new
    // entries start at 258 and codes start 9 bits wide.
    std::map<std::string, int> table;
    for (int i = 0; i < 256; ++i) table[std::string(1, char(i))] = i;
    int next = 258, width = 9;
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    // Codes are packed most significant bit first. At most 7 bits are left over between calls, so
    // a 12-bit code still fits the 32-bit accumulator.
    auto put = [&](int code) {
        buffer = (buffer << width) | uint32_t(code);
        bits += width;
        while (bits >= 8) {
            out.push_back(char((buffer >> (bits - 8)) & 0xFF));
            bits -= 8;
        }
    };
    // The decoder learns each entry one code later than the encoder.
    const int early = early_change ? 1 : 0;
    // The width steps up once the highest code the decoder will know reaches 512, 1024 or 2048.
    // Without early change, adding entry 512 (next becomes 513) gives known 512 and width 10. With
    // early change the switch comes one entry sooner, when next becomes 512.
    auto grow = [&] {
        int known = next - 1 + early;
        if (known >= 2048) width = 12;
        else if (known >= 1024) width = 11;
        else if (known >= 512) width = 10;
    };
    // The stream opens with the clear code.
    put(256);
    std::string w;
    for (char c : data) {
        std::string wc = w + c;
        if (table.count(wc)) {
            w = wc;
            continue;
        }
        // The longest known string w is emitted when w plus c is new. That new string becomes the
        // next entry, and matching restarts from c.
        put(table[w]);
        // Entries stop at 4096, the 12-bit ceiling. No clear code is sent afterwards, so the width
        // stays 12 for the rest of the input.
        if (next < 4096) table[wc] = next++;
        grow();
        w = std::string(1, c);
    }
    // The final string is flushed. next is bumped as if an entry were added, so the end-of-data
    // code goes out at the width the decoder will use after this last code.
    if (!w.empty()) {
        put(table[w]);
        ++next;
        grow();
    }
    put(257);
    // Leftover bits are padded with zeros on the low side to fill the last byte.
    if (bits > 0) out.push_back(char((buffer << (8 - bits)) & 0xFF));
    return out;
}

// Yields 3000 lines of about 24 bytes each, roughly 70 KB. i * 7919 % 1000 varies the numbers
// while keeping the text highly compressible.
std::string sample_text() {
    std::string s;
    for (int i = 0; i < 3000; ++i) s += "line " + std::to_string(i * 7919 % 1000) + " of sample text\n";
    return s;
}

// Only the byte-for-byte zlib comparison further down shows the exact outcome of each case.
TEST(Filters, Flate) {
    const std::string text = sample_text();
    const std::string packed = flate_compress(text);
    EXPECT_EQ(*filters::flate(packed, text.size()), text);
    // Data that ends early yields what was decoded.
    auto partial = filters::flate(packed.substr(0, packed.size() / 2), text.size());
    ASSERT_TRUE(partial);
    EXPECT_GT(partial->size(), 0u);
    EXPECT_EQ(text.substr(0, partial->size()), *partial);
    // Dropping two bytes cuts only into the 4-byte Adler-32 trailer, so the whole text has already
    // been decoded.
    EXPECT_EQ(*filters::flate(packed.substr(0, packed.size() - 2), text.size()), text);  // checksum cut
    auto invalid = filters::flate("not zlib at all", 1000);
    ASSERT_FALSE(invalid);
    EXPECT_FALSE(invalid.error().limit_exceeded());
    // A limit one byte below the output size is a breach, so the limit is inclusive.
    auto limited = filters::flate(packed, text.size() - 1);
    ASSERT_FALSE(limited);
    EXPECT_TRUE(limited.error().limit_exceeded());
}

TEST(Filters, DecompressionBombStopsAtTheLimit) {
    // 64 MiB of zeros deflates to a small input. The limit 1 << 20 is the 1048576 that appears in
    // the message.
    const std::string bomb = flate_compress(std::string(64 << 20, '\0'));
    auto r = filters::flate(bomb, 1 << 20);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().limit_exceeded());
    EXPECT_EQ(r.error().message, "decoded stream data exceeds the limit of 1048576 bytes");
}

// Deflate data that inflates to `text` and then holds a block of the type that
// does not exist, so that decoding fails after every byte of `text`.
std::string flate_failing_after(std::string_view text) {
    // Z_SYNC_FLUSH ends on a byte boundary with no final block and no checksum, so the appended
    // byte is read as the header of a new block.
    z_stream zs{};
    EXPECT_EQ(deflateInit(&zs, 9), Z_OK);
    // deflateBound plus slack leaves room for a single deflate call to write everything.
    std::string out(deflateBound(&zs, uLong(text.size())) + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = uInt(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&zs, Z_SYNC_FLUSH), Z_OK);
    out.resize(out.size() - zs.avail_out);
    deflateEnd(&zs);
    return out + "\xff";
}

// What zlib's streaming decoder makes of `packed` under `limit`, in one call
// with all the input and room for limit + 1 bytes: the bytes of a finished
// or cut-short stream, the first limit + 1 bytes of one that passes the
// limit, or the count decoded before invalid data.
struct ZlibOutcome {
    enum class Kind { Bytes, LimitExceeded, Failed } kind;
    std::string bytes;
    size_t decoded_before_failure = 0;
};

// The output room is limit + 1, so passing the limit shows up as an output longer than limit.
ZlibOutcome zlib_outcome(std::string_view packed, size_t limit) {
    z_stream zs{};
    EXPECT_EQ(inflateInit(&zs), Z_OK);
    std::string out(limit + 1, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    zs.avail_in = uInt(packed.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int status = inflate(&zs, Z_NO_FLUSH);
    out.resize(out.size() - zs.avail_out);
    inflateEnd(&zs);
    // A breach is checked before the status, so a stream that passes the limit and then turns
    // invalid counts as LimitExceeded.
    if (out.size() > limit) return {ZlibOutcome::Kind::LimitExceeded, out};
    // Z_OK and Z_BUF_ERROR here mean the input ran out before the stream ended. Cut data therefore
    // yields its bytes, as Z_STREAM_END does.
    if (status == Z_STREAM_END || status == Z_OK || status == Z_BUF_ERROR) return {ZlibOutcome::Kind::Bytes, out};
    // Any other status, such as a wrong checksum or a damaged block, is a failure and carries the
    // count zlib produced before it.
    return {ZlibOutcome::Kind::Failed, {}, out.size()};
}

// Whole streams inflate in one call; everything else must come out exactly
// as zlib decodes it: data cut inside a block or inside the checksum, a wrong
// checksum, damaged blocks, a bomb passing the limit, junk after the stream.
TEST(Filters, FlateGivesZlibsOutcomeForEveryStream) {
    const std::string text = sample_text();
    const std::string packed = flate_compress(text);
    // 8 MiB of one letter makes a bomb that fits the 8 << 20 limits below exactly and breaches the
    // limits one byte short or 1 << 20.
    const std::string bomb = flate_compress(std::string(8 << 20, 'z'));
    std::string wrong_checksum = packed;
    // Flipping the low bit of the last byte corrupts the Adler-32 trailer only.
    wrong_checksum.back() = char(wrong_checksum.back() ^ 1);
    std::string damaged = packed;
    // XOR with 0x55 damages compressed data in the middle of the stream.
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    struct Case {
        std::string name;
        std::string packed;
        size_t limit;
    };
    std::vector<Case> cases = {
        {"whole", packed, text.size()},
        {"whole, room to spare", packed, 4 * text.size()},
        {"whole, one byte over the limit", packed, text.size() - 1},
        {"checksum missing", packed.substr(0, packed.size() - 4), text.size()},
        {"checksum cut", packed.substr(0, packed.size() - 1), text.size()},
        {"wrong checksum", wrong_checksum, text.size()},
        {"damaged block", damaged, text.size()},
        {"junk after the stream", packed + "junk", text.size()},
        {"bomb past the limit", bomb, 1 << 20},
        {"bomb cut, past the limit", bomb.substr(0, bomb.size() / 2), 1 << 20},
        {"bomb within the limit", bomb, 8 << 20},
        {"bomb cut, within the limit", bomb.substr(0, bomb.size() / 2), 8 << 20},
        {"bomb one byte over the limit", bomb, (8 << 20) - 1},
        {"fails after its output", flate_failing_after(text), text.size()},
        {"not zlib", "not zlib at all", 1000},
        {"header only", packed.substr(0, 2), 1000},
        {"empty", "", 1000},
    };
    // The step is 1 + cut / 16, so cuts run 3, 4, ... 16, then 18, 20 and so on. They are dense
    // near the header and sparse later, which keeps the case count small.
    for (size_t cut = 3; cut < packed.size(); cut += 1 + cut / 16)
        cases.push_back({"cut at " + std::to_string(cut), packed.substr(0, cut), text.size()});
    // Outputs larger than the first room: libdeflate's second,
    // larger call fails too, and zlib's partial output, breach and count
    // must still be exactly its own.
    std::string long_text;
    // Twenty copies, each prefixed by its index, make about 1.4 MB, well past the first output
    // room.
    for (int copy = 0; copy < 20; ++copy) long_text += std::to_string(copy) + sample_text();
    const std::string long_packed = flate_compress(long_text);
    const std::string long_failing = flate_failing_after(long_text);
    for (size_t quarter = 1; quarter < 4; ++quarter) {
        const std::string cut = long_packed.substr(0, long_packed.size() * quarter / 4);
        cases.push_back({"long, cut at quarter " + std::to_string(quarter), cut, long_text.size()});
        // A third of the output as the limit means the early quarter cuts stay within it and the
        // later ones breach it. zlib_outcome decides which applies in each case.
        cases.push_back({"long, cut at quarter " + std::to_string(quarter) + ", past the limit", cut,
                         long_text.size() / 3});
    }
    cases.push_back({"long, checksum missing", long_packed.substr(0, long_packed.size() - 4), long_text.size()});
    cases.push_back({"long, fails after its output", long_failing, long_text.size()});
    // One byte short on a failing stream: every byte of the text is produced first, so the breach
    // is met before the invalid block.
    cases.push_back({"long, fails after its output, limit one byte short", long_failing, long_text.size() - 1});
    cases.push_back({"long, fails after its output, past the limit", long_failing, long_text.size() / 2});
    cases.push_back({"long, one byte over the limit", long_packed, long_text.size() - 1});
    // Compressed bytes that promise a large output go straight to a mapping,
    // and must come out the same when the promise does not hold.
    for (size_t size : {size_t(40'000), size_t(300'000)}) {
        std::string noise(size, '\0');
        // A linear congruential generator, keeping the top byte of each state, gives bytes deflate
        // cannot shrink. The compressed size then stays near the output size.
        uint32_t state = 12345;
        for (char& byte : noise) {
            state = state * 1664525u + 1013904223u;
            byte = char(state >> 24);
        }
        const std::string noise_packed = flate_compress(noise);
        const std::string name = "incompressible " + std::to_string(size);
        cases.push_back({name, noise_packed, size});
        cases.push_back({name + ", one byte over the limit", noise_packed, size - 1});
        cases.push_back({name + ", cut in half", noise_packed.substr(0, noise_packed.size() / 2), size});
        cases.push_back({name + ", checksum missing", noise_packed.substr(0, noise_packed.size() - 4), size});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // zlib's outcome decides which branch the filter's result must match.
        const ZlibOutcome expected = zlib_outcome(c.packed, c.limit);
        const auto got = filters::flate(c.packed, c.limit);
        switch (expected.kind) {
            case ZlibOutcome::Kind::Bytes:
                ASSERT_TRUE(got) << got.error().message;
                EXPECT_EQ(*got, expected.bytes);
                // Decoded streams are kept while a document is read: not in
                // grown room (a mapping keeps the pages its bytes fill).
                EXPECT_LE(got->capacity(), std::max<size_t>({got->size() + 64, 15 + 64, (got->size() + 4095) / 4096 * 4096}));
                break;
            case ZlibOutcome::Kind::LimitExceeded:
                ASSERT_FALSE(got);
                EXPECT_TRUE(got.error().limit_exceeded());
                // On a breach the partial output must be exactly zlib's first limit + 1 bytes.
                EXPECT_EQ(got.error().partial, expected.bytes);
                break;
            case ZlibOutcome::Kind::Failed:
                ASSERT_FALSE(got);
                EXPECT_FALSE(got.error().limit_exceeded());
                EXPECT_EQ(got.error().message, "FlateDecode: invalid compressed data");
                // The failure count must equal what zlib produced before the invalid data.
                EXPECT_EQ(got.error().decoded_before_failure, expected.decoded_before_failure);
                break;
        }
    }
}

TEST(Filters, Lzw) {
    // The example of the PDF reference.
    EXPECT_EQ(*filters::lzw(bytes({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01}), 100, true), "-----A---B");
    const std::string text = sample_text();
    for (bool early : {true, false}) {
        auto r = filters::lzw(lzw_encode(text, early), text.size(), early);
        ASSERT_TRUE(r) << early;
        EXPECT_EQ(*r, text) << early;
        // The same stream under a limit of 100 must breach the limit, for both settings.
        auto limited = filters::lzw(lzw_encode(text, early), 100, early);
        ASSERT_FALSE(limited);
        EXPECT_TRUE(limited.error().limit_exceeded());
    }
    // The wrong early-change setting garbles long inputs.
    auto wrong = filters::lzw(lzw_encode(text, true), text.size() * 2, false);
    EXPECT_TRUE(!wrong || *wrong != text);
    // The first 9-bit code read is 511, which no fresh table holds.
    auto invalid = filters::lzw(bytes({0xFF, 0xFF, 0xFF}), 100, true);
    ASSERT_FALSE(invalid);
    EXPECT_FALSE(invalid.error().limit_exceeded());
}

TEST(Filters, AsciiAndRunLength) {
    EXPECT_EQ(*filters::ascii85("87cURD_*#-6q/;CDfTZ)+T~>", 100), "Hello, PDF world!");
    // "z" stands for four zero bytes, and whitespace and newlines inside groups are skipped.
    EXPECT_EQ(*filters::ascii85("z 87cUR\nD]~>", 100), std::string(4, '\0') + "Hello");
    // "{" is outside the base-85 alphabet.
    EXPECT_FALSE(filters::ascii85("87cURD_*#-6q/;CDfTZ)+T{~>", 100));
    EXPECT_FALSE(filters::ascii85("s8W-\"~>", 100));  // group past 2^32 - 1
    EXPECT_FALSE(filters::ascii85("87cUR!~>", 100));  // one-character final group
    // An odd final digit is padded with 0, so "2>" yields 0x20, a space.
    EXPECT_EQ(*filters::ascii_hex("48 65 6c6C6f 2>", 100), "Hello ");
    EXPECT_FALSE(filters::ascii_hex("4G>", 100));
    // Two decoded bytes pass a limit of 1.
    EXPECT_TRUE(filters::ascii_hex("4142>", 1).error().limit_exceeded());
    // Length 2 copies the next 3 bytes literally, 254 repeats "z" 257 - 254 = 3 times, and 128
    // ends the data.
    EXPECT_EQ(*filters::run_length(bytes({2, 'a', 'b', 'c', 254, 'z', 128, 'q'}), 100), "abczzz");
    // 129 repeats "z" 128 times, past the limit of 100.
    EXPECT_TRUE(filters::run_length(bytes({129, 'z'}), 100).error().limit_exceeded());
}

// A caller may set any limit; the largest one must decode like a generous one.
TEST(Filters, LargestLimitDecodes) {
    // SIZE_MAX is the largest limit a caller can set.
    constexpr size_t kLargest = std::numeric_limits<size_t>::max();
    const std::string text = sample_text();
    EXPECT_EQ(*filters::flate(flate_compress(text), kLargest), text);
    // A cut stream under the largest limit must give the same prefix as under the text's own size.
    EXPECT_EQ(*filters::flate(flate_compress(text).substr(0, 40), kLargest), *filters::flate(flate_compress(text).substr(0, 40), text.size()));
    EXPECT_EQ(*filters::lzw(lzw_encode(text, true), kLargest, true), text);
    EXPECT_EQ(*filters::ascii85("87cURD_*#-6q/;CDfTZ)+T~>", kLargest), "Hello, PDF world!");
    EXPECT_EQ(*filters::ascii_hex("414243>", kLargest), "ABC");
    EXPECT_EQ(*filters::run_length(bytes({2, 'a', 'b', 'c', 254, 'z', 128}), kLargest), "abczzz");
    // PNG Up on a first row adds a zero previous row, so 1 2 3 comes out unchanged.
    EXPECT_EQ(*filters::unpredict(ByteBuffer::copy_of(bytes({2, 1, 2, 3})), {12, 1, 8, 3}, kLargest), bytes({1, 2, 3}));
}

TEST(Filters, Predictors) {
    // The values are read in order as predictor 12 (PNG), one colour, 8 bits and 3 columns, as the
    // TIFF cases below bear out.
    filters::PredictorParameters png{12, 1, 8, 3};
    // One row per PNG filter type: Sub, Up, Average, Paeth, None.
    const std::string encoded = bytes({1, 10, 10, 10, 2, 1, 2, 3, 3, 195, 245, 240, 4, 57, 1, 1, 0, 9, 9, 9});
    // Traced rows: Sub 10 20 30, Up 11 22 33, Average 195 + 5 = 200 then (245 + 111) mod 256 =
    // 100, Paeth 57 + 200 = 257 gives 1, and None 9 9 9.
    EXPECT_EQ(*filters::unpredict(ByteBuffer::copy_of(encoded), png, 100), bytes({10, 20, 30, 11, 22, 33, 200, 100, 50, 1, 2, 3, 9, 9, 9}));
    EXPECT_FALSE(filters::unpredict(ByteBuffer::copy_of(bytes({7, 1, 2, 3})), png, 100));  // unknown row filter
    // 3 bits per sample, 0 columns and 99 colours are each refused.
    EXPECT_FALSE(filters::unpredict(ByteBuffer::copy_of("x"), {12, 1, 3, 3}, 100));
    EXPECT_FALSE(filters::unpredict(ByteBuffer::copy_of("x"), {12, 1, 8, 0}, 100));
    EXPECT_FALSE(filters::unpredict(ByteBuffer::copy_of("x"), {12, 99, 8, 1}, 100));

    // TIFF predictor 2 adds the pixel to its left, restarting on each row: 5 5 5 becomes 5 10 15.
    EXPECT_EQ(*filters::unpredict(ByteBuffer::copy_of(bytes({1, 1, 1, 5, 5, 5})), {2, 1, 8, 3}, 100), bytes({1, 2, 3, 5, 10, 15}));
    // With three colours each sample adds the same colour of the previous pixel: 4 + 1, 5 + 2, 6 +
    // 3.
    EXPECT_EQ(*filters::unpredict(ByteBuffer::copy_of(bytes({1, 2, 3, 4, 5, 6})), {2, 3, 8, 2}, 100), bytes({1, 2, 3, 5, 7, 9}));
    // 16-bit samples add as big-endian words: 0x0002 + 0x01FF = 0x0201.
    EXPECT_EQ(*filters::unpredict(ByteBuffer::copy_of(bytes({0x01, 0xFF, 0x00, 0x02})), {2, 1, 16, 2}, 100), bytes({0x01, 0xFF, 0x02, 0x01}));
    // Four-bit samples: 1 1 1 1 -> 1 2 3 4.
    EXPECT_EQ(*filters::unpredict(ByteBuffer::copy_of(bytes({0x11, 0x11})), {2, 1, 4, 4}, 100), bytes({0x12, 0x34}));
}

// Every stream a test makes lives in one Document, with its dictionary built from the given
// entries and its data passed through store_bytes.
struct Fixture {
    Document doc;
    const Stream* make(std::initializer_list<DictionaryEntry> entries, std::string_view data) {
        return doc.stream(doc.make_dictionary(std::span<const DictionaryEntry>(entries.begin(), entries.size())),
                          doc.store_bytes(data))
            .stream;
    }
};

TEST(DecodeStream, Chains) {
    Fixture f;
    const std::string text = "q 1 0 0 1 0 0 cm Q";
    std::string hex;
    // The deflated text is written as uppercase hex digits and closed with ">", the end marker
    // ASCIIHexDecode expects.
    for (unsigned char c : flate_compress(text)) {
        static const char* digits = "0123456789ABCDEF";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    hex += ">";
    Document& d = f.doc;
    // Filters apply in array order: hex first, then Flate on its output.
    auto chain = f.make({{"Filter", d.array({d.name("ASCIIHexDecode"), d.name("FlateDecode")})}}, hex);
    EXPECT_EQ(*decode_stream(d, *chain, 1000), text);

    // Stops before an image codec and returns the bytes that enter it.
    auto image = f.make({{"Filter", d.array({d.name("FlateDecode"), d.name("DCTDecode")})}}, flate_compress("JPEGDATA"));
    EXPECT_EQ(*decode_stream(d, *image, 1000), "JPEGDATA");
    auto bare = f.make({{"Filter", d.name("JPXDecode")}}, "raw");
    EXPECT_EQ(*decode_stream(d, *bare, 1000), "raw");

    auto unknown = decode_stream(d, *f.make({{"Filter", d.name("NoSuchDecode")}}, "x"), 1000);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "unsupported filter /NoSuchDecode");
    EXPECT_FALSE(unknown.error().limit_exceeded());

    // Crypt with the Identity name passes bytes through, while StdCF is refused.
    auto identity = f.make({{"Filter", d.name("Crypt")}, {"DecodeParms", d.dictionary({{"Name", d.name("Identity")}})}}, "abc");
    EXPECT_EQ(*decode_stream(d, *identity, 1000), "abc");
    auto other_crypt = f.make({{"Filter", d.name("Crypt")}, {"DecodeParms", d.dictionary({{"Name", d.name("StdCF")}})}}, "abc");
    EXPECT_FALSE(decode_stream(d, *other_crypt, 1000));

    // Stored data past the limit, without filters, is a limit breach too.
    auto plain = decode_stream(d, *f.make({}, "abcdef"), 5);
    ASSERT_FALSE(plain);
    EXPECT_TRUE(plain.error().limit_exceeded());

    // Predictor parameters per filter, in a parallel array.
    auto predicted = f.make({{"Filter", d.array({d.name("FlateDecode")})},
                             {"DecodeParms", d.array({d.dictionary({{"Predictor", Object::make_integer(2)},
                                                                    {"Columns", Object::make_integer(3)}})})}},
                            flate_compress(bytes({1, 1, 1})));
    EXPECT_EQ(*decode_stream(d, *predicted, 1000), bytes({1, 2, 3}));
}

TEST(DecodeStream, AFailureCarriesTheBytesDecodedBeforeIt) {
    Fixture f;
    Document& d = f.doc;
    const std::string text(100000, 'x');
    const std::string packed = flate_failing_after(text);
    auto alone = filters::flate(packed, 1 << 20);
    ASSERT_FALSE(alone);
    EXPECT_FALSE(alone.error().limit_exceeded());
    // All 100,000 bytes came out before the bad block.
    EXPECT_EQ(alone.error().decoded_before_failure, text.size());

    // In a chain, what the earlier filters produced counts as well.
    std::string hex;
    for (unsigned char c : packed) {
        static const char* digits = "0123456789ABCDEF";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    auto chain = decode_stream(d, *f.make({{"Filter", d.array({d.name("ASCIIHexDecode"), d.name("FlateDecode")})}}, hex),
                               1 << 20);
    ASSERT_FALSE(chain);
    // The count adds the hex filter's whole output, packed.size(), to the bytes Flate produced
    // before failing.
    EXPECT_EQ(chain.error().decoded_before_failure, packed.size() + text.size());

    auto unknown = decode_stream(d, *f.make({{"Filter", d.name("NoSuchDecode")}}, "x"), 1000);
    ASSERT_FALSE(unknown);
    // An unknown filter fails before anything is decoded.
    EXPECT_EQ(unknown.error().decoded_before_failure, 0u);
}

TEST(DecodeStream, PrefixStopsEachFilterAtTheLimitAndHandsOnWhatItHas) {
    Fixture f;
    Document& d = f.doc;
    // large opens with a 9-byte header and runs to about 140 KB.
    const std::string large = "%PDF-1.7\n" + sample_text() + sample_text();
    std::string hex_of_flate;
    for (unsigned char c : flate_compress(large)) {
        static const char* digits = "0123456789ABCDEF";
        hex_of_flate += digits[c >> 4];
        hex_of_flate += digits[c & 15];
    }
    struct Case {
        const char* name;
        const Stream* stream;
        std::string whole;
    };
    const Case cases[] = {
        // A filter past the limit hands on its first bytes.
        {"flate", f.make({{"Filter", d.name("FlateDecode")}}, flate_compress(large)), large},
        {"lzw", f.make({{"Filter", d.name("LZWDecode")}}, lzw_encode(large, true)), large},
        // The filter after it reads only those bytes.
        {"hex then flate", f.make({{"Filter", d.array({d.name("ASCIIHexDecode"), d.name("FlateDecode")})}}, hex_of_flate),
         large},
        {"stored", f.make({}, large), large},
        {"within the limit", f.make({{"Filter", d.name("FlateDecode")}}, flate_compress("%PDF-1.4")), "%PDF-1.4"},
    };
    for (const Case& c : cases) {
        // Each filter stops at a limit of 100 and hands on what it has instead of failing.
        auto prefix = decode_stream_prefix(d, *c.stream, 100);
        ASSERT_TRUE(prefix) << c.name << ": " << prefix.error().message;
        if (c.whole.size() <= 100) {
            EXPECT_EQ(*prefix, c.whole) << c.name;
            continue;
        }
        // A later filter reading a cut input gives fewer bytes, still the header.
        EXPECT_GE(prefix->size(), 20u) << c.name;
        // Up to 101 bytes are allowed, since a filter may stop one byte past the limit.
        EXPECT_LE(prefix->size(), 101u) << c.name;
        EXPECT_TRUE(c.whole.starts_with(prefix->view())) << c.name;
    }
    // An unknown filter still fails under prefix decoding.
    EXPECT_FALSE(decode_stream_prefix(d, *f.make({{"Filter", d.name("NoSuchDecode")}}, "x"), 100));
}

TEST(DecodeStream, IndirectFilterNamesResolveInTheDocument) {
    Document d;
    // Object 6 is an array referring to object 5, the name. Object 7 refers to itself, so
    // resolving it must fail rather than loop.
    d.set_object({5, 0}, d.name("FlateDecode"));
    d.set_object({6, 0}, d.array({Object::make_reference({5, 0})}));
    d.set_object({7, 0}, Object::make_reference({7, 0}));  // refers to itself
    // The table is finished before any stream resolves references through it.
    d.finish_table();
    auto s = d.stream(d.make_dictionary(std::vector<DictionaryEntry>{{"Filter", Object::make_reference({6, 0})}}),
                      d.store_bytes(flate_compress("abc")));
    EXPECT_EQ(*decode_stream(d, *s.stream, 100), "abc");
    auto loop = d.stream(d.make_dictionary(std::vector<DictionaryEntry>{{"Filter", Object::make_reference({7, 0})}}), "abc");
    EXPECT_FALSE(decode_stream(d, *loop.stream, 100));
}

}  // namespace
}  // namespace tessora::pdf
