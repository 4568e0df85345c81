/*
 * Builds small test files meant to conform to PDF/A-1b, PDF/A-2b, PDF/A-2a or PDF/UA-1, kept as
 * parts so a test can change one object before assembling them. conforming_parts fills a
 * ConformingParts with a header, the objects keyed by the fixed numbers of the part namespace, and
 * a trailer. edit rewrites text in one object's body, and builder() hands every object to a
 * PdfBuilder under its own number. The tagged kinds (PDF/A-2a and PDF/UA-1) also get a structure
 * tree, a language and marked content on the page. The font program and the output profile are
 * padded with filler bytes.
 */
#include "support/conforming_files.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/font_builder.hpp"
#include "support/icc_profile.hpp"
#include "support/xmp_packet.hpp"

namespace vornel::test {

namespace {

using namespace part;

// The trailer points its Root at object 1 and gives the same string for both ID entries.
constexpr const char* kTrailer =
    "/Root 1 0 R /ID [<5A17C0DE5A17C0DE5A17C0DE5A17C0DE> <5A17C0DE5A17C0DE5A17C0DE5A17C0DE>]";

// Bytes that zlib cannot shrink, the same on every run.
std::string filler(std::size_t size) {
    std::string out;
    // A fixed seed makes the bytes identical on every run.
    std::uint32_t state = 0x2545F491;
    for (std::size_t i = 0; i < size; ++i) {
        // Linear congruential step; unsigned overflow wraps it modulo 2^32.
        state = state * 1664525u + 1013904223u;
        // Only the top 8 bits are kept, because the low bits of this generator repeat with short
        // periods.
        out += static_cast<char>(state >> 24);
    }
    return out;
}

// Every object has generation 0, so 7 gives "7 0 R".
std::string reference(std::uint32_t number) { return std::to_string(number) + " 0 R"; }

std::string metadata_packet(Conforming kind) {
    std::string identification;
    switch (kind) {
        case Conforming::PdfA1b:
            identification = pdfa_identification("1", "B");
            break;
        case Conforming::PdfA2b:
            identification = pdfa_identification("2", "B");
            break;
        case Conforming::PdfA2a:
            identification = pdfa_identification("2", "A");
            break;
        case Conforming::PdfUa1:
            identification = "<pdfuaid:part>1</pdfuaid:part>";
            break;
    }
    // PDF/UA-1 identifies itself with the pdfuaid schema and all PDF/A kinds with pdfaid, so the
    // declared schema must follow the kind.
    const std::string schema = kind == Conforming::PdfUa1 ? kDeclarePdfuaid : kDeclarePdfaid;
    return xmp_packet(
        xmp_description(identification + "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>A small conforming "
                                         "document</rdf:li></rdf:Alt></dc:title>",
                        kDeclareDc + schema),
        {}, "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>");
}

// One-byte codes 00 to FF, of which only 0x41 and 0x42 are mapped, to U+0041 and U+0042.
constexpr const char* kToUnicodeCMap =
    "/CIDInit /ProcSet findresource begin\n"
    "12 dict begin\n"
    "begincmap\n"
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
    "/CMapName /Adobe-Identity-UCS def\n"
    "/CMapType 2 def\n"
    "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
    "2 beginbfchar\n<41> <0041>\n<42> <0042>\nendbfchar\n"
    "endcmap\n"
    "CMapName currentdict /CMap defineresource pop\n"
    "end\n"
    "end\n";

// The page shows "AB", then the image, then "BA" under the link; tagged,
// each of the three is one marked-content sequence (MCID 0, 1, 2).
std::string page_content(bool tagged) {
    const std::string text = "BT /F1 12 Tf 72 720 Td (AB) Tj ET\n";
    const std::string image = "q 100 0 0 100 72 560 cm /Im1 Do Q\n";
    const std::string link = "BT /F1 12 Tf 72 520 Td (BA) Tj ET\n";
    if (!tagged) return text + image + link;
    // The MCIDs 0, 1 and 2 are the K values of the paragraph, figure and link elements and the
    // positions in parent tree entry 0.
    return "/P <</MCID 0>> BDC\n" + text + "EMC\n/Figure <</MCID 1>> BDC\n" + image + "EMC\n/Link <</MCID 2>> BDC\n" +
           link + "EMC\n";
}

}  // namespace

ValidationProfile profile_of(Conforming kind) {
    switch (kind) {
        case Conforming::PdfA1b: return ValidationProfile::PdfA1b;
        case Conforming::PdfA2b: return ValidationProfile::PdfA2b;
        case Conforming::PdfA2a: return ValidationProfile::PdfA2a;
        case Conforming::PdfUa1: return ValidationProfile::PdfUa1;
    }
    // Reached only for a value outside the enumerators.
    return ValidationProfile::PdfA1b;
}

bool is_tagged(Conforming kind) { return kind == Conforming::PdfA2a || kind == Conforming::PdfUa1; }

std::string_view name_of(Conforming kind) {
    switch (kind) {
        case Conforming::PdfA1b: return "pdfa1b";
        case Conforming::PdfA2b: return "pdfa2b";
        case Conforming::PdfA2a: return "pdfa2a";
        case Conforming::PdfUa1: return "pdfua1";
    }
    // Empty name for a value outside the enumerators.
    return "";
}

std::string conforming_font_program() {
    // Glyphs 1 and 2 (advances 600 and 700 per 1000 units) are "A" and "B"
    // in both the Macintosh and the Microsoft Unicode cmap.
    TrueTypeSpec spec;
    // Glyph 0 takes the first advance (500), so glyphs 1 and 2 have 600 and 700, the same as
    // /Widths in the font dictionary.
    spec.glyph_count = 3;
    spec.advances = {500, 600, 700};
    // Platform 1 encoding 0 uses a format 0 subtable and platform 3 encoding 1 a format 4
    // subtable, both mapping 0x41 to glyph 1 and 0x42 to glyph 2.
    spec.cmap = cmap_table({{1, 0, cmap_format0({{0x41, 1}, {0x42, 2}})},
                            {3, 1, cmap_format4({{0x41, 1}, {0x42, 2}})}});
    // The filler keeps the compressed stream at least about 1024 bytes long.
    return truetype_font(spec) + filler(1024);
}

std::string conforming_output_profile() {
    // The four zero bytes are a tag count of zero.
    std::string profile = icc_profile_bytes("mntr", "RGB ", 2, 1) + std::string(4, '\0') /* no tags */ +
                          filler(1024);
    const auto size = static_cast<std::uint32_t>(profile.size());
    // The size field is written after the filler is appended, so bytes 0 to 3 give the length of
    // the whole profile.
    profile.replace(0, 4, be32(size));
    // In the ICC header, offset 20 is the connection space and offset 36 the signature that must
    // read "acsp".
    profile.replace(20, 4, "XYZ ");
    profile.replace(36, 4, "acsp");
    return profile;
}

// Changes only the first match in the body, never stream data. at() throws if the object is
// absent. A missing `from` adds a non-fatal test failure and leaves the body as it was. Returns
// *this so edits can be chained.
ConformingParts& ConformingParts::edit(std::uint32_t number, std::string_view from, std::string_view to) {
    std::string& text = objects.at(number).body;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "object " << number << " has no \"" << from << "\"";
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return *this;
}

// set and set_stream keep each object at its fixed number, which the references in the other
// objects depend on.
PdfBuilder ConformingParts::builder() const {
    PdfBuilder builder;
    builder.header(header);
    for (const auto& [number, object] : objects) {
        if (object.data) {
            builder.set_stream(number, object.body, *object.data);
        } else {
            builder.set(number, object.body);
        }
    }
    builder.trailer(trailer);
    return builder;
}

ConformingParts conforming_parts(Conforming kind) {
    const bool tagged = is_tagged(kind);
    // PDF/A-1 requires version 1.4; the other kinds use 1.7.
    const std::string version = kind == Conforming::PdfA1b ? "1.4" : "1.7";
    // The second header line is a comment of four bytes above 127, marking the file as binary.
    ConformingParts parts{kind, "%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n", {}, kTrailer};
    auto& o = parts.objects;

    std::string catalog = "<< /Type /Catalog /Pages " + reference(kPages) + " /Metadata " + reference(kMetadata) +
                          " /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier "
                          "(sRGB IEC61966-2.1) /Info (sRGB IEC61966-2.1) /DestOutputProfile " +
                          reference(kOutputProfile) + " >>]";
    if (tagged) {
        catalog += " /Lang (en-GB) /MarkInfo << /Marked true >> /StructTreeRoot " + reference(kStructTreeRoot) +
                   " /ViewerPreferences << /DisplayDocTitle true >>";
    }
    o.emplace(kCatalog, catalog + " >>");
    o.emplace(kPages, "<< /Type /Pages /Kids [" + reference(kPage) + "] /Count 1 >>");
    // /StructParents 0 selects parent tree entry 0, which lists the elements for MCIDs 0 to 2.
    o.emplace(kPage, "<< /Type /Page /Parent " + reference(kPages) + " /MediaBox [0 0 612 792] /Resources " +
                         reference(kResources) + " /Contents " + reference(kContent) + " /Annots [" +
                         reference(kLink) + "]" + (tagged ? " /StructParents 0 /Tabs /S" : "") + " >>");
    // The content stream has an empty dictionary body and is not compressed.
    o.emplace(kContent, BuiltObject("", page_content(tagged)));
    o.emplace(kResources, "<< /Font << /F1 " + reference(kFont) + " >> /XObject << /Im1 " + reference(kImage) +
                              " >> >>");
    o.emplace(kFont, "<< /Type /Font /Subtype /TrueType /BaseFont /VRNABC+Vornel /FirstChar 65 /LastChar 66 "
                     "/Widths [600 700] /Encoding /WinAnsiEncoding /FontDescriptor " +
                         reference(kFontDescriptor) + " /ToUnicode " + reference(kToUnicode) + " >>");
    o.emplace(kFontDescriptor, "<< /Type /FontDescriptor /FontName /VRNABC+Vornel /Flags 32 "
                               "/FontBBox [0 -200 1000 800] /ItalicAngle 0 /Ascent 800 /Descent -200 "
                               "/CapHeight 700 /StemV 80 /FontFile2 " +
                                   reference(kFontProgram) + " >>");
    const std::string program = conforming_font_program();
    // /Length1 is the size before compression, so it is taken from `program` and not from the
    // flate output.
    o.emplace(kFontProgram, BuiltObject("/Length1 " + std::to_string(program.size()) + " /Filter /FlateDecode",
                                        flate(program)));
    o.emplace(kToUnicode, BuiltObject("/Filter /FlateDecode", flate(kToUnicodeCMap)));
    // 2 × 2 pixels × 3 components × 8 bits gives 12 bytes: red, green, blue, white.
    o.emplace(kImage, BuiltObject("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                                  "/BitsPerComponent 8 /Filter /FlateDecode",
                                  flate(std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12))));
    // The rectangle is 28 by 16, the size of the appearance form's BBox. /StructParent 1 selects
    // parent tree entry 1.
    o.emplace(kLink, "<< /Type /Annot /Subtype /Link /Rect [72 516 100 532] /F 4 /Border [0 0 0] "
                     "/Contents (Back to the top) /Dest [" +
                         reference(kPage) + " /XYZ 0 792 0] /AP << /N " + reference(kLinkAppearance) + " >>" +
                         (tagged ? " /StructParent 1" : "") + " >>");
    o.emplace(kLinkAppearance, BuiltObject("/Type /XObject /Subtype /Form /BBox [0 0 28 16] /Resources << >>", ""));
    o.emplace(kMetadata, BuiltObject("/Type /Metadata /Subtype /XML", metadata_packet(kind)));
    // /N 3 matches the RGB colour space of the profile.
    o.emplace(kOutputProfile, BuiltObject("/N 3 /Filter /FlateDecode", flate(conforming_output_profile())));
    if (tagged) {
        // Keys 0 and 1 are in use, so the next free parent tree key is 2.
        o.emplace(kStructTreeRoot, "<< /Type /StructTreeRoot /K [" + reference(kDocumentElement) +
                                       "] /ParentTree " + reference(kParentTree) + " /ParentTreeNextKey 2 >>");
        // Entry 0 maps MCIDs 0, 1 and 2 of the page to the paragraph, figure and link elements.
        // Entry 1 maps the link annotation to the link element.
        o.emplace(kParentTree, "<< /Nums [0 [" + reference(kParagraph) + " " + reference(kFigure) + " " +
                                   reference(kLinkElement) + "] 1 " + reference(kLinkElement) + "] >>");
        o.emplace(kDocumentElement, "<< /Type /StructElem /S /Document /P " + reference(kStructTreeRoot) + " /K [" +
                                        reference(kParagraph) + " " + reference(kFigure) + " " +
                                        reference(kLinkElement) + "] >>");
        o.emplace(kParagraph, "<< /Type /StructElem /S /P /P " + reference(kDocumentElement) + " /Pg " +
                                  reference(kPage) + " /K 0 >>");
        o.emplace(kFigure, "<< /Type /StructElem /S /Figure /P " + reference(kDocumentElement) + " /Pg " +
                               reference(kPage) + " /Alt (Three coloured squares) /K 1 >>");
        // The link element holds both the marked content with MCID 2 and an object reference to
        // the annotation.
        o.emplace(kLinkElement, "<< /Type /StructElem /S /Link /P " + reference(kDocumentElement) + " /Pg " +
                                    reference(kPage) + " /K [2 << /Type /OBJR /Obj " + reference(kLink) +
                                    " >>] >>");
    }
    return parts;
}

std::string conforming_file(Conforming kind) { return conforming_parts(kind).build(); }

}  // namespace vornel::test
