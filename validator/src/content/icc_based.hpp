// The colour-space inspector: ICCBased profiles, the first uses of the device
// colour spaces, DeviceN component limits and colorants, and the consistency
// of Separation colour spaces.
//
// Every walk here runs on a loop or an explicit stack, whatever the reference
// depth limit, and does work bounded by the size of the file and of the
// content summary: colour spaces selected many times are walked once (or
// twice, for the Separation check) and their later selections replay what
// the walk found, with the same results as walking them again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "content/content_support.hpp"
#include "document/error.hpp"
#include "document/rule_failure.hpp"
#include "document/safety_limits.hpp"
#include "document/shared_facts.hpp"
#include "document/stream_decoding.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/document.hpp"
#include "platform/pdf/object.hpp"

namespace vornel {

// What the colour-space inspector found. A finding of the three ICC lists
// names the profile's object when the profile was reached through a
// reference, and no object for a direct profile.
struct IccBasedSummary {
    std::vector<RuleFailure> iccbased_pdfa1_failures;
    std::vector<RuleFailure> iccbased_pdfa2_failures;
    std::vector<RuleFailure> iccbased_component_failures;
    // DeviceN spaces over 8 (PDF/A-1) and over 32 (PDF/A-2/3) components, and
    // spot colorants without a /Colorants entry.
    std::vector<RuleFailure> devicen_component_pdfa1_failures;
    std::vector<RuleFailure> devicen_component_pdfa2_failures;
    std::vector<RuleFailure> devicen_colorant_failures;
    std::vector<RuleFailure> separation_consistency_failures;
    // Locations of the first use of each device colour space.
    std::optional<std::string> first_device_gray_use;
    std::optional<std::string> first_device_rgb_use;
    std::optional<std::string> first_device_cmyk_use;

    friend bool operator==(const IccBasedSummary&, const IccBasedSummary&) = default;
};

namespace icc_based {

// Inspects the colour spaces that content selected, and every DeviceN colour
// space of the file. Fails with ReferenceDepthExceeded, IccProfileTooLarge or
// UnexpectedType.
Expected<IccBasedSummary, PdfError> inspect(const pdf::Document& document, const ContentExecutionSummary& content,
                                            const SafetyLimits& limits);
// The same, decoding profiles and tint transforms under the load's budget of
// decoded bytes (passing it ends the load with the parser's decoded-size
// error).
Expected<IccBasedSummary, PdfError> inspect(const pdf::Document& document, const ContentExecutionSummary& content,
                                            const SafetyLimits& limits, StreamDecoding& decoding);

// --- DeviceN ---------------------------------------------------------------

// The three lists of DeviceN findings: over 8 components, over 32 components,
// spot colorants without a /Colorants entry.
struct DeviceNFindings {
    std::vector<RuleFailure> over_8_components;
    std::vector<RuleFailure> over_32_components;
    std::vector<RuleFailure> missing_colorants;
};

// The number of colorants of a DeviceN array: the length of its second
// element when that resolves to an array, else 0.
Expected<std::size_t, PdfError> devicen_component_count(const pdf::Document& document, const pdf::Array& devicen,
                                                        std::uint64_t max_reference_depth);

// Whether every colorant of a DeviceN array other than the four process
// colorants has an entry in the /Colorants dictionary of its attributes.
Expected<bool, PdfError> devicen_colorants_present(const pdf::Document& document, const pdf::Array& devicen,
                                                   std::uint64_t max_reference_depth);

// The verdicts of devicen_colorants_present for the DeviceN arrays of one
// inspection. Many arrays may share one array of colorant names and one
// /Colorants dictionary by reference: the names of a list are read once (its
// spot colorants, each once), and the verdict of a list against a
// dictionary is made once. A dictionary with fewer entries than the list
// has distinct spot colorants cannot hold them all, so a verdict costs at
// most the smaller of the two.
class ColorantLists {
public:
    Expected<bool, PdfError> present(const pdf::Document& document, const pdf::Array& devicen,
                                     std::uint64_t max_reference_depth);

    // How many lists of names were read, and how many verdicts against a
    // dictionary were made (for tests).
    std::uint64_t lists_read() const { return spots_.derivations(); }
    std::uint64_t verdicts_made() const { return verdicts_.derivations(); }

private:
    // Whether every member of a list is a name, and its distinct names other
    // than the process colorants (views into the list).
    struct Spots {
        bool all_names = true;
        std::vector<std::string_view> names;
    };
    SharedFacts<Spots> spots_;
    SharedFacts<bool, std::pair<const void*, const void*>, PairKeyHash> verdicts_;
};

// The names Cyan, Magenta, Yellow and Black, exactly.
bool is_process_colorant(const pdf::Object& object);

// The indirect objects already looked at by the per-object DeviceN pass:
// one bit per object of the document, by its place in the document's
// ascending object table.
class InspectedObjects {
public:
    explicit InspectedObjects(const pdf::Document& document)
        : document_(document), marked_(document.objects().size(), false) {}

    // True when `id` was not in the set yet. An id the document holds no
    // object under is never kept: nothing is inspected under it, so
    // whether it was met before makes no difference.
    bool insert(PdfObjectId id);
    // The same for the object at `place` in the document's object table.
    bool insert_at(std::size_t place) {
        if (marked_[place]) return false;
        marked_[place] = true;
        return true;
    }

private:
    const pdf::Document& document_;
    std::vector<bool> marked_;
};

// Looks for DeviceN arrays in `object` and everything it contains, following
// references to objects not yet inspected, and reports each one under the
// nearest indirect object holding it (`holder` for what `object` contains
// directly). Runs on a work list; the order of the findings is left to the
// caller's sort.
Status inspect_devicen_object(const pdf::Document& document, const pdf::Object& object,
                              std::optional<PdfObjectId> holder, std::uint64_t max_reference_depth,
                              InspectedObjects& inspected, DeviceNFindings& findings, ColorantLists& colorants);

// --- Separation ------------------------------------------------------------

// Whether two objects are equivalent for the Separation check: resolved,
// compared kind by kind, arrays element by element and dictionaries key by
// key (stopping at the first difference), streams by their entries other
// than /Filter and /DecodeParms and then by their decoded data. Each pair of
// objects is compared once per run, with the depth it needed, so shared
// subtrees cost nothing more; a pair met again inside its own comparison is
// a cycle, which no depth limit lets finish: ReferenceDepthExceeded at once.
class Equivalence {
public:
    Equivalence(const pdf::Document& document, std::uint64_t max_decoded_stream_size,
                std::uint64_t max_reference_depth, StreamDecoding& decoding);

    // `max_reached` is raised to the deepest level that the comparison
    // reached. Fails with ReferenceDepthExceeded, or UnexpectedType "could
    // not decode Separation stream" when compared streams cannot be decoded.
    Expected<bool, PdfError> equivalent(const pdf::Object& first, const pdf::Object& second, std::uint64_t depth,
                                        std::uint64_t& max_reached);

private:
    struct Outcome {
        bool equivalent = false;
        std::uint64_t needed_depth = 0;
    };
    using Pair = std::pair<const pdf::Object*, const pdf::Object*>;
    using PairHash = PairKeyHash;

    Expected<std::shared_ptr<const std::string>, PdfError> decoded(const pdf::Stream& stream);

    const pdf::Document& document_;
    std::uint64_t max_decoded_stream_size_;
    std::uint64_t max_reference_depth_;
    StreamDecoding& decoding_;
    std::unordered_map<Pair, Outcome, PairHash> outcomes_;
    std::unordered_map<const pdf::Stream*, std::shared_ptr<const std::string>> decoded_;
    // The streams in `decoded_` by a hash of their stored bytes.
    std::unordered_map<std::size_t, std::vector<const pdf::Stream*>> decoded_by_data_;
    std::uint64_t decoded_bytes_ = 0;
};

// Convenience form of Equivalence::equivalent for one comparison.
Expected<bool, PdfError> equivalent_pdf_objects(const pdf::Document& document, const pdf::Object& first,
                                                const pdf::Object& second, std::uint64_t max_decoded_stream_size,
                                                std::uint64_t max_reference_depth, std::uint64_t depth);

// The Separation check over the selected colour spaces of one document: the
// first Separation met with a colorant name sets the alternate space and tint
// transform that every later one with that name must match.
//
// A walk descends into every array, dictionary, stream dictionary and
// reference below a colour space. One walk of an object puts every colorant
// below it into the map, so every later walk of it makes the comparisons of
// the second walk again: an object (and a selected colour space) is walked at
// most twice, and later occurrences replay the findings of its second walk,
// provided the depth that walk needed still fits under the limit. An object
// met a third time on its own path repeats forever: ReferenceDepthExceeded.
class SeparationCollector {
public:
    SeparationCollector(const pdf::Document& document, std::uint64_t max_decoded_stream_size,
                        std::uint64_t max_reference_depth, StreamDecoding& decoding);

    // Walks one selection of a colour space. `selection` identifies the
    // colour space: equal values for equal colour-space objects.
    Status collect_separations(const pdf::Object& color_space, std::size_t selection);

    // Whether another selection of `selection` can add nothing, so the caller
    // may skip it: it was walked twice and the findings are at their cap.
    bool saturated(std::size_t selection) const;

    std::vector<RuleFailure> take_findings() { return std::move(findings_); }

private:
    struct Recording;
    struct Node;
    struct Frame;

    Status walk(const pdf::Object& object, std::uint64_t node_key);
    Status check_separation(const pdf::Array& array, std::uint64_t depth, Frame& frame);
    Status replay(std::uint64_t node_key, std::uint64_t depth, Frame* frame);
    void add_finding(std::string message, Frame* frame);

    const pdf::Document& document_;
    std::uint64_t max_reference_depth_;
    Equivalence equivalence_;
    // Colorant name -> the alternate space and tint transform of the first
    // Separation with that name (views into the document or the content
    // summary, which outlive the run).
    std::map<std::string, std::pair<const pdf::Object*, const pdf::Object*>> colorants_;
    std::vector<RuleFailure> findings_;
    FindingTextBudget budget_;
    std::unordered_map<std::uint64_t, std::unique_ptr<Node>> nodes_;
    std::unordered_map<std::uint64_t, std::uint32_t> on_path_;
};

// --- The inspector ---------------------------------------------------------

// The working state of one run of `inspect`.
class Inspector {
public:
    // Profiles are decoded under `decoding`, which must outlive the inspector.
    Inspector(const pdf::Document& document, const SafetyLimits& limits, StreamDecoding& decoding);

    // What one walk made that depends on its location, so that another
    // selection of the same colour space at another location can make it
    // again without walking.
    struct DeviceWalkRecord {
        // The location suffix that the walk added at its last step.
        std::string suffix;
        struct DeviceNUse {
            std::size_t suffix_length = 0;
            std::size_t count = 0;
            bool colorants_present = true;
        };
        std::vector<DeviceNUse> devicen_uses;
    };
    struct IccWalkRecord {
        // A profile written directly in its ICCBased array: its key is the
        // walk's location followed by `suffix`.
        bool direct_profile = false;
        std::string suffix;
        const pdf::Object* profile = nullptr;
    };

    // The device walk: first uses of the device colour spaces and the DeviceN
    // use check, along the chain of alternates and bases. An object met again
    // on its own chain would repeat the walk until the depth limit:
    // ReferenceDepthExceeded at once.
    Status inspect_device_color_space_at_depth(const pdf::Object& color_space,
                                               std::string_view location, std::uint64_t depth,
                                               DeviceWalkRecord* record = nullptr);
    // The ICC walk: the profile of an ICCBased space at the end of the chain of
    // alternates and bases, inspected once per key.
    Status inspect_icc_color_space_at_depth(const pdf::Object& color_space,
                                            std::string_view location, std::uint64_t depth,
                                            IccWalkRecord* record = nullptr);

    // Makes again, at `location`, what a walk recorded.
    void replay_device_walk(const DeviceWalkRecord& record, std::string_view location);
    Status replay_icc_walk(const IccWalkRecord& record, std::string_view location);

    // Keep the first failure per key.
    void record_failure(const ResourceKey& key, std::string message);
    void record_failure_pdfa2(const ResourceKey& key, std::string message);
    void record_component_failure(const ResourceKey& key, std::string message);
    // Kind 0 DeviceGray, 1 DeviceRGB, 2 DeviceCMYK: keeps the first location.
    void record_device_color(int kind, std::string_view location);

    // Moves the collected findings into the summary (the DeviceN lists
    // unsorted, the Separation list empty).
    IccBasedSummary take_summary();

    // The colorant verdicts of the run, shared with the per-object DeviceN
    // pass.
    ColorantLists& colorant_lists() { return colorants_; }

private:
    // What inspecting one profile stream records, in order.
    struct ProfileRecord {
        int list = 0;  // 0 PDF/A-1, 1 PDF/A-2/3, 2 components
        std::string message;
    };

    Status inspect_profile(const ResourceKey& key, const pdf::Object& profile);
    Expected<std::vector<ProfileRecord>, PdfError> profile_records(const pdf::Stream& stream);
    void add_devicen_use(std::string_view location, std::size_t count, bool colorants_present);

    const pdf::Document& document_;
    const SafetyLimits& limits_;
    StreamDecoding* decoding_;
    DeviceNFindings devicen_;
    ColorantLists colorants_;
    std::optional<std::string> first_uses_[3];
    std::set<ResourceKey> inspected_profiles_;
    std::map<ResourceKey, RuleFailure> pdfa1_failures_;
    std::map<ResourceKey, RuleFailure> pdfa2_failures_;
    std::map<ResourceKey, RuleFailure> component_failures_;
    // The records of each profile stream inspected, so that a direct profile
    // reached under several locations is decoded once.
    std::unordered_map<const pdf::Stream*, std::vector<ProfileRecord>> profile_records_;
};

}  // namespace icc_based

}  // namespace vornel
