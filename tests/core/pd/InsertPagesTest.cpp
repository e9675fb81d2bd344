// Inserting pages from another document (or the same one): page copies
// with their inherited attributes, page actions, annotations with pop-ups
// re-paired, links and named destinations re-targeted, the outline; chains
// that come back on themselves; and the arguments refused before anything
// is announced. The written files are checked by qpdf and pdftotext.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app/CVqCoreApp.h"
#include "core/cos/CVqCosObjReference.h"
#include "tests/core/as/ReportSupport.h"
#include "tests/core/pd/DocTreesSupport.h"
#include "tests/support/Bounded.h"
#include "tests/support/SharedFontForm.h"

namespace {

using vqtest::CosText;
using vqtest::Output;
using vqtest::RaisedCode;
using vqtest::Succeeds;

using InsertPages = vqtest::DocTreesTest;

ASAtom A(const char* name) { return VqASAtomFromString(name); }
CosObj Get(CosObj dict, const char* key) { return VqCosDictGet(dict, A(key)); }

// Three pages that take MediaBox, CropBox, Rotate and Resources from their
// Pages node. Page 1 (object 3) holds a note (20) with its pop-up (21)
// listed first, a link (22) to page 2, a reply (24) to the note and an
// entry that is no annotation; page 2 (4) a link (23) whose
// GoTo names Chap1 and goes on to a URI action whose Next leads back; page
// 1 opens with a GoTo to the string destination Intro. The outline's one
// item goes to page 2.
std::string SourceFile()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Dests 30 0 R /Names << /Dests 31 0 R >> /Outlines 40 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 300 400] "
                "/CropBox [10 10 290 390] /Rotate 90 /Resources 10 0 R >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 11 0 R /Annots [21 0 R 20 0 R 22 0 R 24 0 R 7] "
                "/AA << /O 25 0 R >> >>");
    b.Object(4, "<< /Type /Page /Parent 2 0 R /Contents 12 0 R /Annots [23 0 R] >>");
    b.Object(5, "<< /Type /Page /Parent 2 0 R /Contents 13 0 R /LastModified (D:19990101000000Z) >>");
    b.Object(10, "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
    b.Stream(11, "", "BT /F1 24 Tf 40 300 Td (Alpha page) Tj ET");
    b.Stream(12, "", "BT /F1 24 Tf 40 300 Td (Beta page) Tj ET");
    b.Stream(13, "", "BT /F1 24 Tf 40 300 Td (Gamma page) Tj ET");
    b.Object(20, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (Note) /P 3 0 R /Popup 21 0 R >>");
    b.Object(21, "<< /Type /Annot /Subtype /Popup /Rect [40 40 140 100] /P 3 0 R /Parent 20 0 R >>");
    b.Object(22, "<< /Type /Annot /Subtype /Link /Rect [10 50 60 70] /Dest [4 0 R /XYZ 100 700 null] >>");
    b.Object(23, "<< /Type /Annot /Subtype /Link /Rect [10 50 60 70] /A 26 0 R >>");
    b.Object(24, "<< /Type /Annot /Subtype /Text /Rect [10 80 30 90] /Contents (Reply) /P 3 0 R /IRT 20 0 R >>");
    b.Object(25, "<< /S /GoTo /D (Intro) >>");
    b.Object(26, "<< /Type /Action /S /GoTo /D /Chap1 /Next 27 0 R >>");
    b.Object(27, "<< /S /URI /URI (http://example.org/) /Next [26 0 R 27 0 R] >>");
    b.Object(30, "<< /Chap1 [5 0 R /Fit] >>");
    b.Object(31, "<< /Names [(Intro) [3 0 R /FitH 500]] >>");
    b.Object(40, "<< /Type /Outlines /First 41 0 R /Last 41 0 R /Count 1 >>");
    // The item's Next leads back to itself.
    b.Object(41, "<< /Title (Chapter) /Parent 40 0 R /Dest [4 0 R /Fit] /Next 41 0 R >>");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

void SaveTo(PDDoc doc, const std::string& path)
{
    VqASPathName name = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), path.c_str(), nullptr);
    try {
        VqPDDocSaveWithFlags(doc, kPDSaveFull, name, nullptr, nullptr, nullptr);
    } catch (...) {
        VqASFileSysReleasePath(nullptr, name);
        throw;
    }
    VqASFileSysReleasePath(nullptr, name);
}

ASUns32 PageId(PDDoc doc, ASInt32 index) { return VqCosObjGetID(VqPDDocGetPageObjByNum(doc, index)); }
std::string PageName(PDDoc doc, ASInt32 index) { return "page#" + std::to_string(PageId(doc, index)); }
CosObj AnnotAt(PDDoc doc, ASInt32 page, ASInt32 index)
{
    return VqCosArrayGet(Get(VqPDDocGetPageObjByNum(doc, page), "Annots"), index);
}

TEST_F(InsertPages, CopiesCarryInheritedAttributesAnnotationsAndLinks)
{
    PDDoc src = Open(SourceFile());
    // The target already names Chap1, so the copy must take another name.
    PDDoc doc = Open(vqtest::FileWith(2, "/Dests << /Chap1 [3 0 R /Fit] >>"));
    VqPDDocInsertPages(doc, 0, src, 0, 3, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(VqPDDocGetNumPages(doc), 5);

    for (ASInt32 i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const CosObj page = VqPDDocGetPageObjByNum(doc, i);
        EXPECT_EQ(CosText(Get(page, "MediaBox")), "[0 0 300 400]");
        EXPECT_EQ(CosText(Get(page, "CropBox")), "[10 10 290 390]");
        EXPECT_EQ(CosText(Get(page, "Rotate")), "90");
        EXPECT_EQ(VqCosObjGetType(Get(Get(Get(page, "Resources"), "Font"), "F1")), CosDict);
    }

    EXPECT_EQ(VqCosArrayLength(Get(VqPDDocGetPageObjByNum(doc, 1), "Annots")), 4);
    // A copy is modified when it is made.
    const std::string stamp = CosText(Get(VqPDDocGetPageObjByNum(doc, 3), "LastModified"));
    EXPECT_EQ(stamp.rfind("(D:", 0), 0u);
    EXPECT_NE(stamp, "(D:19990101000000Z)");
    EXPECT_FALSE(VqCosDictKnown(VqPDDocGetPageObjByNum(doc, 1), A("LastModified")));
    // The pop-up and its note, each copied once, point at each other.
    const CosObj popup = AnnotAt(doc, 1, 0);
    const CosObj note = AnnotAt(doc, 1, 1);
    EXPECT_EQ(CosText(Get(note, "Contents")), "(Note)");
    EXPECT_TRUE(VqCosObjEqual(Get(note, "Popup"), popup));
    EXPECT_TRUE(VqCosObjEqual(Get(popup, "Parent"), note));
    EXPECT_EQ(CosText(Get(note, "P")), PageName(doc, 1));
    // The reply answers the copy of the note, not a second copy of it.
    EXPECT_TRUE(VqCosObjEqual(Get(AnnotAt(doc, 1, 3), "IRT"), note));

    // Destinations lead to the copies, named ones under fresh names.
    EXPECT_EQ(CosText(Get(AnnotAt(doc, 1, 2), "Dest")), "[" + PageName(doc, 2) + " /XYZ 100 700 null]");
    const CosObj go = Get(AnnotAt(doc, 2, 0), "A");
    EXPECT_EQ(CosText(Get(go, "D")), "/Chap1_0");
    const CosObj dests = Get(VqCosDocGetRoot(doc->GetCosDoc()), "Dests");
    EXPECT_EQ(CosText(Get(dests, "Chap1_0")), "[" + PageName(doc, 3) + " /Fit]");
    EXPECT_EQ(CosText(Get(dests, "Chap1")), "[" + PageName(doc, 0) + " /Fit]");
    const CosObj open = Get(Get(VqPDDocGetPageObjByNum(doc, 1), "AA"), "O");
    EXPECT_EQ(CosText(Get(open, "D")), "(Intro)");
    CosObj intro;
    ASSERT_TRUE(VqPDNameTreeGet(VqPDDocGetNameTree(doc, A("Dests")), "Intro", 5, &intro));
    EXPECT_EQ(CosText(intro), "[" + PageName(doc, 1) + " /FitH 500]");

    // The outline item, whose Next came back to itself, is copied once.
    const PDBookmark root = VqPDDocGetBookmarkRoot(doc);
    const PDBookmark item = VqPDBookmarkGetFirstChild(root);
    char title[16] = {};
    VqPDBookmarkGetTitle(item, title, sizeof title);
    EXPECT_STREQ(title, "Chapter");
    EXPECT_TRUE(VqPDBookmarkEqual(VqPDBookmarkGetLastChild(root), item));
    EXPECT_TRUE(CosObjIsNull(Get(item, "Next")));
    EXPECT_EQ(CosText(Get(item, "Dest")), "[" + PageName(doc, 2) + " /Fit]");

    // Read back from the file, the pages show their text and the link still
    // leads to the copy of page 2.
    const std::string saved = SaveCopy(doc);
    EXPECT_TRUE(Succeeds("qpdf --check '" + saved + "'"));
    EXPECT_NE(Output("pdftotext -f 2 -l 2 '" + saved + "' -").find("Alpha page"), std::string::npos);
    EXPECT_NE(Output("pdftotext -f 4 -l 4 '" + saved + "' -").find("Gamma page"), std::string::npos);
    PDDoc back = OpenPath(saved);
    EXPECT_EQ(CosText(Get(AnnotAt(back, 1, 2), "Dest")), "[" + PageName(back, 2) + " /XYZ 100 700 null]");
    PDPage copy = VqPDDocAcquirePage(back, 3);
    EXPECT_EQ(VqPDPageGetRotate(copy), 90);
    VqPDPageRelease(copy);
}

// Actions rebuilt in the target: destinations re-pointed through the pages
// copied so far, other files' destinations kept, unsupported actions left out.
TEST_F(InsertPages, ActionsAndDestinationsAreRebuilt)
{
    const std::string longKey(1001, 'k');
    PDDoc src = Open(vqtest::FileWith(
        2, "",
        {"<< /S /GoTo /D [3 0 R /XYZ 100 700 null] >>", "<< /S /GoTo /D [4 0 R /XYZ 100 700 null] >>",
         "<< /S /GoToR /F (other.pdf) /D [2 /FitH 10 1 2 3 4 5] /NewWindow true >>", "<< /S /Launch /F (x) >>",
         "<< /Type /Annot /S /GoTo /D [3 0 R /Fit] >>", "<< /S /GoTo /D (" + longKey + ") >>",
         "<< /S /GoTo /D << /D [3 0 R /Fit] /Extra 1 >> >>", "<< /S /URI /URI (http://a/) /IsMap true /Other 1 >>",
         "<< /S /Named /N /NextPage /Other 1 >>"}));
    PDDoc doc = Open(vqtest::FileWith(1, ""));
    CopiedPageList pages{{VqPDDocAcquirePage(src, 0), VqPDDocAcquirePage(doc, 0)}};
    const std::string target = PageName(doc, 0);
    struct Case {
        const char* name;
        ASUns32 object;
        const char* key;
        std::string copied;  // the key's value in the copy, or "none" when the action is not copied
    };
    const Case cases[] = {
        {"page copied", 20, "D", "[" + target + " /XYZ 100 700 null]"},
        {"page not copied", 21, "D", "[null /XYZ 100 700 null]"},
        {"other file, cut to six", 22, "D", "[2 /FitH 10 1 2 3]"},
        {"other file's name", 22, "F", "(other.pdf)"},
        {"other file, new window", 22, "NewWindow", "true"},
        {"Launch", 23, "D", "none"},
        {"Type other than Action", 24, "D", "none"},
        {"string key too long", 25, "D", "null"},
        {"dictionary as a GoTo's D", 26, "D", "null"},
        {"URI", 27, "URI", "(http://a/)"},
        {"URI map flag", 27, "IsMap", "true"},
        {"unknown keys dropped", 27, "Other", "null"},
        {"viewer command", 28, "N", "/NextPage"},
        {"viewer command's unknown keys dropped", 28, "Other", "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CosObj copy = CVqPDDoc::CopyAction(VqCosNewReference(src->GetCosDoc(), c.object, 0), src, doc, pages);
        if (c.copied == "none") {
            EXPECT_TRUE(CosObjIsNull(copy));
            continue;
        }
        ASSERT_EQ(VqCosObjGetType(copy), CosDict);
        EXPECT_EQ(VqCosObjGetDoc(copy), doc->GetCosDoc());
        EXPECT_EQ(CosText(Get(copy, c.key)), c.copied);
    }
    // A destination dictionary (as annotations hold it) keeps only D.
    const CosObj dest = CVqPDDoc::CopyDest(Get(Obj(src, 26), "D"), doc->GetCosDoc(), pages, 1);
    EXPECT_EQ(CosText(Get(dest, "D")), "[" + target + " /Fit]");
    EXPECT_FALSE(VqCosDictKnown(dest, A("Extra")));
    for (CopiedPageData& data : pages) {
        VqPDPageRelease(data.sourcePage);
        VqPDPageRelease(data.newPage);
    }
}

// A Next chain that leads back to an action already copied, or to itself
// through an array, is copied once: the copies are linked the same way.
TEST_F(InsertPages, ActionCyclesAreCopiedOnce)
{
    PDDoc src = Open(SourceFile());
    PDDoc doc = Open(vqtest::FileWith(1, ""));
    const CosObj go = CVqPDDoc::CopyAction(Get(AnnotAt(src, 1, 0), "A"), src, doc, {});
    ASSERT_EQ(VqCosObjGetType(go), CosDict);
    const CosObj uri = Get(go, "Next");
    EXPECT_EQ(CosText(Get(uri, "URI")), "(http://example.org/)");
    const CosObj next = Get(uri, "Next");
    ASSERT_EQ(VqCosArrayLength(next), 2);
    EXPECT_TRUE(VqCosObjEqual(VqCosArrayGet(next, 0), go));
    EXPECT_TRUE(VqCosObjEqual(VqCosArrayGet(next, 1), uri));
}

// A chain of distinct actions longer than the copier follows ends in a
// null Next instead of exhausting the stack.
TEST_F(InsertPages, LongActionChainsAreCut)
{
    PDDoc src = Open(vqtest::FileWith(1, ""));
    PDDoc doc = Open(vqtest::FileWith(1, ""));
    const CosDoc cos = src->GetCosDoc();
    CosObj head;
    for (int i = 0; i < 5000; ++i) {
        const CosObj action = VqPDActionNew(src, A("URI"));
        VqCosDictPut(action, A("URI"), VqCosNewString(cos, 0, "u", 1));
        if (!CosObjIsNull(head))
            VqCosDictPut(action, A("Next"), head);
        head = action;
    }
    const CosObj copy = CVqPDDoc::CopyAction(head, src, doc, {});
    ASSERT_EQ(VqCosObjGetType(copy), CosDict);
    int length = 1;
    for (CosObj a = copy; VqCosObjGetType(Get(a, "Next")) == CosDict; a = Get(a, "Next"))
        ++length;
    EXPECT_GT(length, 100);
    EXPECT_LT(length, 5000);
}

ASBool StopFromSecondCall(void* data) { return ++*static_cast<int*>(data) >= 2 ? 1 : 0; }

// A cancel leaves the pages in so far without their actions and
// annotations; the outline is still copied (what leads to those pages) and
// nothing is raised.
TEST_F(InsertPages, CancelKeepsThePagesInSoFar)
{
    PDDoc src = Open(SourceFile());
    PDDoc doc = Open(vqtest::FileWith(1, ""));
    int calls = 0;
    EXPECT_EQ(RaisedCode([&] {
                  VqPDDocInsertPages(doc, -2, src, 0, 3, 1, nullptr, nullptr, &StopFromSecondCall, &calls);
              }),
              0);
    ASSERT_EQ(VqPDDocGetNumPages(doc), 2);
    const CosObj page = VqPDDocGetPageObjByNum(doc, 1);
    EXPECT_EQ(CosText(Get(page, "MediaBox")), "[0 0 300 400]");
    EXPECT_FALSE(VqCosDictKnown(page, A("Annots")));
    EXPECT_FALSE(VqCosDictKnown(page, A("AA")));
    // The outline was copied, without its one item: it leads to page 2, which
    // did not come.
    EXPECT_TRUE(VqCosDictKnown(VqCosDocGetRoot(doc->GetCosDoc()), A("Outlines")));
    EXPECT_FALSE(VqPDBookmarkHasChildren(VqPDDocGetBookmarkRoot(doc)));
}

// Widths of the pages' MediaBoxes, which tell FileWith's pages apart.
std::vector<int> Widths(PDDoc doc)
{
    std::vector<int> widths;
    for (ASInt32 i = 0; i < VqPDDocGetNumPages(doc); ++i) {
        const CosObj box = Get(VqPDDocGetPageObjByNum(doc, i), "MediaBox");
        widths.push_back(VqCosIntegerValue(VqCosArrayGet(box, 2)));
    }
    return widths;
}

// Inserting pages of a document into itself copies the pages asked for,
// even when the insertion point lies before them.
TEST_F(InsertPages, DuplicatesWithinOneDocument)
{
    struct Case {
        const char* name;
        ASInt32 afterPage;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {"in front", -1, {101, 102, 100, 101, 102}},
        {"between", 0, {100, 101, 102, 101, 102}},
        {"at the end", -2, {100, 101, 102, 101, 102}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDDoc doc = Open(vqtest::FileWith(3, ""));
        VqPDDocInsertPages(doc, c.afterPage, doc, 1, 2, 1, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(Widths(doc), c.widths);
        const std::string saved = SaveCopy(doc);
        EXPECT_TRUE(Succeeds("qpdf --check '" + saved + "'"));
    }
}

// A two-page form: "Name" has a widget on each page, "Address" (no type of
// its own) a kid on each, "Total" is a field and widget in one on page 1.
// The form names fonts in DR, its default appearance and alignment, asks
// for appearances and orders its calculations.
std::string TwoPageForm()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 13 0 R 16 0 R] "
                "/DR << /Font << /Helv 30 0 R /ZaDb 31 0 R >> >> /DA (/Helv 9 Tf 0 g) /Q 1 "
                "/NeedAppearances true /CO [16 0 R] >> >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 300] >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /Annots [11 0 R 14 0 R 16 0 R] >>");
    b.Object(4, "<< /Type /Page /Parent 2 0 R /Annots [12 0 R 15 0 R] >>");
    b.Object(10, "<< /T (Name) /FT /Tx /V (Ann) /Kids [11 0 R 12 0 R] >>");
    b.Object(11, "<< /Type /Annot /Subtype /Widget /Rect [10 10 110 30] /P 3 0 R /Parent 10 0 R >>");
    b.Object(12, "<< /Type /Annot /Subtype /Widget /Rect [10 10 110 30] /P 4 0 R /Parent 10 0 R >>");
    b.Object(13, "<< /T (Address) /Kids [14 0 R 15 0 R] >>");
    b.Object(14, "<< /Type /Annot /Subtype /Widget /T (street) /FT /Tx /Rect [10 40 110 60] /P 3 0 R "
                 "/Parent 13 0 R >>");
    b.Object(15, "<< /Type /Annot /Subtype /Widget /T (city) /FT /Tx /V (Paris) /Rect [10 40 110 60] /P 4 0 R "
                 "/Parent 13 0 R >>");
    b.Object(16, "<< /Type /Annot /Subtype /Widget /T (Total) /FT /Tx /Rect [10 70 110 90] /P 3 0 R >>");
    b.Object(30, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Object(31, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// A one-page form of its own with a field "Name", its Helv another font.
std::string OneFieldForm()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /DR << /Font << /Helv 6 0 R >> >> "
                "/DA (/Helv 12 Tf 0 g) >> >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /Annots [5 0 R] >>");
    b.Object(5, "<< /Type /Annot /Subtype /Widget /T (Name) /FT /Tx /V (Own) /Rect [10 10 110 30] /P 3 0 R >>");
    b.Object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// What qpdf reads of a saved form: every widget's full field name and its
// value, in its order.
std::vector<std::string> QpdfFields(const std::string& path)
{
    const std::string json = Output("qpdf --json --json-key=acroform '" + path + "'");
    std::vector<std::string> fields;
    std::size_t at = 0;
    while ((at = json.find("\"fullname\": \"", at)) != std::string::npos) {
        at += 13;
        std::string entry = json.substr(at, json.find('"', at) - at);
        const std::size_t value = json.find("\"value\": ", at);
        if (value != std::string::npos) {
            const std::size_t end = json.find_first_of("\n}", value);
            entry += "=" + json.substr(value + 9, end - value - 9);
        }
        fields.push_back(entry);
    }
    return fields;
}

// The partial names of the form's top-level fields.
std::vector<std::string> TopFieldNames(PDDoc doc)
{
    std::vector<std::string> names;
    const CosObj fields = Get(Get(VqCosDocGetRoot(doc->GetCosDoc()), "AcroForm"), "Fields");
    for (ASInt32 i = 0; VqCosObjGetType(fields) == CosArray && i < VqCosArrayLength(fields); ++i)
        names.push_back(CosText(Get(VqCosArrayGet(fields, i), "T")));
    return names;
}

// Fields of inserted pages join the target's form: the field tree with the
// kids that came, a top-level name the target already uses renamed, the
// form's defaults and resources merged; qpdf reads every field and a field
// filled afterwards keeps its value in the saved file.
TEST_F(InsertPages, FieldsOfInsertedPagesJoinTheForm)
{
    PDDoc src = Open(TwoPageForm());
    PDDoc doc = Open(OneFieldForm());
    VqPDDocInsertPages(doc, -2, src, 0, 2, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(VqPDDocGetNumPages(doc), 3);

    EXPECT_EQ(TopFieldNames(doc), (std::vector<std::string>{"(Name)", "(Name_1)",
                                                            "(Address)", "(Total)"}));
    const CosObj form = Get(VqCosDocGetRoot(doc->GetCosDoc()), "AcroForm");
    EXPECT_EQ(CosText(Get(form, "NeedAppearances")), "true");
    EXPECT_EQ(CosText(Get(form, "DA")), "(/Helv 12 Tf 0 g)");
    const CosObj fonts = Get(Get(form, "DR"), "Font");
    EXPECT_EQ(CosText(Get(Get(fonts, "Helv"), "BaseFont")), "/Courier");
    EXPECT_EQ(CosText(Get(Get(fonts, "ZaDb"), "BaseFont")), "/ZapfDingbats");
    // The fields that came keep the source's defaults, the target's stay.
    const CosObj fields = Get(form, "Fields");
    EXPECT_EQ(CosText(Get(VqCosArrayGet(fields, 1), "DA")), "(/Helv 9 Tf 0 g)");
    EXPECT_EQ(CosText(Get(VqCosArrayGet(fields, 3), "Q")), "1");
    EXPECT_FALSE(VqCosDictKnown(VqCosArrayGet(fields, 0), A("DA")));
    EXPECT_EQ(VqCosArrayLength(Get(form, "CO")), 1);
    EXPECT_TRUE(VqCosObjEqual(VqCosArrayGet(Get(form, "CO"), 0), VqCosArrayGet(fields, 3)));
    // Each copied widget hangs in its field's copy.
    const CosObj name = VqCosArrayGet(fields, 1);
    ASSERT_EQ(VqCosArrayLength(Get(name, "Kids")), 2);
    EXPECT_TRUE(VqCosObjEqual(VqCosArrayGet(Get(name, "Kids"), 0), AnnotAt(doc, 1, 0)));
    EXPECT_TRUE(VqCosObjEqual(VqCosArrayGet(Get(name, "Kids"), 1), AnnotAt(doc, 2, 0)));
    EXPECT_TRUE(VqCosObjEqual(Get(AnnotAt(doc, 2, 0), "Parent"), name));

    const PDField filled = VqPDDocFindFieldByName(doc, "Name_1");
    ASSERT_NE(filled, nullptr);
    const char bob[] = "Bob";
    VqPDFieldSetValue(filled, VqCosNewString(doc->GetCosDoc(), 0, bob, 3));
    const std::string saved = SaveCopy(doc);
    EXPECT_TRUE(Succeeds("qpdf --check '" + saved + "'"));
    EXPECT_TRUE(Succeeds("qpdf --json '" + saved + "' >/dev/null"));
    EXPECT_EQ(QpdfFields(saved),
              (std::vector<std::string>{"Name=\"u:Own\"", "Name_1=\"u:Bob\"", "Address.street=null", "Total=null",
                                        "Name_1=\"u:Bob\"", "Address.city=\"u:Paris\""}));
    EXPECT_EQ(Output("pdfinfo '" + saved + "' | grep '^Form'"), "Form:            AcroForm\n");
}

// Pages of one source inserted by separate calls (as Extract Pages and
// Split do, a page at a time) share their fields as they did in the source;
// the same form inserted twice gets fields of its own the second time.
TEST_F(InsertPages, FieldsOfOneSourceStayOneAcrossCalls)
{
    struct Case {
        const char* name;
        bool separateOpens;
        std::vector<std::string> top;
        std::vector<std::string> read;
    };
    const Case cases[] = {
        {"page by page",
         false,
         {"(Name)", "(Address)", "(Total)"},
         {"Name=\"u:Ann\"", "Address.street=null", "Total=null", "Name=\"u:Ann\"", "Address.city=\"u:Paris\""}},
        {"the form twice",
         true,
         {"(Name)", "(Address)", "(Total)", "(Name_1)", "(Address_1)"},
         {"Name=\"u:Ann\"", "Address.street=null", "Total=null", "Name_1=\"u:Ann\"",
          "Address_1.city=\"u:Paris\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDDoc src = Open(TwoPageForm());
        PDDoc doc = Open(vqtest::FileWith(1, ""));
        VqPDDocInsertPages(doc, -2, src, 0, 1, 0, nullptr, nullptr, nullptr, nullptr);
        PDDoc second = c.separateOpens ? Open(TwoPageForm()) : src;
        VqPDDocInsertPages(doc, -2, second, 1, 1, 0, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(TopFieldNames(doc), c.top);
        const std::string saved = SaveCopy(doc);
        EXPECT_TRUE(Succeeds("qpdf --check '" + saved + "'"));
        EXPECT_EQ(QpdfFields(saved), c.read);
    }
}

// The fonts of a copied form: the pages', the widgets' appearances' and
// the form's resources'.
std::vector<CosObj> FormFonts(PDDoc doc)
{
    std::vector<CosObj> fonts;
    for (ASInt32 p = 0; p < VqPDDocGetNumPages(doc); ++p) {
        const CosObj page = VqPDDocGetPageObjByNum(doc, p);
        fonts.push_back(Get(Get(Get(page, "Resources"), "Font"), "F1"));
        const CosObj annots = Get(page, "Annots");
        for (ASInt32 i = 0; i < VqCosArrayLength(annots); ++i) {
            const CosObj appearance = Get(Get(VqCosArrayGet(annots, i), "AP"), "N");
            fonts.push_back(Get(Get(Get(VqCosStreamDict(appearance), "Resources"), "Font"), "Sh"));
        }
    }
    fonts.push_back(Get(Get(Get(Get(VqCosDocGetRoot(doc->GetCosDoc()), "AcroForm"), "DR"), "Font"), "Sh"));
    return fonts;
}

// An object that the pages, the widgets' appearances and the form's
// resources all name comes over once, whether the pages come in one call
// or one call each (as a split or an extract of scattered pages makes
// them); a copy the target has since let go of is made again rather than
// named dead, and a source changed between the calls is copied anew.
TEST_F(InsertPages, ObjectsSharedInTheSourceComeOverOnce)
{
    const struct {
        const char* name;
        std::vector<std::pair<ASInt32, ASInt32>> calls;  // first page, count
    } cases[] = {
        {"one call", {{0, 2}}},
        {"a page at a time", {{0, 1}, {1, 1}}},
        {"the second page first", {{1, 1}, {0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PDDoc src = Open(vqtest::SharedFontForm(2, 2));
        PDDoc doc = Open(vqtest::FileWith(1, ""));
        for (const auto& [first, count] : c.calls)
            VqPDDocInsertPages(doc, -2, src, first, count, 0, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(VqPDDocGetNumPages(doc), 3);
        VqPDDocDeletePages(doc, 0, 0, nullptr, nullptr);
        const std::vector<CosObj> fonts = FormFonts(doc);
        ASSERT_EQ(fonts.size(), 7u);
        for (const CosObj& font : fonts) {
            ASSERT_EQ(VqCosObjGetType(font), CosDict);
            EXPECT_TRUE(VqCosObjEqual(font, fonts[0])) << VqCosObjGetID(font) << " " << VqCosObjGetID(fonts[0]);
        }
        const std::string saved = SaveCopy(doc);
        EXPECT_TRUE(Succeeds("qpdf --check '" + saved + "'"));
        // The program's bytes are in the file once.
        EXPECT_EQ(Output("qpdf --json --json-key=qpdf '" + saved + "' | grep -c '\"/Length1\": " +
                         std::to_string(vqtest::kSharedFontProgramBytes) + "'"),
                  "1\n");
    }

    // The font the first call brought is let go of before the second call.
    PDDoc src = Open(vqtest::SharedFontForm(2, 2));
    PDDoc doc = Open(vqtest::FileWith(1, ""));
    VqPDDocInsertPages(doc, -2, src, 0, 1, 0, nullptr, nullptr, nullptr, nullptr);
    const CosObj first = Get(Get(Get(VqPDDocGetPageObjByNum(doc, 1), "Resources"), "Font"), "F1");
    VqCosObjDestroy(first);
    VqPDDocInsertPages(doc, -2, src, 1, 1, 0, nullptr, nullptr, nullptr, nullptr);
    const CosObj again = Get(Get(Get(VqPDDocGetPageObjByNum(doc, 2), "Resources"), "Font"), "F1");
    ASSERT_EQ(VqCosObjGetType(again), CosDict);
    EXPECT_EQ(VqCosStreamLength(Get(Get(again, "FontDescriptor"), "FontFile2")), vqtest::kSharedFontProgramBytes);

    // A source changed between the calls (a name added to the font the
    // pages share) gives the later page a copy of what it holds now.
    PDDoc edited = Open(vqtest::SharedFontForm(2, 2));
    PDDoc into = Open(vqtest::FileWith(1, ""));
    VqPDDocInsertPages(into, -2, edited, 0, 1, 0, nullptr, nullptr, nullptr, nullptr);
    const CosObj shared = Get(Get(Get(VqPDDocGetPageObjByNum(edited, 1), "Resources"), "Font"), "F1");
    VqCosDictPut(shared, A("Edited"), VqCosNewBoolean(edited->GetCosDoc(), 0, 1));
    VqPDDocInsertPages(into, -2, edited, 1, 1, 0, nullptr, nullptr, nullptr, nullptr);
    const CosObj later = Get(Get(Get(VqPDDocGetPageObjByNum(into, 2), "Resources"), "Font"), "F1");
    EXPECT_EQ(CosText(Get(later, "Edited")), "true");

    // Within one document each duplicate is a page of its own, and the
    // duplicates share one copy of the font.
    VqPDDocInsertPages(src, -2, src, 0, 2, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(VqPDDocGetNumPages(src), 4);
    EXPECT_FALSE(VqCosObjEqual(VqPDDocGetPageObjByNum(src, 0), VqPDDocGetPageObjByNum(src, 2)));
    const CosObj copied = Get(Get(Get(VqPDDocGetPageObjByNum(src, 2), "Resources"), "Font"), "F1");
    EXPECT_TRUE(VqCosObjEqual(copied, Get(Get(Get(VqPDDocGetPageObjByNum(src, 3), "Resources"), "Font"), "F1")));
}

// A target whose form has a nameless node listing itself twice (each level
// of the walk for the names in use would meet it twice as often): the
// fields still arrive, a clashing name renamed, in a bounded time.
TEST_F(InsertPages, FieldsJoinATargetFormWhoseTreeListsANodeTwice)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R] >> >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /Annots [6 0 R] >>");
    b.Object(5, "<< /Kids [5 0 R 5 0 R] >>");
    b.Object(6, "<< /Type /Annot /Subtype /Widget /T (Name) /FT /Tx /Rect [10 10 110 30] /P 3 0 R >>");
    b.Section("/Root 1 0 R");
    PDDoc doc = Open(b.Bytes());
    PDDoc src = Open(TwoPageForm());
    EXPECT_EQ(vqtest::RunBounded([&]() -> std::string {
                  VqPDDocInsertPages(doc, -2, src, 0, 2, 0, nullptr, nullptr, nullptr, nullptr);
                  std::string names;
                  for (const std::string& name : TopFieldNames(doc))
                      names += name + " ";
                  return names == "null (Name) (Name_1) (Address) (Total) " ? "" : "top fields: " + names;
              }),
              "");
}

// The procedure of VqPDDocOpenEx that offers one password, as the owner's
// and then as the user's.
ASBool OfferPassword(PDDoc doc, void* data)
{
    std::string password = *static_cast<const std::string*>(data);
    if (VqPDDocAuthorize(doc, 2, password.data()) & 2)
        return 1;
    return (VqPDDocAuthorize(doc, 1, password.data()) & 1) ? 1 : 0;
}

// Pages of encrypted files come over plain, or not at all: a file opened
// without its password (no authorization step) and one whose security
// forbids assembling or copying give nothing, before anything changes; a
// Cos copy or a save of the locked file raises rather than carrying noise.
TEST_F(InsertPages, EncryptedSourcesGivePlainPagesOrNone)
{
    const std::string plain = dir_.write("plain.pdf", SourceFile());
    struct Row {
        const char* name;
        const char* qpdf;      // the encryption qpdf gives the source
        const char* password;  // offered when opening; null: VqPDDocOpen, no authorization
        ASErrorCode code;      // 0: the pages come over
    } const rows[] = {
        {"rc4 128, empty user password", "'' owner 128 --use-aes=n", "", 0},
        {"rc4 40, typed user password", "user owner 40", "user", 0},
        {"aes 128, unencrypted metadata", "'' owner 128 --use-aes=y --cleartext-metadata", "", 0},
        {"opened without its password", "'' owner 128 --use-aes=n", nullptr, 0x40030027},
        {"copying forbidden", "'' owner 128 --use-aes=y --extract=n", "", 0x40030028},
        {"assembling forbidden", "'' owner 128 --use-aes=n --assemble=n", "", 0x40030028},
        {"rc4 40, changing forbidden", "'' owner 40 --modify=n", "", 0x40030028},
        {"every right withheld, opened by the owner", "user owner 128 --use-aes=y --extract=n --assemble=n "
                                                      "--modify=none", "owner", 0},
    };
    int run = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string source = (dir_.path() / ("source" + std::to_string(++run) + ".pdf")).string();
        ASSERT_TRUE(Succeeds(std::string("qpdf --allow-weak-crypto --encrypt ") + r.qpdf + " -- '" + plain + "' '" +
                             source + "'"));
        VqASPathName name = VqASFileSysCreatePathName(nullptr, A("Cstring"), source.c_str(), nullptr);
        std::string password = r.password ? r.password : "";
        PDDoc src = r.password ? VqPDDocOpenEx(name, nullptr, &OfferPassword, &password, 0)
                               : VqPDDocOpen(name, nullptr, nullptr, 0);
        VqASFileSysReleasePath(nullptr, name);
        docs_.push_back(src);
        PDDoc doc = Open(vqtest::FileWith(1, ""));
        EXPECT_EQ(RaisedCode([&] {
                      VqPDDocInsertPages(doc, 0, src, 0, 3, 1, nullptr, nullptr, nullptr, nullptr);
                  }),
                  r.code);
        if (r.code != 0) {
            EXPECT_EQ(VqPDDocGetNumPages(doc), 1) << "nothing inserted";
            if (r.code == 0x40030027) {
                const CosObj contents = Get(VqPDDocGetPageObjByNum(src, 0), "Contents");
                EXPECT_EQ(RaisedCode([&] { VqCosObjCopy(contents, doc->GetCosDoc(), 1); }), 0x40030027);
                const CosObj note = Get(AnnotAt(src, 0, 1), "Contents");
                EXPECT_EQ(RaisedCode([&] { VqCosObjCopy(note, doc->GetCosDoc(), 1); }), 0x40030027);
                // RC4 with a key that is not the file's deciphers to noise
                // without a complaint: nothing of it is written.
                const std::string noise = (dir_.path() / "locked-saved.pdf").string();
                EXPECT_EQ(RaisedCode([&] { SaveTo(src, noise); }), 0x40030027);
                EXPECT_FALSE(std::filesystem::exists(noise));
            }
            continue;
        }
        const std::string saved = SaveCopy(doc);
        EXPECT_TRUE(Succeeds("qpdf --check '" + saved + "'"));
        const std::string text = Output("pdftotext '" + saved + "' - 2>/dev/null");
        for (const char* word : {"Alpha page", "Beta page", "Gamma page"})
            EXPECT_NE(text.find(word), std::string::npos) << word;
    }
}

std::vector<int> gHeardTypes;
using W = std::uintptr_t;
void Heard1(W, W, W, W, W, void*) { gHeardTypes.push_back(1); }
void Heard2(W, W, W, W, W, W, void*) { gHeardTypes.push_back(2); }
void Heard9(W, W, W, W, void*) { gHeardTypes.push_back(9); }
void Heard10(W, W, W, W, W, void*) { gHeardTypes.push_back(10); }

// Refused arguments raise before any will-change notification; a source
// page past the end raises after the closing ones, with the earlier pages in.
TEST_F(InsertPages, ArgumentsAreCheckedBeforeListenersHear)
{
    PDDoc src = Open(vqtest::FileWith(3, ""));
    PDDoc doc = Open(vqtest::FileWith(2, ""));
    CVqCoreApp& app = CVqCoreApp::Instance();
    const std::pair<ASInt32, VqAVNotificationProc> procs[] = {
        {1, reinterpret_cast<VqAVNotificationProc>(&Heard1)},
        {2, reinterpret_cast<VqAVNotificationProc>(&Heard2)},
        {9, reinterpret_cast<VqAVNotificationProc>(&Heard9)},
        {10, reinterpret_cast<VqAVNotificationProc>(&Heard10)},
    };
    for (const auto& [type, proc] : procs)
        ASSERT_TRUE(app.RegisterNotification(type, this, proc, nullptr));
    ASProgressMonitorRec badMonitor{};
    badMonitor.size = 7;
    struct Case {
        const char* name;
        ASInt32 afterPage;
        ASInt32 first;
        ASInt32 count;
        ASProgressMonitor monitor;
        ASErrorCode code;
        std::vector<int> heard;
        int pages;
    };
    const Case cases[] = {
        {"afterPage below -2", -3, 0, 1, nullptr, 0x40000003, {}, 2},
        {"no pages", 0, 0, 0, nullptr, 0x40030048, {}, 2},
        {"bad monitor", 0, 0, 1, &badMonitor, 0x40000003, {}, 2},
        {"source range past the numbers", 0, 0x7FFFFFFF, 2, nullptr, 0x40000003, {}, 2},
        {"source past its end", -2, 2, 2, nullptr, 0x4003004B, {1, 9, 2, 10}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gHeardTypes.clear();
        EXPECT_EQ(RaisedCode([&] {
                      VqPDDocInsertPages(doc, c.afterPage, src, c.first, c.count, 0, c.monitor, nullptr, nullptr,
                                         nullptr);
                  }),
                  c.code);
        EXPECT_EQ(gHeardTypes, c.heard);
        EXPECT_EQ(VqPDDocGetNumPages(doc), c.pages);
    }
    for (const auto& [type, proc] : procs)
        app.UnregisterNotification(type, this, proc, nullptr);
}

}  // namespace
