// Stamps in the program's own windows: the Review tab's stamp gallery
// filled from a repository of the test's own, an item chosen there arms the
// stamp tool, a click of the display's mouse places the stamp, Undo and
// Redo follow, and the saved file is read by qpdf and poppler.

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>
#include <wx/dialog.h>

#include "host/app/CVqAVAppFrame.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiRibbon.h"
#include "platform/ui/VqUiRibbonMenu.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ScreenCapture.h"

// Named: the test sources are compiled together.
namespace stamps_program {

namespace fs = std::filesystem;
using guitest::CommentSession;
using namespace vq::hft;

constexpr const char* kPanel = "AVRibbon:Review:Comment";
constexpr const char* kGallery = "AVRibbon:Review:Comment:Stamp";

std::string TenPagesPdf()
{
    return vqtest::HelveticaPagesPdf(10, [](int n) {
        return "BT /F1 36 Tf 72 680 Td (Marker " + std::to_string(n) + ") Tj ET";
    });
}

// One stamp, laid out as one made from a PDF page: its appearance draws a
// form that applies the opacity, which draws the page's form with "APPROVED"
// in a red frame.
std::string RepositoryPdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
    b.Object(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 60] /Annots [11 0 R] >>");
    b.Object(11, "<< /Type /Annot /Subtype /Stamp /Subj (Approved) /NM (Vq000000001) /F 4 /CA 1 /C [1 0 0] "
                 "/VqZoom 1 /Rect [0 0 200 60] /T (Users Name) /M (D:20260101000000Z) /AP << /N 12 0 R >> >>");
    b.Stream(12, "/Type /XObject /Subtype /Form /FormType 1 /BBox [0 0 200 60] /Matrix [1 0 0 1 0 0] "
                 "/Resources 13 0 R",
             "/R0 gs /MWFOForm Do");
    b.Object(13, "<< /XObject << /MWFOForm 14 0 R >> /ProcSet /PDF "
                 "/ExtGState << /R0 << /AIS false /CA 1 /Type /ExtGState /ca 1 >> >> >>");
    b.Stream(14, "/Type /XObject /Subtype /Form /FormType 1 /BBox [0 0 200 60] /Matrix [1 0 0 1 0 0] "
                 "/Group << /S /Transparency >> /Resources << /ProcSet /PDF /XObject << /PDFForm 15 0 R >> >>",
             "/PDFForm Do");
    b.Stream(15, "/Type /XObject /Subtype /Form /FormType 1 /BBox [0 0 200 60] /Matrix [1 0 0 1 0 0] "
                 "/Resources << /Font << /F1 3 0 R >> >>",
             "0.8 0 0 RG 4 w 4 4 192 52 re S 0.8 0 0 rg BT /F1 30 Tf 16 20 Td (APPROVED) Tj ET");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

wxWindow* PropertiesDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->GetTitle() == "Stamp Properties")
            return d;
    return nullptr;
}

// The first page's Stamp annotations (the program gives each a pop-up of
// its own besides), the first of them in stamp.
ASInt32 StampCount(PDDoc pd, CosObj* stamp = nullptr)
{
    const CosObj annots = VqCosDictGet(VqPDDocGetPageObjByNum(pd, 0), VqASAtomFromString("Annots"));
    ASInt32 count = 0;
    for (ASInt32 i = 0; VqCosObjGetType(annots) == CosArray && i < VqCosArrayLength(annots); ++i) {
        const CosObj annot = VqCosArrayGet(annots, i);
        const CosObj subtype = VqCosDictGet(annot, VqASAtomFromString("Subtype"));
        if (VqCosObjGetType(subtype) == CosName &&
            VqCosNameValue(subtype) == VqASAtomFromString("Stamp")) {
            if (stamp && count == 0)
                *stamp = annot;
            ++count;
        }
    }
    return count;
}

class MainProgramStamps : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        guitest::InstallPlugIns(dir.path(), {"V5Stamper", "V5Annots"});
        std::ofstream(file, std::ios::binary) << TenPagesPdf();
        const char* data = std::getenv("VELTOPDF_DATA_DIR");
        ASSERT_NE(data, nullptr);
        stamps = fs::path(data) / "Velto PDF/Professional/5.0/Stamps";
        fs::create_directories(stamps);
        std::ofstream(stamps / "Stamps.pdf", std::ios::binary) << RepositoryPdf();
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(stamps, ec);
        ProgramFixture::TearDown();
    }

    fs::path file = dir.path() / "ten-pages.pdf";
    fs::path stamps;
};

TEST_F(MainProgramStamps, AGalleryPickPlacesTheStampWhereClickedAndUndoRedoAndSaveFollow)
{
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowReviewTab();
    vq::ui::KitElement* gallery = s.KitOf(kPanel, kGallery);
    ASSERT_NE(gallery, nullptr);
    const PDDoc pd = s.Doc()->GetPDDoc();

    // The gallery opens filled; the stamp is chosen there.
    vq::ui::RibbonBar* ribbon = s.run.ui.Frame()->Ribbon();
    ribbon->DropDown(*gallery);
    guitest::Settle(300);
    vq::ui::RibbonGalleryPopup* popup = nullptr;
    for (wxWindow* child : ribbon->GetChildren())
        if (auto* p = dynamic_cast<vq::ui::RibbonGalleryPopup*>(child); p && p->IsShown())
            popup = p;
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->Cells().size(), 1u);
    EXPECT_TRUE(vqtest::ShowsSomething(guitest::KeepScreenshot("Stamp-gallery")));
    popup->Choose(0);
    guitest::Settle(300);
    EXPECT_EQ(s.ActiveTool(), "Stamp");

    s.Click(300, 400);
    EXPECT_EQ(s.ActiveTool(), "Hand") << "one click, one stamp";
    CosObj stamp{};
    ASSERT_EQ(StampCount(pd, &stamp), 1);
    ASFixedRect rect{};
    VqPDAnnotGetRect(stamp, &rect);
    EXPECT_NEAR(rect.left / 65536.0, 300, 1.5);
    EXPECT_NEAR(rect.top / 65536.0, 400, 1.5);
    EXPECT_NEAR((rect.right - rect.left) / 65536.0, 200, 0.01);
    EXPECT_NEAR((rect.top - rect.bottom) / 65536.0, 60, 0.01);
    s.Repaint();
    EXPECT_TRUE(vqtest::ShowsSomething(guitest::KeepScreenshot("Stamp-placed")));

    // The host empties the undo history at every save: Undo and Redo first.
    s.run.Send(CVqAVAppFrame::kCmdEditUndo);
    guitest::Settle(200);
    EXPECT_EQ(StampCount(pd), 0);
    s.run.Send(CVqAVAppFrame::kCmdEditRedo);
    guitest::Settle(200);
    ASSERT_EQ(StampCount(pd, &stamp), 1);

    ASSERT_TRUE(s.Save());
    const std::string check = vqtest::CommandOutput("qpdf --check '" + file.string() + "' 2>&1; echo exit $?");
    EXPECT_NE(check.find("exit 0"), std::string::npos) << check;
    const nlohmann::json objects = nlohmann::json::parse(
        vqtest::CommandOutput("qpdf --json=1 --json-key=objects '" + file.string() + "' 2>/dev/null"))["objects"];
    int stamped = 0;
    for (const auto& [id, object] : objects.items()) {
        if (!object.is_object() || object.value("/Subtype", "") != "/Stamp")
            continue;
        ++stamped;
        for (const char* key : {"/AP", "/P", "/T", "/NM", "/M"})
            EXPECT_TRUE(object.contains(key)) << key;
        EXPECT_EQ(object.value("/F", 0), 4);
    }
    EXPECT_EQ(stamped, 1);
    const std::string text =
        vqtest::CommandOutput("pdftotext -f 1 -l 1 '" + file.string() + "' - 2>&1");
    EXPECT_NE(text.find("APPROVED"), std::string::npos) << text;
    EXPECT_NE(text.find("Marker 1"), std::string::npos) << text;

    ASSERT_EQ(StampCount(s.Doc()->GetPDDoc(), &stamp), 1);
    const AVDevRect inside = s.DeviceRectOf(stamp, 0);
    const double share = s.DifferingShareInside(inside, file, dir.path() / "poppler", true);
    EXPECT_GE(share, 0);
    EXPECT_LE(share, 0.02) << share * 100 << " % of the pixels differ";
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());
}

TEST_F(MainProgramStamps, TheNewStampDialogShowsItsDefaults)
{
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowReviewTab();
    std::string name;
    bool saveEnabled = true;
    guitest::Script script(4401);
    script.Then(&PropertiesDialog, [&](wxWindow* dialog) {
        name = guitest::Text(dialog, 1007);
        saveEnabled = dialog->FindWindow(vq::ui::WxId(vq::ui::kIdOk))->IsEnabled();
        EXPECT_TRUE(vqtest::ShowsSomething(guitest::KeepScreenshot("Stamp-properties")));
        guitest::Press(dialog, vq::ui::kIdCancel);
    });
    ASSERT_TRUE(s.Choose(kPanel, "AVRibbon:Review:Comment:Stamp:CreateNew", kGallery));
    guitest::WaitWhile([&] { return !script.Done(); });
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(name, "Untitled");
    EXPECT_FALSE(saveEnabled) << "no source file yet";
}

}  // namespace stamps_program
