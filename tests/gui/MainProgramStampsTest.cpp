// Stamps in the program's own windows: the Review tab's stamp gallery
// filled from a repository of the test's own, an item chosen there arms the
// stamp tool, a click of the display's mouse places the stamp, Undo and
// Redo follow, and the saved file is read by qpdf and poppler.

#include <algorithm>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/uiaction.h>

#include "host/app/CVqAVAppFrame.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiRibbon.h"
#include "platform/ui/VqUiRibbonMenu.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RenderCompare.h"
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

// A repository whose stamps were all deleted.
std::string EmptyRepositoryPdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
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
    s.run.ui.Frame()->Ribbon()->DropDown(*gallery);
    vq::ui::RibbonGalleryPopup* popup = s.ShownGalleryPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->Cells().size(), 1u);
    EXPECT_TRUE(guitest::KeepScreenshotShowing("Stamp-gallery"));
    popup->Choose(0);
    guitest::Settle();
    EXPECT_EQ(s.ActiveTool(), "Stamp");

    s.Click(300, 400);
    EXPECT_EQ(s.ActiveTool(), "Hand") << "one click, one stamp";
    CosObj stamp{};
    ASSERT_EQ(StampCount(pd, &stamp), 1);
    ASFixedRect rect{};
    VqPDAnnotGetRect(stamp, &rect);
    // Centred on the click, where the pointer showed it.
    EXPECT_NEAR(rect.left / 65536.0, 200, 1.5);
    EXPECT_NEAR(rect.top / 65536.0, 430, 1.5);
    EXPECT_NEAR((rect.right - rect.left) / 65536.0, 200, 0.01);
    EXPECT_NEAR((rect.top - rect.bottom) / 65536.0, 60, 0.01);
    s.Repaint();
    EXPECT_TRUE(guitest::KeepScreenshotShowing("Stamp-placed"));

    // The host empties the undo history at every save: Undo and Redo first.
    s.run.Send(CVqAVAppFrame::kCmdEditUndo);
    guitest::Settle();
    EXPECT_EQ(StampCount(pd), 0);
    s.run.Send(CVqAVAppFrame::kCmdEditRedo);
    guitest::Settle();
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
        EXPECT_TRUE(guitest::KeepScreenshotShowing("Stamp-properties"));
        guitest::Press(dialog, vq::ui::kIdCancel);
    });
    ASSERT_TRUE(s.Choose(kPanel, "AVRibbon:Review:Comment:Stamp:CreateNew", kGallery));
    guitest::WaitWhile([&] { return !script.Done(); });
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(name, "Untitled");
    EXPECT_FALSE(saveEnabled) << "no source file yet";
}

wxWindow* DialogTitled(const char* title)
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->GetTitle() == title)
            return d;
    return nullptr;
}

// A click of the display's mouse at a point of the screen.
void ClickAt(const wxPoint& screen)
{
    wxUIActionSimulator person;
    person.MouseMove(screen);
    guitest::Settle();
    person.MouseClick();
    guitest::Settle();
}

void ClickOn(wxWindow* dialog, int id)
{
    wxWindow* control = dialog->FindWindow(vq::ui::WxId(id));
    ASSERT_NE(control, nullptr) << id;
    ClickAt(guitest::CentreOnScreen(control, "control " + std::to_string(id)));
}

// Replaces an edit's text with the display's keys.
void TypeInto(wxWindow* dialog, int id, const std::string& text)
{
    ClickOn(dialog, id);
    wxUIActionSimulator person;
    person.Char('a', wxMOD_CONTROL);
    person.Text(text.c_str());
    guitest::Settle();
}

// The gallery's drop-down, opened as a click on its arrow opens it; null
// when it does not show.
vq::ui::RibbonGalleryPopup* OpenGallery(CommentSession& s, vq::ui::KitElement& gallery)
{
    s.run.ui.Frame()->Ribbon()->DropDown(gallery);
    return s.ShownGalleryPopup();
}

// Clicks the drop-down's entry of that text with the display's mouse;
// false when it is missing or disabled.
bool ClickEntry(vq::ui::RibbonGalleryPopup& popup, const std::string& text)
{
    for (const auto& item : popup.Items())
        if (item.text == text) {
            if (!item.enabled)
                return false;
            ClickAt(popup.ClientToScreen(wxPoint(item.rect.x + item.rect.width / 2, item.rect.y + item.rect.height / 2)));
            return true;
        }
    return false;
}

// From an empty repository (a user's who deleted every stamp), with the
// gallery's own entries only: Create New
// Stamp... from a PNG picture and from a page of a PDF file (the file
// dialog answered by the test, the rest with the display's mouse and
// keys); both show in the gallery; one placed by a click on the page and
// the file saved for qpdf and poppler; Manage Stamps... lists both, renames
// one and deletes both, and the gallery is empty again.
TEST_F(MainProgramStamps, TheGallerysOwnEntriesCreateAndPlaceStamps)
{
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "poppler's pdftoppm is missing";
    std::ofstream(stamps / "Stamps.pdf", std::ios::binary) << EmptyRepositoryPdf();
    const fs::path png = dir.path() / "green.png";
    vqtest::CommandOutput("gs -q -dNOPAUSE -dBATCH -sDEVICE=png16m -g120x40 -r72 -sOutputFile='" + png.string() +
                          "' -c '0 0.8 0 setrgbcolor 0 0 120 40 rectfill showpage' 2>&1");
    ASSERT_TRUE(fs::exists(png)) << "Ghostscript made no PNG";
    const fs::path page = dir.path() / "kestrel.pdf";
    std::ofstream(page, std::ios::binary) << vqtest::HelveticaPagesPdf(1, [](int) {
        return std::string("BT /F1 48 Tf 72 700 Td (Kestrel) Tj ET");
    });
    std::string answer;
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
        paths = {answer};
        return true;
    });

    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowReviewTab();
    vq::ui::KitElement* gallery = s.KitOf(kPanel, kGallery);
    ASSERT_NE(gallery, nullptr);

    const struct {
        const fs::path* source;
        const char* name;
    } made[] = {{&png, "Greenmark"}, {&page, "Kestrelmark"}};
    for (const auto& m : made) {
        SCOPED_TRACE(m.name);
        vq::ui::RibbonGalleryPopup* popup = OpenGallery(s, *gallery);
        ASSERT_NE(popup, nullptr);
        if (m.source == &png)
            guitest::KeepScreenshot("Stamp-gallery-empty");
        answer = m.source->string();
        guitest::Script script(4402);
        script.Then(&PropertiesDialog, [&](wxWindow* dialog) {
            ClickOn(dialog, 1015);  // Browse...
            TypeInto(dialog, 1007, m.name);
            ClickOn(dialog, vq::ui::kIdOk);
        });
        ASSERT_TRUE(ClickEntry(*popup, "Create New Stamp...")) << "no enabled Create New Stamp... entry";
        guitest::WaitWhile([&] { return !script.Done() || PropertiesDialog(); });
        ASSERT_TRUE(script.Done());
    }

    // Both in the gallery's collection, after the recently used ones; one
    // of them placed where the page is clicked.
    vq::ui::RibbonGalleryPopup* popup = OpenGallery(s, *gallery);
    ASSERT_NE(popup, nullptr);
    ASSERT_FALSE(popup->Captions().empty());
    EXPECT_EQ(popup->Captions().back().first, "Collection");
    ASSERT_GE(popup->Cells().size(), 2u);
    EXPECT_TRUE(guitest::KeepScreenshotShowing("Stamp-gallery-made"));
    const wxRect cell = popup->Cells()[popup->Cells().size() - 2].rect;
    ClickAt(popup->ClientToScreen(wxPoint(cell.x + cell.width / 2, cell.y + cell.height / 2)));
    guitest::Settle();
    EXPECT_EQ(s.ActiveTool(), "Stamp");
    s.Click(300, 400);
    const PDDoc pd = s.Doc()->GetPDDoc();
    CosObj stamp{};
    ASSERT_EQ(StampCount(pd, &stamp), 1);
    const CosObj subject = VqCosDictGet(stamp, VqASAtomFromString("Subj"));
    ASSERT_EQ(VqCosObjGetType(subject), CosString);
    ASInt32 length = 0;
    const char* said = VqCosStringValue(subject, &length);
    const std::string placed(said, static_cast<std::size_t>(length));
    ASSERT_TRUE(placed == "Greenmark" || placed == "Kestrelmark") << placed;
    ASFixedRect rect{};
    VqPDAnnotGetRect(stamp, &rect);
    // Centred on the click, unless that would put it over the page's edge
    // (the page stamp is as large as the page).
    const auto centre = [](double click, double side, double page) {
        return std::max(side / 2, std::min(click, page - side / 2));
    };
    EXPECT_NEAR((rect.left + rect.right) / 131072.0, centre(300, (rect.right - rect.left) / 65536.0, 612), 1.5);
    EXPECT_NEAR((rect.top + rect.bottom) / 131072.0, centre(400, (rect.top - rect.bottom) / 65536.0, 792), 1.5);
    ASSERT_TRUE(s.Save());
    const std::string check = vqtest::CommandOutput("qpdf --check '" + file.string() + "' 2>&1; echo exit $?");
    EXPECT_NE(check.find("exit 0"), std::string::npos) << check;
    vqtest::RgbImage shown;
    ASSERT_TRUE(vqtest::RenderPage(file.string(), 1, 72, (dir.path() / "poppler").string(), &shown));
    // Poppler draws the stamp's picture inside its box, around the click:
    // green for the picture, the black word for the page.
    int inked = 0;
    const int left = static_cast<int>(rect.left / 65536.0), right = static_cast<int>(rect.right / 65536.0);
    const int top = 792 - static_cast<int>(rect.top / 65536.0), bottom = 792 - static_cast<int>(rect.bottom / 65536.0);
    for (int y = std::max(0, top); y < std::min(shown.height, bottom); ++y)
        for (int x = std::max(0, left); x < std::min(shown.width, right); ++x) {
            const unsigned char* p = shown.At(x, y);
            inked += placed == "Greenmark" ? p[1] > 120 && p[1] - p[0] > 60 && p[1] - p[2] > 60
                                           : p[0] < 80 && p[1] < 80 && p[2] < 80;
        }
    EXPECT_GT(inked, placed == "Greenmark" ? 1000 : 200) << placed << "'s picture is not at the click";
    if (placed == "Kestrelmark") {
        EXPECT_NE(vqtest::CommandOutput("pdftotext -f 1 -l 1 '" + file.string() + "' - 2>&1").find("Kestrel"),
                  std::string::npos);
    }

    // Manage Stamps... lists both; Edit... renames the first through Stamp
    // Properties, typed with the display's keys; Delete, answered Yes,
    // takes one and then the other; the gallery is empty again.
    const auto manage = [] { return PropertiesDialog() || DialogTitled("Confirm Stamp Deletion") ? nullptr
                                                                                                 : DialogTitled("Manage Stamps"); };
    const auto confirm = [] { return DialogTitled("Confirm Stamp Deletion"); };
    const auto names = [](wxWindow* dialog) {
        std::vector<std::string> out;
        if (auto* list = dynamic_cast<wxListBox*>(dialog->FindWindow(vq::ui::WxId(1000))))
            for (unsigned i = 0; i < list->GetCount(); ++i)
                out.push_back(list->GetString(i).utf8_string());
        return out;
    };
    std::vector<std::string> listed, renamed, afterOne, afterBoth;
    bool editable = true;
    // A click that opens a modal dialog runs its loop outside the script's
    // step: the step's timer would not fire again inside it.
    const auto clickLater = [](wxWindow* dialog, int id) {
        wxTheApp->CallAfter([dialog, id] { ClickOn(dialog, id); });
    };
    guitest::Script script(4403);
    script.Then(manage, [&](wxWindow* dialog) {
        listed = names(dialog);
        guitest::KeepScreenshot("Stamp-manage");
        clickLater(dialog, 1004);  // Edit... the first, selected as the dialog opens
    });
    script.Then(&PropertiesDialog, [&](wxWindow* dialog) {
        TypeInto(dialog, 1007, "Meadowmark");
        guitest::KeepScreenshot("Stamp-manage-edit");
        ClickOn(dialog, vq::ui::kIdOk);
    });
    script.Then(manage, [&](wxWindow* dialog) {
        renamed = names(dialog);
        clickLater(dialog, 1005);  // Delete
    });
    script.Then(confirm, [&](wxWindow* dialog) { ClickOn(dialog, vq::ui::kIdOk); });
    script.Then(manage, [&](wxWindow* dialog) {
        afterOne = names(dialog);
        clickLater(dialog, 1005);
    });
    script.Then(confirm, [&](wxWindow* dialog) { ClickOn(dialog, vq::ui::kIdOk); });
    script.Then(manage, [&](wxWindow* dialog) {
        afterBoth = names(dialog);
        editable = dialog->FindWindow(vq::ui::WxId(1004))->IsEnabled() ||
                   dialog->FindWindow(vq::ui::WxId(1005))->IsEnabled();
        ClickOn(dialog, vq::ui::kIdOk);  // Close
    });
    popup = OpenGallery(s, *gallery);
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(ClickEntry(*popup, "Manage Stamps...")) << "no enabled Manage Stamps... entry";
    guitest::WaitWhile([&] { return !script.Done() || DialogTitled("Manage Stamps"); });
    for (const char* title : {"Confirm Stamp Deletion", "Stamp Properties", "Manage Stamps"})
        if (wxWindow* w = DialogTitled(title))
            guitest::Press(w, vq::ui::kIdCancel);
    ASSERT_TRUE(script.Done());
    // The newest stamp comes first, and an edited one takes the first place.
    ASSERT_EQ(listed.size(), 2u);
    std::vector<std::string> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"Greenmark", "Kestrelmark"}));
    EXPECT_EQ(renamed, (std::vector<std::string>{"Meadowmark", listed[1]})) << "the typed name did not arrive";
    EXPECT_EQ(afterOne, (std::vector<std::string>{listed[1]}));
    EXPECT_TRUE(afterBoth.empty());
    EXPECT_FALSE(editable) << "Edit and Delete stay enabled on an empty list";
    popup = OpenGallery(s, *gallery);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->Cells().empty()) << "a deleted stamp stays in the gallery";
    guitest::KeepScreenshot("Stamp-gallery-emptied");
    popup->Dismiss();
    guitest::Settle();
    vq::ui::SetFileDialogHook({});
}

// A person's first stamps: with no repository yet, the gallery opened with
// the display's mouse offers the standard stamps, drawn by the program; the
// first, chosen with the mouse, goes centred on the click, and one clicked
// at the page's corner is moved in to lie inside the page. The saved file
// shows the words for qpdf and poppler.
TEST_F(MainProgramStamps, AFirstGalleryOffersTheStandardStampsAndAClickPlacesOneInsideThePage)
{
    fs::remove(stamps / "Stamps.pdf");
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.run.ui.Frame()->Maximize();
    guitest::Settle();
    s.ShowReviewTab();
    vq::ui::KitElement* gallery = s.KitOf(kPanel, kGallery);
    ASSERT_NE(gallery, nullptr);
    vq::ui::RibbonBar* ribbon = s.run.ui.Frame()->Ribbon();
    const PDDoc pd = s.Doc()->GetPDDoc();
    const struct {
        const char* name;
        double x, y;  // the click on the page (612 x 792)
        std::size_t cells;
        double centreX, centreY;
    } rows[] = {
        {"in the page: centred on the click", 300, 400, 6, 300, 400},
        {"at the page's corner: moved inside", 605, 785, 7, 612 - 162.688 / 2, 792 - 21},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto* buttons = dynamic_cast<wxRibbonButtonBar*>(ribbon->WindowOf(gallery));
        ASSERT_NE(buttons, nullptr);
        ASSERT_TRUE(buttons->IsShownOnScreen()) << "the gallery's button is folded away";
        const wxRect button = buttons->GetItemRect(vq::ui::WxId(gallery->Id()));
        ClickAt(buttons->ClientToScreen(wxPoint(button.x + button.width / 2, button.y + button.height * 3 / 4)));
        vq::ui::RibbonGalleryPopup* popup = s.ShownGalleryPopup();
        ASSERT_NE(popup, nullptr);
        ASSERT_EQ(popup->Cells().size(), row.cells) << "the standard stamps, then the one used";
        if (row.cells == 6) {
            EXPECT_TRUE(guitest::KeepScreenshotShowing("Stamp-gallery-standard"));
        }
        const wxRect first = popup->Cells().front().rect;
        ClickAt(popup->ClientToScreen(wxPoint(first.x + first.width / 2, first.y + first.height / 2)));
        guitest::Settle();
        EXPECT_EQ(s.ActiveTool(), "Stamp");
        s.Click(row.x, row.y);
        // The stamp placed last (the program gives each a pop-up besides).
        CosObj stamp{};
        const CosObj annots = VqCosDictGet(VqPDDocGetPageObjByNum(pd, 0), VqASAtomFromString("Annots"));
        for (ASInt32 i = 0; VqCosObjGetType(annots) == CosArray && i < VqCosArrayLength(annots); ++i) {
            const CosObj annot = VqCosArrayGet(annots, i);
            const CosObj subtype = VqCosDictGet(annot, VqASAtomFromString("Subtype"));
            if (VqCosObjGetType(subtype) == CosName && VqCosNameValue(subtype) == VqASAtomFromString("Stamp"))
                stamp = annot;
        }
        ASSERT_EQ(VqCosObjGetType(stamp), CosDict) << "no stamp placed";
        ASFixedRect rect{};
        VqPDAnnotGetRect(stamp, &rect);
        EXPECT_NEAR((rect.left + rect.right) / 131072.0, row.centreX, 1.5);
        EXPECT_NEAR((rect.top + rect.bottom) / 131072.0, row.centreY, 1.5);
        EXPECT_GE(rect.left, 0);
        EXPECT_GE(rect.bottom, 0);
        EXPECT_LE(rect.right, 612 * 65536);
        EXPECT_LE(rect.top, 792 * 65536);
        ASInt32 length = 0;
        const char* subject = VqCosStringValue(VqCosDictGet(stamp, VqASAtomFromString("Subj")), &length);
        EXPECT_EQ(std::string(subject, static_cast<std::size_t>(length)), "Approved");
    }
    s.Repaint();
    guitest::KeepScreenshot("Stamp-standard-placed");
    ASSERT_TRUE(s.Save());
    const std::string check = vqtest::CommandOutput("qpdf --check '" + file.string() + "' 2>&1; echo exit $?");
    EXPECT_NE(check.find("exit 0"), std::string::npos) << check;
    const std::string text = vqtest::CommandOutput("pdftotext -f 1 -l 1 -layout '" + file.string() + "' - 2>&1");
    std::size_t words = 0;
    for (std::size_t at = 0; (at = text.find("APPROVED", at)) != std::string::npos; ++at)
        ++words;
    EXPECT_EQ(words, 2u) << text;
}

}  // namespace stamps_program
