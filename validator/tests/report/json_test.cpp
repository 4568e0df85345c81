/*
 * Builds ValidationReport values, either through validation::finish_report or
 * ValidationReport::single_failure, and checks the JSON that json_report().serialize() writes for
 * them. The expected strings pin down the key order, which keys are left out, the order of
 * failures and their rule IDs, when an operational or parser failure becomes the sole "error", the
 * escaping of strings, and the repair of ill-formed UTF-8. The JsonValidationReport fields file,
 * valid and error are checked directly as well.
 */
#include "report/json.hpp"
#include "validation/finish_report.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vornel {
namespace {

// A serialisation failure is recorded as a test failure, and the empty string returned then fails
// the caller's comparison instead of throwing.
std::string to_json(const ValidationReport& report) {
    const Expected<std::string, std::string> json = report.json_report().serialize();
    EXPECT_TRUE(json.has_value()) << json.error();
    return json.has_value() ? json.value() : std::string();
}

// Wraps finish_report with a minimal PdfDocument of version "1.4", so each test supplies only the
// profile and the failures.
ValidationReport finished(ValidationProfile profile, std::vector<ValidationFailure> failures) {
    PdfDocument document;
    document.version = "1.4";
    return validation::finish_report(std::move(document), profile, std::move(failures), 144);
}

TEST(JsonForm, PassingReportFromBytes) {
    const ValidationReport report = finished(ValidationProfile::PdfA1b, {});
    const JsonValidationReport json = report.json_report();
    // No path was set, so file is empty and the serialised object has no "file" key.
    EXPECT_EQ(json.file, std::nullopt);
    EXPECT_TRUE(json.valid);
    EXPECT_EQ(json.error, std::nullopt);
    // A passing report has an empty failures array and no "error" key.
    EXPECT_EQ(to_json(report), R"json({"profile":"a-1b","valid":true,"failures":[]})json");
}

TEST(JsonForm, ConformanceFailuresAreListedInReportOrderWithoutObjectsOrCategories) {
    // The failures are given as XMP first and then HEADER. The output lists HEADER first, renames
    // each PDFA1B prefix to PDFA2B for this profile, and leaves out the object ID and category.
    ValidationReport report = finished(
        ValidationProfile::PdfA2b,
        {
            {"PDFA1B-XMP-001", "XMP packet is missing", PdfObjectId{12, 0}, FailureCategory::Metadata},
            {"PDFA1B-HEADER-001", "file header is not %PDF-1.n", std::nullopt, FailureCategory::Conformance},
        });
    // A path set after the report is finished shows up as the leading "file" key.
    report.path = "/srv/in/report.pdf";
    EXPECT_EQ(to_json(report),
              R"json({"file":"/srv/in/report.pdf","profile":"a-2b","valid":false,"failures":[)json"
              R"json({"rule":"PDFA2B-HEADER-001","message":"file header is not %PDF-1.n"},)json"
              R"json({"rule":"PDFA2B-XMP-001","message":"XMP packet is missing"}]})json");
}

TEST(JsonForm, OneFailureReports) {
    struct Case {
        ValidationProfile profile;
        const char* rule_id;
        const char* message;
        FailureCategory category;
        const char* expected;
    };
    // Operational and parser cases leave failures empty and fill "error". The conformance case
    // stays in failures with its PDFA1B rule ID unchanged under a-2u, which shows that
    // single_failure does not rename rule IDs the way finish_report does.
    const Case cases[] = {
        {ValidationProfile::PdfUa2, "PROFILE-001", "validation profile PDF/UA-2 is not implemented yet",
         FailureCategory::Operational,
         R"json({"file":"in.pdf","profile":"ua-2","valid":false,"failures":[],"error":{"kind":"operational",)json"
         R"json("rule":"PROFILE-001","message":"validation profile PDF/UA-2 is not implemented yet"}})json"},
        {ValidationProfile::PdfA1a, "INPUT-IO-001", "Is a directory (os error 21)", FailureCategory::Operational,
         R"json({"file":"in.pdf","profile":"a-1a","valid":false,"failures":[],"error":{"kind":"operational",)json"
         R"json("rule":"INPUT-IO-001","message":"Is a directory (os error 21)"}})json"},
        {ValidationProfile::PdfA3b, "RESOURCE-LIMIT-001", "input is 11 bytes, exceeding the 10-byte limit",
         FailureCategory::Operational,
         R"json({"file":"in.pdf","profile":"a-3b","valid":false,"failures":[],"error":{"kind":"operational",)json"
         R"json("rule":"RESOURCE-LIMIT-001","message":"input is 11 bytes, exceeding the 10-byte limit"}})json"},
        {ValidationProfile::PdfA2u, "PDFA1B-INDIRECT-OBJECT-COUNT-001",
         "the document contains 8388608 indirect objects, exceeding the PDF/A-1 limit of 8388607",
         FailureCategory::Conformance,
         R"json({"file":"in.pdf","profile":"a-2u","valid":false,"failures":[{"rule":"PDFA1B-INDIRECT-OBJECT-COUNT-001",)json"
         R"json("message":"the document contains 8388608 indirect objects, exceeding the PDF/A-1 limit of 8388607"}]})json"},
        {ValidationProfile::PdfUa1, "PDF-PARSE-001", "could not parse PDF", FailureCategory::Parser,
         R"json({"file":"in.pdf","profile":"ua-1","valid":false,"failures":[],"error":{"kind":"parser",)json"
         R"json("rule":"PDF-PARSE-001","message":"could not parse PDF"}})json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule_id);
        ValidationReport report = ValidationReport::single_failure(c.profile, c.rule_id, c.message, c.category);
        report.path = "in.pdf";
        EXPECT_EQ(to_json(report), c.expected);
    }
}

// After sorting, B-001 is the first failure that is not a conformance failure. It becomes the
// error and empties the failures list, so A-001 and C-001 both vanish.
TEST(JsonForm, TheFirstOperationalOrParserFailureHidesAllOthers) {
    // Sorted: A-001 (Conformance), B-001 (Parser), C-001 (Operational).
    const ValidationReport report = finished(ValidationProfile::PdfA1b,
                                             {
                                                 {"C-001", "c", std::nullopt, FailureCategory::Operational},
                                                 {"A-001", "a", std::nullopt, FailureCategory::Conformance},
                                                 {"B-001", "b", PdfObjectId{1, 0}, FailureCategory::Parser},
                                             });
    EXPECT_EQ(to_json(report),
              R"json({"profile":"a-1b","valid":false,"failures":[],)json"
              R"json("error":{"kind":"parser","rule":"B-001","message":"b"}})json");
}

TEST(JsonForm, StringsGetOnlyTheEscapesJsonRequires) {
    std::string message;
    // Adds every control character from 0 to 0x1F, so each escape form is checked.
    for (char c = 0; c < 0x20; ++c) message += c;
    message += "\"\\/\x7F caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
    const ValidationReport report =
        finished(ValidationProfile::PdfA1b, {{"PDFA1B-X-001", message, std::nullopt, FailureCategory::Conformance}});
    EXPECT_EQ(to_json(report),
              "{\"profile\":\"a-1b\",\"valid\":false,\"failures\":[{\"rule\":\"PDFA1B-X-001\",\"message\":\""
              "\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e\\u000f"
              "\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001a\\u001b\\u001c\\u001d"
              "\\u001e\\u001f\\\"\\\\/\x7F caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"}]}");
}

TEST(JsonForm, PathsAndTextsBecomeValidUtf8) {
    struct Case {
        std::string path;
        std::string file;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // Ill-formed bytes in file become U+FFFD. Quote, backslash and newline stay raw in the field,
    // because escaping happens only in serialize.
    const Case cases[] = {
        {"/tmp/caf\xC3\xA9.pdf", "/tmp/caf\xC3\xA9.pdf"},
        {"/tmp/a\xFF" "b.pdf", "/tmp/a" + fffd + "b.pdf"},
        // A truncated three-byte sequence is one maximal subpart.
        {"/tmp/\xE2\x82.pdf", "/tmp/" + fffd + ".pdf"},
        // An encoded surrogate is three ill-formed bytes.
        {"/tmp/\xED\xA0\x80", "/tmp/" + fffd + fffd + fffd},
        {"/tmp/q\"\\\n", "/tmp/q\"\\\n"},
    };
    for (const Case& c : cases) {
        ValidationReport report = finished(ValidationProfile::PdfA3a, {});
        report.path = c.path;
        const JsonValidationReport json = report.json_report();
        EXPECT_EQ(json.file, c.file);
        EXPECT_TRUE(json.serialize().has_value());
    }
    ValidationReport report = finished(ValidationProfile::PdfA3a, {});
    report.path = "/tmp/q\"\\\n\xFF";
    // Both steps happen here: the ill-formed byte is replaced, and the quote, backslash and
    // newline are escaped.
    EXPECT_EQ(to_json(report),
              "{\"file\":\"/tmp/q\\\"\\\\\\n\xEF\xBF\xBD\",\"profile\":\"a-3a\",\"valid\":true,\"failures\":[]}");

    // Messages are repaired too: the two ill-formed bytes each become one U+FFFD.
    const ValidationReport bad_message = ValidationReport::single_failure(
        ValidationProfile::PdfA1b, "PDF-PARSE-001", "x\xC0\xAFy", FailureCategory::Parser);
    EXPECT_EQ(to_json(bad_message), "{\"profile\":\"a-1b\",\"valid\":false,\"failures\":[],\"error\":{\"kind\":"
                                    "\"parser\",\"rule\":\"PDF-PARSE-001\",\"message\":\"x" +
                                        fffd + fffd + "y\"}}");
}

TEST(JsonForm, EveryProfileIsWrittenByItsSerialisedName) {
    // Each profile's prefix is built from serialised_name, so the JSON must use exactly that name
    // for every member of kAllValidationProfiles.
    for (ValidationProfile profile : kAllValidationProfiles) {
        const ValidationReport report = ValidationReport::single_failure(profile, "PROFILE-001", "m",
                                                                         FailureCategory::Conformance);
        const std::string prefix =
            R"json({"profile":")json" + std::string(serialised_name(profile)) + R"json(","valid":false,)json";
        EXPECT_TRUE(to_json(report).starts_with(prefix)) << prefix;
    }
}

}  // namespace
}  // namespace vornel
