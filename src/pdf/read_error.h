// Why the reader refuses bytes of the file: the kind, for the callers that act
// on it, and the text that the load error reports.
//
// LoadError carries the kind out of pdf/. The loading acts on one kind: a
// load refused for its header line alone is tried again with the lenient
// header mode. Otherwise a validation reports every failed load as "PDF
// parser rejected the input: " and the text, while the limit errors of
// SafetyLimits (the reference depth that the nesting cap stands for, the
// decoded sizes) report texts of their own, so mapping NestedTooDeeply or
// LimitExceeded onto them would change the error that a caller, Python's
// included, sees. The other kinds serve the reader's tests, which tell a
// passed limit, nesting past the cap and an undecodable stream from malformed
// bytes by them rather than by the wording of texts that name the object or
// section.
#pragma once

#include "base/kinded_error.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace tessora::pdf {

enum class ReadErrorKind : uint8_t {
    Malformed,        // bytes that are not the syntax that must stand there
    NestedTooDeeply,  // arrays and dictionaries nested past kMaxObjectNesting
    LimitExceeded,    // a name or string past 4294967295 bytes, or past a limit of the load
    Undecodable,      // a cross-reference or object stream whose filters fail
    HeaderLine,       // the strict header mode refused the header line, and nothing else was read
};

using ReadError = KindedError<ReadErrorKind>;

inline ReadError malformed(std::string text) { return {ReadErrorKind::Malformed, std::move(text)}; }

// `error` of the same kind, its text after `context` (which names the object
// or section it arose in).
inline ReadError in_context(std::string_view context, ReadError error) {
    return {error.kind, std::string(context) + error.text};
}

}  // namespace tessora::pdf
