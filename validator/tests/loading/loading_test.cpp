/*
 * Tests document loading and the inspection pipeline. load_document is checked for its size limit,
 * for falling back to a repaired reading when the startxref offset is wrong, and for borrowing
 * stream bytes from its input. The indirect-object limit is checked on its own.
 * from_bytes_with_inspections is run end to end; it returns a pair of document facts and
 * inspection summary, or a single error. Last, each inspector is called directly in load order,
 * with later ones fed from earlier results. Files are built with PdfBuilder and damaged by editing
 * their bytes.
 */
#include "loading/loading.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/content_support.hpp"
#include "content/graphics.hpp"
#include "content/icc_based.hpp"
#include "content/xobject.hpp"
#include "document/page_tree.hpp"
#include "font_embedding/font_embedding.hpp"
#include "fonts/unicode_names.hpp"
#include "loading/inspection_summary.hpp"
#include "loading/pdf_document.hpp"
#include "platform/pdf/document.hpp"
#include "structure/actions.hpp"
#include "structure/annotations.hpp"
#include "structure/document_features.hpp"
#include "structure/forms.hpp"
#include "support/pdf_builder.hpp"

namespace vornel {
namespace {

using test::PdfBuilder;

// Catalog 1, page tree 2 and one page 3. extra_trailer is appended right after /Root 1 0 R, so it
// needs its own leading space.
std::string one_page_file(const std::string& extra_trailer = "") {
    PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    builder.trailer("/Root 1 0 R" + extra_trailer);
    return builder.build();
}

TEST(LoadDocument, InputSizeBoundary) {
    std::string file = one_page_file();
    // A limit equal to the file's size loads, while one byte less is refused. The message gives
    // both the actual size and the limit.
    EXPECT_TRUE(load_document(PdfBuilder::bytes(file), file.size(), 1 << 20));
    auto too_large = load_document(PdfBuilder::bytes(file), file.size() - 1, 1 << 20);
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error().display(), "input is " + std::to_string(file.size()) + " bytes, exceeding the " +
                                               std::to_string(file.size() - 1) + "-byte limit");
}

TEST(LoadDocument, RepairedCopyIsParsedFirst) {
    // startxref points at the LF before "xref": only the repaired copy loads.
    std::string file = one_page_file();
    // Finds the cross-reference table. The byte before it must be a newline, so pointing startxref
    // one byte early lands on that newline.
    std::size_t xref = file.rfind("xref\n0 ");
    ASSERT_EQ(file[xref - 1], '\n');
    std::string value = std::to_string(xref);
    std::string off_by_one = std::to_string(xref - 1);
    // The two offsets must have the same digit count, so the replace keeps every byte in place.
    // For a table at offset 1000, the shorter 999 would change the file's length, and the test
    // stops here.
    ASSERT_EQ(value.size(), off_by_one.size());
    // Adding 10 skips the ten characters of "startxref\n" to reach the offset digits.
    file.replace(file.rfind("startxref\n") + 10, value.size(), off_by_one);
    EXPECT_TRUE(load_document(PdfBuilder::bytes(file), UINT64_MAX, 1 << 20));
}

TEST(LoadDocument, UnrepairedErrorIsReportedWhenBothFail) {
    std::string garbage = "%PDF-1.4\n<4g>\nnothing else";
    auto result = load_document(PdfBuilder::bytes(garbage), UINT64_MAX, 1 << 20);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), PdfError::Kind::ParserRejected);
    // rfind from position 0 can match only at the start, so this is a prefix test on the message.
    EXPECT_EQ(result.error().display().rfind("PDF parser rejected the input: ", 0), 0u);
}

TEST(LoadDocument, StreamDataIsNotCopied) {
    PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages << /Type /Pages /Kids [] >> >>");
    std::uint32_t number = builder.add_stream("", "stream bytes");
    std::string file = builder.build();
    auto document = load_document(PdfBuilder::bytes(file), UINT64_MAX, 1 << 20);
    ASSERT_TRUE(document);
    const pdf::Stream* stream = document->find({number, 0})->as_stream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->data, "stream bytes");
    // The stream's bytes are a view into the input buffer at its recorded start offset, not a
    // copy.
    EXPECT_EQ(stream->data.data(), file.data() + *stream->data_start);

    // A repaired copy is kept by the document itself.
    std::string broken = file;
    std::size_t xref = broken.rfind("xref\n0 ");
    std::string value = std::to_string(xref);
    std::string off_by_one = std::to_string(xref - 1);
    ASSERT_EQ(value.size(), off_by_one.size());
    broken.replace(broken.rfind("startxref\n") + 10, value.size(), off_by_one);
    auto repaired = load_document(PdfBuilder::bytes(broken), UINT64_MAX, 1 << 20);
    ASSERT_TRUE(repaired);
    // Overwriting the input after the repaired load shows that the repaired document does not
    // point into it.
    broken.assign(broken.size(), 'x');
    EXPECT_EQ(repaired->find({number, 0})->as_stream()->data, "stream bytes");
}

TEST(IndirectObjectLimit, CountsInUseEntriesOnly) {
    std::string file = one_page_file();
    auto document = load_document(PdfBuilder::bytes(file), UINT64_MAX, 1 << 20);
    ASSERT_TRUE(document);
    // Three objects in use, and the free head of the list.
    EXPECT_TRUE(check_indirect_object_limit(*document, 3));
    auto over = check_indirect_object_limit(*document, 2);
    ASSERT_FALSE(over);
    // This message names PDF/A-1, which sets it apart from the SafetyLimits object-count message
    // tested below.
    EXPECT_EQ(over.error().display(), "PDF contains 3 indirect objects, exceeding the PDF/A-1 limit of 2");
}

TEST(FromBytesWithInspections, OnePageEndToEnd) {
    std::string file = one_page_file();
    auto loaded = PdfDocument::from_bytes_with_inspections(PdfBuilder::bytes(file), SafetyLimits{});
    ASSERT_TRUE(loaded) << loaded.error().display();
    const auto& [facts, summary] = *loaded;
    EXPECT_EQ(facts.page_count, 1u);
    EXPECT_EQ(facts.object_count, 3u);
    EXPECT_TRUE(facts.catalog_present);
    EXPECT_FALSE(facts.inspections_skipped);
    EXPECT_TRUE(summary.header.header_has_version_form);
    EXPECT_TRUE(summary.header.has_binary_comment);
}

TEST(FromBytesWithInspections, UnreadableObjectsOfTheReadingUsed) {
    // The page cannot be read; object 4, whose hexadecimal string holds a
    // byte that is no digit, is read from the repaired copy, which is the
    // reading the inspectors see.
    PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10]");
    builder.add("<< /A <4G> >>");
    builder.trailer("/Root 1 0 R");
    const std::string file = builder.build();
    auto loaded = PdfDocument::from_bytes_with_inspections(PdfBuilder::bytes(file), SafetyLimits{});
    ASSERT_TRUE(loaded) << loaded.error().display();
    const auto& [facts, summary] = *loaded;
    // The page count is zero because the page object cannot be read, yet only object 3 is listed
    // as unreadable. The cut is placed at the first endobj after object 3 starts, where its
    // dictionary, lacking the closing >>, runs out.
    EXPECT_EQ(facts.page_count, 0u);
    EXPECT_EQ(facts.object_count, 3u);
    ASSERT_EQ(summary.unreadable_objects.size(), 1u);
    const pdf::UnreadableObjects& page = summary.unreadable_objects.front();
    EXPECT_EQ((PdfObjectId{page.first, page.generation}), (PdfObjectId{3, 0}));
    EXPECT_EQ(page.count, 1u);
    EXPECT_EQ(pdf::describe_unreadable(page),
              "value cut short at byte " + std::to_string(file.find("endobj", builder.offset_of(3))));
}

TEST(FromBytesWithInspections, ObjectCountLimit) {
    std::string file = one_page_file();
    SafetyLimits limits;
    limits.max_object_count = 3;
    // The limit is inclusive: 3 objects pass a limit of 3.
    EXPECT_TRUE(PdfDocument::from_bytes_with_inspections(PdfBuilder::bytes(file), limits));
    limits.max_object_count = 2;
    auto result = PdfDocument::from_bytes_with_inspections(PdfBuilder::bytes(file), limits);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "PDF contains 3 objects, exceeding the 2-object limit");
}

TEST(FromBytesWithInspections, EncryptedFileSkipsTheInspections) {
    // An object-count limit that would fail shows that the limits are not
    // applied to an encrypted file.
    PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R >>");
    builder.add("<< /Type /Pages /Kids [] /Count 0 >>");
    // Twenty null objects put the count well over the limit of 10, which an unencrypted file would
    // fail.
    for (int i = 0; i < 20; ++i) builder.add("null");
    builder.add("[1 2");  // unreadable, but an encrypted file's objects are not reported
    builder.trailer("/Root 1 0 R /Encrypt 99 0 R /ID [<0A> <0B>]");
    std::string file = builder.build();
    SafetyLimits limits;
    limits.max_object_count = 10;
    auto loaded = PdfDocument::from_bytes_with_inspections(PdfBuilder::bytes(file), limits);
    ASSERT_TRUE(loaded) << loaded.error().display();
    const auto& [facts, summary] = *loaded;
    EXPECT_TRUE(facts.encrypted);
    EXPECT_TRUE(facts.inspections_skipped);
    EXPECT_EQ(facts.page_count, 0u);
    // The trailer /ID is still read from an encrypted file, with the bytes of its two strings
    // joined as shown.
    EXPECT_EQ(summary.header.last_trailer_id, std::string("\x0A\x0B"));
    EXPECT_EQ(summary.stream_safety, StreamSafetySummary{});
    EXPECT_TRUE(summary.unreadable_objects.empty());

    // /Encrypt null does not make a file encrypted, so its inspections run and count the page.
    std::string null_encrypt = one_page_file(" /Encrypt null");
    auto plain = PdfDocument::from_bytes_with_inspections(PdfBuilder::bytes(null_encrypt), SafetyLimits{});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->first.encrypted);
    EXPECT_EQ(plain->first.page_count, 1u);
}

TEST(FromBytesWithInspections, MissingCatalogStillRunsEveryInspector) {
    PdfBuilder builder;
    // /Length 3 against ten bytes of data is the wrong length that stream safety flags; the file
    // has no catalog.
    builder.add("<< /Length 3 >>\nstream\n0123456789\nendstream");
    std::string file = builder.build();
    auto loaded = PdfDocument::from_bytes_with_inspections(PdfBuilder::bytes(file), SafetyLimits{});
    ASSERT_TRUE(loaded) << loaded.error().display();
    EXPECT_FALSE(loaded->first.catalog_present);
    EXPECT_EQ(loaded->first.page_count, 0u);
    // Stream safety ran: the wrong /Length was found.
    EXPECT_EQ(loaded->second.stream_safety.stream_length_ids, (ObjectIdFindings{{1, 0}}));
}

TEST(FromBytesWithInspections, AnInspectorErrorDiscardsEverything) {
    // A /Length that loops through two references: stream safety, which runs
    // after most inspectors, fails on it and the whole load fails.
    PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages << /Type /Pages /Kids [] >> >>");
    builder.add("<< /Length 3 0 R >>\nstream\nx\nendstream");
    builder.add("4 0 R");
    builder.add("3 0 R");
    builder.trailer("/Root 1 0 R");
    std::string file = builder.build();
    auto loaded = PdfDocument::from_bytes_with_inspections(PdfBuilder::bytes(file), SafetyLimits{});
    ASSERT_FALSE(loaded);
    // The loop from 3 0 R to 4 0 R and back never ends, so resolution stops at the default depth
    // of 256, and that error replaces every result.
    EXPECT_EQ(loaded.error().display(), "reference chain exceeds the configured depth of 256");
}

TEST(FromBytesWithInspections, OutputProfileOverTheLimit) {
    PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages << /Type /Pages /Kids [] >> /OutputIntents [<< /S /GTS_PDFA1 /DestOutputProfile 2 0 R >>] >>");
    // A 200-byte profile against a decoded-size limit of 199 fails the whole load with
    // IccProfileTooLarge rather than giving a finding.
    builder.add_stream("/N 3", std::string(200, 'x'));
    builder.trailer("/Root 1 0 R");
    std::string file = builder.build();
    SafetyLimits limits;
    limits.max_decoded_stream_size = 199;
    auto loaded = PdfDocument::from_bytes_with_inspections(PdfBuilder::bytes(file), limits);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind(), PdfError::Kind::IccProfileTooLarge);
}

// Every inspector, handed a document with one bare page, gives its empty
// summary, called in the order the loader calls them, each fed from the
// results before it.
TEST(InspectorsInLoadOrder, ABarePageGivesEveryEmptySummary) {
    pdf::Document document;
    document.add_object({3, 0}, pdf::Object::dictionary(pdf::Dictionary({{"Type", pdf::Object::name("Page")}})));
    std::vector<PageEntry> pages{PageEntry::reference({3, 0})};
    SafetyLimits limits;

    // Features come first: their structure_lang_mcids feed content execution, and catalog_has_lang
    // feeds the annotation inspector.
    auto features = document_features::inspect(document, pages, limits);
    ASSERT_TRUE(features.has_value());
    EXPECT_EQ(*features, DocumentFeatureSummary{});
    EXPECT_FALSE(features->marked.has_value());
    EXPECT_FALSE(features->catalog_id.has_value());

    DecodedStreamCache cache;
    // The page has no content streams, so nothing is decoded and the cache stays empty.
    auto content = content_support::execute_content(document, pages, cache, features->structure_lang_mcids, limits);
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(*content, ContentExecutionSummary{});
    EXPECT_EQ(cache.size(), 0u);

    // The ICC-based, XObject, graphics and font embedding inspectors read the content summary, so
    // they must follow content execution.
    auto icc = icc_based::inspect(document, *content, limits);
    ASSERT_TRUE(icc.has_value());
    EXPECT_EQ(*icc, IccBasedSummary{});

    auto xobjects = xobject::inspect(document, *content, limits);
    ASSERT_TRUE(xobjects.has_value());
    EXPECT_EQ(*xobjects, XObjectSummary{});

    auto graphics_summary = graphics::inspect(document, *content, pages, limits);
    ASSERT_TRUE(graphics_summary.has_value());
    EXPECT_EQ(*graphics_summary, GraphicsSummary{});

    auto action_summary = actions::inspect(document, pages, limits);
    ASSERT_TRUE(action_summary.has_value());
    EXPECT_EQ(*action_summary, ActionSummary{});

    auto form_summary = forms::inspect(document, pages, limits);
    ASSERT_TRUE(form_summary.has_value());
    EXPECT_EQ(*form_summary, FormSummary{});

    auto annotation_summary = annotations::inspect(document, pages, features->catalog_has_lang, limits);
    ASSERT_TRUE(annotation_summary.has_value());
    EXPECT_EQ(*annotation_summary, AnnotationSummary{});

    auto names = unicode_names::inspect(document, pages, limits);
    ASSERT_TRUE(names.has_value());
    EXPECT_TRUE(names->empty());

    auto fonts = font_embedding::inspect(document, *content, limits);
    ASSERT_TRUE(fonts.has_value());
    EXPECT_EQ(*fonts, FontEmbeddingSummary{});
}

}  // namespace
}  // namespace vornel
