// Executes the content of every page of every PDF in a folder and reports
// the throughput of content execution: MB/s of decoded content and pages/s,
// by the clock with the worker pool decoding page content ahead, and per
// core, by the processor time all threads spent. Loading and the page walk
// happen before the clock starts.
//   content_bench <folder> [repetitions]
#include "content/content.h"
#include "core/catalog.h"
#include "core/page_tree.h"
#include "pdf/reader.h"
#include "pdf_folder.h"

#include <algorithm>
#include <sys/resource.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// One file ready to execute: the parsed document and its page list, so the timed loop only builds
// a context around them; name feeds the slowest-file line.
struct LoadedFile {
    std::string name;
    tessora::pdf::Document document;
    std::vector<tessora::core::page_tree::PageEntry> pages;
};

// Gives nullopt when loading fails, when catalog resolution fails or yields an empty result, or
// when the page walk fails; main counts each such file as not loaded and leaves it out of every
// round.
std::optional<LoadedFile> load(const bench::PdfFile& file, const tessora::SafetyLimits& limits) {
    auto document = tessora::pdf::load(file.second);
    if (!document) return std::nullopt;
    auto catalog = tessora::core::catalog::resolve_catalog(*document, limits);
    if (!catalog || !*catalog) return std::nullopt;
    auto pages = tessora::core::page_tree::collect_pages(*document, *(*catalog)->dictionary, limits);
    if (!pages) return std::nullopt;
    return LoadedFile{file.first, std::move(*document), std::move(*pages)};
}

// Processor time of every thread of the process so far, in seconds.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Seconds plus microseconds: 2 s and 500000 µs give 2.5.
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [repetitions]\n", argv[0]);
        return 2;
    }
    const int repetitions = bench::repetitions_argument(argc, argv);
    const std::vector<bench::PdfFile> files = bench::read_pdf_folder_or_complain(argv[1]);
    if (files.empty()) return 1;

    const tessora::SafetyLimits limits;
    std::vector<LoadedFile> loaded;
    size_t unreadable = 0;
    for (const auto& file : files) {
        if (auto one = load(file, limits)) loaded.push_back(std::move(*one));
        else ++unreadable;
    }

    size_t pages = 0, decoded = 0, errors = 0;
    double best = 0, best_cpu = 0, slowest_seconds = 0;
    std::string slowest;
    for (int r = 0; r < repetitions; ++r) {
        size_t round_pages = 0, round_decoded = 0, round_errors = 0;
        auto start = std::chrono::steady_clock::now();
        const double cpu_start = cpu_seconds();
        for (const LoadedFile& file : loaded) {
            // A fresh budget and cache per file and round, so decoded content is never shared
            // between files or rounds; the cache's total afterwards is the content counted for
            // that file.
            tessora::StepBudget budget(limits.max_object_count);
            tessora::DecodedStreamCache cache;
            const tessora::InspectionContext context{file.document, file.pages, limits, budget, cache, {}};
            auto one_start = std::chrono::steady_clock::now();
            auto summary = tessora::content::execute_content(context, {});
            double one = std::chrono::duration<double>(std::chrono::steady_clock::now() - one_start).count();
            // The slowest file is the maximum over every file of every round, not only of the
            // first.
            if (one > slowest_seconds) {
                slowest_seconds = one;
                slowest = file.name;
            }
            // A file that ends with an error still adds its pages and whatever content was
            // decoded.
            if (!summary) ++round_errors;
            round_pages += file.pages.size();
            round_decoded += cache.total_content();
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = cpu_seconds() - cpu_start;
        // Wall and processor bests are kept apart and may come from different rounds; the counts
        // below are those of the last round.
        if (r == 0 || seconds < best) best = seconds;
        if (r == 0 || cpu < best_cpu) best_cpu = cpu;
        pages = round_pages;
        decoded = round_decoded;
        errors = round_errors;
    }
    // A round shorter than the clock's resolution would give zero and divide by zero below.
    if (best <= 0) best = 1e-9;
    if (best_cpu <= 0) best_cpu = 1e-9;
    std::printf("files: %zu (%zu not loaded, %zu ended with an error)\n", files.size(), unreadable, errors);
    std::printf("pages: %zu, decoded content: %.1f MB, best of %d: %.3f s\n", pages, double(decoded) / 1e6,
                repetitions, best);
    std::printf("with the pool: %.1f MB/s of decoded content, %.0f pages/s\n", double(decoded) / 1e6 / best,
                double(pages) / best);
    // Processor time sums all threads, so this is the rate per processor-second: 100 MB with 0.5 s
    // by the clock and 2 s of processor time prints 200 MB/s with the pool and 50 MB/s per core.
    std::printf("per core: %.1f MB/s of decoded content (best of %d: %.3f s of processor time)\n",
                double(decoded) / 1e6 / best_cpu, repetitions, best_cpu);
    std::printf("slowest file: %s (%.3f s)\n", slowest.c_str(), slowest_seconds);
    return 0;
}
