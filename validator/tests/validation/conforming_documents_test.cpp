// Whole validations of four small conforming documents (PDF/A-1b, PDF/A-2b,
// PDF/A-2a, PDF/UA-1) and of copies damaged in one place: every damaged
// copy gives its failure or its loading error, never a clean report, and
// the documents written with legal but unusual syntax stay clean.
//
// With VORNEL_WRITE_SEEDS set to a directory (fuzz/seeds), the damaged
// copies of the PDF/A-2a document (and the PDF/UA-1 copies of the
// structure cases) are also written there as fuzz seeds:
// DIR/load_fuzzer/damaged-NAME.pdf holds the file as built, and
// DIR/validate_fuzzer/damaged-NAME.pdf the same bytes followed by one byte
// that makes validate_fuzzer pick the document's profile.
//   VORNEL_WRITE_SEEDS=fuzz/seeds build/release/validator/tests/vornel_tests
//       --gtest_filter='ConformingDocuments.EachDamageGivesItsFailure'
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/type1_program.hpp"
#include "platform/font/sfnt.hpp"
#include "platform/pdf/document.hpp"
#include "support/conforming_files.hpp"
#include "support/font_builder.hpp"
#include "support/pdf_builder.hpp"
#include "support/report_lines.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

using enum ValidationProfile;
using test::Conforming;
using test::ConformingParts;
using test::PdfBuilder;
using namespace test::part;

ValidationReport validate(const std::string& file, Conforming kind, const SafetyLimits& limits = {}) {
    return validate_bytes_with_profile(PdfBuilder::bytes(file), test::profile_of(kind), limits);
}

std::string report_text(const ValidationReport& report) {
    std::string text;
    for (const std::string& line : test::lines(report.failures)) text += "\n  " + line;
    return text.empty() ? " (no failures)" : text;
}

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + "0" + std::string(depth, ']'); }

// A failure the report must hold: its identifier under the PDF/A profiles
// (as written for PDF/A-1) and under PDF/UA-1, a part of its message and,
// when given, the number of its object.
struct Finding {
    std::string pdfa_rule;
    std::string pdfua_rule;
    std::string message;
    std::optional<std::uint32_t> object;
    // A second part of the message, somewhere after `message`.
    std::string then = {};
};

constexpr const char* kUnreadable = "PDFA1B-OBJECT-UNREADABLE-001";

Finding unreadable(std::uint32_t number) {
    return {kUnreadable, "PDFUA1-OBJECT-UNREADABLE-001",
            "object " + std::to_string(number) + " 0 cannot be read: ", number};
}

// The unreadable-object failure listing, among others, object `number`
// with `reason` (the failure then names no object).
Finding unreadable_among(std::uint32_t number, std::string reason) {
    return {kUnreadable, "PDFUA1-OBJECT-UNREADABLE-001",
            "object " + std::to_string(number) + " 0 cannot be read: " + reason, std::nullopt};
}

// The unreadable-object failure listing, among others, object `number`
// as out of order in its object stream's header.
Finding out_of_order(std::uint32_t number) {
    return {kUnreadable, "PDFUA1-OBJECT-UNREADABLE-001", "object " + std::to_string(number) + " 0 cannot be read: offset ",
            std::nullopt, " is out of order in the header of object stream "};
}

Finding load_error(std::string text) { return {"PDF-PARSE-001", "PDF-PARSE-001", std::move(text), std::nullopt}; }

// A failure of the PDF/A branch only.
Finding pdfa(std::string rule, std::string message, std::optional<std::uint32_t> object) {
    return {std::move(rule), "", std::move(message), object};
}

void expect_findings(const ValidationReport& report, const std::vector<Finding>& findings) {
    EXPECT_FALSE(report.checks_passed);
    for (const Finding& f : findings) {
        const std::string rule =
            test::written_for(report.profile == PdfUa1 ? f.pdfua_rule : f.pdfa_rule, report.profile);
        const bool found = std::any_of(report.failures.begin(), report.failures.end(), [&](const auto& failure) {
            const std::size_t at = failure.message.find(f.message);
            return failure.rule_id == rule && at != std::string::npos &&
                   (f.then.empty() || failure.message.find(f.then, at + f.message.size()) != std::string::npos) &&
                   (!f.object || (failure.object && failure.object->number == *f.object));
        });
        EXPECT_TRUE(found) << rule << " with \"" << f.message << "\"" << (f.then.empty() ? "" : " ... \"")
                           << f.then << (f.then.empty() ? "" : "\"") << (f.object ? " on object " : "")
                           << (f.object ? std::to_string(*f.object) : "") << " is not in:" << report_text(report);
    }
}

// --- Damage --------------------------------------------------------------

using Damage = std::function<std::string(ConformingParts&)>;

// Every damage changes one document and builds it with a classic table.
Damage edited(std::uint32_t number, std::string from, std::string to) {
    return [=](ConformingParts& parts) { return parts.edit(number, from, to).build(); };
}

// A stray ")" in the object's dictionary (a stream's dictionary for a stream).
Damage stray_parenthesis(std::uint32_t number) {
    return [=](ConformingParts& parts) {
        std::string& body = parts.objects.at(number).body;
        if (parts.objects.at(number).data) {
            body += " )";
        } else {
            body.insert(body.rfind(">>"), ") ");
        }
        return parts.build();
    };
}

// A dictionary whose closing ">>" is missing before "endobj".
std::string cut_dictionary(ConformingParts& parts) {
    std::string& body = parts.objects.at(kFont).body;
    body.erase(body.rfind(">>"));
    return parts.build();
}

// The file with the table entry of `number` pointing at `offset(builder,
// file)`.
Damage moved_entry(std::uint32_t number, std::function<std::uint64_t(const PdfBuilder&, const std::string&)> offset) {
    return [=](ConformingParts& parts) {
        const PdfBuilder builder = parts.builder();
        std::string file = builder.build();
        const std::size_t table = file.find('\n', builder.xref_offset() + 5) + 1;  // after "xref\n0 N\n"
        file.replace(table + 20 * number, 10, fmt::format("{:010}", offset(builder, file)));
        return file;
    };
}

// A stream whose stored data is cut after the first half.
Damage truncated(std::uint32_t number) {
    return [=](ConformingParts& parts) {
        std::string& data = *parts.objects.at(number).data;
        data.resize(data.size() / 2);
        return parts.build();
    };
}

// A stream whose stored data lose their last `count` bytes.
Damage cut_end(std::uint32_t number, std::size_t count) {
    return [=](ConformingParts& parts) {
        std::string& data = *parts.objects.at(number).data;
        data.resize(data.size() - count);
        return parts.build();
    };
}

// The stream object `number` written with `tail` in place of the "\nendobj\n"
// that follows its "endstream".
Damage stream_tail(std::uint32_t number, std::string tail) {
    return [=](ConformingParts& parts) {
        const test::BuiltObject& object = parts.objects.at(number);
        PdfBuilder builder = parts.builder();
        builder.set_raw(number, fmt::format("{} 0 obj\n<<{} /Length {}>>\nstream\n", number, object.body,
                                            object.data->size()) +
                                    *object.data + "\nendstream" + tail);
        return builder.build();
    };
}

// The numbers of every object that is no stream, in ascending order.
std::vector<std::uint32_t> unstreamed(const ConformingParts& parts) {
    std::vector<std::uint32_t> numbers;
    for (const auto& [number, object] : parts.objects)
        if (!object.data) numbers.push_back(number);
    return numbers;
}

// Every object that is no stream, in one object stream (not compressed)
// laid out as `layout` says; a cross-reference stream lists the objects.
// The header lists them in `packed` order, by default in ascending number.
std::string with_object_stream(ConformingParts& parts, const PdfBuilder::ObjectStreamLayout& layout = {},
                               std::optional<std::vector<std::uint32_t>> packed = std::nullopt) {
    return parts.builder().build_with_object_stream(packed ? *packed : unstreamed(parts), layout);
}

// The object stream with the page written after the resources, in the
// header as in the data (the member before it is then the resources), and
// the offset that the header gives the page moved by `shift`.
Damage page_member_moved(std::int64_t shift) {
    return [=](ConformingParts& parts) {
        std::vector<std::uint32_t> packed = unstreamed(parts);
        packed.erase(std::find(packed.begin(), packed.end(), kPage));
        packed.insert(std::find(packed.begin(), packed.end(), kResources) + 1, kPage);
        PdfBuilder::ObjectStreamLayout layout;
        layout.offset_shift[kPage] = shift;
        return with_object_stream(parts, layout, packed);
    };
}

// The object stream with the offsets its header gives some numbers
// replaced: `moved` gets the offset of every body in the data (laid out in
// ascending number, each followed by one LF) and gives the new offset of
// each number it moves.
using Offsets = std::map<std::uint32_t, std::int64_t>;
Damage member_offsets_moved(std::function<Offsets(const Offsets&)> moved) {
    return [=](ConformingParts& parts) {
        Offsets at;
        std::int64_t offset = 0;
        for (std::uint32_t number : unstreamed(parts)) {
            at[number] = offset;
            offset += static_cast<std::int64_t>(parts.objects.at(number).body.size()) + 1;
        }
        PdfBuilder::ObjectStreamLayout layout;
        for (const auto& [number, target] : moved(at)) layout.offset_shift[number] = target - at.at(number);
        return with_object_stream(parts, layout);
    };
}

// Each of `first` and `second` given the other's offset.
Damage member_offsets_swapped(std::uint32_t first, std::uint32_t second) {
    return member_offsets_moved([=](const Offsets& at) {
        return Offsets{{first, at.at(second)}, {second, at.at(first)}};
    });
}

// `number` given the offset of the member listed before it.
Damage member_offset_repeated(std::uint32_t number) {
    return member_offsets_moved([=](const Offsets& at) {
        return Offsets{{number, std::prev(at.find(number))->second}};
    });
}

// `number` given an offset inside the catalog's value, the first member's:
// far out of order.
Damage member_offset_into_catalog(std::uint32_t number) {
    return member_offsets_moved([=](const Offsets& at) { return Offsets{{number, at.at(kCatalog) + 10}}; });
}

// The object stream with its bodies written in reverse, and its header in
// ascending number: every offset is below the one before it.
std::string members_reversed_in_the_data(ConformingParts& parts) {
    PdfBuilder::ObjectStreamLayout layout;
    layout.data_order = unstreamed(parts);
    std::reverse(layout.data_order.begin(), layout.data_order.end());
    return with_object_stream(parts, layout);
}

// The object stream with the offset of the member after the page (the
// resources) moved three bytes back, into the page's body.
std::string resources_member_three_early(ConformingParts& parts) {
    PdfBuilder::ObjectStreamLayout layout;
    layout.offset_shift[kResources] = -3;
    return with_object_stream(parts, layout);
}

// A Movie annotation, object 30, whose /Movie dictionary holds a stray ")",
// added to the page's annotations.
constexpr std::uint32_t kMovie = 30;
std::string movie_annotation(ConformingParts& parts) {
    parts.objects.emplace(kMovie, "<< /Type /Annot /Subtype /Movie /Rect [300 300 400 400] /F 4 "
                                  "/Movie << /F (clip.mov) ) >> >>");
    parts.edit(kPage, "/Annots [", "/Annots [30 0 R ");
    return parts.build();
}

enum class Applies { All, Tagged, PdfA };

struct DamageCase {
    std::string name;  // also the seed's name
    Damage damage;
    std::vector<Finding> findings;
    Applies applies = Applies::All;
};

bool applies_to(const DamageCase& c, Conforming kind) {
    switch (c.applies) {
        case Applies::All: return true;
        case Applies::Tagged: return test::is_tagged(kind);
        case Applies::PdfA: return kind != Conforming::PdfUa1;
    }
    return false;
}

std::vector<DamageCase> damage_cases() {
    return {
        // One unreadable object in each role.
        {"page-stray-parenthesis", stray_parenthesis(kPage), {unreadable(kPage)}},
        {"font-stray-parenthesis", stray_parenthesis(kFont), {unreadable(kFont)}},
        {"resources-stray-parenthesis", stray_parenthesis(kResources), {unreadable(kResources)}},
        {"image-stray-parenthesis", stray_parenthesis(kImage), {unreadable(kImage)}},
        {"annotation-stray-parenthesis", stray_parenthesis(kLink), {unreadable(kLink)}},
        {"content-stray-parenthesis", stray_parenthesis(kContent), {unreadable(kContent)}},
        {"tounicode-stray-parenthesis", stray_parenthesis(kToUnicode), {unreadable(kToUnicode)}},
        {"movie-annotation-stray-parenthesis", movie_annotation, {unreadable(kMovie)}},
        {"struct-tree-root-stray-parenthesis", stray_parenthesis(kStructTreeRoot),
         {unreadable(kStructTreeRoot),
          {"PDFA1A-STRUCT-TREE-ROOT-001", "PDFUA1-STRUCT-TREE-ROOT-001",
           "the document catalog must contain a StructTreeRoot entry describing the logical structure hierarchy",
           kStructTreeRoot}},
         Applies::Tagged},
        {"struct-element-stray-parenthesis", stray_parenthesis(kParagraph), {unreadable(kParagraph)},
         Applies::Tagged},
        // Each way of being unreadable, in the font dictionary.
        {"font-unclosed-array", edited(kFont, "/Widths [600 700]", "/Widths [600 700"), {unreadable(kFont)}},
        {"font-cut-before-dictionary-end", cut_dictionary, {unreadable(kFont)}},
        {"font-real-1e400", edited(kFont, "/FirstChar 65", "/FirstChar 65 /VRNScale 1e400"), {unreadable(kFont)}},
        {"font-reference-above-2-32", edited(kFont, "/FontDescriptor 7 0 R", "/FontDescriptor 4294967303 0 R"),
         {unreadable(kFont)}},
        {"font-nul-in-name", edited(kFont, "/BaseFont /VRNABC+Vornel", std::string("/BaseFont /VRNABC+Vor\0nel", 25)),
         {unreadable(kFont)}},
        {"font-offset-past-end",
         moved_entry(kFont, [](const PdfBuilder&, const std::string& file) { return file.size() + 1000; }),
         {unreadable(kFont)}},
        {"font-offset-at-other-object",
         moved_entry(kFont, [](const PdfBuilder& builder, const std::string&) {
             return builder.offset_of(kFontDescriptor);
         }),
         {unreadable(kFont)}},
        // Page tree entries of the wrong type end the load.
        {"pages-array", edited(kCatalog, "/Pages 2 0 R", "/Pages [2 0 R]"),
         {load_error("catalog /Pages is missing or not a dictionary")}},
        {"kids-dictionary", edited(kPages, "/Kids [3 0 R]", "/Kids 3 0 R"),
         {load_error("page tree node /Kids is missing or not an array")}},
        {"kids-element-name", edited(kPages, "/Kids [3 0 R]", "/Kids [3 0 R /Page]"),
         {load_error("page tree node /Kids element is not a dictionary")}},
        {"kids-element-integer-object",
         [](ConformingParts& parts) {
             parts.objects.emplace(30, "42");
             return parts.edit(kPages, "/Kids [3 0 R]", "/Kids [3 0 R 30 0 R]").build();
         },
         {load_error("page tree node /Kids element is not a dictionary")}},
        // Object-stream members that their offsets do not delimit.
        // Only the member whose offset is wrong is named: the member before
        // it keeps its value whatever bytes follow that value.
        {"page-member-offset-three-late", page_member_moved(3),
         {unreadable_among(kPage, "unbalanced brackets at byte ")}},
        {"page-member-offset-outside-data", page_member_moved(1000000), {unreadable_among(kPage, "offset ")}},
        {"resources-member-offset-three-early", resources_member_three_early,
         {unreadable_among(kResources, "offset ")}},
        // Object-stream headers whose offsets do not increase: the fewest
        // members are out of order, those whose value does not read from
        // their offset first, then the later pairs.
        {"font-and-descriptor-offsets-swapped", member_offsets_swapped(kFont, kFontDescriptor),
         {out_of_order(kFontDescriptor)}},
        {"font-offset-repeats-resources", member_offset_repeated(kFont), {out_of_order(kFont)}},
        {"font-offset-far-moved", member_offset_into_catalog(kFont), {out_of_order(kFont)}},
        // Only the first pair (the catalog) is kept: the page tree is lost.
        {"members-reversed-in-the-data", members_reversed_in_the_data,
         {load_error("catalog /Pages is missing or not a dictionary")}},
        // A stream whose "endobj" is damaged.
        {"content-endobj-damaged", stream_tail(kContent, "\nendob\xD2\n"),
         {{kUnreadable, "PDFUA1-OBJECT-UNREADABLE-001", "object 4 0 cannot be read: no endobj after the value at byte ",
           kContent}}},
        {"tounicode-endobj-damaged", stream_tail(kToUnicode, "\nendob\xD2\n"),
         {{kUnreadable, "PDFUA1-OBJECT-UNREADABLE-001", "object 9 0 cannot be read: no endobj after the value at byte ",
           kToUnicode}}},
        // A structure tree root that is not there.
        {"struct-tree-root-missing", edited(kCatalog, "/StructTreeRoot 15 0 R", "/StructTreeRoot 99 0 R"),
         {{"PDFA1A-STRUCT-TREE-ROOT-001", "PDFUA1-STRUCT-TREE-ROOT-001",
           "the document catalog must contain a StructTreeRoot entry describing the logical structure hierarchy",
           99}},
         Applies::Tagged},
        // Flate data cut in half.
        {"font-program-truncated", truncated(kFontProgram),
         {pdfa("PDFA1B-FONT-EMBEDDING-001", "font program is not embedded for ", kFont)}, Applies::PdfA},
        {"output-profile-truncated", truncated(kOutputProfile),
         {pdfa("PDFA1B-OUTPUTINTENT-001", "14 0: ", kOutputProfile)}, Applies::PdfA},
        // Flate data cut inside the deflate stream's last block.
        {"font-program-cut-inside-last-block", cut_end(kFontProgram, 6),
         {pdfa("PDFA1B-FONT-EMBEDDING-001", "font program is not embedded for ", kFont)}, Applies::PdfA},
        {"output-profile-cut-inside-last-block", cut_end(kOutputProfile, 6),
         {pdfa("PDFA1B-OUTPUTINTENT-001", "the data end inside the deflate stream's last block", kOutputProfile)},
         Applies::PdfA},
        // Fonts no font rule would see.
        {"font-subtype-string", edited(kFont, "/Subtype /TrueType", "/Subtype (TrueType)"),
         {pdfa("PDFA1B-FONT-TYPE-001", "", kFont)}, Applies::PdfA},
        {"font-subtype-type42", edited(kFont, "/Subtype /TrueType", "/Subtype /Type42"),
         {pdfa("PDFA1B-FONT-TYPE-001", "Type42", kFont)}, Applies::PdfA},
        {"font-resources-missing", edited(kResources, "/Font << /F1 6 0 R >> ", ""),
         {pdfa("PDFA1B-FONT-EMBEDDING-001", "F1", std::nullopt)}, Applies::PdfA},
        {"font-resources-array", edited(kResources, "/Font << /F1 6 0 R >>", "/Font [6 0 R]"),
         {pdfa("PDFA1B-FONT-EMBEDDING-001", "F1", std::nullopt)}, Applies::PdfA},
        {"font-resource-missing-object", edited(kResources, "/F1 6 0 R", "/F1 99 0 R"),
         {pdfa("PDFA1B-FONT-EMBEDDING-001", "font object 99 0", 99)}, Applies::PdfA},
    };
}

void write_seed(const DamageCase& c, Conforming kind, const std::string& file) {
    const char* directory = std::getenv("VORNEL_WRITE_SEEDS");
    if (directory == nullptr || *directory == '\0') return;
    // validate_fuzzer picks its profile by the last byte modulo 9.
    const char selector = kind == Conforming::PdfUa1 ? '\x08' : '\x0C';
    const std::string name = "damaged-" + (kind == Conforming::PdfUa1 ? std::string("ua1-") : "") + c.name + ".pdf";
    for (const char* target : {"load_fuzzer", "validate_fuzzer"}) {
        const std::filesystem::path folder = std::filesystem::path(directory) / target;
        std::filesystem::create_directories(folder);
        std::ofstream out(folder / name, std::ios::binary);
        out << file;
        if (std::string_view(target) == "validate_fuzzer") out << selector;
    }
}

TEST(ConformingDocuments, EachPassesItsProfile) {
    for (Conforming kind : test::kAllConforming) {
        SCOPED_TRACE(test::name_of(kind));
        const ValidationReport report = validate(test::conforming_file(kind), kind);
        EXPECT_TRUE(report.checks_passed) << report_text(report);
        EXPECT_EQ(report.document ? report.document->page_count : 0, 1u);
    }
}

TEST(ConformingDocuments, EachDamageGivesItsFailure) {
    for (Conforming kind : test::kAllConforming) {
        for (const DamageCase& c : damage_cases()) {
            if (!applies_to(c, kind)) continue;
            SCOPED_TRACE(std::string(test::name_of(kind)) + " " + c.name);
            ConformingParts parts = test::conforming_parts(kind);
            const std::string file = c.damage(parts);
            expect_findings(validate(file, kind), c.findings);
            // The object the parser cannot read stays out of the object table.
            for (const Finding& f : c.findings) {
                if (f.pdfa_rule != kUnreadable || !f.object) continue;
                auto loaded = pdf::Document::load(PdfBuilder::bytes(file), {});
                EXPECT_TRUE(loaded.has_value());
                EXPECT_EQ(loaded ? loaded->find({*f.object, 0}) : nullptr, nullptr);
            }
            if (kind == Conforming::PdfA2a || (kind == Conforming::PdfUa1 && c.applies == Applies::Tagged))
                write_seed(c, kind, file);
        }
    }
}

// --- Font programs and ICC profiles cut short ------------------------------

// An ICCBased colour space for the image, object 21: the output profile's
// data with its header declaring `declared` bytes, cut to `kept` bytes.
constexpr std::uint32_t kImageProfile = 21;

std::string sized_profile(std::uint32_t declared, std::size_t kept) {
    std::string profile = test::conforming_output_profile();
    for (std::size_t i = 0; i < 4; ++i) profile[i] = static_cast<char>((declared >> (8 * (3 - i))) & 0xFF);
    return profile.substr(0, kept);
}

Damage image_profile(std::uint32_t declared, std::size_t kept) {
    return [=](ConformingParts& parts) {
        parts.edit(kImage, "/ColorSpace /DeviceRGB", "/ColorSpace [/ICCBased 21 0 R]");
        parts.objects.emplace(kImageProfile,
                              test::BuiltObject("/N 3 /Filter /FlateDecode", test::flate(sized_profile(declared, kept))));
        return parts.build();
    };
}

Damage output_profile(std::uint32_t declared, std::size_t kept) {
    return [=](ConformingParts& parts) {
        parts.objects.at(kOutputProfile).data = test::flate(sized_profile(declared, kept));
        return parts.build();
    };
}

// The font program's data (before compression) replaced.
Damage font_program(std::function<std::string(const std::string&)> change) {
    return [=](ConformingParts& parts) {
        const std::string program = change(test::conforming_font_program());
        parts.objects.at(kFontProgram) = test::BuiltObject(
            "/Length1 " + std::to_string(program.size()) + " /Filter /FlateDecode", test::flate(program));
        return parts.build();
    };
}

// The TrueType program cut where its table `tag` starts.
std::string cut_at_table(const std::string& program, std::string_view tag) {
    const std::string_view table = *font_files::SfntFont::parse(program)->table(tag);
    return program.substr(0, static_cast<std::size_t>(table.data() - program.data()));
}

// The document's font as a Type 1 font (not a subset) whose program draws
// .notdef, A (600) and B (700), after `change`.
Damage type1_font(std::function<std::string(const std::string&)> change) {
    return [=](ConformingParts& parts) {
        test::Type1Spec spec;
        spec.glyphs = {{".notdef", test::type1_hsbw(0, 250)},
                       {"A", test::type1_hsbw(0, 600)},
                       {"B", test::type1_hsbw(0, 700)}};
        const std::string program = change(test::type1_program(spec));
        parts.edit(kFont, "/Subtype /TrueType /BaseFont /VRNABC+Vornel", "/Subtype /Type1 /BaseFont /VornelType");
        parts.edit(kFontDescriptor, "/FontName /VRNABC+Vornel", "/FontName /VornelType");
        parts.edit(kFontDescriptor, "/FontFile2", "/FontFile");
        const std::size_t clear = program.find("eexec") + 6;
        const std::size_t trailer = program.find("0000000000");
        parts.objects.at(kFontProgram) = test::BuiltObject(
            fmt::format("/Length1 {} /Length2 {} /Length3 {} /Filter /FlateDecode", clear, trailer - clear,
                        program.size() - trailer),
            test::flate(program));
        return parts.build();
    };
}

std::string unchanged(const std::string& program) { return program; }

// Where the binary eexec section of a Type 1 program starts.
std::size_t eexec_section(const std::string& program) { return program.find("eexec\n") + 6; }

std::string type1_cut_before_charstrings(const std::string& program) {
    const std::size_t section = eexec_section(program);
    const std::string plain = font_embedding::type1_decrypt(
        font_embedding::type1_eexec_ciphertext(program.substr(section)), 55665, 4);
    return program.substr(0, section + 4 + plain.find("/CharStrings"));
}

std::string type1_eexec_zeroed(std::string program) {
    const std::size_t end = program.find("0000000000");
    for (std::size_t at = eexec_section(program); at < end; ++at) program[at] = '\0';
    return program;
}

std::vector<DamageCase> program_and_profile_cases() {
    const std::size_t profile_size = test::conforming_output_profile().size();
    const auto declared = static_cast<std::uint32_t>(profile_size);
    const std::string cut = fmt::format("cut short: {} bytes of the {} its header declares", profile_size / 2,
                                        profile_size);
    return {
        // Decoded profile data half of the size their header declares.
        {"output-profile-half-of-declared", output_profile(declared, profile_size / 2),
         {pdfa("PDFA1B-OUTPUTINTENT-001", "14 0: ICC output profile is " + cut, kOutputProfile)}, Applies::PdfA},
        {"iccbased-profile-half-of-declared", image_profile(declared, profile_size / 2),
         {pdfa("PDFA1B-ICCBASED-001", "ICCBased profile is " + cut, kImageProfile)}, Applies::PdfA},
        // A TrueType subset whose last tables (name, post) lie past the end.
        {"truetype-name-and-post-cut-off", font_program([](const std::string& program) {
             return cut_at_table(program, "name");
         }),
         {pdfa("PDFA1B-FONT-EMBEDDING-001", "font program is not embedded for font object 6 0", kFont)},
         Applies::PdfA},
        // Type 1 programs in which no glyph can be read.
        {"type1-cut-before-charstrings", type1_font(type1_cut_before_charstrings),
         {pdfa("PDFA1B-FONT-EMBEDDING-001", "font program is not embedded for font object 6 0", kFont)},
         Applies::PdfA},
        {"type1-eexec-zeroed", type1_font(type1_eexec_zeroed),
         {pdfa("PDFA1B-FONT-EMBEDDING-001", "font program is not embedded for font object 6 0", kFont)},
         Applies::PdfA},
    };
}

TEST(ConformingDocuments, ProgramsAndProfilesCutShortGiveTheirFindings) {
    for (Conforming kind : test::kAllConforming) {
        for (const DamageCase& c : program_and_profile_cases()) {
            if (!applies_to(c, kind)) continue;
            SCOPED_TRACE(std::string(test::name_of(kind)) + " " + c.name);
            ConformingParts parts = test::conforming_parts(kind);
            const std::string file = c.damage(parts);
            expect_findings(validate(file, kind), c.findings);
            if (kind == Conforming::PdfA2a) write_seed(c, kind, file);
        }
    }
}

// The same documents with a profile longer than its header declares (as
// output intent and as the image's ICCBased space), or with a whole Type 1
// program in place of the TrueType font: clean under every profile.
TEST(ConformingDocuments, LongerProfilesAndWholeType1ProgramsStayClean) {
    const std::size_t profile_size = test::conforming_output_profile().size();
    const auto shorter = static_cast<std::uint32_t>(profile_size - 100);
    const std::vector<std::pair<std::string, Damage>> cases = {
        {"output profile 100 bytes longer than declared", output_profile(shorter, profile_size)},
        {"ICCBased profile 100 bytes longer than declared", image_profile(shorter, profile_size)},
        {"ICCBased profile of exactly the declared size",
         image_profile(static_cast<std::uint32_t>(profile_size), profile_size)},
        {"a Type 1 font", type1_font(unchanged)},
    };
    for (Conforming kind : test::kAllConforming) {
        for (const auto& [name, build] : cases) {
            SCOPED_TRACE(std::string(test::name_of(kind)) + ": " + name);
            ConformingParts parts = test::conforming_parts(kind);
            const ValidationReport report = validate(build(parts), kind);
            EXPECT_TRUE(report.checks_passed) << report_text(report);
        }
    }
}

// --- Legal but unusual syntax ---------------------------------------------

// The object text with a comment and unusual white space (CR, LF, TAB, FF,
// NUL) before every name and before the "R" of every reference; strings
// are left as they are.
std::string odd_spacing(const std::string& text) {
    std::string out;
    int string_depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(') ++string_depth;
        if (c == ')' && string_depth > 0) --string_depth;
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (string_depth == 0 && c == ' ' && next == '/') {
            out += "\r\n% a comment between tokens\r\n\t\f";
        } else if (string_depth == 0 && c == ' ' && next == 'R') {
            out += std::string("\r\0\t", 3);
        } else {
            out += c;
        }
    }
    return out;
}

// A private entry holding arrays nested `depth` deep, added to the
// dictionary of object `number` (a stream's dictionary for a stream).
Damage nested_entry(std::uint32_t number, std::size_t depth) {
    return [=](ConformingParts& parts) {
        std::string& body = parts.objects.at(number).body;
        const std::string entry = " /VRNNesting " + nested_arrays(depth);
        if (parts.objects.at(number).data) {
            body += entry;
        } else {
            body.insert(body.rfind(">>"), entry + " ");
        }
        return parts.build();
    };
}

struct SyntaxCase {
    std::string name;
    Damage build;
    bool in_pdfa1 = true;  // false: the file needs PDF 1.5 syntax
};

std::vector<SyntaxCase> unusual_syntax_cases() {
    std::vector<SyntaxCase> cases;
    // Places no walk of the inspectors descends into.
    for (std::size_t depth : {300, 100000}) {
        const std::string deep = " nested " + std::to_string(depth) + " deep";
        cases.push_back({"a private catalog entry" + deep, nested_entry(kCatalog, depth)});
        cases.push_back({"a private page entry" + deep, nested_entry(kPage, depth)});
        cases.push_back({"the output profile's dictionary" + deep, nested_entry(kOutputProfile, depth)});
    }
    cases.push_back({"object streams",
                     [](ConformingParts& parts) {
                         std::vector<std::uint32_t> packed;
                         for (const auto& [number, object] : parts.objects)
                             if (!object.data) packed.push_back(number);
                         return parts.builder().build_with_object_stream(packed, false, true);
                     },
                     false});
    cases.push_back({"object-stream members with white space and comments between them",
                     [](ConformingParts& parts) {
                         PdfBuilder::ObjectStreamLayout layout;
                         layout.separator = "\r\n \t\n% between members\n\f\n";
                         return with_object_stream(parts, layout);
                     },
                     false});
    cases.push_back({"object-stream members whose numbers decrease in the header",
                     [](ConformingParts& parts) {
                         std::vector<std::uint32_t> packed = unstreamed(parts);
                         std::reverse(packed.begin(), packed.end());
                         return with_object_stream(parts, {}, packed);
                     },
                     false});
    cases.push_back({"an empty object-stream member",
                     [](ConformingParts& parts) {
                         parts.objects.emplace(30, "");
                         parts.edit(kCatalog, "/Type /Catalog", "/Type /Catalog /VRNPlaceholder 30 0 R");
                         return with_object_stream(parts);
                     },
                     false});
    cases.push_back({"streams followed by a comment before endobj", [](ConformingParts& parts) {
                         PdfBuilder builder = parts.builder();
                         for (const auto& [number, object] : parts.objects) {
                             if (!object.data) continue;
                             builder.set_raw(number, fmt::format("{} 0 obj\n<<{} /Length {}>>\nstream\n", number,
                                                                 object.body, object.data->size()) +
                                                         *object.data + "\nendstream\n% after the data\nendobj\n");
                         }
                         return builder.build();
                     }});
    cases.push_back({"a cross-reference stream",
                     [](ConformingParts& parts) { return parts.builder().build_with_xref_stream(); }, false});
    cases.push_back({"comments and odd white space", [](ConformingParts& parts) {
                         for (auto& [number, object] : parts.objects) object.body = odd_spacing(object.body);
                         return parts.build();
                     }});
    return cases;
}

TEST(ConformingDocuments, UnusualSyntaxKeepsTheReportClean) {
    for (Conforming kind : test::kAllConforming) {
        for (const SyntaxCase& c : unusual_syntax_cases()) {
            if (!c.in_pdfa1 && kind == Conforming::PdfA1b) continue;
            SCOPED_TRACE(std::string(test::name_of(kind)) + ": " + c.name);
            ConformingParts parts = test::conforming_parts(kind);
            const ValidationReport report = validate(c.build(parts), kind);
            EXPECT_TRUE(report.checks_passed) << report_text(report);
            EXPECT_EQ(report.document ? report.document->page_count : 0, 1u);
        }
    }
}

// Objects with nothing between "obj" and "endobj" but white space or
// comments, as some producers write them: each reads as the null object, is
// no unreadable object and leaves the report clean, whether anything refers
// to it or not. A stray token in their place stays unreadable.
TEST(ConformingDocuments, EmptyObjectsReadAsNull) {
    constexpr std::uint32_t kEmpty = 30;
    struct Case {
        const char* name;
        const char* raw;                 // object 30 as written
        const char* reference;           // "": nothing refers to it
        std::uint32_t holder = kCatalog;  // the object whose text `reference` is added to
    };
    const Case cases[] = {
        {"unreferenced", "30 0 obj\nendobj\n", ""},
        {"unreferenced, with comments", "30 0 obj\n% placeholder\r\n\nendobj\n", ""},
        {"referenced from the catalog", "30 0 obj\nendobj\n", " /VRNPlaceholder 30 0 R"},
        {"referenced from the page tree", "30 0 obj\nendobj\n", " 30 0 R", kPages},
    };
    for (Conforming kind : test::kAllConforming) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(test::name_of(kind)) + ": " + c.name);
            ConformingParts parts = test::conforming_parts(kind);
            if (*c.reference != '\0') {
                if (c.holder == kPages) {
                    parts.edit(kPages, "/Kids [3 0 R", std::string("/Kids [3 0 R") + c.reference);
                } else {
                    parts.edit(kCatalog, "/Type /Catalog", std::string("/Type /Catalog") + c.reference);
                }
            }
            PdfBuilder builder = parts.builder();
            builder.set_raw(kEmpty, c.raw);
            const std::string file = builder.build();
            const ValidationReport report = validate(file, kind);
            EXPECT_TRUE(report.checks_passed) << report_text(report);
            EXPECT_EQ(report.document ? report.document->page_count : 0, 1u);
            auto loaded = pdf::Document::load(PdfBuilder::bytes(file), {});
            ASSERT_TRUE(loaded.has_value());
            ASSERT_NE(loaded->find({kEmpty, 0}), nullptr);
            EXPECT_TRUE(loaded->find({kEmpty, 0})->is_null());
            EXPECT_TRUE(loaded->unreadable_objects().empty());
        }
        // Not empty: a stray token between "obj" and "endobj".
        SCOPED_TRACE(std::string(test::name_of(kind)) + ": a stray token");
        ConformingParts parts = test::conforming_parts(kind);
        parts.edit(kCatalog, "/Type /Catalog", "/Type /Catalog /VRNPlaceholder 30 0 R");
        PdfBuilder builder = parts.builder();
        builder.set_raw(kEmpty, "30 0 obj\nplaceholder\nendobj\n");
        const std::string file = builder.build();
        expect_findings(validate(file, kind), {unreadable(kEmpty)});
    }
}

// Arrays nested hundreds to a million levels deep are read whole; the walks
// that reach them stop at their depth limit: the walk over the names of a
// page's resources (which reaches the font descriptor) and the walk of the
// structure tree. Elsewhere they leave the report clean.
TEST(ConformingDocuments, DeepArraysMeetOnlyTheLimitsOfTheWalksThatReachThem) {
    const std::vector<std::string> too_deep = {
        "RESOURCE-LIMIT-001 | reference chain exceeds the configured depth of 256 | - | Operational"};
    // The paragraph's marked-content identifier moved to the bottom of
    // nested arrays.
    const auto deep_kids = [](std::size_t depth) { return edited(kParagraph, "/K 0", "/K " + nested_arrays(depth)); };
    struct Case {
        const char* place;
        std::size_t depth;
        Damage build;
        bool walked;
    };
    const Case cases[] = {
        {"font descriptor", 300, nested_entry(kFontDescriptor, 300), true},
        {"font descriptor", 100000, nested_entry(kFontDescriptor, 100000), true},
        {"font descriptor", 1000000, nested_entry(kFontDescriptor, 1000000), true},
        {"structure element kids", 300, deep_kids(300), true},
        {"structure element kids", 1000000, deep_kids(1000000), true},
        {"output profile", 1000000, nested_entry(kOutputProfile, 1000000), false},
        {"catalog", 1000000, nested_entry(kCatalog, 1000000), false},
    };
    for (Conforming kind : {Conforming::PdfA2a, Conforming::PdfUa1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(fmt::format("{}: {} {} deep", test::name_of(kind), c.place, c.depth));
            ConformingParts parts = test::conforming_parts(kind);
            const ValidationReport report = validate(c.build(parts), kind);
            EXPECT_EQ(test::lines(report.failures), c.walked ? too_deep : std::vector<std::string>{});
        }
    }
}

// A chain of structure elements, each written directly as the single /K
// of the one before and the first as the /K of the structure tree root;
// the last is a paragraph with `innermost` entries.
std::string direct_chain(std::size_t elements, const std::string& innermost) {
    std::string chain;
    for (std::size_t i = 1; i < elements; ++i) chain += "<< /S /Div /K ";
    chain += "<< /S /P" + innermost + " >>";
    for (std::size_t i = 1; i < elements; ++i) chain += " >>";
    return chain;
}

// The /K of the structure tree root is at depth 0 and each element's /K one
// deeper; a kid deeper than the reference-depth limit ends the load, the
// marked-content identifier of the innermost element among them.
TEST(ConformingDocuments, DirectStructureChainsEndAtTheDepthLimit) {
    struct Case {
        std::size_t elements;
        const char* innermost;
        std::uint64_t limit;
        bool passes;
    };
    const Case cases[] = {
        {257, "", 256, true}, {258, "", 256, false}, {256, " /K 0", 256, true}, {257, " /K 0", 256, false},
        {101, "", 100, true}, {102, "", 100, false}, {100, " /K 0", 100, true}, {101, " /K 0", 100, false},
    };
    for (Conforming kind : {Conforming::PdfA2a, Conforming::PdfUa1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(fmt::format("{}: {} elements{}, limit {}", test::name_of(kind), c.elements, c.innermost,
                                     c.limit));
            ConformingParts parts = test::conforming_parts(kind);
            parts.edit(kStructTreeRoot, "/K [17 0 R]", "/K " + direct_chain(c.elements, c.innermost));
            SafetyLimits limits;
            limits.max_reference_depth = c.limit;
            const ValidationReport report = validate(parts.build(), kind, limits);
            if (c.passes) {
                // Every element written directly lacks the /P entry that
                // PDF/UA-1 asks for, so its rule counts the elements walked.
                std::vector<std::string> expected;
                if (kind == Conforming::PdfUa1) {
                    const std::vector<std::string> missing(
                        c.elements, "a structure element dictionary does not contain the /P parent entry");
                    expected.push_back(fmt::format("PDFUA1-STRUCT-ELEMENT-PARENT-001 | {} | - | Conformance",
                                                   fmt::join(missing, "; ")));
                }
                EXPECT_EQ(test::lines(report.failures), expected);
            } else {
                EXPECT_EQ(test::lines(report.failures),
                          std::vector<std::string>{fmt::format(
                              "RESOURCE-LIMIT-001 | reference chain exceeds the configured depth of {} | - | "
                              "Operational",
                              c.limit)});
            }
        }
    }
}

// --- Streams that content and fonts need and cannot read -------------------

// Objects added to a conforming document so that content reaches every kind
// of content stream: a form XObject and a tiling pattern that the page uses,
// and a Type 3 font, with one glyph procedure, that the page shows text in.
constexpr std::uint32_t kForm = 31;
constexpr std::uint32_t kPattern = 32;
constexpr std::uint32_t kType3Font = 33;
constexpr std::uint32_t kGlyph = 34;

// The page content of the document with those objects: the text in both
// fonts, then the image, the form and a rectangle filled with the pattern,
// then the text under the link; tagged, as three marked-content sequences.
std::string page_content_using_everything(bool tagged) {
    const std::string text = "BT /F1 12 Tf 72 720 Td [(A) 120 (B)] TJ ET\nBT /F2 12 Tf 72 700 Td (A) Tj ET\n";
    const std::string images = "q 100 0 0 100 72 560 cm /Im1 Do Q\nq 1 0 0 1 200 560 cm /Fm1 Do Q\n"
                               "/Pattern cs /P1 scn 300 560 20 20 re f\n";
    const std::string link = "BT /F1 12 Tf 72 520 Td (BA) Tj ET\n";
    if (!tagged) return text + images + link;
    return "/P <</MCID 0>> BDC\n" + text + "EMC\n/Figure <</MCID 1>> BDC\n" + images +
           "EMC\n/Link <</MCID 2>> BDC\n" + link + "EMC\n";
}

ConformingParts parts_using_everything(Conforming kind) {
    ConformingParts parts = test::conforming_parts(kind);
    parts.edit(kResources, "/Font << /F1 6 0 R >>", "/Font << /F1 6 0 R /F2 33 0 R >>");
    parts.edit(kResources, "/XObject << /Im1 10 0 R >>",
               "/XObject << /Im1 10 0 R /Fm1 31 0 R >> /Pattern << /P1 32 0 R >>");
    parts.objects.at(kContent).data = page_content_using_everything(test::is_tagged(kind));
    parts.objects.emplace(kForm, test::BuiltObject("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << >>",
                                                   "0 0 m 10 10 l S"));
    parts.objects.emplace(kPattern, test::BuiltObject("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
                                                      "/BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>",
                                                      "0 0 5 5 re f"));
    parts.objects.emplace(kType3Font, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 500] "
                                      "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 34 0 R >> "
                                      "/Encoding << /Type /Encoding /Differences [65 /a] >> /FirstChar 65 "
                                      "/LastChar 65 /Widths [500] /Resources << >> /ToUnicode 9 0 R >>");
    parts.objects.emplace(kGlyph, test::BuiltObject("", "500 0 0 0 500 500 d1 0 0 500 500 re f"));
    parts.objects.at(kLinkAppearance).data = "0 0 28 16 re S";
    return parts;
}

// Deflate data whose first three quarters end in a block of their own, so
// that the first half of the data ends before the last block.
std::string flate_in_two_blocks(const std::string& data) {
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) return {};
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const std::size_t first = data.size() * 3 / 4;
    stream.avail_in = static_cast<uInt>(first);
    int status = deflate(&stream, Z_FULL_FLUSH);
    stream.avail_in = static_cast<uInt>(data.size() - first);
    if (status == Z_OK) status = deflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return status == Z_STREAM_END ? out : std::string();
}

// The data that zlib data inflate to.
std::string inflated(const std::string& data) {
    std::string out(1 << 16, '\0');
    uLongf size = static_cast<uLongf>(out.size());
    const int status = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                                  reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()));
    EXPECT_EQ(status, Z_OK);
    out.resize(status == Z_OK ? size : 0);
    return out;
}

// The stream `number` compressed, and then its compressed data changed.
Damage compressed_then(std::uint32_t number, std::function<void(std::string&)> change) {
    return [=](ConformingParts& parts) {
        test::BuiltObject& object = parts.objects.at(number);
        if (object.body.find("/FlateDecode") == std::string::npos) object.body += " /Filter /FlateDecode";
        std::string data = flate_in_two_blocks(*object.data);
        EXPECT_FALSE(data.empty());
        change(data);
        object.data = std::move(data);
        return parts.build();
    };
}

// The compressed data cut in half, replaced by bytes that are no deflate
// data, or with four bytes inverted in their middle.
Damage flate_cut_in_half(std::uint32_t number) {
    return compressed_then(number, [](std::string& data) { data.resize(data.size() / 2); });
}
Damage flate_garbage(std::uint32_t number) {
    return compressed_then(number, [](std::string& data) {
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(0x5A ^ (i * 37));
    });
}
Damage flate_inverted(std::uint32_t number) {
    return compressed_then(number, [](std::string& data) {
        for (std::size_t i = data.size() / 2 - 2; i < data.size() / 2 + 2; ++i) data[i] = static_cast<char>(~data[i]);
    });
}

// The stream's decoded content with `text` appended.
Damage content_appended(std::uint32_t number, std::string text) {
    return [=](ConformingParts& parts) {
        *parts.objects.at(number).data += text;
        return parts.build();
    };
}

Finding unreadable_because(std::uint32_t number, std::string reason) {
    Finding finding = unreadable(number);
    finding.message += reason;
    return finding;
}

std::vector<DamageCase> unreadable_stream_cases() {
    const std::string undecodable = "its FlateDecode data cannot be decoded: ";
    std::vector<DamageCase> cases;
    // The page content, the form, the pattern, the glyph procedure and the
    // link's appearance: undecodable three ways, and decoded content that
    // cannot be read.
    const std::pair<const char*, std::uint32_t> streams[] = {
        {"content", kContent}, {"form", kForm}, {"pattern", kPattern}, {"glyph", kGlyph},
        {"appearance", kLinkAppearance}};
    for (const auto& [name, number] : streams) {
        const std::string prefix = name;
        cases.push_back({prefix + "-flate-cut-in-half", flate_cut_in_half(number),
                         {unreadable_because(number, undecodable + "truncated FlateDecode data")}});
        cases.push_back({prefix + "-flate-garbage", flate_garbage(number),
                         {unreadable_because(number, undecodable + "corrupt FlateDecode data")}});
        // The checksum that would tell is not checked: the data decode,
        // to bytes that are not content.
        cases.push_back({prefix + "-flate-inverted", flate_inverted(number), {unreadable(number)}});
        cases.push_back({prefix + "-cut-in-string", content_appended(number, " BT (cut"),
                         {unreadable_because(number, "its content is cut inside a string begun at byte ")}});
        cases.push_back({prefix + "-cut-in-hex-string", content_appended(number, " <0041"),
                         {unreadable_because(number, "its content is cut inside a hexadecimal string begun at ")}});
        cases.push_back({prefix + "-cut-in-string-in-array", content_appended(number, " [(A) 120 (B"),
                         {unreadable_because(number, "its content is cut inside a string begun at byte ")}});
        cases.push_back({prefix + "-cut-in-array", content_appended(number, " [(A) 120"),
                         {unreadable_because(number, "its content is cut inside an array begun at byte ")}});
        cases.push_back({prefix + "-cut-in-dictionary", content_appended(number, " /Span << /ActualText (A)"),
                         {unreadable_because(number, "its content is cut inside a dictionary begun at byte ")}});
        cases.push_back({prefix + "-cut-in-inline-image",
                         content_appended(number, " BI /W 1 /H 1 /CS /G /BPC 8 ID \x7F"),
                         {unreadable_because(number, "its content is cut inside an inline image begun at byte ")}});
        cases.push_back({prefix + "-stray-bracket", content_appended(number, " 1 2 ] "),
                         {unreadable_because(number, "its content has a ] with no array to close at byte ")}});
        cases.push_back({prefix + "-stray-dictionary-end", content_appended(number, " >> "),
                         {unreadable_because(number, "its content has a >> with no dictionary to close at byte ")}});
        cases.push_back({prefix + "-stray-parenthesis", content_appended(number, " ) "),
                         {unreadable_because(number, "its content has a stray ) at byte ")}});
    }
    // The font's ToUnicode map: undecodable under every profile.
    cases.push_back({"tounicode-flate-cut-in-half", flate_cut_in_half(kToUnicode),
                     {unreadable_because(kToUnicode, undecodable + "truncated FlateDecode data")}});
    cases.push_back({"tounicode-flate-garbage", flate_garbage(kToUnicode),
                     {unreadable_because(kToUnicode, undecodable + "corrupt FlateDecode data")}});
    cases.push_back({"tounicode-flate-invalid-block",
                     [](ConformingParts& parts) {
                         test::BuiltObject& object = parts.objects.at(kToUnicode);
                         object.data = test::flate_then_invalid_block(inflated(*object.data));
                         return parts.build();
                     },
                     {unreadable_because(kToUnicode, undecodable + "corrupt FlateDecode data")}});
    return cases;
}

TEST(ConformingDocuments, EachDocumentUsingEveryKindOfContentPassesItsProfile) {
    for (Conforming kind : test::kAllConforming) {
        SCOPED_TRACE(test::name_of(kind));
        ConformingParts parts = parts_using_everything(kind);
        const ValidationReport report = validate(parts.build(), kind);
        EXPECT_TRUE(report.checks_passed) << report_text(report);
    }
}

TEST(ConformingDocuments, EachStreamThatCannotBeReadIsReported) {
    for (Conforming kind : test::kAllConforming) {
        for (const DamageCase& c : unreadable_stream_cases()) {
            SCOPED_TRACE(std::string(test::name_of(kind)) + " " + c.name);
            ConformingParts parts = parts_using_everything(kind);
            const std::string file = c.damage(parts);
            const ValidationReport report = validate(file, kind);
            expect_findings(report, c.findings);
            // One failure of the rule, naming the one stream.
            const std::string rule = test::written_for(
                kind == Conforming::PdfUa1 ? "PDFUA1-OBJECT-UNREADABLE-001" : kUnreadable, report.profile);
            EXPECT_EQ(std::count_if(report.failures.begin(), report.failures.end(),
                                    [&](const ValidationFailure& f) { return f.rule_id == rule; }),
                      1);
            if (kind == Conforming::PdfA2a) write_seed(c, kind, file);
        }
    }
}

// Legal ways of writing the page content over a /Contents array: ISO 32000
// lets the division between its streams fall between any two tokens. Each
// piece ends after the next of `after` (after every line break with
// "\n*"); a mark the content does not hold leaves the rest in one piece.
Damage contents_array(std::vector<std::string_view> after) {
    return [=](ConformingParts& parts) {
        const std::string content = page_content_using_everything(test::is_tagged(parts.kind));
        std::vector<std::string> pieces;
        std::size_t from = 0;
        for (std::size_t k = 0; k < after.size();) {
            const bool every_line = after[k] == "\n*";
            const std::size_t at = content.find(every_line ? std::string_view("\n") : after[k], from);
            if (at == std::string::npos || at + 1 >= content.size()) break;
            const std::size_t end = at + (every_line ? 1 : after[k].size());
            pieces.push_back(content.substr(from, end - from));
            from = end;
            if (!every_line) ++k;
        }
        pieces.push_back(content.substr(from));
        std::string array = "/Contents [";
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const std::uint32_t number = i == 0 ? kContent : 40 + static_cast<std::uint32_t>(i);
            parts.objects.insert_or_assign(number, test::BuiltObject("/Filter /FlateDecode", test::flate(pieces[i])));
            array += std::to_string(number) + " 0 R ";
        }
        parts.edit(kPage, "/Contents 4 0 R", array + "]");
        return parts.build();
    };
}

TEST(ConformingDocuments, ContentSplitBetweenTokensOverAContentsArrayStaysClean) {
    const std::vector<std::pair<std::string, Damage>> cases = {
        {"between operations", contents_array({"TJ ET\n", "Do Q\n"})},
        {"inside a text object", contents_array({"72 720 Td", "Tj", "Tf"})},
        {"inside an array operand", contents_array({"[(A) 120", "(B)"})},
        {"inside a property list", contents_array({"/Figure <<", "/MCID 1"})},
        {"every line its own stream", contents_array({"\n*"})},
    };
    for (Conforming kind : test::kAllConforming) {
        for (const auto& [name, build] : cases) {
            SCOPED_TRACE(std::string(test::name_of(kind)) + ": " + name);
            ConformingParts parts = parts_using_everything(kind);
            const ValidationReport report = validate(build(parts), kind);
            EXPECT_TRUE(report.checks_passed) << report_text(report);
        }
    }
}

// Content that is cut between the streams of a /Contents array.
TEST(ConformingDocuments, ContentCutBetweenTheStreamsOfAContentsArrayIsReported) {
    struct Case {
        std::string name;
        std::vector<std::string> pieces;
        std::vector<Finding> findings;
    };
    // Two streams listed: the failure names neither.
    const auto among_others = [](Finding finding) {
        finding.object.reset();
        return finding;
    };
    const std::vector<Case> cases = {
        // A string may not run on into the next stream.
        {"a string", {"BT /F1 12 Tf 72 720 Td (A", "B) Tj ET"},
         {among_others(unreadable_because(kContent, "its content is cut inside a string begun at byte 23")),
          among_others(unreadable_because(41, "its content has a stray ) at byte 1"))}},
        // An array that the next stream leaves open, and one that the
        // next stream closes as a dictionary.
        {"an array left open", {"BT /F1 12 Tf 72 720 Td [(A) 120", "BT (B) Tj ET"},
         {unreadable_because(kContent, "its content is cut inside an array begun at byte 23")}},
        {"an array closed as a dictionary", {"BT /F1 12 Tf 72 720 Td [(A) 120", "(B) >> TJ ET"},
         {among_others(unreadable_because(kContent, "its content is cut inside an array begun at byte 23")),
          among_others(unreadable_because(41, "its content has a >> with no dictionary to close at byte 4"))}},
        // The last stream ends inside an array.
        {"the last stream", {"BT /F1 12 Tf 72 720 Td", "[(A) 120 (B)"},
         {unreadable_because(41, "its content is cut inside an array begun at byte 0")}},
    };
    for (Conforming kind : {Conforming::PdfA1b, Conforming::PdfUa1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(test::name_of(kind)) + ": " + c.name);
            ConformingParts parts = test::conforming_parts(kind);
            std::string array = "/Contents [";
            for (std::size_t i = 0; i < c.pieces.size(); ++i) {
                const std::uint32_t number = i == 0 ? kContent : 40 + static_cast<std::uint32_t>(i);
                parts.objects.insert_or_assign(number, test::BuiltObject("", c.pieces[i]));
                array += std::to_string(number) + " 0 R ";
            }
            parts.edit(kPage, "/Contents 4 0 R", array + "]");
            expect_findings(validate(parts.build(), kind), c.findings);
        }
    }
}

}  // namespace
}  // namespace vornel::validation
