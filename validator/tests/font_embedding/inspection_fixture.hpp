// A document of font objects and a content summary that uses them, for the
// tests of the font inspector: the inspector reads only the content
// summary's font uses, so the tests write those directly.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "font_embedding/font_embedding.hpp"
#include "platform/pdf/document.hpp"
#include "support/built_object.hpp"
#include "support/loaded_documents.hpp"
#include "support/pdf_builder.hpp"

namespace vornel::test {

// One object of the document: a plain body, or a stream when `data` is set
// (then `body` holds the stream dictionary's entries).
using FixtureObject = BuiltObject;

inline FixtureObject stream_object(std::string entries, std::string data) {
    return {std::move(entries), std::move(data)};
}

struct FontInspection {
    pdf::Document document;
    ContentExecutionSummary content;

    // Objects are numbered 1, 2, ... in order.
    explicit FontInspection(const std::vector<FixtureObject>& objects) {
        PdfBuilder builder;
        for (const FixtureObject& object : objects) add_object(builder, object);
        builder.trailer("/Root 1 0 R");
        document = load_document(builder.build());
    }

    // Content showed `bytes` with the indirect font `number` 0.
    FontInspection& use(std::uint32_t number, std::int64_t mode = 0, std::string bytes = "A") {
        content_support::FontUse use;
        use.font = pdf::Object::reference({number, 0});
        use.location = fmt::format("font object {} 0", number);
        use.key.value.emplace<PdfObjectId>(PdfObjectId{number, 0});
        use.text_rendering_mode = mode;
        if (mode != 3) use.shown_bytes = bytes;
        use.runs.push_back({std::nullopt, bytes, std::nullopt, false});
        content.font_uses.push_back(std::move(use));
        return *this;
    }

    // Content showed text with a direct font dictionary found at `location`.
    FontInspection& use_direct(const std::string& dictionary, const std::string& location, std::int64_t mode = 0) {
        content_support::FontUse use;
        auto parsed = parse_object(dictionary);
        use.font = std::move(parsed);
        use.location = location;
        use.key = ResourceKey(location);
        use.text_rendering_mode = mode;
        if (mode != 3) use.shown_bytes = "A";
        content.font_uses.push_back(std::move(use));
        return *this;
    }

    Expected<FontEmbeddingSummary, PdfError> inspect(const SafetyLimits& limits = {}) const {
        return font_embedding::inspect(document, content, limits);
    }

    FontEmbeddingSummary summary(const SafetyLimits& limits = {}) const {
        auto result = inspect(limits);
        EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().display());
        return result ? std::move(*result) : FontEmbeddingSummary{};
    }

private:
    // A direct object is parsed by loading it as the only object of a file.
    static pdf::Object parse_object(const std::string& text) {
        PdfBuilder builder;
        builder.add(text);
        builder.trailer("/Root 1 0 R");
        const pdf::Document loaded = load_document(builder.build());
        const pdf::Object* object = loaded.find({1, 0});
        return object ? *object : pdf::Object();
    }
};

// The messages of a list, "-" standing for no object before each.
inline std::vector<std::string> messages(const std::vector<RuleFailure>& list) {
    std::vector<std::string> out;
    for (const RuleFailure& finding : list) {
        out.push_back((finding.object ? fmt::format("{} {}: ", finding.object->number, finding.object->generation)
                                      : std::string("-: ")) +
                      finding.message);
    }
    return out;
}

}  // namespace vornel::test

namespace vornel::font_embedding {

// The fixture's names as the font-inspector tests use them, and the place
// their findings on font 1 name.
using test::FixtureObject;
using test::FontInspection;
using test::messages;
using test::stream_object;
using Strings = std::vector<std::string>;

inline const std::string kWhere = "1 0: font object 1 0 ";

}  // namespace vornel::font_embedding
