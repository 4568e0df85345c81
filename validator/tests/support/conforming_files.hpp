// Four small documents that validate without failures under their own
// profile, kept as numbered object texts so that a test can change any one
// object (or the way the file is written) before building the file:
//
// - PDF/A-1b and PDF/A-2b: one page showing text in an embedded TrueType
//   subset font (with a ToUnicode map), a Flate-compressed RGB image, a link
//   annotation with a normal appearance and the Print flag, an sRGB output
//   intent and XMP metadata identifying the part and conformance;
// - PDF/A-2a and PDF/UA-1: the same page tagged: a structure tree whose
//   paragraph, figure and link elements cover the marked content and the
//   annotation, a parent tree, MarkInfo, a catalog /Lang, a document title
//   shown in the window title, and the identification of their standard.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "support/built_object.hpp"
#include "support/pdf_builder.hpp"
#include "validation/validation.hpp"

namespace vornel::test {

enum class Conforming { PdfA1b, PdfA2b, PdfA2a, PdfUa1 };

inline constexpr Conforming kAllConforming[] = {Conforming::PdfA1b, Conforming::PdfA2b, Conforming::PdfA2a,
                                                Conforming::PdfUa1};

// The object numbers of the parts of a conforming document. The structure
// objects (from kStructTreeRoot on) exist in the tagged documents only.
namespace part {
inline constexpr std::uint32_t kCatalog = 1;
inline constexpr std::uint32_t kPages = 2;
inline constexpr std::uint32_t kPage = 3;
inline constexpr std::uint32_t kContent = 4;
inline constexpr std::uint32_t kResources = 5;
inline constexpr std::uint32_t kFont = 6;
inline constexpr std::uint32_t kFontDescriptor = 7;
inline constexpr std::uint32_t kFontProgram = 8;
inline constexpr std::uint32_t kToUnicode = 9;
inline constexpr std::uint32_t kImage = 10;
inline constexpr std::uint32_t kLink = 11;
inline constexpr std::uint32_t kLinkAppearance = 12;
inline constexpr std::uint32_t kMetadata = 13;
inline constexpr std::uint32_t kOutputProfile = 14;
inline constexpr std::uint32_t kStructTreeRoot = 15;
inline constexpr std::uint32_t kParentTree = 16;
inline constexpr std::uint32_t kDocumentElement = 17;
inline constexpr std::uint32_t kParagraph = 18;
inline constexpr std::uint32_t kFigure = 19;
inline constexpr std::uint32_t kLinkElement = 20;
}  // namespace part

ValidationProfile profile_of(Conforming kind);
bool is_tagged(Conforming kind);
std::string_view name_of(Conforming kind);

// A conforming document before it is written. Stream objects hold their
// dictionary entries (without "<<", ">>" and /Length) in `body` and their
// stored (encoded) bytes in `data`; other objects hold their whole text.
struct ConformingParts {
    Conforming kind;
    std::string header;
    std::map<std::uint32_t, BuiltObject> objects;
    std::string trailer;

    // Replaces the first `from` in the text of object `number` with `to`;
    // `from` must occur there.
    ConformingParts& edit(std::uint32_t number, std::string_view from, std::string_view to);
    // A builder holding every object (streams with their /Length), the
    // header and the trailer entries.
    PdfBuilder builder() const;
    // The file with a classic cross-reference table.
    std::string build() const { return builder().build(); }
};

ConformingParts conforming_parts(Conforming kind);
std::string conforming_file(Conforming kind);

// The data of the font program and of the output profile before they are
// compressed: each carries bytes after its last structure that no reader
// looks at, so that the first half of the compressed data decodes to every
// byte that is read.
std::string conforming_font_program();
std::string conforming_output_profile();

}  // namespace vornel::test
