// Whole validations of conforming documents damaged in one object, where the
// damage must be reported against that object alone:
// - an object stream whose header gives one member (the output intent, the
//   page or the font) a wrong offset: the members around it keep working;
// - an object whose value breaks off before its correctly spaced "endobj":
//   it is unreadable, and its "endobj" is not reported missing.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/conforming_files.hpp"
#include "support/pdf_builder.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

using test::Conforming;
using test::ConformingParts;
using test::PdfBuilder;
using namespace test::part;

ValidationReport validate(const std::string& file, Conforming kind) {
    return validate_bytes_with_profile(PdfBuilder::bytes(file), test::profile_of(kind), {});
}

std::string report_text(const ValidationReport& report) {
    std::string text;
    for (const ValidationFailure& f : report.failures) text += "\n  " + f.rule_id + " | " + f.message;
    return text.empty() ? " (no failures)" : text;
}

bool has_rule(const ValidationReport& report, std::string_view word) {
    for (const ValidationFailure& f : report.failures)
        if (f.rule_id.find(word) != std::string::npos) return true;
    return false;
}

// The objects the unreadable-object failure names, as "object N G": its
// message lists "object N G cannot be read: reason" items, separated by "; ".
std::vector<std::string> unreadable_named(const ValidationReport& report) {
    std::vector<std::string> named;
    for (const ValidationFailure& f : report.failures) {
        if (f.rule_id.find("OBJECT-UNREADABLE") == std::string::npos) continue;
        for (std::size_t at = 0; at < f.message.size();) {
            std::size_t end = f.message.find("; ", at);
            if (end == std::string::npos) end = f.message.size();
            const std::string item = f.message.substr(at, end - at);
            named.push_back(item.substr(0, item.find(" cannot be read")));
            at = end + 2;
        }
    }
    return named;
}

// --- Object-stream members at wrong offsets --------------------------------

constexpr std::uint32_t kOutputIntent = 30;

// The PDF/A-2b document with its output intent in object 30 and every object
// that is no stream in one object stream, the output intent, the page and
// the font each between two other members; the offset the header gives
// `moved` (when not 0) is moved by `shift`.
std::string with_moved_member(std::uint32_t moved, std::int64_t shift) {
    ConformingParts parts = test::conforming_parts(Conforming::PdfA2b);
    const std::string& catalog = parts.objects.at(kCatalog).body;
    const std::size_t open = catalog.find("/OutputIntents [") + 16;
    const std::size_t close = catalog.find(">>]", open) + 2;
    parts.objects.emplace(kOutputIntent, catalog.substr(open, close - open));
    parts.edit(kCatalog, catalog.substr(open, close - open), "30 0 R");
    PdfBuilder::ObjectStreamLayout layout;
    if (moved != 0) layout.offset_shift[moved] = shift;
    return parts.builder().build_with_object_stream(
        {kCatalog, kOutputIntent, kPages, kPage, kResources, kFont, kFontDescriptor, kLink}, layout);
}

TEST(DamagedMembers, AWrongMemberOffsetLosesOnlyThatMember) {
    const ValidationReport intact = validate(with_moved_member(0, 0), Conforming::PdfA2b);
    ASSERT_TRUE(intact.checks_passed) << report_text(intact);
    for (std::uint32_t moved : {kOutputIntent, kPage, kFont}) {
        for (std::int64_t shift : {-3, -1, 1, 3}) {
            SCOPED_TRACE(fmt::format("object {} moved by {}", moved, shift));
            const ValidationReport report = validate(with_moved_member(moved, shift), Conforming::PdfA2b);
            // One byte early the offset stands on the line feed before the
            // member, which then reads unchanged.
            const std::vector<std::string> expected =
                shift == -1 ? std::vector<std::string>{} : std::vector<std::string>{fmt::format("object {} 0", moved)};
            EXPECT_EQ(unreadable_named(report), expected) << report_text(report);
            if (moved == kOutputIntent) continue;
            // The output intent still reads: the RGB image needs it.
            EXPECT_FALSE(has_rule(report, "DEVICE")) << report_text(report);
            EXPECT_FALSE(has_rule(report, "OUTPUTINTENT")) << report_text(report);
        }
    }
    // Without its output intent the document's RGB image is reported.
    const ValidationReport lost = validate(with_moved_member(kOutputIntent, 3), Conforming::PdfA2b);
    EXPECT_TRUE(has_rule(lost, "DEVICE-RGB")) << report_text(lost);
}

// --- Values broken off before their endobj -----------------------------------

// The PDF/A-2a document whose structure tree root is written as `raw` (its
// header included), between the objects around it.
std::string with_struct_tree_root(const std::string& raw) {
    PdfBuilder builder = test::conforming_parts(Conforming::PdfA2a).builder();
    builder.set_raw(kStructTreeRoot, raw);
    return builder.build();
}

TEST(DamagedMembers, AValueBrokenOffBeforeItsEndobjIsOnlyUnreadable) {
    const ValidationReport intact = validate(test::conforming_file(Conforming::PdfA2a), Conforming::PdfA2a);
    ASSERT_TRUE(intact.checks_passed) << report_text(intact);
    const std::string head = "15 0 obj\n<< /Type /StructTreeRoot /K [17 0 R] /ParentTree << /N";
    struct Case {
        const char* name;
        std::string raw;
        bool spacing_finding;
    };
    const std::vector<Case> cases = {
        {"cut after a key", head + "\nendobj\n", false},
        {"cut after a key, endobj damaged", head + "\nendob\xD2\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ValidationReport report = validate(with_struct_tree_root(c.raw), Conforming::PdfA2a);
        EXPECT_EQ(unreadable_named(report), std::vector<std::string>{"object 15 0"}) << report_text(report);
        EXPECT_EQ(has_rule(report, "INDIRECT-OBJECT-SYNTAX"), c.spacing_finding) << report_text(report);
    }
}

}  // namespace
}  // namespace vornel::validation
