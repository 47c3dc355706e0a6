// Loads every PDF of a folder and reports throughput of the object reader and
// the heap bytes the loaded objects hold (their arenas).
//   load_bench <folder> [repetitions] [facts]
// With "facts" the reader records the value facts of every object as a
// validation's load does (pdf::LoadOptions::value_limits).
#include "core/syntax.h"
#include "pdf/reader.h"
#include "pdf_folder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [repetitions] [facts]\n", argv[0]);
        return 2;
    }
    const int repetitions = bench::repetitions_argument(argc, argv);
    const std::vector<bench::PdfFile> files = bench::read_pdf_folder_or_complain(argv[1]);
    if (files.empty()) return 1;
    tessora::pdf::LoadOptions options;
    // Value facts are recorded only when the third argument is exactly "facts"; otherwise the
    // options stay at their defaults.
    if (argc > 3 && std::string(argv[3]) == "facts") options.value_limits = tessora::core::syntax::value_limits();

    size_t bytes = 0, objects = 0, failures = 0, arena_bytes = 0, object_stream_bytes = 0;
    double best = 0;
    for (int r = 0; r < repetitions; ++r) {
        size_t round_bytes = 0, round_objects = 0, round_failures = 0, round_arena_bytes = 0, round_stream_bytes = 0;
        auto start = std::chrono::steady_clock::now();
        // Every round loads every file anew from the bytes read before timing; each document is
        // destroyed at the end of its iteration, inside the timed span.
        for (const auto& [name, data] : files) {
            auto doc = tessora::pdf::load(data, options);
            // Input bytes count for failed loads too, so MB/s covers the whole folder.
            round_bytes += data->size();
            if (doc) {
                // Object, arena and object-stream figures come only from documents that loaded.
                round_objects += doc->object_count();
                round_arena_bytes += doc->arena_bytes();
                round_stream_bytes += doc->object_stream_bytes();
            } else {
                ++round_failures;
            }
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Only the fastest round's time is kept; the counts are overwritten by each round, so the
        // last one's are printed.
        if (r == 0 || seconds < best) best = seconds;
        bytes = round_bytes;
        objects = round_objects;
        failures = round_failures;
        arena_bytes = round_arena_bytes;
        object_stream_bytes = round_stream_bytes;
    }
    // Keeps the rates below finite when a round takes less than the clock resolves.
    if (best <= 0) best = 1e-9;
    std::printf("files: %zu (%zu failed to load)\n", files.size(), failures);
    std::printf("bytes: %zu, objects: %zu, best of %d: %.3f s\n", bytes, objects, repetitions, best);
    std::printf("%.1f MB/s, %.0f objects/s\n", double(bytes) / 1e6 / best, double(objects) / best);
    // The ratio divides by 1 when the input is empty; 30 MB of arenas for 10 MB of input prints
    // 3.00.
    std::printf("arena bytes: %zu (%.1f MB, %.2f of the input)\n", arena_bytes, double(arena_bytes) / 1e6,
                double(arena_bytes) / double(bytes ? bytes : 1));
    std::printf("decoded object streams kept: %zu (%.1f MB)\n", object_stream_bytes, double(object_stream_bytes) / 1e6);
    return 0;
}
