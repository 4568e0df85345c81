// The four entry points: reading the input under its size limit, the errors
// of the entry points without a profile, the one-failure reports of those
// with a profile (every kind of loading error classified by its kind), and
// whole validations of built files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/pdf_builder.hpp"
#include "validation/entry_points.hpp"
#include "validation/input_file.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

using enum ValidationProfile;

// A directory of its own for each test, removed afterwards.
class TempDir {
public:
    // mkdtemp creates the directory and writes its unique name over the XXXXXX in the pattern's
    // own buffer. path_ is set only when that succeeds.
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vornel-validation-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    // The error_code overload of remove_all reports failures into `ignored` instead of throwing
    // from the destructor.
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

    // Writes the bytes in binary mode so nothing is translated. The temporary stream is closed,
    // and its data flushed, at the end of the statement, before the path is returned for reading.
    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path file = path_ / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

private:
    std::filesystem::path path_;
};

// Three objects in the order they are added: catalog 1, page tree 2 and a single page 3, with a
// file identifier in the trailer.
std::string minimal_pdf() {
    test::PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    builder.trailer("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    return builder.build();
}

// Object 3 is a standard security handler dictionary referenced by the trailer's /Encrypt. The
// page tree is empty.
std::string encrypted_pdf() {
    test::PdfBuilder builder;
    builder.add("<< /Type /Catalog /Pages 2 0 R >>");
    builder.add("<< /Type /Pages /Kids [] /Count 0 >>");
    builder.add("<< /Filter /Standard /V 1 /R 2 /O <00> /U <00> /P -4 >>");
    builder.trailer("/Root 1 0 R /Encrypt 3 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    return builder.build();
}

// A view over the string's bytes. The string must outlive the call it is passed to. A literal
// argument, as in bytes_of("not a pdf"), makes a temporary that lives until the end of that full
// expression.
std::span<const std::uint8_t> bytes_of(const std::string& s) { return test::PdfBuilder::bytes(s); }

// The report's one failure, as "rule | category | message".
std::string single(const ValidationReport& report) {
    // Returns the count in place of the line when there is not exactly one failure. A mismatch
    // then shows how many failures there were.
    if (report.failures.size() != 1) return "failures: " + std::to_string(report.failures.size());
    const ValidationFailure& f = report.failures.front();
    return f.rule_id + " | " + std::string(debug_name(f.category)) + " | " + f.message;
}

// The shape every one-failure report has.
void expect_one_failure_shape(const ValidationReport& report, ValidationProfile profile) {
    // A one-failure report counts a single check, which failed.
    EXPECT_EQ(report.total, 1u);
    EXPECT_EQ(report.passed, 0u);
    EXPECT_EQ(report.failed, 1u);
    EXPECT_FALSE(report.checks_passed);
    // No document is attached and the failure names no object, since nothing was loaded.
    EXPECT_FALSE(report.document.has_value());
    EXPECT_EQ(report.profile, profile);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_FALSE(report.failures.front().object.has_value());
}

// ---------------------------------------------------------------------------
// Error texts

TEST(ValidationErrors, DisplayTextOfEveryKind) {
    // The operating system's text for the error number, followed by "(os error N)".
    EXPECT_EQ(IoError::from_errno(ENOENT).display(), "No such file or directory (os error 2)");
    // The Io kind adds the prefix "could not read input: " before the IoError text.
    EXPECT_EQ(ValidationError::io(IoError::from_errno(EISDIR)).display(),
              "could not read input: Is a directory (os error 21)");
    // The PDF kind shows the PdfError's text with no prefix.
    EXPECT_EQ(ValidationError::pdf(PdfError::input_too_large(11, 10)).display(),
              "input is 11 bytes, exceeding the 10-byte limit");
    EXPECT_EQ(ValidationError::pdf(PdfError::indirect_object_limit(8388608, 8388607)).display(),
              "PDF contains 8388608 indirect objects, exceeding the PDF/A-1 limit of 8388607");
    const std::string missing = ValidationError::missing_profile().display();
    EXPECT_EQ(missing,
              "document does not declare a PDF/A or PDF/UA validation profile, declare it with --profile");
    // Pins the exact byte length of the message.
    EXPECT_EQ(missing.size(), 89u);
    EXPECT_EQ(ValidationError::invalid_profile_declaration("pdfaid:part value \"x\" is not an integer").display(),
              "document has an invalid validation profile declaration: pdfaid:part value \"x\" is not an integer");
    // The profile appears in the message by its display name.
    EXPECT_EQ(ValidationError::not_implemented(PdfA4e).display(), "validation profile PDF/A-4e is not implemented yet");

    // The accessors follow the kind. pdf_error is non-null only for the Pdf kind and io_error is
    // null then. profile() and declaration_message() return what the error was made with.
    const ValidationError pdf = ValidationError::pdf(PdfError::reference_depth_exceeded(256));
    EXPECT_EQ(pdf.kind(), ValidationError::Kind::Pdf);
    ASSERT_NE(pdf.pdf_error(), nullptr);
    EXPECT_EQ(pdf.pdf_error()->kind(), PdfError::Kind::ReferenceDepthExceeded);
    EXPECT_EQ(pdf.io_error(), nullptr);
    EXPECT_EQ(ValidationError::not_implemented(PdfUa2).profile(), PdfUa2);
    EXPECT_EQ(ValidationError::invalid_profile_declaration("m").declaration_message(), "m");
}

TEST(ValidationErrors, UnknownErrorNumberStillEndsWithItsNumber) {
    // The operating system may have no name for this number, but the text still ends with the
    // number itself.
    const std::string text = IoError::from_errno(100000).display();
    EXPECT_TRUE(text.ends_with(" (os error 100000)")) << text;
}

// ---------------------------------------------------------------------------
// Classification of loading errors, by kind

TEST(ValidationOneFailureReports, EveryLoadingErrorKind) {
    // Each case pairs a loading error with its expected "rule | category | message" line.
    struct Case {
        const char* name;
        PdfError error;
        std::string expected;  // rule | category | message
    };
    // The same text appears under two parser error kinds below. A DecodedSizeLimit error is filed
    // as a resource limit, and a Malformed error is filed as a parse failure.
    const std::string decoded_text = "stream data exceeds the decoded-size limit";
    const std::vector<Case> cases = {
        {"input too large", PdfError::input_too_large(11, 10),
         "RESOURCE-LIMIT-001 | Operational | input is 11 bytes, exceeding the 10-byte limit"},
        {"object count", PdfError::object_count_exceeded(5, 4),
         "RESOURCE-LIMIT-001 | Operational | PDF contains 5 objects, exceeding the 4-object limit"},
        {"reference depth", PdfError::reference_depth_exceeded(256),
         "RESOURCE-LIMIT-001 | Operational | reference chain exceeds the configured depth of 256"},
        {"XMP too large", PdfError::xmp_too_large("too big"),
         "RESOURCE-LIMIT-001 | Operational | XMP metadata stream exceeds the decoded-size limit: too big"},
        {"ICC too large", PdfError::icc_profile_too_large("ICCBased profile: too big"),
         "RESOURCE-LIMIT-001 | Operational | ICC profile stream exceeds the decoded-size limit: ICCBased profile: "
         "too big"},
        {"content stream", PdfError::content_stream_too_large(100),
         "RESOURCE-LIMIT-001 | Operational | a content stream exceeds the decoded-size limit of 100 bytes"},
        {"content budget", PdfError::content_budget_exceeded(200),
         "RESOURCE-LIMIT-001 | Operational | content streams exceed the total decoded-size limit of 200 bytes"},
        {"font program", PdfError::font_program_too_large(300),
         "RESOURCE-LIMIT-001 | Operational | embedded font program exceeds the decoded-size limit of 300 bytes"},
        // The same parser text is a limit or a parse error by its kind alone.
        {"parser decoded size", PdfError::parser_rejected(pdf::Error{pdf::ErrorKind::DecodedSizeLimit, decoded_text}),
         "RESOURCE-LIMIT-001 | Operational | PDF parser rejected the input: " + decoded_text},
        {"parser malformed", PdfError::parser_rejected(pdf::Error{pdf::ErrorKind::Malformed, decoded_text}),
         "PDF-PARSE-001 | Parser | PDF parser rejected the input: " + decoded_text},
        {"parser unsupported filter",
         PdfError::parser_rejected(pdf::Error{pdf::ErrorKind::UnsupportedFilter, "unsupported filter /JBIG2Decode"}),
         "PDF-PARSE-001 | Parser | PDF parser rejected the input: unsupported filter /JBIG2Decode"},
        {"unexpected type", PdfError::unexpected_type("missing indirect object"),
         "PDF-PARSE-001 | Parser | required object has an unexpected type: missing indirect object"},
        {"indirect objects", PdfError::indirect_object_limit(8388608, 8388607),
         "PDFA1B-INDIRECT-OBJECT-COUNT-001 | Conformance | the document contains 8388608 indirect objects, "
         "exceeding the PDF/A-1 limit of 8388607"},
    };
    // Every case is run under four profiles. The PDF/A-1 indirect-object limit keeps its PDFA1B
    // rule and Conformance category even under PDF/UA-1.
    for (const Case& c : cases) {
        // The identifiers are final under every profile, PDF/UA-1 included.
        for (ValidationProfile profile : {PdfA1b, PdfA2b, PdfA3u, PdfUa1}) {
            SCOPED_TRACE(std::string(c.name) + " under " + std::string(display_name(profile)));
            // Builds the one-failure report directly from the error. No input is involved, so no
            // path is set.
            const ValidationReport report = load_error_report(c.error, profile);
            expect_one_failure_shape(report, profile);
            EXPECT_EQ(single(report), c.expected);
            EXPECT_FALSE(report.path.has_value());
        }
    }
}

TEST(ValidationOneFailureReports, MessagesAreValidUtf8) {
    // The parser text contains the byte \xff, which is not valid UTF-8.
    const PdfError error = PdfError::parser_rejected(pdf::Error{pdf::ErrorKind::Malformed, "bad \xff byte"});
    // The byte is replaced by U+FFFD, encoded as EF BF BD, both in the report and in the error's
    // display text.
    EXPECT_EQ(single(load_error_report(error, PdfA1b)),
              "PDF-PARSE-001 | Parser | PDF parser rejected the input: bad \xEF\xBF\xBD byte");
    EXPECT_EQ(ValidationError::pdf(error).display(), "PDF parser rejected the input: bad \xEF\xBF\xBD byte");
}

// The path does not exist and the bytes are not a PDF. PROFILE-001 is still the only failure,
// which shows the profile is checked before any input is read.
TEST(ValidationOneFailureReports, UnimplementedProfilesAnswerBeforeAnyInput) {
    TempDir dir;
    const std::filesystem::path missing = dir.path() / "does-not-exist.pdf";
    for (ValidationProfile profile : {PdfA4, PdfA4e, PdfA4f, PdfUa2}) {
        SCOPED_TRACE(std::string(display_name(profile)));
        const std::string expected = "PROFILE-001 | Operational | validation profile " +
                                     std::string(display_name(profile)) + " is not implemented yet";
        // The bytes are not looked at.
        const ValidationReport from_bytes = validate_bytes_with_profile(bytes_of("not a pdf"), profile, {});
        expect_one_failure_shape(from_bytes, profile);
        EXPECT_EQ(single(from_bytes), expected);
        EXPECT_FALSE(from_bytes.path.has_value());
        // The path is not touched, but it is set.
        const ValidationReport from_file = validate_file_with_profile(missing, profile, {});
        expect_one_failure_shape(from_file, profile);
        EXPECT_EQ(single(from_file), expected);
        // The report carries the path it was given, even though nothing was read from it.
        EXPECT_EQ(from_file.path, missing);
    }
}

// ---------------------------------------------------------------------------
// Reading files

TEST(ValidationInputFile, SizeBoundary) {
    TempDir dir;
    const std::filesystem::path file = dir.write("ten.bin", "0123456789");
    // A limit equal to the file size is accepted. Only a larger size is rejected.
    auto exact = read_input_file(file, 10);
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(std::string(exact->begin(), exact->end()), "0123456789");

    auto over = read_input_file(file, 9);
    ASSERT_FALSE(over.has_value());
    // The size overflow comes back as a PdfError, not as an IoError, in the error variant.
    const PdfError* error = std::get_if<PdfError>(&over.error());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->display(), "input is 10 bytes, exceeding the 9-byte limit");

    // An empty file with a limit of zero passes, since 0 does not exceed 0.
    auto empty = read_input_file(dir.write("empty.bin", ""), 0);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST(ValidationInputFile, OperatingSystemErrors) {
    TempDir dir;
    struct Case {
        const char* name;
        std::filesystem::path path;
        std::string expected;
    };
    // A directory gives "Is a directory" (21). A path under a directory that does not exist gives
    // the same ENOENT (2) as a missing file.
    const std::vector<Case> cases = {
        {"missing", dir.path() / "missing.pdf", "No such file or directory (os error 2)"},
        {"directory", dir.path(), "Is a directory (os error 21)"},
        {"missing parent", dir.path() / "missing" / "file.pdf", "No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = read_input_file(c.path, 1000);
        ASSERT_FALSE(result.has_value());
        const IoError* io = std::get_if<IoError>(&result.error());
        ASSERT_NE(io, nullptr);
        EXPECT_EQ(io->display(), c.expected);
    }
}

TEST(ValidationInputFile, UnreadableFile) {
    // A root process bypasses the permission bits, so the read would succeed and the case could
    // not fail as expected.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    TempDir dir;
    const std::filesystem::path file = dir.write("secret.pdf", "%PDF-1.4\n");
    // With every permission removed, opening the file fails with "Permission denied" (13).
    std::filesystem::permissions(file, std::filesystem::perms::none);
    auto result = read_input_file(file, 1000);
    ASSERT_FALSE(result.has_value());
    const IoError* io = std::get_if<IoError>(&result.error());
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->display(), "Permission denied (os error 13)");
}

TEST(ValidationInputFile, EndlessDeviceStopsOneBytePastTheLimit) {
    // /dev/zero never ends, so its size cannot be known in advance. The read stops after limit + 1
    // bytes, and the message reports 100001, the count actually read, rather than a true size.
    auto result = read_input_file("/dev/zero", 100000);
    ASSERT_FALSE(result.has_value());
    const PdfError* error = std::get_if<PdfError>(&result.error());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->display(), "input is 100001 bytes, exceeding the 100000-byte limit");
}

TEST(ValidationInputFile, FifoWithoutWriterReadsAsEmpty) {
    TempDir dir;
    const std::filesystem::path fifo = dir.path() / "fifo";
    // The test requires the read to finish without any writer present and yield zero bytes rather
    // than an error.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto result = read_input_file(fifo, 1000);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->empty());
}

TEST(ValidationInputFile, FifoWithWriterIsReadWhole) {
    TempDir dir;
    const std::filesystem::path fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Holding the writing end open (without blocking: the reader is not there
    // yet, so open the reading side first) and writing before the read.
    const int reader_guard = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader_guard, 0);
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    // Three bytes fit in the pipe's buffer, so the non-blocking write completes at once.
    ASSERT_EQ(::write(writer, "abc", 3), 3);
    ::close(writer);
    // The data stays in the pipe while a reader holds it open.
    auto result = read_input_file(fifo, 1000);
    ::close(reader_guard);
    // The guard is closed only after the read, so the written bytes are still in the pipe when the
    // file is read.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(std::string(result->begin(), result->end()), "abc");
}

// ---------------------------------------------------------------------------
// The entry points with files

TEST(ValidationEntryPoints, FileErrorsWithoutAProfile) {
    TempDir dir;
    // Without a profile, errors come back as a ValidationError rather than a report.
    auto missing = validate_file(dir.path() / "missing.pdf", {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), ValidationError::Kind::Io);
    EXPECT_EQ(missing.error().display(), "could not read input: No such file or directory (os error 2)");

    SafetyLimits limits;
    limits.max_input_size = 4;
    // Five bytes against a limit of 4. An overflow is a Pdf-kind error, displayed without the
    // "could not read input" prefix.
    auto too_large = validate_file(dir.write("five.pdf", "%PDF-"), limits);
    ASSERT_FALSE(too_large.has_value());
    EXPECT_EQ(too_large.error().kind(), ValidationError::Kind::Pdf);
    EXPECT_EQ(too_large.error().display(), "input is 5 bytes, exceeding the 4-byte limit");
}

TEST(ValidationEntryPoints, FileErrorsWithAProfile) {
    TempDir dir;
    SafetyLimits limits;
    limits.max_input_size = 4;
    struct Case {
        const char* name;
        std::filesystem::path path;
        std::string expected;
    };
    // With a profile, I/O errors become INPUT-IO-001 showing only the operating system text. The
    // size overflow becomes RESOURCE-LIMIT-001.
    const std::vector<Case> cases = {
        {"missing", dir.path() / "missing.pdf", "INPUT-IO-001 | Operational | No such file or directory (os error 2)"},
        {"directory", dir.path(), "INPUT-IO-001 | Operational | Is a directory (os error 21)"},
        {"too large", dir.write("five.pdf", "%PDF-"),
         "RESOURCE-LIMIT-001 | Operational | input is 5 bytes, exceeding the 4-byte limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ValidationReport report = validate_file_with_profile(c.path, PdfA2b, limits);
        expect_one_failure_shape(report, PdfA2b);
        EXPECT_EQ(single(report), c.expected);
        // Every failed file read still records the path it was given.
        EXPECT_EQ(report.path, c.path);
    }
}

// The same bytes validated from a file or from memory give the same failures and text form. Only
// the path differs.
TEST(ValidationEntryPoints, FileAndBytesGiveTheSameReport) {
    TempDir dir;
    const std::string pdf = minimal_pdf();
    const std::filesystem::path file = dir.write("minimal.pdf", pdf);
    for (ValidationProfile profile : {PdfA1b, PdfA2u, PdfUa1}) {
        SCOPED_TRACE(std::string(display_name(profile)));
        const ValidationReport from_bytes = validate_bytes_with_profile(bytes_of(pdf), profile, {});
        const ValidationReport from_file = validate_file_with_profile(file, profile, {});
        EXPECT_FALSE(from_bytes.path.has_value());
        EXPECT_EQ(from_file.path, file);
        EXPECT_EQ(from_file.failures, from_bytes.failures);
        EXPECT_EQ(from_file.text_form(), from_bytes.text_form());
        EXPECT_TRUE(from_file.document.has_value());
    }
    // The same with garbage: a parse failure carries the path too.
    const std::filesystem::path garbage = dir.write("garbage.pdf", "this is not a PDF file");
    // A parse failure of a file also carries the file's path.
    const ValidationReport report = validate_file_with_profile(garbage, PdfA1b, {});
    expect_one_failure_shape(report, PdfA1b);
    EXPECT_EQ(report.failures.front().rule_id, "PDF-PARSE-001");
    EXPECT_EQ(report.path, garbage);
}

// ---------------------------------------------------------------------------
// Loading errors of built files

TEST(ValidationEntryPoints, LoadingErrorsOfBuiltFiles) {
    struct Case {
        const char* name;
        std::string file;
        SafetyLimits limits;
        std::string expected_rule;
        FailureCategory category;
        std::string message_start;
    };
    // Each limit is set just low enough for one file below to exceed it. The minimal file has
    // three objects against a limit of 2.
    SafetyLimits shallow;
    shallow.max_reference_depth = 1;
    SafetyLimits few_objects;
    few_objects.max_object_count = 2;
    SafetyLimits small_streams;
    small_streams.max_decoded_stream_size = 16;

    // A page tree two levels deep below its root.
    test::PdfBuilder deep;
    deep.add("<< /Type /Catalog /Pages 2 0 R >>");
    deep.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    deep.add("<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>");
    deep.add("<< /Type /Page /Parent 3 0 R /MediaBox [0 0 10 10] >>");
    deep.trailer("/Root 1 0 R");

    // Objects in a compressed object stream, which the parser decodes while
    // loading.
    test::PdfBuilder packed;
    packed.add("<< /Type /Catalog /Pages 2 0 R >>");
    // The 200 bytes of padding make the decoded object stream far larger than the 16-byte stream
    // limit.
    packed.add("<< /Type /Pages /Kids [] /Count 0 /Padding (" + std::string(200, 'p') + ") >>");
    packed.trailer("/Root 1 0 R");

    SafetyLimits exact;
    const std::string minimal = minimal_pdf();
    // A limit one byte below the file's size rejects the file. Raised to the full size below, the
    // same file is read.
    exact.max_input_size = minimal.size() - 1;

    const std::vector<Case> cases = {
        {"garbage", "not a PDF", {}, "PDF-PARSE-001", FailureCategory::Parser, "PDF parser rejected the input: "},
        {"input one byte too long", minimal, exact, "RESOURCE-LIMIT-001", FailureCategory::Operational,
         "input is " + std::to_string(minimal.size()) + " bytes, exceeding the " +
             std::to_string(minimal.size() - 1) + "-byte limit"},
        {"page tree deeper than the limit", deep.build(), shallow, "RESOURCE-LIMIT-001",
         FailureCategory::Operational, "reference chain exceeds the configured depth of 1"},
        {"more objects than the limit", minimal, few_objects, "RESOURCE-LIMIT-001", FailureCategory::Operational,
         "PDF contains "},
        {"object stream beyond the decoded-size limit", packed.build_with_object_stream({1, 2}, false, true),
         small_streams, "RESOURCE-LIMIT-001", FailureCategory::Operational, "PDF parser rejected the input: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each error is matched by rule, category and the start of its message. The rest of the
        // message depends on the parser.
        const ValidationReport report = validate_bytes_with_profile(bytes_of(c.file), PdfA1b, c.limits);
        expect_one_failure_shape(report, PdfA1b);
        ASSERT_EQ(report.failures.size(), 1u);
        EXPECT_EQ(report.failures.front().rule_id, c.expected_rule);
        EXPECT_EQ(report.failures.front().category, c.category);
        EXPECT_TRUE(report.failures.front().message.starts_with(c.message_start)) << report.failures.front().message;

        // Without a profile the same error comes back whole.
        auto result = validate_bytes(bytes_of(c.file), c.limits);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), ValidationError::Kind::Pdf);
        EXPECT_EQ(result.error().display(), report.failures.front().message);
    }
    // A file exactly at the limit is read.
    exact.max_input_size = minimal.size();
    // A file whose size equals the limit is loaded and gives a document.
    EXPECT_TRUE(validate_bytes_with_profile(bytes_of(minimal), PdfA1b, exact).document.has_value());
}

// ---------------------------------------------------------------------------
// Encrypted documents and the profile declaration

TEST(ValidationEntryPoints, EncryptedDocument) {
    const std::string pdf = encrypted_pdf();
    // Encryption is not a loading error. The document loads, is marked encrypted, and gets one
    // finding out of two checks under PDF/A-2b.
    const ValidationReport a2b = validate_bytes_with_profile(bytes_of(pdf), PdfA2b, {});
    ASSERT_EQ(a2b.failures.size(), 1u);
    EXPECT_EQ(a2b.failures.front().rule_id, "PDFA2B-ENCRYPTION-001");
    EXPECT_EQ(a2b.failures.front().message, "PDF/A-1b does not permit encryption");
    EXPECT_EQ(a2b.total, 2u);
    ASSERT_TRUE(a2b.document.has_value());
    EXPECT_TRUE(a2b.document->encrypted);

    const ValidationReport ua1 = validate_bytes_with_profile(bytes_of(pdf), PdfUa1, {});
    // PDF/UA-1 runs a different number of checks on the same file.
    EXPECT_EQ(ua1.total, 48u);

    // Its facts carry no XMP, so no profile can be taken from it.
    auto declared = validate_bytes(bytes_of(pdf), {});
    ASSERT_FALSE(declared.has_value());
    EXPECT_EQ(declared.error().kind(), ValidationError::Kind::MissingProfile);
}

TEST(ValidationEntryPoints, ProfileDeclaration) {
    struct Case {
        const char* name;
        std::function<void(PdfDocument&)> apply;
        ValidationError::Kind kind;
        std::string message;
    };
    const std::string missing = ValidationError::missing_profile().display();
    // declared_profile is run on documents built in memory, with no parsing. An empty document or
    // an empty XMP record counts as no declaration. Unparsable XMP or two identification schemas
    // count as an invalid declaration.
    const std::vector<Case> cases = {
        {"no XMP", [](PdfDocument&) {}, ValidationError::Kind::MissingProfile, missing},
        {"unusable XMP", [](PdfDocument& d) { d.xmp_error = "not well-formed"; },
         ValidationError::Kind::InvalidProfileDeclaration,
         "document has an invalid validation profile declaration: XMP metadata could not be parsed: not well-formed"},
        {"no identification", [](PdfDocument& d) { d.xmp.emplace(); }, ValidationError::Kind::MissingProfile,
         missing},
        {"both identifications, one without a part",
         [](PdfDocument& d) {
             d.xmp.emplace();
             d.xmp->has_pdfaid_namespace = true;
             d.xmp->has_pdfuaid_namespace = true;
             // A part value is present for PDF/A, but having both namespaces is already invalid.
             d.xmp->pdfaid_part_values = {"1"};
         },
         ValidationError::Kind::InvalidProfileDeclaration,
         "document has an invalid validation profile declaration: both PDF/A and PDF/UA identification schemas "
         "are present"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument document;
        c.apply(document);
        auto result = declared_profile(document);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), c.kind);
        EXPECT_EQ(result.error().display(), c.message);
    }

    // A file without XMP.
    auto result = validate_bytes(bytes_of(minimal_pdf()), {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), ValidationError::Kind::MissingProfile);
}

}  // namespace
}  // namespace vornel::validation
