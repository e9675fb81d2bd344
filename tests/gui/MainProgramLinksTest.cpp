// Links in the program's own windows, over a file Ghostscript wrote from
// pdfmarks, with the links plug-in loaded: the display's mouse rests on a
// web link and the view's text box shows its address; a right click opens
// the link menu, whose Properties shows the link's Appearance page; the
// page's changes are undone and redone; the saved file passes qpdf, holds
// the new look with the link's other keys as they were, and poppler draws
// the border as the view does; a click on a GoTo link turns the view to its
// page (kept as build-asan/screenshots/VeltoPDF-link-appearance.png).

#include <algorithm>
#include <cstdio>
#include <string>

#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/clrpicker.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "Libraries/ZURid/Utilities/ui/CBPTabCtrl.h"
#include "host/app/CVqAVAppFrame.h"
#include "host/dialogs/ui/CVqActionDlgs.h"
#include "host/dialogs/ui/CVqObjPropsDlg.h"
#include "host/viewer/ui/CVqAVPageViewTooltip.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/ScreenCapture.h"

namespace {

namespace fs = std::filesystem;
using guitest::CommentSession;
using namespace vq::hft;

ASAtom Atom(const char* name) { return VqASAtomFromString(name); }

// An object as PDF text, numbers short.
std::string Text(CosObj v)
{
    switch (VqCosObjGetType(v)) {
    case CosName: return std::string("/") + VqASAtomGetString(VqCosNameValue(v));
    case CosInteger: return std::to_string(VqCosIntegerValue(v));
    case CosFixed: {
        char n[32];
        std::snprintf(n, sizeof n, "%g", VqCosFixedValue(v) / 65536.0);
        return n;
    }
    case CosArray: {
        std::string s = "[";
        for (ASInt32 i = 0; i < VqCosArrayLength(v); ++i)
            s += (i ? " " : "") + Text(VqCosArrayGet(v, i));
        return s + "]";
    }
    case CosDict: {
        std::string s = "<<";
        for (const char* key : {"S", "W", "D"})
            if (VqCosDictKnown(v, Atom(key)))
                s += std::string(" /") + key + " " + Text(VqCosDictGet(v, Atom(key)));
        return s + " >>";
    }
    default: return "?";
    }
}
// The entries of a link that carry its look, as the core reads them.
std::string Look(CosObj link)
{
    std::string out;
    for (const char* key : {"Border", "BS", "H", "C"})
        out += std::string(out.empty() ? "" : " ") + key + " " +
               (VqCosDictKnown(link, Atom(key)) ? Text(VqCosDictGet(link, Atom(key))) : "absent");
    return out;
}

class MainProgramLinks : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        guitest::InstallPlugIns(dir.path(), {"V5Links"});
        const std::string ps = std::string(VQ_TEST_FIXTURES) + "/links/links.ps";
        vqtest::CommandOutput("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile='" + file.string() +
                              "' '" + ps + "' 2>&1");
    }

    fs::path file = dir.path() / "links.pdf";
};

TEST_F(MainProgramLinks, HoverPropertiesUndoRedoSaveAndFollow)
{
    ASSERT_TRUE(fs::exists(file)) << "Ghostscript wrote no links.pdf";
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    PDPage page = VqPDDocAcquirePage(s.Doc()->GetPDDoc(), 0);
    const CosObj web = VqPDPageGetAnnot(page, 0);
    VqPDPageRelease(page);
    const std::string original = Look(web);

    // The pointer rests on the web link: its address shows below it.
    wxUIActionSimulator person;
    person.MouseMove(s.ScreenOf(100, 705));
    guitest::Settle(150);
    person.MouseMove(s.ScreenOf(135, 702));
    guitest::Settle(300);
    CVqAVPageViewTooltip* box = s.Window()->TextBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsShown());
    EXPECT_EQ(box->Body(), "https://example.org/velto");

    // A right click on it: the link menu; its Properties (third from the
    // end: Up from no choice starts at the last) opens the sheet.
    int ticks = 0;
    bool answered = false;
    vq::ui::SetTimer(4371, 100, [&](unsigned) {
        if (++ticks != 4)
            return;
        guitest::KeepScreenshot("VeltoPDF-link-menu");
        for (int i = 0; i < 3; ++i)
            person.Char(WXK_UP);
        person.Char(WXK_RETURN);
        answered = true;
    });
    person.MouseClick(wxMOUSE_BTN_RIGHT);
    for (int i = 0; i < 60 && !answered; ++i)
        guitest::Settle(50);
    guitest::Settle(300);
    vq::ui::KillTimer(4371);
    ASSERT_TRUE(answered);
    void* sheet = VqAVAppGetObjPropsDialog(0xFFFF, CosObj{}, 0);
    ASSERT_NE(sheet, nullptr) << "the link menu's Properties shows the sheet";
    auto* dialog = static_cast<CVqObjPropsDlg*>(static_cast<wxWindow*>(sheet));
    int appearance = -1;
    for (int i = 0; i < dialog->Tabs()->GetPanelCount(); ++i)
        if (dialog->Tabs()->GetPageText(i).utf8_string() == "Appearance")
            appearance = i;
    ASSERT_GE(appearance, 0);
    bool action = false;
    for (int i = 0; i < dialog->Tabs()->GetPanelCount(); ++i)
        action = action || dialog->Tabs()->GetPageText(i).utf8_string() == "Action";
    EXPECT_TRUE(action) << "the host's action tab beside it";
    dialog->Tabs()->ShowPanel(appearance);
    wxWindow* page1012 = dialog->Tabs()->GetCurrentPanel();
    ASSERT_NE(page1012, nullptr);

    // The page answered as a person would: Dashed, then red.
    guitest::Script script(4372);
    script.Then([&] { return wxWindow::FindWindowById(vq::ui::WxId(1074), page1012); },
                [](wxWindow* w) {
                    auto* style = dynamic_cast<wxChoice*>(w);
                    style->SetSelection(1);
                    wxCommandEvent e(wxEVT_CHOICE, style->GetId());
                    e.SetEventObject(style);
                    e.SetInt(1);
                    style->ProcessWindowEvent(e);
                });
    script.Then([&] { return wxWindow::FindWindowById(vq::ui::WxId(1001), page1012); },
                [](wxWindow* w) {
                    auto* colour = dynamic_cast<wxColourPickerCtrl*>(w);
                    colour->SetColour(*wxRED);
                    wxColourPickerEvent e(colour, colour->GetId(), *wxRED);
                    colour->ProcessWindowEvent(e);
                });
    for (int i = 0; i < 80 && !script.Done(); ++i)
        guitest::Settle(50);
    ASSERT_TRUE(script.Done());
    // The sheet aside, so that the picture shows the link too.
    dialog->Move(s.ScreenOf(260, 760).x, dialog->GetPosition().y);
    s.Repaint();
    const std::string changed = Look(web);
    EXPECT_EQ(changed, "Border [0 0 1 [3]] BS << /S /D /W 1 /D [3] >> H /I C [1 0 0]");
    EXPECT_TRUE(vqtest::ShowsSomething(guitest::KeepScreenshot("VeltoPDF-link-appearance")));
    VqAVObjPropsDlgHide(sheet);

    // Two groups: Undo twice gives the original keys, Redo twice the new.
    s.run.Send(CVqAVAppFrame::kCmdEditUndo);
    s.run.Send(CVqAVAppFrame::kCmdEditUndo);
    EXPECT_EQ(Look(web), original);
    s.run.Send(CVqAVAppFrame::kCmdEditRedo);
    s.run.Send(CVqAVAppFrame::kCmdEditRedo);
    EXPECT_EQ(Look(web), changed);

    ASSERT_TRUE(s.Save());
    std::string said = vqtest::CommandOutput("qpdf --check '" + file.string() + "' 2>&1; echo exit $?");
    EXPECT_NE(said.find("exit 0"), std::string::npos) << said;
    std::string json = vqtest::CommandOutput("qpdf --json=2 --json-key=qpdf '" + file.string() + "' 2>/dev/null");
    json.erase(std::remove_if(json.begin(), json.end(), [](char c) { return c == ' ' || c == '\n'; }), json.end());
    const std::size_t at = json.find("\"/Rect\":[70,690,200,715]");
    ASSERT_NE(at, std::string::npos);
    const std::size_t start = json.rfind("{\"value\":{", at);
    const std::string link = json.substr(start, json.find("}},", at) - start);
    EXPECT_NE(link.find("\"/C\":[1.0,0.0,0.0]"), std::string::npos) << link;
    EXPECT_NE(link.find("\"/S\":\"/D\""), std::string::npos) << link;
    EXPECT_NE(link.find("\"/H\":\"/I\""), std::string::npos) << link;
    EXPECT_NE(link.find("\"/URI\":\"u:https://example.org/velto\""), std::string::npos) << link;

    // Poppler draws the border where the view does.
    EXPECT_LT(s.DifferingShareInside(s.DeviceRectOf(web, 0), file, dir.path() / "poppler"), 0.02);

    // A click on the GoTo link turns the view to its page.
    ASSERT_EQ(s.View().GetPageNum(), 0);
    s.Click(135, 652);
    guitest::Settle(300);
    EXPECT_EQ(s.View().GetPageNum(), 2);
}

// The dialog's OK (id 1) as a click on it sends it.
void PressOk(wxWindow* dialog)
{
    wxCommandEvent e(wxEVT_BUTTON, vq::ui::WxId(1));
    e.SetEventObject(dialog);
    dialog->ProcessWindowEvent(e);
}

// A top-level window of that title holding the control id; null when none.
wxWindow* ControlIn(const std::string& title, int id)
{
    for (wxWindow* top : wxTopLevelWindows)
        if (top->IsShown() && top->GetLabel().utf8_string() == title)
            if (wxWindow* w = wxWindow::FindWindowById(vq::ui::WxId(id), top))
                return w;
    return nullptr;
}

TEST_F(MainProgramLinks, ANewLinkDrawnOverAWordGoesToThePageChosen)
{
    ASSERT_TRUE(fs::exists(file)) << "Ghostscript wrote no links.pdf";
    {
        CommentSession s(dir.path(), file);
        ASSERT_TRUE(s.Ready());
        s.ShowTab("AVRibbon:Categories:Insert");
        ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Insert", "AVRibbon:Panel:BookmarkLink",
                               "AVRibbon:Insert:BookmarkLink:Link"));
        EXPECT_EQ(s.ActiveTool(), "EditLink");

        // The dialog takes "Go to a page view" (Next), the host's go-to
        // editor page 3.
        guitest::Script script(4373);
        script.Then([] { return ControlIn("Create Link", 1007); },
                    [](wxWindow* radio) {
                        guitest::KeepScreenshot("VeltoPDF-create-link");
                        EXPECT_TRUE(dynamic_cast<wxRadioButton*>(radio)->GetValue()) << "it starts on a page view";
                        PressOk(wxGetTopLevelParent(radio));
                    });
        script.Then([] { return wxWindow::FindWindowById(vq::ui::WxId(CVqActionGoToDlg::kPage)); },
                    [](wxWindow* page) {
                        dynamic_cast<wxTextCtrl*>(page)->ChangeValue("3");
                        PressOk(wxGetTopLevelParent(page));
                    });
        // Over the words "Page 1 links" (x 72 to 160, baseline 740).
        s.Drag(70, 755, 165, 735);
        for (int i = 0; i < 80 && !script.Done(); ++i)
            guitest::Settle(50);
        ASSERT_TRUE(script.Done());
        PDPage page = VqPDDocAcquirePage(s.Doc()->GetPDDoc(), 0);
        ASSERT_EQ(VqPDPageGetNumAnnots(page), 9);
        const CosObj link = VqPDPageGetAnnot(page, 8);
        VqPDPageRelease(page);

        // Moved with an arrow key and undone: its Rect stays.
        ASFixedRect before{};
        VqPDAnnotGetRect(link, &before);
        s.Click(135, 702);
        s.Click(110, 745);
        s.Key(WXK_RIGHT);
        ASFixedRect moved{};
        VqPDAnnotGetRect(link, &moved);
        EXPECT_EQ(moved.left - before.left, 2 * ASFixedOne);
        s.run.Send(CVqAVAppFrame::kCmdEditUndo);
        ASFixedRect undone{};
        VqPDAnnotGetRect(link, &undone);
        EXPECT_EQ(undone.left, before.left);
        EXPECT_EQ(undone.bottom, before.bottom);
        ASSERT_TRUE(s.Save());
    }
    std::string said = vqtest::CommandOutput("qpdf --check '" + file.string() + "' 2>&1; echo exit $?");
    EXPECT_NE(said.find("exit 0"), std::string::npos) << said;

    // A second run on the saved file: a click on the new link turns the
    // view to page 3.
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.Click(110, 745);
    guitest::Settle(300);
    EXPECT_EQ(s.View().GetPageNum(), 2);
}

}  // namespace
