// Threads and beads, page insertion between documents and the FDF exchange
// of comments through PDHFT, as a plug-in calls them.

#include <gtest/gtest.h>

#include "tests/core/hft/CoreLibrary.h"
#include "tests/support/RaisedCode.h"

namespace {

using namespace vq::hft;
using vqtest::RaisedCode;

using PageCopyServices = vqtest::CoreTablesTest;

TEST_F(PageCopyServices, ThreadsPagesAndCommentsThroughTheTables)
{
    const auto atom = [](const char* name) { return VqASAtomFromString(name); };
    const ASFixedRect box{0, 300 * ASFixedOne, 200 * ASFixedOne, 0};
    PDDoc src = VqPDDocCreate();
    PDPage first = VqPDDocCreatePage(src, -2, box);
    PDPage second = VqPDDocCreatePage(src, -2, box);
    ASFixedRect rect{10 * ASFixedOne, 40 * ASFixedOne, 40 * ASFixedOne, 10 * ASFixedOne};
    VqPDPageAddNewAnnot(first, -2, atom("Text"), &rect);

    // A thread over both pages: a ring of two beads entered at the first.
    const PDThread thread = VqPDThreadNew(src);
    const PDBead a = VqPDBeadNew(first, &rect);
    const PDBead b = VqPDBeadNew(second, &rect);
    VqPDBeadInsert(a, b);
    VqPDThreadSetFirstBead(thread, a);
    EXPECT_EQ(VqPDBeadEqual(VqPDThreadGetFirstBead(thread), a), 1);
    EXPECT_EQ(VqPDBeadEqual(VqCosDictGet(b, atom("N")), a), 1);
    VqPDBeadDestroy(a);
    EXPECT_EQ(VqPDBeadEqual(VqPDThreadGetFirstBead(thread), b), 1);
    VqPDPageRelease(first);
    VqPDPageRelease(second);

    PDDoc doc = VqPDDocCreate();
    VqPDDocInsertPages(doc, -2, src, 0, 2, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(VqPDDocGetNumPages(doc), 2);
    // Asked for bookmarks, a source without an outline is left without one.
    EXPECT_EQ(VqCosDictKnown(VqCosDocGetRoot(VqPDDocGetCosDoc(src)), atom("Outlines")), 0);
    PDPage copy = VqPDDocAcquirePage(doc, 0);
    EXPECT_EQ(VqPDPageGetNumAnnots(copy), 1);
    VqPDPageRelease(copy);
    EXPECT_EQ(RaisedCode([&] { VqPDDocInsertPages(doc, -5, src, 0, 1, 0, nullptr, nullptr, nullptr, nullptr); }),
              0x40000003u);

    ASInt32 count = 0;
    const CosDoc fdf = VqPDDocExportAnnotsToFDF(doc, nullptr, nullptr, nullptr, nullptr, nullptr, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(VqPDDocImportAnnotsFromFDF(src, fdf, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    PDPage back = VqPDDocAcquirePage(src, 0);
    EXPECT_EQ(VqPDPageGetNumAnnots(back), 2);
    VqPDPageRelease(back);
    VqCosDocClose(fdf);
    VqPDDocClose(doc);
    VqPDDocClose(src);
}

}  // namespace
