// A document assembled in memory object by object, with pages executed by
// content execution: the fixture of the nested-content and marked-content
// tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "content/content_executor.hpp"
#include "content/content_support.hpp"
#include "platform/pdf/lexer.hpp"

namespace vornel::content_support::test {

// The largest std::uint64_t value.
constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

// Parses one object from offset 0. A parse failure is recorded as a non-fatal expectation naming
// the text, and a default Object is returned so building can go on.
inline pdf::Object parse_object_text(std::string_view text) {
    pdf::Lexer lexer(text, 0);
    auto object = pdf::parse_object(lexer);
    EXPECT_TRUE(object.has_value()) << text;
    return object ? std::move(*object) : pdf::Object();
}

// Builds a document in memory and runs content execution on its pages. Each builder method returns
// *this so calls chain, and every object is given generation 0.
class ContentDocument {
public:
    ContentDocument& object(std::uint32_t number, std::string_view text) {
        document.add_object({number, 0}, parse_object_text(text));
        return *this;
    }
    ContentDocument& stream(std::uint32_t number, std::string data, std::string_view dictionary = "<< >>") {
        pdf::Stream stream;
        // The dictionary text must parse to a dictionary. The data is stored as given.
        stream.dictionary = *parse_object_text(dictionary).as_dictionary();
        stream.data = pdf::StreamData(std::move(data));
        document.add_object({number, 0}, pdf::Object::stream(std::move(stream)));
        return *this;
    }
    // Page 1 0 obj with its content in 2 0 obj; `page_entries` are written
    // into the page dictionary (its /Resources among them).
    ContentDocument& page(std::string content, std::string_view page_entries = "/Resources << >>") {
        // The caller's entries are spliced between /Type and /Contents.
        object(1, fmt::format("<< /Type /Page {} /Contents 2 0 R >>", page_entries));
        return stream(2, std::move(content));
    }

    // Each run gets a new cache, so no decoded stream carries over between runs. Page numbers
    // become references with generation 0.
    Expected<ContentExecutionSummary, PdfError> run(SafetyLimits limits = {}) {
        DecodedStreamCache cache;
        std::vector<PageEntry> entries;
        for (std::uint32_t number : pages) entries.push_back(PageEntry::reference({number, 0}));
        return execute_content(document, entries, cache, structure_lang_mcids, limits, input_size, replay);
    }
    ContentExecutionSummary summary(SafetyLimits limits = {}) {
        auto result = run(limits);
        // A failed run is a non-fatal expectation that shows the error, and an empty summary is
        // returned so the test's later checks still run.
        EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().display());
        return result ? std::move(*result) : ContentExecutionSummary{};
    }
    std::string error(SafetyLimits limits = {}) {
        auto result = run(limits);
        // Returns the error's display text, or "no error" on success, so tests can compare a
        // single string.
        return result ? "no error" : result.error().display();
    }

    pdf::Document document;
    // Defaults to object 1, the page that page() writes.
    std::vector<std::uint32_t> pages{1};
    MarkedContentRefSet structure_lang_mcids;
    // 1 << 20 is 1048576 bytes, passed to execution as the input size.
    std::uint64_t input_size = 1 << 20;
    // Content run again is given the outcome of its first run.
    bool replay = true;
};

inline std::vector<std::string> messages(const std::vector<RuleFailure>& failures) {
    std::vector<std::string> texts;
    // Keeps only the messages, dropping objects, so tests can compare plain text.
    for (const RuleFailure& failure : failures) texts.push_back(failure.message);
    return texts;
}

inline std::string repeat(std::string_view text, std::size_t count) {
    std::string out;
    // Reserves the full size once, since the output is exactly count copies.
    out.reserve(text.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += text;
    return out;
}

}  // namespace vornel::content_support::test
