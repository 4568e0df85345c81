#include "loading/pdf_document.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/pdf/document.hpp"
#include "support/pdf_builder.hpp"

namespace vornel {
namespace {

using test::PdfBuilder;

Expected<PdfDocument, PdfError> normalize_file(const std::string& file, SafetyLimits limits = {}) {
    auto document = pdf::Document::load(PdfBuilder::bytes(file), {});
    EXPECT_TRUE(document) << document.error().display();
    if (!document) return unexpected(PdfError::unexpected_type("load failed"));
    return PdfDocument::normalize(*document, limits, std::nullopt);
}

std::string icc_header_bytes(std::uint8_t major, std::uint8_t minor, const char* device_class, const char* space) {
    std::string data(128, '\0');
    data[8] = static_cast<char>(major);
    data[9] = static_cast<char>(minor);
    data.replace(12, 4, device_class);
    data.replace(16, 4, space);
    return data;
}

TEST(PdfDocumentFacts, InfoEntriesRendering) {
    PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R >>");
    builder.add("<< /Type /Pages /Kids [] /Count 0 >>");
    std::uint32_t info = builder.add(
        "<< /Title <FEFF00410000> /CreationDate <FEFF00410000> /Author /Someone /Subject 4 0 R"
        " /ModDate 12 /Trapped /True /Keywords null /Producer 9 0 R /Creator (a\\000) >>");
    builder.add("(subject)");
    builder.trailer("/Root 1 0 R /Info " + std::to_string(info) + " 0 R");
    auto facts = normalize_file(builder.build());
    ASSERT_TRUE(facts) << facts.error().display();
    EXPECT_EQ(facts->info_id, (PdfObjectId{info, 0}));
    std::map<std::string, std::string> expected = {
        {"Author", "/Someone"},
        {"CreationDate", std::string("A\0", 2)},
        {"Creator", "a"},
        {"Subject", "subject"},
        {"Title", "A"},
    };
    EXPECT_EQ(facts->info_entries, expected);
    EXPECT_TRUE(facts->catalog_present);
    EXPECT_EQ(facts->root_id, (PdfObjectId{1, 0}));
}

TEST(PdfDocumentFacts, InfoErrorsEndNormalisation) {
    struct Case {
        std::string info;
        std::string message;
    };
    const Case cases[] = {
        {"9 0 R", "required object has an unexpected type: missing indirect object"},
        {"null", "required object has an unexpected type: Info is not a dictionary"},
        {"[1 2]", "required object has an unexpected type: Info is not a dictionary"},
    };
    for (const auto& c : cases) {
        PdfBuilder builder;
        builder.add("<< /Type /Catalog >>");
        builder.trailer("/Root 1 0 R /Info " + c.info);
        auto facts = normalize_file(builder.build());
        ASSERT_FALSE(facts) << c.info;
        EXPECT_EQ(facts.error().display(), c.message);
    }
    // Written directly: no id, but its entries.
    PdfBuilder direct;
    direct.add("<< /Type /Catalog >>");
    direct.trailer("/Root 1 0 R /Info << /Title (t) >>");
    auto facts = normalize_file(direct.build());
    ASSERT_TRUE(facts);
    EXPECT_FALSE(facts->info_id);
    EXPECT_EQ(facts->info_entries.at("Title"), "t");
}

TEST(PdfDocumentFacts, TrailerId) {
    struct Case {
        std::string id;
        std::optional<std::pair<std::string, std::string>> expected;
    };
    const Case cases[] = {
        {"[<01> <02>]", std::pair<std::string, std::string>{"\x01", "\x02"}},
        {"[() ()]", std::pair<std::string, std::string>{"", ""}},
        {"[<01> <02> <03>]", std::nullopt},
        {"2 0 R", std::nullopt},
        {"[<01> 2]", std::nullopt},
    };
    for (const auto& c : cases) {
        PdfBuilder builder;
        builder.add("<< /Type /Catalog >>");
        builder.add("[<01> <02>]");
        builder.trailer("/Root 1 0 R /ID " + c.id);
        auto facts = normalize_file(builder.build());
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->trailer_id, c.expected) << c.id;
    }
}

TEST(PdfDocumentFacts, EncryptedFileKeepsOnlyItsIdentity) {
    PdfBuilder builder;
    builder.add("<< /Type /Catalog >>");
    builder.add("<< /Title (t) >>");
    builder.trailer("/Root 1 0 R /Info 2 0 R /Encrypt 9 0 R /ID [<01> <02>]");
    auto facts = normalize_file(builder.build());
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->encrypted);
    EXPECT_TRUE(facts->inspections_skipped);
    EXPECT_TRUE(facts->info_entries.empty());
    EXPECT_FALSE(facts->catalog_present);
    EXPECT_EQ(facts->version, "1.7");
    EXPECT_EQ(facts->object_count, 2u);
    EXPECT_TRUE(facts->trailer_id);

    PdfBuilder null_encrypt;
    null_encrypt.add("<< /Type /Catalog >>");
    null_encrypt.trailer("/Root 1 0 R /Encrypt null");
    auto plain = normalize_file(null_encrypt.build());
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->encrypted);
    EXPECT_TRUE(plain->catalog_present);
}

TEST(PdfDocumentFacts, MetadataFacts) {
    struct Case {
        std::string metadata_entry;  // the catalog's /Metadata value
        bool present, is_stream, type_ok, subtype_ok, has_filter;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"9 0 R", true, false, false, false, false,
         "required object has an unexpected type: Metadata reference does not resolve to an object"},
        {"3 0 R", true, false, false, false, false, "required object has an unexpected type: Metadata is not a stream"},
        {"2 0 R", true, true, true, false, false, std::nullopt},
        {"4 0 R", true, true, false, false, true, "could not decode XMP stream: "},
    };
    for (const auto& c : cases) {
        PdfBuilder builder;
        builder.add("<< /Type /Catalog /Metadata " + c.metadata_entry + " >>");
        builder.add_stream("/Type /Metadata /Subtype 5 0 R", "<x/>");
        builder.add("<< >>");
        builder.add_stream("/Filter /DCTDecode", "xx");
        builder.add("/XML");
        builder.trailer("/Root 1 0 R");
        auto facts = normalize_file(builder.build());
        ASSERT_TRUE(facts) << c.metadata_entry;
        EXPECT_EQ(facts->metadata_present, c.present) << c.metadata_entry;
        EXPECT_EQ(facts->metadata_is_stream, c.is_stream) << c.metadata_entry;
        EXPECT_EQ(facts->metadata_type_is_metadata, c.type_ok) << c.metadata_entry;
        EXPECT_EQ(facts->metadata_subtype_is_xml, c.subtype_ok) << c.metadata_entry;
        EXPECT_EQ(facts->metadata_has_filter, c.has_filter) << c.metadata_entry;
        if (c.error) {
            ASSERT_TRUE(facts->xmp_error) << c.metadata_entry;
            EXPECT_EQ(facts->xmp_error->substr(0, c.error->size()), *c.error);
            EXPECT_FALSE(facts->xmp);
        }
        ASSERT_TRUE(facts->metadata_id);
    }
}

TEST(PdfDocumentFacts, MetadataOverTheDecodedSizeLimitEndsTheLoad) {
    PdfBuilder builder;
    builder.add("<< /Type /Catalog /Metadata 2 0 R >>");
    builder.add_stream("/Type /Metadata /Subtype /XML", std::string(100, ' '));
    builder.trailer("/Root 1 0 R");
    SafetyLimits limits;
    limits.max_decoded_stream_size = 99;
    auto facts = normalize_file(builder.build(), limits);
    ASSERT_FALSE(facts);
    EXPECT_EQ(facts.error().kind(), PdfError::Kind::XmpTooLarge);
}

TEST(PdfDocumentFacts, OutputIntents) {
    PdfBuilder builder;
    builder.add("<< /Type /Catalog /OutputIntents [null 2 0 R << /S 4 0 R /DestOutputProfile 5 0 R >> 6 0 R] >>");
    builder.add("<< /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile 3 0 R /DestOutputProfileRef null >>");
    builder.add_stream("/N 3", icc_header_bytes(2, 0x10, "mntr", "RGB "));
    builder.add("(not a name)");
    builder.add_stream("/N 3", std::string(19, 'x'));
    builder.add_stream("/S /GTS_PDFA1 /DestOutputProfileRef << >> /DestOutputProfile 7 0 R", "");
    builder.add_stream("/Filter /ASCIIHexDecode", "00 ZZ>");
    builder.trailer("/Root 1 0 R");
    auto facts = normalize_file(builder.build());
    ASSERT_TRUE(facts) << facts.error().display();
    const auto& intents = facts->output_intents.intents;
    ASSERT_EQ(intents.size(), 4u);
    EXPECT_FALSE(intents[0].is_dictionary);

    EXPECT_TRUE(intents[1].is_dictionary);
    EXPECT_EQ(intents[1].subtype, "GTS_PDFA1");
    EXPECT_FALSE(intents[1].has_profile_ref);
    EXPECT_EQ(intents[1].profile_id, (PdfObjectId{3, 0}));
    ASSERT_TRUE(intents[1].icc_header);
    EXPECT_EQ(intents[1].icc_header->device_class, "mntr");
    EXPECT_EQ(intents[1].icc_header->colour_space, "RGB ");
    EXPECT_EQ(intents[1].icc_header->major_version, 2);
    EXPECT_EQ(intents[1].icc_header->minor_version, 1);

    EXPECT_FALSE(intents[2].subtype);
    EXPECT_TRUE(intents[2].profile_is_stream);
    EXPECT_FALSE(intents[2].icc_header);  // 19 bytes
    EXPECT_FALSE(intents[2].profile_error);

    // A stream used as the intent dictionary; its profile's hexadecimal data
    // is corrupt.
    EXPECT_TRUE(intents[3].is_dictionary);
    EXPECT_TRUE(intents[3].has_profile_ref);
    EXPECT_TRUE(intents[3].profile_error);
}

}  // namespace
}  // namespace vornel
