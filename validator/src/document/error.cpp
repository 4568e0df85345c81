/*
 * Builds PdfError values and their display text. Each factory sets the kind together with its
 * numbers or payload: a parser error, a fixed string_view, or an owned string. display() picks its
 * wording from the kind. in_embedded_file marks an error, and display() then puts "in an embedded
 * file: " before the plain wording.
 */
#include "document/error.hpp"

#include <fmt/format.h>

namespace vornel {

PdfError PdfError::input_too_large(std::uint64_t length, std::uint64_t max_input_size) {
    return PdfError(Kind::InputTooLarge, length, max_input_size);
}

// This is the only factory that stores a pdf::Error, which display() relies on when it calls
// std::get for ParserRejected.
PdfError PdfError::parser_rejected(pdf::Error error) {
    PdfError e(Kind::ParserRejected);
    e.payload_ = std::move(error);
    return e;
}

PdfError PdfError::object_count_exceeded(std::uint64_t count, std::uint64_t max_object_count) {
    return PdfError(Kind::ObjectCountExceeded, count, max_object_count);
}

PdfError PdfError::indirect_object_limit(std::uint64_t count, std::uint64_t limit) {
    return PdfError(Kind::IndirectObjectLimit, count, limit);
}

PdfError PdfError::reference_depth_exceeded(std::uint64_t limit) {
    return PdfError(Kind::ReferenceDepthExceeded, limit);
}

// Only the view is kept, not a copy, so `what` must outlive the error.
PdfError PdfError::unexpected_type(std::string_view what) {
    PdfError e(Kind::UnexpectedType);
    e.payload_ = what;
    return e;
}

PdfError PdfError::xmp_too_large(std::string text) {
    PdfError e(Kind::XmpTooLarge);
    e.payload_ = std::move(text);
    return e;
}

PdfError PdfError::icc_profile_too_large(std::string text) {
    PdfError e(Kind::IccProfileTooLarge);
    e.payload_ = std::move(text);
    return e;
}

PdfError PdfError::content_stream_too_large(std::uint64_t limit) {
    return PdfError(Kind::ContentStreamTooLarge, limit);
}

PdfError PdfError::content_budget_exceeded(std::uint64_t limit) {
    return PdfError(Kind::ContentBudgetExceeded, limit);
}

PdfError PdfError::font_program_too_large(std::uint64_t limit) {
    return PdfError(Kind::FontProgramTooLarge, limit);
}

// The limit goes into first_ and second_ stays 0. `what` and `unit` are both kept as views.
PdfError PdfError::work_budget_exceeded(std::string_view what, std::uint64_t limit, std::string_view unit) {
    PdfError e(Kind::WorkBudgetExceeded, limit);
    e.payload_ = what;
    e.unit_ = unit;
    return e;
}

// For kinds without text, such as ParserRejected or InputTooLarge, the payload holds no string and
// the result is empty.
std::string_view PdfError::text() const {
    if (auto view = std::get_if<std::string_view>(&payload_)) return *view;
    if (auto owned = std::get_if<std::string>(&payload_)) return *owned;
    return {};
}

PdfError PdfError::in_embedded_file(PdfError error) {
    // Setting the flag again on an error that is marked already changes nothing.
    error.in_embedded_file_ = true;
    return error;
}

std::string PdfError::display() const {
    if (in_embedded_file_) {
        // The flag is cleared on a copy so that display() can be called again for the plain
        // wording without looping. A parser error uses its own display, leaving out "PDF parser
        // rejected the input: ". For example, ReferenceDepthExceeded with limit 32 shows "in an
        // embedded file: reference chain exceeds the configured depth of 32".
        PdfError limit = *this;
        limit.in_embedded_file_ = false;
        const pdf::Error* parser = limit.parser_error();
        return fmt::format("in an embedded file: {}", parser != nullptr ? parser->display() : limit.display());
    }
    switch (kind_) {
        case Kind::InputTooLarge:
            return fmt::format("input is {} bytes, exceeding the {}-byte limit", first_, second_);
        case Kind::ParserRejected:
            return fmt::format("PDF parser rejected the input: {}", std::get<pdf::Error>(payload_).display());
        case Kind::ObjectCountExceeded:
            return fmt::format("PDF contains {} objects, exceeding the {}-object limit", first_, second_);
        case Kind::IndirectObjectLimit:
            return fmt::format("PDF contains {} indirect objects, exceeding the PDF/A-1 limit of {}", first_,
                               second_);
        case Kind::ReferenceDepthExceeded:
            return fmt::format("reference chain exceeds the configured depth of {}", first_);
        case Kind::UnexpectedType:
            return fmt::format("required object has an unexpected type: {}", text());
        case Kind::XmpTooLarge:
            return fmt::format("XMP metadata stream exceeds the decoded-size limit: {}", text());
        case Kind::IccProfileTooLarge:
            return fmt::format("ICC profile stream exceeds the decoded-size limit: {}", text());
        case Kind::ContentStreamTooLarge:
            return fmt::format("a content stream exceeds the decoded-size limit of {} bytes", first_);
        case Kind::ContentBudgetExceeded:
            return fmt::format("content streams exceed the total decoded-size limit of {} bytes", first_);
        case Kind::FontProgramTooLarge:
            return fmt::format("embedded font program exceeds the decoded-size limit of {} bytes", first_);
        case Kind::WorkBudgetExceeded:
            // For example, "the charstring work of the fonts exceeds the limit of 1000 steps".
            return fmt::format("{} exceeds the limit of {} {}", text(), first_, unit_);
    }
    // This is reached only for a Kind value outside the listed cases, and then the text is empty.
    return {};
}

}  // namespace vornel
