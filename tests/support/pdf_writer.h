// A byte-level PDF writer for test fixtures: objects and streams as written
// text, object streams, and cross-reference sections as tables, streams or
// hybrids. Each finish_* call ends one revision, so calling it again writes
// an incremental update whose /Prev points at the previous section.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessora::test_support {

std::string flate_compress(std::string_view data);

class PdfWriter {
public:
    explicit PdfWriter(std::string_view header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");

    // From now on every offset written (entries, /Prev, /XRefStm, startxref)
    // counts from `origin` rather than from the first byte: the position of
    // the header when bytes put before it are not counted.
    void count_offsets_from(size_t origin) { origin_ = origin; }

    // "N G obj\n<body>\nendobj\n"; returns where the object starts.
    size_t add_object(uint32_t number, std::string_view body, uint16_t generation = 0);
    // A stream whose dictionary is "<< <dict_entries> /Length n >>".
    size_t add_stream(uint32_t number, std::string_view dict_entries, std::string_view data, uint16_t generation = 0);
    // An object stream `number`; its members get compressed entries.
    size_t add_object_stream(uint32_t number, const std::vector<std::pair<uint32_t, std::string>>& members, bool flate = true);
    void add_free(uint32_t number, uint16_t generation);
    // An in-use entry at `offset` for an object written elsewhere or nowhere;
    // a table writes its generation in five digits, whatever a header could hold.
    void add_in_use_entry(uint32_t number, uint64_t offset, uint32_t generation = 0);
    void append(std::string_view raw) { out_ += raw; }
    size_t size() const { return out_.size(); }

    // Each ends the revision and returns where the section starts. /Size and
    // /Prev are added to `trailer_entries`.
    size_t finish_table(std::string_view trailer_entries);
    size_t finish_stream(uint32_t number, std::string_view trailer_entries, bool flate = false);
    // A table for the offset entries plus a /XRefStm stream (object `stream_number`) for the compressed ones.
    size_t finish_hybrid(uint32_t stream_number, std::string_view trailer_entries);

    const std::string& bytes() const { return out_; }
    std::shared_ptr<const std::string> shared() const { return std::make_shared<const std::string>(out_); }

private:
    struct Entry {
        char type;  // 'f', 'n' or 'c'
        uint64_t field2;
        uint32_t field3;
    };
    std::string trailer_text(std::string_view entries) const;
    std::string stream_entries(const std::map<uint32_t, Entry>& entries, std::string& index) const;
    void end_revision(size_t section_offset);

    std::string out_;
    // The offset of `position` as this revision counts.
    uint64_t offset_of(size_t position) const { return position - origin_; }

    std::map<uint32_t, Entry> revision_;
    size_t origin_ = 0;
    uint32_t size_ = 1;
    long long prev_ = -1;
    bool first_revision_ = true;
};

}  // namespace tessora::test_support
