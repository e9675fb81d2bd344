// The Object Selection tool of the installed object tool plug-in, in the
// real program, driven by the display's mouse and keys: the frame's command
// makes it active, a double click edits the sample's first line, typed text
// goes into it, a drag moves the image beside the first lines, the Insert
// tab's Insert button starts a new line where the next click lands; the
// saved file is read by qpdf, pdftotext and poppler, and an Undo before
// saving gives the image its place back. The context menu and the Insert
// tab's Text panel with its font box dropped down are kept as screenshots.
// The test sees the plug-in only as the program does: through the host's
// tool, selection and ribbon, and through the files it saves.

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/odcombo.h>
#include <wx/ribbon/toolbar.h>
#include <wx/uiaction.h>

#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMainFrame.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/RenderCompare.h"
#include "tests/support/WatermarkChecks.h"

// A namespace of its own: the suite shares a unity batch with others.
namespace objecttoolprogram {

namespace fs = std::filesystem;
using guitest::CommentSession;

constexpr int kObjectSelectionCommand = 33096;
constexpr int kUndoCommand = 57643;  // the quick access toolbar's Undo
constexpr unsigned kMenuTimer = 4371;
constexpr double kPageHeight = 842;  // the sample's pages

constexpr const char* kInsertTab = "AVRibbon:Categories:Insert";
constexpr const char* kTextPanel = "AVRibbon:Insert:Text";
constexpr const char* kTextEditSelection = "TextSelectionServer";

// The sample's 60-point image beside its first lines (480, 700 to 540, 760),
// clear of text and paths on every side.
constexpr double kImageLeft = 480, kImageBottom = 700, kImageSize = 60;
constexpr double kImageMove = 40;
// Where the Insert button's new line begins.
constexpr double kNewLineX = 100, kNewLineY = 700;

struct Line {
    std::string text;  // its words joined by spaces
    double left = 0, right = 0, top = 0, bottom = 0;  // page points, y up
};

// The first line of the first page as pdftotext reads it.
Line FirstLine(const fs::path& pdf)
{
    Line line;
    const std::vector<vqtest::WordBox> words = vqtest::PageWordBoxes(pdf.string(), 1);
    if (words.empty())
        return line;
    const double yMin = words.front().yMin;
    line.left = words.front().xMin;
    line.top = kPageHeight - yMin;
    line.bottom = kPageHeight - words.front().yMax;
    for (const vqtest::WordBox& w : words) {
        if (std::abs(w.yMin - yMin) > 0.5)
            break;
        line.text += (line.text.empty() ? "" : " ") + w.text;
        line.right = w.xMax;
    }
    return line;
}

// The word of the first page reading text; null when none.
const vqtest::WordBox* Word(const std::vector<vqtest::WordBox>& words, const std::string& text)
{
    for (const vqtest::WordBox& w : words)
        if (w.text == text)
            return &w;
    return nullptr;
}

// The share of non-white pixels poppler draws in a page rectangle (points,
// y up) of the first page at 72 dpi; -1 when it cannot draw it.
double InkInside(const fs::path& pdf, const fs::path& scratch, double left, double bottom, double right, double top)
{
    vqtest::RgbImage page;
    if (!vqtest::RenderPage(pdf.string(), 1, 72, scratch.string(), &page))
        return -1;
    int inked = 0, all = 0;
    for (int y = static_cast<int>(kPageHeight - top); y < static_cast<int>(kPageHeight - bottom); ++y)
        for (int x = static_cast<int>(left); x < static_cast<int>(right); ++x) {
            if (x < 0 || y < 0 || x >= page.width || y >= page.height)
                return -1;
            const unsigned char* p = page.At(x, y);
            ++all;
            if (p[0] < 240 || p[1] < 240 || p[2] < 240)
                ++inked;
        }
    return all ? static_cast<double>(inked) / all : -1;
}

class MainProgramObjectTool : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        guitest::InstallPlugIns(dir.path(), {"V5ObjectTool"});
        fs::copy_file(VQ_SAMPLE_PDF, original);
        fs::copy_file(VQ_SAMPLE_PDF, file);
        first = FirstLine(original);
    }

    static std::string SelectionType(CommentSession& s)
    {
        const ASAtom type = s.Doc()->GetSelectionType();
        return type == ASAtomNull ? "" : vq::hft::VqASAtomGetString(type);
    }

    // The Text panel's element, or the button of one of its groups.
    static vq::ui::KitElement* PanelElement(CommentSession& s, const char* name, const char* group = nullptr)
    {
        using vq::hft::VqASAtomFromString;
        CVqAVRibbonBar& ribbon = s.run.app.AppFrame().Ribbon();
        AVRibbonElement record = ribbon.GetPanelElement(VqASAtomFromString(kInsertTab), VqASAtomFromString(kTextPanel),
                                                        VqASAtomFromString(group ? group : name));
        if (record && group)
            record = ribbon.FindSubItemByName(VqASAtomFromString(name), record);
        return record ? record->kit : nullptr;
    }

    static wxOwnerDrawnComboBox* FontBox(CommentSession& s)
    {
        vq::ui::KitElement* box = PanelElement(s, "AVRibbon:Insert:Text:GroupFont:Name");
        return box ? dynamic_cast<wxOwnerDrawnComboBox*>(s.run.ui.Frame()->Ribbon()->WindowOf(box)) : nullptr;
    }

    // Whether a row of the colour button's picture on the screen shot is
    // the colour (0x00BBGGRR) for 10 pixels running.
    static bool ColourBarShows(CommentSession& s, const wxImage& shot, std::uint32_t colorRef)
    {
        vq::ui::KitElement* colour =
            PanelElement(s, "AVRibbon:Insert:Text:GroupColor:Color", "AVRibbon:Insert:Text:GroupCase");
        auto* tools = colour ? dynamic_cast<wxRibbonToolBar*>(s.run.ui.Frame()->Ribbon()->WindowOf(colour)) : nullptr;
        if (!tools)
            return false;
        const wxRect rect = tools->GetToolRect(vq::ui::WxId(colour->Id()));
        const wxPoint at = tools->ClientToScreen(rect.GetTopLeft());
        const unsigned char r = colorRef & 0xFF, g = (colorRef >> 8) & 0xFF, b = (colorRef >> 16) & 0xFF;
        for (int y = at.y; y < at.y + rect.height && y < shot.GetHeight(); ++y) {
            int run = 0;
            for (int x = at.x; x < at.x + rect.width && x < shot.GetWidth(); ++x) {
                const bool same = shot.GetRed(x, y) == r && shot.GetGreen(x, y) == g && shot.GetBlue(x, y) == b;
                run = same ? run + 1 : 0;
                if (run >= 10)
                    return true;
            }
        }
        return false;
    }

    // The tool chosen by its command, the first line edited by a double
    // click at its end and " (edited)" typed, then the image dragged
    // kImageMove points right (one pixel a point). With screenshots, the
    // edit's context menu and the Text panel with its font box dropped
    // down are kept on the way.
    void EditLineAndMoveImage(CommentSession& s, bool screenshots)
    {
        s.run.Send(kObjectSelectionCommand);
        s.Repaint();
        ASSERT_EQ(s.ActiveTool(), "Object Selection");

        const double y = (first.top + first.bottom) / 2;
        wxUIActionSimulator person;
        person.MouseMove(s.ScreenOf(first.right - 1, y));
        guitest::Settle();
        person.MouseDblClick();
        guitest::Settle();
        ASSERT_EQ(SelectionType(s), kTextEditSelection) << "the double click edits the line";
        person.Text(" (edited)");
        guitest::Settle();
        s.Key(WXK_ESCAPE);
        EXPECT_EQ(s.ActiveTool(), "Object Selection") << "Escape goes to the edit, which keeps it";
        EXPECT_EQ(SelectionType(s), kTextEditSelection);

        if (screenshots) {
            // The edit's menu, shown by a right click, closed with Escape.
            bool shown = false;
            vq::ui::SetTimer(kMenuTimer, 20, [&](unsigned) {
                if (shown || !vqtest::PopupMenuShown())
                    return;
                shown = true;
                guitest::KeepScreenshot("V5ObjectTool-context-menu");
                person.Char(WXK_ESCAPE);
            });
            person.MouseMove(s.ScreenOf(first.left + 5, y));
            guitest::Settle();
            person.MouseClick(wxMOUSE_BTN_RIGHT);
            guitest::WaitWhile([&] { return !shown; });
            vq::ui::KillTimer(kMenuTimer);
            guitest::Settle();

            // The Text panel follows the caret: its font in the box, its
            // colour (black) on the colour button.
            s.ShowTab(kInsertTab);
            // The panel is brought up to date when the ribbon asks whether
            // its elements are enabled, at idle time.
            guitest::WaitWhile([&] {
                wxOwnerDrawnComboBox* box = FontBox(s);
                return !box || box->GetSelection() < 0;
            });
            guitest::Settle();
            wxOwnerDrawnComboBox* fonts = FontBox(s);
            ASSERT_NE(fonts, nullptr);
            EXPECT_GT(fonts->GetCount(), 1u) << "the document's fonts and the system's";
            ASSERT_GE(fonts->GetSelection(), 0);
            EXPECT_EQ(fonts->GetString(static_cast<unsigned>(fonts->GetSelection())), "Helvetica");
            EXPECT_TRUE(ColourBarShows(s, guitest::KeepScreenshot("V5ObjectTool-insert-tab-black"), 0));
            // Red picked from the colour button's list waits for the next
            // typed characters (none are selected) and shows on the button.
            vq::ui::KitElement* colour =
                PanelElement(s, "AVRibbon:Insert:Text:GroupColor:Color", "AVRibbon:Insert:Text:GroupCase");
            ASSERT_NE(colour, nullptr);
            bool picked = false;
            vq::ui::SetTimer(kMenuTimer, 20, [&](unsigned) {
                if (picked || !vqtest::PopupMenuShown())
                    return;
                picked = true;
                for (int i = 0; i < 4; ++i)
                    person.Char(WXK_DOWN);
                person.Char(WXK_RETURN);
            });
            s.run.ui.Frame()->Ribbon()->DropDown(*colour);
            guitest::WaitWhile([&] { return !picked; });
            vq::ui::KillTimer(kMenuTimer);
            guitest::Settle();
            EXPECT_EQ(colour->Color(), 0x0000FFu);
            EXPECT_TRUE(ColourBarShows(s, guitest::KeepScreenshot("V5ObjectTool-insert-tab-red"), 0x0000FF));
            // The panel may have been built again for the new colour.
            fonts = FontBox(s);
            ASSERT_NE(fonts, nullptr);
            fonts->Popup();
            guitest::Settle();
            guitest::KeepScreenshot("V5ObjectTool-insert-text-panel");
            fonts->Dismiss();
            guitest::Settle();
        }

        const double ix = kImageLeft + kImageSize / 2, iy = kImageBottom + kImageSize / 2;
        s.Drag(ix, iy, ix + kImageMove, iy);
        const std::string selected = SelectionType(s);
        EXPECT_NE(selected, kTextEditSelection) << "the press away ended the edit";
        EXPECT_FALSE(selected.empty()) << "the dragged image stays selected";
    }

    // Insert, a click at the new line's place and "Hi" typed.
    static void InsertHi(CommentSession& s)
    {
        ASSERT_TRUE(s.ChooseIn(kInsertTab, kTextPanel, "AVRibbon:Insert:Text:Insert"));
        s.Click(kNewLineX, kNewLineY);
        ASSERT_EQ(SelectionType(s), kTextEditSelection) << "the click began a new line";
        wxUIActionSimulator person;
        person.Text("Hi");
        guitest::Settle();
    }

    // Whether poppler draws the image at its place moved by dx.
    bool ImageStandsAt(const fs::path& pdf, double dx)
    {
        const double left = kImageLeft + dx, bottom = kImageBottom + 5, top = kImageBottom + kImageSize - 5;
        const double inside = InkInside(pdf, dir.path() / "ink", left + 5, bottom, left + kImageSize - 5, top);
        // The strip it would have left beside it, clear of it either way.
        const double beside = dx > 0 ? InkInside(pdf, dir.path() / "ink", kImageLeft + 3, bottom, left - 3, top)
                                     : InkInside(pdf, dir.path() / "ink", kImageLeft + kImageSize + 3, bottom,
                                                 kImageLeft + kImageSize + kImageMove - 3, top);
        return inside > 0.9 && beside == 0;
    }

    fs::path original = dir.path() / "original.pdf";
    fs::path file = dir.path() / "sample.pdf";
    Line first;
};

TEST_F(MainProgramObjectTool, ALineEditedAnImageDraggedAndANewLineSaveAndUndo)
{
    ASSERT_FALSE(first.text.empty());
    ASSERT_TRUE(ImageStandsAt(original, 0));
    {
        CommentSession s(dir.path(), file);
        ASSERT_TRUE(s.Ready());
        EditLineAndMoveImage(s, true);
        InsertHi(s);
        ASSERT_TRUE(s.Save());
    }
    std::string said;
    said = vqtest::CommandOutput("qpdf --check '" + file.string() + "' 2>&1; echo exit $?");
    EXPECT_NE(said.find("exit 0"), std::string::npos) << said;
    EXPECT_EQ(said.find("WARNING"), std::string::npos) << said;
    const std::vector<vqtest::WordBox> words = vqtest::PageWordBoxes(file.string(), 1);
    EXPECT_EQ(FirstLine(file).text, first.text + " (edited)");
    EXPECT_TRUE(ImageStandsAt(file, kImageMove));
    // "Hi" begins at the click, on its baseline (a word's box reaches a
    // little below the baseline).
    const vqtest::WordBox* hi = Word(words, "Hi");
    ASSERT_NE(hi, nullptr);
    EXPECT_NEAR(hi->xMin, kNewLineX, 1.5);
    EXPECT_NEAR(kPageHeight - hi->yMax, kNewLineY, 4);
    EXPECT_GT(kPageHeight - hi->yMin, kNewLineY);

    // A second run on the saved file: the view and poppler draw the page alike.
    {
        CommentSession s(dir.path(), file);
        ASSERT_TRUE(s.Ready());
        const PageViewPage& r = *s.View().Record(0);
        EXPECT_LT(s.DifferingShareInside(AVDevRect{0, 0, r.cx, r.cy}, file, dir.path() / "cmp"), 0.01);
    }
}

TEST_F(MainProgramObjectTool, OneUndoBeforeTheSaveGivesTheImageItsPlaceBack)
{
    {
        CommentSession s(dir.path(), file);
        ASSERT_TRUE(s.Ready());
        EditLineAndMoveImage(s, false);
        s.run.Send(kUndoCommand);
        s.Repaint();
        ASSERT_TRUE(s.Save());
    }
    EXPECT_EQ(FirstLine(file).text, first.text + " (edited)") << "the edit stays";
    EXPECT_TRUE(ImageStandsAt(file, 0));
}

}  // namespace objecttoolprogram
