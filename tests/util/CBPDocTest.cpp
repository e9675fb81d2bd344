// The document wrapper over the real core: new documents that outside tools
// accept, opens that never replace a held document, saves that say when the
// core failed, and resources found up the page tree without adding any.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "Libraries/ZURid/Utilities/pdf/CBPDoc.h"
#include "core/hft/VqFixedTypes.h"
#include "tests/core/as/Unprivileged.h"
#include "tests/util/PdfUtilSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace vq::hft;

bool Succeeds(const std::string& command)
{
    return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

class DocWrapper : public utiltest::CoreUtil {
protected:
    // A file of two pages; page 1 takes its Resources from the Pages node,
    // page 2 has none anywhere up a Parent chain that loops.
    std::string WriteFile(const std::string& rel)
    {
        vqtest::PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 7 0 R >>");
        b.Object(2, "<< /Type /Pages /Parent 7 0 R /Kids [3 0 R] /Count 1 /Resources << /ProcSet [/PDF] >> >>");
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
        b.Object(4, "<< /Type /Pages /Kids [5 0 R] /Count 1 /Parent 6 0 R >>");
        b.Object(5, "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 200 100] >>");
        b.Object(6, "<< /Type /Pages /Kids [4 0 R] /Count 1 /Parent 6 0 R >>");
        b.Object(7, "<< /Type /Pages /Kids [2 0 R 4 0 R] /Count 2 >>");
        b.Section("/Root 1 0 R");
        return dir_.write(rel, b.Bytes()).string();
    }
    static ASFixedRect Box(PDPage page, bool crop)
    {
        ASFixedRect r{};
        if (crop)
            VqPDPageGetCropBox(page, &r);
        else
            VqPDPageGetMediaBox(page, &r);
        return r;
    }
};

TEST_F(DocWrapper, ANewDocumentHasOneA4PageAndSavesToAFileQpdfAccepts)
{
    CBPDoc doc;
    ASSERT_TRUE(doc.CreateNew());
    EXPECT_TRUE(doc.IsOwned());
    EXPECT_EQ(doc.GetPageCount(), 1);
    PDPage page = VqPDDocAcquirePage(doc.GetPDDoc(), 0);
    for (bool crop : {false, true}) {
        SCOPED_TRACE(crop ? "CropBox" : "MediaBox");
        const ASFixedRect r = Box(page, crop);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.bottom, 0);
        EXPECT_EQ(r.right, 595 << 16);
        EXPECT_EQ(r.top, 841 << 16);
    }
    EXPECT_EQ(VqPDPageGetRotate(page), 0);
    VqPDPageRelease(page);
    EXPECT_FALSE(doc.CreateNew());

    const std::string path = (dir_.path() / "new.pdf").string();
    ASSERT_TRUE(doc.Save(path.c_str()));
    EXPECT_TRUE(Succeeds("qpdf --check '" + path + "'"));
    EXPECT_EQ(doc.GetDisplayPath(), path);
    EXPECT_EQ(doc.GetFileName(), "new.pdf");
    EXPECT_TRUE(doc.Close());
    EXPECT_EQ(doc.GetPDDoc(), nullptr);

    CBPDoc reopened;
    ASSERT_TRUE(reopened.OpenFile(path.c_str()));
    EXPECT_EQ(reopened.GetPageCount(), 1);
}

TEST_F(DocWrapper, OpeningOverAHeldDocumentKeepsIt)
{
    const std::string first = WriteFile("first.pdf");
    CBPDoc doc;
    ASSERT_TRUE(doc.OpenFile(first.c_str()));
    const PDDoc held = doc.GetPDDoc();
    CBPDoc other;
    ASSERT_TRUE(other.CreateNew());

    EXPECT_FALSE(doc.OpenFile(first.c_str()));
    CBPFileSpec spec(utiltest::U(first).c_str());
    EXPECT_FALSE(doc.OpenFileSpec(spec));
    EXPECT_FALSE(doc.CreateNew());
    EXPECT_FALSE(doc.Attach(other.GetPDDoc(), false));
    EXPECT_EQ(doc.GetPDDoc(), held);
    EXPECT_EQ(doc.GetPageCount(), 2);

    // Files that do not open leave the wrapper empty.
    CBPDoc empty;
    EXPECT_FALSE(empty.OpenFile((dir_.path() / "missing.pdf").string().c_str()));
    EXPECT_FALSE(empty.OpenFile(dir_.write("junk.pdf", "no pdf").string().c_str()));
    EXPECT_EQ(empty.GetPDDoc(), nullptr);
    CBPFileSpec good(utiltest::U(first).c_str());
    EXPECT_TRUE(empty.OpenFileSpec(good));
    EXPECT_EQ(empty.GetPageCount(), 2);
}

TEST_F(DocWrapper, SavingWithoutANameSavesIncrementallyFromThenOn)
{
    const std::string path = WriteFile("own.pdf");
    const auto before = fs::file_size(path);
    CBPDoc doc;
    ASSERT_TRUE(doc.OpenFile(path.c_str()));
    EXPECT_EQ(doc.GetSaveFlags(), 37);
    ASSERT_TRUE(doc.InsertBlankPage(-1));
    ASSERT_TRUE(doc.Save(nullptr));
    EXPECT_EQ(doc.GetSaveFlags(), 0);
    const auto after = fs::file_size(path);
    EXPECT_GT(after, before);
    EXPECT_TRUE(Succeeds("qpdf --check '" + path + "'"));
    ASSERT_TRUE(doc.Save(nullptr));
    EXPECT_EQ(doc.GetSaveFlags(), 0);

    // A named save after them writes that file in full and leaves the own
    // file as it was.
    const std::string other = (dir_.path() / "other.pdf").string();
    const auto own = fs::file_size(path);
    ASSERT_TRUE(doc.InsertBlankPage(-1));
    // A name that makes no path is no reason to save into the own file.
    EXPECT_FALSE(doc.Save(""));
    EXPECT_EQ(fs::file_size(path), own);
    ASSERT_TRUE(doc.Save(other.c_str()));
    EXPECT_EQ(fs::file_size(path), own);
    EXPECT_TRUE(Succeeds("qpdf --check '" + other + "'"));
    EXPECT_EQ(doc.GetFileName(), "other.pdf");
    doc.Close();

    CBPDoc reopened;
    ASSERT_TRUE(reopened.OpenFile(path.c_str()));
    EXPECT_EQ(reopened.GetPageCount(), 3);
    CBPDoc reopenedOther;
    ASSERT_TRUE(reopenedOther.OpenFile(other.c_str()));
    EXPECT_EQ(reopenedOther.GetPageCount(), 4);
}

TEST_F(DocWrapper, ASaveTheCoreRefusesReturnsFalse)
{
    CBPDoc doc;
    EXPECT_FALSE(doc.Save(nullptr));  // empty
    ASSERT_TRUE(doc.CreateNew());
    // A new document has no file of its own to save into.
    EXPECT_FALSE(doc.Save(nullptr));
    // A folder that does not exist.
    const fs::path missing = dir_.path() / "no-such-folder" / "x.pdf";
    EXPECT_FALSE(doc.Save(missing.string().c_str()));
    EXPECT_FALSE(fs::exists(missing));

    // A folder the user may not write into.
    const fs::path locked = dir_.path() / "locked";
    fs::create_directories(locked);
    fs::permissions(dir_.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string target = (locked / "x.pdf").string();
    const int status = vqtest::RunWithoutPrivileges([&] { return doc.Save(target.c_str()) ? 1 : 0; });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::exists(target));

    // The document is still there and saves elsewhere.
    const std::string good = (dir_.path() / "good.pdf").string();
    EXPECT_TRUE(doc.Save(good.c_str()));
    EXPECT_TRUE(Succeeds("qpdf --check '" + good + "'"));
}

TEST_F(DocWrapper, PageResourcesComeFromTheNearestAncestorWithoutAddingAny)
{
    const std::string path = WriteFile("tree.pdf");
    CBPDoc doc;
    ASSERT_TRUE(doc.OpenFile(path.c_str()));
    const ASAtom resources = Atom("Resources");

    // Page 0 inherits from its Pages node: that dictionary comes back and the
    // page gets none of its own.
    CosObj found{};
    ASSERT_TRUE(doc.GetPageResources(0, found));
    PDPage page = VqPDDocAcquirePage(doc.GetPDDoc(), 0);
    const CosObj pageDict = VqPDPageGetCosObj(page);
    EXPECT_FALSE(VqCosDictKnown(pageDict, resources));
    const CosObj parent = VqCosDictGet(pageDict, Atom("Parent"));
    EXPECT_TRUE(VqCosObjEqual(found, VqCosDictGet(parent, resources)));
    VqPDPageRelease(page);

    // Page 1 has none up a Parent chain that loops: a new one of its own.
    ASSERT_TRUE(doc.GetPageResources(1, found));
    page = VqPDDocAcquirePage(doc.GetPDDoc(), 1);
    EXPECT_EQ(VqCosObjGetType(found), CosDict);
    EXPECT_TRUE(VqCosObjEqual(found, VqCosDictGet(VqPDPageGetCosObj(page), resources)));
    VqPDPageRelease(page);

    // No such page.
    EXPECT_FALSE(doc.GetPageResources(5, found));
    EXPECT_EQ(VqCosObjGetType(found), CosNull);
}

TEST_F(DocWrapper, PagesAreCountedNotifiedAndDeleted)
{
    CBPDoc empty;
    EXPECT_EQ(empty.GetPageCount(), 0);
    EXPECT_FALSE(empty.NotifyAllPagesChanged());
    EXPECT_FALSE(empty.DeleteAllPages());
    EXPECT_TRUE(empty.Close());
    EXPECT_EQ(empty.GetDisplayPath(), "");

    CBPDoc doc;
    ASSERT_TRUE(doc.CreateNew());
    ASSERT_TRUE(doc.InsertBlankPage(0));
    EXPECT_EQ(doc.GetPageCount(), 2);
    EXPECT_TRUE(doc.NotifyPageChanged(1));
    EXPECT_FALSE(doc.NotifyPageChanged(2));
    EXPECT_TRUE(doc.NotifyAllPagesChanged());
    // Never saved: no path to show.
    EXPECT_EQ(doc.GetDisplayPath(), "");
    EXPECT_EQ(doc.GetFileName(), "");
    EXPECT_TRUE(doc.DeleteAllPages());
    EXPECT_EQ(doc.GetPageCount(), 0);

    // A wrapper of a document it does not own leaves it open.
    {
        CBPDoc borrowed(doc.GetPDDoc());
        EXPECT_FALSE(borrowed.IsOwned());
    }
    EXPECT_TRUE(doc.InsertBlankPage(-1));
    EXPECT_EQ(doc.GetPageCount(), 1);
}

}  // namespace
