#include "pdf/reader.h"

#include "pdf/filters.h"
#include "pdf/lexer.h"
#include "pdf/parser.h"
#include "pdf/security.h"
#include "pdf/worker_pool.h"
#include "pdf/xref.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <tuple>
#include <new>
#include <unordered_map>
#include <utility>

namespace tessora::pdf {

namespace {

// References met while resolving filter names and parameters are followed this far.
constexpr int kFilterResolveDepth = 8;

LoadError error(std::string message) { return LoadError{std::move(message)}; }
LoadError error(ReadError read) { return LoadError{std::move(read.text), read.kind}; }

std::string object_label(uint32_t number) { return "object " + std::to_string(number); }
std::string object_label(PdfObjectId id) {
    return "object " + std::to_string(id.object_number) + " " + std::to_string(id.generation);
}

// A missing object reads as null; nullptr only when the chain is too long.
const Object* resolve_in(const Document& doc, const Object& o) {
    static const Object kNull;
    const Object* cur = &o;
    for (int i = 0; i < kFilterResolveDepth && cur->is_reference(); ++i) {
        cur = doc.find(cur->reference);
        if (!cur) return &kNull;
    }
    return cur->is_reference() ? nullptr : cur;
}

// One in-use entry to load at a byte offset.
struct OffsetEntry {
    uint32_t number;
    uint64_t offset;    // as written
    uint64_t position;  // where the offset lands; past the end of the file when it lands nowhere
    // No header of its object stands anywhere in the file: when its offset
    // holds none either, the object is absent.
    bool may_be_absent;
};

enum class EntryRead : uint8_t { Object, Absent };

// The unsigned integer written as a plain run of at most eighteen digits
// after white space at `p` and followed by white space, as object streams
// write the numbers of their headers; `p` moves past its digits. Nothing,
// and `p` left where the white space ends, for anything else (a comment, a
// sign, a delimiter, a longer run, the end of the bytes): the lexer reads
// those. Eighteen digits always fit, so the lexer would give the same integer.
std::optional<uint64_t> plain_header_number(std::string_view bytes, size_t& p) {
    const size_t n = bytes.size();
    while (p < n && is_pdf_whitespace(uint8_t(bytes[p]))) ++p;
    uint64_t value = 0;
    size_t q = p;
    for (uint32_t digit; q < n && q - p < 19 && (digit = uint32_t(uint8_t(bytes[q])) - '0') < 10; ++q)
        value = value * 10 + digit;
    if (q == p || q - p > 18 || q == n || !is_pdf_whitespace(uint8_t(bytes[q]))) return std::nullopt;
    p = q;
    return value;
}

struct MemberRequest {
    uint64_t stream_number;
    uint32_t index;
    uint32_t number;
    size_t order;  // among the requests in ascending order of object numbers
};

// What the parse of one member recorded of its value, kept only when the
// tally counts something or a walk of the loaded value would count otherwise.
struct MemberTally {
    uint32_t number;
    ValueTally tally;
    bool as_loaded;
};

class Loader {
public:
    Loader(Document& doc, std::string_view buf, size_t header, const LoadOptions& options)
        : doc_(doc), buf_(buf), header_(header), options_(options), parser_(doc, buf), length_parser_(doc, buf), endstreams_(buf),
          decode_budget_{options.max_decoded_stream_size, options.max_total_decoded_size, options.max_total_decoded_size} {}

    Result<void, LoadError> run() {
        auto xref = read_cross_reference(parser_, endstreams_, decode_budget_, header_, options_.mended_entries,
                                         options_.decoded_xref_streams);
        if (!xref) return unexpected(error(std::move(xref).error()));
        xref_ = std::move(*xref);
        read_object_zero_as_free();
        point_entries_at_streams_read();
        open_encryption();
        if (auto r = load_objects(); !r) return r;
        read_absent_entries_as_free();
        doc_.finish_table();
        if (!cannot_open_) {
            if (auto r = expand_object_streams(); !r) return r;
        }
        finish();
        return {};
    }

private:
    const XrefEntry* entry(uint32_t number) const {
        auto& e = xref_.entries;
        auto it = std::lower_bound(e.begin(), e.end(), number, [](const auto& x, uint32_t k) { return x.first < k; });
        return it != e.end() && it->first == number ? &it->second : nullptr;
    }
    XrefEntry* entry(uint32_t number) { return const_cast<XrefEntry*>(std::as_const(*this).entry(number)); }

    // Where an in-use entry's offset lands; none past the end of the file.
    std::optional<size_t> position(const XrefEntry& e) const {
        return offset_position(e.field2, e.origin, header_, buf_.size());
    }

    // Safe to call from several workers at once; each brings its own parser.
    std::optional<int64_t> lookup_length(PdfObjectId id, ObjectParser& length_parser) {
        {
            std::lock_guard<std::mutex> lock(lengths_mutex_);
            if (auto it = lengths_.find(id.packed()); it != lengths_.end()) return it->second;
        }
        std::optional<int64_t> value;
        const XrefEntry* e = entry(id.object_number);
        const std::optional<size_t> at = e && e->type == XrefEntry::Type::InUse ? position(*e) : std::nullopt;
        if (at) {
            const size_t offset = *at;
            if (auto cached = xref_.parsed.find(offset); cached != xref_.parsed.end()) {
                if (cached->second.id == id && cached->second.object.is_integer()) value = cached->second.object.integer;
            } else if (header_for_length(offset) == id) {
                lex::Lexer lexer(buf_, offset);
                lexer.next();
                lexer.next();
                if (lexer.match_keyword("obj")) {
                    auto v = length_parser.parse_value(lexer);
                    if (v && v->is_integer()) value = v->integer;
                }
            }
        }
        std::lock_guard<std::mutex> lock(lengths_mutex_);
        lengths_.emplace(id.packed(), value);
        return value;
    }

    // Length objects of distinct numbers may all be listed at one offset whose
    // header read runs long (white space): the header there is read once.
    std::optional<PdfObjectId> header_for_length(size_t offset) {
        {
            std::lock_guard<std::mutex> lock(lengths_mutex_);
            if (auto it = length_headers_.find(offset); it != length_headers_.end()) return it->second;
        }
        const std::optional<PdfObjectId> id = read_object_header(buf_, offset);
        std::lock_guard<std::mutex> lock(lengths_mutex_);
        length_headers_.emplace(offset, id);
        return id;
    }

    void open_encryption() {
        const Dictionary* trailer = xref_.trailer.dictionary;
        const Object* enc = trailer->find("Encrypt");
        if (!enc || enc->is_null()) return;
        cannot_open_ = security::CannotOpen::MalformedDictionary;
        const Dictionary* dict = nullptr;
        if (enc->is_dictionary()) {
            dict = enc->dictionary;
        } else if (enc->is_reference()) {
            encrypt_id_ = enc->reference;
            const XrefEntry* e = entry(enc->reference.object_number);
            const std::optional<size_t> at = e && e->type == XrefEntry::Type::InUse ? position(*e) : std::nullopt;
            if (!at) return;
            const size_t offset = *at;
            auto cached = xref_.parsed.find(offset);
            if (cached == xref_.parsed.end()) {
                // Parsed as stored: the strings of the encryption dictionary are not encrypted.
                auto parsed = parse_indirect_object(parser_, offset, LengthLookup(), endstreams_);
                if (!parsed || parsed->id != enc->reference) return;
                cached = xref_.parsed.emplace(offset, *parsed).first;
            }
            if (cached->second.object.is_dictionary()) dict = cached->second.object.dictionary;
        }
        if (!dict) return;
        std::string_view first_id;
        if (const Object* id = trailer->find("ID"); id && id->is_array() && !id->array->empty() && (*id->array)[0].is_string())
            first_id = (*id->array)[0].bytes();
        encrypt_dict_ = dict;
        auto opened = security::open_with_empty_password(*dict, first_id);
        if (!opened) {
            cannot_open_ = opened.error();
            return;
        }
        decryptor_ = std::move(opened).value();
        cannot_open_.reset();
    }

    // The cipher for one stream's data, following its crypt filter and the
    // unencrypted-metadata switch.
    security::Cipher stream_cipher(const Dictionary& dict) const {
        const Object* type = dict.find("Type");
        if (type && type->is_name("XRef")) return security::Cipher::None;
        if (!decryptor_->encrypt_metadata && type && type->is_name("Metadata")) return security::Cipher::None;
        const Object* filter = dict.find("Filter");
        const Object* first = filter && filter->is_array() && !filter->array->empty() ? &(*filter->array)[0] : filter;
        if (first && first->is_name("Crypt")) {
            const Object* parms = dict.find("DecodeParms");
            if (parms && parms->is_array()) parms = parms->array->empty() ? nullptr : &(*parms->array)[0];
            const Object* name = parms && parms->is_dictionary() ? parms->dictionary->find("Name") : nullptr;
            std::string_view filter_name = name && name->is_name() ? name->bytes() : std::string_view("Identity");
            return security::crypt_filter_cipher(*encrypt_dict_, filter_name).value_or(decryptor_->streams);
        }
        return decryptor_->streams;
    }

    // Object 0 heads the list of free objects and is never an object, whatever
    // a table or stream says of it (macOS writes it in use at offset 0).
    void read_object_zero_as_free() {
        auto& e = xref_.entries;
        if (e.empty() || e.front().first != 0 || e.front().second.type != XrefEntry::Type::InUse) return;
        e.front().second.type = XrefEntry::Type::Free;
        e.front().second.field2 = 0;
    }

    // An entry for the number of a cross-reference stream read through a
    // section offset, whose own offset holds no header of that number, lists
    // the stream that was read: LiveCycle lists its /XRefStm stream at offset
    // 0, qpdf at the offset of another object. The entry is made to say so.
    void point_entries_at_streams_read() {
        for (const StreamSection& stream : xref_.streams) {  // newest first
            XrefEntry* e = entry(stream.id.object_number);
            if (!e || e->type != XrefEntry::Type::InUse) continue;
            if (auto at = position(*e); at && holds_header_of(*at, stream.id.object_number, *e)) continue;
            e->field2 = offset_of(stream.position, stream.origin, header_).value_or(0);
            e->origin = stream.origin;
        }
    }

    // Whether the header at `at` is that of the object the entry for `number`
    // lists, by number and by the generation the entry gives.
    bool holds_header_of(size_t at, uint32_t number, const XrefEntry& e) const {
        if (e.field3 > std::numeric_limits<uint16_t>::max()) return false;
        return read_object_header(buf_, at) == PdfObjectId{number, uint16_t(e.field3)};
    }

    // Whether an in-use entry lists an object that exists nowhere, should its
    // offset hold no header of the object either: only when the caller
    // walked the file for object headers and found none of the object,
    // whatever generation the entry gives it (macOS, cairo and iText list
    // objects they never wrote in tables, Word in streams).
    bool may_list_absent_object(uint32_t number, const XrefEntry& e) const {
        if (!options_.object_headers) return false;
        if (e.field3 > std::numeric_limits<uint16_t>::max()) return true;
        return !std::binary_search(options_.object_headers->begin(), options_.object_headers->end(),
                                   PdfObjectId{number, uint16_t(e.field3)});
    }

    // The entries read as absent become free entries, as if the file said so.
    void read_absent_entries_as_free() {
        auto& e = xref_.entries;
        for (uint32_t number : absent_) {
            auto it = std::lower_bound(e.begin(), e.end(), number, [](const auto& x, uint32_t k) { return x.first < k; });
            it->second.type = XrefEntry::Type::Free;
            it->second.field2 = 0;
        }
    }

    // One in-use entry: every check but whether it starts inside the object
    // before it, which needs that object's end (`previous_end`, when known).
    // Fills `out` only when it reads an object.
    // The header read at an offset, kept for the next entry: entries come by
    // offset, and many that list absent objects may share one offset whose
    // header read runs long (white space), so that it is read once for them.
    struct LastHeader {
        size_t offset = SIZE_MAX;
        std::optional<PdfObjectId> id;
    };

    Result<EntryRead, ReadError> load_entry(ObjectParser& parser, ObjectParser& length_parser, const OffsetEntry& entry,
                                            std::optional<size_t> previous_end, LastHeader& last_header,
                                            IndirectObject& out) {
        const uint32_t number = entry.number;
        if (entry.position >= buf_.size()) {
            if (entry.may_be_absent) return EntryRead::Absent;
            return unexpected(malformed(object_label(number) + ": offset " + std::to_string(entry.offset) +
                                        " is past the end of the file"));
        }
        const size_t offset = size_t(entry.position);
        if (previous_end && offset < *previous_end)
            return unexpected(malformed(object_label(number) + " starts inside another object"));
        auto no_header = [&]() -> Result<EntryRead, ReadError> {
            if (entry.may_be_absent) return EntryRead::Absent;
            return unexpected(
                malformed(object_label(number) + ": no object header at offset " + std::to_string(entry.offset)));
        };
        if (auto cached = xref_.parsed.find(offset); cached != xref_.parsed.end()) {
            out = cached->second;
        } else {
            if (last_header.offset != offset) last_header = {offset, read_object_header(buf_, offset)};
            const std::optional<PdfObjectId> id = last_header.id;
            if (!id || id->object_number != number) return no_header();
            const bool decrypt_strings = decryptor_ && decryptor_->strings != security::Cipher::None;
            parser.set_decryption(decrypt_strings ? &*decryptor_ : nullptr, *id);
            const LengthLookup lengths = [&](PdfObjectId ref) { return lookup_length(ref, length_parser); };
            parser.set_recording(options_.value_limits ? &*options_.value_limits : nullptr);
            auto parsed = parse_indirect_object(parser, offset, lengths, endstreams_);
            parser.set_recording(nullptr);
            parser.set_decryption(nullptr, {});
            if (!parsed)
                return unexpected(in_context(object_label(*id) + " does not parse: ", std::move(parsed).error()));
            out = *parsed;
            if (decryptor_ && out.object.is_stream()) {
                const Stream& st = *out.object.stream;
                security::Cipher cipher = stream_cipher(*st.dictionary);
                if (cipher != security::Cipher::None) {
                    ObjectArena& arena = parser.arena();
                    std::string plain = security::decrypt_with(*decryptor_, cipher, out.id, st.data);
                    out.object = arena.stream(st.dictionary, arena.store_bytes(plain), st.data_position);
                }
            }
        }
        if (out.id.object_number != number) return no_header();
        return EntryRead::Object;
    }

    void keep(const IndirectObject& obj) {
        doc_.set_object(obj.id, obj.object);
        if (obj.facts) doc_.add_value_facts(*obj.facts, obj.tally);
    }

    Result<void, LoadError> load_objects() {
        std::vector<OffsetEntry> in_use;
        for (const auto& [number, e] : xref_.entries)
            if (e.type == XrefEntry::Type::InUse)
                in_use.push_back({number, e.field2, position(e).value_or(std::numeric_limits<uint64_t>::max()),
                                  may_list_absent_object(number, e)});
        // An entry that may list an absent object goes before the others at its
        // offset: cairo lists the objects it reserved and never wrote at the
        // offset of its first object, whose header is not theirs, so they are
        // read as absent rather than as starting inside that object.
        // Most writers number objects in file order; the check spares sorting
        // them again (the order is total, so the result is the same).
        auto by_offset = [](const OffsetEntry& a, const OffsetEntry& b) {
            return std::tuple(a.position, !a.may_be_absent, a.number) < std::tuple(b.position, !b.may_be_absent, b.number);
        };
        if (!std::is_sorted(in_use.begin(), in_use.end(), by_offset)) std::sort(in_use.begin(), in_use.end(), by_offset);
        if (in_use.size() >= parallel_min_objects() && parallel_width() > 1) return load_objects_in_parallel(in_use);

        size_t previous_end = 0;
        LastHeader last_header;
        for (const OffsetEntry& entry : in_use) {
            IndirectObject obj;
            auto read = load_entry(parser_, length_parser_, entry, previous_end, last_header, obj);
            if (!read) return unexpected(error(std::move(read).error()));
            if (*read == EntryRead::Absent) {
                absent_.push_back(entry.number);
                continue;
            }
            keep(obj);
            previous_end = obj.end;
        }
        return {};
    }

    // Runs of consecutive entries (by offset) parse on the worker pool, each
    // into its own arena; the results are then taken in offset order, so the
    // document and the first error are those of a sequential load. A run
    // stops at its first failure, so no input costs more than sequential work.
    Result<void, LoadError> load_objects_in_parallel(const std::vector<OffsetEntry>& in_use) {
        const size_t width = parallel_width();
        const size_t run_size = std::max<size_t>(256, in_use.size() / (width * 8) + 1);
        const size_t runs = (in_use.size() + run_size - 1) / run_size;
        struct Run {
            ObjectArena arena;
            std::vector<IndirectObject> objects;
            std::vector<uint32_t> absent;
            std::optional<ReadError> failure;  // after `objects`
            bool out_of_memory = false;
        };
        std::vector<Run> results(runs);
        endstreams_.next(0);  // build the shared index before the workers read it
        run_parallel(runs, [&](size_t r) {
            Run& run = results[r];
            try {
                ObjectParser parser(run.arena, buf_), length_parser(run.arena, buf_);
                const size_t begin = r * run_size, end = std::min(in_use.size(), begin + run_size);
                std::optional<size_t> previous_end;
                LastHeader last_header;
                for (size_t k = begin; k < end; ++k) {
                    IndirectObject obj;
                    auto read = load_entry(parser, length_parser, in_use[k], previous_end, last_header, obj);
                    if (!read) {
                        run.failure = std::move(read).error();
                        break;
                    }
                    if (*read == EntryRead::Absent) {
                        run.absent.push_back(in_use[k].number);
                        continue;
                    }
                    run.objects.push_back(obj);
                    previous_end = obj.end;
                }
            } catch (const std::bad_alloc&) {
                run.out_of_memory = true;
            }
        });
        size_t previous_end = 0;
        for (size_t r = 0; r < runs; ++r) {
            Run& run = results[r];
            if (run.out_of_memory) throw std::bad_alloc();
            const OffsetEntry& first = in_use[r * run_size];
            if (r > 0 && first.position < buf_.size() && first.position < previous_end)
                return unexpected(error(object_label(first.number) + " starts inside another object"));
            for (const IndirectObject& obj : run.objects) keep(obj);
            absent_.insert(absent_.end(), run.absent.begin(), run.absent.end());
            if (run.failure) return unexpected(error(std::move(*run.failure)));
            if (!run.objects.empty()) previous_end = run.objects.back().end;
            doc_.arena().adopt(std::move(run.arena));
        }
        return {};
    }

    Result<void, LoadError> expand_object_streams() {
        std::vector<MemberRequest> requests;
        for (const auto& [number, e] : xref_.entries)
            if (e.type == XrefEntry::Type::Compressed) requests.push_back({e.field2, e.field3, number, requests.size()});
        if (requests.empty()) return {};
        group_by_stream(requests);
        std::vector<std::span<const MemberRequest>> streams;
        for (size_t i = 0; i < requests.size();) {
            size_t j = i;
            while (j < requests.size() && requests[j].stream_number == requests[i].stream_number) ++j;
            streams.emplace_back(requests.data() + i, j - i);
            i = j;
        }
        // Each member in the place of its request: in ascending order of
        // numbers, as the table keeps them, so that it need not sort them.
        std::vector<Document::TableEntry> members(requests.size());
        if (requests.size() >= parallel_min_objects() && streams.size() > 1 && parallel_width() > 1) {
            if (auto expanded = expand_in_parallel(streams, members)) {
                if (!*expanded) return *expanded;
                keep_members(members);
                return {};
            }
        }
        for (auto stream : streams) {
            Expansion expansion;
            expand_one(stream, doc_.arena(), members, expansion);
            if (auto r = take(expansion); !r) return r;
        }
        keep_members(members);
        return {};
    }

    // Orders the requests by stream, each stream's in the order given.
    // Writers fill a stream with runs of consecutive numbers, so the runs
    // are ordered instead of every request (at worst each run is one request).
    static void group_by_stream(std::vector<MemberRequest>& requests) {
        struct Run {
            uint64_t stream_number;
            size_t begin, end;
        };
        std::vector<Run> runs;
        for (size_t i = 0, j; i < requests.size(); i = j) {
            for (j = i + 1; j < requests.size() && requests[j].stream_number == requests[i].stream_number;) ++j;
            runs.push_back({requests[i].stream_number, i, j});
        }
        auto by_stream = [](const Run& a, const Run& b) { return a.stream_number < b.stream_number; };
        if (std::is_sorted(runs.begin(), runs.end(), by_stream)) return;
        std::stable_sort(runs.begin(), runs.end(), by_stream);
        std::vector<MemberRequest> grouped;
        grouped.reserve(requests.size());
        for (const Run& run : runs) grouped.insert(grouped.end(), requests.begin() + run.begin, requests.begin() + run.end);
        requests = std::move(grouped);
    }

    void keep_members(const std::vector<Document::TableEntry>& members) {
        doc_.reserve_objects(members.size());
        for (const auto& m : members) doc_.set_entry(m);
        std::sort(member_facts_.begin(), member_facts_.end(),
                  [](const auto& a, const auto& b) { return a.first.number < b.first.number; });
        for (const auto& [member, tally] : member_facts_) doc_.add_member_value_facts(member, tally);
        if (!options_.value_limits) return;
        std::sort(member_tallies_.begin(), member_tallies_.end(),
                  [](const MemberTally& a, const MemberTally& b) { return a.number < b.number; });
        doc_.record_member_tallies();
        for (const MemberTally& m : member_tallies_) doc_.add_member_tally(m.number, m.tally, m.as_loaded);
    }

    // What the parse of one object stream's members recorded beside them
    // (their values go to the places of their requests), or where it failed.
    // A sequential load meets the failures in this order: `before_charge`,
    // the charge of the decoded bytes to the budget, `after_charge`.
    struct Expansion {
        std::string label;
        std::unique_ptr<const ByteBuffer> decoded;
        // Only of the members holding a real that single precision may misjudge.
        std::vector<std::pair<MemberValueFacts, ValueTally>> member_facts;
        std::vector<MemberTally> member_tallies;
        std::optional<ReadError> before_charge;
        std::optional<ReadError> after_charge;
        bool out_of_memory = false;
    };

    // Takes one expansion into the document, as a sequential load would.
    Result<void, LoadError> take(Expansion& expansion) {
        if (expansion.out_of_memory) throw std::bad_alloc();
        if (expansion.before_charge) return unexpected(error(std::move(*expansion.before_charge)));
        if (auto over = charge_decoded(decode_budget_, expansion.decoded->size()))
            return unexpected(error(in_context(expansion.label + ": ", std::move(*over))));
        if (expansion.after_charge) return unexpected(error(std::move(*expansion.after_charge)));
        doc_.keep_object_stream(std::move(expansion.decoded));
        member_facts_.insert(member_facts_.end(), expansion.member_facts.begin(), expansion.member_facts.end());
        member_tallies_.insert(member_tallies_.end(), expansion.member_tallies.begin(), expansion.member_tallies.end());
        return {};
    }

    // The object streams decode and parse on the worker pool and are then
    // taken in order, so the document and the first error are those of a
    // sequential load. Nothing when the decoded bytes held at once pass the
    // total limit: the caller then expands sequentially, which fails exactly
    // where a sequential load does.
    std::optional<Result<void, LoadError>> expand_in_parallel(const std::vector<std::span<const MemberRequest>>& streams,
                                                              std::vector<Document::TableEntry>& members) {
        // Runs of consecutive streams share an arena, as runs of objects do.
        const size_t run_size = std::max<size_t>(1, streams.size() / (parallel_width() * 8));
        const size_t runs = (streams.size() + run_size - 1) / run_size;
        std::vector<ObjectArena> arenas(runs);
        std::vector<Expansion> expansions(streams.size());
        std::atomic<size_t> held{0};
        std::atomic<bool> over_limit{false};
        run_parallel(runs, [&](size_t r) {
            for (size_t k = r * run_size; k < std::min(streams.size(), (r + 1) * run_size) && !over_limit.load(); ++k) {
                Expansion& expansion = expansions[k];
                try {
                    expand_one(streams[k], arenas[r], members, expansion);
                } catch (const std::bad_alloc&) {
                    expansion.out_of_memory = true;
                }
                const size_t size = expansion.decoded ? expansion.decoded->size() : 0;
                if (held.fetch_add(size) + size > options_.max_total_decoded_size) over_limit.store(true);
                // What follows a failure in this run is never taken.
                if (expansion.out_of_memory || expansion.before_charge || expansion.after_charge) break;
            }
        });
        if (over_limit.load()) return std::nullopt;
        for (ObjectArena& arena : arenas) doc_.arena().adopt(std::move(arena));
        for (Expansion& expansion : expansions)
            if (auto r = take(expansion); !r) return r;
        return Result<void, LoadError>{};
    }

    // Touches nothing shared but for reading and the places of its own
    // requests in `members`, so object streams may expand on several threads at once.
    void expand_one(std::span<const MemberRequest> requests, ObjectArena& arena, std::vector<Document::TableEntry>& members,
                    Expansion& out) {
        const uint64_t number64 = requests[0].stream_number;
        out.label = "object stream " + std::to_string(number64);
        const std::string& label = out.label;
        auto fail = [&](ReadError read) { out.before_charge = std::move(read); };
        if (number64 > std::numeric_limits<uint32_t>::max()) return fail(malformed(label + " is missing"));
        const uint32_t number = uint32_t(number64);
        const XrefEntry* e = entry(number);
        if (e && e->type == XrefEntry::Type::Compressed)
            return fail(malformed(label + " is itself inside an object stream"));
        if (!e || e->type != XrefEntry::Type::InUse) return fail(malformed(label + " is missing"));
        auto table = doc_.objects();
        auto it = std::lower_bound(table.begin(), table.end(), PdfObjectId{number, 0},
                                   [](const Document::TableEntry& t, PdfObjectId k) { return t.id < k; });
        if (it == table.end() || it->id.object_number != number) return fail(malformed(label + " is missing"));
        if (!it->object.is_stream()) return fail(malformed(label + " is not a stream"));
        const Stream& stream = *it->object.stream;
        const Object* n = stream.dictionary->find("N");
        const Object* first = stream.dictionary->find("First");
        if (!n || !n->is_integer() || n->integer < 0 || !first || !first->is_integer() || first->integer < 0)
            return fail(malformed(label + " has no valid /N and /First"));

        auto decoded = filters::decode(stream, options_.max_decoded_stream_size,
                                       [this](const Object& o) { return resolve_in(doc_, o); });
        if (!decoded) return fail(in_context(label + ": ", decode_failure(decoded.error())));
        // Kept for the whole validation and viewed by its members: without
        // the slack a growing decoder leaves (up to as much again).
        decoded->shrink_to_fit();
        out.decoded = std::make_unique<const ByteBuffer>(std::move(*decoded));
        const std::string_view data = out.decoded->view();
        // Failures from here on come after the charge of the decoded bytes.
        auto fail_after = [&](ReadError read) { out.after_charge = std::move(read); };
        if (uint64_t(first->integer) > data.size()) return fail_after(malformed(label + " has /First past its data"));
        const size_t first_offset = size_t(first->integer);

        // The header: /N pairs of object number and offset.
        std::vector<std::pair<uint32_t, uint64_t>> pairs;
        // A pair takes at least four bytes: no more room than the header holds.
        pairs.reserve(size_t(std::min<uint64_t>(uint64_t(n->integer), first_offset / 4 + 1)));
        const std::string_view head = data.substr(0, first_offset);
        lex::Lexer header(head, 0);
        size_t at = 0;
        // Plain digits and spaces read directly; the lexer reads anything
        // else from where they end, with the same outcome for either.
        const auto next_number = [&]() -> std::optional<uint64_t> {
            if (auto plain = plain_header_number(head, at)) return plain;
            header.seek(at);
            const lex::Token token = header.next();
            at = header.position();
            if (token.type != lex::TokenType::Integer || token.integer < 0) return std::nullopt;
            return uint64_t(token.integer);
        };
        for (int64_t k = 0; k < n->integer; ++k) {
            const std::optional<uint64_t> number = next_number();
            const std::optional<uint64_t> offset = number ? next_number() : std::nullopt;
            if (!offset || *number > std::numeric_limits<uint32_t>::max())
                return fail_after(malformed(label + " has a malformed header"));
            pairs.push_back({uint32_t(*number), *offset});
        }

        struct Wanted {
            size_t position;
            uint32_t number;
            size_t order;
        };
        std::vector<Wanted> wanted;
        wanted.reserve(requests.size());
        std::unordered_map<uint32_t, uint64_t> by_number;
        for (const MemberRequest& req : requests) {
            std::optional<uint64_t> off;
            if (req.index < pairs.size() && pairs[req.index].first == req.number) {
                off = pairs[req.index].second;
            } else {
                if (by_number.empty())
                    for (const auto& [num, o] : pairs) by_number.emplace(num, o);
                if (auto f = by_number.find(req.number); f != by_number.end()) off = f->second;
            }
            if (!off) return fail_after(malformed(object_label(req.number) + " is not in " + label));
            if (*off >= data.size() - first_offset)
                return fail_after(malformed(object_label(req.number) + " lies past the data of " + label));
            wanted.push_back({first_offset + size_t(*off), req.number, req.order});
        }
        // Writers mostly place the members in the order the requests come.
        const auto by_position = [](const Wanted& a, const Wanted& b) {
            return std::tie(a.position, a.number) < std::tie(b.position, b.number);
        };
        if (!std::is_sorted(wanted.begin(), wanted.end(), by_position))
            std::sort(wanted.begin(), wanted.end(), by_position);

        ObjectParser member_parser(arena, data);
        member_parser.set_recording(options_.value_limits ? &*options_.value_limits : nullptr);
        // A member at the offset of another starts inside it and is refused
        // like any overlap: a value that many members shared would be walked
        // once for each of them by every later walk over the objects.
        size_t previous_end = 0;
        for (const Wanted& w : wanted) {
            if (w.position < previous_end)
                return fail_after(malformed(object_label(w.number) + " starts inside another object of " + label));
            lex::Lexer lexer(data, w.position);
            auto parsed = member_parser.parse_value(lexer);
            if (!parsed)
                return fail_after(in_context(object_label(w.number) + " in " + label + " does not parse: ",
                                             std::move(parsed).error()));
            const Object value = *parsed;
            previous_end = std::max(lexer.position(), w.position + 1);
            std::optional<std::pair<ValueFacts, ValueTally>> facts_found;
            if (member_parser.recording() && member_parser.recorded_doubtful_real()) {
                ValueFacts facts = member_parser.recorded_facts();
                facts.header_offset = w.position;
                facts_found.emplace(facts, member_parser.recorded_tally());
            }
            if (member_parser.recording() &&
                (!member_parser.recorded_as_loaded() || !member_parser.recorded_tally().empty()))
                out.member_tallies.push_back({w.number, member_parser.recorded_tally(), member_parser.recorded_as_loaded()});
            // The key bits are taken while the member is still in the cache.
            members[w.order] = {PdfObjectId{w.number, 0}, value, Document::KeyBits::of(value)};
            if (facts_found)
                out.member_facts.push_back({MemberValueFacts{w.number, data.size(), facts_found->first},
                                            facts_found->second});
        }
    }

    void finish() {
        const Dictionary* trailer = xref_.trailer.dictionary;
        if (decryptor_) {
            std::vector<DictionaryEntry> kept;
            for (const auto& e : *trailer)
                if (e.key != "Encrypt") kept.push_back({e.key, e.value});
            xref_.trailer = doc_.dictionary(kept);
            if (encrypt_id_) doc_.remove_object(*encrypt_id_);
            doc_.set_encryption(EncryptionState{decryptor_->permissions, encrypt_id_.value_or(PdfObjectId{})});
        }
        doc_.set_cannot_open(cannot_open_);
        doc_.set_trailer(xref_.trailer);
        doc_.set_xref_entries(std::move(xref_.entries), xref_.is_stream);
        doc_.finish_table();
    }

    Document& doc_;
    std::string_view buf_;
    size_t header_;
    const LoadOptions& options_;
    ObjectParser parser_;
    ObjectParser length_parser_;
    EndstreamIndex endstreams_;
    LoadDecodeBudget decode_budget_;
    CrossReference xref_;
    std::mutex lengths_mutex_;
    std::unordered_map<uint64_t, std::optional<int64_t>> lengths_;
    std::unordered_map<size_t, std::optional<PdfObjectId>> length_headers_;  // by offset
    std::vector<std::pair<MemberValueFacts, ValueTally>> member_facts_;
    std::vector<MemberTally> member_tallies_;
    std::vector<uint32_t> absent_;  // in-use entries read as free
    std::optional<security::Decryptor> decryptor_;
    const Dictionary* encrypt_dict_ = nullptr;
    std::optional<PdfObjectId> encrypt_id_;
    // Set while the trailer's /Encrypt stays: the object streams are not read then.
    std::optional<security::CannotOpen> cannot_open_;
};

}  // namespace

Result<Document, LoadError> load(std::shared_ptr<const std::string> input, const LoadOptions& options) {
    if (!input) return unexpected(error("no input"));
    const size_t header = input->find("%PDF-");
    if (header == std::string::npos) return unexpected(error("no PDF header found"));
    std::string_view buf = *input;

    size_t p = header + 5;
    if (p >= buf.size() || !is_ascii_digit(uint8_t(buf[p]))) return unexpected(error("PDF header has no version number"));
    while (p < buf.size() && (is_ascii_digit(uint8_t(buf[p])) || buf[p] == '.')) ++p;
    if (options.header_mode == HeaderMode::Strict) {
        auto refused = [](std::string message) { return LoadError{std::move(message), ReadErrorKind::HeaderLine}; };
        if (p >= buf.size()) return unexpected(refused("file ends inside the PDF header line"));
        if (buf[p] != '\r' && buf[p] != '\n') return unexpected(refused("PDF header line has data after the version"));
    }

    Document doc;
    doc.set_version(std::string(buf.substr(header + 5, p - header - 5)));
    doc.set_source(std::move(input));
    doc.set_entries_mended(!options.mended_entries.empty());
    Loader loader(doc, buf, header, options);
    if (auto r = loader.run(); !r) return unexpected(std::move(r).error());
    return doc;
}

Result<ByteBuffer, DecodeError> decode_stream(const Document& document, const Stream& stream, size_t limit) {
    return filters::decode(stream, limit, [&document](const Object& o) { return resolve_in(document, o); });
}

Result<ByteBuffer, DecodeError> decode_stream_prefix(const Document& document, const Stream& stream, size_t limit) {
    return filters::decode_prefix(stream, limit, [&document](const Object& o) { return resolve_in(document, o); });
}

}  // namespace tessora::pdf
