#include "fontfile/type1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tessora::fontfile {
namespace {

// ---- Byte builders ------------------------------------------------------------------

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// The format's encryption, written independently of the reader's decryption.
std::string encrypt(std::string_view plain, uint16_t key) {
    std::string out;
    uint32_t r = key;
    for (char p : plain) {
        const uint8_t c = static_cast<uint8_t>(p) ^ static_cast<uint8_t>(r >> 8);
        out.push_back(static_cast<char>(c));
        r = ((c + r) * 52845 + 22719) & 0xFFFF;
    }
    return out;
}

std::string to_hex(std::string_view data, size_t line = 64) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < data.size(); ++i) {
        if (i > 0 && i % (line / 2) == 0) out += "\r\n";
        out.push_back(digits[static_cast<uint8_t>(data[i]) >> 4]);
        out.push_back(digits[static_cast<uint8_t>(data[i]) & 0xF]);
    }
    return out;
}

// One /CharStrings entry: the charstring encrypted with four leading bytes, then
// `stored_tail` as it stands, inside the entry's count.
std::string charstring_entry(const std::string& name, const std::string& code, const std::string& start = "RD",
                             const std::string& stored_tail = "") {
    const std::string cipher = encrypt("\x01\x02\x03\x04" + code, kType1CharstringKey) + stored_tail;
    return "/" + name + " " + std::to_string(cipher.size()) + " " + start + " " + cipher + " ND\n";
}

const std::string kClearText =
    "%!PS-AdobeFont-1.0: Test 001\n"
    "/FontName /Test def\n"
    "/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for % comment dup 70 /F put\n"
    "dup 65 /A put dup 66 /B put readonly def\n"
    "currentdict end\ncurrentfile eexec\n";

std::string private_text(const std::string& entries) {
    return "dup /Private 8 dict dup begin /RD {string currentfile exch readstring pop} executeonly def\n"
           "/lenIV 4 def\n2 index /CharStrings 3 dict dup begin\n" +
           entries + "end\nend\nmark currentfile closefile\n";
}

std::string encrypted(const std::string& entries) {
    return encrypt("abcd" + private_text(entries), kType1EexecKey);
}

const std::string kGlyphs = charstring_entry(".notdef", bytes({139, 239, 13, 14})) +  // 0 100 hsbw
                            charstring_entry("A", bytes({139, 139, 247, 0, 139, 12, 7, 14})) +  // sbw width 108
                            charstring_entry("B", bytes({139, 251, 10, 13, 14}));  // hsbw -118

std::string pfa(const std::string& entries = kGlyphs) {
    return kClearText + to_hex(encrypted(entries)) + "\n0000\ncleartomark\n";
}

std::string segment(int type, const std::string& data) {
    const auto n = static_cast<uint32_t>(data.size());
    return bytes({0x80, type, int(n & 0xFF), int(n >> 8 & 0xFF), int(n >> 16 & 0xFF), int(n >> 24)}) + data;
}

std::string pfb(const std::string& entries = kGlyphs) {
    return segment(1, kClearText) + segment(2, encrypted(entries)) + segment(1, "0000\ncleartomark\n") +
           bytes({0x80, 3});
}

// ---- Readers ------------------------------------------------------------------------

TEST(Type1Pfb, SegmentsAreJoinedUntilTheEndOrTheFirstBrokenHeader) {
    struct Case {
        std::string in;
        std::string payload;
    };
    const Case cases[] = {
        {segment(1, "ab") + segment(2, "\x01\x02") + segment(1, "cd") + bytes({0x80, 3}) + "junk", "ab\x01\x02" "cd"},
        {segment(1, "ab") + bytes({0x80, 2, 9, 0, 0, 0}) + "xy", "ab"},           // second runs past the end
        {segment(1, "ab") + bytes({0x80, 2, 0xFF, 0xFF, 0xFF, 0xFF}) + "xy", "ab"},  // and with the largest length
        {segment(1, "ab") + "X" + segment(1, "cd"), "ab"},                            // no marker
        {segment(1, "ab") + bytes({0x80, 1, 0}), "ab"},                               // header cut short
        {segment(1, "ab") + segment(7, "cd"), "abcd"},                                // any other type is data
        {bytes({0x80, 1, 5, 0, 0, 0}) + "ab", ""},                                    // first cut short
        {"%!PS-AdobeFont", "%!PS-AdobeFont"},
        {bytes({0x80}), bytes({0x80})},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(type1_pfb_payload(c.in), c.payload) << testing::PrintToString(c.in);
}

TEST(Type1Eexec, HexadecimalOrBinaryByTheFirstFourBytes) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"  0123456789ab", bytes({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB})},
        {"\r\n01 2\r\n3AbcD", bytes({0x01, 0x23, 0xAB, 0xCD})},
        {"0123f", bytes({0x01, 0x23})},        // odd final digit dropped
        {"0123 zz 45", bytes({0x01, 0x23})},   // up to the first other byte
        {"ab", bytes({0xAB})},                 // fewer than four, all hexadecimal
        {"012\xC3" "45", "012\xC3" "45"},       // a byte above 0x7F: binary
        {"  \x01\x02\x03\x04", "\x01\x02\x03\x04"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(type1_eexec_ciphertext(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(Type1Decrypt, InvertsTheEncryptionAndDropsLeadingBytes) {
    const std::string plain = "leading bytes then /CharStrings";
    EXPECT_EQ(type1_decrypt(encrypt("1234" + plain, kType1EexecKey), kType1EexecKey, 4), plain);
    EXPECT_EQ(type1_decrypt(encrypt(plain, kType1CharstringKey), kType1CharstringKey, 0), plain);
    EXPECT_EQ(type1_decrypt("abcd", kType1EexecKey, 4), "");
    EXPECT_EQ(type1_decrypt("ab", kType1EexecKey, 4294967295u), "");
}

TEST(Type1Decrypt, EveryLengthKeyAndDropMatchesTheByteByByteRecurrence) {
    // The reader decrypts blocks of bytes at once: every length around and
    // across the block sizes, with the key carried from block to block, must
    // give the bytes of the plain recurrence.
    auto one_byte_at_a_time = [](std::string_view cipher, uint16_t key, size_t drop) {
        std::string plain;
        uint32_t r = key;
        for (size_t i = 0; i < cipher.size(); ++i) {
            const auto c = static_cast<uint8_t>(cipher[i]);
            if (i >= drop) plain.push_back(static_cast<char>(c ^ (r >> 8)));
            r = ((c + r) * 52845 + 22719) & 0xFFFF;
        }
        return plain;
    };
    std::mt19937 random(74);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 100; ++n) lengths.push_back(n);
    for (size_t n : {255u, 256u, 257u, 1000u, 4099u, 65536u + 3u}) lengths.push_back(n);
    for (size_t length : lengths) {
        std::string cipher(length, '\0');
        for (char& c : cipher) c = static_cast<char>(random() & 0xFF);
        for (size_t drop : {size_t{0}, size_t{1}, size_t{4}, size_t{15}, size_t{16}, size_t{17}, random() % 40}) {
            for (uint16_t key : {kType1EexecKey, kType1CharstringKey, static_cast<uint16_t>(random()), uint16_t{0},
                                 uint16_t{0xFFFF}}) {
                ASSERT_EQ(type1_decrypt(cipher, key, drop), one_byte_at_a_time(cipher, key, drop))
                    << "length " << length << " drop " << drop << " key " << key;
            }
        }
    }
}

TEST(Type1CharNames, EntriesWithACountAndAnyReadingToken) {
    // -| and RD alike; a "/" inside charstring data starts no entry; a name runs to
    // white space or a delimiter, an underscore included. Names without a count
    // (a sign, a procedure) are passed over and the walk goes on.
    const std::string entries = charstring_entry("A", bytes({139, 239, 13})) +
                                "/B -12 RD xxxx\n/C { pop } ND\n" +
                                charstring_entry("D", bytes({139, 239, 13}), "-|") +
                                "/E\n  7\tRD abcdefg\n/F 12 ND /X 1 RD x/Y\n/ 3 RD\n/G\xFF 1 RD x\n" +
                                "/a_b 4 RD /Z 1\n/H[1 RD x\n";  // a delimiter ends H, and no count follows
    const std::set<std::string> expected{"A", "D", "E", "F", "G\xFF", "a_b"};
    EXPECT_EQ(type1_program_glyphs(pfa(entries)).names, expected);
    EXPECT_EQ(type1_program_glyphs(pfb(entries)).names, expected);
    EXPECT_EQ(type1_program_glyphs(pfa()).names, (std::set<std::string>{".notdef", "A", "B"}));

    // The /CharStrings key's own count sizes the dictionary and skips nothing.
    EXPECT_EQ(type1_program_glyphs(kClearText + to_hex(encrypt("abcd/CharStrings 900 dict begin /A 1 RD x",
                                                               kType1EexecKey)))
                  .names,
              std::set<std::string>{"A"});
    // A count past the end of the text ends the walk without that name.
    EXPECT_EQ(type1_program_glyphs(pfa("/A 1 RD x\n/B 9999 RD x\n/C 1 RD x\n")).names, std::set<std::string>{"A"});
    // So does the dictionary's "end": what follows may be the decrypted
    // trailer's random bytes. "end" within a word or a name ends nothing.
    EXPECT_EQ(type1_program_glyphs(pfa("/end 1 RD x appendix/A 1 RD x\nend end\n/\xA6\x1A 2 \x87N xx"
                                       "/B 1 RD x"))
                  .names,
              (std::set<std::string>{"A", "end"}));

    // Without "eexec", or without /CharStrings, there are no names.
    EXPECT_TRUE(type1_program_glyphs(kClearText.substr(0, kClearText.find("eexec"))).names.empty());
    EXPECT_TRUE(type1_program_glyphs(kClearText + to_hex(encrypt("abcd/A 1 RD x", kType1EexecKey))).names.empty());
    EXPECT_TRUE(type1_program_glyphs("eex").names.empty());
}

TEST(Type1Encoding, DupPutEntriesOfTheClearText) {
    struct Case {
        std::string clear;
        std::map<uint8_t, std::string> entries;
        bool standard;
    };
    const Case cases[] = {
        {"/Encoding StandardEncoding def", {}, true},
        {"/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for dup 65 /A put dup 300 /B put readonly def",
         {{65, "A"}}, false},
        {"/FontName /X def", {}, false},
        {"/Encoding 256 array\ndup +66 /B put dup 66 /C put\ndup 67 / put dup -1 /D put dup 1x /E put dup + /F put\n"
         "% dup 68 /G put\ndup 69 /H % put\nput dup 70 /I\xFF put def dup 71 /J put",
         {{66, "C"}, {69, "H"}, {70, "I\xFF"}}, false},  // the comment ends at the line break
        {"/Encoding 256 array dup 0065 /A put dup 0256 /B put def", {{65, "A"}}, false},
        {"/Encoding 256 array dup 9 dup 10 /T put put", {{10, "T"}}, false},  // overlapping windows
        // Delimiters end tokens, and a string is one token.
        {"/Encoding 256 array 0 1 255{1 index exch/.notdef put}for\ndup 32/space put dup 65/A put}readonly def",
         {{32, "space"}, {65, "A"}}, false},
        {"/Notice (a /Encoding in a (nested) string) def /Encoding 256 array dup 66 /B put def", {{66, "B"}}, false},
    };
    for (const Case& c : cases) {
        for (const std::string& program : {c.clear + "\ncurrentfile eexec\n" + to_hex(encrypted(kGlyphs)),
                                           segment(1, c.clear + "\neexec") + segment(2, "/Encoding dup 1 /Z put")}) {
            const Type1ProgramEncoding encoding = type1_program_encoding(program);
            EXPECT_EQ(encoding.entries, c.entries) << c.clear;
            EXPECT_EQ(encoding.uses_standard_encoding, c.standard) << c.clear;
        }
    }
    EXPECT_EQ(type1_program_encoding(pfa()).entries, (std::map<uint8_t, std::string>{{65, "A"}, {66, "B"}}));
}

TEST(Type1CharSet, NamesAfterEachSlash) {
    using Names = std::set<std::string_view>;
    EXPECT_EQ(type1_charset_names("/A/B /C"), (Names{"A", "B", "C"}));
    EXPECT_EQ(type1_charset_names("/A B"), (Names{"A"}));
    EXPECT_EQ(type1_charset_names("x/A/ /B#20c/A"), (Names{"A", "B#20c"}));
    EXPECT_EQ(type1_charset_names("/A/\xFF/\xFE"), (Names{"A", "\xFE", "\xFF"}));
    EXPECT_EQ(type1_charset_names("A B"), Names{});
    EXPECT_EQ(type1_charset_names(""), Names{});
}

TEST(Type1CharSet, ASubsetCharSetThatOmitsAProgramGlyphIsToldApart) {
    // The names the subset check compares: the program's (less .notdef) and the CharSet's.
    std::set<std::string> program = type1_program_glyphs(pfb()).names;
    program.erase(".notdef");
    auto as_strings = [](const std::set<std::string_view>& names) {
        return std::set<std::string>(names.begin(), names.end());
    };
    EXPECT_EQ(as_strings(type1_charset_names("/A/B")), program);
    EXPECT_NE(as_strings(type1_charset_names("/A")), program);
    EXPECT_NE(as_strings(type1_charset_names("/A/B/C")), program);
}

TEST(Type1Widths, HsbwOrSbwAtTheStartOfEachCharstring) {
    EXPECT_EQ(type1_program_glyphs(pfa()).widths,
              (std::map<std::string, double>{{".notdef", 100}, {"A", 108}, {"B", -118}}));
    EXPECT_EQ(type1_program_glyphs(pfb()).widths, type1_program_glyphs(pfa()).widths);

    // lenIV 0 keeps every decrypted byte; the five-byte number form; a later entry wins.
    std::string lenient = "/lenIV 0 def /CharStrings 2 dict begin\n";
    for (auto [name, code] : {std::pair{"A", bytes({139, 255, 0, 0, 1, 0, 13})}, std::pair{"A", bytes({139, 240, 13})},
                              std::pair{"B", bytes({139, 13})}, std::pair{"C", bytes({139, 139, 12, 6})}}) {
        const std::string cipher = encrypt(code, kType1CharstringKey);
        lenient += std::string("/") + name + " " + std::to_string(cipher.size()) + " RD " + cipher + " ND\n";
    }
    EXPECT_EQ(type1_program_glyphs(kClearText + to_hex(encrypt("abcd" + lenient, kType1EexecKey))).widths,
              (std::map<std::string, double>{{"A", 101}}));

    // Operands computed with div before hsbw or sbw: a fractional side bearing (as the
    // Computer Modern fonts write them) keeps the integer width; a width written as a
    // quotient is that quotient; a division by zero or a full operand stack gives none.
    std::string divided = "/lenIV 0 def /CharStrings 4 dict begin\n";
    for (auto [name, code] :
         {std::pair{"bearing", bytes({255, 0, 0, 82, 102, 239, 12, 12, 248, 167, 13})},  // 21094 100 div 531 hsbw
          std::pair{"width", bytes({139, 255, 0, 0, 20, 193, 149, 12, 12, 13})},          // 0 5313 10 div hsbw
          std::pair{"sbw", bytes({139, 139, 255, 0, 0, 20, 193, 149, 12, 12, 139, 12, 7})},
          std::pair{"zero", bytes({139, 239, 139, 12, 12, 13})}}) {
        const std::string cipher = encrypt(code, kType1CharstringKey);
        divided += std::string("/") + name + " " + std::to_string(cipher.size()) + " RD " + cipher + " ND\n";
    }
    const auto divided_widths =
        type1_program_glyphs(kClearText + to_hex(encrypt("abcd" + divided, kType1EexecKey))).widths;
    EXPECT_EQ(divided_widths.size(), 3u);
    EXPECT_EQ(divided_widths.at("bearing"), 531);
    EXPECT_NEAR(divided_widths.at("width"), 531.3, 1e-9);
    EXPECT_NEAR(divided_widths.at("sbw"), 531.3, 1e-9);

    // Long operands before the width: wherever the operators' bytes fall, the
    // width is read from the whole charstring, however long.
    for (const std::string& first : {bytes({139}), bytes({247, 0}), bytes({255, 0, 0, 0, 139})}) {
        for (const std::string& divisor : {bytes({247, 0, 12, 12}), bytes({255, 0, 0, 0, 1, 12, 12})}) {
            for (size_t divisions = 0; divisions <= 12; ++divisions) {
                std::string code = first;
                for (size_t k = 0; k < divisions; ++k) code += divisor;
                code += bytes({255, 0, 0, 2, 19, 13}) + std::string(200, '\x8B');  // 531 hsbw, then more
                const auto widths = type1_program_glyphs(pfa(charstring_entry("W", code))).widths;
                ASSERT_EQ(widths.count("W"), 1u) << testing::PrintToString(code);
                EXPECT_EQ(widths.at("W"), 531) << testing::PrintToString(code);
            }
        }
    }

    // "-|" reads like RD; a name with an underscore is one name; data holding "/" is
    // skipped by its count: every charstring is measured.
    for (const std::string& middle : {charstring_entry("X", bytes({139, 239, 13}), "-|"),
                                      charstring_entry("a_b", bytes({139, 239, 13})),
                                      charstring_entry("X", bytes({139, 239, 13}), "RD", "/Y 1 RD x")}) {
        const auto widths = type1_program_glyphs(pfa(charstring_entry("A", bytes({139, 200, 13})) + middle +
                                                     charstring_entry("B", bytes({139, 200, 13}))))
                                .widths;
        const std::string name = middle.substr(1, middle.find(' ') - 1);
        EXPECT_EQ(widths, (std::map<std::string, double>{{"A", 61}, {name, 100}, {"B", 61}})) << middle;
    }
    // A count past the end of the text ends the walk; "eexec" at the very end gives nothing.
    EXPECT_TRUE(type1_program_glyphs(pfa("/A 99999 RD abc")).widths.empty());
    EXPECT_TRUE(type1_program_glyphs("/CharStrings eexec").widths.empty());
}

TEST(Type1Glyphs, NamesAndWidthsComeFromOneReadingOfDamagedOrUnusualPrograms) {
    // Names and widths are read in one walk of one decryption: a program cut short,
    // a charstring key of its own or a charstring without a width must leave each
    // as it would be read alone.
    const std::string plain = "abcd" + private_text(kGlyphs);
    const std::string cipher = encrypt(plain, kType1EexecKey);
    const size_t inside_a = plain.find("/A ") + 8;
    auto with_len_iv = [](const std::string& definition, const std::string& entries) {
        return kClearText +
               to_hex(encrypt("abcd" + definition + "\n/CharStrings 4 dict dup begin\n" + entries + "end\n",
                              kType1EexecKey));
    };
    using Names = std::set<std::string>;
    using Widths = std::map<std::string, double>;
    struct Case {
        std::string what;
        std::string program;
        Names names;
        Widths widths;
    };
    const Case cases[] = {
        {"binary ciphertext", kClearText + cipher, {".notdef", "A", "B"}, {{".notdef", 100}, {"A", 108}, {"B", -118}}},
        {"ciphertext cut inside a charstring", kClearText + to_hex(cipher.substr(0, inside_a)), {".notdef"},
         {{".notdef", 100}}},
        {"a stray byte in the hexadecimal",
         kClearText + to_hex(cipher.substr(0, inside_a)) + " zz " + to_hex(cipher.substr(inside_a)), {".notdef"},
         {{".notdef", 100}}},
        {"lenIV 2 leaves key bytes", with_len_iv("/lenIV 2 def", kGlyphs), {".notdef", "A", "B"}, {}},
        {"no lenIV", with_len_iv("", kGlyphs), {".notdef", "A", "B"}, {{".notdef", 100}, {"A", 108}, {"B", -118}}},
        {"lenIV -1 is not a count", with_len_iv("/lenIV -1 def", kGlyphs), {".notdef", "A", "B"},
         {{".notdef", 100}, {"A", 108}, {"B", -118}}},
        {"a charstring that starts with callsubr",
         pfa(charstring_entry("S", bytes({139, 10, 139, 13})) + charstring_entry("T", bytes({139, 239, 13}))),
         {"S", "T"}, {{"T", 100}}},
        {"names that are not UTF-8", pfa(charstring_entry("G\xFE", bytes({139, 239, 13})) +
                                         charstring_entry("G\xFF", bytes({139, 139, 13}))),
         {"G\xFE", "G\xFF"}, {{"G\xFE", 100}, {"G\xFF", 0}}},
    };
    for (const Case& c : cases) {
        const Type1ProgramGlyphs glyphs = type1_program_glyphs(c.program);
        EXPECT_EQ(glyphs.names, c.names) << c.what;
        EXPECT_EQ(glyphs.widths, c.widths) << c.what;
    }
}

TEST(Type1FontMatrix, TheScaleOfTheClearTextMatrix) {
    struct Case {
        std::string definition;
        double scale;
    };
    const Case cases[] = {
        {"/FontMatrix [0.000488281 0 0 0.000488281 0 0] readonly def\n", 0.000488281},
        {"/FontMatrix{.0005 0 0 .0005 0 0}readonly def\n", 0.0005},
        {"/FontMatrix [1e-3 0 0.1 1e-3 0 0] def\n", 0.001},
        {"/FontMatrixX [0.5 0 0 0.5 0 0] def /FontMatrix [0.002 0 0 0.002 0 0] def\n", 0.002},
        {"", 0.001},                                           // none: the usual matrix
        {"/FontMatrix [0.002 0 0 0.002 0] def\n", 0.001},      // five numbers
        {"/FontMatrix [0.002 0 0 0.002 0 0 0] def\n", 0.001},  // seven
        {"/FontMatrix [0.002 0 0 x 0 0] def\n", 0.001},        // not a number
        {"/FontMatrix matrix def\n", 0.001},                   // not written out
        {"/FontMatrix [0.002 0 0 0.002 0 0", 0.001},           // never closed
    };
    for (const Case& c : cases) {
        const std::string program = c.definition + kClearText + to_hex(encrypted(kGlyphs)) + "\n0000\ncleartomark\n";
        EXPECT_EQ(type1_font_matrix_scale(program), c.scale) << c.definition;
    }
    // The clear text ends at the first "eexec", however many near misses and
    // overlapping starts come before it.
    const std::string matrix = "/FontMatrix [0.002 0 0 0.002 0 0] def\n";
    for (const auto& [program, scale] :
         {std::pair{"% eexe xeex exe eeexe e x\n" + matrix + "eexec\n", 0.002},
          std::pair{matrix + "eexeexec", 0.002}, std::pair{matrix + "eexe", 0.002}, std::pair{"ex" + matrix, 0.002},
          std::pair{"eexec" + matrix, 0.001}, std::pair{"xeexec" + matrix, 0.001},
          std::pair{"eexeexec" + matrix, 0.001}}) {
        EXPECT_EQ(type1_font_matrix_scale(program), scale) << program;
    }
    EXPECT_EQ(type1_program_glyphs("% eexe x\n/FontName /T def eexeexec " + to_hex(encrypted(kGlyphs))).widths,
              type1_program_glyphs(pfa()).widths);

    // Only the clear text counts, also in segments.
    const std::string hidden = "/FontMatrix [0.002 0 0 0.002 0 0] def\n";
    EXPECT_EQ(type1_font_matrix_scale(kClearText + hidden), 0.001);
    EXPECT_EQ(type1_font_matrix_scale(segment(1, hidden + kClearText) + segment(2, encrypted(kGlyphs))), 0.002);
}

// ---- Smoke test over installed fonts ------------------------------------------------

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Type1Smoke, InstalledFontsMatchTheirMetrics) {
    const std::filesystem::path dir = "/usr/share/fonts/type1/urw-base35";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    size_t fonts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".t1") continue;
        const std::string program = read_file(entry.path());
        std::filesystem::path afm = entry.path();
        afm.replace_extension(".afm");
        std::istringstream lines(read_file(afm));
        std::map<std::string, double> afm_widths;
        std::map<uint8_t, std::string> afm_codes;
        std::string line;
        while (std::getline(lines, line)) {
            int code = 0;
            double width = 0;
            char name[64] = {};
            if (std::sscanf(line.c_str(), "C %d ; WX %lf ; N %63s", &code, &width, name) != 3) continue;
            afm_widths[name] = width;
            if (code >= 0 && code < 256) afm_codes[static_cast<uint8_t>(code)] = name;
        }
        ASSERT_GT(afm_widths.size(), 50u) << afm;
        ++fonts;

        const auto [names, widths] = type1_program_glyphs(program);
        for (const auto& [name, width] : afm_widths) {
            EXPECT_TRUE(names.count(name)) << entry.path() << " " << name;
            ASSERT_TRUE(widths.count(name)) << entry.path() << " " << name;
            EXPECT_NEAR(widths.at(name), width, 1.0) << entry.path() << " " << name;
        }
        const Type1ProgramEncoding encoding = type1_program_encoding(program);
        if (!encoding.uses_standard_encoding) {
            EXPECT_EQ(encoding.entries, afm_codes) << entry.path();
        }

        // The same program as PFB segments reads the same.
        const size_t split = program.find("eexec") + 6;
        const std::string as_pfb =
            segment(1, program.substr(0, split)) + segment(2, program.substr(split)) + bytes({0x80, 3});
        EXPECT_EQ(type1_program_glyphs(as_pfb).names, names) << entry.path();
    }
    EXPECT_GT(fonts, 0u);
}

}  // namespace
}  // namespace tessora::fontfile
