// Fixtures written as PDF object text: "<< /Type /Font /Subtype /Type1 >>"
// reads better in a table of cases than a tree of builder calls.
#pragma once

#include "pdf/document.h"
#include "pdf/lexer.h"
#include "pdf/parser.h"
#include "support/doc_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace tessora::test_support {

// The object that `text` spells, built in `doc` (a malformed text fails the test).
inline pdf::Object parse_object(pdf::Document& doc, std::string_view text) {
    const std::string_view stored = doc.store_bytes(text);
    pdf::ObjectParser parser(doc, stored);
    pdf::lex::Lexer lexer(stored, 0);
    auto value = parser.parse_value(lexer);
    EXPECT_TRUE(value) << text;
    return value ? *value : pdf::Object::null();
}

// Stores `number 0 obj <text>` and returns a reference to it.
inline pdf::Object add_text_object(pdf::Document& doc, uint32_t number, std::string_view text) {
    return test_support::add_object(doc, number, parse_object(doc, text));
}

// Stores a stream with the dictionary `dictionary_text` and the stored bytes `data`.
inline pdf::Object add_text_stream(pdf::Document& doc, uint32_t number, std::string_view dictionary_text,
                                   std::string_view data) {
    const pdf::Object dictionary = parse_object(doc, dictionary_text);
    return test_support::add_object(doc, number, doc.stream(dictionary.as_dictionary(), doc.store_bytes(data)));
}

}  // namespace tessora::test_support
