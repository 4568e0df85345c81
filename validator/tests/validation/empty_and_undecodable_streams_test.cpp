// Whole validations of streams stored with no data and of content streams
// whose data do not decode: a stream of no bytes holds nothing whatever its
// filters (as qpdf writes a FlateDecode stream whose data decode to nothing,
// /Length 0), so a conforming file stays clean; data that do not decode are
// reported as unreadable and are not run as content.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "support/built_object.hpp"
#include "support/conforming_files.hpp"
#include "support/pdf_builder.hpp"
#include "support/report_lines.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

using test::BuiltObject;
using test::Conforming;
using test::ConformingParts;
using test::PdfBuilder;
// The numbers of the conforming documents' objects that the tests change.
constexpr std::uint32_t kCatalog = 1;
constexpr std::uint32_t kPage = 3;
constexpr std::uint32_t kContent = 4;
constexpr std::uint32_t kLinkAppearance = 12;
constexpr std::uint32_t kStructTreeRoot = 15;
constexpr std::uint32_t kParentTree = 16;
constexpr std::uint32_t kDocumentElement = 17;
// The objects added.
constexpr std::uint32_t kButton = 21;
constexpr std::uint32_t kButtonAppearance = 22;
constexpr std::uint32_t kFormElement = 23;

ValidationReport validate(const std::string& file, Conforming kind) {
    return validate_bytes_with_profile(PdfBuilder::bytes(file), test::profile_of(kind), {});
}

std::string report_text(const ValidationReport& report) {
    std::string text;
    for (const std::string& line : test::lines(report.failures)) text += "\n  " + line;
    return text.empty() ? " (no failures)" : text;
}

bool has_failure(const ValidationReport& report, std::string_view rule_part, std::string_view message_part) {
    for (const ValidationFailure& f : report.failures)
        if (f.rule_id.find(rule_part) != std::string::npos && f.message.find(message_part) != std::string::npos)
            return true;
    return false;
}

// The conforming document with a push button form field on its page, in the
// structure of the tagged documents as a Form element, whose normal
// appearance (in its one state, as buttons give it under PDF/A) holds
// `appearance_data` as FlateDecode data; the link's
// appearance is a FlateDecode stream of no data too.
ConformingParts with_push_button(Conforming kind, const std::string& appearance_data) {
    ConformingParts parts = test::conforming_parts(kind);
    const bool tagged = test::is_tagged(kind);
    parts.edit(kCatalog, "/Pages", "/AcroForm << /Fields [21 0 R] >> /Pages");
    parts.edit(kPage, "/Annots [11 0 R]", "/Annots [11 0 R 21 0 R]");
    parts.objects.erase(kLinkAppearance);
    parts.objects.emplace(kLinkAppearance,
                          BuiltObject("/Type /XObject /Subtype /Form /BBox [0 0 28 16] /Resources << >> "
                                      "/Filter /FlateDecode",
                                      ""));
    parts.objects.emplace(kButton, std::string("<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (top) "
                                               "/TU (Back to the top) /Rect [72 480 172 500] /F 4 /P 3 0 R "
                                               "/AS /Off /AP << /N << /Off 22 0 R >> >>") +
                                       (tagged ? " /StructParent 2" : "") + " >>");
    parts.objects.emplace(kButtonAppearance,
                          BuiltObject("/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << >> "
                                      "/Filter /FlateDecode",
                                      appearance_data));
    if (tagged) {
        parts.edit(kStructTreeRoot, "/ParentTreeNextKey 2", "/ParentTreeNextKey 3");
        parts.edit(kParentTree, "1 20 0 R]", "1 20 0 R 2 23 0 R]");
        parts.edit(kDocumentElement, "20 0 R]", "20 0 R 23 0 R]");
        parts.objects.emplace(kFormElement, "<< /Type /StructElem /S /Form /P 17 0 R /Pg 3 0 R "
                                            "/K [<< /Type /OBJR /Obj 21 0 R >>] >>");
    }
    return parts;
}

// A push button whose appearance is a FlateDecode stream of no data (as
// qpdf --recompress-flate writes it) leaves every conforming document clean;
// a zlib header alone, or a cut deflate body, is data that do not decode.
TEST(EmptyAndUndecodableStreams, AFlateStreamOfNoDataIsEmpty) {
    const std::string body = test::flate("0 g 0 0 100 20 re f");
    const std::string before = "truncated FlateDecode data: the data end before the deflate stream's last block";
    const std::string inside = "truncated FlateDecode data: the data end inside the deflate stream's last block";
    for (Conforming kind : test::kAllConforming) {
        SCOPED_TRACE(test::name_of(kind));
        const ValidationReport empty = validate(with_push_button(kind, "").build(), kind);
        EXPECT_TRUE(empty.checks_passed) << report_text(empty);
        EXPECT_FALSE(has_failure(empty, "UNREADABLE", "cannot be read")) << report_text(empty);

        const ValidationReport whole = validate(with_push_button(kind, body).build(), kind);
        EXPECT_TRUE(whole.checks_passed) << report_text(whole);

        const struct {
            std::string data;
            std::string reason;
        } cut_cases[] = {
            {std::string("\x78\x9C"), before},
            {body.substr(0, body.size() - 6), inside},
        };
        for (const auto& c : cut_cases) {
            const ValidationReport cut = validate(with_push_button(kind, c.data).build(), kind);
            EXPECT_FALSE(cut.checks_passed);
            EXPECT_TRUE(has_failure(cut, "OBJECT-UNREADABLE",
                                    "object 22 0 cannot be read: its FlateDecode data cannot be decoded: " + c.reason))
                << report_text(cut);
        }
    }
}

// A page whose content stream is FlateDecode data that do not decode: the
// stream is reported as unreadable, and its stored bytes, which would name
// unknown operators and an LZW inline image as content, add no findings.
TEST(EmptyAndUndecodableStreams, ContentThatDoesNotDecodeRunsNothing) {
    const std::string stored = "garbage bytes foo BI /F /LZW /W 1 /H 1 ID x EI bar";
    for (Conforming kind : test::kAllConforming) {
        SCOPED_TRACE(test::name_of(kind));
        ConformingParts parts = test::conforming_parts(kind);
        parts.objects.erase(kContent);
        parts.objects.emplace(kContent, BuiltObject("/Filter /FlateDecode", stored));
        const ValidationReport report = validate(parts.build(), kind);
        EXPECT_TRUE(has_failure(report, "OBJECT-UNREADABLE",
                                "object 4 0 cannot be read: its FlateDecode data cannot be decoded: corrupt "
                                "FlateDecode data: incorrect header check"))
            << report_text(report);
        EXPECT_FALSE(has_failure(report, "CONTENT-OPERATOR", "")) << report_text(report);
        EXPECT_FALSE(has_failure(report, "INLINE-IMAGE", "")) << report_text(report);
    }
}

}  // namespace
}  // namespace vornel::validation
