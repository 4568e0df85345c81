// Command-line front end of the core: validates a PDF file and prints the
// text form of the report.
//
//   vornel_cli FILE [PROFILE]
//   vornel_cli --snapshot FILE
//
// PROFILE is a serialised profile name ("a-1b", ..., "ua-1"); without it the
// profile is taken from the document. The exit status follows the report's
// convention (0 passed, 1 operational failure, 2 failures); an error of the
// validation without a profile is printed to stderr with status 1, and a
// usage error gives status 2.
//
// --snapshot validates the file once under every profile and once without
// one, printing each report's text and JSON forms under a "== NAME" line, so
// that the reports of two builds can be compared byte for byte.
#include <filesystem>
#include <string>
#include <iostream>
#include <optional>
#include <string_view>

#include "report/json.hpp"
#include "report/report.hpp"
#include "validation/validation.hpp"

namespace {

std::optional<vornel::ValidationProfile> profile_named(std::string_view name) {
    for (vornel::ValidationProfile profile : vornel::kAllValidationProfiles) {
        if (vornel::serialised_name(profile) == name) return profile;
    }
    return std::nullopt;
}

void print_forms(const vornel::ValidationReport& report) {
    std::cout << report;
    auto json = report.json_report().serialize();
    std::cout << "-- json\n" << (json ? *json : "error: " + json.error()) << '\n';
}

int snapshot(const std::filesystem::path& path, const vornel::SafetyLimits& limits) {
    for (vornel::ValidationProfile profile : vornel::kAllValidationProfiles) {
        std::cout << "== " << vornel::serialised_name(profile) << '\n';
        print_forms(vornel::validation::validate_file_with_profile(path, profile, limits));
    }
    std::cout << "== declared\n";
    auto result = vornel::validation::validate_file(path, limits);
    if (result) {
        print_forms(*result);
    } else {
        std::cout << "error: " << result.error().display() << '\n';
    }
    std::cout << std::flush;
    return 0;
}

int usage() {
    std::cerr << "usage: vornel_cli FILE [PROFILE]\n"
                 "       vornel_cli --snapshot FILE\n"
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
    const vornel::SafetyLimits limits;
    if (std::string_view(argv[1]) == "--snapshot") {
        if (argc != 3) return usage();
        return snapshot(std::filesystem::path(argv[2]), limits);
    }
    const std::filesystem::path path(argv[1]);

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
