// Damaged copies of a small conforming document, end to end under every
// profile: an object the parser cannot read is reported, never silently
// absent; legal but unusual syntax (values nested hundreds of thousands of
// levels deep, object and cross-reference streams, comments, odd white
// space) keeps the report clean; and values nested a million levels deep
// are read, walked and freed without recursion.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/icc_profile.hpp"
#include "support/pdf_builder.hpp"
#include "support/report_lines.hpp"
#include "support/xmp_packet.hpp"
#include "validation/entry_points.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

using enum ValidationProfile;
using test::PdfBuilder;
using test::PdfUpdate;
using namespace std::string_literals;

// These are the nine profiles every whole-document test runs through; tests that need fewer list
// their own.
constexpr ValidationProfile kProfiles[] = {PdfA1b, PdfA1a, PdfA2b, PdfA2a, PdfA2u, PdfA3b, PdfA3a, PdfA3u, PdfUa1};

// Builds the XMP metadata packet that identifies `profile` and carries a title, so the document's
// metadata matches the profile it is checked under.
std::string packet(ValidationProfile profile) {
    std::string identification;
    // PDF/UA-1 identifies itself by its pdfuaid part alone, with no conformance level.
    if (profile == PdfUa1) {
        identification = "<pdfuaid:part>1</pdfuaid:part>";
    } else {
        // For "PDF/A-2b" the character at index 6 is the part, "2", and index 7 is the level, "b",
        // which is written upper-case as "B".
        const std::string_view name = display_name(profile);  // "PDF/A-2b"
        identification = fmt::format("<pdfaid:part>{}</pdfaid:part><pdfaid:conformance>{}</pdfaid:conformance>",
                                     name.substr(6, 1), static_cast<char>(std::toupper(name[7])));
    }
    // The packet declares the pdfaid, pdfuaid and dc namespaces whichever identification it
    // carries.
    return test::xmp_packet(test::xmp_description(
        identification + "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Damaged copies</rdf:li></rdf:Alt></dc:title>",
        test::kDeclarePdfaid + test::kDeclarePdfuaid + test::kDeclareDc));
}

// A one-page tagged document that breaks no rule of `profile`: catalog 1,
// page tree 2, page 3, metadata 4, structure tree root 5; further objects
// from 6 on.
struct Document {
    // The default page has no /Contents; tests that need content add the key and the stream it
    // names.
    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> >>";
    // These are written as they stand inside the catalog dictionary, after its fixed entries, so
    // extra keys can be added without replacing object 1.
    std::string catalog_entries;
    // The /K of the structure tree root.
    std::string structure = "<< /S /Document /P 5 0 R >>";
    // Objects 6, 7, ...: a body beginning "stream" and a line feed is a
    // stream holding the rest.
    std::vector<std::string> extra;

    // Returns the builder rather than the file, so callers can set, replace or add objects, or
    // build with object streams, before building.
    PdfBuilder builder(ValidationProfile profile) const {
        PdfBuilder b;
        // Part 1 profiles get a version 1.4 header and the others get 1.7; the second header line
        // is a binary-marker comment.
        b.header(profile == PdfA1b || profile == PdfA1a ? "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"
                                                        : "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
        // The catalog already carries what a tagged document needs: metadata, a structure tree
        // root, MarkInfo, a language and DisplayDocTitle.
        b.set(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /StructTreeRoot 5 0 R /MarkInfo << /Marked true >> "
                 "/Lang (en-GB) /ViewerPreferences << /DisplayDocTitle true >> " +
                     catalog_entries + " >>");
        b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.set(3, page);
        // The metadata stream's packet is built for the same profile as the header.
        b.set_stream(4, " /Type /Metadata /Subtype /XML", packet(profile));
        b.set(5, "<< /Type /StructTreeRoot /K " + structure + " >>");
        // Extras take the numbers 6, 7, ... in order. For a stream extra, the seven characters of
        // "stream\n" are dropped and the rest becomes the stream's data.
        for (const std::string& body : extra) {
            if (body.starts_with("stream\n")) {
                b.add_stream("", body.substr(7));
            } else {
                b.add(body);
            }
        }
        b.trailer("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
        return b;
    }
    std::string file(ValidationProfile profile) const { return builder(profile).build(); }
};

// Shorthand for a default document with extra catalog keys, such as an output intent.
Document with_catalog_entries(std::string entries) {
    Document document;
    document.catalog_entries = std::move(entries);
    return document;
}

// Default SafetyLimits apply unless the caller passes others.
ValidationReport validate(const std::string& file, ValidationProfile profile, const SafetyLimits& limits = {}) {
    return validate_bytes_with_profile(PdfBuilder::bytes(file), profile, limits);
}

// PDF/UA-1 has its own unreadable-object rule; each PDF/A profile reports the PDF/A-1b rule under
// the id that written_for gives it.
std::string unreadable_rule(ValidationProfile profile) {
    return profile == PdfUa1 ? "PDFUA1-OBJECT-UNREADABLE-001"
                             : test::written_for("PDFA1B-OBJECT-UNREADABLE-001", profile);
}

// The failure lines of the unreadable-object rule.
std::vector<std::string> unreadable_lines(const ValidationReport& report, ValidationProfile profile) {
    std::vector<std::string> out;
    // Only failures of that one rule are kept, each formatted as a report line, so other failures
    // in a damaged file do not affect the comparison.
    for (const ValidationFailure& f : report.failures)
        if (f.rule_id == unreadable_rule(profile)) out.push_back(test::line(f));
    return out;
}

// The undamaged document is the baseline: each damage below changes this otherwise passing file in
// one place.
TEST(DamagedFiles, TheDocumentIsCleanUnderEveryProfile) {
    for (ValidationProfile profile : kProfiles) {
        SCOPED_TRACE(std::string(display_name(profile)));
        const ValidationReport report = validate(Document{}.file(profile), profile);
        // Comparing with an empty vector prints every unexpected line when the check fails.
        EXPECT_EQ(test::lines(report.failures), std::vector<std::string>{});
        // The total is compared with check_total, whose optional result is dereferenced, so each
        // profile must have a known total.
        EXPECT_EQ(report.total, *check_total(profile));
    }
}

// One damage to the page object (3) of the document, and the reason the
// parser gives for it.
struct Damage {
    // Passed to SCOPED_TRACE so that a failing check names the damage.
    const char* name;
    // Makes the damaged file from the document's builder.
    std::string (*make)(PdfBuilder& builder);
    // The reason, with "{}" for where the damage stands (found by `needle`
    // from the page object's offset, or the page object's offset itself
    // when empty).
    std::string reason;
    // The needle "@2" stands for the offset of object 2 itself instead of a search.
    std::string needle;
};

// Replaces the page object and builds the whole file, cross-reference table included.
std::string with_page(PdfBuilder& builder, const std::string& page) {
    builder.set(3, page);
    return builder.build();
}

// Replaces the cross-reference entry of object `number` with one whose
// offset is `offset`.
std::string with_entry_offset(PdfBuilder& builder, std::uint32_t number, std::uint64_t offset) {
    // The file is built first so that the table holds the real offset of object `number`.
    std::string file = builder.build();
    // Entries take the ten-digit zero-padded form, so offset 1234 is "0000001234 00000 n";
    // 9999999999 just fills the ten digits.
    const std::string entry = fmt::format("{:010} 00000 n", builder.offset_of(number));
    file.replace(file.find(entry), entry.size(), fmt::format("{:010} 00000 n", offset));
    return file;
}

const std::vector<Damage>& damages() {
    // The table is built on the first call and shared by every later call.
    static const std::vector<Damage> table = {
        {"stray closing parenthesis",
         [](PdfBuilder& b) {
             // The ")" needle finds the stray parenthesis, the first one after the page object's
             // offset.
             return with_page(b, "<< /Type /Page /Parent 2 0 R ) /MediaBox [0 0 612 792] /Resources << >> >>");
         },
         "syntax error at byte {}", ")"},
        {"unclosed array",
         [](PdfBuilder& b) { return with_page(b, "<< /Type /Page /Parent 2 0 R /Resources << >> /MediaBox [0 0 612 792 >>"); },
         "unbalanced brackets at byte {}", ">>\nendobj"},
        {"dictionary cut before its end",
         [](PdfBuilder& b) { return with_page(b, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >>"); },
         "value cut short at byte {}", "endobj"},
        {"real beyond any range",
         [](PdfBuilder& b) {
             // 1e400 lies beyond the range of a double, so the number cannot be held.
             return with_page(b, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 1e400] /Resources << >> >>");
         },
         "syntax error at byte {}", "1e400"},
        {"reference number above 32 bits",
         [](PdfBuilder& b) {
             // 4294967298 is 2^32 + 2, above any 32-bit object number.
             return with_page(b, "<< /Type /Page /Parent 4294967298 0 R /MediaBox [0 0 612 792] /Resources << >> >>");
         },
         "number out of range at byte {}", "4294967298"},
        {"NUL byte inside a name",
         [](PdfBuilder& b) {
             // The s suffix keeps the embedded NUL, where a plain literal would end. The reason
             // points at the byte after the NUL, where "ge /Parent" begins.
             return with_page(b, "<< /Type /Pa\0ge /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> >>"s);
         },
         "syntax error at byte {}", "ge /Parent"},
        {"a stray token in place of the value",
         [](PdfBuilder& b) { return with_page(b, "placeholder"); }, "syntax error at byte {}", "placeholder"},
        {"a stream whose endobj is damaged",
         [](PdfBuilder& b) { return with_page(b, "<< /Type /Page /Length 3 >>\nstream\nq Q\nendstream\nendob\xD2"); },
         "no endobj after the value at byte {}", "endob\xD2"},
        {"entry offset past the end of the file",
         [](PdfBuilder& b) { return with_entry_offset(b, 3, 9999999999); }, "offset 9999999999 lies outside the file",
         ""},
        {"entry offset at another object's header",
         [](PdfBuilder& b) {
             // offset_of(2) is read after a build, the same order that with_entry_offset keeps for
             // object 3.
             b.build();
             // Pointing the page's entry at object 2's header makes the parser find object 2 0
             // where it expects object 3.
             return with_entry_offset(b, 3, b.offset_of(2));
         },
         "offset {} holds object 2 0", "@2"},
        {"member missing from its object stream",
         [](PdfBuilder& b) {
             // The object stream (6) lists the page tree and the page; its
             // header is made to name the page 9, a number no entry lists.
             std::string file = b.build_with_object_stream({2, 3});
             // "stream\n" is seven characters and "2 0 " four more, so index 11 is the '3' that
             // names the page in the object stream's header; it becomes '9'.
             file[file.find("stream\n2 0 3 ") + 11] = '9';
             return file;
         },
         "object stream 6 does not hold it", ""},
    };
    return table;
}

// Every damage is applied to a fresh builder for every profile, so damages never combine.
TEST(DamagedFiles, AnUnreadableObjectIsReportedUnderEveryProfile) {
    for (const Damage& damage : damages()) {
        SCOPED_TRACE(damage.name);
        for (ValidationProfile profile : kProfiles) {
            SCOPED_TRACE(std::string(display_name(profile)));
            PdfBuilder builder = Document{}.builder(profile);
            const std::string file = damage.make(builder);
            std::string where;
            // Positions are searched from the page object's offset, so a match in objects 1 and 2
            // is not taken. "@2" uses object 2's offset instead. An empty needle leaves `where`
            // empty, and the reasons that go with it carry no "{}".
            if (damage.needle == "@2") {
                where = std::to_string(builder.offset_of(2));
            } else if (!damage.needle.empty()) {
                where = std::to_string(file.find(damage.needle, builder.offset_of(3)));
            }
            // fmt::runtime is needed because the format string is only known at run time.
            const std::string reason = fmt::format(fmt::runtime(damage.reason), where);
            const ValidationReport report = validate(file, profile);
            // An unreadable object must also fail the checks as a whole, not only add a line.
            EXPECT_FALSE(report.checks_passed);
            // Exactly one line is expected, naming object 3 0 and giving the parser's reason with
            // its byte position.
            EXPECT_EQ(unreadable_lines(report, profile),
                      std::vector<std::string>{unreadable_rule(profile) + " | object 3 0 cannot be read: " + reason +
                                               " | 3 0 | Conformance"});
        }
    }
}

// nested_arrays(3) gives "[[[1]]]"; the value is built as text, with no recursion.
std::string nested_arrays(std::size_t depth, std::string_view inner = "1") {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// nested_dictionaries(2) gives "<</D <</D 1>>>>", one /D entry per level.
std::string nested_dictionaries(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "<</D ";
    text += "1";
    for (std::size_t i = 0; i < depth; ++i) text += ">>";
    return text;
}

TEST(DamagedFiles, LegalButUnusualSyntaxKeepsTheReportClean) {
    struct Variant {
        const char* name;
        Document document;
        bool object_streams = false;  // object streams and a cross-reference stream (not PDF/A-1)
    };
    // Arrays 300 deep sit in the catalog and dictionaries 300 deep sit on the page.
    Document deep_300;
    deep_300.catalog_entries = "/Deep " + nested_arrays(300);
    deep_300.page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Deep " +
                    nested_dictionaries(300) + " >>";
    Document deep_100000;
    deep_100000.catalog_entries = "/Deep " + nested_arrays(100000);
    // Object 6 is a bare dictionary nested 100000 deep that nothing refers to.
    deep_100000.extra = {nested_dictionaries(100000)};
    Document odd_white_space;
    // The literal is split after "\x00" because a hex escape takes every hex digit that follows
    // and would swallow the "0" of "0 R". The s suffix keeps the NUL, which PDF treats as white
    // space.
    odd_white_space.page =
        "<<%a comment in a dictionary\r/Type\f/Page\t/Parent 2\x00" "0 R/MediaBox[0\r\n0 612%comment\n792]"
        "/Resources<<>>>>"s;
    odd_white_space.structure = "<</S/Document%comment\n/P\t5 0 R>>";
    // Object 6 mixes a comment, a literal string, a hex string, a name and empty containers inside
    // one array.
    odd_white_space.extra = {"[1%c\n2 (a)<41>/N[]<<>>]"};
    const std::vector<Variant> variants = {
        {"nested 300 levels deep", deep_300},
        {"nested 100000 levels deep", deep_100000},
        {"comments and odd white space", odd_white_space},
        {"object streams", Document{}, true},
        {"object streams holding deep values", deep_300, true},
    };
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        for (ValidationProfile profile : kProfiles) {
            // Object-stream variants are skipped under part 1 profiles.
            if (variant.object_streams && is_part_1(profile)) continue;
            SCOPED_TRACE(std::string(display_name(profile)));
            PdfBuilder builder = variant.document.builder(profile);
            // Every object except 4, the metadata stream, is packed, because streams stay outside
            // object streams.
            std::vector<std::uint32_t> packed = {1, 2, 3, 5};
            for (std::uint32_t number = 6; number < 6 + variant.document.extra.size(); ++number)
                packed.push_back(number);
            const std::string file = variant.object_streams ? builder.build_with_object_stream(packed, false, true)
                                                            : builder.build();
            EXPECT_EQ(test::lines(validate(file, profile).failures), std::vector<std::string>{});
        }
    }
}

constexpr const char* kTrailer =
    "/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]";

TEST(DamagedFiles, SeveralUnreadableObjectsGiveOneFailureWithoutAnObject) {
    Document document;
    // Object 6 is a string with no closing parenthesis and object 7 is an array with no closing
    // bracket.
    document.extra = {"(cut short", "[1 2"};  // objects 6 and 7
    for (ValidationProfile profile : kProfiles) {
        SCOPED_TRACE(std::string(display_name(profile)));
        PdfBuilder builder = document.builder(profile);
        const std::string file = builder.build();
        // The string's reason points at its opening parenthesis and the array's at the endobj it
        // runs into, each searched from its own object's offset.
        const std::size_t string_start = file.find("(cut short", builder.offset_of(6));
        const std::size_t endobj = file.find("endobj", builder.offset_of(7));
        // Both reasons are joined with "; " in one line whose object column is "-", rather than
        // given as two lines.
        EXPECT_EQ(unreadable_lines(validate(file, profile), profile),
                  std::vector<std::string>{fmt::format(
                      "{} | object 6 0 cannot be read: value cut short at byte {}; object 7 0 cannot be read: value "
                      "cut short at byte {} | - | Conformance",
                      unreadable_rule(profile), string_start, endobj)});
    }
}

TEST(DamagedFiles, ObjectsALaterRevisionReplacesOrFreesAreNotReported) {
    Document document;
    document.extra = {"(cut short", "[1 2"};  // objects 6 and 7
    for (ValidationProfile profile : kProfiles) {
        SCOPED_TRACE(std::string(display_name(profile)));
        PdfBuilder builder = document.builder(profile);
        const std::string base = builder.build();
        // The first revision must show the one combined line before the update is checked.
        ASSERT_EQ(unreadable_lines(validate(base, profile), profile).size(), 1u);
        // The update starts from the first revision's cross-reference offset.
        PdfUpdate update(base, builder.xref_offset());
        // Object 6 is replaced by a whole string and object 7 is freed, so neither damaged copy is
        // current.
        update.set(6, "(whole)").remove(7).trailer(kTrailer);
        // Once both objects are replaced or freed, the report must hold no failure of any kind.
        EXPECT_EQ(test::lines(validate(update.build(8), profile).failures), std::vector<std::string>{});
    }
}

TEST(DamagedFiles, TheRepairedReadingDecides) {
    // A hexadecimal string with a byte that is no hexadecimal digit: the
    // repaired copy, which the parser reads, holds a digit in its place, so
    // the object is read; the raw-syntax rule reports the string.
    Document document;
    // G is not a hexadecimal digit; object 6 has no other fault.
    document.extra = {"<< /Note <41G2> >>"};
    const std::string file = document.file(PdfA2b);
    // Only the raw-syntax rule appears, with no unreadable-object line for object 6.
    EXPECT_EQ(test::lines(validate(file, PdfA2b).failures),
              std::vector<std::string>{"PDFA2B-HEX-STRING-CHARACTERS-001 | a hexadecimal string contains a "
                                       "non-hexadecimal character | - | Conformance"});
}

// A chain of `elements` structure elements, each written directly as the
// single /K of the one before.
std::string structure_chain(std::size_t elements) {
    // structure_chain(3) gives "<< /S /P /P 5 0 R /K << /S /P /P 5 0 R /K << /S /P /P 5 0 R >> >>
    // >>": elements - 1 openings, then the innermost element, then the closings.
    std::string chain;
    for (std::size_t i = 1; i < elements; ++i) chain += "<< /S /P /P 5 0 R /K ";
    chain += "<< /S /P /P 5 0 R >>";
    for (std::size_t i = 1; i < elements; ++i) chain += " >>";
    return chain;
}

TEST(DamagedFiles, ADirectStructureChainReadFromAFileMeetsTheDepthLimit) {
    for (ValidationProfile profile : kProfiles) {
        SCOPED_TRACE(std::string(display_name(profile)));
        Document passing;
        // 257 elements stay within the depth limit of 256, while 258 elements produce the limit
        // report as the only failure.
        passing.structure = structure_chain(257);
        EXPECT_EQ(test::lines(validate(passing.file(profile), profile).failures), std::vector<std::string>{});
        Document failing;
        failing.structure = structure_chain(258);
        EXPECT_EQ(test::lines(validate(failing.file(profile), profile).failures),
                  std::vector<std::string>{"RESOURCE-LIMIT-001 | reference chain exceeds the configured depth of 256 | "
                                           "- | Operational"});
    }
}

// An output intent whose destination profile is object 6.
constexpr const char* kOutputIntent =
    "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) "
    "/DestOutputProfile 6 0 R >>]";

TEST(DamagedFiles, DeepValuesInAProfileDictionaryKeepTheOutputIntent) {
    // At both depths the output intent must stay usable, so the report stays clean under PDF/A-1b
    // and PDF/A-2b.
    for (std::size_t depth : {std::size_t{300}, std::size_t{100000}}) {
        SCOPED_TRACE(depth);
        for (ValidationProfile profile : {PdfA1b, PdfA2b}) {
            PdfBuilder builder = with_catalog_entries(kOutputIntent).builder(profile);
            // Object 6 is the destination profile named by kOutputIntent, with /N 3 for its three
            // components and a deep array beside them.
            builder.set_stream(6, " /N 3 /Deep " + nested_arrays(depth), test::icc_profile_bytes("mntr", "RGB ", 2, 1));
            EXPECT_EQ(test::lines(validate(builder.build(), profile).failures), std::vector<std::string>{});
        }
    }
}

// The failures of a report that say the document was not inspected whole:
// unreadable objects and the one-failure reports.
std::vector<std::string> unreadable_or_stopped(const ValidationReport& report) {
    std::vector<std::string> out;
    for (const ValidationFailure& f : report.failures) {
        // Operational and Parser failures mean the inspection ended early, so they are gathered
        // together with unreadable objects.
        const bool stopped = f.category == FailureCategory::Operational || f.category == FailureCategory::Parser;
        // Unreadable rules are matched by the text "OBJECT-UNREADABLE" in the id, which covers
        // both the PDF/A and the PDF/UA rule.
        if (stopped || f.rule_id.find("OBJECT-UNREADABLE") != std::string::npos) out.push_back(test::line(f));
    }
    return out;
}

// This is the single failure of a run stopped by the default depth limit of 256.
const std::string kDepthLimit = "RESOURCE-LIMIT-001 | reference chain exceeds the configured depth of 256 | - | Operational";

// Values nested a million levels deep where the inspectors read them: in a
// font and its descriptor, a colour profile's dictionary, the catalog, and a
// structure chain. Each is read, walked and freed without recursion; the
// depth limits that walks have decide the outcome.
TEST(DamagedFiles, AMillionLevelsDeep) {
    // The deep array is made once, two million brackets around one digit, and shared by every file
    // below.
    const std::size_t depth = 1000000;
    const std::string deep = nested_arrays(depth);
    // The Widths and Differences arrays are nested a million levels deep; the descriptor is object
    // 8.
    const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /Deep /FirstChar 65 /LastChar 65 /Widths " +
                             deep + " /Encoding << /Differences " + deep + " >> /FontDescriptor 8 0 R >>";
    // FontBBox and an extra key are deep as well.
    const std::string descriptor = "<< /Type /FontDescriptor /FontName /Deep /Flags 32 /FontBBox " + deep +
                                   " /ItalicAngle 0 /Ascent 1 /Descent 0 /CapHeight 1 /StemV 1 /Deep " + deep + " >>";
    // The font shown by an annotation's appearance: the font inspector reads
    // it whole.
    Document appearance;
    appearance.page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Annots [<< /Type /Annot "
                      "/Subtype /Square /Rect [0 0 10 10] /F 4 /AP << /N 6 0 R >> >>] >>";
    // This file is built for PdfA2b but validated under all three profiles below, which is why
    // only unreadable and stopped failures are checked.
    PdfBuilder appearance_builder = appearance.builder(PdfA2b);
    // Object 6 is the form XObject used as the annotation's normal appearance; its resources name
    // the font, object 7, as F1.
    appearance_builder.set_stream(6, " /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /F1 7 0 R "
                                     ">> >>",
                                  "BT /F1 12 Tf (A) Tj ET");
    appearance_builder.set(7, font);
    appearance_builder.set(8, descriptor);
    // A structure element outside the tree, with ActualText over the
    // marked content of its deep /K.
    appearance_builder.set(9, "<< /Type /StructElem /S /Span /P 5 0 R /ActualText (a) /Pg 3 0 R /K " + deep + " >>");
    // The same font in the page's resources: the name-encoding walk over
    // the resources meets the depth limit.
    Document resources;
    // Here the page's own resources name the font, and object 6 is the content stream that shows
    // it.
    resources.page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << /Font << /F1 "
                     "7 0 R >> >> >>";
    PdfBuilder resources_builder = resources.builder(PdfA2b);
    resources_builder.set_stream(6, "", "BT /F1 12 Tf (A) Tj ET");
    resources_builder.set(7, font);
    resources_builder.set(8, descriptor);

    // The ICC file is rebuilt for each profile because its header and metadata depend on the
    // profile.
    auto icc_file = [&](ValidationProfile profile) {
        PdfBuilder builder = with_catalog_entries(kOutputIntent).builder(profile);
        // Both /Range and an extra key are deep beside the profile's /N 3.
        builder.set_stream(6, " /N 3 /Range " + deep + " /Deep " + deep, test::icc_profile_bytes("mntr", "RGB ", 2, 1));
        return builder.build();
    };

    Document catalog;
    catalog.catalog_entries = "/Deep " + deep + " /AF " + deep;
    Document chain;
    // A million elements are written directly inside each other, far beyond the depth limit.
    chain.structure = structure_chain(depth);

    // One profile from PDF/A-1, one from PDF/A-2, and PDF/UA-1.
    for (ValidationProfile profile : {PdfA1b, PdfA2a, PdfUa1}) {
        SCOPED_TRACE(std::string(display_name(profile)));
        // The appearance file may fail other rules, but no object may be unreadable and the run
        // must not stop.
        EXPECT_EQ(unreadable_or_stopped(validate(appearance_builder.build(), profile)), std::vector<std::string>{});
        // Reading the font through the page's resources stops at the depth limit, and that is the
        // only failure.
        EXPECT_EQ(test::lines(validate(resources_builder.build(), profile).failures), std::vector<std::string>{kDepthLimit});
        const ValidationReport icc = validate(icc_file(profile), profile);
        // Under PDF/UA-1 only unreadable and stopped failures are checked; under the PDF/A
        // profiles the ICC file must be clean.
        if (profile == PdfUa1) {
            EXPECT_EQ(unreadable_or_stopped(icc), std::vector<std::string>{});
        } else {
            EXPECT_EQ(test::lines(icc.failures), std::vector<std::string>{});
        }
        EXPECT_EQ(unreadable_or_stopped(validate(catalog.file(profile), profile)), std::vector<std::string>{});
        // The million-element structure chain stops at the depth limit, its only failure.
        EXPECT_EQ(test::lines(validate(chain.file(profile), profile).failures), std::vector<std::string>{kDepthLimit});
    }
}

// Values nested a hundred thousand levels deep in every place an inspector
// reads, each in a file of its own: every file is inspected to the end or
// stopped by a depth limit, and no object is unreadable.
TEST(DamagedFiles, DeepValuesWhereverTheInspectorsRead) {
    // A hundred thousand levels, the depth used for every place below.
    const std::string deep = nested_arrays(100000);
    const std::string page = "<< /Type /Page /Parent 2 0 R /Resources << >> /Contents 6 0 R /MediaBox [0 0 612 792] ";
    struct Place {
        const char* name;
        Document document;
        // When set, object 6 becomes an Info dictionary and these entries are appended to the
        // trailer.
        std::string trailer_entries = {};
    };
    auto with_catalog = [](std::string entries) { return with_catalog_entries(std::move(entries)); };
    // By default object 6 is the small content stream that the page's /Contents 6 0 R names.
    auto with_page = [&](std::string entries, std::vector<std::string> extra = {"stream\n0 0 m 1 1 l"}) {
        Document d;
        d.page = page + entries + " >>";
        d.extra = std::move(extra);
        return d;
    };
    auto with_structure = [](std::string element) {
        Document d;
        d.structure = std::move(element);
        return d;
    };
    const std::vector<Place> places = {
        {"optional content order", with_catalog("/OCProperties << /OCGs [] /D << /Order " + deep + " /ON " + deep +
                                                " /AS " + deep + " >> /Configs " + deep + " >>")},
        {"name trees", with_catalog("/Names << /EmbeddedFiles << /Names " + deep + " /Kids " + deep +
                                    " >> /Dests << /Kids " + deep + " >> >> /Dests " + deep)},
        {"outlines", with_catalog("/Outlines << /Type /Outlines /First << /Title (a) /A << /S /URI /Next " + deep +
                                  " >> /Next " + deep + " >> /Count " + deep + " >>")},
        {"forms", with_catalog("/AcroForm << /Fields " + deep + " /CO " + deep + " /DR " + deep + " >>")},
        {"open action", with_catalog("/OpenAction << /S /GoTo /D " + deep + " /Next " + deep + " >> /AA " + deep)},
        {"catalog entries", with_catalog("/AF " + deep + " /PageLabels " + deep + " /Extensions " + deep +
                                         " /Perms " + deep + " /Version " + deep)},
        {"annotations", with_page("/Annots [" + deep + " << /Type /Annot /Subtype /Link /Rect " + deep + " /Border " +
                                  deep + " /QuadPoints " + deep + " /C " + deep + " /A << /S /URI /URI (a) /Next " +
                                  deep + " >> /AP << /N " + deep + " >> >>] /Annots " + deep)},
        {"page contents", with_page("/Contents " + deep, {})},
        {"page boundaries and group", with_page("/CropBox " + deep + " /BleedBox " + deep + " /Rotate " + deep +
                                               " /Group << /S /Transparency /CS " + deep + " >> /AA " + deep)},
        {"resources", with_page("/Resources << /ColorSpace << /CS0 " + deep + " >> /XObject << /X0 " + deep +
                                " >> /ExtGState << /G0 " + deep + " >> /Pattern << /P0 " + deep + " >> /Shading << /S0 " +
                                deep + " >> /Font << /F0 " + deep + " >> /Properties << /M0 " + deep + " >> >>")},
        {"structure element", with_structure("<< /S /Figure /P 5 0 R /Alt (a) /A " + deep + " /C " + deep + " /Lang " +
                                             deep + " /ActualText " + deep + " /ID " + deep + " /Pg " + deep + " >>")},
        {"structure kids", with_structure("<< /S /Document /P 5 0 R /K " + deep + " >>")},
        {"role map", with_catalog("/Deep 1")},
        {"info and trailer", with_catalog(""), "/Info 6 0 R /Deep " + deep},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        // A part 1 accessible profile, a part 2 Unicode profile, and PDF/UA-1.
        for (ValidationProfile profile : {PdfA1a, PdfA2u, PdfUa1}) {
            SCOPED_TRACE(std::string(display_name(profile)));
            PdfBuilder builder = place.document.builder(profile);
            // For the role-map place the structure tree root itself, object 5, is replaced with
            // deep RoleMap, ParentTree, IDTree and ClassMap entries; the catalog key is only
            // filler.
            if (std::string_view(place.name) == "role map")
                builder.set(5, "<< /Type /StructTreeRoot /K << /S /Document /P 5 0 R >> /RoleMap << /Deep " + deep +
                                   " >> /ParentTree << /Nums " + deep + " /Kids " + deep + " >> /IDTree << /Kids " +
                                   deep + " >> /ClassMap << /C " + deep + " >> >>");
            if (!place.trailer_entries.empty()) {
                // Object 6 becomes an Info dictionary with deep entries, and the trailer names it
                // alongside the usual root and /ID.
                builder.set(6, "<< /Title " + deep + " /Author " + deep + " /CreationDate " + deep + " >>");
                builder.trailer(std::string(kTrailer) + " " + place.trailer_entries);
            }
            const ValidationReport report = validate(builder.build(), profile);
            const std::vector<std::string> stopped = unreadable_or_stopped(report);
            // A place passes either with nothing stopped or unreadable, or with the depth-limit
            // line alone.
            if (!stopped.empty()) {
                EXPECT_EQ(stopped, std::vector<std::string>{kDepthLimit});
            }
        }
    }
}

}  // namespace
}  // namespace vornel::validation
