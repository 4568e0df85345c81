/*
 * Turns what content execution recorded into graphics-state findings. inspect() first reports the
 * rendering intents found in content, then checks each distinct used ExtGState, then the invoked
 * XObjects, then every page's /Group and blending colour space, and finally scans every dictionary
 * object for /HTP and halftone entries. An ExtGState's halftone is judged once per halftone
 * dictionary into a shared GraphicsSummary, and those findings are copied to each use under that
 * use's object. Every check returns a Status, and the first error (a reference chain past
 * max_depth) ends the whole inspection. Findings are appended in the order they are made.
 */
#include "content/graphics.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <set>
#include <string>

#include <fmt/format.h>

#include "document/object_resolution.hpp"
#include "document/shared_facts.hpp"
#include "document/text_strings.hpp"
#include "platform/pdf/document.hpp"

namespace vornel::graphics {

namespace {

using object_resolution::contains_key;
using object_resolution::resolve_optional;
using object_resolution::resolved_name;

// The only names accepted for /RI or /Intent; any other name that resolves adds a rendering-intent
// finding.
constexpr std::array<std::string_view, 4> kStandardIntents = {"Perceptual", "Saturation", "RelativeColorimetric",
                                                             "AbsoluteColorimetric"};
// The blend modes counted as supported. /Normal and /Compatible are the only ones the separate
// PDF/A-1 test in inspect_extgstate accepts.
constexpr std::array<std::string_view, 17> kSupportedBlendModes = {
    "Normal",    "Compatible", "Multiply",   "Screen",     "Overlay",   "Darken",
    "Lighten",   "ColorDodge", "ColorBurn",  "HardLight",  "SoftLight", "Difference",
    "Exclusion", "Hue",        "Saturation", "Color",      "Luminosity"};
// Colorants of a type 5 halftone that are judged like the root halftone: a /TransferFunction on
// them is a finding.
constexpr std::array<std::string_view, 4> kProcessColorants = {"Cyan", "Magenta", "Yellow", "Black"};

// A linear search, which is enough for these arrays of at most 17 names.
template <std::size_t N>
bool one_of(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A name for a message: its bytes as UTF-8, ill-formed sequences replaced.
std::string name_text(std::string_view bytes) { return decode_utf8_lossy(bytes); }

using object_resolution::dictionary_or_stream_dictionary;

// The shortest decimal text that reads back as the same single-precision
// number, in positional notation (0.5, 0, 2, 0.3).
std::string shortest_fixed(float value) {
    // Fixed notation of any float, even the largest or the smallest subnormal, is well under 128
    // characters, so to_chars does not run out of room and result.ptr marks the end of the text.
    std::array<char, 128> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    return std::string(buffer.data(), result.ptr);
}

// A value written directly as an integer; references are not followed.
std::optional<std::int64_t> written_integer(const pdf::Dictionary& dictionary, std::string_view key) {
    // An indirect /HalftoneType therefore gives nullopt, and the type check below passes it.
    const pdf::Object* value = dictionary.find(key);
    return value != nullptr ? value->as_integer() : std::nullopt;
}

void add(std::vector<RuleFailure>& list, std::string message, std::optional<PdfObjectId> object) {
    list.push_back(RuleFailure{std::move(message), object});
}

// The /HalftoneType and /HalftoneName checks that every halftone dictionary
// gets, whether reached from a used ExtGState or found in the object table.
void inspect_halftone_entries(const pdf::Dictionary& dictionary, std::optional<PdfObjectId> object,
                              GraphicsSummary& summary) {
    // For example, /HalftoneType 6 adds "a halftone dictionary has /HalftoneType 6 instead of 1 or
    // 5". A missing or non-integer value adds nothing.
    if (const std::optional<std::int64_t> type = written_integer(dictionary, "HalftoneType"); type && *type != 1 && *type != 5)
        add(summary.halftone_type_failures,
            fmt::format("a halftone dictionary has /HalftoneType {} instead of 1 or 5", *type), object);
    if (contains_key(dictionary, "HalftoneName"))
        add(summary.halftone_name_failures, "a halftone dictionary contains /HalftoneName", object);
}

// A halftone reached through the /HT of a used ExtGState.
Status inspect_halftone(const pdf::Document& document, const pdf::Dictionary& halftone,
                        std::optional<PdfObjectId> object, std::uint64_t max_depth,
                        GraphicsSummary& summary) {
    // The dictionary itself is judged as the root (colorant absent), so a /TransferFunction on it
    // is reported whatever its type.
    inspect_halftone_entries(halftone, object, summary);
    if (auto done = inspect_halftone_transfer_function(document, halftone, object, std::nullopt, max_depth, summary);
        !done)
        return done;
    // Comparing the optional with 5 also returns here when the type is missing or not written as
    // an integer. Only a type 5 halftone has its entries walked as per-colorant halftones.
    if (written_integer(halftone, "HalftoneType") != 5) return std::monostate{};
    // Each entry whose value resolves to a dictionary or a stream is judged as the halftone of the
    // colorant named by its key, /Default included. Name and number entries such as /Type are
    // skipped, and an unresolvable reference counts as absent.
    for (const auto& [key, value] : halftone.entries()) {
        auto component = resolve_optional(document, value, max_depth);
        if (!component) return unexpected(std::move(component).error());
        if (*component == nullptr) continue;
        const pdf::Dictionary* dictionary = dictionary_or_stream_dictionary(**component);
        if (dictionary == nullptr) continue;
        if (auto done = inspect_halftone_transfer_function(document, *dictionary, object, key, max_depth, summary);
            !done)
            return done;
    }
    return std::monostate{};
}

// The findings of the halftones of used ExtGState dictionaries, made once
// per halftone dictionary without an object and given to each use under its
// own: many ExtGState dictionaries, or the uses of one direct dictionary
// under many pages, may share one halftone of many colorants.
using HalftoneFindings = SharedFacts<GraphicsSummary>;

// The lists that inspect_halftone adds to.
constexpr std::array<std::vector<RuleFailure> GraphicsSummary::*, 3> kHalftoneLists = {
    &GraphicsSummary::halftone_type_failures, &GraphicsSummary::halftone_name_failures,
    &GraphicsSummary::halftone_transfer_function_failures};

// Looks up, or makes once through try_get, the findings of this halftone dictionary (keyed by its
// address), then copies their messages into summary under the object of this use. An error while
// making them is returned, and nothing is copied.
Status add_halftone_findings(const pdf::Document& document, const pdf::Dictionary& halftone,
                             std::optional<PdfObjectId> object, std::uint64_t max_depth, HalftoneFindings& halftones,
                             GraphicsSummary& summary) {
    auto found = halftones.try_get(&halftone, [&]() -> Expected<GraphicsSummary, PdfError> {
        GraphicsSummary made;
        // The findings are made with no object, because they are shared among uses; each use
        // attaches its own object when the findings are copied below.
        if (auto done = inspect_halftone(document, halftone, std::nullopt, max_depth, made); !done)
            return unexpected(std::move(done).error());
        return made;
    });
    if (!found) return unexpected(std::move(found).error());
    // Only these three lists are copied, because inspect_halftone adds to no others; every other
    // list of the made summary stays empty.
    for (auto list : kHalftoneLists) {
        for (const RuleFailure& finding : (*found)->*list) add(summary.*list, finding.message, object);
    }
    return std::monostate{};
}

// The checks of one used ExtGState dictionary.
Status inspect_extgstate(const pdf::Document& document, const pdf::Dictionary& dictionary,
                         std::optional<PdfObjectId> object, std::uint64_t max_depth, HalftoneFindings& halftones,
                         GraphicsSummary& summary) {
    if (contains_key(dictionary, "HTP"))
        add(summary.extgstate_htp_failures, "a used ExtGState dictionary contains /HTP", object);
    if (contains_key(dictionary, "TR"))
        add(summary.extgstate_transfer_function_failures, "used ExtGState dictionary contains /TR", object);
    // resolved_name gives nullopt for a value that is not a name, and nullopt differs from
    // "Default". So a /TR2 that is a function, not a name, is reported here as well.
    if (contains_key(dictionary, "TR2")) {
        auto name = resolved_name(document, dictionary, "TR2", max_depth);
        if (!name) return unexpected(std::move(name).error());
        if (*name != "Default")
            add(summary.extgstate_tr2_failures, "used ExtGState dictionary has /TR2 other than /Default", object);
    }
    // As with /TR2, a soft-mask dictionary is not a name, so it is reported; only /SMask /None
    // passes.
    if (contains_key(dictionary, "SMask")) {
        auto name = resolved_name(document, dictionary, "SMask", max_depth);
        if (!name) return unexpected(std::move(name).error());
        if (*name != "None")
            add(summary.extgstate_soft_mask_failures, "used ExtGState dictionary has /SMask other than /None", object);
    }
    auto blend_mode = resolved_name(document, dictionary, "BM", max_depth);
    if (!blend_mode) return unexpected(std::move(blend_mode).error());
    if (const std::optional<std::string_view> mode = *blend_mode) {
        // For example, /BM /Multiply adds only the PDF/A-1 finding, while /BM /Foo adds both this
        // one and the unsupported-mode finding below. A missing /BM adds neither.
        if (*mode != "Normal" && *mode != "Compatible")
            add(summary.blend_mode_pdfa1_failures,
                fmt::format("used ExtGState dictionary has /BM /{} outside PDF/A-1's allowed set", name_text(*mode)),
                object);
        if (!one_of(*mode, kSupportedBlendModes))
            add(summary.blend_mode_failures,
                fmt::format("used ExtGState dictionary has unsupported blend mode /{}", name_text(*mode)), object);
    }
    // /CA is checked as the stroke alpha and /ca as the fill alpha, each into its own list.
    if (auto done = inspect_alpha(document, dictionary, "CA", object, "stroke", max_depth, summary.stroke_alpha_failures);
        !done)
        return done;
    if (auto done = inspect_alpha(document, dictionary, "ca", object, "fill", max_depth, summary.fill_alpha_failures);
        !done)
        return done;
    if (auto done = inspect_rendering_intent(document, dictionary, object, "used ExtGState", max_depth, summary); !done)
        return done;
    // A null /HT, or one that resolves to a name or a number, such as /Default, adds nothing. This
    // is the last check, so the halftone's Status is returned as the result of this function.
    if (const pdf::Object* value = dictionary.find("HT"); value != nullptr && !value->is_null()) {
        auto halftone = resolve_optional(document, *value, max_depth);
        if (!halftone) return unexpected(std::move(halftone).error());
        if (*halftone != nullptr)
            if (const pdf::Dictionary* halftone_dictionary = dictionary_or_stream_dictionary(**halftone))
                return add_halftone_findings(document, *halftone_dictionary, object, max_depth, halftones, summary);
    }
    return std::monostate{};
}

}  // namespace

Status inspect_alpha(const pdf::Document& document, const pdf::Dictionary& dictionary,
                     std::string_view key, std::optional<PdfObjectId> object,
                     std::string_view label, std::uint64_t max_depth,
                     std::vector<RuleFailure>& findings) {
    const pdf::Object* written = dictionary.find(key);
    if (written == nullptr) return std::monostate{};
    auto resolved = resolve_optional(document, *written, max_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr) return std::monostate{};
    float value = 0;
    if (const std::optional<std::int64_t> integer = (*resolved)->as_integer()) {
        value = static_cast<float>(*integer);
    } else if (const std::optional<float> real = (*resolved)->as_real()) {
        value = *real;
    } else {
        return std::monostate{};
    }
    const float distance = std::fabs(value - 1.0f);
    // The negated comparison also counts a NaN value as a finding, because every comparison with
    // NaN is false.
    if (!(distance < 1e-6f))
        add(findings, fmt::format("used ExtGState dictionary has {} alpha {} instead of 1", label, shortest_fixed(value)),
            object);
    return std::monostate{};
}

Status inspect_rendering_intent(const pdf::Document& document, const pdf::Dictionary& dictionary,
                                std::optional<PdfObjectId> object, std::string_view label,
                                std::uint64_t max_depth, GraphicsSummary& summary) {
    // The choice depends on /RI being present, not on its value. When /RI is present but is not a
    // name, /Intent is not read and nothing is reported.
    const std::string_view key = dictionary.contains("RI") ? "RI" : "Intent";
    auto intent = resolved_name(document, dictionary, key, max_depth);
    if (!intent) return unexpected(std::move(intent).error());
    // An absent or non-name intent gives nullopt and adds nothing.
    if (*intent && !one_of(**intent, kStandardIntents))
        add(summary.rendering_intent_failures, fmt::format("{} uses rendering intent /{}", label, name_text(**intent)),
            object);
    return std::monostate{};
}

// Only a /Group that resolves to a plain dictionary is judged; a missing one, an unresolvable one,
// or a value of another kind adds nothing.
Status inspect_group(const pdf::Document& document, const pdf::Dictionary& dictionary,
                     std::optional<PdfObjectId> object, std::string_view label,
                     std::uint64_t max_depth, GraphicsSummary& summary) {
    const pdf::Object* written = dictionary.find("Group");
    if (written == nullptr) return std::monostate{};
    auto group = resolve_optional(document, *written, max_depth);
    if (!group) return unexpected(std::move(group).error());
    if (*group == nullptr) return std::monostate{};
    const pdf::Dictionary* group_dictionary = (*group)->as_dictionary();
    if (group_dictionary == nullptr) return std::monostate{};
    auto subtype = resolved_name(document, *group_dictionary, "S", max_depth);
    if (!subtype) return unexpected(std::move(subtype).error());
    // A missing or non-name /S compares unequal to "Transparency" and adds nothing.
    if (*subtype == "Transparency")
        add(summary.transparency_group_failures, fmt::format("{} contains a transparency group", label), object);
    return std::monostate{};
}

// The decision uses the colorant. For the root or a process colorant, having a function is the
// finding. For /Default, there is never a finding. For any other colorant, lacking a function is
// the finding. For example, a /Spot1 entry with no /TransferFunction adds "a /Spot1 halftone has
// an invalid /TransferFunction entry", and a root halftone with one adds "a root halftone ...".
Status inspect_halftone_transfer_function(const pdf::Document& document,
                                          const pdf::Dictionary& halftone,
                                          std::optional<PdfObjectId> object,
                                          std::optional<std::string_view> colorant,
                                          std::uint64_t max_depth, GraphicsSummary& summary) {
    bool has_transfer_function = false;
    if (contains_key(halftone, "TransferFunction")) {
        auto function = resolve_optional(document, *halftone.find("TransferFunction"), max_depth);
        if (!function) return unexpected(std::move(function).error());
        // A /TransferFunction that is null, or a reference that does not resolve, counts as
        // absent.
        has_transfer_function = *function != nullptr && !(*function)->is_null();
    }
    bool finding = false;
    if (!colorant || one_of(*colorant, kProcessColorants)) {
        finding = has_transfer_function;
    } else if (*colorant != "Default") {
        finding = !has_transfer_function;
    }
    if (finding)
        add(summary.halftone_transfer_function_failures,
            fmt::format("a{} halftone has an invalid /TransferFunction entry",
                        colorant ? " /" + name_text(*colorant) : std::string(" root")),
            object);
    return std::monostate{};
}

// Runs the checks in four passes over what content recorded, the pages and the object table. Each
// pass appends to summary, and the first failing resolution ends the whole inspection.
Expected<GraphicsSummary, PdfError> inspect(const pdf::Document& document, const ContentExecutionSummary& content,
                                            std::span<const PageEntry> pages, const SafetyLimits& limits) {
    const std::uint64_t max_depth = limits.max_reference_depth;
    GraphicsSummary summary;

    // These intents were met in content streams, not in a dictionary, so they carry no object; the
    // location names where they were found.
    for (const auto& [intent, location] : content.nonstandard_rendering_intents)
        add(summary.rendering_intent_failures,
            fmt::format("content in {} uses rendering intent /{}", location, name_text(intent)), std::nullopt);

    // An indirect ExtGState is inspected once per object; a direct one once
    // per key, whose text carries its resource name.
    std::set<ResourceKey> inspected;
    HalftoneFindings halftones;
    for (const ExtGStateUse& use : content.extgstate_uses) {
        // A key seen before is skipped, so an indirect ExtGState used on many pages adds its
        // findings only once.
        if (!inspected.insert(use.key).second) continue;
        const PdfObjectId* id = use.key.object_id();
        auto done = inspect_extgstate(document, use.dictionary, id != nullptr ? std::optional(*id) : std::nullopt,
                                      max_depth, halftones, summary);
        if (!done) return unexpected(std::move(done).error());
    }

    for (const auto& [key, use] : content.xobject_uses) {
        const pdf::Dictionary* dictionary = dictionary_or_stream_dictionary(use.object);
        if (dictionary == nullptr) continue;
        const PdfObjectId* id = key.object_id();
        const std::optional<PdfObjectId> object = id != nullptr ? std::optional(*id) : std::nullopt;
        // Mere presence of /SMask is reported, whatever its value.
        if (contains_key(*dictionary, "SMask"))
            add(summary.xobject_soft_mask_failures, "invoked XObject dictionary contains /SMask", object);
        auto subtype = resolved_name(document, *dictionary, "Subtype", max_depth);
        if (!subtype) return unexpected(std::move(subtype).error());
        // A dictionary used as an annotation appearance is checked for a transparency group even
        // when its /Subtype is not /Form.
        if (*subtype == "Form" || use.used_as_appearance) {
            if (auto done = inspect_group(document, *dictionary, object, "invoked Form", max_depth, summary); !done)
                return unexpected(std::move(done).error());
        }
        // An image whose only use is as an annotation appearance does not have its intent checked
        // here.
        if (*subtype == "Image" && (use.used_in_content || use.used_as_alternate || use.used_as_soft_mask)) {
            if (auto done = inspect_rendering_intent(document, *dictionary, object, "invoked image", max_depth, summary);
                !done)
                return unexpected(std::move(done).error());
        }
    }

    for (std::size_t index = 0; index < pages.size(); ++index) {
        const pdf::Dictionary* page = pages[index].resolve(document);
        if (page == nullptr) continue;
        const std::optional<PdfObjectId> object = pages[index].id();
        if (auto done = inspect_group(document, *page, object, "page", max_depth, summary); !done)
            return unexpected(std::move(done).error());
        // pages_with_transparency holds 1-based page numbers, so page index 0 is looked up as 1.
        // Pages without recorded transparency need no blending colour space.
        if (!content.pages_with_transparency.contains(static_cast<std::uint32_t>(index + 1))) continue;
        bool has_blending_space = false;
        if (const pdf::Object* written = page->find("Group")) {
            auto group = resolve_optional(document, *written, max_depth);
            if (!group) return unexpected(std::move(group).error());
            const pdf::Dictionary* group_dictionary = *group != nullptr ? (*group)->as_dictionary() : nullptr;
            if (group_dictionary != nullptr) {
                auto subtype = resolved_name(document, *group_dictionary, "S", max_depth);
                if (!subtype) return unexpected(std::move(subtype).error());
                // The page passes only when its /Group resolves to a dictionary with /S
                // /Transparency and a /CS key. A group of another subtype, or one with no /CS, is
                // reported.
                has_blending_space = *subtype == "Transparency" && contains_key(*group_dictionary, "CS");
            }
        }
        if (!has_blending_space)
            add(summary.page_group_colour_space_failures,
                "page contains transparency without a /Group /CS blending colour space", object);
    }

    // Every dictionary object, ascending; streams are left out.
    for (const auto& [id, object] : document.objects()) {
        // Every dictionary is judged whatever its /Type, so a halftone reached from no used
        // ExtGState is still checked. An indirect halftone that is also reached through a used
        // ExtGState is reported by both passes, once under each object.
        const pdf::Dictionary* dictionary = object.as_dictionary();
        if (dictionary == nullptr) continue;
        if (contains_key(*dictionary, "HTP"))
            add(summary.extgstate_htp_failures, "an ExtGState dictionary contains /HTP", id);
        inspect_halftone_entries(*dictionary, id, summary);
    }
    return summary;
}

}  // namespace vornel::graphics
