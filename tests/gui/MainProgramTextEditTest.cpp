// In-place text editing on the real program's view, undo manager, clipboard
// and core: the sample's first line lifted into an edit, "abc" typed at the
// caret (the view showing it while the edit is open), two characters
// selected by a drag of the display's mouse, the frame's Copy and Delete
// acting on them, the edit ended and the file saved; then the same edit
// undone with the quick access toolbar's Undo. And the keys and clicks of
// the edit and the tool as a person uses them: the display's mouse and
// keys, the ribbon's size box and tabs between them.

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <filesystem>
#include <string>

#include <wx/combo.h>
#include <wx/uiaction.h>

#include "host/dialogs/CVqAVUndoManager.h"
#include "platform/ui/VqUiRibbon.h"
#include "platform/ui/VqUiServices.h"
#include "plugins/V5ObjectTool/ImageSelection.h"
#include "plugins/V5ObjectTool/ObjectTool.h"
#include "plugins/V5ObjectTool/PageObjects.h"
#include "plugins/V5ObjectTool/TextEdit.h"
#include "plugins/V5ObjectTool/TextSelectionServer.h"
#include "tests/gui/ObjectToolInProgram.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/RenderCompare.h"

namespace {

namespace fs = std::filesystem;
using guitest::ObjectToolSession;
using namespace vq::hft;

constexpr int kCopyCommand = 57634;
constexpr int kDeleteCommand = 33105;

double EditFx(ASFixed v) { return v / 65536.0; }

// Stands for the tool's click inside the edited line: the press starts
// the drag selection.
ASBool ClickInEdit(AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16 clickNo, void*)
{
    v5objtool::CVqTextSelection* edit = v5objtool::GetTextSelection(VqAVPageViewGetAVDoc(view));
    if (!edit || clickNo != 1)
        return 0;
    ASFixedPoint p{};
    VqAVPageViewDevicePointToPage(view, x, y, &p);
    const ASFixedRect box = edit->GetTextBBox(0);
    if (p.h < box.left || p.h > box.right || p.v < box.bottom || p.v > box.top)
        return 0;
    v5objtool::DragSelectText(*edit, view, x, y);
    return 1;
}

// The pixels of a device rectangle of the first page: as the view shows
// them, or of a picture of the page at one pixel a point.
vqtest::RgbImage ViewPixels(ObjectToolSession& s, const AVDevRect& d)
{
    s.Repaint();
    const wxImage shown = s.Canvas()->Compose();
    const PageViewPage& r = *s.View().Record(0);
    const AVDevPoint scroll = s.View().GetScrollPosition();
    vqtest::RgbImage out;
    out.width = d.right - d.left;
    out.height = d.bottom - d.top;
    for (int y = d.top; y < d.bottom; ++y)
        for (int x = d.left; x < d.right; ++x) {
            const int sx = std::clamp(r.x - scroll.x + x, 0, shown.GetWidth() - 1);
            const int sy = std::clamp(r.y - scroll.y + y, 0, shown.GetHeight() - 1);
            out.pixels.insert(out.pixels.end(), {shown.GetRed(sx, sy), shown.GetGreen(sx, sy), shown.GetBlue(sx, sy)});
        }
    return out;
}
vqtest::RgbImage PagePixels(const vqtest::RgbImage& page, const AVDevRect& d)
{
    vqtest::RgbImage out;
    out.width = d.right - d.left;
    out.height = d.bottom - d.top;
    for (int y = d.top; y < d.bottom; ++y)
        for (int x = d.left; x < d.right; ++x) {
            const unsigned char* p = page.At(std::clamp(x, 0, page.width - 1), std::clamp(y, 0, page.height - 1));
            out.pixels.insert(out.pixels.end(), {p[0], p[1], p[2]});
        }
    return out;
}
double Share(int pixels, const vqtest::RgbImage& of) { return static_cast<double>(pixels) / (of.width * of.height); }

// Chooses the ribbon's Insert tab with the display's mouse; false when it
// does not come up.
bool ChooseInsertTab(ObjectToolSession& s, wxUIActionSimulator& person)
{
    vq::ui::RibbonBar* ribbon = s.run.ui.Frame()->Ribbon();
    CVqAVRibbonBar& model = s.run.app.AppFrame().Ribbon();
    const AVRibbonCategory insert = model.FindCategory(VqASAtomFromString("AVRibbon:Categories:Insert"));
    if (!insert)
        return false;
    const wxRect tab = ribbon->TabRect(model.IndexOf(insert->kit));
    person.MouseMove(ribbon->ClientToScreen(tab.GetPosition() + wxPoint(tab.width / 2, tab.height / 2)));
    guitest::Settle();
    person.MouseClick();
    return guitest::WaitWhile([&] { return ribbon->GetActivePage() != model.IndexOf(insert->kit); });
}

// The Text panel's size box as the ribbon shows it now (it makes its
// windows anew when its model changes); null when it shows nowhere.
wxComboCtrl* SizeBox(ObjectToolSession& s)
{
    CVqAVRibbonBar& model = s.run.app.AppFrame().Ribbon();
    const AVRibbonElement group = model.GetPanelElement(VqASAtomFromString("AVRibbon:Categories:Insert"),
                                                        VqASAtomFromString("AVRibbon:Insert:Text"),
                                                        VqASAtomFromString("AVRibbon:Insert:Text:GroupSize"));
    const AVRibbonElement element =
        group ? model.FindSubItemByName(VqASAtomFromString("AVRibbon:Insert:Text:GroupFont:Size"), group) : nullptr;
    return element ? dynamic_cast<wxComboCtrl*>(s.run.ui.Frame()->Ribbon()->WindowOf(element->kit)) : nullptr;
}

// The range of the document's edit as "start-end"; "-1--1" without one.
std::string EditRange(AVDoc doc)
{
    ASInt32 a = -1, b = -1;
    if (v5objtool::CVqTextSelection* edit = v5objtool::GetTextSelection(doc))
        edit->GetRange(&a, &b);
    return std::to_string(a) + "-" + std::to_string(b);
}

class MainProgramTextEdit : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        fs::copy_file(VQ_SAMPLE_PDF, original);
        fs::copy_file(VQ_SAMPLE_PDF, file);
    }
    static std::string PageText(const fs::path& pdf)
    {
        return vqtest::CommandOutput("pdftotext -f 1 -l 1 '" + pdf.string() + "' - 2>&1");
    }
    bool Render(const fs::path& pdf, vqtest::RgbImage* image)
    {
        return vqtest::RenderPage(pdf.string(), 1, 72, (dir.path() / "page").string(), image);
    }
    // Begins an edit of the page's top line with the caret placed by a hit
    // test left of its first character's middle, types "abc" there and
    // selects the fourth and fifth characters with the display's mouse;
    // the line's text before, and the box of old and new text.
    bool EditFirstLine(ObjectToolSession& s, std::string* before, ASFixedRect* edited)
    {
        if (!s.BuildList())
            return false;
        v5objtool::CVqPageObject* top = s.TopLine();
        if (!top)
            return false;
        *before = top->GetUtf8Text();
        const ASFixedRect lineBox = top->box;
        v5objtool::CVqTextSelection* edit = v5objtool::BeginTextEdit(s.Doc()->Handle(), 0, top, 0);
        if (!edit)
            return false;
        const ASFixedRect first = edit->GetTextBBox(0, 1);
        const ASInt32 caret = edit->HitTest({first.left + 0x10000, (first.top + first.bottom) / 2});
        edit->SetSelection(caret, caret);
        edit->InsertText("abc");
        s.Repaint();
        // From the left half of the fourth character to the right half of the fifth.
        const ASFixedRect fourth = edit->GetTextBBox(3, 4), fifth = edit->GetTextBBox(4, 5);
        const double y = EditFx(fourth.top + fourth.bottom) / 2;
        s.Drag(EditFx(fourth.left) + 1, y, EditFx(fifth.right) - 1, y);
        ASInt32 start = 0, end = 0;
        edit->GetRange(&start, &end);
        EXPECT_EQ(start, 3);
        EXPECT_EQ(end, 5);
        // What the view shows of the typed characters while the edit is
        // open, clear of the frame and the highlight.
        const ASFixedRect typed = edit->GetTextBBox(0, 3);
        s.View().PageRectToDevice(&typed, &typedRect);
        typedRect = AVDevRect{typedRect.left + 2, typedRect.top + 2, typedRect.right - 2, typedRect.bottom - 2};
        typedShown = ViewPixels(s, typedRect);
        const ASFixedRect now = edit->GetTextBBox(0);
        *edited = ASFixedRect{std::min(lineBox.left, now.left), std::max(lineBox.top, now.top),
                              std::max(lineBox.right, now.right), std::min(lineBox.bottom, now.bottom)};
        return caret == 0;
    }

    AVDevRect typedRect{};
    vqtest::RgbImage typedShown;
    fs::path original = dir.path() / "original.pdf";
    fs::path file = dir.path() / "sample.pdf";
};

TEST_F(MainProgramTextEdit, TypedAndDeletedCharactersSaveWithTheRestOfThePageAsItWas)
{
    std::string before;
    ASFixedRect edited{};
    {
        ObjectToolSession s(dir.path(), file);
        ASSERT_TRUE(s.ToolReady());
        VqAVAppRegisterForPageViewClicks(&ClickInEdit, nullptr);
        ASSERT_TRUE(EditFirstLine(s, &before, &edited));
        s.Repaint();
        guitest::KeepScreenshot("V5ObjectTool-text-edit");

        vq::ui::SetClipboardText("");
        s.run.Send(kCopyCommand);
        std::string copied;
        ASSERT_TRUE(vq::ui::GetClipboardText(copied));
        EXPECT_EQ(copied, before.substr(0, 2));
        s.run.Send(kDeleteCommand);
        v5objtool::CVqTextSelection* edit = v5objtool::GetTextSelection(s.Doc()->Handle());
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->GetSelectedUtf8(0, edit->NumBytes()), "abc" + before.substr(2));
        VqAVDocClearSelection(s.Doc()->Handle(), 1);
        VqAVAppUnregisterForPageViewClicks(&ClickInEdit);
        s.Repaint();
        ASSERT_TRUE(s.Save());
    }
    std::string said = vqtest::CommandOutput("qpdf --check '" + file.string() + "' 2>&1; echo exit $?");
    EXPECT_NE(said.find("exit 0"), std::string::npos) << said;

    // The first line as edited, every other line as it was.
    const std::string was = PageText(original), now = PageText(file);
    const std::size_t wasEnd = was.find('\n'), nowEnd = now.find('\n');
    EXPECT_EQ(now.substr(nowEnd), was.substr(wasEnd));
    EXPECT_NE(now.substr(0, nowEnd).find("abc" + before.substr(2, 2)), std::string::npos) << now.substr(0, nowEnd);

    // Outside the edited line's box the page is drawn as it was.
    vqtest::RgbImage a, b;
    ASSERT_TRUE(Render(original, &a));
    ASSERT_TRUE(Render(file, &b));
    ASSERT_EQ(a.width, b.width);
    int differing = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const double px = x + 0.5, py = a.height - (y + 0.5);
            if (px >= EditFx(edited.left) - 2 && px <= EditFx(edited.right) + 2 && py >= EditFx(edited.bottom) - 2 &&
                py <= EditFx(edited.top) + 2)
                continue;
            differing += !std::equal(a.At(x, y), a.At(x, y) + 3, b.At(x, y));
        }
    EXPECT_EQ(differing, 0);

    // While the edit was open the view showed the typed characters where
    // the saved page has them, not the line as it was.
    const vqtest::RgbImage savedTyped = PagePixels(b, typedRect), wasThere = PagePixels(a, typedRect);
    EXPECT_LT(Share(vqtest::DifferingPixels(typedShown, savedTyped), savedTyped), 0.02);
    EXPECT_GT(Share(vqtest::DifferingPixels(savedTyped, wasThere), wasThere), 0.1) << "the typed text covers another";
}

TEST_F(MainProgramTextEdit, UndoneTypingSavesTheOriginalPage)
{
    {
        ObjectToolSession s(dir.path(), file);
        ASSERT_TRUE(s.ToolReady());
        VqAVAppRegisterForPageViewClicks(&ClickInEdit, nullptr);
        std::string before;
        ASFixedRect edited{};
        ASSERT_TRUE(EditFirstLine(s, &before, &edited));
        s.run.Send(kDeleteCommand);
        VqAVAppUnregisterForPageViewClicks(&ClickInEdit);
        // A save empties the history: Undo comes before it.
        s.run.Send(guitest::kUndoCommand);
        s.run.Send(guitest::kUndoCommand);
        EXPECT_EQ(v5objtool::GetTextSelection(s.Doc()->Handle()), nullptr);
        // The page was rebuilt: the tool lets its list go.
        v5objtool::ReleasePageObjectList();
        s.Repaint();
        ASSERT_TRUE(s.Save());
    }
    std::string said = vqtest::CommandOutput("qpdf --check '" + file.string() + "' 2>&1; echo exit $?");
    EXPECT_NE(said.find("exit 0"), std::string::npos) << said;
    EXPECT_EQ(PageText(file), PageText(original));
    vqtest::RgbImage a, b;
    ASSERT_TRUE(Render(original, &a));
    ASSERT_TRUE(Render(file, &b));
    EXPECT_EQ(vqtest::DifferingPixels(a, b), 0);
}

// The keys and clicks of an edit as a person gives them, with the ribbon
// between them: the page takes the keys again after the size box and after
// a change of the ribbon's tab; once the edit ends, Delete removes an image
// clicked.
TEST_F(MainProgramTextEdit, ClicksAndKeysReachTheEditAndTheRibbonsTabLeavesItTheKeys)
{
    ObjectToolSession s(dir.path(), file);
    ASSERT_TRUE(s.ToolReady() && s.ActivateTool() && s.BuildList());
    const AVDoc doc = s.Doc()->Handle();
    v5objtool::CVqPageObject* top = s.TopLine();
    ASSERT_NE(top, nullptr);
    const std::string line = top->GetUtf8Text();
    const std::size_t space = line.find(' ');
    ASSERT_NE(space, std::string::npos) << line;
    const ASFixedRect box = top->box;
    const double y = EditFx(box.top + box.bottom) / 2;

    wxUIActionSimulator person;
    auto edit = [&] { return v5objtool::GetTextSelection(doc); };
    auto range = [&] { return EditRange(doc); };
    auto text = [&] { return edit() ? edit()->GetSelectedUtf8(0, edit()->NumBytes()) : std::string("(no edit)"); };
    auto pointAt = [&](ASInt32 character) {
        const ASFixedRect b = edit()->GetTextBBox(character, character + 1);
        person.MouseMove(s.ScreenOf(EditFx(b.left + b.right) / 2, y));
        guitest::Settle();
    };
    auto key = [&](int code, int modifiers, const std::function<bool()>& done) {
        person.Char(code, modifiers);
        return guitest::WaitWhile([&] { return !done(); });
    };

    // A double click on the line begins its edit; one on its second word
    // selects the word, and a third press there the line. The presses pair
    // as the program's rule says however slowly a loaded machine sends
    // them, each awaited in the state it leads to.
    std::optional<guitest::PatientClicks> patient(std::in_place);
    ASSERT_TRUE(patient->Active());
    person.MouseMove(s.ScreenOf(EditFx(box.left) + 2, y));
    guitest::Settle();
    person.MouseDblClick();
    ASSERT_TRUE(guitest::WaitWhile([&] { return !edit(); }));
    const ASInt32 n = edit()->NumBytes();
    pointAt(static_cast<ASInt32>(space) + 1);
    person.MouseDblClick();
    const std::string word = std::to_string(space + 1) + "-" + std::to_string(line.find(' ', space + 1) == std::string::npos
                                                                                  ? line.size()
                                                                                  : line.find(' ', space + 1));
    EXPECT_TRUE(guitest::WaitWhile([&] { return range() != word; })) << range();
    person.MouseClick();
    EXPECT_TRUE(guitest::WaitWhile([&] { return range() != "0-" + std::to_string(n); })) << range();
    patient.reset();

    // Home, a character, Shift+End, Left. The display lets go of Shift
    // before the program reads the key: the key's own state counts.
    EXPECT_TRUE(key(WXK_HOME, 0, [&] { return range() == "0-0"; })) << range();
    EXPECT_TRUE(key('Q', wxMOD_SHIFT, [&] { return text() == "Q" + line; })) << text();
    EXPECT_TRUE(key(WXK_END, wxMOD_SHIFT, [&] { return range() == "1-" + std::to_string(n + 1); })) << range();
    guitest::KeepScreenshot("V5ObjectTool-text-keys");
    EXPECT_TRUE(key(WXK_LEFT, 0, [&] { return range() == "1-1"; })) << range();

    // The Insert tab chosen with the mouse: the page keeps the keys.
    vq::ui::RibbonBar* ribbon = s.run.ui.Frame()->Ribbon();
    ASSERT_TRUE(ChooseInsertTab(s, person));
    EXPECT_TRUE(key(WXK_RIGHT, 0, [&] { return range() == "2-2"; })) << range();

    // A size chosen in the ribbon's size box for the selected character,
    // its list opened with the mouse and "24" typed into it: the keys move
    // the choice, Return sends it and closes the list, and the page has the
    // keys again, none of them typed into the line.
    EXPECT_TRUE(key(WXK_RIGHT, wxMOD_SHIFT, [&] { return range() == "2-3"; })) << range();
    auto sizeBox = [&] { return SizeBox(s); };
    ASSERT_NE(sizeBox(), nullptr);
    person.MouseMove(sizeBox()->GetScreenRect().GetPosition() + wxPoint(8, sizeBox()->GetSize().y / 2));
    guitest::Settle();
    person.MouseClick();
    ASSERT_TRUE(guitest::WaitWhile([&] { return !sizeBox() || !sizeBox()->IsPopupShown(); }));
    person.Text("24");
    person.Char(WXK_RETURN);
    ASSERT_TRUE(guitest::WaitWhile([&] {
        return (sizeBox() && sizeBox()->IsPopupShown()) || !edit() || std::abs(edit()->Attributes().size - 24) > 0.01;
    })) << (edit() ? edit()->Attributes().size : -1);
    EXPECT_TRUE(key(WXK_LEFT, 0, [&] { return range() == "2-2"; })) << range();
    EXPECT_EQ(text(), "Q" + line);

    // "14" and Return typed into the open list on the display as a person
    // types them: the "1" only moves the choice, the "4" and Return still
    // reach the list, and one size is applied. The keys after it reach the
    // edit: none are left with a list that is gone.
    EXPECT_TRUE(key(WXK_RIGHT, wxMOD_SHIFT, [&] { return range() == "2-3"; })) << range();
    person.MouseMove(sizeBox()->GetScreenRect().GetPosition() + wxPoint(8, sizeBox()->GetSize().y / 2));
    guitest::Settle();
    person.MouseClick();
    ASSERT_TRUE(guitest::WaitWhile([&] { return !sizeBox() || !sizeBox()->IsPopupShown(); }));
    auto sizeIs = [&](double size) { return edit() && std::abs(edit()->Attributes().size - size) < 0.01; };
    const int before14 = s.Doc()->GetUndoManager().GetUndoCount();
    ASSERT_TRUE(vqtest::CommandSucceeds("xdotool key ctrl+a 1"));
    ASSERT_TRUE(guitest::WaitWhile([&] { return !sizeBox() || sizeBox()->GetValue() != "10"; }));
    EXPECT_TRUE(sizeIs(24)) << "a typed key applied a size: " << (edit() ? edit()->Attributes().size : -1);
    ASSERT_TRUE(vqtest::CommandSucceeds("xdotool key 4 Return"));
    EXPECT_TRUE(guitest::WaitWhile([&] { return (sizeBox() && sizeBox()->IsPopupShown()) || !sizeIs(14); }))
        << (edit() ? edit()->Attributes().size : -1);
    EXPECT_EQ(s.Doc()->GetUndoManager().GetUndoCount(), before14 + 1);
    const std::string end = std::to_string(n + 1) + "-" + std::to_string(n + 1);
    EXPECT_TRUE(key(WXK_END, 0, [&] { return range() == end; })) << range();
    EXPECT_TRUE(key('Z', wxMOD_SHIFT, [&] { return text() == "Q" + line + "Z"; })) << text();

    // A size typed into the open list and taken back with Escape: nothing
    // is applied, and the box keeps the keys, where Down chooses the size
    // after the one shown; then the page has them again.
    auto selected = [&](ASInt32 from, ASInt32 to) {
        ASInt32 a = -1, b = -1;
        if (edit())
            edit()->GetRange(&a, &b);
        return std::min(a, b) == from && std::max(a, b) == to;
    };
    const ASInt32 z = static_cast<ASInt32>(n) + 1;
    EXPECT_TRUE(key(WXK_LEFT, wxMOD_SHIFT, [&] { return selected(z, z + 1); })) << range();
    person.MouseMove(sizeBox()->GetScreenRect().GetPosition() + wxPoint(8, sizeBox()->GetSize().y / 2));
    guitest::Settle();
    person.MouseClick();
    ASSERT_TRUE(guitest::WaitWhile([&] { return !sizeBox() || !sizeBox()->IsPopupShown(); }));
    const wxString shownBefore = sizeBox()->GetValue();
    const double kept = edit() ? edit()->Attributes().size : -1;
    ASSERT_TRUE(vqtest::CommandSucceeds("xdotool key 2"));
    ASSERT_TRUE(guitest::WaitWhile([&] { return !sizeBox() || sizeBox()->GetValue() != "20"; }));
    ASSERT_TRUE(vqtest::CommandSucceeds("xdotool key Escape"));
    ASSERT_TRUE(guitest::WaitWhile([&] { return (sizeBox() && sizeBox()->IsPopupShown()) || ribbon->SyncPending(); }));
    EXPECT_EQ(sizeBox()->GetValue(), shownBefore);
    EXPECT_TRUE(sizeIs(kept)) << "Escape took the typed size back: " << (edit() ? edit()->Attributes().size : -1);
    person.Char(WXK_DOWN);
    EXPECT_TRUE(guitest::WaitWhile([&] { return !edit() || sizeIs(kept); }))
        << (edit() ? edit()->Attributes().size : -1);
    EXPECT_TRUE(key(WXK_RIGHT, 0, [&] { return selected(z + 1, z + 1); })) << range();

    // The edit ended by a click off the line; an image clicked and the
    // Delete key: it goes, with an undo group of that name.
    person.MouseMove(s.ScreenOf(EditFx(box.right) + 40, EditFx(box.bottom) - 60));
    guitest::Settle();
    person.MouseClick();
    ASSERT_TRUE(guitest::WaitWhile([&] { return edit() != nullptr; }));
    ASSERT_TRUE(s.BuildList());
    v5objtool::CVqPageObject* image = s.First(v5objtool::kImageObject);
    ASSERT_NE(image, nullptr);
    ASFixedRect imageBox{};
    ASSERT_TRUE(image->GetBox(&imageBox));
    // The page is taller than the view: it scrolls the image into sight.
    const double imageX = EditFx(imageBox.left + imageBox.right) / 2, imageY = EditFx(imageBox.top + imageBox.bottom) / 2;
    const wxRect shown = s.Canvas()->GetScreenRect();
    const AVDevPoint scroll = s.View().GetScrollPosition();
    s.View().ScrollToPoint({scroll.x, scroll.y + s.ScreenOf(imageX, imageY).y - (shown.y + shown.height / 2)});
    s.Repaint();
    const wxPoint imageAt = s.ScreenOf(imageX, imageY);
    ASSERT_TRUE(shown.Contains(imageAt)) << imageAt.x << "," << imageAt.y;
    person.MouseMove(imageAt);
    guitest::Settle();
    person.MouseClick();
    // The tool names its selection's type while nothing is selected too.
    ASSERT_TRUE(guitest::WaitWhile([&] {
        const v5objtool::CVqObjectSelection* selected = v5objtool::GetObjectSelection(doc);
        return !v5objtool::GetImageSelection(doc) && (!selected || selected->GetSize() == 0);
    }));
    const int groups = s.Doc()->GetUndoManager().GetUndoCount();
    person.Char(WXK_DELETE);
    ASSERT_TRUE(guitest::WaitWhile([&] { return s.Doc()->GetUndoManager().GetUndoCount() == groups; }));
    EXPECT_EQ(s.Doc()->GetUndoManager().TopUndoGroup()->Title(), "Delete Objects");
    auto images = [&] {
        v5objtool::ReleasePageObjectList();
        int count = 0;
        if (s.BuildList())
            for (auto& e : v5objtool::PageObjects().entries)
                count += e->kind == v5objtool::kImageObject;
        return count;
    };
    const int left = images();
    s.run.Send(guitest::kUndoCommand);
    EXPECT_EQ(images(), left + 1);
}

// Sizes typed with the keys into the ribbon's size box while the whole
// line is selected: the box clicked three times, Control+A and the digits
// typed. The box shows what was typed (an item it begins only suggests;
// 13 and 8.5 are no items) and holds every key; the line keeps its text and
// no size is applied until Return, which applies the number typed once,
// one "Font Size" step; the highlight then covers the line as it stands.
TEST_F(MainProgramTextEdit, ASizeTypedIntoTheBoxAppliesOnceOnReturnAndNoKeyReachesTheLine)
{
    ObjectToolSession s(dir.path(), file);
    ASSERT_TRUE(s.ToolReady() && s.ActivateTool() && s.BuildList());
    const AVDoc doc = s.Doc()->Handle();
    v5objtool::CVqPageObject* top = s.TopLine();
    ASSERT_NE(top, nullptr);
    ASSERT_NE(v5objtool::BeginTextEdit(doc, 0, top, 0), nullptr);
    auto edit = [&] { return v5objtool::GetTextSelection(doc); };
    edit()->SelectAll();
    const std::string line = edit()->GetSelectedUtf8(0, edit()->NumBytes());
    auto text = [&] { return edit() ? edit()->GetSelectedUtf8(0, edit()->NumBytes()) : std::string("(no edit)"); };
    auto sizeIs = [&](double size) { return edit() && std::abs(edit()->Attributes().size - size) < 0.01; };
    ASSERT_FALSE(sizeIs(13)) << "the line is set in 13 points already";
    CVqAVUndoManager& undo = s.Doc()->GetUndoManager();
    const int groups = undo.GetUndoCount();

    // The Insert tab, then its size box clicked three times.
    wxUIActionSimulator person;
    ASSERT_TRUE(ChooseInsertTab(s, person));
    auto sizeBox = [&] { return SizeBox(s); };
    ASSERT_TRUE(guitest::WaitWhile([&] { return !sizeBox() || !sizeBox()->IsShownOnScreen(); }));
    auto boxHasKeys = [&] {
        wxWindow* focus = wxWindow::FindFocus();
        wxComboCtrl* box = sizeBox();
        wxWindow* list = box ? box->GetPopupWindow() : nullptr;
        return box && focus &&
               (focus == box || box->IsDescendant(focus) || (list && (focus == list || list->IsDescendant(focus))));
    };
    person.MouseMove(sizeBox()->GetScreenRect().GetPosition() + wxPoint(8, sizeBox()->GetSize().y / 2));
    guitest::Settle();
    for (int i = 0; i < 3; ++i) {
        person.MouseClick();
        guitest::Settle();
    }
    ASSERT_TRUE(guitest::WaitWhile([&] { return !boxHasKeys(); }));

    const struct {
        const char* keys;
        const char* shown;
        double size;
    } cases[] = {
        {"1 3", "13", 13},
        {"8 period 5", "8.5", 8.5},
        {"2 0", "20", 20},
    };
    int steps = groups;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        if (!boxHasKeys()) {
            person.MouseMove(sizeBox()->GetScreenRect().GetPosition() + wxPoint(8, sizeBox()->GetSize().y / 2));
            guitest::Settle();
            person.MouseClick();
            ASSERT_TRUE(guitest::WaitWhile([&] { return !boxHasKeys(); }));
        }
        const double before = edit()->Attributes().size;
        ASSERT_TRUE(vqtest::CommandSucceeds(std::string("xdotool key ctrl+a ") + c.keys));
        ASSERT_TRUE(guitest::WaitWhile([&] { return !sizeBox() || sizeBox()->GetValue() != c.shown; }))
            << (sizeBox() ? sizeBox()->GetValue().utf8_string() : std::string("(no box)"));
        guitest::KeepScreenshot("V5ObjectTool-size-typed");
        EXPECT_TRUE(boxHasKeys());
        EXPECT_EQ(text(), line);
        EXPECT_TRUE(sizeIs(before)) << "a typed key applied a size: " << (edit() ? edit()->Attributes().size : -1);
        EXPECT_EQ(undo.GetUndoCount(), steps);

        ASSERT_TRUE(vqtest::CommandSucceeds("xdotool key Return"));
        ASSERT_TRUE(guitest::WaitWhile([&] { return !sizeIs(c.size); })) << (edit() ? edit()->Attributes().size : -1);
        EXPECT_EQ(text(), line);
        ASSERT_EQ(undo.GetUndoCount(), ++steps);
        EXPECT_EQ(undo.TopUndoGroup()->Title(), "Font Size");
        ASSERT_TRUE(guitest::WaitWhile([&] { return !sizeBox() || sizeBox()->GetValue() != c.shown; }))
            << "the box shows the size applied: " << (sizeBox() ? sizeBox()->GetValue().utf8_string() : std::string());
    }

    // The highlight: one region, out to where the line ends now.
    s.Repaint();
    const ASFixedRect box = edit()->GetTextBBox(0);
    AVDevRect d{};
    s.View().PageRectToDevice(&box, &d);
    const int right = s.View().Record(0)->x - s.View().GetScrollPosition().x + d.right;
    int regions = 0, shownRight = 0;
    for (const vq::ui::OverlayShape& shape : s.Canvas()->Overlays().Shapes()) {
        if (shape.kind != vq::ui::OverlayKind::InvertedQuads)
            continue;
        ++regions;
        for (const vq::ui::OverlayPoint& p : shape.points)
            shownRight = std::max(shownRight, p.x);
    }
    EXPECT_EQ(regions, 1);
    EXPECT_NEAR(shownRight, right, 2);
    guitest::KeepScreenshot("V5ObjectTool-size-applied");
}

// Control+A in an edited line selects the whole line, and Control+C then
// puts it on the clipboard, as the context menu's Select All and Copy do.
TEST_F(MainProgramTextEdit, ControlASelectsTheEditedLineAndControlCCopiesIt)
{
    ObjectToolSession s(dir.path(), file);
    ASSERT_TRUE(s.ToolReady() && s.ActivateTool() && s.BuildList());
    const AVDoc doc = s.Doc()->Handle();
    v5objtool::CVqPageObject* top = s.TopLine();
    ASSERT_NE(top, nullptr);
    const std::string line = top->GetUtf8Text();
    const ASFixedRect box = top->box;
    auto edit = [&] { return v5objtool::GetTextSelection(doc); };
    auto range = [&] { return EditRange(doc); };
    wxUIActionSimulator person;
    std::optional<guitest::PatientClicks> patient(std::in_place);
    ASSERT_TRUE(patient->Active());
    person.MouseMove(s.ScreenOf(EditFx(box.left) + 2, EditFx(box.top + box.bottom) / 2));
    guitest::Settle();
    person.MouseDblClick();
    ASSERT_TRUE(guitest::WaitWhile([&] { return !edit(); }));
    patient.reset();
    // A caret first, so that Control+A has something to do.
    person.Char(WXK_HOME);
    ASSERT_TRUE(guitest::WaitWhile([&] { return range() != "0-0"; })) << range();
    const ASInt32 n = edit()->NumBytes();

    vq::ui::SetClipboardText("");
    ASSERT_TRUE(vqtest::CommandSucceeds("xdotool key ctrl+a"));
    EXPECT_TRUE(guitest::WaitWhile([&] { return range() != "0-" + std::to_string(n); })) << range();
    ASSERT_TRUE(vqtest::CommandSucceeds("xdotool key ctrl+c"));
    std::string copied;
    EXPECT_TRUE(guitest::WaitWhile([&] { return !vq::ui::GetClipboardText(copied) || copied != line; })) << copied;
    EXPECT_EQ(range(), "0-" + std::to_string(n)) << "the selection stays";
}

}  // namespace
