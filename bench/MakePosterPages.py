#!/usr/bin/python3
# Makes large pages as a drawing program writes them: LibreOffice Draw
# documents (flat XML, converted headless to PDF) of pictures with and
# without transparency, shapes under transparency gradients and blurred
# shadows (each a soft mask in the PDF), many filled shapes, and text frames
# among them:
#
#   poster.pdf   one 1247 x 1984 point page: 14 pictures, 6 transparency
#                gradients, 174 filled shapes, titles and paragraphs
#   sheets.pdf   three A2 pages of the same mix, thinner
#
# and one page written here, as a drawing program's export with its masks
# kept as masks (not turned into pictures):
#
#   masked.pdf   a 1247 x 1984 point page: six clusters of 29 shapes filled
#                with gradients written as rings of flat colour (as
#                LibreOffice writes a radial gradient), each cluster under a
#                soft mask of a gradient over the whole page; 14 small
#                pictures with soft masks of their own, drawn by forms as
#                large as the page; rules under headings, frames and
#                grounds around paragraphs
#
# Usage: MakePosterPages.py OUTDIR
import base64
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

from CorpusSupport import have, write_pdf

WORDS = ("poster session results method figure sample growth measure region field season survey river "
         "station average higher lower than during across model data value trend coast inland north south "
         "water temperature rainfall count species site year month study team network observed expected").split()

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:xlink="http://www.w3.org/1999/xlink" '
      'xmlns:loext="urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0"')


def png(width, height, pixel):
    """An 8-bit RGBA PNG; pixel(x, y) gives (r, g, b, a)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))


def picture(rng, alpha):
    w, h = rng.choice([(240, 160), (320, 200), (200, 200)])
    base = [rng.randrange(256) for _ in range(3)]

    def pixel(x, y):
        r = (base[0] + x) % 256
        g = (base[1] + y) % 256
        b = (base[2] + (x ^ y)) % 256
        if not alpha:
            return (r, g, b, 255)
        # A soft round edge: opaque in the middle, clear at the corners.
        dx, dy = (x - w / 2) / (w / 2), (y - h / 2) / (h / 2)
        return (r, g, b, max(0, min(255, int(255 * (1.2 - (dx * dx + dy * dy))))))

    return png(w, h, pixel)


def sentence(rng, n):
    words = [rng.choice(WORDS) for _ in range(n)]
    words[0] = words[0].capitalize()
    return " ".join(words) + "."


def colour(rng):
    return "#%02x%02x%02x" % tuple(rng.randrange(40, 240) for _ in range(3))


def document(rng, width_cm, height_cm, pages, pictures, gradients, shapes, shadows):
    styles = []
    auto = []
    body = []
    for k in range(gradients):
        styles.append(f'<draw:opacity draw:name="fade{k}" draw:style="{rng.choice(["linear", "radial", "axial"])}" '
                      f'draw:start="100%" draw:end="{rng.choice([0, 10, 30])}%" draw:angle="{rng.randrange(0, 3600, 450)}"/>')
    for k in range(gradients):
        auto.append(f'<style:style style:name="fade{k}" style:family="graphic"><style:graphic-properties '
                    f'draw:fill="solid" draw:fill-color="{colour(rng)}" draw:stroke="none" '
                    f'draw:opacity-name="fade{k}"/></style:style>')
    for k in range(shadows):
        auto.append(f'<style:style style:name="shadow{k}" style:family="graphic"><style:graphic-properties '
                    f'draw:fill="solid" draw:fill-color="{colour(rng)}" draw:stroke="none" draw:shadow="visible" '
                    f'draw:shadow-offset-x="0.25cm" draw:shadow-offset-y="0.25cm" draw:shadow-color="#000000" '
                    f'draw:shadow-opacity="45%" loext:shadow-blur="0.35cm"/></style:style>')
    for k in range(shapes):
        stroke = 'draw:stroke="solid" svg:stroke-width="0.05cm" svg:stroke-color="#202020"' if k % 3 == 0 \
            else 'draw:stroke="none"'
        auto.append(f'<style:style style:name="fill{k}" style:family="graphic"><style:graphic-properties '
                    f'draw:fill="solid" draw:fill-color="{colour(rng)}" {stroke}/></style:style>')
    auto.append('<style:style style:name="plain" style:family="graphic"><style:graphic-properties draw:fill="none" '
                'draw:stroke="none"/></style:style>')
    auto.append('<style:style style:name="title" style:family="paragraph"><style:text-properties fo:font-size="48pt" '
                'fo:font-weight="bold" style:font-name="Liberation Sans"/></style:style>')
    auto.append('<style:style style:name="para" style:family="paragraph"><style:text-properties fo:font-size="20pt" '
                'style:font-name="Liberation Serif"/></style:style>')

    def spot(w, h):
        return rng.uniform(1, width_cm - w - 1), rng.uniform(1, height_cm - h - 1)

    for p in range(pages):
        items = []
        for k in range(shapes // pages):
            w, h = rng.uniform(1, 8), rng.uniform(1, 8)
            x, y = spot(w, h)
            kind = rng.choice(["rect", "ellipse", "polygon"])
            style = f"fill{(p * shapes // pages + k) % shapes}"
            if kind == "polygon":
                points = " ".join(f"{rng.randrange(0, 1000)},{rng.randrange(0, 1000)}" for _ in range(rng.randint(3, 7)))
                items.append(f'<draw:polygon draw:style-name="{style}" svg:x="{x:.2f}cm" svg:y="{y:.2f}cm" '
                             f'svg:width="{w:.2f}cm" svg:height="{h:.2f}cm" svg:viewBox="0 0 1000 1000" '
                             f'draw:points="{points}"/>')
            else:
                items.append(f'<draw:{kind} draw:style-name="{style}" svg:x="{x:.2f}cm" svg:y="{y:.2f}cm" '
                             f'svg:width="{w:.2f}cm" svg:height="{h:.2f}cm"/>')
        for k in range(shadows // pages):
            w, h = rng.uniform(4, 12), rng.uniform(3, 8)
            x, y = spot(w, h)
            items.append(f'<draw:rect draw:style-name="shadow{(p * shadows // pages + k) % shadows}" svg:x="{x:.2f}cm" '
                         f'svg:y="{y:.2f}cm" svg:width="{w:.2f}cm" svg:height="{h:.2f}cm"/>')
        for k in range(gradients // pages):
            w, h = rng.uniform(10, width_cm - 4), rng.uniform(6, 20)
            x, y = spot(w, h)
            items.append(f'<draw:rect draw:style-name="fade{(p * gradients // pages + k) % gradients}" '
                         f'svg:x="{x:.2f}cm" svg:y="{y:.2f}cm" svg:width="{w:.2f}cm" svg:height="{h:.2f}cm"/>')
        for k in range(pictures // pages):
            data = base64.b64encode(picture(rng, k % 2 == 0)).decode()
            w = rng.uniform(6, 14)
            h = w * rng.uniform(0.6, 1.0)
            x, y = spot(w, h)
            items.append(f'<draw:frame draw:style-name="plain" svg:x="{x:.2f}cm" svg:y="{y:.2f}cm" '
                         f'svg:width="{w:.2f}cm" svg:height="{h:.2f}cm"><draw:image>'
                         f'<office:binary-data>{data}</office:binary-data></draw:image></draw:frame>')
        rng.shuffle(items)
        # Titles and paragraphs over the drawing.
        items.append(f'<draw:frame draw:style-name="plain" svg:x="2cm" svg:y="2cm" svg:width="{width_cm - 4:.2f}cm" '
                     f'svg:height="4cm"><draw:text-box><text:p text:style-name="title">'
                     f'{sentence(rng, 6)}</text:p></draw:text-box></draw:frame>')
        for k in range(6):
            y = 8 + k * (height_cm - 12) / 6
            x = 2 + (k % 2) * (width_cm / 2)
            paras = "".join(f'<text:p text:style-name="para">{sentence(rng, 14)}</text:p>' for _ in range(3))
            items.append(f'<draw:frame draw:style-name="plain" svg:x="{x:.2f}cm" svg:y="{y:.2f}cm" '
                         f'svg:width="{width_cm / 2 - 4:.2f}cm" svg:height="6cm"><draw:text-box>{paras}'
                         f'</draw:text-box></draw:frame>')
        body.append(f'<draw:page draw:name="page{p + 1}" draw:master-page-name="Default">{"".join(items)}</draw:page>')

    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<office:document {NS} office:version="1.2" '
            f'office:mimetype="application/vnd.oasis.opendocument.graphics">'
            f'<office:styles>{"".join(styles)}</office:styles>'
            f'<office:automatic-styles><style:page-layout style:name="PM1"><style:page-layout-properties '
            f'fo:margin-top="0cm" fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm" '
            f'fo:page-width="{width_cm}cm" fo:page-height="{height_cm}cm"/></style:page-layout>'
            f'<style:style style:name="dp1" style:family="drawing-page"/>{"".join(auto)}</office:automatic-styles>'
            f'<office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1" '
            f'draw:style-name="dp1"/></office:master-styles>'
            f'<office:body><office:drawing>{"".join(body)}</office:drawing></office:body></office:document>\n')


# Rings of each shape's gradient.
RINGS = 40


def masked_page(rng, path):
    W, H = 1247, 1984
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", None]
    gstates, xobjects, ops = [], [], []

    def add(o):
        objects.append(o)
        return len(objects)

    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    for k in range(6):
        shading = add(b"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 %d %d] /Function << /FunctionType 2 "
                      b"/Domain [0 1] /C0 [%.2f] /C1 [1] /N 1 >> /Extend [true true] >>" % (W, H, 0.1 + 0.1 * k))
        group = add((b"/Type /XObject /Subtype /Form /BBox [0 0 %d %d] /Group << /S /Transparency /CS /DeviceGray >> "
                     b"/Resources << /Shading << /Sh %d 0 R >> >>" % (W, H, shading), b"/Sh sh"))
        gstates.append(b"/M%d %d 0 R" % (k, add(b"<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G %d 0 R >> >>"
                                                 % group)))
        # A cluster of shapes filled with radial gradients, each written as
        # a drawing program writes one: rings of flat colour, the largest
        # first.
        cx, cy = 80 + (k % 2) * 600, 120 + (k // 2) * 620
        ops.append(b"q /M%d gs" % k)
        for i in range(29):
            x, y = cx + rng.uniform(40, 380), cy + rng.uniform(40, 340)
            r = rng.uniform(15, 45)
            c0 = [rng.random() for _ in range(3)]
            c1 = [rng.random() for _ in range(3)]
            for ring in range(RINGS):
                t = ring / (RINGS - 1)
                rr = r * (1 - t) + 1
                ops.append(b"%.3f %.3f %.3f rg %.1f %.1f %.1f %.1f re f" % tuple(
                    [c0[j] * (1 - t) + c1[j] * t for j in range(3)] + [x - rr, y - rr, 2 * rr, 2 * rr]))
        ops.append(b"Q")
    for k in range(14):
        mask = add((b"/Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceGray /BitsPerComponent 8",
                    bytes(int(255 * max(0.0, 1 - ((x - 16) ** 2 + (y - 16) ** 2) / 256)) for y in range(32)
                          for x in range(32))))
        image = add((b"/Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                     b"/SMask %d 0 R" % mask, bytes(rng.randrange(256) for _ in range(32 * 32 * 3))))
        form = add((b"/Type /XObject /Subtype /Form /BBox [0 0 %d %d] /Resources << /XObject << /I %d 0 R >> >>"
                    % (W, H, image), b"q 70 0 0 70 %.1f %.1f cm /I Do Q" % (1130, 100 + k * 130)))
        xobjects.append(b"/P%d %d 0 R" % (k, form))
        ops.append(b"/P%d Do" % k)
    for k in range(12):
        y = 1900 - k * 150
        ops.append(b"0.1 0.2 0.5 RG 1.5 w 40 %d m 1100 %d l S" % (y - 8, y - 8))
        ops.append(b"0.95 0.93 0.85 rg 40 %d 500 90 re f 0 0 0 RG 0.5 w 40 %d 500 90 re S" % (y - 110, y - 110))
        ops.append(b"BT /F 18 Tf 0 0 0 rg 44 %d Td (Heading %d of the poster) Tj ET" % (y, k + 1))
        for line in range(5):
            words = " ".join(rng.choice(WORDS) for _ in range(9))
            ops.append(b"BT /F 12 Tf 48 %d Td (%s) Tj ET" % (y - 30 - 16 * line, words.encode()))
    objects[2] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R /Resources << "
                  b"/Font << /F %d 0 R >> /ExtGState << %s >> /XObject << %s >> >> >>"
                  % (W, H, len(objects) + 1, font, b" ".join(gstates), b" ".join(xobjects)))
    add((b"", b"\n".join(ops)))
    write_pdf(path, objects)


def convert(fodg, out):
    profile = tempfile.mkdtemp(prefix="poster-profile-")
    try:
        subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--convert-to", "pdf",
                        "--outdir", out, fodg], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600,
                       check=False)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def main():
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    if not have("soffice"):
        sys.exit("LibreOffice (soffice) is needed to make the pages")
    rng = random.Random(203)
    sets = {
        "poster": (43.99, 69.99, 1, 14, 6, 174, 4),
        "sheets": (42.0, 59.4, 3, 12, 6, 150, 6),
    }
    work = tempfile.mkdtemp(prefix="poster-")
    try:
        for name, (w, h, pages, pictures, gradients, shapes, shadows) in sets.items():
            fodg = os.path.join(work, name + ".fodg")
            with open(fodg, "w") as f:
                f.write(document(rng, w, h, pages, pictures, gradients, shapes, shadows))
            convert(fodg, out)
            if not os.path.exists(os.path.join(out, name + ".pdf")):
                sys.exit(f"LibreOffice did not write {name}.pdf")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    masked_page(rng, os.path.join(out, "masked.pdf"))


if __name__ == "__main__":
    main()
