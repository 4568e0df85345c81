/*
 * Tests the byte-level syntax inspection: the small readers it is built from, the header and
 * end-of-file summary, the walk over cross-reference sections from the final startxref, and the
 * raw reading of each in-use cross-reference entry for spacing, stream locations and value
 * findings. The helpers build a Document holding only a cross-reference table, so every listed
 * object has to be read raw from the file bytes; tests add parsed objects only where a case needs
 * them. A final differential test generates thousands of random files and requires syntax::inspect
 * to give exactly the same SyntaxSummary, or the same error, as literal::inspect, which applies
 * the same rules with a fresh scan for every search and a fresh parse for every value.
 */
#include "syntax/syntax.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <string>
#include <tuple>
#include <vector>

#include "support/pdf_builder.hpp"
#include "syntax/inspection.hpp"
#include "syntax/raw_value.hpp"
#include "syntax/scan.hpp"

namespace vornel {
namespace {

using test::PdfBuilder;
using Ids = ObjectIdFindings;

// Views the string's bytes without copying them, so the string has to outlive every use of the
// returned span.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// One cross-reference entry for document_with; generation 0 and an in-use kind are the defaults,
// so most cases give only a number and an offset, which is counted from the "%PDF-" header.
struct Entry {
    std::uint32_t number;
    std::uint64_t offset;
    std::uint16_t generation = 0;
    pdf::XrefEntryKind kind = pdf::XrefEntryKind::InUse;
};

// The document has entries but no parsed objects: the inspection finds nothing through
// document.find and must read each in-use entry from the bytes.
pdf::Document document_with(const std::vector<Entry>& entries) {
    pdf::Document document;
    std::vector<std::pair<std::uint32_t, pdf::XrefEntry>> table;
    for (const Entry& e : entries) {
        pdf::XrefEntry entry;
        entry.kind = e.kind;
        entry.generation = e.generation;
        entry.offset = e.offset;
        table.emplace_back(e.number, entry);
    }
    document.set_xref_entries(table);
    return document;
}

// The cross-reference table of a built file: every object at its offset.
pdf::Document document_for(const PdfBuilder& builder, const std::vector<std::uint32_t>& numbers) {
    // Pairs each requested object number with the offset the builder reports for it, all as
    // generation-0 in-use entries.
    std::vector<Entry> entries;
    for (std::uint32_t n : numbers) entries.push_back({n, builder.offset_of(n)});
    return document_with(entries);
}

// A failed inspection is recorded as a non-fatal test failure and replaced by a default summary,
// so the caller's field checks still run and the loop over cases goes on.
SyntaxSummary inspect_ok(const std::string& file, const pdf::Document& document = {}, SafetyLimits limits = {}) {
    auto result = syntax::inspect(document, bytes_of(file), limits);
    // display() is only called on the error branch, since the expected value holds no error on
    // success.
    EXPECT_TRUE(result) << (result ? "" : result.error().display());
    return result ? *result : SyntaxSummary{};
}

// A pattern that is not found fails the test but leaves the text as it was, so the remaining
// checks still run on the unchanged file.
std::string replace_once(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// ---------------------------------------------------------------------------
// The small readers

// The raw reads of values starting anywhere in a file of long strings (with
// dictionaries, arrays and /ID arrays inside them) give what a fresh parser
// gives at that start, whether a read came before or after the string index
// was built: reading every start forwards and backwards puts most starts on
// each side of it.
TEST(SyntaxReadsTest, ReadsInsideLongStringsMatchFreshParsers) {
    // A fixed seed makes every round's text the same on each run, so a failure can be reproduced.
    std::mt19937 rng(11);
    // Eighteen pieces; picks 18 to 23 fall past the list and add a run of 1 to 40 'x' bytes for
    // even picks or 'A' bytes for odd ones, giving plain string content between escapes, line
    // continuations, octal escapes and bracket openers.
    const std::vector<std::string> pieces = {"(", ")", "\\(", "\\)", "\\\\", "\\\r\n", "\r\n", "\\053", "<",
                                             ">", "<< /ID [", "] >>", "[", "]", " 7 ", "/N ", "0a", "g"};
    for (int round = 0; round < 12; ++round) {
        std::string text;
        // Each text is 500 to 4499 bytes long before its last piece, which may carry it a little
        // further.
        const std::size_t length = 500 + rng() % 4000;
        while (text.size() < length) {
            std::size_t pick = rng() % 24;
            // Few '>', so that hexadecimal strings run long too.
            if ((pick == 9 || pick == 11) && rng() % 4 != 0) pick = 17;
            // For example pick 20 adds a run of 'x', pick 21 a run of 'A', and pick 10 starts an
            // /ID array inside whatever string is open.
            text += pick < pieces.size() ? pieces[pick] : std::string(1 + rng() % 40, pick % 2 == 0 ? 'x' : 'A');
        }
        const syntax::Bytes bytes = bytes_of(text);
        // A depth limit of 4 makes many nested reads stop early, while 1000 lets them finish, so
        // both the failed and the finished reads are compared.
        for (std::uint64_t max_depth : {std::uint64_t{4}, std::uint64_t{1000}}) {
            // A low value-count limit makes long arrays and dictionaries fail part way, which also
            // has to match.
            const std::uint64_t max_values = 50;
            std::vector<std::uint64_t> starts;
            for (std::uint64_t p = 0; p < text.size(); ++p) starts.push_back(p);
            // One RawReads object serves all starts of a direction, so facts it caches from
            // earlier reads feed later ones; a fresh one is made for the reverse direction, so
            // each start is met both before and after the long strings around it have been read.
            for (bool backwards : {false, true}) {
                if (backwards) std::reverse(starts.begin(), starts.end());
                syntax::detail::RawReads reads(bytes, max_depth, max_values);
                for (std::uint64_t start : starts) {
                    const syntax::detail::ValueFacts& facts = reads.value_at(start);
                    // The reference parser starts past white space and comments, so
                    // value_at(start) has to skip them the same way before reading.
                    RawParser parser(bytes, syntax::skip_space_and_comments(bytes, start), max_depth, max_values);
                    std::optional<RawValue> value = parser.parse_value(0);
                    SCOPED_TRACE(testing::Message() << "round " << round << " start " << start << " depth "
                                                    << max_depth << (backwards ? " backwards" : " forwards"));
                    // A failed read must fail in both, and the end positions must agree even for
                    // failures, since the endobj search starts where a read stopped.
                    ASSERT_EQ(facts.parsed, value.has_value());
                    ASSERT_EQ(facts.end, parser.position());
                    if (!value) continue;
                    // The findings are compared as the summary RawValueFindings::of makes of the
                    // fresh value, not value by value.
                    RawValueFindings findings = RawValueFindings::of(*value);
                    EXPECT_EQ(facts.findings, findings);
                    const bool dictionary = value->kind() == RawValue::Kind::Dictionary;
                    EXPECT_EQ(facts.is_dictionary, dictionary);
                    // trailer_id_of is only defined for facts of a dictionary, so it is checked
                    // only there.
                    if (dictionary) {
                        EXPECT_EQ(reads.trailer_id_of(facts), syntax::trailer_id(*value));
                    }
                }
            }
        }
    }
}

// Each expected Parts holds where the startxref digits begin, where they end and their value: in
// "startxref\n123\n%%EOF" the digits run from 10 to 13 and read 123.
TEST(SyntaxHelpersTest, FinalStartxrefParts) {
    using Parts = syntax::StartxrefParts;
    struct Case {
        std::string text;
        std::optional<Parts> expected;
    };
    // The cases cover a keyword glued to other letters, white space and CR LF before the digits, a
    // trailing text after the last %%EOF, a value of 2^64-1 that fits and 2^64 that overflows, and
    // files where the digits are missing or stand after the %%EOF.
    const std::vector<Case> cases = {
        {"startxref\n123\n%%EOF", Parts{10, 13, 123}},
        {"xstartxref7%%EOF", Parts{10, 11, 7}},  // no boundary tests
        {"startxref \r\n 0%%EOF\n", Parts{13, 14, 0}},
        {"startxref 5\n%%EOF\nstartxref 9\n", Parts{10, 11, 5}},  // only before the last %%EOF
        {"startxref 5\n%%EOF\nstartxref x\n%%EOF", std::nullopt},  // an earlier %%EOF is never tried
        {"startxref 5\n", std::nullopt},
        {"%%EOF startxref 5", std::nullopt},
        {"startxref\n%%EOF", std::nullopt},
        {"startxref 18446744073709551615 %%EOF", Parts{10, 30, 18446744073709551615ull}},
        {"startxref 18446744073709551616 %%EOF", std::nullopt},
    };
    // Only the last %%EOF is tried, so a later malformed startxref hides an earlier good one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(syntax::final_startxref_parts(bytes_of(c.text)), c.expected);
    }
}

// A keyword counts only where the bytes before and after it are delimiters or the file's ends, and
// the search starts at the given offset.
TEST(SyntaxHelpersTest, FindBoundedKeyword) {
    struct Case {
        std::string text;
        std::uint64_t start;
        std::optional<std::uint64_t> expected;
    };
    // For example "xendobj endobj" gives 8, since the 'x' joins the first occurrence to a longer
    // token; "(endobj)" gives 1, since parentheses are delimiters.
    const std::vector<Case> cases = {
        {"endobj", 0, 0},
        {"xendobj endobj", 0, 8},
        {"endobjx endobj\n", 0, 8},
        {"(endobj)", 0, 1},
        {"endstream", 0, std::nullopt},  // for "stream": a letter before it
        {" stream", 2, std::nullopt},
        {" stream", 1, 1},
        {"stream", 1, std::nullopt},  // fewer bytes than the keyword remain
        {"stream", 7, std::nullopt},  // beyond the bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Texts without "endobj" are searched for "stream", which is why "endstream" is looked at
        // for "stream" and gives nothing.
        std::string keyword = c.text.find("endobj") != std::string::npos ? "endobj" : "stream";
        EXPECT_EQ(syntax::find_bounded_keyword(bytes_of(c.text), keyword, c.start), c.expected);
    }
}

// Expected headers hold the entry count and whether the two numbers were separated by exactly one
// space.
TEST(SyntaxHelpersTest, ParseSubsectionHeader) {
    using Header = syntax::SubsectionHeader;
    struct Case {
        std::string line;
        std::optional<Header> expected;
    };
    // Any non-digit separator is accepted but marks the spacing wrong, as "12x34" gives 34 with
    // bad spacing; a leading or trailing byte, a missing separator, a third number or a count
    // above 2^64-1 rejects the line.
    const std::vector<Case> cases = {
        {"0 6", Header{6, true}},
        {"0  6", Header{6, false}},
        {"0\t6", Header{6, false}},
        {"12x34", Header{34, false}},
        {"0 18446744073709551615", Header{18446744073709551615ull, true}},
        {"0 18446744073709551616", std::nullopt},
        {"0 6 ", std::nullopt},
        {" 0 6", std::nullopt},
        {"06", std::nullopt},
        {"", std::nullopt},
        {"trailer", std::nullopt},
        {"0 6 7", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(syntax::parse_subsection_header(bytes_of(c.line)), c.expected);
    }
}

TEST(SyntaxHelpersTest, TrailerIdConcatenatesTheStringsOfTheLastId) {
    // A depth limit of 256 and a value limit of 1000 are far above what these small dictionaries
    // need.
    auto id_of = [](const std::string& text) {
        RawParser parser(bytes_of(text), 0, 256, 1000);
        auto value = parser.parse_value(0);
        EXPECT_TRUE(value);
        return syntax::trailer_id(*value);
    };
    // Hexadecimal strings count by their decoded bytes, and the strings are joined in array order.
    EXPECT_EQ(id_of("<</ID [<AABB> (cd)]>>"), std::optional<std::string>("\xAA\xBB" "cd"));
    // Items of the array that are not strings are passed over rather than rejecting the /ID.
    EXPECT_EQ(id_of("<</ID [1 (a) /N (b)]>>"), std::optional<std::string>("ab"));
    EXPECT_EQ(id_of("<</ID []>>"), std::optional<std::string>(""));
    EXPECT_EQ(id_of("<</ID [(a)] /ID (b)>>"), std::nullopt);  // the last /ID is not an array
    EXPECT_EQ(id_of("<</ID (b) /ID [(a)]>>"), std::optional<std::string>("a"));
    EXPECT_EQ(id_of("<</Size 1>>"), std::nullopt);
    EXPECT_EQ(id_of("[(a)]"), std::nullopt);
}

// ---------------------------------------------------------------------------
// Header and end of file

TEST(SyntaxHeaderTest, HeaderLineAndBinaryComment) {
    // One header line with the four flags and the offset of the first "%PDF-" expected of it.
    struct Case {
        std::string file;
        bool version_form;
        bool pdf_1_0_to_1_7;
        bool binary_comment;
        std::uint64_t header_offset;
    };
    const std::string binary = "%\xE2\xE3\xCF\xD3\n";
    // The version form needs the header at offset 0 and exactly eight bytes before its EOL, so a
    // trailing blank, a letter for the minor version or a leading space loses it; 1.8 and 2.0 keep
    // the form but fall outside 1.0 to 1.7.
    const std::vector<Case> cases = {
        {"%PDF-1.7\n" + binary, true, true, true, 0},
        {"%PDF-1.0\r\n" + binary, true, true, true, 0},
        {"%PDF-1.8\n" + binary, true, false, true, 0},
        {"%PDF-2.0\r" + binary, true, false, true, 0},
        {"%PDF-1.7 \n" + binary, false, false, true, 0},
        {"%PDF-1.x\n" + binary, false, false, true, 0},
        {" %PDF-1.7\n" + binary, false, false, true, 1},
        {"%PDF-1.7\n%\xE2\xE3\xCF\x41\n", true, true, false, 0},
        {"%PDF-1.7\n%\xE2\xE3\xCF\xD3", true, true, true, 0},  // what follows the four bytes does not matter
        {"%PDF-1.7\n%\xE2\xE3\xCF", true, true, false, 0},
        {"%PDF-1.7\n\n" + binary, true, true, false, 0},
        {"%PDF-1.7", false, false, false, 0},  // no EOL after the header
        {"garbage\n" + binary, false, false, false, 0},
        {"xx%PDF-1.7\n%PDF-1.6\n", false, false, false, 2},
    };
    // header_offset is the position of the first "%PDF-", even where the header line itself is
    // rejected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        HeaderSummary header = inspect_ok(c.file).header;
        EXPECT_EQ(header.header_has_version_form, c.version_form);
        EXPECT_EQ(header.header_is_pdf_1_0_to_1_7, c.pdf_1_0_to_1_7);
        EXPECT_EQ(header.has_binary_comment, c.binary_comment);
        EXPECT_EQ(header.header_offset, c.header_offset);
    }
}

// Only one EOL, as LF, CR or CR LF, may follow the last "%%EOF"; anything more, or a file with no
// "%%EOF", counts as data after it.
TEST(SyntaxHeaderTest, DataAfterTheLastEof) {
    struct Case {
        std::string tail;
        bool data_after_eof;
    };
    // "%%EOF\nx%%EOF" has nothing after its last marker, so the junk before that marker does not
    // count.
    const std::vector<Case> cases = {
        {"%%EOF", false},         {"%%EOF\r\n", false},  {"%%EOF\n", false},  {"%%EOF\r", false},
        {"%%EOF\n\r", true},      {"%%EOF\n\n", true},   {"%%EOF ", true},    {"%%EOF\r\n\n", true},
        {"%%EOF\nx%%EOF", false}, {"%%EOF\nxyz", true},  {"no end", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(inspect_ok("%PDF-1.7\n" + c.tail).header.has_data_after_eof, c.data_after_eof);
    }
    // Without "%%EOF" no final startxref is found, so no section is walked and no trailer /ID is
    // recorded either.
    SyntaxSummary no_eof = inspect_ok("%PDF-1.7\nxref\n0 0\ntrailer\n<<>>\nstartxref\n9\n");
    EXPECT_TRUE(no_eof.header.has_data_after_eof);
    EXPECT_FALSE(no_eof.header.last_trailer_id);
}

// A linearized file: the linearization dictionary, a first-page section at
// the start whose /Prev leads to the main section at the end. `length_delta`
// is added to the /L written; `padding` moves the first object.
std::string linearized_file(std::int64_t length_delta, std::size_t padding = 0) {
    // The header line and the binary comment take 15 bytes; a padding comment line of exactly
    // `padding` bytes follows them, which needs padding of at least 2.
    std::string head = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    if (padding > 0) head += "%" + std::string(padding - 2, 'p') + "\n";
    // /L has to equal the file size, yet writing its digits changes that size, so the file is
    // rebuilt with the last size as the new guess until a build's size equals its guess.
    for (std::uint64_t guess = 0;;) {
        std::string file = head + "1 0 obj\n<< /Linearized 1 /L " + std::to_string(guess + length_delta) +
                           " >>\nendobj\n";
        // The first-page section starts right after the linearization object; the final startxref
        // names it, so the walk begins there.
        std::uint64_t first_page = file.size();
        std::string tail_start = "2 0 obj\n<< /Type /Catalog >>\nendobj\n";
        // The main section comes after the first-page section, whose /Prev
        // names it; its offset is computed from the lengths.
        std::string first_section_prefix = "xref\n0 0\ntrailer\n<< /ID [<AA> <BB>] /Prev ";
        std::string first_section_suffix = " >>\n";
        std::uint64_t main_guess = 0;
        std::string built;
        // The inner loop does the same for the first section's /Prev, which must name the byte
        // where the main section begins right after the catalog.
        for (;;) {
            built = file + first_section_prefix + std::to_string(main_guess) + first_section_suffix + tail_start;
            if (built.size() == main_guess) break;
            main_guess = built.size();
        }
        // The walk goes from the first-page section through /Prev to this main section; the last
        // trailer /ID is taken from the section at the highest offset and the first-page one from
        // the lowest.
        built += "xref\n0 0\ntrailer\n<< /ID [<CC> <DD>] >>\nstartxref\n" + std::to_string(first_page) + "\n%%EOF\n";
        if (built.size() == guess) return built;
        guess = built.size();
    }
}

TEST(SyntaxHeaderTest, LinearizationAndTrailerIds) {
    // The first-page section's /ID is only reported for a linearized file, where it is taken from
    // the section at the lowest offset.
    SyntaxSummary linearized = inspect_ok(linearized_file(0));
    EXPECT_TRUE(linearized.header.is_linearized);
    EXPECT_EQ(linearized.header.last_trailer_id, std::optional<std::string>("\xCC\xDD"));
    EXPECT_EQ(linearized.header.first_page_trailer_id, std::optional<std::string>("\xAA\xBB"));
    EXPECT_TRUE(linearized.header.has_first_page_trailer_id);

    // With /L one past the size the file is not linearized, so only the last trailer /ID is kept.
    SyntaxSummary off_by_one = inspect_ok(linearized_file(1));
    EXPECT_FALSE(off_by_one.header.is_linearized);
    EXPECT_EQ(off_by_one.header.last_trailer_id, std::optional<std::string>("\xCC\xDD"));
    EXPECT_FALSE(off_by_one.header.first_page_trailer_id);
    EXPECT_FALSE(off_by_one.header.has_first_page_trailer_id);

    // The object start must lie below 1024: the header lines take 15 bytes.
    std::string at_1023 = linearized_file(0, 1023 - 15);
    // Confirms that the padding moved the object header to the wanted byte, so the limit is tested
    // right at its edge.
    ASSERT_EQ(at_1023.find("1 0 obj"), 1023u);
    EXPECT_TRUE(inspect_ok(at_1023).header.is_linearized);
    std::string at_1024 = linearized_file(0, 1024 - 15);
    ASSERT_EQ(at_1024.find("1 0 obj"), 1024u);
    EXPECT_FALSE(inspect_ok(at_1024).header.is_linearized);
}

TEST(SyntaxHeaderTest, LinearizationProbeSkipsCommentsAndRetriesAfterNonObjects) {
    // Writes only the object's header and dictionary after the given bytes, again fixing /L at the
    // file's size; no cross-reference section is needed for the probe.
    auto linearized = [](const std::string& between) {
        std::string head = "%PDF-1.7\n" + between;
        for (std::uint64_t guess = 0;;) {
            std::string file = head + "<< /Linearized 1.0 /L " + std::to_string(guess) + " >>\nendobj\n";
            if (file.size() == guess) return inspect_ok(file).header.is_linearized;
            guess = file.size();
        }
    };
    // Comment lines before the first object are passed over, and a real number such as 1.0 counts
    // for /Linearized, since only a missing or null value fails.
    EXPECT_TRUE(linearized("%c1\n%c2\n7 0 obj\n"));
    // A comment may also sit between the generation number and "obj".
    EXPECT_TRUE(linearized("12 0 % note\n obj "));
    EXPECT_TRUE(linearized("1 2 3 obj\n"));      // "1 2" is no object; "2 3 obj" is
    EXPECT_FALSE(linearized("1 x 0 obj\n"));     // a start without two numbers ends the probe
    EXPECT_FALSE(linearized("7 0 obj\n/N "));    // the first object's value is what counts
    EXPECT_FALSE(linearized("7 0 objx\n"));
}

// ---------------------------------------------------------------------------
// Cross-reference sections

std::string simple_file(const std::string& trailer_entries = "/ID [(x)]") {
    // One catalog object and a trailer; the default /ID of "x" lets a case tell whether the
    // section was recorded.
    PdfBuilder builder;
    builder.add("<< /Type /Catalog >>");
    builder.trailer(trailer_entries);
    return builder.build();
}

// After "xref" exactly one EOL must follow, CR LF counting as one, and subsection headers must
// separate their numbers with one space.
TEST(SyntaxRevisionsTest, XrefEolAndSubsectionSpacing) {
    struct Case {
        std::string from;
        std::string to;
        bool eol_invalid;
        bool spacing_invalid;
        bool read;  // the section was recorded (its trailer /ID is seen)
    };
    // A subsection header that fails to parse ends the whole walk before the section is recorded,
    // so its trailer /ID is missing.
    const std::vector<Case> cases = {
        {"xref\n0 2\n", "xref\n0 2\n", false, false, true},
        {"xref\n0 2\n", "xref\r\n0 2\r\n", false, false, true},
        {"xref\n0 2\n", "xref\r0 2\r", false, false, true},
        {"xref\n0 2\n", "xref\n\n0 2\n", true, false, true},
        {"xref\n0 2\n", "xref \n0 2\n", true, false, true},
        {"xref\n0 2\n", "xref\r\n\r\n0 2\n", true, false, true},
        {"xref\n0 2\n", "xref\n0  2\n", false, true, true},
        {"xref\n0 2\n", "xref\n0\t2\n", false, true, true},
        {"xref\n0 2\n", "xref\n0 2 \n", false, false, false},  // no header: the walk ends
        {"xref\n0 2\n", "xref\n\n\n0 2\n", true, false, true},   // empty lines are passed over
        {"xref\n0 2\n", "xref\n0 1\n", false, false, false},    // the second entry is read as a header
        {"trailer\n", "trailer<<", false, false, true},
        {"trailer\n", "trailerX\n", false, false, false},       // starts with "trailer"; its value is no dictionary
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        std::string file = replace_once(simple_file(), c.from, c.to);
        // The dictionary's "<<" now follows the keyword directly, so the one written after it is
        // removed to keep a single dictionary.
        if (c.to == "trailer<<") file = replace_once(file, "<< /Size", "/Size");
        SyntaxSummary summary = inspect_ok(file);
        EXPECT_EQ(summary.xref_eol_invalid, c.eol_invalid);
        EXPECT_EQ(summary.xref_subsection_spacing_invalid, c.spacing_invalid);
        EXPECT_EQ(summary.header.last_trailer_id.has_value(), c.read);
    }
}

// A file of `count` tables, each naming the one before it in /Prev; the
// startxref names the last.
std::string table_chain(std::size_t count) {
    // Section i carries the /ID "(i)" and names the section written before it in /Prev, so the
    // startxref reaches the first section last.
    std::string file = "%PDF-1.7\n";
    std::optional<std::uint64_t> previous;
    for (std::size_t i = 0; i < count; ++i) {
        // The offset is taken before the section is written, since that is where it starts.
        std::uint64_t offset = file.size();
        file += "xref\n0 0\ntrailer\n<< /ID [(" + std::to_string(i) + ")]";
        if (previous) file += " /Prev " + std::to_string(*previous);
        file += " >>\n";
        previous = offset;
    }
    return file + "startxref\n" + std::to_string(*previous) + "\n%%EOF\n";
}

TEST(SyntaxRevisionsTest, RevisionLimit) {
    // The default allows 1024 sections, and the last one written, at the highest offset, supplies
    // the /ID "1023".
    SyntaxSummary at_limit = inspect_ok(table_chain(1024));
    EXPECT_EQ(at_limit.header.last_trailer_id, std::optional<std::string>("1023"));

    // One section more ends the inspection with the depth error, which also names the limit.
    auto beyond = syntax::inspect(pdf::Document{}, bytes_of(table_chain(1025)), SafetyLimits{});
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error().kind(), PdfError::Kind::ReferenceDepthExceeded);
    EXPECT_EQ(beyond.error().display(), "reference chain exceeds the configured depth of 1024");

    // The check runs only while more sections are pending, so a limit of 3 admits exactly three
    // sections and fails on the fourth.
    SafetyLimits small;
    small.max_revisions = 3;
    EXPECT_TRUE(syntax::inspect(pdf::Document{}, bytes_of(table_chain(3)), small));
    EXPECT_FALSE(syntax::inspect(pdf::Document{}, bytes_of(table_chain(4)), small));
}

TEST(SyntaxRevisionsTest, CyclesEndTheWalkSilently) {
    // The only section names itself.
    std::string file = simple_file();
    // The section's own offset, so its /Prev leads back to itself.
    std::uint64_t xref = file.find("xref\n");
    file = replace_once(file, "/ID [(x)]", "/ID [(x)] /Prev " + std::to_string(xref));
    SyntaxSummary summary = inspect_ok(file);
    EXPECT_EQ(summary.header.last_trailer_id, std::optional<std::string>("x"));
    // Its trailer is recorded once: one integer finding under 0 0.
    file = replace_once(file, "/ID [(x)]", "/Big 3000000000");
    EXPECT_EQ(inspect_ok(file).object_limits.integer_range_ids, (Ids{{0, 0}}));
}

// A ten-digit offset, so that a placeholder keeps its width.
std::string padded(std::uint64_t value) {
    std::string digits = std::to_string(value);
    return std::string(10 - digits.size(), '0') + digits;
}

TEST(SyntaxRevisionsTest, XRefStmIsReadBeforePrev) {
    // T names both A (/Prev) and B (/XRefStm); B's /Prev leads back to T, so
    // the walk stops there: A, which holds an oversized integer, is read only
    // if /Prev came first.
    std::string file = "%PDF-1.7\n";
    // A is a table section whose trailer holds an integer too large for the range checks.
    std::uint64_t a = file.size();
    file += "xref\n0 0\ntrailer\n<< /Big 3000000000 >>\n";
    // B is a cross-reference stream object whose /Prev is filled in once T's offset is known.
    std::uint64_t b = file.size();
    file += "9 0 obj\n<< /Type /XRef /Prev PPPPPPPPPP >>\nstream\n\nendstream\nendobj\n";
    std::uint64_t t = file.size();
    // The padded value keeps the length, so T's offset computed before the replacement still
    // holds.
    file = replace_once(file, "PPPPPPPPPP", padded(t));
    // Pending sections form a stack and /XRefStm is pushed after /Prev, so B is read first; B's
    // /Prev returns to T, which was already visited, and that ends the whole walk before A is
    // popped.
    file += "xref\n0 0\ntrailer\n<< /Prev " + std::to_string(a) + " /XRefStm " + std::to_string(b) +
            " /ID [(t)] >>\nstartxref\n" + std::to_string(t) + "\n%%EOF\n";
    SyntaxSummary summary = inspect_ok(file);
    EXPECT_TRUE(summary.object_limits.integer_range_ids.empty());
    EXPECT_EQ(summary.header.last_trailer_id, std::optional<std::string>("t"));

    // Without /XRefStm, /Prev is followed and A's trailer is read.
    file = replace_once(file, " /XRefStm " + std::to_string(b), "");
    EXPECT_EQ(inspect_ok(file).object_limits.integer_range_ids, (Ids{{0, 0}}));
}

TEST(SyntaxRevisionsTest, CrossReferenceStreams) {
    // The builder writes object 1 and a cross-reference stream, listed below as object 2.
    PdfBuilder builder;
    builder.add("<< /Type /Catalog >>");
    builder.trailer("/ID [<0102> <0304>] /Big 3000000000");
    std::string file = builder.build_with_xref_stream();
    // Only objects 1 and 2 are listed, both at the offsets the builder reports.
    pdf::Document document = document_for(builder, {1, 2});
    SyntaxSummary summary = inspect_ok(file, document);
    EXPECT_EQ(summary.header.last_trailer_id, std::optional<std::string>("\x01\x02\x03\x04"));
    // The stream dictionary's values count once as object 2 and once as a trailer.
    EXPECT_EQ(summary.object_limits.integer_range_ids, (Ids{{2, 0}, {0, 0}}));
    EXPECT_FALSE(summary.xref_eol_invalid);
    ASSERT_TRUE(summary.raw_stream_locations.contains({2, 0}));

    // A section that is no "N G obj" dictionary of /Type /XRef has no trailer.
    EXPECT_FALSE(inspect_ok(replace_once(file, "/Type /XRef", "/Type /XRefs")).header.last_trailer_id);
    // Pointing the startxref two bytes past the section start leaves no complete "N G obj" header
    // where the walk starts.
    std::string no_obj = replace_once(file, std::to_string(builder.xref_offset()) + "\n%%EOF",
                                      std::to_string(builder.xref_offset() + 2) + "\n%%EOF");
    EXPECT_FALSE(inspect_ok(no_obj).header.last_trailer_id);
}

TEST(SyntaxRevisionsTest, StartxrefSkipsWhiteSpaceToTheSection) {
    // The file's "xref" keyword, whose preceding byte is the LF checked below.
    std::string file = simple_file();
    std::uint64_t xref = file.find("xref\n");
    // Point the startxref at the LF before "xref".
    file = replace_once(file, "startxref\n" + std::to_string(xref), "startxref\n" + std::to_string(xref - 1));
    ASSERT_EQ(file[xref - 1], '\n');
    EXPECT_EQ(inspect_ok(file).header.last_trailer_id, std::optional<std::string>("x"));
}

// ---------------------------------------------------------------------------
// Indirect objects

struct ObjectCase {
    std::string text;  // starting at offset 9 after "%PDF-1.7\n"
    bool invalid;
};

// An object header needs one white byte between its three parts, starts the file or follows an
// EOL, and is followed by an EOL; its "endobj" must have an EOL on each side and come before any
// other object header.
TEST(SyntaxObjectsTest, HeaderAndEndobjSpacing) {
    // A value that fails to read, such as ")" or "<<>", has its "endobj" searched from where the
    // value started, so ")endobj" lacks the EOL before the keyword while "<<>\nendobj" passes.
    const std::vector<ObjectCase> cases = {
        {"1 0 obj\n<<>>\nendobj\n", false},
        {"1 0 obj\r\n<<>>\r\nendobj\r\n", false},
        {"1 0 obj\r<<>>\rendobj\r", false},
        {"1  0 obj\n<<>>\nendobj\n", true},
        {"1 0  obj\n<<>>\nendobj\n", true},
        {"1 0obj\n<<>>\nendobj\n", true},
        {"1 0 obj <<>>\nendobj\n", true},
        {"1 0 obj<<>>\nendobj\n", true},
        {" 1 0 obj\n<<>>\nendobj\n", true},  // the number is preceded by a space
        {"1 0 obj\n<<>> endobj\n", true},
        {"1 0 obj\n<<>>\nendobj ", true},
        {"1 0 obj\n<<>>\nendobj", true},  // the last thing in the file
        {"1 0 obj\n<<>>\n", true},
        {"1 0 obj\n<<>>\nendobjx\nendobj\n", false},
        {"1 0 obj\n)endobj\nendobj\n", true},  // a token that takes no byte: endobj right after it
        {"x 0 obj\n<<>>\nendobj\n", true},
        {"1 0 obj\n<<>\nendobj\n", false},  // the value does not parse; endobj is looked for where it stopped
        // An empty object (read as null) ends with its own "endobj".
        {"1 0 obj\nendobj\n", false},
        {"1 0 obj\n% nothing here\r\n\nendobj\r\n", false},
        {"1 0 obj\n endobj\n", true},
        // The search for "endobj" stops at the next object header.
        {"1 0 obj\n<<>>\n2 0 obj\n<<>>\nendobj\n", true},
        {"1 0 obj\n<<>>\nendob\xD2\n2 0 obj\n<<>>\nendobj\n", true},
        {"1 0 obj\n<<>>\n(2 0 obj)\nendobj\n", false},  // no header inside a string
        {"1 0 obj\n<<>>\n%2 0 obj\nendobj\n", false},  // nor at the start of a comment
    };
    for (const ObjectCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string file = "%PDF-1.7\n" + c.text;
        // Object 1 is listed at offset 9, just after the header line.
        pdf::Document document = document_with({{1, 9}});
        EXPECT_EQ(inspect_ok(file, document).object_syntax_invalid, c.invalid);
    }
    // Preceded by LF (at offset 9 after the header line) is fine; at the start
    // of the file too.
    EXPECT_FALSE(inspect_ok("1 0 obj\n<<>>\nendobj\n", document_with({{1, 0}})).object_syntax_invalid);
}

TEST(SyntaxObjectsTest, EntriesThatAreNotReadRaw) {
    // The object's header has a doubled space and it holds a 40000-byte string, so reading it raw
    // would flag both; neither flag shows up.
    std::string file = "%PDF-1.7\n1  0 obj\n(" + std::string(40000, 'a') + ")\nendobj\n";
    // Free and compressed entries and offsets beyond the file are passed over.
    pdf::Document document = document_with({{1, 9, 0, pdf::XrefEntryKind::Free},
                                            {2, 9, 0, pdf::XrefEntryKind::Compressed},
                                            {3, file.size()},
                                            {4, 18446744073709551615ull}});
    SyntaxSummary summary = inspect_ok(file, document);
    EXPECT_FALSE(summary.object_syntax_invalid);
    EXPECT_TRUE(summary.object_limits.string_length_pdfa2_ids.empty());
}

TEST(SyntaxObjectsTest, OffsetsAreRelativeToTheHeader) {
    // The five bytes of "junk\n" shift the header, so the entry's offset 9 lands on "1 0 obj" at
    // byte 14.
    std::string file = "junk\n%PDF-1.7\n1 0 obj\n[2147483648]\nendobj\n";
    pdf::Document document = document_with({{1, 9}});
    SyntaxSummary summary = inspect_ok(file, document);
    EXPECT_EQ(summary.header.header_offset, 5u);
    EXPECT_FALSE(summary.object_syntax_invalid);
    // 2147483648 is one past the largest 32-bit signed integer and is reported under object 1.
    EXPECT_EQ(summary.object_limits.integer_range_ids, (Ids{{1, 0}}));
}

struct StreamCase {
    // The expected location holds the data start, the "endstream" offset and the declared /Length.
    std::string object;  // "1 0 obj\n" is prepended, "\nendobj\n" appended
    std::optional<RawStreamLocation> expected;
};

TEST(SyntaxObjectsTest, StreamLocations) {
    // at() shifts offsets within the object's text by these 17 bytes.
    const std::uint64_t body = 9 + 8;  // "%PDF-1.7\n" + "1 0 obj\n"
    // For "<</Length 5>>\nstream\nabcde\nendstream" the dictionary takes 13 bytes, "\nstream\n"
    // ends at 20, so the data starts at 21 and "endstream" at 27.
    auto at = [body](std::uint64_t data, std::optional<std::uint64_t> endstream, std::optional<std::uint64_t> length) {
        return RawStreamLocation{body + data, endstream ? std::optional(body + *endstream) : std::nullopt, length};
    };
    // Blanks and tabs may follow "stream" only if an EOL ends them; a lone CR counts as that EOL.
    const std::vector<StreamCase> cases = {
        {"<</Length 5>>\nstream\nabcde\nendstream", at(21, 27, 5)},
        {"<</Length 5>>stream\r\nabcde\r\nendstream", at(21, 28, 5)},
        {"<</Length 5>>stream \t\rabcde\nendstream", at(22, 28, 5)},
        {"<</Length 5>>stream\nabcde", at(20, std::nullopt, 5)},
        {"<</Length 5>>stream abcde\nendstream", std::nullopt},  // no EOL after the blanks
        {"<</Length 5>>streamx\nabcde\nendstream", std::nullopt},
        {"<</Length 5>>", std::nullopt},
        {"<</L 5>>\nstream\nabcde\nendstream", at(16, 22, std::nullopt)},
        {"<</Length1 5 /Length 6>>\nstream\nabcdef\nendstream", at(32, 39, 6)},
        {"<</Length 6 /Length1 5>>\nstream\nabcdef\nendstream", at(32, 39, 6)},
        {"<</Length/Foo>>\nstream\n\nendstream", at(23, 24, std::nullopt)},
        {"<</Length 99999999999999999999>>\nstream\n\nendstream", at(40, 41, std::nullopt)},
        {"<</Length 0 R>>\nstream\n\nendstream", at(23, 24, 0)},
        {"<</Length 7 0 R>>\nstream\n\nendstream", at(25, 26, 7)},
        {"<</Length 8 0 R>>\nstream\n\nendstream", at(25, 26, std::nullopt)},  // a real
        {"<</Length 9 0 R>>\nstream\n\nendstream", at(25, 26, std::nullopt)},  // missing
        {"<</Length 7 1 R>>\nstream\n\nendstream", at(25, 26, std::nullopt)},
        {"<</Length 4294967303 0 R>>\nstream\n\nendstream", at(34, 35, std::nullopt)},
        {"<</Length 7 65536 R>>\nstream\n\nendstream", at(29, 30, std::nullopt)},
        {"<</Length 7  0\nR>>\nstream\n\nendstream", at(26, 27, 7)},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.object);
        std::string file = "%PDF-1.7\n1 0 obj\n" + c.object + "\nendobj\n";
        pdf::Document document = document_with({{1, 9}});
        // Parsed objects for the references in the cases: object 7 holds the integer 7, object 8 a
        // real.
        document.add_object({7, 0}, pdf::Object::integer(7));
        document.add_object({8, 0}, pdf::Object::real(7.0f));
        SyntaxSummary summary = inspect_ok(file, document);
        if (c.expected) {
            ASSERT_EQ(summary.raw_stream_locations.size(), 1u);
            ASSERT_NE(summary.raw_stream_locations.find({1, 0}), nullptr);
            EXPECT_EQ(*summary.raw_stream_locations.find({1, 0}), *c.expected);
        } else {
            EXPECT_TRUE(summary.raw_stream_locations.empty());
        }
    }
}

// An object whose value breaks off (after a dictionary key, inside an array,
// a string or a dictionary) is unreadable, and its "endobj" is still its
// own: reading the value raw runs on over it into the next object, which
// must not make the object's "endobj" look missing.
TEST(SyntaxObjectsTest, AValueBrokenOffKeepsItsOwnEndobj) {
    // Object 2 is written raw between two well-formed objects, so the raw read of its broken value
    // runs on into object 3.
    struct Case {
        const char* name;
        std::string object;  // object 2, between objects 1 and 3
        bool invalid;
    };
    const std::vector<Case> cases = {
        {"a key without a value", "2 0 obj\n<< /ParentTree << /N\nendobj\n", false},
        {"an unclosed array", "2 0 obj\n<< /Nums [0 1 2\nendobj\n", false},
        {"an unclosed string", "2 0 obj\n<< /T (abc\nendobj\n", false},
        {"an unclosed dictionary after a complete value", "2 0 obj\n<< /A 1\nendobj\n", false},
        {"a top-level unclosed array", "2 0 obj\n[1 2\nendobj\n", false},
        // Its own "endobj" is still looked at: spaced wrongly or damaged, it
        // is reported.
        {"endob followed by a wrong byte", "2 0 obj\n<< /ParentTree << /N\nendob\xD2\n", true},
        {"endobj after a space", "2 0 obj\n<< /Nums [0 1 2 endobj\n", true},
        {"no endobj before the next object", "2 0 obj\n<< /T (abc\n", true},
    };
    // Each case is checked both against the loaded document, where object 2 is unreadable, and
    // against a table-only document read raw.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder builder;
        builder.add("<< /Type /Catalog /Pages 3 0 R >>");
        builder.set_raw(2, c.object);
        // Object 3 is set as an ordinary object after the broken one, so it is what the broken
        // value's raw read reaches.
        builder.set(3, "<< /Type /Pages /Kids [] /Count 0 /Names (a) >>");
        builder.trailer("/Root 1 0 R");
        const std::string file = builder.build();
        auto loaded = pdf::Document::load(bytes_of(file), pdf::LoadOptions{});
        // The loader must accept the file overall for the checks below to be meaningful.
        ASSERT_TRUE(loaded) << loaded.error().message;
        // The parser still finds the object unreadable.
        EXPECT_EQ(loaded->find({2, 0}), nullptr);
        ASSERT_EQ(loaded->unreadable_objects().size(), 1u);
        EXPECT_EQ(loaded->unreadable_objects()[0].first, 2u);
        EXPECT_NE(loaded->find({3, 0}), nullptr);
        EXPECT_EQ(inspect_ok(file, *loaded).object_syntax_invalid, c.invalid);
        // Read raw alone, the broken-off value tells the same.
        EXPECT_EQ(inspect_ok(file, document_for(builder, {1, 2, 3})).object_syntax_invalid, c.invalid);
    }
}

TEST(SyntaxObjectsTest, StreamKeywordMustComeBeforeEndobj) {
    // Object 1 is a dictionary with its own "endobj", and object 2 at offset 29 is a stream.
    std::string file = "%PDF-1.7\n1 0 obj\n<<>>\nendobj\n2 0 obj\n<</Length 0>>\nstream\n\nendstream\nendobj\n";
    SyntaxSummary summary = inspect_ok(file, document_with({{1, 9}, {2, 29}}));
    ASSERT_EQ(file.substr(29, 7), "2 0 obj");
    // The "stream" keyword is searched only up to the object's own first "endobj", so object 2's
    // stream is not taken for object 1's.
    EXPECT_FALSE(summary.raw_stream_locations.contains({1, 0}));
    EXPECT_TRUE(summary.raw_stream_locations.contains({2, 0}));
}

TEST(SyntaxObjectsTest, EndobjOfALoadedStreamIsLookedForAfterItsData) {
    // The data holds a well-spaced "endobj"; the real one after "endstream"
    // is followed by a space.
    const std::string data = "x\nendobj\ny";
    // The "endobj" after "endstream" is followed by a space, which breaks the rule for its
    // spacing.
    std::string file = "%PDF-1.7\n1 0 obj\n<</Length 10>>\nstream\n" + data + "\nendstream\nendobj \n";
    pdf::Document raw_only = document_with({{1, 9}});
    // Read raw, the search starts after the dictionary and finds the well-spaced "endobj" inside
    // the data.
    EXPECT_FALSE(inspect_ok(file, raw_only).object_syntax_invalid);

    pdf::Document loaded = document_with({{1, 9}});
    pdf::Stream stream;
    stream.dictionary.set("Length", pdf::Object::integer(10));
    stream.data = data;
    // With the loaded stream's data start, the search begins after its ten bytes of data and
    // reaches the badly spaced "endobj".
    stream.data_start = file.find("x\nendobj");
    loaded.add_object({1, 0}, pdf::Object::stream(stream));
    EXPECT_TRUE(inspect_ok(file, loaded).object_syntax_invalid);

    // Without a recorded position the raw reading stands.
    stream.data_start.reset();
    loaded.add_object({1, 0}, pdf::Object::stream(stream));
    EXPECT_FALSE(inspect_ok(file, loaded).object_syntax_invalid);
}

// After a stream's data the object's "endobj" must come before the next
// object's header, whether the stream was loaded or only read raw; comments
// between "endstream" and "endobj" are allowed.
TEST(SyntaxObjectsTest, EndobjOfAStreamComesBeforeTheNextObject) {
    struct Case {
        // One case's tail, so each tail is tested against a loaded and a raw-only reading.
        const char* tail;  // between "endstream" and "2 0 obj"
        bool invalid;
    };
    const Case cases[] = {
        {"\nendobj\n", false},
        {"\n% a comment\nendobj\n", false},
        {"\nendob\xD2\n", true},
        {"\n", true},
        {"\nendobj 3 0 obj\n", true},  // not followed by an EOL
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        const std::string data = "q Q";
        // Three bytes of data, matching /Length 3.
        std::string file = "%PDF-1.7\n1 0 obj\n<</Length 3>>\nstream\n" + data + "\nendstream" + c.tail;
        // Object 2's offset, listed so that its header bounds object 1's "endobj" search.
        const std::uint64_t second = file.size();
        file += "2 0 obj\n<<>>\nendobj\n";
        pdf::Document raw_only = document_with({{1, 9}, {2, second}});
        EXPECT_EQ(inspect_ok(file, raw_only).object_syntax_invalid, c.invalid);
        pdf::Document loaded = document_with({{1, 9}, {2, second}});
        pdf::Stream stream;
        stream.dictionary.set("Length", pdf::Object::integer(3));
        stream.data = data;
        // The loaded stream's data start puts the "endobj" search right after its three bytes.
        stream.data_start = file.find(data);
        loaded.add_object({1, 0}, pdf::Object::stream(stream));
        EXPECT_EQ(inspect_ok(file, loaded).object_syntax_invalid, c.invalid);
    }
}

TEST(SyntaxObjectsTest, FindingsOrderRawObjectsThenParsedObjectsThenTrailers) {
    PdfBuilder builder;
    // The builder's object 1, holding an out-of-range integer in an array.
    builder.add("[3000000001]");  // 1, read raw
    builder.reserve();            // 2, in an object stream
    builder.add("[3000000003]");  // 3, read raw
    builder.trailer("/Big 3000000000");
    std::string file = builder.build();
    // Object 2 is listed as compressed, so it is not read raw.
    pdf::Document document = document_with({{1, builder.offset_of(1)},
                                            {2, 7, 0, pdf::XrefEntryKind::Compressed},
                                            {3, builder.offset_of(3)}});
    // The parsed objects of 1 and 3 are not looked at: the raw values count.
    document.add_object({1, 0}, pdf::Object::integer(1));
    document.add_object({2, 0}, pdf::Object::integer(3000000002LL));
    document.add_object({3, 0}, pdf::Object::integer(1));
    document.add_object({5, 1}, pdf::Object::integer(-3000000005LL));
    SyntaxSummary summary = inspect_ok(file, document);
    // Raw reads come first in listing order, then parsed objects not read raw, then each recorded
    // trailer under id 0 0.
    EXPECT_EQ(summary.object_limits.integer_range_ids, (Ids{{1, 0}, {3, 0}, {2, 0}, {5, 1}, {0, 0}}));
}

TEST(SyntaxObjectsTest, HexStringFlagsComeFromRawValuesOnly) {
    // <414> has an odd number of digits and <4G> a byte that is not hexadecimal.
    std::string file = "%PDF-1.7\n1 0 obj\n<</A <414> /B <4G>>>\nendobj\n";
    SyntaxSummary summary = inspect_ok(file, document_with({{1, 9}}));
    EXPECT_TRUE(summary.hex_string_odd_length);
    EXPECT_TRUE(summary.hex_string_invalid_character);
    pdf::Document parsed_only;
    // A parsed hexadecimal string carries no raw text, so without a raw read no hex flag can be
    // set.
    parsed_only.add_object({1, 0}, pdf::Object::string("A", true));
    SyntaxSummary none = inspect_ok(file, parsed_only);
    EXPECT_FALSE(none.hex_string_odd_length || none.hex_string_invalid_character);
}

TEST(SyntaxObjectsTest, ManyEntriesAtOneOffsetEachRecordTheirFindings) {
    // The "endobj" is followed by a space, so the object's spacing is reported.
    std::string file = "%PDF-1.7\n1 0 obj\n<</Length 3 /Big 3000000000>>\nstream\nabc\nendstream\nendobj \n";
    std::vector<Entry> entries;
    const std::uint32_t count = 5000;
    // Five thousand entries point at one offset with generations cycling 0, 1, 2, so all ids are
    // distinct and each is read.
    for (std::uint32_t n = 1; n <= count; ++n) entries.push_back({n, 9, static_cast<std::uint16_t>(n % 3)});
    SyntaxSummary summary = inspect_ok(file, document_with(entries));
    ASSERT_EQ(summary.object_limits.integer_range_ids.size(), count);
    // Number 1 gets generation 1 % 3, which is 1.
    EXPECT_EQ(summary.object_limits.integer_range_ids.front(), (PdfObjectId{1, 1}));
    ASSERT_EQ(summary.raw_stream_locations.size(), count);
    for (std::uint32_t n = 1; n <= count; ++n) {
        PdfObjectId id{n, static_cast<std::uint16_t>(n % 3)};
        ASSERT_NE(summary.raw_stream_locations.find(id), nullptr);
        EXPECT_EQ(summary.raw_stream_locations.find(id)->declared_length, std::optional<std::uint64_t>(3));
    }
    // The one spacing flag is shared by every object, so the bad "endobj" sets it.
    EXPECT_TRUE(summary.object_syntax_invalid);
}

TEST(SyntaxObjectsTest, DeepValuesFollowTheConfiguredDepth) {
    // A hundred thousand nested arrays around an integer above the 32-bit range.
    const std::size_t depth = 100000;
    std::string file = "%PDF-1.7\n1 0 obj\n" + std::string(depth, '[') + "2147483648" + std::string(depth, ']') +
                       "\nendobj\n";
    pdf::Document document = document_with({{1, 9}});
    // Past the default depth the value is not read: no finding, but the
    // endobj search from where the read stopped still finds a good endobj.
    SyntaxSummary shallow = inspect_ok(file, document);
    EXPECT_TRUE(shallow.object_limits.integer_range_ids.empty());
    EXPECT_FALSE(shallow.object_syntax_invalid);

    SafetyLimits deep;
    // With no depth limit the integer is reached and reported.
    deep.max_reference_depth = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(inspect_ok(file, document, deep).object_limits.integer_range_ids, (Ids{{1, 0}}));
    // A nest of N arrays reads with a depth limit of N but not of N minus one, as the next two
    // checks show.
    deep.max_reference_depth = depth;
    EXPECT_EQ(inspect_ok(file, document, deep).object_limits.integer_range_ids, (Ids{{1, 0}}));
    deep.max_reference_depth = depth - 1;
    EXPECT_TRUE(inspect_ok(file, document, deep).object_limits.integer_range_ids.empty());
}

TEST(SyntaxObjectsTest, ValueCountLimitIsTheObjectCountLimit) {
    // The array and its three integers are four values.
    std::string file = "%PDF-1.7\n1 0 obj\n[1 2 3000000000]\nendobj\n";
    pdf::Document document = document_with({{1, 9}});
    SafetyLimits limits;
    // The count of values read is limited by max_object_count: four admits the whole array, three
    // stops before the last integer.
    limits.max_object_count = 4;
    EXPECT_EQ(inspect_ok(file, document, limits).object_limits.integer_range_ids.size(), 1u);
    limits.max_object_count = 3;
    EXPECT_TRUE(inspect_ok(file, document, limits).object_limits.integer_range_ids.empty());
}


// ---------------------------------------------------------------------------
// The inspection against a plain, step-by-step reading of the same rules
// (every search a fresh scan, every value read anew), on many random files.

namespace literal {

using Bytes = std::span<const std::uint8_t>;

// The six white-space bytes: NUL, tab, LF, form feed, CR and space.
bool white(std::uint8_t c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
// White space, or one of the PDF delimiter characters in the list.
bool delimiter(std::uint8_t c) {
    return white(c) || std::string_view("%()/<>[]{}").find(static_cast<char>(c)) != std::string_view::npos;
}
bool digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool eol(std::uint8_t c) { return c == '\r' || c == '\n'; }
// Checking p first keeps the subtraction from wrapping when p is past the end.
bool at(Bytes b, std::uint64_t p, std::string_view text) {
    return p <= b.size() && b.size() - p >= text.size() && std::equal(text.begin(), text.end(), b.begin() + p);
}

// Whether an object header "N G obj" (white space between the numbers and
// before "obj", white space or the start before N, a delimiter or the end
// after "obj") has its "obj" at a position in [from, to).
bool header_between(Bytes b, std::uint64_t from, std::uint64_t to) {
    // "obj" must be followed by a delimiter or the file's end; then, moving left, there must be a
    // non-empty run of white space, digits, white space and digits, as in " 2 0 obj" read
    // backwards from "obj".
    for (std::uint64_t k = from; k < to; ++k) {
        if (!at(b, k, "obj") || (k + 3 < b.size() && !delimiter(b[k + 3]))) continue;
        // Runs of white space, digits, white space and digits before it.
        std::uint64_t p = k;
        bool runs = true;
        for (int run = 0; run < 4 && runs; ++run) {
            const std::uint64_t end = p;
            while (p > 0 && (run % 2 == 0 ? white(b[p - 1]) : digit(b[p - 1]))) --p;
            runs = p < end;
        }
        // The first digit of the number must start the file or follow a white byte, so "(2 0 obj)"
        // or "%2 0 obj" holds no header.
        if (runs && (p == 0 || white(b[p - 1]))) return true;
    }
    return false;
}

// Only a non-negative integer that fits 64 bits is an offset; anything else, or a missing value,
// gives no offset.
std::optional<std::uint64_t> offset_of(const RawValue* v) {
    if (v == nullptr || v->kind() != RawValue::Kind::Integer || v->integer_value() < 0 ||
        v->integer_value() > RawInteger{UINT64_MAX}) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(v->integer_value());
}

// What the walk records for one cross-reference section: its offset, trailer dictionary, the /Prev
// and /XRefStm offsets it names, and its two spacing flags.
struct Revision {
    std::uint64_t offset = 0;
    std::optional<RawValue> trailer;
    std::optional<std::uint64_t> prev, stm;
    bool spacing_ok = true, eol_ok = true;
};

// v is where the value starts and s where the "stream" keyword stands; only the bytes between them
// are searched.
std::optional<std::uint64_t> declared_length(const pdf::Document& document, Bytes b, std::uint64_t v, std::uint64_t s) {
    Bytes t = b.subspan(v, s - v);
    if (t.size() < 7) return std::nullopt;
    std::optional<std::uint64_t> found;
    // Counts down from the last start at which "/Length" still fits, so the last bounded "/Length"
    // is found first.
    for (std::uint64_t i = t.size() - 7 + 1; i-- > 0;) {
        if (!at(t, i, "/Length")) continue;
        // A key with nothing after it gives no length.
        if (i + 7 == t.size()) return std::nullopt;
        if (delimiter(t[i + 7])) {
            found = i;
            break;
        }
    }
    if (!found) return std::nullopt;
    std::uint64_t p = *found + 7;
    while (p < t.size() && white(t[p])) ++p;
    std::uint64_t q = p;
    while (q < t.size() && digit(t[q])) ++q;
    auto first = syntax::read_u64(t, p, q);
    if (!first) return std::nullopt;
    // A number followed by white space, a second number, white space and "R" is a reference;
    // otherwise the first number stands as a direct length.
    if (q < t.size() && white(t[q])) {
        std::uint64_t r = q;
        while (r < t.size() && white(t[r])) ++r;
        std::uint64_t r_end = r;
        while (r_end < t.size() && digit(t[r_end])) ++r_end;
        if (r_end > r) {
            std::uint64_t k = r_end;
            while (k < t.size() && white(t[k])) ++k;
            if (k < t.size() && t[k] == 'R') {
                auto g = syntax::read_u64(t, r, r_end);
                // Once read as a reference, an object number over 32 bits or a generation over 16
                // bits gives no length rather than the direct number.
                if (*first > UINT32_MAX || !g || *g > UINT16_MAX) return std::nullopt;
                const pdf::Object* o =
                    document.find({static_cast<std::uint32_t>(*first), static_cast<std::uint16_t>(*g)});
                // Only a non-negative parsed integer resolves the reference.
                if (o == nullptr || !o->as_integer() || *o->as_integer() < 0) return std::nullopt;
                return static_cast<std::uint64_t>(*o->as_integer());
            }
        }
    }
    return first;
}

// Applies each rule in turn with fresh scans: the section walk, the header and EOF checks, the
// linearization probe, the trailer /IDs, the raw reading of every in-use entry, then parsed and
// trailer findings.
Expected<SyntaxSummary, PdfError> inspect(const pdf::Document& document, Bytes b, const SafetyLimits& limits) {
    SyntaxSummary s;
    const std::uint64_t n = b.size();
    std::vector<Revision> revisions;
    if (auto parts = syntax::final_startxref_parts(b)) {
        std::uint64_t start = parts->value;
        while (start < n && white(b[start])) ++start;
        // A stack of offsets still to read; the last pushed is read first.
        std::vector<std::uint64_t> pending{start};
        std::set<std::uint64_t> visited;
        for (;;) {
            std::uint64_t off = pending.back();
            pending.pop_back();
            // Meeting an offset a second time ends the whole walk, not only that branch.
            if (!visited.insert(off).second) break;
            Revision r;
            r.offset = off;
            bool end_walk = false;
            // A table section: each EOL after "xref" is counted, CR LF as one, and exactly one is
            // allowed.
            if (at(b, off, "xref")) {
                std::uint64_t pos = off + 4, count = 0;
                for (;;) {
                    if (pos < n && b[pos] == '\r') {
                        pos += (pos + 1 < n && b[pos + 1] == '\n') ? 2 : 1;
                    } else if (pos < n && b[pos] == '\n') {
                        ++pos;
                    } else {
                        break;
                    }
                    ++count;
                }
                r.eol_ok = count == 1;
                while (pos < n && (b[pos] == 0 || b[pos] == 9 || b[pos] == 12 || b[pos] == 32)) ++pos;
                // Gives the end of the line's content and the start of the next line; a line with
                // no EOL before the file's end gives nothing, which ends the walk.
                auto next_line = [&](std::uint64_t p) -> std::optional<std::pair<std::uint64_t, std::uint64_t>> {
                    std::uint64_t e = p;
                    while (e < n && !eol(b[e])) ++e;
                    if (e >= n) return std::nullopt;
                    return std::pair{e, e + ((b[e] == '\r' && e + 1 < n && b[e + 1] == '\n') ? 2 : 1)};
                };
                for (;;) {
                    auto line = next_line(pos);
                    if (!line) {
                        end_walk = true;
                        break;
                    }
                    // The trailer's value is read after skipping white space and comments; /Prev
                    // and /XRefStm are only taken from a value that parsed.
                    if (at(b, pos, "trailer")) {
                        RawParser parser(b, pos + 7, limits.max_reference_depth, limits.max_object_count);
                        parser.skip_space_and_comments();
                        r.trailer = parser.parse_value(0);
                        if (r.trailer) {
                            r.prev = offset_of(r.trailer->dictionary_value("Prev"));
                            r.stm = offset_of(r.trailer->dictionary_value("XRefStm"));
                        }
                        break;
                    }
                    // Empty lines between subsections are passed over.
                    if (line->first == pos) {
                        pos = line->second;
                        continue;
                    }
                    // A line that is neither "trailer" nor a valid subsection header ends the walk
                    // before this section is recorded.
                    auto header = syntax::parse_subsection_header(b.subspan(pos, line->first - pos));
                    if (!header) {
                        end_walk = true;
                        break;
                    }
                    if (!header->spacing_ok) r.spacing_ok = false;
                    pos = line->second;
                    // Entry lines are only counted off, not checked, so a header whose count is
                    // too small makes the next entry be read as a header.
                    for (std::uint64_t i = 0; i < header->entry_count; ++i) {
                        auto entry = next_line(pos);
                        if (!entry) {
                            end_walk = true;
                            break;
                        }
                        pos = entry->second;
                    }
                    if (end_walk) break;
                }
                if (end_walk) break;
            } else if (off < n) {
                RawParser parser(b, off, limits.max_reference_depth, limits.max_object_count);
                std::uint64_t p = off;
                while (p < n && digit(b[p])) ++p;
                if (p > off) {
                    parser.set_position(p);
                    parser.skip_space_and_comments();
                    std::uint64_t g = parser.position();
                    while (parser.position() < n && digit(b[parser.position()])) {
                        parser.set_position(parser.position() + 1);
                    }
                    if (parser.position() > g) {
                        parser.skip_space_and_comments();
                        if (parser.consume_keyword("obj")) {
                            auto v = parser.parse_value(0);
                            const RawValue* type = v ? v->dictionary_value("Type") : nullptr;
                            if (type != nullptr && type->kind() == RawValue::Kind::Name && type->bytes() == "XRef") {
                                r.prev = offset_of(v->dictionary_value("Prev"));
                                r.trailer = std::move(v);
                            }
                        }
                    }
                }
            }
            // /Prev is pushed before /XRefStm, so the /XRefStm section is read first.
            if (r.prev) pending.push_back(*r.prev);
            if (r.stm) pending.push_back(*r.stm);
            revisions.push_back(std::move(r));
            if (pending.empty()) break;
            // Checked only while sections remain pending, so a file of exactly max_revisions
            // sections passes and one more fails.
            if (revisions.size() >= limits.max_revisions) {
                return unexpected(PdfError::reference_depth_exceeded(limits.max_revisions));
            }
        }
    }
    // Each flag is set if any recorded section breaks its rule.
    for (const Revision& r : revisions) {
        if (!r.spacing_ok) s.xref_subsection_spacing_invalid = true;
        if (!r.eol_ok) s.xref_eol_invalid = true;
    }

    HeaderSummary& h = s.header;
    std::optional<std::uint64_t> pdf;
    for (std::uint64_t p = 0; p + 5 <= n; ++p) {
        if (at(b, p, "%PDF-")) {
            pdf = p;
            break;
        }
    }
    // Without a "%PDF-" header, offsets count from the file's start.
    h.header_offset = pdf.value_or(0);
    std::optional<std::uint64_t> line_end;
    if (pdf) {
        for (std::uint64_t p = *pdf; p < n; ++p) {
            if (eol(b[p])) {
                line_end = p;
                break;
            }
        }
    }
    std::optional<std::uint64_t> after_line;
    if (pdf && line_end) {
        // The version form needs the header at byte 0 and exactly eight bytes before its EOL, as
        // in "%PDF-1.7".
        bool shape = *pdf == 0 && *line_end - *pdf == 8;
        h.header_has_version_form = shape && digit(b[5]) && b[6] == '.' && digit(b[7]);
        h.header_is_pdf_1_0_to_1_7 = shape && at(b, 0, "%PDF-1.") && b[7] >= '0' && b[7] <= '7';
        // The line after the header starts past its EOL, CR LF counting as one.
        after_line = *line_end + ((b[*line_end] == '\r' && *line_end + 1 < n && b[*line_end + 1] == '\n') ? 2 : 1);
        std::uint64_t q = *after_line;
        // A '%' followed by four bytes of at least 128; whatever comes after them is not looked
        // at.
        h.has_binary_comment = q < n && b[q] == '%' && q + 4 < n && b[q + 1] >= 128 && b[q + 2] >= 128 &&
                               b[q + 3] >= 128 && b[q + 4] >= 128;
    }
    std::optional<std::uint64_t> eof;
    // Searches backwards, so the last "%%EOF" is taken.
    for (std::uint64_t p = n >= 5 ? n - 5 + 1 : 0; p-- > 0;) {
        if (at(b, p, "%%EOF")) {
            eof = p;
            break;
        }
    }
    if (!eof) {
        h.has_data_after_eof = true;
    } else {
        // For example "%%EOF\r\n" leaves two bytes, CR then LF, which is allowed; "%%EOF\n\n"
        // leaves two LFs, which count as data.
        std::uint64_t rest = n - *eof - 5;
        h.has_data_after_eof = !(rest == 0 || (rest == 1 && eol(b[*eof + 5])) ||
                                 (rest == 2 && b[*eof + 5] == '\r' && b[*eof + 6] == '\n'));
    }
    if (after_line && n >= 5) {
        std::uint64_t pos = *after_line;
        // Only starts below byte 1024 are tried, after the header line; comments and white space
        // are skipped first.
        while (pos < std::min<std::uint64_t>(n, 1024)) {
            while (pos < n && white(b[pos])) ++pos;
            if (pos < n && b[pos] == '%') {
                while (pos < n && !eol(b[pos])) ++pos;
                continue;
            }
            std::uint64_t start = pos;
            // Fixed limits of 128 levels and 32768 values, independent of the caller's
            // SafetyLimits.
            RawParser parser(b, start, 128, 32768);
            std::uint64_t p = start;
            while (p < n && digit(b[p])) ++p;
            // A start without a number ends the probe, as does a number with no second number
            // after it.
            if (p == start) break;
            parser.set_position(p);
            parser.skip_space_and_comments();
            std::uint64_t g = parser.position();
            p = g;
            while (p < n && digit(b[p])) ++p;
            if (p == g) break;
            parser.set_position(p);
            parser.skip_space_and_comments();
            if (parser.consume_keyword("obj")) {
                parser.skip_space_and_comments();
                auto v = parser.parse_value(0);
                // The first object found decides: any non-null /Linearized and an integer /L equal
                // to the file's length.
                if (v && v->kind() == RawValue::Kind::Dictionary) {
                    const RawValue* lin = v->dictionary_value("Linearized");
                    const RawValue* l = v->dictionary_value("L");
                    h.is_linearized = lin != nullptr && lin->kind() != RawValue::Kind::Null && l != nullptr &&
                                      l->kind() == RawValue::Kind::Integer && l->integer_value() == RawInteger{n} &&
                                      start < 1024;
                }
                break;
            }
            // No "obj" after two numbers: the probe retries one byte later, so "1 2 3 obj" finds
            // "2 3 obj".
            pos = start + 1;
        }
    }
    const Revision* last = nullptr;
    const Revision* first = nullptr;
    for (const Revision& r : revisions) {
        // The last section is the one at the highest offset, a later one winning a tie; the first
        // is the one at the lowest offset.
        if (last == nullptr || r.offset >= last->offset) last = &r;
        if (first == nullptr || r.offset < first->offset) first = &r;
    }
    if (last != nullptr && last->trailer) h.last_trailer_id = syntax::trailer_id(*last->trailer);
    if (h.is_linearized && first != nullptr && first->trailer) {
        h.first_page_trailer_id = syntax::trailer_id(*first->trailer);
    }
    h.has_first_page_trailer_id = h.first_page_trailer_id.has_value();

    // Ids already read raw: a duplicate entry is read once, and parsed objects with these ids are
    // skipped later.
    std::set<PdfObjectId> raw;
    std::vector<std::pair<std::uint32_t, pdf::XrefEntry>> listed;
    // Each run of the table is expanded into one entry per object number.
    for (const pdf::XrefRun& run : document.xref_runs())
        for (std::uint64_t number = run.first; number < run.end(); ++number)
            listed.emplace_back(static_cast<std::uint32_t>(number), run.entry_at(number));
    for (const auto& [number, entry] : listed) {
        if (entry.kind != pdf::XrefEntryKind::InUse) continue;
        PdfObjectId id{number, entry.generation};
        if (!raw.insert(id).second) continue;
        // Offsets count from the header; a sum that wraps is moved to the end so the entry is
        // skipped.
        std::uint64_t p = h.header_offset + entry.offset;
        if (p < h.header_offset) p = UINT64_MAX;
        if (p >= n) continue;
        RawParser parser(b, p, limits.max_reference_depth, limits.max_object_count);
        parser.skip_space_and_comments();
        std::uint64_t num = parser.position();
        while (!parser.at_end() && digit(b[parser.position()])) parser.set_position(parser.position() + 1);
        std::uint64_t num_end = parser.position();
        parser.skip_space_and_comments();
        std::uint64_t gen = parser.position();
        while (!parser.at_end() && digit(b[parser.position()])) parser.set_position(parser.position() + 1);
        std::uint64_t gen_end = parser.position();
        parser.skip_space_and_comments();
        std::uint64_t kw = parser.position();
        bool obj = parser.consume_keyword("obj");
        std::uint64_t after = parser.position();
        // One byte between the number and the generation and between the generation and "obj"
        // means a single white byte, since a comment takes at least two; the number must start the
        // file or follow an EOL, and an EOL must follow "obj".
        bool valid = num_end > num && gen_end > gen && gen - num_end == 1 && kw - gen_end == 1 && obj &&
                     (num == 0 || eol(b[num - 1])) && after < n && eol(b[after]);
        if (!valid) s.object_syntax_invalid = true;
        parser.skip_space_and_comments();
        std::uint64_t v = parser.position();
        auto value = parser.parse_value(0);
        std::uint64_t end = parser.position();
        // "stream" counts only before the first "endobj" after the value, and needs a byte after
        // it, then blanks or tabs and an EOL before the data.
        if (auto e = syntax::find_bounded_keyword(b, "endobj", v)) {
            if (auto st = syntax::find_bounded_keyword(b.first(*e), "stream", v); st && *st + 6 < n) {
                std::uint64_t q = *st + 6;
                while (q < n && (b[q] == ' ' || b[q] == '\t')) ++q;
                if (auto data = syntax::after_eol(b, q)) {
                    RawStreamLocation loc;
                    loc.data_start = *data;
                    // The first bounded "endstream" after the data start, whatever the declared
                    // length.
                    loc.endstream_offset = syntax::find_bounded_keyword(b, "endstream", *data);
                    loc.declared_length = declared_length(document, b, v, *st);
                    s.raw_stream_locations.append(id, 1, loc);
                }
            }
        }
        // The endobj search starts after the value; an empty object or a value that fails to read
        // searches from the value's start, and a loaded stream with a recorded data start searches
        // after its data, the later rule overriding the earlier.
        std::uint64_t from = end;
        if (syntax::find_bounded_keyword(b, "endobj", v) == v) from = v;  // an empty object
        if (!value) from = v;  // a value that does not read: its "endobj" is the first after its start
        if (const pdf::Object* o = document.find(id); o && o->as_stream() && o->as_stream()->data_start) {
            from = *o->as_stream()->data_start + o->as_stream()->data.size();
        }
        auto e = syntax::find_bounded_keyword(b, "endobj", from);
        // Invalid without an "endobj", without an EOL before it (unless it starts the file) or
        // after it, or with an object header between the search start and it.
        if (!e || (*e > 0 && !eol(b[*e - 1])) || *e + 6 >= n || !eol(b[*e + 6]) || header_between(b, from, *e))
            s.object_syntax_invalid = true;
        if (value) collect_value_findings(*value, id.number, id.generation, s);
    }
    // Parsed objects are checked only where no raw read covered their id.
    for (const auto& [id, object] : document.objects()) {
        if (!raw.count(id)) collect_parsed_value_findings(object, id.number, id.generation, s);
    }
    // Each recorded trailer adds its findings under id 0 0, after all objects.
    for (const Revision& r : revisions) {
        if (r.trailer) collect_value_findings(*r.trailer, 0, 0, s);
    }
    return s;
}

}  // namespace literal

// Random files made of the fragments the inspection looks at, lightly mutated.
class RandomFile {
public:
    // The seed fixes every choice, so a failing seed rebuilds the same file.
    explicit RandomFile(std::uint32_t seed) : rng_(seed) {}

    std::string text;
    // Offsets of the objects and sections written, used as entry targets.
    std::vector<std::uint64_t> marks;  // object and section starts
    // Offsets of bracket, string and digit starts inside long or nested values, where entries are
    // also placed.
    std::vector<std::uint64_t> string_starts;  // positions inside long strings

    void build() {
        // The header may be missing, preceded by junk, or written with CR LF, a binary comment or
        // a later version.
        text = pick({"%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", "%PDF-1.4\r\n", "", "xx%PDF-2.0\n", "%PDF-1.7\n"});
        std::vector<std::uint64_t> sections;
        // One to nine fragments; sections record their offset before they are written so later
        // /Prev entries can name them.
        int fragments = 1 + below(9);
        for (int i = 0; i < fragments; ++i) {
            switch (below(7)) {
                case 6: shared_reads(); break;
                case 0: case 1: object(); break;
                case 2: sections.push_back(text.size()); table(sections); break;
                case 3: filler(); break;
                case 4: long_string_object(); break;
                default: sections.push_back(text.size()); xref_stream(sections); break;
            }
        }
        // The startxref names a random offset when there is no section, or one time in six;
        // otherwise it names a recorded section.
        std::uint64_t target = sections.empty() || below(6) == 0 ? random_offset() : sections[below(sections.size())];
        text += "startxref" + pick({"\n", " ", "\r\n  "}) + std::to_string(target) + pick({"\n", "\r\n", ""}) +
                "%%EOF" + pick({"\n", "\r\n", "", " ", "\n\n"});
        int mutations = below(4);
        // Up to three bytes are overwritten after all offsets were recorded, so marks and sections
        // may point at damaged syntax.
        for (int i = 0; i < mutations && !text.empty(); ++i) {
            text[below(text.size())] = pick_char(" \r\n%()<>[]/0123456789R");
        }
    }

    // Up to one past the file's size, so some offsets point beyond it.
    std::uint64_t random_offset() { return below(text.size() + 2); }
    // A zero bound gives 0 instead of dividing by zero.
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : rng_() % n; }
    std::string pick(std::initializer_list<const char*> options) {
        return *(options.begin() + below(options.size()));
    }
    char pick_char(std::string_view options) { return options[below(options.size())]; }

private:
    // Values that each touch a rule: an oversized integer, string and hex escapes, a deep array,
    // strings of 0, 20000 or 40000 bytes, an /ID with a /Prev, a comment before a number, a broken
    // dictionary, and a lone ')'.
    std::string value() {
        switch (below(9)) {
            case 0: return "<< /Type /Page /N 3000000000 /R 1.5e >>";
            case 1: return "[1 2 0 R (s\\)) <4142> <4g> /Na#41me]";
            case 2: return "<< /A << /B [ [ [ 99999999999.5 ] ] ] >> /A null >>";
            // The brackets may not balance, since the closing count is chosen separately.
            case 3: return std::string(1 + below(8), '[') + "1" + std::string(below(9), ']');
            case 4: return "(" + std::string(below(3) * 20000, 'x') + ")";
            case 5: return "<< /ID [<AA> (b)] /Prev " + std::to_string(random_offset()) + " >>";
            case 6: return "%c\n 7";
            case 7: return "<<>";
            default: return ")";
        }
    }

    // Object numbers 0 to 4 and generations 0 or 1 repeat across objects, and the header spacing
    // and the separator before "endobj" vary, including forms that break the rules.
    void object() {
        marks.push_back(text.size());
        std::string sep = pick({"\n", "\r\n", " ", "\r", ""});
        text += std::to_string(below(5)) + pick({" ", "  ", "\n"}) + std::to_string(below(2)) + pick({" ", ""}) +
                "obj" + sep;
        // Half the objects are streams whose data may hold an "endobj" line, with lengths that are
        // missing, direct, indirect through objects 7 or 2, or given under two keys.
        if (below(2) == 0) {
            std::string data(below(12), 'd');
            if (below(3) == 0) data += "\nendobj\n";
            std::string length = pick({"", " /Length 4", " /Length 7 0 R", " /Length1 3 /Length 2", " /Length 2 0 R"});
            // The keyword after the dictionary may be followed by a blank before its EOL, a lone
            // CR, or a letter that makes it no keyword.
            text += "<<" + length + ">>" +
                    pick({"stream\n", "stream\r\n", "stream \n", "stream\r", "streamx\n"}) + data +
                    pick({"\n", "\r\n", ""}) + "endstream" + pick({"\n", " "});
        } else {
            text += value();
        }
        // The closing "endobj" may be spaced wrongly or missing.
        text += sep + pick({"endobj\n", "endobj\r\n", "endobj ", "endobj", ""});
    }

    // Places that reads from many entries share: the brackets of a nest
    // around a long array, brackets hidden from each other by a comment on
    // one line, and a digit run followed by a long comment.
    void shared_reads() {
        marks.push_back(text.size());
        text += std::to_string(below(5)) + " 0 obj\n";
        switch (below(3)) {
            case 0: {
                // Each opener is recorded as a start, so entries land at every level of the nest
                // around one long array.
                const std::uint64_t depth = 1 + below(12);
                for (std::uint64_t i = 0; i < depth; ++i) {
                    string_starts.push_back(text.size());
                    text += pick({"[", "<< /K ", "[ ", "<</Prev 9 /A "});
                }
                text += "[";
                // 40 to 99 items, among them integers above the 32-bit range.
                for (std::uint64_t i = 0, n = 40 + below(60); i < n; ++i) text += pick({" 1", " 3000000000", " 1.5"});
                text += "]";
                // Closed, or short of a few closing brackets.
                for (std::uint64_t i = 0; i < depth; ++i) text += below(12) == 0 ? "" : pick({"]", ">>"});
                break;
            }
            case 1: {
                // Each opener is followed by a comment to the end of the line, so the brackets
                // after the first are hidden.
                for (std::uint64_t i = 0, n = 2 + below(8); i < n; ++i) {
                    string_starts.push_back(text.size());
                    text += pick({"[%", "<<%", "[ %"});
                }
                text += "\n";
                for (std::uint64_t i = 0, n = 40 + below(60); i < n; ++i) text += pick({" 1", " /K 3000000000"});
                text += pick({"]", ">>", ""});
                break;
            }
            default: {
                const std::uint64_t run = text.size();
                // Every digit of the run is recorded as a start, each reading a number that the
                // following long comment separates from what comes next.
                text += std::string(2 + below(10), '1');
                for (std::uint64_t p = run; p < text.size(); ++p) string_starts.push_back(p);
                text += pick({" %", "%", " 0 obj %", " 0 %"}) + std::string(300 + below(300), 'c') + "\n";
                text += pick({"0 obj\n[3000000000]", "obj\n(x)", "[1 2]"});
            }
        }
        text += "\nendobj\n";
    }

    // Long runs of white space, comments and tokens, where many entries land.
    void filler() {
        // 200 to 999 bytes, mostly blanks, with comment signs, EOLs and, in half the fillers,
        // short tokens.
        std::uint64_t length = 200 + below(800);
        bool tokens = below(2) == 0;
        for (std::uint64_t i = 0; i < length; ++i) {
            switch (below(60)) {
                case 0: text += '%'; break;
                case 1: text += '\n'; break;
                case 2: text += '\r'; break;
                case 3: text += tokens ? pick({"true", "nullx", "f", "a", "1", "}", ")endobj\n"}) : " "; break;
                default: text += below(8) == 0 ? '\t' : ' ';
            }
        }
        // A 300-byte run of letters, possibly followed directly by a string opener or a token.
        if (below(2) == 0) text += std::string(300, 'a') + pick({" ", "", "(", "truex "});
    }

    // An object holding one long literal or hexadecimal string, with many
    // starts inside it: every '(' and '<' (each reads a string of its own),
    // and other bytes.
    void long_string_object() {
        marks.push_back(text.size());
        // The string may stand alone, inside an array, or as a dictionary value.
        text += std::to_string(below(5)) + " 0 obj\n" + pick({"", "[", "<< /K "});
        const bool hex = below(3) == 0;
        const std::uint64_t open = text.size();
        text += hex ? "<" : "(";
        const std::uint64_t length = 200 + below(2500);
        // Nine times in ten plain_at lies past the loop, so no long run is added.
        const std::uint64_t plain_at = below(10) == 0 ? below(length) : length + 1;
        for (std::uint64_t i = 0; i < length; ++i) {
            // Sometimes a run long enough to cross the string-length limits.
            if (i == plain_at) text += std::string(32700 + below(100), hex ? 'A' : 'x');
            if (hex) {
                // Mostly hexadecimal digits, sometimes white space, a non-hex letter or brackets
                // that may end or restart the string.
                text += below(12) == 0 ? pick({"<", " ", "\r\n", "g", "<<", "(", ">", "0"})
                                       : pick({"0", "a", "F", "9"});
            } else {
                text += below(4) == 0 ? pick({"(", "\\(", "\\)", "\\", "\\\\", "\\\r\n", "\\\n", "\r\n", "\r",
                                              "\\12", "\\0777", "\\8", "<", "<<", "[", "\\n", ")", " /N 1 "})
                                      : pick({"x", "ab", " ", "1"});
            }
        }
        text += hex ? ">" : ")";
        text += std::string(below(4), ')') + pick({"", "]", ">>"}) + pick({"\nendobj\n", "\r\nendobj ", " "});
        // Every '(', '<' and '[' in the object, and one in forty other bytes, become entry starts.
        for (std::uint64_t p = open; p < text.size(); ++p) {
            if (text[p] == '(' || text[p] == '<' || text[p] == '[' || below(40) == 0) string_starts.push_back(p);
        }
    }

    void table(const std::vector<std::uint64_t>& sections) {
        // The EOL after "xref" may be doubled, preceded by a blank, or a lone CR.
        text += "xref" + pick({"\n", "\r\n", "\n\n", " \n", "\r"});
        int subsections = below(3);
        for (int i = 0; i < subsections; ++i) {
            // Counts of 0 to 4, or one time in four 70 to 149 entries.
            std::uint64_t count = below(4) == 0 ? 70 + below(80) : below(5);
            // A subsection header with single or wrong spacing, sometimes with a blank before its
            // EOL that makes it invalid.
            text += "0" + pick({" ", "  ", "\t", " "}) + std::to_string(count) + pick({"\n", "\r\n", " \n"});
            for (std::uint64_t k = 0; k < count; ++k) {
                if (below(40) == 0) {
                    text += pick({"xref\n0 1\n", "trailer\n", "\n", "0 3\n"});  // sections read inside others
                } else {
                    // Each entry line is 20 bytes; the entry lines are only counted by the walk,
                    // never read.
                    text += "0000000000 65535 f\r\n";
                }
            }
        }
        // Sometimes a stray line before "trailer", which may end the walk.
        if (below(8) == 0) text += pick({"\n", "1 2 3\n"});
        // The /ID carries the number of sections so far, telling which section supplied the last
        // trailer /ID.
        text += "trailer" + pick({"\n", " ", "\r\n"}) + "<< /Size 9 /ID [(" + std::to_string(sections.size()) + ")]";
        // The list already holds this section's own offset, so /Prev may name itself and make a
        // cycle.
        if (below(2) == 0 && sections.size() > 1) text += " /Prev " + std::to_string(sections[below(sections.size())]);
        if (below(4) == 0) {
            // /XRefStm names an object start or a random offset.
            std::uint64_t target = below(2) == 0 || marks.empty() ? random_offset() : marks[below(marks.size())];
            text += " /XRefStm " + std::to_string(target);
        }
        // Every table trailer holds an oversized integer, giving one trailer finding per recorded
        // section.
        text += " /Big 3000000000 >>\n";
    }

    void xref_stream(const std::vector<std::uint64_t>& sections) {
        marks.push_back(text.size());
        // A cross-reference stream object, or one typed /Other, which records no trailer.
        text += std::to_string(1 + below(5)) + " 0 obj\n<< /Type /" + pick({"XRef", "XRef", "Other"}) + " /ID [<0" +
                std::to_string(below(10)) + ">]";
        if (below(2) == 0 && sections.size() > 1) text += " /Prev " + std::to_string(sections[below(sections.size())]);
        text += " /Length 0 >>\nstream\n\nendstream\nendobj\n";
    }

    std::mt19937 rng_;
};

TEST(SyntaxDifferentialTest, InspectionMatchesThePlainReading) {
    // Four thousand seeded files, each compared against the plain reading.
    for (std::uint32_t seed = 1; seed <= 4000; ++seed) {
        RandomFile random(seed);
        random.build();
        const std::string& file = random.text;

        // Cross-reference entries at object starts, at random offsets, and
        // many at one offset; some compressed, some free.
        std::vector<Entry> entries;
        std::size_t header = file.find("%PDF-");
        // Entry offsets are made relative to the header so that they land on the recorded absolute
        // positions.
        std::uint64_t base = header == std::string::npos ? 0 : header;
        // A single entry in a third of the files, so that the one flag shared
        // by all objects tells about that entry.
        std::uint32_t count = random.below(3) == 0 ? 1 : 1 + random.below(40);
        // Many entries inside long strings, so that their reads come from the
        // string index once the plain reads have scanned enough.
        const std::vector<std::uint64_t>& inside = random.string_starts;
        if (!inside.empty() && random.below(4) != 0) count = 1 + random.below(300);
        // One offset shared by many entries, so many ids read the same bytes.
        std::uint64_t shared = random.random_offset();
        for (std::uint32_t number = 1; number <= count; ++number) {
            std::uint64_t offset;
            if (!inside.empty() && random.below(3) != 0) {
                offset = inside[random.below(inside.size())];
                // An offset before the header is kept as it is, and then points elsewhere.
                offset = offset >= base ? offset - base : offset;
                entries.push_back({number, offset, 0, pdf::XrefEntryKind::InUse});
                continue;
            }
            switch (random.below(4)) {
                case 0: offset = shared; break;
                case 1: offset = random.random_offset(); break;
                default:
                    offset = random.marks.empty() ? shared : random.marks[random.below(random.marks.size())];
                    offset = offset >= base ? offset - base : offset;
            }
            // One entry in eight is compressed, so it is not read raw.
            auto kind = random.below(8) == 0 ? pdf::XrefEntryKind::Compressed : pdf::XrefEntryKind::InUse;
            entries.push_back({number, offset, static_cast<std::uint16_t>(random.below(2)), kind});
        }
        pdf::Document document = document_with(entries);
        // Object 2 resolves " /Length 2 0 R" and, where not read raw, is checked as a parsed value
        // with an oversized or an ordinary integer.
        document.add_object({2, 0}, pdf::Object::integer(random.below(2) == 0 ? 3000000000LL : 3));
        // Object 7 resolves " /Length 7 0 R" to a length from 0 to 19.
        document.add_object({7, 0}, pdf::Object::integer(static_cast<std::int64_t>(random.below(20))));
        if (random.below(2) == 0) {
            // A loaded stream with a random data start moves that object's "endobj" search to
            // after its data.
            pdf::Stream stream;
            stream.data = std::string(random.below(6), 'd');
            stream.data_start = random.random_offset();
            document.add_object({static_cast<std::uint32_t>(1 + random.below(5)), 0}, pdf::Object::stream(stream));
        }
        // Its number is above every listed entry, so this value is only ever checked as a parsed
        // object.
        document.add_object({count + 5, 0}, pdf::Object::real(1e-39f));

        SafetyLimits limits;
        // One time in three the limits are tiny: depth 0 to 3, 0 to 11 values and 1 to 4
        // revisions, so the limit paths are compared too.
        if (random.below(3) == 0) {
            limits.max_reference_depth = random.below(4);
            limits.max_object_count = random.below(12);
            limits.max_revisions = 1 + random.below(4);
        }

        auto expected = literal::inspect(document, bytes_of(file), limits);
        auto actual = syntax::inspect(document, bytes_of(file), limits);
        // Both must fail or both succeed; the seed is printed to rebuild the file.
        ASSERT_EQ(actual.has_value(), expected.has_value()) << "seed " << seed;
        if (expected) {
            // The whole summary must match; the first 2000 bytes of the file are printed to show
            // the case.
            ASSERT_TRUE(*actual == *expected) << "seed " << seed << "\n" << file.substr(0, 2000);
        } else {
            // Failing inspections must fail with the same error.
            ASSERT_EQ(actual.error(), expected.error()) << "seed " << seed;
        }
    }
}

}  // namespace
}  // namespace vornel
