// Report failures as one-line texts, for comparing reports in tests.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.hpp"
#include "validation/rules_engine.hpp"

namespace vornel::test {

// The identifier as a report of the profile writes it: the first word of a
// PDF/A-1 identifier replaced by the profile's word under PDF/A-2 and -3.
inline std::string written_for(std::string_view rule_id, ValidationProfile profile) {
    static constexpr std::array<std::string_view, 8> kWords = {"PDFA1B", "PDFA1A", "PDFA2B", "PDFA2A",
                                                               "PDFA2U", "PDFA3B", "PDFA3A", "PDFA3U"};
    std::string id(rule_id);
    if (validation::is_parts_2_and_3(profile) && (id.starts_with("PDFA1B-") || id.starts_with("PDFA1A-"))) {
        id.replace(0, 6, kWords[static_cast<std::size_t>(profile)]);
    }
    return id;
}

// "rule | message | number generation | category", "-" without an object.
inline std::string line(const ValidationFailure& f) {
    std::string text = f.rule_id + " | " + f.message + " | ";
    text += f.object ? std::to_string(f.object->number) + " " + std::to_string(f.object->generation) : "-";
    return text + " | " + std::string(debug_name(f.category));
}

inline std::vector<std::string> lines(const std::vector<ValidationFailure>& failures) {
    std::vector<std::string> out;
    for (const ValidationFailure& f : failures) out.push_back(line(f));
    return out;
}

}  // namespace vornel::test
