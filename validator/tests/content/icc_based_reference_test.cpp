// The inspector against a direct recursive transcription of the colour-space
// checks, kept here as the reference: on many small generated documents
// (shared tint functions, cycles through alternates, /Colorants and tint
// functions, repeated selections) both give the same summary or the same
// error. The reference recurses as deep as the depth limit, so the limits
// here stay small.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "content/icc_based.hpp"
#include "content/icc_based_support.hpp"
#include "document/icc_header.hpp"
#include "document/object_resolution.hpp"
#include "document/quoting.hpp"
#include "document/text_strings.hpp"
#include "support/pdf_builder.hpp"

namespace vornel {
namespace {

using object_resolution::resolve_optional;
using test::ColourDocument;

// --- The reference ----------------------------------------------------------

struct Reference {
    // Both members are borrowed references, so the document and limits must outlive the Reference;
    // in the test below both are locals of the same loop body.
    const pdf::Document& document;
    const SafetyLimits& limits;
    // Findings from the selection walk, with location-based messages and no object id; inspect
    // later merges them with the whole-document DeviceN lists.
    std::vector<RuleFailure> over_8, over_32, colorants;
    // Index 0 is gray, 1 RGB and 2 CMYK; device() writes an entry only while it is empty, so each
    // keeps the first location reached in selection order.
    std::optional<std::string> first[3];
    // Profiles already checked; icc() stops at a key found here, so repeated selections of one
    // profile add no second finding.
    std::set<ResourceKey> inspected;
    // One message per profile key for each rule; iteration follows the key ordering of
    // ResourceKey, which sets the order of the summary lists.
    std::map<ResourceKey, RuleFailure> pdfa1, pdfa2, components;
    // Colorant name to the alternate space and tint transform of the first Separation seen with
    // that name; later ones are compared against this pair, not against each other.
    std::map<std::string, std::pair<pdf::Object, pdf::Object>> separations;
    // One entry per mismatching later Separation, in walk order and never deduplicated, so
    // repeated selections repeat the finding.
    std::vector<RuleFailure> separation_findings;

    // The error carries the configured limit, not the depth reached, so every depth failure under
    // one limit compares equal to the inspector's.
    PdfError too_deep() const { return PdfError::reference_depth_exceeded(limits.max_reference_depth); }

    // The first message stored for a key wins; the object id comes from the key, so an inline
    // profile keyed by location gets no id.
    static void keep_first(std::map<ResourceKey, RuleFailure>& map, const ResourceKey& key, std::string message) {
        if (map.contains(key)) return;
        map[key] = {std::move(message), key.object_id() ? std::optional(*key.object_id()) : std::nullopt};
    }

    // Follows Separation and DeviceN alternates and Indexed bases, recording the first
    // device-space use and DeviceN findings; each step adds one to depth and appends to the
    // location, e.g. "p" becomes "p/alternate or base".
    Status device(const pdf::Object& object, const std::string& location, std::uint64_t depth) {
        if (depth > limits.max_reference_depth) return unexpected(too_deep());
        auto resolved = resolve_optional(document, object, limits.max_reference_depth);
        if (!resolved) return unexpected(resolved.error());
        // A reference to an absent object resolves to null and ends this path without a finding.
        if (*resolved == nullptr) return std::monostate{};
        const pdf::Object& o = **resolved;
        if (auto name = o.as_name()) {
            // The index matches first[]; the abbreviations G, RGB and CMYK count as the device
            // spaces too.
            int kind = -1;
            if (*name == "G" || *name == "DeviceGray") kind = 0;
            if (*name == "RGB" || *name == "DeviceRGB") kind = 1;
            if (*name == "CMYK" || *name == "DeviceCMYK") kind = 2;
            if (kind >= 0 && !first[kind]) first[kind] = location;
            return std::monostate{};
        }
        const pdf::Array* a = o.as_array();
        // A non-array, an empty array or one not led by a name has no family and ends the walk
        // quietly.
        if (a == nullptr || a->empty() || !(*a)[0].as_name()) return std::monostate{};
        const std::string_view family = *(*a)[0].as_name();
        const std::string next = location + "/alternate or base";
        if (family == "DeviceN") {
            // The two thresholds are checked separately: 9 components land only in over_8, while
            // 33 land in both lists.
            auto count = icc_based::devicen_component_count(document, *a, limits.max_reference_depth);
            if (!count) return unexpected(count.error());
            const std::string message = fmt::format("{} uses a DeviceN colour space with {} components", location, *count);
            if (*count > 8) over_8.push_back({message, std::nullopt});
            if (*count > 32) over_32.push_back({message, std::nullopt});
            auto present = icc_based::devicen_colorants_present(document, *a, limits.max_reference_depth);
            if (!present) return unexpected(present.error());
            if (!*present)
                colorants.push_back(
                    {location + " uses a spot colour without a matching DeviceN /Colorants entry", std::nullopt});
            // A DeviceN shorter than three entries stops after its findings; otherwise the walk
            // goes on into its alternate at index 2.
            if (a->size() >= 3) return device((*a)[2], next, depth + 1);
        } else if (family == "Separation" && a->size() >= 3) {
            return device((*a)[2], next, depth + 1);
        } else if (family == "Indexed" && a->size() >= 2) {
            return device((*a)[1], next, depth + 1);
        }
        return std::monostate{};
    }

    // Walks the same alternates and bases as device() to reach ICCBased profiles, but names the
    // steps "/alternate" and "/Indexed base" and records nothing for DeviceN itself.
    Status icc(const pdf::Object& object, const std::string& location, std::uint64_t depth) {
        if (depth > limits.max_reference_depth) return unexpected(too_deep());
        auto resolved = resolve_optional(document, object, limits.max_reference_depth);
        if (!resolved) return unexpected(resolved.error());
        if (*resolved == nullptr) return std::monostate{};
        const pdf::Array* a = (*resolved)->as_array();
        if (a == nullptr || a->empty() || !(*a)[0].as_name()) return std::monostate{};
        const std::string_view family = *(*a)[0].as_name();
        if ((family == "Separation" || family == "DeviceN") && a->size() >= 3)
            return icc((*a)[2], location + "/alternate", depth + 1);
        if (family == "Indexed" && a->size() >= 2) return icc((*a)[1], location + "/Indexed base", depth + 1);
        if (family != "ICCBased" || a->size() < 2) return std::monostate{};
        // An indirect profile is keyed by its object id; an inline one by the accumulated
        // location, so the same inline profile reached at two locations is checked twice.
        const ResourceKey key = (*a)[1].as_reference() ? ResourceKey(*(*a)[1].as_reference()) : ResourceKey(location);
        // The key is claimed before decoding, so a profile that yields no finding is still not
        // examined again.
        if (!inspected.insert(key).second) return std::monostate{};
        auto profile = resolve_optional(document, (*a)[1], limits.max_reference_depth);
        if (!profile) return unexpected(profile.error());
        if (*profile == nullptr || (*profile)->as_stream() == nullptr) return std::monostate{};
        const pdf::Stream& stream = *(*profile)->as_stream();
        auto data = document.decode_stream(stream, limits.max_decoded_stream_size);
        if (!data) {
            // Only a decoded-size overflow is fatal, failing the whole inspection; any other
            // decode failure becomes a pdfa1 and a components finding and the walk continues.
            if (data.error().kind == pdf::ErrorKind::DecodedSizeLimit)
                return unexpected(PdfError::icc_profile_too_large("ICCBased profile: " + data.error().display()));
            keep_first(pdfa1, key, "could not decode ICCBased profile stream: " + data.error().display());
            keep_first(components, key, "could not decode the ICCBased profile colour space");
            return std::monostate{};
        }
        auto header = IccHeader::parse(*data);
        if (!header) {
            // A profile below the header prefix, such as the generator's 19-byte one, gives
            // findings for pdfa1 and components but none for pdfa2.
            keep_first(pdfa1, key, "ICCBased profile is shorter than the 20-byte header prefix required by this check");
            keep_first(components, key, "ICCBased profile is too short to determine its data colour space");
            return std::monostate{};
        }
        const std::optional<std::uint32_t> declared = icc_declared_size(*data);
        // A profile shorter than its declared size gets the cut-short message for both parts and
        // skips the class and version checks; the /N check below still runs.
        if (declared && data->size() < *declared) {
            const std::string cut = fmt::format("ICCBased profile is cut short: {} bytes of the {} its header declares",
                                                data->size(), *declared);
            keep_first(pdfa1, key, cut);
            keep_first(pdfa2, key, cut);
        } else {
            const std::string message = fmt::format(
                "ICCBased profile has class {}, colour space {}, and version {}.{}",
                rendering::quoted_form(header->device_class), rendering::quoted_form(header->colour_space),
                int{header->major_version}, int{header->minor_version});
            if (!header->conforms_to_pdfa_1_input_profile()) keep_first(pdfa1, key, message);
            if (!header->conforms_to_pdfa_2_input_profile()) keep_first(pdfa2, key, message);
        }
        // n stays empty when /N is absent or not an integer, which the message prints as None.
        std::optional<std::int64_t> n;
        if (const pdf::Object* value = stream.dictionary.find("N")) n = value->as_integer();
        const std::string& cs = header->colour_space;
        // Accepted pairs are 1 with GRAY, 3 with RGB or Lab and 4 with CMYK, using the header's
        // four-character padded codes; a /N 2 stream prints as "Some(2)".
        const bool ok = (n == 1 && cs == "GRAY") || (n == 3 && (cs == "RGB " || cs == "Lab ")) || (n == 4 && cs == "CMYK");
        if (!ok)
            keep_first(components, key,
                       fmt::format("ICCBased profile has /N {} and data colour space {}",
                                   n ? fmt::format("Some({})", *n) : "None", rendering::quoted_form(cs)));
        return std::monostate{};
    }

    // Scans the whole document, selected or not, through arrays, dictionaries and stream
    // dictionaries; holder is the id of the nearest enclosing indirect object and is attached to
    // each finding.
    Status devicen_object(const pdf::Object& object, PdfObjectId holder, std::set<PdfObjectId>& seen,
                          icc_based::DeviceNFindings& lists) {
        if (const pdf::Array* a = object.as_array()) {
            // Findings are added for the DeviceN array itself, and its items are still walked
            // below, so a DeviceN nested inside it is counted as well.
            if (!a->empty() && (*a)[0].as_name() && *(*a)[0].as_name() == "DeviceN") {
                auto count = icc_based::devicen_component_count(document, *a, limits.max_reference_depth);
                if (!count) return unexpected(count.error());
                const std::string message = fmt::format("an object uses a DeviceN colour space with {} components", *count);
                if (*count > 8) lists.over_8_components.push_back({message, holder});
                if (*count > 32) lists.over_32_components.push_back({message, holder});
                auto present = icc_based::devicen_colorants_present(document, *a, limits.max_reference_depth);
                if (!present) return unexpected(present.error());
                if (!*present)
                    lists.missing_colorants.push_back(
                        {"a DeviceN colour space has a spot colour without a matching /Colorants entry", holder});
            }
            for (const pdf::Object& item : *a)
                if (auto r = devicen_object(item, holder, seen, lists); !r) return r;
        } else if (const pdf::Dictionary* d = object.as_dictionary()) {
            for (const auto& [key, value] : d->entries())
                if (auto r = devicen_object(value, holder, seen, lists); !r) return r;
        } else if (const pdf::Stream* s = object.as_stream()) {
            for (const auto& [key, value] : s->dictionary.entries())
                if (auto r = devicen_object(value, holder, seen, lists); !r) return r;
        } else if (auto id = object.as_reference()) {
            // seen is shared with the top-level loop in inspect, so each object is walked once in
            // the whole pass and reference loops end here.
            if (!seen.insert(*id).second) return std::monostate{};
            if (const pdf::Object* target = document.find(*id)) return devicen_object(*target, *id, seen, lists);
        }
        return std::monostate{};
    }

    // Compares two objects by content, resolving references at every level, so two references to
    // different but equal objects count as the same; each nesting step adds one to depth.
    Expected<bool, PdfError> equivalent(const pdf::Object& first, const pdf::Object& second, std::uint64_t depth) {
        if (depth > limits.max_reference_depth) return unexpected(too_deep());
        auto ra = resolve_optional(document, first, limits.max_reference_depth);
        if (!ra) return unexpected(ra.error());
        auto rb = resolve_optional(document, second, limits.max_reference_depth);
        if (!rb) return unexpected(rb.error());
        // When a reference names no object it is compared as it stands, so two dangling references
        // match only on the same id.
        const pdf::Object& a = *ra ? **ra : first;
        const pdf::Object& b = *rb ? **rb : second;
        if (a.as_array() && b.as_array()) {
            // The first difference or error found in an element is returned at once.
            if (a.as_array()->size() != b.as_array()->size()) return false;
            for (std::size_t i = 0; i < a.as_array()->size(); ++i) {
                auto same = equivalent((*a.as_array())[i], (*b.as_array())[i], depth + 1);
                if (!same || !*same) return same;
            }
            return true;
        }
        if (a.as_dictionary() && b.as_dictionary()) {
            if (a.as_dictionary()->size() != b.as_dictionary()->size()) return false;
            for (const auto& [key, value] : a.as_dictionary()->entries()) {
                const pdf::Object* other = b.as_dictionary()->find(key);
                if (other == nullptr) return false;
                auto same = equivalent(value, *other, depth + 1);
                if (!same || !*same) return same;
            }
            return true;
        }
        if (a.as_stream() && b.as_stream()) {
            // Counts stream dictionary entries other than Filter and DecodeParms, so two streams
            // that differ only in encoding can still match on their decoded bytes.
            auto counted = [](const pdf::Dictionary& d) {
                std::size_t n = 0;
                for (const auto& [key, value] : d.entries()) n += key != "Filter" && key != "DecodeParms";
                return n;
            };
            const pdf::Dictionary& da = a.as_stream()->dictionary;
            const pdf::Dictionary& db = b.as_stream()->dictionary;
            if (counted(da) != counted(db)) return false;
            for (const auto& [key, value] : da.entries()) {
                if (key == "Filter" || key == "DecodeParms") continue;
                const pdf::Object* other = db.find(key);
                if (other == nullptr) return false;
                auto same = equivalent(value, *other, depth + 1);
                if (!same || !*same) return same;
            }
            auto x = document.decode_stream(*a.as_stream(), limits.max_decoded_stream_size);
            auto y = document.decode_stream(*b.as_stream(), limits.max_decoded_stream_size);
            // A stream that cannot be decoded, like the generator's broken FlateDecode one, makes
            // the comparison an error rather than a mismatch.
            if (!x || !y) return unexpected(PdfError::unexpected_type("could not decode Separation stream"));
            return *x == *y;
        }
        // Kinds must match, so an integer 1 and a real 1.0 differ; the generator's two type-2
        // functions rely on this.
        if (a.kind() != b.kind()) return false;
        switch (a.kind()) {
            case pdf::ObjectKind::Null: return true;
            case pdf::ObjectKind::Boolean: return a.as_bool() == b.as_bool();
            case pdf::ObjectKind::Integer: return a.as_integer() == b.as_integer();
            case pdf::ObjectKind::Real: return *a.as_real() == *b.as_real();
            case pdf::ObjectKind::Name: return *a.as_name() == *b.as_name();
            case pdf::ObjectKind::String: return *a.as_string() == *b.as_string();
            // Only dangling references reach here, since resolvable ones were replaced by their
            // targets above.
            case pdf::ObjectKind::Reference: return a.as_reference() == b.as_reference();
            default: return false;
        }
    }

    // Walks everything reachable from a selection with no visited set, so shared objects are
    // walked once per path and each nesting step, not just each reference, adds to depth.
    Status collect(const pdf::Object& object, std::uint64_t depth) {
        if (depth > limits.max_reference_depth) return unexpected(too_deep());
        if (object.as_reference()) {
            auto target = resolve_optional(document, object, limits.max_reference_depth);
            if (!target) return unexpected(target.error());
            if (*target != nullptr) return collect(**target, depth + 1);
        } else if (const pdf::Stream* s = object.as_stream()) {
            for (const auto& [key, value] : s->dictionary.entries())
                if (auto r = collect(value, depth + 1); !r) return r;
        } else if (const pdf::Dictionary* d = object.as_dictionary()) {
            for (const auto& [key, value] : d->entries())
                if (auto r = collect(value, depth + 1); !r) return r;
        } else if (const pdf::Array* a = object.as_array(); a != nullptr && !a->empty()) {
            // A Separation counts only with a name as colorant and at least four entries, so both
            // the alternate and the tint transform exist.
            if ((*a)[0].as_name() && *(*a)[0].as_name() == "Separation" && a->size() >= 2 && (*a)[1].as_name() &&
                a->size() >= 4) {
                const std::string colorant = decode_pdf_text_string(*(*a)[1].as_name());
                auto stored = separations.find(colorant);
                if (stored != separations.end()) {
                    // The tint transform is compared only when the alternates match; a mismatch in
                    // either gives one finding, and a comparison error ends the whole walk.
                    auto same = equivalent(stored->second.first, (*a)[2], depth + 1);
                    if (!same) return unexpected(same.error());
                    if (*same) {
                        same = equivalent(stored->second.second, (*a)[3], depth + 1);
                        if (!same) return unexpected(same.error());
                    }
                    if (!*same)
                        separation_findings.push_back(
                            {"Separation /" + colorant + " has inconsistent alternate space or tint transform",
                             std::nullopt});
                } else {
                    separations.emplace(colorant, std::pair{(*a)[2], (*a)[3]});
                }
            }
            // The Separation's own items are walked too, so Separations nested in its alternate or
            // function are collected as well.
            for (const pdf::Object& item : *a)
                if (auto r = collect(item, depth + 1); !r) return r;
        }
        return std::monostate{};
    }

    // Runs device() then icc() per selection, then the whole-document DeviceN pass, then
    // collect(); when several errors exist, this order decides which is returned.
    Expected<IccBasedSummary, PdfError> inspect(const ContentExecutionSummary& content) {
        // Default gray painting claims the first gray use before any selection can.
        if (content.default_gray_painting) first[0] = "content default DeviceGray";
        std::vector<const SelectedColorSpace*> selections;
        // Pointers into content stay valid because content outlives this call and is not changed.
        test::for_each_selection(content, [&selections](const SelectedColorSpace& s) { selections.push_back(&s); });
        for (const SelectedColorSpace* s : selections) {
            if (auto r = device(s->color_space, s->location, 0); !r) return unexpected(r.error());
            if (auto r = icc(s->color_space, s->location, 0); !r) return unexpected(r.error());
        }
        icc_based::DeviceNFindings lists;
        std::set<PdfObjectId> seen;
        for (const auto& [id, object] : document.objects()) {
            if (!seen.insert(id).second) continue;
            if (auto r = devicen_object(object, id, seen, lists); !r) return unexpected(r.error());
        }
        for (const SelectedColorSpace* s : selections)
            if (auto r = collect(s->color_space, 0); !r) return unexpected(r.error());
        IccBasedSummary summary;
        for (auto& [key, failure] : pdfa1) summary.iccbased_pdfa1_failures.push_back(failure);
        for (auto& [key, failure] : pdfa2) summary.iccbased_pdfa2_failures.push_back(failure);
        for (auto& [key, failure] : components) summary.iccbased_component_failures.push_back(failure);
        // Location-based and object-based findings are merged, then sorted and deduplicated, so
        // their order does not depend on which pass found them.
        auto join = [](std::vector<RuleFailure> list, const std::vector<RuleFailure>& more) {
            list.insert(list.end(), more.begin(), more.end());
            sort_and_deduplicate_findings(list);
            return list;
        };
        summary.devicen_component_pdfa1_failures = join(over_8, lists.over_8_components);
        summary.devicen_component_pdfa2_failures = join(over_32, lists.over_32_components);
        summary.devicen_colorant_failures = join(colorants, lists.missing_colorants);
        summary.separation_consistency_failures = separation_findings;
        summary.first_device_gray_use = first[0];
        summary.first_device_rgb_use = first[1];
        summary.first_device_cmyk_use = first[2];
        return summary;
    }
};

// --- Generated documents ----------------------------------------------------

class Generator {
public:
    // Everything drawn comes from this engine, so a seed fully fixes the document, content and
    // limit and reproduces a failure.
    explicit Generator(std::uint32_t seed) : random_(seed) {}

    // Uniform over 0 to n - 1; n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    // In an acyclic document an object refers only to objects after it.
    // Now and then a reference names no object: a number past the last, or
    // another generation.
    std::string ref() {
        // Cyclic mode: one draw in twelve names an object past the last, one names generation 1,
        // and the rest any object including the current one, so loops can arise.
        if (!acyclic_) {
            const int kind = pick(12);
            if (kind == 0) return std::to_string(objects_ + 1 + pick(2)) + " 0 R";
            if (kind == 1) return std::to_string(1 + pick(objects_)) + " 1 R";
            return std::to_string(1 + pick(objects_)) + " 0 R";
        }
        // Acyclic mode points strictly after the current object, e.g. current 3 of 5 gives 4 or 5;
        // the last object has none after it and gets a device name instead.
        if (current_ >= objects_) return "/DeviceCMYK";
        return std::to_string(current_ + 1 + pick(objects_ - current_)) + " 0 R";
    }

    std::string colorant() {
        // A small fixed set, so Separations often share a colorant and reach the consistency
        // comparison.
        static const char* names[] = {"/S1", "/S2", "/Cyan", "/None", "/Sp#80t"};
        return names[pick(5)];
    }

    std::string names_array() {
        // The counts straddle both thresholds: 9 exceeds only 8, and 33 exceeds both 8 and 32.
        static const int counts[] = {1, 2, 9, 33};
        const int count = counts[pick(4)];
        std::string out = "[";
        for (int i = 0; i < count; ++i) out += " " + (pick(4) == 0 ? std::string("/Magenta") : colorant());
        return out + "]";
    }

    std::string function() {
        // Variants: two type-2 functions differing only in integer against real, a type-3 function
        // naming two objects so graphs can share parts, a bare reference, or a small array.
        switch (pick(5)) {
            case 0: return "<< /FunctionType 2 /C1 [1] >>";
            case 1: return "<< /FunctionType 2 /C1 [1.0] >>";
            case 2: return "<< /FunctionType 3 /Functions [" + ref() + " " + ref() + "] >>";
            case 3: return ref();
            default: return "[" + ref() + " " + std::to_string(pick(2)) + "]";
        }
    }

    // budget bounds the nesting of direct arrays; references can still lead deeper through other
    // objects.
    std::string space(int budget) {
        if (budget <= 0) return pick(2) ? ref() : "/DeviceRGB";
        switch (pick(9)) {
            case 0: return "/DeviceGray";
            case 1: return pick(2) ? "/CMYK" : "/RGB";
            case 2: return ref();
            case 3: return "[/Indexed " + space(budget - 1) + " 1 <00>]";
            case 4: return "[/ICCBased " + ref() + "]";
            case 5:
            case 6: return "[/Separation " + colorant() + " " + space(budget - 1) + " " + function() + "]";
            case 7: {
                std::string out = "[/DeviceN " + (pick(3) ? names_array() : ref()) + " " + space(budget - 1) + " " +
                                  function();
                if (pick(2)) {
                    out += " << /Colorants << /S1 " + space(budget - 1) + (pick(2) ? " /Sp#80t 1" : "") + " >> >>";
                }
                return out + "]";
            }
            // An array led by a space rather than a family name; device() and icc() end there, but
            // collect() and the DeviceN scan still walk its items.
            default: return "[" + space(budget - 1) + " " + ref() + "]";
        }
    }

    ColourDocument document(int objects) {
        objects_ = objects;
        // Two documents in three are acyclic.
        acyclic_ = pick(3) != 0;
        ColourDocument doc;
        for (int n = 1; n <= objects; ++n) {
            // ref() reads current_, so it must be set before object n is generated.
            current_ = n;
            const auto number = static_cast<std::uint32_t>(n);
            switch (pick(8)) {
                // Profile streams get /N 1 to 4 whatever their header says, so the component check
                // both passes and fails.
                case 0: doc.add_stream(number, "<< /N " + std::to_string(1 + pick(4)) + " >>", profile()); break;
                // Function streams whose bodies differ, so equivalent() reaches the decoded-byte
                // comparison.
                case 1: doc.add_stream(number, "<< /FunctionType 4 >>", pick(2) ? "{ 1 }" : "{ 2 }"); break;
                case 2: doc.add_stream(number, "<< /FunctionType 4 /Filter /FlateDecode >>", "broken"); break;
                case 3: doc.add(number, function()); break;
                default: doc.add(number, space(2)); break;
            }
        }
        // With current_ at 0, references drawn for content may name any object.
        current_ = 0;
        return doc;
    }

    std::string profile() {
        switch (pick(5)) {
            case 0: return std::string(19, 'x');
            case 1: return test::icc_profile_bytes("mntr", "RGB ", 4, 1);
            case 2: return test::icc_profile_bytes("prtr", "CMYK", 2, 0);
            case 3: return pick(4) ? std::string(20, 'z') : std::string(300, 'y');  // 300: over the limit
            default: return test::icc_profile_bytes("scnr", "GRAY", 2, 0);
        }
    }

    // One to five selections, each a reference or a direct space at one of three locations; some
    // are repeated three times and the first may recur at the end, so repeated selections are
    // exercised.
    ContentExecutionSummary content() {
        std::vector<std::pair<std::string, std::string>> selections;
        const int count = 1 + pick(5);
        static const char* locations[] = {"p1", "p2", "p1/x"};
        for (int i = 0; i < count; ++i) {
            std::pair<std::string, std::string> selection{pick(2) ? ref() : space(2), locations[pick(3)]};
            const int repeat = pick(4) == 0 ? 3 : 1;
            for (int r = 0; r < repeat; ++r) selections.push_back(selection);
        }
        if (!selections.empty() && pick(3) == 0) selections.push_back(selections.front());
        return test::selecting(selections, pick(4) == 0);
    }

private:
    // The only source of randomness.
    std::mt19937 random_;
    // Object count of the document being built; ref() draws from it.
    int objects_ = 1;
    // Number of the object being built, or 0 outside document().
    int current_ = 0;
    // Chosen per document; decides how ref() draws.
    bool acyclic_ = false;
};

// Renders every list with message and object id plus the three first uses, or only the error text,
// so one string comparison checks the whole result including order.
std::string describe(const Expected<IccBasedSummary, PdfError>& result) {
    if (!result) return "error: " + result.error().display();
    std::string out;
    auto list = [&out](const char* name, const std::vector<RuleFailure>& failures) {
        for (const RuleFailure& f : failures)
            out += fmt::format("{}: {} [{}]\n", name, f.message,
                               f.object ? fmt::format("{} {}", f.object->number, f.object->generation) : "-");
    };
    list("pdfa1", result->iccbased_pdfa1_failures);
    list("pdfa2", result->iccbased_pdfa2_failures);
    list("components", result->iccbased_component_failures);
    list("devicen8", result->devicen_component_pdfa1_failures);
    list("devicen32", result->devicen_component_pdfa2_failures);
    list("colorants", result->devicen_colorant_failures);
    list("separation", result->separation_consistency_failures);
    out += "gray " + result->first_device_gray_use.value_or("-") + "\nrgb " + result->first_device_rgb_use.value_or("-") +
           "\ncmyk " + result->first_device_cmyk_use.value_or("-") + "\n";
    return out;
}

// For 20000 seeds: 3 to 8 objects, generated content, a depth limit of 3, 6, 9 or 12 and a
// 200-byte decode limit, checked against the reference.
TEST(IccBasedSameResults, GeneratedDocumentsAgreeWithTheRecursiveReference) {
    int errors = 0, findings = 0;
    for (std::uint32_t seed = 1; seed <= 20000; ++seed) {
        Generator generator(seed);
        // The document is built first; content() then draws with the same engine and with that
        // document's object count and mode.
        const ColourDocument doc = generator.document(3 + generator.pick(6));
        const ContentExecutionSummary content = generator.content();
        SafetyLimits limits;
        static const std::uint64_t depths[] = {3, 6, 9, 12};
        // Small limits keep the reference's recursion shallow and make depth errors frequent.
        limits.max_reference_depth = depths[generator.pick(4)];
        // 200 bytes lets the small profiles decode while the 300-byte one overflows.
        limits.max_decoded_stream_size = 200;

        // A fresh Reference per seed, since its sets and maps accumulate; the ten empty braces
        // start every remaining member empty.
        Reference reference{doc.document, limits, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
        const auto expected = reference.inspect(content);
        const auto actual = icc_based::inspect(doc.document, content, limits);
        // On a mismatch the seed is printed, and it rebuilds the same case.
        ASSERT_EQ(describe(actual), describe(expected)) << "seed " << seed;
        // Counts seeds ending in an error and seeds with Separation findings, so the checks below
        // show that both outcomes were reached.
        if (!expected) {
            ++errors;
        } else if (!expected->separation_consistency_failures.empty()) {
            ++findings;
        }
    }
    // The generated documents exercise both outcomes.
    EXPECT_GT(errors, 1000);
    EXPECT_GT(findings, 300);
}

}  // namespace
}  // namespace vornel
