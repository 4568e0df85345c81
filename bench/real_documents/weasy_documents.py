#!/usr/bin/env python3
"""One-page WeasyPrint documents in CJK fonts, each with its own text.

WeasyPrint subsets its fonts with fontTools keeping the original glyph ids
(retain_gids), so every document embeds a program that declares all of the
font's glyphs (48,627 for WenQuanYi Micro Hei, 65,535 for Noto Sans CJK),
most of them empty.

usage: weasy_documents.py KIND COUNT OUTDIR [JOBS]
  KIND  invoice-ko  invoices in WenQuanYi Micro Hei with Hangul
        invoice-zh  the same in Chinese
        notice-jp   notices in Noto Sans CJK JP (OpenType CFF)
        specimen    one specimen of many CJK faces, each showing its
                    highest glyphs (COUNT is ignored)
        letter-ko   Korean letters set in the four Baekmuk faces (Headline,
                    Batang, Dotum, Gulim), each face embedded whole
        letter-bo   English letters in DejaVu Sans with one Tibetan word in
                    each paragraph, which fontconfig takes from Unifont
                    (unifont.otf, the only face that maps Tibetan here)
        sample-bmp  pages of mixed text of the Basic Multilingual Plane
                    (Latin to Hangul and CJK) in Unifont Sample
                    (unifont_sample.ttf, by @font-face), the heading in its
                    synthetic bold
        klingon     pages of 60 Klingon words in pIqaD (U+F8D0-F8E9, the
                    ConScript registry's Private Use Area) in Unifont CSUR
                    (unifont_csur.otf)
  A KIND of invoice-ko-full or invoice-zh-full makes the same invoices with
  the whole font embedded: the whole WenQuanYi collection, 5 MB, in each
  document; letter-bo-full, sample-bmp-full and klingon-full embed their
  faces whole likewise. Whole fonts are asked for as the installed WeasyPrint takes
  them (full_fonts=True where it has that option, from version 59;
  optimize_size without "fonts" before it), and every program of a
  document made so is checked to be whole (the bytes of the font file of a
  face it uses, or the outlines of one of its faces): a subset stops the
  run.
The text of document N is drawn from a generator seeded with N, so a rerun
makes the same documents.
"""
import os
import random
import sys
from multiprocessing import Pool

STYLE = """<style>
@page { size: A4; margin: 18mm }
body { font-family: "%s"; font-size: 10pt; font-weight: normal }
h1, h2, th { font-weight: normal }
h1 { font-size: 18pt }
table { border-collapse: collapse; width: 100%%; margin-top: 6mm }
td, th { border: 0.5pt solid #444; padding: 2mm }
td.n { text-align: right }
</style>"""


def hangul(rng, n):
    return "".join(chr(rng.randrange(0xAC00, 0xD7A4)) for _ in range(n))


# Common CJK ideographs (the frequent block start) and the kana.
def hanzi(rng, n):
    return "".join(chr(rng.randrange(0x4E00, 0x7000)) for _ in range(n))


def kana(rng, n):
    return "".join(chr(rng.randrange(0x3042, 0x3094)) for _ in range(n))


def invoice(kind, number):
    rng = random.Random(f"{kind}-{number}")
    word = hangul if kind == "invoice-ko" else hanzi
    if kind == "invoice-ko":
        title, labels = "청구서", ("품목", "수량", "단가", "금액", "합계", "공급자", "공급받는자")
    else:
        title, labels = "发票", ("项目", "数量", "单价", "金额", "合计", "销售方", "购买方")
    rows = []
    total = 0
    for _ in range(rng.randrange(6, 14)):
        qty, price = rng.randrange(1, 40), rng.randrange(1000, 90000)
        total += qty * price
        rows.append(f"<tr><td>{word(rng, rng.randrange(2, 7))}</td><td class=n>{qty}</td>"
                    f"<td class=n>{price:,}</td><td class=n>{qty * price:,}</td></tr>")
    return f"""<!DOCTYPE html><html lang="{kind[-2:]}"><head><meta charset="utf-8">
<title>{title} {number:04d}</title>{STYLE % "WenQuanYi Micro Hei"}</head><body>
<h1>{title} No. {2026_0000 + number}</h1>
<p>{labels[5]}: {word(rng, 6)} {word(rng, 4)}<br>{word(rng, 12)} {rng.randrange(1, 300)}</p>
<p>{labels[6]}: {word(rng, 5)} {word(rng, 3)}<br>{word(rng, 14)} {rng.randrange(1, 300)}</p>
<table><tr><th>{labels[0]}</th><th>{labels[1]}</th><th>{labels[2]}</th><th>{labels[3]}</th></tr>
{''.join(rows)}
<tr><td colspan=3>{labels[4]}</td><td class=n>{total:,}</td></tr></table>
<p>{word(rng, 30)}</p></body></html>"""


# The faces of the Baekmuk letter (Debian fonts-baekmuk), each used for one
# part of it.
BAEKMUK = {"head": "Baekmuk Headline", "body": "Baekmuk Batang", "address": "Baekmuk Dotum",
           "note": "Baekmuk Gulim"}
_BAEKMUK_HANGUL = []


def baekmuk_hangul(rng, n):
    """N Hangul syllables that all four Baekmuk faces map (they have the
    2,350 of KS X 1001, not all 11,172)."""
    if not _BAEKMUK_HANGUL:
        from fontTools.ttLib import TTFont
        common = None
        for file in face_files(BAEKMUK.values()):
            mapped = {c for c in TTFont(file, lazy=True).getBestCmap() if 0xAC00 <= c <= 0xD7A3}
            common = mapped if common is None else common & mapped
        _BAEKMUK_HANGUL.extend(chr(c) for c in sorted(common))
    return "".join(rng.choice(_BAEKMUK_HANGUL) for _ in range(n))


def letter(number):
    """A one-page Korean business letter: its heading in Baekmuk Headline,
    the addresses in Dotum, the body in Batang, the closing note in Gulim."""
    rng = random.Random(f"letter-ko-{number}")
    word = lambda n: baekmuk_hangul(rng, n)
    paragraphs = "".join(f"<p>{' '.join(word(rng.randrange(2, 4)) for _ in range(rng.randrange(8, 14)))}.</p>"
                         for _ in range(3))
    return f"""<!DOCTYPE html><html lang="ko"><head><meta charset="utf-8">
<title>{word(4)} {number:04d}</title>{STYLE % BAEKMUK["body"]}
<style>h1 {{ font-family: "{BAEKMUK["head"]}" }} .address {{ font-family: "{BAEKMUK["address"]}" }}
.note {{ font-family: "{BAEKMUK["note"]}"; font-size: 9pt }}</style></head><body>
<h1>{word(4)} No. {2026_0000 + number}</h1>
<p class=address>{word(3)} {word(2)}<br>{word(6)} {rng.randrange(1, 300)}</p>
{paragraphs}
<p class=note>{word(8)} {rng.randrange(100, 999)}-{rng.randrange(1000, 9999)}</p></body></html>"""


def face_files(faces):
    """The font files fontconfig gives for the faces (a face given as a
    path is that file)."""
    import subprocess
    return sorted({face if face.startswith("/") else
                   subprocess.run(["fc-match", "-f", "%{file}", face], capture_output=True, text=True,
                                  check=True).stdout for face in faces})


def whole_fonts_options():
    """The write_pdf options that embed every font whole in the installed
    WeasyPrint: from version 59 its options hold full_fonts (and
    optimize_size is gone: under 70 an optimize_size of () still subsets);
    before, whole fonts are an optimize_size without "fonts"."""
    import weasyprint
    if "full_fonts" in getattr(weasyprint, "DEFAULT_OPTIONS", {}):
        return {"full_fonts": True}
    return {"optimize_size": ()}


def subset_fonts_options():
    """The write_pdf options that subset the fonts: WeasyPrint's default
    from version 59, an optimize_size of "fonts" before."""
    import weasyprint
    if "full_fonts" in getattr(weasyprint, "DEFAULT_OPTIONS", {}):
        return {}
    return {"optimize_size": ("fonts",)}


def _outline_tables(data):
    """The raw 'glyf', 'CFF ' or 'CFF2' table of each face of the sfnt or
    collection DATA."""
    import io
    from fontTools.ttLib import TTCollection, TTFont
    fonts = TTCollection(io.BytesIO(data), lazy=True).fonts if data[:4] == b"ttcf" else \
        [TTFont(io.BytesIO(data), lazy=True)]
    return [font.reader[tag] for font in fonts for tag in (b"glyf", b"CFF ", b"CFF2")
            if tag.decode("latin-1") in font.reader]


def check_whole_fonts(path, faces):
    """Stops when a font program of PATH is not a whole font of one of the
    FACES: its bytes must be those of the font file (the collection, as
    WeasyPrint 57 embeds it), or its outlines ('glyf', 'CFF ' or 'CFF2')
    those of a face of it (a WeasyPrint that writes the face alone, or
    drops tables it does not need)."""
    import pikepdf
    files = {}
    outlines = set()
    for file in face_files(faces):
        data = open(file, "rb").read()
        files[data] = file
        outlines.update(_outline_tables(data))
    pdf = pikepdf.open(path)
    programs = 0
    for obj in pdf.objects:
        if isinstance(obj, pikepdf.Dictionary) and obj.get("/Type") == "/FontDescriptor":
            for key in ("/FontFile2", "/FontFile3"):
                if key not in obj:
                    continue
                programs += 1
                data = obj[key].read_bytes()
                if data in files:
                    continue
                try:
                    whole = any(table in outlines for table in _outline_tables(data))
                except Exception:  # not an sfnt fontTools reads
                    whole = False
                if not whole:
                    raise SystemExit(f"{path}: the program of {obj.get('/FontName')} is not a whole font of "
                                     f"{', '.join(files.values())}")
    if not programs:
        raise SystemExit(f"{path}: no embedded font program")


# English filler of the letters in DejaVu Sans.
WORDS = ("the order of the shipment was confirmed by our office and the goods will reach your "
         "warehouse before the end of the month as agreed with your colleagues in the spring").split()
TIBETAN_CONSONANTS = [chr(c) for c in range(0x0F40, 0x0F6A) if c != 0x0F48]
TIBETAN_VOWELS = ["", "\u0F72", "\u0F74", "\u0F7A", "\u0F7C"]


def tibetan_word(rng):
    """Two or three syllables of a consonant and a vowel sign, joined by the
    tsheg (U+0F0B)."""
    return "\u0F0B".join(rng.choice(TIBETAN_CONSONANTS) + rng.choice(TIBETAN_VOWELS)
                         for _ in range(rng.randrange(2, 4)))


def letter_bo(number):
    """A one-page letter in DejaVu Sans whose paragraphs each hold one
    Tibetan word. DejaVu Sans has no Tibetan, so fontconfig falls back to
    Unifont for those words."""
    rng = random.Random(f"letter-bo-{number}")
    sentence = lambda n: " ".join(rng.choice(WORDS) for _ in range(n))
    paragraphs = "".join(f"<p>{sentence(rng.randrange(12, 30))} {tibetan_word(rng)} "
                         f"{sentence(rng.randrange(12, 30))}.</p>" for _ in range(rng.randrange(5, 8)))
    return f"""<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">
<title>Letter {number:04d}</title>{STYLE % "DejaVu Sans"}</head><body>
<h1>Letter No. {2026_0000 + number}</h1>
<p>Himalaya Trading Company<br>{rng.randrange(1, 300)} Market Street</p>
{paragraphs}<p>Yours faithfully,<br>The shipping office</p></body></html>"""


# Unifont Sample is a TrueType font of bitmaps alone, which Debian's
# fontconfig rejects (70-no-bitmaps.conf): the pages load it by @font-face.
UNIFONT_SAMPLE = "/usr/share/fonts/truetype/unifont/unifont_sample.ttf"
# The blocks of the Basic Multilingual Plane the mixed sample text draws
# from: Latin, Greek, Cyrillic, Armenian, Georgian, Ethiopic, Cherokee,
# arrows and mathematical operators, box drawing, kana, Hangul and CJK.
BMP_BLOCKS = [(0x0041, 0x024F), (0x0370, 0x03FF), (0x0400, 0x04FF), (0x0531, 0x0587), (0x10A0, 0x10FF),
              (0x1200, 0x137F), (0x13A0, 0x13F5), (0x2190, 0x22FF), (0x2500, 0x257F), (0x3041, 0x30FF),
              (0xAC00, 0xD7A3), (0x4E00, 0x9FFF)]
_SAMPLE_CHARS = {}


def sample_chars(file):
    """The characters of BMP_BLOCKS that the font FILE maps, by block."""
    if file not in _SAMPLE_CHARS:
        from fontTools.ttLib import TTFont
        cmap = TTFont(file, lazy=True).getBestCmap()
        blocks = [[chr(c) for c in range(low, high + 1) if c in cmap] for low, high in BMP_BLOCKS]
        _SAMPLE_CHARS[file] = [block for block in blocks if block]
    return _SAMPLE_CHARS[file]


# Five paragraphs of 40 to 60 words: a subset page of about 18 KB.
PARAGRAPHS = 5


def sample_bmp(number):
    """A page of about 50 * PARAGRAPHS words from the BMP blocks, each word of one
    block, in Unifont Sample under a heading in its synthetic bold (a
    second program of the same font)."""
    rng = random.Random(f"sample-bmp-{number}")
    blocks = sample_chars(UNIFONT_SAMPLE)
    paragraphs = "".join(
        "<p>" + " ".join("".join(rng.choice(block) for _ in range(rng.randrange(2, 8)))
                         for block in (rng.choice(blocks) for _ in range(rng.randrange(40, 61)))) + "</p>"
        for _ in range(PARAGRAPHS))
    return f"""<!DOCTYPE html><html lang="und"><head><meta charset="utf-8">
<title>Unifont sample {number:04d}</title>{STYLE % "Unifont Sample"}
<style>@font-face {{ font-family: "Unifont Sample"; src: url(file://{UNIFONT_SAMPLE}) }}
h1 {{ font-weight: bold }}</style></head><body>
<h1>Sample {number:04d}</h1>{paragraphs}</body></html>"""


def klingon(number):
    """A page of 60 Klingon words in pIqaD (U+F8D0-F8E9) set in Unifont
    CSUR."""
    rng = random.Random(f"klingon-{number}")
    words = [''.join(chr(rng.randrange(0xF8D0, 0xF8EA)) for _ in range(rng.randrange(2, 7))) for _ in range(60)]
    return f"""<!DOCTYPE html><html lang="tlh"><head><meta charset="utf-8">
<title>pIqaD {number:04d}</title>{STYLE % "Unifont CSUR"}</head><body>
<p>{' '.join(words)}</p></body></html>"""


def notice(number):
    rng = random.Random(f"notice-jp-{number}")
    paragraphs = "".join(
        f"<p>{hanzi(rng, 8)}{kana(rng, 6)}{hanzi(rng, 10)}{kana(rng, 8)}{hanzi(rng, 6)}。</p>"
        for _ in range(rng.randrange(4, 9)))
    return f"""<!DOCTYPE html><html lang="ja"><head><meta charset="utf-8">
<title>お知らせ {number:04d}</title>{STYLE % "Noto Sans CJK JP"}</head><body>
<h1>お知らせ 第{number}号</h1><p>{hanzi(rng, 4)}株式会社 {hanzi(rng, 3)}部</p>
{paragraphs}<p>以上</p></body></html>"""


# Each face of the specimen shows its highest glyphs: the last characters of
# the CJK Unified Ideographs and of their extensions that the face maps.
SPECIMEN_FACES = [
    *(f"Noto Sans CJK {r}" for r in ("JP", "KR", "SC", "TC", "HK")),
    *(f"Noto Sans Mono CJK {r}" for r in ("JP", "KR", "SC", "TC", "HK")),
    *(f"Noto Serif CJK {r}" for r in ("JP", "KR", "SC", "TC", "HK")),
    "WenQuanYi Micro Hei", "WenQuanYi Micro Hei Mono", "IPAexGothic", "IPAexMincho",
]


def specimen():
    from fontTools.ttLib import TTFont, TTCollection
    import subprocess
    blocks = []
    for weight in ("normal", "bold"):
        for face in SPECIMEN_FACES:
            path = subprocess.run(["fc-match", "-f", "%{file}:%{index}", f"{face}:weight={'200' if weight == 'bold' else '80'}"],
                                  capture_output=True, text=True).stdout
            file, index = path.rsplit(":", 1)
            if file.endswith(".ttc"):
                font = TTCollection(file, lazy=True).fonts[int(index)]
            else:
                font = TTFont(file, lazy=True)
            cmap = font.getBestCmap()
            order = {name: gid for gid, name in enumerate(font.getGlyphOrder())}
            # The characters whose glyphs have the highest ids.
            chars = sorted((c for c in cmap if c > 0x2000), key=lambda c: order[cmap[c]])[-60:]
            text = "".join(chr(c) for c in chars)
            blocks.append(f'<h2 style="font-family: \'{face}\'; font-weight: {weight}">{face} {weight}</h2>'
                          f'<p style="font-family: \'{face}\'; font-weight: {weight}">{text}</p>')
    return f"""<!DOCTYPE html><html lang="ja"><head><meta charset="utf-8"><title>CJK specimen</title>
{STYLE % "WenQuanYi Micro Hei"}</head><body>{''.join(blocks)}</body></html>"""


def keep_unicode_ranges():
    """Makes fontTools' subsetter keep the OS/2 Unicode range bits instead of
    recomputing them: Unifont sets bits above 122, and the fontTools of
    Debian 12 (4.38) stops on them when it recomputes."""
    from fontTools import subset
    if getattr(subset.Options, "keeps_unicode_ranges", False):
        return
    init = subset.Options.__init__

    def options(self, **kwargs):
        kwargs.setdefault("prune_unicode_ranges", False)
        init(self, **kwargs)
    subset.Options.__init__ = options
    subset.Options.keeps_unicode_ranges = True


def render(job):
    kind, number, outdir = job
    out = os.path.join(outdir, f"{kind}-{number:04d}.pdf")
    if os.path.exists(out):
        return out
    from weasyprint import HTML
    whole = kind.endswith("-full") or kind == "letter-ko"
    base = kind[:-len("-full")] if kind.endswith("-full") else kind
    if base == "letter-ko":
        html, faces = letter(number), BAEKMUK.values()
    elif base == "letter-bo":
        keep_unicode_ranges()
        html, faces = letter_bo(number), ["DejaVu Sans", "Unifont"]
    elif base == "sample-bmp":
        keep_unicode_ranges()
        html, faces = sample_bmp(number), [UNIFONT_SAMPLE]
    elif base == "klingon":
        keep_unicode_ranges()
        html, faces = klingon(number), ["Unifont CSUR"]
    elif base == "notice-jp":
        html, faces = notice(number), ["Noto Sans CJK JP"]
    else:
        html, faces = invoice(base, number), ["WenQuanYi Micro Hei"]
    HTML(string=html).write_pdf(out + ".part", **(whole_fonts_options() if whole else subset_fonts_options()))
    if whole:
        check_whole_fonts(out + ".part", faces)
    os.replace(out + ".part", out)
    return out


def main():
    kind, count, outdir = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    jobs = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    os.makedirs(outdir, exist_ok=True)
    if kind == "specimen":
        out = os.path.join(outdir, "specimen-cjk.pdf")
        if not os.path.exists(out):
            from weasyprint import HTML
            HTML(string=specimen()).write_pdf(out)
        return
    # A worker's memory grows with every document WeasyPrint writes (more
    # than 5 GB after a hundred Noto Sans CJK notices): each is replaced
    # after a few documents.
    with Pool(jobs, maxtasksperchild=10) as pool:
        for _ in pool.imap_unordered(render, [(kind, n, outdir) for n in range(1, count + 1)]):
            pass


if __name__ == "__main__":
    main()
