// Watermark and header/footer profiles in the program's own windows: the
// profiles in the user's folders are listed under the Insert tab's
// Watermark and Header & Footer buttons; choosing one marks every page in
// one undo group, Undo and Redo follow, and the saved file is read by qpdf,
// pdftotext and pdftoppm.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include "core/hft/VqHFTCall.h"
#include "host/viewer/CVqAVMenu.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/gui/NumberFields.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ScreenCapture.h"
#include "tests/support/WatermarkChecks.h"
#include "tests/support/WindowManager.h"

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

// The command of a drop-down menu's item of that name; 0 when none.
ASInt32 MenuItemCommand(CVqAVApp& app, const char* name)
{
    const ASAtom wanted = vq::hft::VqASAtomFromString(name);
    for (ASInt32 i = 0; i < app.Menus().Count(); ++i) {
        const AVMenu menu = app.Menus().At(i);
        for (AVMenuItem item : menu->items)
            if (item->nameAtom == wanted)
                return static_cast<ASInt32>(item->commandId);
    }
    return 0;
}

wxWindow* ShownDialog(const char* title)
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->GetTitle() == title)
            return d;
    return nullptr;
}

wxWindow* ProfilesDialog() { return ShownDialog("Manage Watermarks & Backgrounds"); }

// The tree item labelled text under parent (the hidden root when not
// valid).
wxTreeItemId TreeItem(wxTreeCtrl* tree, const std::string& text, wxTreeItemId parent = {})
{
    if (!parent.IsOk())
        parent = tree->GetRootItem();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId i = tree->GetFirstChild(parent, cookie); i.IsOk(); i = tree->GetNextChild(parent, cookie))
        if (tree->GetItemText(i).utf8_string() == text)
            return i;
    return {};
}

std::vector<std::string> TreeLabels(wxTreeCtrl* tree, wxTreeItemId parent)
{
    std::vector<std::string> out;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId i = tree->GetFirstChild(parent, cookie); i.IsOk(); i = tree->GetNextChild(parent, cookie))
        out.push_back(tree->GetItemText(i).utf8_string());
    return out;
}

// The screen point at the middle of an item's label.
wxPoint ItemPoint(wxTreeCtrl* tree, const wxTreeItemId& item)
{
    wxRect r;
    tree->GetBoundingRect(item, r, true);
    return tree->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
}

// A click of the display's mouse on an item's label.
void ClickItem(wxTreeCtrl* tree, const wxTreeItemId& item)
{
    wxUIActionSimulator person;
    person.MouseMove(ItemPoint(tree, item));
    guitest::Settle();
    person.MouseClick();
    guitest::Settle();
}

// The mark names of a profile file in order, read through the core.
std::vector<std::string> ProfileMarks(const fs::path& path)
{
    using namespace vq::hft;
    std::vector<std::string> out;
    const ASCab cab = VqASCabNew();
    VqASCabReadFromFile(cab, path.c_str());
    const ASInt32 n = VqASCabGetInt(cab, "kNumberOfStamps", -1);
    for (ASInt32 i = 0; i < n; ++i) {
        const ASCab mark = VqASCabGetCab(cab, ("kStamp" + std::to_string(i)).c_str());
        const char* name = mark ? VqASCabGetString(mark, "kStampNameE") : nullptr;
        out.push_back(name ? name : "?");
    }
    VqASCabDestroy(cab);
    return out;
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
    guitest::Settle();
    const std::vector<std::string> watermarked = PageContents(pd);
    const ASInt32 footer = ProfileCommand(s.run.app, "AVRibbon:Insert:Text:Header:ManageProfiles", "Footer");
    ASSERT_NE(footer, 0);
    s.run.Send(footer);
    guitest::Settle();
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
    guitest::Settle();
    EXPECT_EQ(PageContents(pd), watermarked);
    s.run.Send(57643);
    guitest::Settle();
    EXPECT_EQ(PageContents(pd), original);
    s.run.Send(57644);
    guitest::Settle();
    EXPECT_EQ(PageContents(pd), watermarked);
    s.run.Send(57644);
    guitest::Settle();
    EXPECT_EQ(PageContents(pd), marked);

    ASSERT_TRUE(s.Save());
    const std::string problems =
        vqtest::MarkedFileProblems(file.string(), 10, (dir.path() / "page").string(), false);
    EXPECT_TRUE(problems.empty()) << problems;
    const std::string text = vqtest::CommandOutput("pdftotext -f 7 -l 7 '" + file.string() + "' - 2>&1");
    EXPECT_NE(text.find("Reviewed copy"), std::string::npos) << text;
}

// The profiles dialog on the second of two copies of the report: Draft's
// preview of page 4 as poppler draws the first copy once Draft is applied,
// and of page 5 after a click on the page box's up arrow;
// Draft's footer dragged onto the second profile with the display's mouse;
// after a reopen, Apply of the second profile, and the saved file.
TEST_F(MainProgramWatermarks, TheProfilesDialogPreviewsMovesAMarkAndAppliesTheOtherProfile)
{
    const fs::path watermarks = Folder("Watermarks and Backgrounds");
    const fs::path fresh = dir.path() / "fresh.pdf";
    std::ofstream(fresh, std::ios::binary) << vqtest::ReportPdf(10);
    {
        // The profiles go in before the run whose menus list them.
        CommentSession first(dir.path(), file);
        ASSERT_TRUE(first.Ready());
        ASSERT_TRUE(vqtest::WriteDraftProfile((watermarks / "Draft.vqp").string()));
        const ASCab profile = vq::hft::VqASCabNew();
        const ASCab mark = vq::hft::VqASCabNew();
        vqtest::PutMarkText(mark, "kStampNameE", "Stamp");
        vqtest::PutMarkText(mark, "kTextE", "Second profile");
        vq::hft::VqASCabPutInt(mark, "kColorFontC", 0);
        vq::hft::VqASCabPutBool(mark, "kOverlay", 1);
        vq::hft::VqASCabPutCab(profile, "kStamp0", mark);
        vq::hft::VqASCabPutInt(profile, "kNumberOfStamps", 1);
        vq::hft::VqASCabWriteToFile(profile, (watermarks / "Second.vqp").c_str());
        vq::hft::VqASCabDestroy(profile);
    }
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    // The first copy with Draft applied, as poppler draws its page 4.
    const ASInt32 draftCommand = ProfileCommand(s.run.app, "AVRibbon:Insert:Graphics:Menu:", "Draft");
    ASSERT_NE(draftCommand, 0);
    s.run.Send(draftCommand);
    guitest::Settle();
    ASSERT_TRUE(s.Save());
    ASSERT_NE(s.run.app.OpenDocumentFile(fresh.string()), nullptr);
    guitest::Settle();
    const ASInt32 manage = MenuItemCommand(s.run.app, "AVRibbon:Insert:Graphics:ManageWatermarks");
    ASSERT_NE(manage, 0);

    double differing = -1;
    double arrowed = -1;
    bool redrawn = false;
    std::vector<std::string> draftAfterDrag, secondAfterDrag;
    {
        guitest::Script script(4471);
        script.Then(&ProfilesDialog, [&](wxWindow* dialog) {
            auto* tree = dynamic_cast<wxTreeCtrl*>(wxWindow::FindWindowByName("profiles-tree", dialog));
            ASSERT_NE(tree, nullptr);
            const wxTreeItemId draft = TreeItem(tree, "Draft");
            ASSERT_TRUE(draft.IsOk());
            ClickItem(tree, draft);
            wxUIActionSimulator person;
            auto* page = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(vq::ui::WxId(1012)));
            ASSERT_NE(page, nullptr);
            page->SetValue("4");
            guitest::Settle();
            wxWindow* preview = wxWindow::FindWindowByName("profiles-preview", dialog);
            ASSERT_TRUE(preview && preview->IsShown());
            guitest::KeepScreenshot("Profiles-dialog");
            // The share of the preview's pixels that differ from poppler's
            // drawing of that page of the first copy; -1 when not compared.
            const auto differsFrom = [&](int pageNumber) {
                const wxImage shown = guitest::SteadyScreen(preview->GetScreenRect());
                vqtest::RgbImage ours, theirs;
                ours.width = shown.GetWidth();
                ours.height = shown.GetHeight();
                ours.pixels.assign(shown.GetData(), shown.GetData() + ours.width * ours.height * 3);
                if (!vqtest::RenderPage(file.string(), pageNumber, 72, (dir.path() / "poppler").string(), &theirs,
                                        "-scale-to-x " + std::to_string(ours.width) + " -scale-to-y " +
                                            std::to_string(ours.height)) ||
                    theirs.width != ours.width || theirs.height != ours.height)
                    return -1.0;
                vqtest::EqualPartlyCovered(&ours, &theirs);
                return static_cast<double>(vqtest::DifferingPixels(ours, theirs)) / (ours.width * ours.height);
            };
            differing = differsFrom(4);
            const wxImage before = guitest::SteadyScreen(preview->GetScreenRect());
            // The page box's up arrow, pressed by the display's mouse, shows
            // the next page at once.
            wxWindow* arrows = dialog->FindWindow(vq::ui::WxId(1018));
            ASSERT_NE(arrows, nullptr);
            ASSERT_TRUE(guitest::WaitUntilPlaced({arrows}, "the page box's arrows"));
            const wxRect spin = arrows->GetScreenRect();
            person.MouseMove(wxPoint(spin.x + spin.width / 2, spin.y + spin.height / 4));
            guitest::Settle();
            person.MouseClick();
            EXPECT_TRUE(guitest::WaitUntil([&] { return page->GetValue() == "5"; }, "page 5 in the page box"))
                << page->GetValue();
            arrowed = differsFrom(5);
            const wxImage after = guitest::SteadyScreen(preview->GetScreenRect());
            redrawn = before.GetSize() == after.GetSize() &&
                      !std::equal(after.GetData(), after.GetData() + 3 * after.GetWidth() * after.GetHeight(),
                                  before.GetData());
            guitest::KeepScreenshot("Profiles-dialog-arrow");

            // Draft opened, its footer dragged onto the second profile.
            tree->Expand(draft);
            guitest::Settle();
            const wxTreeItemId footer = TreeItem(tree, "Mark 2", TreeItem(tree, "Draft"));
            const wxTreeItemId second = TreeItem(tree, "Second");
            ASSERT_TRUE(footer.IsOk() && second.IsOk());
            const wxPoint from = ItemPoint(tree, footer), to = ItemPoint(tree, second);
            person.MouseMove(from);
            guitest::Settle();
            person.MouseDown();
            guitest::Settle();
            person.MouseMove(wxPoint(from.x, (from.y + to.y) / 2));
            guitest::Settle();
            person.MouseMove(to);
            guitest::Settle();
            person.MouseUp();
            guitest::Settle();
            draftAfterDrag = ProfileMarks(watermarks / "Draft.vqp");
            secondAfterDrag = ProfileMarks(watermarks / "Second.vqp");
            guitest::Press(dialog, vq::ui::kIdCancel);
        });
        s.run.Send(manage);
        guitest::WaitWhile([&] { return !script.Done(); });
        ASSERT_TRUE(script.Done());
    }
    EXPECT_GE(differing, 0);
    EXPECT_LE(differing, 0.02) << differing * 100 << " % of the preview's pixels differ from poppler's";
    EXPECT_GE(arrowed, 0);
    EXPECT_LE(arrowed, 0.02) << arrowed * 100 << " % of the preview's pixels differ from poppler's page 5";
    EXPECT_TRUE(redrawn) << "the arrow changed the page drawn";
    EXPECT_EQ(draftAfterDrag, (std::vector<std::string>{"Mark 0", "Mark 1"}));
    EXPECT_EQ(secondAfterDrag, (std::vector<std::string>{"Stamp", "Mark 2"}));

    // Opened again: the mark sits in its new profile; Apply of that profile.
    {
        guitest::Script script(4472);
        script.Then(&ProfilesDialog, [&](wxWindow* dialog) {
            auto* tree = dynamic_cast<wxTreeCtrl*>(wxWindow::FindWindowByName("profiles-tree", dialog));
            ASSERT_NE(tree, nullptr);
            const wxTreeItemId second = TreeItem(tree, "Second");
            ASSERT_TRUE(second.IsOk());
            tree->Expand(second);
            tree->Expand(TreeItem(tree, "Draft"));
            guitest::Settle();
            EXPECT_EQ(TreeLabels(tree, TreeItem(tree, "Second")), (std::vector<std::string>{"Stamp", "Mark 2"}));
            EXPECT_EQ(TreeLabels(tree, TreeItem(tree, "Draft")), (std::vector<std::string>{"Mark 0", "Mark 1"}));
            ClickItem(tree, TreeItem(tree, "Second"));
            guitest::Press(dialog, 1091);
        });
        s.run.Send(manage);
        guitest::WaitWhile([&] { return !script.Done(); });
        ASSERT_TRUE(script.Done());
    }
    guitest::Settle();
    EXPECT_EQ(ProfilesDialog(), nullptr) << "Apply closes the dialog";
    ASSERT_TRUE(s.Save());
    const std::string check = vqtest::CommandOutput("qpdf --check '" + fresh.string() + "' 2>&1; echo exit $?");
    EXPECT_NE(check.find("exit 0"), std::string::npos) << check;
    const std::string text = vqtest::CommandOutput("pdftotext -f 4 -l 4 '" + fresh.string() + "' - 2>&1");
    EXPECT_NE(text.find("Page 4 of 10"), std::string::npos) << text;
    EXPECT_NE(text.find("Second profile"), std::string::npos) << text;
}

// The profiles dialog's preview draws a comment under the page's title,
// where the page has it, not at the page's lower left corner: it draws in
// page space, its box where it stands with a Matrix that moves it back, as
// the annotations plug-in writes its shapes.
TEST_F(MainProgramWatermarks, TheProfilesPreviewDrawsACommentWhereThePageHasIt)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R >> >> /Annots [6 0 R] >>");
    b.Stream(4, "", "BT /F1 24 Tf 72 750 Td (The title) Tj ET");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.Object(6, "<< /Type /Annot /Subtype /Square /F 4 /Rect [72 660 232 730] /AP << /N 7 0 R >> >>");
    b.Stream(7, "/Type /XObject /Subtype /Form /BBox [72 660 232 730] /Matrix [1 0 0 1 -72 -660]",
             "0 0 1 rg 72 660 160 70 re f");
    b.Section("/Root 1 0 R");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << b.Bytes();
    const fs::path watermarks = Folder("Watermarks and Backgrounds");
    {
        CommentSession first(dir.path(), file);
        ASSERT_TRUE(first.Ready());
        ASSERT_TRUE(vqtest::WriteDraftProfile((watermarks / "Draft.vqp").string()));
    }
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    const ASInt32 manage = MenuItemCommand(s.run.app, "AVRibbon:Insert:Graphics:ManageWatermarks");
    ASSERT_NE(manage, 0);
    vqtest::PixelBox want, got, corner;
    guitest::Script script(4473);
    script.Then(&ProfilesDialog, [&](wxWindow* dialog) {
        auto* tree = dynamic_cast<wxTreeCtrl*>(wxWindow::FindWindowByName("profiles-tree", dialog));
        ASSERT_NE(tree, nullptr);
        const wxTreeItemId draft = TreeItem(tree, "Draft");
        ASSERT_TRUE(draft.IsOk());
        ClickItem(tree, draft);
        wxWindow* preview = wxWindow::FindWindowByName("profiles-preview", dialog);
        ASSERT_TRUE(preview && preview->IsShown());
        guitest::KeepScreenshot("Profiles-dialog-comment");
        // The client area: the page fills it, inside the window's border.
        const wxImage shot =
            guitest::SteadyScreen(wxRect(preview->ClientToScreen(wxPoint(0, 0)), preview->GetClientSize()));
        vqtest::RgbImage ours, shown, plain;
        ours.width = shot.GetWidth();
        ours.height = shot.GetHeight();
        ours.pixels.assign(shot.GetData(), shot.GetData() + ours.width * ours.height * 3);
        const std::string size =
            "-scale-to-x " + std::to_string(ours.width) + " -scale-to-y " + std::to_string(ours.height);
        ASSERT_TRUE(vqtest::RenderPage(file.string(), 1, 72, (dir.path() / "shown").string(), &shown, size));
        ASSERT_TRUE(vqtest::RenderPage(file.string(), 1, 72, (dir.path() / "plain").string(), &plain,
                                       size + " -hide-annotations"));
        ASSERT_EQ(shown.width, ours.width);
        ASSERT_EQ(shown.height, ours.height);
        // Around the comment (clear of the DRAFT mark below it), and the
        // corner the misplaced one took.
        const double k = ours.width / 612.0;
        const vqtest::PixelBox area{static_cast<int>(62 * k), static_cast<int>((792 - 740) * k),
                                    static_cast<int>(242 * k), static_cast<int>((792 - 650) * k)};
        want = vqtest::ChangedBox(shown, plain, area);
        got = vqtest::ChangedBox(ours, plain, area);
        corner = vqtest::ChangedBox(ours, plain, {0, static_cast<int>((792 - 100) * k), static_cast<int>(170 * k),
                                                  ours.height});
        guitest::Press(dialog, vq::ui::kIdCancel);
    });
    s.run.Send(manage);
    guitest::WaitWhile([&] { return !script.Done(); });
    ASSERT_TRUE(script.Done());
    ASSERT_FALSE(want.Empty());
    EXPECT_NEAR(got.left, want.left, 2);
    EXPECT_NEAR(got.top, want.top, 2);
    EXPECT_NEAR(got.right, want.right, 2);
    EXPECT_NEAR(got.bottom, want.bottom, 2);
    EXPECT_TRUE(corner.Empty()) << "drawn at the lower left corner too: " << corner.left << "," << corner.top;
}

// The stamp and watermark plug-ins each compile the mark library in and
// keep their own counters: Bates numbers with the counter kept, then a
// profile showing $BatesNo, then Bates numbers on a second document.
TEST_F(MainProgramWatermarks, BatesRunsAndBatesTokensOfProfilesCountApart)
{
    guitest::InstallPlugIns(dir.path(), {"V5Stamper"});
    const fs::path second = dir.path() / "second.pdf";
    std::ofstream(second, std::ios::binary) << vqtest::ReportPdf(10);
    {
        CommentSession first(dir.path(), file);
        ASSERT_TRUE(first.Ready());
        const ASCab profile = vq::hft::VqASCabNew();
        const ASCab mark = vq::hft::VqASCabNew();
        vqtest::PutMarkText(mark, "kStampNameE", "Number");
        vqtest::PutMarkText(mark, "kTextE", "W$BatesNo[1]");
        vq::hft::VqASCabPutInt(mark, "kColorFontC", 0);
        vq::hft::VqASCabPutInt(mark, "kHorizontalC", 2);
        vq::hft::VqASCabPutInt(mark, "kVerticalC", 1);
        vq::hft::VqASCabPutBool(mark, "kOverlay", 1);
        vq::hft::VqASCabPutCab(profile, "kStamp0", mark);
        vq::hft::VqASCabPutInt(profile, "kNumberOfStamps", 1);
        vq::hft::VqASCabWriteToFile(profile, (Folder("Watermarks and Backgrounds") / "Numbers.vqp").c_str());
        vq::hft::VqASCabDestroy(profile);
    }
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowTab(kInsert);
    const auto bates = [&](const char* prefix) {
        guitest::Script script(4481);
        script.Then([] { return ShownDialog("Bates Numbering"); },
                    [&](wxWindow* dialog) {
                        auto* text = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(vq::ui::WxId(1019)));
                        auto* counter = dynamic_cast<wxCheckBox*>(dialog->FindWindow(vq::ui::WxId(1052)));
                        ASSERT_TRUE(text && counter);
                        text->SetValue(prefix);
                        counter->SetValue(true);
                        guitest::Press(dialog, vq::ui::kIdOk);
                    });
        if (!s.ChooseIn(kInsert, "AVRibbon:Insert:Text", "AVRibbon:Insert:Text:Bates"))
            return false;
        guitest::WaitWhile([&] { return !script.Done(); });
        guitest::Settle();
        return script.Done();
    };
    const auto pageText = [](const fs::path& pdf, int k) {
        return vqtest::CommandOutput("pdftotext -f " + std::to_string(k) + " -l " + std::to_string(k) + " '" +
                                     pdf.string() + "' - 2>&1");
    };

    ASSERT_TRUE(bates("S"));
    const ASInt32 numbers = ProfileCommand(s.run.app, "AVRibbon:Insert:Graphics:Menu:", "Numbers");
    ASSERT_NE(numbers, 0);
    s.run.Send(numbers);
    guitest::Settle();
    ASSERT_TRUE(s.Save());
    ASSERT_NE(s.run.app.OpenDocumentFile(second.string()), nullptr);
    guitest::Settle();
    ASSERT_TRUE(bates("S"));
    ASSERT_TRUE(s.Save());

    const struct {
        const fs::path* pdf;
        int page;
        const char* shown;
    } rows[] = {{&file, 1, "S000001"},   {&file, 10, "S000010"},   {&file, 1, "W000001"},
                {&file, 10, "W000010"},  {&second, 1, "S000011"}, {&second, 10, "S000020"}};
    for (const auto& r : rows) {
        const std::string text = pageText(*r.pdf, r.page);
        EXPECT_NE(text.find(r.shown), std::string::npos) << r.shown << " on page " << r.page << ": " << text;
    }
}

// A header designed in the program: a new profile, New Text answered in the
// design dialog ("Page " and the page number, a Go To View to page 3),
// Apply, Save; every page shows its number and links to page 3.
TEST_F(MainProgramWatermarks, ATextMarkDesignedWithAnActionMarksAndLinksEveryPage)
{
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    const ASInt32 manage = MenuItemCommand(s.run.app, "AVRibbon:Insert:Text:Header:ManageHeaders");
    ASSERT_NE(manage, 0);
    const auto profiles = [] { return ShownDialog("Manage Headers & Footers"); };
    const auto design = [] { return ShownDialog("Design Your Text Header/Footer"); };
    const auto goTo = [] { return ShownDialog("Go To Page"); };
    guitest::Script script(4491);
    script.Then(profiles, [](wxWindow* dialog) {
        guitest::Press(dialog, 1002);  // New Profile
        guitest::Settle();
        // New Text from the Add button's menu, chosen with the keyboard
        // once the menu shows.
        vq::ui::SetTimer(4492, 20, [](unsigned) {
            if (!vqtest::PopupMenuShown())
                return;
            vq::ui::KillTimer(4492);
            wxUIActionSimulator person;
            person.Char(WXK_DOWN);
            guitest::Settle();
            person.Char(WXK_RETURN);
        });
        guitest::Press(dialog, 1003);
    });
    script.Then(design, [](wxWindow* dialog) {
        auto* text = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(vq::ui::WxId(1069)));
        auto* tokens = dynamic_cast<wxChoice*>(dialog->FindWindow(vq::ui::WxId(1072)));
        auto* action = dynamic_cast<wxChoice*>(dialog->FindWindow(vq::ui::WxId(1038)));
        ASSERT_TRUE(text && tokens && action);
        text->SetValue("Page ");
        text->SetInsertionPointEnd();
        tokens->SetSelection(1);  // "Page No. []"
        guitest::Press(dialog, 1073);
        EXPECT_EQ(text->GetValue(), "Page $PageNo[1]");
        const int view = action->FindString("Go To View");
        ASSERT_NE(view, wxNOT_FOUND);
        action->SetSelection(view);
        wxCommandEvent chosen(wxEVT_CHOICE, vq::ui::WxId(1038));
        chosen.SetInt(view);
        chosen.SetEventObject(action);
        wxPostEvent(action, chosen);
    });
    script.Then(goTo, [](wxWindow* dialog) {
        auto* page = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(vq::ui::WxId(1014)));
        ASSERT_NE(page, nullptr);
        page->SetValue("3");
        guitest::Settle();
        guitest::KeepScreenshot("Mark-goto-dialog");
        guitest::Press(dialog, vq::ui::kIdOk);
    });
    script.Then(design, [](wxWindow* dialog) {
        guitest::Settle();
        guitest::KeepScreenshot("Mark-text-dialog");
        guitest::Press(dialog, vq::ui::kIdOk);  // Save
    });
    script.Then(profiles, [](wxWindow* dialog) {
        if (dialog->IsEnabled())
            guitest::Press(dialog, 1091);  // Apply
    });
    // Should a window not come, the dialogs are closed so the test ends.
    vq::ui::SetTimer(4493, std::chrono::milliseconds(guitest::kPatience).count(), [&](unsigned) {
        vq::ui::KillTimer(4493);
        for (const std::function<wxWindow*()>& find : {std::function<wxWindow*()>(goTo), std::function<wxWindow*()>(design), std::function<wxWindow*()>(profiles)})
            if (wxWindow* w = find())
                guitest::Press(w, vq::ui::kIdCancel);
    });
    s.run.Send(manage);
    guitest::WaitWhile([&] { return !script.Done(); });
    vq::ui::KillTimer(4493);
    ASSERT_TRUE(script.Done());
    guitest::Settle();
    EXPECT_EQ(profiles(), nullptr);
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());

    ASSERT_TRUE(s.Save());
    const std::string check = vqtest::CommandOutput("qpdf --check '" + file.string() + "' 2>&1; echo exit $?");
    EXPECT_NE(check.find("exit 0"), std::string::npos) << check;
    for (int k = 1; k <= 10; ++k) {
        const std::string text = vqtest::CommandOutput("pdftotext -f " + std::to_string(k) + " -l " +
                                                       std::to_string(k) + " '" + file.string() + "' - 2>&1");
        EXPECT_NE(text.find("Page " + std::to_string(k)), std::string::npos) << k << ": " << text;
    }
    // Each page's link goes to the page that shows "Centre line 3".
    using namespace vq::hft;
    const PDDoc pd = s.Doc()->GetPDDoc();
    const PDPage third = VqPDDocAcquirePage(pd, 2);
    const CosObj thirdDict = VqPDPageGetCosObj(third);
    VqPDPageRelease(third);
    for (ASInt32 k = 0; k < VqPDDocGetNumPages(pd); ++k) {
        SCOPED_TRACE(k + 1);
        const PDPage page = VqPDDocAcquirePage(pd, k);
        const CosObj annots = VqCosDictGet(VqPDPageGetCosObj(page), VqASAtomFromString("Annots"));
        VqPDPageRelease(page);
        ASSERT_EQ(VqCosObjGetType(annots), CosArray);
        bool linked = false;
        for (ASInt32 i = 0; i < VqCosArrayLength(annots); ++i) {
            const CosObj annot = VqCosArrayGet(annots, i);
            const CosObj action = VqCosDictGet(annot, VqASAtomFromString("A"));
            if (VqCosObjGetType(action) != CosDict)
                continue;
            const CosObj dest = VqCosDictGet(action, VqASAtomFromString("D"));
            if (VqCosObjGetType(dest) == CosArray && VqCosObjEqual(VqCosArrayGet(dest, 0), thirdDict))
                linked = true;
        }
        EXPECT_TRUE(linked);
    }
    EXPECT_NE(vqtest::CommandOutput("pdftotext -f 3 -l 3 '" + file.string() + "' - 2>&1").find("Centre line 3"),
              std::string::npos);
    // The header, where our view draws it and poppler too.
    const double share = s.DifferingShareInside(AVDevRect{0, 0, 200, 40}, file, dir.path() / "poppler", true, 0);
    EXPECT_GE(share, 0);
    EXPECT_LE(share, 0.02) << share * 100 << " % of the pixels differ";
}

// ---- Mark design dialogs driven by the person at the screen ------------

wxDialog* DesignDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->GetTitle().StartsWith("Design Your"))
            return d;
    return nullptr;
}

// A click of the display's mouse in the middle of a dialog's control.
void ClickOn(wxWindow* dialog, int id)
{
    wxWindow* control = dialog->FindWindow(vq::ui::WxId(id));
    ASSERT_NE(control, nullptr) << id;
    wxUIActionSimulator person;
    person.MouseMove(guitest::CentreOnScreen(control, "control " + std::to_string(id)));
    guitest::Settle();
    person.MouseClick();
    guitest::Settle();
}

// Serves the display until window is the one that takes the keys.
void AwaitKeys(wxWindow* window)
{
    guitest::WaitWhile([&] {
        wxWindow* active = wxGetActiveWindow();
        return !active || wxGetTopLevelParent(active) != window;
    });
}

// The text MuPDF finds on page k.
std::string MuPdfText(const fs::path& pdf, int k)
{
    return vqtest::CommandOutput("mutool draw -q -F txt -o - '" + pdf.string() + "' " + std::to_string(k) + " 2>&1");
}

// Image lines of pdfimages -list on page k.
int ImagesOn(const fs::path& pdf, int k)
{
    const std::string list = vqtest::CommandOutput("pdfimages -list -f " + std::to_string(k) + " -l " +
                                                   std::to_string(k) + " '" + pdf.string() + "' 2>/dev/null");
    int n = 0;
    for (std::size_t at = 0; (at = list.find(" image ", at)) != std::string::npos; ++at)
        ++n;
    return n;
}

class MainProgramMarkDesign : public MainProgramWatermarks {
protected:
    void SetUp() override
    {
        MainProgramWatermarks::SetUp();
        ASSERT_TRUE(wm.Running()) << "openbox did not start";
    }
    vqtest::WindowManager wm;
};

// Both plug-in kinds: a new profile named with the keys, a text, an image
// and a PDF page mark each added from the Add button's menu, designed in
// its dialog with the display's mouse and keys and saved there; the
// profile applied, undone and the file saved (every word of its own kept,
// no mark); then applied again from the button's drop-down, saved and read
// by qpdf, MuPDF and poppler.
TEST_F(MainProgramMarkDesign, EachDesignDialogTakesTheMouseAndKeysAndItsMarkGoesOnEveryPage)
{
    const fs::path image = vqtest::GreenJpeg((dir.path() / "logo.jpg").string(), 60, 30);
    ASSERT_TRUE(fs::exists(image)) << "Ghostscript made no JPEG";
    const struct {
        const char* manage;
        const char* profiles;
        const char* folder;
        const char* text;  // the text mark's
        const char* page;  // the PDF page mark's own word
        const char* menu;  // the drop-down listing the profiles
    } kinds[] = {
        {"AVRibbon:Insert:Graphics:ManageWatermarks", "Manage Watermarks & Backgrounds", "Watermarks and Backgrounds",
         "Zebrawide", "Platypus", "AVRibbon:Insert:Graphics:Menu:"},
        {"AVRibbon:Insert:Text:Header:ManageHeaders", "Manage Headers & Footers", "Headers and Footers", "Quokkahead",
         "Wombat", "AVRibbon:Insert:Text:Header:ManageProfiles"},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.profiles);
        const fs::path pdf = dir.path() / (std::string(kind.folder).substr(0, 7) + ".pdf");
        std::ofstream(pdf, std::ios::binary) << vqtest::ReportPdf(4);
        const fs::path source = dir.path() / (std::string(kind.page) + ".pdf");
        std::ofstream(source, std::ios::binary) << vqtest::HelveticaPagesPdf(1, [&](int) {
            return std::string("BT /F1 40 Tf 72 80 Td (") + kind.page + ") Tj ET";
        });
        CommentSession s(dir.path(), pdf);
        ASSERT_TRUE(s.Ready());
        const ASInt32 manage = MenuItemCommand(s.run.app, kind.manage);
        ASSERT_NE(manage, 0);
        const std::string title = kind.profiles;
        const auto profiles = [title] { return ShownDialog(title.c_str()); };

        // The Add button's menu: its row chosen with the keys once it shows.
        int row = -1;
        bool menuShown = false;
        const auto addMark = [&](wxWindow* dialog, int choose) {
            row = choose;
            menuShown = false;
            ClickOn(dialog, 1003);
        };
        const struct {
            const char* what;
            int row;
            int field;
            std::string typed;
        } designs[] = {{"text", 0, 1069, kind.text}, {"image", 1, 1015, image.string()}, {"PDF page", 2, 1015, source.string()}};
        std::vector<std::string> refused;
        std::vector<std::string> fieldFaults;
        guitest::ToolkitComplaints complaints;

        guitest::Script script(4494);
        script.Then(profiles, [&](wxWindow* dialog) {
            dialog->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
                menuShown = true;
                e.Skip();
            });
            AwaitKeys(dialog);
            ClickOn(dialog, 1002);  // New Profile: the name is typed into the tree
            wxUIActionSimulator person;
            person.Text("Mine");
            person.Char(WXK_RETURN);
            guitest::Settle();
            addMark(dialog, designs[0].row);
        });
        for (std::size_t i = 0; i < std::size(designs); ++i) {
            script.Then(&DesignDialog, [&, i](wxWindow* w) {
                const auto& d = designs[i];
                SCOPED_TRACE(d.what);
                AwaitKeys(w);
                wxWindow* save = w->FindWindow(vq::ui::WxId(vq::ui::kIdOk));
                if (!w->IsEnabled() || !save || !save->IsEnabled()) {
                    refused.push_back(std::string(d.what) + ": the design dialog opened disabled");
                    guitest::Press(w, vq::ui::kIdCancel);
                    return;
                }
                // Each number box with its arrows, and no second box.
                guitest::NumberFieldFaults(w, fieldFaults);
                ClickOn(w, d.field);
                wxUIActionSimulator person;
                person.Char('a', wxMOD_CONTROL);
                person.Text(d.typed.c_str());
                guitest::Settle();
                if (guitest::Text(w, d.field) != d.typed)
                    refused.push_back(std::string(d.what) + ": typed '" + guitest::Text(w, d.field) + "'");
                guitest::KeepScreenshot(std::string("Mark-design-") + (i == 0 ? "text" : i == 1 ? "image" : "pdf") +
                                        "-" + std::string(kind.folder).substr(0, 7));
                ClickOn(w, vq::ui::kIdOk);
                guitest::WaitWhile([] { return DesignDialog() != nullptr; });
                if (i + 1 < std::size(designs)) {
                    if (wxWindow* p = profiles())
                        addMark(p, designs[i + 1].row);
                }
            });
        }
        script.Then(profiles, [&](wxWindow* dialog) {
            if (!refused.empty()) {
                guitest::Press(dialog, vq::ui::kIdCancel);
                return;
            }
            AwaitKeys(dialog);
            ClickOn(dialog, 1091);  // Apply
        });
        // The menu's row, typed from inside the menu's own loop.
        vq::ui::SetTimer(4495, 50, [&](unsigned) {
            if (!menuShown || row < 0 || !vqtest::PopupMenuShown())
                return;
            menuShown = false;
            guitest::Settle();
            wxUIActionSimulator person;
            for (int k = 0; k <= row; ++k)
                person.Char(WXK_DOWN);
            person.Char(WXK_RETURN);
            row = -1;
        });
        s.run.Send(manage);
        guitest::WaitWhile([&] { return !script.Done() || profiles(); });
        vq::ui::KillTimer(4495);
        for (const std::function<wxWindow*()>& find : {std::function<wxWindow*()>(&DesignDialog), std::function<wxWindow*()>(profiles)})
            if (wxWindow* w = find())
                guitest::Press(w, vq::ui::kIdCancel);
        ASSERT_TRUE(script.Done());
        ASSERT_TRUE(refused.empty()) << refused.front();
        for (const std::string& fault : fieldFaults)
            ADD_FAILURE() << fault;
        for (const std::string& complaint : complaints.Take())
            ADD_FAILURE() << "the toolkit said: " << complaint;
        EXPECT_EQ(ProfileMarks(Folder(kind.folder) / "Mine.vqp").size(), 3u) << "the profile named with the keys";

        // Undo takes the marks back (the saves empty the undo history, so
        // it comes first): the file keeps every word of its own.
        s.run.Send(CVqAVAppFrame::kCmdEditUndo);
        guitest::Settle();
        ASSERT_TRUE(s.Save());
        for (int k = 1; k <= 4; ++k) {
            SCOPED_TRACE(k);
            const std::string text = MuPdfText(pdf, k);
            EXPECT_EQ(text.find(kind.text), std::string::npos) << text;
            EXPECT_EQ(text.find(kind.page), std::string::npos) << text;
            for (const std::string& word : {"Centre line " + std::to_string(k), "Body " + std::to_string(k)})
                EXPECT_NE(text.find(word), std::string::npos) << word << ": " << text;
            EXPECT_EQ(ImagesOn(pdf, k), 0);
        }

        // The new profile, listed under the button's drop-down, applied
        // again from there.
        const ASInt32 apply = ProfileCommand(s.run.app, kind.menu, "Mine");
        ASSERT_NE(apply, 0) << "the new profile is not listed";
        s.run.Send(apply);
        guitest::Settle();
        ASSERT_TRUE(s.Save());
        const std::string check = vqtest::CommandOutput("qpdf --check '" + pdf.string() + "' 2>&1; echo exit $?");
        EXPECT_NE(check.find("exit 0"), std::string::npos) << check;
        for (int k = 1; k <= 4; ++k) {
            SCOPED_TRACE(k);
            const std::string text = MuPdfText(pdf, k);
            EXPECT_NE(text.find(kind.text), std::string::npos) << text;
            EXPECT_NE(text.find(kind.page), std::string::npos) << text;
            EXPECT_NE(text.find("Centre line " + std::to_string(k)), std::string::npos) << text;
            EXPECT_GE(ImagesOn(pdf, k), 1);
        }
        EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());
    }
}

// Asked to end from outside (the program's answer to a termination signal)
// while a design dialog is up over the modal profiles dialog: the dialogs
// end as Cancel would, then the main window closes; nothing is destroyed
// under a caller that still holds it.
TEST_F(MainProgramMarkDesign, AnEndRequestWithADesignDialogUpEndsTheDialogsFirst)
{
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    const ASInt32 manage = MenuItemCommand(s.run.app, "AVRibbon:Insert:Graphics:ManageWatermarks");
    ASSERT_NE(manage, 0);
    bool asked = false, closed = false;
    guitest::Script script(4496);
    bool menuShown = false;
    script.Then(&ProfilesDialog, [&](wxWindow* dialog) {
        dialog->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
            menuShown = true;
            e.Skip();
        });
        AwaitKeys(dialog);
        ClickOn(dialog, 1002);  // New Profile, its name as given
        wxUIActionSimulator().Char(WXK_RETURN);
        guitest::Settle();
        ClickOn(dialog, 1003);  // Add, its first row: Text
    });
    vq::ui::SetTimer(4495, 50, [&](unsigned) {
        if (!menuShown || !vqtest::PopupMenuShown())
            return;
        menuShown = false;
        guitest::Settle();
        wxUIActionSimulator person;
        person.Char(WXK_DOWN);
        person.Char(WXK_RETURN);
    });
    script.Then(&DesignDialog, [&](wxWindow*) {
        asked = true;
        vq::ui::SetTimer(4497, 100, [&](unsigned) {
            if (s.run.ui.CloseForTermination()) {
                vq::ui::KillTimer(4497);
                closed = true;
            }
        });
    });
    s.run.Send(manage);
    guitest::WaitWhile([&] { return !closed; });
    vq::ui::KillTimer(4497);
    vq::ui::KillTimer(4495);
    EXPECT_TRUE(asked) << "no design dialog came up";
    EXPECT_TRUE(closed);
    guitest::Settle();
    EXPECT_EQ(DesignDialog(), nullptr);
    EXPECT_EQ(ProfilesDialog(), nullptr);
}

}  // namespace
