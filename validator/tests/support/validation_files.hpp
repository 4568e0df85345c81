// One-page files built for whole validations, and the failures their reports
// give for the rules a test looks at.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/built_object.hpp"
#include "validation/validation.hpp"

namespace vornel::test {

// One object appended to a built file.
using Extra = BuiltObject;

// A one-page file: catalog 1, page tree 2, page 3 (MediaBox [0 0 10 10],
// content 4, then `page_entries`), content stream 4 holding `content`;
// `extra` are objects 5, 6, ... The trailer has an /ID.
std::string one_page_file(const std::string& page_entries, const std::string& content,
                          const std::vector<Extra>& extra);

// A one-page file whose content `content` uses font /F1 = object 5; `fonts`
// are objects 5, 6, ...
std::string font_file(const std::vector<Extra>& fonts, const std::string& content = "BT /F1 12 Tf (A) Tj ET");

// The failures of `rule` (written for the profile) in `report` as "number
// generation: message" (the message alone without an object), joined with
// " | ", or "absent".
std::string rule_failures(const ValidationReport& report, std::string_view rule, ValidationProfile profile);

// The same for the validation of `file` under `profile`.
std::string failure(const std::string& file, std::string_view rule, ValidationProfile profile,
                    const SafetyLimits& limits = {});

// The message of the first failure of `rule` (written for the profile) in
// the validation of `file`, or "absent".
std::string first_message(const std::string& file, std::string_view rule, ValidationProfile profile,
                          const SafetyLimits& limits = {});

// The messages of every failure of `rule` (written for the profile) in the
// validation of `file`, joined with `separator`, or "absent".
std::string joined_messages(const std::string& file, std::string_view rule, ValidationProfile profile,
                            std::string_view separator);

// A file whose failure of `rule` is `message` under the profile `reported`
// and "absent" under `not_reported`.
struct RuleCase {
    std::string file;
    const char* rule;
    ValidationProfile reported;
    ValidationProfile not_reported;  // PdfUa1 when every PDF/A profile reads it
    std::string message;
};

// How a test reads the failures of a rule: `failure` or a stricter reading.
using FailureReader = std::string (*)(const std::string& file, std::string_view rule, ValidationProfile profile,
                                      const SafetyLimits& limits);

// Checks every case with `failure_of`, the message in the trace.
void check_rule_cases(const std::vector<RuleCase>& cases, FailureReader failure_of = failure);

// A one-page file: catalog 1 "<< /Type /Catalog /Pages 2 0 R
// {catalog_entries} >>", pages 2, page 3 with `page_entries`, and the other
// objects as given (numbered from 4). The trailer has an /ID.
std::string one_page_document(const std::string& catalog_entries,
                              const std::map<std::uint32_t, std::string>& objects = {},
                              const std::string& page_entries = "/MediaBox [0 0 612 792]");

// The report's failures among `rules`, as "rule | message | object |
// category", sorted (the report orders failures by rule identifier only).
// The file must load.
std::vector<std::string> failures_among(const std::string& pdf, ValidationProfile profile,
                                        const std::set<std::string>& rules);

std::vector<std::string> sorted(std::vector<std::string> texts);

}  // namespace vornel::test
