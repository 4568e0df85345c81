// Times whole validations (PDF/A-2b, default limits) of the files given, one
// line per file with CPU time, for comparison with `qpdf --check` on the
// same files.
//
// Usage: validate_bench FILE...
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "validation/validation.hpp"

namespace {

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vornel;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const double start = cpu_seconds();
        ValidationReport report =
            validation::validate_bytes_with_profile(bytes, ValidationProfile::PdfA2b, SafetyLimits{});
        const double spent = cpu_seconds() - start;
        std::printf("%s  %.4f s cpu  %zu failures\n", argv[i], spent, report.failures.size());
    }
    return 0;
}
