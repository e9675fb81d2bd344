#!/usr/bin/env python3
"""Figures of a PDF page as a reader of its Word copy meets them: pages made
here (a diagram of boxes and arrows drawn by paths over soft-masked shadow
images; a bar chart of coloured bars with axes, names and grey shadows; a
picture at half opacity over coloured rectangles and a gradient; code
listings in a fixed-pitch font; flowing paragraphs around a picture), the
same pages rewritten by Ghostscript, and a diagram drawn by groff's pic, are
converted in both layouts; each .docx is read back by LibreOffice (to PDF)
and measured against its source:

  figure  each figure's region drawn at 50 dpi in grey by pdftoppm on both
          sides and averaged onto a 48 x 48 grid: the correlation of the two
          grids (1.0: the same picture);
  words   F1 of the words read back (pdftotext) against the source's.

  Pdf2WordFigures.py CONVERTER [--work DIR] [--time]

CONVERTER is bench_pdf2word (its --convert and --flow modes). With --time,
each conversion process is timed (the best of three, processor time of the
child), so two builds can be compared on the same files. The files stay in
DIR when it is given.
"""

import argparse
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

from CorpusSupport import write_pdf
from Pdf2WordOrder import f1, run, timed

PAGE_W, PAGE_H = 612, 792


class Pdf:
    """Objects by number, written by the corpus writer (numbers left out are
    null objects)."""

    def __init__(self):
        self.objects = {}

    def obj(self, number, body):
        self.objects[number] = body.encode("latin-1") if isinstance(body, str) else body

    def stream(self, number, entries, data, compress=True):
        if isinstance(data, str):
            data = data.encode("latin-1")
        if compress:
            data = zlib.compress(data)
            entries += " /Filter /FlateDecode"
        self.objects[number] = (entries.encode("latin-1"), data)

    def write(self, path):
        write_pdf(path, [self.objects.get(n, b"null") for n in range(1, max(self.objects) + 1)])


def text(font, size, x, y, s):
    s = s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
    return "BT /%s %g Tf %g %g Td (%s) Tj ET\n" % (font, size, x, y, s)


WORDS = ("the trace compiler records hot paths of the program and compiles them to efficient machine code "
         "while the interpreter runs the rest so that every loop that runs often is taken over by a tree of "
         "traces whose guards leave to the interpreter when a type changes and the side exits are recorded "
         "in turn so the tree grows to cover what the program does").split()


def paragraph(font, size, x, y, width, lines, seed, leading=None):
    """Lines of prose from (x, y) down, each filled to about width."""
    leading = leading or size * 1.2
    out = ""
    k = seed
    for i in range(lines):
        line, chars = [], 0
        limit = int(width / (size * 0.5)) - (12 if i == lines - 1 else 0)
        while chars < limit:
            w = WORDS[k % len(WORDS)]
            k += 7
            line.append(w)
            chars += len(w) + 1
        out += text(font, size, x, y - i * leading, " ".join(line))
    return out


def page(pdf, number, content, resources, figures):
    pdf.stream(number + 1, "", content)
    pdf.obj(number, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R /Resources << %s >> >>" %
            (PAGE_W, PAGE_H, number + 1, resources))
    return figures


FONTS = "/Font << /F1 10 0 R /F2 11 0 R /F3 12 0 R /F4 13 0 R >>"


def fonts(pdf):
    for n, name in ((10, "Times-Roman"), (11, "Helvetica"), (12, "Courier"), (13, "Helvetica-Bold")):
        pdf.obj(n, "<< /Type /Font /Subtype /Type1 /BaseFont /%s /Encoding /WinAnsiEncoding >>" % name)


def shadow_mask(size):
    """A soft shadow: opaque in the middle, fading out over its border."""
    data = bytearray()
    for y in range(size):
        for x in range(size):
            d = min(x, y, size - 1 - x, size - 1 - y) / (size * 0.25)
            data.append(int(255 * max(0.0, min(1.0, d)) * 0.8))
    return bytes(data)


def shadow_objects(pdf, image, mask, size=32):
    pdf.stream(mask, "/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray "
                     "/BitsPerComponent 8" % (size, size), shadow_mask(size))
    pdf.stream(image, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                      "/BitsPerComponent 8 /SMask %d 0 R" % mask, b"\x00")


def arrow(x0, y0, x1, y1):
    """A line with a filled head at (x1, y1)."""
    a = math.atan2(y1 - y0, x1 - x0)
    bx, by = x1 - 7 * math.cos(a), y1 - 7 * math.sin(a)
    px, py = -math.sin(a) * 3.5, math.cos(a) * 3.5
    return ("%g %g m %g %g l S\n%g %g m %g %g l %g %g l h f\n" %
            (x0, y0, bx, by, x1, y1, bx + px, by + py, bx - px, by - py))


def diagram_page(pdf, number):
    """Boxes and arrows over soft shadows, labels in the boxes, prose around."""
    shadow_objects(pdf, 20, 21)
    c = paragraph("F1", 10, 72, 740, 468, 6, 1)
    boxes = [(110, 560, "Interpret"), (250, 560, "Monitor"), (390, 560, "Record"),
             (110, 470, "Enter"), (250, 470, "Linked"), (390, 470, "Compile"), (250, 400, "Leave")]
    # Shadows first, a little down and to the right of each box.
    for x, y, _ in boxes:
        c += "q 100 0 0 40 %g %g cm /Sh Do Q\n" % (x + 4, y - 6)
    for x, y, _ in boxes:
        c += "0.85 0.9 1 rg 0.1 0.2 0.5 RG 1.2 w %g %g 90 32 re B\n" % (x, y)
    c += "0 0 0 RG 0 0 0 rg 1 w\n"
    c += arrow(200, 576, 250, 576) + arrow(340, 576, 390, 576) + arrow(435, 560, 435, 502)
    c += arrow(390, 486, 340, 486) + arrow(250, 486, 200, 486) + arrow(155, 502, 155, 560)
    c += arrow(295, 470, 295, 432)
    # A curved return from Leave to Interpret.
    c += "250 416 m 150 416 80 480 110 570 c S\n"
    for x, y, label in boxes:
        c += text("F2", 10, x + 45 - len(label) * 2.6, y + 12, label)
    # Two labels on one line, 12 points apart.
    c += text("F2", 8, 208, 520, "Linked") + text("F2", 8, 243, 520, "Linked")
    c += text("F1", 9, 180, 375, "Figure 1. States of the trace monitor.")
    c += paragraph("F1", 10, 72, 340, 468, 12, 9)
    return page(pdf, number, c, FONTS + " /XObject << /Sh 20 0 R >>", [(76, 396, 488, 610)])


def chart_page(pdf, number):
    """A bar chart: axes, ticks and their numbers, coloured bars over grey
    shadow bars, names under the bars, a legend."""
    shadow_objects(pdf, 22, 23)
    c = paragraph("F1", 10, 72, 740, 468, 5, 3)
    x0, y0, h = 120, 420, 200
    c += "0 0 0 RG 0.8 w %g %g m %g %g l S %g %g m %g %g l S\n" % (x0, y0, x0, y0 + h, x0, y0, x0 + 380, y0)
    for i in range(6):
        y = y0 + i * h / 5
        c += "%g %g m %g %g l S\n" % (x0 - 4, y, x0, y)
        c += text("F2", 8, x0 - 22, y - 3, "%d" % (i * 20))
    colours = ["0.85 0.2 0.2", "0.2 0.5 0.85", "0.3 0.7 0.3", "0.95 0.65 0.1"]
    names = ["crypto", "deltablue", "earley", "raytrace", "richards", "splay"]
    values = [[0.9, 0.5, 0.7, 0.3], [0.4, 0.8, 0.2, 0.6], [0.7, 0.3, 0.9, 0.5],
              [0.2, 0.6, 0.4, 0.95], [0.55, 0.35, 0.75, 0.45], [0.8, 0.65, 0.25, 0.5]]
    for g, name in enumerate(names):
        gx = x0 + 12 + g * 62
        for b, v in enumerate(values[g]):
            bx = gx + b * 11
            c += "q 11 0 0 %g %g %g cm /Sh Do Q\n" % (v * h, bx + 2.5, y0 - 2.5)
            c += "%s rg %g %g 10 %g re f\n" % (colours[b], bx, y0, v * h)
        c += "0 0 0 rg\n" + text("F2", 8, gx, y0 - 14, name)
    for b, label in enumerate(["ours", "interp", "other", "base"]):
        c += "%s rg %g %g 8 8 re f\n" % (colours[b], 440, 610 - b * 12)
        c += "0 0 0 rg\n" + text("F2", 8, 452, 610 - b * 12, label)
    c += text("F1", 9, 200, 385, "Figure 2. Speedup over the interpreter.")
    c += paragraph("F1", 10, 72, 350, 468, 12, 11)
    return page(pdf, number, c, FONTS + " /XObject << /Sh 22 0 R >>", [(94, 402, 500, 630)])


def alpha_page(pdf, number):
    """A picture at half opacity over coloured rectangles and a gradient."""
    img = bytearray()
    for y in range(64):
        for x in range(64):
            img += bytes((int(255 * x / 63), int(255 * y / 63), 160))
    pdf.stream(24, "/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB "
                   "/BitsPerComponent 8", bytes(img))
    pdf.obj(25, "<< /Type /ExtGState /ca 0.5 /CA 0.5 >>")
    pdf.obj(26, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [150 420 460 420] /Extend [false false] "
                "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0.4 0.8] /N 1 >> >>")
    c = paragraph("F1", 10, 72, 740, 468, 5, 5)
    c += "q 150 400 310 40 re W n /Gr sh Q\n"
    c += "1 0 0 rg 150 460 120 150 re f 0 0.6 0 rg 290 470 80 140 re f 0 0 1 rg 390 460 70 150 re f\n"
    c += "q /Half gs 200 0 0 200 200 420 cm /Pic Do Q\n"
    c += "0 0 0 rg\n" + text("F1", 9, 220, 380, "Figure 3. A picture at half opacity.")
    c += paragraph("F1", 10, 72, 350, 468, 10, 13)
    return page(pdf, number, c, FONTS + " /XObject << /Pic 24 0 R >> /ExtGState << /Half 25 0 R >> "
                                        "/Shading << /Gr 26 0 R >>", [(150, 400, 460, 620)])


LISTING = ["root:", "  st sp[0], v0", "  v1 := ld state[764]", "  v2 := i2f(v1)", "  st sp[8], v2",
           "  v3 := ld sp[8]", "  ov := add v3, 1", "  xf ov", "loop:", "  jmp root"]


def listing_page(pdf, number):
    """Prose, a listing in Courier, prose; a second listing beside a figure
    of two boxes."""
    c = paragraph("F1", 10, 72, 740, 468, 6, 2)
    for i, line in enumerate(LISTING):
        c += text("F3", 9, 90, 650 - i * 11, line)
    c += paragraph("F1", 10, 72, 520, 468, 6, 8)
    for i, line in enumerate(LISTING[:5]):
        c += text("F3", 9, 90, 420 - i * 11, line)
    c += "0.2 0.2 0.2 RG 1 w 330 390 80 30 re S 440 390 80 30 re S\n" + arrow(410, 405, 440, 405)
    c += text("F2", 9, 345, 402, "trace") + text("F2", 9, 460, 402, "tree")
    c += paragraph("F1", 10, 72, 340, 468, 10, 4)
    return page(pdf, number, c, FONTS, [(330, 390, 520, 420)])


def flowing_page(pdf, number):
    """Paragraphs, a picture, paragraphs: the picture must keep its own room."""
    img = bytearray()
    for y in range(48):
        for x in range(64):
            img += bytes((40 + 3 * x, 60 + 2 * y, 120 + (x ^ y) % 100))
    pdf.stream(27, "/Type /XObject /Subtype /Image /Width 64 /Height 48 /ColorSpace /DeviceRGB "
                   "/BitsPerComponent 8", bytes(img))
    c = paragraph("F1", 10, 72, 740, 468, 14, 6)
    c += "q 240 0 0 180 186 380 cm /Pic Do Q\n"
    c += paragraph("F1", 10, 72, 360, 468, 20, 10)
    return page(pdf, number, c, FONTS + " /XObject << /Pic 27 0 R >>", [(186, 380, 426, 560)])


def made_pages(work):
    """One file per page; with the figures' regions (points, y up)."""
    out = []
    for name, make in (("diagram", diagram_page), ("chart", chart_page), ("alpha", alpha_page),
                       ("listing", listing_page), ("flowing", flowing_page)):
        pdf = Pdf()
        fonts(pdf)
        pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        figures = make(pdf, 3)
        path = os.path.join(work, name + ".pdf")
        pdf.write(path)
        out.append((path, figures))
    return out


PIC = """.PS
boxwid = 1.1; boxht = 0.45
A: box "Interpret"; arrow right 0.5; B: box "Monitor"; arrow right 0.5; C: box "Record"
arrow down 0.5 from C.s; D: box "Compile"; arrow left 0.5 from D.w; E: box "Linked"
arrow left 0.5 from E.w; F: box "Enter"; arrow from F.n to A.s
spline -> from E.s down 0.4 then left 1.6 then up 1.2 to A.w
.PE
"""


def groff_page(work):
    """A diagram by pic, between paragraphs."""
    ms = ".nr PS 10\n.nr VS 12\n.PP\n" + " ".join(WORDS * 2) + "\n.PP\n" + PIC + ".PP\n" + " ".join(WORDS[5:] * 2) + "\n"
    src = os.path.join(work, "groff-diagram.ms")
    with open(src, "w") as f:
        f.write(ms)
    pdf = os.path.join(work, "groff-diagram.pdf")
    with open(pdf, "wb") as out:
        subprocess.run(["groff", "-p", "-ms", "-Tpdf", src], check=True, stdout=out, stderr=subprocess.DEVNULL)
    # The diagram's place: the region of paths, read from the page itself.
    return pdf, [drawn_region(pdf)]


def drawn_region(pdf):
    """The box around what the page draws apart from its text: the page drawn
    with and without its text (Ghostscript's -dFILTERTEXT) at 50 dpi."""
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "p.pgm")
        run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dFILTERTEXT", "-sDEVICE=pgmraw", "-r50",
             "-dFirstPage=1", "-dLastPage=1", "-sOutputFile=" + out, pdf])
        w, h, px = read_pgm(out)
    xs = [x for y in range(h) for x in range(w) if px[y * w + x] < 200]
    ys = [y for y in range(h) for x in range(w) if px[y * w + x] < 200]
    s = 72 / 50
    return (min(xs) * s, PAGE_H - (max(ys) + 1) * s, (max(xs) + 1) * s, PAGE_H - min(ys) * s)


def ghostscript_copy(path):
    out = path[:-4] + "-gs.pdf"
    run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-sOutputFile=" + out, path])
    return out


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    m = re.match(rb"P5\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s+(\d+)\s", data)
    w, h = int(m.group(1)), int(m.group(2))
    return w, h, data[m.end():m.end() + w * h]


def grey(pdf, work, stem):
    base = os.path.join(work, stem)
    run(["pdftoppm", "-r", "50", "-gray", "-f", "1", "-l", "1", "-singlefile", pdf, base])
    return read_pgm(base + ".pgm")


def grid(image, region, n=48):
    """The region (points, y up) of a 50 dpi page averaged onto n x n cells."""
    w, h, px = image
    s = 50 / 72
    left, bottom, right, top = region
    x0, x1 = left * s, right * s
    y0, y1 = (PAGE_H - top) * s, (PAGE_H - bottom) * s
    cells = []
    for gy in range(n):
        for gx in range(n):
            ya, yb = y0 + (y1 - y0) * gy / n, y0 + (y1 - y0) * (gy + 1) / n
            xa, xb = x0 + (x1 - x0) * gx / n, x0 + (x1 - x0) * (gx + 1) / n
            total = weight = 0.0
            for y in range(int(ya), min(h, int(math.ceil(yb)))):
                wy = min(yb, y + 1) - max(ya, y)
                for x in range(int(xa), min(w, int(math.ceil(xb)))):
                    wx = min(xb, x + 1) - max(xa, x)
                    total += px[y * w + x] * wx * wy
                    weight += wx * wy
            cells.append(total / weight if weight else 255.0)
    return cells


def correlation(a, b):
    n = len(a)
    ma, mb = sum(a) / n, sum(b) / n
    cov = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    va = sum((x - ma) ** 2 for x in a)
    vb = sum((y - mb) ** 2 for y in b)
    return cov / math.sqrt(va * vb) if va > 0 and vb > 0 else 0.0


def words(pdf):
    """Every page's words: flowing text may run on to a second page."""
    out = run(["pdftotext", "-q", pdf, "-"]).stdout.decode("utf-8", "replace")
    return [t.strip(".,;:()[]") for t in out.split() if t.strip(".,;:()[]")]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("converter")
    parser.add_argument("--work")
    parser.add_argument("--time", action="store_true")
    args = parser.parse_args()
    for tool in ("soffice", "pdftoppm", "pdftotext", "gs", "groff"):
        if not shutil.which(tool):
            print(tool + " is missing: no measure")
            return 1
    work = args.work or tempfile.mkdtemp(prefix="pdf2word-figures-")
    os.makedirs(work, exist_ok=True)
    try:
        sources = []
        for path, figures in made_pages(work):
            sources.append((path, figures))
            sources.append((ghostscript_copy(path), figures))
        sources.append(groff_page(work))
        docx_dir = os.path.join(work, "docx")
        os.makedirs(docx_dir, exist_ok=True)
        converted = []
        seconds = {}
        for pdf, figures in sources:
            name = os.path.splitext(os.path.basename(pdf))[0]
            for layout, mode in (("boxes", "--convert"), ("flow", "--flow")):
                out = os.path.join(docx_dir, "%s-%s.docx" % (name, layout))
                cmd = [args.converter, mode, pdf, out]
                if args.time:
                    seconds[(pdf, layout)] = timed(cmd, 3)
                else:
                    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
                converted.append((pdf, figures, layout, out))
        back_dir = os.path.join(work, "back")
        profile = "file://" + os.path.join(work, "profile")
        run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "pdf", "--outdir", back_dir]
            + [c[3] for c in converted])
        print("%-22s %-6s %-28s %6s%s" % ("file", "layout", "figures", "F1", "   cpu s" if args.time else ""))
        sums = {}
        for pdf, figures, layout, docx in converted:
            stem = os.path.splitext(os.path.basename(docx))[0]
            back = os.path.join(back_dir, stem + ".pdf")
            ours = grey(pdf, work, stem + "-src")
            theirs = grey(back, work, stem + "-back") if os.path.exists(back) else None
            scores = [correlation(grid(ours, r), grid(theirs, r)) if theirs else 0.0 for r in figures]
            score = f1(words(pdf), words(back)) if os.path.exists(back) else 0.0
            extra = "   %.3f" % seconds[(pdf, layout)] if args.time else ""
            print("%-22s %-6s %-28s %6.3f%s" % (os.path.basename(pdf), layout, " ".join("%.2f" % s for s in scores),
                                                score, extra))
            total = sums.setdefault(layout, [0, 0.0, [], 0.0])
            total[0] += 1
            total[1] += score
            total[2] += scores
            total[3] += seconds.get((pdf, layout), 0.0)
        for layout, (n, score, figs, cpu) in sorted(sums.items()):
            print("%-22s %-6s %-28s %6.3f%s" % ("mean", layout, "%.3f (min %.2f)" % (sum(figs) / len(figs), min(figs)),
                                                score / n, "   %.3f" % (cpu / n) if args.time else ""))
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
