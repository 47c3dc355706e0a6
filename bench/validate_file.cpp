// Validates one PDF file against each profile named on the command line and
// prints, per profile, the seconds that validation took inside the process
// (reading the file included), so that bench/compare.py can set it beside
// other tools that also start as processes.
//   validate_file <file> <profile number>...
// Output, one line per profile: <profile> <seconds> <compliant|not-compliant|error: text> <failures>
#include "rules/profiles.h"
#include "rules/validation.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <file> <profile number 0-12>...\n", argv[0]);
        return 2;
    }
    const tessora::SafetyLimits limits;
    for (int i = 2; i < argc; ++i) {
        const auto profile = tessora::rules::profiles::profile_from_number(unsigned(std::atoi(argv[i])));
        if (!profile) {
            std::fprintf(stderr, "no profile numbered %s\n", argv[i]);
            return 2;
        }
        const auto start = std::chrono::steady_clock::now();
        const auto report = tessora::rules::validation::validate_pdf(argv[1], profile, limits);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string name(tessora::rules::profiles::profile_json_name(*profile));
        if (!report) {
            std::printf("%s %.6f error: %s 0\n", name.c_str(), seconds, report.error().to_string().c_str());
        } else {
            std::printf("%s %.6f %s %zu\n", name.c_str(), seconds, report->is_compliant ? "compliant" : "not-compliant",
                        report->failures.size());
        }
    }
    return 0;
}
