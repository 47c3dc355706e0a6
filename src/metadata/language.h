// The language-tag grammars the profiles apply to /Lang entries, and the
// check of one dictionary's /Lang with a grammar passed in as a value.
#pragma once

#include "core/ids.h"
#include "core/resolver.h"
#include "pdf/document.h"
#include "pdf/object.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace tessora::metadata::language {

// A grammar: text in, verdict out. The three below all have this form.
using LanguageGrammar = bool (*)(std::string_view tag);

// PDF/A-1: empty accepted; otherwise "-"-separated subtags of 1 to 8 ASCII letters.
bool is_language_tag(std::string_view tag);
// PDF/A-2 and PDF/A-3: empty accepted; a first subtag of 1 to 8 letters,
// further subtags of 1 to 8 letters or digits.
bool is_language_tag_pdfa23(std::string_view tag);
// PDF/UA-1: as PDF/A-2, but the empty text is refused.
bool is_language_tag_pdfua1(std::string_view tag);

// Checks the dictionary's /Lang with the grammar. No finding when /Lang is
// absent, does not resolve (a dangling reference or a breached depth limit
// alike) or is not a string; otherwise the string is decoded as a PDF text
// string and a refused tag gives "{label} /Lang is not an RFC 1766 language
// identifier" with the given object id.
std::optional<RuleFailure> inspect_dictionary_with(const Resolver& resolver,
                                                   const pdf::Dictionary& dictionary,
                                                   std::optional<PdfObjectId> object_id, std::string_view label,
                                                   LanguageGrammar grammar);

}  // namespace tessora::metadata::language
