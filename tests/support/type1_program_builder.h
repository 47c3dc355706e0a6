// Type 1 programs for font tests: a clear-text part with an optional
// built-in encoding and an eexec part whose /CharStrings hold one hsbw
// charstring per glyph.
#pragma once

#include "fontfile/type1.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessora::test_support {

// The format's encryption, written apart from the reader's decryption.
inline std::string type1_encrypt(std::string_view plain, uint16_t key) {
    std::string out;
    uint32_t r = key;
    for (char p : plain) {
        const uint8_t c = uint8_t(p) ^ uint8_t(r >> 8);
        out.push_back(char(c));
        r = ((c + r) * 52845 + 22719) & 0xFFFF;
    }
    return out;
}

// A charstring number of -1131 to 1131.
inline std::string type1_number(int value) {
    if (value >= -107 && value <= 107) return std::string(1, char(value + 139));
    if (value >= 108) {
        const int v = value - 108;
        return {char(247 + v / 256), char(v % 256)};
    }
    const int v = -value - 108;
    return {char(251 + v / 256), char(v % 256)};
}

struct Type1Glyph {
    Type1Glyph(std::string name, int width, std::string start = "RD", std::string stored_tail = {},
               std::string body = {})
        : name(std::move(name)),
          width(width),
          start(std::move(start)),
          stored_tail(std::move(stored_tail)),
          body(std::move(body)) {}

    std::string name;
    int width = 0;
    std::string start;        // the charstring-start operator
    std::string stored_tail;  // stored after the encrypted charstring, inside its count
    std::string body;         // the decrypted charstring after lenIV; empty: hsbw with `width`, endchar
};

// `encoding`: the clear-text /Encoding definition, e.g. "StandardEncoding";
// `clear_extra`: more clear-text definitions, e.g. a /FontMatrix.
inline std::string type1_program(const std::vector<Type1Glyph>& glyphs,
                                 const std::string& encoding = "StandardEncoding",
                                 const std::string& clear_extra = "") {
    std::string entries;
    for (const Type1Glyph& glyph : glyphs) {
        const std::string body =
            glyph.body.empty() ? type1_number(0) + type1_number(glyph.width) + "\x0d\x0e" : glyph.body;
        const std::string charstring = "\x01\x02\x03\x04" + body;
        const std::string cipher = type1_encrypt(charstring, fontfile::kType1CharstringKey) + glyph.stored_tail;
        entries += "/" + glyph.name + " " + std::to_string(cipher.size()) + " " + glyph.start + " " + cipher + " ND\n";
    }
    const std::string private_part = "abcddup /Private 8 dict dup begin /lenIV 4 def\n2 index /CharStrings " +
                                     std::to_string(glyphs.size()) + " dict dup begin\n" + entries +
                                     "end\nend\nmark currentfile closefile\n";
    return "%!PS-AdobeFont-1.0: Test\n/FontName /Test def\n" + clear_extra + "/Encoding " + encoding +
           " def\ncurrentdict end\ncurrentfile eexec\n" +
           type1_encrypt(private_part, fontfile::kType1EexecKey) + "\n" + std::string(64, '0') + "\ncleartomark\n";
}

}  // namespace tessora::test_support
