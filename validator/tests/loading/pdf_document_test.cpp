/*
 * Tests PdfDocument::normalize, which turns a loaded PDF into facts: the Info entries and their
 * id, the trailer /ID, whether the file is encrypted, the catalog's metadata stream and the output
 * intents with their ICC headers. The tests also check which malformed inputs end normalisation
 * and with which error. Each test builds a small file with PdfBuilder, loads it and normalizes it
 * through normalize_file. file_of_size pads a file to an exact byte count, so the load's total
 * decoding budget, set from that size, can be met to the byte.
 */
#include "loading/pdf_document.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/pdf/document.hpp"
#include "support/icc_profile.hpp"
#include "support/pdf_builder.hpp"

namespace vornel {
namespace {

using test::PdfBuilder;

// Loads the built bytes with `options` and normalizes them under `limits`, passing std::nullopt as
// the third argument. A failed load is recorded as a test failure and is also returned as an
// error, so the caller's ASSERT on the result stops the test before anything dereferences an empty
// document.
Expected<PdfDocument, PdfError> normalize_file(const std::string& file, SafetyLimits limits = {},
                                               pdf::LoadOptions options = {}) {
    auto document = pdf::Document::load(PdfBuilder::bytes(file), options);
    EXPECT_TRUE(document) << document.error().display();
    if (!document) return unexpected(PdfError::unexpected_type("load failed"));
    return PdfDocument::normalize(*document, limits, std::nullopt);
}

TEST(PdfDocumentFacts, InfoEntriesRendering) {
    PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R >>");
    builder.add("<< /Type /Pages /Kids [] /Count 0 >>");
    // Object numbers follow the order of add() from 1, so this is object 3 and "(subject)" is
    // object 4. ModDate is an integer, Trapped a name, Keywords null and Producer points at an
    // object that does not exist; none of these four appears in the expected map.
    std::uint32_t info = builder.add(
        "<< /Title <FEFF00410000> /CreationDate <FEFF00410000> /Author /Someone /Subject 4 0 R"
        " /ModDate 12 /Trapped /True /Keywords null /Producer 9 0 R /Creator (a\\000) >>");
    builder.add("(subject)");
    builder.trailer("/Root 1 0 R /Info " + std::to_string(info) + " 0 R");
    auto facts = normalize_file(builder.build());
    ASSERT_TRUE(facts) << facts.error().display();
    EXPECT_EQ(facts->info_id, (PdfObjectId{info, 0}));
    // Title and CreationDate hold the same bytes, but only CreationDate keeps the trailing NUL.
    // Creator's escaped NUL is dropped too, Author keeps its leading slash and Subject is read
    // through its reference.
    std::map<std::string, std::string> expected = {
        {"Author", "/Someone"},
        {"CreationDate", std::string("A\0", 2)},
        {"Creator", "a"},
        {"Subject", "subject"},
        {"Title", "A"},
    };
    EXPECT_EQ(facts->info_entries, expected);
    EXPECT_TRUE(facts->catalog_present);
}

TEST(PdfDocumentFacts, InfoErrorsEndNormalisation) {
    struct Case {
        std::string info;
        std::string message;
    };
    // A missing object, a null and an array each end normalisation instead of only leaving the
    // Info facts empty.
    const Case cases[] = {
        {"9 0 R", "required object has an unexpected type: missing indirect object"},
        {"null", "required object has an unexpected type: Info is not a dictionary"},
        {"[1 2]", "required object has an unexpected type: Info is not a dictionary"},
    };
    for (const auto& c : cases) {
        PdfBuilder builder;
        builder.add("<< /Type /Catalog /Pages << /Type /Pages /Kids [] >> >>");
        builder.trailer("/Root 1 0 R /Info " + c.info);
        auto facts = normalize_file(builder.build());
        ASSERT_FALSE(facts) << c.info;
        EXPECT_EQ(facts.error().display(), c.message);
    }
    // Written directly: no id, but its entries.
    PdfBuilder direct;
    direct.add("<< /Type /Catalog /Pages << /Type /Pages /Kids [] >> >>");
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
    // Only a direct array of exactly two strings gives a pair, and empty strings count. A third
    // element, a non-string element or a reference all give nullopt, while normalisation still
    // succeeds.
    const Case cases[] = {
        {"[<01> <02>]", std::pair<std::string, std::string>{"\x01", "\x02"}},
        {"[() ()]", std::pair<std::string, std::string>{"", ""}},
        {"[<01> <02> <03>]", std::nullopt},
        {"2 0 R", std::nullopt},
        {"[<01> 2]", std::nullopt},
    };
    for (const auto& c : cases) {
        PdfBuilder builder;
        builder.add("<< /Type /Catalog /Pages << /Type /Pages /Kids [] >> >>");
        // Object 2 holds a valid pair, so the "2 0 R" case shows that a reference to a correct
        // array is still not accepted.
        builder.add("[<01> <02>]");
        builder.trailer("/Root 1 0 R /ID " + c.id);
        auto facts = normalize_file(builder.build());
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->trailer_id, c.expected) << c.id;
    }
}

TEST(PdfDocumentFacts, EncryptedFileKeepsOnlyItsIdentity) {
    PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages << /Type /Pages /Kids [] >> >>");
    builder.add("<< /Title (t) >>");
    // /Encrypt names object 9, which does not exist, and the file still counts as encrypted.
    builder.trailer("/Root 1 0 R /Info 2 0 R /Encrypt 9 0 R /ID [<01> <02>]");
    auto facts = normalize_file(builder.build());
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->encrypted);
    EXPECT_TRUE(facts->inspections_skipped);
    // Info and catalog facts stay empty for an encrypted file. The version, the object count
    // (catalog and Info, so 2) and the trailer /ID are still reported.
    EXPECT_TRUE(facts->info_entries.empty());
    EXPECT_FALSE(facts->catalog_present);
    EXPECT_EQ(facts->version, "1.7");
    EXPECT_EQ(facts->object_count, 2u);
    EXPECT_TRUE(facts->trailer_id);

    PdfBuilder null_encrypt;
    null_encrypt.add("<< /Type /Catalog /Pages << /Type /Pages /Kids [] >> >>");
    // An explicit null /Encrypt is treated like an absent one.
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
    // Objects are 1 catalog, 2 metadata stream, 3 empty dictionary, 4 DCT-filtered stream and 5
    // the name /XML. Case "2 0 R" gives subtype_ok false because stream 2's /Subtype is a
    // reference to object 5, not a direct name.
    const Case cases[] = {
        {"9 0 R", true, false, false, false, false,
         "required object has an unexpected type: Metadata reference does not resolve to an object"},
        {"3 0 R", true, false, false, false, false, "required object has an unexpected type: Metadata is not a stream"},
        {"2 0 R", true, true, true, false, false, std::nullopt},
        {"4 0 R", true, true, false, false, true, "could not decode XMP stream: "},
    };
    for (const auto& c : cases) {
        PdfBuilder builder;
        builder.add("<< /Type /Catalog /Pages << /Type /Pages /Kids [] >> /Metadata " + c.metadata_entry + " >>");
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
            // Only the prefix is compared, because the decoder's own detail follows it.
            EXPECT_EQ(facts->xmp_error->substr(0, c.error->size()), *c.error);
            EXPECT_FALSE(facts->xmp);
        }
        // The id is present even when the reference does not resolve, so it comes from the catalog
        // entry itself.
        ASSERT_TRUE(facts->metadata_id);
    }
}

TEST(PdfDocumentFacts, MetadataOverTheDecodedSizeLimitEndsTheLoad) {
    PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages << /Type /Pages /Kids [] >> /Metadata 2 0 R >>");
    builder.add_stream("/Type /Metadata /Subtype /XML", std::string(100, ' '));
    builder.trailer("/Root 1 0 R");
    SafetyLimits limits;
    // A stream one byte over the limit ends the whole normalisation with XmpTooLarge, rather than
    // being recorded in xmp_error.
    limits.max_decoded_stream_size = 99;
    auto facts = normalize_file(builder.build(), limits);
    ASSERT_FALSE(facts);
    EXPECT_EQ(facts.error().kind(), PdfError::Kind::XmpTooLarge);
}

// A file of exactly `size` bytes whose catalog lists one output intent per
// entry of `intent_profiles`, each naming profile stream number
// `intent_profiles[i]` among streams that inflate to `profile_sizes` bytes.
std::string file_of_size(std::uint64_t size, const std::vector<std::size_t>& profile_sizes,
                         const std::vector<std::size_t>& intent_profiles) {
    // The padding string sits in object 2 and is the only part whose length is adjusted. The
    // profiles' compressed bytes do not depend on it, but offsets written in the file can change
    // digit count, so several builds may be needed.
    std::string padding;
    for (int attempt = 0; attempt < 8; ++attempt) {
        PdfBuilder builder;
        // Object 1 is the catalog and 2 the padding string, so profile streams are numbered from 3
        // in the order of `profile_sizes`.
        const std::uint32_t first_profile = 3;
        std::string intents;
        for (std::size_t profile : intent_profiles) {
            intents += "<< /S /GTS_PDFA1 /DestOutputProfile " + std::to_string(first_profile + profile) + " 0 R >> ";
        }
        builder.add("<< /Type /Catalog /Pages << /Type /Pages /Kids [] >> /OutputIntents [" + intents + "] >>");
        builder.add("(" + padding + ")");
        for (std::size_t decoded : profile_sizes) {
            // Each profile begins with a readable ICC header and is filled with NULs up to
            // `decoded`. Flate keeps the file small, so decoded sizes can be four times the file
            // size.
            std::string data = test::icc_profile_bytes("prtr", "CMYK", 2, 1);
            data.resize(decoded, '\0');
            builder.add_stream("/Filter /FlateDecode", test::flate(data));
        }
        builder.trailer("/Root 1 0 R");
        std::string file = builder.build();
        if (file.size() == size) return file;
        // Even with no padding the file would be too long. Otherwise the padding grows or shrinks
        // by the difference: with size 4000, a 3900-byte first build sets the padding to 100.
        if (file.size() > size + padding.size()) break;
        padding.resize(padding.size() + size - file.size(), 'p');
    }
    // The empty return makes the caller's ASSERT_EQ on the size fail as well.
    ADD_FAILURE() << "no file of " << size << " bytes";
    return {};
}

TEST(PdfDocumentFacts, OutputIntentProfilesDrawOnTheLoadDecodingBudget) {
    // The load may decode four times the file's size in all (the budget
    // the load's options give it; by default it has a floor of 4 MiB);
    // profiles are charged once per stream, however many intents name them.
    constexpr std::uint64_t kSize = 4000;
    // 16000 bytes, the figure in the expected parser message below.
    constexpr std::size_t kBudget = 4 * kSize;
    pdf::LoadOptions options;
    options.max_total_decoded_size = kBudget;
    struct Case {
        const char* name;
        std::vector<std::size_t> profile_sizes;
        std::vector<std::size_t> intent_profiles;
        bool loads;
    };
    // With intents {0, 1, 0}, 8000 + 8000 = 16000 fits because stream 0 is counted once. 8000 +
    // 8001 = 16001 is rejected.
    const Case cases[] = {
        {"one profile exactly at the budget", {kBudget}, {0}, true},
        {"one profile a byte past it", {kBudget + 1}, {0}, false},
        {"the same profile named three times", {kBudget}, {0, 0, 0}, true},
        {"two profiles filling the budget", {kBudget / 2, kBudget / 2}, {0, 1, 0}, true},
        {"two profiles a byte past it", {kBudget / 2, kBudget / 2 + 1}, {0, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = file_of_size(kSize, c.profile_sizes, c.intent_profiles);
        ASSERT_EQ(file.size(), kSize);
        auto facts = normalize_file(file, {}, options);
        if (c.loads) {
            ASSERT_TRUE(facts) << facts.error().display();
            const auto& intents = facts->output_intents.intents;
            ASSERT_EQ(intents.size(), c.intent_profiles.size());
            for (std::size_t i = 0; i < intents.size(); ++i) {
                // Intent i names stream 3 + intent_profiles[i], as laid out by file_of_size.
                EXPECT_EQ(intents[i].profile_id, (PdfObjectId{static_cast<std::uint32_t>(3 + c.intent_profiles[i]), 0}));
                ASSERT_TRUE(intents[i].icc_header);
                EXPECT_EQ(intents[i].icc_header->device_class, "prtr");
                EXPECT_FALSE(intents[i].profile_error);
            }
            continue;
        }
        ASSERT_FALSE(facts);
        // The parser's decoded-size error, as when object streams exhaust it.
        EXPECT_EQ(facts.error().kind(), PdfError::Kind::ParserRejected);
        ASSERT_NE(facts.error().parser_error(), nullptr);
        EXPECT_EQ(facts.error().parser_error()->kind, pdf::ErrorKind::DecodedSizeLimit);
        EXPECT_EQ(facts.error().display(),
                  "PDF parser rejected the input: decoded object and cross-reference streams exceed the total "
                  "limit of 16000 bytes");
    }

    // Below the budget the per-stream limit still decides, as before.
    SafetyLimits limits;
    // 15999 is under the 16000-byte profile, so the per-stream check fails with IccProfileTooLarge
    // even though the total budget would allow it.
    limits.max_decoded_stream_size = kBudget - 1;
    auto facts = normalize_file(file_of_size(kSize, {kBudget}, {0}), limits, options);
    ASSERT_FALSE(facts);
    EXPECT_EQ(facts.error().kind(), PdfError::Kind::IccProfileTooLarge);
}

TEST(PdfDocumentFacts, OutputIntents) {
    PdfBuilder builder;
    // The array holds null, a reference to dictionary 2, a direct dictionary whose /S is a string
    // and whose profile is object 5, and a reference to stream 6.
    builder.add("<< /Type /Catalog /Pages << /Type /Pages /Kids [] >> /OutputIntents [null 2 0 R << /S 4 0 R /DestOutputProfile 5 0 R >> 6 0 R] >>");
    // A null /DestOutputProfileRef counts as absent, so has_profile_ref is false for intent 1.
    builder.add("<< /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile 3 0 R /DestOutputProfileRef null >>");
    builder.add_stream("/N 3", test::icc_profile_bytes("mntr", "RGB ", 2, 1));
    builder.add("(not a name)");
    builder.add_stream("/N 3", std::string(19, 'x'));
    builder.add_stream("/S /GTS_PDFA1 /DestOutputProfileRef << >> /DestOutputProfile 7 0 R", "");
    builder.add_stream("/Filter /ASCIIHexDecode", "00 ZZ>");
    builder.trailer("/Root 1 0 R");
    auto facts = normalize_file(builder.build());
    ASSERT_TRUE(facts) << facts.error().display();
    const auto& intents = facts->output_intents.intents;
    ASSERT_EQ(intents.size(), 4u);
    // The null element still takes a slot, which keeps intents in the same order as the array.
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

    // /S points at a string, not a name, so no subtype is recorded.
    EXPECT_FALSE(intents[2].subtype);
    EXPECT_TRUE(intents[2].profile_is_stream);
    EXPECT_FALSE(intents[2].icc_header);  // 19 bytes
    // A profile too short for a header gives no header, and also no error.
    EXPECT_FALSE(intents[2].profile_error);

    // A stream used as the intent dictionary; its profile's hexadecimal data
    // is corrupt.
    EXPECT_TRUE(intents[3].is_dictionary);
    // An empty dictionary as /DestOutputProfileRef counts as present. Stream 7's hexadecimal data
    // hold non-hex digits, which gives profile_error.
    EXPECT_TRUE(intents[3].has_profile_ref);
    EXPECT_TRUE(intents[3].profile_error);
}

// A destination profile whose data are shorter than the size its header
// declares gives no header but the reason; longer data are a whole profile.
TEST(PdfDocumentFacts, OutputProfilesCutShortOfTheirDeclaredSize) {
    // 472 zero bytes bring the header bytes to 600, so test::icc_profile_bytes gives 128 bytes
    // here.
    const std::string profile = test::icc_profile_bytes("mntr", "RGB ", 2, 1) + std::string(472, '\0');  // 600 bytes
    struct Case {
        const char* name;
        std::string dictionary;
        std::string data;
        std::optional<std::string> error;  // none: the header is read
    };
    // Declared sizes of 600, 500 and 0 all read the header, and only a declared size above the
    // data is an error. The Flate case shows that the comparison uses the 600 decoded bytes, not
    // the stored length.
    const Case cases[] = {
        {"declared 600", "/N 3", test::declaring_size(profile, 600), std::nullopt},
        {"declared 500", "/N 3", test::declaring_size(profile, 500), std::nullopt},
        {"declared 0", "/N 3", test::declaring_size(profile, 0), std::nullopt},
        {"declared 601", "/N 3", test::declaring_size(profile, 601),
         "ICC output profile is cut short: 600 bytes of the 601 its header declares"},
        {"Flate, declared 1200", "/N 3 /Filter /FlateDecode", test::flate(test::declaring_size(profile, 1200)),
         "ICC output profile is cut short: 600 bytes of the 1200 its header declares"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder builder;
        builder.add("<< /Type /Catalog /Pages << /Type /Pages /Kids [] >> /OutputIntents [<< /S /GTS_PDFA1 "
                    "/DestOutputProfile 2 0 R >>] >>");
        builder.add_stream(c.dictionary, c.data);
        builder.trailer("/Root 1 0 R");
        auto facts = normalize_file(builder.build());
        ASSERT_TRUE(facts) << facts.error().display();
        const OutputIntentSummary& intent = facts->output_intents.intents.at(0);
        EXPECT_TRUE(intent.profile_is_stream);
        EXPECT_EQ(intent.profile_error, c.error);
        // Each profile gives either a header or an error, never both.
        EXPECT_EQ(intent.icc_header.has_value(), !c.error);
    }
}

}  // namespace
}  // namespace vornel
