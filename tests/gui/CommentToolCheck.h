#pragma once
// The check a comment tool passes in the program's own windows: the program
// in the test's process with the annotations plug-in loaded, on a one-page
// file at 72 pixels an inch; the tool chosen through its Review tab command;
// the page driven with the display's own mouse and keys (the toolkit's
// action simulator, so the view's modal loops read a real pointer); then a
// save, and, in a second run on the saved file, what a comment holds, what
// qpdf says of the file and whether our page view and poppler draw the
// comment alike. Suites using it take pictures of the whole screen, so they
// are named MainProgram*.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>

#include <wx/uiaction.h>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVAppFrame.h"
#include "host/app/CVqAVDoc.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/CVqAVRibbonBar.h"
#include "host/viewer/ui/CVqAVPageViewUi.h"
#include "platform/ui/VqUiPageView.h"
#include "platform/ui/VqUiRibbon.h"
#include "platform/ui/VqUiServices.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RenderCompare.h"

namespace guitest {

// A page 612 by 792 with a line of text at the top, of the test's own.
inline std::string CommentFixturePdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R >> >> >>");
    b.Stream(4, "", "BT /F1 18 Tf 72 740 Td (Comments on this page) Tj ET");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// The plug-ins of the build, by name ("V5Annots"), put in the run's plug-in
// folder.
inline void InstallPlugIns(const fs::path& home, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        vqtest::LinkOrCopy(fs::path(VQ_TEST_BIN_DIR) / "plug_ins" / (std::string(name) + ".vpp"),
                           home / "plug_ins" / (std::string(name) + ".vpp"));
}

inline constexpr const char* kReviewCategory = "AVRibbon:Categories:Review";

// One run of the program on a file, with the plug-ins of the run's plug-in
// folder, its page view at 72 pixels an inch (one device pixel a point) on
// the first page. Its ribbon commands are those of any category (the Review
// tab unless told).
class CommentSession {
public:
    CommentSession(const fs::path& home, const fs::path& file) : run(home, {file})
    {
        if (!run.started || !Doc())
            return;
        const double dpi = Window()->DpiX();
        View().SetLayoutMode(kAVLayoutSinglePage);
        View().ZoomTo(kAVFitNone, 72.0 / dpi);
        Repaint();
        // A document the program opened without pages has no page to go to.
        if (View().PageCount() > 0)
            View().SetPageNum(0);
    }

    bool Ready() { return run.started && Doc() && Window(); }
    CVqAVDoc* Doc() { return run.app.ActiveDocument(); }
    CVqAVPageView& View() { return *Doc()->GetPageView(); }
    CVqAVPageViewUi* Window() { return dynamic_cast<CVqAVPageViewUi*>(run.ui.TabOf(*Doc())); }
    auto* Canvas() { return Window()->Canvas(); }
    void Repaint()
    {
        Settle();
        Canvas()->Update();
        Settle();
    }

    // The ribbon shows the Review tab, or the category named.
    void ShowReviewTab() { ShowTab(kReviewCategory); }
    void ShowTab(const std::string& category)
    {
        CVqAVRibbonBar& ribbon = run.app.AppFrame().Ribbon();
        AVRibbonCategory tab = ribbon.FindCategory(vq::hft::VqASAtomFromString(category.c_str()));
        if (!tab)
            return;
        ribbon.SetActiveCategory(ribbon.IndexOf(tab->kit));
        ribbon.RecalcLayout();
        Settle();
    }

    // Runs an element's command as a click on it sends it: a panel element
    // of the Review tab, or a sub-item of one (the split button named by
    // parent). False when there is no such element.
    bool Choose(const std::string& panel, const std::string& element, const std::string& parent = "")
    {
        return ChooseIn(kReviewCategory, panel, element, parent);
    }
    // The same in any category.
    bool ChooseIn(const std::string& category, const std::string& panel, const std::string& element,
                  const std::string& parent = "")
    {
        using vq::hft::VqASAtomFromString;
        CVqAVRibbonBar& ribbon = run.app.AppFrame().Ribbon();
        const ASAtom review = VqASAtomFromString(category.c_str());
        AVRibbonElement record = ribbon.GetPanelElement(review, VqASAtomFromString(panel.c_str()),
                                                        VqASAtomFromString((parent.empty() ? element : parent).c_str()));
        if (record && !parent.empty())
            record = ribbon.FindSubItemByName(VqASAtomFromString(element.c_str()), record);
        if (!record)
            return false;
        run.Send(static_cast<int>(record->commandId));
        return true;
    }

    // The kit element of a panel's element of the Review tab, or of the
    // category named; null when none.
    vq::ui::KitElement* KitOf(const std::string& panel, const std::string& element,
                              const std::string& category = kReviewCategory)
    {
        using vq::hft::VqASAtomFromString;
        AVRibbonElement record = run.app.AppFrame().Ribbon().GetPanelElement(
            VqASAtomFromString(category.c_str()), VqASAtomFromString(panel.c_str()),
            VqASAtomFromString(element.c_str()));
        return record ? record->kit : nullptr;
    }

    // Opens an element's drop-down as a click on its arrow does, keeps the
    // screen as name once it shows and closes it with Escape; false when
    // it did not show.
    bool ShowDropDown(vq::ui::KitElement& element, const std::string& name)
    {
        wxUIActionSimulator person;
        bool shown = false;
        vq::ui::SetTimer(kStepTimer, 20, [&](unsigned) {
            if (shown || !vqtest::PopupMenuShown())
                return;
            shown = true;
            KeepScreenshot(name);
            person.Char(WXK_ESCAPE);
        });
        run.ui.Frame()->Ribbon()->DropDown(element);
        WaitWhile([&] { return !shown; });
        vq::ui::KillTimer(kStepTimer);
        Settle();
        return shown;
    }

    // The ribbon's gallery drop-down once it shows; null when it does not.
    vq::ui::RibbonGalleryPopup* ShownGalleryPopup()
    {
        vq::ui::RibbonBar* ribbon = run.ui.Frame()->Ribbon();
        vq::ui::RibbonGalleryPopup* popup = nullptr;
        WaitWhile([&] {
            for (wxWindow* child : ribbon->GetChildren())
                if (auto* p = dynamic_cast<vq::ui::RibbonGalleryPopup*>(child); p && p->IsShown())
                    popup = p;
            return popup == nullptr;
        });
        return popup;
    }

    // The type of the active document's tool ("" without one).
    std::string ActiveTool()
    {
        const AVTool tool = Doc() ? Doc()->GetActiveTool() : nullptr;
        return tool && tool->GetType ? vq::hft::VqASAtomGetString(tool->GetType(tool)) : "";
    }

    // The screen point of a point of the first page, once the view's
    // window stands where its tab puts it.
    wxPoint ScreenOf(double x, double y)
    {
        if (!Placed(Canvas())) {
            EXPECT_TRUE(WaitUntilPlaced({Canvas()}, "the page view"));
        }
        const ASFixedPoint p{static_cast<ASFixed>(x * 65536), static_cast<ASFixed>(y * 65536)};
        ASInt32 dx = 0, dy = 0;
        View().PagePointToDevice(&p, &dx, &dy);
        const PageViewPage& r = *View().Record(View().GetPageNum());
        const AVDevPoint scroll = View().GetScrollPosition();
        return Canvas()->ClientToScreen(wxPoint(r.x + dx - scroll.x, r.y + dy - scroll.y));
    }

    // The display's mouse: pressed at one page point, moved through the
    // middle to the other and released, a step every 60 ms from inside
    // whatever modal loop the press started.
    void Drag(double x1, double y1, double x2, double y2)
    {
        const wxPoint from = ScreenOf(x1, y1), to = ScreenOf(x2, y2);
        const wxPoint middle((from.x + to.x) / 2, (from.y + to.y) / 2);
        wxUIActionSimulator person;
        person.MouseMove(from);
        Settle();
        int ticks = 0;
        vq::ui::SetTimer(kStepTimer, 60, [&](unsigned) {
            ++ticks;
            if (ticks == 2)
                person.MouseMove(middle);
            else if (ticks == 4)
                person.MouseMove(to);
            else if (ticks == 6)
                person.MouseUp();
        });
        person.MouseDown();
        WaitWhile([&] { return (ticks < 7 || Canvas()->HasCapture()); });
        vq::ui::KillTimer(kStepTimer);
        Repaint();
    }

    // A click of the display's mouse at a page point.
    void Click(double x, double y)
    {
        wxUIActionSimulator person;
        person.MouseMove(ScreenOf(x, y));
        Settle();
        person.MouseClick();
        Settle();
    }

    // A key of the display's keyboard, to the window that has the focus.
    void Key(int keyCode)
    {
        wxUIActionSimulator person;
        person.Char(keyCode);
        Settle();
    }

    // File > Save; true when the document is no longer modified.
    bool Save()
    {
        run.Send(CVqAVAppFrame::kCmdFileSave);
        Settle();
        return !Doc()->IsModified();
    }

    // The device rectangle of an annotation of the first page, grown by
    // margin pixels on each side and kept inside the page.
    AVDevRect DeviceRectOf(CosObj annot, ASInt32 margin)
    {
        ASFixedRect rect{};
        vq::hft::VqPDAnnotGetRect(annot, &rect);
        AVDevRect d{};
        View().PageRectToDevice(&rect, &d);
        const PageViewPage& r = *View().Record(0);
        return AVDevRect{std::max(0, d.left - margin), std::max(0, d.top - margin), std::min(r.cx, d.right + margin),
                         std::min(r.cy, d.bottom + margin)};
    }

    // What our page view and poppler's drawing of the saved file (at 72 dpi,
    // annotations shown) show inside a device rectangle of a page (the
    // first unless told); false when poppler cannot draw the file or the
    // rectangle leaves either drawing.
    bool ShownAndPoppler(const AVDevRect& d, const fs::path& file, const fs::path& scratch, vqtest::RgbImage* ours,
                         vqtest::RgbImage* part, ASInt32 page = 0)
    {
        Repaint();
        const wxImage shown = Canvas()->Compose();
        vqtest::RgbImage theirs;
        if (!vqtest::RenderPage(file.string(), page + 1, 72, scratch.string(), &theirs))
            return false;
        const PageViewPage& r = *View().Record(page);
        const AVDevPoint scroll = View().GetScrollPosition();
        *ours = *part = vqtest::RgbImage{};
        ours->width = part->width = d.right - d.left;
        ours->height = part->height = d.bottom - d.top;
        for (int y = d.top; y < d.bottom; ++y)
            for (int x = d.left; x < d.right; ++x) {
                const int sx = r.x - scroll.x + x, sy = r.y - scroll.y + y;
                if (sx < 0 || sy < 0 || sx >= shown.GetWidth() || sy >= shown.GetHeight() || x >= theirs.width ||
                    y >= theirs.height)
                    return false;
                ours->pixels.insert(ours->pixels.end(), {shown.GetRed(sx, sy), shown.GetGreen(sx, sy),
                                                         shown.GetBlue(sx, sy)});
                const unsigned char* p = theirs.At(x, y);
                part->pixels.insert(part->pixels.end(), {p[0], p[1], p[2]});
            }
        return true;
    }

    // The share of pixels inside a device rectangle of a page where our
    // page view and poppler's drawing of the saved file differ by more than
    // the renderer's fidelity rule forgives; -1 when poppler cannot draw the
    // file. With partEdges, pixels that either drawing covers only in part
    // count as equal: the view places an appearance on whole pixels, so the
    // long edges of a filled band may lie a fraction of a pixel off
    // poppler's.
    double DifferingShareInside(const AVDevRect& d, const fs::path& file, const fs::path& scratch,
                                bool partEdges = false, ASInt32 page = 0)
    {
        vqtest::RgbImage ours, part;
        if (!ShownAndPoppler(d, file, scratch, &ours, &part, page))
            return -1;
        if (partEdges)
            vqtest::EqualPartlyCovered(&ours, &part);
        return static_cast<double>(vqtest::DifferingPixels(ours, part)) / (ours.width * ours.height);
    }

    ProgramRun run;

private:
    static constexpr unsigned kStepTimer = 4363;
};

// The fixture of a comment tool check: the plug-in in the run's plug-in
// folder, the page in a file of the test's own.
class CommentToolCheck : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        InstallPlugIns(dir.path(), {"V5Annots"});
        std::ofstream(file, std::ios::binary) << CommentFixturePdf();
    }

    // What qpdf --check says of the file, and whether it passed without
    // a warning.
    static bool QpdfCheckPasses(const fs::path& pdf, std::string* said)
    {
        *said = vqtest::CommandOutput("qpdf --check '" + pdf.string() + "' 2>&1; echo exit $?");
        return said->find("exit 0") != std::string::npos;
    }

    fs::path file = dir.path() / "comments.pdf";
};

}  // namespace guitest
