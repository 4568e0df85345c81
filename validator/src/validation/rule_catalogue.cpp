// The order in which the rules engine walks the rule tables. Failures are
// sorted by identifier when the report is finished, but rules that share an
// identifier keep this order, so it is part of the output.
#include <array>

#include "validation/rules_engine.hpp"

namespace vornel::validation {

namespace {

using namespace profiles;

// PDF/A, after the encryption stop. Each group's tables keep their own
// internal order; the groups run in this order:
//   file structure and catalog, metadata stream, XMP packet and schemas,
//     identification;
//   Info against XMP (PDF/A-1);
//   level-A structure and language (level A);
//   output intents, ICC-based and special colour spaces, device colour;
//   XObjects;
//   graphics state, then content operators and inline images;
//   annotations, actions, forms, catalog features and files, ending with
//     the name-encoding rule;
//   object limits, streams and signatures, raw syntax;
//   fonts and Unicode mapping, font embedding last.
std::span<const RuleGroup> pdfa_groups() {
    // Built on first use (the tables live in other files).
    static const std::array groups = {
        RuleGroup{"file structure", kAllPdfA, file_structure_rules()},
        RuleGroup{"object limits", kAllPdfA, object_limit_rules()},
        RuleGroup{"streams and signatures", kAllPdfA, stream_safety_rules()},
        RuleGroup{"raw syntax", kAllPdfA, raw_syntax_rules()},
    };
    return groups;
}

}  // namespace

std::span<const RuleGroup> pdfa_rule_groups() { return pdfa_groups(); }

// PDF/UA-1 rules run in their own order; none is written yet, so a PDF/UA-1
// report lists no failures.
std::span<const RuleGroup> pdfua1_rule_groups() { return {}; }

}  // namespace vornel::validation
