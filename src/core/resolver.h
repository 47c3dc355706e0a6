// Typed lookups over the loaded document for the inspectors: one line per
// lookup instead of resolve-then-check. A missing entry, a dangling reference
// and a value of another kind all give none (nullptr); the one error is a
// breached or looping reference chain. Callers that must tell "missing" from
// "wrong kind" ask `entry` and look at the kind themselves.
#pragma once

#include "base/result.h"
#include "base/step_budget.h"
#include "core/error.h"
#include "core/limits.h"
#include "core/object_resolution.h"
#include "pdf/document.h"
#include "pdf/object.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace tessora {

// Four numbers, as /MediaBox and /Rect hold them (not normalised).
using Rectangle = std::array<double, 4>;

class Resolver {
public:
    Resolver(const pdf::Document& document, const SafetyLimits& limits, StepBudget& budget)
        : document_(&document), limits_(&limits), budget_(&budget) {}

    const pdf::Document& document() const { return *document_; }
    const SafetyLimits& limits() const { return *limits_; }
    StepBudget& budget() const { return *budget_; }

    // The error every walk gives when it goes too deep or meets its own path again.
    PdfError depth_error() const { return PdfError::reference_depth_exceeded(limits_->max_reference_depth); }
    // The error of a spent step budget.
    PdfError budget_error() const { return PdfError::object_count_exceeded(budget_->used(), budget_->limit()); }
    // Charges the validation's step budget; the object-count error once it is spent.
    Result<void, PdfError> charge(size_t steps = 1) const;

    // The object at the end of the reference chain; none when it dangles. A
    // stored null comes back as the null object. Inline, as most values are
    // stored direct and every typed lookup asks: only a reference calls out.
    Result<std::optional<pdf::Object>, PdfError> resolve(pdf::Object object) const {
        if (!object.is_reference()) return std::optional<pdf::Object>(object);
        return resolve_reference(object);
    }
    // The resolved value of `key`; none when the key is absent or dangles.
    Result<std::optional<pdf::Object>, PdfError> entry(const pdf::Dictionary& dictionary, std::string_view key) const {
        return value(dictionary.find(key));
    }
    // The lookups below that take `stored` read an entry the caller found
    // itself (nullptr when absent), as the lookup by key would.
    Result<std::optional<pdf::Object>, PdfError> value(const pdf::Object* stored) const {
        if (!stored) return std::optional<pdf::Object>{};
        return resolve(*stored);
    }

    Result<const pdf::Dictionary*, PdfError> dictionary(const pdf::Dictionary& dictionary, std::string_view key) const {
        return typed_entry<const pdf::Dictionary*>(dictionary, key, [](const pdf::Object& o) {
            return o.is_dictionary() ? o.dictionary : nullptr;
        });
    }
    // The dictionary of a dictionary or of a stream.
    Result<const pdf::Dictionary*, PdfError> dictionary_like(const pdf::Dictionary& dictionary,
                                                             std::string_view key) const {
        return typed_entry<const pdf::Dictionary*>(dictionary, key, [](const pdf::Object& o) {
            return o.as_dictionary();
        });
    }
    Result<const pdf::Array*, PdfError> array(const pdf::Dictionary& dictionary, std::string_view key) const {
        return array(dictionary.find(key));
    }
    Result<const pdf::Array*, PdfError> array(const pdf::Object* stored) const {
        return typed_value<const pdf::Array*>(stored, [](const pdf::Object& o) {
            return o.is_array() ? o.array : nullptr;
        });
    }
    Result<const pdf::Stream*, PdfError> stream(const pdf::Dictionary& dictionary, std::string_view key) const {
        return typed_entry<const pdf::Stream*>(dictionary, key, [](const pdf::Object& o) {
            return o.is_stream() ? o.stream : nullptr;
        });
    }
    // An integer or a real.
    Result<std::optional<double>, PdfError> number(const pdf::Dictionary& dictionary, std::string_view key) const {
        return typed_entry<std::optional<double>>(dictionary, key, [](const pdf::Object& o) {
            return o.is_number() ? std::optional<double>(o.number_value()) : std::nullopt;
        });
    }
    // An integer only: a real is never an integer.
    Result<std::optional<int64_t>, PdfError> integer(const pdf::Dictionary& dictionary, std::string_view key) const {
        return integer(dictionary.find(key));
    }
    Result<std::optional<int64_t>, PdfError> integer(const pdf::Object* stored) const {
        return typed_value<std::optional<int64_t>>(stored, [](const pdf::Object& o) {
            return o.is_integer() ? std::optional<int64_t>(o.integer) : std::nullopt;
        });
    }
    Result<std::optional<bool>, PdfError> boolean(const pdf::Dictionary& dictionary, std::string_view key) const {
        return typed_entry<std::optional<bool>>(dictionary, key, [](const pdf::Object& o) {
            return o.is_bool() ? std::optional<bool>(o.boolean) : std::nullopt;
        });
    }
    // Name and string bytes, borrowed from the document.
    Result<std::optional<std::string_view>, PdfError> name(const pdf::Dictionary& dictionary,
                                                           std::string_view key) const {
        return name(dictionary.find(key));
    }
    Result<std::optional<std::string_view>, PdfError> name(const pdf::Object* stored) const {
        return typed_value<std::optional<std::string_view>>(stored, [](const pdf::Object& o) {
            return o.is_name() ? std::optional<std::string_view>(o.bytes()) : std::nullopt;
        });
    }
    Result<std::optional<std::string_view>, PdfError> string(const pdf::Dictionary& dictionary,
                                                             std::string_view key) const {
        return typed_entry<std::optional<std::string_view>>(dictionary, key, [](const pdf::Object& o) {
            return o.is_string() ? std::optional<std::string_view>(o.bytes()) : std::nullopt;
        });
    }
    // An array of exactly four numbers, each resolved.
    Result<std::optional<Rectangle>, PdfError> rectangle(const pdf::Dictionary& dictionary,
                                                         std::string_view key) const;
    // True when the entry resolves to a string of at least one byte.
    Result<bool, PdfError> has_non_empty_string(const pdf::Dictionary& dictionary, std::string_view key) const {
        return has_non_empty_string(dictionary.find(key));
    }
    Result<bool, PdfError> has_non_empty_string(const pdf::Object* stored) const {
        return typed_value<bool>(stored, [](const pdf::Object& o) { return o.is_string() && !o.bytes().empty(); });
    }

    // The inheritable entry `key` of `start` or of its nearest /Parent
    // ancestor that holds it, handed resolved to `read` (none when it
    // dangles); the answer of `read` is the result. A /Parent chain that loops
    // or runs deeper than max_reference_depth is the reference-depth error.
    template <typename Read>
    auto inherited(const pdf::Dictionary& start, std::string_view key, Read&& read) const {
        return core::object_resolution::walk_inherited(*document_, start, *limits_, key, std::forward<Read>(read));
    }
    // The resolved inheritable entry itself, of whatever kind.
    Result<std::optional<pdf::Object>, PdfError> inherited_entry(const pdf::Dictionary& start,
                                                                 std::string_view key) const;

private:
    Result<std::optional<pdf::Object>, PdfError> resolve_reference(pdf::Object reference) const;
    // Resolves `key` and hands the object to `pick`, which answers the typed
    // value or none for another kind.
    template <typename T, typename Pick>
    Result<T, PdfError> typed_entry(const pdf::Dictionary& dictionary, std::string_view key, Pick&& pick) const {
        return typed_value<T>(dictionary.find(key), std::forward<Pick>(pick));
    }
    template <typename T, typename Pick>
    Result<T, PdfError> typed_value(const pdf::Object* stored, Pick&& pick) const {
        auto resolved = value(stored);
        if (!resolved) return unexpected(std::move(resolved).error());
        if (!*resolved) return T{};
        return T(pick(**resolved));
    }

    const pdf::Document* document_;
    const SafetyLimits* limits_;
    StepBudget* budget_;
};

// The id of a stored reference: the object a finding about this value carries.
inline std::optional<PdfObjectId> stored_reference(const pdf::Object* stored) {
    if (stored && stored->is_reference()) return stored->reference;
    return std::nullopt;
}

}  // namespace tessora
