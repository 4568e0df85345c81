// Content streams that cannot be read: data that their filters cannot
// decode, and decoded bytes that do not read as content (a string, array,
// dictionary or inline image that the data end inside, a closing delimiter
// with nothing to close). Each such stream is listed once, however often
// content reaches it; the streams of a /Contents array are read as one
// content.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "content/content_executor.hpp"
#include "content/content_scanning.hpp"
#include "content/content_support.hpp"
#include "content/content_test_document.hpp"
#include "platform/pdf/content_parser.hpp"
#include "support/loaded_documents.hpp"
#include "support/pdf_builder.hpp"

namespace vornel::content_support {
namespace {

using test::ContentDocument;

// The reason why decoded content cannot be read, or "" when it reads.
std::string damage_of(std::string_view content) {
    const InlineImageTokenization images = tokenize_inline_images(content);
    const std::string_view cut = images.view(content);
    auto balanced = scan_balanced_content_syntax(cut);
    const bool parsable = balanced && pdf::content_is_parsable(cut);
    auto damage = content_damage(cut, images, parsable);
    return damage ? damage->reason() : "";
}

TEST(UnreadableContent, WhyDecodedContentCannotBeRead) {
    struct Case {
        std::string content;
        std::string reason;
    };
    const std::vector<Case> cases = {
        // Content that reads, also when unusual.
        {"", ""},
        {"BT /F1 12 Tf (a) Tj ET", ""},
        {"BT ET ET Q Q EMC foo 1.2.3", ""},  // unbalanced operators are read
        {"(a (nested) b\\)) Tj <41 42> Tj [(a) 1 <42>] TJ", ""},
        {"/P <</MCID 0 /A [1 [2 true null]] /B <</C (x)>>>> BDC", ""},
        {"BI /W 1 /H 1 ID \x01\x02 EI Q", ""},
        {"% a comment with ( and [\n0 g", ""},
        {"1 2 >", "its content has a stray > at byte 4"},
        // Strings the data end inside.
        {"BT (abc", "its content is cut inside a string begun at byte 3"},
        {"(a (b) c", "its content is cut inside a string begun at byte 0"},
        {"(ends in an escape\\", "its content is cut inside a string begun at byte 0"},
        {"<41 42", "its content is cut inside a hexadecimal string begun at byte 0"},
        {"[(a) 1 (b", "its content is cut inside a string begun at byte 7"},
        // Containers the data end inside: the outermost is named.
        {"BT [(a) 1", "its content is cut inside an array begun at byte 3"},
        {"/P <</MCID 0", "its content is cut inside a dictionary begun at byte 3"},
        {"[1 <</A [2", "its content is cut inside an array begun at byte 0"},
        // Inline images the data end inside: before ID, or with no EI.
        {"q BI /W 1 /H 1", "its content is cut inside an inline image begun at byte 2"},
        {"q BI /W 1 ID \x01\x02", "its content is cut inside an inline image begun at byte 2"},
        {"BI ID x EI BI ID yEI", "its content is cut inside an inline image begun at byte 11"},
        // Closing delimiters with nothing to close.
        {"0 g ] 1 g", "its content has a ] with no array to close at byte 4"},
        {"0 g >> 1 g", "its content has a >> with no dictionary to close at byte 4"},
        {"[1 >> 2]", "its content has a >> with no dictionary to close at byte 3"},
        {"<< /A ] >>", "its content has a ] with no array to close at byte 6"},
        {"(a) ) Tj", "its content has a stray ) at byte 4"},
        {"0 g } 1 g", "its content has a stray } at byte 4"},
        {"{ 0 g", "its content has a stray { at byte 0"},
        // What else the operation parser refuses.
        {"[1 foo] TJ", "its content has a token that is not a value inside an array at byte 3"},
        {"<</MCID 0 /A BT>> BDC", "its content has a token that is not a value inside a dictionary at byte 13"},
        {"<< 1 2 >> BDC", "its content has a dictionary key that is not a name at byte 3"},
        {"<< [/A] 1 >> BDC", "its content has a dictionary key that is not a name at byte 3"},
        {"<< /A >> BDC", "its content has a dictionary key without a value at byte 6"},
        {std::string(300, '[') + std::string(300, ']'),
         "its content nests arrays and dictionaries more than 256 deep at byte 256"},
        // Positions count the bytes of inline images cut out before them.
        {"BI /W 1 ID \x01\x02\x03 EI (abc", "its content is cut inside a string begun at byte 18"},
        {"BI ID x EI BI ID y EI ]", "its content has a ] with no array to close at byte 22"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(damage_of(c.content), c.reason);
    }
}

// The reading that explains a refusal makes the operation parser's
// decisions: over random token soup, content has a fault exactly when the
// parser refuses it, and the fault is always one it can name.
TEST(UnreadableContent, TheReadingAgreesWithTheOperationParser) {
    static const std::vector<std::string> tokens = {
        "[", "]", "<<", ">>", "(", ")", "(a)", "<41>", "<4", ">", "{", "}", "/N", "/N#41", "1", "-2.5", "1.2.3",
        "true", "null", "foo", "Tj", "%c\n", "\\", "(\\", "(a(b)", " ", "\n", "<", "/",
    };
    std::mt19937 rng(47);
    int refused = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string content;
        const int count = static_cast<int>(rng() % 12);
        for (int i = 0; i < count; ++i) content += tokens[rng() % tokens.size()] + (rng() % 2 ? " " : "");
        const InlineImageTokenization images = tokenize_inline_images(content);
        auto balanced = scan_balanced_content_syntax(content);
        const bool parsable = balanced && pdf::content_is_parsable(content);
        ContentReading reading = read_content_structure(content, images, {}, PdfObjectId{});
        const bool reads = !reading.fault && reading.open.empty();
        ASSERT_EQ(reads, parsable) << content;
        if (!parsable) {
            ++refused;
            auto damage = content_damage(content, images, parsable);
            ASSERT_TRUE(damage.has_value()) << content;
            EXPECT_NE(damage->kind, ContentFault::Kind::Unreadable) << content;
            EXPECT_LE(damage->position, content.size()) << content;
        }
    }
    EXPECT_GT(refused, 5000);
}

std::vector<std::string> listed(const ContentExecutionSummary& summary) {
    std::vector<std::string> out;
    for (const UnreadableStream& stream : summary.unreadable_streams)
        out.push_back(fmt::format("{} {}: {}", stream.id.number, stream.id.generation, stream.reason));
    return out;
}

TEST(UnreadableContent, DataThatDoNotDecode) {
    struct Case {
        std::string dictionary;
        std::string data;
        std::string listed;  // "" for none
    };
    const std::vector<Case> cases = {
        {"<< /Filter /FlateDecode >>", "foo",
         "2 0: its FlateDecode data cannot be decoded: corrupt FlateDecode data: incorrect header check"},
        {"<< /Filter /Fl >>", "foo",
         "2 0: its FlateDecode data cannot be decoded: corrupt FlateDecode data: incorrect header check"},
        {"<< /Filter [/AHx /Fl] >>", "666F6F>",
         "2 0: its ASCIIHexDecode and FlateDecode data cannot be decoded: corrupt FlateDecode data: incorrect "
         "header check"},
        {"<< /Filter [/AHx /A85 /Fl] >>", "7B>",
         "2 0: its ASCIIHexDecode, ASCII85Decode and FlateDecode data cannot be decoded: invalid ASCII85Decode "
         "data"},
        {"<< /Filter /DCTDecode >>", "0 g",
         "2 0: its DCTDecode data cannot be decoded: filter /DCTDecode is not supported"},
        {"<< /Filter 5 >>", "0 g", "2 0: its data cannot be decoded: filter is not a name or an array"},
        {"<< /Filter /FlateDecode >>", vornel::test::flate_then_invalid_block("0 g"),
         "2 0: its FlateDecode data cannot be decoded: corrupt FlateDecode data: invalid block type"},
        {"<< /Filter /FlateDecode >>", vornel::test::flate("0 g"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dictionary);
        ContentDocument doc;
        doc.object(1, "<< /Type /Page /Contents 2 0 R >>").stream(2, c.data, c.dictionary);
        const ContentExecutionSummary summary = doc.summary();
        EXPECT_EQ(listed(summary), c.listed.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.listed});
    }
    // The stream is listed for its data, not for what its stored bytes
    // would read as, and those bytes are not run.
    ContentDocument doc;
    doc.object(1, "<< /Type /Page /Contents 2 0 R >>").stream(2, "foo (", "<< /Filter /FlateDecode >>");
    const ContentExecutionSummary summary = doc.summary();
    EXPECT_EQ(listed(summary), std::vector<std::string>{"2 0: its FlateDecode data cannot be decoded: corrupt "
                                                         "FlateDecode data: incorrect header check"});
    ContentDocument stored;
    stored.object(1, "<< /Type /Page /Contents 2 0 R >>").stream(2, "foo", "<< /Filter /FlateDecode >>");
    EXPECT_TRUE(stored.summary().undefined_operators.empty());
}

// A stream whose data do not decode runs nothing wherever content reaches
// it: the summary is the one of the same document with that stream holding
// no content, but for the stream's listing. Its stored bytes here would
// name an unknown operator, a form, a font, colours, an LZW inline image
// and bad strings if they were run as content.
TEST(UnreadableContent, DataThatDoNotDecodeRunNothing) {
    const std::string content = "foo /F1 1 Tf BI /F /LZW /W 1 /H 1 ID x EI q 1 0 0 RG /X Do (a) Tj <4G> Tj "
                                "0 0 1 1 re f /GS1 gs bar Q";
    struct Filter {
        const char* name;
        std::string entries;
        std::string data;
        std::string reason;
    };
    const std::vector<Filter> filters = {
        {"corrupt header", "/Filter /FlateDecode", content,
         "its FlateDecode data cannot be decoded: corrupt FlateDecode data: incorrect header check"},
        {"corrupt block", "/Filter /FlateDecode", vornel::test::flate_then_invalid_block(content),
         "its FlateDecode data cannot be decoded: corrupt FlateDecode data: invalid block type"},
        {"cut data", "/Filter /FlateDecode",
         vornel::test::flate(content).substr(0, vornel::test::flate(content).size() - 6),
         "its FlateDecode data cannot be decoded: truncated FlateDecode data: the data end inside the deflate "
         "stream's last block"},
        {"not hexadecimal", "/Filter [/AHx /Fl]", content,
         "its ASCIIHexDecode and FlateDecode data cannot be decoded: invalid ASCIIHexDecode data"},
        {"unsupported filter", "/Filter /DCTDecode", content,
         "its DCTDecode data cannot be decoded: filter /DCTDecode is not supported"},
        {"filter of no name", "/Filter 5", content, "its data cannot be decoded: filter is not a name or an array"},
    };
    // Where content reaches stream 9: the page's entries and content (in
    // stream 2), and the entries of stream 9's dictionary.
    struct Place {
        const char* name;
        std::string page;
        std::string page_content;
        std::string entries;
    };
    const std::string resources = "/Resources << /XObject << /X 3 0 R /Y 9 0 R >> /Font << /T 5 0 R >> "
                                  "/Pattern << /P 9 0 R >> /ExtGState << /GS1 << /CA 0.5 >> >> >>";
    const std::vector<Place> places = {
        {"page content", "/Contents 9 0 R", "", ""},
        {"content array", "/Contents [2 0 R 9 0 R 2 0 R]", "0 g", ""},
        {"form", "/Contents 2 0 R", "/Y Do /Y Do", "/Subtype /Form"},
        {"appearance", "/Contents 2 0 R /Annots [<< /AP << /N 9 0 R >> >>]", "0 g", "/Subtype /Form"},
        {"glyph procedure", "/Contents 2 0 R", "BT /T 1 Tf (aa) Tj ET", ""},
        {"pattern", "/Contents 2 0 R", "/Pattern cs /P scn 0 0 1 1 re f", "/PatternType 1 /PaintType 1"},
    };
    auto document = [&](const Place& place, const std::string& entries, const std::string& data) {
        ContentDocument doc;
        doc.object(1, "<< /Type /Page " + resources + " " + place.page + " >>");
        doc.stream(2, place.page_content);
        doc.stream(3, "0 g", "<< /Subtype /Form >>");
        doc.object(5, "<< /Type /Font /Subtype /Type3 /CharProcs << /a 9 0 R >> "
                      "/Encoding << /Differences [97 /a] >> >>");
        doc.stream(9, data, "<< " + place.entries + " " + entries + " >>");
        return doc;
    };
    // The summary without the stream's listing, and with the XObjects used
    // told by their keys and uses (the object of stream 9 is the stream
    // itself, with its own dictionary and data).
    auto comparable = [](ContentExecutionSummary summary) {
        summary.unreadable_streams.clear();
        for (auto& [key, use] : summary.xobject_uses) use.object = pdf::Object();
        return summary;
    };
    for (const Place& place : places) {
        const ContentExecutionSummary empty = comparable(document(place, "", "").summary());
        EXPECT_TRUE(empty.undefined_operators.empty()) << place.name;
        // The stored bytes read as content give findings when they decode.
        const ContentExecutionSummary plain = document(place, "", content).summary();
        EXPECT_EQ(plain.undefined_operators.count("foo"), 1u) << place.name;
        EXPECT_TRUE(plain.first_lzw_inline_image.has_value()) << place.name;
        for (const Filter& filter : filters) {
            SCOPED_TRACE(std::string(place.name) + ", " + filter.name);
            const ContentExecutionSummary summary = document(place, filter.entries, filter.data).summary();
            EXPECT_EQ(listed(summary), std::vector<std::string>{"9 0: " + filter.reason});
            EXPECT_TRUE(comparable(summary) == empty);
        }
    }
}

// Content of every kind that content reaches, each stream cut inside a
// string: listed once each, in the order content first reached it, on a
// second page and in a second text operation too, whether runs are given
// the outcome of a first run or executed.
TEST(UnreadableContent, EachStreamIsListedOnceWhereverContentReachesIt) {
    for (bool replay : {true, false}) {
        SCOPED_TRACE(replay);
        ContentDocument doc;
        doc.pages = {1, 8};
        doc.replay = replay;
        const std::string resources = "/Resources << /XObject << /X 3 0 R /Y 9 0 R >> /Pattern << /P 4 0 R >> "
                                      "/Font << /T 5 0 R >> >>";
        const std::string page = "/X Do /Y Do /Y Do /Pattern cs /P scn 0 0 1 1 re f /T 1 Tf (a) Tj (aa) Tj";
        doc.object(1, "<< /Type /Page " + resources + " /Contents 2 0 R /Annots [<< /AP << /N 7 0 R >> >>] >>");
        doc.stream(2, page);
        doc.stream(3, "0 g (form", "<< /Subtype /Form >>");
        doc.stream(4, "0 g (pattern", "<< /PatternType 1 >>");
        doc.object(5, "<< /Type /Font /Subtype /Type3 /CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> >>");
        doc.stream(6, "0 0 d0 (glyph");
        doc.stream(7, "(appearance", "<< /Subtype /Form >>");
        doc.object(8, "<< /Type /Page " + resources + " /Contents 2 0 R /Annots [<< /AP << /N 7 0 R >> >>] >>");
        doc.stream(9, "1 1 m 2 2 l S", "<< /Subtype /Form >>");
        const ContentExecutionSummary summary = doc.summary();
        EXPECT_EQ(listed(summary), (std::vector<std::string>{
                                       "3 0: its content is cut inside a string begun at byte 4",
                                       "4 0: its content is cut inside a string begun at byte 4",
                                       "6 0: its content is cut inside a string begun at byte 7",
                                       "7 0: its content is cut inside a string begun at byte 0",
                                   }));
    }
}

std::vector<std::string> run_contents(const std::vector<std::string>& streams, std::string array = "") {
    ContentDocument doc;
    if (array.empty()) {
        array = "[";
        for (std::size_t i = 0; i < streams.size(); ++i) array += fmt::format("{} 0 R ", 10 + i);
        array += "]";
    }
    doc.object(1, "<< /Type /Page /Contents " + array + " >>");
    for (std::size_t i = 0; i < streams.size(); ++i) doc.stream(10 + static_cast<std::uint32_t>(i), streams[i]);
    return listed(doc.summary());
}

// The streams of a /Contents array are one content, divided between tokens.
TEST(UnreadableContent, TheStreamsOfAContentsArrayReadAsOneContent) {
    struct Case {
        std::vector<std::string> streams;
        std::vector<std::string> listed;
        std::string array = "";  // the streams in order by default
    };
    const std::vector<Case> cases = {
        // Legal divisions.
        {{"BT /F1 1 Tf", "(a) Tj ET"}, {}},
        {{"BT [(a) 1", "(b)] TJ ET"}, {}},
        {{"BT [(a)", "1", "(b)", "] TJ ET"}, {}},
        {{"/P <<", "/MCID", "0", ">> BDC EMC"}, {}},
        {{"[[1", "] [2", "]] foo"}, {}},
        {{"[", "]"}, {}},
        // A stream that is listed twice and closes in its second place.
        {{"[1", "2]"}, {}, "[10 0 R 11 0 R 10 0 R 11 0 R]"},
        // Content cut between them.
        {{"(a", "b) Tj"},
         {"10 0: its content is cut inside a string begun at byte 0", "11 0: its content has a stray ) at byte 1"}},
        {{"BT [(a) 1", "BT ET"}, {"10 0: its content is cut inside an array begun at byte 3"}},
        {{"BT [(a) 1", "(b) ET"}, {"10 0: its content is cut inside an array begun at byte 3"}},
        {{"0 g", "[1 <</A", "2 3"},
         {"11 0: its content is cut inside an array begun at byte 0"}},
        {{"1 ] TJ", "0 g"}, {"10 0: its content has a ] with no array to close at byte 2"}},
        {{"[1", "2 >> TJ"},
         {"11 0: its content has a >> with no dictionary to close at byte 2",
          "10 0: its content is cut inside an array begun at byte 0"}},
        {{"<< /A", ">> BDC"},
         {"11 0: its content has a dictionary key without a value at byte 0",
          "10 0: its content is cut inside a dictionary begun at byte 0"}},
        {{"<< /A", "1 foo >> BDC"},
         {"11 0: its content has a token that is not a value inside a dictionary at byte 2",
          "10 0: its content is cut inside a dictionary begun at byte 0"}},
        // What no neighbour can mend is listed for the stream alone.
        {{"[1", "(a", "2] TJ"}, {"11 0: its content is cut inside a string begun at byte 0"}},
        {{"[1", "BI ID x", "2] TJ"}, {"11 0: its content is cut inside an inline image begun at byte 0"}},
        // A stream that is cut alone is cut in an array too.
        {{"0 g", "[1 2"}, {"11 0: its content is cut inside an array begun at byte 0"}},
        // Containers opened over 256 levels in all, and closed.
        {{std::string(200, '['), std::string(56, '['), std::string(256, ']')}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}", fmt::join(c.streams, " | ")));
        EXPECT_EQ(run_contents(c.streams, c.array), c.listed);
    }
    // A stream cut alone, as a page's only content or a form's, is listed.
    EXPECT_EQ(run_contents({"BT [(a) 1"}, "10 0 R"),
              std::vector<std::string>{"10 0: its content is cut inside an array begun at byte 3"});
}

// Containers nested deeper than the operation parser reads, in one stream or
// over the streams of a /Contents array, end the load: nothing past them can
// be read or judged.
TEST(UnreadableContent, ContentNestedPastTheParsersDepthEndsTheLoad) {
    const std::vector<std::vector<std::string>> cases = {
        {std::string(257, '[') + std::string(257, ']')},
        {std::string(200, '['), std::string(100, '['), std::string(300, ']')},
        {"<< /A " + std::string(256, '['), std::string(256, ']') + " >> BDC EMC"},
    };
    for (const std::vector<std::string>& streams : cases) {
        SCOPED_TRACE(fmt::format("{}", fmt::join(streams, " | ")));
        ContentDocument doc;
        std::string array = "[";
        for (std::size_t i = 0; i < streams.size(); ++i) array += fmt::format("{} 0 R ", 10 + i);
        doc.object(1, "<< /Type /Page /Contents " + array + "] >>");
        for (std::size_t i = 0; i < streams.size(); ++i)
            doc.stream(10 + static_cast<std::uint32_t>(i), streams[i]);
        EXPECT_EQ(doc.error(), "the nesting of arrays and dictionaries in content exceeds the limit of 256 levels");
    }
}

// Objects whose values are references to one stream reach it under as many
// identifiers. When its data do not decode, they are decoded once for all of
// them: the summary is the one of the same file in which each identifier is
// a copy of the stream (every identifier listed, every copy counted against
// the content limits), and the decodes are one instead of one per copy.
TEST(UnreadableContent, AStreamReachedUnderManyIdentifiersFailsToDecodeOnce) {
    constexpr int kReferences = 200;
    // A decode that fails after most of its output.
    const std::string long_then_corrupt = vornel::test::flate_then_invalid_block(std::string(1 << 20, ' '));
    struct Case {
        const char* name;
        std::string entries;  // of the stream's dictionary
        std::string data;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"corrupt block", "/Filter /FlateDecode", long_then_corrupt,
         "its FlateDecode data cannot be decoded: corrupt FlateDecode data: invalid block type"},
        {"cut data", "/Filter /FlateDecode", long_then_corrupt.substr(0, long_then_corrupt.size() - 8),
         "its FlateDecode data cannot be decoded: truncated FlateDecode data: the data end before the deflate "
         "stream's last block"},
        {"unsupported filter", "/Filter /DCTDecode", "0 g", "its DCTDecode data cannot be decoded: filter /DCTDecode "
                                                         "is not supported"},
    };
    // Where content reaches the identifiers 10 to 10 + kReferences - 1: the
    // page's entries, the page's content (object 3) and the entries that
    // make the stream a form.
    struct Place {
        const char* name;
        std::string page;
        std::string page_content;
        std::string form_entries;
    };
    std::string contents = "/Contents [";
    std::string names = "/Resources << /XObject << ";
    std::string invocations;
    for (int i = 0; i < kReferences; ++i) {
        contents += fmt::format("{} 0 R ", 10 + i);
        names += fmt::format("/X{} {} 0 R ", i, 10 + i);
        invocations += fmt::format("/X{} Do ", i);
    }
    contents += "]";
    names += ">> >>";
    const std::vector<Place> places = {
        {"content array", contents, "", ""},
        {"forms", names + " /Contents 3 0 R", invocations, "/Subtype /Form /BBox [0 0 1 1] "},
    };
    struct Run {
        ContentExecutionSummary summary;
        std::uint64_t decodes = 0;
    };
    // With `shared`, identifier 10 + i is an object whose value is "9 0 R";
    // else a copy of stream 9.
    auto run = [&](const Place& place, const Case& c, bool shared) {
        vornel::test::PdfBuilder builder;
        builder.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
        builder.set(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
        builder.set_stream(3, "", place.page_content);
        builder.set(4, "<< /Type /Page /Parent 2 0 R " + place.page + " >>");
        builder.set_stream(9, place.form_entries + c.entries, c.data);
        for (int i = 0; i < kReferences; ++i) {
            if (shared) {
                builder.set(10 + i, "9 0 R");
            } else {
                builder.set_stream(10 + i, place.form_entries + c.entries, c.data);
            }
        }
        builder.trailer("/Root 1 0 R");
        const pdf::Document document = vornel::test::load_document(builder.build());
        DecodedStreamCache cache;
        MarkedContentRefSet mcids;
        const std::vector<PageEntry> pages{PageEntry::reference({4, 0})};
        auto summary = execute_content(document, pages, cache, mcids, SafetyLimits{}, 1 << 20);
        EXPECT_TRUE(summary.has_value()) << (summary ? "" : summary.error().display());
        return Run{summary ? std::move(*summary) : ContentExecutionSummary{}, cache.decode_count()};
    };
    // The XObjects used are told by their keys and uses alone (their
    // objects are a stream or its copies).
    auto comparable = [](ContentExecutionSummary summary) {
        for (auto& [key, use] : summary.xobject_uses) use.object = pdf::Object();
        return summary;
    };
    for (const Place& place : places) {
        const std::uint64_t page_content = place.page_content.empty() ? 0 : 1;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(place.name) + ", " + c.name);
            const Run copies = run(place, c, false);
            const Run shared = run(place, c, true);
            ASSERT_EQ(copies.summary.unreadable_streams.size(), static_cast<std::size_t>(kReferences));
            EXPECT_EQ(listed(copies.summary).front(), "10 0: " + c.reason);
            EXPECT_TRUE(comparable(shared.summary) == comparable(copies.summary));
            EXPECT_EQ(copies.decodes, page_content + kReferences);
            EXPECT_EQ(shared.decodes, page_content + 1);
        }
    }
}

// Each identifier counts the stored bytes of a stream that does not decode
// against the total content limit, whether or not its decode is made again.
TEST(UnreadableContent, AStreamReachedUnderManyIdentifiersIsCountedUnderEach) {
    vornel::test::PdfBuilder builder;
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    builder.set(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
    builder.set(4, "<< /Type /Page /Parent 2 0 R /Contents [10 0 R 11 0 R 12 0 R 13 0 R] >>");
    builder.set_stream(9, "/Filter /DCTDecode", std::string(100, 'x'));
    for (int i = 0; i < 4; ++i) builder.set(10 + i, "9 0 R");
    builder.trailer("/Root 1 0 R");
    const pdf::Document document = vornel::test::load_document(builder.build());
    const std::vector<PageEntry> pages{PageEntry::reference({4, 0})};
    for (std::uint64_t total : {399u, 400u}) {
        SafetyLimits limits;
        limits.max_total_content_size = total;
        DecodedStreamCache cache;
        MarkedContentRefSet mcids;
        auto summary = execute_content(document, pages, cache, mcids, limits, 1 << 20);
        EXPECT_EQ(summary.has_value(), total == 400u) << total;
        EXPECT_EQ(cache.decode_count(), 1u);
    }
}

// A stream whose data inflate to `inflated` bytes and then fail counts
// those bytes (more than its stored ones) against the total content limit,
// under each identifier that reaches it: many distinct such streams stop at
// the limit after as many decodes as it holds, not after all of them.
TEST(UnreadableContent, StreamsThatFailToDecodeCountWhatTheyInflated) {
    constexpr int kStreams = 16;
    constexpr std::uint64_t kInflated = 100000;
    const std::string data = vornel::test::flate_then_invalid_block(std::string(kInflated, ' '));
    ASSERT_LT(data.size(), kInflated);
    // With `shared`, identifier 10 + i is an object whose value is "9 0 R";
    // else a copy of stream 9.
    auto run = [&](bool shared, std::uint64_t total) {
        vornel::test::PdfBuilder builder;
        builder.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
        builder.set(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
        std::string contents = "/Contents [";
        for (int i = 0; i < kStreams; ++i) contents += fmt::format("{} 0 R ", 10 + i);
        builder.set(4, "<< /Type /Page /Parent 2 0 R " + contents + "] >>");
        builder.set_stream(9, "/Filter /FlateDecode", data);
        for (int i = 0; i < kStreams; ++i) {
            if (shared) {
                builder.set(10 + i, "9 0 R");
            } else {
                builder.set_stream(10 + i, "/Filter /FlateDecode", data);
            }
        }
        builder.trailer("/Root 1 0 R");
        const pdf::Document document = vornel::test::load_document(builder.build());
        const std::vector<PageEntry> pages{PageEntry::reference({4, 0})};
        SafetyLimits limits;
        limits.max_total_content_size = total;
        DecodedStreamCache cache;
        MarkedContentRefSet mcids;
        auto summary = execute_content(document, pages, cache, mcids, limits, 1 << 20);
        return std::pair{summary.has_value(), cache.decode_count()};
    };
    struct Case {
        const char* name;
        bool shared;
        std::uint64_t total;
        bool completes;
        std::uint64_t decodes;
    };
    const std::vector<Case> cases = {
        {"distinct, all fit", false, kStreams * kInflated, true, kStreams},
        {"distinct, one byte short", false, kStreams * kInflated - 1, false, kStreams},
        {"distinct, room for three", false, 3 * kInflated, false, 4},
        {"distinct, room for none", false, kInflated - 1, false, 1},
        {"shared, all fit", true, kStreams * kInflated, true, 1},
        {"shared, room for three", true, 3 * kInflated, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [completes, decodes] = run(c.shared, c.total);
        EXPECT_EQ(completes, c.completes);
        EXPECT_EQ(decodes, c.decodes);
    }
}

}  // namespace
}  // namespace vornel::content_support
