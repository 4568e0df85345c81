"""The functions without a profile take it from the document's XMP
identification."""

import _vornel
import pytest

from pdf_samples import pdf_declaring

Profile = _vornel.ValidationProfile


def test_validate_file_picks_pdf_a_2b_by_itself(tmp_path):
    path = tmp_path / "declared.pdf"
    path.write_bytes(pdf_declaring(b"2", b"B"))

    report = _vornel.validate_file(str(path))

    assert report.profile == Profile.PDF_A_2B
    assert f'"file":"{path}"' in report.to_json()
    named = _vornel.validate_file_with_profile(str(path), Profile.PDF_A_2B)
    assert [(f.rule_id, f.message) for f in report.failures] == [(f.rule_id, f.message) for f in named.failures]
    # The identification rules find the declaration in order.
    assert not any(f.rule_id.startswith("PDFA2B-ID-") for f in report.failures)


@pytest.mark.parametrize(
    ("part", "conformance", "profile"),
    [(b"1", b"A", Profile.PDF_A_1A), (b"3", b"U", Profile.PDF_A_3U)],
)
def test_validate_bytes_reads_part_and_conformance(part, conformance, profile):
    assert _vornel.validate_bytes(pdf_declaring(part, conformance)).profile == profile


def test_an_unknown_declaration_raises_with_the_detection_message():
    with pytest.raises(_vornel.ValidationError) as raised:
        _vornel.validate_bytes(pdf_declaring(b"1", b"b"))
    assert str(raised.value) == (
        "document has an invalid validation profile declaration: "
        'pdfaid:part 1 and pdfaid:conformance Some("b") do not identify a known PDF/A profile'
    )
