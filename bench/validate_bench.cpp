// Validates every PDF of a folder and reports the throughput of whole
// validations (loading, raw-byte scan, inspections, rule driver, report).
//   validate_bench <folder> [repetitions] [profile number]
// Without a profile number each document's own identification chooses, as
// validate_pdf_bytes does; documents it refuses still count, since refusing
// is work done on the input.
#include "rules/profiles.h"
#include "rules/validation.h"
#include "pdf_folder.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [repetitions] [profile number 0-12]\n", argv[0]);
        return 2;
    }
    const int repetitions = bench::repetitions_argument(argc, argv);
    // Left empty unless a profile number is given, in which case every document is validated
    // against that one profile.
    std::optional<tessora::ValidationProfile> profile;
    if (argc > 3) {
        // atoi reads anything not a number as 0, so such an argument asks for profile 0; a number
        // with no profile ends the program with status 2 before any file is read.
        profile = tessora::rules::profiles::profile_from_number(unsigned(std::atoi(argv[3])));
        if (!profile) {
            std::fprintf(stderr, "no profile numbered %s\n", argv[3]);
            return 2;
        }
    }

    const std::vector<bench::PdfFile> files = bench::read_pdf_folder_or_complain(argv[1]);
    if (files.empty()) return 1;

    const tessora::SafetyLimits limits;
    size_t bytes = 0, compliant = 0, not_compliant = 0, errors = 0;
    // Error texts with how often each occurred; a map prints them sorted by text.
    std::map<std::string, size_t> error_counts;
    double best = 0, slowest_seconds = 0;
    std::string slowest;
    for (int r = 0; r < repetitions; ++r) {
        size_t round_bytes = 0, round_compliant = 0, round_not = 0, round_errors = 0;
        std::map<std::string, size_t> round_error_counts;
        auto start = std::chrono::steady_clock::now();
        for (const auto& [name, data] : files) {
            auto one_start = std::chrono::steady_clock::now();
            auto report = tessora::rules::validation::validate_pdf_bytes(data, profile, limits);
            double one = std::chrono::duration<double>(std::chrono::steady_clock::now() - one_start).count();
            // Only the first round's timings pick the slowest file.
            if (r == 0 && one > slowest_seconds) {
                slowest_seconds = one;
                slowest = name;
            }
            // Bytes count for every file, including those that end with an error.
            round_bytes += data->size();
            // An error report counts toward neither compliant nor not compliant, and its text is
            // tallied.
            if (!report) {
                ++round_errors;
                ++round_error_counts[report.error().to_string()];
            } else if (report->is_compliant) {
                ++round_compliant;
            } else {
                ++round_not;
            }
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The fastest round's time is kept; counts and the error tally are the last round's, moved
        // in whole.
        if (r == 0 || seconds < best) best = seconds;
        bytes = round_bytes;
        compliant = round_compliant;
        not_compliant = round_not;
        errors = round_errors;
        error_counts = std::move(round_error_counts);
    }
    // Avoids dividing by zero when a round takes less than the clock resolves.
    if (best <= 0) best = 1e-9;
    std::printf("files: %zu (%zu compliant, %zu not compliant, %zu ended with an error)\n", files.size(), compliant,
                not_compliant, errors);
    // One line per distinct error text after the totals.
    for (const auto& [text, count] : error_counts) std::printf("  %zu x %s\n", count, text.c_str());
    std::printf("bytes: %zu, best of %d: %.3f s; slowest file %.3f s: %s\n", bytes, repetitions, best, slowest_seconds,
                slowest.c_str());
    // Documents per second counts every file, errors included: 50 files in 2 s print 25.0.
    std::printf("%.1f MB/s, %.1f documents/s\n", double(bytes) / 1e6 / best, double(files.size()) / best);
    return 0;
}
