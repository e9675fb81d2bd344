#!/usr/bin/env python3
"""What a page shows, as a reader of its Word copy meets it: pages made here
(a table without a grid, an infobox of labels and wrapped values, a table
with a grid written by LibreOffice, white headings on dark bands and a white
title on a dark page, a form in a spot colour with frames and a table grid,
pictures and shapes at an opacity set by an earlier graphics state, two
columns of listings with a narrow gutter) are converted in both layouts;
each .docx is read back by LibreOffice (to PDF) and measured against its
source:

  rows     the share of the table rows whose cells stand on one line of
           `pdftotext -layout` of the read-back copy, in their order;
  columns  the share of the lines of two columns read back whole (each on
           a line of `pdftotext -layout`) and never spliced to the line
           beside it in the other column;
  rules    the share of the source's drawn ink outside its words (frames,
           rules, a table's grid), drawn at 50 dpi, that the read-back copy
           draws within a pixel of it;
  visible  the share of the read-back copy's words whose box, drawn at
           100 dpi, is not one flat colour (a white word on white is not);
  colour   the share of the words made in a known colour whose run in
           word/document.xml has that colour, as the source page draws a
           swatch of it (within 24 of 255 per component);
  figure   how close the opacity page's figure picture (the largest picture
           of word/media, over white) is in colour to the source's region
           drawn at 50 dpi, both averaged on a 48 x 48 grid: 1 less the mean
           difference of a component, over 255 (a picture drawn opaque
           where the page draws it see-through is far off);
  F1       the words read back (pdftotext) against the source's.

  Pdf2WordPage.py CONVERTER [--work DIR] [--time]

CONVERTER is bench_pdf2word (its --convert and --flow modes). With --time,
each conversion process is timed (the best of three, processor time of the
child). The files stay in DIR when it is given.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

from Pdf2WordFigures import Pdf, fonts, grey, read_pgm, text, timed, words
from Pdf2WordOrder import f1, office, run

PAGE_W, PAGE_H = 612, 792

FONTS = "/Font << /F1 10 0 R /F2 11 0 R /F3 12 0 R /F4 13 0 R >>"


def one_page(work, name, content, resources, extra=None):
    pdf = Pdf()
    fonts(pdf)
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents 4 0 R /Resources << %s >> >>" %
            (PAGE_W, PAGE_H, FONTS + " " + resources))
    pdf.stream(4, "", content)
    for number, body in (extra or {}).items():
        if isinstance(body, tuple):
            pdf.stream(number, body[0], body[1])
        else:
            pdf.obj(number, body)
    path = os.path.join(work, name + ".pdf")
    pdf.write(path)
    return path


def width(s, size):
    """Helvetica-ish width: enough to right-align numbers."""
    return len(s) * size * 0.55


BENCH_ROWS = [("access-binary-trees", "3.4", "25", "5.1"), ("access-fannkuch", "10.1", "27", "8.0"),
              ("access-nbody", "8.5", "31", "6.2"), ("access-nsieve", "3.5", "14", "2.9"),
              ("bitops-3bit-bits-in-byte", "2.4", "56", "1.0"), ("bitops-bits-in-byte", "4.1", "38", "3.3"),
              ("controlflow-recursive", "12.0", "5", "11.7"), ("crypto-aes", "7.7", "19", "6.8")]


def table_plain(work):
    """A benchmark table without a grid: names left, numbers right-aligned in
    three narrow columns, prose above and below."""
    c = text("F1", 10, 72, 740, "Figure 13. Detailed performance of every benchmark, in milliseconds.")
    c += text("F4", 9, 72, 715, "Benchmark") + text("F4", 9, 260, 715, "Interp") + \
        text("F4", 9, 320, 715, "Speed") + text("F4", 9, 380, 715, "Trace")
    for i, row in enumerate(BENCH_ROWS):
        y = 700 - i * 12
        c += text("F2", 9, 72, y, row[0])
        for k, value in enumerate(row[1:]):
            c += text("F2", 9, 290 + 60 * k - width(value, 9), y, value)
    c += text("F1", 10, 72, 580, "The numbers stand beside their benchmark; no value moves to another row.")
    rows = [("Benchmark", "Interp", "Speed", "Trace")] + BENCH_ROWS
    return one_page(work, "table-plain", c, ""), rows


INFOBOX = [("Developer", ["Example Foundation"]), ("Written in", ["C++, Rust"]),
           ("Platform", ["IA-32, x86-64, ARM,", "AArch64, MIPS"]), ("Size", ["3.94 MB"]),
           ("Type", ["Web browser engine"])]


def infobox(work):
    """Labels in bold and their values beside them, a value on two lines."""
    c = text("F4", 11, 330, 740, "Gecko engine")
    y = 720
    rows = []
    for label, values in INFOBOX:
        c += text("F4", 9, 330, y, label)
        for k, v in enumerate(values):
            c += text("F2", 9, 420, y - 11 * k, v)
        rows.append((label, values[0]))
        y -= 11 * len(values) + 6
    c += text("F1", 10, 72, 740, "The engine's article begins here and")
    c += text("F1", 10, 72, 728, "runs down the page beside its box.")
    return one_page(work, "infobox", c, ""), rows


GRID_ROWS = [("strokeStyle", "any", "black"), ("fillStyle", "any", "black"), ("lineWidth", "float", "1.0"),
             ("lineCap", "string", "butt"), ("globalAlpha", "float", "1.0")]


def table_grid(work):
    """A table with a grid, written by LibreOffice."""
    cells = "".join("<table:table-row>%s</table:table-row>" % "".join(
        '<table:table-cell table:style-name="C" office:value-type="string"><text:p>%s</text:p></table:table-cell>'
        % v for v in row) for row in [("Attribute", "Type", "Default")] + GRID_ROWS)
    fodt = ('<?xml version="1.0" encoding="UTF-8"?><office:document '
            'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
            'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
            'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
            'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2" '
            'office:mimetype="application/vnd.oasis.opendocument.text"><office:automatic-styles>'
            '<style:style style:name="T" style:family="table"><style:table-properties style:width="12cm" '
            'table:align="left"/></style:style><style:style style:name="C" style:family="table-cell">'
            '<style:table-cell-properties fo:padding="0.1cm" fo:border="0.5pt solid #000000"/></style:style>'
            '</office:automatic-styles><office:body><office:text><text:p>Canvas attributes and their '
            'defaults.</text:p><table:table table:name="A" table:style-name="T"><table:table-column '
            'table:number-columns-repeated="3"/>' + cells + '</table:table><text:p>The grid is drawn around '
            'every cell.</text:p></office:text></office:body></office:document>')
    src = os.path.join(work, "table-grid.fodt")
    with open(src, "w") as f:
        f.write(fodt)
    office(work, "pdf", [src], work)
    return os.path.join(work, "table-grid.pdf"), [("Attribute", "Type", "Default")] + GRID_ROWS


def dark_bands(work):
    """White headings on dark bands over prose, and a page-wide dark title
    band; swatches of the two grounds."""
    c = "0.1 0.15 0.3 rg 0 700 612 92 re f\n1 1 1 rg\n" + text("F4", 24, 72, 735, "Canvas Cheat Sheet")
    colours = []
    y = 660
    for i, heading in enumerate(["Paths", "Transformations", "Text"]):
        c += "0.25 0.25 0.25 rg 60 %g 240 18 re f\n1 1 1 rg\n" % (y - 5) + text("F4", 11, 68, y, heading)
        c += "0 0 0 rg\n"
        for k in range(3):
            c += text("F2", 9, 68, y - 20 - 11 * k, "context method number %d of section %d" % (k + 1, i + 1))
        colours += [(heading, (255, 255, 255))]
        y -= 80
    colours += [("Canvas", (255, 255, 255)), ("Cheat", (255, 255, 255)), ("Sheet", (255, 255, 255))]
    return one_page(work, "dark-bands", c, ""), colours


def spot_form(work):
    """A form whose text, frames and table grid are in a Separation colour
    (brown, through a CMYK alternate and an exponential tint transform), a
    swatch of it at the page's foot."""
    extra = {20: "[/Separation /Brown /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                 "/C1 [0 0.45 0.85 0.55] /N 1 >>]"}
    c = "/CS0 cs /CS0 CS 1 scn 1 SCN\n"
    c += text("F4", 14, 72, 740, "Application for a parking permit")
    c += "1.2 w 60 600 490 120 re S 60 440 490 140 re S\n"
    c += text("F2", 10, 72, 700, "Name of the applicant") + text("F2", 10, 72, 670, "Address") + \
        text("F2", 10, 72, 640, "Vehicle registration")
    c += "0.5 w 220 695 m 540 695 l S 220 665 m 540 665 l S 220 635 m 540 635 l S\n"
    for i in range(5):
        c += "0.6 w 60 %g m 550 %g l S\n" % (580 - 28 * i, 580 - 28 * i)
    c += "0.6 w 220 440 m 220 580 l S 380 440 m 380 580 l S\n"
    for i, row in enumerate([("Zone", "Months", "Fee"), ("Centre", "12", "240"), ("Harbour", "6", "90"),
                             ("Station", "3", "45")]):
        for k, v in enumerate(row):
            c += text("F2", 10, 72 + 160 * k, 562 - 28 * i, v)
    c += "60 60 40 20 re f\n"
    colours = [(w, "swatch") for w in ("Application", "parking", "applicant", "Address", "registration", "Zone",
                                       "Centre", "Harbour", "Station")]
    return one_page(work, "spot-form", c, "/ColorSpace << /CS0 20 0 R >>", extra), colours, (80, 70)


def opacity(work):
    """Fill opacity 0.5 set by one graphics state, a later one setting only
    the stroke's: a blue rectangle, a picture and a gradient drawn after it
    are see-through."""
    img = bytearray()
    for y in range(32):
        for x in range(32):
            img += bytes((200, 8 * x, 8 * y))
    extra = {20: "<< /Type /ExtGState /ca 0.5 >>", 21: "<< /Type /ExtGState /CA 0.5 >>",
             22: ("/Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                  bytes(img)),
             23: "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [100 300 500 300] /Extend [false false] "
                 "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>"}
    c = text("F1", 10, 72, 740, "Shapes drawn under an inherited opacity.")
    c += "0 0 0 rg 100 420 400 240 re f\n"
    c += "/A gs /B gs\n0 0 1 rg 120 560 160 80 re f\n"
    c += "q 160 0 0 100 320 540 cm /Im Do Q\n"
    c += "q 100 440 400 80 re W n /Sh sh Q\n"
    c += text("F1", 10, 72, 380, "The text goes on under the figure.")
    return one_page(work, "opacity", c, "/ExtGState << /A 20 0 R /B 21 0 R >> /XObject << /Im 22 0 R >> "
                                        "/Shading << /Sh 23 0 R >>", extra), [(100, 420, 500, 660)]


LEFT = ["void arc(float x, float y,", "  float radius, float start,", "  float end, boolean ccw)",
        "void fillText(string text,", "  float x, float y,", "  [Optional] float maxWidth)",
        "void strokeRect(float x,", "  float y, float w, float h)"]
RIGHT = ["gradient createLinear(", "  float x0, float y0,", "  float x1, float y1)",
         "void save()", "void restore()", "void scale(float x, float y)", "void rotate(float angle)",
         "void translate(float x, float y)"]


def two_columns(work):
    """Two columns of listings in Courier, a gutter of two points after the
    left one's longest line, every line on a shared baseline."""
    c = text("F4", 12, 40, 750, "Methods")
    right = 40 + max(len(a) for a in LEFT) * 5.4 + 2
    for i, (a, b) in enumerate(zip(LEFT, RIGHT)):
        c += text("F3", 9, 40, 730 - 11 * i, a) + text("F3", 9, right, 730 - 11 * i, b)
    return one_page(work, "two-columns", c, "")


def layout_lines(pdf):
    return run(["pdftotext", "-q", "-layout", pdf, "-"]).stdout.decode("utf-8", "replace").split("\n")


def rows_on_one_line(pdf, rows):
    lines = [" ".join(line.split()) for line in layout_lines(pdf)]
    found = 0
    for row in rows:
        pattern = re.compile(r"(^|\s)" + r"\s+".join(re.escape(c) for c in row) + r"($|\s)")
        if any(pattern.search(line) for line in lines):
            found += 1
    return found / len(rows)


def columns_apart(pdf, pairs):
    lines = layout_lines(pdf)
    tokens = lambda text: r"\s+".join(re.escape(t) for t in text.split())
    good = 0
    for left, right in pairs:
        whole = any(re.search(tokens(left), line) for line in lines)
        # Spliced: the other column's line follows with a space or none.
        spliced = any(re.search(tokens(left) + r"\s?" + tokens(right), line) for line in lines)
        good += 1 if whole and not spliced else 0
    return good / len(pairs)


def word_boxes(pdf):
    html = run(["pdftotext", "-q", "-bbox", pdf, "-"]).stdout.decode("utf-8", "replace")
    out = []
    page = 0
    for m in re.finditer(r'<page |<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">'
                         r'([^<]*)</word>', html):
        if m.group(0).startswith("<page"):
            page += 1
            continue
        out.append((page, float(m.group(1)), float(m.group(2)), float(m.group(3)), float(m.group(4)), m.group(5)))
    return out


def visible_words(pdf, work, stem):
    boxes = word_boxes(pdf)
    if not boxes:
        return 0.0
    pages = {}
    seen = 0
    for page, x0, y0, x1, y1, _ in boxes:
        if page not in pages:
            base = os.path.join(work, "%s-v%d" % (stem, page))
            run(["pdftoppm", "-r", "100", "-gray", "-f", str(page), "-l", str(page), "-singlefile", pdf, base])
            pages[page] = read_pgm(base + ".pgm")
        w, h, px = pages[page]
        s = 100 / 72
        values = [px[y * w + x] for y in range(max(0, int(y0 * s)), min(h, int(y1 * s) + 1))
                  for x in range(max(0, int(x0 * s)), min(w, int(x1 * s) + 1))]
        if values and max(values) - min(values) > 60:
            seen += 1
    return seen / len(boxes)


def run_colours(docx):
    """(text, RRGGBB) of every run of word/document.xml."""
    with zipfile.ZipFile(docx) as z:
        xml = z.read("word/document.xml").decode("utf-8")
    out = []
    for run_xml in re.findall(r"<w:r>(.*?)</w:r>", xml):
        colour = re.search(r'<w:color w:val="([0-9A-Fa-f]{6})"', run_xml)
        texts = "".join(re.findall(r"<w:t[^>]*>([^<]*)</w:t>", run_xml))
        if texts:
            out.append((texts, colour.group(1) if colour else "000000"))
    return out


def swatch(pdf, work, point):
    base = os.path.join(work, os.path.basename(pdf) + "-swatch")
    run(["pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", pdf, base])
    with open(base + ".ppm", "rb") as f:
        data = f.read()
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    w = int(m.group(1))
    x, y = point
    i = m.end() + ((PAGE_H - y) * w + x) * 3
    return tuple(data[i:i + 3])


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    w, h = int(m.group(1)), int(m.group(2))
    return w, h, data[m.end():m.end() + 3 * w * h]


def rgb_grid(image, box, n=48):
    """The pixel box (x0, y0, x1, y1) of an RGB image averaged onto n x n
    cells of three components."""
    w, h, px = image
    x0, y0, x1, y1 = box
    cells = []
    for gy in range(n):
        for gx in range(n):
            ya, yb = int(y0 + (y1 - y0) * gy / n), max(int(y0 + (y1 - y0) * (gy + 1) / n), int(y0 + (y1 - y0) * gy / n) + 1)
            xa, xb = int(x0 + (x1 - x0) * gx / n), max(int(x0 + (x1 - x0) * (gx + 1) / n), int(x0 + (x1 - x0) * gx / n) + 1)
            sums, count = [0, 0, 0], 0
            for y in range(ya, min(yb, h)):
                for x in range(xa, min(xb, w)):
                    i = 3 * (y * w + x)
                    for c in range(3):
                        sums[c] += px[i + c]
                    count += 1
            cells.append([v / count if count else 255 for v in sums])
    return cells


def colour_closeness(a, b):
    return 1 - sum(abs(p - q) for ca, cb in zip(a, b) for p, q in zip(ca, cb)) / (3 * len(a) * 255)


def figure_closeness(pdf, docx, work, stem, region):
    base = os.path.join(work, stem + "-src")
    run(["pdftoppm", "-r", "50", "-f", "1", "-l", "1", "-singlefile", pdf, base])
    page = read_ppm(base + ".ppm")
    s = 50 / 72
    left, bottom, right, top = region
    source = rgb_grid(page, (left * s, (PAGE_H - top) * s, right * s, (PAGE_H - bottom) * s))
    picture = figure_picture(docx, work, stem)
    if not picture:
        return 0.0
    return colour_closeness(source, rgb_grid(picture, (0, 0, picture[0], picture[1])))


def ink(pdf, work, stem, skip_words):
    """Pixels (50 dpi) darker than 200 of a page's first page, those under
    its words (pdftotext's boxes, grown by two pixels) left out."""
    w, h, px = grey(pdf, work, stem)
    s = 50 / 72
    blocked = set()
    if skip_words:
        for _, x0, y0, x1, y1, _ in word_boxes(pdf):
            for y in range(int(y0 * s) - 2, int(y1 * s) + 3):
                for x in range(int(x0 * s) - 2, int(x1 * s) + 3):
                    blocked.add((x, y))
    return {(x, y) for y in range(h) for x in range(w) if px[y * w + x] < 200 and (x, y) not in blocked}


def rules_kept(pdf, back, work, stem):
    source = ink(pdf, work, stem + "-rules-src", True)
    drawn = ink(back, work, stem + "-rules-back", False)
    if not source:
        return 1.0
    near = sum(1 for x, y in source if any((x + dx, y + dy) in drawn for dx in (-1, 0, 1) for dy in (-1, 0, 1)))
    return near / len(source)


def figure_picture(docx, work, stem):
    """The largest picture of the package over white, as a PPM image
    (ImageMagick's convert)."""
    with zipfile.ZipFile(docx) as z:
        media = [n for n in z.namelist() if n.startswith("word/media/")]
        if not media:
            return None
        name = max(media, key=lambda n: z.getinfo(n).file_size)
        path = os.path.join(work, stem + "-media" + os.path.splitext(name)[1])
        with open(path, "wb") as f:
            f.write(z.read(name))
    out = os.path.join(work, stem + "-media.ppm")
    run(["convert", path, "-background", "white", "-flatten", out])
    return read_ppm(out)


def colour_share(docx, expected):
    runs = run_colours(docx)
    good = 0
    for word, rgb in expected:
        hexes = [c for t, c in runs if word in t.split() or word in t]
        ok = any(all(abs(int(h[2 * i:2 * i + 2], 16) - rgb[i]) <= 24 for i in range(3)) for h in hexes)
        good += 1 if ok else 0
    return good / len(expected)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("converter")
    parser.add_argument("--work")
    parser.add_argument("--time", action="store_true")
    args = parser.parse_args()
    for tool in ("soffice", "pdftoppm", "pdftotext", "convert"):
        if not shutil.which(tool):
            print(tool + " is missing: no measure")
            return 1
    work = args.work or tempfile.mkdtemp(prefix="pdf2word-page-")
    os.makedirs(work, exist_ok=True)
    try:
        sources = {}  # pdf: measures (rows, colours, figures)
        pdf, rows = table_plain(work)
        sources[pdf] = {"rows": rows}
        pdf, rows = infobox(work)
        sources[pdf] = {"rows": rows}
        pdf, rows = table_grid(work)
        sources[pdf] = {"rows": rows, "rules": True}
        pdf, colours = dark_bands(work)
        sources[pdf] = {"colours": colours}
        pdf, colours, point = spot_form(work)
        brown = swatch(pdf, work, point)
        sources[pdf] = {"colours": [(w, brown) for w, _ in colours], "rules": True,
                        "rows": [("Zone", "Months", "Fee"), ("Centre", "12", "240"), ("Harbour", "6", "90"),
                                 ("Station", "3", "45")]}
        pdf, figures = opacity(work)
        sources[pdf] = {"figures": figures}
        pdf = two_columns(work)
        sources[pdf] = {"columns": list(zip(LEFT, RIGHT))}
        docx_dir = os.path.join(work, "docx")
        os.makedirs(docx_dir, exist_ok=True)
        converted = []
        seconds = {}
        for pdf in sources:
            name = os.path.splitext(os.path.basename(pdf))[0]
            for layout, mode in (("boxes", "--convert"), ("flow", "--flow")):
                out = os.path.join(docx_dir, "%s-%s.docx" % (name, layout))
                cmd = [args.converter, mode, pdf, out]
                if args.time:
                    seconds[(pdf, layout)] = timed(cmd, 3)
                else:
                    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
                converted.append((pdf, layout, out))
        back_dir = os.path.join(work, "back")
        office(work, "pdf", [c[2] for c in converted], back_dir)
        print("%-16s %-6s %6s %8s %6s %8s %7s %7s %6s%s" % ("file", "layout", "rows", "columns", "rules", "visible",
                                                             "colour", "figure", "F1",
                                                             "   cpu s" if args.time else ""))
        sums = {}
        for pdf, layout, docx in converted:
            m = sources[pdf]
            stem = os.path.splitext(os.path.basename(docx))[0]
            back = os.path.join(back_dir, stem + ".pdf")
            have = os.path.exists(back)
            cells = {}
            if "rows" in m:
                cells["rows"] = rows_on_one_line(back, [tuple(" ".join(c.split()) for c in r) for r in m["rows"]]) \
                    if have else 0.0
            if "columns" in m:
                cells["columns"] = columns_apart(back, m["columns"]) if have else 0.0
            if "rules" in m:
                cells["rules"] = rules_kept(pdf, back, work, stem) if have else 0.0
            cells["visible"] = visible_words(back, work, stem) if have else 0.0
            if "colours" in m:
                cells["colour"] = colour_share(docx, m["colours"])
            if "figures" in m:
                cells["figure"] = min(figure_closeness(pdf, docx, work, stem, r) for r in m["figures"])
            cells["F1"] = f1(words(pdf), words(back)) if have else 0.0
            extra = "   %.3f" % seconds[(pdf, layout)] if args.time else ""
            show = lambda k: ("%.3f" % cells[k]) if k in cells else "-"
            print("%-16s %-6s %6s %8s %6s %8s %7s %7s %6s%s" % (os.path.basename(pdf)[:-4], layout, show("rows"),
                                                                 show("columns"), show("rules"), show("visible"),
                                                                 show("colour"), show("figure"), show("F1"), extra))
            total = sums.setdefault(layout, {})
            for k, v in cells.items():
                total.setdefault(k, []).append(v)
            total.setdefault("cpu", []).append(seconds.get((pdf, layout), 0.0))
        for layout, total in sorted(sums.items()):
            mean = lambda k: ("%.3f" % (sum(total[k]) / len(total[k]))) if k in total else "-"
            print("%-16s %-6s %6s %8s %6s %8s %7s %7s %6s%s" % ("mean", layout, mean("rows"), mean("columns"),
                                                                 mean("rules"), mean("visible"), mean("colour"),
                                                                 mean("figure"), mean("F1"),
                                                                 "   " + mean("cpu") if args.time else ""))
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
