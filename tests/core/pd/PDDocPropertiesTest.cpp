// Document properties: the bookmark root made once, Info entries, the name
// trees of the catalog, and the flag of unsaved changes.

#include <gtest/gtest.h>

#include <string>

#include "tests/core/pd/PDDocTestSupport.h"

namespace {

using vqtest::Describe;
using vqtest::RaisedCode;

class PDDocPropertiesTest : public vqtest::PDDocTest {
protected:
    // A small file whose catalog has two name trees and no Outlines, and
    // whose trailer has no Info.
    PDDoc OpenNamed(bool withNames = true)
    {
        vqtest::PdfBuilder b;
        // The tests rely on these numbers: Dests is object 5 and EmbeddedFiles object 6. Without
        // names the catalog has no Names entry at all.
        b.Object(1, withNames ? "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 5 0 R /EmbeddedFiles 6 0 R >> >>"
                              : "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
        b.Stream(4, "", "BT ET");
        b.Object(5, "<< /Names [(a) [3 0 R /Fit]] >>");
        b.Object(6, "<< /Names [] >>");
        b.Section("/Root 1 0 R");
        // The counter gives each document its own file, so a test can open a second one without
        // overwriting the file under the first.
        PDDoc d = TryOpen(dir_.write("named" + std::to_string(files_++) + ".pdf", b.Bytes()).string(), nullptr);
        EXPECT_NE(d, nullptr);
        return d;
    }
    static CosObj Catalog(PDDoc d) { return VqCosDocGetRoot(VqPDDocGetCosDoc(d)); }
    int files_ = 0;
};

TEST_F(PDDocPropertiesTest, TheBookmarkRootIsMadeOnceAndInfoEntriesMakeTheirDictionary)
{
    PDDoc doc = OpenNamed();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(VqPDDocGetFlags(doc), 0);

    const CosObj root = VqPDDocGetBookmarkRoot(doc);
    EXPECT_EQ(VqCosNameValue(VqCosDictGet(root, A("Type"))), A("Outlines"));
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(root, A("Count"))), 0);
    // Asking again must return the dictionary made by the first call, which also has to be the one
    // the catalog now refers to.
    EXPECT_TRUE(VqCosObjEqual(VqPDDocGetBookmarkRoot(doc), root));
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(Catalog(doc), A("Outlines")), root));
    // Making the root is itself a change: the flags go from 0 to 1 although the test has set
    // nothing yet.
    EXPECT_EQ(VqPDDocGetFlags(doc), 1);

    ASSERT_EQ(VqCosObjGetType(VqCosDocGetInfoDict(VqPDDocGetCosDoc(doc))), CosNull);
    // The length decides how much is taken, not the terminator: 3 bytes of "Ann Other" store
    // "Ann". The trailer had no Info, so this call also has to make the dictionary, as an indirect
    // object.
    VqPDDocSetInfo(doc, "Author", "Ann Other", 3);
    const CosObj info = VqCosDocGetInfoDict(VqPDDocGetCosDoc(doc));
    EXPECT_TRUE(VqCosObjIsIndirect(info));
    EXPECT_EQ(InfoText(doc, "Author"), "Ann");
    EXPECT_EQ(RaisedCode([&] { VqPDDocSetInfo(doc, nullptr, "x", 1); }), 0x40000003);
    EXPECT_EQ(RaisedCode([&] { VqPDDocSetInfo(doc, "Author", nullptr, 4); }), 0x40000003);

    // Saved into its own file, the document holds no change any more.
    VqPDDocSaveWithFlags(doc, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(VqPDDocGetFlags(doc), 0);
}

TEST_F(PDDocPropertiesTest, NameTreesAreFoundAndRemovedOneKindAtATime)
{
    PDDoc doc = OpenNamed();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(VqCosObjGetID(VqPDDocGetNameTree(doc, A("Dests"))), 5u);
    // A kind the catalog lacks and a null document both answer with the null object instead of
    // raising.
    EXPECT_TRUE(CosObjIsNull(VqPDDocGetNameTree(doc, A("JavaScript"))));
    EXPECT_TRUE(CosObjIsNull(VqPDDocGetNameTree(nullptr, A("Dests"))));

    // Removing a kind that is not there must leave the others alone; the text compared below would
    // show any loss.
    VqPDDocRemoveNameTree(doc, A("JavaScript"));
    VqPDDocRemoveNameTree(doc, A("Dests"));
    EXPECT_EQ(Describe(VqCosDictGet(Catalog(doc), A("Names"))), "<</EmbeddedFiles 6 0 R>>");
    VqPDDocRemoveNameTree(doc, A("EmbeddedFiles"));
    EXPECT_EQ(Describe(VqCosDictGet(Catalog(doc), A("Names"))), "<<>>") << "an empty Names stays";

    PDDoc bare = OpenNamed(false);
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(CosObjIsNull(VqPDDocGetNameTree(bare, A("Dests"))));
    // With no Names to remove from, the call must neither create one nor mark the document as
    // changed, so the flags stay 0.
    VqPDDocRemoveNameTree(bare, A("Dests"));
    EXPECT_EQ(VqPDDocGetFlags(bare), 0);
}

}  // namespace
