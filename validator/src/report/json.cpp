#include "report/json.hpp"

#include <nlohmann/json.hpp>

#include "document/text_strings.hpp"

namespace vornel {

std::string_view json_name(JsonErrorKind kind) {
    switch (kind) {
        case JsonErrorKind::Operational: return "operational";
        case JsonErrorKind::Parser: return "parser";
    }
    return "operational";
}

JsonValidationReport ValidationReport::json_report() const {
    JsonValidationReport json;
    // Report texts are UTF-8 already; a path is any bytes the caller gave.
    // The conversion keeps valid text unchanged, so the JSON writer is never
    // handed an ill-formed string.
    if (path) json.file = decode_utf8_lossy(path->native());
    json.profile = profile;
    json.valid = checks_passed;

    // The first Operational or Parser failure, in the report's order, stands
    // for the whole report: nothing else is listed.
    for (const ValidationFailure& failure : failures) {
        if (failure.category != FailureCategory::Operational && failure.category != FailureCategory::Parser) continue;
        json.error = JsonError{
            failure.category == FailureCategory::Operational ? JsonErrorKind::Operational : JsonErrorKind::Parser,
            decode_utf8_lossy(failure.rule_id), decode_utf8_lossy(failure.message)};
        return json;
    }
    json.failures.reserve(failures.size());
    for (const ValidationFailure& failure : failures) {
        json.failures.push_back(
            JsonFailure{decode_utf8_lossy(failure.rule_id), decode_utf8_lossy(failure.message)});
    }
    return json;
}

Expected<std::string, std::string> JsonValidationReport::serialize() const {
    using Json = nlohmann::ordered_json;  // keys keep their insertion order
    try {
        Json object = Json::object();
        if (file) object["file"] = *file;
        object["profile"] = std::string(serialised_name(profile));
        object["valid"] = valid;
        Json list = Json::array();
        for (const JsonFailure& failure : failures) {
            Json entry = Json::object();
            entry["rule"] = failure.rule;
            entry["message"] = failure.message;
            list.push_back(std::move(entry));
        }
        object["failures"] = std::move(list);
        if (error) {
            Json entry = Json::object();
            entry["kind"] = std::string(json_name(error->kind));
            entry["rule"] = error->rule;
            entry["message"] = error->message;
            object["error"] = std::move(entry);
        }
        // Compact output; ill-formed UTF-8 would be an error rather than be
        // altered silently.
        return object.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception& failure) {
        return unexpected(std::string(failure.what()));
    }
}

}  // namespace vornel
