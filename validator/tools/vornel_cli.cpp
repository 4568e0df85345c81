// Command-line front end of the core: validates a PDF file and prints the
// text form of the report.
//
//   vornel_cli FILE [PROFILE]
//
// PROFILE is a serialised profile name ("a-1b", ..., "ua-1"); without it the
// profile is taken from the document. The exit status follows the report's
// convention (0 passed, 1 operational failure, 2 failures); an error of the
// validation without a profile is printed to stderr with status 1, and a
// usage error gives status 2.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>

#include "report/report.hpp"
#include "validation/validation.hpp"

namespace {

std::optional<vornel::ValidationProfile> profile_named(std::string_view name) {
    for (vornel::ValidationProfile profile : vornel::kAllValidationProfiles) {
        if (vornel::serialised_name(profile) == name) return profile;
    }
    return std::nullopt;
}

int usage() {
    std::cerr << "usage: vornel_cli FILE [PROFILE]\n"
                 "PROFILE is one of";
    for (vornel::ValidationProfile profile : vornel::kAllValidationProfiles) {
        std::cerr << ' ' << vornel::serialised_name(profile);
    }
    std::cerr << '\n';
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) return usage();
    const std::filesystem::path path(argv[1]);
    const vornel::SafetyLimits limits;

    if (argc == 3) {
        const auto profile = profile_named(argv[2]);
        if (!profile) return usage();
        const vornel::ValidationReport report = vornel::validation::validate_file_with_profile(path, *profile, limits);
        std::cout << report << std::flush;
        return report.exit_code();
    }

    auto result = vornel::validation::validate_file(path, limits);
    if (!result) {
        std::cerr << result.error().display() << '\n';
        return 1;
    }
    std::cout << *result << std::flush;
    return result->exit_code();
}
