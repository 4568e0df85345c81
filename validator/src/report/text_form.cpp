// The plain-text form of a report: a fixed heading, the profile, the result,
// the counts, the document facts when the document was loaded, then one line
// per failure. Messages are written as they are (a line feed in a message
// breaks its line); the report's path is not shown.
#include <ostream>
#include <string_view>

#include <fmt/format.h>

#include "document/text_strings.hpp"
#include "platform/unicode/utf8.hpp"
#include "report/report.hpp"

namespace vornel {

namespace {

// Hands the text form to `put` piece by piece, in order. Every piece that is
// not a fixed ASCII text stands between fixed ASCII texts, so the whole text
// is UTF-8 exactly when each piece is. Messages, which may be many MB, are
// handed over as they are, never copied through a formatter's buffer.
template <class Put>
void write_text_form(const ValidationReport& report, Put&& put) {
    put("Preliminary PDF/A validation\n");
    put(fmt::format("Profile: {}\n", display_name(report.profile)));
    put(fmt::format("Result: {}\n", report.checks_passed ? "no failures in implemented checks" : "failed"));
    put(fmt::format("Checks: {} passed, {} failed, {} total\n", report.passed, report.failed, report.total));
    if (report.document) {
        put(fmt::format("Document: PDF {}, {} page(s), {} object(s)\n", report.document->version,
                        report.document->page_count, report.document->object_count));
    }
    for (const ValidationFailure& failure : report.failures) {
        put("[");
        put(failure.rule_id);
        put("] ");
        put(debug_name(failure.category));
        put(": ");
        put(failure.message);
        if (failure.object) put(fmt::format(" (object {} {})", failure.object->number, failure.object->generation));
        put("\n");
    }
}

// The texts of a report are UTF-8 already; checking them only guards the
// promise that nothing else leaves the core.
bool text_form_is_utf8(const ValidationReport& report) {
    bool valid = true;
    write_text_form(report, [&](std::string_view piece) { valid = valid && utf8::is_valid(piece); });
    return valid;
}

}  // namespace

std::string ValidationReport::text_form() const {
    std::string text;
    // Room for the messages, which may be long, and the rest of each line,
    // so that the text is not copied as it grows.
    std::size_t room = 512;
    for (const ValidationFailure& failure : failures) room += failure.message.size() + 160;
    text.reserve(room);
    write_text_form(*this, [&](std::string_view piece) { text.append(piece); });
    if (text_form_is_utf8(*this)) return text;
    return decode_utf8_lossy(text);
}

std::ostream& operator<<(std::ostream& out, const ValidationReport& report) {
    // Written piece by piece, without first joining a text that may be tens
    // of MB.
    if (!text_form_is_utf8(report)) {
        const std::string text = report.text_form();
        return out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    write_text_form(report, [&](std::string_view piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
    return out;
}

}  // namespace vornel
