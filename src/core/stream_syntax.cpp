#include "core/stream_syntax.h"

#include "base/depth_guard.h"
#include "base/step_budget.h"
#include "core/object_resolution.h"
#include "core/signatures.h"
#include "pdf/byte_classes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>

namespace tessora::core::stream_syntax {

namespace {

constexpr std::string_view kStream = "stream";
constexpr std::string_view kEndstream = "endstream";

using pdf::is_pdf_eol;

// A keyword ends where white space, a delimiter or the input does.
bool is_separator(unsigned char c) { return !pdf::is_pdf_regular(c); }

bool starts_with_at(std::string_view bytes, size_t position, std::string_view word) {
    return position <= bytes.size() && bytes.size() - position >= word.size() &&
           bytes.compare(position, word.size(), word) == 0;
}

// The keyword at `position` has a separator (or nothing) after it.
bool delimited_after(std::string_view bytes, size_t position, size_t length) {
    size_t after = position + length;
    return after >= bytes.size() || is_separator(static_cast<unsigned char>(bytes[after]));
}

// Where the end-of-line marker that ends right before `position` starts.
std::optional<size_t> eol_start_before(std::string_view bytes, size_t position) {
    if (position > bytes.size()) return std::nullopt;
    if (position >= 2 && bytes[position - 2] == '\r' && bytes[position - 1] == '\n') return position - 2;
    if (position >= 1 && is_pdf_eol(static_cast<unsigned char>(bytes[position - 1]))) return position - 1;
    return std::nullopt;
}

std::optional<size_t> checked_add(size_t a, size_t b) {
    if (a > std::numeric_limits<size_t>::max() - b) return std::nullopt;
    return a + b;
}

// "stream" CR LF or "stream" LF right before the data.
bool keyword_eol_ok(std::string_view bytes, size_t data_start) {
    if (data_start > bytes.size() || data_start < 1) return false;
    size_t eol;
    if (data_start >= 2 && bytes[data_start - 2] == '\r' && bytes[data_start - 1] == '\n') {
        eol = data_start - 2;
    } else if (bytes[data_start - 1] == '\n') {
        eol = data_start - 1;
    } else {
        return false;
    }
    return eol >= kStream.size() && bytes.compare(eol - kStream.size(), kStream.size(), kStream) == 0;
}

// The delimited endstream keywords of the input, found once, so that locating
// the end of every stream is a binary search rather than a rescan.
class EndstreamIndex {
public:
    // `all`: the delimited endstream keywords of `bytes`, ascending.
    EndstreamIndex(std::string_view bytes, std::vector<size_t> all) : all_(std::move(all)) {
        for (size_t position : all_) {
            if (!eol_start_before(bytes, position)) without_eol_.push_back(position);
        }
    }

    std::optional<size_t> first_from(size_t start) const { return first_in(all_, start); }
    std::optional<size_t> first_without_eol_from(size_t start) const { return first_in(without_eol_, start); }
    bool contains(size_t position) const { return std::binary_search(all_.begin(), all_.end(), position); }

private:
    static std::optional<size_t> first_in(const std::vector<size_t>& positions, size_t start) {
        auto it = std::lower_bound(positions.begin(), positions.end(), start);
        if (it == positions.end()) return std::nullopt;
        return *it;
    }

    std::vector<size_t> all_;
    std::vector<size_t> without_eol_;
};

// The declared end decides when an end of line and the keyword stand there:
// the data may hold the keyword itself (an embedded PDF stored unfiltered),
// so the first keyword after the data start, which the raw scan hints, is
// used only when the declared end does not land on one. A keyword right at
// the declared end is this stream's end whatever byte precedes it: data that
// runs into it would otherwise be measured against a later stream's keyword.
std::optional<size_t> locate_endstream(std::string_view bytes, const EndstreamIndex& index, size_t data_start,
                                       std::optional<size_t> declared_length, std::optional<size_t> hint) {
    if (declared_length) {
        if (auto end = checked_add(data_start, *declared_length); end && *end <= bytes.size()) {
            size_t remaining = bytes.size() - *end;
            std::optional<size_t> candidate;
            if (remaining >= 9 && starts_with_at(bytes, *end, kEndstream)) {
                candidate = *end;
            } else if (remaining >= 10 && is_pdf_eol(static_cast<unsigned char>(bytes[*end])) &&
                       starts_with_at(bytes, *end + 1, kEndstream)) {
                candidate = *end + 1;
            } else if (remaining >= 11 && bytes[*end] == '\r' && bytes[*end + 1] == '\n' &&
                       starts_with_at(bytes, *end + 2, kEndstream)) {
                candidate = *end + 2;
            }
            if (candidate && declared_stream_end_matches(bytes, data_start, *declared_length, *candidate) &&
                delimited_after(bytes, *candidate, kEndstream.size()))
                return candidate;
        }
    }
    if (hint) return hint;
    if (data_start > bytes.size()) return std::nullopt;
    const std::optional<size_t> first = index.first_from(data_start);
    if (!first) return std::nullopt;
    if (declared_length) {
        auto end = checked_add(data_start, *declared_length);
        if (!end) {
            if (auto without_eol = index.first_without_eol_from(data_start)) return without_eol;
        } else {
            // A keyword whose end of line starts at the declared end stands one
            // (LF or CR) or two (CR LF) bytes after it.
            for (size_t gap : {size_t(1), size_t(2)}) {
                auto position = checked_add(*end, gap);
                if (!position || *position < data_start || !index.contains(*position)) continue;
                auto eol = eol_start_before(bytes, *position);
                if (eol && *eol == *end) return position;
            }
        }
    }
    return first;
}

void measure_raw_stream(PdfObjectId id, size_t data_start, std::optional<size_t> declared_length,
                        std::string_view bytes, const EndstreamIndex& index,
                        std::optional<size_t> endstream_position, StreamSyntaxSummary& summary);

// The data of a stream as the reader holds it lies at `position` of the input.
bool data_at(std::string_view bytes, size_t position, std::string_view data) {
    return position <= bytes.size() && bytes.size() - position >= data.size() &&
           std::memcmp(bytes.data() + position, data.data(), data.size()) == 0;
}

// Data starts found in the raw bytes, handed out once each. The claimed
// prefix is skipped in O(1), so the common case of streams claiming their
// starts in file order stays linear.
class Candidates {
public:
    explicit Candidates(std::vector<size_t> starts) : starts_(std::move(starts)), claimed_(starts_.size(), false) {}

    std::optional<size_t> first_holding(std::string_view bytes, std::string_view data) {
        while (first_unclaimed_ < starts_.size() && claimed_[first_unclaimed_]) ++first_unclaimed_;
        for (size_t i = first_unclaimed_; i < starts_.size(); ++i) {
            if (!claimed_[i] && data_at(bytes, starts_[i], data)) return starts_[i];
        }
        return std::nullopt;
    }

    void claim(size_t position) {
        auto it = std::lower_bound(starts_.begin(), starts_.end(), position);
        if (it != starts_.end() && *it == position) claimed_[size_t(it - starts_.begin())] = true;
    }

private:
    std::vector<size_t> starts_;
    std::vector<bool> claimed_;
    size_t first_unclaimed_ = 0;
};

// Filter arrays may nest and may reach the same array through references
// more than once; an array already entered is not walked again (so no array
// meets itself on its path), and nesting stops at the native recursion cap.
struct FilterWalk {
    const Resolver& resolver;
    core::object_resolution::Visited entered;
    size_t nesting = 0;
    // Many streams can name one long array through a reference, each walk
    // starting afresh; the elements walked inside arrays reached through a
    // reference count against max_object_count over the whole inspection.
    StepBudget* shared_steps = nullptr;
    // How many arrays reached through a reference enclose the element being walked.
    size_t shared_arrays = 0;
};

// Counts the elements of an array about to be walked; `through_reference`
// when the filter value that led to it is a reference.
Result<void, PdfError> count_shared_elements(FilterWalk& walk, bool through_reference, size_t elements) {
    if (!walk.shared_steps || (!through_reference && walk.shared_arrays == 0)) return {};
    if (!walk.shared_steps->charge(elements))
        return unexpected(PdfError::object_count_exceeded(walk.shared_steps->used(), walk.shared_steps->limit()));
    return {};
}

// Counts an array reached through a reference as enclosing the elements
// walked while it lives.
class [[nodiscard]] SharedArrayScope {
public:
    SharedArrayScope(FilterWalk& walk, const pdf::Object& filter)
        : count_(filter.is_reference() ? &walk.shared_arrays : nullptr) {
        if (count_) ++*count_;
    }
    ~SharedArrayScope() {
        if (count_) --*count_;
    }
    SharedArrayScope(const SharedArrayScope&) = delete;
    SharedArrayScope& operator=(const SharedArrayScope&) = delete;

private:
    size_t* count_;
};

Result<bool, PdfError> contains_lzw(FilterWalk& walk, const pdf::Object& filter) {
    const DepthGuard frame(walk.nesting);
    if (frame.exceeded()) return unexpected(walk.resolver.depth_error());
    TESSORA_TRY(resolved, walk.resolver.resolve(filter));
    if (!resolved) return false;
    if (resolved->is_name()) return resolved->bytes() == "LZWDecode";
    if (!resolved->is_array()) return false;
    if (filter.is_reference() && !walk.entered.insert(filter.reference)) return false;
    TESSORA_TRY_VOID(count_shared_elements(walk, filter.is_reference(), resolved->array->size()));
    const SharedArrayScope shared(walk, filter);
    for (const pdf::Object& element : *resolved->array) {
        auto found = contains_lzw(walk, element);
        if (!found || *found) return found;
    }
    return false;
}

constexpr std::array<std::string_view, 8> kPdfA2Filters = {
    "ASCIIHexDecode", "ASCII85Decode", "FlateDecode", "RunLengthDecode",
    "CCITTFaxDecode", "JBIG2Decode",   "DCTDecode",   "JPXDecode",
};

Result<bool, PdfError> contains_invalid_pdfa2(FilterWalk& walk, const pdf::Object& filter,
                                              const pdf::Object* decode_parms) {
    const DepthGuard frame(walk.nesting);
    if (frame.exceeded()) return unexpected(walk.resolver.depth_error());
    TESSORA_TRY(resolved, walk.resolver.resolve(filter));
    if (!resolved) return true;
    if (resolved->is_name()) {
        std::string_view name = resolved->bytes();
        if (std::find(kPdfA2Filters.begin(), kPdfA2Filters.end(), name) != kPdfA2Filters.end()) return false;
        if (name != "Crypt" || !decode_parms) return true;
        TESSORA_TRY(parms, walk.resolver.resolve(*decode_parms));
        if (!parms || !parms->is_dictionary()) return true;
        const pdf::Object* crypt_name = parms->dictionary->find("Name");
        return !(crypt_name && crypt_name->is_name("Identity"));
    }
    if (!resolved->is_array()) return true;
    if (filter.is_reference() && !walk.entered.insert(filter.reference)) return false;
    std::optional<pdf::Object> parms;
    if (decode_parms) {
        TESSORA_TRY(resolved_parms, walk.resolver.resolve(*decode_parms));
        parms = resolved_parms;
    }
    const pdf::Array& filters = *resolved->array;
    TESSORA_TRY_VOID(count_shared_elements(walk, filter.is_reference(), filters.size()));
    const SharedArrayScope shared(walk, filter);
    for (size_t i = 0; i < filters.size(); ++i) {
        const pdf::Object* element_parms = nullptr;
        if (parms) {
            if (parms->is_array()) {
                if (i < parms->array->size()) element_parms = &(*parms->array)[i];
            } else if (i == 0) {
                element_parms = &*parms;
            }
        }
        auto invalid = contains_invalid_pdfa2(walk, filters[i], element_parms);
        if (!invalid || *invalid) return invalid;
    }
    return false;
}

std::optional<size_t> non_negative_size(int64_t value) {
    if (value < 0) return std::nullopt;
    if (static_cast<uint64_t>(value) > std::numeric_limits<size_t>::max()) return std::nullopt;
    return static_cast<size_t>(value);
}

}  // namespace

// --- raw stream positions ------------------------------------------------------

namespace {

// The data starts after the delimited stream keywords at `keywords`.
std::vector<size_t> data_starts_after(std::string_view bytes, std::span<const size_t> keywords) {
    std::vector<size_t> starts;
    for (const size_t p : keywords) {
        size_t q = p + kStream.size();
        if (q >= bytes.size()) continue;
        while (q < bytes.size() && (bytes[q] == ' ' || bytes[q] == '\t')) ++q;
        if (q >= bytes.size()) continue;
        if (bytes[q] == '\r') {
            starts.push_back(q + 1 < bytes.size() && bytes[q + 1] == '\n' ? q + 2 : q + 1);
        } else if (bytes[q] == '\n') {
            starts.push_back(q + 1);
        }
    }
    return starts;
}

}  // namespace

std::vector<size_t> raw_stream_data_starts(std::string_view bytes) {
    return data_starts_after(bytes, core::syntax::find_stream_keywords(bytes).streams);
}

std::vector<size_t> find_endstream(std::string_view bytes, size_t start) {
    std::vector<size_t> found = core::syntax::find_stream_keywords(bytes).endstreams;
    found.erase(found.begin(), std::lower_bound(found.begin(), found.end(), start));
    return found;
}

bool declared_stream_end_matches(std::string_view bytes, size_t data_start, size_t declared_length,
                                 size_t endstream_position) {
    auto end = checked_add(data_start, declared_length);
    if (!end) return false;
    const size_t e = *end;
    const size_t p = endstream_position;
    if (e > p || p > bytes.size()) return false;
    bool gap_ok = p == e || (p == e + 1 && is_pdf_eol(static_cast<unsigned char>(bytes[e]))) ||
                  (p == e + 2 && bytes[e] == '\r' && bytes[e + 1] == '\n');
    return gap_ok && starts_with_at(bytes, p, kEndstream);
}

void inspect_raw_stream_measurements(PdfObjectId id, size_t data_start, std::optional<size_t> declared_length,
                                     std::string_view bytes, std::optional<size_t> endstream_position,
                                     StreamSyntaxSummary& summary) {
    measure_raw_stream(id, data_start, declared_length, bytes, EndstreamIndex(bytes, find_endstream(bytes, 0)),
                       endstream_position, summary);
}

namespace {

void measure_raw_stream(PdfObjectId id, size_t data_start, std::optional<size_t> declared_length,
                        std::string_view bytes, const EndstreamIndex& index,
                        std::optional<size_t> endstream_position, StreamSyntaxSummary& summary) {
    const bool keyword_ok = keyword_eol_ok(bytes, data_start);
    const std::optional<size_t> endstream =
        locate_endstream(bytes, index, data_start, declared_length, endstream_position);

    std::optional<size_t> measured;
    bool end_eol_found = false;
    // Data may end in a CR byte of its own (Flate output often does), so a CR
    // LF before the keyword is read as data CR plus LF whenever /Length says so:
    // the declared length holds as soon as only an end of line separates the
    // declared end from the keyword.
    if (declared_length && endstream && *endstream != data_start + *declared_length &&
        declared_stream_end_matches(bytes, data_start, *declared_length, *endstream)) {
        measured = *declared_length;
        end_eol_found = true;
    }
    if (!end_eol_found && endstream) {
        if (auto eol = eol_start_before(bytes, *endstream)) {
            measured = *eol >= data_start ? *eol - data_start : 0;
            end_eol_found = true;
        }
    }

    if (!(keyword_ok && end_eol_found)) summary.eol_errors.push_back(id);
    if (declared_length != measured) summary.length_mismatches.push_back(id);
}

}  // namespace

// --- filters -------------------------------------------------------------------

Result<bool, PdfError> filter_contains_lzw_decode(const Resolver& resolver, const pdf::Object& filter) {
    FilterWalk walk{resolver, {}, 0};
    return contains_lzw(walk, filter);
}

Result<bool, PdfError> filter_contains_invalid_pdfa2_filter(const Resolver& resolver, const pdf::Object& filter,
                                                            const pdf::Object* decode_parms) {
    FilterWalk walk{resolver, {}, 0};
    return contains_invalid_pdfa2(walk, filter, decode_parms);
}

Result<std::optional<std::pair<size_t, size_t>>, PdfError> raw_stream_data_range(const Resolver& resolver,
                                                                                 const pdf::Stream& stream,
                                                                                 size_t start) {
    using Range = std::optional<std::pair<size_t, size_t>>;
    const pdf::Object* length = stream.dictionary ? stream.dictionary->find("Length") : nullptr;
    if (!length) return Range{};
    TESSORA_TRY(resolved, resolver.resolve(*length));
    if (!resolved || !resolved->is_integer()) return Range{};
    auto size = non_negative_size(resolved->integer);
    if (!size) return Range{};
    auto end = checked_add(start, *size);
    if (!end) return Range{};
    return Range{std::pair{start, *end}};
}

// --- the inspection ------------------------------------------------------------

namespace {

const pdf::Dictionary kEmptyDictionary{};

void record_signature(PdfObjectId id, const signatures::SignatureReading& signature, StreamSyntaxSummary& summary) {
    if (!signature.byte_range_covers_document) summary.signature_byte_ranges.push_back(id);
    if (!signature.contents) return;
    if (!signature.contents->has_certificates) summary.signatures_without_certificate.push_back(id);
    if (signature.contents->signer_count != 1) summary.signature_signer_counts.push_back(id);
}

}  // namespace

Result<StreamSyntaxSummary, PdfError> inspect(const InspectionContext& context, std::string_view bytes,
                                              const core::syntax::SyntaxSummary& syntax) {
    const pdf::Document& document = context.document;
    const SafetyLimits& limits = context.limits;
    const Resolver resolver = context.resolver();
    StreamSyntaxSummary summary;
    std::optional<core::syntax::StreamKeywords> searched;
    const core::syntax::StreamKeywords& keywords =
        syntax.stream_keywords ? *syntax.stream_keywords : searched.emplace(core::syntax::find_stream_keywords(bytes));
    Candidates candidates(data_starts_after(bytes, keywords.streams));
    const EndstreamIndex endstreams(bytes, keywords.endstreams);
    // Its count is printed in its error, so it is not the validation's budget.
    StepBudget shared_filter_steps(limits.max_object_count);
    signatures::SignatureReader signature_reader(resolver, {bytes, syntax.section_prevs, syntax.header.header_offset});

    // The object reader builds a stream only as the value of an indirect
    // object: the table's streams are every stream the document holds.
    for (const pdf::Document::TableEntry& entry : document.objects()) {
        const PdfObjectId id = entry.id;
        const pdf::Object& object = entry.object;
        if (object.is_dictionary()) {
            // Only a /Type /Sig, or a /Type that takes resolving, may make a signature.
            using Keys = pdf::Document::KeyBits;
            if (!entry.may_hold(Keys::type("Sig") | Keys::type_not_name())) continue;
            TESSORA_TRY(signature, signature_reader.read(id, *object.dictionary));
            if (signature) record_signature(id, *signature, summary);
            continue;
        }
        if (!object.is_stream()) continue;
        const pdf::Stream& stream = *object.stream;
        const pdf::Dictionary* dictionary = stream.dictionary ? stream.dictionary : &kEmptyDictionary;

        if (const pdf::Object* type = dictionary->find("Type"); type && type->is_name("XRef"))
            summary.xref_streams.push_back(id);

        const core::syntax::RawStreamLocation* location = nullptr;
        if (auto it = syntax.raw_streams.find(id); it != syntax.raw_streams.end()) location = &it->second;
        std::optional<size_t> data_start;
        if (location) {
            data_start = location->data_start;
        } else if (stream.data_position >= 0) {
            data_start = non_negative_size(stream.data_position);
        } else {
            data_start = candidates.first_holding(bytes, stream.data);
        }

        if (data_start) {
            candidates.claim(*data_start);
            std::optional<size_t> declared_length;
            if (location && location->declared_length) {
                declared_length = location->declared_length;
            } else if (const pdf::Object* length = dictionary->find("Length")) {
                TESSORA_TRY(resolved, resolver.resolve(*length));
                if (resolved && resolved->is_integer()) declared_length = non_negative_size(resolved->integer);
            }
            std::optional<size_t> hint = location ? location->endstream_position : std::nullopt;
            measure_raw_stream(id, *data_start, declared_length, bytes, endstreams, hint, summary);
            TESSORA_TRY_VOID(raw_stream_data_range(resolver, stream, *data_start));
        }

        StreamFailure external{{}, id.object_number, id.generation};
        for (std::string_view key : {std::string_view("F"), std::string_view("FFilter"),
                                     std::string_view("FDecodeParms")}) {
            if (const pdf::Object* value = dictionary->find(key); value && !value->is_null())
                external.keys.push_back(key);
        }
        if (!external.keys.empty()) summary.external_data.push_back(std::move(external));

        const pdf::Object* filter = dictionary->find("Filter");
        if (!filter || filter->is_null()) continue;
        // Only the LZW walk counts: the PDF/A-2 walk stops at the first name
        // that is not permitted, LZWDecode among them, so it never goes further.
        FilterWalk lzw_walk{resolver, {}, 0, &shared_filter_steps};
        TESSORA_TRY(lzw, contains_lzw(lzw_walk, *filter));
        if (lzw) summary.lzw_streams.push_back(id);
        FilterWalk pdfa2_walk{resolver, {}, 0};
        TESSORA_TRY(invalid, contains_invalid_pdfa2(pdfa2_walk, *filter, dictionary->find("DecodeParms")));
        if (invalid) summary.invalid_pdfa2_filters.push_back(id);
    }

    for (const auto& [id, location] : syntax.raw_streams) {
        const pdf::Object* object = document.find(id);
        if (object && object->is_stream()) continue;
        measure_raw_stream(id, location.data_start, location.declared_length, bytes, endstreams,
                           location.endstream_position, summary);
    }

    summary.cross_reference_stream = document.xref_is_stream();
    summary.hex_string_odd_length = syntax.hex_string_odd_length;
    summary.hex_string_invalid_character = syntax.hex_string_invalid_character;
    summary.xref_subsection_spacing_invalid = syntax.xref_subsection_spacing_invalid;
    summary.xref_eol_invalid = syntax.xref_eol_invalid;
    summary.indirect_object_syntax_invalid = syntax.indirect_object_syntax_invalid;
    return summary;
}

}  // namespace tessora::core::stream_syntax
