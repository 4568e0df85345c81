/*
 * Decides whether a parsed XMP property fits a value type given by name, and whether a type name
 * is known. A name is normalised by xmp_type_key (full lower-casing, choice wording removed, bare
 * array words completed). ValueTypeMatcher::resolve then maps it to an array form, "any", a
 * declared extension type, one of the built-in structured types, a simple grammar, or nothing;
 * each result is kept in memo_ for the matcher's lifetime. run checks a stack of (property,
 * resolved type) pairs, pushing array items and structure fields as it meets them and stopping at
 * the first mismatch. KnownTypeKeys separately tests a key, after dropping leading array words,
 * against a layered set held as reversed-key tries.
 */
#include "metadata/value_types.hpp"

#include <utf8proc.h>

#include <array>
#include <utility>

#include "metadata/dates.hpp"
#include "metadata/namespaces.hpp"
#include "metadata/predefined_schemas.hpp"
#include "metadata/property_view.hpp"
#include "metadata/schema_namespaces.hpp"
#include "platform/unicode/utf8.hpp"
#include "platform/xpath/expression.hpp"

namespace vornel::metadata {

namespace {

// ---------------------------------------------------------------------------
// The built-in structured types of the XMP Specification.

constexpr StructureField kVersion[] = {
    {"comments", "text"}, {"modifyDate", "date"}, {"event", "resourceevent"}, {"version", "text"},
    {"modifier", "propername"},
};
// Field names are compared case-sensitively with local names. Each type string is itself a type
// name that resolve normalises, so "seq text" becomes a Seq array of text items and "any" accepts
// whatever value the field holds.
constexpr StructureField kResampleStretch[] = {{"quality", "text"}};
constexpr StructureField kMedia[] = {
    {"path", "uri"},         {"track", "text"},        {"startTime", "time"},
    {"duration", "time"},    {"managed", "boolean"},   {"webStatement", "uri"},
};
constexpr StructureField kResourceEvent[] = {
    {"softwareAgent", "agentname"}, {"action", "text"}, {"instanceID", "uri"}, {"parameters", "text"},
    {"when", "date"},
};
constexpr StructureField kThumbnail[] = {
    {"width", "integer"}, {"format", "text"}, {"image", "text"}, {"height", "integer"},
};
constexpr StructureField kBeatSpliceStretch[] = {
    {"useFileBeatsMarker", "boolean"}, {"riseInDecibel", "real"}, {"riseInTimeDuration", "time"},
};
constexpr StructureField kMarker[] = {
    {"startTime", "any"}, {"duration", "any"}, {"comment", "text"}, {"name", "text"},
    {"location", "uri"},  {"target", "text"},  {"type", "text"},
};
constexpr StructureField kDeviceSettings[] = {{"Columns", "integer"}, {"Settings", "seq text"}, {"Rows", "integer"}};
constexpr StructureField kOecfSfr[] = {
    {"Names", "seq text"}, {"Values", "seq rational"}, {"Columns", "integer"}, {"Rows", "integer"},
};
constexpr StructureField kColorant[] = {
    {"swatchName", "text"}, {"mode", "text"},     {"type", "text"},   {"cyan", "real"},    {"magenta", "real"},
    {"yellow", "real"},     {"black", "real"},    {"red", "integer"}, {"green", "integer"}, {"blue", "integer"},
    {"L", "real"},          {"A", "integer"},     {"B", "integer"},
};
constexpr StructureField kTimecode[] = {{"timeValue", "text"}, {"timeFormat", "text"}};
constexpr StructureField kJob[] = {{"name", "text"}, {"url", "url"}, {"id", "text"}};
constexpr StructureField kCfaPattern[] = {{"Values", "seq integer"}, {"Columns", "integer"}, {"Rows", "integer"}};
constexpr StructureField kDimensions[] = {{"h", "real"}, {"unit", "text"}, {"w", "real"}};
constexpr StructureField kFont[] = {
    {"fontName", "text"},      {"fontFamily", "text"},   {"fontFace", "text"},       {"fontType", "text"},
    {"versionString", "text"}, {"composite", "boolean"}, {"fontFileName", "text"}, {"childFontFiles", "seq text"},
};
constexpr StructureField kTime[] = {{"value", "integer"}, {"scale", "rational"}};
constexpr StructureField kResourceRef[] = {
    {"managerVariant", "text"}, {"manageUI", "uri"},       {"versionID", "text"},
    {"instanceID", "uri"},      {"manager", "agentname"},  {"renditionParams", "text"},
    {"manageTo", "uri"},        {"documentID", "uri"},     {"renditionClass", "renditionclass"},
};
constexpr StructureField kProjectLink[] = {{"path", "uri"}, {"type", "text"}};
constexpr StructureField kTimeScaleStretch[] = {
    {"frameSize", "real"}, {"frameOverlappingPercentage", "real"}, {"quality", "text"},
};
constexpr StructureField kFlash[] = {
    {"Function", "boolean"}, {"Return", "text"}, {"RedEyeMode", "boolean"}, {"Fired", "boolean"}, {"Mode", "text"},
};

// Keys are lower-case because find_builtin_structured_type compares them with the output of
// xmp_type_key, so a written "Thumbnail" finds "thumbnail". Each entry pairs a table with the
// namespace its fields must lie in.
constexpr std::array<StructuredType, 20> kStructuredTypes = {{
    {"version", schema_ns::st_ver, kVersion},
    {"resamplestretch", schema_ns::xmp_dm, kResampleStretch},
    {"media", schema_ns::xmp_dm, kMedia},
    {"resourceevent", schema_ns::st_evt, kResourceEvent},
    {"thumbnail", schema_ns::xmp_g_img, kThumbnail},
    {"beatsplicestretch", schema_ns::xmp_dm, kBeatSpliceStretch},
    {"marker", schema_ns::xmp_dm, kMarker},
    {"devicesettings", schema_ns::exif, kDeviceSettings},
    {"oecf/sfr", schema_ns::exif, kOecfSfr},
    {"colorant", schema_ns::xmp_g, kColorant},
    {"timecode", schema_ns::xmp_dm, kTimecode},
    {"job", schema_ns::st_job, kJob},
    {"cfapattern", schema_ns::exif, kCfaPattern},
    {"dimensions", schema_ns::st_dim, kDimensions},
    {"font", schema_ns::st_fnt, kFont},
    {"time", schema_ns::xmp_dm, kTime},
    {"resourceref", schema_ns::st_ref, kResourceRef},
    {"projectlink", schema_ns::xmp_dm, kProjectLink},
    {"timescalestretch", schema_ns::xmp_dm, kTimeScaleStretch},
    {"flash", schema_ns::exif, kFlash},
}};

// ---------------------------------------------------------------------------
// Full lower-casing.

// The code points of a UTF-8 text; each byte of an ill-formed sequence
// reads as U+FFFD.
std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> points;
    // The byte count is an upper bound on the number of code points, since every code point takes
    // at least one byte and each ill-formed byte yields exactly one U+FFFD.
    points.reserve(text.size());
    // decode_next_per_byte advances pos itself, which is why the loop has no increment.
    for (std::size_t pos = 0; pos < text.size();) points.push_back(utf8::decode_next_per_byte(text, pos));
    return points;
}

// Case_Ignorable of the Unicode Standard: the general categories Mn, Me,
// Cf, Lm and Sk, and the characters of word-break classes MidLetter,
// MidNumLet and Single_Quote.
bool is_case_ignorable(char32_t c) {
    // The general category is tested first; characters outside these categories are then checked
    // against the fixed word-break list.
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_ME:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_SK:
            return true;
        default:
            break;
    }
    switch (c) {
        case 0x0027: case 0x002E: case 0x003A: case 0x00B7: case 0x0387: case 0x055F: case 0x05F4:
        case 0x2018: case 0x2019: case 0x2024: case 0x2027: case 0xFE13: case 0xFE52: case 0xFE55:
        case 0xFF07: case 0xFF0E: case 0xFF1A:
            return true;
        default:
            return false;
    }
}

// Cased of the Unicode Standard, for characters that are not case-ignorable
// (the only ones the final-sigma rule asks about): the letters of categories
// Lu, Ll and Lt, and the Other_Lowercase and Other_Uppercase characters
// outside category Lm.
bool is_cased(char32_t c) {
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
            return true;
        default:
            break;
    }
    return c == 0x00AA || c == 0x00BA || (c >= 0x2160 && c <= 0x217F) || (c >= 0x24B6 && c <= 0x24E9) ||
           (c >= 0x1F130 && c <= 0x1F149) || (c >= 0x1F150 && c <= 0x1F169) || (c >= 0x1F170 && c <= 0x1F189);
}

// The Final_Sigma condition for the capital sigma at `i`: a cased letter
// before it and none after it, case-ignorable characters passed over.
bool is_final_sigma(const std::vector<char32_t>& points, std::size_t i) {
    // Scans left from i-1, passing over case-ignorable characters; the first other character
    // decides cased_before, and reaching the start leaves it false.
    bool cased_before = false;
    for (std::size_t j = i; j-- > 0;) {
        if (is_case_ignorable(points[j])) continue;
        cased_before = is_cased(points[j]);
        break;
    }
    if (!cased_before) return false;
    // After the sigma, the first non-ignorable character must be uncased, and running off the end
    // also counts as final. So in "ΟΔΟΣ" the last Σ becomes ς, "ΟΔΟΣ x" also gives ς because a
    // space is not cased, and a lone "Σ" gives σ because nothing cased precedes it.
    for (std::size_t j = i + 1; j < points.size(); ++j) {
        if (is_case_ignorable(points[j])) continue;
        return !is_cased(points[j]);
    }
    return true;
}

// The full lower-case mapping without language-specific rules: the simple
// mappings, U+0130 to "i" with a combining dot above, and the final form of
// the capital sigma at the end of a word.
std::string full_lowercase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool ascii = true;
    // Pure ASCII skips decoding entirely: only A-Z change, byte for byte, so "Bag ProperName"
    // gives "bag propername".
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        for (char c : text) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return out;
    }
    const std::vector<char32_t> points = code_points(text);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const char32_t c = points[i];
        // U+0130 is handled here because its full lower case is two code points, while
        // utf8proc_tolower yields one.
        if (c == 0x0130) {
            out += "i\xCC\x87";
        } else if (c == 0x03A3) {
            // Capital sigma's lower case depends on its neighbours, so it is decided per position
            // from the decoded sequence.
            utf8::append(out, is_final_sigma(points, i) ? 0x03C2 : 0x03C3);
        } else {
            // Every other code point, including U+FFFD from ill-formed bytes, takes its simple
            // lower-case mapping.
            utf8::append(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
        }
    }
    return out;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Only the lower-case words followed by a space count, so the key must already be normalised; a
// bare "bag" does not match.
bool starts_with_array_word(std::string_view key) {
    return key.starts_with("bag ") || key.starts_with("seq ") || key.starts_with("alt ");
}

// Removes a trailing "open " or, failing that, "closed ".
void drop_choice_qualifier(std::string& text) {
    // "open " is tried before "closed ", and at most one qualifier is removed per call. Example:
    // "closed " becomes "", "x open " becomes "x ".
    if (ends_with(text, "open ")) {
        text.resize(text.size() - 5);
    } else if (ends_with(text, "closed ")) {
        text.resize(text.size() - 7);
    }
}

// ---------------------------------------------------------------------------
// Simple value grammars.

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) {
    for (char c : text) {
        if (!is_ascii_digit(c)) return false;
    }
    return true;
}

bool is_mime_type_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_ascii_digit(c) || c == '+' || c == '-' ||
           c == '.' || c == '_';
}

bool is_mime_type(std::string_view value) {
    const std::size_t slash = value.find('/');
    // The first slash splits type and subtype, and both must be non-empty. A later slash fails the
    // character test, so "a/b/c" is rejected while "image/svg+xml" passes.
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == value.size()) return false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (i != slash && !is_mime_type_char(value[i])) return false;
    }
    return true;
}

// Two digits of degrees, ",", two digits of minutes, "," or ".", two digits
// (seconds or hundredths of a minute) and a direction.
bool is_gps_coordinate(std::string_view value) {
    // The length is checked before any indexed read so every index stays in range. Example:
    // "52,31.05N" has digits at 0-1, 3-4 and 6-7, separators at 2 and 5, and the direction at 8.
    if (value.size() != 9) return false;
    const auto digits = [&](std::size_t at) { return is_ascii_digit(value[at]) && is_ascii_digit(value[at + 1]); };
    const char direction = value[8];
    return digits(0) && value[2] == ',' && digits(3) && (value[5] == ',' || value[5] == '.') && digits(6) &&
           (direction == 'N' || direction == 'S' || direction == 'E' || direction == 'W');
}

enum class SimpleType : std::uint8_t { Boolean, Integer, Real, Date, AnyText, MimeType, GpsCoordinate, XPath };

// Keys are the normalised lower-case ones. rational and locale have no grammar of their own here
// and accept any text, like uri or url. An unlisted key gives nullopt, which resolve leaves as
// Unknown.
std::optional<SimpleType> simple_type(std::string_view key) {
    if (key == "boolean") return SimpleType::Boolean;
    if (key == "integer") return SimpleType::Integer;
    if (key == "real") return SimpleType::Real;
    if (key == "date") return SimpleType::Date;
    if (key == "text" || key == "uri" || key == "url" || key == "agentname" || key == "propername" ||
        key == "renditionclass" || key == "rational" || key == "locale") {
        return SimpleType::AnyText;
    }
    if (key == "mimetype") return SimpleType::MimeType;
    if (key == "gpscoordinate") return SimpleType::GpsCoordinate;
    if (key == "xpath") return SimpleType::XPath;
    return std::nullopt;
}

bool simple_value_fits(SimpleType type, std::string_view value) {
    switch (type) {
        case SimpleType::Boolean:
            // Case matters: "true" or "TRUE" does not fit.
            return value == "True" || value == "False";
        case SimpleType::Integer:
            return signed_decimal(value, false);
        case SimpleType::Real:
            return signed_decimal(value, true);
        case SimpleType::Date:
            return ParsedDate::from_xmp(value).has_value();
        case SimpleType::AnyText:
            return true;
        case SimpleType::MimeType:
            return is_mime_type(value);
        case SimpleType::GpsCoordinate:
            return is_gps_coordinate(value);
        case SimpleType::XPath:
            return xpath::is_expression(value);
    }
    // Reached only for a SimpleType value outside the listed enumerators.
    return false;
}

// Only the presence of xml:lang counts; its value is not examined.
bool has_language(const xml::Node& item) {
    for (const xml::Attribute& attribute : item.attributes()) {
        if (attribute.is(ns::xml, "lang")) return true;
    }
    return false;
}

// Turns an address into an integer so that it can be part of the ordered memo key in resolve; only
// the address is used, never the contents.
std::uintptr_t address_of(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

}  // namespace

std::span<const StructuredType> builtin_structured_types() { return kStructuredTypes; }

// Linear search over the built-in table; the key must match exactly, so it has to be normalised
// first.
const StructuredType* find_builtin_structured_type(std::string_view key) {
    for (const StructuredType& type : kStructuredTypes) {
        if (type.key == key) return &type;
    }
    return nullptr;
}

std::string xmp_type_key(std::string_view type_name) {
    const std::string lower = full_lowercase(type_name);
    constexpr std::string_view kChoice = "choice ";

    std::string result;
    result.reserve(lower.size());
    std::size_t pos = 0;
    for (;;) {
        // Trace of "Closed Choice of Integer": lowered to "closed choice of integer", "choice " is
        // found at 7, before is "closed ", which drops to "". pos moves past "choice " and then
        // past "of ", and the loop ends with "integer" appended.
        const std::size_t found = lower.find(kChoice, pos);
        if (found == std::string::npos) break;
        std::string before = lower.substr(pos, found - pos);
        drop_choice_qualifier(before);
        result += before;
        pos = found + kChoice.size();
        if (std::string_view(lower).substr(pos).starts_with("of ")) pos += 3;
    }
    result.append(lower, pos);

    // A trailing "choice" has no following space, so the loop misses it. "Open Choice" lowers to
    // "open choice", loses "choice" and then "open ", and ends empty.
    if (ends_with(result, "choice")) {
        result.resize(result.size() - 6);
        drop_choice_qualifier(result);
    }

    std::string key(xmp_trim(result));
    // An empty key means the name held only choice wording or blanks; such a type is treated as
    // text.
    if (key.empty()) return "text";
    // A key ending in "lang alt" is returned unchanged so its final "alt" is not taken for a bare
    // array word.
    if (key.size() >= 8 && ends_with(key, "lang alt")) return key;
    // Any key ending in bag, seq or alt gets " text": "Bag" gives "bag text", and "seq bag" gives
    // "seq bag text".
    if (key.size() >= 3 && (ends_with(key, "bag") || ends_with(key, "seq") || ends_with(key, "alt"))) key += " text";
    return key;
}

bool signed_decimal(std::string_view text, bool fraction_allowed) {
    // At most one leading sign is removed, so "+" leaves an empty text and fails, and "--1" fails
    // on the second sign.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) return !text.empty() && all_digits(text);
    if (!fraction_allowed) return false;
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = text.substr(dot + 1);
    // The whole part may be empty but the fraction may not. "-.5" and "3.25" fit, "5." does not,
    // and "1.2.3" fails because the fraction "2.3" contains a dot.
    return !fraction.empty() && all_digits(fraction) && all_digits(whole);
}

bool simple_value_matches(std::string_view key, std::string_view value) {
    const auto type = simple_type(key);
    return type && simple_value_fits(*type, value);
}

// ---------------------------------------------------------------------------
// Matching.

// What a type name means, worked out once per name.
struct ValueTypeMatcher::Resolved {
    // Unknown is the default and stays when no branch of resolve applies.
    enum class Kind : std::uint8_t { Array, Any, Declared, Builtin, Simple, Unknown };

    Kind kind = Kind::Unknown;
    // Kept so that item types and field types resolve against the same declarations as their
    // parent.
    const DeclaredValueTypes* declared = nullptr;
    // Arrays: the required kind, and either the language-alternative item
    // rule or the item type (resolved when first needed).
    XmpArrayKind array_kind = XmpArrayKind::Bag;
    bool language_items = false;
    std::string item_type_name;
    // Filled in on first use; it caches what item_type_name resolves to and
    // does not change what the entry means.
    mutable const Resolved* item = nullptr;
    const ExtensionTypeDefinition* definition = nullptr;
    const StructuredType* builtin = nullptr;
    SimpleType simple = SimpleType::AnyText;
};

struct ValueTypeMatcher::Work {
    // The Resolved pointer points into memo_, whose entries sit behind unique_ptr and keep their
    // address while the map grows.
    XmpProperty property;
    const Resolved* type;
};

ValueTypeMatcher::ValueTypeMatcher() = default;
ValueTypeMatcher::~ValueTypeMatcher() = default;

const ValueTypeMatcher::Resolved& ValueTypeMatcher::resolve(std::string_view type_name,
                                                            const DeclaredValueTypes* declared) {
    // The key is made from the address of declared, the address of the name's characters and its
    // length, not from the text. Equal names at different addresses resolve separately, and a name
    // must stay alive and unchanged while the matcher lives.
    const auto memo_key =
        std::make_pair(address_of(declared), std::make_pair(address_of(type_name.data()), type_name.size()));
    if (const auto found = memo_.find(memo_key); found != memo_.end()) return *found->second;

    auto resolved = std::make_unique<Resolved>();
    resolved->declared = declared;
    const std::string key = xmp_type_key(type_name);
    const ExtensionTypeDefinition* definition = nullptr;
    // Declarations are looked up by the normalised key, not by the name as written.
    if (declared != nullptr) {
        if (const auto found = declared->find(key); found != declared->end()) definition = &found->second;
    }
    // "lang alt" and array words are tested first, then "any", then declared types, which
    // therefore win over a built-in or simple type with the same key. A key matched by none stays
    // Unknown.
    if (key == "lang alt") {
        resolved->kind = Resolved::Kind::Array;
        resolved->array_kind = XmpArrayKind::Alt;
        resolved->item_type_name = key;
    } else if (starts_with_array_word(key)) {
        resolved->kind = Resolved::Kind::Array;
        resolved->array_kind = key.starts_with("bag") ? XmpArrayKind::Bag
                               : key.starts_with("seq") ? XmpArrayKind::Seq
                                                        : XmpArrayKind::Alt;
        // substr(4) drops the array word and its space: "bag propername" leaves "propername",
        // which item_type resolves on first need.
        resolved->item_type_name = key.substr(4);
    } else if (key == "any") {
        resolved->kind = Resolved::Kind::Any;
    } else if (definition != nullptr) {
        resolved->kind = Resolved::Kind::Declared;
        resolved->definition = definition;
    } else if (const StructuredType* builtin = find_builtin_structured_type(key)) {
        resolved->kind = Resolved::Kind::Builtin;
        resolved->builtin = builtin;
    } else if (const auto simple = simple_type(key)) {
        resolved->kind = Resolved::Kind::Simple;
        resolved->simple = *simple;
    }
    // True for "lang alt" itself and for any array of "lang alt", such as "seq lang alt", whose
    // items then only need xml:lang.
    resolved->language_items = resolved->kind == Resolved::Kind::Array && resolved->item_type_name == "lang alt";
    // The find above missed and nothing was inserted since, so this creates a new entry. The
    // unique_ptr keeps the Resolved, and with it item_type_name's characters, at a fixed address
    // that later memo keys rely on.
    return *memo_.emplace(memo_key, std::move(resolved)).first->second;
}

const ValueTypeMatcher::Resolved& ValueTypeMatcher::item_type(const Resolved& array) {
    // Resolved only when an array actually has items, and resolve never calls itself. A declared
    // type whose field names the same type is therefore followed through the work stack in run,
    // not through recursion.
    if (array.item == nullptr) array.item = &resolve(array.item_type_name, array.declared);
    return *array.item;
}

bool ValueTypeMatcher::same_uri(std::optional<std::string_view> uri, std::string_view field_namespace) const {
    // Equal sizes plus a common prefix as long as both strings means the strings are equal; a
    // field without a namespace URI never matches.
    return uri && uri->size() == field_namespace.size() &&
           uri_comparisons_.common_prefix(*uri, field_namespace) == field_namespace.size();
}

bool ValueTypeMatcher::push_fields(std::vector<Work>& work, std::span<const XmpProperty> fields,
                                   std::string_view field_namespace, std::span<const StructureField> table,
                                   const DeclaredValueTypes* declared) {
    // Each field must lie in the namespace and name a table entry. Table fields may be absent or
    // repeated, and an empty field list passes. Pairs pushed before a failure stay in work, but
    // the caller returns false without using them.
    for (const XmpProperty& field : fields) {
        if (!same_uri(property_view::namespace_uri(field), field_namespace)) return false;
        const std::string_view name = property_view::local_name(field);
        const StructureField* entry = nullptr;
        for (const StructureField& candidate : table) {
            if (candidate.name == name) {
                entry = &candidate;
                break;
            }
        }
        if (entry == nullptr) return false;
        work.push_back({field, &resolve(entry->type, declared)});
    }
    return true;
}

// Every pending (property, type) pair must match; the pairs of array items
// and structure fields join the stack as they are found, so the answer is
// the conjunction over the whole value whatever its depth.
bool ValueTypeMatcher::run(std::vector<Work>& work) {
    // Pairs are taken last-in first-out, so the walk is depth-first. Memory grows with the number
    // of pending pairs rather than with call depth, and the first mismatch ends the whole check.
    while (!work.empty()) {
        const Work current = work.back();
        work.pop_back();
        const XmpProperty& property = current.property;
        const Resolved& type = *current.type;
        switch (type.kind) {
            case Resolved::Kind::Array: {
                // The array form must equal the required one exactly, so a Seq does not satisfy a
                // bag type.
                if (property_view::array_kind(property) != type.array_kind) return false;
                const std::vector<const xml::Node*> items = property_view::array_items(property);
                if (type.language_items) {
                    // Language alternatives only require xml:lang on every item; the items' values
                    // are not checked further.
                    for (const xml::Node* item : items) {
                        if (!has_language(*item)) return false;
                    }
                    break;
                }
                // An empty array fits whatever its item type is, and its item type is never
                // resolved.
                if (items.empty()) break;
                const Resolved& item_type_resolved = item_type(type);
                for (const xml::Node* item : items) work.push_back({XmpProperty::element(*item), &item_type_resolved});
                break;
            }
            case Resolved::Kind::Any:
                break;
            case Resolved::Kind::Declared: {
                const ExtensionTypeDefinition& definition = *type.definition;
                // A declared type without a field namespace has no fields: the property must be
                // simple, and its value is not checked.
                if (!definition.field_namespace) {
                    if (!property_view::is_simple(property)) return false;
                    break;
                }
                const auto fields = property_view::structured_xmp_fields(property);
                if (!fields) return false;
                for (const XmpProperty& field : *fields) {
                    if (!same_uri(property_view::namespace_uri(field), *definition.field_namespace)) return false;
                    // Field names are looked up exactly as written in the declaration, and each
                    // field's type resolves against the same declarations.
                    const auto entry = definition.fields.find(property_view::local_name(field));
                    if (entry == definition.fields.end()) return false;
                    work.push_back({field, &resolve(entry->second, type.declared)});
                }
                break;
            }
            case Resolved::Kind::Builtin: {
                const auto fields = property_view::structured_xmp_fields(property);
                if (!fields) return false;
                if (!push_fields(work, *fields, type.builtin->field_namespace, type.builtin->fields, type.declared)) {
                    return false;
                }
                break;
            }
            case Resolved::Kind::Simple: {
                if (!property_view::is_simple(property)) return false;
                // An absent value is checked as empty text, so Integer fails where AnyText passes.
                if (!simple_value_fits(type.simple, property_view::value(property).value_or(std::string_view()))) {
                    return false;
                }
                break;
            }
            case Resolved::Kind::Unknown:
                // A type name that resolved to nothing fits no value.
                return false;
        }
    }
    return true;
}

bool ValueTypeMatcher::matches(const XmpProperty& property, std::string_view type_name,
                               const DeclaredValueTypes* declared) {
    std::vector<Work> work;
    // Each call gets a fresh stack, while memo_ carries resolutions over to later calls on the
    // same matcher.
    work.push_back({property, &resolve(type_name, declared)});
    return run(work);
}

bool ValueTypeMatcher::structure_matches(std::span<const XmpProperty> fields, std::string_view field_namespace,
                                         std::span<const StructureField> table, const DeclaredValueTypes* declared) {
    std::vector<Work> work;
    if (!push_fields(work, fields, field_namespace, table, declared)) return false;
    return run(work);
}

bool value_type_matches(const XmpProperty& property, std::string_view type_name, const DeclaredValueTypes* declared) {
    // A new matcher per call, so nothing resolved here is reused by the next call.
    ValueTypeMatcher matcher;
    return matcher.matches(property, type_name, declared);
}

bool structured_xmp_value_matches(std::span<const XmpProperty> fields, std::string_view field_namespace,
                                  std::span<const StructureField> table, const DeclaredValueTypes* declared) {
    ValueTypeMatcher matcher;
    return matcher.structure_matches(fields, field_namespace, table, declared);
}

// ---------------------------------------------------------------------------
// Known types.

KnownTypeKeys::KnownTypeKeys() : trie_(1) {}

KnownTypeKeys::KnownTypeKeys(std::span<const std::string_view> keys) : KnownTypeKeys() {
    for (std::string_view key : keys) insert(key);
}

// The base's keys are consulted through base_ and not copied; this layer starts with only its own
// root node.
KnownTypeKeys::KnownTypeKeys(const KnownTypeKeys* base) : KnownTypeKeys() { base_ = base; }

void KnownTypeKeys::insert(std::string_view key) {
    // A key already present here or in any base is skipped, so each key lives in the trie of
    // exactly one layer.
    if (contains(key) || !keys_.emplace(key).second) return;
    std::uint32_t node = 0;
    // Characters go in from last to first, so keys with a common ending share a path: "text" and
    // "bag text" share the nodes spelling "txet".
    for (std::size_t i = key.size(); i-- > 0;) {
        const auto c = static_cast<unsigned char>(key[i]);
        const auto found = trie_[node].children.find(c);
        if (found != trie_[node].children.end()) {
            node = found->second;
            continue;
        }
        // Nodes are addressed by index, which stays valid when emplace_back reallocates the
        // vector.
        const auto next = static_cast<std::uint32_t>(trie_.size());
        trie_.emplace_back();
        trie_[node].children.emplace(c, next);
        node = next;
    }
    // The node reached after the key's first character marks that the whole key ends here.
    trie_[node].terminal = true;
}

bool KnownTypeKeys::contains(std::string_view key) const {
    return keys_.find(key) != keys_.end() || (base_ != nullptr && base_->contains(key));
}

bool KnownTypeKeys::contains_stripped(std::string_view key) const {
    // The remainders are the suffixes that start after 0, 1, ... p leading
    // array words.
    std::size_t array_words = 0;
    while (starts_with_array_word(key.substr(4 * array_words))) ++array_words;
    // Example: "bag seq text" has two leading array words, so a layer holding "bag seq text", "seq
    // text" or "text" answers true. Each layer, this one and then its bases, is walked once.
    for (const KnownTypeKeys* layer = this; layer != nullptr; layer = layer->base_) {
        if (layer->own_contains_stripped(key, array_words)) return true;
    }
    return false;
}

bool KnownTypeKeys::own_contains_stripped(std::string_view key, std::size_t array_words) const {
    std::uint32_t node = 0;
    std::size_t start = key.size();
    for (;;) {
        // start is where the suffix matched so far begins. A terminal node at a multiple of four,
        // with start/4 within the leading array words, means exactly that many words precede a
        // known key. Example: "seq text" against known "text" hits a terminal at start 4, and 4/4
        // = 1 ≤ 1.
        if (trie_[node].terminal && start % 4 == 0 && start / 4 <= array_words) return true;
        if (start == 0) return false;
        const auto found = trie_[node].children.find(static_cast<unsigned char>(key[start - 1]));
        // No child for the next character means no longer suffix of the key is in this layer.
        if (found == trie_[node].children.end()) return false;
        node = found->second;
        --start;
    }
}

bool xmp_type_is_known(std::string_view type_name, const KnownTypeKeys& known) {
    // The name is normalised first, so "Bag Text" and "bag" both become "bag text" before the
    // test.
    return known.contains_stripped(xmp_type_key(type_name));
}

}  // namespace vornel::metadata
