// The JSON form of a report: ValidationReport::json_report builds the
// intermediate record, JsonValidationReport::serialize writes it as one
// compact JSON object with its keys in a fixed order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.hpp"
#include "report/report.hpp"

namespace vornel {

struct JsonFailure {
    std::string rule;
    std::string message;

    friend bool operator==(const JsonFailure&, const JsonFailure&) = default;
};

// Only Operational and Parser failures become the "error" of the JSON form.
enum class JsonErrorKind : std::uint8_t {
    Operational,
    Parser,
};

// "operational" or "parser".
std::string_view json_name(JsonErrorKind kind);

struct JsonError {
    JsonErrorKind kind = JsonErrorKind::Operational;
    std::string rule;
    std::string message;

    friend bool operator==(const JsonError&, const JsonError&) = default;
};

// Fields in the order their keys are written. Every text is valid UTF-8.
struct JsonValidationReport {
    std::optional<std::string> file;  // the report's path, made valid UTF-8
    ValidationProfile profile = ValidationProfile::PdfA1b;
    bool valid = false;
    std::vector<JsonFailure> failures;  // empty whenever error is present
    std::optional<JsonError> error;

    // The compact JSON text: {"file":...,"profile":...,"valid":...,
    // "failures":[{"rule":...,"message":...}],"error":{"kind":...,"rule":...,
    // "message":...}}, "file" and "error" only when present. Strings get only
    // the escapes JSON requires (\" \\ \b \t \n \f \r, \u00xx in lower case
    // for the other control characters); everything else is written as UTF-8.
    // The error is the JSON writer's message.
    Expected<std::string, std::string> serialize() const;

    friend bool operator==(const JsonValidationReport&, const JsonValidationReport&) = default;
};

}  // namespace vornel
