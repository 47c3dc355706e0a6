/*
 * Builds a PDF's bytes in out_. Each add_* call appends text and records one cross-reference entry
 * per object number in revision_, which is ordered by number. size_ tracks one past the highest
 * number for /Size. A finish_* call writes a section for the pending entries. end_revision then
 * writes startxref, keeps the section offset as the next /Prev and clears the entries, so later
 * adds form an incremental update. Every offset written goes through offset_of and counts from
 * origin_.
 */
#include "support/pdf_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

namespace tessora::test_support {

// compressBound gives the largest output compress2 can need, and compress2 then lowers size to the
// bytes it wrote, which the resize keeps.
std::string flate_compress(std::string_view data) {
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()), 9);
    out.resize(size);
    return out;
}

PdfWriter::PdfWriter(std::string_view header) : out_(header) {}

size_t PdfWriter::add_object(uint32_t number, std::string_view body, uint16_t generation) {
    size_t offset = out_.size();
    out_ += std::to_string(number) + " " + std::to_string(generation) + " obj\n";
    out_ += body;
    out_ += "\nendobj\n";
    // The entry holds the object's start counted from origin_, while the returned offset is the
    // raw position in out_.
    revision_[number] = {'n', offset_of(offset), generation};
    // Adding object 7 when size_ is 3 makes it 8; a lower number leaves it unchanged.
    size_ = std::max(size_, number + 1);
    return offset;
}

size_t PdfWriter::add_stream(uint32_t number, std::string_view dict_entries, std::string_view data, uint16_t generation) {
    std::string body = "<< " + std::string(dict_entries) + " /Length " + std::to_string(data.size()) + " >>\nstream\n";
    body += data;
    body += "\nendstream";
    return add_object(number, body, generation);
}

size_t PdfWriter::add_object_stream(uint32_t number, const std::vector<std::pair<uint32_t, std::string>>& members, bool flate) {
    std::string header, body;
    for (size_t i = 0; i < members.size(); ++i) {
        // Each header pair is a member's number and its offset in the body. For example, members 5
        // and 6 with bodies "<<>>" give "5 0 6 5 ", since each body ends with a newline.
        header += std::to_string(members[i].first) + " " + std::to_string(body.size()) + " ";
        body += members[i].second + "\n";
    }
    std::string data = header + body;
    // /First is the header's length, so the decoded data's body starts right after the pairs.
    std::string entries = "/Type /ObjStm /N " + std::to_string(members.size()) + " /First " + std::to_string(header.size());
    if (flate) entries += " /Filter /FlateDecode";
    size_t offset = add_stream(number, entries, flate ? flate_compress(data) : data);
    for (size_t i = 0; i < members.size(); ++i) {
        // A compressed entry holds the containing stream's number and the member's index in it,
        // not a byte offset.
        revision_[members[i].first] = {'c', number, uint32_t(i)};
        size_ = std::max(size_, members[i].first + 1);
    }
    return offset;
}

void PdfWriter::add_free(uint32_t number, uint16_t generation) {
    revision_[number] = {'f', 0, generation};
    size_ = std::max(size_, number + 1);
}

void PdfWriter::add_in_use_entry(uint32_t number, uint64_t offset, uint32_t generation) {
    revision_[number] = {'n', offset, generation};
    size_ = std::max(size_, number + 1);
}

// /Prev appears only once a revision has ended, since prev_ stays -1 until then.
std::string PdfWriter::trailer_text(std::string_view entries) const {
    std::string t = "<< /Size " + std::to_string(size_);
    if (prev_ >= 0) t += " /Prev " + std::to_string(prev_);
    if (!entries.empty()) t += " " + std::string(entries);
    return t + " >>";
}

void PdfWriter::end_revision(size_t section_offset) {
    out_ += "startxref\n" + std::to_string(offset_of(section_offset)) + "\n%%EOF\n";
    prev_ = (long long)offset_of(section_offset);
    revision_.clear();
    first_revision_ = false;
}

size_t PdfWriter::finish_table(std::string_view trailer_entries) {
    // Only the first revision gets the head free entry for object 0 with generation 65535, and
    // only when the caller gave no entry 0.
    if (first_revision_ && !revision_.count(0)) revision_[0] = {'f', 0, 65535};
    size_t offset = out_.size();
    out_ += "xref\n";
    // Groups runs of consecutive numbers into subsections, and a gap or a compressed entry ends a
    // run. For example, entries 0, 1, 2 and 5 give subsections "0 3" and "5 1".
    for (auto it = revision_.begin(); it != revision_.end();) {
        auto end = it;
        uint32_t expected = it->first;
        while (end != revision_.end() && end->first == expected && end->second.type != 'c') {
            ++end;
            ++expected;
        }
        // The run is empty only when it starts at a compressed entry, which is stepped over.
        if (end == it) {
            ++it;  // compressed entries have no place in a table
            continue;
        }
        out_ += std::to_string(it->first) + " " + std::to_string(expected - it->first) + "\n";
        for (; it != end; ++it) {
            char line[32];
            // Each line is a ten-digit offset, a generation of at least five digits, the type, and
            // CR LF.
            std::snprintf(line, sizeof line, "%010llu %05u %c\r\n", (unsigned long long)it->second.field2, it->second.field3,
                          it->second.type);
            out_ += line;
        }
    }
    out_ += "trailer\n" + trailer_text(trailer_entries) + "\n";
    end_revision(offset);
    return offset;
}

std::string PdfWriter::stream_entries(const std::map<uint32_t, Entry>& entries, std::string& index) const {
    std::string data;
    // The values -1 mean no run has started. run_next is the number that would extend the current
    // run.
    long long run_start = -1, run_next = -1;
    for (const auto& [number, e] : entries) {
        if ((long long)number != run_next) {
            if (run_start >= 0) index += std::to_string(run_start) + " " + std::to_string(run_next - run_start) + " ";
            run_start = number;
        }
        run_next = (long long)number + 1;
        // Seven bytes per entry to match /W [1 4 2]: type 0, 1 or 2, the low 32 bits of field2
        // big-endian, then the low 16 bits of field3. For example, entries 0, 1, 2 and 10 give the
        // index "0 3 10 1".
        data += char(e.type == 'f' ? 0 : e.type == 'n' ? 1 : 2);
        for (int i = 3; i >= 0; --i) data += char((e.field2 >> (8 * i)) & 0xFF);
        data += char((e.field3 >> 8) & 0xFF);
        data += char(e.field3 & 0xFF);
    }
    if (run_start >= 0) index += std::to_string(run_start) + " " + std::to_string(run_next - run_start);
    return data;
}

size_t PdfWriter::finish_stream(uint32_t number, std::string_view trailer_entries, bool flate) {
    if (first_revision_ && !revision_.count(0)) revision_[0] = {'f', 0, 65535};
    size_t offset = out_.size();
    // The stream's own entry is added before encoding, so the stream lists itself at the offset
    // where its object begins.
    revision_[number] = {'n', offset_of(offset), 0};
    size_ = std::max(size_, number + 1);
    std::string index;
    std::string data = stream_entries(revision_, index);
    std::string trailer = trailer_text(trailer_entries);
    // trailer_text returns "<< ... >>", and cutting three bytes off each end leaves just the
    // entries.
    trailer = trailer.substr(3, trailer.size() - 6);  // the entries without << >>
    std::string dict = "/Type /XRef /W [1 4 2] /Index [" + index + "] " + trailer;
    if (flate) dict += " /Filter /FlateDecode";
    out_ += std::to_string(number) + " 0 obj\n<< " + dict + " /Length ";
    std::string body = flate ? flate_compress(data) : data;
    out_ += std::to_string(body.size()) + " >>\nstream\n" + body + "\nendstream\nendobj\n";
    end_revision(offset);
    return offset;
}

size_t PdfWriter::finish_hybrid(uint32_t stream_number, std::string_view trailer_entries) {
    // Compressed entries move out of revision_, so the table that finish_table writes holds only
    // free and offset entries, and the stream holds the rest.
    std::map<uint32_t, Entry> compressed;
    for (auto it = revision_.begin(); it != revision_.end();) {
        if (it->second.type == 'c') {
            compressed.insert(*it);
            it = revision_.erase(it);
        } else {
            ++it;
        }
    }
    size_ = std::max(size_, stream_number + 1);
    size_t stream_offset = out_.size();
    std::string index;
    std::string data = stream_entries(compressed, index);
    // The stream dictionary gets /Size but no /Prev, which finish_table adds only to the table's
    // trailer.
    std::string size_entry = "/Size " + std::to_string(size_);
    out_ += std::to_string(stream_number) + " 0 obj\n<< /Type /XRef /W [1 4 2] /Index [" + index + "] " + size_entry +
            " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    // The stream's own entry is added only after the stream is written, so the table's entry and
    // /XRefStm name the same offset.
    revision_[stream_number] = {'n', offset_of(stream_offset), 0};
    std::string entries = "/XRefStm " + std::to_string(offset_of(stream_offset));
    if (!trailer_entries.empty()) entries += " " + std::string(trailer_entries);
    // The returned offset is the table's, and this call ends the revision.
    return finish_table(entries);
}

}  // namespace tessora::test_support
