// The rules whose behaviour goes beyond "this list under these profiles":
// the output-intent rules on built files, the PDF/A output colour space and
// the device-colour messages, the gates, the rules that read two lists
// (merged or separate), font embedding, the PDF/A-1a Unicode exemption, the
// order in which the groups run, and the PDF/UA-1 sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "loading/inspection_summary.hpp"
#include "support/icc_profile.hpp"
#include "support/pdf_builder.hpp"
#include "validation/rules_engine.hpp"
#include "validation/validation.hpp"
#include "support/report_lines.hpp"
#include "support/quiet_facts.hpp"

namespace vornel::validation {
namespace {

using test::written_for;
using test::line;

using enum ValidationProfile;
using namespace profiles;

// Tests the validation rules whose results depend on more than one list of findings. Some cases
// build real PDF bytes with output intents and run validate_bytes_with_profile. Most cases start
// from the quiet baseline (Facts, from test::QuietFacts), change a few fields of its document or
// inspection summary, and run validate_document under one profile. Failures are picked out by rule
// id through written_for, which turns a PDF/A-1 spelling into the one the given profile's report
// writes. They are compared as lines formatted by test::line, and each Expected entry carries the
// profiles it applies to, so one table covers all eight PDF/A profiles listed here. The
// evaluation-order test skips the report and calls pdfa_rule_groups and evaluate_rules directly,
// to see the order in which failures are emitted before any sorting.
constexpr std::array kPdfaProfiles = {PdfA1b, PdfA1a, PdfA2b, PdfA2a, PdfA2u, PdfA3b, PdfA3a, PdfA3u};

// The failures of the report whose identifiers are among `rule_ids`
// (written for PDF/A-1), as lines, in report order.
std::vector<std::string> lines_of(const ValidationReport& report, std::initializer_list<std::string_view> rule_ids) {
    // Callers always pass the PDF/A-1 spelling; written_for maps each one to the report's profile.
    // For example, "PDFA1B-OUTPUTINTENT-001" under PdfA2b is matched as "PDFA2B-OUTPUTINTENT-001",
    // as the decoder-error test shows.
    std::set<std::string> wanted;
    for (std::string_view id : rule_ids) wanted.insert(written_for(id, report.profile));
    std::vector<std::string> out;
    // Walks the failures in their stored order, so the result keeps report order, and repeated
    // failures of one rule id are all kept.
    for (const ValidationFailure& f : report.failures) {
        if (wanted.contains(f.rule_id)) out.push_back(line(f));
    }
    return out;
}

// A line as the report of `profile` writes it.
std::string expected_line(std::string_view rule_id, std::string_view message, std::optional<PdfObjectId> object,
                          ValidationProfile profile, FailureCategory category = FailureCategory::Conformance) {
    // The expected failure is formatted by the same line() as the actual ones, so comparisons
    // never depend on the exact line format.
    return line(ValidationFailure{written_for(rule_id, profile), std::string(message), object, category});
}

// A finding carries no object unless one is given. Several rules add a "<object>: " prefix or a
// label depending on whether it is set.
RuleFailure finding(std::string message, std::optional<PdfObjectId> object = std::nullopt) {
    return RuleFailure{std::move(message), object};
}

// The quiet baseline, run under one profile.
struct Facts : test::QuietFacts {
    // Reads the current document and inspection each time, so a test can change fields between
    // calls and run again.
    ValidationReport run(ValidationProfile profile) const { return validate_document(document, inspection, profile); }
};

// When a colour space is given, the header has device class "prtr" and version 2.1 (messages below
// show "version 2.1"). Passing nullopt leaves icc_header empty. With no profile_error either, the
// output-intent rule then reports the short-profile message, as DirectProfilesAreLabelled shows.
OutputIntentSummary intent(std::string subtype, std::optional<std::string> colour_space,
                           std::optional<PdfObjectId> profile_id = std::nullopt) {
    OutputIntentSummary result;
    result.subtype = std::move(subtype);
    if (colour_space) result.icc_header = IccHeader{"prtr", *colour_space, 2, 1};
    result.profile_id = profile_id;
    // Both flags are set, so the summary stands for a dictionary intent whose profile is a stream.
    result.is_dictionary = true;
    result.profile_is_stream = true;
    return result;
}

// Expected failures of a case: a line's parts and the profiles where it is
// reported.
struct Expected {
    std::string_view rule_id;
    std::string message;
    std::optional<PdfObjectId> object;
    // The profiles under which this line is expected; expected_lines drops the entry under any
    // other profile.
    ProfileSet profiles;
};

// Keeps the table's order, so every table must list its entries in the order the report writes
// them.
std::vector<std::string> expected_lines(const std::vector<Expected>& expected, ValidationProfile profile) {
    std::vector<std::string> out;
    for (const Expected& e : expected) {
        if (e.profiles.contains(profile)) out.push_back(expected_line(e.rule_id, e.message, e.object, profile));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Output intents on built files.

std::string output_intent(std::string_view subtype, std::string_view profile_entries) {
    // The profile entries are pasted in as given and may be empty, which leaves an intent with no
    // profile at all.
    return "<< /Type /OutputIntent /S /" + std::string(subtype) + " /OutputConditionIdentifier (x) " +
           std::string(profile_entries) + " >>";
}

// Catalog 1, page tree 2, page 3, and the output intents given; the
// profiles are added by the caller from object 4 on.
test::PdfBuilder file_with_intents(const std::string& intents) {
    test::PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R /OutputIntents [" + intents + "] >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    // The trailer names object 1 as /Root and gives a file /ID. The builder is returned unbuilt,
    // so callers can still add profile streams as objects 4, 5 and so on.
    builder.trailer("/Root 1 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>]");
    return builder;
}

// Expected when a profile stream is too short to hold the header fields the check reads, as with
// the 10-byte stream below.
constexpr std::string_view kShortProfile =
    "ICC output profile is shorter than the 20-byte header prefix required by this check";
// Cases append the two differing profile objects, for example "4 0 and 5 0".
constexpr std::string_view kIdentity = "output intents reference different indirect destination profiles: ";
constexpr std::string_view kProfileRef = "a PDF/X OutputIntent contains the forbidden /DestOutputProfileRef entry";

TEST(RulesOutputIntents, BuiltFiles) {
    // The objects the expected lines name: the catalog for the document-wide rules and object 4
    // for a single failing profile.
    const PdfObjectId catalog{1, 0}, four{4, 0};
    struct Case {
        const char* name;
        std::function<std::string()> build;
        std::vector<Expected> expected;
    };
    const std::vector<Case> cases = {
        {"monitor RGB profile, version 2",
         [] {
             // A monitor RGB profile of version 2.1 is accepted under every PDF/A profile.
             test::PdfBuilder b = file_with_intents(output_intent("GTS_PDFA1", "/DestOutputProfile 4 0 R"));
             b.add_stream("/N 3", test::icc_profile_bytes("mntr", "RGB ", 2, 1));
             return b.build();
         },
         {}},
        {"printer CMYK profile, version 4",
         [] {
             // A version 4.2 CMYK printer profile is reported only under PDF/A-1 (kPart1). The
             // single failing profile gives its object, 4 0, both in the message prefix and as the
             // line's object.
             test::PdfBuilder b = file_with_intents(output_intent("GTS_PDFA1", "/DestOutputProfile 4 0 R"));
             b.add_stream("/N 4", test::icc_profile_bytes("prtr", "CMYK", 4, 2));
             return b.build();
         },
         {{"PDFA1B-OUTPUTINTENT-001",
           R"(4 0: ICC output profile has class "prtr", colour space "CMYK", and version 4.2)", four, kPart1}}},
        {"two intents, a scanner profile and a Lab profile",
         [] {
             // Two intents on profiles 4 and 5, one with scanner class and one with Lab colour
             // space. Both faults go into one line joined by "; ", each prefixed with its object,
             // and the line has no object. The identity rule separately names the catalog and
             // lists "4 0 and 5 0".
             test::PdfBuilder b = file_with_intents(output_intent("GTS_PDFA1", "/DestOutputProfile 4 0 R") +
                                                    output_intent("GTS_PDFA1", "/DestOutputProfile 5 0 R"));
             b.add_stream("/N 3", test::icc_profile_bytes("scnr", "RGB ", 2, 0));
             b.add_stream("/N 3", test::icc_profile_bytes("mntr", "Lab ", 2, 0));
             return b.build();
         },
         {{"PDFA1B-OUTPUTINTENT-001",
           R"(4 0: ICC output profile has class "scnr", colour space "RGB ", and version 2.0; )"
           R"(5 0: ICC output profile has class "mntr", colour space "Lab ", and version 2.0)",
           std::nullopt, kAllPdfA},
          {"PDFA1B-OUTPUTINTENT-IDENTITY-001", std::string(kIdentity) + "4 0 and 5 0", catalog, kAllPdfA}}},
        {"three intents on profiles 5, 5 and 7",
         [] {
             // Profiles 5, 5 and 7 give the distinct pair "5 0 and 7 0": the repeated 5 is listed
             // once. Both profiles are valid monitor RGB, so only the identity rule fires.
             test::PdfBuilder b = file_with_intents(output_intent("GTS_PDFA1", "/DestOutputProfile 5 0 R") +
                                                    output_intent("GTS_PDFA1", "/DestOutputProfile 5 0 R") +
                                                    output_intent("GTS_PDFA1", "/DestOutputProfile 7 0 R"));
             // Empty dictionaries fill objects 4 and 6, so the two profile streams land on objects
             // 5 and 7.
             b.add("<< >>");
             b.add_stream("/N 3", test::icc_profile_bytes("mntr", "RGB ", 2, 1));
             b.add("<< >>");
             b.add_stream("/N 3", test::icc_profile_bytes("mntr", "RGB ", 2, 1));
             return b.build();
         },
         {{"PDFA1B-OUTPUTINTENT-IDENTITY-001", std::string(kIdentity) + "5 0 and 7 0", catalog, kAllPdfA}}},
        {"two PDF/X intents with /DestOutputProfileRef",
         [] {
             // The same intent appears twice and points both times at profile 4, so the identity
             // rule stays quiet. The /DestOutputProfileRef entry is reported once, naming the
             // catalog, and only under parts 2 and 3.
             const std::string pdfx = output_intent("GTS_PDFX", "/DestOutputProfile 4 0 R /DestOutputProfileRef << >>");
             test::PdfBuilder b = file_with_intents(pdfx + pdfx);
             b.add_stream("/N 4", test::icc_profile_bytes("prtr", "CMYK", 2, 1));
             return b.build();
         },
         {{"PDFA1B-OUTPUTINTENT-PROFILE-REF-001", std::string(kProfileRef), catalog, kParts2And3}}},
        {"profile of 10 bytes",
         [] {
             // The stream has no dictionary entries and only 10 bytes of data.
             test::PdfBuilder b = file_with_intents(output_intent("GTS_PDFA1", "/DestOutputProfile 4 0 R"));
             b.add_stream("", "0123456789");
             return b.build();
         },
         {{"PDFA1B-OUTPUTINTENT-001", "4 0: " + std::string(kShortProfile), four, kAllPdfA}}},
        {"intents that are not dictionaries or have no profile stream",
         [] {
             // The array holds an integer, a string, an intent with no profile entry, and an
             // intent whose object 4 is a plain dictionary rather than a stream. None of these
             // yields a line from the three rules checked here.
             test::PdfBuilder b = file_with_intents("42 (text) " + output_intent("GTS_PDFA1", "") +
                                                    output_intent("GTS_PDFA1", "/DestOutputProfile 4 0 R"));
             b.add("<< /N 3 >>");
             return b.build();
         },
         {}},
    };
    // Each file is built once and then validated under all eight PDF/A profiles.
    for (const Case& c : cases) {
        const std::string file = c.build();
        for (ValidationProfile profile : kPdfaProfiles) {
            SCOPED_TRACE(std::string(c.name) + " under " + std::string(display_name(profile)));
            const ValidationReport report = validate_bytes_with_profile(test::PdfBuilder::bytes(file), profile, {});
            ASSERT_TRUE(report.document.has_value()) << line(report.failures.front());
            // Only the three output-intent rules are compared, so other failures this minimal file
            // may raise do not affect the cases.
            EXPECT_EQ(lines_of(report, {"PDFA1B-OUTPUTINTENT-001", "PDFA1B-OUTPUTINTENT-IDENTITY-001",
                                        "PDFA1B-OUTPUTINTENT-PROFILE-REF-001"}),
                      expected_lines(c.expected, profile));
        }
    }
}

// A /FlateDecode stream whose data is not zlib. The decoder's own text is not fixed, so only the
// start and end of the line are checked.
TEST(RulesOutputIntents, UndecodableProfileReportsTheDecoderError) {
    test::PdfBuilder b = file_with_intents(output_intent("GTS_PDFA1", "/DestOutputProfile 4 0 R"));
    b.add_stream("/Filter /FlateDecode", "this is not zlib data at all");
    const std::string file = b.build();
    const ValidationReport report = validate_bytes_with_profile(test::PdfBuilder::bytes(file), PdfA2b, {});
    const std::vector<std::string> found = lines_of(report, {"PDFA1B-OUTPUTINTENT-001"});
    ASSERT_EQ(found.size(), 1u);
    // The id is written for PDF/A-2b, and the message carries the "4 0: " prefix before the
    // decoder text.
    EXPECT_TRUE(found[0].starts_with("PDFA2B-OUTPUTINTENT-001 | 4 0: could not decode ICC output profile stream: "))
        << found[0];
    // The line still names object 4 and stays in the Conformance category.
    EXPECT_TRUE(found[0].ends_with(" | 4 0 | Conformance")) << found[0];
}

TEST(RulesOutputIntents, DirectProfilesAreLabelled) {
    // The summaries here have no profile_id, so each fault is labelled "direct profile: " instead
    // of an object prefix.
    Facts facts;
    OutputIntentSummary scanner = intent("GTS_PDFA1", "RGB ");
    // Only the device class is changed, to "scnr", so the header fails while keeping RGB and
    // version 2.1.
    scanner.icc_header->device_class = "scnr";
    OutputIntentSummary unreadable = intent("GTS_PDFA1", std::nullopt);
    unreadable.profile_error = "could not decode ICC output profile stream: broken";
    // Three intents: a failing header, a stored decoder error, and no header with no error. The
    // last one gives the short-profile message. All three are joined into one line with no object.
    facts.document.output_intents.intents = {scanner, unreadable, intent("GTS_PDFA1", std::nullopt)};
    EXPECT_EQ(lines_of(facts.run(PdfA1b), {"PDFA1B-OUTPUTINTENT-001"}),
              std::vector<std::string>{expected_line(
                  "PDFA1B-OUTPUTINTENT-001",
                  R"(direct profile: ICC output profile has class "scnr", colour space "RGB ", and version 2.1; )"
                  "direct profile: could not decode ICC output profile stream: broken; direct profile: " +
                      std::string(kShortProfile),
                  std::nullopt, PdfA1b)});
}

// ---------------------------------------------------------------------------
// The PDF/A output colour space and device colour.

constexpr std::string_view kDeviceIds[] = {"PDFA1B-DEVICE-RGB-001", "PDFA1B-DEVICE-CMYK-001",
                                           "PDFA1B-DEVICE-GRAY-001"};

// Picks out the three device-colour rules from a report.
std::vector<std::string> device_lines(const ValidationReport& report) {
    return lines_of(report, {kDeviceIds[0], kDeviceIds[1], kDeviceIds[2]});
}

// Of the four intents, the GTS_PDFX one on the gray profile does not count. The existing comment
// spells out the two that do.
TEST(RulesDeviceColour, LastQualifyingIntentOfALoadedFile) {
    // [GTS_PDFA1 with RGB, GTS_PDFA1 with CMYK]: the CMYK intent decides.
    test::PdfBuilder b = file_with_intents(output_intent("GTS_PDFA1", "/DestOutputProfile 4 0 R") +
                                           output_intent("GTS_PDFA1", "/DestOutputProfile 4 0 R") +
                                           output_intent("GTS_PDFA1", "/DestOutputProfile 5 0 R") +
                                           output_intent("GTS_PDFX", "/DestOutputProfile 6 0 R"));
    b.add_stream("/N 3", test::icc_profile_bytes("mntr", "RGB ", 2, 1));
    b.add_stream("/N 4", test::icc_profile_bytes("prtr", "CMYK", 2, 1));
    b.add_stream("/N 1", test::icc_profile_bytes("mntr", "GRAY", 2, 1));
    const std::string file = b.build();
    // The file is loaded first, so the output intents come from its real objects. The first
    // device-colour uses are then injected into the inspection by hand.
    auto loaded = PdfDocument::from_bytes_with_inspections(test::PdfBuilder::bytes(file), SafetyLimits{});
    ASSERT_TRUE(loaded);
    auto [document, inspection] = std::move(*loaded);
    // With a CMYK output space, the DeviceCMYK use on the form XObject is accepted, and only the
    // DeviceRGB use is reported.
    inspection.icc_based.first_device_rgb_use = "page 1";
    inspection.icc_based.first_device_cmyk_use = "page 1/XObject /Fm0";

    const ValidationReport report = validate_document(document, inspection, PdfA2u);
    EXPECT_EQ(device_lines(report),
              std::vector<std::string>{expected_line(
                  "PDFA1B-DEVICE-RGB-001",
                  R"(DeviceRGB is selected in page 1, but the PDF/A-1 output colour space is Some("CMYK"))",
                  std::nullopt, PdfA2u)});
}

TEST(RulesDeviceColour, MessagesAndTheOutputColourSpace) {
    // With no output space, the RGB and CMYK messages print "None", while the gray message uses
    // different wording ("no ... is defined").
    const std::string rgb_none = "DeviceRGB is selected in page 2, but the PDF/A-1 output colour space is None";
    const std::string cmyk_none =
        "DeviceCMYK is selected in page 3/annotation 1/appearance /N, but the PDF/A-1 output colour space is None";
    const std::string gray = "DeviceGray is selected in page 4, but no PDF/A-1 output colour space is defined";
    struct Case {
        const char* name;
        std::vector<OutputIntentSummary> intents;
        std::vector<std::pair<std::string_view, std::string>> expected;
    };
    // The case table covers four situations. No intent: all three uses are reported. An RGB space:
    // only DeviceCMYK is reported. A GTS_PDFA2 gray space, which counts even under PDF/A-1b: RGB
    // and CMYK are reported. Last case: the GTS_PDFA3 intent with no readable header is the last
    // one that counts, since GTS_PDFX is ignored. It gives None, without falling back to the
    // earlier RGB intent.
    const std::vector<Case> cases = {
        {"no output intent", {}, {{kDeviceIds[0], rgb_none}, {kDeviceIds[1], cmyk_none}, {kDeviceIds[2], gray}}},
        {"RGB output intent",
         {intent("GTS_PDFA1", "RGB ")},
         {{kDeviceIds[1],
           "DeviceCMYK is selected in page 3/annotation 1/appearance /N, "
           R"(but the PDF/A-1 output colour space is Some("RGB "))"}}},
        {"gray output intent",
         {intent("GTS_PDFA2", "GRAY")},
         {{kDeviceIds[0], R"(DeviceRGB is selected in page 2, but the PDF/A-1 output colour space is Some("GRAY"))"},
          {kDeviceIds[1],
           "DeviceCMYK is selected in page 3/annotation 1/appearance /N, "
           R"(but the PDF/A-1 output colour space is Some("GRAY"))"}}},
        {"last qualifying intent has no readable header",
         {intent("GTS_PDFA1", "RGB "), intent("GTS_PDFA3", std::nullopt), intent("GTS_PDFX", "CMYK")},
         {{kDeviceIds[0], rgb_none}, {kDeviceIds[1], cmyk_none}, {kDeviceIds[2], gray}}},
    };
    for (const Case& c : cases) {
        // Run under one PDF/A-1 profile and one PDF/A-3 profile; the expected messages are the
        // same under both.
        for (ValidationProfile profile : {PdfA1b, PdfA3a}) {
            SCOPED_TRACE(std::string(c.name) + " under " + std::string(display_name(profile)));
            Facts facts;
            facts.document.output_intents.intents = c.intents;
            // The first uses are given as location strings, which appear verbatim in the messages.
            facts.inspection.icc_based.first_device_rgb_use = "page 2";
            facts.inspection.icc_based.first_device_cmyk_use = "page 3/annotation 1/appearance /N";
            facts.inspection.icc_based.first_device_gray_use = "page 4";
            std::vector<std::string> expected;
            for (const auto& [id, message] : c.expected) {
                expected.push_back(expected_line(id, message, std::nullopt, profile));
            }
            // The report writes these lines in sorted order, so the expected lines are sorted the
            // same way before the comparison.
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(device_lines(facts.run(profile)), expected);
        }
    }
}

// ---------------------------------------------------------------------------
// Gates.

TEST(RulesGates, AnnotationColourIsSkippedUnderAnRgbOutputSpace) {
    // The annotation /C finding is expected only under PDF/A-1, and only when the output colour
    // space is not RGB. An unreadable intent after the RGB one makes the space unknown, so the
    // finding is reported again.
    const std::string message = "annotation 1 on page 1 has /C";
    struct Case {
        const char* name;
        std::vector<OutputIntentSummary> intents;
        bool reported;  // under PDF/A-1
    };
    const std::vector<Case> cases = {
        {"no output intent", {}, true},
        {"RGB output intent", {intent("GTS_PDFA1", "RGB ")}, false},
        {"CMYK output intent", {intent("GTS_PDFA1", "CMYK")}, true},
        {"RGB intent followed by an unreadable one", {intent("GTS_PDFA1", "RGB "), intent("GTS_PDFA1", std::nullopt)},
         true},
    };
    for (const Case& c : cases) {
        for (ValidationProfile profile : kPdfaProfiles) {
            SCOPED_TRACE(std::string(c.name) + " under " + std::string(display_name(profile)));
            Facts facts;
            facts.document.output_intents.intents = c.intents;
            facts.inspection.annotations.colour_failures = {finding(message, PdfObjectId{9, 0})};
            std::vector<std::string> expected;
            // The rule never reports under parts 2 and 3, whatever the intents are.
            if (c.reported && is_part_1(profile)) {
                expected.push_back(expected_line("PDFA1B-ANNOTATION-COLOR-001", message, PdfObjectId{9, 0}, profile));
            }
            EXPECT_EQ(lines_of(facts.run(profile), {"PDFA1B-ANNOTATION-COLOR-001"}), expected);
        }
    }
}

TEST(RulesGates, PageGroupColourSpaceOnlyWithoutAnOutputColourSpace) {
    // The page-group colour-space finding is reported only under parts 2 and 3, and only when no
    // output colour space exists. A single CMYK GTS_PDFA2 intent is enough to silence it.
    for (bool with_intent : {false, true}) {
        for (ValidationProfile profile : kPdfaProfiles) {
            SCOPED_TRACE(std::string(with_intent ? "with" : "without") + " intent under " +
                         std::string(display_name(profile)));
            Facts facts;
            if (with_intent) facts.document.output_intents.intents = {intent("GTS_PDFA2", "CMYK")};
            facts.inspection.graphics.page_group_colour_space_failures = {finding("page 1 uses transparency")};
            std::vector<std::string> expected;
            if (!with_intent && is_parts_2_and_3(profile)) {
                expected.push_back(expected_line("PDFA1B-TRANSPARENCY-GROUP-CS-001", "page 1 uses transparency",
                                                 std::nullopt, profile));
            }
            EXPECT_EQ(lines_of(facts.run(profile), {"PDFA1B-TRANSPARENCY-GROUP-CS-001"}), expected);
        }
    }
}

// ---------------------------------------------------------------------------
// Rules that read two lists, and located labels.

TEST(RulesTwoLists, MergedAndSeparate) {
    // Objects 3 0 and 4 0, used both as finding objects and in "3 0: " or "4 0: " prefixes.
    const PdfObjectId a{3, 0}, b{4, 0};
    struct Case {
        const char* name;
        std::function<void(Facts&)> fill;
        std::vector<std::string_view> rule_ids;
        std::vector<Expected> expected;  // in report order
    };
    // Each case fills some lists. Its expected entries show which rule reads which list under
    // which profiles, and when two lists merge into one line with no object.
    const std::vector<Case> cases = {
        {"forms with /OPI and /PS, images with /OPI",
         [&](Facts& f) {
             // Under PDF/A-1, form /OPI goes to the OPI rule and form /PS to the PostScript rule,
             // each keeping its object. Under parts 2 and 3, both form findings merge into one
             // PostScript line with no object. Image /OPI always goes to the OPI rule with a "4 0:
             // " prefix.
             f.inspection.xobjects.form_opi_failures = {finding("form OPI", a)};
             f.inspection.xobjects.form_postscript_failures = {finding("form PS", b)};
             f.inspection.xobjects.image_opi_failures = {finding("image OPI", b)};
         },
         {"PDFA1B-FORM-POSTSCRIPT-001", "PDFA1B-XOBJECT-OPI-001"},
         {{"PDFA1B-FORM-POSTSCRIPT-001", "form PS", b, kPart1},
          {"PDFA1B-FORM-POSTSCRIPT-001", "form OPI; form PS", std::nullopt, kParts2And3},
          {"PDFA1B-XOBJECT-OPI-001", "form OPI", a, kPart1},
          {"PDFA1B-XOBJECT-OPI-001", "4 0: image OPI", b, kAllPdfA}}},
        {"forms with /PS only, merged with an empty list",
         [&](Facts& f) { f.inspection.xobjects.form_postscript_failures = {finding("form PS", b)}; },
         {"PDFA1B-FORM-POSTSCRIPT-001"},
         {{"PDFA1B-FORM-POSTSCRIPT-001", "form PS", b, kAllPdfA}}},
        {"Widget /A and /AA",
         [&](Facts& f) {
             // Under PDF/A-1, /A and /AA are separate rules. Under parts 2 and 3, both merge into
             // the /A rule with no object, and the /AA rule never fires there.
             f.inspection.actions.widget_action_failures = {finding("widget A", a)};
             f.inspection.actions.widget_additional_actions_failures = {finding("widget AA", b)};
         },
         {"PDFA1B-WIDGET-ACTION-001", "PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001"},
         {{"PDFA1B-WIDGET-ACTION-001", "widget A", a, kPart1},
          {"PDFA1B-WIDGET-ACTION-001", "widget A; widget AA", std::nullopt, kParts2And3},
          {"PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001", "widget AA", b, kPart1}}},
        {"file specifications without /F or /UF",
         [&](Facts& f) {
             // One rule reads both lists but does not merge them: each finding gets its own line
             // and object, and only under parts 2 and 3.
             f.inspection.document_features.file_spec_name_failures = {finding("document spec", a)};
             f.inspection.actions.action_file_spec_name_failures = {finding("action spec", b)};
         },
         {"PDFA1B-FILE-SPEC-F-AND-UF-001"},
         {{"PDFA1B-FILE-SPEC-F-AND-UF-001", "document spec", a, kParts2And3},
          {"PDFA1B-FILE-SPEC-F-AND-UF-001", "action spec", b, kParts2And3}}},
        {"file specifications with /EF",
         [&](Facts& f) {
             // Both findings name object 3 0, yet the merged line has no object. The rule fires
             // only under PDF/A-1.
             f.inspection.document_features.embedded_file_spec_failures = {finding("tree spec", a)};
             f.inspection.actions.action_embedded_file_failures = {finding("action spec", a)};
         },
         {"PDFA1B-FILE-SPEC-EMBEDDED-FILE-001"},
         {{"PDFA1B-FILE-SPEC-EMBEDDED-FILE-001", "tree spec; action spec", std::nullopt, kPart1}}},
        {"languages of structure and of marked content",
         [&](Facts& f) {
             // The pdfa1 lists are read only under PDF/A-1a, and the pdfa2 lists only under 2a and
             // 3a. A lone finding with an object gets the "3 0: " prefix. Two findings without
             // objects are joined with no object.
             f.inspection.document_features.lang_pdfa1_failures = {finding("catalog /Lang 1", a)};
             f.inspection.document_features.lang_pdfa2_failures = {finding("catalog /Lang 2", a)};
             f.inspection.content.marked_content_lang_pdfa1_failures = {finding("mc 1"), finding("mc 1b")};
             f.inspection.content.marked_content_lang_pdfa2_failures = {finding("mc 2", b)};
         },
         {"PDFA1A-LANG-001"},
         {{"PDFA1A-LANG-001", "3 0: catalog /Lang 1", a, ProfileSet{PdfA1a}},
          {"PDFA1A-LANG-001", "3 0: catalog /Lang 2", a, ProfileSet{PdfA2a, PdfA3a}},
          {"PDFA1A-LANG-001", "mc 1; mc 1b", std::nullopt, ProfileSet{PdfA1a}},
          {"PDFA1A-LANG-001", "4 0: mc 2", b, ProfileSet{PdfA2a, PdfA3a}}}},
        {"interpolated image XObject and inline image",
         [&](Facts& f) {
             // The image XObject line uses the object prefix. The inline-image location is wrapped
             // in its own message. Both lines appear under every PDF/A profile.
             f.inspection.xobjects.image_interpolate_failures = {finding("image interpolates", a)};
             f.inspection.content.first_interpolated_inline_image = "page 1/inline image";
         },
         {"PDFA1B-IMAGE-INTERPOLATE-001"},
         {{"PDFA1B-IMAGE-INTERPOLATE-001", "3 0: image interpolates", a, kAllPdfA},
          {"PDFA1B-IMAGE-INTERPOLATE-001",
           "page 1/inline image sets the forbidden true inline-image interpolation flag",
           std::nullopt, kAllPdfA}}},
        {"font name and structure type that are not UTF-8",
         [&](Facts& f) {
             // The two lists merge into one line with no object, and only under parts 2 and 3.
             f.inspection.unicode_name_failures = {finding("font name", a)};
             f.inspection.document_features.structure_type_utf8_failures = {finding("structure type", b)};
         },
         {"PDFA1B-UNICODE-NAME-001"},
         {{"PDFA1B-UNICODE-NAME-001", "font name; structure type", std::nullopt, kParts2And3}}},
        {"CharSet gaps and missing CharSet",
         [&](Facts& f) {
             // A CharSet gap is reported under every PDF/A profile, a missing CharSet only under
             // PDF/A-1. The two stay on separate lines.
             f.inspection.fonts.type1_charset_failures = {finding("gap", a)};
             f.inspection.fonts.missing_charset_failures = {finding("missing", b)};
         },
         {"PDFA1B-TYPE1-SUBSET-CHARSET-001"},
         {{"PDFA1B-TYPE1-SUBSET-CHARSET-001", "gap", a, kAllPdfA},
          {"PDFA1B-TYPE1-SUBSET-CHARSET-001", "missing", b, kPart1}}},
        {"CIDSet gaps and missing CIDSet",
         [&](Facts& f) {
             // Same split as for CharSet: gaps under every PDF/A profile, a missing CIDSet only
             // under PDF/A-1.
             f.inspection.fonts.cidset_coverage_failures = {finding("gap", a)};
             f.inspection.fonts.missing_cidset_failures = {finding("missing", b)};
         },
         {"PDFA1B-CID-SUBSET-CIDSET-001"},
         {{"PDFA1B-CID-SUBSET-CIDSET-001", "gap", a, kAllPdfA},
          {"PDFA1B-CID-SUBSET-CIDSET-001", "missing", b, kPart1}}},
        {"non-symbolic TrueType encoding and cmap subtables",
         [&](Facts& f) {
             // Under PDF/A-1, the cmap finding is reported by the encoding rule, after the part-1
             // encoding finding. Under parts 2 and 3, the cmap rule reports it on its own, ahead
             // of the encoding rule, which then reads the pdfa2 list instead.
             f.inspection.fonts.truetype_nonsymbolic_encoding_failures = {finding("encoding 1", a)};
             f.inspection.fonts.truetype_nonsymbolic_encoding_pdfa2_failures = {finding("encoding 2", a)};
             f.inspection.fonts.truetype_nonsymbolic_cmap_failures = {finding("cmap", b)};
         },
         {"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", "PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001"},
         {{"PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001", "cmap", b, kParts2And3},
          {"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", "encoding 1", a, kPart1},
          {"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", "encoding 2", a, kParts2And3},
          {"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", "cmap", b, kPart1}}},
        {"located labels",
         [&](Facts& f) {
             // Findings without an object get a rule-specific label, for example "direct profile:
             // " or "direct DeviceN space: ". A finding with an object gets its object prefix. The
             // separation rule adds neither, so "differs" stays bare.
             f.inspection.icc_based.iccbased_pdfa1_failures = {finding("bad profile"), finding("worse", a)};
             f.inspection.icc_based.devicen_component_pdfa2_failures = {finding("too many")};
             f.inspection.icc_based.separation_consistency_failures = {finding("differs")};
         },
         {"PDFA1B-ICCBASED-001", "PDFA1B-DEVICEN-COMPONENTS-001", "PDFA1B-SEPARATION-CONSISTENCY-001"},
         {{"PDFA1B-DEVICEN-COMPONENTS-001", "direct DeviceN space: too many", std::nullopt, kParts2And3},
          {"PDFA1B-ICCBASED-001", "direct profile: bad profile; 3 0: worse", std::nullopt, kPart1},
          {"PDFA1B-SEPARATION-CONSISTENCY-001", "differs", std::nullopt, kParts2And3}}},
    };
    for (const Case& c : cases) {
        for (ValidationProfile profile : kPdfaProfiles) {
            SCOPED_TRACE(std::string(c.name) + " under " + std::string(display_name(profile)));
            Facts facts;
            // The fill function only changes the fresh baseline, so cases do not leak into each
            // other or across profiles.
            c.fill(facts);
            const ValidationReport report = facts.run(profile);
            std::set<std::string> wanted;
            // Same filtering as lines_of, but over the case's vector of ids.
            for (std::string_view id : c.rule_ids) wanted.insert(written_for(id, profile));
            std::vector<std::string> found;
            for (const ValidationFailure& f : report.failures) {
                if (wanted.contains(f.rule_id)) found.push_back(line(f));
            }
            EXPECT_EQ(found, expected_lines(c.expected, profile));
        }
    }
}

TEST(RulesContent, OperatorsAndInlineImages) {
    Facts facts;
    // The operators are listed by name in byte order, so "BDC2" comes before "sh2" even though it
    // was given second. Each entry is written as "operator: location".
    facts.inspection.content.undefined_operators = {{"sh2", "page 2"}, {"BDC2", "page 1/XObject /Fm0"}};
    facts.inspection.content.first_lzw_inline_image = "page 3/inline image";
    const std::vector<std::string> expected = {
        expected_line("PDFA1B-CONTENT-OPERATOR-001",
                      "content uses operators not defined by PDF 1.4: BDC2: page 1/XObject /Fm0; sh2: page 2",
                      std::nullopt, PdfA3u),
        expected_line("PDFA1B-INLINE-IMAGE-LZW-001",
                      "page 3/inline image declares the forbidden LZW inline-image filter",
                      std::nullopt, PdfA3u),
    };
    // Both ids come out spelled for PDF/A-3u.
    EXPECT_EQ(lines_of(facts.run(PdfA3u), {"PDFA1B-CONTENT-OPERATOR-001", "PDFA1B-INLINE-IMAGE-LZW-001"}), expected);
}

// ---------------------------------------------------------------------------
// Fonts.

TEST(RulesFonts, EmbeddingIsWrapped) {
    Facts facts;
    // A single finding is wrapped as "font program is not embedded for <message>" and keeps its
    // object.
    facts.inspection.fonts.unembedded_font_failures = {finding("font /F1 (Helvetica)", PdfObjectId{8, 0})};
    EXPECT_EQ(lines_of(facts.run(PdfA1b), {"PDFA1B-FONT-EMBEDDING-001"}),
              std::vector<std::string>{expected_line("PDFA1B-FONT-EMBEDDING-001",
                                                     "font program is not embedded for font /F1 (Helvetica)",
                                                     PdfObjectId{8, 0}, PdfA1b)});
    // Three findings join into one wrapped message with no object, even though two of them share
    // object 8 0.
    facts.inspection.fonts.unembedded_font_failures = {finding("A", PdfObjectId{8, 0}), finding("B"),
                                                        finding("C", PdfObjectId{8, 0})};
    EXPECT_EQ(lines_of(facts.run(PdfA2b), {"PDFA1B-FONT-EMBEDDING-001"}),
              std::vector<std::string>{expected_line("PDFA1B-FONT-EMBEDDING-001",
                                                     "font program is not embedded for A; B; C", std::nullopt,
                                                     PdfA2b)});
}

TEST(RulesFonts, PdfA1aExemptsTheListedMappingFindings) {
    const PdfObjectId five{5, 0}, six{6, 0}, nine{9, 0};
    Facts facts;
    // Trace under PDF/A-1a. A@5 and B@6 match exempt entries and are dropped. A with no object
    // stays, because the exempt A has object 5. C@5 stays, because the exempt C has object 9. That
    // leaves "A; C" with no object.
    facts.inspection.fonts.unicode_mapping_failures = {finding("A", five), finding("B", six), finding("A"),
                                                        finding("C", five)};
    // Equal means the same message and the same object, or both none.
    facts.inspection.fonts.unicode_mapping_pdfa1_exempt_failures = {finding("B", six), finding("A", five),
                                                                     finding("C", nine)};
    // Each call runs the validation again, so later edits to the exempt list take effect.
    const auto mapping = [&](ValidationProfile profile) {
        return lines_of(facts.run(profile), {"PDFA1A-UNICODE-MAPPING-001"});
    };
    EXPECT_EQ(mapping(PdfA1a),
              std::vector<std::string>{expected_line("PDFA1A-UNICODE-MAPPING-001", "A; C", std::nullopt, PdfA1a)});
    // PDF/A-2u applies no exemption and lists all four findings, including the repeated A.
    EXPECT_EQ(mapping(PdfA2u), std::vector<std::string>{expected_line("PDFA1A-UNICODE-MAPPING-001", "A; B; A; C",
                                                                      std::nullopt, PdfA2u)});
    // Under PDF/A-1b this rule does not fire at all.
    EXPECT_EQ(mapping(PdfA1b), std::vector<std::string>{});

    // One finding left: it names its object.
    facts.inspection.fonts.unicode_mapping_pdfa1_exempt_failures.push_back(finding("A"));
    EXPECT_EQ(mapping(PdfA1a),
              std::vector<std::string>{expected_line("PDFA1A-UNICODE-MAPPING-001", "C", five, PdfA1a)});
    // Every finding exempt: nothing.
    facts.inspection.fonts.unicode_mapping_pdfa1_exempt_failures.push_back(finding("C", five));
    EXPECT_EQ(mapping(PdfA1a), std::vector<std::string>{});
    EXPECT_EQ(mapping(PdfA3a).size(), 1u);
}

// ---------------------------------------------------------------------------
// Order of evaluation.

// One list of each group filled; the failures in the order the engine emits
// them, before the report sorts them.
std::vector<std::string> emission_order(ValidationProfile profile) {
    Facts facts;
    // Each of these fills one rule's input so that rule fires. The GTS_PDFX intent with no header
    // is what triggers the output-intent rule in the expected lists.
    facts.inspection.fonts.unembedded_font_failures = {finding("font")};
    facts.inspection.fonts.font_type_failures = {finding("font type")};
    facts.inspection.object_limits.name_length_ids = {PdfObjectId{4, 0}};
    facts.inspection.unicode_name_failures = {finding("name")};
    facts.inspection.document_features.file_spec_name_failures = {finding("spec")};
    facts.inspection.document_features.has_oc_properties = true;
    facts.inspection.forms.need_appearances_failures = {finding("form")};
    facts.inspection.actions.named_action_failures = {finding("action")};
    facts.inspection.annotations.appearance_entries_failures = {finding("annotation")};
    facts.inspection.content.first_lzw_inline_image = "page 1";
    facts.inspection.graphics.rendering_intent_failures = {finding("intent")};
    facts.inspection.xobjects.image_alternates_failures = {finding("image")};
    facts.inspection.icc_based.first_device_gray_use = "page 1";
    facts.inspection.icc_based.iccbased_component_failures = {finding("icc")};
    facts.document.output_intents.intents = {intent("GTS_PDFX", std::nullopt)};
    facts.inspection.document_features.role_map_has_cycle = true;
    facts.inspection.header.has_data_after_eof = true;

    // The output colour space is computed from the document's intents and handed to every rule
    // group through the inputs.
    const RuleInputs inputs{facts.document, facts.inspection, profile,
                            pdfa_output_colour_space(facts.document.output_intents)};
    FailureList out;
    // Groups run in the order pdfa_rule_groups returns them, and groups whose profile set lacks
    // this profile are skipped. evaluate_rules appends to out without sorting, so out shows the
    // emission order.
    for (const RuleGroup& group : pdfa_rule_groups()) {
        if (group.profiles.contains(profile)) evaluate_rules(group.rules, inputs, out);
    }
    // Only the rules of this file's tables and two neighbours.
    const std::set<std::string_view> shown = {
        "PDFA1B-POST-EOF-DATA-001",       "PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001",
        "PDFA1B-OUTPUTINTENT-001",        "PDFA1B-ICCBASED-COMPONENTS-001",
        "PDFA1B-DEVICE-GRAY-001",         "PDFA1B-IMAGE-ALTERNATES-001",
        "PDFA1B-RENDERING-INTENT-001",    "PDFA1B-INLINE-IMAGE-LZW-001",
        "PDFA1B-ANNOTATION-AP-ENTRIES-001", "PDFA1B-NAMED-ACTION-001",
        "PDFA1B-ACROFORM-NEED-APPEARANCES-001", "PDFA1B-OPTIONAL-CONTENT-001",
        "PDFA1B-FILE-SPEC-F-AND-UF-001",  "PDFA1B-UNICODE-NAME-001",
        "PDFA1B-NAME-LENGTH-001",         "PDFA1B-FONT-TYPE-001",
        "PDFA1B-FONT-EMBEDDING-001"};
    std::vector<std::string> ids;
    for (const ValidationFailure& f : out) {
        if (shown.contains(f.rule_id)) ids.push_back(f.rule_id);
    }
    return ids;
}

TEST(RulesEvaluationOrder, GroupsRunInTheirOrderAndFontEmbeddingIsLast) {
    // Under PDF/A-1a, the level-A role-map cycle appears and the two rules for parts 2 and 3 (file
    // spec name, Unicode name) do not. Font embedding comes last.
    EXPECT_EQ(emission_order(PdfA1a),
              (std::vector<std::string>{"PDFA1B-POST-EOF-DATA-001", "PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001",
                                        "PDFA1B-OUTPUTINTENT-001", "PDFA1B-ICCBASED-COMPONENTS-001",
                                        "PDFA1B-DEVICE-GRAY-001", "PDFA1B-IMAGE-ALTERNATES-001",
                                        "PDFA1B-RENDERING-INTENT-001", "PDFA1B-INLINE-IMAGE-LZW-001",
                                        "PDFA1B-ANNOTATION-AP-ENTRIES-001", "PDFA1B-NAMED-ACTION-001",
                                        "PDFA1B-ACROFORM-NEED-APPEARANCES-001", "PDFA1B-OPTIONAL-CONTENT-001",
                                        "PDFA1B-NAME-LENGTH-001", "PDFA1B-FONT-TYPE-001",
                                        "PDFA1B-FONT-EMBEDDING-001"}));
    // Under PDF/A-2b, the role-map cycle is gone, and so is optional content, though its field was
    // set. The two rules for parts 2 and 3 appear just before the name-length rule.
    EXPECT_EQ(emission_order(PdfA2b),
              (std::vector<std::string>{"PDFA1B-POST-EOF-DATA-001", "PDFA1B-OUTPUTINTENT-001",
                                        "PDFA1B-ICCBASED-COMPONENTS-001", "PDFA1B-DEVICE-GRAY-001",
                                        "PDFA1B-IMAGE-ALTERNATES-001", "PDFA1B-RENDERING-INTENT-001",
                                        "PDFA1B-INLINE-IMAGE-LZW-001", "PDFA1B-ANNOTATION-AP-ENTRIES-001",
                                        "PDFA1B-NAMED-ACTION-001", "PDFA1B-ACROFORM-NEED-APPEARANCES-001",
                                        "PDFA1B-FILE-SPEC-F-AND-UF-001", "PDFA1B-UNICODE-NAME-001",
                                        "PDFA1B-NAME-LENGTH-001", "PDFA1B-FONT-TYPE-001",
                                        "PDFA1B-FONT-EMBEDDING-001"}));
}

// ---------------------------------------------------------------------------
// Level A.

TEST(RulesLevelA, UntaggedDocumentNamesTheCatalog) {
    Facts facts;
    DocumentFeatureSummary& features = facts.inspection.document_features;
    features.mark_info_is_dictionary = false;
    // reset leaves /Marked with no value at all, as opposed to false.
    features.marked.reset();
    features.has_struct_tree_root = false;
    features.struct_tree_root_flag_b = false;
    const std::initializer_list<std::string_view> ids = {"PDFA1A-TAGGED-DOCUMENT-001", "PDFA1A-STRUCT-TREE-ROOT-001"};
    // Level B checks neither tagging rule.
    EXPECT_EQ(lines_of(facts.run(PdfA1b), ids), std::vector<std::string>{});
    // Both lines name the catalog, 1 0, and the StructTreeRoot line sorts first.
    EXPECT_EQ(lines_of(facts.run(PdfA1a), ids),
              (std::vector<std::string>{
                  expected_line("PDFA1A-STRUCT-TREE-ROOT-001",
                                "the document catalog must contain a StructTreeRoot entry describing the logical "
                                "structure hierarchy",
                                PdfObjectId{1, 0}, PdfA1a),
                  expected_line("PDFA1A-TAGGED-DOCUMENT-001",
                                "the document catalog MarkInfo dictionary must contain boolean /Marked true",
                                PdfObjectId{1, 0}, PdfA1a)}));
}

TEST(RulesLevelA, RoleMapFailuresAndTheirObjects) {
    Facts facts;
    DocumentFeatureSummary& features = facts.inspection.document_features;
    // All three role-map faults are set at once. The baseline's structure tree root has no object
    // id of its own.
    features.role_map_has_cycle = true;
    features.role_map_has_unmapped_type = true;
    features.role_map_remaps_standard_type = true;
    const std::initializer_list<std::string_view> ids = {"PDFA1A-STRUCT-TREE-ROLE-MAP-001",
                                                         "PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001",
                                                         "PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001"};
    const std::string unmapped =
        "every non-standard structure type must resolve through RoleMap to a standard structure type";
    const std::string cycle = "the StructTreeRoot RoleMap must not contain a circular mapping";
    const std::string standard = "a standard structure type must not be remapped";
    // A structure tree root written directly in the catalog: the standard
    // type rule names no object, the others the catalog.
    EXPECT_EQ(lines_of(facts.run(PdfA3a), ids),
              (std::vector<std::string>{
                  expected_line("PDFA1A-STRUCT-TREE-ROLE-MAP-001", unmapped, PdfObjectId{1, 0}, PdfA3a),
                  expected_line("PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001", cycle, PdfObjectId{1, 0}, PdfA3a),
                  expected_line("PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001", standard, std::nullopt, PdfA3a)}));
    // Once the root has its own object, 12 0, all three rules name it, the remapped-standard-type
    // rule included.
    features.struct_tree_root_id = PdfObjectId{12, 0};
    EXPECT_EQ(lines_of(facts.run(PdfA1a), ids),
              (std::vector<std::string>{
                  expected_line("PDFA1A-STRUCT-TREE-ROLE-MAP-001", unmapped, PdfObjectId{12, 0}, PdfA1a),
                  expected_line("PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001", cycle, PdfObjectId{12, 0}, PdfA1a),
                  expected_line("PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001", standard, PdfObjectId{12, 0}, PdfA1a)}));
}

// ---------------------------------------------------------------------------
// PDF/UA-1.

std::vector<std::string> all_lines(const ValidationReport& report) {
    std::vector<std::string> out;
    // Every failure, in report order, with no filtering by rule id.
    for (const ValidationFailure& f : report.failures) out.push_back(line(f));
    return out;
}

std::string ua_line(std::string_view rule_id, std::string_view message, std::optional<PdfObjectId> object,
                    FailureCategory category = FailureCategory::Conformance) {
    // Always spells the id for PDF/UA-1 and keeps the category choice.
    return expected_line(rule_id, message, object, PdfUa1, category);
}

constexpr FailureCategory kMetadata = FailureCategory::Metadata;

TEST(RulesPdfUa1, EncryptedDocumentRunsOnEmptySummaries) {
    PdfDocument document;
    document.version = "1.6";
    document.encrypted = true;
    document.inspections_skipped = true;
    // An encrypted document whose inspections were skipped is validated with an empty summary. The
    // expected lines are the eight failures, in sorted order, and none names an object. The header
    // line is expected even though the version reads 1.6.
    const ValidationReport report = validate_document(std::move(document), InspectionSummary{}, PdfUa1);
    // The same total, 48, is expected in HeaderOfPdf2Fails, whose input differs.
    EXPECT_EQ(report.total, 48u);
    EXPECT_EQ(all_lines(report),
              (std::vector<std::string>{
                  ua_line("PDFUA1-HEADER-001", "the file header must match %PDF-1.n with n between 0 and 7",
                          std::nullopt),
                  ua_line("PDFUA1-ID-PART-001", "XMP has no pdfuaid:part declaration", std::nullopt, kMetadata),
                  ua_line("PDFUA1-ID-SCHEMA-001", "XMP does not contain the PDF/UA Identification schema",
                          std::nullopt, kMetadata),
                  ua_line("PDFUA1-METADATA-STRUCTURE-001",
                          "the document catalog Metadata entry must resolve to a stream with /Type /Metadata and "
                          "/Subtype /XML",
                          std::nullopt, kMetadata),
                  ua_line("PDFUA1-METADATA-TITLE-001", "the catalog Metadata stream must contain a dc:title entry",
                          std::nullopt, kMetadata),
                  ua_line("PDFUA1-STRUCT-TREE-ROOT-001",
                          "the document catalog must contain a StructTreeRoot entry describing the logical structure "
                          "hierarchy",
                          std::nullopt),
                  ua_line("PDFUA1-TAGGED-DOCUMENT-001",
                          "the document catalog MarkInfo dictionary must contain boolean /Marked true", std::nullopt),
                  ua_line("PDFUA1-VIEWER-PREFERENCES-001",
                          "the document catalog ViewerPreferences dictionary must contain boolean /DisplayDocTitle "
                          "true",
                          std::nullopt),
              }));
}

TEST(RulesPdfUa1, IdentificationPart) {
    const std::initializer_list<std::string_view> ids = {"PDFUA1-ID-SCHEMA-001", "PDFUA1-ID-PART-001"};
    // The catalog's metadata object in the baseline; both identification rules name it.
    const PdfObjectId metadata{2, 0};
    const std::string schema = ua_line("PDFUA1-ID-SCHEMA-001", "XMP does not contain the PDF/UA Identification schema",
                                       metadata, kMetadata);
    // Builds the part-rule line for a printed value list, written in the quoted-array form shown
    // in the cases.
    const auto part = [&](std::string_view values) {
        return ua_line("PDFUA1-ID-PART-001",
                       "XMP declares PDF/UA part values " + std::string(values) + ", expected exactly one value 1",
                       metadata, kMetadata);
    };
    struct Case {
        std::vector<std::string> values;
        bool has_namespace;
        std::vector<std::string> expected;
    };
    // "1", "+1", "001" and the fullwidth one are accepted. A second value, a leading space, "1.0"
    // and "2" are all rejected. With no values and no namespace, both the part line and the schema
    // line are reported, in that order.
    const std::vector<Case> cases = {
        {{"1"}, true, {}},
        {{"+1"}, true, {}},
        {{"001"}, true, {}},
        {{"\xEF\xBC\x91"}, true, {}},  // fullwidth digit one
        {{}, false, {part("[]"), schema}},
        {{"2"}, true, {part(R"(["2"])")}},
        {{"1", "1"}, true, {part(R"(["1", "1"])")}},
        {{" 1"}, true, {part(R"([" 1"])")}},
        {{"1.0"}, true, {part(R"(["1.0"])")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.empty() ? std::string("no values") : c.values.front());
        Facts facts;
        // The baseline must carry XMP, because xmp is dereferenced here without a check.
        facts.document.xmp->pdfuaid_part_values = c.values;
        facts.document.xmp->has_pdfuaid_namespace = c.has_namespace;
        EXPECT_EQ(lines_of(facts.run(PdfUa1), ids), c.expected);
    }
}

TEST(RulesPdfUa1, IdentificationPrefixesNeedTheXmp) {
    const std::initializer_list<std::string_view> ids = {"PDFUA1-ID-PART-PREFIX-001", "PDFUA1-ID-AMD-PREFIX-001",
                                                         "PDFUA1-ID-CORR-PREFIX-001"};
    Facts facts;
    // With these two issues, the corr and part prefix rules fire and the amd rule does not. Both
    // lines name the metadata object 2 0.
    facts.document.xmp->pdfuaid_prefix_issues = {3, 5};
    EXPECT_EQ(lines_of(facts.run(PdfUa1), ids),
              (std::vector<std::string>{
                  ua_line("PDFUA1-ID-CORR-PREFIX-001",
                          "the PDF/UA identification corr property uses a lexical prefix other than pdfuaid",
                          PdfObjectId{2, 0}, kMetadata),
                  ua_line("PDFUA1-ID-PART-PREFIX-001",
                          "the PDF/UA identification part property uses a lexical prefix other than pdfuaid",
                          PdfObjectId{2, 0}, kMetadata)}));
    // Without XMP, none of the three prefix rules fires, even though the issues were set before.
    facts.document.xmp.reset();
    EXPECT_EQ(lines_of(facts.run(PdfUa1), ids), std::vector<std::string>{});
}

TEST(RulesPdfUa1, MetadataLanguageNeedsTheXmpAndNoCatalogLang) {
    const std::initializer_list<std::string_view> ids = {"PDFUA1-METADATA-LANGUAGE-001"};
    Facts facts;
    // Language alternatives without x-default, and no catalog /Lang: reported against the metadata
    // object.
    facts.document.xmp->has_lang_alt_without_x_default = true;
    EXPECT_EQ(lines_of(facts.run(PdfUa1), ids),
              std::vector<std::string>{ua_line("PDFUA1-METADATA-LANGUAGE-001",
                                               "natural language for document metadata must be determinable from an "
                                               "x-default language alternative or the catalog /Lang",
                                               PdfObjectId{2, 0}, kMetadata)});
    // A catalog /Lang is enough to silence the rule.
    facts.inspection.document_features.catalog_has_lang = true;
    EXPECT_EQ(lines_of(facts.run(PdfUa1), ids), std::vector<std::string>{});
}

TEST(RulesPdfUa1, MarkInfoAndItsObject) {
    const std::initializer_list<std::string_view> ids = {"PDFUA1-TAGGED-DOCUMENT-001", "PDFUA1-SUSPECTS-001"};
    const std::string suspects = "the document catalog MarkInfo dictionary must not contain boolean /Suspects true";
    const std::string tagged = "the document catalog MarkInfo dictionary must contain boolean /Marked true";
    Facts facts;
    DocumentFeatureSummary& features = facts.inspection.document_features;
    // With an indirect MarkInfo, 14 0, the /Suspects line names that object. /Marked passes in the
    // baseline, so only this line appears.
    features.mark_info_id = PdfObjectId{14, 0};
    features.suspects = true;
    EXPECT_EQ(lines_of(facts.run(PdfUa1), ids),
              std::vector<std::string>{ua_line("PDFUA1-SUSPECTS-001", suspects, PdfObjectId{14, 0})});
    // Written directly in the catalog: both name the catalog.
    features.mark_info_id.reset();
    // Once the MarkInfo id is cleared and /Marked is false, both lines name the catalog, 1 0, and
    // Suspects sorts first.
    features.marked = false;
    EXPECT_EQ(lines_of(facts.run(PdfUa1), ids),
              (std::vector<std::string>{ua_line("PDFUA1-SUSPECTS-001", suspects, PdfObjectId{1, 0}),
                                        ua_line("PDFUA1-TAGGED-DOCUMENT-001", tagged, PdfObjectId{1, 0})}));
}

TEST(RulesPdfUa1, CatalogLangPassesOverTheTenLanguageRules) {
    // The ten ids are listed in sorted order, which the upper_bound call below relies on.
    const std::vector<std::string_view> ten = {
        "PDFUA1-ACTUAL-TEXT-LANGUAGE-001",      "PDFUA1-ALT-TEXT-LANGUAGE-001",
        "PDFUA1-ANNOTATION-CONTENTS-LANGUAGE-001", "PDFUA1-E-TEXT-LANGUAGE-001",
        "PDFUA1-FORM-FIELD-TU-LANGUAGE-001",    "PDFUA1-OUTLINE-LANGUAGE-001",
        "PDFUA1-SPAN-ACTUAL-TEXT-LANGUAGE-001", "PDFUA1-SPAN-ALT-TEXT-LANGUAGE-001",
        "PDFUA1-SPAN-E-TEXT-LANGUAGE-001",      "PDFUA1-TEXT-LANGUAGE-001"};
    Facts facts;
    InspectionSummary& s = facts.inspection;
    // One outline entry has an object and one does not; the expected line shows how each is
    // prefixed.
    s.actions.outline_entries = {finding("outline item 1"), finding("outline item 2", PdfObjectId{20, 0})};
    s.document_features.actual_text_language_failures = {finding("x")};
    s.document_features.alt_text_language_failures = {finding("x")};
    s.document_features.e_text_language_failures = {finding("x")};
    s.content.span_actual_text_language_failures = {finding("x")};
    s.content.span_alt_text_language_failures = {finding("x")};
    s.content.span_e_text_language_failures = {finding("x")};
    s.content.text_language_failures = {finding("x")};
    s.annotations.contents_language_failures = {finding("x", PdfObjectId{21, 0})};
    s.forms.field_tu_language_failures = {finding("x")};
    // These two lists feed the language-tag rule, which is not one of the ten and does not end
    // with "LANGUAGE-001", so it is matched by name.
    s.document_features.lang_pdfua1_failures = {finding("catalog /Lang \"x-\"", PdfObjectId{1, 0})};
    s.content.marked_content_lang_pdfua1_failures = {finding("page 1: /Lang \"-\"")};

    std::vector<std::string> found;
    // Collects the ids in report order, which is expected to be sorted.
    for (const ValidationFailure& f : facts.run(PdfUa1).failures) {
        if (f.rule_id.ends_with("LANGUAGE-001") || f.rule_id == "PDFUA1-LANGUAGE-TAG-001") found.push_back(f.rule_id);
    }
    std::vector<std::string> expected(ten.begin(), ten.end());
    // Puts the tag rule at its sorted place among the ten, between the form-field and outline ids.
    expected.insert(std::upper_bound(expected.begin(), expected.end(), "PDFUA1-LANGUAGE-TAG-001"),
                    "PDFUA1-LANGUAGE-TAG-001");
    EXPECT_EQ(found, expected);
    // Both joined lines carry no object. A finding that has one is prefixed instead, as in "1 0: "
    // and "20 0: ".
    EXPECT_EQ(lines_of(facts.run(PdfUa1), {"PDFUA1-OUTLINE-LANGUAGE-001", "PDFUA1-LANGUAGE-TAG-001"}),
              (std::vector<std::string>{
                  ua_line("PDFUA1-LANGUAGE-TAG-001", "1 0: catalog /Lang \"x-\"; page 1: /Lang \"-\"", std::nullopt),
                  ua_line("PDFUA1-OUTLINE-LANGUAGE-001", "outline item 1; 20 0: outline item 2", std::nullopt)}));

    // With a catalog /Lang only the tag rule is left.
    s.document_features.catalog_has_lang = true;
    // Runs again after the catalog /Lang is set on the line above, which suppresses the ten
    // language rules.
    found.clear();
    for (const ValidationFailure& f : facts.run(PdfUa1).failures) {
        if (f.rule_id.ends_with("LANGUAGE-001") || f.rule_id == "PDFUA1-LANGUAGE-TAG-001") found.push_back(f.rule_id);
    }
    EXPECT_EQ(found, std::vector<std::string>{"PDFUA1-LANGUAGE-TAG-001"});
}

TEST(RulesPdfUa1, StructureTreeRootMustLeadToAWalkedTree) {
    // An entry that does not resolve to a dictionary fails PDF/UA-1 as it
    // fails level A.
    Facts facts;
    // The same single setting makes both the PDF/UA-1 rule and the level-A rule fire, once each.
    facts.inspection.document_features.struct_tree_root_flag_b = false;
    EXPECT_EQ(lines_of(facts.run(PdfUa1), {"PDFUA1-STRUCT-TREE-ROOT-001"}).size(), 1u);
    EXPECT_EQ(lines_of(facts.run(PdfA2a), {"PDFA1A-STRUCT-TREE-ROOT-001"}).size(), 1u);
}

TEST(RulesTaggedStructure, LevelAAndPdfUa1ShareTheRowsButOneObject) {
    // The catalog's tagging rows fail alike under both profiles, with the
    // same messages and objects, except that with a structure tree root
    // written directly in the catalog the remapped-standard-type row of
    // level A names no object where PDF/UA-1 names the catalog.
    Facts facts;
    DocumentFeatureSummary& features = facts.inspection.document_features;
    features.marked = false;
    features.struct_tree_root_flag_b = false;
    features.role_map_has_cycle = true;
    features.role_map_has_unmapped_type = true;
    features.role_map_remaps_standard_type = true;
    // Row suffixes shared by both profiles; each profile's prefix is put in front when matching.
    const std::array<std::string_view, 5> rows = {"STRUCT-TREE-ROLE-MAP-001", "STRUCT-TREE-ROLE-MAP-CYCLE-001",
                                                  "STRUCT-TREE-ROLE-MAP-STANDARD-001", "STRUCT-TREE-ROOT-001",
                                                  "TAGGED-DOCUMENT-001"};
    // Each row's message, and whether it names an object, in report order.
    auto shared_rows = [&](ValidationProfile profile, std::string_view prefix) {
        // Collects each matching failure's message in report order, with " | named" appended when
        // it has an object.
        std::vector<std::string> out;
        for (const ValidationFailure& f : facts.run(profile).failures) {
            for (std::string_view row : rows) {
                if (f.rule_id == std::string(prefix) + std::string(row))
                    out.push_back(f.message + (f.object ? " | named" : ""));
            }
        }
        return out;
    };
    const std::vector<std::string> level_a = shared_rows(PdfA1a, "PDFA1A-");
    const std::vector<std::string> pdfua1 = shared_rows(PdfUa1, "PDFUA1-");
    // Both profiles must yield five lines, one for each row.
    ASSERT_EQ(level_a.size(), rows.size());
    ASSERT_EQ(pdfua1.size(), rows.size());
    // Compares the two lists position by position against rows, so both reports must write these
    // rows in the order listed.
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (rows[k] == "STRUCT-TREE-ROLE-MAP-STANDARD-001") {
            // Only this row differs: level A names no object where PDF/UA-1 names the catalog.
            EXPECT_EQ(level_a[k] + " | named", pdfua1[k]);
        } else {
            EXPECT_EQ(level_a[k], pdfua1[k]) << rows[k];
        }
    }
    // An indirect root is named by both.
    features.struct_tree_root_id = PdfObjectId{12, 0};
    // With an indirect root, both profiles name 12 0 for the remapped-standard-type row.
    EXPECT_EQ(lines_of(facts.run(PdfA1a), {"PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001"}),
              std::vector<std::string>{expected_line("PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001",
                                                     "a standard structure type must not be remapped",
                                                     PdfObjectId{12, 0}, PdfA1a)});
    EXPECT_EQ(lines_of(facts.run(PdfUa1), {"PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001"}),
              std::vector<std::string>{ua_line("PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001",
                                               "a standard structure type must not be remapped", PdfObjectId{12, 0})});
}

TEST(RulesPdfUa1, HeaderOfPdf2Fails) {
    Facts facts;
    // Only the header fact is changed from the quiet baseline.
    facts.inspection.header.header_is_pdf_1_0_to_1_7 = false;
    const ValidationReport report = facts.run(PdfUa1);
    // The header line is the only failure of the baseline under PDF/UA-1, and it names no object.
    EXPECT_EQ(all_lines(report),
              std::vector<std::string>{ua_line("PDFUA1-HEADER-001",
                                               "the file header must match %PDF-1.n with n between 0 and 7",
                                               std::nullopt)});
    EXPECT_EQ(report.total, 48u);
}

}  // namespace
}  // namespace vornel::validation
