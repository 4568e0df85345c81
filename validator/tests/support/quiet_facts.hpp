// A document and inspection that break none of the rules of the
// inspector-driven tables: tagged, with the catalog dictionaries, the metadata
// stream and the PDF/UA identification that PDF/UA-1 asks for; no output
// intent (so no output colour space) and no catalog /Lang. The pieces it is
// made of serve the hand-made facts of other rule tests too.
#pragma once

#include "loading/inspection_summary.hpp"
#include "loading/pdf_document.hpp"

namespace vornel::test {

// A header with a version form and a binary comment, and a trailer /ID.
inline void quiet_header(HeaderSummary& h) {
    h.header_has_version_form = true;
    h.header_is_pdf_1_0_to_1_7 = true;
    h.has_binary_comment = true;
    h.last_trailer_id.emplace("0123456789abcdef0123456789abcdef");
}

// Tagged: a MarkInfo dictionary with /Marked true and a structure tree root.
inline void mark_tagged(DocumentFeatureSummary& features) {
    features.mark_info_is_dictionary = true;
    features.marked = true;
    features.has_struct_tree_root = true;
    features.struct_tree_root_flag_b = true;
}

// The catalog's /Metadata is a stream of /Type /Metadata and /Subtype /XML;
// gives its XMP, made afresh.
inline XmpMetadata& metadata_stream(PdfDocument& document) {
    document.metadata_present = true;
    document.metadata_is_stream = true;
    document.metadata_type_is_metadata = true;
    document.metadata_subtype_is_xml = true;
    return document.xmp.emplace();
}

struct QuietFacts {
    PdfDocument document;
    InspectionSummary inspection;

    QuietFacts() {
        document.version = "1.7";
        document.catalog_present = true;
        document.metadata_id = PdfObjectId{2, 0};
        XmpMetadata& xmp = metadata_stream(document);
        xmp.has_pdfuaid_namespace = true;
        xmp.pdfuaid_part_values = {"1"};
        xmp.has_dc_title = true;
        xmp.dc_title_values = {"Title"};

        quiet_header(inspection.header);

        DocumentFeatureSummary& features = inspection.document_features;
        features.catalog_id = PdfObjectId{1, 0};
        mark_tagged(features);
        features.viewer_preferences_is_dictionary = true;
        features.display_doc_title = true;
    }
};

}  // namespace vornel::test
