#!/usr/bin/python3
# Makes a mixed set of PDF files with outside programs (Ghostscript, cairo,
# LibreOffice, groff, MuPDF's mutool, qpdf, poppler) and a few written by
# hand in shapes those programs do not make, for bench_produced. Every file
# is passed through qpdf (classic cross-reference sections) and kept only
# when `qpdf --check` passes.
#
# Usage: MakeProducedCorpus.py OUTDIR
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
rng = random.Random(46)

WORDS = ("the of and to in is that for it as was with be by on not he this are or his from at which but have an "
         "they you were her all she there would their we him been has when who will more no if out so said what up "
         "its about into than them can only other new some could time these two may then do first any my now such "
         "like our over man me even most made after also did many before must through back years where much your "
         "way well down should because each just those people how too little state good very make world still own "
         "see men work long get here between both life being under never day same another know while last might us "
         "great old year off come since against go came right used take three document page content font word text "
         "reader writer program file quality measure stream object").split()
JAPANESE = ("日本語の文書はこのように見えます。東京都千代田区の天気は晴れです。漢字とひらがなとカタカナを使います。"
            "品質の高い文書を作ります。読者は左から右へ読みます。データの量は多いです。")


def sentence(n=12):
    words = [rng.choice(WORDS) for _ in range(n)]
    words[0] = words[0].capitalize()
    return " ".join(words) + "."


def paragraph(sentences=5):
    return " ".join(sentence(rng.randint(6, 16)) for _ in range(sentences))






def keep(path, name):
    """Passes a made file through qpdf into the set, when qpdf checks it."""
    if not os.path.exists(path):
        return
    target = os.path.join(out, name)
    if run("qpdf", "--object-streams=disable", path, target) or os.path.exists(target):
        if not run("qpdf", "--check", target):
            os.remove(target)




def ps_text_pages(font, size, pages, extra=""):
    lines = ["%!PS"]
    for _ in range(pages):
        lines.append(f"/{font} findfont {size} scalefont setfont")
        y = 740
        while y > 60:
            text = sentence(rng.randint(6, 10))
            op = rng.choice(["show", "ashow", "widthshow"])
            if op == "show":
                lines.append(f"60 {y} moveto {ps_string(text)} show")
            elif op == "ashow":
                lines.append(f"60 {y} moveto 0.5 0 {ps_string(text)} ashow")
            else:
                lines.append(f"60 {y} moveto 2 0 32 {ps_string(text)} widthshow")
            y -= size + 4
        lines.append(extra)
        lines.append("showpage")
    return "\n".join(lines) + "\n"


def gs_pdf(ps, name, *options):
    src = os.path.join(work, name + ".ps")
    open(src, "w", encoding="latin-1").write(ps)
    pdf = os.path.join(work, name + ".pdf")
    if run("gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
           "-sFONTPATH=/usr/share/fonts/truetype/dejavu:/usr/share/fonts/truetype/liberation2",
           *options, "-sOutputFile=" + pdf, src):
        keep(pdf, name + ".pdf")
        return pdf
    return None


TYPE3 = """
/Boxes 10 dict dup begin
  /FontType 3 def /FontMatrix [0.001 0 0 0.001 0 0] def /FontBBox [0 0 1000 1000] def
  /Encoding StandardEncoding def
  /CharProcs 2 dict dup begin /.notdef {} def end def
  /BuildGlyph { pop 600 0 50 0 550 700 setcachedevice 50 0 moveto 550 0 lineto 550 700 lineto 50 700 lineto
                closepath fill } def
  /BuildChar { 1 index /Encoding get exch get 1 index /BuildGlyph get exec } def
end definefont pop
"""


# A Type 3 font at a hundredth of text space whose glyphs have names of its
# own (g00 ...), shown with word spacing, letter spacing and separate
# placements, and a second whose glyphs draw text in the first.
TYPE3_NAMED = """
/Small 10 dict dup begin
  /FontType 3 def /FontMatrix [0.01 0 0 0.01 0 0] def /FontBBox [0 0 100 100] def
  /Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for
  Encoding 32 /space put
  %s
  /BuildChar { 60 0 5 0 55 70 setcachedevice pop pop 5 0 moveto 55 0 lineto 55 70 lineto 5 70 lineto closepath
               fill } def
end definefont pop
/Outer 10 dict dup begin
  /FontType 3 def /FontMatrix [0.001 0 0 0.001 0 0] def /FontBBox [0 0 1000 1000] def
  /Encoding StandardEncoding def
  /BuildChar { 600 0 0 0 600 700 setcachedevice pop pop /Small findfont 600 scalefont setfont 0 0 moveto (x) show }
             def
end definefont pop
""" % " ".join(["Encoding %d /g%02d put" % (65 + i, i) for i in range(26)] +
               ["Encoding %d /g%02d put" % (97 + i, 26 + i) for i in range(26)])


def make_ghostscript():
    made = []
    for font in ("Times-Roman", "Helvetica", "Courier", "Times-Bold", "Helvetica-Oblique", "DejaVuSans",
                 "DejaVuSerif", "LiberationSans", "LiberationSerif-Italic", "LiberationMono"):
        made.append(gs_pdf(ps_text_pages(font, rng.choice([9, 10, 11, 12]), 3), "gs-" + font.lower()))
    # Landscape text: the page is turned by the writer.
    ps = "%!PS\n<< /PageSize [612 792] >> setpagedevice\n"
    for _ in range(2):
        ps += "/Helvetica findfont 12 scalefont setfont 90 rotate\n"
        for k in range(20):
            ps += f"60 {-80 - 20 * k} moveto {ps_string(sentence())} show\n"
        ps += "showpage\n"
    made.append(gs_pdf(ps, "gs-landscape", "-dAutoRotatePages=/PageByPage"))
    # Type 3 fonts whose encoding names standard glyphs.
    ps = "%!PS\n" + TYPE3
    for k in range(25):
        ps += f"/Boxes findfont 10 scalefont setfont 50 {750 - 25 * k} moveto {ps_string(sentence(8))} show\n"
    made.append(gs_pdf(ps + "showpage\n", "gs-type3"))
    ps = "%!PS\n" + TYPE3_NAMED
    for k in range(6):
        y = 750 - 100 * k
        ps += (f"/Small findfont 12 scalefont setfont 50 {y} moveto {ps_string(sentence(6))} show "
               f"50 {y - 20} moveto 0 0 32 {ps_string(sentence(6))} widthshow "
               f"50 {y - 40} moveto 2 0 {ps_string(sentence(5))} ashow "
               f"50 {y - 60} moveto ({rng.choice(WORDS)}) show 200 {y - 60} moveto ({rng.choice(WORDS)}) show "
               f"/Outer findfont 12 scalefont setfont 50 {y - 80} moveto {ps_string(sentence(5))} show\n")
    type3 = gs_pdf(ps + "showpage\n", "gs-type3-named")
    made.append(type3)
    if type3:
        # cairo writes Type 3 fonts with FontMatrix [1 0 0 -1 0 0] and
        # widths that are fractions.
        cairo = os.path.join(work, "cairo-gs-type3-named.pdf")
        if run("pdftocairo", "-pdf", type3, cairo):
            keep(cairo, "cairo-gs-type3-named.pdf")
    # Symbol and dingbats among text.
    ps = "%!PS\n"
    for k in range(20):
        ps += (f"/Times-Roman findfont 12 scalefont setfont 50 {750 - 30 * k} moveto {ps_string(sentence(6))} show "
               f"/Symbol findfont 12 scalefont setfont ( abgdp ) show "
               f"/ZapfDingbats findfont 12 scalefont setfont ( 3456 ) show\n")
    made.append(gs_pdf(ps + "showpage\n", "gs-symbol"))
    # Text as a clip, then what the clip lets through.
    ps = "%!PS\n/Helvetica-Bold findfont 48 scalefont setfont\n"
    for k in range(6):
        ps += (f"gsave 50 {700 - 110 * k} moveto ({rng.choice(WORDS).upper()} {rng.choice(WORDS).upper()}) "
               f"true charpath clip 0 0 1 setrgbcolor 0 0 612 792 rectfill grestore\n"
               f"/Times-Roman findfont 10 scalefont setfont 50 {680 - 110 * k} moveto {ps_string(sentence())} show "
               f"/Helvetica-Bold findfont 48 scalefont setfont\n")
    made.append(gs_pdf(ps + "showpage\n", "gs-textclip"))
    # Forms drawn several times.
    ps = ("%!PS\n/F << /FormType 1 /BBox [0 0 200 50] /Matrix [1 0 0 1 0 0] /PaintProc { pop "
          "/Helvetica findfont 12 scalefont setfont 0 20 moveto (Form text drawn again) show "
          "0 0 200 5 rectfill } >> def\n")
    for k in range(8):
        ps += f"gsave 60 {700 - 80 * k} translate F execform grestore\n"
        ps += f"/Times-Roman findfont 10 scalefont setfont 300 {720 - 80 * k} moveto {ps_string(sentence(5))} show\n"
    made.append(gs_pdf(ps + "showpage\n", "gs-forms"))
    # Pages of images only: strips of a raster (PCLm) and one picture a page.
    text = os.path.join(work, "gs-helvetica.pdf")
    if os.path.exists(text):
        pclm = os.path.join(work, "gs-pclm.pdf")
        if run("gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pclm", "-r100", "-dLastPage=2",
               "-sOutputFile=" + pclm, text):
            keep(pclm, "gs-pclm.pdf")
        img = os.path.join(work, "gs-image.pdf")
        if run("gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfimage24", "-r72", "-dLastPage=2",
               "-sOutputFile=" + img, text):
            keep(img, "gs-image.pdf")
    return [m for m in made if m]


def make_cairo(sources):
    for src in sources:
        name = "cairo-" + os.path.basename(src)
        pdf = os.path.join(work, name)
        if run("pdftocairo", "-pdf", src, pdf):
            keep(pdf, name)


def make_libreoffice():
    if not have("soffice"):
        return []
    made = []
    docs = []
    for family, name in (("Liberation Serif", "serif"), ("Liberation Sans", "sans"), ("DejaVu Sans Mono", "mono"),
                         ("DejaVu Serif", "dejavu")):
        body = "".join(f"<h2>{sentence(4)}</h2><p>{paragraph(6)}</p>" for _ in range(8))
        body += "<table border='1'>" + "".join(
            "<tr>" + "".join(f"<td>{rng.choice(WORDS)} {rng.randint(1, 999)}</td>" for _ in range(4)) + "</tr>"
            for _ in range(8)) + "</table>"
        body += "<ul>" + "".join(f"<li>{sentence(6)}</li>" for _ in range(6)) + "</ul>"
        docs.append((f"lo-{name}", f"<html><body style=\"font-family: '{family}'\">{body}</body></html>"))
    for family, name in (("IPAGothic", "gothic"), ("IPAMincho", "mincho")):
        body = "".join(f"<p>{JAPANESE * 2} {sentence(5)}</p>" for _ in range(12))
        docs.append((f"lo-japanese-{name}", f"<html><body style=\"font-family: '{family}'\">{body}</body></html>"))
    landscape = ("<html><head><style>@page { size: landscape; }</style></head><body>" +
                 "".join(f"<p>{paragraph(4)}</p>" for _ in range(10)) + "</body></html>")
    docs.append(("lo-landscape", landscape))
    for name, html in docs:
        src = os.path.join(work, name + ".html")
        open(src, "w", encoding="utf-8").write(html)
        if run("soffice", "--headless", "--convert-to", "pdf:writer_pdf_Export", "--outdir", work, src,
               env=dict(os.environ, HOME=work)):
            keep(os.path.join(work, name + ".pdf"), name + ".pdf")
            made.append(os.path.join(work, name + ".pdf"))
    return made


def make_groff():
    if not have("groff"):
        return
    for name, font in (("groff-times", "T"), ("groff-helvetica", "H")):
        src = os.path.join(work, name + ".ms")
        text = f".fam {font}\n" + "".join(f".SH\n{sentence(4)}\n.PP\n{paragraph(7)}\n" for _ in range(14))
        open(src, "w").write(text)
        pdf = os.path.join(work, name + ".pdf")
        with open(pdf, "wb") as f:
            subprocess.run(["groff", "-ms", "-Tpdf", src], stdout=f, stderr=subprocess.DEVNULL)
        keep(pdf, name + ".pdf")


def make_mutool():
    if not have("mutool"):
        return
    pages = []
    for k in range(3):
        page = os.path.join(work, f"mu-page{k}.txt")
        lines = ["%%MediaBox 0 0 595 842", "%%Font Helv Helvetica", "%%Font TiRo Times-Roman",
                 "%%Font Dejavu /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"]
        y = 800
        for j in range(30):
            font = ["Helv", "TiRo", "Dejavu"][j % 3]
            text = sentence(7).replace("(", "").replace(")", "")
            lines.append(f"BT /{font} 11 Tf 50 {y} Td ({text}) Tj ET")
            y -= 24
        open(page, "w").write("\n".join(lines) + "\n")
        pages.append(page)
    pdf = os.path.join(work, "mu-fonts.pdf")
    if run("mutool", "create", "-o", pdf, *pages):
        keep(pdf, "mu-fonts.pdf")


def make_mutool_cjk():
    """Fonts that are not embedded under the predefined UTF-16 CMaps of the
    four CJK collections."""
    if not have("mutool"):
        return
    lines = ["%%MediaBox 0 0 595 842", "%%CJKFont Ja ja H serif", "%%CJKFont Ko ko H sans",
             "%%CJKFont Zh zh-Hans H serif", "%%CJKFont Tw zh-Hant H serif"]
    texts = {"Ja": JAPANESE, "Zh": "中文文本的质量很高。我们读取每一个字。", "Tw": "繁體中文的文件品質很高。",
             "Ko": "한국어 문서는 이렇게 보입니다."}
    y = 800
    for k in range(24):
        font = ["Ja", "Ko", "Zh", "Tw"][k % 4]
        text = texts[font][(k * 7) % 20:][:18]
        lines.append(f"BT /{font} 14 Tf 50 {y} Td <{text.encode('utf-16-be').hex()}> Tj ET")
        y -= 30
    page = os.path.join(work, "mu-cjk.txt")
    open(page, "w").write("\n".join(lines) + "\n")
    pdf = os.path.join(work, "mu-cjk.pdf")
    if run("mutool", "create", "-o", pdf, page):
        keep(pdf, "mu-cjk.pdf")


def make_qpdf(sources):
    sources = [s for s in sources if os.path.exists(s)]
    if len(sources) < 3:
        return
    for k, (src, how) in enumerate(zip(sources, ["+90", "-90", "+180", "+90:1", "+270:2"])):
        target = os.path.join(work, f"qpdf-rotate{k}.pdf")
        if run("qpdf", "--rotate=" + how, src, target):
            keep(target, f"qpdf-rotate{k}.pdf")
    merged = os.path.join(work, "qpdf-merged.pdf")
    if run("qpdf", "--empty", "--pages", sources[0], "1", sources[1], "1-2", sources[2], "--", merged):
        keep(merged, "qpdf-merged.pdf")
    qdf = os.path.join(work, "qpdf-qdf.pdf")
    if run("qpdf", "--qdf", "--object-streams=disable", sources[1], qdf):
        keep(qdf, "qpdf-qdf.pdf")
    united = os.path.join(work, "poppler-united.pdf")
    if run("pdfunite", sources[0], sources[2], united):
        keep(united, "poppler-united.pdf")




def hand(name, objects):
    path = os.path.join(work, name)
    write_pdf(path, objects)
    keep(path, name)


def text_lines(font, count=12, size=12, x=50, y=700):
    lines = []
    for k in range(count):
        lines.append(f"BT /{font} {size} Tf {x} {y - 18 * k} Td ({sentence(6)}) Tj ET")
    return "\n".join(lines).encode()


def make_by_hand():
    helv = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    # A form whose font is only in the resources of the page that draws it.
    hand("hand-form-font.pdf", [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> /XObject << /Fm 6 0 R >> >> >>",
        (b"", text_lines("F1", 6) + b"\nq 1 0 0 1 0 -300 cm /Fm Do Q"),
        helv,
        (b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /ProcSet [/PDF /Text] >>",
         text_lines("F1", 6)),
    ])
    # A form without resources of its own.
    hand("hand-form-nores.pdf", [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> /XObject << /Fm 6 0 R >> >> >>",
        (b"", b"q 0.9 0.2 0.2 rg 1 0 0 1 0 -200 cm /Fm Do Q\n" + text_lines("F1", 4)),
        helv,
        (b"/Type /XObject /Subtype /Form /BBox [0 0 612 792]", text_lines("F1", 8, 14, 60, 600)),
    ])
    ttf = open("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb").read()
    program = (b"/Length1 %d /Filter /FlateDecode" % len(ttf), zlib.compress(ttf))
    # A composite TrueType font under Identity-H without ToUnicode: codes are
    # glyph ids (DejaVu Sans: the letters a-z are 68 to 93, A-Z 36 to 61).
    def gids(text):
        out = bytearray()
        for c in text:
            if "a" <= c <= "z":
                g = 68 + ord(c) - ord("a")
            elif "A" <= c <= "Z":
                g = 36 + ord(c) - ord("A")
            elif c == " ":
                g = 3
            elif c == ".":
                g = 17
            else:
                g = 3
            out += bytes([g >> 8, g & 0xFF])
        return out.hex().encode()
    content = b"\n".join(b"BT /F1 12 Tf 50 %d Td <%s> Tj ET" % (700 - 18 * k, gids(sentence(6)))
                         for k in range(15))
    cid = (b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
           b"/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /CIDToGIDMap /Identity /DW 600 >>")
    desc = (b"<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
            b"/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 8 0 R >>")
    hand("hand-identity-truetype.pdf", [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        (b"", content),
        b"<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
        cid, desc, program,
    ])
    # A predefined CJK CMap over a font that is not embedded.
    sjis = "".join(JAPANESE[:40]).encode("shift_jis", errors="ignore")
    lines = []
    for k in range(6):
        chunk = sjis[k * 20:(k + 1) * 20]
        lines.append(b"BT /F1 14 Tf 50 %d Td <%s> Tj ET" % (700 - 24 * k, chunk.hex().encode()))
    lines.append(b"BT /F1 14 Tf 50 500 Td (ASCII text 123) Tj ET")
    hand("hand-90ms-rksj.pdf", [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        (b"", b"\n".join(lines)),
        b"<< /Type /Font /Subtype /Type0 /BaseFont /MS-Gothic /Encoding /90ms-RKSJ-H /DescendantFonts [6 0 R] >>",
        b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MS-Gothic /CIDSystemInfo << /Registry (Adobe) "
        b"/Ordering (Japan1) /Supplement 2 >> /FontDescriptor 7 0 R /DW 1000 /W [231 [500]] >>",
        b"<< /Type /FontDescriptor /FontName /MS-Gothic /Flags 4 /FontBBox [0 -141 1000 859] /ItalicAngle 0 "
        b"/Ascent 859 /Descent -141 /CapHeight 859 /StemV 80 >>",
    ])
    # Pages without a media box, and turned by odd Rotate values.
    kids = []
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", None]
    for rotate in (b"", b"/Rotate -270", b"/Rotate 450", b"/Rotate -90", b"/Rotate 45"):
        n = len(objs) + 1
        kids.append(b"%d 0 R" % n)
        box = b"" if rotate == b"" else b"/MediaBox [0 0 400 300]"
        objs.append(b"<< /Type /Page /Parent 2 0 R %s %s /Contents %d 0 R /Resources << /Font << /F1 %d 0 R >> >> >>"
                    % (box, rotate, n + 1, n + 2))
        objs.append((b"", text_lines("F1", 5, 12, 30, 250)))
        objs.append(helv)
    objs[1] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % len(kids)
    hand("hand-boxes-rotate.pdf", objs)
    # Text as a clip that outlives its text object.
    hand("hand-textclip.pdf", [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        (b"", b"q BT 7 Tr /F1 72 Tf 50 600 Td (CLIPPED) Tj ET 0 0 1 rg 0 0 612 792 re f Q\n" + text_lines("F1", 5, 12, 50, 400)),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>",
    ])
    # An inline image in an indexed colour space named in the resources.
    hand("hand-inline-indexed.pdf", [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
        b"/Resources << /ColorSpace << /Cs1 [/Indexed /DeviceRGB 3 <FF000000FF000000FFFFFF00>] >> /Font << /F1 5 0 R >> >> >>",
        (b"", b"q 200 0 0 200 50 50 cm BI /W 4 /H 4 /BPC 8 /CS /Cs1 ID \x00\x01\x02\x03\x01\x02\x03\x00\x02\x03\x00\x01\x03\x00\x01\x02 EI Q\n"
         + text_lines("F1", 2, 12, 20, 280)),
        helv,
    ])
    # Ligatures and variants named as components ("f_f", "f_f_i", "a.sc").
    lig = (b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Differences "
           b"[1 /f_f /f_i /f_f_i /T_h /a.sc /uni00660066 /f_f.liga /s_t /f_l] >> >>")
    words = [("stu", b"\\001"), ("o", b"\\003ce"), ("", b"\\004e"), ("e", b"\\002ciency"), ("", b"\\011ow"),
             ("co", b"\\001ee"), ("fir", b"\\010"), ("", b"\\005")]
    lines = []
    for k in range(20):
        line = b" ".join(w[0].encode() + w[1] for w in rng.sample(words, 5))
        lines.append(b"BT /F1 12 Tf 50 %d Td (%s) Tj ET" % (740 - 20 * k, line))
    hand("hand-ligature-names.pdf", [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        (b"", b"\n".join(lines)),
        lig,
    ])
    # Text a reader does not see: beyond the page's edges and in optional
    # content that is off (marked content and a form of its own).
    hand("hand-unseen-text.pdf", [
        b"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [7 0 R 8 0 R] /D << /OFF [7 0 R] >> >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
        b"/XObject << /Fm 6 0 R >> /Properties << /Off 7 0 R /On 8 0 R >> >> >>",
        (b"", text_lines("F1", 8) + b"\n" + text_lines("F1", 30, 12, 700, 780) + b"\n" +
         text_lines("F1", 30, 12, -600, 780) + b"\n/OC /Off BDC\n" + text_lines("F1", 20, 12, 50, 500) +
         b"\nEMC /OC /On BDC\n" + text_lines("F1", 4, 12, 50, 120) + b"\nEMC q 1 0 0 1 0 -300 cm /Fm Do Q"),
        helv,
        (b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /OC 7 0 R /Resources << /Font << /F1 5 0 R >> >>",
         text_lines("F1", 10, 12, 300, 700)),
        b"<< /Type /OCG /Name (Off) >>",
        b"<< /Type /OCG /Name (On) >>",
    ])
    # A ToUnicode map with an invalid code range.
    tounicode = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Bad def\n"
                 b"1 begincodespacerange <00> <FF> endcodespacerange\n"
                 b"2 beginbfrange <0020> <001F> <0020> <41> <5A> <0041> endbfrange\n"
                 b"1 beginbfrange <61> <7A> <0061> endbfrange\n1 beginbfchar <20> <0020> endbfchar\n"
                 b"endcmap CMapName currentdict /CMap defineresource pop end end")
    hand("hand-bad-tounicode.pdf", [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        (b"", text_lines("F1", 10)),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>",
        (b"", tounicode),
    ])


def make_damaged():
    """Pages with parts no reader can use among what they draw: resources that
    are missing, operators nobody knows, text before any font, a PostScript
    XObject, a Q too many at the end."""
    helv = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    broken = [b"/CS9 cs 0.5 sc", b"/Im9 Do", b"1 2 zz /N yy", b"BT 50 650 Td (no font) Tj ET", b"/GS9 gs",
              b"BT /F9 12 Tf 50 630 Td (lost) Tj ET", b"/Sh9 sh", b"/Span /MC9 BDC", b"EMC", b"/a J"]
    pages = []
    for k in range(4):
        parts = [text_lines("F1", 4, 12, 50, 700)]
        parts.append(b"\n".join(rng.sample(broken, 4)))
        parts.append(b"0 0 1 rg 50 300 200 100 re f /Ps Do")
        parts.append(text_lines("F1", 4, 12, 50, 250))
        if k == 3:
            parts.append(b"Q")
        pages.append(b"\n".join(parts))
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", None, helv, (b"/Type /XObject /Subtype /PS", b"% for no reader")]
    kids = []
    for content in pages:
        n = len(objs) + 1
        kids.append(b"%d 0 R" % n)
        objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                    b"/Resources << /Font << /F1 3 0 R >> /XObject << /Ps 4 0 R >> >> >>" % (n + 1))
        objs.append((b"", content))
    objs[1] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % len(kids)
    hand("hand-damaged.pdf", objs)
    # Simple fonts under encodings no reader knows.
    hand("hand-unknown-encoding.pdf", [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>",
        (b"", text_lines("F1", 6) + b"\n" + text_lines("F2", 6, 12, 50, 500)),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /Identity-H >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /BaseEncoding /PDFDoc "
        b"/Differences [39 /quoteright] >> >>",
    ])


def main():
    gs_files = make_ghostscript()
    lo_files = make_libreoffice()
    make_cairo(gs_files[:6] + lo_files)
    make_by_hand()
    make_damaged()
    make_groff()
    make_mutool()
    make_mutool_cjk()
    make_qpdf(gs_files + lo_files)
    for path in ("/usr/share/doc/libtasn1-doc/libtasn1.pdf", "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf"):
        if os.path.exists(path):
            keep(path, "system-" + os.path.basename(path))
    # Files that were made with text through Ghostscript again.
    for src in lo_files[:3]:
        name = "gs-again-" + os.path.basename(src)
        pdf = os.path.join(work, name)
        if run("gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-sOutputFile=" + pdf, src):
            keep(pdf, name)
    shutil.rmtree(work, ignore_errors=True)
    print(len([f for f in os.listdir(out) if f.endswith(".pdf")]), "files in", out)


main()
