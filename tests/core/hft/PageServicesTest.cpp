// The page tree, page and transition services through PDHFT, as a plug-in
// calls them: a document made in memory grows a page tree through its Cos
// objects, and its pages are acquired, read, changed and released.

#include <gtest/gtest.h>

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
    EXPECT_EQ(VqPDDocGetNumPages(doc), 0);
    EXPECT_EQ(RaisedCode([&] { VqPDDocAcquirePage(doc, 0); }), 0x40030004u);

    // Root {Type Pages, Count 1, Kids [page], MediaBox, Rotate 90}; the page
    // has only its Type and Parent.
    const CosObj root = VqCosNewDict(cosDoc, 1, 5);
    const CosObj page = VqCosNewDict(cosDoc, 1, 2);
    const CosObj kids = VqCosNewArray(cosDoc, 0, 1);
    const CosObj box = VqCosNewArray(cosDoc, 0, 4);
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
    VqCosDictPut(VqCosDocGetRoot(cosDoc), atom("Pages"), root);

    ASSERT_EQ(VqPDDocGetNumPages(doc), 1);
    PDPage p = VqPDDocAcquirePage(doc, 0);
    EXPECT_EQ(VqPDPageGetDoc(p), doc);
    EXPECT_EQ(VqPDPageGetNumber(p), 0);
    EXPECT_EQ(VqCosObjEqual(VqPDPageGetCosObj(p), page), 1);
    EXPECT_EQ(VqPDPageNumberFromCosObj(page), 0);
    EXPECT_EQ(VqPDPageGetRotate(p), 90);
    ASFixedRect media{};
    VqPDPageGetMediaBox(p, &media);
    EXPECT_EQ(media.right, 700 * ASFixedOne);
    EXPECT_EQ(media.top, 800 * ASFixedOne);
    ASFixedMatrix m{};
    VqPDPageGetDefaultMatrix(p, &m);
    EXPECT_EQ(m.h, 0);
    EXPECT_EQ(m.v, 700 * ASFixedOne);

    const PDTrans trans = VqPDTransNew(doc, atom("Dissolve"), ASFixedOne / 2);
    VqPDPageSetTransition(p, trans);
    EXPECT_EQ(VqPDTransGetStyle(VqPDPageGetTransition(p)), atom("Dissolve"));
    EXPECT_EQ(VqPDTransGetDuration(VqPDPageGetTransition(p)), ASFixedOne / 2);

    PDPage same = VqPDPageFromCosObj(page);
    EXPECT_EQ(same, p);
    EXPECT_EQ(VqPDPageRelease(same), 1);
    EXPECT_EQ(VqPDPageRelease(p), 1);
    EXPECT_EQ(RaisedCode([&] { VqPDPageRelease(p); }), 0x40000003u);
    EXPECT_EQ(VqCosObjGetType(VqPDDocGetPageObjByNum(doc, 1)), CosNull);
    VqPDDocClose(doc);
}

}  // namespace
