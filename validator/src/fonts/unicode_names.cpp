#include "fonts/unicode_names.hpp"

#include <map>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "document/object_resolution.hpp"
#include "platform/pdf/document.hpp"
#include "platform/unicode/utf8.hpp"

namespace vornel::unicode_names {

namespace {

constexpr std::string_view kBaseFontMessage = "a font /BaseFont name is not valid UTF-8";

std::string colorant_message(std::string_view context) {
    std::string message = "a ";
    message += context;
    message += " name is not valid UTF-8";
    return message;
}

// Where one walk puts its findings.
struct Sink {
    std::vector<RuleFailure>& findings;
    // When set, a finding equal in owner and message to one already made is
    // left out: the list is freed of duplicates at the end anyway, and this
    // keeps it as short as the distinct findings while it grows.
    std::set<std::pair<std::optional<PdfObjectId>, std::string>>* made = nullptr;
    // When set, receives the messages of the findings made before the walk
    // followed any reference, that is while the owner was still the one the
    // walk started with.
    std::set<std::string>* made_at_start = nullptr;

    void add(std::string_view message, std::optional<PdfObjectId> owner, bool at_start) {
        if (at_start && made_at_start != nullptr) made_at_start->emplace(message);
        if (made != nullptr && !made->emplace(owner, std::string(message)).second) return;
        findings.push_back(RuleFailure{std::string(message), owner});
    }
};

// One object waiting on the walk's stack.
struct Pending {
    // The object, or, for the dictionary a walk starts at (a page's
    // resources), the dictionary alone.
    const pdf::Object* object = nullptr;
    const pdf::Dictionary* dictionary = nullptr;
    std::optional<PdfObjectId> owner;
    std::uint64_t depth = 0;
    // No reference has been followed between the start of the walk and here.
    bool at_start = true;
};

Status check_name(const pdf::Document& document, const pdf::Object* name,
                  std::optional<PdfObjectId> owner, std::uint64_t max_depth, Sink& sink,
                  std::string_view context, bool at_start) {
    if (name == nullptr) return std::monostate{};
    auto resolved = object_resolution::resolve_optional(document, *name, max_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr) return std::monostate{};
    auto bytes = (*resolved)->as_name();
    if (bytes.has_value() && !utf8::is_valid(*bytes)) sink.add(colorant_message(context), owner, at_start);
    return std::monostate{};
}

Status check_dictionary(const pdf::Document& document, const pdf::Dictionary& dictionary,
                        const Pending& item, std::uint64_t max_depth, Sink& sink) {
    auto type = object_resolution::resolved_name(document, dictionary, "Type", max_depth);
    if (!type) return unexpected(std::move(type).error());
    if (*type != std::optional<std::string_view>("Font")) return std::monostate{};
    auto base_font = object_resolution::resolved_name(document, dictionary, "BaseFont", max_depth);
    if (!base_font) return unexpected(std::move(base_font).error());
    if (*base_font && !utf8::is_valid(**base_font)) sink.add(kBaseFontMessage, item.owner, item.at_start);
    return std::monostate{};
}

// Whether a colorant array holds a name that is not valid UTF-8, by the
// array's place in the document: DeviceN arrays that share one array by
// reference have its names checked once. All findings of one array have
// the same message and owner, so one finding stands for all of them.
struct ColorantArrays {
    std::unordered_map<const pdf::Array*, bool> invalid;
    std::uint64_t names_checked = 0;
};

Status check_colour_space(const pdf::Document& document, const pdf::Array& array,
                          const Pending& item, std::uint64_t max_depth, Sink& sink, ColorantArrays& colorant_arrays) {
    if (array.size() < 2) return std::monostate{};
    auto family = array.front().as_name();  // as written, not resolved
    if (!family) return std::monostate{};
    if (*family == "DeviceN") {
        auto colorants = object_resolution::resolve_optional(document, array[1], max_depth);
        if (!colorants) return unexpected(std::move(colorants).error());
        const pdf::Array* names = *colorants ? (*colorants)->as_array() : nullptr;
        if (names == nullptr) return std::monostate{};
        auto known = colorant_arrays.invalid.find(names);
        if (known == colorant_arrays.invalid.end()) {
            bool invalid = false;
            for (const pdf::Object& name : *names) {
                ++colorant_arrays.names_checked;
                auto resolved = object_resolution::resolve_optional(document, name, max_depth);
                if (!resolved) return unexpected(std::move(resolved).error());
                if (*resolved == nullptr) continue;
                auto bytes = (*resolved)->as_name();
                invalid = invalid || (bytes.has_value() && !utf8::is_valid(*bytes));
            }
            known = colorant_arrays.invalid.emplace(names, invalid).first;
        }
        if (known->second) sink.add(colorant_message("DeviceN colourant"), item.owner, item.at_start);
    } else if (*family == "Separation") {
        return check_name(document, &array[1], item.owner, max_depth, sink, "Separation colourant", item.at_start);
    }
    return std::monostate{};
}

// The children of one array or dictionary still to be visited, in order.
// A container stands on the walk's stack as one entry however many children
// it has, so the stack grows with the nesting, not with the size of arrays.
struct Children {
    std::span<const pdf::Object> elements;
    std::span<const pdf::Dictionary::Entry> entries;
    std::size_t next = 0;
    std::optional<PdfObjectId> owner;
    std::uint64_t depth = 0;
    bool at_start = true;

    bool done() const { return next == elements.size() + entries.size(); }
    Pending take() {
        const std::size_t at = next++;
        const pdf::Object* object = at < elements.size() ? &elements[at] : &entries[at - elements.size()].second;
        return Pending{object, nullptr, owner, depth, at_start};
    }
};

// Walks `start` and everything under it: dictionary and stream-dictionary
// values and array elements one level deeper, and each reference not yet in
// `visited` (which it joins) one level deeper with the reference as the new
// owner. A dictionary with /Type /Font is tested for its /BaseFont; an array
// that is a DeviceN or Separation colour space for its colorant names. Each
// finding goes to `sink` with the owner of the place where it was made.
// Nesting past `max_depth` fails with ReferenceDepthExceeded; so does a
// reference chain that is too deep.
//
// The walk takes the order of a recursive pre-order visit (dictionary values
// in stored order, array elements in order), kept on an explicit stack of
// the containers being visited, each with its next child, so no input can
// exhaust the native stack. The visited set is therefore consulted in the
// same order, and the first error is the same one, as a recursive walk would
// meet them.
Status walk(const pdf::Document& document, Pending start, std::uint64_t max_depth, std::set<PdfObjectId>& visited,
            Sink& sink, ColorantArrays& colorant_arrays) {
    std::vector<Children> stack;
    std::optional<Pending> next = start;
    while (next || !stack.empty()) {
        if (!next) {
            Children& top = stack.back();
            if (top.done()) {
                stack.pop_back();
                continue;
            }
            next = top.take();
        }
        const Pending item = *next;
        next.reset();
        if (item.depth > max_depth) return unexpected(PdfError::reference_depth_exceeded(max_depth));

        const pdf::Dictionary* dictionary = item.dictionary;
        if (dictionary == nullptr && item.object != nullptr) {
            const pdf::Object& object = *item.object;
            if (auto id = object.as_reference()) {
                if (!visited.insert(*id).second) continue;
                auto resolved = object_resolution::resolve_optional(document, object, max_depth);
                if (!resolved) return unexpected(std::move(resolved).error());
                if (*resolved != nullptr) next = Pending{*resolved, nullptr, *id, item.depth + 1, false};
                continue;
            }
            if (const pdf::Array* array = object.as_array()) {
                auto checked = check_colour_space(document, *array, item, max_depth, sink, colorant_arrays);
                if (!checked) return checked;
                if (!array->empty())
                    stack.push_back(Children{std::span<const pdf::Object>(array->begin(), array->size()), {}, 0,
                                             item.owner, item.depth + 1, item.at_start});
                continue;
            }
            if (const pdf::Stream* stream = object.as_stream()) {
                dictionary = &stream->dictionary;  // its data is never decoded
            } else {
                dictionary = object.as_dictionary();
            }
        }
        if (dictionary == nullptr) continue;

        auto checked = check_dictionary(document, *dictionary, item, max_depth, sink);
        if (!checked) return checked;
        if (!dictionary->entries().empty())
            stack.push_back(Children{{}, dictionary->entries(), 0, item.owner, item.depth + 1, item.at_start});
    }
    return std::monostate{};
}

}  // namespace

Expected<std::vector<RuleFailure>, PdfError> inspect(const pdf::Document& document, std::span<const PageEntry> pages,
                                                     const SafetyLimits& limits, std::uint64_t* colorant_names_checked) {
    std::set<PdfObjectId> visited;
    ColorantArrays colorant_arrays;
    std::vector<RuleFailure> findings;
    std::set<std::pair<std::optional<PdfObjectId>, std::string>> made;
    // A resources dictionary that several pages reach (the same object) is
    // walked once. Every reference inside it is in the visited set after that
    // first walk, so walking it again for a later page would only repeat the
    // findings made before any reference was followed, now owned by that
    // page: they are kept here per dictionary and replayed instead.
    std::map<const pdf::Dictionary*, std::set<std::string>> walked_resources;
    // The resources of each page dictionary, found once however many pages
    // list it.
    PageDictionaryMemo<const pdf::Dictionary*> page_resources;

    for (const PageEntry& page : pages) {
        const pdf::Dictionary* page_dictionary = page.resolve(document);
        if (page_dictionary == nullptr) continue;
        auto found = page_resources.find_or_make(*page_dictionary, [&] {
            return object_resolution::inherited_page_resources(document, *page_dictionary, limits);
        });
        if (!found) return unexpected(std::move(found).error());
        const pdf::Dictionary* const* resources = *found;
        if (*resources == nullptr) continue;

        Sink sink{findings, &made};
        if (auto walked = walked_resources.find(*resources); walked != walked_resources.end()) {
            for (const std::string& message : walked->second) sink.add(message, page.id(), false);
            continue;
        }
        std::set<std::string> made_at_start;
        sink.made_at_start = &made_at_start;
        auto result = walk(document, Pending{nullptr, *resources, page.id(), 0, true}, limits.max_reference_depth,
                           visited, sink, colorant_arrays);
        if (colorant_names_checked != nullptr) *colorant_names_checked = colorant_arrays.names_checked;
        if (!result) return unexpected(std::move(result).error());
        walked_resources.emplace(*resources, std::move(made_at_start));
    }
    sort_and_deduplicate_findings(findings);
    return findings;
}

Status inspect_name(const pdf::Document& document, const pdf::Object* name, std::optional<PdfObjectId> owner,
                    std::uint64_t max_depth, std::vector<RuleFailure>& findings, std::string_view context) {
    Sink sink{findings};
    return check_name(document, name, owner, max_depth, sink, context, false);
}

}  // namespace vornel::unicode_names
