/*
 * Tests a parser of CMap text that maps byte codes to UTF-16BE destinations through bfchar and
 * bfrange sections. The tests cover lookup, rejection of malformed input, the disallowed-value
 * flag, Private Use Area detection and the byte cost reported by parse_within. Small helpers build
 * the input: hex writes bytes in the angle-bracket hex form, raw builds byte strings from
 * integers, and cmap_text wraps sections in a fixed header. Two differential tests generate random
 * entries and write them with write_entries. They expand the same entries code by code with expand
 * and require the parser to agree on every mapped code, on nearby probes and on both flags.
 */
#include "fonts/unicode_cmap.hpp"

#include <map>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

namespace vornel {
namespace {

// Writes each byte as two uppercase hex digits, high nibble first, inside angle brackets: bytes 01
// AB give "<01AB>". This is the form the parser reads for codes and destinations.
std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out = "<";
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out + ">";
}

// Narrows each int to a char, so values above 255 lose their high bits. It builds byte strings
// that hold zero bytes, which a plain string literal would cut short.
std::string raw(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// The codespace range declared here is one byte wide. Tests below still look up codes of two to
// five bytes, so they expect lookup to follow the entries' own code lengths rather than this
// range.
std::string cmap_text(const std::string& sections) {
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n" +
           sections + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// Dereferences the optional without checking it, so every caller asserts the parse succeeded
// first.
std::optional<std::string> lookup(const std::optional<UnicodeCmap>& cmap, std::initializer_list<int> code) {
    return cmap->lookup(raw(code));
}

// Lookups match codes by their exact bytes, so a code of another length finds nothing even when
// its value is the same.
TEST(UnicodeCmap, ReadsBfcharAndBfrangeEntries) {
    auto cmap = UnicodeCmap::parse(cmap_text("1 beginbfchar\n<01> <0041>\nendbfchar\n"));
    ASSERT_TRUE(cmap);
    EXPECT_EQ(lookup(cmap, {1}), raw({0, 0x41}));
    EXPECT_EQ(lookup(cmap, {0, 1}), std::nullopt);  // <0001> is another code
    EXPECT_EQ(lookup(cmap, {2}), std::nullopt);
    EXPECT_FALSE(cmap->has_disallowed_value());

    // The second range counts across a carry: codes 00FE, 00FF and 0100 take 0041, 0042 and 0043.
    cmap = UnicodeCmap::parse(cmap_text("2 beginbfrange\n<20> <22> <0041>\n<00FE> <0100> <0041>\nendbfrange\n"));
    ASSERT_TRUE(cmap);
    EXPECT_EQ(lookup(cmap, {0x20}), raw({0, 0x41}));
    // 0x22 is two steps past the range's first code 0x20, so destination 0x0041 advances by two to
    // 0x0043.
    EXPECT_EQ(lookup(cmap, {0x22}), raw({0, 0x43}));
    EXPECT_EQ(lookup(cmap, {0x23}), std::nullopt);
    EXPECT_EQ(lookup(cmap, {0x00, 0xFE}), raw({0, 0x41}));
    EXPECT_EQ(lookup(cmap, {0x01, 0x00}), raw({0, 0x43}));

    // The last four bytes of a longer destination count up; the bytes before stay.
    cmap = UnicodeCmap::parse(cmap_text("1 beginbfrange\n<1F> <20> <006600660069>\nendbfrange\n"));
    ASSERT_TRUE(cmap);
    EXPECT_EQ(lookup(cmap, {0x1F}), raw({0, 0x66, 0, 0x66, 0, 0x69}));
    // Only the last four bytes, 00 66 00 69, count up, so one step turns the final unit 0069 into
    // 006A and leaves the leading 0066 alone.
    EXPECT_EQ(lookup(cmap, {0x20}), raw({0, 0x66, 0, 0x66, 0, 0x6A}));
    EXPECT_FALSE(cmap->has_disallowed_value());
}

// Each entry overwrites the mappings that earlier entries gave its codes, while codes it doesn't
// cover keep their earlier destinations.
TEST(UnicodeCmap, LaterEntriesReplaceEarlierOnes) {
    const auto cmap = UnicodeCmap::parse(cmap_text(
        "1 beginbfrange\n<10> <1F> <0061>\nendbfrange\n1 beginbfchar\n<12> <0058>\nendbfchar\n"
        "1 beginbfrange\n<18> <30> <0030>\nendbfrange\n"));
    ASSERT_TRUE(cmap);
    // 0x11 is one step into the first range: 0x61 + 1 = 0x62.
    EXPECT_EQ(lookup(cmap, {0x11}), raw({0, 0x62}));
    EXPECT_EQ(lookup(cmap, {0x12}), raw({0, 0x58}));
    // 0x17 still comes from the first range: 0x61 + 7 = 0x68. The third range starts at 0x18 and
    // takes over from there.
    EXPECT_EQ(lookup(cmap, {0x17}), raw({0, 0x68}));
    EXPECT_EQ(lookup(cmap, {0x18}), raw({0, 0x30}));
    // 0x30 is 0x18 steps into the third range: 0x30 + 0x18 = 0x48.
    EXPECT_EQ(lookup(cmap, {0x30}), raw({0, 0x48}));
}

// An array destination gives one string per code, in order, and whitespace between its elements
// doesn't matter.
TEST(UnicodeCmap, ReadsArrayDestinationsOfRanges) {
    for (const std::string array : {"[<0041> <0042> <D83DDE00>]", "[<0041><0042><D83DDE00>]",
                                     "[ <0041>\n<0042> <D83DDE00> ]", "[<0041> <0042><D83DDE00> ]"}) {
        const auto cmap = UnicodeCmap::parse(
            cmap_text("2 beginbfrange\n<01> <03> " + array + "\n<05> <05> <0031>\nendbfrange\n"));
        ASSERT_TRUE(cmap) << array;
        EXPECT_EQ(lookup(cmap, {1}), raw({0, 0x41})) << array;
        EXPECT_EQ(lookup(cmap, {2}), raw({0, 0x42})) << array;
        EXPECT_EQ(lookup(cmap, {3}), raw({0xD8, 0x3D, 0xDE, 0x00})) << array;
        EXPECT_EQ(lookup(cmap, {5}), raw({0, 0x31})) << array;
    }
    // A "]" glued to the next entry's first code.
    const auto glued = UnicodeCmap::parse(cmap_text("2 beginbfrange\n<01> <01> [<0041>]<05> <05> <0031>\nendbfrange\n"));
    ASSERT_TRUE(glued);
    EXPECT_EQ(lookup(glued, {5}), raw({0, 0x31}));
    // Rejected arrays: too few or too many strings for three codes, a name among the strings, a
    // missing closing bracket, a nested array, and a one-byte string.
    for (const std::string bad : {"[<0041> <0042>]", "[<0041> <0042> <0043> <0044>]", "[<0041> /B <0043>]",
                                   "[<0041> <0042> <0043>", "[<0041> [<0042>] <0043>]", "[<0041> <42> <0043>]"}) {
        EXPECT_FALSE(UnicodeCmap::parse(cmap_text("1 beginbfrange\n<01> <03> " + bad + "\nendbfrange\n"))) << bad;
    }
}

TEST(UnicodeCmap, MalformedCmaps) {
    // Every text here is expected to fail. The cases are mismatched code lengths, a backwards
    // range, a range of more than 65,536 codes, and a count larger than the entries present.
    // Others have destinations that aren't whole UTF-16: a lone high or low surrogate, a single
    // byte, or nothing. Two ranges count into or out of the surrogates, and one text has no
    // entries at all.
    for (const std::string& sections : {
             std::string("1 beginbfrange\n<0000> <00010000> <0041>\nendbfrange\n"),  // lengths differ
             std::string("1 beginbfrange\n<0100> <00FF> <0041>\nendbfrange\n"),      // backwards
             std::string("1 beginbfrange\n<000000> <010000> <0041>\nendbfrange\n"),  // 65,537 codes
             std::string("3 beginbfchar\n<01> <0041>\n<02> <0042>\nendbfchar\n"),    // the end keyword as a source
             std::string("1 beginbfchar\n<01> <D800>\nendbfchar\n"),
             std::string("1 beginbfchar\n<01> <00>\nendbfchar\n"),
             std::string("1 beginbfchar\n<01> <>\nendbfchar\n"),
             std::string("1 beginbfchar\n<01> <DC00>\nendbfchar\n"),
             std::string("1 beginbfrange\n<01> <02> <D7FF>\nendbfrange\n"),  // D800 unpaired
             std::string("1 beginbfrange\n<01> <02> <D83DDFFF>\nendbfrange\n"),  // DE00 carries out of the low surrogates
             std::string(""),
         }) {
        EXPECT_FALSE(UnicodeCmap::parse(cmap_text(sections))) << sections;
    }
    // Text with no CMap structure, and a bare section keyword, both give no map.
    EXPECT_FALSE(UnicodeCmap::parse(""));
    EXPECT_FALSE(UnicodeCmap::parse("beginbfchar"));
    // The whole 16-bit range of codes is accepted; its destinations between
    // D800 and DFFF are surrogates unless a later entry paints over them.
    EXPECT_FALSE(UnicodeCmap::parse(cmap_text("1 beginbfrange\n<0000> <FFFF> <0000>\nendbfrange\n")));
    // The first range maps every code to itself, and the second replaces D800 through DFFF, so no
    // lone surrogate survives. Code 0000 still maps to 0000, and FEFF and FFFE map to themselves,
    // which is why the flag is set.
    const auto whole = UnicodeCmap::parse(
        cmap_text("2 beginbfrange\n<0000> <FFFF> <0000>\n<D800> <DFFF> <0041>\nendbfrange\n"));
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->has_disallowed_value());
    EXPECT_EQ(whole->lookup(raw({0xD7, 0xFF})), raw({0xD7, 0xFF}));
    // D801 is one step into the replacing range: 0x41 + 1 = 0x42.
    EXPECT_EQ(whole->lookup(raw({0xD8, 0x01})), raw({0x00, 0x42}));
    EXPECT_EQ(whole->lookup(raw({0xFF, 0xFF})), raw({0xFF, 0xFF}));
    // A range entirely painted over by a later valid one still counts only for what survives.
    const auto painted = UnicodeCmap::parse(
        cmap_text("1 beginbfrange\n<01> <02> <D7FF>\nendbfrange\n1 beginbfrange\n<02> <02> <0041>\nendbfrange\n"));
    // Only code 02's destination D800 was malformed, and the later entry replaced it, so the map
    // parses. Validity is judged on what survives.
    EXPECT_TRUE(painted);
}

// What a map keeps follows the entries and destinations its text holds, not
// the codes a range declares; a text whose entries pass the allowance gives
// no map, exactly past it, and a malformed map keeps nothing.
TEST(UnicodeCmap, KeptBytesFollowTheEntriesRead) {
    // An allowance of UINT64_MAX never runs out, so kept_bytes reports the full cost of the map.
    const auto kept = [](const std::string& sections) {
        return UnicodeCmap::parse_within(cmap_text(sections), UINT64_MAX).kept_bytes;
    };
    const std::uint64_t one = kept("1 beginbfrange\n<0020> <0020> <0041>\nendbfrange\n");
    // A 4096-code range whose destinations count up costs the same as one single mapping, so cost
    // follows entries, not codes.
    EXPECT_EQ(kept("1 beginbfrange\n<0000> <0FFF> <0020>\nendbfrange\n"), one);
    EXPECT_EQ(kept("1 beginbfchar\n<0020> <0041>\nendbfchar\n"), one);
    const std::uint64_t two = kept("2 beginbfrange\n<0000> <0FFF> <0020>\n<0000> <0FFF> <0021>\nendbfrange\n");
    EXPECT_GT(two, one);
    const std::uint64_t three =
        kept("3 beginbfrange\n<0000> <0FFF> <0020>\n<0000> <0FFF> <0021>\n<0000> <0FFF> <0022>\nendbfrange\n");
    // Each further range of the same shape adds the same amount.
    EXPECT_EQ(three - two, two - one);
    // A destination array keeps each of its strings.
    EXPECT_GT(kept("1 beginbfrange\n<20> <21> [<0041> <0042>]\nendbfrange\n"), one);
    EXPECT_EQ(kept("1 beginbfchar\n<01> <D800>\nendbfchar\n"), 0u);  // malformed

    const std::string text = cmap_text("2 beginbfchar\n<41> <0041>\n<42> <0042>\nendbfchar\n");
    const UnicodeCmapReading whole = UnicodeCmap::parse_within(text, UINT64_MAX);
    ASSERT_TRUE(whole.map);
    // An allowance exactly equal to the full cost is enough, so the allowance is met at equality.
    // One byte less is over.
    const UnicodeCmapReading exact = UnicodeCmap::parse_within(text, whole.kept_bytes);
    ASSERT_TRUE(exact.map);
    EXPECT_FALSE(exact.over_allowance);
    EXPECT_EQ(exact.map->lookup("B"), raw({0x00, 0x42}));
    const UnicodeCmapReading short_by_one = UnicodeCmap::parse_within(text, whole.kept_bytes - 1);
    EXPECT_FALSE(short_by_one.map);
    EXPECT_TRUE(short_by_one.over_allowance);
    // When the allowance is exceeded, kept_bytes still reports more than the allowance instead of
    // dropping to zero.
    EXPECT_GT(short_by_one.kept_bytes, whole.kept_bytes - 1);
}

TEST(UnicodeCmap, FlagsDestinationsHoldingDisallowedValues) {
    struct Case {
        std::string sections;
        bool flag;
    };
    // A flag is expected when a surviving destination holds 0000, FEFF or FFFE as a unit at an
    // even offset. Ranges count too: FEFC over four codes reaches FEFF at the fourth, while three
    // codes stop at FEFE. Likewise 0041FFFB reaches 0041FFFE only at the fourth code.
    const Case cases[] = {
        {"1 beginbfchar\n<01> <FEFF>\nendbfchar\n", true},
        {"1 beginbfchar\n<01> <0000>\nendbfchar\n", true},
        {"1 beginbfchar\n<01> <0041FFFE>\nendbfchar\n", true},
        {"1 beginbfchar\n<01> <00FEFF41>\nendbfchar\n", false},  // FEFF at an odd offset
        {"1 beginbfrange\n<01> <03> <FEFC>\nendbfrange\n", false},
        {"1 beginbfrange\n<01> <04> <FEFC>\nendbfrange\n", true},
        {"1 beginbfrange\n<01> <03> <0041FFFB>\nendbfrange\n", false},
        {"1 beginbfrange\n<01> <04> <0041FFFB>\nendbfrange\n", true},
        {"1 beginbfrange\n<01> <02> <FFFF>\nendbfrange\n", true},  // FFFF + 1 is 0000 in two bytes
        // Painted over: the flagged destination does not survive.
        {"1 beginbfchar\n<01> <FEFF>\nendbfchar\n1 beginbfchar\n<01> <0041>\nendbfchar\n", false},
    };
    for (const Case& c : cases) {
        const auto cmap = UnicodeCmap::parse(cmap_text(c.sections));
        ASSERT_TRUE(cmap) << c.sections;
        EXPECT_EQ(cmap->has_disallowed_value(), c.flag) << c.sections;
    }
}

// A bfchar code keeps all five of its bytes, but a range's codes count in their last four bytes
// only.
TEST(UnicodeCmap, CodesLongerThanFourBytes) {
    const auto cmap = UnicodeCmap::parse(cmap_text(
        "1 beginbfchar\n<0100000041> <0058>\nendbfchar\n1 beginbfrange\n<02000000FF> <0200000101> <0061>\nendbfrange\n"));
    ASSERT_TRUE(cmap);
    EXPECT_EQ(lookup(cmap, {1, 0, 0, 0, 0x41}), raw({0, 0x58}));
    // The range's codes are written with zeros beyond the last four bytes.
    EXPECT_EQ(lookup(cmap, {0, 0, 0, 0, 0xFF}), raw({0, 0x61}));
    // The last four bytes 00 00 01 01 are two steps past 0xFF, so the destination is 0x61 + 2 =
    // 0x63.
    EXPECT_EQ(lookup(cmap, {0, 0, 0, 1, 0x01}), raw({0, 0x63}));
    // The leading 02 written in the range's bounds is not part of its codes, so this code finds
    // nothing.
    EXPECT_EQ(lookup(cmap, {2, 0, 0, 0, 0xFF}), std::nullopt);
}

// maps_pua holds when any code in the list maps to a destination containing a Private Use Area
// character. It is false for an empty list and for codes that map to nothing.
TEST(UnicodeCmap, MapsPua) {
    const auto cmap = UnicodeCmap::parse(cmap_text(
        "4 beginbfchar\n<01> <E000>\n<02> <0041>\n<03> <DB80DC00>\n<04> <F8FF0041>\nendbfchar\n"));
    ASSERT_TRUE(cmap);
    const auto pua = [&](std::vector<std::string> codes) { return cmap->maps_pua(codes); };
    EXPECT_TRUE(pua({raw({2}), raw({1})}));
    EXPECT_FALSE(pua({raw({2}), raw({9})}));
    EXPECT_TRUE(pua({raw({3})}));  // U+F0000
    // F8FF is the last private code point of the Basic Multilingual Plane, and it counts even with
    // other text after it.
    EXPECT_TRUE(pua({raw({4})}));
    EXPECT_FALSE(pua({}));
}

// Whether text is valid UTF-16BE holding a Private Use Area character, read
// from the destination itself.
bool destination_maps_pua(const std::string& text) {
    // Validity is checked first, so the surrogate branch below can read two more bytes without a
    // bounds check.
    if (!font_embedding::valid_unicode_bytes(text)) return false;
    for (std::size_t at = 0; at + 1 < text.size(); at += 2) {
        std::uint32_t c = (static_cast<unsigned char>(text[at]) << 8) | static_cast<unsigned char>(text[at + 1]);
        if (c >= 0xD800 && c <= 0xDBFF) {
            const std::uint32_t low =
                (static_cast<unsigned char>(text[at + 2]) << 8) | static_cast<unsigned char>(text[at + 3]);
            // Combines a pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        }
        // Any value from U+F0000 up counts here, with no upper limit, unlike holds_pua below.
        if ((c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000) return true;
    }
    return false;
}

// The tests a font check makes of a code without making its destination give
// what the destination looked up gives: a destination in the arithmetic form
// is read from its prefix's scan and its last bytes (a surrogate pair may
// straddle them).
TEST(UnicodeCmap, TestsOfCodesAgreeWithTheirDestinations) {
    const auto cmap = UnicodeCmap::parse(cmap_text(
        "4 beginbfchar\n<05> <F8FF>\n<0002> <0041>\n<0100000041> <E000>\n<0100000042> <0043>\nendbfchar\n"
        "6 beginbfrange\n<0010> <0012> <00410041D800DC00>\n<0030> <0031> <E00000410042>\n"
        "<0040> <0041> <00410042E000>\n<0048> <0049> <0041DB80DC000041>\n<0050> <0051> [<E000> <0041>]\n"
        "<06> <07> <0041>\nendbfrange\n"));
    ASSERT_TRUE(cmap);
    // text is whether maps_to_text should hold, meaning the code maps to valid UTF-16. pua is
    // whether maps_pua should hold.
    struct Case {
        std::string code;
        bool text;
        bool pua;
    };
    // Codes 1, 8 and 0x60 fall outside every entry. A four-byte 00000050 differs in length from
    // the two-byte range code 0050, so it finds nothing either.
    const std::vector<Case> cases = {
        {raw({1}), false, false},           {raw({5}), true, true},
        {raw({6}), true, false},            {raw({8}), false, false},
        {raw({0, 2}), true, false},         {raw({1, 0, 0, 0, 0x41}), true, true},
        {raw({1, 0, 0, 0, 0x42}), true, false},
        {raw({0, 0x10}), true, false},      {raw({0, 0x12}), true, false},
        {raw({0, 0x30}), true, true},       {raw({0, 0x31}), true, true},  // in the prefix
        {raw({0, 0x40}), true, true},       {raw({0, 0x41}), true, true},  // in the tail: U+E000, U+E001
        {raw({0, 0x48}), true, true},       {raw({0, 0x49}), true, true},  // U+F0000 across both
        {raw({0, 0x50}), true, true},       {raw({0, 0x51}), true, false},
        {raw({0, 0x60}), false, false},     {raw({0, 0, 0, 0x50}), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.code));
        const std::optional<std::string> found = cmap->lookup(c.code);
        // Each case is checked twice: the fast tests against the table, and the table against the
        // looked-up destination, so the table can't drift from lookup.
        EXPECT_EQ(cmap->maps_to_text(c.code), c.text);
        EXPECT_EQ(c.text, found && font_embedding::valid_unicode_bytes(*found));
        EXPECT_EQ(cmap->maps_pua(std::vector<std::string>{c.code}), c.pua);
        EXPECT_EQ(c.pua, found && destination_maps_pua(*found));
    }
}

// A literal expansion of every entry, code by code, kept here to check the
// range form against.
struct CharEntry {
    std::string source;
    std::string destination;
};
struct RangeEntry {
    std::string low;
    std::string high;
    // A single string counts up code by code, while an array gives one string per code and must
    // match the range's size.
    std::variant<std::string, std::vector<std::string>> destination;
    // 0 separates array strings with a space, 1 with nothing, and 2 with newlines plus a space
    // inside each bracket.
    int array_form = 0;  // how an array is written
};
using Entry = std::variant<CharEntry, RangeEntry>;

// Reads at most the last four bytes as a big-endian number and ignores the bytes before them: 01
// 00 00 00 41 gives 0x41.
std::uint32_t last_four(const std::string& bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size() - std::min<std::size_t>(bytes.size(), 4); i < bytes.size(); ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// Requires a non-empty, even-length string with no lone low surrogate, and each high surrogate
// must be followed by a low one. 0041 D83D DE00 passes; D83D alone fails.
bool valid_utf16(const std::string& bytes) {
    if (bytes.empty() || bytes.size() % 2) return false;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const unsigned unit = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // When i + 2 equals the size, the high surrogate is the last unit and has nothing
            // after it.
            if (i + 2 >= bytes.size()) return false;
            const unsigned next =
                (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
            if (next < 0xDC00 || next > 0xDFFF) return false;
            i += 2;
        }
    }
    return true;
}

// Result of expand: every code mapped to its final destination after later entries overwrite
// earlier ones, plus whether any destination holds a disallowed unit.
struct Expansion {
    bool malformed = false;
    std::map<std::string, std::string> mappings;
    bool flag = false;
};

Expansion malformed_expansion() {
    Expansion out;
    out.malformed = true;
    return out;
}

// Expands entries in order into single code-to-destination pairs, so later entries replace earlier
// ones. Any malformed entry, or no mappings at all, discards everything. Destination validity and
// the flag are judged only after all overwriting, matching the painted-over cases above.
Expansion expand(const std::vector<Entry>& entries) {
    Expansion out;
    for (const Entry& entry : entries) {
        if (const auto* c = std::get_if<CharEntry>(&entry)) {
            if (c->source.empty() || c->destination.empty()) return malformed_expansion();
            out.mappings[c->source] = c->destination;
            continue;
        }
        const auto& r = std::get<RangeEntry>(entry);
        // Bounds must be equal in length, and low must not sort above high. For equal lengths,
        // bytewise string order is big-endian numeric order.
        if (r.low.empty() || r.high.empty() || r.low.size() != r.high.size() || r.low > r.high) return malformed_expansion();
        const std::uint32_t lo = last_four(r.low);
        // The span comes from the last four bytes only and wraps modulo 2^32. Low 00 FF FF FF FF
        // with high 01 00 00 00 01 gives 1 - 0xFFFFFFFF = 2, so three codes.
        const std::uint32_t span = last_four(r.high) - lo;
        // 65535 is the largest span allowed, so a range holds at most 65,536 codes.
        if (span > 65535) return malformed_expansion();
        const auto* array = std::get_if<std::vector<std::string>>(&r.destination);
        if (array && array->size() != std::size_t{span} + 1) return malformed_expansion();
        for (std::uint32_t k = 0; k <= span; ++k) {
            // Each source keeps the range's length, but only its last four bytes are written from
            // lo + k and the bytes before them stay zero, as CodesLongerThanFourBytes expects.
            std::string source(r.low.size(), '\0');
            const std::uint32_t code = lo + k;
            for (std::size_t i = 0; i < std::min<std::size_t>(4, source.size()); ++i)
                source[source.size() - 1 - i] = static_cast<char>((code >> (8 * i)) & 0xFF);
            std::string destination;
            if (array) {
                destination = (*array)[k];
            } else {
                destination = std::get<std::string>(r.destination);
                if (destination.empty()) return malformed_expansion();
                // Only the destination's last four bytes count up, and they wrap. A two-byte FFFF
                // plus one gives 0x10000, of which only 00 00 is written back.
                const std::uint32_t value = last_four(destination) + k;
                const std::size_t tail = std::min<std::size_t>(4, destination.size());
                for (std::size_t i = 0; i < tail; ++i)
                    destination[destination.size() - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
            }
            if (destination.empty()) return malformed_expansion();
            out.mappings[source] = destination;
        }
    }
    // A text that yields no mappings counts as malformed.
    if (out.mappings.empty()) return malformed_expansion();
    // Units are read at even offsets only, so a FEFF spanning an odd offset does not set the flag.
    for (const auto& [source, destination] : out.mappings) {
        if (!valid_utf16(destination)) return malformed_expansion();
        for (std::size_t i = 0; i + 1 < destination.size(); i += 2) {
            const unsigned unit =
                (static_cast<unsigned char>(destination[i]) << 8) | static_cast<unsigned char>(destination[i + 1]);
            if (unit == 0 || unit == 0xFEFF || unit == 0xFFFE) out.flag = true;
        }
    }
    return out;
}

// Whether UTF-16BE text decodes whole (a lone last byte passed over) and
// holds a character of a Private Use Area.
bool holds_pua(const std::string& bytes) {
    // Decodes every unit before looking for private characters, so a broken surrogate anywhere
    // returns false even after a PUA character.
    std::vector<char32_t> characters;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char32_t unit = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // When i + 3 reaches the size, the low half of the pair is missing.
            if (i + 3 >= bytes.size()) return false;
            const char32_t next =
                (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
            if (next < 0xDC00 || next > 0xDFFF) return false;
            characters.push_back(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            i += 2;
            continue;
        }
        characters.push_back(unit);
    }
    // Private areas: U+E000 to U+F8FF, and the two supplementary planes up to U+FFFFD and
    // U+10FFFD.
    for (const char32_t c : characters)
        if ((c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD))
            return true;
    return false;
}

// Writes each entry as its own one-entry section, in order, so the parser applies the same
// overwriting that expand does.
std::string write_entries(const std::vector<Entry>& entries) {
    std::string text;
    for (const Entry& entry : entries) {
        if (const auto* c = std::get_if<CharEntry>(&entry)) {
            text += "1 beginbfchar\n" + hex(c->source) + " " + hex(c->destination) + "\nendbfchar\n";
            continue;
        }
        const auto& r = std::get<RangeEntry>(entry);
        text += "1 beginbfrange\n" + hex(r.low) + " " + hex(r.high) + " ";
        if (const auto* single = std::get_if<std::string>(&r.destination)) {
            text += hex(*single);
        } else {
            const auto& array = std::get<std::vector<std::string>>(r.destination);
            const char* between = r.array_form == 0 ? " " : r.array_form == 1 ? "" : "\n";
            text += r.array_form == 2 ? "[ " : "[";
            for (std::size_t i = 0; i < array.size(); ++i) text += (i ? between : "") + hex(array[i]);
            text += r.array_form == 2 ? " ]" : "]";
        }
        text += "\nendbfrange\n";
    }
    return text;
}

// Writes value big-endian into size bytes and keeps only the low bytes that fit. be(0x1234, 3)
// gives 00 12 34, and be(0x10041, 2) gives 00 41.
std::string be(std::uint64_t value, std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size && i < 8; ++i) out[size - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// Builds 400 random entry lists and requires parse to succeed exactly when expand does. It then
// compares the flag, each mapping and its PUA answer, every one-byte code, and probes around
// mapped codes.
TEST(UnicodeCmapDifferential, RangesAgreeWithALiteralExpansion) {
    std::mt19937 random(20261214);
    const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    // Destination tails next to surrogates, to the ends of 16 and 32 bits and
    // to the disallowed values.
    const std::uint32_t tails16[] = {0x0041, 0xD7F0, 0xDBF8, 0xDBFF, 0xDC00, 0xDFF8, 0xFEF8, 0xFFF0, 0xFFFA, 0xE000};
    const std::uint32_t tails32[] = {0x0041FFF8, 0xD83DDFF0, 0xD83DDC00, 0x0000FFF0, 0xFFFFFFF0, 0xDBFFDFF8, 0x00410041};
    int malformed = 0;
    int flagged = 0;
    int pua_codes = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<Entry> entries;
        const std::uint32_t count = 1 + pick(8);
        const std::size_t code_length = 1 + pick(6);
        for (std::uint32_t e = 0; e < count; ++e) {
            // About one entry in ten gets another code length, so lengths can mismatch between
            // entries and ranges.
            const std::size_t length = pick(10) == 0 ? 1 + pick(6) : code_length;
            // limit is how many values the code's counting bytes can hold; codes of four or more
            // bytes count in 32 bits.
            const std::uint64_t limit = length >= 4 ? 0x100000000ull : (1ull << (8 * length));
            // A third of long-code entries start just below 2^32, so their ranges can wrap in the
            // last four bytes.
            const std::uint64_t near = length >= 4 && pick(3) == 0 ? 0xFFFFFF00ull : 0;
            std::string destination;
            // Destination shapes: two-byte values near the surrogates and disallowed values, or
            // four-byte values near 32-bit edges. Others are eight-byte strings ending in a low
            // surrogate then a unit near FFFF, or one to three bytes, where odd lengths are
            // malformed.
            const std::uint32_t shape = pick(12);
            if (shape < 6) destination = be(tails16[pick(std::size(tails16))] + pick(8), 2);
            else if (shape < 9) destination = be(tails32[pick(std::size(tails32))] + pick(8), 4);
            else if (shape < 11) destination = std::string("\x00\x66\xD8\x3D", 4) + be(0xDC00 + pick(0x400), 2) +
                                               be(0xFFF8 + pick(8), 2);
            else destination = be(0x41 + pick(3), 1 + pick(3));  // odd lengths among them
            if (pick(5) == 0) {
                // The source is a value below limit, with the pick capped at 2^31, offset by near
                // when that is set.
                std::string source = be(near + pick(static_cast<std::uint32_t>(std::min<std::uint64_t>(limit, 1u << 31))), length);
                // A leading 01 on long codes gives sources that differ from range codes only
                // outside their last four bytes.
                if (length > 4 && pick(2) == 0) source[0] = 1;
                entries.push_back(CharEntry{source, destination});
                continue;
            }
            // Low codes lie within 4096 values above near, reduced modulo limit.
            const std::uint64_t low = (near + pick(static_cast<std::uint32_t>(std::min<std::uint64_t>(limit, 4096)))) % limit;
            std::uint64_t span = pick(4) == 0 ? pick(2000) : pick(40);
            // Rarely a span of 65535 or 65536, at and just past the largest a range allows.
            if (pick(40) == 0) span = 65535 + pick(2);
            std::uint64_t high = low + span;
            std::string low_bytes = be(low, length);
            std::string high_bytes = be(high % limit, length);
            // Long codes keep 32 bits in high and mark a wrap with a leading 01, which makes high
            // sort above low while its last four bytes are smaller.
            if (length > 4) {
                high_bytes = be(high & 0xFFFFFFFFu, length);
                if (high > 0xFFFFFFFFull) high_bytes[0] = 1;  // the codes wrap around in their last four bytes
            } else if (high >= limit) {
                high_bytes = be(limit - 1, length);
                span = limit - 1 - low;
            }
            // Rarely the bounds are swapped or made unequal in length, both of which expand treats
            // as malformed.
            if (pick(30) == 0) std::swap(low_bytes, high_bytes);
            if (pick(40) == 0) high_bytes.push_back('\0');
            RangeEntry range{low_bytes, high_bytes, destination, static_cast<int>(pick(3))};
            // Arrays are used only for spans under 200. One in ten gets a string too many, and
            // rare strings are pushed up by 0xD7A0 into the high surrogates (0xD801 to 0xD804).
            if (pick(6) == 0 && span < 200) {
                std::vector<std::string> array;
                const std::size_t size = span + 1 + (pick(10) == 0 ? 1 : 0);
                for (std::size_t i = 0; i < size; ++i) array.push_back(be(0x61 + pick(4) + (pick(50) == 0 ? 0xD7A0 : 0), 2));
                range.destination = array;
            }
            entries.push_back(range);
        }
        const Expansion expected = expand(entries);
        const auto parsed = UnicodeCmap::parse(cmap_text(write_entries(entries)));
        // Parse must succeed exactly when the literal expansion does.
        ASSERT_EQ(parsed.has_value(), !expected.malformed) << round << "\n" << write_entries(entries);
        if (!parsed) {
            ++malformed;
            continue;
        }
        EXPECT_EQ(parsed->has_disallowed_value(), expected.flag) << round << "\n" << write_entries(entries);
        if (expected.flag) ++flagged;
        for (const auto& [source, destination] : expected.mappings) {
            ASSERT_EQ(parsed->lookup(source), destination) << round << " " << hex(source);
            ASSERT_EQ(parsed->maps_pua(std::vector<std::string>{source}), holds_pua(destination))
                << round << " " << hex(source);
        }
        // Every one-byte code, mapped or not, as a one-code list and among others.
        for (unsigned byte = 0; byte < 256; ++byte) {
            const std::string code(1, static_cast<char>(byte));
            const auto found = expected.mappings.find(code);
            const bool pua = found != expected.mappings.end() && holds_pua(found->second);
            ASSERT_EQ(parsed->maps_pua(std::vector<std::string>{code}), pua) << round << " " << hex(code);
            if (pua) ++pua_codes;
        }
        // Codes next to the mapped ones, and of other lengths, map as the expansion says.
        for (const auto& [source, destination] : expected.mappings) {
            // Probes: the code with a zero byte added, with its first byte dropped, and one above
            // and one below in its last four bytes. Each must map exactly as the expansion says,
            // including to nothing.
            for (const std::string& probe : {source + std::string(1, '\0'), source.substr(1),
                                             be(last_four(source) + 1, source.size()), be(last_four(source) - 1, source.size())}) {
                const auto found = expected.mappings.find(probe);
                ASSERT_EQ(parsed->lookup(probe), found == expected.mappings.end() ? std::nullopt
                                                                                  : std::optional(found->second))
                    << round << " " << hex(probe);
            }
            // After each source is probed, the loop goes on with chance 7 in 8, so a round's
            // probing stops at a random point.
            if (pick(8) != 0) break;
        }
    }
    // The generator reaches both outcomes often.
    EXPECT_GT(malformed, 40);
    EXPECT_LT(malformed, 360);
    EXPECT_GT(flagged, 10);
    EXPECT_GT(pua_codes, 10);
}

// Long lists in the forms whole fonts give: entries that go on where the one
// before ends (kept as one run), broken by jumps of code or destination, by
// other destination lengths and by arrays, with later entries painting over
// earlier ones; every code agrees with a literal expansion.
TEST(UnicodeCmapDifferential, LongListsAgreeWithALiteralExpansion) {
    std::mt19937 random(20261217);
    const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    int malformed = 0;
    for (int round = 0; round < 40; ++round) {
        std::vector<Entry> entries;
        // One code length per round, so consecutive entries can join into runs.
        const std::size_t length = 1 + pick(5);
        const std::uint64_t limit = length >= 4 ? 0x100000000ull : (1ull << (8 * length));
        std::uint64_t code = length >= 4 && pick(3) == 0 ? 0xFFFFFF00ull : pick(64);
        std::uint32_t value = pick(4) == 0 ? 0xFFF0 : 0x41 + pick(0x400);
        std::size_t size = 2;
        const std::uint32_t count = 20 + pick(400);
        std::uint64_t total = 0;  // codes written, bounded to keep the expansion small
        for (std::uint32_t e = 0; e < count; ++e) {
            // About 187 entries in 200 just continue the previous one; the other shapes break the
            // run in one of the ways below.
            const std::uint32_t shape = pick(200);
            if (shape < 5) code += 1 + pick(3);                       // a gap of codes
            if (shape >= 5 && shape < 10) value += 1 + pick(5);       // a jump of destination
            if (shape == 10) size = pick(6) == 0 ? 1 + pick(6) : 2;   // another length (odd ones among them)
            if (shape == 11) value = 0xD7F0 + pick(0x40);             // near the surrogates
            if (shape == 12) code = pick(static_cast<std::uint32_t>(std::min<std::uint64_t>(limit, 1u << 20)));
            std::uint64_t span = 0;
            if (pick(4) == 0) span = pick(300);
            // Big ranges only while total is under 100000, keeping the expansion's map small.
            const bool big = pick(32) == 0 && total < 100000;
            if (big) {
                // A range of tens of thousands of codes, below the surrogates.
                span = 45000 + pick(9000);
                // Starting values of at most 0x5F keep even 54000 further codes below the
                // surrogates: 0x5F + 54000 = 0xD34F.
                value = 0x20 + pick(0x40);
                size = 2;
            }
            total += span + 1;
            // Short codes can't pass their largest value, so the span is cut at the end of their
            // code space.
            if (code % limit + span >= limit && length < 4) span = limit - 1 - code % limit;
            const std::string low = be(code % limit, length);
            std::string high = be((code + span) % limit, length);
            if (length > 4 && code % limit + span > 0xFFFFFFFFull) high[0] = 1;  // wraps in the last four bytes
            const std::string destination = be(value, std::max<std::size_t>(size, 1));
            if (pick(12) == 0 && span < 300) {
                std::vector<std::string> array;
                for (std::uint64_t k = 0; k <= span; ++k) array.push_back(be(value + k, 2));
                entries.push_back(RangeEntry{low, high, array, static_cast<int>(pick(3))});
            } else if (span == 0 && pick(2) == 0) {
                entries.push_back(CharEntry{low, destination});
            } else {
                entries.push_back(RangeEntry{low, high, destination, 0});
            }
            code += span + 1;
            // The next entry continues both code and destination from where this one ended, which
            // is what joins entries into one run; after a big range the value jumps.
            value = big ? 0x41 + pick(0x400) : value + static_cast<std::uint32_t>(span) + 1;
        }
        // Later entries over the earlier ones.
        for (std::uint32_t e = pick(4); e > 0; --e) {
            const auto& earlier = entries[pick(static_cast<std::uint32_t>(entries.size()))];
            const std::string source =
                std::holds_alternative<CharEntry>(earlier) ? std::get<CharEntry>(earlier).source : std::get<RangeEntry>(earlier).low;
            entries.push_back(RangeEntry{source, be(last_four(source) + pick(3), source.size()), be(0x61 + pick(3), 2), 0});
        }
        const Expansion expected = expand(entries);
        const std::string text = write_entries(entries);
        const auto parsed = UnicodeCmap::parse(cmap_text(text));
        ASSERT_EQ(parsed.has_value(), !expected.malformed) << round;
        if (!parsed) {
            ++malformed;
            continue;
        }
        EXPECT_EQ(parsed->has_disallowed_value(), expected.flag) << round;
        for (const auto& [source, destination] : expected.mappings) {
            ASSERT_EQ(parsed->lookup(source), destination) << round << " " << hex(source);
            ASSERT_TRUE(parsed->maps_to_text(source)) << round << " " << hex(source);
            ASSERT_EQ(parsed->maps_pua(std::vector<std::string>{source}), holds_pua(destination))
                << round << " " << hex(source);
            for (const std::string& probe : {be(last_four(source) + 1, source.size()), be(last_four(source) - 1, source.size())}) {
                if (expected.mappings.contains(probe)) continue;
                ASSERT_EQ(parsed->lookup(probe), std::nullopt) << round << " " << hex(probe);
                // A neighbouring code absent from the expansion must give neither a destination
                // nor text.
                ASSERT_FALSE(parsed->maps_to_text(probe)) << round << " " << hex(probe);
            }
        }
    }
    // The bounds require some rounds to come out malformed and most to parse.
    EXPECT_GT(malformed, 2);
    EXPECT_LT(malformed, 34);
}

// What a map keeps: twelve bytes a run of codes, a run taking in every entry
// that goes on where the one before ends, and each string of an array kept
// once in one buffer.
TEST(UnicodeCmap, KeepsRunsOfCodesCompactly) {
    const auto kept = [](const std::string& sections) {
        const UnicodeCmapReading reading = UnicodeCmap::parse_within(cmap_text(sections), UINT64_MAX);
        EXPECT_TRUE(reading.map);
        return reading.kept_bytes;
    };
    // Writes count two-byte codes from 0 as bfchar entries, 100 to a section, with destination(k)
    // giving each code's destination.
    const auto bfchar = [](std::uint32_t count, auto destination) {
        std::string text;
        for (std::uint32_t code = 0; code < count; code += 100) {
            const std::uint32_t n = std::min<std::uint32_t>(100, count - code);
            text += std::to_string(n) + " beginbfchar\n";
            for (std::uint32_t k = code; k < code + n; ++k) text += hex(be(k, 2)) + " " + hex(destination(k)) + "\n";
            text += "endbfchar\n";
        }
        return text;
    };
    // base is the cost of one run holding one code; the equalities below count extra runs as
    // multiples of 12 bytes over it.
    const std::uint64_t base = kept(bfchar(1, [](std::uint32_t) { return be(0x41, 2); }));
    // Consecutive codes to consecutive characters: one run.
    EXPECT_EQ(kept(bfchar(1024, [](std::uint32_t k) { return be(0xD83DDC00 + k, 4); })), base);
    EXPECT_EQ(kept(bfchar(50000, [](std::uint32_t k) { return be(0x20 + k, 2); })), base);
    // A run holds 65,536 codes at most: two arrays whose strings follow each
    // other are kept as two runs, each code looked up in its own.
    std::string long_arrays = "2 beginbfrange\n<000000> <00FFFF> [";
    for (std::uint32_t k = 0; k < 65536; ++k) long_arrays += hex(be(0x41 + k % 0xD000, 2));
    long_arrays += "]\n<010000> <010001> [<0031> <0032>]\nendbfrange\n";
    const std::uint64_t two_runs = kept(long_arrays);
    // At least one more run plus two bytes for each of the 65,537 strings beyond the one base
    // already holds.
    EXPECT_GE(two_runs, base + 12 + 65537 * 2);
    EXPECT_LE(two_runs, base + 12 + 65538 * 20);
    const auto cmap = UnicodeCmap::parse(cmap_text(long_arrays));
    ASSERT_TRUE(cmap);
    // 0xFFFF % 0xD000 is 0x2FFF, so the last code of the first array gives 0x41 + 0x2FFF = 0x3040.
    EXPECT_EQ(cmap->lookup(be(0xFFFF, 3)), be(0x41 + 0xFFFF % 0xD000, 2));
    EXPECT_EQ(cmap->lookup(be(0x10000, 3)), be(0x31, 2));
    EXPECT_EQ(cmap->lookup(be(0x10001, 3)), be(0x32, 2));
    EXPECT_EQ(cmap->lookup(be(0x10002, 3)), std::nullopt);
    // Destinations that never go on from the one before: a run each.
    EXPECT_EQ(kept(bfchar(65536, [](std::uint32_t k) { return be(0x41 + 2 * k % 0xD000, 2); })), base + 65535 * 12);
    // Alternating two-byte and four-byte destinations never continue each other, giving 3000 runs.
    EXPECT_EQ(kept(bfchar(3000, [](std::uint32_t k) { return be(k % 2 ? 0x41 : 0x10041, k % 2 ? 2 : 4); })),
              base + 2999 * 12);
    // Arrays: a run and each string.
    std::string arrays = "256 beginbfrange\n";
    for (std::uint32_t high = 0; high < 256; ++high) {
        arrays += hex(be(high << 8, 2)) + " " + hex(be((high << 8) | 0xFF, 2)) + " [";
        for (std::uint32_t k = 0; k < 256; ++k) arrays += hex(be(0x41 + (k * 7 + high) % 0x5000, 2));
        arrays += "]\n";
    }
    arrays += "endbfrange\n";
    const std::uint64_t listed = kept(arrays);
    // Each of the 65,536 strings costs at least its two bytes.
    EXPECT_GT(listed, 65536u * 2);
    EXPECT_LE(listed, base + 65536u * 20);
}

}  // namespace
}  // namespace vornel
