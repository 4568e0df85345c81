// The plain-text form of a report: a fixed heading, the profile, the result,
// the counts, the document facts when the document was loaded, then one line
// per failure. Messages are written as they are (a line feed in a message
// breaks its line); the report's path is not shown.
#include <iterator>

#include <fmt/format.h>

#include "document/text_strings.hpp"
#include "platform/unicode/utf8.hpp"
#include "report/report.hpp"

namespace vornel {

std::string ValidationReport::text_form() const {
    std::string text;
    // Room for the messages, which may be long, and the rest of each line,
    // so that the text is not copied as it grows.
    std::size_t room = 512;
    for (const ValidationFailure& failure : failures) room += failure.message.size() + 160;
    text.reserve(room);
    auto out = std::back_inserter(text);
    text += "Preliminary PDF/A validation\n";
    fmt::format_to(out, "Profile: {}\n", display_name(profile));
    fmt::format_to(out, "Result: {}\n", checks_passed ? "no failures in implemented checks" : "failed");
    fmt::format_to(out, "Checks: {} passed, {} failed, {} total\n", passed, failed, total);
    if (document) {
        fmt::format_to(out, "Document: PDF {}, {} page(s), {} object(s)\n", document->version, document->page_count,
                       document->object_count);
    }
    for (const ValidationFailure& failure : failures) {
        // Appended as they are: a message may be many MB, which the
        // formatter would copy through its own buffer.
        text += '[';
        text += failure.rule_id;
        text += "] ";
        text += debug_name(failure.category);
        text += ": ";
        text += failure.message;
        if (failure.object) fmt::format_to(out, " (object {} {})", failure.object->number, failure.object->generation);
        text += '\n';
    }
    // The texts of a report are UTF-8 already; this only guards the promise
    // that nothing else leaves the core.
    if (utf8::is_valid(text)) return text;
    return decode_utf8_lossy(text);
}

}  // namespace vornel
