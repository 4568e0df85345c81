#!/usr/bin/env python3
"""Makes one-page PDF/A-2b invoices with fpdf2 (2.8.5 or later; a pip
package, not Debian's: make.sh installs it into a virtual environment of its
own): DejaVu Sans embedded as a TrueType subset (one face), fpdf2's sRGB
output intent and its XMP with pdfaid part 2, conformance B. The text of
each invoice comes from a generator seeded with its number.

usage: fpdf_invoices.py OUTDIR FIRST LAST   (makes invoice-FIRST ... invoice-LAST)
"""
import os
import random
import sys
from datetime import datetime, timezone

from fpdf import FPDF

FONT_DIR = "/usr/share/fonts/truetype/dejavu/"
# A fixed date, so that a rerun writes the same invoice.
DATE = datetime(2026, 1, 1, tzinfo=timezone.utc)


def invoice(number, path):
    rng = random.Random(f"fpdf2-invoice-{number}")
    pdf = FPDF(enforce_compliance="PDFA_2B")
    pdf.set_creation_date(DATE)
    pdf.set_title(f"Invoice 2026-{number:05d}")
    pdf.set_author("Vornel Bench Supplies Ltd")
    pdf.set_lang("en-GB")
    pdf.add_font("DejaVuSans", "", FONT_DIR + "DejaVuSans.ttf")
    pdf.add_page()
    pdf.set_font("DejaVuSans", "", 16)
    pdf.cell(0, 10, f"Invoice 2026-{number:05d}", new_x="LMARGIN", new_y="NEXT")
    pdf.set_font("DejaVuSans", "", 10)
    pdf.cell(0, 6, "Vornel Bench Supplies Ltd, 1 Example Street, Testtown", new_x="LMARGIN", new_y="NEXT")
    pdf.cell(0, 6, f"Customer {rng.randrange(100000, 999999)} — due in 30 days", new_x="LMARGIN", new_y="NEXT")
    pdf.ln(4)
    total = 0
    # One face only: the headings are larger, not bold, which keeps the
    # invoice near the size of the small invoices people send.
    with pdf.table(first_row_as_headings=False, col_widths=(20, 80, 20, 30, 30), text_align=("LEFT", "LEFT", "RIGHT", "RIGHT", "RIGHT")) as table:
        table.row(("No.", "Item", "Qty", "Unit price €", "Amount €"))
        for line in range(1, rng.randrange(5, 15) + 1):
            qty, price = rng.randrange(1, 50), rng.randrange(100, 99999)
            total += qty * price
            table.row((str(line), f"Item {rng.randrange(1000, 9999)}",
                       str(qty), f"{price / 100:.2f}", f"{qty * price / 100:.2f}"))
    pdf.ln(4)
    pdf.set_font("DejaVuSans", "", 11)
    pdf.cell(0, 8, f"Total € {total / 100:.2f}", align="R")
    pdf.output(path + ".part")
    os.replace(path + ".part", path)


def main():
    out, first, last = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    os.makedirs(out, exist_ok=True)
    for number in range(first, last + 1):
        path = os.path.join(out, f"invoice-{number:04d}.pdf")
        if not os.path.exists(path):
            invoice(number, path)


if __name__ == "__main__":
    main()
