// Flate data cut before the end of their last deflate block, in the streams whose
// decoded bytes the rules read: they are reported as corrupt data are, and
// data whose last block is complete but whose check value is missing or
// wrong are read as whole data.
#include <gtest/gtest.h>

#include <string_view>
#include <string>
#include <vector>

#include "support/font_builder.hpp"
#include "support/icc_profile.hpp"
#include "support/pdf_builder.hpp"
#include "support/xmp_packet.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

const std::string kPacket =
    test::xmp_packet(test::xmp_description(test::pdfa_identification("1", "B"), test::kDeclarePdfaid));

// The streams of the file, stored as Flate data.
enum class Place { OutputProfile, ColourSpaceProfile, Metadata, FontProgram };

// A page filling a square in an ICCBased colour space and showing text in an
// embedded TrueType font, with an output intent and XMP metadata; the stream
// at `damaged` holds `data` in place of its whole Flate data.
std::string file_with(Place damaged, const std::string& data) {
    const std::string profile = test::icc_profile_bytes("mntr", "RGB ", 2, 1);
    auto stored = [&](Place place, const std::string& plain) { return place == damaged ? data : test::flate(plain); };
    test::PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R /Metadata 7 0 R /OutputIntents [<< /Type /OutputIntent"
                " /S /GTS_PDFA1 /OutputConditionIdentifier (x) /DestOutputProfile 5 0 R >>] >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R"
                " /Resources << /ColorSpace << /CS0 [/ICCBased 6 0 R] >> /Font << /F1 8 0 R >> >> >>");
    builder.add_stream("", "/CS0 cs 0.5 0.5 0.5 sc 0 0 5 5 re f BT /F1 12 Tf (A) Tj ET");
    builder.add_stream("/N 3 /Filter /FlateDecode", stored(Place::OutputProfile, profile));
    builder.add_stream("/N 3 /Filter /FlateDecode", stored(Place::ColourSpaceProfile, profile));
    builder.add_stream("/Type /Metadata /Subtype /XML /Filter /FlateDecode", stored(Place::Metadata, kPacket));
    builder.add("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+T /FirstChar 65 /LastChar 65 /Widths [500]"
                " /FontDescriptor 9 0 R >>");
    builder.add("<< /Type /FontDescriptor /FontName /ABCDEF+T /Flags 4 /FontFile2 10 0 R >>");
    builder.add_stream("/Filter /FlateDecode", stored(Place::FontProgram, test::truetype_font()));
    builder.trailer("/Root 1 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>]");
    return builder.build();
}

std::vector<ValidationFailure> failures_of(const std::string& file) {
    return validate_bytes_with_profile(test::PdfBuilder::bytes(file), ValidationProfile::PdfA1b, {}).failures;
}

std::string messages(const std::vector<ValidationFailure>& failures) {
    std::string text;
    for (const ValidationFailure& f : failures) text += f.rule_id + ": " + f.message + "\n";
    return text;
}

// The text with every `reason` replaced by "(reason)".
std::string with_reason_left_out(std::string text, std::string_view reason) {
    for (std::size_t at = text.find(reason); at != std::string::npos; at = text.find(reason, at))
        text.replace(at, reason.size(), "(reason)");
    return text;
}

TEST(TruncatedStreamData, ReportedAsCorruptDataAre) {
    const std::string profile = test::icc_profile_bytes("mntr", "RGB ", 2, 1);
    const struct {
        Place place;
        const char* name;
        std::string plain;
    } places[] = {
        {Place::OutputProfile, "output profile", profile},
        {Place::ColourSpaceProfile, "ICCBased colour space profile", profile},
        {Place::Metadata, "XMP metadata", kPacket},
        {Place::FontProgram, "font program", test::truetype_font()},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        const std::string full = test::flate(place.plain);
        ASSERT_GT(full.size(), 12u);
        const auto whole = failures_of(file_with(place.place, full));

        // A missing or wrong check value, and stray bytes, leave the report as it is.
        std::string wrong_check = full;
        wrong_check.back() ^= 0x55;
        for (const std::string& data : {full.substr(0, full.size() - 4), wrong_check, full + "\r\n\r\n"})
            EXPECT_EQ(messages(failures_of(file_with(place.place, data))), messages(whole));

        // Data cut before the last block is complete give the findings of a
        // corrupt block, where only the decoder's reason differs (these data
        // are one block, so the cuts fall inside the last block).
        const std::string corrupt_block = full.substr(0, 2) + "\x07" + full.substr(3);
        const std::string corrupt = messages(failures_of(file_with(place.place, corrupt_block)));
        ASSERT_NE(corrupt, messages(whole));
        for (const std::string& cut : {full.substr(0, full.size() - 5), full.substr(0, full.size() / 2)}) {
            const std::string truncated = messages(failures_of(file_with(place.place, cut)));
            EXPECT_EQ(with_reason_left_out(truncated, "truncated FlateDecode data: the data end inside the deflate "
                                                      "stream's last block"),
                      with_reason_left_out(corrupt, "corrupt FlateDecode data: invalid block type"));
        }
    }
}

}  // namespace
}  // namespace vornel::validation
