#include "syntax/stream_safety.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/pdf_builder.hpp"
#include "support/xmp_packet.hpp"
#include "syntax/syntax.hpp"
#include "validation/validation.hpp"

namespace vornel::stream_safety {
namespace {

using Array = std::vector<pdf::Object>;  // the items an array is built from
using pdf::Dictionary;
using pdf::Document;
using pdf::Object;

std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The findings of `ids`, in order.
ObjectIdFindings findings(const std::vector<PdfObjectId>& ids) {
    ObjectIdFindings result;
    for (const PdfObjectId& id : ids) result.add(id);
    return result;
}

// A stream written from its "stream" keyword on, its declared /Length, and
// the two measurements expected of it.
struct MeasurementCase {
    const char* name;
    std::string after_keyword;
    std::optional<std::uint64_t> length;
    bool eol_wrong;
    bool length_wrong;
};

TEST(StreamMeasurements, EolAndLengthCases) {
    const MeasurementCase cases[] = {
        {"lf and right length", "stream\n0123456789\nendstream\n", 10, false, false},
        {"crlf on both sides", "stream\r\n0123456789\r\nendstream\n", 10, false, false},
        {"cr alone after stream", "stream\r0123456789\nendstream\n", 10, true, false},
        {"blank before the eol", "stream \n0123456789\nendstream\n", 10, true, false},
        {"no eol before endstream", "stream\n0123456789endstream\n", 10, true, true},
        {"no eol and no length", "stream\n0123456789endstream\n", std::nullopt, true, false},
        // Data whose last byte is CR: /Length may count it (the LF alone is
        // the EOL) or not (CR LF is the EOL), whatever byte comes before it.
        {"the cr counted as data", "stream\n0123456789\r\nendstream\n", 11, false, false},
        {"the cr as part of the eol", "stream\n0123456789\r\nendstream\n", 10, false, false},
        {"00 cr counted as data", std::string("stream\n01234567\x00\r\nendstream\n", 28), 10, false, false},
        {"00 cr, the cr as part of the eol", std::string("stream\n01234567\x00\r\nendstream\n", 28), 9, false,
         false},
        {"cr data, one byte long", "stream\n0123456789\r\nendstream\n", 12, false, true},
        {"cr data, two bytes long", "stream\n0123456789\r\nendstream\n", 13, false, true},
        {"cr data, one byte short", "stream\n0123456789\r\nendstream\n", 9, false, true},
        {"cr data, two bytes short", "stream\n0123456789\r\nendstream\n", 8, false, true},
        {"00 cr data, two bytes long", std::string("stream\n01234567\x00\r\nendstream\n", 28), 12, false, true},
        {"cr data, crlf after stream", "stream\r\n0123456789\r\nendstream\n", 11, false, false},
        {"cr data, cr alone after stream", "stream\r0123456789\r\nendstream\n", 11, true, false},
        {"two crs before the lf", "stream\n0123456789\r\r\nendstream\n", 12, false, false},
        {"two crs, one counted", "stream\n0123456789\r\r\nendstream\n", 11, false, false},
        {"cr data, then cr alone", "stream\n0123456789\r\rendstream\n", 11, false, false},
        {"cr data, then cr alone, counted", "stream\n0123456789\r\rendstream\n", 12, false, true},
        {"no length", "stream\n0123456789\nendstream\n", std::nullopt, false, true},
        {"wrong length", "stream\n0123456789\nendstream\n", 4, false, true},
        {"no endstream", "stream\n0123456789\n", 10, true, true},
        {"no endstream, no length", "stream\n0123456789\n", std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        const std::string input = "1 0 obj\n<<>>\n" + c.after_keyword;
        auto starts = raw_stream_data_starts(bytes(input));
        ASSERT_EQ(starts.size(), 1u) << c.name;
        auto measured = inspect_raw_stream_measurements(bytes(input), starts[0], c.length, std::nullopt);
        EXPECT_EQ(measured.eol_wrong, c.eol_wrong) << c.name;
        EXPECT_EQ(measured.length_wrong, c.length_wrong) << c.name;
    }
}

TEST(StreamMeasurements, EndstreamMatchingTheDeclaredLengthIsPreferred) {
    // Data containing an earlier "endstream": the keyword after the declared
    // data is the one measured.
    std::string input = "<<>>stream\nab endstream cd\nendstream\n";
    auto starts = raw_stream_data_starts(bytes(input));
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_FALSE(inspect_raw_stream_measurements(bytes(input), starts[0], 15, std::nullopt).length_wrong);
    // Without a length the first keyword is taken; it has no EOL before it.
    auto first = inspect_raw_stream_measurements(bytes(input), starts[0], std::nullopt, std::nullopt);
    EXPECT_TRUE(first.eol_wrong);
    EXPECT_FALSE(first.length_wrong);
    // An overflowing declared end takes the first keyword with no EOL before it.
    auto huge = find_endstream(bytes(input), starts[0], UINT64_MAX);
    ASSERT_TRUE(huge);
    EXPECT_EQ(input.substr(*huge - 1, 10), " endstream");
}

// "endstream" written right after the data, with no EOL (as qpdf writes
// streams), is the stream's own keyword when it stands at data start +
// /Length, whatever the last data byte is: the stream gets both the EOL and
// the length finding whether or not another stream follows it in the file
// (whose delimited "endstream" the raw syntax records as the first one after
// this data start).
TEST(StreamMeasurements, EndstreamRightAfterTheDeclaredDataIsTheStreamsOwn) {
    // Each written up to the end of its "endstream".
    const MeasurementCase cases[] = {
        {"a letter before the keyword", "stream\nq Qendstream", 3, true, true},
        {"a digit before the keyword", "stream\r\n0123456789endstream", 10, true, true},
        {"a delimiter before the keyword", "stream\n(x)endstream", 3, true, true},
        {"a blank before the keyword, counted", "stream\nq Q endstream", 4, true, true},
        // The EOL after the data stays the stream's, as before.
        {"an eol before the keyword", "stream\nq Q\nendstream", 3, false, false},
    };
    const std::string later = "\nendobj\n2 0 obj\n<< /Length 3 >>\nstream\nq Q\nendstream\nendobj\n";
    for (const MeasurementCase& c : cases) {
        for (bool followed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (followed ? ", another stream after it" : ", the last stream"));
            const std::string input = "1 0 obj\n<< >>\n" + c.after_keyword + (followed ? later : "\nendobj\n");
            const auto starts = raw_stream_data_starts(bytes(input));
            ASSERT_EQ(starts.size(), followed ? 2u : 1u);
            // The raw syntax's keyword: the first delimited "endstream" from
            // the data start on.
            const std::optional<std::uint64_t> recorded = find_endstream(bytes(input), starts[0], std::nullopt);
            for (std::optional<std::uint64_t> endstream_offset : {std::optional<std::uint64_t>{}, recorded}) {
                const auto measured =
                    inspect_raw_stream_measurements(bytes(input), starts[0], c.length, endstream_offset);
                EXPECT_EQ(measured.eol_wrong, c.eol_wrong);
                EXPECT_EQ(measured.length_wrong, c.length_wrong);
            }
        }
    }
}

// A small PDF of its own, stored uncompressed inside another file's stream:
// its objects, "endstream" and "endobj" keywords and "%%EOF" stand in the
// outer file's stream data.
std::string inner_pdf() {
    test::PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
    builder.add_stream("", "BT /F1 12 Tf (inner) Tj ET");
    builder.trailer("/Root 1 0 R");
    return builder.build();
}

// A file declaring PDF/A-3b in its XMP that carries `attachment` as an
// uncompressed embedded file, object 6.
std::string pdfa3_file_embedding(const std::string& attachment) {
    const std::string packet =
        test::xmp_packet(test::xmp_description(test::pdfa_identification("3", "B"), test::kDeclarePdfaid));
    test::PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /AF [5 0 R]"
                " /Names << /EmbeddedFiles << /Names [(inner.pdf) 5 0 R] >> >> >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    builder.add_stream(" /Type /Metadata /Subtype /XML", packet);
    builder.add("<< /Type /Filespec /F (inner.pdf) /UF (inner.pdf) /AFRelationship /Source"
                " /Desc (attachment) /EF << /F 6 0 R /UF 6 0 R >> >>");
    builder.add_stream(" /Type /EmbeddedFile /Subtype /application#2Fpdf /Params << /Size " +
                           std::to_string(attachment.size()) + " >>",
                       attachment);
    builder.trailer("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    return builder.build();
}

// A file whose object 1 is a stream with the given dictionary and data,
// followed by LF and "endstream".
std::string file_with_stream(const std::string& dictionary, const std::string& data) {
    test::PdfBuilder builder;
    builder.add(dictionary + "\nstream\n" + data + "\nendstream");
    builder.add("<< /Type /Catalog /Pages 3 0 R >>");
    builder.add("<< /Type /Pages /Kids [] /Count 0 >>");
    builder.trailer("/Root 2 0 R");
    return builder.build();
}

std::string length_entry(std::size_t length) { return "<< /Length " + std::to_string(length) + " >>"; }

TEST(StreamSafety, DataHoldingTheEndstreamKeyword) {
    struct Case {
        std::string name;
        std::string file;
        std::uint32_t stream;
        bool length_finding;
        bool eol_finding;
    };
    // Data whose own "endstream" is followed by LF, CR LF or CR, or ends the
    // data (so the stream's EOL and keyword follow it directly).
    const std::pair<const char*, std::string> data_sets[] = {
        {"lf", "abc\nendstream\nxyz"},
        {"crlf", "abc\r\nendstream\r\nxyz"},
        {"cr", "abc\rendstream\rxyz"},
        {"at the end", "abc\nendstream"},
    };
    std::vector<Case> cases;
    for (const auto& [label, data] : data_sets) {
        const std::string name(label);
        cases.push_back({name + ", right length", file_with_stream(length_entry(data.size()), data), 1, false, false});
        // A wrong /Length is measured against the first keyword after the data start.
        cases.push_back({name + ", one short", file_with_stream(length_entry(data.size() - 1), data), 1, true, false});
        cases.push_back({name + ", one long", file_with_stream(length_entry(data.size() + 1), data), 1, true, false});
    }
    const std::string shown = "BT (endstream) Tj (endobj) Tj ET";
    cases.push_back({"text showing the keywords", file_with_stream(length_entry(shown.size()), shown), 1, false, false});
    cases.push_back({"text showing the keywords, one short", file_with_stream(length_entry(shown.size() - 1), shown),
                     1, true, true});
    // Without /Length the first keyword is measured: its EOL makes the data
    // three bytes long, and a keyword without an EOL before it is an EOL fault.
    cases.push_back({"no length", file_with_stream("<< >>", "abc\nendstream\nxyz"), 1, true, false});
    cases.push_back({"no length, no eol", file_with_stream("<< >>", "abc endstream xyz"), 1, false, true});
    const std::string attachment = inner_pdf();
    cases.push_back({"uncompressed pdf attachment", pdfa3_file_embedding(attachment), 6, false, false});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = Document::load(test::PdfBuilder::bytes(c.file), {});
        ASSERT_TRUE(document) << document.error().display();
        auto syntax = syntax::inspect(*document, bytes(c.file), SafetyLimits{});
        ASSERT_TRUE(syntax);
        // The object's own "stream" keyword gives the data start, and, with
        // a right /Length, the "endobj" after the stored data closes the
        // object (not the "endobj" shown in the data).
        if (!c.length_finding) {
            EXPECT_FALSE(syntax->object_syntax_invalid);
        }
        const PdfObjectId id{c.stream, 0};
        ASSERT_TRUE(syntax->raw_stream_locations.contains(id));
        const std::uint64_t data_start = c.file.find("stream\n", c.file.find(std::to_string(c.stream) + " 0 obj")) + 7;
        EXPECT_EQ(syntax->raw_stream_locations.find(id)->data_start, data_start);

        auto summary = inspect(*document, SafetyLimits{}, bytes(c.file), *syntax);
        ASSERT_TRUE(summary);
        const auto ids = [&](bool finding) {
            return finding ? std::vector<PdfObjectId>{id} : std::vector<PdfObjectId>{};
        };
        EXPECT_EQ(summary->stream_length_ids, findings(ids(c.length_finding)));
        EXPECT_EQ(summary->stream_eol_ids, findings(ids(c.eol_finding)));

        const ValidationReport report =
            validation::validate_bytes_with_profile(bytes(c.file), ValidationProfile::PdfA3b, {});
        bool length_failure = false;
        for (const ValidationFailure& failure : report.failures)
            length_failure = length_failure || failure.rule_id == "PDFA3B-STREAM-LENGTH-001";
        EXPECT_EQ(length_failure, c.length_finding);
    }

    // The embedding file declares PDF/A-3b itself, and is validated as such.
    const std::string embedding = pdfa3_file_embedding(attachment);
    auto declared = validation::validate_bytes(bytes(embedding), {});
    ASSERT_TRUE(declared) << declared.error().display();
    EXPECT_EQ(declared->profile, ValidationProfile::PdfA3b);
    for (const ValidationFailure& failure : declared->failures)
        EXPECT_EQ(failure.rule_id.find("STREAM-LENGTH"), std::string::npos) << failure.message;
}

// Content whose Flate data end in CR: the last byte of zlib data is the low
// byte of one plus the sum of the content's bytes, so a trailing comment is
// chosen to make that byte 0x0D.
std::string flate_ending_in_cr() {
    const std::string content = "BT /F1 12 Tf (text) Tj ET\n%";
    for (std::size_t n = 0; n < 9; ++n) {
        for (int c = '!'; c <= '~'; ++c) {
            const std::string data = test::flate(content + std::string(n, 'x') + static_cast<char>(c) + "\n");
            if (data.back() == '\r') return data;
        }
    }
    return {};
}

TEST(StreamSafety, DataEndingInCrBeforeTheEndstreamLine) {
    // Each stream's data is followed by LF and "endstream"; /Length may count
    // a last CR as data or leave it to the EOL.
    const std::string compressed = flate_ending_in_cr();
    ASSERT_FALSE(compressed.empty());
    struct Case {
        const char* name;
        std::string dictionary;
        std::string data;
        bool length_finding;
    };
    const std::string zero_cr("ab\0\r", 4);
    const Case cases[] = {
        {"cr counted", length_entry(4), "abc\r", false},
        {"cr not counted", length_entry(3), "abc\r", false},
        {"00 cr counted", length_entry(4), zero_cr, false},
        {"00 cr not counted", length_entry(3), zero_cr, false},
        {"two bytes long", length_entry(6), "abc\r", true},
        {"two bytes short", length_entry(2), "abc\r", true},
        {"00 cr, two bytes long", length_entry(6), zero_cr, true},
        {"flate data", "<< /Filter /FlateDecode /Length " + std::to_string(compressed.size()) + " >>", compressed,
         false},
        {"flate data, cr not counted",
         "<< /Filter /FlateDecode /Length " + std::to_string(compressed.size() - 1) + " >>", compressed, false},
        {"flate data, two bytes long",
         "<< /Filter /FlateDecode /Length " + std::to_string(compressed.size() + 2) + " >>", compressed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = file_with_stream(c.dictionary, c.data);
        auto document = Document::load(test::PdfBuilder::bytes(file), {});
        ASSERT_TRUE(document) << document.error().display();
        auto syntax = syntax::inspect(*document, bytes(file), SafetyLimits{});
        ASSERT_TRUE(syntax);
        auto summary = inspect(*document, SafetyLimits{}, bytes(file), *syntax);
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->stream_length_ids,
                  findings(c.length_finding ? std::vector<PdfObjectId>{{1, 0}} : std::vector<PdfObjectId>{}));
        EXPECT_TRUE(summary->stream_eol_ids.empty());

        const ValidationReport report =
            validation::validate_bytes_with_profile(bytes(file), ValidationProfile::PdfA1b, {});
        bool length_failure = false;
        for (const ValidationFailure& failure : report.failures)
            length_failure = length_failure || failure.rule_id == "PDFA1B-STREAM-LENGTH-001";
        EXPECT_EQ(length_failure, c.length_finding);
    }
}

TEST(StreamSafetyFilters, LzwAndPdfa2Filters) {
    Document document;
    document.add_object({7, 0}, Object::name("LZWDecode"));
    struct Case {
        const char* name;
        Object filter;
        const Object* parms;
        bool lzw;
        bool invalid;
    };
    Object identity = Object::dictionary(Dictionary({{"Name", Object::name("Identity")}}));
    const Case cases[] = {
        {"flate then lzw", Object::array({Object::name("FlateDecode"), Object::name("LZWDecode")}), nullptr, true, true},
        {"abbreviated flate", Object::name("Fl"), nullptr, false, true},
        {"abbreviated lzw", Object::name("LZW"), nullptr, false, true},
        {"crypt identity", Object::name("Crypt"), &identity, false, false},
        {"crypt without parms", Object::name("Crypt"), nullptr, false, true},
        {"reference to lzw", Object::reference({7, 0}), nullptr, true, true},
        {"missing object", Object::reference({9, 0}), nullptr, false, true},
        {"nested arrays", Object::array({Object::array({Object::reference({7, 0})})}), nullptr, true, true},
        {"empty array", Object::array({}), nullptr, false, false},
        {"dct", Object::name("DCTDecode"), nullptr, false, false},
    };
    for (const auto& c : cases) {
        auto lzw = filter_contains_lzw_decode(document, c.filter, 256);
        ASSERT_TRUE(lzw) << c.name;
        EXPECT_EQ(*lzw, c.lzw) << c.name;
        auto invalid = filter_contains_invalid_pdfa2_filter(document, c.filter, c.parms, 256);
        ASSERT_TRUE(invalid) << c.name;
        EXPECT_EQ(*invalid, c.invalid) << c.name;
    }
    // Decode parameters given as an array pair with the filters.
    Object crypt_pair = Object::array({Object::name("FlateDecode"), Object::name("Crypt")});
    Object parms_pair = Object::array({Object::null(), identity});
    EXPECT_FALSE(*filter_contains_invalid_pdfa2_filter(document, crypt_pair, &parms_pair, 256));
    // A single dictionary of parameters belongs to the first filter only.
    EXPECT_TRUE(*filter_contains_invalid_pdfa2_filter(document, crypt_pair, &identity, 256));
}

TEST(StreamSafetySignatures, ByteRange) {
    Document document;
    auto signature = [](Array range) { return Dictionary({{"ByteRange", Object::array(std::move(range))}}); };
    auto ints = [](std::initializer_list<std::int64_t> values) {
        Array items;
        for (auto v : values) items.push_back(Object::integer(v));
        return items;
    };
    EXPECT_TRUE(*signature_byte_range_covers_document(document, signature(ints({0, 100, 200, 50})), 250, 256));
    EXPECT_FALSE(*signature_byte_range_covers_document(document, signature(ints({0, 100, 200, 50})), 251, 256));
    EXPECT_TRUE(*signature_byte_range_covers_document(document, signature(ints({0, 100, 200, 60})), 250, 256));
    EXPECT_FALSE(*signature_byte_range_covers_document(document, signature(ints({1, 100, 200, 60})), 250, 256));
    EXPECT_FALSE(*signature_byte_range_covers_document(document, signature(ints({0, 100, 50, 200})), 250, 256));
    EXPECT_FALSE(*signature_byte_range_covers_document(document, signature(ints({0, 100, 200})), 250, 256));
    EXPECT_FALSE(*signature_byte_range_covers_document(document, Dictionary(), 250, 256));
}

// DER helpers for the SignedData fixtures.
std::string tlv(std::uint8_t tag, const std::string& content) {
    std::string out(1, static_cast<char>(tag));
    if (content.size() < 0x80) {
        out += static_cast<char>(content.size());
    } else {
        out += static_cast<char>(0x82);
        out += static_cast<char>(content.size() >> 8);
        out += static_cast<char>(content.size() & 0xFF);
    }
    return out + content;
}

std::string signed_data(bool with_certificates, int signers) {
    const std::string oid("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 11);
    std::string fields = tlv(0x02, "\x01") + tlv(0x31, "") + tlv(0x30, tlv(0x06, "\x01"));
    if (with_certificates) fields += tlv(0xA0, tlv(0x30, "cert"));
    std::string infos;
    for (int i = 0; i < signers; ++i) infos += tlv(0x30, "signer");
    fields += tlv(0x31, infos);
    return tlv(0x30, oid + tlv(0xA0, tlv(0x30, fields)));
}

TEST(StreamSafetySignatures, SignedDataInTheWholeFile) {
    struct Case {
        std::string contents;
        bool certificate_finding;
        bool signer_finding;
    };
    const Case cases[] = {
        {signed_data(true, 1), false, false},
        {signed_data(false, 1), true, false},
        {signed_data(true, 2), false, true},
        {signed_data(false, 0), true, true},
        {std::string(64, '\0'), false, false},
        {signed_data(true, 1) + std::string(16, '\0'), false, false},  // padding after the element
    };
    for (const auto& c : cases) {
        test::PdfBuilder builder;
        std::string hex;
        for (unsigned char byte : c.contents) {
            static const char* digits = "0123456789ABCDEF";
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
        builder.add("<< /Type /Sig /ByteRange [0 1 2 999999] /Contents <" + hex + "> >>");
        builder.add("<< /Type /Catalog >>");
        std::string file = builder.build();
        auto document = Document::load(test::PdfBuilder::bytes(file), {});
        ASSERT_TRUE(document) << document.error().display();
        SyntaxSummary syntax;
        auto summary = inspect(*document, SafetyLimits{}, bytes(file), syntax);
        ASSERT_TRUE(summary);
        EXPECT_TRUE(summary->signature_byte_range_ids.empty());
        EXPECT_EQ(summary->signature_certificate_ids.size(), c.certificate_finding ? 1u : 0u);
        EXPECT_EQ(summary->signature_signer_count_ids.size(), c.signer_finding ? 1u : 0u);
    }
}

TEST(StreamSafety, WholeFileFindings) {
    test::PdfBuilder builder;
    std::uint32_t good = builder.add_stream("", "0123456789");
    std::uint32_t external = builder.add_stream("/F (data.bin) /FDecodeParms null /FFilter /LZWDecode", "x");
    std::uint32_t lzw = builder.add_stream("/Filter /LZWDecode", "x");
    std::uint32_t wrong_length =
        builder.add("<< /Length 3 >>\nstream\n0123456789\nendstream");
    std::uint32_t xref_type = builder.add_stream("/Type /XRef", "x");
    builder.add("<< /Type /Catalog >>");
    std::string file = builder.build();
    auto document = Document::load(test::PdfBuilder::bytes(file), {});
    ASSERT_TRUE(document) << document.error().display();
    auto syntax = syntax::inspect(*document, bytes(file), SafetyLimits{});
    ASSERT_TRUE(syntax);
    auto summary = inspect(*document, SafetyLimits{}, bytes(file), *syntax);
    ASSERT_TRUE(summary);
    (void)good;
    ASSERT_EQ(summary->external_data_failures.size(), 1u);
    EXPECT_EQ(summary->external_data_failures[0].object, (PdfObjectId{external, 0}));
    EXPECT_EQ(summary->external_data_failures[0].keys, (std::vector<std::string_view>{"F", "FFilter"}));
    EXPECT_EQ(summary->lzw_stream_ids, (std::vector<PdfObjectId>{{lzw, 0}}));
    EXPECT_EQ(summary->invalid_filter_stream_ids, (std::vector<PdfObjectId>{{lzw, 0}}));
    EXPECT_EQ(summary->stream_length_ids, (ObjectIdFindings{{wrong_length, 0}}));
    EXPECT_TRUE(summary->stream_eol_ids.empty());
    EXPECT_EQ(summary->xref_stream_ids, (std::vector<PdfObjectId>{{xref_type, 0}}));
    EXPECT_FALSE(summary->xref_is_stream);
}

TEST(StreamSafety, EntriesSharingOneStreamEachGetItsFindings) {
    // Objects 2 to 40 and 42 to 60 are all listed at one stream with a wrong
    // /Length and a blank before its data's EOL; only object 2, whose
    // header it is, loads as a stream. Each listed id gets both findings,
    // the loaded one first, as when the ids were measured one by one.
    std::string file = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    const std::size_t catalog = 9;
    const std::size_t shared = file.size();
    file += "2 0 obj\n<< /Length 3 >>\nstream \n0123456789\nendstream\nendobj\n";
    const std::size_t xref = file.size();
    file += "xref\n0 61\n0000000000 65535 f \n";
    auto entry = [](std::size_t offset) {
        std::string digits = std::to_string(offset);
        return std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    };
    file += entry(catalog);
    std::vector<PdfObjectId> expected;
    for (std::uint32_t number = 2; number <= 60; ++number) {
        if (number == 41) {
            file += "0000000000 00001 f \n";
            continue;
        }
        file += entry(shared);
        expected.push_back({number, 0});
    }
    file += "trailer\n<< /Size 61 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";

    auto document = Document::load(test::PdfBuilder::bytes(file), {});
    ASSERT_TRUE(document) << document.error().display();
    ASSERT_NE(document->find({2, 0}), nullptr);
    ASSERT_NE(document->find({2, 0})->as_stream(), nullptr);
    auto syntax = syntax::inspect(*document, bytes(file), SafetyLimits{});
    ASSERT_TRUE(syntax);
    EXPECT_EQ(syntax->raw_stream_locations.size(), expected.size());
    EXPECT_FALSE(syntax->raw_stream_locations.contains({41, 0}));
    EXPECT_FALSE(syntax->raw_stream_locations.contains({3, 1}));
    auto summary = inspect(*document, SafetyLimits{}, bytes(file), *syntax);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->stream_length_ids, findings(expected));
    EXPECT_EQ(summary->stream_eol_ids, findings(expected));
}

TEST(StreamSafety, ResolutionErrorEndsTheInspection) {
    test::PdfBuilder builder;
    builder.add("<< /Length 2 0 R >>\nstream\nx\nendstream");
    builder.add("3 0 R");
    builder.add("2 0 R");
    std::string file = builder.build();
    auto document = Document::load(test::PdfBuilder::bytes(file), {});
    ASSERT_TRUE(document) << document.error().display();
    SyntaxSummary syntax;
    auto summary = inspect(*document, SafetyLimits{}, bytes(file), syntax);
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error().kind(), PdfError::Kind::ReferenceDepthExceeded);
}

TEST(Der, TlvAndChildren) {
    std::string data = tlv(0x30, tlv(0x02, "\x05") + tlv(0x04, std::string(200, 'x')));
    std::span<const std::uint8_t> b = bytes(data);
    auto outer = der_tlv(b, 0);
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->tag, 0x30);
    auto children = der_children(b, outer->content_start, outer->content_end);
    ASSERT_TRUE(children);
    EXPECT_EQ(children->size(), 2u);
    // Indefinite length and truncated contents give nothing.
    std::string indefinite("\x30\x80\x00\x00", 4);
    EXPECT_FALSE(der_tlv(bytes(indefinite), 0));
    std::string truncated("\x04\x05xy", 4);
    EXPECT_FALSE(der_tlv(bytes(truncated), 0));
    EXPECT_TRUE(der_children(b, 0, 0)->empty());
    EXPECT_FALSE(der_children(b, 0, 3));
}

}  // namespace
}  // namespace vornel::stream_safety
