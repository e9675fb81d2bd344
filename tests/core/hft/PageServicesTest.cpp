// The page tree, page and transition services through PDHFT, as a plug-in
// calls them: a document made in memory grows a page tree through its Cos
// objects, and its pages are acquired, read, changed and released.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/hft/CoreLibrary.h"
#include "tests/support/RaisedCode.h"

namespace {

using namespace vq::hft;
using vqtest::RaisedCode;

using PageServices = vqtest::CoreTablesTest;

TEST_F(PageServices, APageTreeBuiltThroughCosObjectsIsCountedAcquiredAndChanged)
{
    PDDoc doc = VqPDDocCreate();
    const CosDoc cosDoc = VqPDDocGetCosDoc(doc);
    const auto atom = [](const char* name) { return VqASAtomFromString(name); };
    // Counting pages in a new document gives 0 without raising, whereas acquiring page 0 of it
    // raises.
    EXPECT_EQ(VqPDDocGetNumPages(doc), 0);
    EXPECT_EQ(RaisedCode([&] { VqPDDocAcquirePage(doc, 0); }), 0x40030004u);

    // Root {Type Pages, Count 1, Kids [page], MediaBox, Rotate 90}; the page
    // has only its Type and Parent.
    const CosObj root = VqCosNewDict(cosDoc, 1, 5);
    // The root and the page are made indirect because they point at each other, through Kids and
    // Parent. The arrays have one owner each and can stay direct.
    const CosObj page = VqCosNewDict(cosDoc, 1, 2);
    const CosObj kids = VqCosNewArray(cosDoc, 0, 1);
    const CosObj box = VqCosNewArray(cosDoc, 0, 4);
    // Fills the box as [0 0 700 800]: i = 2 gives 500 + 200 and i = 3 gives 500 + 300.
    for (ASInt32 i = 0; i < 4; ++i)
        VqCosArrayPut(box, i, VqCosNewInteger(cosDoc, 0, i < 2 ? 0 : 500 + 100 * i));
    VqCosArrayInsert(kids, 0, page);
    VqCosDictPut(root, atom("Type"), VqCosNewName(cosDoc, 0, atom("Pages")));
    VqCosDictPut(root, atom("Count"), VqCosNewInteger(cosDoc, 0, 1));
    VqCosDictPut(root, atom("Kids"), kids);
    VqCosDictPut(root, atom("MediaBox"), box);
    VqCosDictPut(root, atom("Rotate"), VqCosNewInteger(cosDoc, 0, 90));
    VqCosDictPut(page, atom("Type"), VqCosNewName(cosDoc, 0, atom("Page")));
    VqCosDictPut(page, atom("Parent"), root);
    // Hanging the finished tree on the catalog is what takes the page count from 0 to 1.
    VqCosDictPut(VqCosDocGetRoot(cosDoc), atom("Pages"), root);

    ASSERT_EQ(VqPDDocGetNumPages(doc), 1);
    PDPage p = VqPDDocAcquirePage(doc, 0);
    EXPECT_EQ(VqPDPageGetDoc(p), doc);
    EXPECT_EQ(VqPDPageGetNumber(p), 0);
    EXPECT_EQ(VqCosObjEqual(VqPDPageGetCosObj(p), page), 1);
    EXPECT_EQ(VqPDPageNumberFromCosObj(page), 0);
    // The page has no Rotate or MediaBox of its own, so both values read here are inherited from
    // the root through Parent.
    EXPECT_EQ(VqPDPageGetRotate(p), 90);
    ASFixedRect media{};
    VqPDPageGetMediaBox(p, &media);
    EXPECT_EQ(media.right, 700 * ASFixedOne);
    EXPECT_EQ(media.top, 800 * ASFixedOne);
    ASFixedMatrix m{};
    VqPDPageGetDefaultMatrix(p, &m);
    // Turned by 90 degrees, the 700 by 800 page is 800 wide and 700 high, and its origin lands at
    // the top left corner, (0, 700).
    EXPECT_EQ(m.h, 0);
    EXPECT_EQ(m.v, 700 * ASFixedOne);

    const PDTrans trans = VqPDTransNew(doc, atom("Dissolve"), ASFixedOne / 2);
    VqPDPageSetTransition(p, trans);
    // Style and duration are read back through the page rather than from trans, which shows that
    // the page itself holds the transition.
    EXPECT_EQ(VqPDTransGetStyle(VqPDPageGetTransition(p)), atom("Dissolve"));
    EXPECT_EQ(VqPDTransGetDuration(VqPDPageGetTransition(p)), ASFixedOne / 2);

    // Acquiring the same page again yields the same handle with a second reference. Two releases
    // are therefore in order, and the third one raises.
    PDPage same = VqPDPageFromCosObj(page);
    EXPECT_EQ(same, p);
    EXPECT_EQ(VqPDPageRelease(same), 1);
    EXPECT_EQ(VqPDPageRelease(p), 1);
    EXPECT_EQ(RaisedCode([&] { VqPDPageRelease(p); }), 0x40000003u);
    // Past the last page this lookup returns a null object instead of raising, unlike acquiring a
    // page.
    EXPECT_EQ(VqCosObjGetType(VqPDDocGetPageObjByNum(doc, 1)), CosNull);
    VqPDDocClose(doc);
}

TEST_F(PageServices, PagesAreCreatedMovedAndDeletedAndTheirContentsChangedThroughTheTables)
{
    PDDoc doc = VqPDDocCreate();
    const CosDoc cosDoc = VqPDDocGetCosDoc(doc);
    const auto atom = [](const char* name) { return VqASAtomFromString(name); };
    const ASFixedRect box{0, 200 * ASFixedOne, 100 * ASFixedOne, 0};
    // Keeps the Cos dictionary of each page so that pages can be recognised by identity after
    // their handles are released and their numbers have changed.
    std::vector<CosObj> dicts;
    for (ASInt32 i = 0; i < 3; ++i) {
        // As the page to insert after, -2 means the last one, so the pages end up in creation
        // order, [0 1 2].
        PDPage p = VqPDDocCreatePage(doc, -2, box);
        dicts.push_back(VqPDPageGetCosObj(p));
        VqPDPageRelease(p);
    }
    // Page 2 moves to the position after -1, which is before the first page.
    VqPDDocMovePage(doc, -1, 2);  // [2 0 1]
    EXPECT_EQ(VqCosObjEqual(VqPDDocGetPageObjByNum(doc, 0), dicts[2]), 1);
    VqPDDocDeletePages(doc, 1, 1, nullptr, nullptr);  // [2 1]
    EXPECT_EQ(VqPDDocGetNumPages(doc), 2);
    // -5 is neither a page number nor one of the special positions -1 and -2, so the call raises.
    EXPECT_EQ(RaisedCode([&] { VqPDDocInsertCosPage(doc, -5, dicts[0]); }), 0x40000003u);
    // Deleting the page took it out of the tree only; its dictionary is still usable and goes back
    // in at the end.
    VqPDDocInsertCosPage(doc, -2, dicts[0]);  // [2 1 0]
    EXPECT_EQ(VqCosObjEqual(VqPDDocGetPageObjByNum(doc, 2), dicts[0]), 1);
    // None of these pages was given a thumbnail, so the call has to cope with finding nothing to
    // delete.
    VqPDDocDeleteThumbs(doc, 0, 2, nullptr, nullptr);

    PDPage p = VqPDDocAcquirePage(doc, 0);
    ASFixedRect rect{0, 10 * ASFixedOne, 10 * ASFixedOne, 0};
    const PDAnnot annot = VqPDPageAddNewAnnot(p, -2, atom("Square"), &rect);
    EXPECT_EQ(VqPDPageGetNumAnnots(p), 1);
    EXPECT_EQ(VqPDPageGetAnnotIndex(p, annot), 0);
    VqPDPageRemoveAnnot(p, 0);
    EXPECT_EQ(VqPDPageGetNumAnnots(p), 0);
    VqPDPageAddResource(p, "ExtGState", "G1", VqCosNewDict(cosDoc, 0, 1));
    // Resources are nested by category and then by name, so G1 is looked up inside the ExtGState
    // dictionary.
    EXPECT_EQ(VqCosDictKnown(VqCosDictGet(VqPDPageGetResources(p), atom("ExtGState")), atom("G1")), 1);
    VqPDPageRemoveResource(p, "ExtGState", "G1");
    EXPECT_EQ(VqCosObjGetType(VqPDPageGetContents(p)), CosNull);

    // A page without contents gives an empty content object; nothing cached
    // is nothing to write.
    PDEContent content = VqPDPageAcquirePDEContent(p, nullptr);
    EXPECT_EQ(VqPDEContentGetNumElems(content), 0);
    // The single acquire is given back here, and 0 is the result.
    EXPECT_EQ(VqPDPageReleasePDEContent(p, nullptr), 0);
    EXPECT_EQ(VqPDPageSetPDEContent(p, nullptr), 1);
    VqPDPageNotifyContentsDidChange(p);
    VqPDPageRelease(p);
    VqPDDocClose(doc);
}

// Page contents, one stream or an array of streams read as one, become an
// element tree; contents past the parser's limits leave the page without one.
TEST_F(PageServices, AcquiredContentIsParsedFromTheStreamsOfThePage)
{
    PDDoc doc = VqPDDocCreate();
    const CosDoc cosDoc = VqPDDocGetCosDoc(doc);
    const auto atom = [](const char* name) { return VqASAtomFromString(name); };
    // Builds an indirect stream object, as PDF requires of streams, from raw bytes. The -1 length
    // means reading the source to its end. The memory stream is closed before the object is
    // returned, while the string behind it is still alive.
    const auto stream = [&](const std::string& bytes) {
        VqASStm stm = VqASMemStmOpen(bytes.data(), static_cast<ASInt32>(bytes.size()));
        const CosObj s = VqCosInitializeStream(cosDoc, 1, stm, 0, 0, VqCosNewDict(cosDoc, 0, 1), VqCosNewNull(), -1);
        VqASStmClose(stm);
        return s;
    };
    const CosObj root = VqCosNewDict(cosDoc, 1, 4);
    const CosObj kids = VqCosNewArray(cosDoc, 0, 2);
    CosObj pages[3];
    for (CosObj& page : pages) {
        page = VqCosNewDict(cosDoc, 1, 3);
        VqCosDictPut(page, atom("Type"), VqCosNewName(cosDoc, 0, atom("Page")));
        VqCosDictPut(page, atom("Parent"), root);
        // Inserting at the current length appends, so Kids keeps the order of the array.
        VqCosArrayInsert(kids, VqCosArrayLength(kids), page);
    }
    const CosObj parts = VqCosNewArray(cosDoc, 0, 2);
    // The split falls inside a number: this part ends in "1" and the next begins with "0 10 l".
    // Joined without a separator they read "10 10 l"; with a space the line would end at 0 10
    // instead.
    VqCosArrayInsert(parts, 0, stream("0 0 m 1"));
    VqCosArrayInsert(parts, 1, stream("0 10 l S q 1 0 0 1 5 5 cm 0 0 10 10 re f Q"));
    VqCosDictPut(pages[0], atom("Contents"), parts);
    // The rectangle sits between BMC and EMC, so the top level shows one element of another type
    // than the path's 2.
    VqCosDictPut(pages[1], atom("Contents"), stream("/Span BMC 0 0 1 1 re f EMC"));
    std::string deep;
    // Each q saves the graphics state and no Q restores it, so the nesting reaches 5000 levels.
    for (int i = 0; i < 5000; ++i)
        deep += "q ";
    VqCosDictPut(pages[2], atom("Contents"), stream(deep));
    VqCosDictPut(root, atom("Type"), VqCosNewName(cosDoc, 0, atom("Pages")));
    VqCosDictPut(root, atom("Count"), VqCosNewInteger(cosDoc, 0, 3));
    VqCosDictPut(root, atom("Kids"), kids);
    VqCosDictPut(VqCosDocGetRoot(cosDoc), atom("Pages"), root);

    PDPage first = VqPDDocAcquirePage(doc, 0);
    PDEContent content = VqPDPageAcquirePDEContent(first, nullptr);
    ASSERT_EQ(VqPDEContentGetNumElems(content), 2);
    PDEElement line = VqPDEContentGetElem(content, 0);
    // The type is asserted first because the cast to PDEPath below checks nothing.
    ASSERT_EQ(VqPDEGetType(reinterpret_cast<PDEObject>(line)), 2);
    ASInt32 data[6] = {};
    // A move and a line take three integers each, an operator and a point, hence 6 * 4 = 24 bytes.
    // The end point of the line is in data[4] and data[5].
    ASSERT_EQ(VqPDEPathGetData(reinterpret_cast<PDEPath>(line), data, sizeof data), 24);
    EXPECT_EQ(data[4], 10 * ASFixedOne);  // "1" and "0 10 l" joined: 10 10
    EXPECT_EQ(data[5], 10 * ASFixedOne);
    ASFixedMatrix m{};
    // The second element is the rectangle, whose matrix carries the 5 5 translation set by cm.
    VqPDEElementGetMatrix(VqPDEContentGetElem(content, 1), &m);
    EXPECT_EQ(m.h, 5 * ASFixedOne);
    VqPDPageReleasePDEContent(first, nullptr);
    VqPDPageRelease(first);

    PDPage second = VqPDDocAcquirePage(doc, 1);
    content = VqPDPageAcquirePDEContent(second, nullptr);
    ASSERT_EQ(VqPDEContentGetNumElems(content), 1);
    EXPECT_EQ(VqPDEGetType(reinterpret_cast<PDEObject>(VqPDEContentGetElem(content, 0))), 12);
    VqPDPageReleasePDEContent(second, nullptr);
    VqPDPageRelease(second);

    PDPage third = VqPDDocAcquirePage(doc, 2);
    EXPECT_EQ(RaisedCode([&] { VqPDPageAcquirePDEContent(third, nullptr); }), 0x40000004u);
    // The failed acquire left nothing held on the content, but the page's own reference remains
    // and still has to be released.
    EXPECT_EQ(VqPDPageReleasePDEContent(third, nullptr), 0);
    VqPDPageRelease(third);
    VqPDDocClose(doc);
}

}  // namespace
