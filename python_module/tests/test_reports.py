"""Reports as the module presents them: one-failure reports with their exact
text and JSON forms, loaded documents, the report views and their reprs."""

import errno
import json
import os
import pathlib
import sys
import unicodedata

import pytest

import _vornel
from pdf_samples import build_pdf, minimal_pdf

Profile = _vornel.ValidationProfile
Category = _vornel.FailureCategory


MISSING_PROFILE = "document does not declare a PDF/A or PDF/UA validation profile, declare it with --profile"

UNIMPLEMENTED = [
    (Profile.PDF_A_4, "PDF/A-4", "a-4"),
    (Profile.PDF_A_4E, "PDF/A-4e", "a-4e"),
    (Profile.PDF_A_4F, "PDF/A-4f", "a-4f"),
    (Profile.PDF_UA_2, "PDF/UA-2", "ua-2"),
]

CHECK_TOTALS = {
    Profile.PDF_A_1B: 135,
    Profile.PDF_A_1A: 141,
    Profile.PDF_A_2B: 145,
    Profile.PDF_A_2A: 155,
    Profile.PDF_A_2U: 147,
    Profile.PDF_A_3B: 147,
    Profile.PDF_A_3A: 157,
    Profile.PDF_A_3U: 149,
    Profile.PDF_UA_1: 48,
}

DEBUG_NAMES = {
    Category.OPERATIONAL: "Operational",
    Category.PARSER: "Parser",
    Category.METADATA: "Metadata",
    Category.CONFORMANCE: "Conformance",
}


def os_error_text(code):
    return f"{os.strerror(code)} (os error {code})"


def quoted(text):
    """The quoted form of a text: quotation mark and backslash escaped, short
    escapes for tab, CR, LF and NUL, and \\u{hex} for control, format,
    private-use, unassigned and separator characters other than the space,
    and for combining marks."""
    short = {'"': '\\"', "\\": "\\\\", "\t": "\\t", "\r": "\\r", "\n": "\\n", "\0": "\\0"}
    out = []
    for char in text:
        category = unicodedata.category(char)
        if char in short:
            out.append(short[char])
        elif category[0] in "CM" or (category[0] == "Z" and char != " "):
            out.append("\\u{%x}" % ord(char))
        else:
            out.append(char)
    return '"' + "".join(out) + '"'


def compact_json(text):
    """The text re-serialised compactly by Python's json, whose escaping is
    exactly the one the report's JSON form uses."""
    return json.dumps(json.loads(text), ensure_ascii=False, separators=(",", ":"))


def one_failure_text(display_name, rule, category, message):
    return (
        "Preliminary PDF/A validation\n"
        f"Profile: {display_name}\n"
        "Result: failed\n"
        "Checks: 0 passed, 1 failed, 1 total\n"
        f"[{rule}] {category}: {message}\n"
    )


def assert_one_failure_report(report, profile, rule, category, message):
    assert type(report) is _vornel.ValidationReport
    assert report.profile is profile
    assert report.checks_passed is False
    assert report.preliminary is False
    assert report.document is None
    checks = report.checks
    assert (checks.total, checks.passed, checks.failed) == (1, 0, 1)
    assert repr(checks) == "ValidationCounts(total=1, passed=0, failed=1)"
    (failure,) = report.failures
    assert failure.rule_id == rule
    assert failure.message == message
    assert failure.category is category
    assert failure.object_id is None
    assert repr(failure) == (
        f"ValidationFailure(rule_id={quoted(rule)}, category={DEBUG_NAMES[category]}, message={quoted(message)})"
    )
    operational = category is Category.OPERATIONAL
    assert report.has_operational_failure() is operational
    assert report.exit_code() == (1 if operational else 2)


@pytest.mark.parametrize("profile, display_name, serialised", UNIMPLEMENTED)
def test_unimplemented_profiles_give_a_profile_report(tmp_path, profile, display_name, serialised):
    message = f"validation profile {display_name} is not implemented yet"
    from_bytes = _vornel.validate_bytes_with_profile(b"not even a PDF", profile)
    assert_one_failure_report(from_bytes, profile, "PROFILE-001", Category.OPERATIONAL, message)
    assert str(from_bytes) == one_failure_text(display_name, "PROFILE-001", "Operational", message)
    assert repr(from_bytes) == f"ValidationReport(profile={repr_debug(profile)}, checks_passed=false, failures=1)"
    assert from_bytes.to_json() == (
        f'{{"profile":"{serialised}","valid":false,"failures":[],'
        f'"error":{{"kind":"operational","rule":"PROFILE-001","message":"{message}"}}}}'
    )

    # The file is not touched: a missing file still gives the profile report.
    path = tmp_path / "missing.pdf"
    from_file = _vornel.validate_file_with_profile(path, profile)
    assert_one_failure_report(from_file, profile, "PROFILE-001", Category.OPERATIONAL, message)
    assert from_file.to_json() == (
        f'{{"file":"{path}","profile":"{serialised}","valid":false,"failures":[],'
        f'"error":{{"kind":"operational","rule":"PROFILE-001","message":"{message}"}}}}'
    )


def repr_debug(profile):
    return {
        Profile.PDF_A_4: "PdfA4",
        Profile.PDF_A_4E: "PdfA4e",
        Profile.PDF_A_4F: "PdfA4f",
        Profile.PDF_UA_2: "PdfUa2",
        Profile.PDF_A_1B: "PdfA1b",
        Profile.PDF_A_2B: "PdfA2b",
        Profile.PDF_UA_1: "PdfUa1",
    }[profile]


def test_unreadable_files(tmp_path):
    missing = tmp_path / "missing.pdf"
    report = _vornel.validate_file_with_profile(missing, Profile.PDF_A_1B)
    message = os_error_text(errno.ENOENT)
    assert_one_failure_report(report, Profile.PDF_A_1B, "INPUT-IO-001", Category.OPERATIONAL, message)
    assert str(report) == one_failure_text("PDF/A-1b", "INPUT-IO-001", "Operational", message)
    assert json.loads(report.to_json())["file"] == str(missing)

    with pytest.raises(_vornel.ValidationError) as info:
        _vornel.validate_file(str(missing))
    assert info.value.args == (f"could not read input: {message}",)

    directory = _vornel.validate_file_with_profile(tmp_path, Profile.PDF_UA_1)
    assert [f.rule_id for f in directory.failures] == ["INPUT-IO-001"]
    assert directory.failures[0].message == os_error_text(errno.EISDIR)


def test_a_file_larger_than_the_input_limit_is_not_read(tmp_path):
    path = tmp_path / "big.pdf"
    path.write_bytes(b"x" * 100)
    limits = _vornel.SafetyLimits(max_input_size=10)
    message = "input is 100 bytes, exceeding the 10-byte limit"
    report = _vornel.validate_file_with_profile(path, Profile.PDF_A_2B, limits)
    assert_one_failure_report(report, Profile.PDF_A_2B, "RESOURCE-LIMIT-001", Category.OPERATIONAL, message)
    with pytest.raises(_vornel.ValidationError) as info:
        _vornel.validate_file(path, limits=limits)
    assert info.value.args == (message,)


@pytest.mark.skipif(sys.getfilesystemencoding() != "utf-8", reason="needs a UTF-8 file-system encoding")
def test_paths_are_encoded_with_the_file_system_encoding(tmp_path):
    # A file name that is not UTF-8 reaches Python as a str with a lone
    # surrogate; the module gives the core the original bytes back.
    raw = os.fsencode(tmp_path) + b"/doc-\xff.pdf"
    with open(raw, "wb") as file:
        file.write(b"x" * 100)
    name = os.fsdecode(raw)
    limits = _vornel.SafetyLimits(max_input_size=10)
    for argument in (name, pathlib.Path(name)):
        report = _vornel.validate_file_with_profile(argument, Profile.PDF_A_1B, limits)
        # The size test found the file under its byte name.
        assert [f.message for f in report.failures] == ["input is 100 bytes, exceeding the 10-byte limit"]
        assert json.loads(report.to_json())["file"] == str(tmp_path) + "/doc-\ufffd.pdf"


def test_bytes_over_the_input_limit():
    data = minimal_pdf()
    limits = _vornel.SafetyLimits(max_input_size=10)
    message = f"input is {len(data)} bytes, exceeding the 10-byte limit"
    with pytest.raises(_vornel.ValidationError) as info:
        _vornel.validate_bytes(data, limits)
    assert info.value.args == (message,)
    report = _vornel.validate_bytes_with_profile(data, Profile.PDF_UA_1, limits=limits)
    assert_one_failure_report(report, Profile.PDF_UA_1, "RESOURCE-LIMIT-001", Category.OPERATIONAL, message)


def test_unparsable_input_gives_a_parser_report():
    for data in (b"", b"this is not a PDF file"):
        report = _vornel.validate_bytes_with_profile(data, Profile.PDF_A_1B)
        (failure,) = report.failures
        assert failure.rule_id == "PDF-PARSE-001"
        assert_one_failure_report(report, Profile.PDF_A_1B, "PDF-PARSE-001", Category.PARSER, failure.message)
        assert json.loads(report.to_json())["error"] == {
            "kind": "parser",
            "rule": "PDF-PARSE-001",
            "message": failure.message,
        }


def test_a_document_without_metadata_declares_no_profile(tmp_path):
    with pytest.raises(_vornel.ValidationError) as info:
        _vornel.validate_bytes(minimal_pdf())
    assert info.value.args == (MISSING_PROFILE,)
    path = tmp_path / "plain.pdf"
    path.write_bytes(minimal_pdf())
    with pytest.raises(_vornel.ValidationError) as info:
        _vornel.validate_file(pathlib.Path(path))
    assert info.value.args == (MISSING_PROFILE,)


def expected_text(report):
    """The text form rebuilt from the report's views."""
    checks = report.checks
    lines = [
        "Preliminary PDF/A validation",
        f"Profile: {display_name(report.profile)}",
        "Result: " + ("no failures in implemented checks" if report.checks_passed else "failed"),
        f"Checks: {checks.passed} passed, {checks.failed} failed, {checks.total} total",
    ]
    document = report.document
    if document is not None:
        lines.append(f"Document: PDF {document.version}, {document.page_count} page(s), {document.object_count} object(s)")
    for failure in report.failures:
        line = f"[{failure.rule_id}] {DEBUG_NAMES[failure.category]}: {failure.message}"
        if failure.object_id is not None:
            line += f" (object {failure.object_id.object_number} {failure.object_id.generation})"
        lines.append(line)
    return "".join(line + "\n" for line in lines)


def display_name(profile):
    names = ["PDF/A-1b", "PDF/A-1a", "PDF/A-2b", "PDF/A-2a", "PDF/A-2u", "PDF/A-3b", "PDF/A-3a", "PDF/A-3u",
             "PDF/A-4", "PDF/A-4e", "PDF/A-4f", "PDF/UA-1", "PDF/UA-2"]
    return names[int(profile)]


def check_report_consistency(report, profile):
    assert report.profile is profile
    failures = report.failures
    checks = report.checks
    assert checks.total == CHECK_TOTALS[profile]
    assert checks.failed == len(failures)
    assert checks.passed == checks.total - checks.failed
    assert report.checks_passed is (not failures)
    assert report.preliminary is False
    assert [f.rule_id for f in failures] == sorted(f.rule_id for f in failures)
    operational = any(f.category is Category.OPERATIONAL for f in failures)
    assert report.has_operational_failure() is operational
    assert report.exit_code() == (1 if operational else 0 if not failures else 2)
    assert str(report) == expected_text(report)
    debug = ["PdfA1b", "PdfA1a", "PdfA2b", "PdfA2a", "PdfA2u", "PdfA3b", "PdfA3a", "PdfA3u",
             "PdfA4", "PdfA4e", "PdfA4f", "PdfUa1", "PdfUa2"][int(profile)]
    passed = "true" if report.checks_passed else "false"
    assert repr(report) == f"ValidationReport(profile={debug}, checks_passed={passed}, failures={len(failures)})"
    for failure in failures:
        assert repr(failure) == (
            f"ValidationFailure(rule_id={quoted(failure.rule_id)}, category={DEBUG_NAMES[failure.category]}, "
            f"message={quoted(failure.message)})"
        )
        if failure.object_id is not None:
            object_id = failure.object_id
            assert repr(object_id) == f"PdfObjectId({object_id.object_number}, {object_id.generation})"
    text = report.to_json()
    assert text == compact_json(text)
    form = json.loads(text)
    error = next((f for f in failures if f.category in (Category.OPERATIONAL, Category.PARSER)), None)
    assert form["valid"] is report.checks_passed
    if error is None:
        assert "error" not in form
        assert form["failures"] == [{"rule": f.rule_id, "message": f.message} for f in failures]
    else:
        assert form["failures"] == []
        assert form["error"]["rule"] == error.rule_id


@pytest.mark.parametrize("profile", list(CHECK_TOTALS))
def test_loaded_document_reports(profile):
    report = _vornel.validate_bytes_with_profile(minimal_pdf(2), profile)
    check_report_consistency(report, profile)
    document = report.document
    assert document.version == "1.4"
    assert document.page_count == 2
    assert document.encrypted is False
    assert document.object_count >= 4
    assert repr(document) == (
        f'PdfDocument(version="1.4", encrypted=false, page_count=2, object_count={document.object_count})'
    )
    assert "file" not in json.loads(report.to_json())


def test_result_views_are_made_anew_on_each_read():
    report = _vornel.validate_bytes_with_profile(minimal_pdf(), Profile.PDF_A_1B)
    assert report.profile is Profile.PDF_A_1B
    assert report.document is not report.document
    assert report.checks is not report.checks
    first, second = report.failures, report.failures
    assert first is not second
    assert len(first) > 0  # a PDF/A-1b document needs XMP metadata
    assert first != second  # elements compare by identity
    assert first[0].rule_id is not first[0].rule_id
    assert first[0].message is not first[0].message or len(first[0].message) <= 1
    assert first[0].category is second[0].category
    # Views outlive the report they came from.
    document, failures, checks = report.document, report.failures, report.checks
    del report
    assert document.page_count == 1
    assert checks.failed == len(failures)
    assert all(isinstance(f.message, str) for f in failures)


def test_views_are_read_only():
    report = _vornel.validate_bytes_with_profile(minimal_pdf(), Profile.PDF_A_1B)
    for owner, name in [
        (report, "profile"),
        (report, "checks_passed"),
        (report, "failures"),
        (report.checks, "total"),
        (report.document, "version"),
        (report.failures[0], "rule_id"),
        (report.failures[0], "category"),
    ]:
        with pytest.raises(AttributeError):
            setattr(owner, name, None)


def test_files_and_bytes_give_the_same_report_apart_from_the_path(tmp_path):
    data = minimal_pdf(3)
    path = tmp_path / "three pages.pdf"
    path.write_bytes(data)
    from_bytes = _vornel.validate_bytes_with_profile(data, Profile.PDF_A_2B)
    for argument in (path, str(path)):
        from_file = _vornel.validate_file_with_profile(argument, Profile.PDF_A_2B)
        assert str(from_file) == str(from_bytes)
        form = json.loads(from_file.to_json())
        assert list(form)[0] == "file"
        assert form["file"] == str(path)
        del form["file"]
        assert form == json.loads(from_bytes.to_json())


def test_absent_none_and_default_limits_are_the_same():
    data = minimal_pdf()
    forms = {
        (str(report), report.to_json())
        for report in (
            _vornel.validate_bytes_with_profile(data, Profile.PDF_UA_1),
            _vornel.validate_bytes_with_profile(data, Profile.PDF_UA_1, None),
            _vornel.validate_bytes_with_profile(data, Profile.PDF_UA_1, limits=_vornel.SafetyLimits()),
            _vornel.validate_bytes_with_profile(
                data, Profile.PDF_UA_1, _vornel.SafetyLimits(max_reference_depth=2**64 - 1)
            ),
        )
    }
    assert len(forms) == 1


def test_bytes_subclasses_are_accepted():
    class Data(bytes):
        pass

    report = _vornel.validate_bytes_with_profile(Data(minimal_pdf()), Profile.PDF_A_1B)
    assert report.document.page_count == 1


def test_object_count_limit_of_zero_takes_effect():
    report = _vornel.validate_bytes_with_profile(
        build_pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [] /Count 0 >>"]),
        Profile.PDF_A_1B,
        _vornel.SafetyLimits(max_object_count=0),
    )
    assert [f.rule_id for f in report.failures] == ["RESOURCE-LIMIT-001"]
    assert report.exit_code() == 1
