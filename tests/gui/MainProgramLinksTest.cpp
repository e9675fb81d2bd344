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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include <functional>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "Libraries/ZURid/Utilities/ui/CBPTabCtrl.h"
#include "host/app/CVqAVAppFrame.h"
#include "host/dialogs/CVqAVUndoManager.h"
#include "host/dialogs/ui/CVqActionDlgs.h"
#include "host/dialogs/ui/CVqObjPropsDlg.h"
#include "host/viewer/ui/CVqAVPageViewTooltip.h"
#include "platform/ui/VqUiSpinArrows.h"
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
    guitest::Settle();
    person.MouseMove(s.ScreenOf(135, 702));
    guitest::Settle();
    CVqAVPageViewTooltip* box = s.Window()->TextBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsShown());
    EXPECT_EQ(box->Body(), "https://example.org/velto");

    // A right click on it: the link menu; its Properties (third from the
    // end: Up from no choice starts at the last) opens the sheet.
    bool answered = false;
    vq::ui::SetTimer(4371, 20, [&](unsigned) {
        if (answered || !vqtest::PopupMenuShown())
            return;
        answered = true;
        guitest::KeepScreenshot("VeltoPDF-link-menu");
        for (int i = 0; i < 3; ++i)
            person.Char(WXK_UP);
        person.Char(WXK_RETURN);
    });
    person.MouseClick(wxMOUSE_BTN_RIGHT);
    guitest::WaitWhile([&] { return !answered; });
    guitest::Settle();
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
                [](wxWindow* w) { guitest::PressColourButton(w); });
    script.Then([&] { return guitest::ShownColourPopup(wxWindow::FindWindowById(vq::ui::WxId(1001), page1012)); },
                [](wxWindow* popup) {
                    guitest::KeepScreenshot("VeltoPDF-link-appearance-colours");
                    // Red: the palette's second row's seventh swatch.
                    EXPECT_TRUE(guitest::PickSwatch(popup, 16));
                });
    guitest::WaitWhile([&] { return !script.Done(); });
    ASSERT_TRUE(script.Done());
    // The colour reaches the page once the popup has gone.
    guitest::Settle();
    // The sheet aside, so that the picture shows the link too.
    dialog->Move(s.ScreenOf(260, 760).x, dialog->GetPosition().y);
    s.Repaint();
    const std::string changed = Look(web);
    EXPECT_EQ(changed, "Border [0 0 1 [3]] BS << /S /D /W 1 /D [3] >> H /I C [1 0 0]");
    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-link-appearance"));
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
    guitest::Settle();
    EXPECT_EQ(s.View().GetPageNum(), 2);
}

// The desktop's opener finds no program for the address (as xdg-open on a
// desktop without a browser): the user is told which address did not open.
TEST_F(MainProgramLinks, AWebLinkNoProgramCanOpenIsNamedInAnAlert)
{
    ASSERT_TRUE(fs::exists(file)) << "Ghostscript wrote no links.pdf";
    const fs::path bin = dir.path() / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    {
        CommentSession s(dir.path(), file);
        ASSERT_TRUE(s.Ready());
        s.Click(135, 702);
        EXPECT_TRUE(guitest::WaitWhile([&] { return messages.empty(); })) << "no alert";
    }
    setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("could open\nhttps://example.org/velto"), std::string::npos) << messages[0];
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
        guitest::WaitWhile([&] { return !script.Done(); });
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
    guitest::Settle();
    EXPECT_EQ(s.View().GetPageNum(), 2);
}

// A command of a dialog's control as a click or a choice sends it.
void Send(wxWindow* dialog, int id, wxEventType type = wxEVT_BUTTON, int selection = -1)
{
    wxWindow* control = wxWindow::FindWindowById(vq::ui::WxId(id), dialog);
    if (auto* choice = dynamic_cast<wxChoice*>(control))
        choice->SetSelection(selection);
    wxCommandEvent e(type, vq::ui::WxId(id));
    e.SetEventObject(control ? control : dialog);
    e.SetInt(selection);
    (control ? control : dialog)->ProcessWindowEvent(e);
}

// The zoom's arrows show whole: as wide as they ask at the least, within
// their window, over no other control.
void ExpectSpinShowsWhole(wxWindow* dialog, int id)
{
    auto* spin = dynamic_cast<vq::ui::SpinArrows*>(wxWindow::FindWindowById(vq::ui::WxId(id), dialog));
    ASSERT_NE(spin, nullptr);
    const wxRect rect = spin->GetRect();
    EXPECT_GE(rect.width, spin->GetBestSize().x);
    EXPECT_LE(rect.GetRight(), spin->GetParent()->GetClientSize().x);
    for (wxWindow* other : spin->GetParent()->GetChildren())
        if (other != spin && other->IsShown() && !dynamic_cast<wxStaticBox*>(other)) {
            EXPECT_FALSE(other->GetRect().Intersects(rect)) << other->GetLabel() << " lies under the spin";
        }
}

TEST_F(MainProgramLinks, KeywordLinksMadeAllAtOnceLeadToThePageChosen)
{
    const fs::path keywords = dir.path() / "keywords.pdf";
    vqtest::CommandOutput("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile='" + keywords.string() +
                          "' '" + std::string(VQ_TEST_FIXTURES) + "/links/keywords.ps' 2>&1");
    ASSERT_TRUE(fs::exists(keywords)) << "Ghostscript wrote no keywords.pdf";
    CommentSession s(dir.path(), keywords);
    ASSERT_TRUE(s.Ready());
    s.ShowTab("AVRibbon:Categories:Insert");
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Insert", "AVRibbon:Panel:BookmarkLink",
                           "AVRibbon:Insert:Link:KeywordLink", "AVRibbon:Insert:BookmarkLink:Link"));
    guitest::Settle();
    auto* dialog = guitest::Shown<vq::ui::TemplateDialog>();
    ASSERT_NE(dialog, nullptr) << "the modeless window shows";
    EXPECT_EQ(dialog->GetLabel().utf8_string(), "Auto Keyword Links");
    ExpectSpinShowsWhole(dialog, 1011);

    dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowById(vq::ui::WxId(1043), dialog))->SetValue("Chapter Two");
    // "Go to a page in this document": its dialog takes page 7. Its page
    // and name buttons are one group, only the page's on.
    guitest::Script script(4374);
    script.Then([] { return ControlIn("Go to Page in This Document", 1138); },
                [](wxWindow* page) {
                    const auto on = [&](int id) {
                        auto* radio = dynamic_cast<wxRadioButton*>(page->GetParent()->FindWindow(vq::ui::WxId(id)));
                        return radio && radio->GetValue();
                    };
                    EXPECT_TRUE(on(1137));
                    EXPECT_FALSE(on(1139)) << "both radio buttons on";
                    dynamic_cast<wxTextCtrl*>(page)->ChangeValue("7");
                    PressOk(wxGetTopLevelParent(page));
                });
    Send(dialog, 1028, wxEVT_CHOICE, 0);
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(guitest::Text(dialog, 1047), "Go to Page 7");

    // Find Next: the view turns to page 2 and the occurrence blinks.
    Send(dialog, 1);
    EXPECT_EQ(s.View().GetPageNum(), 1);
    EXPECT_TRUE(wxWindow::FindWindowById(vq::ui::WxId(1083), dialog)->IsEnabled()) << "Create takes the one shown";
    s.Repaint();
    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-keyword-links"));

    Send(dialog, 1082);  // Create All
    guitest::Settle();
    ASSERT_TRUE(s.Save());
    std::string said = vqtest::CommandOutput("qpdf --check '" + keywords.string() + "' 2>&1; echo exit $?");
    EXPECT_NE(said.find("exit 0"), std::string::npos) << said;
    PDDoc pd = s.Doc()->GetPDDoc();
    int made = 0;
    for (ASInt32 p = 0; p < VqPDDocGetNumPages(pd); ++p) {
        PDPage page = VqPDDocAcquirePage(pd, p);
        made += VqPDPageGetNumAnnots(page);
        VqPDPageRelease(page);
    }
    EXPECT_EQ(made, 5) << "pages 2, 4 (twice), 7 and 8";

    // A click on the link of page 2 turns the view to page 7.
    PDPage page = VqPDDocAcquirePage(pd, 1);
    ASFixedRect r{};
    VqPDAnnotGetRect(VqPDPageGetAnnot(page, 0), &r);
    VqPDPageRelease(page);
    // pdftotext finds "Chapter Two" under it (its y counts from the top of
    // the page), and its destination is page 7.
    const std::string xml = vqtest::CommandOutput("pdftotext -bbox -f 2 -l 2 '" + keywords.string() + "' -");
    double height = 0;
    std::sscanf(xml.c_str() + xml.find("height=\""), "height=\"%lf\"", &height);
    std::string under;
    for (std::size_t at = 0; (at = xml.find("<word ", at)) != std::string::npos;) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        std::sscanf(xml.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0, &x1,
                    &y1);
        at = xml.find('>', at) + 1;
        const double cx = (x0 + x1) / 2, cy = height - (y0 + y1) / 2;
        if (cx * 65536 > r.left && cx * 65536 < r.right && cy * 65536 > r.bottom && cy * 65536 < r.top)
            under += (under.empty() ? "" : " ") + xml.substr(at, xml.find('<', at) - at);
    }
    EXPECT_EQ(under, "Chapter Two");

    Send(dialog, 2);  // Close
    s.View().SetPageNum(1);
    s.Repaint();
    s.Click((r.left + r.right) / 131072.0, (r.top + r.bottom) / 131072.0);
    guitest::Settle();
    EXPECT_EQ(s.View().GetPageNum(), 6);
}

// A file of the links fixtures made by Ghostscript in the test's folder.
fs::path MadeFromFixture(const fs::path& folder, const std::string& name)
{
    const fs::path pdf = folder / (name + ".pdf");
    vqtest::CommandOutput("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile='" + pdf.string() + "' '" +
                          std::string(VQ_TEST_FIXTURES) + "/links/" + name + ".ps' 2>&1");
    return pdf;
}

// A file of PDF 1.1 names its destinations in the catalog's Dests: a click
// on its link turns the view to the page named, with no message.
TEST_F(MainProgramLinks, ALinkByNameInAFileOfPdf11GoesToItsPage)
{
    const fs::path pdf = dir.path() / "catalog-dests.pdf";
    vqtest::CommandOutput("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dCompatibilityLevel=1.1 -sOutputFile='" +
                          pdf.string() + "' '" + std::string(VQ_TEST_FIXTURES) + "/links/catalog-dests.ps' 2>&1");
    ASSERT_TRUE(fs::exists(pdf)) << "Ghostscript wrote no catalog-dests.pdf";
    CommentSession s(dir.path(), pdf);
    ASSERT_TRUE(s.Ready());
    ASSERT_EQ(s.View().GetPageNum(), 0);
    s.Click(145, 702);
    guitest::Settle();
    EXPECT_EQ(s.View().GetPageNum(), 2);
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(MainProgramLinks, PageNumbersOfTheContentsDraggedOverBecomeLinksToTheirPages)
{
    const fs::path toc = MadeFromFixture(dir.path(), "toc");
    ASSERT_TRUE(fs::exists(toc)) << "Ghostscript wrote no toc.pdf";
    CommentSession s(dir.path(), toc);
    ASSERT_TRUE(s.Ready());
    s.ShowTab("AVRibbon:Categories:Insert");
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Insert", "AVRibbon:Panel:BookmarkLink",
                           "AVRibbon:Insert:Link:PageLink", "AVRibbon:Insert:BookmarkLink:Link"));
    guitest::Settle();
    EXPECT_EQ(s.ActiveTool(), "CreatePageLink");

    // The display's mouse drags over the numbers of the contents; they
    // blink and the window shows.
    s.Drag(390, 715, 460, 550);
    guitest::KeepScreenshot("VeltoPDF-page-links");
    guitest::Settle();
    wxWindow* dialog = nullptr;
    for (wxWindow* top : wxTopLevelWindows)
        if (top->IsShown() && top->GetLabel().utf8_string() == "Auto Page Links")
            dialog = top;
    ASSERT_NE(dialog, nullptr);
    guitest::KeepScreenshot("VeltoPDF-page-links-dialog");
    ExpectSpinShowsWhole(dialog, 1008);
    Send(dialog, 1);  // Create Links: the current page
    guitest::Settle();
    EXPECT_NE(s.ActiveTool(), "CreatePageLink") << "the default tool again";
    ASSERT_TRUE(s.Save());
    std::string said = vqtest::CommandOutput("qpdf --check '" + toc.string() + "' 2>&1; echo exit $?");
    EXPECT_NE(said.find("exit 0"), std::string::npos) << said;

    // Each link leads to the page whose heading its line names.
    PDDoc pd = s.Doc()->GetPDDoc();
    PDPage contents = VqPDDocAcquirePage(pd, 0);
    ASSERT_EQ(VqPDPageGetNumAnnots(contents), 5) << "2, 5, 7, 12. and 20; not 0, 21 or xii";
    const char* titles[] = {"Introduction", "Getting started", "Chapter Seven", "Details", "Appendix"};
    ASFixedRect seven{};
    for (ASInt32 i = 0; i < 5; ++i) {
        const CosObj link = VqPDPageGetAnnot(contents, i);
        const PDViewDest dest = VqPDActionGetDest(VqPDLinkAnnotGetAction(link));
        ASInt32 target = -1;
        ASAtom fit = 0;
        ASFixedRect r{};
        ASFixed zoom = 0;
        VqPDViewDestGetAttr(dest, &target, &fit, &r, &zoom);
        const std::string text = vqtest::CommandOutput("pdftotext -f " + std::to_string(target + 1) + " -l " +
                                                       std::to_string(target + 1) + " '" + toc.string() + "' -");
        EXPECT_EQ(text.rfind(titles[i], 0), 0u) << titles[i] << ": " << text;
        if (i == 2)
            VqPDAnnotGetRect(link, &seven);
    }
    VqPDPageRelease(contents);

    // A click on "7" turns the view to page 7.
    s.Click((seven.left + seven.right) / 131072.0, (seven.top + seven.bottom) / 131072.0);
    guitest::Settle();
    EXPECT_EQ(s.View().GetPageNum(), 6);
}

TEST_F(MainProgramLinks, WebAddressesOfAllPagesBecomeLinksAsTheTextHasThem)
{
    const fs::path webs = MadeFromFixture(dir.path(), "webs");
    ASSERT_TRUE(fs::exists(webs)) << "Ghostscript wrote no webs.pdf";
    CommentSession s(dir.path(), webs);
    ASSERT_TRUE(s.Ready());
    s.ShowTab("AVRibbon:Categories:Insert");
    guitest::Script script(4375);
    script.Then([] { return ControlIn("Create Weblinks", 20021); },
                [](wxWindow* all) {
                    guitest::KeepScreenshot("VeltoPDF-web-links");
                    EXPECT_TRUE(dynamic_cast<wxRadioButton*>(all)->GetValue());
                    PressOk(wxGetTopLevelParent(all));
                });
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Insert", "AVRibbon:Panel:BookmarkLink",
                           "AVRibbon:Insert:Link:WebLink", "AVRibbon:Insert:BookmarkLink:Link"));
    guitest::WaitWhile([&] { return !script.Done(); });
    ASSERT_TRUE(script.Done());
    const auto told = std::find(messages.begin(), messages.end(), "6 weblinks were added to this document.");
    ASSERT_NE(told, messages.end());
    // Work done, told with the information icon, not a warning's.
    EXPECT_EQ(messageTypes[static_cast<std::size_t>(told - messages.begin())] & vq::ui::kMbIconMask,
              vq::ui::kMbIconInformation);
    ASSERT_TRUE(s.Save());
    std::string said = vqtest::CommandOutput("qpdf --check '" + webs.string() + "' 2>&1; echo exit $?");
    EXPECT_NE(said.find("exit 0"), std::string::npos) << said;
    const std::string listed = vqtest::CommandOutput("pdfinfo -url '" + webs.string() + "' 2>/dev/null");
    for (const char* uri : {"www.x", "HTTP://Example.COM/Path?Q=A", "https://example.org/a",
                            "https://example.org/very/long/path",
                            "mailto:someone@example.org", "ftp://files.example.net/pub"})
        EXPECT_NE(listed.find(std::string(uri) + "\n"), std::string::npos) << uri << " in\n" << listed;
}

// The link editing tool a person picks (Home > Tools > Edit Links), driven
// by the display's mouse and keys on the links of page 1 (link i spans x 70
// to 200, y 690 - 50 i to 715 - 50 i): each way of choosing links, then a
// change of them, one undo step that Undo takes back and Redo gives again
// whole; the links kept at the end are saved and read back by qpdf.
TEST_F(MainProgramLinks, TheLinkToolChoosesMovesResizesAndDeletesLinksEachOneUndoStep)
{
    ASSERT_TRUE(fs::exists(file)) << "Ghostscript wrote no links.pdf";
    constexpr int kEditLinksCommand = 33097;
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.run.Send(kEditLinksCommand);
    ASSERT_EQ(s.ActiveTool(), "EditLink");
    const PDDoc pd = s.Doc()->GetPDDoc();
    std::vector<CosObj> links;
    {
        const PDPage page = VqPDDocAcquirePage(pd, 0);
        for (ASInt32 i = 0; i < VqPDPageGetNumAnnots(page); ++i)
            links.push_back(VqPDPageGetAnnot(page, i));
        VqPDPageRelease(page);
    }
    ASSERT_EQ(links.size(), 8u);
    // Every link's Rect (or "gone" when it left Annots), in their first order.
    const auto state = [&] {
        std::string out;
        const PDPage page = VqPDDocAcquirePage(pd, 0);
        for (CosObj link : links) {
            if (VqPDPageGetAnnotIndex(page, link) < 0) {
                out += "gone;";
                continue;
            }
            ASFixedRect r{};
            VqPDAnnotGetRect(link, &r);
            char text[80];
            std::snprintf(text, sizeof text, "%g %g %g %g;", r.left / 65536.0, r.bottom / 65536.0, r.right / 65536.0,
                          r.top / 65536.0);
            out += text;
        }
        VqPDPageRelease(page);
        return out;
    };
    const auto expected = [&](std::initializer_list<std::pair<int, std::string>> changed) {
        std::string out;
        for (int i = 0; i < 8; ++i) {
            std::string rect = std::to_string(70) + " " + std::to_string(690 - 50 * i) + " 200 " +
                               std::to_string(715 - 50 * i);
            for (const auto& [at, to] : changed)
                if (at == i)
                    rect = to;
            out += rect + ";";
        }
        return out;
    };
    const std::string original = state();
    ASSERT_EQ(original, expected({}));

    wxUIActionSimulator person;
    const auto clickWith = [&](int key, double x, double y) {
        person.MouseMove(s.ScreenOf(x, y));
        guitest::Settle();
        // The key is down before the press reaches the view and up after.
        if (key) {
            person.KeyDown(key);
            guitest::Settle();
        }
        person.MouseClick();
        guitest::Settle();
        if (key) {
            person.KeyUp(key);
            guitest::Settle();
        }
    };
    // Each row presses at x points of its own: two clicks at one place in
    // quick succession would be a double click.
    double x = 90;
    struct Case {
        const char* name;
        std::function<void()> act;
        std::string wanted;
    };
    const Case cases[] = {
        {"a click chooses a link, the right arrow moves it",
         [&] {
             clickWith(0, x, 702);
             s.Key(WXK_RIGHT);
         },
         expected({{0, "72 690 202 715"}})},
        {"Shift adds a link, the up arrow moves both",
         [&] {
             clickWith(0, x, 702);
             clickWith(WXK_SHIFT, x, 652);
             s.Key(WXK_UP);
         },
         expected({{0, "70 692 200 717"}, {1, "70 642 200 667"}})},
        {"Control takes a chosen link out again",
         [&] {
             clickWith(0, x, 702);
             clickWith(WXK_SHIFT, x, 652);
             clickWith(WXK_CONTROL, x, 702);
             s.Key(WXK_LEFT);
         },
         expected({{1, "68 640 198 665"}})},
        {"a band from empty space chooses the links inside it",
         [&] {
             clickWith(0, x, 702);
             s.Drag(60, 670, 210, 585);
             s.Key(WXK_DOWN);
         },
         expected({{1, "70 638 200 663"}, {2, "70 588 200 613"}})},
        {"a drag moves the link pressed",
         [&] { s.Drag(x, 702, x + 40, 682); },
         expected({{0, "110 670 240 695"}})},
        {"the corner handle resizes",
         [&] { s.Drag(200, 590, 230, 570); },
         expected({{2, "70 570 230 615"}})},
        {"Delete takes the chosen links",
         [&] {
             clickWith(0, x, 702);
             clickWith(WXK_SHIFT, x, 502);
             s.Key(WXK_DELETE);
         },
         expected({{0, "gone"}, {4, "gone"}})},
    };
    auto& history = s.Doc()->GetUndoManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 12;
        const int groups = history.GetUndoCount();
        c.act();
        s.Repaint();
        EXPECT_EQ(state(), c.wanted);
        EXPECT_EQ(history.GetUndoCount(), groups + 1) << "one undo step";
        s.run.Send(CVqAVAppFrame::kCmdEditUndo);
        s.Repaint();
        EXPECT_EQ(state(), original) << "undone";
        s.run.Send(CVqAVAppFrame::kCmdEditRedo);
        s.Repaint();
        EXPECT_EQ(state(), c.wanted) << "redone";
        s.run.Send(CVqAVAppFrame::kCmdEditUndo);
        s.Repaint();
        ASSERT_EQ(state(), original);
    }

    // With New Link asked for (Insert > Link), a press on a link still takes
    // hold of that link: no Create Link dialog (cancelled, were it shown).
    s.ShowTab("AVRibbon:Categories:Insert");
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Insert", "AVRibbon:Panel:BookmarkLink",
                           "AVRibbon:Insert:BookmarkLink:Link"));
    ASSERT_EQ(s.ActiveTool(), "EditLink");
    bool asked = false;
    vq::ui::SetTimer(4375, 50, [&](unsigned) {
        if (wxWindow* radio = ControlIn("Create Link", 1007)) {
            asked = true;
            wxCommandEvent e(wxEVT_BUTTON, vq::ui::WxId(2));
            e.SetEventObject(wxGetTopLevelParent(radio));
            wxGetTopLevelParent(radio)->ProcessWindowEvent(e);
        }
    });
    s.Drag(160, 702, 200, 682);
    vq::ui::KillTimer(4375);
    EXPECT_FALSE(asked) << "a press on a link asked for a new link";
    EXPECT_EQ(state(), expected({{0, "110 670 240 695"}}));
    s.run.Send(CVqAVAppFrame::kCmdEditUndo);
    s.Repaint();
    ASSERT_EQ(state(), original);

    // A double click opens the link's properties.
    person.MouseMove(s.ScreenOf(135, 652));
    guitest::Settle();
    person.MouseDblClick();
    guitest::Settle();
    void* sheet = VqAVAppGetObjPropsDialog(0xFFFF, CosObj{}, 0);
    ASSERT_NE(sheet, nullptr) << "the double click shows the sheet";
    guitest::KeepScreenshot("VeltoPDF-link-tool-properties");
    VqAVObjPropsDlgHide(sheet);
    guitest::Settle();
    EXPECT_EQ(state(), original) << "the double click moved nothing";

    // A drag on empty space draws a new link: "Go to a page view", page 3.
    guitest::Script script(4374);
    script.Then([] { return ControlIn("Create Link", 1007); },
                [](wxWindow* radio) { PressOk(wxGetTopLevelParent(radio)); });
    script.Then([] { return wxWindow::FindWindowById(vq::ui::WxId(CVqActionGoToDlg::kPage)); },
                [](wxWindow* page) {
                    dynamic_cast<wxTextCtrl*>(page)->ChangeValue("3");
                    PressOk(wxGetTopLevelParent(page));
                });
    const int before = history.GetUndoCount();
    s.Drag(300, 600, 400, 570);
    guitest::WaitWhile([&] { return !script.Done(); });
    ASSERT_TRUE(script.Done());
    s.Repaint();
    const auto count = [&] {
        const PDPage page = VqPDDocAcquirePage(pd, 0);
        const ASInt32 n = VqPDPageGetNumAnnots(page);
        VqPDPageRelease(page);
        return n;
    };
    EXPECT_EQ(count(), 9);
    EXPECT_EQ(history.GetUndoCount(), before + 1);
    s.run.Send(CVqAVAppFrame::kCmdEditUndo);
    EXPECT_EQ(count(), 8);
    s.run.Send(CVqAVAppFrame::kCmdEditRedo);
    EXPECT_EQ(count(), 9);

    // Kept for the save: link 0 moved, link 2 resized, link 4 deleted.
    s.Drag(135, 702, 175, 682);
    s.Drag(200, 590, 230, 570);
    clickWith(0, 135, 502);
    s.Key(WXK_DELETE);
    s.Repaint();
    guitest::KeepScreenshot("VeltoPDF-link-tool");
    ASSERT_TRUE(s.Save());
    const std::string said = vqtest::CommandOutput("qpdf --check '" + file.string() + "' 2>&1; echo exit $?");
    EXPECT_NE(said.find("exit 0"), std::string::npos) << said;
    std::string json = vqtest::CommandOutput("qpdf --json=2 --json-key=qpdf '" + file.string() + "' 2>/dev/null");
    json.erase(std::remove_if(json.begin(), json.end(), [](char c) { return c == ' ' || c == '\n'; }), json.end());
    // The Rects of the page's Annots, in their order: link 4 deleted, link 0
    // moved, link 2 resized, the new link last.
    const std::size_t annots = json.find("\"/Annots\":[");
    ASSERT_NE(annots, std::string::npos);
    std::vector<std::string> rects;
    const std::size_t listEnd = json.find(']', annots);
    for (std::size_t at = json.find('"', annots + 11); at < listEnd; at = json.find('"', at + 1)) {
        const std::size_t end = json.find('"', at + 1);
        const std::string ref = json.substr(at + 1, end - at - 1);
        at = end;
        const std::size_t object = json.find("\"obj:" + ref + "\":{\"value\":{");
        ASSERT_NE(object, std::string::npos) << ref;
        const std::size_t rect = json.find("\"/Rect\":[", object);
        rects.push_back(json.substr(rect + 8, json.find(']', rect) - rect - 7));
    }
    EXPECT_EQ(rects, (std::vector<std::string>{"[110.0,670.0,240.0,695.0]", "[70.0,640.0,200.0,665.0]",
                                               "[70.0,570.0,230.0,615.0]", "[70,540,200,565]", "[70,440,200,465]",
                                               "[70,390,200,415]", "[70,340,200,365]", "[300.0,570.0,400.0,600.0]"}));
}

}  // namespace
