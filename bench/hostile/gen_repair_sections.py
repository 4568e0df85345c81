"""Raw-file repair: a chain of cross-reference sections, linked by /Prev,
whose subsection headers count enough entry lines to pass over one shared
stretch of filler lines before reaching their own trailers, which stand
together after it. The final startxref points at a sound table whose /Prev
enters the chain, so the file loads as usual.

python3 gen_repair_sections.py SIZE_BYTES OUT_PATH"""
import sys

from pdfwriter import Writer, write_file

SECTIONS = 1000
ENTRY = b"0000000000 65535 f\r\n"


def build(size):
    w = Writer()
    filler_lines = max(1, (size - w.here() - SECTIONS * 70) // len(ENTRY))
    # Each section: "xref", a header line, then entry lines. Section i's
    # entries pass over the headers of sections i+1.. (two lines each), the
    # filler, and the trailers of sections before it (two lines each).
    starts = []
    headers_at = w.here()
    for i in range(SECTIONS):
        starts.append(None)
    # Header lines have fixed width so that the offsets are known in advance.
    section_text_len = len(b"xref\n0 0000000000\n")
    first = w.here()
    for i in range(SECTIONS):
        starts[i] = first + i * section_text_len
    trailers_from = first + SECTIONS * section_text_len + filler_lines * len(ENTRY)
    for i in range(SECTIONS):
        entries = 2 * (SECTIONS - 1 - i) + filler_lines + 2 * i
        w.write(b"xref\n0 %010d\n" % entries)
    w.write(ENTRY * filler_lines)
    assert w.here() == trailers_from
    for i in range(SECTIONS):
        prev = b" /Prev %d" % starts[i + 1] if i + 1 < SECTIONS else b""
        w.write(b"trailer\n<< /Size 4%s >>\n" % prev)
    return w.finish(trailer_extra=b" /Prev %d" % starts[0])


if __name__ == "__main__":
    write_file(sys.argv[2], build(int(sys.argv[1])))
