/*
 * Reads signature dictionaries structurally: SignatureReader::read keeps only /Type /Sig
 * dictionaries, takes where /ByteRange ends from byte_range_end, asks covers_its_revision whether
 * that end reaches the file's end or ends an earlier revision holding the dictionary, then parses
 * /Contents with read_signed_data. read_signed_data walks DER through der_tlv and der_children,
 * checking only the outer layout, whether certificates appear and how many signers the last SET
 * holds. The reader caches range ends by stored /ByteRange value, revision-end verdicts by
 * position and /Contents shapes by string address, so a shared array or string is read once per
 * reader.
 */
#include "core/signatures.h"

#include "core/revisions.h"
#include "pdf/offsets.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace tessora::core::signatures {

namespace {

// The first child of the ContentInfo must equal these 11 bytes exactly, tag and length bytes
// included.
constexpr std::array<uint8_t, 11> kSignedDataOid = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};

// Going through uint8_t keeps bytes above 0x7F from turning negative where char is signed; callers
// check the position first.
uint8_t byte_at(std::string_view bytes, size_t position) { return static_cast<uint8_t>(bytes[position]); }

}  // namespace

// Matching data pointer and size means the document was parsed from this very buffer; a copy with
// equal content elsewhere, or mended entries, leaves object positions unknown.
SignatureReader::SignatureReader(const Resolver& resolver, SignedInput input)
    : resolver_(resolver),
      input_(input),
      entries_locate_objects_(resolver.document().source().data() == input.bytes.data() &&
                              resolver.document().source().size() == input.bytes.size() &&
                              !resolver.document().entries_mended()) {}

Result<std::optional<SignatureReading>, PdfError> SignatureReader::read(PdfObjectId id,
                                                                        const pdf::Dictionary& dictionary) {
    // The reader sees every dictionary of the document, and nearly all hold no
    // /Type or a direct one: only a reference needs the resolver.
    const pdf::Object* stored_type = dictionary.find("Type");
    if (!stored_type || (!stored_type->is_reference() && !stored_type->is_name("Sig")))
        return std::optional<SignatureReading>{};
    // A resolver failure ends the read with its error rather than reading as "no signature".
    TESSORA_TRY(type, resolver_.resolve(*stored_type));
    if (!type || !type->is_name("Sig")) return std::optional<SignatureReading>{};

    SignatureReading reading;
    std::optional<ObjectKey> byte_range;
    if (const pdf::Object* value = dictionary.find("ByteRange")) {
        TESSORA_TRY(resolved, resolver_.resolve(*value));
        // The key is the stored value, the reference when it is one, so dictionaries sharing one
        // array through a reference share one cache entry; a value that resolves to no array gets
        // no key and is recomputed each time.
        if (resolved && resolved->is_array()) byte_range = ObjectKey::of(*value);
    }
    std::optional<uint64_t> covered_end;
    if (auto known = byte_range ? covered_ends_.find(*byte_range) : covered_ends_.end(); known != covered_ends_.end()) {
        covered_end = known->second;
    } else {
        TESSORA_TRY(end, byte_range_end(resolver_, dictionary));
        covered_end = end;
        // A "none" end is cached too, since it depends only on the array.
        if (byte_range) covered_ends_.emplace(*byte_range, end);
    }
    // The end is shared, but the verdict depends on where this object stands, so it is computed
    // per id.
    reading.byte_range_covers_document = covers_its_revision(id, covered_end);

    TESSORA_TRY(contents, resolver_.entry(dictionary, "Contents"));
    // A missing or non-string /Contents still yields the range verdict, with contents left none.
    if (!contents || !contents->is_string()) return std::optional<SignatureReading>(reading);
    // Equal bytes lying in two places are parsed twice; only the same stored string hits the
    // cache.
    const std::pair<const char*, size_t> where{contents->bytes().data(), contents->bytes().size()};
    auto known = shapes_.find(where);
    // A failed parse is cached as none as well.
    if (known == shapes_.end()) known = shapes_.emplace(where, read_signed_data(contents->bytes())).first;
    reading.contents = known->second;
    return std::optional<SignatureReading>(reading);
}

bool SignatureReader::covers_its_revision(PdfObjectId id, std::optional<uint64_t> covered_end) {
    if (!covered_end) return false;
    // A range beyond the end of the file passes.
    if (*covered_end >= input_.bytes.size()) return true;
    // Below the input size here, so it fits size_t.
    const size_t end = size_t(*covered_end);
    auto known = revision_ends_.find(end);
    if (known == revision_ends_.end()) {
        // section_prevs must be ascending, as ends_earlier_revision expects.
        const bool ends = revisions::ends_earlier_revision(input_.bytes, end, input_.section_prevs);
        known = revision_ends_.emplace(end, ends).first;
    }
    if (!known->second) return false;
    // The range covers the revision it ends, and so the dictionary only when
    // that revision holds it.
    const std::optional<size_t> position = object_position(id);
    // E.g. a range ending at 5000 covers an object at 4200, but not one at 6100 that a later
    // revision added; an unknown position gives false.
    return position && *position < end;
}

std::optional<size_t> SignatureReader::object_position(PdfObjectId id) const {
    // Entry offsets name positions only in the bytes the document was read from.
    if (!entries_locate_objects_) return std::nullopt;
    const pdf::Document& document = resolver_.document();
    const pdf::XrefEntry* entry = document.xref_entry(id.object_number);
    if (!entry) return std::nullopt;
    if (entry->type == pdf::XrefEntry::Type::Compressed) {
        // A compressed entry's field2 names the holding object stream, whose own in-use entry
        // gives the position; its generation must be 0 and the number must fit 32 bits.
        if (id.generation != 0 || entry->field2 > std::numeric_limits<uint32_t>::max()) return std::nullopt;
        entry = document.xref_entry(uint32_t(entry->field2));
        if (!entry || entry->type != pdf::XrefEntry::Type::InUse) return std::nullopt;
    } else if (entry->type != pdf::XrefEntry::Type::InUse || entry->field3 != id.generation) {
        return std::nullopt;
    }
    // The stored offset is turned into an input position according to the origin it was counted
    // from.
    return pdf::offset_position(entry->field2, entry->origin, input_.header_offset, input_.bytes.size());
}

std::optional<DerElement> der_tlv(std::string_view bytes, size_t position) {
    const size_t length = bytes.size();
    // Needs a tag and one length byte; written as a difference so position + 2 cannot overflow.
    if (position >= length || length - position < 2) return std::nullopt;
    DerElement element;
    element.tag = byte_at(bytes, position);
    const uint8_t first = byte_at(bytes, position + 1);
    size_t value = 0;
    // Short form: e.g. 0x05 means five content bytes starting at position + 2.
    if (first < 0x80) {
        element.content_start = position + 2;
        value = first;
    } else if (first >= 0x81 && first <= 0x84) {
        const size_t count = first - 0x80;
        // Every length byte must lie inside the input.
        if (length - position - 2 < count) return std::nullopt;
        uint32_t accumulated = 0;
        for (size_t i = 0; i < count; ++i) {
            if (accumulated >= (1u << 24)) return std::nullopt;
            accumulated = (accumulated << 8) | byte_at(bytes, position + 2 + i);
        }
        element.content_start = position + 2 + count;
        value = accumulated;
    } else {
        return std::nullopt;
    }
    // The content starts within the bytes, so only its length can overrun them.
    if (value > length - element.content_start) return std::nullopt;
    element.content_end = element.content_start + value;
    return element;
}

std::optional<std::vector<std::pair<size_t, size_t>>> der_children(std::string_view bytes, size_t start,
                                                                   size_t end) {
    // start == end yields an empty list.
    if (start > end) return std::nullopt;
    std::vector<std::pair<size_t, size_t>> children;
    size_t position = start;
    // Each element takes at least two bytes, so the loop ends; it must land exactly on `end`, and
    // an element crossing it fails the whole list.
    while (position != end) {
        auto element = der_tlv(bytes, position);
        if (!element || element->content_end > end) return std::nullopt;
        children.emplace_back(position, element->content_end);
        position = element->content_end;
    }
    return children;
}

std::optional<SignedDataShape> read_signed_data(std::string_view contents) {
    if (contents.size() < 2 || byte_at(contents, 0) != 0x30) return std::nullopt;
    auto outer = der_tlv(contents, 0);
    if (!outer) return std::nullopt;

    // Only the outer element's span is walked, so bytes after it in /Contents are ignored.
    auto content_info = der_children(contents, outer->content_start, outer->content_end);
    if (!content_info || content_info->empty()) return std::nullopt;
    auto [oid_start, oid_end] = (*content_info)[0];
    if (oid_end - oid_start != kSignedDataOid.size() ||
        std::memcmp(contents.data() + oid_start, kSignedDataOid.data(), kSignedDataOid.size()) != 0)
        return std::nullopt;

    if (content_info->size() < 2) return std::nullopt;
    auto [explicit_start, explicit_end] = (*content_info)[1];
    // The second child must carry tag 0xA0, the constructed context tag [0].
    if (explicit_start >= explicit_end || explicit_end > contents.size() || byte_at(contents, explicit_start) != 0xA0)
        return std::nullopt;
    auto explicit_content = der_tlv(contents, explicit_start);
    if (!explicit_content) return std::nullopt;
    auto wrapped = der_children(contents, explicit_content->content_start, explicit_content->content_end);
    if (!wrapped) return std::nullopt;
    // The first SEQUENCE inside [0] is taken as the signedData; other children are skipped.
    auto signed_data = std::find_if(wrapped->begin(), wrapped->end(),
                                    [&](const auto& child) { return byte_at(contents, child.first) == 0x30; });
    if (signed_data == wrapped->end()) return std::nullopt;

    auto signed_data_element = der_tlv(contents, signed_data->first);
    if (!signed_data_element) return std::nullopt;
    auto fields = der_children(contents, signed_data_element->content_start, signed_data_element->content_end);
    if (!fields || fields->empty()) return std::nullopt;

    SignedDataShape shape;
    // Any [0] field among the signedData fields counts as certificates.
    shape.has_certificates = std::any_of(fields->begin(), fields->end(),
                                         [&](const auto& field) { return byte_at(contents, field.first) == 0xA0; });
    // signerInfos is the last SET; digestAlgorithms, also a SET, comes before it.
    auto signer_infos = std::find_if(fields->rbegin(), fields->rend(),
                                     [&](const auto& field) { return byte_at(contents, field.first) == 0x31; });
    if (signer_infos == fields->rend()) return std::nullopt;
    auto signer_set = der_tlv(contents, signer_infos->first);
    if (!signer_set) return std::nullopt;
    auto signers = der_children(contents, signer_set->content_start, signer_set->content_end);
    if (!signers) return std::nullopt;
    // Counts the SET's children, e.g. two signer entries give 2, which the caller records.
    shape.signer_count = signers->size();
    return shape;
}

Result<std::optional<uint64_t>, PdfError> byte_range_end(const Resolver& resolver, const pdf::Dictionary& signature) {
    using End = std::optional<uint64_t>;
    const pdf::Object* byte_range = signature.find("ByteRange");
    // An absent /ByteRange is no error, only no end.
    if (!byte_range) return End{};
    TESSORA_TRY(resolved, resolver.resolve(*byte_range));
    if (!resolved || !resolved->is_array()) return End{};

    // Every element is resolved, so that a looping element fails the run even
    // after an element that already decided the outcome.
    std::vector<int64_t> values;
    bool all_integers = true;
    for (const pdf::Object& element : *resolved->array) {
        TESSORA_TRY(value, resolver.resolve(element));
        if (value && value->is_integer()) {
            values.push_back(value->integer);
        } else {
            all_integers = false;
        }
    }
    // Exactly four integers; any other element or count gives none.
    if (!all_integers || values.size() != 4) return End{};
    if (std::any_of(values.begin(), values.end(), [](int64_t v) { return v < 0; })) return End{};
    const int64_t a = values[0], b = values[1], c = values[2], d = values[3];
    // Coverage must start at the file's first byte and the gap must not be negative: e.g. [0 840
    // 960 240] ends at 1200.
    if (a != 0 || b > c) return End{};
    // On overflow the end is held at the largest value, which covers_its_revision then reads as
    // beyond the file.
    const int64_t covered_end = c > std::numeric_limits<int64_t>::max() - d ? std::numeric_limits<int64_t>::max() : c + d;
    return End{static_cast<uint64_t>(covered_end)};
}

}  // namespace tessora::core::signatures
