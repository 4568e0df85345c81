// Times the document-features inspector on two large tables built in memory
// (no parsing):
// - a grid of `rows` × `columns` cells: a THead row of TH cells, every other
//   one with /Scope /Column, and TBody rows whose first cell is a TH with
//   /Scope /Row, the rest TD, so that every header scan runs;
// - one row of `wide` cells whose row spans alternate between `narrow` and 1,
//   under `narrow` - 1 rows of one cell each, which fill the gaps the short
//   cells leave one by one.
//
// Usage: table_bench [rows] [columns] [wide] [narrow]
#include <fmt/core.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "bench_support.hpp"
#include "document/safety_limits.hpp"
#include "platform/pdf/document.hpp"
#include "structure/document_features.hpp"

namespace {

using bench_support::argument;
using bench_support::seconds_since;
using bench_support::struct_tree_document;
using Array = std::vector<vornel::pdf::Object>;  // the items an array is built from
using vornel::pdf::Dictionary;
using vornel::pdf::Object;

Object element(std::string_view type, Array kids) {
    Dictionary dictionary;
    dictionary.set("S", Object::name(std::string(type)));
    dictionary.set("P", Object::reference({2, 0}));
    dictionary.set("K", Object::array(std::move(kids)));
    return Object::dictionary(std::move(dictionary));
}

Object cell(std::string_view type, std::string_view scope, std::int64_t row_span) {
    Dictionary attributes;
    attributes.set("O", Object::name("Table"));
    if (!scope.empty()) attributes.set("Scope", Object::name(std::string(scope)));
    if (row_span > 1) attributes.set("RowSpan", Object::integer(row_span));
    Dictionary dictionary;
    dictionary.set("S", Object::name(std::string(type)));
    dictionary.set("P", Object::reference({2, 0}));
    dictionary.set("A", Object::dictionary(std::move(attributes)));
    return Object::dictionary(std::move(dictionary));
}

vornel::pdf::Document make_document(Object table) {
    Dictionary root;
    root.set("Type", Object::name("StructTreeRoot"));
    root.set("K", std::move(table));
    return struct_tree_document(std::move(root));
}

Object header_table(std::uint64_t rows, std::uint64_t columns) {
    Array head_row;
    for (std::uint64_t c = 0; c < columns; ++c) head_row.push_back(cell("TH", c % 2 == 0 ? "Column" : "", 1));
    Array head;
    head.push_back(element("TR", std::move(head_row)));
    Array body;
    for (std::uint64_t r = 1; r < rows; ++r) {
        Array row;
        row.push_back(cell("TH", "Row", 1));
        for (std::uint64_t c = 1; c < columns; ++c) row.push_back(cell("TD", "", 1));
        body.push_back(element("TR", std::move(row)));
    }
    Array kids;
    kids.push_back(element("THead", std::move(head)));
    kids.push_back(element("TBody", std::move(body)));
    return element("Table", std::move(kids));
}

Object alternating_table(std::uint64_t wide, std::uint64_t narrow) {
    Array first;
    for (std::uint64_t c = 0; c < wide; ++c)
        first.push_back(cell("TD", "", c % 2 == 0 ? static_cast<std::int64_t>(narrow) : 1));
    Array kids;
    kids.push_back(element("TR", std::move(first)));
    for (std::uint64_t r = 1; r < narrow; ++r) {
        Array row;
        row.push_back(cell("TD", "", 1));
        kids.push_back(element("TR", std::move(row)));
    }
    return element("Table", std::move(kids));
}

int time_inspection(std::string_view name, const vornel::pdf::Document& document) {
    const auto start = std::chrono::steady_clock::now();
    auto summary = vornel::document_features::inspect(document, {}, vornel::SafetyLimits{});
    const double seconds = seconds_since(start);
    if (!summary) {
        fmt::print("{}: inspection failed: {}\n", name, summary.error().display());
        return 1;
    }
    fmt::print("{}: inspect_s={:.3f} rowspan={} colspan={} scope={} undefined={}\n", name, seconds,
               summary->table_column_rowspan_failures.size(), summary->table_row_colspan_failures.size(),
               summary->table_headers_scope_failures.size(), summary->table_headers_undefined_failures.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t rows = argument(argc, argv, 1, 1000);
    const std::uint64_t columns = argument(argc, argv, 2, 100);
    const std::uint64_t wide = argument(argc, argv, 3, 100000);
    const std::uint64_t narrow = argument(argc, argv, 4, 1000);
    int failed = time_inspection(fmt::format("headers {}x{}", rows, columns),
                                 make_document(header_table(rows, columns)));
    failed |= time_inspection(fmt::format("alternating {} under {}", wide, narrow),
                              make_document(alternating_table(wide, narrow)));
    return failed;
}
