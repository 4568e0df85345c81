/*
 * Loads fixture PDFs with default options; every builder-based helper gets the trailer "/Root 1 0
 * R", so object 1 is the catalog, and named_findings turns rule failures into comparable strings.
 */
#include "support/loaded_documents.hpp"

#include <gtest/gtest.h>

#include "support/pdf_builder.hpp"

namespace vornel::test {

namespace {

// Each builder-based helper relies on this, which is why each puts its catalog at object 1.
pdf::Document load_built(PdfBuilder& builder) {
    builder.trailer("/Root 1 0 R");
    return load_document(builder.build());
}

}  // namespace

pdf::Document load_document(const std::string& bytes) {
    auto loaded = pdf::Document::load(PdfBuilder::bytes(bytes), {});
    // EXPECT_TRUE streams its message only when the check fails, so error() is read only when
    // nothing loaded; the test then continues with the empty document.
    EXPECT_TRUE(loaded.has_value()) << loaded.error().display();
    return loaded ? std::move(*loaded) : pdf::Document{};
}

pdf::Document objects_document(const ObjectTexts& objects) {
    PdfBuilder builder;
    for (const auto& [number, body] : objects) {
        if (body == "stream") {
            builder.set_stream(number, "", "x");
        } else if (body.starts_with("stream ")) {
            builder.set_stream(number, body.substr(7), "x");
        } else {
            builder.set(number, body);
        }
    }
    return load_built(builder);
}

pdf::Document catalog_document(const std::string& catalog_entries, const ObjectTexts& objects) {
    PdfBuilder builder;
    builder.set(1, "<< /Type /Catalog " + catalog_entries + " >>");
    for (const auto& [number, body] : objects) builder.set(number, body);
    return load_built(builder);
}

pdf::Document tagged_document(const std::string& root_entries, const ObjectTexts& objects,
                              const std::string& catalog_entries) {
    PdfBuilder builder;
    builder.set(1, "<< /Type /Catalog /StructTreeRoot 2 0 R " + catalog_entries + " >>");
    builder.set(2, "<< /Type /StructTreeRoot " + root_entries + " >>");
    for (const auto& [number, body] : objects) builder.set(number, body);
    return load_built(builder);
}

NamedFindings named_findings(std::span<const NamedList> lists) {
    NamedFindings out;
    for (const auto& [name, list] : lists) {
        // out[name] is touched only inside this loop, so empty lists never appear, and lists
        // sharing a name merge in order.
        for (const RuleFailure& f : *list) {
            out[name].push_back(f.message + " @ " + (f.object ? std::to_string(f.object->number) : "-"));
        }
    }
    return out;
}

}  // namespace vornel::test
