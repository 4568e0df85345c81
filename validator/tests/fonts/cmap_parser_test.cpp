#include "fonts/cmap_parser.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "document/load_budgets.hpp"
#include "fonts/font_streams.hpp"
#include "fonts/predefined_cmaps.hpp"
#include "platform/pdf/document.hpp"

namespace vornel {
namespace {

using font_embedding::cmap_bytes_system_info;
using font_embedding::cmap_content_wmode;
using font_embedding::cmap_maximal_cid;
using font_embedding::cmap_tokens;
using font_embedding::cmap_usecmap_name;
using font_embedding::embedded_cmap_decoder;
using font_embedding::named_cmap_decoder;
using font_embedding::parse_ascii_integer;
using font_embedding::parse_cmap_bytes;
using font_embedding::parse_cmap_code;
using font_embedding::parse_cmap_integer;
using Cids = std::vector<std::uint16_t>;
using Codes = std::vector<std::string>;
using Names = std::set<std::string, std::less<>>;

std::optional<ParsedCmap> parse(std::string_view text) {
    Names following;
    return font_embedding::parse_cmap_with_bases(text, following, 0);
}

TEST(CmapTokens, SplitAtWhitespaceAndCutComments) {
    struct Case {
        std::string_view text;
        std::vector<std::string_view> tokens;
    };
    for (const auto& [text, tokens] : {
             Case{"1 begincidchar\n<20> 1\r\nendcidchar", {"1", "begincidchar", "<20>", "1", "endcidchar"}},
             Case{"a % b c\nd", {"a", "d"}},
             Case{"a\rb%c\r% all\n\f\t e", {"a", "b", "e"}},
             Case{"<0000><FFFF> /Name(x)", {"<0000><FFFF>", "/Name(x)"}},
             Case{"a\vb", {"a\vb"}},
             Case{"", {}},
         }) {
        EXPECT_EQ(cmap_tokens(text), tokens) << text;
    }
}

TEST(CmapTokenReaders, CodesIntegersBytesAndAsciiIntegers) {
    EXPECT_EQ(parse_cmap_code("<20>"), (CmapCode{1, 0x20}));
    EXPECT_EQ(parse_cmap_code("<0020>"), (CmapCode{2, 0x20}));
    EXPECT_EQ(parse_cmap_code("<fFfFfFfF>"), (CmapCode{4, 0xFFFFFFFF}));
    EXPECT_EQ(parse_cmap_code("<+5>"), (CmapCode{1, 5}));
    for (std::string_view bad : {"<>", "<2>", "<123>", "<0123456789>", "<0G>", "20", "<20", "<-1>", "<++>", "<0000><FFFF>"}) {
        EXPECT_FALSE(parse_cmap_code(bad)) << bad;
    }
    EXPECT_EQ(parse_cmap_integer("4294967295"), 4294967295u);
    EXPECT_EQ(parse_cmap_integer("+7"), 7u);
    for (std::string_view bad : {"4294967296", "-1", "+", "", "1.0", "0x10", "+-1"}) {
        EXPECT_FALSE(parse_cmap_integer(bad)) << bad;
    }
    EXPECT_EQ(parse_cmap_bytes("<00ff41>"), std::string("\x00\xff\x41", 3));
    EXPECT_EQ(parse_cmap_bytes("<+5+a>"), std::string("\x05\x0a", 2));
    for (std::string_view bad : {"<>", "<123>", "<5+>", "<zz>", "0041"}) {
        EXPECT_FALSE(parse_cmap_bytes(bad)) << bad;
    }
    struct Case {
        std::string_view text;
        std::optional<std::int64_t> value;
    };
    for (const auto& [text, value] : {Case{" 42 ", 42}, Case{"-7 0 obj", std::nullopt}, Case{"12abc", 12},
                                      Case{"-9223372036854775808", INT64_MIN}, Case{"9223372036854775808", std::nullopt},
                                      Case{"+5", std::nullopt}, Case{"--1", std::nullopt}, Case{"", std::nullopt},
                                      Case{"\n3\r", 3}}) {
        EXPECT_EQ(parse_ascii_integer(text), value) << text;
    }
}

constexpr std::string_view kOneByte =
    "1 begincodespacerange <00> <FF> endcodespacerange\n"
    "1 begincidrange <20> <7E> 1 endcidrange\n";

TEST(CmapDecoding, ParsedDecodeAndCodes) {
    constexpr std::string_view kMixed =
        "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
        "1 begincidrange <8140> <9FFC> 100 endcidrange\n"
        "1 begincidchar <41> 7 endcidchar\n";
    constexpr std::string_view kShortestFirst =
        "2 begincodespacerange <8140> <9FFC> <00> <FF> endcodespacerange\n"
        "1 begincidrange <00> <FF> 0 endcidrange\n";
    constexpr std::string_view kNotdef =
        "1 begincodespacerange <00> <FF> endcodespacerange\n"
        "1 begincidchar <41> 9 endcidchar\n"
        "1 beginnotdefrange <00> <1F> 3 endnotdefrange\n"
        "1 beginnotdefchar <05> 4 endnotdefchar\n";
    // Overlapping ranges: the first in text order wins.
    constexpr std::string_view kOverlap =
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        "3 begincidrange <0010> <0020> 1000 <0000> <00FF> 0 <0015> <0030> 2000 endcidrange\n";
    struct Case {
        std::string_view cmap;
        std::string bytes;
        std::optional<Cids> cids;
        std::optional<Codes> codes;
    };
    for (const auto& [cmap, bytes, cids, codes] : {
             Case{kOneByte, "\x20\x41", Cids{1, 34}, Codes{"\x20", "\x41"}},
             Case{kOneByte, "", Cids{}, Codes{}},
             Case{kOneByte, "\x10", std::nullopt, Codes{"\x10"}},  // in the code space, no mapping
             Case{kMixed, "\x81\x40\x41", Cids{100, 7}, Codes{"\x81\x40", "\x41"}},
             Case{kMixed, "\x90", std::nullopt, std::nullopt},  // outside every code space
             Case{kShortestFirst, "\x81\x40", Cids{0x81, 0x40}, Codes{"\x81", "\x40"}},
             Case{kNotdef, "\x41\x05\x06\x30", std::nullopt, Codes{"\x41", "\x05", "\x06", "\x30"}},
             Case{kNotdef, "\x41\x05\x06", Cids{9, 4, 3}, Codes{"\x41", "\x05", "\x06"}},
             Case{kOverlap, std::string("\x00\x12\x01\x00", 4), std::nullopt,
                  Codes{std::string("\x00\x12", 2), std::string("\x01\x00", 2)}},
             Case{kOverlap, std::string("\x00\x12\x00\x25\x00\x40", 6), Cids{1002, 0x25, 0x40},
                  Codes{std::string("\x00\x12", 2), std::string("\x00\x25", 2), std::string("\x00\x40", 2)}},
         }) {
        auto parsed = parse(cmap);
        ASSERT_TRUE(parsed) << cmap;
        CmapDecoder decoder = CmapDecoder::parsed(*parsed);
        EXPECT_EQ(decoder.decode(bytes), cids) << cmap;
        EXPECT_EQ(decoder.codes(bytes), codes) << cmap;
    }
}

TEST(CmapDecoding, IdentityAndUnusable) {
    CmapDecoder identity = CmapDecoder::identity();
    EXPECT_EQ(identity.decode(std::string("\x00\x41\x42", 3)), (Cids{0x41, 0x42}));
    EXPECT_EQ(identity.decode(""), Cids{});
    EXPECT_EQ(identity.codes(std::string("\x00\x41\x42", 3)), Codes{std::string("\x00\x41", 2)});
    EXPECT_FALSE(identity.codes("\x41"));
    EXPECT_FALSE(identity.codes(""));
    CmapDecoder unusable = CmapDecoder::unusable();
    EXPECT_FALSE(unusable.decode(""));
    EXPECT_FALSE(unusable.codes("ab"));
}

TEST(CmapParsing, EntriesThatDoNotQualifyAreSkipped) {
    struct Case {
        std::string_view text;
        std::size_t code_spaces, cid_ranges, notdef_ranges, cid_chars, notdef_chars;
    };
    for (const auto& [text, code_spaces, cid_ranges, notdef_ranges, cid_chars, notdef_chars] : {
             Case{"2 begincidchar <41> 70000 <42> 5 endcidchar", 0, 0, 0, 1, 0},
             Case{"1 begincidrange <0000> <FFFF> 65000 endcidrange", 0, 0, 0, 0, 0},
             Case{"1 begincidrange <0000> <00FF> 65280 endcidrange", 0, 1, 0, 0, 0},
             Case{"1 begincidrange <00> <0010> 1 endcidrange", 0, 0, 0, 0, 0},      // lengths differ
             Case{"1 begincidrange <20> <10> 1 endcidrange", 0, 0, 0, 0, 0},        // low above high
             Case{"1 beginnotdefrange <0000> <FFFF> 65535 endnotdefrange", 0, 0, 1, 0, 0},
             Case{"1 begincodespacerange <0000><FFFF> endcodespacerange", 0, 0, 0, 0, 0},
             Case{"1 beginnotdefchar <20> 1 endnotdefchar 1 beginnotdefchar <20> 2", 0, 0, 0, 0, 1},
             // A count beyond the entries present takes what is there; the
             // later section's tokens are swallowed.
             Case{"5 begincidchar <41> 1 <42> 2 1 begincidchar <43> 3", 0, 0, 0, 3, 0},
             Case{"99999999999999999999 begincidchar <41> 1", 0, 0, 0, 0, 0},  // count overflows
             Case{"+1 begincidchar <41> 1", 0, 0, 0, 0, 0},
             Case{"1 begincodespacerange <00> <FF> 1 begincidchar <41> 1 2 begincidchar <41> 2 <41> 3", 1, 0, 0, 1, 0},
         }) {
        auto parsed = parse(text);
        std::size_t total = code_spaces + cid_ranges + notdef_ranges + cid_chars + notdef_chars;
        ASSERT_EQ(parsed.has_value(), total > 0) << text;
        if (parsed) {
            EXPECT_EQ(parsed->code_spaces.size(), code_spaces) << text;
            EXPECT_EQ(parsed->cid_ranges.size(), cid_ranges) << text;
            EXPECT_EQ(parsed->notdef_ranges.size(), notdef_ranges) << text;
            EXPECT_EQ(parsed->cid_chars.size(), cid_chars) << text;
            EXPECT_EQ(parsed->notdef_chars.size(), notdef_chars) << text;
        }
    }
    // A later entry for the same code replaces an earlier one.
    auto replaced = parse("2 begincidchar <41> 1 <41> 2 endcidchar");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->cid_chars.at({1, 0x41}), 2);
    // Code spaces are ordered by byte length, keeping text order within one.
    auto spaces = parse("3 begincodespacerange <8140> <9FFC> <80> <FF> <00> <7F> endcodespacerange");
    ASSERT_TRUE(spaces);
    EXPECT_EQ(spaces->code_spaces, (std::vector<CmapCodeSpace>{{1, 0x80, 0xFF}, {1, 0, 0x7F}, {2, 0x8140, 0x9FFC}}));
}

TEST(CmapParsing, InheritMergesTheBaseBehindThisCmap) {
    auto own = parse("2 begincodespacerange <00> <7F> <0000> <FFFF> endcodespacerange\n"
                     "1 begincidchar <41> 1 endcidchar 1 begincidrange <10> <1F> 5 endcidrange");
    auto base = parse("2 begincodespacerange <0000> <FFFF> <00> <3F> endcodespacerange\n"
                      "2 begincidchar <41> 2 <42> 3 endcidchar 1 begincidrange <00> <FF> 9 endcidrange");
    ASSERT_TRUE(own && base);
    own->inherit(*base);
    EXPECT_EQ(own->code_spaces, (std::vector<CmapCodeSpace>{{1, 0, 0x3F}, {1, 0, 0x7F}, {2, 0, 0xFFFF}}));
    EXPECT_EQ(own->cid_chars.at({1, 0x41}), 1);
    EXPECT_EQ(own->cid_chars.at({1, 0x42}), 3);
    EXPECT_EQ(own->cid_ranges, (std::vector<CmapCidRange>{{1, 0x10, 0x1F, 5}, {1, 0, 0xFF, 9}}));
    ParsedCmap empty_spaces;
    empty_spaces.cid_chars[{1, 1}] = 1;
    empty_spaces.inherit(*base);
    EXPECT_EQ(empty_spaces.code_spaces, base->code_spaces);  // taken as they are
}

TEST(CmapParsing, EmbeddedCmapsBuildingOnIdentity) {
    CmapDecoder plain = embedded_cmap_decoder("/CMapName /X def /Identity-H usecmap");
    EXPECT_EQ(plain.kind(), CmapDecoder::Kind::Identity);
    // Code space sections alone are no explicit mapping.
    CmapDecoder spaces = embedded_cmap_decoder("/Identity-V usecmap 1 begincodespacerange <00> <FF> endcodespacerange");
    EXPECT_EQ(spaces.kind(), CmapDecoder::Kind::Identity);
    CmapDecoder extended = embedded_cmap_decoder("/Identity-H usecmap\n1 begincidchar <0041> 5 endcidchar");
    ASSERT_EQ(extended.kind(), CmapDecoder::Kind::Parsed);
    EXPECT_EQ(extended.decode(std::string("\x00\x41\x12\x34", 4)), (Cids{5, 0x1234}));
    // A count of 0 still counts as an explicit mapping.
    EXPECT_EQ(embedded_cmap_decoder("/Identity-H usecmap 0 beginnotdefrange endnotdefrange").kind(),
              CmapDecoder::Kind::Parsed);
    EXPECT_EQ(embedded_cmap_decoder("nothing here").kind(), CmapDecoder::Kind::Unusable);
    EXPECT_EQ(embedded_cmap_decoder("/NoSuchCMap usecmap").kind(), CmapDecoder::Kind::Unusable);
    // A base name the table does not know leaves the own part.
    EXPECT_EQ(embedded_cmap_decoder(std::string(kOneByte) + "/NoSuchCMap usecmap").decode(" "), Cids{1});
}

TEST(CmapParsing, PredefinedBasesCyclesAndDepth) {
    // An embedded CMap on a predefined base: its own entries come first.
    CmapDecoder on_base = embedded_cmap_decoder("/UniJIS-UCS2-H usecmap 1 begincidchar <0041> 7 endcidchar");
    ASSERT_EQ(on_base.kind(), CmapDecoder::Kind::Parsed);
    CmapDecoder base = named_cmap_decoder("UniJIS-UCS2-H");
    EXPECT_EQ(on_base.decode(std::string("\x00\x41", 2)), Cids{7});
    EXPECT_EQ(on_base.decode(std::string("\x00\x42", 2)), base.decode(std::string("\x00\x42", 2)));
    // Base names met twice on the chain make the result none, own part included.
    Names following{"Loop"};
    EXPECT_FALSE(font_embedding::parse_cmap_with_bases(std::string(kOneByte) + "/Loop usecmap", following, 0));
    EXPECT_EQ(following, Names{"Loop"});
    // The text handed in is depth 0: a predefined base would be parsed at
    // depth 17 and counts as unknown, leaving the own part.
    Names empty;
    auto at_sixteen = font_embedding::parse_cmap_with_bases(std::string(kOneByte) + "/UniJIS-UCS2-H usecmap", empty, 16);
    ASSERT_TRUE(at_sixteen);
    EXPECT_EQ(at_sixteen, parse(kOneByte));
    EXPECT_FALSE(font_embedding::parse_cmap_with_bases(kOneByte, empty, 17));
    // Identity bases are built in at any depth.
    auto identity_only = font_embedding::parse_cmap_with_bases("/Identity-V usecmap", empty, 16);
    EXPECT_EQ(identity_only, font_embedding::identity_parsed_cmap());
}

TEST(CmapParsing, NamedDecoders) {
    EXPECT_EQ(named_cmap_decoder("Identity-V").kind(), CmapDecoder::Kind::Identity);
    EXPECT_EQ(named_cmap_decoder("Custom-H").kind(), CmapDecoder::Kind::Unusable);
    CmapDecoder vertical = named_cmap_decoder("UniJIS-UCS2-V");
    CmapDecoder horizontal = named_cmap_decoder("UniJIS-UCS2-H");
    ASSERT_EQ(vertical.kind(), CmapDecoder::Kind::Parsed);
    // "A" is the same glyph either way; the vertical CMap overrides some codes.
    std::string text("\x00\x41\x30\x01", 4);
    ASSERT_TRUE(horizontal.decode(text));
    EXPECT_EQ((*vertical.decode(text))[0], (*horizontal.decode(text))[0]);
    EXPECT_NE((*vertical.decode(text))[1], (*horizontal.decode(text))[1]);
}

// Every predefined text parses the same through the memo as directly, which
// holds because every usecmap chain of the table is acyclic and at most two
// links long.
TEST(CmapParsing, MemoByNameIsExactOverTheWholeTable) {
    CmapMemo memo;
    for (std::string_view name : predefined_cmaps::names()) {
        std::vector<std::string> chain{std::string(name)};
        for (auto base = cmap_usecmap_name(*predefined_cmaps::get(name)); base; ) {
            ASSERT_LE(chain.size(), 2u) << name;
            ASSERT_EQ(std::ranges::count(chain, *base), 0) << name;
            chain.push_back(*base);
            auto text = predefined_cmaps::get(*base);
            ASSERT_TRUE(text) << *base;
            base = cmap_usecmap_name(*text);
        }
        Names following;
        auto direct = font_embedding::parse_cmap_with_bases(*predefined_cmaps::get(name), following, 0);
        ASSERT_TRUE(direct) << name;
        const std::shared_ptr<const CmapDecoder> shared = font_embedding::predefined_cmap_decoder(name);
        ASSERT_TRUE(shared) << name;
        EXPECT_EQ(shared->merged(), direct) << name;
        EXPECT_EQ(memo.system_info(name), cmap_bytes_system_info(*predefined_cmaps::get(name))) << name;
    }
    // An embedded CMap's predefined base answers as the direct parse merged.
    std::string embedded = "/UniKS-UCS2-V usecmap 1 begincidchar <0041> 7 endcidchar";
    ASSERT_TRUE(embedded_cmap_decoder(embedded).merged());
    EXPECT_EQ(*embedded_cmap_decoder(embedded).merged(), *parse(embedded));
    EXPECT_EQ(memo.named_decoder("UniKS-UCS2-V"), memo.named_decoder("UniKS-UCS2-V"));
    EXPECT_EQ(memo.named_decoder("UniKS-UCS2-V"), font_embedding::predefined_cmap_decoder("UniKS-UCS2-V"));
}

pdf::Object cmap_stream(std::string data, std::string filter = "");

// The codes worth asking a CMap about: both ends of every code space and
// range of its merged copy and the codes just outside them, every single
// mapping, and a few codes of every length.
std::vector<std::string> probe_codes(const ParsedCmap& cmap) {
    std::set<CmapCode> codes;
    auto around = [&codes](std::uint8_t length, std::uint32_t low, std::uint32_t high) {
        const std::uint64_t top = length == 4 ? 0xFFFFFFFFull : (std::uint64_t{1} << (8 * length)) - 1;
        for (std::uint64_t value : {std::uint64_t{low} - 1, std::uint64_t{low}, std::uint64_t{high},
                                    std::uint64_t{high} + 1, (std::uint64_t{low} + high) / 2}) {
            if (value <= top) codes.emplace(length, static_cast<std::uint32_t>(value));
        }
    };
    for (const CmapCodeSpace& space : cmap.code_spaces) around(space.byte_length, space.low, space.high);
    for (const auto* ranges : {&cmap.cid_ranges, &cmap.notdef_ranges})
        for (const CmapCidRange& range : *ranges) around(range.byte_length, range.low, range.high);
    for (const auto* chars : {&cmap.cid_chars, &cmap.notdef_chars})
        for (const auto& [code, cid] : *chars) around(code.first, code.second, code.second);
    for (std::uint8_t length = 1; length <= 4; ++length)
        for (std::uint32_t value : {0u, 0x20u, 0x41u, 0x7Fu, 0x80u, 0xFFu, 0x4E00u, 0xD800DC00u, 0xFFFFFFFFu})
            around(length, value, value);
    std::vector<std::string> out;
    for (auto [length, value] : codes) {
        std::string bytes;
        for (int shift = 8 * (length - 1); shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(value >> shift));
        out.push_back(std::move(bytes));
    }
    return out;
}

// An embedded CMap that names a predefined CMap keeps its own entries and
// consults the process's shared decoder of the base behind them; every answer
// equals the merged copy's (the direct parse, base merged into the own
// entries): CIDs and codes of every probe code alone and of runs of them,
// the code spaces, the kind, and the merged copy itself.
TEST(CmapSharedBases, EveryAnswerEqualsTheMergedCopy) {
    constexpr std::string_view kHead =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (CNS1) /Supplement 0 >> def\n"
        "/CMapName /Own-H def /CMapType 1 def\n";
    constexpr std::string_view kTail = "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    const std::vector<std::string> cases = {
        // The base alone.
        "/UniCNS-UTF16-H usecmap\n",
        // Own ranges over the base's ranges and single mappings, own single
        // mappings over both, an own range the base's single mapping
        // still wins over (single mappings come first in the merged copy).
        "/UniCNS-UTF16-H usecmap\n"
        "2 begincidrange <0020> <007e> 60000 <00a0> <00af> 61000 endcidrange\n"
        "2 begincidchar <0041> 7 <00a5> 8 endcidchar\n",
        // Own notdef entries before the base's, which map <0000>-<001f>.
        "2 beginnotdefchar <0005> 40 <d7ff> 41 endnotdefchar\n"
        "1 beginnotdefrange <0010> <0030> 42 endnotdefrange\n/UniCNS-UTF16-H usecmap\n",
        // Code spaces added to the base's: one-byte and three-byte codes, and
        // an own code space that repeats one of the base's.
        "3 begincodespacerange <00> <7f> <a00000> <a0ffff> <0000> <d7ff> endcodespacerange\n"
        "1 begincidrange <20> <7e> 1 endcidrange\n1 begincidchar <a00041> 99 endcidchar\n"
        "/UniCNS-UTF16-H usecmap\n",
        // Own entries of a length the base has no code space for, and none.
        "1 begincidrange <00> <ff> 5 endcidrange /UniCNS-UTF16-H usecmap\n",
        "1 begincodespacerange <00> <7f> endcodespacerange /UniCNS-UTF16-H usecmap\n",
        // Chains: the base names another predefined CMap by usecmap.
        "/UniCNS-UTF16-V usecmap\n1 begincidchar <3001> 3 endcidchar\n",
        "/V usecmap\n",
        "/WMode 1 def /UniJIS-UCS2-HW-V usecmap\n1 begincidrange <0041> <0043> 9 endcidrange\n",
        // Only the first usecmap counts.
        "/UniKS-UCS2-H usecmap /UniCNS-UTF16-H usecmap\n",
        // A base the table does not know: the own entries alone, or nothing.
        std::string(kOneByte) + "/NoSuch-H usecmap\n",
        "/NoSuch-H usecmap\n",
    };
    for (const std::string& body : cases) {
        const std::string text = std::string(kHead) + body + std::string(kTail);
        const std::optional<ParsedCmap> merged = parse(text);
        const CmapDecoder copy = merged ? CmapDecoder::parsed(*merged) : CmapDecoder::unusable();
        const CmapDecoder layered = embedded_cmap_decoder(text);
        ASSERT_EQ(layered.kind(), copy.kind()) << body;
        EXPECT_EQ(layered.merged(), merged) << body;
        if (!merged) continue;
        const std::vector<std::string> probes = probe_codes(*merged);
        std::string run;
        for (const std::string& code : probes) {
            EXPECT_EQ(layered.decode(code), copy.decode(code)) << body;
            EXPECT_EQ(layered.codes(code), copy.codes(code)) << body;
            run += code;
            if (run.size() > 12) {
                EXPECT_EQ(layered.decode(run), copy.decode(run)) << body;
                EXPECT_EQ(layered.codes(run), copy.codes(run)) << body;
                run.clear();
            }
            for (std::size_t length = 1; length <= 4 && length <= code.size(); ++length) {
                std::uint32_t value = 0;
                for (std::size_t i = 0; i < length; ++i) value = (value << 8) | static_cast<unsigned char>(code[i]);
                const auto n = static_cast<std::uint8_t>(length);
                EXPECT_EQ(layered.in_code_space(n, value), copy.in_code_space(n, value)) << body;
            }
        }
        // The text scans the composite-font checks make are of the text
        // alone, whatever its base.
        EXPECT_EQ(cmap_maximal_cid(text), cmap_maximal_cid(body)) << body;
    }
}

// Every embedded CMap and every use by name of one predefined CMap consult
// one decoder of it, built once for the process, from any thread.
TEST(CmapSharedBases, OneDecoderPerPredefinedCmap) {
    const CmapDecoder first = embedded_cmap_decoder("/CMapName /A def /UniCNS-UTF16-H usecmap");
    const CmapDecoder second = embedded_cmap_decoder("/UniCNS-UTF16-H usecmap 1 begincidchar <0041> 7 endcidchar");
    const auto shared = font_embedding::predefined_cmap_decoder("UniCNS-UTF16-H");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(first.base(), shared.get());
    EXPECT_EQ(second.base(), shared.get());
    EXPECT_EQ(named_cmap_decoder("UniCNS-UTF16-H").base(), shared.get());
    EXPECT_EQ(shared->base(), nullptr);
    // The embedded CMaps keep only their own entries.
    ASSERT_NE(first.own_cmap(), nullptr);
    EXPECT_TRUE(first.own_cmap()->empty());
    EXPECT_EQ(second.own_cmap()->cid_chars.size(), 1u);
    EXPECT_EQ(font_embedding::predefined_cmap_decoder("NoSuch-H"), nullptr);

    // Two CMap streams read through a memo: two decoders, one base.
    pdf::Document document;
    document.add_object({1, 0}, cmap_stream("/CMapName /A def /UniGB-UTF16-H usecmap"));
    document.add_object({2, 0}, cmap_stream("/CMapName /B def /UniGB-UTF16-H usecmap"));
    CmapMemo memo;
    auto a = memo.decoder(document, pdf::Object::reference({1, 0}), 1 << 20, 10);
    auto b = memo.decoder(document, pdf::Object::reference({2, 0}), 1 << 20, 10);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(memo.embedded_read_count(), 2u);
    EXPECT_EQ((*a)->base(), font_embedding::predefined_cmap_decoder("UniGB-UTF16-H").get());
    EXPECT_EQ((*a)->base(), (*b)->base());
    EXPECT_EQ(memo.named_decoder("UniGB-UTF16-H").get(), (*a)->base());

    // Threads asking at once for bases none has built get one each.
    const std::vector<std::string_view> names = {"KSCms-UHC-HW-V", "GBKp-EUC-V", "HKscs-B5-V", "UniJIS-UTF16-V"};
    std::vector<std::vector<const CmapDecoder*>> seen(6);
    std::vector<std::thread> threads;
    for (auto& out : seen) {
        threads.emplace_back([&out, &names] {
            for (std::string_view name : names) out.push_back(font_embedding::predefined_cmap_decoder(name).get());
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const auto& out : seen) {
        ASSERT_EQ(out.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_NE(out[i], nullptr) << names[i];
            EXPECT_EQ(out[i], font_embedding::predefined_cmap_decoder(names[i]).get()) << names[i];
        }
    }
}

TEST(CmapByteScans, PredefinedTextsDeclareTheirCollections) {
    struct Case {
        std::string_view name;
        CidSystemInfo info;
        std::int64_t wmode;
        std::optional<std::string> base;
    };
    for (const auto& [name, info, wmode, base] : {
             Case{"Identity-H", {"Adobe", "Identity", 0}, 0, std::nullopt},
             Case{"Identity-V", {"Adobe", "Identity", 0}, 1, "Identity-H"},
             Case{"V", {"Adobe", "Japan1", 1}, 1, "H"},
             Case{"UniJIS-UCS2-HW-V", {"Adobe", "Japan1", 4}, 1, "UniJIS-UCS2-H"},
             Case{"GBK-EUC-H", {"Adobe", "GB1", 2}, 0, std::nullopt},
             Case{"UniKS-UTF16-V", {"Adobe", "Korea1", 1}, 1, "UniKS-UTF16-H"},
             Case{"ETenms-B5-V", {"Adobe", "CNS1", 0}, 1, "ETenms-B5-H"},
         }) {
        auto text = predefined_cmaps::get(name);
        ASSERT_TRUE(text) << name;
        EXPECT_EQ(cmap_bytes_system_info(*text), info) << name;
        EXPECT_EQ(cmap_content_wmode(*text), wmode) << name;
        EXPECT_EQ(cmap_usecmap_name(*text), base) << name;
    }
}

TEST(CmapByteScans, EdgeCases) {
    struct WModeCase {
        std::string_view text;
        std::optional<std::int64_t> wmode;
    };
    for (const auto& [text, wmode] : {WModeCase{"/WMode 1 def", 1}, WModeCase{"x /WMode", std::nullopt},
                                      WModeCase{"% /WMode 1 def", 1}, WModeCase{"/WMode -2 def", -2},
                                      WModeCase{"/WMode one def /WMode 1 def", std::nullopt},
                                      WModeCase{"%/WMode 1 def", std::nullopt}}) {
        EXPECT_EQ(cmap_content_wmode(text), wmode) << text;
    }
    struct CidCase {
        std::string_view text;
        std::optional<std::uint32_t> largest;
    };
    for (const auto& [text, largest] : {
             CidCase{"2 begincidchar <41> 70000 <42> 5 endcidchar", 70000},
             CidCase{"1 begincidrange <0000> <FFFF> 65000 endcidrange", 130535},
             CidCase{"1 begincidrange <20> <10> 77 endcidrange", 77},
             CidCase{"1 begincidrange <00> <FFFFFFFF> 4294967295 endcidrange", 4294967295u},
             CidCase{"1 begincidrange <00> x 9 endcidrange", std::nullopt},
             CidCase{"1 beginnotdefrange x y 12 endnotdefrange 1 beginnotdefchar z 3", 12},
             CidCase{"1 begincidchar junk 8 % 1 begincidchar <41> 99", 99},  // comments are not removed
             CidCase{"1 begincodespacerange <00> 500", std::nullopt},
         }) {
        EXPECT_EQ(cmap_maximal_cid(text), largest) << text;
    }
    EXPECT_EQ(cmap_usecmap_name("usecmap /X usecmap"), "X");
    EXPECT_EQ(cmap_usecmap_name("X usecmap % /Y usecmap"), std::nullopt);
    struct InfoCase {
        std::string_view text;
        std::optional<CidSystemInfo> info;
    };
    for (const auto& [text, info] : {
             InfoCase{"/Registry (Adobe) /Ordering (Japan1) /Supplement 6", CidSystemInfo{"Adobe", "Japan1", 6}},
             InfoCase{"/Supplement x /Supplement 2 /Registry () /Ordering (A)", CidSystemInfo{"", "A", 2}},
             InfoCase{"/Registry (Adobe) /Ordering (Japan1)", std::nullopt},
             InfoCase{"/Registry Adobe /Ordering (Japan1) /Supplement 1", std::nullopt},
             InfoCase{"/Registry (Ado be) /Ordering (J) /Supplement 1", std::nullopt},
         }) {
        EXPECT_EQ(cmap_bytes_system_info(text), info) << text;
    }
}

// The facts of a CMap's text read in one pass are those of the three scans:
// the usecmap name from the tokens with comments cut, the writing mode and
// the largest CID from the pieces with comments kept, sections that take the
// tokens after them as entries and drop an entry the text cuts short.
TEST(CmapByteScans, ContentFactsInOnePassAgreeWithEachScan) {
    struct Case {
        std::string_view text;
        std::optional<std::string> usecmap;
        std::optional<std::int64_t> wmode;
        std::optional<std::uint32_t> largest;
    };
    for (const auto& [text, usecmap, wmode, largest] : {
             Case{"/WMode 1 def\n/UniJIS-UCS2-H usecmap\n2 begincidrange <0000> <00FF> 0 <0100> <01FF> 300 "
                  "endcidrange",
                  "UniJIS-UCS2-H", 1, 555},
             Case{"%!PS\n% /WMode 1 def\n/X usecmap % /Y usecmap\n1 begincidchar <41> 9 endcidchar", "X", 1, 9},
             Case{"2 begincidrange <00> <01> 5 <02> <03>", std::nullopt, std::nullopt, 6},
             Case{"3 begincidchar <41> 1 <42> 2 1 begincidchar <43> 3", std::nullopt, std::nullopt, 2},
             Case{"1 begincidchar\r\n<41> 70000\r\nendcidchar /X\r\nusecmap /WMode", "X", std::nullopt, 70000},
             Case{"a%b/WMode 2 /Y%c usecmap\n/Z usecmap", "Z", std::nullopt, std::nullopt},
             Case{"", std::nullopt, std::nullopt, std::nullopt},
         }) {
        const font_embedding::CmapContentFacts facts = font_embedding::cmap_content_facts(text);
        EXPECT_EQ(facts.usecmap_name, usecmap) << text;
        EXPECT_EQ(facts.wmode, wmode) << text;
        EXPECT_EQ(facts.maximal_cid, largest) << text;
        EXPECT_EQ(cmap_usecmap_name(text), usecmap) << text;
        EXPECT_EQ(cmap_content_wmode(text), wmode) << text;
        EXPECT_EQ(cmap_maximal_cid(text), largest) << text;
    }
    // The decoder reads the sections the same way: the third entry of the
    // first section is "1 begincidchar", so <43> is mapped by no section.
    const CmapDecoder decoder = embedded_cmap_decoder(
        "1 begincodespacerange <00> <FF> endcodespacerange 3 begincidchar <41> 1 <42> 2 1 begincidchar <43> 3");
    EXPECT_EQ(decoder.decode("AB"), (Cids{1, 2}));
    EXPECT_EQ(decoder.decode("C"), std::nullopt);
    // An entry cut short by the end of the text is not taken.
    const CmapDecoder cut = embedded_cmap_decoder(
        "1 begincodespacerange <00> <FF> endcodespacerange 2 begincidrange <41> <42> 7 <43> <44>");
    EXPECT_EQ(cut.decode("AB"), (Cids{7, 8}));
    EXPECT_EQ(cut.decode("C"), std::nullopt);
}

pdf::Object cmap_stream(std::string data, std::string filter) {
    std::vector<pdf::Dictionary::Entry> entries{{"Type", pdf::Object::name("CMap")}};
    if (!filter.empty()) {
        entries.emplace_back("Filter", pdf::Object::name(filter));
    }
    return pdf::Object::stream(pdf::Stream{pdf::Dictionary(std::move(entries)), pdf::StreamData(std::move(data)), {}});
}

TEST(CmapResolution, EncodingValues) {
    pdf::Document document;
    document.add_object({1, 0}, cmap_stream(std::string(kOneByte)));
    // "1 begincidchar <41> 5 endcidchar" plus a one-byte code space, hex-encoded.
    std::string text = "1 begincodespacerange <00> <FF> endcodespacerange 1 begincidchar <41> 5 endcidchar";
    std::string hex;
    for (unsigned char c : text) {
        hex += "0123456789ABCDEF"[c >> 4];
        hex += "0123456789ABCDEF"[c & 15];
    }
    document.add_object({2, 0}, cmap_stream(hex + ">", "ASCIIHexDecode"));
    document.add_object({3, 0}, cmap_stream(std::string(kOneByte), "NoSuchFilter"));  // stored bytes used
    document.add_object({4, 0}, pdf::Object::name("Identity-H"));
    document.add_object({5, 0}, pdf::Object::integer(3));
    document.add_object({6, 0}, pdf::Object::reference({4, 0}));
    document.add_object({7, 0}, cmap_stream("/Identity-V usecmap"));
    struct Case {
        pdf::Object encoding;
        CmapDecoder::Kind kind;
        std::string bytes;
        std::optional<Cids> cids;
    };
    const std::vector<Case> cases = {
        {pdf::Object::reference({1, 0}), CmapDecoder::Kind::Parsed, " A", Cids{1, 34}},
        {pdf::Object::reference({2, 0}), CmapDecoder::Kind::Parsed, "A", Cids{5}},
        {pdf::Object::reference({3, 0}), CmapDecoder::Kind::Parsed, " ", Cids{1}},
        {pdf::Object::reference({6, 0}), CmapDecoder::Kind::Identity, "", Cids{0x0102}},
        {pdf::Object::reference({7, 0}), CmapDecoder::Kind::Identity, "", Cids{0x0102}},
        {pdf::Object::reference({5, 0}), CmapDecoder::Kind::Unusable, "", std::nullopt},
        {pdf::Object::reference({9, 0}), CmapDecoder::Kind::Unusable, "", std::nullopt},  // missing object
        {pdf::Object::name("UniGB-UCS2-H"), CmapDecoder::Kind::Parsed, "", Cids{}},
        {pdf::Object::name("Custom-H"), CmapDecoder::Kind::Unusable, "", std::nullopt},
        {pdf::Object::name("identity-h"), CmapDecoder::Kind::Unusable, "", std::nullopt},
        {pdf::Object::string("Identity-H"), CmapDecoder::Kind::Unusable, "", std::nullopt},
    };
    CmapMemo memo;
    for (const Case& c : cases) {
        auto direct = font_embedding::resolve_cmap_decoder(document, c.encoding, 1 << 20, 10);
        ASSERT_TRUE(direct);
        EXPECT_EQ(direct->kind(), c.kind);
        EXPECT_EQ(direct->decode(c.bytes), c.cids);
        auto shared = memo.decoder(document, c.encoding, 1 << 20, 10);
        ASSERT_TRUE(shared);
        EXPECT_EQ((*shared)->kind(), c.kind);
        EXPECT_EQ((*shared)->decode(c.bytes), c.cids);
        // The same reference or name gives the same decoder.
        if (c.encoding.as_reference() || c.encoding.as_name()) {
            EXPECT_EQ(*memo.decoder(document, c.encoding, 1 << 20, 10), *shared);
        }
    }
}

TEST(CmapResolution, LimitsAreErrors) {
    pdf::Document document;
    document.add_object({1, 0}, cmap_stream(std::string(kOneByte)));
    document.add_object({2, 0}, pdf::Object::reference({1, 0}));
    auto too_large = font_embedding::resolve_cmap_decoder(document, pdf::Object::reference({1, 0}), 10, 10);
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error(), PdfError::font_program_too_large(10));
    auto exact = font_embedding::resolve_cmap_decoder(document, pdf::Object::reference({1, 0}), kOneByte.size(), 10);
    ASSERT_TRUE(exact);
    auto too_deep = font_embedding::resolve_cmap_decoder(document, pdf::Object::reference({2, 0}), 1 << 20, 1);
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error().kind(), PdfError::Kind::ReferenceDepthExceeded);
    CmapMemo memo;
    EXPECT_FALSE(memo.decoder(document, pdf::Object::reference({2, 0}), 1 << 20, 1));
    EXPECT_TRUE(memo.decoder(document, pdf::Object::reference({2, 0}), 1 << 20, 2));
}

// What an embedded CMap's decoder keeps follows the entries its text holds:
// the span a range declares and a code mapped again cost nothing more, and a
// predefined base costs nothing. A text whose decoder would keep more than
// the allowance gives none, exactly past it.
TEST(CmapKeptFacts, EmbeddedDecodersCountTheirOwnEntries) {
    const auto kept = [](std::string_view text) {
        const auto build = font_embedding::build_embedded_cmap_decoder(text, UINT64_MAX);
        EXPECT_TRUE(build.decoder) << text;
        return build.kept_bytes;
    };
    const std::uint64_t bare = kept("/CMapName /A def");
    EXPECT_EQ(bare, sizeof(CmapDecoder));
    EXPECT_EQ(kept("/CMapName /A def /UniCNS-UTF16-H usecmap"), bare);
    EXPECT_EQ(kept("1 begincidrange <0000> <FFFF> 70000 endcidrange"), bare);  // not kept
    const std::uint64_t range = kept("1 begincidrange <0000> <0000> 1 endcidrange");
    const std::uint64_t single = kept("1 begincidchar <0000> 1 endcidchar");
    EXPECT_GT(range, bare);
    EXPECT_GT(single, bare);
    struct Case {
        std::string_view text;
        std::uint64_t same_as;
    };
    for (const auto& [text, same_as] : {
             Case{"1 begincidrange <0000> <FFFF> 0 endcidrange /UniCNS-UTF16-H usecmap", range},
             Case{"1 beginnotdefrange <00000000> <FFFFFFFF> 1 endnotdefrange", range},
             Case{"3 begincidchar <41> 1 <41> 2 <41> 3 endcidchar", single},
             Case{"1 beginnotdefchar <FFFFFFFF> 3 endnotdefchar /UniCNS-UTF16-H usecmap", single},
         }) {
        EXPECT_EQ(kept(text), same_as) << text;
    }
    EXPECT_GT(kept("2 begincidrange <0000> <0000> 1 <0002> <0002> 1 endcidrange"), range);
    EXPECT_GT(kept("2 begincidchar <41> 1 <0041> 2 endcidchar"), single);
    const std::string text = std::string(kOneByte) + "/UniCNS-UTF16-H usecmap 2 begincidchar <41> 1 <42> 2 endcidchar";
    const auto whole = font_embedding::build_embedded_cmap_decoder(text, UINT64_MAX);
    const auto exact = font_embedding::build_embedded_cmap_decoder(text, whole.kept_bytes);
    ASSERT_TRUE(exact.decoder);
    EXPECT_EQ(exact.kept_bytes, whole.kept_bytes);
    EXPECT_EQ(exact.decoder->decode("AB"), (Cids{1, 2}));
    const auto short_by_one = font_embedding::build_embedded_cmap_decoder(text, whole.kept_bytes - 1);
    EXPECT_FALSE(short_by_one.decoder);
    EXPECT_GT(short_by_one.kept_bytes, whole.kept_bytes - 1);
}

// Through an inspection's memo each CMap stream's decoder counts once against
// the bound of kept font facts, however many references reach it; the bound
// ends the load exactly when passed.
TEST(CmapKeptFacts, TheMemoCountsEachStreamOnceAgainstTheBound) {
    const std::string first = std::string(kOneByte) + "/UniGB-UTF16-H usecmap";
    const std::string second = "1 begincidchar <0041> 7 endcidchar /UniGB-UTF16-H usecmap";
    const std::uint64_t first_kept = font_embedding::build_embedded_cmap_decoder(first, UINT64_MAX).kept_bytes;
    const std::uint64_t second_kept = font_embedding::build_embedded_cmap_decoder(second, UINT64_MAX).kept_bytes;
    pdf::Document document;
    document.add_object({1, 0}, cmap_stream(first));
    document.add_object({2, 0}, cmap_stream(second));
    document.add_object({3, 0}, pdf::Object::reference({1, 0}));
    for (const std::uint64_t limit : {first_kept + second_kept, first_kept + second_kept - 1}) {
        WorkBudget charstrings;
        WorkBudget parts;
        WorkBudget kept{.limit = limit, .spent = 0};
        font_embedding::FontStreamMemo streams(1 << 20);
        streams.spend_from(charstrings, parts, kept);
        CmapMemo memo(&streams);
        ASSERT_TRUE(memo.decoder(document, pdf::Object::reference({1, 0}), 1 << 20, 10));
        ASSERT_TRUE(memo.decoder(document, pdf::Object::reference({3, 0}), 1 << 20, 10));
        EXPECT_EQ(kept.spent, first_kept);
        auto last = memo.decoder(document, pdf::Object::reference({2, 0}), 1 << 20, 10);
        if (limit == first_kept + second_kept) {
            ASSERT_TRUE(last);
            EXPECT_EQ((*last)->decode(std::string("\x00\x41", 2)), Cids{7});
            EXPECT_EQ(kept.spent, limit);
        } else {
            ASSERT_FALSE(last);
            EXPECT_EQ(last.error(), kept_font_facts_exceeded(limit));
        }
    }
}

TEST(CmapIntervalIndex, FirstCoveringInListOrder) {
    IntervalIndex index({{10, 20}, {0, 100}, {15, 30}, {200, 200}, {0xFFFFFFF0u, 0xFFFFFFFFu}});
    struct Case {
        std::uint32_t value;
        std::optional<std::size_t> owner;
    };
    for (auto [value, owner] : {Case{0, 1}, Case{10, 0}, Case{20, 0}, Case{21, 1}, Case{100, 1}, Case{101, std::nullopt},
                                Case{200, 3}, Case{201, std::nullopt}, Case{0xFFFFFFFFu, 4}}) {
        EXPECT_EQ(index.first_covering(value), owner) << value;
    }
    EXPECT_FALSE(IntervalIndex().first_covering(0));
}

// Lists that repeat their intervals many times over, in and out of order,
// are labelled as a plain first-match scan of the list does.
TEST(CmapIntervalIndex, RepeatedIntervalsAgreeWithAPlainScan) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> intervals;
    for (std::uint32_t round = 0; round < 60; ++round) {  // more than 4,096 intervals
        for (std::uint32_t k = 0; k < 100; ++k) intervals.emplace_back(k * 256, k * 256 + 255);
        intervals.emplace_back(round * 1000, round * 1000 + 5000);
        intervals.emplace_back(0xFFFFFFFFu, 0xFFFFFFFFu);
        intervals.emplace_back(1, 1);
    }
    const IntervalIndex index(intervals);
    for (std::uint32_t value : {0u, 1u, 255u, 256u, 25599u, 25600u, 25601u, 30000u, 58999u, 59000u, 64000u, 64001u,
                                0xFFFFFFFEu, 0xFFFFFFFFu}) {
        std::optional<std::size_t> first;
        for (std::size_t at = 0; at < intervals.size() && !first; ++at)
            if (intervals[at].first <= value && value <= intervals[at].second) first = at;
        EXPECT_EQ(index.first_covering(value), first) << value;
    }
}

}  // namespace
}  // namespace vornel
