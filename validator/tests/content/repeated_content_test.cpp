// Content run again with the same inputs is given the outcome of its first
// run: random documents whose pages, forms, patterns, glyph procedures and
// appearances share content streams give the same summary as when every run
// executes; and a few documents that show what the outcome depends on.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "content/content_executor.hpp"
#include "content/content_support.hpp"
#include "content/content_test_document.hpp"

namespace vornel::content_support {
namespace {

using test::ContentDocument;
using test::messages;

// Names the first field in which two summaries differ.
std::string first_difference(const ContentExecutionSummary& a, const ContentExecutionSummary& b) {
#define VORNEL_COMPARE(field) \
    if (!(a.field == b.field)) return #field;
    VORNEL_COMPARE(selected_color_spaces)
    VORNEL_COMPARE(selected_color_space_order)
    VORNEL_COMPARE(extgstate_uses)
    VORNEL_COMPARE(graphics_state_nesting_failures)
    VORNEL_COMPARE(operand_integer_range_failures)
    VORNEL_COMPARE(operand_real_range_failures)
    VORNEL_COMPARE(string_length_pdfa1_failures)
    VORNEL_COMPARE(string_length_pdfa2_failures)
    VORNEL_COMPARE(marked_content_lang_pdfa1_failures)
    VORNEL_COMPARE(marked_content_lang_pdfa2_failures)
    VORNEL_COMPARE(marked_content_lang_pdfua1_failures)
    VORNEL_COMPARE(text_language_failures)
    VORNEL_COMPARE(span_actual_text_language_failures)
    VORNEL_COMPARE(span_alt_text_language_failures)
    VORNEL_COMPARE(span_e_text_language_failures)
    VORNEL_COMPARE(nested_artifact_failures)
    VORNEL_COMPARE(tagged_content_in_artifact_failures)
    VORNEL_COMPARE(untagged_content_failures)
    VORNEL_COMPARE(inherited_resources_failures)
    VORNEL_COMPARE(icc_cmyk_overprint_failures)
    VORNEL_COMPARE(first_lzw_inline_image)
    VORNEL_COMPARE(first_disallowed_filter_inline_image)
    VORNEL_COMPARE(first_interpolated_inline_image)
    VORNEL_COMPARE(xobject_uses)
    VORNEL_COMPARE(nonstandard_rendering_intents)
    VORNEL_COMPARE(undefined_operators)
    VORNEL_COMPARE(pages_with_transparency)
    VORNEL_COMPARE(odd_hex_string)
    VORNEL_COMPARE(invalid_hex_string_character)
    VORNEL_COMPARE(default_gray_painting)
    VORNEL_COMPARE(undefined_font_uses)
    VORNEL_COMPARE(unreadable_streams)
#undef VORNEL_COMPARE
    if (a.font_uses.size() != b.font_uses.size()) return "font_uses (count)";
    for (std::size_t i = 0; i < a.font_uses.size(); ++i) {
        const FontUse& x = a.font_uses[i];
        const FontUse& y = b.font_uses[i];
        if (!(x.key == y.key) || x.location != y.location) return fmt::format("font_uses[{}] key", i);
        if (x.text_rendering_mode != y.text_rendering_mode) return fmt::format("font_uses[{}] mode", i);
        if (!(x.shown_bytes == y.shown_bytes)) return fmt::format("font_uses[{}] shown", i);
        if (x.runs != y.runs) {
            auto show = [](const std::vector<FontTextRun>& runs) {
                std::string text;
                for (const FontTextRun& run : runs)
                    text += fmt::format("({} {} {} {}) ", run.bytes, run.mcid ? *run.mcid : -1,
                                        run.page ? run.page->number : 0, run.in_actual_text);
                return text;
            };
            return fmt::format("font_uses[{}] runs: {}| {}", i, show(x.runs), show(y.runs));
        }
        if (!(x.font == y.font)) return fmt::format("font_uses[{}] font", i);
    }
    return "";
}

// Content streams 10 to 17 and forms, patterns and glyph procedures among
// them; the resources name them, fonts of every kind, colour spaces, graphics
// states, shadings, images and property lists.
class RandomDocument {
public:
    // With `damaged`, some streams cannot be read: their data do not decode
    // or their content is cut.
    explicit RandomDocument(std::uint32_t seed, bool damaged = false) : rng_(seed), damaged_(damaged) {}

    ContentDocument build() {
        ContentDocument doc;
        doc.pages.clear();
        // Two resource dictionaries pages and forms choose from.
        doc.object(2, resources());
        doc.object(3, resources());
        for (std::uint32_t stream = 10; stream < 18; ++stream) {
            std::string dictionary = stream_dictionary(stream);
            if (damaged_ && rng_() % 6 == 0) dictionary.insert(dictionary.size() - 2, " /Filter /FlateDecode");
            doc.stream(stream, content(), dictionary);
        }
        // Fonts: a simple font, a Type0 font with Identity-H, a Type3 font
        // with two glyph procedures (streams 16 and 17).
        doc.object(30, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        doc.object(31, "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H >>");
        doc.object(32, "<< /Type /Font /Subtype /Type3 /CharProcs << /a 16 0 R /b 17 0 R >>"
                       " /Encoding << /Differences [97 /a /b] >> >>");
        doc.object(33, "[/ICCBased 34 0 R]");
        doc.stream(34, "", "<< /N 4 >>");
        doc.stream(35, "", "<< /Subtype /Image /ColorSpace /DeviceRGB /SMask 36 0 R >>");
        doc.stream(36, "", "<< /Subtype /Image /ColorSpace /DeviceGray >>");
        // Structure elements with /ActualText that cover marked content.
        doc.object(40, "<< /Type /StructElem /ActualText (x) /Pg 50 0 R /K [1 2] >>");
        // Pages 50 to 54, each listed once or twice.
        for (std::uint32_t page = 50; page < 55; ++page) {
            std::string entries = fmt::format("/Resources {} 0 R", 2 + rng_() % 2);
            if (rng_() % 3 == 0) entries += " /Group << /S /Transparency /CS /DeviceRGB >>";
            std::string contents = rng_() % 3 == 0 ? fmt::format("[{} 0 R {} 0 R]", stream(), stream())
                                                   : fmt::format("{} 0 R", stream());
            entries += " /Contents " + contents;
            if (rng_() % 2 == 0)
                entries += fmt::format(" /Annots [<< /AP << /N {} 0 R /D << /On {} 0 R /Off {} 0 R >> >> >>]",
                                       stream(), stream(), stream());
            doc.object(page, "<< /Type /Page " + entries + " >>");
            const int listed = 1 + static_cast<int>(rng_() % 2);
            for (int k = 0; k < listed; ++k) doc.pages.push_back(page);
        }
        doc.structure_lang_mcids = {{{51, 0}, 1}, {{52, 0}, 3}};
        return doc;
    }

private:
    std::uint32_t stream() { return 10 + static_cast<std::uint32_t>(rng_() % 8); }

    std::string resources() {
        return fmt::format(
            "<< /Font << /F1 30 0 R /F2 31 0 R /F3 32 0 R /FD << /Type /Font /Subtype /Type1 >> >>"
            " /XObject << /X0 {} 0 R /X1 {} 0 R /Im 35 0 R /XD << /Subtype /Form >> >>"
            " /Pattern << /P0 {} 0 R /P1 << /PatternType 2 /Shading << /ColorSpace /DeviceCMYK >> >> >>"
            " /ColorSpace << /CS0 33 0 R /CS1 /DeviceRGB {} >>"
            " /ExtGState << /G0 << /op true /OPM 1 /CA 0.5 >> /G1 7 0 R >>"
            " /Shading << /Sh << /ShadingType 2 /ColorSpace /CS0 >> >>"
            " /Properties << /M0 << /MCID 2 /Lang (en-1) >> /M1 << /ActualText (t) >> >> >>",
            stream(), stream(), stream(), rng_() % 2 == 0 ? "/DefaultRGB [/CalRGB << >>]" : "");
    }

    std::string stream_dictionary(std::uint32_t stream) {
        switch (rng_() % 4) {
            case 0: return "<< /Subtype /Form >>";
            case 1: return fmt::format("<< /Subtype /Form /Resources {} 0 R >>", 2 + rng_() % 2);
            case 2: return "<< /PatternType 1 /Resources 2 0 R >>";
            default: return stream % 2 == 0 ? "<< /Subtype /Form /Group << /S /Transparency >> >>" : "<< >>";
        }
    }

    std::string content() {
        static const std::vector<std::string> operations = {
            "q", "Q", "q", "Q", "0 g", "1 0 0 rg", "0 0 0 1 K", "/CS0 cs", "/CS1 CS", "/Pattern cs /P0 scn",
            "/Pattern cs /P1 scn", "0 0 m 1 1 l S", "0 0 1 1 re f", "B", "/G0 gs", "/G1 gs", "/X0 Do", "/X1 Do",
            "/Im Do", "/XD Do", "/Sh sh", "BI /CS /RGB /F /LZW /I true ID x EI", "foo", "/Odd ri",
            "2147483648 0 Td", "40000.5 0 Td", "BT /F1 1 Tf (ab) Tj ET", "/F1 1 Tf [(c) 3 (de)] TJ",
            "/F2 1 Tf <0102> Tj", "/F2 1 Tf <03> Tj", "/F3 1 Tf (ab) Tj", "/FD 1 Tf (z) Tj", "3 Tr (q) Tj", "0 Tr",
            "/P <</MCID 1>> BDC", "/P <</MCID 3>> BDC", "EMC", "EMC", "/Artifact BMC", "/M0 BDC", "/M1 BDC",
            "/Span <</ActualText (x)>> BDC", "/Span <</Alt (y) /E (z)>> BDC", "/Artifact DP", "/Missing BDC",
            "<4 1G> Tj", "/F1 1 Tf (a) '", "/FU 1 Tf (u) Tj", "/FV 1 Tf",
        };
        static const std::vector<std::string> cuts = {"(cut", "[1 (a) 2", "<< /A 1", "] 0 g", ">>", ")",
                                                      "BI /W 1 ID x", "[1 foo]"};
        std::string text;
        const int count = static_cast<int>(rng_() % 12);
        for (int i = 0; i < count; ++i) text += operations[rng_() % operations.size()] + "\n";
        if (damaged_ && rng_() % 3 == 0) text += cuts[rng_() % cuts.size()];
        return text;
    }

    std::mt19937 rng_;
    bool damaged_ = false;
};

// A random document's content run twice under the same limits: once with
// repeated runs given their outcomes, once executing every run.
struct BothWays {
    Expected<ContentExecutionSummary, PdfError> replayed;
    Expected<ContentExecutionSummary, PdfError> executed;
};

BothWays run_both_ways(std::uint32_t seed, bool damaged) {
    ContentDocument doc = RandomDocument(seed, damaged).build();
    doc.object(7, "<< /BM /Multiply >>");
    SafetyLimits limits;
    limits.max_reference_depth = 24;
    doc.replay = true;
    auto replayed = doc.run(limits);
    doc.replay = false;
    auto executed = doc.run(limits);
    return BothWays{std::move(replayed), std::move(executed)};
}

TEST(RepeatedContent, OutcomesGiveTheSummaryOfExecutingAgain) {
    int compared = 0;
    for (std::uint32_t seed = 0; seed < 2000; ++seed) {
        SCOPED_TRACE(seed);
        auto [replayed, executed] = run_both_ways(seed, false);
        ASSERT_EQ(replayed.has_value(), executed.has_value());
        if (!replayed) {
            EXPECT_EQ(replayed.error().display(), executed.error().display());
            continue;
        }
        ++compared;
        EXPECT_EQ(first_difference(*replayed, *executed), "");
    }
    EXPECT_GT(compared, 1500);
}

// Streams that cannot be read are listed alike, once each, whether runs are
// given outcomes or executed.
TEST(RepeatedContent, UnreadableStreamsAreListedAlike) {
    int listed = 0;
    for (std::uint32_t seed = 0; seed < 1000; ++seed) {
        SCOPED_TRACE(seed);
        auto [replayed, executed] = run_both_ways(seed, true);
        ASSERT_EQ(replayed.has_value(), executed.has_value());
        if (!replayed) continue;
        EXPECT_EQ(first_difference(*replayed, *executed), "");
        if (!replayed->unreadable_streams.empty()) ++listed;
    }
    EXPECT_GT(listed, 500);
}

TEST(RepeatedContent, AnOutcomeStandsOnlyForRunsThatReadTheSame) {
    // A form drawn from two pages, in tagged content on the first and outside
    // on the second: the untagged finding is made on the second only.
    ContentDocument doc;
    doc.pages = {1, 4};
    doc.object(1, "<< /Type /Page /Resources 3 0 R /Contents 2 0 R >>");
    doc.stream(2, "/P <</MCID 0>> BDC /X Do EMC");
    doc.object(3, "<< /XObject << /X 5 0 R >> >>");
    doc.object(4, "<< /Type /Page /Resources 3 0 R /Contents 6 0 R >>");
    doc.stream(5, "0 0 m 1 1 l S", "<< /Subtype /Form >>");
    doc.stream(6, "/X Do /X Do");
    EXPECT_EQ(messages(doc.summary().untagged_content_failures),
              (std::vector<std::string>{
                  "page 2/XObject /X contains path painting that is neither /Artifact nor tagged real content",
                  "page 2/XObject /X contains path painting that is neither /Artifact nor tagged real content"}));

    // The same content on two pages gives its findings at each page's
    // location; a form that reaches itself on one path only is cut there.
    ContentDocument shared;
    shared.pages = {1, 4};
    shared.object(1, "<< /Type /Page /Resources 3 0 R /Contents 2 0 R >>");
    shared.object(4, "<< /Type /Page /Resources 3 0 R /Contents 2 0 R >>");
    shared.stream(2, "/X Do foo 0 g");
    shared.object(3, "<< /XObject << /X 5 0 R /Y 6 0 R >> >>");
    shared.stream(5, "/Y Do", "<< /Subtype /Form >>");
    shared.stream(6, "/X Do 2147483648 0 Td", "<< /Subtype /Form >>");
    auto summary = shared.summary();
    EXPECT_EQ(messages(summary.operand_integer_range_failures),
              (std::vector<std::string>{
                  "page 1/XObject /X/XObject /Y/Td contains integer value 2147483648 outside the PDF/A range",
                  "page 2/XObject /X/XObject /Y/Td contains integer value 2147483648 outside the PDF/A range"}));
    EXPECT_EQ(summary.selected_color_spaces.size(), 2u);
    EXPECT_EQ(summary.selected_color_spaces[1].location, "page 2/DefaultGray");

    // A form run inside another that it draws finds that one running and
    // cuts it; run on its own, it draws it.
    ContentDocument cycle;
    cycle.page("/A Do /B Do", "/Resources << /XObject << /A 3 0 R /B 4 0 R >> >>");
    cycle.stream(3, "/B Do 2147483648 0 Td", "<< /Subtype /Form /Resources << /XObject << /B 4 0 R >> >> >>");
    cycle.stream(4, "/A Do", "<< /Subtype /Form /Resources << /XObject << /A 3 0 R >> >> >>");
    EXPECT_EQ(messages(cycle.summary().operand_integer_range_failures),
              (std::vector<std::string>{
                  "page 1/XObject /A/Td contains integer value 2147483648 outside the PDF/A range",
                  "page 1/XObject /B/XObject /A/Td contains integer value 2147483648 outside the PDF/A range"}));
}

TEST(RepeatedContent, WhatTheRunLeavesAndHowDeepItGoes) {
    // A form that closes marked content of the page: painting after it is
    // untagged, whether the form runs or is given its first outcome.
    ContentDocument closing;
    closing.pages = {1, 4};
    closing.object(1, "<< /Type /Page /Resources 3 0 R /Contents 2 0 R >>");
    closing.object(4, "<< /Type /Page /Resources 3 0 R /Contents 2 0 R >>");
    closing.stream(2, "/P <</MCID 1>> BDC /X Do 0 0 m S");
    closing.object(3, "<< /XObject << /X 5 0 R >> >>");
    closing.stream(5, "EMC /Artifact BMC", "<< /Subtype /Form >>");
    EXPECT_TRUE(closing.summary().untagged_content_failures.empty());
    closing.stream(5, "EMC", "<< /Subtype /Form >>");
    EXPECT_EQ(closing.summary().untagged_content_failures.size(), 2u);
    // Given the outcome of its first run, the form closes the entry again.
    closing.stream(2, "/P <</MCID 1>> BDC /X Do /P <</MCID 1>> BDC /X Do 0 0 m S");
    EXPECT_EQ(closing.summary().untagged_content_failures.size(), 2u);
    // The entry it closes is part of what it reads: inside a /Span without
    // an identifier, its painting is untagged.
    closing.stream(2, "/P <</MCID 1>> BDC /X Do /Span BMC /X Do");
    closing.stream(5, "0 0 m S EMC", "<< /Subtype /Form >>");
    EXPECT_EQ(messages(closing.summary().untagged_content_failures),
              (std::vector<std::string>{
                  "page 1/XObject /X contains path painting that is neither /Artifact nor tagged real content",
                  "page 2/XObject /X contains path painting that is neither /Artifact nor tagged real content"}));

    // A form run again deeper than the depth limit allows for what it
    // reaches ends the load, as running it would.
    ContentDocument deep;
    deep.page("/A Do /B Do", "/Resources << /XObject << /A 3 0 R /B 4 0 R >> >>");
    deep.stream(3, "/C Do", "<< /Subtype /Form /Resources << /XObject << /C 5 0 R >> >> >>");
    deep.stream(4, "/A Do", "<< /Subtype /Form /Resources << /XObject << /A 3 0 R >> >> >>");
    deep.stream(5, "/D Do", "<< /Subtype /Form /Resources << /XObject << /D 6 0 R >> >> >>");
    deep.stream(6, "0 g", "<< /Subtype /Form >>");
    SafetyLimits limits;
    limits.max_reference_depth = 4;
    EXPECT_EQ(deep.error(limits), "no error");
    limits.max_reference_depth = 3;
    EXPECT_EQ(deep.error(limits), "reference chain exceeds the configured depth of 3");
}

TEST(RepeatedContent, TheStructureTreeCountsOnlyForTheMarkedContentRead) {
    // A form whose marked content the structure tree covers with a language
    // on the first page only: its text lacks a language on the second.
    ContentDocument covered;
    covered.pages = {1, 4};
    covered.object(1, "<< /Type /Page /Resources 3 0 R /Contents 2 0 R >>");
    covered.object(4, "<< /Type /Page /Resources 3 0 R /Contents 2 0 R >>");
    covered.stream(2, "/X Do");
    covered.object(3, "<< /XObject << /X 5 0 R >> /Font << /F 6 0 R >> >>");
    covered.stream(5, "/P <</MCID 3>> BDC /F 1 Tf (x) Tj EMC", "<< /Subtype /Form /Resources 3 0 R >>");
    covered.object(6, "<< /Type /Font /Subtype /Type1 >>");
    covered.structure_lang_mcids = {{{1, 0}, 3}};
    EXPECT_EQ(messages(covered.summary().text_language_failures),
              (std::vector<std::string>{"page 2/XObject /X text has no local, inherited, or catalog /Lang"}));

    // A form without marked content of its own, drawn from 300 pages whose
    // marked content the structure tree covers: given its first outcome on
    // every later page, it stays far within a budget that running it on
    // every page would exceed.
    ContentDocument letterhead;
    letterhead.pages.clear();
    letterhead.object(3, "<< /XObject << /X 5 0 R >> >>");
    letterhead.stream(2, "/P <</MCID 0>> BDC /X Do EMC");
    letterhead.stream(5, "/Artifact BMC " + test::repeat("0 0 m 1 1 l S ", 7500) + "EMC", "<< /Subtype /Form >>");
    for (std::uint32_t page = 10; page < 310; ++page) {
        letterhead.object(page, "<< /Type /Page /Resources 3 0 R /Contents 2 0 R >>");
        letterhead.pages.push_back(page);
        letterhead.structure_lang_mcids.insert({{page, 0}, 0});
    }
    letterhead.input_size = 0;
    SafetyLimits limits;
    limits.max_total_content_size = 1 << 20;
    EXPECT_EQ(letterhead.error(limits), "no error");
    letterhead.replay = false;
    EXPECT_EQ(letterhead.error(limits), "content streams exceed the total decoded-size limit of 1048576 bytes");
}

TEST(RepeatedContent, TextWithAnUndefinedFontIsNotedAtEachRun) {
    // A form that selects a name no font resource defines, drawn from three
    // pages, in text rendering mode 3 on the second.
    ContentDocument doc;
    doc.pages = {1, 4, 7};
    doc.object(1, "<< /Type /Page /Resources 3 0 R /Contents 2 0 R >>");
    doc.object(4, "<< /Type /Page /Resources 3 0 R /Contents 6 0 R >>");
    doc.object(7, "<< /Type /Page /Resources 3 0 R /Contents 2 0 R >>");
    doc.stream(2, "/X Do (b) Tj");
    doc.stream(6, "3 Tr /X Do /X Do");
    doc.object(3, "<< /XObject << /X 5 0 R >> >>");
    doc.stream(5, "/U 1 Tf (a) Tj", "<< /Subtype /Form >>");
    for (bool replay : {true, false}) {
        SCOPED_TRACE(replay);
        doc.replay = replay;
        const auto summary = doc.summary();
        std::vector<std::string> texts;
        for (const UndefinedFontUse& use : summary.undefined_font_uses)
            texts.push_back(fmt::format("{} | {} | {}", use.location, *use.key.location(), use.visible));
        EXPECT_EQ(texts, (std::vector<std::string>{
                             "undefined font /U in page 1/XObject /X | page 1/XObject /X/Font /U | true",
                             "undefined font /U in page 2/XObject /X | page 2/XObject /X/Font /U | false",
                             "undefined font /U in page 3/XObject /X | page 3/XObject /X/Font /U | true",
                         }));
    }
}

TEST(RepeatedContent, ManyPagesShareOneStreamAtAFixedCost) {
    // 20,000 pages run one stream of 100 KiB: executed at every page, that
    // is 2 GB of content, far beyond the budget of a small file.
    ContentDocument doc;
    doc.pages.clear();
    doc.stream(2, "/Artifact BMC " + test::repeat("0 0 m 1 1 l S ", 7500) + "EMC 1 0 0 rg BT /F 1 Tf (abc) Tj ET",
               "<< >>");
    doc.object(3, "<< /Font << /F << /Type /Font /Subtype /Type0 >> >> >>");
    for (std::uint32_t page = 10; page < 20010; ++page) {
        doc.object(page, "<< /Type /Page /Resources 3 0 R /Contents 2 0 R >>");
        doc.pages.push_back(page);
    }
    doc.input_size = 1 << 20;
    auto summary = doc.summary();
    EXPECT_EQ(summary.selected_color_spaces.size(), 20000u);
    EXPECT_EQ(summary.selected_color_spaces.back().location, "page 20000/DefaultRGB");
    // A direct font on every page, its text kept as one piece per page.
    ASSERT_EQ(summary.font_uses.size(), 20000u);
    EXPECT_EQ(summary.font_uses.back().location, "direct font /F in page 20000");
    EXPECT_EQ(summary.font_uses.back().shown_bytes.written_out(), "abc");
}

}  // namespace
}  // namespace vornel::content_support
