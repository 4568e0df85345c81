// A loaded document whose object 1 is a font dictionary, for the tests of
// font encodings and the readings built on them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/pdf/document.hpp"
#include "support/loaded_documents.hpp"
#include "support/pdf_builder.hpp"

namespace vornel::test {

// A document whose object 1 is the font dictionary `font`; `others` become
// objects 2, 3, ... in order.
struct FontDocument {
    pdf::Document document;

    explicit FontDocument(std::string font, const std::vector<std::string>& others = {}) {
        PdfBuilder builder;
        builder.add(std::move(font));
        for (const std::string& body : others) builder.add(body);
        builder.trailer("/Root 1 0 R");
        document = load_document(builder.build());
    }

    const pdf::Dictionary& font() const {
        static const pdf::Dictionary kEmpty;
        const pdf::Object* object = document.find({1, 0});
        return object && object->as_dictionary() ? *object->as_dictionary() : kEmpty;
    }
};

}  // namespace vornel::test
