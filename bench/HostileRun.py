#!/usr/bin/python3
# Damages PDF files made by outside programs in many ways, adds files of
# hostile shapes written by hand, and runs each one through what a person
# does after opening a file: bench_hostile_walk (words, elements, fields,
# full and incremental saves opened again), bench_render_pages (every
# page and its annotations drawn at low resolution) and, when they are
# built, bench_print (every page printed to a PDF file through the Print
# dialog's job), bench_pdf2word (the file written as a Word document) and
# bench_formwise (a form's fields filled with their appearances, as the form
# filler fills them, and saved). Each run is bounded in
# processor time; its peak memory is measured. A run that ends by a signal,
# prints a sanitizer report, runs out of time or memory, or opens a file into
# an empty document is listed as a fault with its file kept.
#
# Usage: HostileRun.py BINDIR OUTDIR source.pdf ...
#   BINDIR holds bench_hostile_walk and bench_render_pages (a sanitizer tree's
#   bin folder); OUTDIR receives the damaged files and report.txt.
import concurrent.futures
import os
import random
import re
import resource
import signal
import subprocess
import sys
import tempfile
import time
import zlib

CPU_SECONDS = 60
RSS_LIMIT_KB = 1_500_000


def pdf(objects, trailer="/Root 1 0 R", header=b"%PDF-1.7\n"):
    """A file of the given object bodies (numbered from 1) with a correct
    cross-reference table; bodies are bytes or str."""
    out = bytearray(header)
    offsets = []
    for i, body in enumerate(objects, 1):
        if isinstance(body, str):
            body = body.encode("latin-1")
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d %s >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, trailer.encode(), xref)
    return bytes(out)


def stream(dict_entries, data, length=None):
    if isinstance(data, str):
        data = data.encode("latin-1")
    n = len(data) if length is None else length
    return b"<< %s /Length %s >>\nstream\n" % (dict_entries.encode(), str(n).encode()) + data + b"\nendstream"


PAGE = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources 5 0 R >>"
CAT = "<< /Type /Catalog /Pages 2 0 R >>"
PAGES = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
TEXT = "BT /F1 12 Tf 20 100 Td (Hello hostile) Tj ET"
FONT_RES = "<< /Font << /F1 6 0 R >> >>"
HELV = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"


def handmade():
    files = {}
    files["kids-self"] = pdf([CAT, "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>", PAGE, stream("", TEXT),
                              FONT_RES, HELV])
    files["kids-cycle"] = pdf([CAT, "<< /Type /Pages /Kids [7 0 R] /Count 1 >>", PAGE, stream("", TEXT), FONT_RES,
                               HELV, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 3 0 R] /Count 1 >>"])
    files["parent-self"] = pdf([CAT, PAGES, "<< /Type /Page /Parent 3 0 R /Contents 4 0 R >>", stream("", TEXT),
                                FONT_RES, HELV])
    files["parent-cycle"] = pdf([CAT, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 7 0 R >>",
                                 "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", stream("", TEXT), FONT_RES, HELV,
                                 "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 0 >>"])
    files["count-huge"] = pdf([CAT, "<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>", PAGE, stream("", TEXT),
                               FONT_RES, HELV])
    files["count-negative"] = pdf([CAT, "<< /Type /Pages /Kids [3 0 R] /Count -5 >>", PAGE, stream("", TEXT),
                                   FONT_RES, HELV])
    files["kids-huge-array"] = pdf([CAT, "<< /Type /Pages /Kids [" + "3 0 R " * 200000 + "] /Count 200000 >>", PAGE,
                                    stream("", TEXT), FONT_RES, HELV])
    files["ref-self"] = pdf([CAT, PAGES, "<< /Type /Page /Parent 2 0 R /MediaBox 7 0 R /Contents 8 0 R "
                             "/Resources 9 0 R >>", stream("", TEXT), FONT_RES, HELV, "7 0 R", "8 0 R", "9 0 R"])
    files["ref-chain"] = pdf([CAT, PAGES, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Contents 7 0 R >>",
                              stream("", TEXT), FONT_RES, HELV, "8 0 R", "7 0 R"])
    files["nest-array"] = pdf([CAT, PAGES, "<< /Type /Page /Parent 2 0 R /MediaBox " + "[" * 100000 + " >>",
                               stream("", TEXT), FONT_RES, HELV])
    files["nest-dict"] = pdf([CAT, PAGES, "<< /Type /Page /Parent 2 0 R /A " + "<< /A " * 60000 + " >>",
                              stream("", TEXT), FONT_RES, HELV])
    files["nest-closed"] = pdf([CAT, PAGES, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 99 99] /X " +
                                "[" * 5000 + "]" * 5000 + " /Y " + "<< /A " * 3000 + ">> " * 3000 + ">>",
                                stream("", TEXT), FONT_RES, HELV])
    files["size-negative"] = pdf([CAT, PAGES, PAGE, stream("", TEXT), FONT_RES, HELV]).replace(b"/Size 7", b"/Size -7")
    files["size-huge"] = pdf([CAT, PAGES, PAGE, stream("", TEXT), FONT_RES, HELV]).replace(b"/Size 7",
                                                                                           b"/Size 2147483647")
    img = "<< /XObject << /I 6 0 R >> >>"
    for name, w, h in (("image-huge", 2000000000, 2000000000), ("image-wide", 2147483647, 1),
                       ("image-negative", -100, 50), ("image-zero", 0, 0), ("image-tall", 1, 100000000)):
        files[name] = pdf([CAT, PAGES, PAGE, stream("", "q 100 0 0 100 0 0 cm /I Do Q"), img,
                           stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                                  "/BitsPerComponent 8" % (w, h), b"\xff" * 300)])
    # Image codecs cut short.
    jpeg = bytes.fromhex("ffd8ffe000104a46494600010100000100010000ffdb004300") + bytes(range(64)) + \
        bytes.fromhex("ffc0001108") + b"\x10\x00\x10\x00" + b"\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01"
    for name, filt, data, extra in (
            ("dct-cut", "/DCTDecode", jpeg, ""),
            ("dct-huge-dims", "/DCTDecode", jpeg.replace(b"\x10\x00\x10\x00", b"\xff\xf0\xff\xf0"), ""),
            ("ccitt-cut", "/CCITTFaxDecode", b"\x00\x12\x34\xff\x00\x01", "/DecodeParms << /K -1 /Columns 1000000 >>"),
            ("ccitt-g3", "/CCITTFaxDecode", b"\x00\x01" * 40, "/DecodeParms << /K 5 /Columns 64 /Rows 100000000 >>"),
            ("jbig2-cut", "/JBIG2Decode", b"\x00\x00\x00\x00\x30\x00\x01\x00\x00\x00\x13\x7f\xff\xff", ""),
            ("jpx-cut", "/JPXDecode", b"\x00\x00\x00\x0cjP  \r\n\x87\n\x00\x00\x00\x14ftypjp2", ""),
            ("flate-bomb", "/FlateDecode", zlib.compress(b"\0" * (200 << 20), 9), ""),
            ("predictor-wild", "/FlateDecode", zlib.compress(b"\x02" * 1000),
             "/DecodeParms << /Predictor 15 /Columns 2147483647 /Colors 4 /BitsPerComponent 16 >>"),
            ("predictor-zero", "/FlateDecode", zlib.compress(b"\x02" * 1000),
             "/DecodeParms << /Predictor 12 /Columns 0 /Colors 0 /BitsPerComponent 0 >>"),
            ("lzw-cut", "/LZWDecode", b"\x80\x0b\x60\x50", ""),
            ("chain-long", "[" + "/ASCIIHexDecode " * 5000 + "]", b"41>", ""),
    ):
        files[name] = pdf([CAT, PAGES, PAGE, stream("", "q 100 0 0 100 0 0 cm /I Do Q"), img,
                           stream("/Type /XObject /Subtype /Image /Width 1000 /Height 1000 /ColorSpace /DeviceGray "
                                  "/BitsPerComponent 1 /Filter %s %s" % (filt, extra), data)])
    # Fonts cut short: a TrueType and a Type 1 program of a few bytes.
    ttf = b"\x00\x01\x00\x00\x00\x05\x00\x80\x00\x02\x00\x01glyf\x00\x00\x00\x00\x00\x00\x01\x00\xff\xff\xff\xff"
    for name, sub, key, data in (("ttf-cut", "TrueType", "FontFile2", ttf),
                                 ("t1-cut", "Type1", "FontFile", b"%!PS-AdobeFont-1.0: X\n/FontName /X def\neexec\n\x01"),
                                 ("cff-cut", "Type1", "FontFile3", b"\x01\x00\x04\x04\x00\x01\x01\x01\xff")):
        sub_entry = "/Subtype /Type1C" if key == "FontFile3" else ""
        files[name] = pdf([CAT, PAGES, PAGE, stream("", TEXT), FONT_RES,
                           "<< /Type /Font /Subtype /%s /BaseFont /X /FirstChar 32 /LastChar 126 /Widths [%s] "
                           "/FontDescriptor 7 0 R >>" % (sub, "500 " * 95),
                           "<< /Type /FontDescriptor /FontName /X /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
                           "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /%s 8 0 R >>" % key,
                           stream(sub_entry + " /Length1 100000 /Length2 999999 /Length3 0", data)])
    # CMaps with wild ranges, as encoding and as ToUnicode.
    cmap = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /W def\n"
            "1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n"
            "2 begincidrange <00000000> <FFFFFFFF> 0 <0000> <FFFF> 4294967295 endcidrange\n"
            "1 beginbfrange <0000> <FFFF> <FFFFFFFFFFFF> endbfrange\n"
            "1 beginbfrange <0000> <FFFF> [" + "<0041> " * 10 + "] endbfrange\n"
            "endcmap CMapName currentdict /CMap defineresource pop end end")
    files["cmap-wild"] = pdf([CAT, PAGES, PAGE, stream("", "BT /F1 12 Tf 20 100 Td <0000FFFF00410042> Tj ET"),
                              FONT_RES,
                              "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding 7 0 R /ToUnicode 7 0 R "
                              "/DescendantFonts [8 0 R] >>", stream("/Type /CMap", cmap),
                              "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry (A) "
                              "/Ordering (B) /Supplement 0 >> /W [0 [" + "500 " * 10 + "] 0 4294967295 7] "
                              "/DW -1000000 >>"])
    files["cmap-usecmap-self"] = pdf([CAT, PAGES, PAGE, stream("", "BT /F1 12 Tf 20 100 Td <0041> Tj ET"), FONT_RES,
                                      "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding 7 0 R "
                                      "/DescendantFonts [8 0 R] >>", stream("/Type /CMap /UseCMap 7 0 R", cmap),
                                      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /X >>"])
    # Encrypt dictionaries with wrong lengths.
    for name, enc in (
            ("encrypt-long", "<< /Filter /Standard /V 2 /R 3 /Length 4096 /O <00> /U <00> /P -4 >>"),
            ("encrypt-r99", "<< /Filter /Standard /V 5 /R 99 /Length 256 /O <%s> /U <%s> /P -4 >>" % ("00" * 48,
                                                                                                     "00" * 48)),
            ("encrypt-v5-short", "<< /Filter /Standard /V 5 /R 6 /Length 256 /O <00> /U <00> /OE <00> /UE <00> "
                                 "/Perms <00> /P -4 /CF << /StdCF << /CFM /AESV3 /Length -32 >> >> /StmF /StdCF "
                                 "/StrF /StdCF >>"),
            ("encrypt-length-neg", "<< /Filter /Standard /V 2 /R 3 /Length -40 /O <%s> /U <%s> /P -4 >>" %
             ("00" * 32, "00" * 32)),
            ("encrypt-self", "7 0 R"),
            ("encrypt-aes-length", "<< /Filter /Standard /V 4 /R 4 /Length 128 /O <%s> /U <%s> /P -4 "
                                   "/CF << /StdCF << /CFM /AESV2 /Length 99999 >> >> /StmF /StdCF /StrF /StdCF >>" %
             ("00" * 32, "00" * 32)),
    ):
        files[name] = pdf([CAT, PAGES, PAGE, stream("", TEXT), FONT_RES, HELV, enc],
                          trailer="/Root 1 0 R /Encrypt 7 0 R /ID [<00112233445566778899aabbccddeeff> <00>]")
    # Content hostile to parsers: deep q, deep arrays in TJ, huge inline image.
    for name, content in (("content-deep-q", "q " * 200000 + TEXT),
                          ("content-deep-array", "BT /F1 12 Tf [" + "[" * 100000 + "(a)] TJ ET"),
                          ("content-inline-huge", "BI /W 2000000000 /H 2000000000 /CS /RGB /BPC 8 ID \x00\x01 EI"),
                          ("content-do-self", "/Fm Do"),
                          ("content-dash", "[" + "0 " * 100000 + "] 0 d 0 0 m 100 100 l S"),
                          ("content-huge-numbers", "1e308 0 0 1e308 0 0 cm 0 0 m 3.4e38 3.4e38 l S "
                           "99999999999999999999 w 0 0 100 100 re f")):
        files[name] = pdf([CAT, PAGES, PAGE, stream("", content),
                           "<< /Font << /F1 6 0 R >> /XObject << /Fm 7 0 R >> >>", HELV,
                           stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << "
                                  "/Fm 7 0 R >> >>", "/Fm Do")])
    # Resources that use themselves: a pattern painting with itself, a soft
    # mask drawn through its own graphics state, a Type 3 glyph showing its
    # own font, an appearance drawing itself, functions and profiles of wild
    # sizes, a thumbnail image of huge size, page labels that loop.
    res = ("<< /Pattern << /P 7 0 R >> /ExtGState << /G 8 0 R >> /Font << /F1 9 0 R >> "
           "/ColorSpace << /C [/ICCBased 10 0 R] /S [/Separation /X /DeviceRGB 11 0 R] >> "
           "/Shading << /Sh 12 0 R >> >>")
    self_objs = [
        stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 0.0001 "
               "/YStep 0.0001 /Resources %s" % res, "/Pattern cs /P scn 0 0 10 10 re f"),
        "<< /Type /ExtGState /SMask << /S /Luminosity /G 13 0 R >> /ca 0.5 >>",
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs "
        "<< /a 14 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1000] "
        "/Resources %s >>" % res,
        stream("/N 4", b"\x00garbage-profile" * 10),
        stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", "{" * 20000 + "dup" + "}" * 20000),
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 100] /Function << /FunctionType 0 "
        "/Domain [0 1] /Range [0 1 0 1 0 1] /Size [2147483647] /BitsPerSample 32 /Length 4 >> "
        "/Extend [true true] >>",
        stream("/Type /XObject /Subtype /Form /Group << /S /Transparency >> /BBox [0 0 100 100] "
               "/Resources %s" % res, "/G gs 0 0 100 100 re f /Sh sh"),
        stream("", "/F1 1 Tf (a) Tj 0 0 1 1 re f"),
    ]
    content = ("/Pattern cs /P scn 0 0 200 200 re f /G gs 0 0 50 50 re f BT /F1 20 Tf 10 10 Td (aaa) Tj ET "
               "/C cs 0.5 0.5 0.5 0.5 sc 0 0 20 20 re f /S cs 1 sc 30 30 20 20 re f /Sh sh")
    files["resources-self"] = pdf([CAT.replace(">>", "/PageLabels << /Kids [15 0 R] >> >>"), PAGES,
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                                   "/Resources 5 0 R /Thumb 6 0 R /Annots [16 0 R] >>", stream("", content), res,
                                   stream("/Width 2000000000 /Height 2000000000 /ColorSpace /DeviceRGB "
                                          "/BitsPerComponent 8", b"\xff" * 30)] + self_objs +
                                  ["<< /Kids [15 0 R] /Nums [0 << /S /D /St -2147483648 >>] >>",
                                   "<< /Type /Annot /Subtype /Square /Rect [0 0 50 50] /AP << /N 17 0 R >> >>",
                                   stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /XObject "
                                          "<< /A 17 0 R >> >>", "/A Do 0 0 5 5 re f")])
    # Annotations and forms of hostile shapes.
    files["annot-loops"] = pdf([CAT.replace(">>", "/AcroForm << /Fields [7 0 R] /DA (/Helv 0 Tf 0 g) >> >>"), PAGES,
                                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                                "/Resources 5 0 R /Annots [7 0 R 7 0 R 8 0 R] >>", stream("", TEXT), FONT_RES, HELV,
                                "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Parent 7 0 R /Kids [7 0 R] "
                                "/Rect [0 0 100 20] /P 3 0 R /MaxLen -5 /Q 99 /DA (/Helv 1e30 Tf) >>",
                                "<< /Type /Annot /Subtype /Text /Popup 8 0 R /IRT 8 0 R /Rect [1e38 0 -1e38 5] >>"])
    files["field-parent-cycle"] = pdf([CAT.replace(">>", "/AcroForm << /Fields [7 0 R] >> >>"), PAGES,
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                                       "/Resources 5 0 R /Annots [8 0 R] >>", stream("", TEXT), FONT_RES, HELV,
                                       "<< /FT /Ch /T (p) /Parent 8 0 R /Kids [8 0 R] /Opt 7 0 R >>",
                                       "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Kids [7 0 R] "
                                       "/Rect [0 0 100 20] /Opt [[(a)] 9 0 R] /Ff 131072 /TI 2147483647 >>",
                                       "<< /A [9 0 R] >>"])
    # Cross-reference streams with broken /W and /Index, and object streams
    # with broken offsets and counts (objects 5 and 6 inside stream 7).
    objs = [CAT, PAGES, PAGE, stream("", TEXT)]
    files["xrefstm-good"] = xref_stream_file(objs, FONT_RES, HELV, "5 0 6 40", 2, 20)
    for name, w, index in (("xrefstm-w-huge", "[1 2147483647 1]", None), ("xrefstm-w-neg", "[-1 4 2]", None),
                           ("xrefstm-w-zero", "[0 0 0]", None), ("xrefstm-w-long", "[1 9 2]", None),
                           ("xrefstm-index-huge", None, "[0 2147483647]"),
                           ("xrefstm-index-neg", None, "[-5 7 2147483640 9]"), ("xrefstm-index-odd", None, "[0]")):
        files[name] = xref_stream_file(objs, FONT_RES, HELV, "5 0 6 40", 2, 20, w=w, index=index)
    for name, header, n, first in (("objstm-offset-wild", "5 999999 6 -5", 2, 20),
                                   ("objstm-n-huge", "5 0 6 40", 2147483647, 20),
                                   ("objstm-n-negative", "5 0 6 40", -2, 20),
                                   ("objstm-first-past", "5 0 6 40", 2, 99999999),
                                   ("objstm-first-negative", "5 0 6 40", 2, -20),
                                   ("objstm-numbers-swapped", "6 0 5 40", 2, 20),
                                   ("objstm-header-short", "5", 2, 20),
                                   ("objstm-offsets-backwards", "5 40 6 0", 2, 20)):
        files[name] = xref_stream_file(objs, FONT_RES, HELV, header, n, first)
    files["objstm-inside-itself"] = xref_stream_file(objs, FONT_RES, HELV, "5 0 6 40", 2, 20, self_ref=True)
    return files


def xref_stream_file(objs, obj5, obj6, header, n, first, w=None, index=None, self_ref=False):
    """Objects 1-4 written plainly, objects 5 and 6 in the object stream 7
    (its header, /N and /First as given), and a cross-reference stream 8."""
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for i, body in enumerate(objs, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + (body if isinstance(body, bytes) else body.encode()) + b"\nendobj\n"
    data = (header + " ").ljust(max(first, 0) if 0 <= first < 100 else 20).encode()
    data = data[:20].ljust(20) if first != 20 else data.ljust(20)
    data += obj5.encode().ljust(40) + obj6.encode()
    offsets.append(len(out))
    out += b"7 0 obj\n" + stream("/Type /ObjStm /N %d /First %d" % (n, first), data) + b"\nendobj\n"
    xs = len(out)
    rows = b"\x00" + b"\x00" * 4 + b"\xff\xff"
    for i in range(4):
        rows += b"\x01" + offsets[i].to_bytes(4, "big") + b"\x00\x00"
    holder = 7 if not self_ref else 5
    rows += b"\x02" + holder.to_bytes(4, "big") + b"\x00\x00"
    rows += b"\x02" + (7).to_bytes(4, "big") + b"\x00\x01"
    rows += b"\x01" + offsets[4].to_bytes(4, "big") + b"\x00\x00"
    rows += b"\x01" + xs.to_bytes(4, "big") + b"\x00\x00"
    out += b"8 0 obj\n" + stream("/Type /XRef /Size 9 /W %s /Index %s /Root 1 0 R" %
                                  (w or "[1 4 2]", index or "[0 9]"), rows) + b"\nendobj\n"
    out += b"startxref\n%d\n%%%%EOF\n" % xs
    return bytes(out)


def find_all(data, pat):
    return [m.start() for m in re.finditer(pat, data)]


def damage(name, data, rng):
    """Damaged copies of one file: (suffix, bytes)."""
    out = []
    n = len(data)
    for frac in (0.03, 0.1, 0.25, 0.4, 0.5, 0.6, 0.75, 0.9, 0.97, 0.995):
        out.append(("cut%03d" % int(frac * 1000), data[:int(n * frac)]))
    sx = data.rfind(b"startxref")
    if sx > 0:
        out.append(("cut-before-startxref", data[:sx]))
    # Bytes flipped in the cross-reference section and trailer, and anywhere.
    for k in range(4):
        b = bytearray(data)
        start = max(0, n - 600)
        for _ in range(6):
            i = rng.randrange(start, n)
            b[i] ^= 1 << rng.randrange(8)
        out.append(("flip-tail%d" % k, bytes(b)))
    for k in range(4):
        b = bytearray(data)
        for _ in range(20):
            i = rng.randrange(n)
            b[i] = rng.randrange(256)
        out.append(("flip-any%d" % k, bytes(b)))
    # Stream data overwritten with random bytes, and streams cut by a Length.
    starts = find_all(data, rb"stream\r?\n")
    for k in range(min(4, len(starts))):
        b = bytearray(data)
        s = rng.choice(starts) + 8
        for i in range(s, min(n, s + 64)):
            if rng.random() < 0.3:
                b[i] = rng.randrange(256)
        out.append(("stream-garbled%d" % k, bytes(b)))
    for repl, label in ((rb"/Length 0", "len0"), (rb"/Length 999999999", "lenhuge"), (rb"/Length -7", "lenneg"),
                        (rb"/Length 1", "len1")):
        out.append(("length-" + label, re.sub(rb"/Length \d+", repl, data)))
    # Numbers of the structure made wild.
    for key, values in ((b"Count", (b"2147483647", b"-1", b"0")), (b"Size", (b"-1", b"2147483647", b"0")),
                        (b"Width", (b"2147483647", b"-1")), (b"Height", (b"2147483647", b"0")),
                        (b"Columns", (b"2147483647", b"0")), (b"Predictor", (b"15", b"2")),
                        (b"BitsPerComponent", (b"16", b"3", b"0")), (b"N", (b"2147483647", b"-3")),
                        (b"First", (b"2147483647", b"-3")), (b"Length1", (b"5", b"2147483647")),
                        (b"Colors", (b"64", b"0"))):
        if re.search(rb"/" + key + rb"\s+\d", data):
            for v in values:
                out.append(("%s-%s" % (key.decode(), v.decode()),
                            re.sub(rb"/" + key + rb"(\s+)-?\d+", rb"/" + key + rb"\g<1>" + v, data)))
    if b"/W [" in data:
        for v in (b"/W [ 1 9 9 ]", b"/W [ 0 0 0 ]", b"/W [ 4 4 4 ]"):
            out.append(("W-" + v[4:-2].replace(b" ", b"").decode(), re.sub(rb"/W\s*\[[^\]]*\]", v, data)))
    if b"/Index [" in data:
        for v in (b"/Index [ 0 2147483647 ]", b"/Index [ 5 ]", b"/Index [ 2147483647 9 ]"):
            out.append(("Index-%d" % len(out), re.sub(rb"/Index\s*\[[^\]]*\]", v, data)))
    # References made to point at themselves and at their parents.
    if b"/Parent " in data:
        out.append(("kids-to-root", re.sub(rb"/Kids\s*\[", b"/Kids [ 1 0 R ", data, count=1)))
        m = re.search(rb"(\d+) 0 obj\s*<<\s*/Type\s*/Pages", data)
        if m:
            out.append(("kids-self", re.sub(rb"/Kids\s*\[", b"/Kids [ " + m.group(1) + b" 0 R ", data, count=1)))
    return out


def classify(rc, err, rss_kb, empty):
    if re.search(rb"AddressSanitizer|runtime error:|LeakSanitizer|UndefinedBehaviorSanitizer", err):
        m = re.search(rb"(ERROR: \w+Sanitizer: [^\n]*|runtime error: [^\n]*)", err)
        return "sanitizer: " + (m.group(1).decode(errors="replace")[:160] if m else "?")
    if rc in (-signal.SIGXCPU, -signal.SIGKILL):
        return "time limit"
    if rc < 0:
        return "signal %d" % -rc
    if rss_kb > RSS_LIMIT_KB:
        return "memory %d MB" % (rss_kb // 1024)
    if empty:
        return "opened as an empty document"
    return None


def run(cmd, cwd):
    """Runs cmd bounded in processor time (and, as a net for a process that
    sleeps, in wall time); gives its status (negative: the signal that ended
    it), output, errors and peak memory in KB."""
    def limit():
        resource.setrlimit(resource.RLIMIT_CPU, (CPU_SECONDS, CPU_SECONDS + 5))
    # The leak checker of this compiler misreads the thread-local storage a
    # library loaded with dlopen reaches through __tls_get_addr (pixman's
    # cache, as cairo composites): it stops with "Tracer caught signal 11"
    # on some files. Thread-local storage is not searched for pointers
    # (use_tls=0); what glib keeps there only is suppressed.
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=1", UBSAN_OPTIONS="print_stacktrace=1",
               LSAN_OPTIONS="use_tls=0:suppressions=" + os.path.join(cwd, "lsan.supp"))
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        p = subprocess.Popen(cmd, cwd=cwd, env=env, stdout=out, stderr=err, preexec_fn=limit)
        deadline = time.monotonic() + CPU_SECONDS * 3
        while True:
            pid, status, usage = os.wait4(p.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() > deadline:
                p.kill()
                _, status, usage = os.wait4(p.pid, 0)
                break
            time.sleep(0.05)
        p.returncode = -os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status)
        rss = usage.ru_maxrss
        out.seek(0)
        err.seek(0)
        return p.returncode, out.read(), err.read(), rss


def check(bindir, outdir, path):
    name = os.path.basename(path)
    scratch = os.path.join(outdir, "scratch", name)
    os.makedirs(scratch, exist_ok=True)
    faults = []
    rc, out, err, rss = run([os.path.join(bindir, "bench_hostile_walk"), path, scratch], outdir)
    empty = rc == 0 and b"pages: 0\n" in out
    f = classify(rc, err, rss, empty)
    if f:
        faults.append(("walk", f, err[-3000:]))
    opened = rc == 0
    if opened:
        rc, out2, err2, rss2 = run([os.path.join(bindir, "bench_render_pages"), "-r", "18", "-annots", path, "-"],
                                   outdir)
        f = classify(rc, err2, rss2, False)
        if f:
            faults.append(("render", f, err2[-3000:]))
        printer = os.path.join(bindir, "bench_print")
        if os.path.exists(printer):
            rc, out5, err5, rss5 = run([printer, "0", path, "--no-compare"], outdir)
            f = classify(rc, err5, rss5, False)
            if f:
                faults.append(("print", f, err5[-3000:]))
        word = os.path.join(bindir, "bench_pdf2word")
        if os.path.exists(word):
            rc, out3, err3, rss3 = run([word, "--convert", path, os.path.join(scratch, "out.docx")], outdir)
            f = classify(rc, err3, rss3, False)
            if f:
                faults.append(("pdf2word", f, err3[-3000:]))
        fill = os.path.join(bindir, "bench_formwise")
        if os.path.exists(fill) and b"/AcroForm" in open(path, "rb").read():
            rc, out4, err4, rss4 = run([fill, "fill", path, os.path.join(scratch, "filled.pdf")], outdir)
            f = classify(rc, err4, rss4, False)
            if f:
                faults.append(("fill", f, err4[-3000:]))
    for entry in os.listdir(scratch):
        try:
            os.remove(os.path.join(scratch, entry))
        except OSError:
            pass
    return path, opened, faults, rss, out


def main():
    bindir, outdir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    files_dir = os.path.join(outdir, "files")
    os.makedirs(files_dir, exist_ok=True)
    with open(os.path.join(outdir, "lsan.supp"), "w") as f:
        f.write("leak:libfontconfig.so\nleak:libglib-2.0.so\n")
    rng = random.Random(198)
    paths = []
    for name, data in handmade().items():
        p = os.path.join(files_dir, "hand-" + name + ".pdf")
        with open(p, "wb") as f:
            f.write(data)
        paths.append(p)
    for src in sys.argv[3:]:
        with open(src, "rb") as f:
            data = f.read()
        base = os.path.splitext(os.path.basename(src))[0]
        p = os.path.join(files_dir, base + ".pdf")
        with open(p, "wb") as f:
            f.write(data)
        paths.append(p)
        for suffix, damaged in damage(base, data, rng):
            p = os.path.join(files_dir, "%s--%s.pdf" % (base, suffix))
            with open(p, "wb") as f:
                f.write(damaged)
            paths.append(p)
    only = os.environ.get("HOSTILE_ONLY")
    if only:
        paths = [p for p in paths if re.search(only, os.path.basename(p))]
    report = open(os.path.join(outdir, "report.txt"), "w")
    opened = 0
    faults = 0
    with concurrent.futures.ThreadPoolExecutor(int(os.environ.get("HOSTILE_JOBS", "3"))) as pool:
        for path, ok, found, rss, out in pool.map(lambda p: check(bindir, outdir, p), paths):
            opened += ok
            for step, what, err in found:
                faults += 1
                line = "FAULT %s [%s] %s" % (os.path.basename(path), step, what)
                print(line, flush=True)
                report.write(line + "\n" + err.decode(errors="replace") + "\n\n")
    summary = "%d files, %d opened, %d faults" % (len(paths), opened, faults)
    print(summary)
    report.write(summary + "\n")


if __name__ == "__main__":
    main()
