"""The command line of scripts/validate, run through its Python part
(scripts/validate.py) with the installed module: the profile as an option
before or after the file or as a second argument, the JSON form, and the
usage errors."""

import json
import pathlib
import subprocess
import sys

import _vornel
import pytest

from pdf_samples import minimal_pdf, pdf_declaring

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "validate.py"
Profile = _vornel.ValidationProfile
# The exit code of a usage error, as the README names it.
USAGE_ERROR = 2


def run(*arguments):
    return subprocess.run(
        [sys.executable, str(SCRIPT), *map(str, arguments)], capture_output=True, text=True, check=False
    )


@pytest.fixture
def declared(tmp_path):
    """A file that declares PDF/A-2b."""
    path = tmp_path / "declared.pdf"
    path.write_bytes(pdf_declaring(b"2", b"B"))
    return path


def test_without_a_profile_the_document_declares_it(declared):
    expected = _vornel.validate_file(str(declared))
    result = run(declared)
    assert result.stdout == f"{expected}\n"
    assert result.stderr == ""
    assert result.returncode == expected.exit_code()


@pytest.mark.parametrize(
    "arguments",
    [
        ("--profile", "a-1b", "{file}"),
        ("{file}", "--profile", "a-1b"),
        ("{file}", "a-1b"),
        ("{file}", "PDF_A_1B"),
        ("{file}", "--profile=A-1B"),
    ],
    ids=["option before", "option after", "positional", "member name", "upper case"],
)
def test_the_profile_in_each_form(declared, arguments):
    # The document declares PDF/A-2b; the profile given wins.
    expected = _vornel.validate_file_with_profile(str(declared), Profile.PDF_A_1B)
    result = run(*(argument.format(file=declared) for argument in arguments))
    assert result.stdout == f"{expected}\n"
    assert result.returncode == expected.exit_code()
    assert expected.profile == Profile.PDF_A_1B


def test_json_form(declared):
    result = run(declared, "--profile", "ua-1", "--json")
    parsed = json.loads(result.stdout)
    assert list(parsed) == ["file", "profile", "valid", "failures"]
    assert parsed["file"] == str(declared)
    assert parsed["profile"] == "ua-1"
    expected = _vornel.validate_file_with_profile(str(declared), Profile.PDF_UA_1)
    assert parsed == json.loads(expected.to_json())
    assert result.returncode == expected.exit_code()


def test_a_document_without_a_declaration_asks_for_the_profile(tmp_path):
    path = tmp_path / "plain.pdf"
    path.write_bytes(minimal_pdf())
    result = run(path)
    assert result.stdout == ""
    assert result.stderr == (
        "document does not declare a PDF/A or PDF/UA validation profile, declare it with --profile\n"
    )
    assert result.returncode == 1
    # ... and the suggested command works.
    assert run(path, "--profile", "a-2b").stdout.startswith("Preliminary PDF/A validation")


@pytest.mark.parametrize(
    "arguments",
    [
        ("{file}", "--profile", "a-9z"),
        ("{file}", "a-9z"),
        ("{file}", "--bogus"),
        ("{file}", "--profile"),
        ("{file}", "a-1b", "--profile", "a-2b"),
        ("{file}", "a-1b", "extra"),
    ],
    ids=["unknown profile", "unknown positional profile", "unknown option", "missing value", "two profiles",
         "extra argument"],
)
def test_usage_errors(declared, arguments):
    result = run(*(argument.format(file=declared) for argument in arguments))
    assert result.returncode == USAGE_ERROR
    assert result.stdout == ""
    assert result.stderr.startswith("usage: scripts/validate")


def test_help_lists_the_profiles():
    result = run("--help")
    assert result.returncode == 0
    assert result.stdout.startswith("usage: scripts/validate")
    for name in ["a-1b", "a-1a", "a-2b", "a-2a", "a-2u", "a-3b", "a-3a", "a-3u", "ua-1", "--profile", "--json"]:
        assert name in result.stdout
    assert run("-h").stdout == result.stdout
