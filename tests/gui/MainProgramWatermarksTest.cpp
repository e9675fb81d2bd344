// Watermark and header/footer profiles in the program's own windows: the
// profiles in the user's folders are listed under the Insert tab's
// Watermark and Header & Footer buttons; choosing one marks every page in
// one undo group, Undo and Redo follow, and the saved file is read by qpdf,
// pdftotext and pdftoppm.

#include <fstream>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "host/viewer/CVqAVMenu.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/ScreenCapture.h"
#include "tests/support/WatermarkChecks.h"

namespace {

namespace fs = std::filesystem;
using guitest::CommentSession;

constexpr const char* kInsert = "AVRibbon:Categories:Insert";

// Every page's content streams, each in brackets.
std::vector<std::string> PageContents(PDDoc pd)
{
    using namespace vq::hft;
    std::vector<std::string> out;
    for (ASInt32 i = 0; i < VqPDDocGetNumPages(pd); ++i) {
        const PDPage page = VqPDDocAcquirePage(pd, i);
        const CosObj contents = VqCosDictGet(VqPDPageGetCosObj(page), VqASAtomFromString("Contents"));
        const auto data = [](CosObj stream) {
            std::string text;
            const VqASStm s = VqCosStreamOpenStm(stream, 2);  // decoded
            char buffer[4096];
            for (ASUns32 n; (n = VqASStmRead(buffer, 1, sizeof buffer, s)) > 0;)
                text.append(buffer, n);
            VqASStmClose(s);
            return "[" + text + "]";
        };
        std::string all;
        if (VqCosObjGetType(contents) == CosStream)
            all = data(contents);
        else if (VqCosObjGetType(contents) == CosArray)
            for (ASInt32 k = 0; k < VqCosArrayLength(contents); ++k)
                all += data(VqCosArrayGet(contents, k));
        out.push_back(all);
        VqPDPageRelease(page);
    }
    return out;
}

// The command of the profile item titled title under a button's drop-down
// menu, listed under a name that begins with menu (the module stays loaded
// from run to run, so its menu numbers go on counting); 0 when none.
ASInt32 ProfileCommand(CVqAVApp& app, const std::string& menu, const char* title)
{
    for (ASInt32 i = 0; i < app.Menus().Count(); ++i) {
        const AVMenu dropDown = app.Menus().At(i);
        if (dropDown->nameText.rfind(menu, 0) != 0)
            continue;
        const AVMenuItem apply = dropDown->GetItemAt(1);
        if (!apply || !apply->submenu)
            continue;
        for (AVMenuItem item : apply->submenu->items)
            if (item->titleAtom == vq::hft::VqASAtomFromString(title))
                return static_cast<ASInt32>(item->commandId);
    }
    return 0;
}

class MainProgramWatermarks : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        guitest::InstallPlugIns(dir.path(), {"V5Watermarks"});
        std::ofstream(file, std::ios::binary) << vqtest::ReportPdf(10);
    }
    static fs::path Folder(const char* name)
    {
        const char* data = std::getenv("VELTOPDF_DATA_DIR");
        return fs::path(data ? data : "") / "Velto PDF/Professional/5.0" / name;
    }
    fs::path file = dir.path() / "report.pdf";
};

TEST_F(MainProgramWatermarks, ProfilesFromTheInsertTabMarkEveryPageAndUndoRedoAndSaveFollow)
{
    ASSERT_NE(std::getenv("VELTOPDF_DATA_DIR"), nullptr);
    const fs::path watermarks = Folder("Watermarks and Backgrounds");
    const fs::path headers = Folder("Headers and Footers");
    {
        // A first run makes the folders; the profiles go in for the next.
        CommentSession first(dir.path(), file);
        ASSERT_TRUE(first.Ready());
        ASSERT_TRUE(fs::is_directory(watermarks));
        ASSERT_TRUE(fs::is_directory(headers));
        EXPECT_EQ(ProfileCommand(first.run.app, "AVRibbon:Insert:Graphics:Menu:", "Draft"), 0);
        ASSERT_TRUE(vqtest::WriteDraftProfile((watermarks / "Draft.vqp").string()));
        const ASCab footer = vq::hft::VqASCabNew();
        const ASCab mark = vq::hft::VqASCabNew();
        vqtest::PutMarkText(mark, "kTextE", "Reviewed copy");
        vq::hft::VqASCabPutInt(mark, "kColorFontC", 0);
        vq::hft::VqASCabPutInt(mark, "kVerticalC", 1);
        vq::hft::VqASCabPutInt(mark, "kUnitC", 3);
        vq::hft::VqASCabPutDouble(mark, "kHorizontalS", 8);
        vq::hft::VqASCabPutDouble(mark, "kVerticalS", 8);
        vq::hft::VqASCabPutBool(mark, "kOverlay", 1);
        vq::hft::VqASCabPutCab(footer, "kStamp0", mark);
        vq::hft::VqASCabPutInt(footer, "kNumberOfStamps", 1);
        vq::hft::VqASCabWriteToFile(footer, (headers / "Footer.vqp").c_str());
        vq::hft::VqASCabDestroy(footer);
    }

    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowTab(kInsert);
    vq::ui::KitElement* button = s.KitOf("AVRibbon:Insert:Graphics", "AVRibbon:Insert:Graphics:Watermark", kInsert);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(s.ShowDropDown(*button, "Watermark-menu"));

    PDDoc pd = s.Doc()->GetPDDoc();
    const std::vector<std::string> original = PageContents(pd);
    const ASInt32 draft = ProfileCommand(s.run.app, "AVRibbon:Insert:Graphics:Menu:", "Draft");
    ASSERT_NE(draft, 0);
    s.run.Send(draft);
    guitest::Settle(300);
    const std::vector<std::string> watermarked = PageContents(pd);
    const ASInt32 footer = ProfileCommand(s.run.app, "AVRibbon:Insert:Text:Header:ManageProfiles", "Footer");
    ASSERT_NE(footer, 0);
    s.run.Send(footer);
    guitest::Settle(300);
    const std::vector<std::string> marked = PageContents(pd);
    ASSERT_EQ(marked.size(), 10u);
    for (std::size_t k = 0; k < marked.size(); ++k) {
        EXPECT_NE(watermarked[k], original[k]) << k;
        EXPECT_NE(marked[k], watermarked[k]) << k;
        EXPECT_NE(marked[k].find("(Page " + std::to_string(k + 1) + " of 10)"), std::string::npos) << marked[k];
    }
    s.Repaint();
    guitest::KeepScreenshot("Watermark-applied");

    // Undo takes back the footer, then the watermark; Redo puts them back.
    s.run.Send(57643);
    guitest::Settle(200);
    EXPECT_EQ(PageContents(pd), watermarked);
    s.run.Send(57643);
    guitest::Settle(200);
    EXPECT_EQ(PageContents(pd), original);
    s.run.Send(57644);
    guitest::Settle(200);
    EXPECT_EQ(PageContents(pd), watermarked);
    s.run.Send(57644);
    guitest::Settle(200);
    EXPECT_EQ(PageContents(pd), marked);

    ASSERT_TRUE(s.Save());
    const std::string problems =
        vqtest::MarkedFileProblems(file.string(), 10, (dir.path() / "page").string(), false);
    EXPECT_TRUE(problems.empty()) << problems;
    const std::string text = vqtest::CommandOutput("pdftotext -f 7 -l 7 '" + file.string() + "' - 2>&1");
    EXPECT_NE(text.find("Reviewed copy"), std::string::npos) << text;
}

}  // namespace
