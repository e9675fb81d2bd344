// Cropping with the crop tool in the program's own windows: the Insert
// tab's Crop makes it the tool, the display's mouse drags the area to keep
// and double-clicks inside it, the person answers the crop dialog; Undo and
// Redo in the view, then the saved file as poppler and qpdf read it.

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "platform/ui/VqUiIds.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ScreenCapture.h"

namespace {

namespace fs = std::filesystem;
using guitest::CommentSession;

constexpr const char* kInsert = "AVRibbon:Categories:Insert";
constexpr const char* kPanel = "AVRibbon:Panel:PageEdit";

// Two pages 612 by 792, each with a marker line and a blue box.
std::string TwoPagePdf()
{
    return vqtest::HelveticaPagesPdf(2, [](int n) {
        return "BT /F1 36 Tf 90 650 Td (Marker " + std::to_string(n) + ") Tj ET 0 0 1 rg 100 300 200 120 re f";
    });
}

wxWindow* Dialog(const char* title)
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->GetTitle() == title)
            return d;
    return nullptr;
}

// The page's crop box as pdfinfo reads it, l b r t.
std::vector<double> PdfinfoCropBox(const fs::path& pdf, int page)
{
    const std::string n = std::to_string(page);
    const std::string info = vqtest::CommandOutput("pdfinfo -box -f " + n + " -l " + n + " '" + pdf.string() + "'");
    const std::regex box("Page +" + n + " CropBox: +([-\\d.]+) +([-\\d.]+) +([-\\d.]+) +([-\\d.]+)");
    std::smatch m;
    if (!std::regex_search(info, m, box))
        return {};
    return {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
}

// The view's first page's crop box, l b r t in points.
std::vector<double> ViewCropBox(CommentSession& s)
{
    const PDPage page = vq::hft::VqPDDocAcquirePage(s.Doc()->GetPDDoc(), 0);
    ASFixedRect r{};
    vq::hft::VqPDPageGetCropBox(page, &r);
    vq::hft::VqPDPageRelease(page);
    return {r.left / 65536.0, r.bottom / 65536.0, r.right / 65536.0, r.top / 65536.0};
}

class MainProgramCrop : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        guitest::InstallPlugIns(dir.path(), {"V5PageEdit"});
        std::ofstream(file, std::ios::binary) << TwoPagePdf();
    }
    fs::path file = dir.path() / "crop.pdf";
};

TEST_F(MainProgramCrop, ToolRectangleDoubleClickedCropsTheCurrentPageWithOneUndo)
{
    if (!vqtest::HavePdftoppm() || vqtest::CommandOutput("qpdf --version 2>/dev/null").empty())
        GTEST_SKIP() << "pdftoppm or qpdf is not installed";
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowTab(kInsert);
    ASSERT_TRUE(s.ChooseIn(kInsert, kPanel, "AVRibbon:Panel:PageEdit:CropTool"));
    guitest::Settle();
    ASSERT_EQ(s.ActiveTool(), "CropPage");

    // The area to keep, (72, 72) to (540, 720) in page space.
    s.Drag(72, 720, 540, 72);
    std::vector<std::string> margins;
    bool currentPage = false;
    guitest::Script script(4391);
    script.Then([] { return Dialog("Crop Pages"); },
                [&](wxWindow* dialog) {
                    for (int id : {1013, 1022, 1015, 1024})
                        if (auto* box = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(vq::ui::WxId(id))))
                            margins.push_back(box->GetValue().utf8_string());
                    auto* current = dynamic_cast<wxRadioButton*>(dialog->FindWindow(vq::ui::WxId(1091)));
                    currentPage = current && current->GetValue();
                    guitest::Settle();
                    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-crop-dialog"));
                    guitest::Press(dialog, vq::ui::kIdOk);
                });
    {
        wxUIActionSimulator person;
        person.MouseMove(s.ScreenOf(300, 400));
        guitest::Settle();
        person.MouseDblClick();
    }
    guitest::WaitWhile([&] { return !script.Done(); });
    guitest::Settle();
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(margins, (std::vector<std::string>{"2.5", "2.5", "2.5", "2.5"}));
    EXPECT_TRUE(currentPage);
    EXPECT_NE(s.ActiveTool(), "CropPage") << "OK gives the default tool back";

    // 2.5 cm from each edge of the media box.
    const double cm = 2.5 * 1857713 / 65536.0;
    const std::vector<double> cropped{cm, cm, 612 - cm, 792 - cm};
    const auto near = [](const std::vector<double>& a, const std::vector<double>& b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::abs(a[i] - b[i]) > 0.5)
                return false;
        return true;
    };
    EXPECT_TRUE(near(ViewCropBox(s), cropped));
    // The host empties the undo history at every save: Undo and Redo first.
    s.run.Send(57643);
    guitest::Settle();
    EXPECT_TRUE(near(ViewCropBox(s), {0, 0, 612, 792}));
    s.run.Send(57644);
    guitest::Settle();
    EXPECT_TRUE(near(ViewCropBox(s), cropped));
    ASSERT_TRUE(s.Save());

    std::string said = vqtest::CommandOutput("qpdf --check '" + file.string() + "' 2>&1; echo exit $?");
    EXPECT_NE(said.find("exit 0"), std::string::npos) << said;
    EXPECT_TRUE(near(PdfinfoCropBox(file, 1), cropped));
    EXPECT_TRUE(near(PdfinfoCropBox(file, 2), {0, 0, 612, 792}));

    // Our view's page as poppler draws the saved file's crop box.
    s.Repaint();
    const PageViewPage* r = s.View().Record(0);
    ASSERT_NE(r, nullptr);
    vqtest::RgbImage theirs;
    ASSERT_TRUE(vqtest::RenderPage(file.string(), 1, 72, (dir.path() / "poppler").string(), &theirs, "-cropbox"));
    // Poppler takes a part pixel at the edge as a whole one.
    EXPECT_LE(std::abs(r->cx - theirs.width), 1);
    EXPECT_LE(std::abs(r->cy - theirs.height), 1);
    // The part of the page the window shows.
    const wxImage shown = s.Canvas()->Compose();
    const AVDevPoint scroll = s.View().GetScrollPosition();
    const int left = r->x - scroll.x, top = r->y - scroll.y;
    ASSERT_GE(left, 0);
    ASSERT_GE(top, 0);
    vqtest::RgbImage ours;
    ours.width = std::min({r->cx, theirs.width, shown.GetWidth() - left});
    ours.height = std::min({r->cy, theirs.height, shown.GetHeight() - top});
    ASSERT_GT(ours.height, 300);
    vqtest::RgbImage part = ours;
    for (int y = 0; y < ours.height; ++y)
        for (int x = 0; x < ours.width; ++x) {
            const int sx = left + x, sy = top + y;
            ours.pixels.insert(ours.pixels.end(), {shown.GetRed(sx, sy), shown.GetGreen(sx, sy), shown.GetBlue(sx, sy)});
            const unsigned char* p = theirs.At(x, y);
            part.pixels.insert(part.pixels.end(), {p[0], p[1], p[2]});
        }
    vqtest::EqualPartlyCovered(&ours, &part);
    const double share = static_cast<double>(vqtest::DifferingPixels(ours, part)) / (ours.width * ours.height);
    EXPECT_LE(share, 0.02) << share * 100 << " % of the pixels differ";
}

}  // namespace
