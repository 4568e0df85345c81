// What every inspector found in one document: one record per inspector, in
// the order the loader fills them, plus the raw-syntax header facts.
#pragma once

#include <vector>

#include "actions.hpp"
#include "annotations.hpp"
#include "content_support.hpp"
#include "document_features.hpp"
#include "font_embedding.hpp"
#include "forms.hpp"
#include "graphics.hpp"
#include "icc_based.hpp"
#include "model/rule_failure.hpp"
#include "object_limits.hpp"
#include "stream_safety.hpp"
#include "syntax/syntax.hpp"
#include "xobject.hpp"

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
};

}  // namespace vornel
