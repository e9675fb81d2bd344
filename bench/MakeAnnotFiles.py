#!/usr/bin/python3
# Makes a set of files whose pages carry annotations, as they come from
# several producers: Ghostscript's pdfmark annotations (no appearances of
# their own), annotations made and given appearances by mutool (also one of
# each subtype, from the test tree's script), a form whose field
# appearances qpdf generates, the test tree's form exported by LibreOffice
# Writer, and pages of our own with every kind the viewers draw, with
# appearances and without them, form fields of each type (green fields, a
# check box on and off, radio buttons) and the flags that keep an
# annotation off the screen.
# Only files that pass `qpdf --check` are kept.
#
# Usage: MakeAnnotFiles.py OUTDIR
import os
import re
import subprocess
import sys

from CorpusSupport import have, run, write_pdf

out = os.path.abspath(sys.argv[1])
work = os.path.join(out, "work")
os.makedirs(work, exist_ok=True)


def keep(path):
    if not os.path.exists(path) or not run("qpdf", "--check", path):
        if os.path.exists(path):
            os.remove(path)
        return False
    return True


def form(w, h, content, extra=b""):
    return (b"/Type /XObject /Subtype /Form /BBox [0 0 %d %d] " % (w, h) + extra, content)


TEXT = b"BT /F1 11 Tf 40 740 Td 14 TL (Annotated page: the shapes below are comments and fields.) ' ET"

# Our own pages: the kinds viewers draw from their entries, the same with
# appearances, and form fields.
SHAPES = [
    b"/Subtype /Square /Rect [40 560 200 680] /C [1 0 0] /IC [1 1 0.6] /BS << /W 3 >>",
    b"/Subtype /Circle /Rect [240 560 400 680] /C [0 0 1] /BS << /W 2 /S /D /D [5 3] >>",
    b"/Subtype /Line /Rect [420 540 580 700] /L [430 560 570 690] /C [0 0.5 0] /LE [/None /ClosedArrow] "
    b"/IC [0 0.5 0] /BS << /W 2 >>",
    b"/Subtype /Ink /Rect [40 380 300 520] /C [0.6 0 0.6] /BS << /W 3 >> "
    b"/InkList [[50 400 90 500 130 410 170 505 210 400 250 500 290 410]]",
    b"/Subtype /Polygon /Rect [320 380 560 520] /C [0 0 0] /IC [0.7 0.9 1] /Vertices [330 390 440 510 550 390]",
    b"/Subtype /Text /Rect [40 300 60 320] /C [1 0.8 0] /Contents (A note)",
    b"/Subtype /Highlight /Rect [100 290 400 310] /C [1 1 0] /QuadPoints [100 310 400 310 100 290 400 290]",
    b"/Subtype /Underline /Rect [100 250 400 270] /C [0 0 1] /QuadPoints [100 270 400 270 100 250 400 250]",
    b"/Subtype /StrikeOut /Rect [100 210 400 230] /C [1 0 0] /QuadPoints [100 230 400 230 100 210 400 210]",
    b"/Subtype /Squiggly /Rect [100 170 400 190] /C [0 0.6 0] /QuadPoints [100 190 400 190 100 170 400 170]",
    b"/Subtype /Square /Rect [440 150 560 300] /C [0 0 0] /F 2",
    b"/Subtype /Square /Rect [440 60 560 140] /C [0 0 0] /F 32",
]


def write_pages(path, pages):
    """pages: (content, [annotation entries], [further objects]). In an
    annotation's entries "@" names the page's first further object, ON and
    OFF its second and third."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR << /Font << /Helv 3 0 R >> >> >> >>",
               None, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
    kids = []
    for content, annots, extra in pages:
        base = len(objects) + 1
        numbers = [base + 2 + i for i in range(len(annots))]
        first_extra = base + 2 + len(annots)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                       b"/Resources << /Font << /F1 3 0 R >> >> /Annots [%s] >>"
                       % (base + 1, b" ".join(b"%d 0 R" % n for n in numbers)))
        objects.append((b"", content))
        for a in annots:
            # "/N k 0 R" with a bare index k names the page's k-th further object.
            a = re.sub(rb"/N (\d+) 0 R", lambda m: b"/N %d 0 R" % (first_extra + int(m.group(1))), a) \
                if b"/AP << /N " in a and b"@" not in a and b"ON" not in a else a
            a = a.replace(b"@", b"%d" % first_extra)
            a = a.replace(b"OFF", b"%d" % (first_extra + 2)).replace(b"ON", b"%d" % (first_extra + 1))
            objects.append(b"<< /Type /Annot " + a + b" >>")
        objects.extend(extra)
        kids.append(base)
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % k for k in kids), len(kids))
    write_pdf(path, objects)


def ours():
    # Page 2: the first shapes again with an appearance each, its box as
    # large as the shape's Rect; page 3: form fields with green appearances.
    boxes = []
    for shape in SHAPES[:6]:
        r = [float(v) for v in re.search(rb"/Rect \[([^\]]*)\]", shape).group(1).split()]
        w, h = int(r[2] - r[0]), int(r[3] - r[1])
        boxes.append(form(w, h, b"0.2 0.5 0.9 rg 0 0 %d %d re f 0 G 3 w 5 5 %d %d re S" % (w, h, w - 10, h - 10)))
    green = form(150, 22, b"0.75 0.95 0.75 rg 0 0 150 22 re f 0 0.4 0 RG 1 w 0.5 0.5 149 21 re S "
                          b"BT /Helv 11 Tf 0 g 4 6 Td (Filled in) Tj ET",
                 b"/Resources << /Font << /Helv 3 0 R >> >>")
    on = form(16, 16, b"0.75 0.95 0.75 rg 0 0 16 16 re f 0 g 1.5 w 3 8 m 7 3 l 13 13 l S")
    off = form(16, 16, b"0.75 0.95 0.75 rg 0 0 16 16 re f 0 G 1 w 0.5 0.5 15 15 re S")
    widgets = [
        b"/Subtype /Widget /FT /Tx /T (name) /V (Filled in) /F 4 /Rect [60 600 210 622] /AP << /N @ 0 R >>",
        b"/Subtype /Widget /FT /Ch /Ff 131072 /T (combo) /V (Filled in) /F 4 /Rect [60 560 210 582] "
        b"/AP << /N @ 0 R >>",
        b"/Subtype /Widget /FT /Ch /T (list) /V (Filled in) /F 4 /Rect [60 520 210 542] /AP << /N @ 0 R >>",
        b"/Subtype /Widget /FT /Btn /Ff 65536 /T (push) /F 4 /Rect [60 480 210 502] /AP << /N @ 0 R >>",
        b"/Subtype /Widget /FT /Btn /T (yes) /V /Yes /AS /Yes /F 4 /Rect [260 600 276 616] "
        b"/AP << /N << /Yes ON 0 R /Off OFF 0 R >> >>",
        b"/Subtype /Widget /FT /Btn /T (no) /V /Off /AS /Off /F 4 /Rect [300 600 316 616] "
        b"/AP << /N << /Yes ON 0 R /Off OFF 0 R >> >>",
        b"/Subtype /Widget /FT /Btn /Ff 49152 /T (r1) /AS /One /F 4 /Rect [260 560 276 576] "
        b"/AP << /N << /One ON 0 R /Off OFF 0 R >> >>",
        b"/Subtype /Widget /FT /Btn /Ff 49152 /T (r2) /AS /Off /F 4 /Rect [300 560 316 576] "
        b"/AP << /N << /Two ON 0 R /Off OFF 0 R >> >>",
    ]
    pages = [(TEXT, SHAPES, []),
             (TEXT, [s + b" /AP << /N %d 0 R >>" % i for i, s in enumerate(SHAPES[:6])], boxes),
             (TEXT, widgets, [green, on, off])]
    path = os.path.join(out, "our-annotations.pdf")
    write_pages(path, pages)
    keep(path)


def ghostscript():
    if not have("gs"):
        return
    ps = os.path.join(work, "pdfmark.ps")
    with open(ps, "w") as f:
        f.write("%!PS\n/Helvetica findfont 12 scalefont setfont\n")
        for page in range(3):
            f.write("72 720 moveto (Page %d with comments written as pdfmarks) show\n" % (page + 1))
            f.write("[ /Rect [72 600 92 620] /Subtype /Text /Contents (A note) /Color [1 0.8 0] /ANN pdfmark\n")
            f.write("[ /Rect [120 560 300 660] /Subtype /Square /Color [1 0 0] /Border [0 0 3] /ANN pdfmark\n")
            f.write("[ /Rect [320 560 500 660] /Subtype /Circle /Color [0 0 1] /ANN pdfmark\n")
            f.write("[ /Rect [72 500 300 520] /Subtype /Highlight /Color [1 1 0] "
                    "/QuadPoints [72 520 300 520 72 500 300 500] /ANN pdfmark\n")
            f.write("[ /Rect [72 460 500 540] /Subtype /Line /L [80 470 490 530] /Color [0 0.5 0] /ANN pdfmark\n")
            f.write("[ /Rect [72 400 300 430] /Border [0 0 1] /Color [0 0 1] /Action << /Subtype /URI "
                    "/URI (https://example.org) >> /Subtype /Link /ANN pdfmark\n")
            f.write("showpage\n")
    path = os.path.join(out, "ghostscript-pdfmark.pdf")
    if run("gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-o", path, ps):
        keep(path)


MUTOOL_SCRIPT = r"""
var doc = new PDFDocument();
for (var n = 0; n < 3; ++n) {
    var font = doc.addSimpleFont(new Font("Helvetica"));
    var content = "BT /F1 12 Tf 72 720 Td (Page " + (n + 1) + " with annotations mutool drew) Tj ET";
    var page = doc.addPage([0, 0, 612, 792], 0, {Font: {F1: font}}, content);
    doc.insertPage(-1, page);
    var p = doc.loadPage(n);
    var a = p.createAnnotation("Square");
    a.setRect([72, 560, 250, 680]); a.setColor([1, 0, 0]); a.setInteriorColor([1, 1, 0.6]); a.setBorder(3);
    a.update();
    a = p.createAnnotation("Circle");
    a.setRect([300, 560, 480, 680]); a.setColor([0, 0, 1]); a.update();
    a = p.createAnnotation("Line");
    a.setLine([80, 500], [500, 540]); a.setColor([0, 0.5, 0]); a.setLineEndingStyles("None", "ClosedArrow");
    a.update();
    a = p.createAnnotation("Ink");
    a.setInkList([[[80, 300], [150, 420], [220, 310], [290, 430], [360, 300]]]); a.setColor([0.5, 0, 0.5]);
    a.setBorder(3); a.update();
    a = p.createAnnotation("Highlight");
    a.setQuadPoints([[72, 250, 400, 250, 72, 230, 400, 230]]); a.setColor([1, 1, 0]); a.update();
    a = p.createAnnotation("Text");
    a.setRect([450, 300, 470, 320]); a.setContents("A note"); a.update();
}
doc.save(scriptArgs[0]);
"""


def mutool():
    if not have("mutool"):
        return
    js = os.path.join(work, "annots.js")
    with open(js, "w") as f:
        f.write(MUTOOL_SCRIPT)
    path = os.path.join(out, "mutool-annotations.pdf")
    if run("mutool", "run", js, path):
        keep(path)


def qpdf_form():
    if not have("qpdf"):
        return
    raw = os.path.join(work, "form-raw.pdf")
    fields = []
    for i in range(6):
        fields.append(b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (field%d) /V (Value %d) /DA (/Helv 11 Tf 0 g) "
                      b"/F 4 /Rect [72 %d 300 %d] /MK << /BG [0.8 1 0.8] /BC [0 0.5 0] >> /P 4 0 R >>"
                      % (i, i + 1, 700 - 40 * i, 722 - 40 * i))
    refs = b" ".join(b"%d 0 R" % (6 + i) for i in range(len(fields)))
    objects = [b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [%s] /NeedAppearances true "
               b"/DA (/Helv 11 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >> >>" % refs,
               b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
               b"/Resources << /Font << /F1 3 0 R >> >> /Annots [%s] >>" % refs,
               (b"", b"BT /F1 12 Tf 320 705 Td (Fields qpdf gave appearances) Tj ET")] + fields
    write_pdf(raw, objects)
    path = os.path.join(out, "qpdf-form.pdf")
    if run("qpdf", "--generate-appearances", raw, path):
        keep(path)


TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures")


def mutool_all_subtypes():
    if not have("mutool"):
        return
    path = os.path.join(out, "mutool-all-subtypes.pdf")
    if run("mutool", "run", os.path.join(TESTS, "annots", "all-subtypes.js"), path):
        keep(path)


def writer_form():
    if not have("soffice"):
        return
    home = os.path.join(work, "lo-home")
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, HOME=home)
    if run("soffice", "--headless", "-env:UserInstallation=file://" + os.path.join(work, "lo-profile"),
           "--convert-to", "pdf", "--outdir", out, os.path.join(TESTS, "forms", "writer-form.fodt"), env=env):
        keep(os.path.join(out, "writer-form.pdf"))


ours()
ghostscript()
mutool()
qpdf_form()
mutool_all_subtypes()
writer_form()
print("\n".join(sorted(f for f in os.listdir(out) if f.endswith(".pdf"))))
