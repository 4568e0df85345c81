// The error that stops the loading or inspection of one document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/expected.hpp"
#include "platform/pdf/error.hpp"

namespace vornel {

class PdfError {
public:
    enum class Kind {
        InputTooLarge,
        ParserRejected,
        ObjectCountExceeded,
        IndirectObjectLimit,
        ReferenceDepthExceeded,
        UnexpectedType,
        XmpTooLarge,
        IccProfileTooLarge,
        ContentStreamTooLarge,
        ContentBudgetExceeded,
        FontProgramTooLarge,
        WorkBudgetExceeded,
    };

    static PdfError input_too_large(std::uint64_t length, std::uint64_t max_input_size);
    static PdfError parser_rejected(pdf::Error error);
    static PdfError object_count_exceeded(std::uint64_t count, std::uint64_t max_object_count);
    static PdfError indirect_object_limit(std::uint64_t count, std::uint64_t limit);
    static PdfError reference_depth_exceeded(std::uint64_t limit);
    // `what` is a fixed text with static storage.
    static PdfError unexpected_type(std::string_view what);
    static PdfError xmp_too_large(std::string text);
    static PdfError icc_profile_too_large(std::string text);
    static PdfError content_stream_too_large(std::uint64_t limit);
    static PdfError content_budget_exceeded(std::uint64_t limit);
    static PdfError font_program_too_large(std::uint64_t limit);
    // A budget of work or of kept records that a load spends in proportion
    // to its input ran out: `what` names the budget and `unit` what its
    // `limit` counts, both fixed texts with static storage ("the charstring
    // work of the fonts", "steps").
    static PdfError work_budget_exceeded(std::string_view what, std::uint64_t limit, std::string_view unit);
    // `error`, a limit met while an embedded file was decoded or validated,
    // said to be met there: its display is "in an embedded file: " and the
    // limit's own words (a parser's limit without the parser's prefix). Its
    // kind stays that of `error`; an error said so already is returned as it
    // is.
    static PdfError in_embedded_file(PdfError error);

    Kind kind() const { return kind_; }
    // Whether the error is a limit met in an embedded file (in_embedded_file).
    bool met_in_embedded_file() const { return in_embedded_file_; }
    // The parser's own error, for ParserRejected.
    const pdf::Error* parser_error() const { return std::get_if<pdf::Error>(&payload_); }
    // The fixed text of UnexpectedType and WorkBudgetExceeded, or the owned
    // text of XmpTooLarge and IccProfileTooLarge.
    std::string_view text() const;
    // The first and second numbers of the kinds that carry numbers.
    std::uint64_t first() const { return first_; }
    std::uint64_t second() const { return second_; }

    // The display text.
    std::string display() const;

    friend bool operator==(const PdfError& a, const PdfError& b) {
        return a.kind_ == b.kind_ && a.display() == b.display();
    }

private:
    PdfError(Kind kind, std::uint64_t first = 0, std::uint64_t second = 0)
        : kind_(kind), first_(first), second_(second) {}

    Kind kind_;
    std::uint64_t first_ = 0;
    std::uint64_t second_ = 0;
    std::variant<std::monostate, std::string_view, std::string, pdf::Error> payload_;
    // The unit of WorkBudgetExceeded's limit.
    std::string_view unit_;
    bool in_embedded_file_ = false;
};

// Success that carries nothing, or the error that ends the work: what a walk
// or an inspection step returns when its findings go into a summary.
using Status = Expected<std::monostate, PdfError>;

}  // namespace vornel
