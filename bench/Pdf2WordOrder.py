#!/usr/bin/env python3
"""The PDF-to-Word conversion measured the way a reader meets it: made
documents (two-column papers and a page with footnotes by groff, documents
with a heading over two columns and footnotes by LibreOffice) are converted in
both layouts, each .docx is read back by LibreOffice (to PDF, then
`pdftotext -raw`), and its words are held against `pdftotext -raw` of the
source:

  words  F1 of the two bags of words (precision and recall of the words);
  order  the longest common subsequence of the two word sequences, as a share
         of the source's words (1.0: every word read back in the source's
         order; two columns read line across line give about 0.5).

Words are compared after NFKC (ligatures as letters), without the punctuation
around them, and with a word hyphenated at a line end joined on both sides.

  Pdf2WordOrder.py CONVERTER [--work DIR] [--time] [PDF ...]

CONVERTER is bench_pdf2word (its --convert and --flow modes). Given PDFs
(files of other producers) are measured in place of the made documents.
With --time, each conversion process is timed (the best of three, processor
time of the child). The fixtures and every file made stay in DIR when it is
given.
"""

import argparse
import os
import random
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import unicodedata

VOCABULARY = (
    "the of and to in is that for it as with be by on not this are or from at which have an they "
    "trace compilation records hot paths program compiles efficient machine code interpreter dispatch "
    "instruction dynamic languages generic handles every type value compilers difficult write loop "
    "permission digital copies classroom granted without provided distributed commercial advantage "
    "notice considerably lengthier vocabulary internationalization characteristically unpredictable "
    "terminology recording specialized representation optimization speculative guard exit side tree "
    "nested recursion benchmark measurement overhead performance interpretation runtime environment "
    "browser javascript property access object shape inline cache register allocation backward jump "
    "column paragraph heading caption footnote reader editor document layout block order text"
).split()


def prose(rng, words):
    out = []
    for i in range(words):
        w = rng.choice(VOCABULARY)
        if i == 0 or out[-1].endswith("."):
            w = w.capitalize()
        if rng.random() < 0.08:
            w += rng.choice([",", ",", ";", "."])
        out.append(w)
    return " ".join(out).rstrip(",;") + "."


def groff_paper(rng, pages):
    ms = [".nr PS 10", ".nr VS 12", ".TL", "Measuring " + prose(rng, 6).rstrip("."), ".AU", "Ada Example",
          ".AI", "Department of Made Documents", ".AB", prose(rng, 70), ".AE", ".2C"]
    for section in range(1, 3 * pages + 1):
        ms += [".NH", prose(rng, 3).rstrip(".")]
        for p in range(3):
            ms += [".PP", prose(rng, rng.randint(50, 120))]
            if section % 2 == 1 and p == 1:
                ms[-1] += "\\**"
                ms += [".FS", prose(rng, 25), ".FE"]
    return "\n".join(ms) + "\n"


def groff_footnotes(rng):
    ms = [".nr PS 11", ".nr VS 13", ".SH", "A page with footnotes"]
    for p in range(5):
        ms += [".PP", prose(rng, 90) + ("\\**" if p in (1, 3) else "")]
        if p in (1, 3):
            ms += [".FS", prose(rng, 30), ".FE"]
    return "\n".join(ms) + "\n"


FODT_HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles>
<style:style style:name="Cols" style:family="section"><style:section-properties>
<style:columns fo:column-count="2" fo:column-gap="0.6cm"/></style:section-properties></style:style>
<style:style style:name="Title" style:family="paragraph"><style:paragraph-properties fo:text-align="center"
 fo:margin-bottom="0.4cm"/><style:text-properties fo:font-size="20pt" fo:font-weight="bold"/></style:style>
<style:style style:name="Head" style:family="paragraph"><style:paragraph-properties fo:margin-top="0.3cm"
 fo:margin-bottom="0.2cm"/><style:text-properties fo:font-size="14pt" fo:font-weight="bold"/></style:style>
<style:style style:name="Body" style:family="paragraph"><style:paragraph-properties fo:text-align="%s"
 fo:margin-bottom="0.2cm"/></style:style>
</office:automatic-styles>
<office:body><office:text>
"""


def xml(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def office_columns(rng, align, footnotes, paragraphs):
    body = ['<text:p text:style-name="Title">%s</text:p>' % xml(prose(rng, 6).rstrip(".")),
            '<text:p text:style-name="Body">%s</text:p>' % xml(prose(rng, 60)),
            '<text:section text:style-name="Cols" text:name="Columns">']
    for p in range(paragraphs):
        if p % 4 == 0:
            body.append('<text:p text:style-name="Head">%s</text:p>' % xml(prose(rng, 3).rstrip(".")))
        note = ""
        if footnotes and p % 5 == 2:
            note = ('<text:note text:id="n%d" text:note-class="footnote"><text:note-citation>%d</text:note-citation>'
                    '<text:note-body><text:p>%s</text:p></text:note-body></text:note>' % (p, p, xml(prose(rng, 20))))
        body.append('<text:p text:style-name="Body">%s%s</text:p>' % (xml(prose(rng, rng.randint(40, 100))), note))
    body.append("</text:section>")
    return FODT_HEAD % align + "\n".join(body) + "\n</office:text></office:body></office:document>\n"


def office_footnotes(rng):
    body = ['<text:p text:style-name="Head">%s</text:p>' % xml(prose(rng, 4).rstrip("."))]
    for p in range(5):
        note = ""
        if p in (0, 2, 3):
            note = ('<text:note text:id="n%d" text:note-class="footnote"><text:note-citation>%d</text:note-citation>'
                    '<text:note-body><text:p>%s</text:p></text:note-body></text:note>' % (p, p + 1, xml(prose(rng, 25))))
        body.append('<text:p text:style-name="Body">%s%s</text:p>' % (xml(prose(rng, 80)), note))
    return FODT_HEAD % "justify" + "\n".join(body) + "\n</office:text></office:body></office:document>\n"


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def office(work, fmt, files, outdir):
    profile = "file://" + os.path.join(work, "profile")
    run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", fmt, "--outdir", outdir]
        + files)


def make_fixtures(work):
    src = os.path.join(work, "src")
    os.makedirs(src, exist_ok=True)
    rng = random.Random(157)
    made = {
        "groff-paper-a": groff_paper(rng, 2),
        "groff-paper-b": groff_paper(rng, 3),
        "groff-footnotes": groff_footnotes(rng),
    }
    for name, ms in made.items():
        path = os.path.join(src, name + ".ms")
        with open(path, "w") as f:
            f.write(ms)
        with open(os.path.join(src, name + ".pdf"), "wb") as out:
            subprocess.run(["groff", "-ms", "-mpdfmark", "-Tpdf", path], check=True, stdout=out,
                           stderr=subprocess.DEVNULL)
    fodt = {
        "office-columns": office_columns(rng, "justify", False, 14),
        "office-columns-notes": office_columns(rng, "start", True, 16),
        "office-footnotes": office_footnotes(rng),
    }
    paths = []
    for name, text in fodt.items():
        path = os.path.join(src, name + ".fodt")
        with open(path, "w") as f:
            f.write(text)
        paths.append(path)
    office(work, "pdf", paths, src)
    return sorted(os.path.join(src, n + ".pdf") for n in list(made) + list(fodt))


def words(text):
    out = []
    for line in unicodedata.normalize("NFKC", text).split("\n"):
        tokens = [t.strip(".,;:!?()[]\"'\u2018\u2019\u201c\u201d") for t in line.split()]
        tokens = [t for t in tokens if t]
        # A word hyphenated at the line's end joins the next line's first.
        if out and out[-1].endswith("-") and len(out[-1]) > 1 and out[-1][-2].isalpha() and tokens \
                and tokens[0][:1].islower():
            out[-1] = out[-1][:-1] + tokens.pop(0)
        out.extend(tokens)
    return out


def raw_words(pdf, last=None):
    cmd = ["pdftotext", "-q", "-raw", "-f", "1"] + (["-l", str(last)] if last else []) + [pdf, "-"]
    return words(run(cmd).stdout.decode("utf-8", "replace"))


def f1(source, back):
    if not source or not back:
        return 0.0
    counts = {}
    for w in source:
        counts[w] = counts.get(w, 0) + 1
    common = 0
    for w in back:
        if counts.get(w, 0) > 0:
            counts[w] -= 1
            common += 1
    precision, recall = common / len(back), common / len(source)
    return 0.0 if common == 0 else 2 * precision * recall / (precision + recall)


def lcs(a, b):
    """Length of the longest common subsequence, bit-parallel over a."""
    if not a or not b:
        return 0
    masks = {}
    for i, w in enumerate(a):
        masks[w] = masks.get(w, 0) | (1 << i)
    full = (1 << len(a)) - 1
    v = full
    for w in b:
        u = v & masks.get(w, 0)
        v = ((v + u) | (v - u)) & full
    return len(a) - bin(v).count("1")


def timed(cmd, repeat):
    best = None
    for _ in range(repeat):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        spent = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        best = spent if best is None else min(best, spent)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("converter")
    parser.add_argument("--work")
    parser.add_argument("--time", action="store_true")
    parser.add_argument("pdfs", nargs="*")
    args = parser.parse_intermixed_args()
    for tool in ("groff", "soffice", "pdftotext"):
        if not shutil.which(tool):
            print(tool + " is missing: no measure")
            return 1
    work = args.work or tempfile.mkdtemp(prefix="pdf2word-order-")
    os.makedirs(work, exist_ok=True)
    try:
        fixtures = [os.path.abspath(p) for p in args.pdfs] or make_fixtures(work)
        docx_dir = os.path.join(work, "docx")
        os.makedirs(docx_dir, exist_ok=True)
        converted = []
        seconds = {}
        for pdf in fixtures:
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
        print("%-24s %-6s %6s %6s %6s%s" % ("file", "layout", "words", "F1", "order", "   cpu s" if args.time else ""))
        sums = {}
        for pdf, layout, docx in converted:
            back = os.path.join(back_dir, os.path.splitext(os.path.basename(docx))[0] + ".pdf")
            source = raw_words(pdf)
            read = raw_words(back) if os.path.exists(back) else []
            score = f1(source, read)
            order = lcs(source, read) / len(source) if source else 0.0
            extra = "   %.3f" % seconds[(pdf, layout)] if args.time else ""
            print("%-24s %-6s %6d %6.3f %6.3f%s" % (os.path.basename(pdf)[:24], layout, len(source), score, order,
                                                    extra))
            total = sums.setdefault(layout, [0, 0.0, 0.0, 0.0])
            total[0] += 1
            total[1] += score
            total[2] += order
            total[3] += seconds.get((pdf, layout), 0.0)
        for layout, (n, score, order, cpu) in sorted(sums.items()):
            extra = "   %.3f" % (cpu / n) if args.time else ""
            print("%-24s %-6s %6s %6.3f %6.3f%s" % ("mean", layout, "", score / n, order / n, extra))
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
