// The order in which the rules engine walks the rule tables. Failures are
// sorted by identifier when the report is finished, but rules that share an
// identifier keep this order, so it is part of the output.
#include <array>

#include "validation/rules_engine.hpp"

namespace vornel::validation {

// Metadata stream, XMP packet and schemas, extension schemas, identification;
// then the Info dictionary against XMP (rules_metadata.cpp).
std::span<const RuleDescriptor> metadata_rules();
std::span<const RuleDescriptor> info_rules();

namespace {

using namespace profiles;

// PDF/A, after the encryption stop. Each group's tables keep their own
// internal order; the groups run in this order:
//   objects the parser could not read, file structure and catalog,
//     metadata stream, XMP packet and schemas, identification;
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
        RuleGroup{"metadata and identification", kAllPdfA, metadata_rules()},
        RuleGroup{"Info against XMP", kPart1, info_rules()},
        RuleGroup{"level-A structure", kLevelA, level_a_rules()},
        RuleGroup{"output intents", kAllPdfA, output_intent_rules()},
        RuleGroup{"colour spaces", kAllPdfA, colour_space_rules()},
        RuleGroup{"XObjects", kAllPdfA, xobject_rules()},
        RuleGroup{"graphics state", kAllPdfA, graphics_state_rules()},
        RuleGroup{"content", kAllPdfA, content_rules()},
        RuleGroup{"annotations", kAllPdfA, annotation_rules()},
        RuleGroup{"actions", kAllPdfA, action_rules()},
        RuleGroup{"forms", kAllPdfA, form_rules()},
        RuleGroup{"catalog features", kAllPdfA, catalog_feature_rules()},
        RuleGroup{"embedded files", kAllPdfA, embedded_file_rules()},
        RuleGroup{"name encoding", kParts2And3, unicode_name_rules()},
        RuleGroup{"object limits", kAllPdfA, object_limit_rules()},
        RuleGroup{"streams and signatures", kAllPdfA, stream_safety_rules()},
        RuleGroup{"raw syntax", kAllPdfA, raw_syntax_rules()},
        RuleGroup{"fonts", kAllPdfA, font_rules()},
    };
    return groups;
}

// PDF/UA-1, in this order: objects the parser could not read;
// identification; header, metadata stream and catalog dictionaries;
// structure elements and content tagging; natural language.
std::span<const RuleGroup> pdfua1_groups() {
    static const std::array groups = {
        RuleGroup{"unreadable objects", kPdfUa1, pdfua1_object_rules()},
        RuleGroup{"identification", kPdfUa1, pdfua1_identification_rules()},
        RuleGroup{"header, metadata and catalog", kPdfUa1, pdfua1_document_rules()},
        RuleGroup{"structure elements and tagging", kPdfUa1, pdfua1_structure_rules()},
        RuleGroup{"natural language", kPdfUa1, pdfua1_language_rules()},
    };
    return groups;
}

}  // namespace

std::span<const RuleGroup> pdfa_rule_groups() { return pdfa_groups(); }

std::span<const RuleGroup> pdfua1_rule_groups() { return pdfua1_groups(); }

}  // namespace vornel::validation
