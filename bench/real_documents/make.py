#!/usr/bin/env python3
"""Makes the real documents of the bench (see make.sh and bench/README.md).

usage: make.py DIR [STAGE...]
STAGEs (default: all, in this order): weasyprint xelatex lualatex merges
gs-pdfa pdfx libreoffice tables attachments archives baekmuk gs-truetype unifont check
Every output is skipped when it exists, so a rerun only makes what is missing.
"""
import hashlib
import os
import random
import shutil
import subprocess
import sys
import zlib
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
JOBS = int(os.environ.get("JOBS", "3"))
# Fixed dates, so that the TeX engines and Ghostscript write the same files
# at every run where they can.
os.environ.setdefault("SOURCE_DATE_EPOCH", "1767225600")
os.environ.setdefault("FORCE_SOURCE_DATE", "1")
ICC_DIR = "/usr/share/color/icc/ghostscript/"


def run(cmd, cwd=None, quiet=True):
    result = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE if quiet else None,
                            stderr=subprocess.STDOUT if quiet else None)
    if result.returncode != 0:
        tail = (result.stdout or b"")[-2000:].decode("utf-8", "replace") if quiet else ""
        raise RuntimeError(f"{' '.join(map(str, cmd[:6]))} ... failed ({result.returncode})\n{tail}")


def pmap(function, items, jobs=JOBS):
    with ThreadPoolExecutor(jobs) as pool:
        return list(pool.map(function, items))


def gs_pdfa(inputs, out, extra=(), part=2):
    """Ghostscript's PDF/A-2b (or, with PART 3, PDF/A-3b) conversion, with an
    sRGB output intent."""
    if os.path.exists(out):
        return
    run(["gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", f"--permit-file-read={ICC_DIR}", *extra,
         f"-dPDFA={part}", "-dPDFACompatibilityPolicy=1", "-sColorConversionStrategy=RGB",
         "-sDEVICE=pdfwrite", f"-sOutputFile={out}.part", os.path.join(HERE, "pdfa_def.ps"), *inputs])
    os.replace(out + ".part", out)


def qpdf_merge(inputs, out, extra=()):
    if os.path.exists(out):
        return
    run(["qpdf", "--deterministic-id", *extra, "--empty", "--pages", *inputs, "--", out + ".part"])
    os.replace(out + ".part", out)


# ---------------------------------------------------------------- WeasyPrint
WEASY_COUNTS = {"invoice-ko": 200, "notice-jp": 260, "invoice-zh": 200}


def stage_weasyprint(d):
    out = os.path.join(d, "weasyprint")
    for kind, count in WEASY_COUNTS.items():
        run([sys.executable, os.path.join(HERE, "weasy_documents.py"), kind, str(count), out, str(JOBS)],
            quiet=False)
    run([sys.executable, os.path.join(HERE, "weasy_documents.py"), "specimen", "0", out], quiet=False)


# ---------------------------------------------------------------- XeLaTeX / LuaLaTeX abstracts
ABSTRACT = r"""\documentclass[11pt]{article}
\usepackage[a4paper,margin=25mm]{geometry}
\usepackage{fontspec}
\setmainfont{WenQuanYi Micro Hei}
\newfontfamily\kanji{IPAexMincho}
\pagestyle{empty}
\begin{document}
\section*{Abstract @NUMBER@: @TITLE@}
@AUTHORS@

@BODY@

\medskip\noindent Keywords: @KEYWORDS@
\end{document}
"""
SURNAMES = "김이박최정강조윤장임한오서신권황안송류홍"
KANJI_SURNAMES = ["山田", "佐藤", "鈴木", "高橋", "田中", "伊藤", "渡辺", "中村", "小林", "加藤", "吉田", "松本"]


def hangul(rng, n):
    return "".join(chr(rng.randrange(0xAC00, 0xD7A4)) for _ in range(n))


_KANJI = []


def kanji(rng, n):
    """N ideographs of the frequent block that IPAex Mincho has glyphs for."""
    if not _KANJI:
        from fontTools.ttLib import TTFont
        cmap = TTFont("/usr/share/fonts/opentype/ipaexfont-mincho/ipaexm.ttf", lazy=True).getBestCmap()
        _KANJI.extend(chr(c) for c in sorted(cmap) if 0x4E00 <= c < 0x7000)
    return "".join(rng.choice(_KANJI) for _ in range(n))


def abstract_source(number):
    rng = random.Random(f"abstract-{number}")
    authors = []
    for _ in range(rng.randrange(2, 5)):
        authors.append(f"{rng.choice(SURNAMES)}{hangul(rng, 2)} ({{\\kanji {kanji(rng, 3)}}})")
    authors.append(f"{{\\kanji {rng.choice(KANJI_SURNAMES)}{kanji(rng, 2)}}}")
    body = " ".join(f"{hangul(rng, rng.randrange(2, 6))}" for _ in range(rng.randrange(60, 110)))
    return (ABSTRACT.replace("@NUMBER@", str(number)).replace("@TITLE@", hangul(rng, 8))
            .replace("@AUTHORS@", ", ".join(authors)).replace("@BODY@", body + ".")
            .replace("@KEYWORDS@", ", ".join(hangul(rng, 3) for _ in range(4))))


def tex(engine, source, out, work):
    if os.path.exists(out):
        return
    name = os.path.splitext(os.path.basename(out))[0]
    with open(os.path.join(work, name + ".tex"), "w", encoding="utf-8") as f:
        f.write(source)
    run([engine, "-interaction=nonstopmode", "-halt-on-error", name + ".tex"], cwd=work)
    shutil.move(os.path.join(work, name + ".pdf"), out)


ABSTRACTS = 120


def stage_xelatex(d):
    out, work = os.path.join(d, "xelatex"), os.path.join(d, "build", "xelatex")
    os.makedirs(out, exist_ok=True)
    os.makedirs(work, exist_ok=True)
    pmap(lambda n: tex("xelatex", abstract_source(n), os.path.join(out, f"abstract-{n:04d}.pdf"), work),
         range(1, ABSTRACTS + 1))


def stage_lualatex(d):
    out, work = os.path.join(d, "lualatex"), os.path.join(d, "build", "lualatex")
    os.makedirs(out, exist_ok=True)
    os.makedirs(work, exist_ok=True)
    # LuaLaTeX keeps the glyph ids of the TrueType fonts it subsets.
    for n in (1, 2, 3):
        tex("lualatex", abstract_source(n), os.path.join(out, f"abstract-lua-{n:04d}.pdf"), work)


# ---------------------------------------------------------------- merges
def numbered(d, folder, prefix, count):
    return [os.path.join(d, folder, f"{prefix}-{n:04d}.pdf") for n in range(1, count + 1)]


def stage_merges(d):
    out = os.path.join(d, "merged")
    os.makedirs(out, exist_ok=True)
    jobs = [(numbered(d, "weasyprint", "invoice-ko", n), f"invoices-ko-{n}.pdf") for n in (40, 100, 200)]
    jobs += [(numbered(d, "weasyprint", "invoice-zh", n), f"invoices-zh-{n}.pdf") for n in (40, 200)]
    jobs += [(numbered(d, "xelatex", "abstract", n), f"abstracts-{n}.pdf") for n in (40, 100, 120)]
    jobs += [(numbered(d, "weasyprint", "notice-jp", n), f"notices-jp-{n}.pdf") for n in (40, 100, 260)]
    pmap(lambda job: qpdf_merge(job[0], os.path.join(out, job[1])), jobs)


def stage_gs_pdfa(d):
    out, work = os.path.join(d, "gs-pdfa"), os.path.join(d, "build", "gs-pdfa")
    os.makedirs(out, exist_ok=True)
    os.makedirs(work, exist_ok=True)
    jobs = [(numbered(d, "weasyprint", "invoice-ko", 38), "invoices-ko-38"),
            (numbered(d, "weasyprint", "invoice-zh", 200), "invoices-zh-200"),
            (numbered(d, "xelatex", "abstract", 100), "abstracts-100"),
            ([os.path.join(d, "weasyprint", "invoice-ko-0001.pdf")], "invoice-ko-0001"),
            ([os.path.join(d, "xelatex", "abstract-0001.pdf")], "abstract-0001")]

    def convert(job):
        inputs, name = job
        target = os.path.join(out, name + "-pdfa2b.pdf")
        if os.path.exists(target):
            return
        merged = os.path.join(work, name + ".pdf")
        qpdf_merge(inputs, merged)
        gs_pdfa([merged], target)
    pmap(convert, jobs)


# ---------------------------------------------------------------- pdfx (pdfTeX, PDF/A-2b)
def pdflatex_pdfx(work, jobname, plain):
    for suffix in (".tex", ".xmpdata"):
        shutil.copy(os.path.join(HERE, "pdfx-report" + suffix), os.path.join(work, jobname + suffix))
    if plain:
        with open(os.path.join(work, jobname + ".tex"), "w") as f:
            f.write("\\def\\noobjectstreams{}\\input{pdfx-report-source}\n")
        shutil.copy(os.path.join(HERE, "pdfx-report.tex"), os.path.join(work, "pdfx-report-source.tex"))
    # Three runs settle the table of contents and the page references.
    for _ in range(3):
        run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", jobname + ".tex"], cwd=work)
    return os.path.join(work, jobname + ".pdf")


def stage_pdfx(d):
    out, work = os.path.join(d, "limits"), os.path.join(d, "build", "pdfx")
    os.makedirs(out, exist_ok=True)
    os.makedirs(work, exist_ok=True)
    for jobname, plain in (("pdfx-report", False), ("pdfx-report-plain", True)):
        target = os.path.join(out, jobname + ".pdf")
        if not os.path.exists(target):
            shutil.move(pdflatex_pdfx(work, jobname, plain), target)


# ---------------------------------------------------------------- LibreOffice (tagged PDF/A-2b)
LO_FILTER = ('pdf:writer_pdf_Export:{"SelectPdfVersion":{"type":"long","value":"2"},'
             '"UseTaggedPDF":{"type":"boolean","value":"true"}}')
TABLE_ROWS = 330


def table_html(rows=TABLE_ROWS, seed="table"):
    rng = random.Random(seed)
    rows = "".join(
        f"<tr><td>{n}</td><td>Item {rng.randrange(10000, 99999)}</td><td>{rng.choice(['North', 'South', 'East', 'West'])}</td>"
        f"<td align=right>{rng.randrange(1, 500)}</td><td align=right>{rng.randrange(100, 99999) / 100:.2f}</td></tr>"
        for n in range(1, rows + 1))
    return (f'<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>Stock list</title></head><body>'
            f"<h1>Stock list</h1><table border=1><thead><tr><th>No.</th><th>Item</th><th>Region</th>"
            f"<th>Quantity</th><th>Price</th></tr></thead><tbody>{rows}</tbody></table></body></html>")


def stage_libreoffice(d):
    out, work = os.path.join(d, "limits"), os.path.join(d, "build", "libreoffice")
    os.makedirs(out, exist_ok=True)
    os.makedirs(work, exist_ok=True)
    target = os.path.join(out, "lo-table.pdf")
    if not os.path.exists(target):
        with open(os.path.join(work, "lo-table.html"), "w") as f:
            f.write(table_html())
        run(["soffice", f"-env:UserInstallation=file://{work}/profile", "--headless",
             "--infilter=HTML (StarWriter)", "--convert-to", LO_FILTER, "--outdir", work,
             os.path.join(work, "lo-table.html")])
        shutil.move(os.path.join(work, "lo-table.pdf"), target)
    rewritten = os.path.join(out, "lo-table-objstm.pdf")
    if not os.path.exists(rewritten):
        run(["qpdf", "--deterministic-id", "--object-streams=generate", target, rewritten + ".part"])
        os.replace(rewritten + ".part", rewritten)


# ---------------------------------------------------------------- tables (LibreOffice at scale)
LO_FILTER_UA = ('pdf:writer_pdf_Export:{"PDFUACompliance":{"type":"boolean","value":"true"},'
                '"UseTaggedPDF":{"type":"boolean","value":"true"}}')
LO_EXPORTS = {"pdfa2b": LO_FILTER, "pdfua": LO_FILTER_UA}
WRITER_TABLE_ROWS = (10000, 20000, 50000)
HTML_TABLE_ROWS = 20000
# LibreOffice lays out a table of 50,000 rows in many minutes.
SOFFICE_TIMEOUT = int(os.environ.get("SOFFICE_TIMEOUT", "7200"))
REGIONS = ["North", "South", "East", "West"]


def table_rows(seed, rows):
    """The rows of the stock list: number, item, region, quantity, price."""
    rng = random.Random(seed)
    for n in range(1, rows + 1):
        yield (str(n), f"Item {rng.randrange(10000, 99999)}", rng.choice(REGIONS),
               str(rng.randrange(1, 500)), f"{rng.randrange(100, 99999) / 100:.2f}")


FODT_HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:dc="http://purl.org/dc/elements/1.1/"
 xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:meta><dc:title>Stock list of @ROWS@ rows</dc:title><dc:language>en-GB</dc:language></office:meta>
<office:styles>
<style:default-style style:family="paragraph"><style:text-properties fo:language="en" fo:country="GB"
 style:font-name="Liberation Sans" fo:font-size="10pt"/></style:default-style>
<style:style style:name="Table_20_Contents" style:display-name="Table Contents" style:family="paragraph"/>
<style:style style:name="Table_20_Heading" style:display-name="Table Heading" style:family="paragraph"
 style:parent-style-name="Table_20_Contents"><style:text-properties fo:font-weight="bold"/></style:style>
</office:styles>
<office:automatic-styles>
<style:style style:name="Stock" style:family="table"><style:table-properties style:width="17cm" table:align="margins"/></style:style>
<style:style style:name="Cell" style:family="table-cell"><style:table-cell-properties fo:padding="0.05cm" fo:border="0.5pt solid #000000"/></style:style>
<style:style style:name="Number" style:family="paragraph" style:parent-style-name="Table_20_Contents"><style:paragraph-properties fo:text-align="end"/></style:style>
</office:automatic-styles>
<office:body><office:text>
<text:h text:outline-level="1">Stock list</text:h>
<table:table table:name="Stock" table:style-name="Stock">
<table:table-column table:number-columns-repeated="5"/>
<table:table-header-rows><table:table-row>@HEADER@</table:table-row></table:table-header-rows>
"""
FODT_TAIL = "</table:table>\n<text:p>End of the list.</text:p>\n</office:text></office:body></office:document>\n"


def write_fodt(path, rows):
    """A flat ODT holding one Writer table of ROWS rows and 5 columns under a
    repeated header row."""
    def cell(text, style="Table_20_Contents"):
        return (f'<table:table-cell table:style-name="Cell" office:value-type="string">'
                f'<text:p text:style-name="{style}">{text}</text:p></table:table-cell>')
    header = "".join(cell(h, "Table_20_Heading") for h in ("No.", "Item", "Region", "Quantity", "Price"))
    with open(path + ".part", "w", encoding="utf-8") as f:
        f.write(FODT_HEAD.replace("@ROWS@", str(rows)).replace("@HEADER@", header))
        for row in table_rows(f"writer-table-{rows}", rows):
            f.write("<table:table-row>" + cell(row[0], "Number") + cell(row[1]) + cell(row[2])
                    + cell(row[3], "Number") + cell(row[4], "Number") + "</table:table-row>\n")
        f.write(FODT_TAIL)
    os.replace(path + ".part", path)


def soffice_export(source, target, export, work, infilter=None):
    """Exports SOURCE to the PDF TARGET with the filter of EXPORT (a key of
    LO_EXPORTS). Each run has a user profile of its own, so that several
    can run at once."""
    if os.path.exists(target):
        return
    name = os.path.splitext(os.path.basename(target))[0]
    job = os.path.join(work, name)
    os.makedirs(job, exist_ok=True)
    stem = os.path.splitext(os.path.basename(source))[0]
    cmd = ["soffice", f"-env:UserInstallation=file://{job}/profile", "--headless", "--norestore"]
    if infilter:
        cmd.append(f"--infilter={infilter}")
    cmd += ["--convert-to", LO_EXPORTS[export], "--outdir", job, source]
    result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=SOFFICE_TIMEOUT)
    produced = os.path.join(job, stem + ".pdf")
    if result.returncode != 0 or not os.path.exists(produced):
        raise RuntimeError(f"soffice {name} failed ({result.returncode})\n"
                           + result.stdout[-2000:].decode("utf-8", "replace"))
    shutil.move(produced, target)


def rewrite_three_ways(source):
    """NAME-qpdf-objstm.pdf, NAME-pikepdf-objstm.pdf and NAME-plain.pdf beside
    SOURCE (NAME.pdf): the same document with its objects packed into object
    streams by qpdf and by pikepdf, and with no object streams at all."""
    stem = source[:-len(".pdf")]
    for suffix, cmd in (("qpdf-objstm", ["--object-streams=generate"]),
                        ("plain", ["--object-streams=disable"])):
        target = f"{stem}-{suffix}.pdf"
        if not os.path.exists(target):
            run(["qpdf", "--deterministic-id", *cmd, source, target + ".part"])
            os.replace(target + ".part", target)
    target = f"{stem}-pikepdf-objstm.pdf"
    if not os.path.exists(target):
        import inspect
        import pikepdf
        # pikepdf before 8 names no deterministic_id; its static_id gives a
        # fixed /ID, which keeps the output the same from run to run too.
        same_id = ("deterministic_id" if "deterministic_id" in inspect.signature(pikepdf.Pdf.save).parameters
                   else "static_id")
        with pikepdf.open(source) as pdf:
            pdf.save(target + ".part", object_stream_mode=pikepdf.ObjectStreamMode.generate,
                     **{same_id: True})
        os.replace(target + ".part", target)


def table_job(d, kind, rows, export):
    out, work = os.path.join(d, "tables"), os.path.join(d, "build", "tables")
    if kind == "writer":
        source = os.path.join(work, f"writer-table-{rows}.fodt")
        target = os.path.join(out, f"writer-table-{rows}-{export}.pdf")
        if not os.path.exists(target) and not os.path.exists(source):
            write_fodt(source, rows)
        soffice_export(source, target, export, work)
    else:
        source = os.path.join(work, f"html-table-{rows}.html")
        target = os.path.join(out, f"html-table-{rows}-{export}.pdf")
        if not os.path.exists(target) and not os.path.exists(source):
            with open(source + ".part", "w") as f:
                f.write(table_html(rows, f"html-table-{rows}"))
            os.replace(source + ".part", source)
        soffice_export(source, target, export, work, infilter="HTML (StarWriter)")
    rewrite_three_ways(target)
    return target


def stage_tables(d):
    out, work = os.path.join(d, "tables"), os.path.join(d, "build", "tables")
    os.makedirs(out, exist_ok=True)
    os.makedirs(work, exist_ok=True)
    # The sources first, one at a time (the same file serves both exports).
    for rows in WRITER_TABLE_ROWS:
        source = os.path.join(work, f"writer-table-{rows}.fodt")
        if not os.path.exists(source):
            write_fodt(source, rows)
    # Smallest first, so that the 50,000 rows, which take longest, come last.
    jobs = [("writer", rows, export) for rows in WRITER_TABLE_ROWS[:2] for export in LO_EXPORTS]
    jobs += [("html", HTML_TABLE_ROWS, export) for export in LO_EXPORTS]
    jobs += [("writer", WRITER_TABLE_ROWS[2], export) for export in LO_EXPORTS]
    pmap(lambda job: table_job(d, *job), jobs)
    run([sys.executable, os.path.join(HERE, "stream_ratio.py"), out], quiet=False)


# ---------------------------------------------------------------- attachments
INVOICE_PS = open(os.path.join(HERE, "invoice.ps.in")).read()
LETTER_PS = """%!PS
/Helvetica findfont 11 scalefont setfont
72 740 moveto (Vornel Bench Supplies Ltd) show
72 700 moveto (@TITLE@) show
72 680 moveto (Dear customer, please find the documents attached to this letter.) show
72 660 moveto (Yours faithfully, the accounts department) show
showpage
"""


def ps_string(text):
    return "(" + text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"


def gs_invoice(work, number):
    rng = random.Random(f"gs-invoice-{number}")
    items, y, total = [], 680, 0
    for _ in range(rng.randrange(5, 15)):
        qty, price = rng.randrange(1, 50), rng.randrange(100, 99999)
        total += qty * price
        items.append(f"72 {y} moveto {ps_string(f'Item {rng.randrange(1000, 9999)}  x{qty}  at {price / 100:.2f}')} show")
        y -= 14
    source = (INVOICE_PS.replace("@NUMBER@", f"2026-{number:05d}")
              .replace("@CUSTOMER@", f"{rng.randrange(100000, 999999)}")
              .replace("@ITEMS@", "\n".join(items) + f"\n/y {y} def")
              .replace("@TOTAL@", f"{total / 100:.2f}"))
    ps = os.path.join(work, f"invoice-{number:04d}.ps")
    with open(ps, "w") as f:
        f.write(source)
    out = os.path.join(work, f"invoice-{number:04d}.pdf")
    gs_pdfa([ps], out)
    return out


def gs_letter(work, name, title, part=2):
    ps = os.path.join(work, name + ".ps")
    with open(ps, "w") as f:
        f.write(LETTER_PS.replace("@TITLE@", title))
    out = os.path.join(work, name + ".pdf")
    gs_pdfa([ps], out, part=part)
    return out


def attach(letter, files, out, associate=False, collection=False):
    """Writes LETTER with FILES (paths) embedded as PDF attachments: an
    EmbeddedFiles name tree of file specifications with /F, /UF, /Desc and
    /AFRelationship, each naming a Flate stream of /Subtype /application/pdf
    with its /Params. ASSOCIATE lists the specifications in the catalog's /AF
    too, as a PDF/A-3 file must; COLLECTION makes the file a portfolio (a
    catalog /Collection dictionary that shows the attachments in a details
    view, first by name)."""
    if os.path.exists(out):
        return
    import pikepdf
    from pikepdf import Array, Dictionary, Name, String
    pdf = pikepdf.open(letter)
    entries = []
    for path in files:
        data = open(path, "rb").read()
        name = os.path.basename(path)
        stream = pikepdf.Stream(pdf, b"")
        stream.write(zlib.compress(data, 9), filter=Name.FlateDecode)
        stream.Type = Name.EmbeddedFile
        stream.Subtype = Name("/application/pdf")
        stream.Params = Dictionary(Size=len(data), ModDate=String("D:20260101000000Z"),
                                   CheckSum=String(hashlib.md5(data).digest()))
        spec = pdf.make_indirect(Dictionary(
            Type=Name.Filespec, F=String(name), UF=String(name), Desc=String(f"Attachment {name}"),
            AFRelationship=Name.Data, EF=Dictionary(F=stream, UF=stream)))
        entries.append((name, spec))
    entries.sort(key=lambda e: e[0])
    names = Array()
    for name, spec in entries:
        names.append(String(name))
        names.append(spec)
    pdf.Root.Names = Dictionary(EmbeddedFiles=pdf.make_indirect(Dictionary(Names=names)))
    if associate:
        pdf.Root.AF = pdf.make_indirect(Array([spec for _, spec in entries]))
    if collection:
        schema = Dictionary(Type=Name.CollectionSchema,
                            FileName=Dictionary(Type=Name.CollectionField, Subtype=Name.F,
                                                N=String("Name"), O=1),
                            Description=Dictionary(Type=Name.CollectionField, Subtype=Name.Desc,
                                                   N=String("Description"), O=2),
                            Size=Dictionary(Type=Name.CollectionField, Subtype=Name.Size,
                                            N=String("Size"), O=3))
        pdf.Root.Collection = Dictionary(Type=Name.Collection, Schema=schema, View=Name.D,
                                         Sort=Dictionary(Type=Name.CollectionSort, S=Name.FileName,
                                                         A=True))
    pdf.save(out + ".part")
    os.replace(out + ".part", out)


def scan_jpeg(path, width=8500, height=6200):
    """A noisy photograph-like JPEG that compresses as badly as a scan of
    grainy paper: smooth gradients under per-pixel noise."""
    if os.path.exists(path):
        return
    from PIL import Image
    rng = random.Random("scan")
    noise = Image.frombytes("RGB", (width, height), rng.randbytes(width * height * 3))
    base = Image.linear_gradient("L").resize((width, height)).convert("RGB")
    Image.blend(base, noise, 0.35).save(path + ".part.jpg", quality=93)
    os.replace(path + ".part.jpg", path)


def stage_attachments(d):
    out, work = os.path.join(d, "limits"), os.path.join(d, "build", "attachments")
    os.makedirs(out, exist_ok=True)
    os.makedirs(work, exist_ok=True)
    invoices = pmap(lambda n: gs_invoice(work, n), range(1, 201))
    letter = gs_letter(work, "letter", "Invoices of the quarter")
    for count in (16, 17, 20, 32, 33, 44, 200):
        attach(letter, invoices[:count], os.path.join(out, f"letter-invoices-{count}.pdf"))
    # A letter carrying one large scan, itself a PDF/A-2b file made by
    # Ghostscript from a JPEG (passed through as DCT).
    jpeg = os.path.join(work, "scan.jpg")
    scan_jpeg(jpeg)
    scan = os.path.join(work, "scan.pdf")
    gs_pdfa(["viewjpeg.ps", "-c", f"({jpeg}) << /PageSize [612 792] >> setpagedevice "
             f"({jpeg}) viewJPEG showpage"], scan,
            extra=[f"--permit-file-read={jpeg}", "-dPassThroughJPEGImages=true"])
    shutil.copy(scan, os.path.join(out, "scan-pdfa2b.pdf"))
    attach(gs_letter(work, "letter-scan", "The scanned contract"), [scan],
           os.path.join(out, "letter-scan.pdf"))
    # Letters attaching letters: letter-nested-N holds N levels of embedded
    # letters (N + 1 letters in all).
    inner = gs_letter(work, "letter-nest-1", "Letter 1 of the chain")
    for depth in range(2, 8):
        name = f"letter-nested-{depth - 1}.pdf"
        outer = gs_letter(work, f"letter-nest-{depth}", f"Letter {depth} of the chain")
        attach(outer, [inner], os.path.join(out, name))
        inner = os.path.join(out, name)
    attach(gs_letter(work, "letter-report", "The quarterly report"),
           [os.path.join(out, "pdfx-report.pdf")], os.path.join(out, "letter-pdfx-report.pdf"))


# ---------------------------------------------------------------- archives (letters of many attachments)
def scan_image(number, path):
    """A small one-page scan: a delivery note drawn in black on white, in
    grayscale at 75 dpi, without anti-aliasing, as a bilevel scanner's
    output saved as grayscale looks."""
    if os.path.exists(path):
        return
    from PIL import Image, ImageDraw, ImageFont
    rng = random.Random(f"scan-{number}")
    image = Image.new("L", (560, 730), 255)
    draw = ImageDraw.Draw(image)
    draw.fontmode = "1"
    body = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 15)
    heading = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 22)
    draw.text((50, 50), f"Delivery note 2026-{number:05d}", font=heading, fill=0)
    y = 105
    for _ in range(rng.randrange(5, 9)):
        draw.text((50, y), f"Item {rng.randrange(1000, 9999)}   quantity {rng.randrange(1, 50)}", font=body, fill=0)
        y += 26
    image.save(path + ".part.png", dpi=(75, 75), optimize=True)
    os.replace(path + ".part.png", path)


def ocrmypdf_scan(work, number):
    """A PDF/A-2 of the scan NUMBER made by ocrmypdf (Tesseract's text layer
    under the image, Ghostscript's PDF/A conversion)."""
    out = os.path.join(work, f"scan-{number:04d}.pdf")
    if os.path.exists(out):
        return out
    image = os.path.join(work, f"scan-{number:04d}.png")
    scan_image(number, image)
    run(["ocrmypdf", "-q", "--jobs", "1", "--output-type", "pdfa-2", "--image-dpi", "75",
         image, out + ".part"])
    os.replace(out + ".part", out)
    return out


def fpdf2_invoices(work, count):
    """COUNT fpdf2 PDF/A-2b invoices, made by fpdf_invoices.py in JOBS
    processes (fpdf2 comes from the virtual environment make.sh sets up)."""
    step = -(-count // JOBS)
    pmap(lambda first: run([sys.executable, os.path.join(HERE, "fpdf_invoices.py"), work, str(first),
                            str(min(first + step - 1, count))]),
         range(1, count + 1, step))
    return [os.path.join(work, f"invoice-{n:04d}.pdf") for n in range(1, count + 1)]


def stage_archives(d):
    out = os.path.join(d, "archives")
    work = os.path.join(d, "build", "archives")
    # The Ghostscript invoices are those of the attachments stage, made by
    # the same generator: the first 200 serve both.
    invoices_dir = os.path.join(d, "build", "attachments")
    for folder in (out, work, invoices_dir):
        os.makedirs(folder, exist_ok=True)
    # A PDF/A-3b letter lists its attachments in the catalog's /AF as well.
    letter3 = gs_letter(work, "letter-pdfa3b", "The invoices of the year", part=3)
    targets = {count: os.path.join(out, f"letter-gs-invoices-{count}.pdf") for count in (1000, 3000)}
    portfolio = os.path.join(out, "portfolio-gs-invoices-1000.pdf")
    if not all(os.path.exists(t) for t in (*targets.values(), portfolio)):
        invoices = pmap(lambda n: gs_invoice(invoices_dir, n), range(1, 3001))
        for count, target in targets.items():
            attach(letter3, invoices[:count], target, associate=True)
        attach(gs_letter(work, "letter-portfolio", "The invoices of the year, as a portfolio"),
               invoices[:1000], portfolio, collection=True)
    target = os.path.join(out, "letter-fpdf2-3000.pdf")
    if not os.path.exists(target):
        attach(letter3, fpdf2_invoices(os.path.join(work, "fpdf2"), 3000), target, associate=True)
    target = os.path.join(out, "letter-ocrmypdf-1000.pdf")
    if not os.path.exists(target):
        scans_dir = os.path.join(work, "scans")
        os.makedirs(scans_dir, exist_ok=True)
        scans = pmap(lambda n: ocrmypdf_scan(scans_dir, n), range(1, 1001))
        attach(letter3, scans, target, associate=True)


# ---------------------------------------------------------------- Baekmuk letters through Ghostscript
# Korean letters set in the four Baekmuk faces (Debian fonts-baekmuk), each
# face embedded whole by WeasyPrint, converted to PDF/A-2b by Ghostscript.
# From a whole TrueType font Ghostscript writes one program per face per
# document with every glyph id (17,570), the whole 'post' table of format 2
# (its names nearly all ".null") and no 'cmap': about 50 KB a letter.
BAEKMUK_LETTERS = 120
# The Ghostscript PDF/A-2b of a merge of this many letters, and qpdf merges
# of this many Ghostscript letters.
BAEKMUK_GS_MERGE = 45
BAEKMUK_QPDF_MERGES = (43, BAEKMUK_LETTERS)


def stage_baekmuk(d):
    out, work = os.path.join(d, "baekmuk"), os.path.join(d, "build", "baekmuk")
    os.makedirs(out, exist_ok=True)
    os.makedirs(work, exist_ok=True)
    run([sys.executable, os.path.join(HERE, "weasy_documents.py"), "letter-ko", str(BAEKMUK_LETTERS), work,
         str(JOBS)], quiet=False)
    letters = numbered(d, os.path.join("build", "baekmuk"), "letter-ko", BAEKMUK_LETTERS)

    def convert(path):
        target = path[:-len(".pdf")] + "-pdfa2b.pdf"
        gs_pdfa([path], target)
        return target
    converted = pmap(convert, letters)
    first = os.path.join(out, "letter-ko-0001-pdfa2b.pdf")
    if not os.path.exists(first):
        shutil.copy(converted[0], first)
    merged = os.path.join(work, f"letters-ko-{BAEKMUK_GS_MERGE}.pdf")
    qpdf_merge(letters[:BAEKMUK_GS_MERGE], merged)
    gs_pdfa([merged], os.path.join(out, f"letters-ko-{BAEKMUK_GS_MERGE}-pdfa2b.pdf"))
    for count in BAEKMUK_QPDF_MERGES:
        qpdf_merge(converted[:count], os.path.join(out, f"letters-ko-gs-{count}.pdf"))
    run([sys.executable, os.path.join(HERE, "font_glyph_counts.py"), "--summary", first,
         os.path.join(out, f"letters-ko-{BAEKMUK_GS_MERGE}-pdfa2b.pdf")], quiet=False)


# ---------------------------------------------------------------- whole TrueType fonts through Ghostscript
# WeasyPrint invoices embedding the whole WenQuanYi Micro Hei collection
# (weasy_documents.py checks that each program is the whole font file),
# converted to PDF/A-2b by Ghostscript. Ghostscript rewrites the font as many
# simple TrueType fonts, each of them the whole font: all 49,531 glyph slots
# (those the font does not draw empty) and the 'post' table of format 2 with
# all its glyph names. One invoice becomes about 360 such fonts (72 MB); a
# merge of three, about 210 MB (Ghostscript needs about 3 GB for it).
WHOLE_TRUETYPE_MERGE = 3


def stage_gs_truetype(d):
    out, work = os.path.join(d, "gs-whole-truetype"), os.path.join(d, "build", "gs-whole-truetype")
    os.makedirs(out, exist_ok=True)
    os.makedirs(work, exist_ok=True)
    for kind in ("invoice-zh-full", "invoice-ko-full"):
        count = WHOLE_TRUETYPE_MERGE if kind == "invoice-zh-full" else 1
        run([sys.executable, os.path.join(HERE, "weasy_documents.py"), kind, str(count), work, str(JOBS)],
            quiet=False)
    jobs = [([os.path.join(work, f"{kind}-0001.pdf")], f"{kind[:-len('-full')]}-0001")
            for kind in ("invoice-zh-full", "invoice-ko-full")]
    jobs.append((numbered(d, os.path.join("build", "gs-whole-truetype"), "invoice-zh-full",
                          WHOLE_TRUETYPE_MERGE), f"invoices-zh-{WHOLE_TRUETYPE_MERGE}"))

    def convert(job):
        inputs, name = job
        target = os.path.join(out, name + "-pdfa2b.pdf")
        if os.path.exists(target):
            return
        if len(inputs) > 1:
            merged = os.path.join(work, name + ".pdf")
            qpdf_merge(inputs, merged)
            inputs = [merged]
        gs_pdfa(inputs, target)
    # At most two at once: the merge alone takes Ghostscript about 3 GB.
    pmap(convert, jobs, jobs=min(JOBS, 2))
    run([sys.executable, os.path.join(HERE, "font_glyph_counts.py"), "--summary",
         *(os.path.join(out, name + "-pdfa2b.pdf") for _, name in jobs)], quiet=False)


# ---------------------------------------------------------------- Unifont (GNU Unifont through WeasyPrint, TeX and Ghostscript)
# Debian's fonts-unifont ships unifont.otf (the Basic Multilingual Plane,
# CID-keyed CFF), unifont_csur.otf (the ConScript registry's Private Use
# Area scripts, Klingon pIqaD among them) and unifont_sample.ttf (TrueType).
UNIFONT_DIR = "/usr/share/fonts/opentype/unifont/"
UNIFONT_PAGE = r"""\documentclass[11pt]{article}
\usepackage[a4paper,margin=25mm]{geometry}
\usepackage{fontspec}
\setmainfont{unifont.otf}[Path=@DIR@]
\pagestyle{empty}
\begin{document}
\section*{Unifont @ENGINE@}
@BODY@
\end{document}
"""
# Left-to-right blocks whose characters need no shaping: Latin, Greek,
# Cyrillic, Armenian, Georgian, arrows, box drawing, kana, Hangul, CJK.
UNIFONT_BLOCKS = [(0x0041, 0x005A), (0x0061, 0x007A), (0x00C0, 0x017F), (0x0391, 0x03C9), (0x0410, 0x044F),
                  (0x0531, 0x0556), (0x10D0, 0x10F0), (0x2190, 0x21FF), (0x2500, 0x257F), (0x3041, 0x3096),
                  (0xAC00, 0xD7A3), (0x4E00, 0x9FA5)]
# The merges: (what weasy_documents.py makes, how many copies, the merge's
# name, qpdf's options). Each copy is the same one-page document under a
# name of its own, so qpdf copies its objects anew for every page and the
# merge shares nothing between them.
UNIFONT_MERGES = [("sample-bmp", 1000, "unifont-subset-1000", ()),
                  ("klingon-full", 1000, "csur-1000", ()),
                  ("klingon-full", 1500, "csur-1500", ()),
                  ("klingon-full", 1400, "csur-1400-objstm", ("--object-streams=generate",)),
                  ("sample-bmp-full", 80, "unifont-sample-whole-80", ()),
                  ("letter-bo-full", 100, "tibetan-letter-whole-100", ())]


def unifont_page(engine):
    rng = random.Random(f"unifont-{engine}")
    lines = []
    for _ in range(24):
        low, high = rng.choice(UNIFONT_BLOCKS)
        lines.append(" ".join("".join(chr(rng.randrange(low, high + 1)) for _ in range(rng.randrange(2, 6)))
                              for _ in range(rng.randrange(4, 9))))
    # Backslashes are kept out of the TeX source: no character above is one.
    return (UNIFONT_PAGE.replace("@DIR@", UNIFONT_DIR).replace("@ENGINE@", engine)
            .replace("@BODY@", "\n\n".join(lines)))


def has_font(path, name):
    """Whether PATH has a font of the PostScript name NAME (after a subset
    tag, if any)."""
    import pikepdf
    with pikepdf.open(path) as pdf:
        return any(isinstance(obj, pikepdf.Dictionary) and str(obj.get("/BaseFont", "")).split("+")[-1] == name
                   for obj in pdf.objects)


def copies(source, work, prefix, count):
    """COUNT names of the file SOURCE in WORK (hard links, or copies where
    links cannot be made): PREFIX-NNNN.pdf."""
    names = []
    for n in range(1, count + 1):
        name = os.path.join(work, f"{prefix}-{n:04d}.pdf")
        if not os.path.exists(name):
            try:
                os.link(source, name)
            except OSError:
                shutil.copy(source, name)
        names.append(name)
    return names


def stage_unifont(d):
    out, work = os.path.join(d, "unifont"), os.path.join(d, "build", "unifont")
    os.makedirs(out, exist_ok=True)
    os.makedirs(work, exist_ok=True)
    # WeasyPrint 70 (make.sh installs it in a virtual environment of its
    # own, WEASY_VENV): a whole font gets a ToUnicode map of every character
    # the font maps.
    python = os.path.join(os.environ["WEASY_VENV"], "bin", "python") if "WEASY_VENV" in os.environ else sys.executable
    weasy = lambda kind, count=1: run([python, os.path.join(HERE, "weasy_documents.py"), kind, str(count), work,
                                       str(JOBS)], quiet=False)
    # The letter in DejaVu Sans whose Tibetan words come from Unifont, made
    # PDF/A-2b by Ghostscript (which rewrites Unifont as a CIDFontType0C
    # program).
    weasy("letter-bo")
    letter = os.path.join(work, "letter-bo-0001.pdf")
    if not has_font(letter, "Unifont"):
        raise SystemExit(f"{letter}: the Tibetan words are not set in Unifont")
    gs_pdfa([letter], os.path.join(out, "tibetan-letter-gs-pdfa2b.pdf"))
    for engine in ("xelatex", "lualatex"):
        tex(engine, unifont_page(engine), os.path.join(out, f"unifont-{engine}.pdf"), work)
    for kind in sorted({kind for kind, _, _, _ in UNIFONT_MERGES}):
        weasy(kind)
    for kind, count, name, extra in UNIFONT_MERGES:
        target = os.path.join(out, name + ".pdf")
        if os.path.exists(target):
            continue
        copy_dir = os.path.join(work, "copies-" + kind)
        os.makedirs(copy_dir, exist_ok=True)
        qpdf_merge(copies(os.path.join(work, f"{kind}-0001.pdf"), copy_dir, kind, count), target, extra)
    for name in sorted(os.listdir(out)):
        print(f"{name}: {os.path.getsize(os.path.join(out, name)) / 1e6:.1f} MB", flush=True)


# ---------------------------------------------------------------- check
def stage_check(d):
    run([sys.executable, os.path.join(HERE, "font_glyph_counts.py"),
         *(os.path.join(d, f) for f in ("weasyprint/invoice-ko-0001.pdf", "weasyprint/invoice-zh-0001.pdf",
                                        "weasyprint/notice-jp-0001.pdf", "xelatex/abstract-0001.pdf",
                                        "lualatex/abstract-lua-0001.pdf", "gs-pdfa/invoice-ko-0001-pdfa2b.pdf",
                                        "gs-pdfa/abstract-0001-pdfa2b.pdf", "weasyprint/specimen-cjk.pdf"))],
        quiet=False)


STAGES = {"weasyprint": stage_weasyprint, "xelatex": stage_xelatex, "lualatex": stage_lualatex,
          "merges": stage_merges, "gs-pdfa": stage_gs_pdfa, "pdfx": stage_pdfx,
          "libreoffice": stage_libreoffice, "tables": stage_tables, "attachments": stage_attachments,
          "archives": stage_archives, "baekmuk": stage_baekmuk, "gs-truetype": stage_gs_truetype,
          "unifont": stage_unifont, "check": stage_check}


def main():
    d = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "/tmp/vornel-real-documents")
    stages = sys.argv[2:] or list(STAGES)
    os.makedirs(d, exist_ok=True)
    for stage in stages:
        print(f"== {stage}", flush=True)
        STAGES[stage](d)


if __name__ == "__main__":
    main()
