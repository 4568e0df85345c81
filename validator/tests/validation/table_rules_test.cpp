// Whole validations of built files for the table rules of PDF/UA-1: a file
// whose tables break each rule reports the ten rules, a regular table with
// header cells none of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "support/pdf_builder.hpp"
#include "support/validation_files.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

using enum ValidationProfile;

// Only failures whose rule is in this set count. The other PDF/UA-1 findings these small files
// produce do not affect either case.
const std::set<std::string> kTableRules = {
    "PDFUA1-TABLE-KIDS-001",           "PDFUA1-TABLE-CAPTION-COUNT-001",   "PDFUA1-TABLE-COLUMN-ROWSPAN-001",
    "PDFUA1-TABLE-ROW-COLUMNSPAN-001", "PDFUA1-TABLE-HEADERS-SCOPE-001",   "PDFUA1-TABLE-HEADERS-UNDEFINED-001",
    "PDFUA1-THEAD-KIDS-001",           "PDFUA1-TBODY-KIDS-001",            "PDFUA1-TFOOT-KIDS-001",
    "PDFUA1-TR-PARENT-001"};

// A one-page file with the structure tree root 4 and the objects given.
std::string document(const std::map<std::uint32_t, std::string>& objects) {
    // The catalog is the same for both cases: marked content, root 4 and a /Lang. Only the
    // structure objects differ between the cases.
    return test::one_page_document("/StructTreeRoot 4 0 R /MarkInfo << /Marked true >> /Lang (en)", objects);
}

// The table rules the PDF/UA-1 report of `pdf` names.
std::set<std::string> table_rules_failed(const std::string& pdf) {
    // Default SafetyLimits, passed as {}.
    const ValidationReport report = validate_bytes_with_profile(test::PdfBuilder::bytes(pdf), PdfUa1, {});
    // A load error would give a one-failure report with no document. This check makes sure the
    // table rules were actually run on a loaded file.
    EXPECT_TRUE(report.document.has_value());
    // A set, so a rule reported on several elements appears once. The cases compare which rules
    // fail, not how often.
    std::set<std::string> out;
    for (const ValidationFailure& f : report.failures)
        if (kTableRules.count(f.rule_id) != 0) out.insert(f.rule_id);
    return out;
}

// Builds a direct table cell whose /P is root 4. An /A dictionary owned by /Table is added only
// when attributes are given. For example, cell("TD", "/ColSpan 2") gives "<< /S /TD /P 4 0 R /A <<
// /O /Table /ColSpan 2 >> >>".
std::string cell(const std::string& role, const std::string& attributes = "") {
    return "<< /S /" + role + " /P 4 0 R" + (attributes.empty() ? "" : " /A << /O /Table " + attributes + " >>") +
           " >>";
}

// Table 5 breaks the child, caption-count, span and section rules. Table 6 breaks the two header
// rules. TR 7 stands directly under the root.
TEST(TableRules, BrokenTablesReportTheTenRules) {
    // Every element, nested ones too, names root 4 as its /P.
    const std::string p = " /P 4 0 R";
    // Table 5 has two Captions and a P child. Its THead row holds one TD spanning two columns,
    // while the TBody row holds one plain TD, and each section also contains a P. In table 6, the
    // TH row is followed by a TD without headers and a TD whose /Headers names an id that no cell
    // defines.
    const std::map<std::uint32_t, std::string> objects = {
        {4, "<< /Type /StructTreeRoot /K [5 0 R 6 0 R 7 0 R] >>"},
        {7, "<< /S /TR" + p + " >>"},
        // Children, captions, sections and spans.
        {5, "<< /S /Table" + p + " /K [<< /S /Caption" + p + " >> << /S /Caption" + p + " >> << /S /P" + p +
                " >> 10 0 R 11 0 R 12 0 R] >>"},
        {10, "<< /S /THead" + p + " /K [<< /S /TR" + p + " /K [" + cell("TD", "/ColSpan 2") + "] >> << /S /P" + p +
                 " >>] >>"},
        {11, "<< /S /TBody" + p + " /K [<< /S /TR" + p + " /K [" + cell("TD") + "] >> << /S /P" + p + " >>] >>"},
        {12, "<< /S /TFoot" + p + " /K [<< /S /P" + p + " >>] >>"},
        // Header cells: one TD without headers, one naming an undefined id.
        {6, "<< /S /Table" + p + " /K [<< /S /TR" + p + " /K [" + cell("TH") + cell("TH") + "] >> << /S /TR" + p +
                " /K [" + cell("TD") + cell("TD", "/Headers [(nowhere)]") + "] >>] >>"},
    };
    // All ten rules fail at least once.
    EXPECT_EQ(table_rules_failed(document(objects)),
              (std::set<std::string>{"PDFUA1-TABLE-KIDS-001", "PDFUA1-TABLE-CAPTION-COUNT-001",
                                     "PDFUA1-TABLE-COLUMN-ROWSPAN-001", "PDFUA1-TABLE-ROW-COLUMNSPAN-001",
                                     "PDFUA1-TABLE-HEADERS-SCOPE-001", "PDFUA1-TABLE-HEADERS-UNDEFINED-001",
                                     "PDFUA1-THEAD-KIDS-001", "PDFUA1-TBODY-KIDS-001", "PDFUA1-TFOOT-KIDS-001",
                                     "PDFUA1-TR-PARENT-001"}));
}

// A table with one leading Caption, a THead and a TBody. Every row has two cells, and the header
// cells carry /Scope /Column.
TEST(TableRules, RegularTableWithHeadersReportsNone) {
    const std::string p = " /P 4 0 R";
    // The THead's /K is a single dictionary rather than an array. This shows that the table rules
    // read both forms.
    const std::map<std::uint32_t, std::string> objects = {
        {4, "<< /Type /StructTreeRoot /K [5 0 R] >>"},
        {5, "<< /S /Table" + p + " /K [<< /S /Caption" + p + " >> << /S /THead" + p + " /K << /S /TR" + p + " /K [" +
                cell("TH", "/Scope /Column") + cell("TH", "/Scope /Column") + "] >> >> << /S /TBody" + p +
                " /K [<< /S /TR" + p + " /K [" + cell("TD") + cell("TD") + "] >> << /S /TR" + p + " /K [" +
                cell("TD") + cell("TD") + "] >>] >>] >>"},
    };
    // No table rule fails.
    EXPECT_EQ(table_rules_failed(document(objects)), std::set<std::string>{});
}

}  // namespace
}  // namespace vornel::validation
