// Loaded documents built from numbered object texts, for the tests of the
// inspectors that read a pdf::Document, and the findings of such an
// inspector gathered list by list.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "document/rule_failure.hpp"
#include "platform/pdf/document.hpp"

namespace vornel::test {

// Object texts by object number (generation 0).
using ObjectTexts = std::map<std::uint32_t, std::string>;

// The document `bytes` load to. A file that does not load fails the test and
// gives the empty document.
pdf::Document load_document(const std::string& bytes);

// The document of `objects` with the trailer "/Root 1 0 R". A body "stream"
// becomes a stream holding "x", and a body "stream {entries}" one whose
// dictionary also has those entries.
pdf::Document objects_document(const ObjectTexts& objects);

// Object 1 is the catalog "<< /Type /Catalog {catalog_entries} >>"; the other
// objects as given (an object 1 among them replaces the catalog).
pdf::Document catalog_document(const std::string& catalog_entries, const ObjectTexts& objects);

// The catalog (object 1, with `catalog_entries`) refers to the structure tree
// root, object 2, "<< /Type /StructTreeRoot {root_entries} >>"; the other
// objects as given.
pdf::Document tagged_document(const std::string& root_entries, const ObjectTexts& objects,
                              const std::string& catalog_entries = "");

// Lists of findings by name, each finding as "message @ number" ("@ -"
// without an object); a list without findings does not appear.
using NamedFindings = std::map<std::string, std::vector<std::string>>;
using NamedList = std::pair<const char*, const std::vector<RuleFailure>*>;

NamedFindings named_findings(std::span<const NamedList> lists);

}  // namespace vornel::test
