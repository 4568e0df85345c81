/*
 * Evaluates the rule tables for one validation profile and turns their findings into the report's
 * failures. validate_document calls evaluate_profile, which builds one RuleInputs per call and
 * either walks the PDF/UA-1 groups or, for PDF/A, runs the encryption rules first and stops there
 * when the document's inspections were skipped, otherwise walking the PDF/A groups. Every rule
 * passes through evaluate_rule, which picks a reader and dispatches on its kind, and the
 * aggregation helpers join a rule's findings into at most one failure. The failure list and a
 * check total then go to finish_report.
 */
#include "validation/rules_engine.hpp"

#include <iterator>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "metadata/dates.hpp"
#include "loading/inspection_summary.hpp"
#include "report/rendering.hpp"
#include "validation/finish_report.hpp"
#include "validation/validation.hpp"  // validate_document

namespace vornel::validation {

namespace {

// The template with its first "{}" replaced by `value`. Templates are our
// own constants; filling them by hand keeps a malformed one from ever
// becoming an exception.
std::string fill_placeholder(std::string_view templ, std::string_view value) {
    // Example: "found in {}" with value "page 3" gives "found in page 3"; only the first "{}" is
    // replaced and any later one stays literal.
    const std::size_t at = templ.find("{}");
    std::string out;
    // A template without a placeholder is returned unchanged and the value is dropped.
    if (at == std::string_view::npos) {
        out.assign(templ);
        return out;
    }
    out.reserve(templ.size() + value.size());
    out.append(templ.substr(0, at));
    out.append(value);
    // at + 2 skips the two placeholder characters.
    out.append(templ.substr(at + 2));
    return out;
}

void append_object_prefix(std::string& out, PdfObjectId id) {
    // Writes e.g. "12 0: " for object 12 generation 0, the prefix the located aggregation puts
    // before a finding.
    fmt::format_to(std::back_inserter(out), "{} {}: ", id.number, id.generation);
}

// Combines the lambdas of evaluate_rule into one visitor for std::visit; the deduction guide below
// lets Overloaded{...} be built straight from lambdas.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

ValidationFailure failure(std::string_view rule_id, std::string_view message, std::optional<PdfObjectId> object,
                          FailureCategory category) {
    // Both views are copied into owned strings, so the failure outlives the caller's buffers.
    return ValidationFailure{std::string(rule_id), std::string(message), object, category};
}

JoinedFailure joined_failure(std::span<const RuleFailure> failures) {
    JoinedFailure joined;
    std::size_t length = 0;
    // Reserves each message plus two bytes of separator, two more than needed since the last
    // finding has none.
    for (const RuleFailure& finding : failures) length += finding.message.size() + 2;
    joined.message.reserve(length);
    for (std::size_t i = 0; i < failures.size(); ++i) {
        if (i != 0) joined.message += "; ";
        joined.message += failures[i].message;
    }
    // Two findings on the same object still name no object.
    if (failures.size() == 1) joined.object = failures.front().object;
    return joined;
}

void aggregate_failures(std::span<const RuleFailure> failures, std::string_view rule_id, FailureList& out) {
    // The empty check comes first because joined_failure requires a non-empty list.
    if (failures.empty()) return;
    JoinedFailure joined = joined_failure(failures);
    out.push_back(ValidationFailure{std::string(rule_id), std::move(joined.message), joined.object,
                                    FailureCategory::Conformance});
}

void aggregate_failures_with_location(std::span<const RuleFailure> failures, std::string_view rule_id,
                                      std::optional<std::string_view> label, FailureList& out) {
    if (failures.empty()) return;
    std::string message;
    for (std::size_t i = 0; i < failures.size(); ++i) {
        const RuleFailure& finding = failures[i];
        if (i != 0) message += "; ";
        // Example: findings {object 5 0, "bad"} and {no object, "missing"} with label "direct
        // profile" give "5 0: bad; direct profile: missing".
        if (finding.object) {
            append_object_prefix(message, *finding.object);
        } else if (label) {
            message += *label;
            message += ": ";
        }
        message += finding.message;
    }
    std::optional<PdfObjectId> object;
    // As in joined_failure, only a single finding names its object.
    if (failures.size() == 1) object = failures.front().object;
    out.push_back(ValidationFailure{std::string(rule_id), std::move(message), object, FailureCategory::Conformance});
}

void compare_field(const std::map<std::string, std::string>& info_entries, std::string_view key,
                   std::span<const std::string> xmp_values, std::string_view rule_id, std::string_view xmp_label,
                   std::optional<PdfObjectId> object, FailureList& out) {
    // The map's default comparator needs a std::string key, hence the conversion.
    const auto entry = info_entries.find(std::string(key));
    if (entry == info_entries.end()) return;
    // Zero or several XMP values always fail once the Info key exists, even when one of them
    // denotes the same date.
    if (xmp_values.size() == 1 && metadata::dates_equivalent(entry->second, xmp_values.front())) return;
    std::string message = fmt::format("Info {} {} is not equivalent to {} {}", key,
                                      rendering::quoted_form(entry->second), xmp_label,
                                      rendering::quoted_list(xmp_values));
    // Categorised as Metadata, unlike the two aggregations, which push Conformance.
    out.push_back(ValidationFailure{std::string(rule_id), std::move(message), object, FailureCategory::Metadata});
}

std::optional<std::string> pdfa_output_colour_space(const OutputIntentsSummary& output_intents) {
    const OutputIntentSummary* last = nullptr;
    // Each qualifying intent overwrites the previous one, so the last wins; intents that fail the
    // checks are skipped without clearing an earlier choice.
    for (const OutputIntentSummary& intent : output_intents.intents) {
        if (!intent.is_dictionary || !intent.profile_is_stream || !intent.subtype) continue;
        const std::string& subtype = *intent.subtype;
        if (subtype == "GTS_PDFA1" || subtype == "GTS_PDFA2" || subtype == "GTS_PDFA3") last = &intent;
    }
    // When the last qualifying intent has no ICC header the result is absent, even if an earlier
    // intent had one; there is no fallback.
    if (last == nullptr || !last->icc_header) return std::nullopt;
    return last->icc_header->colour_space;
}

void unreadable_objects_rule(const RuleInputs& inputs, std::string_view rule_id, FailureList& out) {
    // The objects the parser could not read, then the streams content
    // execution and the font inspection could not read. The parser never
    // gives the inspections an object it could not read, so the lists
    // share no object; a stream both inspections list is listed once.
    const std::vector<pdf::UnreadableObjects>& unreadable = inputs.inspection.unreadable_objects;
    const std::vector<UnreadableStream>& content = inputs.inspection.content.unreadable_streams;
    // Pointers into the inspection lists avoid copies; they stay valid because the inputs outlive
    // this call.
    std::vector<const UnreadableStream*> streams;
    streams.reserve(content.size() + inputs.inspection.fonts.unreadable_streams.size());
    std::set<PdfObjectId> listed;
    for (const UnreadableStream& stream : content) {
        streams.push_back(&stream);
        // Every content stream is kept, and its id is seeded into listed so the font pass can skip
        // it.
        listed.insert(stream.id);
    }
    for (const UnreadableStream& stream : inputs.inspection.fonts.unreadable_streams)
        if (listed.insert(stream.id).second) streams.push_back(&stream);
    if (unreadable.empty() && streams.empty()) return;
    // Counts every object, including any cut off by the text cap, to decide whether one object is
    // named.
    std::uint64_t objects = streams.size();
    for (const pdf::UnreadableObjects& run : unreadable) objects += run.count;
    std::string message;
    for (const pdf::UnreadableObjects& run : unreadable) {
        // A false return from append_capped ends the current run's loop; the next run is started
        // only while the message is still under the cap.
        if (message.size() >= kFindingTextCap) break;
        const std::string reason = pdf::describe_unreadable(run);
        // Walks the object numbers from run.first up to, but not including, run.end(), all with
        // the run's generation.
        for (std::uint64_t number = run.first; number < run.end(); ++number) {
            if (!append_capped(message, "; ",
                               fmt::format("object {} {} cannot be read: {}", number, run.generation, reason)))
                break;
        }
    }
    // Streams are still attempted after the parser loop stops; the first refusal by append_capped
    // ends this loop.
    for (const UnreadableStream* stream : streams) {
        if (!append_capped(message, "; ",
                           fmt::format("object {} {} cannot be read: {}", stream->id.number, stream->id.generation,
                                       stream->reason)))
            break;
    }
    std::optional<PdfObjectId> object;
    // Example: no parser runs and one stream gives objects == 1 and names that stream; a single
    // parser run of count 1 and no streams names that run's first object.
    if (objects == 1) {
        object = unreadable.empty() ? streams.front()->id
                                    : PdfObjectId{unreadable.front().first, unreadable.front().generation};
    }
    out.push_back(ValidationFailure{std::string(rule_id), std::move(message), object, FailureCategory::Conformance});
}

void evaluate_rule(const RuleDescriptor& rule, const RuleInputs& inputs, FailureList& out) {
    // The profile check comes first, so only_when never runs for a profile outside the rule.
    if (!rule.profiles.contains(inputs.profile)) return;
    if (rule.only_when != nullptr && !rule.only_when(inputs)) return;
    // The part-1 reader is used only when it is set; otherwise PDF/A-1 falls back to read like the
    // later parts.
    const bool use_part_1 =
        is_part_1(inputs.profile) && !std::holds_alternative<std::monostate>(rule.read_part_1);
    // A rule with neither reader set holds monostate and yields nothing.
    const RuleReader& read = use_part_1 ? rule.read_part_1 : rule.read;

    std::visit(
        Overloaded{
            [](std::monostate) {},
            [&](FlagReader fails) {
                if (!fails(inputs)) return;
                // write_message, when set, wins over the fixed message.
                std::string message =
                    rule.write_message != nullptr ? rule.write_message(inputs) : std::string(rule.message);
                const std::optional<PdfObjectId> object =
                    rule.object != nullptr ? rule.object(inputs) : std::nullopt;
                out.push_back(ValidationFailure{std::string(rule.rule_id), std::move(message), object, rule.category});
            },
            [&](IdListReader ids_of) {
                const std::vector<PdfObjectId>& ids = ids_of(inputs);
                if (ids.empty()) return;
                std::optional<PdfObjectId> object;
                // Only a single id names its object; two or more leave it empty.
                if (ids.size() == 1) object = ids.front();
                out.push_back(ValidationFailure{std::string(rule.rule_id), std::string(rule.message), object,
                                                rule.category});
            },
            [&](IdFindingsReader ids_of) {
                const ObjectIdFindings& ids = ids_of(inputs);
                if (ids.empty()) return;
                std::optional<PdfObjectId> object;
                // ObjectIdFindings is handled like the id list: one failure with the fixed
                // message, naming the object only when there is exactly one.
                if (ids.size() == 1) object = ids.front();
                out.push_back(ValidationFailure{std::string(rule.rule_id), std::string(rule.message), object,
                                                rule.category});
            },
            [&](FindingsReader findings_of) {
                const std::vector<RuleFailure>& first = findings_of(inputs);
                std::vector<RuleFailure> merged;
                std::span<const RuleFailure> findings = first;
                // The merged copy is made only when the second list is non-empty; otherwise the
                // span views the first list directly.
                if (rule.merge_with != nullptr) {
                    const std::vector<RuleFailure>& second = rule.merge_with(inputs);
                    if (!second.empty()) {
                        merged.reserve(first.size() + second.size());
                        merged.insert(merged.end(), first.begin(), first.end());
                        merged.insert(merged.end(), second.begin(), second.end());
                        findings = merged;
                    }
                }
                if (findings.empty()) return;
                if (rule.aggregation == Aggregation::Located) {
                    aggregate_failures_with_location(findings, rule.rule_id, rule.label, out);
                } else {
                    aggregate_failures(findings, rule.rule_id, out);
                }
                // Both aggregations push a Conformance failure; this overwrites it with the rule's
                // category, and back() is valid because a non-empty list always pushes one.
                out.back().category = rule.category;
            },
            [&](LocationReader location_of) {
                const std::optional<std::string>& location = location_of(inputs);
                if (!location) return;
                // The location appears only inside the message; the failure names no object.
                out.push_back(ValidationFailure{std::string(rule.rule_id), fill_placeholder(rule.message, *location),
                                                std::nullopt, rule.category});
            },
            [&](RuleFunction evaluate) { evaluate(inputs, rule.rule_id, out); },
        },
        read);
}

void evaluate_rules(std::span<const RuleDescriptor> rules, const RuleInputs& inputs, FailureList& out) {
    // Rules run in table order, which failures sharing an identifier keep after sorting.
    for (const RuleDescriptor& rule : rules) evaluate_rule(rule, inputs, out);
}

namespace {

void evaluate_groups(std::span<const RuleGroup> groups, const RuleInputs& inputs, FailureList& out) {
    for (const RuleGroup& group : groups) {
        // A rule runs only when both its group's set and its own set, checked in evaluate_rule,
        // contain the profile.
        if (group.profiles.contains(inputs.profile)) evaluate_rules(group.rules, inputs, out);
    }
}

}  // namespace

std::vector<ValidationFailure> evaluate_profile(const PdfDocument& document, const InspectionSummary& inspection,
                                               ValidationProfile profile) {
    FailureList failures;

    if (profile == ValidationProfile::PdfUa1) {
        // PDF/UA-1 does not stop at encryption: an encrypted document has
        // empty summaries and its rules run on them.
        const RuleInputs inputs{document, inspection, profile, std::nullopt};
        evaluate_groups(pdfua1_rule_groups(), inputs, failures);
        return failures;
    }

    const RuleInputs inputs{document, inspection, profile, pdfa_output_colour_space(document.output_intents)};
    // The encryption rules run before the stop, so an encrypted document still reports that
    // failure.
    evaluate_rules(encryption_rules(), inputs, failures);
    // A document whose inspections were skipped ends PDF/A evaluation here, with only the
    // encryption failures.
    if (document.inspections_skipped) return failures;
    evaluate_groups(pdfa_rule_groups(), inputs, failures);
    return failures;
}

ValidationReport validate_document(PdfDocument document, InspectionSummary inspection, ValidationProfile profile) {
    FailureList failures = evaluate_profile(document, inspection, profile);
    // A PDF/A validation that stopped at an encrypted document declares the
    // checks it made; only implemented profiles reach the engine, and an
    // unimplemented one would get the total of a report with no declared
    // checks.
    const std::uint64_t total = profile != ValidationProfile::PdfUa1 && document.inspections_skipped
                                    ? kEncryptedStopCheckTotal
                                    : check_total(profile).value_or(0);
    // The document and the failures are moved into finish_report, which builds the report.
    return finish_report(std::move(document), profile, std::move(failures), total);
}

}  // namespace vornel::validation
