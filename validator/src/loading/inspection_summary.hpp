// What every inspector found in one document: one record per inspector, in
// the order the loader fills them, plus the raw-syntax header facts and the
// objects the parser could not read.
#pragma once

#include <vector>

#include "structure/actions.hpp"
#include "structure/annotations.hpp"
#include "content/content_support.hpp"
#include "structure/document_features.hpp"
#include "font_embedding/font_embedding.hpp"
#include "structure/forms.hpp"
#include "content/graphics.hpp"
#include "content/icc_based.hpp"
#include "document/rule_failure.hpp"
#include "platform/pdf/document.hpp"
#include "syntax/object_limits.hpp"
#include "syntax/stream_safety.hpp"
#include "syntax/syntax.hpp"
#include "content/xobject.hpp"

namespace vornel {

struct InspectionSummary {
    ContentExecutionSummary content;
    FontEmbeddingSummary fonts;
    IccBasedSummary icc_based;
    XObjectSummary xobjects;
    GraphicsSummary graphics;
    AnnotationSummary annotations;
    ActionSummary actions;
    FormSummary forms;
    DocumentFeatureSummary document_features;
    ObjectLimitsSummary object_limits;
    StreamSafetySummary stream_safety;
    std::vector<RuleFailure> unicode_name_failures;
    HeaderSummary header;
    // The objects the cross-reference information lists as in use that the
    // parser could not read, as the parser reports them (ascending by
    // number). Left empty for an encrypted document, whose objects are not
    // read.
    std::vector<pdf::UnreadableObjects> unreadable_objects;
};

}  // namespace vornel
