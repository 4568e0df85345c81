// Small documents and content summaries for the colour-space inspector tests:
// objects written as PDF text, selections given as (colour space, location).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/content_support.hpp"
#include "platform/pdf/document.hpp"
#include "platform/pdf/lexer.hpp"
#include "platform/pdf/object.hpp"
#include "support/icc_profile.hpp"

namespace vornel::test {

// One object parsed from its PDF text ("[/Separation /Spot1 /DeviceCMYK 5 0 R]").
inline pdf::Object parse_pdf(std::string_view text) {
    pdf::Lexer lexer(text, 0);
    std::optional<pdf::Object> object = pdf::parse_object(lexer);
    EXPECT_TRUE(object.has_value()) << text;
    return object ? std::move(*object) : pdf::Object();
}

inline pdf::Object stream_object(std::string_view dictionary, std::string data) {
    pdf::Stream stream;
    stream.dictionary = *parse_pdf(dictionary).as_dictionary();
    stream.data = std::move(data);
    return pdf::Object::stream(std::move(stream));
}

struct ColourDocument {
    pdf::Document document;

    ColourDocument& add(std::uint32_t number, std::string_view text) {
        document.add_object({number, 0}, parse_pdf(text));
        return *this;
    }
    ColourDocument& add_stream(std::uint32_t number, std::string_view dictionary, std::string data) {
        document.add_object({number, 0}, stream_object(dictionary, std::move(data)));
        return *this;
    }
};

// Records `times` selections of a colour space at a location the way content
// execution does: each distinct (colour space, location) is listed once, and
// the order replays every selection, consecutive repeats in one run.
inline void add_selection(ContentExecutionSummary& content, pdf::Object space, std::string location,
                          std::uint32_t times = 1) {
    std::uint32_t index = 0;
    while (index < content.selected_color_spaces.size() &&
           !(content.selected_color_spaces[index].location == location &&
             content.selected_color_spaces[index].color_space == space)) {
        ++index;
    }
    if (index == content.selected_color_spaces.size()) {
        content.selected_color_spaces.push_back({std::move(space), std::move(location)});
    }
    auto& order = content.selected_color_space_order;
    if (!order.empty() && order.back().index == index) {
        order.back().count += times;
    } else {
        order.push_back({index, times});
    }
}

// Calls `visit` with each selection of the summary, in order, repeats included.
template <typename Visit>
void for_each_selection(const ContentExecutionSummary& content, Visit visit) {
    for (const ColorSpaceSelectionRun& run : content.selected_color_space_order) {
        for (std::uint32_t i = 0; i < run.count; ++i) visit(content.selected_color_spaces.at(run.index));
    }
}

// A content summary that selected the given colour spaces, in order.
inline ContentExecutionSummary selecting(const std::vector<std::pair<std::string, std::string>>& selections,
                                         bool default_gray = false) {
    ContentExecutionSummary content;
    for (const auto& [space, location] : selections) add_selection(content, parse_pdf(space), location);
    content.default_gray_painting = default_gray;
    return content;
}

}  // namespace vornel::test
