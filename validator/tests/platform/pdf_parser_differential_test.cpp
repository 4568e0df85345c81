// Differential test of the PDF object parser against qpdf: well-formed files
// written by qpdf in several layouts (classic tables, cross-reference and
// object streams, compressed or not, linearized, QDF with indirect stream
// lengths) are loaded by our parser and compared, object by object, with
// qpdf's JSON view of the same file: ids, kinds, values and decoded stream
// data.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pdf/document.hpp"
#include "support/pdf_builder.hpp"

namespace vornel::pdf {
namespace {

using nlohmann::json;
using test::PdfBuilder;

// `command -v` exits with 0 only when the shell finds qpdf on PATH, and the test is skipped
// otherwise.
bool qpdf_available() { return std::system("command -v qpdf >/dev/null 2>&1") == 0; }

std::string read_file(const std::filesystem::path& path) {
    // Binary mode, so the file's bytes arrive without newline translation and offsets and stream
    // data stay as written.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A directory under the system's temporary directory, removed with the object.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        // mkdtemp fills in the trailing XXXXXX of this writable buffer itself, so the pattern must
        // end in exactly those six characters.
        std::string pattern = (std::filesystem::temp_directory_path() / "vornel-differential-XXXXXX").string();
        // On failure path_ stays empty, and the test stops on that before writing anything.
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TemporaryDirectory() {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Single quotes keep a path with spaces as one word when the command line goes through
// std::system.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Decodes qpdf's inline stream data by gathering six bits per character. Any other character, such
// as '=' padding or a line break, is skipped. Each time eight or more bits are pending, the top
// eight become a byte: "QQ==" gives 16 then 16, so 1040 with 12 bits, and 1040 >> 4 is 65, 'A'.
std::string base64_decode(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v = value(c);
        if (v < 0) continue;
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Only the low bits of buffer matter, so the bits that shift out at the top are
            // harmless, and the mask drops everything above the byte.
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

// Turns each pair of hex digits into one byte, so "4142" becomes "AB". A trailing odd digit is
// dropped, and a pair that from_chars cannot read gives the byte 0.
std::string hex_decode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        unsigned value = 0;
        std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        out += static_cast<char>(value);
    }
    return out;
}

// "obj:N G R" as an object id.
std::optional<PdfObjectId> object_key(const std::string& key) {
    std::uint32_t number = 0;
    std::uint16_t generation = 0;
    // rfind at position 0 is a prefix test, so only keys starting "obj:" go on, such as "obj:12 0
    // R", which gives {12, 0}.
    if (key.rfind("obj:", 0) != 0) return std::nullopt;
    const char* end = key.data() + key.size();
    auto first = std::from_chars(key.data() + 4, end, number);
    if (first.ec != std::errc() || first.ptr == end || *first.ptr != ' ') return std::nullopt;
    // Parsing into uint16 makes a generation above 65535 fail as out of range rather than wrap.
    auto second = std::from_chars(first.ptr + 1, end, generation);
    if (second.ec != std::errc() || std::string_view(second.ptr, end - second.ptr) != " R") return std::nullopt;
    return PdfObjectId{number, generation};
}

// Standard UTF-8 lengths by code point range. For example, 0xD8 is below 0x800 and gives C3 98.
void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// qpdf shows a text string ("u:") as UTF-8: UTF-16BE after a byte order
// mark, otherwise PDFDocEncoding. The fixtures keep other strings within
// ASCII and Latin-1, where PDFDocEncoding agrees with Unicode.
std::string text_string_as_utf8(const std::string& bytes) {
    std::string out;
    // FE FF marks UTF-16BE. The fixture title FEFF 0048 0069 0020 00D8 becomes "Hi Ø".
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            std::uint32_t unit = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
            // A high surrogate that has two more bytes after it is joined with the next unit into
            // one code point, and i moves past both units.
            if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
                std::uint32_t low =
                    (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
            append_utf8(out, unit);
        }
        return out;
    }
    // Without the mark, each byte is taken as the code point of the same value, so "caf\351" gives
    // U+00E9 and comes out as "café".
    for (char c : bytes) append_utf8(out, static_cast<unsigned char>(c));
    return out;
}

// Compares one of our objects with qpdf's JSON form of it; records every
// difference under `where`.
void compare(const Object& ours, const json& theirs, const std::string& where, std::vector<std::string>& problems) {
    // Each difference records where it is, what we hold and qpdf's JSON for it, so one run lists
    // every mismatch instead of stopping at the first.
    auto differ = [&](const std::string& what) { problems.push_back(where + ": " + what + ", qpdf has " + theirs.dump()); };
    switch (ours.kind()) {
        case ObjectKind::Null:
            if (!theirs.is_null()) differ("null");
            return;
        case ObjectKind::Boolean:
            if (!theirs.is_boolean() || theirs.get<bool>() != *ours.as_bool()) differ("boolean");
            return;
        case ObjectKind::Integer:
            if (!theirs.is_number_integer() || theirs.get<std::int64_t>() != *ours.as_integer())
                differ(fmt::format("integer {}", *ours.as_integer()));
            return;
        case ObjectKind::Real:
            // Our reals are single precision, so qpdf's double is rounded to float before the
            // exact comparison.
            if (!theirs.is_number() || static_cast<float>(theirs.get<double>()) != *ours.as_real())
                differ(fmt::format("real {}", *ours.as_real()));
            return;
        case ObjectKind::Name:
            // qpdf writes a name with its leading slash, so ours gets one added before comparing.
            if (!theirs.is_string() || theirs.get<std::string>() != "/" + std::string(*ours.as_name()))
                differ("name /" + std::string(*ours.as_name()));
            return;
        case ObjectKind::String: {
            const std::string bytes(ours.as_string()->bytes);
            if (!theirs.is_string()) return differ("string");
            const std::string text = theirs.get<std::string>();
            bool same = false;
            // qpdf prefixes a string with "b:" followed by hex, or with "u:" followed by UTF-8
            // text. At most one of the two tests can match, and any other form counts as a
            // difference.
            if (text.rfind("b:", 0) == 0) same = hex_decode(text.substr(2)) == bytes;
            if (text.rfind("u:", 0) == 0) same = text.substr(2) == text_string_as_utf8(bytes);
            if (!same) differ("string");
            return;
        }
        case ObjectKind::Reference: {
            PdfObjectId id = *ours.as_reference();
            if (!theirs.is_string() || theirs.get<std::string>() != fmt::format("{} {} R", id.number, id.generation))
                differ(fmt::format("reference {} {} R", id.number, id.generation));
            return;
        }
        case ObjectKind::Array: {
            const Array& items = *ours.as_array();
            if (!theirs.is_array() || theirs.size() != items.size()) return differ("array");
            for (std::size_t i = 0; i < items.size(); ++i)
                compare(items[i], theirs[i], fmt::format("{}[{}]", where, i), problems);
            return;
        }
        case ObjectKind::Dictionary:
        case ObjectKind::Stream: {
            const Dictionary& dictionary =
                ours.as_stream() != nullptr ? ours.as_stream()->dictionary : *ours.as_dictionary();
            if (!theirs.is_object()) return differ("dictionary");
            std::set<std::string> keys;
            for (const auto& [key, value] : dictionary.entries()) {
                // qpdf leaves out entries whose value is null.
                if (value.is_null()) continue;
                // Keys that match are collected so the second pass can find the keys qpdf has and
                // we do not.
                keys.insert("/" + key);
                if (!theirs.contains("/" + key)) {
                    problems.push_back(where + ": qpdf lacks /" + key);
                    continue;
                }
                compare(value, theirs["/" + key], where + " /" + key, problems);
            }
            // A null entry we hold is not in `keys`, so if qpdf listed it, it is reported as one
            // we lack.
            for (const auto& [key, value] : theirs.items())
                if (keys.count(key) == 0) problems.push_back(where + ": we lack " + key);
            return;
        }
    }
}

// A stream whose qpdf dictionary has no /Filter is taken as decoded by qpdf. Then we decode too,
// with no size limit, and compare the results. Otherwise the stored bytes are compared as they
// are.
void compare_stream(const Document& document, const Stream& stream, const json& theirs, const std::string& where,
                    std::vector<std::string>& problems) {
    // qpdf's dictionary leaves out /Length, and /Filter and /DecodeParms
    // when it decoded the data.
    const json& dictionary = theirs["dict"];
    const bool decoded = !dictionary.contains("/Filter");
    Dictionary expected_keys;
    for (const auto& [key, value] : stream.dictionary.entries()) {
        if (key == "Length") continue;
        if (decoded && (key == "Filter" || key == "DecodeParms")) continue;
        expected_keys.set(key, value);
    }
    // Our dictionary, minus the entries qpdf leaves out, goes through the ordinary dictionary
    // comparison.
    compare(Object::dictionary(std::move(expected_keys)), dictionary, where + " dict", problems);
    std::string data(stream.data.view());
    if (decoded) {
        auto result = document.decode_stream(stream, std::numeric_limits<std::uint64_t>::max());
        if (!result) {
            problems.push_back(where + ": we cannot decode: " + result.error().message);
            return;
        }
        data = *result;
    }
    // qpdf's data is base64 because the dump uses --json-stream-data=inline.
    if (data != base64_decode(theirs["data"].get<std::string>()))
        problems.push_back(where + ": stream data differs (" + std::to_string(data.size()) + " bytes here)");
}

// The source document: every kind of object and a few streams.
std::string source_document() {
    PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R /Names << /Dests << /Names [(a) [3 0 R /XYZ 0 792 null]] >> >> >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612.5 792] /Contents 4 0 R "
                "/Resources << /XObject << /Im1 5 0 R >> /Font << /F1 6 0 R >> >> /Rotate -90 "
                "/UserUnit 1.25 /Flag true /Other false /Nothing null /Spaced /A#20B >>");
    builder.add_stream("", "BT /F1 12 Tf 72 712 Td (Hello, world) Tj ET\n0.5 0 0 0.5 0 0 cm /Im1 Do\n");
    std::string pixels;
    // All 256 byte values, so binary data must survive every layout unchanged.
    for (int i = 0; i < 256; ++i) pixels += static_cast<char>(i);
    builder.add_stream(" /Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray "
                       "/BitsPerComponent 8",
                       pixels);
    builder.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Widths [250 333.5 -1 0] >>");
    builder.add("<< /Title <FEFF00480069002000D8> /Author (Ann \\(Q\\) Writer\\n) /Subject (caf\\351) "
                "/Keywords <00FF80> /CreationDate (D:20240101120000Z) /Nested [[1 [2 [3]]] << /K [] >>] "
                "/Big 2147483648 /Negative -2147483649 /Small 0.001 /Blob 8 0 R >>");
    // Decodes to 3004 bytes, which the layouts that uncompress and the decode in compare_stream
    // must both reproduce.
    builder.add_stream(" /Filter /FlateDecode", test::flate(std::string(3000, 'z') + "tail"));
    builder.trailer("/Root 1 0 R /Info 7 0 R");
    return builder.build();
}

// `name` names the output files and the trace, and `options` goes to qpdf verbatim.
struct Variant {
    std::string name;
    std::string options;
};

TEST(PdfParserDifferential, ObjectTablesMatchQpdf) {
    if (!qpdf_available()) GTEST_SKIP() << "qpdf is not on PATH";
    TemporaryDirectory directory;
    ASSERT_FALSE(directory.path().empty());
    const auto source = directory.path() / "source.pdf";
    write_file(source, source_document());

    const std::vector<Variant> variants = {
        {"table-uncompressed", "--object-streams=disable --stream-data=uncompress"},
        {"table-compressed", "--object-streams=disable --compress-streams=y"},
        {"object-streams-uncompressed", "--object-streams=generate --stream-data=uncompress"},
        {"object-streams-compressed", "--object-streams=generate --compress-streams=y"},
        {"linearized", "--linearize"},
        {"linearized-object-streams", "--linearize --object-streams=generate"},
        {"qdf", "--qdf --object-streams=disable"},
        {"qdf-object-streams", "--qdf --object-streams=generate"},
    };
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        const auto output = directory.path() / (variant.name + ".pdf");
        const auto json_path = directory.path() / (variant.name + ".json");
        // --static-id makes qpdf write a fixed /ID, and the shell discards qpdf's output.
        const std::string write =
            fmt::format("qpdf {} --static-id {} {} >/dev/null 2>&1", variant.options, quoted(source), quoted(output));
        ASSERT_EQ(std::system(write.c_str()), 0) << write;
        // JSON version 2 with inline data and generalized decoding. This makes qpdf decode the
        // common filters, which compare_stream relies on.
        const std::string dump =
            fmt::format("qpdf --json=2 --json-key=qpdf --json-stream-data=inline --decode-level=generalized {} > {}",
                        quoted(output), quoted(json_path));
        ASSERT_EQ(std::system(dump.c_str()), 0) << dump;

        const std::string bytes = read_file(output);
        auto loaded = Document::load(PdfBuilder::bytes(bytes), LoadOptions{});
        ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
        const Document& document = *loaded;
        const json view = json::parse(read_file(json_path));
        // The second element of the "qpdf" array holds the objects keyed "obj:N G R", plus
        // "trailer".
        const json& objects = view["qpdf"][1];

        std::vector<std::string> problems;
        // Each object key names an id that is recorded in `seen`, so the pass over our own objects
        // below can tell which ones qpdf's view lacks.
        std::set<PdfObjectId> seen;
        for (const auto& [key, value] : objects.items()) {
            if (key == "trailer") {
                const json& trailer = value["value"];
                // Only /Root is compared, because other trailer entries change with the layout
                // qpdf writes.
                if (trailer.contains("/Root"))
                    compare(*document.trailer().find("Root"), trailer["/Root"], "trailer /Root", problems);
                continue;
            }
            auto parsed_id = object_key(key);
            // An unreadable key stops the whole test, including the variants not yet run.
            ASSERT_TRUE(parsed_id.has_value()) << key;
            const PdfObjectId id = *parsed_id;
            seen.insert(id);
            const Object* ours = document.find(id);
            if (ours == nullptr) {
                problems.push_back(key + ": missing here");
                continue;
            }
            // qpdf lists a stream under "stream" with "dict" and "data", and any other object
            // under "value".
            if (value.contains("stream")) {
                if (ours->as_stream() == nullptr) {
                    problems.push_back(key + ": not a stream here");
                    continue;
                }
                compare_stream(document, *ours->as_stream(), value["stream"], key, problems);
            } else {
                compare(*ours, value["value"], key, problems);
            }
        }
        // The reverse pass reports objects we hold that qpdf's view lists nowhere.
        for (const auto& [id, object] : document.objects()) {
            if (seen.count(id) == 0) problems.push_back(fmt::format("{} {} R: not in qpdf's view", id.number, id.generation));
        }
        // The source has eight objects, so fewer ids than that means qpdf's view lost some.
        EXPECT_GE(seen.size(), 8u);
        // Reported as non-fatal failures, so the loop goes on to the next variant.
        for (const std::string& problem : problems) ADD_FAILURE() << problem;
    }
}

}  // namespace
}  // namespace vornel::pdf
