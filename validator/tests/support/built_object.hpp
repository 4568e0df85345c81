// One object of a file built for a test: a body, or, with `data`, a stream
// whose dictionary entries are `body`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "support/pdf_builder.hpp"

namespace vornel::test {

struct BuiltObject {
    BuiltObject(std::string body_in) : body(std::move(body_in)) {}
    BuiltObject(const char* body_in) : body(body_in) {}
    BuiltObject(std::string body_in, std::string data_in) : body(std::move(body_in)), data(std::move(data_in)) {}

    std::string body;
    std::optional<std::string> data;
};

// Adds `object` with the next free number and gives its number.
inline std::uint32_t add_object(PdfBuilder& builder, const BuiltObject& object) {
    return object.data ? builder.add_stream(object.body, *object.data) : builder.add(object.body);
}

}  // namespace vornel::test
