// A PDF written around fuzz input, so that a target can hand one stream's
// bytes to code that reads streams of a loaded document.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::fuzz {

// Objects numbered from 1 (object 1 is the catalog), each a body as written,
// with a correct cross-reference table.
inline std::shared_ptr<const std::string> write_pdf(const std::vector<std::string>& objects) {
    auto out = std::make_shared<std::string>("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n");
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out->size());
        *out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out->size();
    *out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    char line[24];
    for (size_t offset : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        *out += line;
    }
    *out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R /ID [<01> <01>] >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    return out;
}

inline std::string stream_object(std::string_view entries, std::string_view data) {
    return "<< " + std::string(entries) + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
           std::string(data) + "\nendstream";
}

}  // namespace tessora::fuzz
