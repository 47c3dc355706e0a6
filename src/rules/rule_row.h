// Rules as data. A row names one rule identifier, the profiles it applies to,
// its category and exactly one kind: a flag, a list of object ids, one or two
// lists of inspector findings, a set of keys joined into the message, a
// location text, or a function that builds the failure itself. The kind is a
// variant, so a row cannot be given two. Flags and lists are read through
// member pointers: the factories below take the path of members from the
// row's input to the field, and a pointer member on the path is followed.
// Drivers walk tables of rows in order; a newcomer finds a rule's row by
// grepping its identifier. The catalogue of every row follows from the tables
// that are reported (see report_rows).
#pragma once

#include "core/ids.h"
#include "rules/profiles.h"
#include "rules/report.h"

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tessora::rules::rule_row {

// Where a row's failures go. `subject` is the object a flag or a key list
// blames when the row names no other (the metadata stream, the catalog ...).
struct RowOutput {
    std::string_view rule_id;
    FailureCategory category;
    std::optional<ValidationProfile> profile;  // none for a table that holds under every profile
    std::optional<PdfObjectId> subject;
    std::vector<ValidationFailure>& out;

    void add(std::string message, std::optional<PdfObjectId> object_id) const {
        out.push_back(rules::report::failure(rule_id, std::move(message), object_id, category));
    }
};

// One failure with the fixed message when `holds`; it blames what `blame`
// returns, or the subject without one.
template <typename Input>
struct Flag {
    bool (*holds)(const Input&);
    std::string_view message;
    std::optional<PdfObjectId> (*blame)(const Input&) = nullptr;
};

// One failure with the fixed message when the list is not empty, blaming its
// sole entry.
template <typename Input>
struct ObjectList {
    const std::vector<PdfObjectId>& (*ids)(const Input&);
    std::string_view message;
};

// One aggregated failure: the first finding's message, the joined object id.
// With a location, a first finding without object id gets "{location}: "
// before its message.
template <typename Input>
struct FindingList {
    const std::vector<RuleFailure>& (*findings)(const Input&);
    std::string_view location = {};
};

// The entries of `first` then those of `second`, aggregated as one list.
template <typename Input>
struct JoinedFindings {
    const std::vector<RuleFailure>& (*first)(const Input&);
    const std::vector<RuleFailure>& (*second)(const Input&);
};

// When the location text is present, one failure "{location}{message}"
// without object id.
template <typename Input>
struct AtLocation {
    const std::optional<std::string>& (*location)(const Input&);
    std::string_view message;
};

// The message followed by the keys, ascending, joined by ", "; blames the subject.
template <typename Input>
struct JoinedKeys {
    const std::set<std::string>& (*keys)(const Input&);
    std::string_view message;
};

// Anything else: the function appends what it finds through the output.
template <typename Input>
struct Built {
    void (*build)(const Input&, std::string_view message, const RowOutput&);
    std::string_view message = {};
};

// `Extra` kinds serve one table's own shape; each needs a `report_kind`
// overload found next to it. `applies`, when given, is a gate beyond the
// profiles: the row is not evaluated when it returns false.
template <typename Input, typename... Extra>
struct RuleRow {
    using input_type = Input;

    std::string_view rule_id;
    rules::profiles::ProfileSet profiles;
    std::variant<Flag<Input>, ObjectList<Input>, FindingList<Input>, JoinedFindings<Input>, AtLocation<Input>,
                 JoinedKeys<Input>, Built<Input>, Extra...>
        kind;
    FailureCategory category = FailureCategory::Conformance;
    bool (*applies)(const Input&) = nullptr;
};

// ------------------------------------------------------ member paths

template <typename MemberPointer>
struct MemberClass;
template <typename Class, typename Member>
struct MemberClass<Member Class::*> {
    using type = Class;
};

// The input type of a path: the class of its first member.
template <auto... Path>
struct PathStart;
template <auto First, auto... Rest>
struct PathStart<First, Rest...> {
    using type = typename MemberClass<decltype(First)>::type;
};
template <auto... Path>
using PathInput = typename PathStart<Path...>::type;

template <auto Member, auto... Rest, typename Object>
constexpr const auto& follow(const Object& object) {
    const auto& next = object.*Member;
    if constexpr (std::is_pointer_v<std::remove_cvref_t<decltype(next)>>) {
        if constexpr (sizeof...(Rest) == 0) {
            return *next;
        } else {
            return follow<Rest...>(*next);
        }
    } else if constexpr (sizeof...(Rest) == 0) {
        return next;
    } else {
        return follow<Rest...>(next);
    }
}

template <auto... Path>
const auto& read(const PathInput<Path...>& input) {
    return follow<Path...>(input);
}

template <auto... Path>
bool is_set(const PathInput<Path...>& input) {
    return static_cast<bool>(follow<Path...>(input));
}

template <auto... Path>
bool is_clear(const PathInput<Path...>& input) {
    return !static_cast<bool>(follow<Path...>(input));
}

// A set of finding codes holds an enumerator as its value.
template <auto Code, auto... Path>
bool has_code(const PathInput<Path...>& input) {
    if constexpr (std::is_enum_v<decltype(Code)>) {
        return follow<Path...>(input).contains(static_cast<std::underlying_type_t<decltype(Code)>>(Code));
    } else {
        return follow<Path...>(input).contains(Code);
    }
}

// The first of the optional object ids at these members that is present.
template <auto... Members>
std::optional<PdfObjectId> first_present(const PathInput<Members...>& input) {
    std::optional<PdfObjectId> id;
    ((id = input.*Members) || ...);
    return id;
}

// ------------------------------------------------------ row kinds from paths

template <typename Input>
using Blame = std::optional<PdfObjectId> (*)(const Input&);

// Fires when the boolean at the path is true.
template <auto... Path>
constexpr Flag<PathInput<Path...>> when(std::string_view message, Blame<PathInput<Path...>> blame = nullptr) {
    return {&is_set<Path...>, message, blame};
}

// Fires when the boolean at the path is false.
template <auto... Path>
constexpr Flag<PathInput<Path...>> unless(std::string_view message, Blame<PathInput<Path...>> blame = nullptr) {
    return {&is_clear<Path...>, message, blame};
}

// Fires when the code set at the path holds `Code`.
template <auto Code, auto... Path>
constexpr Flag<PathInput<Path...>> with_code(std::string_view message) {
    return {&has_code<Code, Path...>, message};
}

template <auto... Path>
constexpr ObjectList<PathInput<Path...>> objects(std::string_view message) {
    return {&read<Path...>, message};
}

template <auto... Path>
constexpr FindingList<PathInput<Path...>> findings(std::string_view location = {}) {
    return {&read<Path...>, location};
}

// The findings of one row kind followed by those of another, as one list.
template <typename Input>
constexpr JoinedFindings<Input> then(FindingList<Input> first, FindingList<Input> second) {
    return {first.findings, second.findings};
}

template <auto... Path>
constexpr AtLocation<PathInput<Path...>> at_location(std::string_view message) {
    return {&read<Path...>, message};
}

template <auto... Path>
constexpr JoinedKeys<PathInput<Path...>> joined_keys(std::string_view message) {
    return {&read<Path...>, message};
}

// ------------------------------------------------------ reporting

template <typename Input>
void report_kind(const Flag<Input>& kind, const Input& input, const RowOutput& output) {
    if (!kind.holds(input)) return;
    output.add(std::string(kind.message), kind.blame ? kind.blame(input) : output.subject);
}

template <typename Input>
void report_kind(const ObjectList<Input>& kind, const Input& input, const RowOutput& output) {
    const std::vector<PdfObjectId>& ids = kind.ids(input);
    if (ids.empty()) return;
    output.add(std::string(kind.message), ids.size() == 1 ? std::optional(ids.front()) : std::nullopt);
}

// The joined failure of `findings`, none for an empty list.
inline void report_findings(std::span<const RuleFailure> findings, std::string_view location,
                            const RowOutput& output) {
    if (findings.empty()) return;
    auto [object_id, message] = rules::report::joined_failure(findings);
    if (!location.empty() && !findings.front().object_id) message = std::string(location) + ": " + message;
    output.add(std::move(message), object_id);
}

template <typename Input>
void report_kind(const FindingList<Input>& kind, const Input& input, const RowOutput& output) {
    report_findings(kind.findings(input), kind.location, output);
}

template <typename Input>
void report_kind(const JoinedFindings<Input>& kind, const Input& input, const RowOutput& output) {
    const std::vector<RuleFailure>& first = kind.first(input);
    const std::vector<RuleFailure>& second = kind.second(input);
    if (second.empty()) return report_findings(first, {}, output);
    if (first.empty()) return report_findings(second, {}, output);
    std::vector<RuleFailure> joined;
    joined.reserve(first.size() + second.size());
    joined.insert(joined.end(), first.begin(), first.end());
    joined.insert(joined.end(), second.begin(), second.end());
    report_findings(joined, {}, output);
}

template <typename Input>
void report_kind(const AtLocation<Input>& kind, const Input& input, const RowOutput& output) {
    const std::optional<std::string>& location = kind.location(input);
    if (location) output.add(*location + std::string(kind.message), std::nullopt);
}

template <typename Input>
void report_kind(const JoinedKeys<Input>& kind, const Input& input, const RowOutput& output) {
    const std::set<std::string>& keys = kind.keys(input);
    if (keys.empty()) return;
    std::string message(kind.message);
    bool first = true;
    for (const std::string& key : keys) {
        if (!first) message += ", ";
        message += key;
        first = false;
    }
    output.add(std::move(message), output.subject);
}

template <typename Input>
void report_kind(const Built<Input>& kind, const Input& input, const RowOutput& output) {
    kind.build(input, kind.message, output);
}

// Stands for the profile in tables whose rows all hold under every profile:
// their caller applies the profile gate, or there is none.
struct EveryProfile {};
inline constexpr EveryProfile kEveryProfile;

template <typename Input, typename... Extra>
void report_gated_row(const RuleRow<Input, Extra...>& row, const Input& input,
                      std::optional<ValidationProfile> profile, std::vector<ValidationFailure>& out,
                      std::optional<PdfObjectId> subject) {
    if (profile && !row.profiles.contains(*profile)) return;
    if (row.applies && !row.applies(input)) return;
    const RowOutput output{row.rule_id, row.category, profile, subject, out};
    std::visit([&](const auto& kind) { report_kind(kind, input, output); }, row.kind);
}

// ------------------------------------------------------ the rule catalogue

// A table is an array of rows or a single row.
template <typename Row, size_t N>
std::span<const Row> rows_of(const Row (&table)[N]) {
    return table;
}
template <typename Input, typename... Extra>
std::span<const RuleRow<Input, Extra...>> rows_of(const RuleRow<Input, Extra...>& row) {
    return {&row, 1};
}

template <auto& Table>
using TableRow = typename decltype(rows_of(Table))::value_type;
template <auto& Table>
using TableInput = typename TableRow<Table>::input_type;

// What the catalogue keeps of one row.
struct CataloguedRow {
    std::string_view rule_id;
    rules::profiles::ProfileSet profiles;
};

// Adds the rows of one table to the catalogue of every row the drivers can
// report (defined beside the drivers, so that reading the catalogue links
// every table).
bool add_to_catalogue(std::span<const CataloguedRow> rows);

template <auto& Table>
bool catalogue_table() {
    std::vector<CataloguedRow> rows;
    for (const auto& row : rows_of(Table)) rows.push_back({row.rule_id, row.profiles});
    return add_to_catalogue(rows);
}

// Reporting a table instantiates its entry, so every table some function
// reports is in the catalogue from start-up on, and none is listed by hand.
template <auto& Table>
inline const bool kCatalogued = catalogue_table<Table>();

// The rows of `Table` in order, each when the profile is among its profiles.
template <auto& Table>
void report_rows(const std::type_identity_t<TableInput<Table>>& input, ValidationProfile profile,
                 std::vector<ValidationFailure>& out, std::optional<PdfObjectId> subject = std::nullopt) {
    static_cast<void>(kCatalogued<Table>);
    for (const auto& row : rows_of(Table)) report_gated_row(row, input, std::optional(profile), out, subject);
}

// The rows of `Table` in order, whatever their profiles.
template <auto& Table>
void report_rows(const std::type_identity_t<TableInput<Table>>& input, EveryProfile,
                 std::vector<ValidationFailure>& out, std::optional<PdfObjectId> subject = std::nullopt) {
    static_cast<void>(kCatalogued<Table>);
    for (const auto& row : rows_of(Table)) {
        report_gated_row(row, input, std::optional<ValidationProfile>(), out, subject);
    }
}

}  // namespace tessora::rules::rule_row
