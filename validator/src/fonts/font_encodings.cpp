/*
 * Turns a simple font's /Encoding into a table of 256 optional glyph names and turns one code into
 * Unicode text through that table. It starts from one of four compiled-in tables of predefined
 * encodings, chosen by name, then lays any /Differences names over it. A /Differences walk can be
 * kept in a DifferencesMemo under a separate slot for each GlyphNameCheck, so fonts that share one
 * array have it walked once per check. Text comes from a binary search of glyph_list(), which
 * therefore has to stay sorted by the names' bytes.
 */
#include "fonts/font_encodings.hpp"

#include <algorithm>
#include <cstddef>

namespace vornel {

namespace {

// A predefined encoding as 256 glyph names, the empty text marking a code the
// encoding leaves unassigned (no glyph name is empty).
using GlyphTable = std::array<std::string_view, 256>;

// The tables of ISO 32000-1, Annex D, with the entries its footnotes add:
// MacRomanEncoding 202 is "space" besides 32; WinAnsiEncoding 160 is "space",
// 173 "hyphen", and the unassigned codes 127, 129, 141, 143, 144 and 157 are
// "bullet" like 149.

// StandardEncoding.
constexpr GlyphTable kStandardEncoding = {{
    /*   0 */ "", "", "", "",
    /*   4 */ "", "", "", "",
    /*   8 */ "", "", "", "",
    /*  12 */ "", "", "", "",
    /*  16 */ "", "", "", "",
    /*  20 */ "", "", "", "",
    /*  24 */ "", "", "", "",
    /*  28 */ "", "", "", "",
    /*  32 */ "space", "exclam", "quotedbl", "numbersign",
    /*  36 */ "dollar", "percent", "ampersand", "quoteright",
    /*  40 */ "parenleft", "parenright", "asterisk", "plus",
    /*  44 */ "comma", "hyphen", "period", "slash",
    /*  48 */ "zero", "one", "two", "three",
    /*  52 */ "four", "five", "six", "seven",
    /*  56 */ "eight", "nine", "colon", "semicolon",
    /*  60 */ "less", "equal", "greater", "question",
    /*  64 */ "at", "A", "B", "C",
    /*  68 */ "D", "E", "F", "G",
    /*  72 */ "H", "I", "J", "K",
    /*  76 */ "L", "M", "N", "O",
    /*  80 */ "P", "Q", "R", "S",
    /*  84 */ "T", "U", "V", "W",
    /*  88 */ "X", "Y", "Z", "bracketleft",
    /*  92 */ "backslash", "bracketright", "asciicircum", "underscore",
    /*  96 */ "quoteleft", "a", "b", "c",
    /* 100 */ "d", "e", "f", "g",
    /* 104 */ "h", "i", "j", "k",
    /* 108 */ "l", "m", "n", "o",
    /* 112 */ "p", "q", "r", "s",
    /* 116 */ "t", "u", "v", "w",
    /* 120 */ "x", "y", "z", "braceleft",
    /* 124 */ "bar", "braceright", "asciitilde", "",
    /* 128 */ "", "", "", "",
    /* 132 */ "", "", "", "",
    /* 136 */ "", "", "", "",
    /* 140 */ "", "", "", "",
    /* 144 */ "", "", "", "",
    /* 148 */ "", "", "", "",
    /* 152 */ "", "", "", "",
    /* 156 */ "", "", "", "",
    /* 160 */ "", "exclamdown", "cent", "sterling",
    /* 164 */ "fraction", "yen", "florin", "section",
    /* 168 */ "currency", "quotesingle", "quotedblleft", "guillemotleft",
    /* 172 */ "guilsinglleft", "guilsinglright", "fi", "fl",
    /* 176 */ "", "endash", "dagger", "daggerdbl",
    /* 180 */ "periodcentered", "", "paragraph", "bullet",
    /* 184 */ "quotesinglbase", "quotedblbase", "quotedblright", "guillemotright",
    /* 188 */ "ellipsis", "perthousand", "", "questiondown",
    /* 192 */ "", "grave", "acute", "circumflex",
    /* 196 */ "tilde", "macron", "breve", "dotaccent",
    /* 200 */ "dieresis", "", "ring", "cedilla",
    /* 204 */ "", "hungarumlaut", "ogonek", "caron",
    /* 208 */ "emdash", "", "", "",
    /* 212 */ "", "", "", "",
    /* 216 */ "", "", "", "",
    /* 220 */ "", "", "", "",
    /* 224 */ "", "AE", "", "ordfeminine",
    /* 228 */ "", "", "", "",
    /* 232 */ "Lslash", "Oslash", "OE", "ordmasculine",
    /* 236 */ "", "", "", "",
    /* 240 */ "", "ae", "", "",
    /* 244 */ "", "dotlessi", "", "",
    /* 248 */ "lslash", "oslash", "oe", "germandbls",
    /* 252 */ "", "", "", "",
}};

// MacRomanEncoding.
constexpr GlyphTable kMacRomanEncoding = {{
    /*   0 */ "", "", "", "",
    /*   4 */ "", "", "", "",
    /*   8 */ "", "", "", "",
    /*  12 */ "", "", "", "",
    /*  16 */ "", "", "", "",
    /*  20 */ "", "", "", "",
    /*  24 */ "", "", "", "",
    /*  28 */ "", "", "", "",
    /*  32 */ "space", "exclam", "quotedbl", "numbersign",
    /*  36 */ "dollar", "percent", "ampersand", "quotesingle",
    /*  40 */ "parenleft", "parenright", "asterisk", "plus",
    /*  44 */ "comma", "hyphen", "period", "slash",
    /*  48 */ "zero", "one", "two", "three",
    /*  52 */ "four", "five", "six", "seven",
    /*  56 */ "eight", "nine", "colon", "semicolon",
    /*  60 */ "less", "equal", "greater", "question",
    /*  64 */ "at", "A", "B", "C",
    /*  68 */ "D", "E", "F", "G",
    /*  72 */ "H", "I", "J", "K",
    /*  76 */ "L", "M", "N", "O",
    /*  80 */ "P", "Q", "R", "S",
    /*  84 */ "T", "U", "V", "W",
    /*  88 */ "X", "Y", "Z", "bracketleft",
    /*  92 */ "backslash", "bracketright", "asciicircum", "underscore",
    /*  96 */ "grave", "a", "b", "c",
    /* 100 */ "d", "e", "f", "g",
    /* 104 */ "h", "i", "j", "k",
    /* 108 */ "l", "m", "n", "o",
    /* 112 */ "p", "q", "r", "s",
    /* 116 */ "t", "u", "v", "w",
    /* 120 */ "x", "y", "z", "braceleft",
    /* 124 */ "bar", "braceright", "asciitilde", "",
    /* 128 */ "Adieresis", "Aring", "Ccedilla", "Eacute",
    /* 132 */ "Ntilde", "Odieresis", "Udieresis", "aacute",
    /* 136 */ "agrave", "acircumflex", "adieresis", "atilde",
    /* 140 */ "aring", "ccedilla", "eacute", "egrave",
    /* 144 */ "ecircumflex", "edieresis", "iacute", "igrave",
    /* 148 */ "icircumflex", "idieresis", "ntilde", "oacute",
    /* 152 */ "ograve", "ocircumflex", "odieresis", "otilde",
    /* 156 */ "uacute", "ugrave", "ucircumflex", "udieresis",
    /* 160 */ "dagger", "degree", "cent", "sterling",
    /* 164 */ "section", "bullet", "paragraph", "germandbls",
    /* 168 */ "registered", "copyright", "trademark", "acute",
    /* 172 */ "dieresis", "", "AE", "Oslash",
    /* 176 */ "", "plusminus", "", "",
    /* 180 */ "yen", "mu", "", "",
    /* 184 */ "", "", "", "ordfeminine",
    /* 188 */ "ordmasculine", "", "ae", "oslash",
    /* 192 */ "questiondown", "exclamdown", "logicalnot", "",
    /* 196 */ "florin", "", "", "guillemotleft",
    /* 200 */ "guillemotright", "ellipsis", "space", "Agrave",
    /* 204 */ "Atilde", "Otilde", "OE", "oe",
    /* 208 */ "endash", "emdash", "quotedblleft", "quotedblright",
    /* 212 */ "quoteleft", "quoteright", "divide", "",
    /* 216 */ "ydieresis", "Ydieresis", "fraction", "currency",
    /* 220 */ "guilsinglleft", "guilsinglright", "fi", "fl",
    /* 224 */ "daggerdbl", "periodcentered", "quotesinglbase", "quotedblbase",
    /* 228 */ "perthousand", "Acircumflex", "Ecircumflex", "Aacute",
    /* 232 */ "Edieresis", "Egrave", "Iacute", "Icircumflex",
    /* 236 */ "Idieresis", "Igrave", "Oacute", "Ocircumflex",
    /* 240 */ "", "Ograve", "Uacute", "Ucircumflex",
    /* 244 */ "Ugrave", "dotlessi", "circumflex", "tilde",
    /* 248 */ "macron", "breve", "dotaccent", "ring",
    /* 252 */ "cedilla", "hungarumlaut", "ogonek", "caron",
}};

// MacExpertEncoding.
constexpr GlyphTable kMacExpertEncoding = {{
    /*   0 */ "", "", "", "",
    /*   4 */ "", "", "", "",
    /*   8 */ "", "", "", "",
    /*  12 */ "", "", "", "",
    /*  16 */ "", "", "", "",
    /*  20 */ "", "", "", "",
    /*  24 */ "", "", "", "",
    /*  28 */ "", "", "", "",
    /*  32 */ "space", "exclamsmall", "Hungarumlautsmall", "centoldstyle",
    /*  36 */ "dollaroldstyle", "dollarsuperior", "ampersandsmall", "Acutesmall",
    /*  40 */ "parenleftsuperior", "parenrightsuperior", "twodotenleader", "onedotenleader",
    /*  44 */ "comma", "hyphen", "period", "fraction",
    /*  48 */ "zerooldstyle", "oneoldstyle", "twooldstyle", "threeoldstyle",
    /*  52 */ "fouroldstyle", "fiveoldstyle", "sixoldstyle", "sevenoldstyle",
    /*  56 */ "eightoldstyle", "nineoldstyle", "colon", "semicolon",
    /*  60 */ "", "threequartersemdash", "", "questionsmall",
    /*  64 */ "", "", "", "",
    /*  68 */ "Ethsmall", "", "", "onequarter",
    /*  72 */ "onehalf", "threequarters", "oneeighth", "threeeighths",
    /*  76 */ "fiveeighths", "seveneighths", "onethird", "twothirds",
    /*  80 */ "", "", "", "",
    /*  84 */ "", "", "ff", "fi",
    /*  88 */ "fl", "ffi", "ffl", "parenleftinferior",
    /*  92 */ "", "parenrightinferior", "Circumflexsmall", "hypheninferior",
    /*  96 */ "Gravesmall", "Asmall", "Bsmall", "Csmall",
    /* 100 */ "Dsmall", "Esmall", "Fsmall", "Gsmall",
    /* 104 */ "Hsmall", "Ismall", "Jsmall", "Ksmall",
    /* 108 */ "Lsmall", "Msmall", "Nsmall", "Osmall",
    /* 112 */ "Psmall", "Qsmall", "Rsmall", "Ssmall",
    /* 116 */ "Tsmall", "Usmall", "Vsmall", "Wsmall",
    /* 120 */ "Xsmall", "Ysmall", "Zsmall", "colonmonetary",
    /* 124 */ "onefitted", "rupiah", "Tildesmall", "",
    /* 128 */ "", "asuperior", "centsuperior", "",
    /* 132 */ "", "", "", "Aacutesmall",
    /* 136 */ "Agravesmall", "Acircumflexsmall", "Adieresissmall", "Atildesmall",
    /* 140 */ "Aringsmall", "Ccedillasmall", "Eacutesmall", "Egravesmall",
    /* 144 */ "Ecircumflexsmall", "Edieresissmall", "Iacutesmall", "Igravesmall",
    /* 148 */ "Icircumflexsmall", "Idieresissmall", "Ntildesmall", "Oacutesmall",
    /* 152 */ "Ogravesmall", "Ocircumflexsmall", "Odieresissmall", "Otildesmall",
    /* 156 */ "Uacutesmall", "Ugravesmall", "Ucircumflexsmall", "Udieresissmall",
    /* 160 */ "", "eightsuperior", "fourinferior", "threeinferior",
    /* 164 */ "sixinferior", "eightinferior", "seveninferior", "Scaronsmall",
    /* 168 */ "", "centinferior", "twoinferior", "",
    /* 172 */ "Dieresissmall", "", "Caronsmall", "osuperior",
    /* 176 */ "fiveinferior", "", "commainferior", "periodinferior",
    /* 180 */ "Yacutesmall", "", "dollarinferior", "",
    /* 184 */ "", "Thornsmall", "", "nineinferior",
    /* 188 */ "zeroinferior", "Zcaronsmall", "AEsmall", "Oslashsmall",
    /* 192 */ "questiondownsmall", "oneinferior", "Lslashsmall", "",
    /* 196 */ "", "", "", "",
    /* 200 */ "", "Cedillasmall", "", "",
    /* 204 */ "", "", "", "OEsmall",
    /* 208 */ "figuredash", "hyphensuperior", "", "",
    /* 212 */ "", "", "exclamdownsmall", "",
    /* 216 */ "Ydieresissmall", "", "onesuperior", "twosuperior",
    /* 220 */ "threesuperior", "foursuperior", "fivesuperior", "sixsuperior",
    /* 224 */ "sevensuperior", "ninesuperior", "zerosuperior", "",
    /* 228 */ "esuperior", "rsuperior", "tsuperior", "",
    /* 232 */ "", "isuperior", "ssuperior", "dsuperior",
    /* 236 */ "", "", "", "",
    /* 240 */ "", "lsuperior", "Ogoneksmall", "Brevesmall",
    /* 244 */ "Macronsmall", "bsuperior", "nsuperior", "msuperior",
    /* 248 */ "commasuperior", "periodsuperior", "Dotaccentsmall", "Ringsmall",
    /* 252 */ "", "", "", "",
}};

// WinAnsiEncoding.
constexpr GlyphTable kWinAnsiEncoding = {{
    /*   0 */ "", "", "", "",
    /*   4 */ "", "", "", "",
    /*   8 */ "", "", "", "",
    /*  12 */ "", "", "", "",
    /*  16 */ "", "", "", "",
    /*  20 */ "", "", "", "",
    /*  24 */ "", "", "", "",
    /*  28 */ "", "", "", "",
    /*  32 */ "space", "exclam", "quotedbl", "numbersign",
    /*  36 */ "dollar", "percent", "ampersand", "quotesingle",
    /*  40 */ "parenleft", "parenright", "asterisk", "plus",
    /*  44 */ "comma", "hyphen", "period", "slash",
    /*  48 */ "zero", "one", "two", "three",
    /*  52 */ "four", "five", "six", "seven",
    /*  56 */ "eight", "nine", "colon", "semicolon",
    /*  60 */ "less", "equal", "greater", "question",
    /*  64 */ "at", "A", "B", "C",
    /*  68 */ "D", "E", "F", "G",
    /*  72 */ "H", "I", "J", "K",
    /*  76 */ "L", "M", "N", "O",
    /*  80 */ "P", "Q", "R", "S",
    /*  84 */ "T", "U", "V", "W",
    /*  88 */ "X", "Y", "Z", "bracketleft",
    /*  92 */ "backslash", "bracketright", "asciicircum", "underscore",
    /*  96 */ "grave", "a", "b", "c",
    /* 100 */ "d", "e", "f", "g",
    /* 104 */ "h", "i", "j", "k",
    /* 108 */ "l", "m", "n", "o",
    /* 112 */ "p", "q", "r", "s",
    /* 116 */ "t", "u", "v", "w",
    /* 120 */ "x", "y", "z", "braceleft",
    /* 124 */ "bar", "braceright", "asciitilde", "bullet",
    /* 128 */ "Euro", "bullet", "quotesinglbase", "florin",
    /* 132 */ "quotedblbase", "ellipsis", "dagger", "daggerdbl",
    /* 136 */ "circumflex", "perthousand", "Scaron", "guilsinglleft",
    /* 140 */ "OE", "bullet", "Zcaron", "bullet",
    /* 144 */ "bullet", "quoteleft", "quoteright", "quotedblleft",
    /* 148 */ "quotedblright", "bullet", "endash", "emdash",
    /* 152 */ "tilde", "trademark", "scaron", "guilsinglright",
    /* 156 */ "oe", "bullet", "zcaron", "Ydieresis",
    /* 160 */ "space", "exclamdown", "cent", "sterling",
    /* 164 */ "currency", "yen", "brokenbar", "section",
    /* 168 */ "dieresis", "copyright", "ordfeminine", "guillemotleft",
    /* 172 */ "logicalnot", "hyphen", "registered", "macron",
    /* 176 */ "degree", "plusminus", "twosuperior", "threesuperior",
    /* 180 */ "acute", "mu", "paragraph", "periodcentered",
    /* 184 */ "cedilla", "onesuperior", "ordmasculine", "guillemotright",
    /* 188 */ "onequarter", "onehalf", "threequarters", "questiondown",
    /* 192 */ "Agrave", "Aacute", "Acircumflex", "Atilde",
    /* 196 */ "Adieresis", "Aring", "AE", "Ccedilla",
    /* 200 */ "Egrave", "Eacute", "Ecircumflex", "Edieresis",
    /* 204 */ "Igrave", "Iacute", "Icircumflex", "Idieresis",
    /* 208 */ "Eth", "Ntilde", "Ograve", "Oacute",
    /* 212 */ "Ocircumflex", "Otilde", "Odieresis", "multiply",
    /* 216 */ "Oslash", "Ugrave", "Uacute", "Ucircumflex",
    /* 220 */ "Udieresis", "Yacute", "Thorn", "germandbls",
    /* 224 */ "agrave", "aacute", "acircumflex", "atilde",
    /* 228 */ "adieresis", "aring", "ae", "ccedilla",
    /* 232 */ "egrave", "eacute", "ecircumflex", "edieresis",
    /* 236 */ "igrave", "iacute", "icircumflex", "idieresis",
    /* 240 */ "eth", "ntilde", "ograve", "oacute",
    /* 244 */ "ocircumflex", "otilde", "odieresis", "divide",
    /* 248 */ "oslash", "ugrave", "uacute", "ucircumflex",
    /* 252 */ "udieresis", "yacute", "thorn", "ydieresis",
}};

// Gives a reference to one of the static tables, so callers can keep the returned names for the
// life of the program.
constexpr const GlyphTable& table_of(PredefinedEncoding encoding) {
    switch (encoding.id()) {
        case PredefinedEncoding::Standard: return kStandardEncoding;
        case PredefinedEncoding::MacRoman: return kMacRomanEncoding;
        case PredefinedEncoding::MacExpert: return kMacExpertEncoding;
        case PredefinedEncoding::WinAnsi: return kWinAnsiEncoding;
    }
    // Reached only for an id outside the four enumerators, which is then read as StandardEncoding.
    return kStandardEncoding;
}

// The table a font's encoding name selects for the object parser's reading:
// the three names a font may give, and /StandardEncoding; any other name
// reads as StandardEncoding.
PredefinedEncoding parser_base_encoding(std::optional<std::string_view> name) {
    // No name at all, for example no /Encoding or no /BaseEncoding, selects StandardEncoding.
    if (!name) return PredefinedEncoding::Standard;
    // from_pdf_name gives none for /StandardEncoding and for any unknown name, and value_or turns
    // both into Standard. So "WinAnsiEncoding" gives WinAnsi, while "Identity-H" or
    // "StandardEncoding" gives Standard.
    return PredefinedEncoding::from_pdf_name(*name).value_or(PredefinedEncoding::Standard);
}

}  // namespace

// Compares whole byte strings with case kept, so "winansiencoding" or "WinAnsiEncoding " with a
// trailing space gives none.
std::optional<PredefinedEncoding> PredefinedEncoding::from_pdf_name(std::string_view name) {
    if (name == "MacRomanEncoding") return PredefinedEncoding::MacRoman;
    if (name == "MacExpertEncoding") return PredefinedEncoding::MacExpert;
    if (name == "WinAnsiEncoding") return PredefinedEncoding::WinAnsi;
    return std::nullopt;
}

namespace font_encodings {

// A uint8_t code always indexes inside the 256 entries. For example, WinAnsi code 128 gives
// "Euro", while StandardEncoding code 128 is an empty entry and gives nothing.
std::optional<std::string_view> glyph_name(PredefinedEncoding encoding, std::uint8_t code) {
    std::string_view name = table_of(encoding)[code];
    // The empty text is the tables' marker for an unassigned code, never a real glyph name.
    if (name.empty()) return std::nullopt;
    return name;
}

// Finds a name's text by binary search, which is correct only while glyph_list() is sorted by byte
// order, the same order that operator< on string_view uses.
std::optional<std::string_view> glyph_name_text(std::string_view name) {
    const std::span<const GlyphListEntry> list = glyph_list();
    // lower_bound stops at the first entry whose name is not less than the key: the exact entry if
    // the name is listed, otherwise the next larger name or the end.
    auto found = std::lower_bound(list.begin(), list.end(), name,
                                  [](const GlyphListEntry& entry, std::string_view key) { return entry.name < key; });
    // The equality test rejects the neighbouring entry that lower_bound lands on when the name is
    // not in the list.
    if (found == list.end() || found->name != name) return std::nullopt;
    return found->text;
}

namespace {

// The names a /Differences array gives the codes 0 to 255 under `check`, or
// none when it makes the encoding unreadable: an integer outside 0..255, an
// element that is neither an integer nor a name, and under Strict a name
// outside the Adobe Glyph List.
Expected<std::optional<DifferencesFacts::Names>, PdfError> differences_names(const pdf::Document& document,
                                                                             const pdf::Array& differences,
                                                                             std::uint64_t max_reference_depth,
                                                                             GlyphNameCheck check) {
    using Result = std::optional<DifferencesFacts::Names>;
    // Indexed by code. A later name for the same code overwrites an earlier one, so [65 /a 65 /b]
    // leaves code 65 named "b".
    std::array<std::optional<std::string_view>, 256> names{};
    // The visitor's return value only says whether to go on, so this flag tells a refused array
    // apart from a walk that simply reached its end.
    bool refused = false;
    // The code the next name is given; none before the first integer. It
    // never overflows: it grows by one per element of a finite array.
    std::optional<std::uint64_t> code;
    // Each element arrives already resolved, and repeated references inside this array are
    // resolved only once.
    auto walked = for_each_differences_element(
        document, differences, max_reference_depth, [&](const pdf::Object* element) {
            // An element that resolves to nothing arrives as null, skips both branches and is
            // refused at the end of the lambda.
            if (element != nullptr) {
                if (auto value = element->as_integer()) {
                    // The range check comes before the unsigned cast, so a negative integer cannot
                    // wrap into a valid code.
                    if (*value < 0 || *value > 255) {
                        refused = true;
                        return false;
                    }
                    // Each integer restarts the numbering. In [10 /a /b 40 /c], "a" goes to 10,
                    // "b" to 11 and "c" to 40.
                    code = static_cast<std::uint64_t>(*value);
                    return true;
                }
                if (auto name = element->as_name()) {
                    // Under Strict, a single name outside the Adobe Glyph List makes the whole
                    // encoding unreadable, not just that one code.
                    if (check == GlyphNameCheck::Strict && !is_glyph_list_name(*name)) {
                        refused = true;
                        return false;
                    }
                    // A name that comes before any integer has no code, so it is skipped and the
                    // walk goes on.
                    if (code) {
                        // The code can run past 255 at the end of a run. In [254 /a /b /c], "a"
                        // and "b" name 254 and 255, and "c" lands on 256 and is dropped.
                        if (*code < 256) names[*code] = std::string_view(*name);
                        ++*code;
                    }
                    return true;
                }
            }
            refused = true;
            return false;
        });
    // A failed resolution can only come before any refusal, because a refusal stops the walk and
    // no further references are resolved.
    if (!walked) return unexpected(std::move(walked).error());
    // An empty inner optional is a successful read meaning unreadable; it is distinct from the
    // PdfError case above.
    if (refused) return Result{};
    DifferencesFacts::Names named;
    // Going through the codes in ascending order gives the code-ordered Names that
    // DifferencesFacts promises, with only the codes that received a name.
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (names[index]) named.emplace_back(static_cast<std::uint8_t>(index), *names[index]);
    }
    return Result{std::move(named)};
}

}  // namespace

Expected<std::optional<FontEncoding>, PdfError> read_font_encoding(const pdf::Document& document,
                                                                   const pdf::Dictionary& font,
                                                                   std::uint64_t max_reference_depth,
                                                                   GlyphNameCheck check) {
    // Passing no memo means every call walks the /Differences array again.
    return read_font_encoding(document, font, max_reference_depth, check, nullptr);
}

Expected<std::optional<FontEncoding>, PdfError> read_font_encoding(const pdf::Document& document,
                                                                   const pdf::Dictionary& font,
                                                                   std::uint64_t max_reference_depth,
                                                                   GlyphNameCheck check, DifferencesMemo* memo) {
    using Result = std::optional<FontEncoding>;
    // The font's /Type is resolved through references, and a reference chain that is too deep
    // fails the whole read.
    auto type = object_resolution::resolved_name(document, font, "Type", max_reference_depth);
    if (!type) return unexpected(std::move(type).error());
    // The result is compared with an optional that holds "Font", so any other result from
    // resolved_name gives none.
    if (*type != std::optional<std::string_view>("Font")) return Result{};

    // Stays null when /Encoding is missing or resolves to nothing. Both cases fall back to
    // StandardEncoding below.
    const pdf::Object* encoding_value = nullptr;
    if (const pdf::Object* entry = font.find("Encoding")) {
        auto resolved = object_resolution::resolve_optional(document, *entry, max_reference_depth);
        if (!resolved) return unexpected(std::move(resolved).error());
        encoding_value = *resolved;
    }

    // Every glyph name starts empty and from_differences starts false, until fill_base and the
    // /Differences overlay set them.
    FontEncoding encoding;
    // Overwrites all 256 slots, so the base table fully replaces the default empty names before
    // any /Differences are applied.
    auto fill_base = [&](PredefinedEncoding base) {
        for (std::size_t code = 0; code < 256; ++code) {
            encoding.glyph_names[code] = glyph_name(base, static_cast<std::uint8_t>(code));
        }
    };

    // Any /Encoding that is not a dictionary takes the name path. A name picks its table, and
    // anything else, such as an integer, falls back to StandardEncoding.
    const pdf::Dictionary* dictionary = encoding_value ? encoding_value->as_dictionary() : nullptr;
    if (dictionary == nullptr) {
        auto name = encoding_value ? encoding_value->as_name() : std::nullopt;
        fill_base(parser_base_encoding(name ? std::optional<std::string_view>(*name) : std::nullopt));
        return Result{std::move(encoding)};
    }

    // An encoding dictionary: its /Type, when given (and not null), must be
    // the name Encoding.
    if (const pdf::Object* type_entry = dictionary->find("Type")) {
        auto resolved = object_resolution::resolve_optional(document, *type_entry, max_reference_depth);
        if (!resolved) return unexpected(std::move(resolved).error());
        // A /Type that is null or resolves to nothing counts as absent, so the dictionary is still
        // accepted.
        if (*resolved != nullptr && !(*resolved)->is_null()) {
            auto name = (*resolved)->as_name();
            // A non-name /Type, or any name other than Encoding, makes the encoding unreadable.
            if (!name || *name != "Encoding") return Result{};
        }
    }
    // Unlike /Type, an odd /BaseEncoding is never refused; parser_base_encoding reads whatever
    // comes back and falls back to StandardEncoding.
    auto base = object_resolution::resolved_name(document, *dictionary, "BaseEncoding", max_reference_depth);
    if (!base) return unexpected(std::move(base).error());
    fill_base(parser_base_encoding(*base));

    const pdf::Object* differences_entry = dictionary->find("Differences");
    // Without /Differences the base table is the result, and from_differences stays false.
    if (differences_entry == nullptr) return Result{std::move(encoding)};
    auto differences_value = object_resolution::resolve_optional(document, *differences_entry, max_reference_depth);
    if (!differences_value) return unexpected(std::move(differences_value).error());
    const pdf::Array* differences = *differences_value ? (*differences_value)->as_array() : nullptr;
    // A /Differences entry that is not an array is ignored in the same way: the base table is kept
    // and the encoding is not marked.
    if (differences == nullptr) return Result{std::move(encoding)};

    // Set before the walk, so an empty array still marks the encoding, as FontEncoding documents.
    encoding.from_differences = true;
    std::optional<DifferencesFacts::Names> walked;
    // Slot 0 holds Lenient results and slot 1 holds Strict ones. A Lenient read never reuses a
    // Strict refusal, and a Strict read never reuses Lenient names.
    const auto slot = static_cast<std::size_t>(check == GlyphNameCheck::Strict);
    // facts() creates the memo entry for this array on first use. The pointer refers to the
    // element inside that entry.
    std::optional<std::optional<DifferencesFacts::Names>>* kept =
        memo != nullptr ? &memo->facts(*differences).table[slot] : nullptr;
    // The outer optional being set means the array was walked before. Its inner value may itself
    // be none, so a refusal is reused too.
    if (kept != nullptr && kept->has_value()) {
        walked = **kept;
    } else {
        auto named = differences_names(document, *differences, max_reference_depth, check);
        if (!named) return unexpected(std::move(named).error());
        // Only successful walks are kept and counted. After a reference-depth error nothing is
        // stored, so a later call walks the array again.
        if (kept != nullptr) {
            *kept = *named;
            memo->count_walk();
        }
        walked = std::move(*named);
    }
    // A refused /Differences array makes the whole encoding none, even though the base table was
    // already filled.
    if (!walked) return Result{};
    // Only the named codes change. With a WinAnsi base and [65 /Alpha], code 65 becomes "Alpha"
    // while 66 keeps "B".
    for (const auto& [code, name] : *walked) encoding.glyph_names[code] = name;
    return Result{std::move(encoding)};
}

// Works in two steps, each of which can give nothing: the code's glyph name in the read table,
// then that name's text in the Adobe Glyph List.
std::optional<std::string_view> code_text(const FontEncoding& encoding, std::uint8_t code) {
    const std::optional<std::string_view>& name = encoding.glyph_names[code];
    if (!name) return std::nullopt;
    // The text returned is the list's UTF-8, which can hold more than one character for a single
    // code.
    return glyph_name_text(*name);
}

}  // namespace font_encodings

}  // namespace vornel
