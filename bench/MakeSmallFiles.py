#!/usr/bin/python3
# Makes a set of short files (one or two pages each) as real documents come
# from many producers: LibreOffice (TrueType subsets, several families to a
# page, a composite font, pictures), Ghostscript (Type 1C and TrueType
# programs, fonts left out), cairo, groff, mutool create (standard fonts
# not embedded, a whole TrueType program), img2pdf (JPEG with an ICC
# profile) and one-glyph pages in whole composite TrueType programs (a Latin
# one and a large CJK one). On
# such files start-up and font loading weigh most, where the long generated
# sets measure drawing. Every file passes `qpdf --check`.
#
# Usage: MakeSmallFiles.py OUTDIR
import os
import random
import shutil
import subprocess
import sys
import zlib

from CorpusSupport import have, ps_string, run, write_pdf

out = os.path.abspath(sys.argv[1])
work = os.path.join(out, "work")
os.makedirs(work, exist_ok=True)
rng = random.Random(120)

WORDS = ("the of and to in is that for it as was with be by on not this are or from at which but have an they you "
         "were all there would their we been has when who will more no if out so what up its about into than them "
         "can only other new some could time these two may then do first any now such like our over even most made "
         "after also many before must through back years where much way well down should because each just those "
         "people how little state good very make world still own see work long get here between both life being "
         "under never day same another know while last might great old year off come since against right used take "
         "three document page content font word text reader writer program file quality measure").split()
FAMILIES = ("Liberation Sans", "Liberation Serif", "Liberation Mono", "DejaVu Sans", "DejaVu Serif",
            "DejaVu Sans Mono", "DejaVu Sans Condensed")


def sentence(n=10):
    words = [rng.choice(WORDS) for _ in range(n)]
    words[0] = words[0].capitalize()
    return " ".join(words) + "."






def keep(path, name):
    """The first two pages of a made file, through qpdf, when qpdf checks them."""
    if not os.path.exists(path):
        return
    target = os.path.join(out, name)
    count = subprocess.run(["qpdf", "--show-npages", path], capture_output=True, text=True).stdout.strip()
    run("qpdf", "--empty", "--pages", path, "1" if count == "1" else "1-2", "--", target)
    if os.path.exists(target) and not run("qpdf", "--check", target):
        os.remove(target)


def make_libreoffice():
    if not have("soffice"):
        return []
    docs = []
    for k in range(4):
        # Headings, body, a table and notes in three or four families,
        # with bold and italic: a font dictionary each.
        fams = rng.sample(FAMILIES, 4)
        body = ""
        for j in range(3):
            body += (f"<h2 style=\"font-family: '{fams[0]}'\">{sentence(4)}</h2>"
                     f"<p style=\"font-family: '{fams[1]}'\">{sentence(14)} <b>{sentence(5)}</b> "
                     f"<i>{sentence(6)}</i> {sentence(12)}</p>")
        body += f"<table border='1' style=\"font-family: '{fams[2]}'\">" + "".join(
            "<tr>" + "".join(f"<td>{rng.choice(WORDS)} {rng.randint(1, 999)}</td>" for _ in range(4)) + "</tr>"
            for _ in range(6)) + "</table>"
        body += f"<p style=\"font-family: '{fams[3]}'; font-size: 8pt\">{sentence(20)} &#233;t&#233; &#8212; " \
                f"&#8220;{sentence(4)}&#8221; &#8364;12</p>"
        docs.append((f"lo-fonts{k}", f"<html><body>{body}</body></html>"))
    # Greek and Cyrillic beside Latin.
    body = "".join(f"<p>{sentence(8)} &#913;&#955;&#966;&#945; &#946;&#942;&#964;&#945; "
                   f"&#1055;&#1088;&#1080;&#1074;&#1077;&#1090; &#1084;&#1080;&#1088; {sentence(6)}</p>"
                   for _ in range(8))
    docs.append(("lo-greek-cyrillic", f"<html><body style=\"font-family: 'DejaVu Sans'\">{body}</body></html>"))
    # Pictures: a photograph (JPEG) and a drawing with transparency (PNG).
    jpg, png = os.path.join(work, "photo.jpg"), os.path.join(work, "drawing.png")
    im = "convert-im6.q16" if have("convert-im6.q16") else "convert"
    run(im, "-size", "480x320", "plasma:fractal", "-seed", "4", jpg)
    run(im, "-size", "300x200", "xc:none", "-fill", "rgba(200,30,30,0.6)", "-draw", "circle 150,100 150,10",
        "-fill", "rgba(20,20,200,1)", "-draw", "rectangle 20,20 120,80", png)
    body = (f"<h1>{sentence(3)}</h1><p>{sentence(20)}</p><p><img src='photo.jpg' width='400'></p>"
            f"<p>{sentence(15)}</p><p><img src='drawing.png' width='300'></p><p>{sentence(10)}</p>")
    docs.append(("lo-pictures", f"<html><body style=\"font-family: 'Liberation Serif'\">{body}</body></html>"))
    made = []
    for name, html in docs:
        src = os.path.join(work, name + ".html")
        open(src, "w", encoding="utf-8").write(html)
        if run("soffice", "--headless", "--convert-to", "pdf:writer_pdf_Export", "--outdir", work, src,
               env=dict(os.environ, HOME=work)):
            keep(os.path.join(work, name + ".pdf"), name + ".pdf")
            made.append(os.path.join(work, name + ".pdf"))
    return made




def make_ghostscript():
    if not have("gs"):
        return []
    made = []
    sets = {
        "gs-standard": ("Times-Roman", "Helvetica-Bold", "Courier", "Times-Italic", "Helvetica"),
        "gs-truetype": ("DejaVuSans", "LiberationSerif", "DejaVuSerif-Bold", "LiberationMono"),
    }
    for name, fonts in sets.items():
        ps = "%!PS\n"
        for page in range(2):
            y = 740
            while y > 80:
                font = rng.choice(fonts)
                ps += f"/{font} findfont {rng.choice([9, 10, 12, 14])} scalefont setfont 60 {y} moveto " \
                      f"{ps_string(sentence(rng.randint(5, 9)))} show\n"
                y -= 18
            ps += "showpage\n"
        src = os.path.join(work, name + ".ps")
        open(src, "w").write(ps)
        for suffix, options in (("", ["-dPDFSETTINGS=/prepress"]), ("-not-embedded", [])):
            if suffix and name != "gs-standard":
                continue
            pdf = os.path.join(work, name + suffix + ".pdf")
            if run("gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                   "-sFONTPATH=/usr/share/fonts/truetype/dejavu:/usr/share/fonts/truetype/liberation2", *options,
                   "-sOutputFile=" + pdf, src):
                keep(pdf, name + suffix + ".pdf")
                made.append(pdf)
    return made


def make_cairo(sources):
    for src in sources:
        name = "cairo-" + os.path.basename(src)
        pdf = os.path.join(work, name)
        if run("pdftocairo", "-pdf", "-l", "2", src, pdf):
            keep(pdf, name)


def make_groff():
    if not have("groff"):
        return
    src = os.path.join(work, "groff.ms")
    text = "".join(f".SH\n{sentence(4)}\n.PP\n{sentence(30)} \\fI{sentence(5)}\\fP \\fB{sentence(4)}\\fP\n"
                   for _ in range(9))
    open(src, "w").write(text)
    pdf = os.path.join(work, "groff.pdf")
    with open(pdf, "wb") as f:
        subprocess.run(["groff", "-ms", "-Tpdf", src], stdout=f, stderr=subprocess.DEVNULL)
    keep(pdf, "groff.pdf")


def make_mutool():
    if not have("mutool"):
        return
    lines = ["%%MediaBox 0 0 595 842", "%%Font Helv Helvetica", "%%Font TiRo Times-Roman", "%%Font Cour Courier",
             "%%Font Sans /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"]
    y = 800
    for j in range(34):
        font = ["Helv", "TiRo", "Cour", "Sans"][j % 4]
        lines.append(f"BT /{font} 11 Tf 50 {y} Td ({sentence(7)}) Tj ET")
        y -= 22
    page = os.path.join(work, "mu-page.txt")
    open(page, "w").write("\n".join(lines) + "\n")
    pdf = os.path.join(work, "mu-fonts.pdf")
    if run("mutool", "create", "-o", pdf, page):
        keep(pdf, "mu-fonts.pdf")


def make_img2pdf():
    if not have("img2pdf"):
        return
    im = "convert-im6.q16" if have("convert-im6.q16") else "convert"
    jpg = os.path.join(work, "icc.jpg")
    if run(im, "-size", "900x1200", "plasma:fractal", "-seed", "7", "-profile",
           "/usr/share/color/icc/ghostscript/srgb.icc", jpg):
        pdf = os.path.join(work, "img2pdf-icc.pdf")
        if run("img2pdf", "--pagesize", "A4", jpg, "-o", pdf):
            keep(pdf, "img2pdf-icc.pdf")




def glyph_of(font, code):
    """The glyph of a Unicode code point in a TrueType program's (3,1) or
    (3,10) cmap subtable (formats 4 and 12), or 0."""
    u16 = lambda at: int.from_bytes(font[at:at + 2], "big")
    u32 = lambda at: int.from_bytes(font[at:at + 4], "big")
    cmap = next(u32(12 + 16 * i + 8) for i in range(u16(4)) if font[12 + 16 * i:16 + 16 * i] == b"cmap")
    for i in range(u16(cmap + 2)):
        at = cmap + 4 + 8 * i
        if u16(at) != 3 or u16(at + 2) not in (1, 10):
            continue
        sub = cmap + u32(at + 4)
        if u16(sub) == 12:
            for g in range(u32(sub + 12)):
                first, last, start = u32(sub + 16 + 12 * g), u32(sub + 20 + 12 * g), u32(sub + 24 + 12 * g)
                if first <= code <= last:
                    return start + code - first
        elif u16(sub) == 4 and code < 0x10000:
            segs = u16(sub + 6) // 2
            ends, starts = sub + 14, sub + 16 + 2 * segs
            deltas, ranges = starts + 2 * segs, starts + 4 * segs
            for k in range(segs):
                if u16(starts + 2 * k) <= code <= u16(ends + 2 * k):
                    if u16(ranges + 2 * k) == 0:
                        return (code + u16(deltas + 2 * k)) & 0xFFFF
                    at = ranges + 2 * k + u16(ranges + 2 * k) + 2 * (code - u16(starts + 2 * k))
                    return (u16(at) + u16(deltas + 2 * k)) & 0xFFFF if u16(at) else 0
    return 0


def make_one_glyph_composite(name, font_file, family, code):
    """A page of one glyph in a whole composite TrueType program, as a
    one-character label in a large font: loading the font is the work."""
    if not os.path.exists(font_file):
        return
    font = open(font_file, "rb").read()
    packed = zlib.compress(font)
    content = b"BT /F1 36 Tf 100 700 Td <%04X> Tj ET" % glyph_of(font, code)
    path = os.path.join(work, name)
    write_pdf(path, [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
        b"/Contents 4 0 R >>",
        (b"", content),
        b"<< /Type /Font /Subtype /Type0 /BaseFont /%s /Encoding /Identity-H /DescendantFonts [6 0 R] >>" % family,
        b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /%s /CIDSystemInfo << /Registry (Adobe) "
        b"/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 1000 /CIDToGIDMap /Identity >>" % family,
        b"<< /Type /FontDescriptor /FontName /%s /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 "
        b"/Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 8 0 R >>" % family,
        (b"/Filter /FlateDecode /Length1 %d" % len(font), packed),
    ])
    keep(path, name)


def main():
    lo = make_libreoffice()
    gs = make_ghostscript()
    make_cairo([p for p in lo[:2] + gs[:1] if os.path.exists(p)])
    make_groff()
    make_mutool()
    make_img2pdf()
    make_one_glyph_composite("one-glyph-cid.pdf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", b"DejaVuSans",
                             ord("A"))
    # A CJK program of 4 MB and tens of thousands of glyphs.
    make_one_glyph_composite("one-glyph-cjk.pdf", "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
                             b"DroidSansFallbackFull", 0x6F22)
    shutil.rmtree(work, ignore_errors=True)
    print(f"{len([f for f in os.listdir(out) if f.endswith('.pdf')])} files in {out}")


main()
