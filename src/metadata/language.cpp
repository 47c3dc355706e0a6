/*
 * Three language-tag grammars share one subtag scanner and differ only in how they treat the empty
 * tag and digits; the dictionary check resolves /Lang, decodes it and applies whichever grammar
 * the caller passes.
 */
#include "metadata/language.h"

#include "core/object_description.h"

#include <string>

namespace tessora::metadata::language {

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Every subtag, empty pieces from leading, trailing or doubled hyphens
// included, must have 1 to 8 characters of its class.
bool subtags_match(std::string_view tag, bool digits_after_first) {
    // Splits on each hyphen: "en-US" gives "en" then "US", while "en-" ends in an empty subtag and
    // is refused.
    size_t start = 0;
    bool first = true;
    while (true) {
        const size_t hyphen = tag.find('-', start);
        const std::string_view subtag =
            tag.substr(start, hyphen == std::string_view::npos ? std::string_view::npos : hyphen - start);
        if (subtag.empty() || subtag.size() > 8) return false;
        for (char c : subtag) {
            // The first subtag is letters only even when digits are allowed later: "x-123" passes
            // with digits_after_first, "1x" never does.
            if (!(is_letter(c) || (!first && digits_after_first && is_digit(c)))) return false;
        }
        if (hyphen == std::string_view::npos) return true;
        start = hyphen + 1;
        first = false;
    }
}

}  // namespace

// The empty tag is tested first because the scanner alone refuses it as one empty subtag.
bool is_language_tag(std::string_view tag) { return tag.empty() || subtags_match(tag, false); }

bool is_language_tag_pdfa23(std::string_view tag) { return tag.empty() || subtags_match(tag, true); }

bool is_language_tag_pdfua1(std::string_view tag) { return !tag.empty() && subtags_match(tag, true); }

std::optional<RuleFailure> inspect_dictionary_with(const Resolver& resolver,
                                                   const pdf::Dictionary& dictionary,
                                                   std::optional<PdfObjectId> object_id, std::string_view label,
                                                   LanguageGrammar grammar) {
    const pdf::Object* stored = dictionary.find("Lang");
    if (!stored) return std::nullopt;
    auto resolved = resolver.resolve(*stored);
    // An unresolvable or non-string /Lang is left to other rules and not reported here.
    if (!resolved || !resolved.value() || !resolved.value()->is_string()) return std::nullopt;
    const std::string tag = core::object_description::decode_text_string(resolved.value()->bytes());
    if (grammar(tag)) return std::nullopt;
    return RuleFailure{object_id, std::string(label) + " /Lang is not an RFC 1766 language identifier"};
}

}  // namespace tessora::metadata::language
