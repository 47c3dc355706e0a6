// The PDF files under a folder, read into memory before anything is timed.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace bench {

using PdfFile = std::pair<std::string, std::shared_ptr<const std::string>>;

// Every regular file ending in .pdf (any case) below `folder`, sorted by path.
inline std::vector<PdfFile> read_pdf_folder(const std::filesystem::path& folder) {
    std::vector<PdfFile> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (ext != ".pdf") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        files.emplace_back(entry.path().string(), std::make_shared<const std::string>(ss.str()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The repetition count a benchmark takes as its second argument: 3 when
// absent, at least 1.
inline int repetitions_argument(int argc, char** argv) { return argc > 2 ? std::max(1, std::atoi(argv[2])) : 3; }

// The folder's PDF files; says so on stderr when there are none.
inline std::vector<PdfFile> read_pdf_folder_or_complain(const char* folder) {
    std::vector<PdfFile> files = read_pdf_folder(folder);
    if (files.empty()) std::fprintf(stderr, "no PDF files under %s\n", folder);
    return files;
}

}  // namespace bench
