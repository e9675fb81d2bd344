// Comments exchanged as FDF: a thread of comments (a note, its pop-up, a
// reply) exported and imported again with its links re-paired and without
// the private pairing key; documents without a file; imports that stop.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/pd/DocTreesSupport.h"

namespace {

using vqtest::CosText;
using vqtest::RaisedCode;
using vqtest::Succeeds;

using AnnotFDF = vqtest::DocTreesTest;

ASAtom A(const char* name) { return VqASAtomFromString(name); }
CosObj Get(CosObj dict, const char* key) { return VqCosDictGet(dict, A(key)); }

// Three pages; the second (object 4) lists the pop-up (21) before its note
// (20), a reply (22) to the note, and a reply (23) to a note (24) that comes
// after it, and a direct annotation. The note has an appearance stream (30).
std::string CommentsFile()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 200] >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R >>");
    // The order of this array fixes the indices that the tests use: 0 pop-up, 1 Note, 2 Reply, 3
    // Early, 4 Late, 5 Direct. Object numbers play no part in it. The last one is written inline,
    // so it has neither an object number nor a P key.
    b.Object(4, "<< /Type /Page /Parent 2 0 R /Annots [21 0 R 20 0 R 22 0 R 23 0 R 24 0 R "
                "<< /Type /Annot /Subtype /Square /Rect [0 0 5 5] /Contents (Direct) >>] >>");
    b.Object(5, "<< /Type /Page /Parent 2 0 R >>");
    // Popup here and Parent in object 21 point at each other. Because the pop-up is listed first,
    // one link of the pair points forward in the array and the other points back.
    b.Object(20, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (Note) /P 4 0 R /Popup 21 0 R "
                 "/AP << /N 30 0 R >> >>");
    b.Object(21, "<< /Type /Annot /Subtype /Popup /Rect [40 40 140 100] /P 4 0 R /Parent 20 0 R >>");
    b.Object(22, "<< /Type /Annot /Subtype /Text /Rect [10 40 30 60] /Contents (Reply) /P 4 0 R /IRT 20 0 R >>");
    b.Object(23, "<< /Type /Annot /Subtype /Text /Rect [10 70 30 90] /Contents (Early) /P 4 0 R /IRT 24 0 R >>");
    b.Object(24, "<< /Type /Annot /Subtype /Text /Rect [50 70 70 90] /Contents (Late) /P 4 0 R >>");
    // The BBox serves as a mark: finding it behind AP and N after a transfer shows that the stream
    // came along with its note.
    b.Stream(30, "/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 0 1 rg 0 0 20 20 re f");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// The annotations of a page or an FDF, by their Contents ("popup" for one
// without), so links can be named.
std::string Name(CosObj annot)
{
    // CosText puts a string in parentheses, as in "(Note)", so the bare word "popup" cannot be
    // confused with the text of an annotation.
    const CosObj contents = Get(annot, "Contents");
    return VqCosObjGetType(contents) == CosString ? CosText(contents) : "popup";
}

// Looks at the elements themselves and not at dictionaries nested in them. An empty array gives
// false.
bool HasPairingKey(CosObj array)
{
    for (ASInt32 i = 0; i < VqCosArrayLength(array); ++i)
        if (VqCosDictKnown(VqCosArrayGet(array, i), A("VQ_ID")))
            return true;
    return false;
}

// Every link of the annotations of `array` as "from.key=to".
std::string Links(CosObj array)
{
    std::string out;
    for (ASInt32 i = 0; i < VqCosArrayLength(array); ++i) {
        const CosObj annot = VqCosArrayGet(array, i);
        // The output follows the array and, within one annotation, this list of keys, so the
        // result can be compared as one string.
        for (const char* key : {"Popup", "Parent", "IRT"}) {
            const CosObj to = Get(annot, key);
            // A missing link is not a dictionary and adds nothing, which is how a dropped IRT
            // shows up in the comparison.
            if (VqCosObjGetType(to) == CosDict)
                out += Name(annot) + "." + key + "=" + Name(to) + " ";
        }
    }
    return out;
}

TEST_F(AnnotFDF, ExportAndImportRoundTripWithRepliesAndPopups)
{
    PDDoc doc = Open(CommentsFile());
    // Starts at a value that no count can have, so a call that leaves it alone is noticed.
    ASInt32 count = -1;
    const CosDoc fdf = VqPDDocExportAnnotsToFDF(doc, nullptr, nullptr, nullptr, nullptr, nullptr, &count);
    ASSERT_NE(fdf, nullptr);
    // All six entries of the second page count, the pop-up and the inline annotation included.
    EXPECT_EQ(count, 6);
    const CosObj fdfDict = Get(VqCosDocGetRoot(fdf), "FDF");
    const CosObj exported = Get(fdfDict, "Annots");
    ASSERT_EQ(VqCosArrayLength(exported), 6);
    // Looks only for ".pdf", so the check does not depend on the name or folder of the file that
    // was opened.
    EXPECT_NE(CosText(Get(fdfDict, "F")).find(".pdf"), std::string::npos);
    EXPECT_FALSE(HasPairingKey(exported));
    for (ASInt32 i = 0; i < 6; ++i) {
        // Page numbers start at 0, so the second page is "1". The number takes the place of the P
        // reference, which would point into the source document.
        EXPECT_EQ(CosText(Get(VqCosArrayGet(exported, i), "Page")), "1");
        EXPECT_FALSE(VqCosDictKnown(VqCosArrayGet(exported, i), A("P")));
    }
    // A reply exported before the note it answers loses IRT.
    const std::string links = "popup.Parent=(Note) (Note).Popup=popup (Reply).IRT=(Note) ";
    EXPECT_EQ(Links(exported), links);
    EXPECT_EQ(CosText(Get(Get(Get(VqCosArrayGet(exported, 1), "AP"), "N"), "BBox")), "[0 0 20 20]");

    PDDoc target = Open(vqtest::FileWith(3, ""));
    EXPECT_EQ(VqPDDocImportAnnotsFromFDF(target, fdf, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    // Closed before the result is read, so whatever is checked from here on has to live in the
    // target and not in the FDF.
    VqCosDocClose(fdf);
    const CosObj page = VqPDDocGetPageObjByNum(target, 1);
    const CosObj imported = Get(page, "Annots");
    ASSERT_EQ(VqCosArrayLength(imported), 6);
    EXPECT_EQ(Links(imported), links);
    EXPECT_FALSE(HasPairingKey(imported));
    // Page belongs to the FDF form only. On import it is used up to choose the page, and P is set
    // again in its place.
    EXPECT_FALSE(VqCosDictKnown(VqCosArrayGet(imported, 0), A("Page")));
    // CosText shows a page reference as "page#" and its object number, so this compares P with the
    // target's own page object.
    EXPECT_EQ(CosText(Get(VqCosArrayGet(imported, 1), "P")), "page#" + std::to_string(VqCosObjGetID(page)));
    EXPECT_EQ(CosText(Get(Get(Get(VqCosArrayGet(imported, 1), "AP"), "N"), "BBox")), "[0 0 20 20]");
    const std::string saved = SaveCopy(target);
    // Needs qpdf to be runnable on the machine. It checks the structure of the whole saved file,
    // which the lookups above do not cover.
    EXPECT_TRUE(Succeeds("qpdf --check '" + saved + "'"));
}

// A filter result of 0 leaves the annotation out of the export.
ASBool RefuseAll(PDDoc, PDPage, PDAnnot, CosObj) { return 0; }

// A document that was never saved exports without F, and a filter that
// refuses everything gives an empty Annots.
TEST_F(AnnotFDF, ExportWithoutAFile)
{
    PDDoc doc = Create();
    const ASFixedRect box{0, 200 * ASFixedOne, 200 * ASFixedOne, 0};
    PDPage page = VqPDDocCreatePage(doc, -1, box);
    ASFixedRect rect{0, 20 * ASFixedOne, 20 * ASFixedOne, 0};
    VqPDPageAddNewAnnot(page, -2, A("Text"), &rect);
    VqPDPageRelease(page);
    struct Case {
        const char* name;
        PDDocExportAnnotFilter filter;
        ASInt32 count;
    };
    const Case cases[] = {{"every annotation", nullptr, 1}, {"refusing filter", &RefuseAll, 0}};
    // The same document is exported twice. The refusing filter must still yield an FDF with an
    // Annots array of length 0 and a count of 0, instead of a null document or an untouched -1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASInt32 count = -1;
        const CosDoc fdf = VqPDDocExportAnnotsToFDF(doc, nullptr, nullptr, nullptr, nullptr, c.filter, &count);
        ASSERT_NE(fdf, nullptr);
        EXPECT_EQ(count, c.count);
        const CosObj fdfDict = Get(VqCosDocGetRoot(fdf), "FDF");
        EXPECT_FALSE(VqCosDictKnown(fdfDict, VqAtom(VqPredefinedAtom::F)));
        EXPECT_EQ(VqCosArrayLength(Get(fdfDict, "Annots")), c.count);
        EXPECT_FALSE(HasPairingKey(Get(fdfDict, "Annots")));
        VqCosDocClose(fdf);
    }
}

// A page that cannot be had ends the export with its error: no FDF comes
// back half built.
TEST_F(AnnotFDF, ExportFailureIsRaised)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // Count promises two pages but Kids holds one. The page count is taken from Count, so the
    // export handles page 0 with its annotation and then fails on page 1, when work has already
    // been done.
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 2 /MediaBox [0 0 200 200] >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /Annots [<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] >>] >>");
    b.Section("/Root 1 0 R");
    PDDoc doc = Open(b.Bytes());
    ASSERT_EQ(VqPDDocGetNumPages(doc), 2);
    ASInt32 count = -1;
    CosDoc fdf = nullptr;
    // The assignment happens only if the call returns, so fdf stays null after the error. That
    // count is still -1 shows that it is not written on the way to a failure.
    EXPECT_NE(RaisedCode([&] {
                  fdf = VqPDDocExportAnnotsToFDF(doc, nullptr, nullptr, nullptr, nullptr, nullptr, &count);
              }),
              0);
    EXPECT_EQ(fdf, nullptr);
    EXPECT_EQ(count, -1);
}

// An FDF Cos document with the given annotation dictionaries (each made
// indirect), or without an FDF dictionary when `elements` is null.
CosDoc MakeFDF(const std::vector<std::vector<std::pair<const char*, int>>>* elements)
{
    // The caller owns the returned document and has to close it.
    const CosDoc fdf = VqCosDocCreate(0);
    if (!elements)
        return fdf;
    const CosObj annots = VqCosNewArray(fdf, 0, 4);
    for (const auto& entries : *elements) {
        const CosObj annot = VqCosNewDict(fdf, 1, 4);
        VqCosDictPut(annot, A("Subtype"), VqCosNewName(fdf, 0, A("Text")));
        for (const auto& [key, value] : entries) {
            // For Rect the number of the entry is ignored and the array is always [0 10 20 30].
            // The other keys are stored as integers.
            if (std::string(key) == "Rect") {
                const CosObj rect = VqCosNewArray(fdf, 0, 4);
                for (int k = 0; k < 4; ++k)
                    VqCosArrayInsert(rect, k, VqCosNewInteger(fdf, 0, k * 10));
                VqCosDictPut(annot, A("Rect"), rect);
            } else {
                VqCosDictPut(annot, A(key), VqCosNewInteger(fdf, 0, value));
            }
        }
        VqCosArrayInsert(annots, VqCosArrayLength(annots), annot);
    }
    const CosObj dict = VqCosNewDict(fdf, 0, 1);
    VqCosDictPut(dict, A("Annots"), annots);
    VqCosDictPut(VqCosDocGetRoot(fdf), A("FDF"), dict);
    return fdf;
}

TEST_F(AnnotFDF, ImportPlacesWhatItCanAndLeavesNoPairingKey)
{
    using Entries = std::vector<std::pair<const char*, int>>;
    // The target has three pages, so Page 7 names none of them and that element is passed over.
    // The one without Page lands on page 0, giving {1, 0, 0}.
    const std::vector<Entries> pastTheEnd{{{"Rect", 0}, {"Page", 7}}, {{"Rect", 0}}};
    // The first element reaches page 2 and stays there, and the second has no Rect and raises. The
    // third would land on page 0, so the 0 expected there shows that the import stopped.
    const std::vector<Entries> badSecond{{{"Rect", 0}, {"Page", 2}}, {{"Page", 1}}, {{"Rect", 0}}};
    struct Case {
        const char* name;
        const std::vector<Entries>* elements;
        ASInt32 result;
        ASErrorCode raised;
        std::vector<int> perPage;
    };
    // A result of -1 reports a missing FDF dictionary without raising, while a bad annotation
    // raises. In the raising row the result column is not used.
    const Case cases[] = {
        {"no FDF dictionary", nullptr, -1, 0, {0, 0, 0}},
        {"page past the end, then no Page", &pastTheEnd, 0, 0, {1, 0, 0}},
        {"no Rect ends the import", &badSecond, 0, 0x40040009, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDDoc doc = Open(vqtest::FileWith(3, ""));
        const CosDoc fdf = MakeFDF(c.elements);
        ASInt32 result = 99;
        EXPECT_EQ(RaisedCode([&] {
                      result = VqPDDocImportAnnotsFromFDF(doc, fdf, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                          nullptr, nullptr);
                  }),
                  c.raised);
        // After a raise nothing was assigned and result still holds 99, so it is compared only
        // when the call returned.
        if (c.raised == 0) {
            EXPECT_EQ(result, c.result);
        }
        for (ASInt32 p = 0; p < 3; ++p) {
            const CosObj annots = Get(VqPDDocGetPageObjByNum(doc, p), "Annots");
            // A page that received nothing may have no Annots at all, so the type is tested before
            // the length is asked for.
            const ASInt32 n = VqCosObjGetType(annots) == CosArray ? VqCosArrayLength(annots) : 0;
            EXPECT_EQ(n, c.perPage[static_cast<size_t>(p)]) << "page " << p;
            if (n > 0) {
                // This also runs for the import that raised: annotations placed before the error
                // must have lost their pairing key too.
                EXPECT_FALSE(HasPairingKey(annots));
            }
        }
        // The import does not take over the FDF, whether it returns or raises, so it is closed
        // here in every case.
        VqCosDocClose(fdf);
    }
}

}  // namespace
