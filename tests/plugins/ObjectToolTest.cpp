// The Object Selection tool over the recording host: clicks routed by
// what is selected, the modifiers and what lies under the pointer; keys
// typed into an edited line; the context menus chosen by the selection and
// their commands (Add Bookmark and Create Link through the bookmarks' and
// links' tables); the notifications the tool keeps while it is active; the
// Insert tab's Text panel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/hft/VqBookmarkServices.h"
#include "core/hft/VqLinksServices.h"
#include "plugins/V5ObjectTool/ImageSelection.h"
#include "plugins/V5ObjectTool/ObjectSelection.h"
#include "plugins/V5ObjectTool/ObjectTool.h"
#include "plugins/V5ObjectTool/FontList.h"
#include "plugins/V5ObjectTool/ObjectToolMenus.h"
#include "plugins/V5ObjectTool/PathSelection.h"
#include "plugins/V5ObjectTool/TextEdit.h"
#include "plugins/V5ObjectTool/TextFormatLink.h"
#include "plugins/V5ObjectTool/TextPanel.h"
#include "plugins/V5ObjectTool/TextPropertiesModel.h"
#include "tests/plugins/ObjectToolFixture.h"

// The tests' own namespace keeps these using-directives from the other
// tests built in the same batch.
namespace objtooltest {

using namespace plugintest;
using namespace v5objtool;
using namespace vq::hft;

namespace {

// Page points inside each object of the page and one on nothing.
enum ToolTarget { kOnImage, kOnPath, kOnLine, kOnNothing };
// Indexed by ToolTarget, so the rows must keep the enum's order. From the page content, the image
// covers x 72 to 172 and y 500 to 600, so (122, 550) is its centre; the path covers 300 to 400 by
// 500 to 580, so (350, 540) is its centre; (90, 708) is just above the line's baseline at 700;
// (500, 300) touches none of them.
constexpr double kTargetPoints[][2] = {{122, 550}, {350, 540}, {90, 708}, {500, 300}};

// Bits of the modifiers argument, passed alike to ObjectToolClick and ObjectToolKey.
constexpr ASInt16 kShift = 1;
constexpr ASInt16 kControl = 2;

// The three objects do not overlap, so each target point can hit at most one of them and the
// expected selections do not depend on drawing order.
std::string ToolPage() { return ObjectPagePdf(std::string(kRedImage) + kBluePath + kHelloLine); }

// Goes through the host's own page-to-device mapping and rounds to the nearest pixel, because the
// tool takes whole device coordinates; cutting the fraction off could shift a point by nearly a
// pixel.
void DevicePoint(ToolTarget t, ASInt32* x, ASInt32* y)
{
    double dx = 0, dy = 0;
    PageToDevice(kTargetPoints[t][0], kTargetPoints[t][1], &dx, &dy);
    *x = static_cast<ASInt32>(std::lround(dx));
    *y = static_cast<ASInt32>(std::lround(dy));
}

// Sends one click to the tool and returns what the tool answered, 1 when it took the click. A
// count of 2 stands for a double click in a single call, without a separate first click.
ASBool ClickOn(ToolTarget t, ASInt16 modifiers = 0, ASInt16 count = 1)
{
    ASInt32 x = 0, y = 0;
    DevicePoint(t, &x, &y);
    // The host's mouse is put on the clicked point before the call, so pointer and click agree and
    // the click counts as a still one, not as a drag.
    State().mouseX = x;
    State().mouseY = y;
    return ObjectToolClick(ObjectSelectionTool(), FakeView(), x, y, modifiers, count);
}

// What the document holds selected: "none", "text", "image", "path" or the
// object selection's kinds in order ("objects image path").
std::string SelectionShown()
{
    const AVDoc doc = State().activeDoc;
    // The three special selections are asked for first, and the object selection is looked at only
    // when the document holds none of them.
    if (GetTextSelection(doc))
        return "text";
    if (GetImageSelection(doc))
        return "image";
    if (GetPathSelection(doc))
        return "path";
    const CVqObjectSelection* selection = GetObjectSelection(doc);
    // No object selection at all gives "none", while one that exists but has been emptied falls
    // through and gives plain "objects". The two states differ: they bring up different results on
    // a right click.
    if (!selection)
        return "none";
    std::string out = "objects";
    for (ASInt32 i = 0; i < selection->GetSize(); ++i) {
        // The kinds are written in the selection's own order, so "objects line image" and "objects
        // image line" are different answers and tests can check the order of adding.
        const ASInt32 kind = selection->GetAt(i)->kind;
        out += kind == kImageObject ? " image" : kind == kPathObject ? " path" : kind == kTextLine ? " line" : " ?";
    }
    return out;
}

// Tests built on this class begin with the plug-in both set up and initialised, so the tool, its
// menus and the Text panel exist before the test body runs.
class ObjectToolRouting : public ObjectToolTest {
protected:
    void SetUp() override
    {
        // The base start has to come first, since Init works on the plug-in it sets up. A failed
        // assertion here keeps the test body from running at all.
        ObjectToolTest::SetUp();
        ASSERT_EQ(v5objtool::Init(), 1);
    }
};

// A fake bookmarks table: slot 2 makes an outline item dictionary titled as
// asked.
std::string gBookmarkTitle;
// Kept after the call so the test can look up the action that the tool adds to the returned
// dictionary.
CosObj gBookmark{};
CosObj FakeAddBookmark(AVDoc doc, const char* title, ASInt32 length)
{
    // The title is taken by its length, not up to a terminating zero, so the test also proves that
    // the length passed is right.
    gBookmarkTitle.assign(title, static_cast<std::size_t>(length));
    gBookmark = VqCosNewDict(VqPDDocGetCosDoc(VqAVDocGetPDDoc(doc)), 1, 2);
    return gBookmark;
}
// The other slots stay null, so the tool may call nothing but slot 2 of this table.
HFTProc gBookmarkSlots[kBookmarkServicesSize] = {nullptr, nullptr, reinterpret_cast<HFTProc>(&FakeAddBookmark),
                                                 nullptr};

AVDevRect gLinkRect{};
int gLinks = 0;
void FakeCreateLink(AVPageView, const AVDevRect* rect)
{
    // The rectangle is copied out, because the pointer belongs to the caller and need not outlive
    // the call.
    gLinkRect = *rect;
    ++gLinks;
}
// The link function sits in slot 1, unlike the bookmark function in slot 2; the position in the
// array is what the tool's call depends on.
HFTProc gLinkSlots[kLinksServicesSize] = {nullptr, reinterpret_cast<HFTProc>(&FakeCreateLink)};

}  // namespace

// Each case opens a fresh page, plays its clicks in order and compares the selection that is left.
// Only the end state is compared, so a case with three clicks relies on shorter cases for what its
// first clicks do.
TEST_F(ObjectToolRouting, ClicksSelectByModifiersHitsAndWhatIsAlreadySelected)
{
    struct Click {
        ToolTarget target;
        ASInt16 modifiers;
        ASInt16 count;
    };
    struct Case {
        const char* name;
        std::vector<Click> clicks;
        std::string selected;
    };
    // For example, image, then Shift on path, then Control on image goes from "objects image" to
    // "objects image path" to "objects path". The plain click on an already selected object keeps
    // the whole set, which lets several objects be dragged together.
    const Case cases[] = {
        {"a click selects the object under it", {{kOnImage, 0, 1}}, "objects image"},
        {"Shift adds", {{kOnImage, 0, 1}, {kOnPath, kShift, 1}}, "objects image path"},
        {"Control adds", {{kOnImage, 0, 1}, {kOnLine, kControl, 1}}, "objects image line"},
        {"a plain click on a selected object keeps them all",
         {{kOnImage, 0, 1}, {kOnPath, kShift, 1}, {kOnImage, 0, 1}},
         "objects image path"},
        {"Shift on a selected object keeps it", {{kOnImage, 0, 1}, {kOnPath, kShift, 1}, {kOnImage, kShift, 1}},
         "objects image path"},
        {"Control on a selected object unselects it",
         {{kOnImage, 0, 1}, {kOnPath, kShift, 1}, {kOnImage, kControl, 1}},
         "objects path"},
        {"a plain click on another object selects it alone", {{kOnImage, 0, 1}, {kOnPath, 0, 1}}, "objects path"},
        {"Shift on nothing keeps the selection", {{kOnImage, 0, 1}, {kOnNothing, kShift, 1}}, "objects image"},
        {"Control on nothing keeps the selection", {{kOnImage, 0, 1}, {kOnNothing, kControl, 1}}, "objects image"},
        {"a plain click on nothing selects nothing", {{kOnImage, 0, 1}, {kOnNothing, 0, 1}}, "none"},
        {"a double click on an image gives its handles", {{kOnImage, 0, 2}}, "image"},
        {"a double click on a path gives its handles", {{kOnPath, 0, 2}}, "path"},
        {"a double click on a line edits it", {{kOnLine, 0, 2}}, "text"},
        {"a double click on nothing selects nothing", {{kOnImage, 0, 1}, {kOnNothing, 0, 2}}, "none"},
        {"a click away from an edit ends it and selects there", {{kOnLine, 0, 2}, {kOnImage, 0, 1}}, "objects image"},
        {"a click away from an image's handles selects there", {{kOnImage, 0, 2}, {kOnLine, 0, 1}}, "objects line"},
        {"a click inside the path's box drags it", {{kOnPath, 0, 2}, {kOnPath, 0, 1}}, "path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(ToolPage());
        ASSERT_TRUE(doc.pd);
        // The tool must answer 1 for clicks on nothing too, whether or not they change the
        // selection.
        for (const Click& click : c.clicks)
            EXPECT_EQ(ClickOn(click.target, click.modifiers, click.count), 1);
        EXPECT_EQ(SelectionShown(), c.selected);
        // Cleared while the document is still open: the selection refers to objects of its page,
        // and doc releases the page's object list and closes the file at the end of this pass.
        VqAVDocClearSelection(State().activeDoc, 0);
    }
}

// The same double click has two meanings: the first one starts an edit with a caret, and the
// second, landing inside the edit, selects the word there. "Hello" is a single word, so that is
// the whole line.
TEST_F(ObjectToolRouting, DoubleClicksPlaceTheCaretAndSelectAllOfTheEditedLine)
{
    ObjectToolDoc doc(ObjectPagePdf(kHelloLine));
    ASSERT_EQ(ClickOn(kOnLine, 0, 2), 1);
    CVqTextSelection* edit = GetTextSelection(State().activeDoc);
    ASSERT_NE(edit, nullptr);
    // Positions in an edit count bytes of the shown string. Helvetica in WinAnsiEncoding takes one
    // byte per character, so "Hello" has 5.
    ASSERT_EQ(edit->NumBytes(), 5);
    // Starting at -1 makes a GetRange that leaves its outputs untouched fail the comparisons.
    ASInt32 start = -1, end = -1;
    edit->GetRange(&start, &end);
    // x 90 lies in the first character's right half ("H" is 17 points wide
    // at 24 points from 72): the caret goes after it.
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 1);
    // The edit pointer stays in use after this click, so the second double click must keep the
    // same edit and change its range.
    ASSERT_EQ(ClickOn(kOnLine, 0, 2), 1);
    edit->GetRange(&start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 5);
}

// Keys go on to the view (answer 0) until a line is edited; from then on each key of the table is
// answered with 1, even one that changes nothing, such as the up arrow.
TEST_F(ObjectToolRouting, KeysEditTheLineAndAreSwallowedWhileItIsEdited)
{
    ObjectToolDoc doc(ObjectPagePdf(kHelloLine));
    const AVTool tool = ObjectSelectionTool();
    // Without an edit the keys go on to the view.
    EXPECT_EQ(ObjectToolKey(tool, 'x', 0), 0);

    ASSERT_EQ(ClickOn(kOnLine, 0, 2), 1);
    CVqTextSelection* edit = GetTextSelection(State().activeDoc);
    ASSERT_NE(edit, nullptr);
    auto text = [&] { return edit->GetSelectedUtf8(0, edit->NumBytes()); };
    // Written as "start-end" with the lower position first, whichever way the selection was
    // extended: Shift+Home from position 5 gives "0-5".
    auto range = [&] {
        ASInt32 s = 0, e = 0;
        edit->GetRange(&s, &e);
        return std::to_string(s) + "-" + std::to_string(e);
    };
    struct Step {
        const char* name;
        ASUns16 key;
        ASInt16 modifiers;
        const char* text;
        const char* range;
    };
    // The steps build on one another and cannot be reordered. The double click leaves the caret at
    // 1; left arrow moves it to 0, two Shift+rights select "He", and 'J' replaces those two bytes,
    // giving "Jllo" with the caret at 1.
    const Step steps[] = {
        {"left arrow", kAVKeyLeft, 0, "Hello", "0-0"},
        {"Backspace at the start beeps", 8, 0, "Hello", "0-0"},
        {"Shift+right extends", kAVKeyRight, kShift, "Hello", "0-1"},
        {"Shift+right again", kAVKeyRight, kShift, "Hello", "0-2"},
        {"a character replaces the range", 'J', 0, "Jllo", "1-1"},
        {"Delete takes the next character", kAVKeyDelete, 0, "Jlo", "1-1"},
        {"right arrow", kAVKeyRight, 0, "Jlo", "2-2"},
        {"Backspace takes the previous one", 8, 0, "Jo", "1-1"},
        {"up arrow is swallowed", kAVKeyUp, 0, "Jo", "1-1"},
        // Helvetica has no alpha: a composite stand-in's two-byte code.
        {"a character the font lacks types in a stand-in", 0x3B1, 0, "J\xCE\xB1o", "3-3"},
        {"Latin-1 types", 0xE9, 0, "J\xCE\xB1\xC3\xA9o", "4-4"},
        {"Home goes to the start of the line", kAVKeyHome, 0, "J\xCE\xB1\xC3\xA9o", "0-0"},
        {"Shift+End selects to its end", kAVKeyEnd, kShift, "J\xCE\xB1\xC3\xA9o", "0-5"},
        {"End goes to its end", kAVKeyEnd, 0, "J\xCE\xB1\xC3\xA9o", "5-5"},
        {"Shift+Home selects back to its start", kAVKeyHome, kShift, "J\xCE\xB1\xC3\xA9o", "0-5"},
    };
    // Ranges count the line's own codes, not UTF-8 bytes. After the alpha (two bytes) and the
    // accented e (one byte), "J", alpha, e-acute and "o" make 1 + 2 + 1 + 1 = 5 bytes, so End
    // gives 5, although the UTF-8 text is 6 bytes long.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(ObjectToolKey(tool, s.key, s.modifiers), 1);
        EXPECT_EQ(text(), s.text);
        EXPECT_EQ(range(), s.range);
    }
    // Only Backspace at the start of the line may beep; the up arrow, also without effect, must
    // stay silent.
    EXPECT_EQ(std::count(State().log.begin(), State().log.end(), "beep"), 1);
}

TEST_F(ObjectToolRouting, ADoubleClickInTheEditSelectsAWordATripleClickTheLine)
{
    // The byte positions are "Hello" 0 to 5, a space at 5, "big" 6 to 9, a space at 9 and "world"
    // 10 to 15. Ranges leave out their end, so "big" is "6-9".
    ObjectToolDoc doc(ObjectPagePdf("BT /F1 24 Tf 72 700 Td (Hello big world) Tj ET\n"));
    const AVTool tool = ObjectSelectionTool();
    // Clicks the middle of a character's box, found through the edit itself, so the test needs no
    // font widths of its own. An edit must already be open, as the pointer is used unchecked.
    auto clickAt = [&](ASInt32 character, ASInt16 count) {
        CVqTextSelection* edit = GetTextSelection(State().activeDoc);
        const ASFixedRect b = edit->GetTextBBox(character, character + 1);
        double dx = 0, dy = 0;
        // The box is in 16.16 fixed point, so dividing by 65536.0 gives points. On a page 792 high
        // the sum of two edges stays near 104 million at most, well inside 32 bits.
        PageToDevice((b.left + b.right) / 2 / 65536.0, (b.top + b.bottom) / 2 / 65536.0, &dx, &dy);
        State().mouseX = static_cast<ASInt32>(std::lround(dx));
        State().mouseY = static_cast<ASInt32>(std::lround(dy));
        return ObjectToolClick(tool, FakeView(), State().mouseX, State().mouseY, 0, count);
    };
    ASSERT_EQ(ClickOn(kOnLine, 0, 2), 1);
    ASSERT_NE(GetTextSelection(State().activeDoc), nullptr);
    // Character 8 is the "g" of "big", 1 the "e" of "Hello" and 13 the "l" of "world". Character 5
    // is the space, which a double click takes by itself, without either neighbour.
    struct Case {
        const char* name;
        ASInt32 character;
        ASInt16 count;
        const char* range;
    } const cases[] = {
        {"a word", 8, 2, "6-9"},
        {"the first word", 1, 2, "0-5"},
        {"the space between", 5, 2, "5-6"},
        {"the last word", 13, 2, "10-15"},
        {"a triple click takes the line", 8, 3, "0-15"},
    };
    // All cases run in the same edit, so each also shows that a new double or triple click
    // replaces the range left by the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(clickAt(c.character, c.count), 1);
        CVqTextSelection* edit = GetTextSelection(State().activeDoc);
        ASSERT_NE(edit, nullptr);
        ASInt32 s = 0, e = 0;
        edit->GetRange(&s, &e);
        EXPECT_EQ(std::to_string(s) + "-" + std::to_string(e), c.range);
    }
}

TEST_F(ObjectToolRouting, DeleteRemovesTheSelectedObjectsAndAStillClickRecordsNothing)
{
    ObjectToolDoc doc(ToolPage());
    // Taken before the click, so that the comparison below would notice new page content written
    // by a click that moved nothing.
    const CosObj contents = doc.PageKey("Contents");
    // A press and release where it was: selected, nothing moved.
    ASSERT_EQ(ClickOn(kOnImage), 1);
    EXPECT_EQ(SelectionShown(), "objects image");
    // Three signs must agree that a still click changes nothing: no undo group, the same Contents
    // object and an unchanged document flag.
    EXPECT_TRUE(State().undoGroups.empty());
    EXPECT_TRUE(VqCosObjEqual(doc.PageKey("Contents"), contents));
    EXPECT_EQ(VqPDDocGetFlags(doc.pd) & 1, 0);
    // Delete as a key of the tool.
    EXPECT_EQ(ObjectToolKey(ObjectSelectionTool(), kAVKeyDelete, 0), 1);
    // The whole deletion is a single undo group, so one undo brings the objects back.
    ASSERT_EQ(State().undoGroups.size(), 1u);
    EXPECT_EQ(State().undoGroups[0].title, "Delete Objects");
    // The list is built again from the page, so the checks below look at the content after the
    // deletion and not at entries made before it.
    ASSERT_TRUE(doc.Build());
    EXPECT_EQ(doc.First(kImageObject), nullptr);
    EXPECT_NE(doc.First(kPathObject), nullptr);
}

// The right click is made at the same point (5, 6) in every case, so the different menus can come
// only from the selection, not from what lies under the pointer.
TEST_F(ObjectToolRouting, ARightClickShowsTheMenuOfWhatIsSelected)
{
    struct Case {
        const char* name;
        std::vector<std::pair<ToolTarget, ASInt16>> clicks;  // with the click count
        const char* menu;
    };
    // With nothing selected the element menu appears, as for a single image or path; a line,
    // handles and an edit have menus of their own.
    const Case cases[] = {
        {"nothing", {}, "AVToolElementMenu"},
        {"one line", {{kOnLine, 1}}, "AVToolTextMenu"},
        {"one image", {{kOnImage, 1}}, "AVToolElementMenu"},
        {"one path", {{kOnPath, 1}}, "AVToolElementMenu"},
        {"an image's handles", {{kOnImage, 2}}, "AVToolImageMenu"},
        {"a path's handles", {{kOnPath, 2}}, "AVToolImageMenu"},
        {"an edited line", {{kOnLine, 2}}, "AVToolTextEditMenu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(ToolPage());
        for (const auto& [target, count] : c.clicks)
            ClickOn(target, 0, count);
        // The left clicks may write to the log as well, so it is emptied to leave the popup as the
        // only entry compared.
        State().log.clear();
        EXPECT_EQ(ObjectToolRightClick(ObjectSelectionTool(), FakeView(), 5, 6, 0, 1), 1);
        EXPECT_EQ(State().log, (std::vector<std::string>{std::string("popup ") + c.menu + " at 5 6"}));
        VqAVDocClearSelection(State().activeDoc, 0);
    }
    ObjectToolDoc doc(ToolPage());
    ClickOn(kOnImage);
    // Two objects bring the object menu, even though either of them alone would bring the element
    // menu.
    ClickOn(kOnPath, kShift);
    State().log.clear();
    ObjectToolRightClick(ObjectSelectionTool(), FakeView(), 5, 6, 0, 1);
    EXPECT_EQ(State().log, (std::vector<std::string>{"popup AVToolObjectMenu at 5 6"}));
    // An empty object selection shows none.
    ClickOn(kOnImage);
    // Image and path are still selected from above, so this click and the one before it keep both.
    // The two Control clicks then take out the image and the path in turn, leaving an object
    // selection with no entries.
    ClickOn(kOnPath, kShift);
    ClickOn(kOnImage, kControl);
    ClickOn(kOnPath, kControl);
    State().log.clear();
    ObjectToolRightClick(ObjectSelectionTool(), FakeView(), 5, 6, 0, 1);
    // An emptied object selection is not the same as no selection, which shows AVToolElementMenu
    // in the table above.
    EXPECT_TRUE(State().log.empty());
}

TEST_F(ObjectToolRouting, TheMenusHoldTheHostsItemsAndTheirOwnInOrder)
{
    // MenuShows writes each item as its title followed by its name in brackets, so a separator
    // reads "- []". Comparing whole lists fixes the order as well as the items.
    EXPECT_EQ(MenuShows("AVToolTextMenu"),
              (std::vector<std::string>{"Selection:Cut [Selection:Cut]", "Copy [Copy]",
                                        "Selection:Paste [Selection:Paste]", "Selection:Delete [Selection:Delete]",
                                        "- []", "Edit Text [EditText]", "- []", "Send To Back [SendToBack]",
                                        "Bring To Front [BringToFront]", "- []",
                                        "Edit Properties [EditProperties]"}));
    EXPECT_EQ(MenuShows("AVToolObjectMenu"),
              (std::vector<std::string>{"Hand [Hand]", "- []", "ZoomIn [ZoomIn]", "ZoomOut [ZoomOut]", "- []",
                                        "Selection:Cut [Selection:Cut]", "Selection:Copy [Selection:Copy]",
                                        "Selection:Paste [Selection:Paste]", "Selection:Delete [Selection:Delete]",
                                        "- []", "Selection:SelectAll [Selection:SelectAll]",
                                        "Selection:DeselectAll [Selection:DeselectAll]", "- []",
                                        "Send To Back [SendToBack]", "Bring To Front [BringToFront]"}));
    // For these two menus only the number of items is checked, separators included as in the lists
    // above, so a renamed or moved item would not show here.
    EXPECT_EQ(MenuShows("AVToolImageMenu").size(), 9u);
    EXPECT_EQ(MenuShows("AVToolElementMenu").size(), 12u);
    EXPECT_EQ(MenuShows("AVToolTextEditMenu"),
              (std::vector<std::string>{"Cut [CutSelectedText]", "Copy [CopySelectedText]", "Paste [PasteText]",
                                        "Delete [DeleteSelection]", "- []", "Select All [SelectAll]", "- []",
                                        "Add Bookmark [AddBookmark]", "Create Link [CreateLink]", "- []",
                                        "Edit Text... [ChangeTextProp]"}));
}

TEST_F(ObjectToolRouting, EditTextTurnsOnlyOneSelectedLineIntoAnEdit)
{
    ObjectToolDoc doc(ToolPage());
    // The choice stays set for the rest of the test; a popup acts on it when it opens, which first
    // happens at the right click further down.
    State().popupChoice = "Edit Text";
    // Two objects: the text menu is not even offered; run its item anyway.
    ClickOn(kOnLine);
    ClickOn(kOnImage, kShift);
    EXPECT_FALSE(EditSelectedLine(State().activeDoc));
    // A refused request must leave the selection as it was, in the same order.
    EXPECT_EQ(SelectionShown(), "objects line image");
    // A plain click on a selected object keeps the whole selection, so without this click on
    // nothing the next one would leave line and image both selected.
    ClickOn(kOnNothing);
    ClickOn(kOnImage);
    EXPECT_FALSE(EditSelectedLine(State().activeDoc));
    EXPECT_EQ(SelectionShown(), "objects image");

    ClickOn(kOnLine);
    // The menu's item runs inside this call, so the edit already exists when it returns.
    ObjectToolRightClick(ObjectSelectionTool(), FakeView(), 5, 6, 0, 1);
    CVqTextSelection* edit = GetTextSelection(State().activeDoc);
    ASSERT_NE(edit, nullptr);
    ASInt32 start = -1, end = -1;
    edit->GetRange(&start, &end);
    // Starting from the menu selects the whole line, 0 to 5, while a double click would have put a
    // caret at the clicked character.
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 5);
}

TEST_F(ObjectToolRouting, AddBookmarkAndCreateLinkGoThroughTheirPlugInsTablesOnlyWhenThereAreAny)
{
    ObjectToolDoc doc(ToolPage());
    ASSERT_EQ(ClickOn(kOnLine, 0, 2), 1);
    ASSERT_EQ(ClickOn(kOnLine, 0, 2), 1);  // all of "Hello"
    // These globals outlive a test, so they are reset here before anything is expected of them.
    gBookmarkTitle.clear();
    gLinks = 0;

    // Neither plug-in loaded: both disabled, and choosing them does nothing.
    EXPECT_FALSE(MenuItemEnabled("AddBookmark"));
    EXPECT_FALSE(MenuItemEnabled("CreateLink"));
    EXPECT_TRUE(MenuItemEnabled("CopySelectedText"));
    State().popupChoice = "Add Bookmark";
    ObjectToolRightClick(ObjectSelectionTool(), FakeView(), 5, 6, 0, 1);
    // The item was chosen by force, though disabled, and still must not reach a bookmark function.
    EXPECT_TRUE(gBookmarkTitle.empty());

    HFT* base = RecordingHost::Get().Base();
    // The tables are put in place while the plug-in is running. The items must become enabled
    // without a new start, so the tool has to look the entries up at the time of use.
    base[kBookmarkServicesEntry] = gBookmarkSlots;
    base[kLinksServicesEntry] = gLinkSlots;
    EXPECT_TRUE(MenuItemEnabled("AddBookmark"));
    EXPECT_TRUE(MenuItemEnabled("CreateLink"));
    // The choice is still "Add Bookmark" from the first attempt; only the table has changed since.
    ObjectToolRightClick(ObjectSelectionTool(), FakeView(), 5, 6, 0, 1);
    EXPECT_EQ(gBookmarkTitle, "Hello");
    // The bookmark must carry a GoTo action whose destination array reads page, XYZ, left, top,
    // zoom. Index 1 is therefore the kind of destination and index 3 its top edge.
    const CosObj action = VqCosDictGet(gBookmark, Atom("A"));
    ASSERT_EQ(VqCosObjGetType(action), CosDict);
    EXPECT_EQ(std::string(VqASAtomGetString(VqCosNameValue(VqCosDictGet(action, Atom("S"))))), "GoTo");
    const CosObj dest = VqCosDictGet(action, Atom("D"));
    ASSERT_EQ(VqCosObjGetType(dest), CosArray);
    EXPECT_EQ(std::string(VqASAtomGetString(VqCosNameValue(VqCosArrayGet(dest, 1)))), "XYZ");
    // The top is 792, the upper edge of the page, not the height of the line at 700.
    EXPECT_EQ(VqCosIntegerValue(VqCosArrayGet(dest, 3)), 792);

    // The link's rectangle is the characters' box on the view; the edit ends.
    CVqTextSelection* edit = GetTextSelection(State().activeDoc);
    ASSERT_NE(edit, nullptr);
    // Measured before the command runs, because creating the link ends the edit and the pointer
    // must not be used after that.
    const ASFixedRect box = edit->GetTextBBox(0, 5);
    double left = 0, top = 0;
    PageToDevice(box.left / 65536.0, box.top / 65536.0, &left, &top);
    State().popupChoice = "Create Link";
    ObjectToolRightClick(ObjectSelectionTool(), FakeView(), 5, 6, 0, 1);
    EXPECT_EQ(gLinks, 1);
    // One pixel of tolerance allows for rounding to whole device coordinates.
    EXPECT_NEAR(gLinkRect.left, left, 1);
    EXPECT_NEAR(gLinkRect.top, top, 1);
    // "Hello" in Helvetica at 24 points is about 55 points wide, so a width above 40 shows that
    // the box spans the word and not just a character or two.
    EXPECT_GT(gLinkRect.right, gLinkRect.left + 40);
    EXPECT_EQ(SelectionShown(), "none");
    // The base table belongs to the shared recording host, so the test's entries are taken out
    // again.
    base[kBookmarkServicesEntry] = nullptr;
    base[kLinksServicesEntry] = nullptr;
}

TEST_F(ObjectToolRouting, PasteInsertsTheClipboardsTextInFrontOfTheRange)
{
    ObjectToolDoc doc(ObjectPagePdf(kHelloLine));
    // The test supplies the clipboard's text itself, so the result does not depend on the
    // machine's real clipboard.
    SetToolClipboardReader([](std::string& text) {
        text = "A\xC3\xA9\n\xE2\x82\xAC";  // "Aé", a line break, "€"
        return true;
    });
    ASSERT_EQ(ClickOn(kOnLine, 0, 2), 1);
    CVqTextSelection* edit = GetTextSelection(State().activeDoc);
    ASSERT_NE(edit, nullptr);
    // Selects "el", positions 1 to 3. Pasting must go in at 1 and leave these two characters in
    // the line, unlike typing, which replaces the range.
    edit->SetSelection(1, 3, -1, false);
    State().popupChoice = "Paste";
    ObjectToolRightClick(ObjectSelectionTool(), FakeView(), 5, 6, 0, 1);
    // The selected "el" stays; the break is left out and the euro sign is
    // written with Helvetica's code for it.
    EXPECT_EQ(edit->GetSelectedText(0, edit->NumBytes()), "HA\xE9\x80" "ello");
    // The literals are split before "ello" because a hex escape takes in every hex digit that
    // follows, and "e" is one. The byte string holds one code per character (0xE9, 0x80), the
    // UTF-8 text two and three bytes for the same two.
    EXPECT_EQ(edit->GetSelectedUtf8(0, edit->NumBytes()), "HA\xC3\xA9\xE2\x82\xAC" "ello");
    SetToolClipboardReader(nullptr);
}

// A page of one line in one font (F1, a Type 1 font not embedded, named
// font), with its own resources or inheriting them from its Pages node.
std::string OneFontPage(const std::string& font, bool inherited, const std::string& content)
{
    // Resources is an inheritable page attribute, so the same string can stand on the page or on
    // its Pages parent. It goes into exactly one of them, which makes the lookup path the only
    // difference.
    const std::string resources = "/Resources << /Font << /F1 5 0 R >> >>";
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + (inherited ? resources : "") + " >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R " +
                    (inherited ? "" : resources) + " >>");
    b.Stream(4, "", content);
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /" + font + " /Encoding /WinAnsiEncoding >>");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// What an edit shows of its text and takes from the user: Control+V and the
// host's Paste insert the clipboard's text, a double click takes a word set
// apart by a gap rather than a space, the font box names a subset by the
// family, and a line in a font the page inherits shows that font.
TEST_F(ObjectToolRouting, TheEditShowsItsFontsAndWordsAndTakesPastedText)
{
    SetToolClipboardReader([](std::string& text) {
        text = "XY";
        return true;
    });
    // Without an edit this gives "-1--1", and lineText gives "(no edit)", so a lost edit shows up
    // as a readable mismatch and not as a null pointer used.
    auto range = [] {
        ASInt32 s = -1, e = -1;
        if (CVqTextSelection* edit = GetTextSelection(State().activeDoc))
            edit->GetRange(&s, &e);
        return std::to_string(s) + "-" + std::to_string(e);
    };
    auto lineText = [] {
        CVqTextSelection* edit = GetTextSelection(State().activeDoc);
        return edit ? edit->GetSelectedUtf8(0, edit->NumBytes()) : std::string("(no edit)");
    };
    // True only when the tool took the double click and an edit really exists; the cases assert it
    // before using the selection's pointer.
    auto editLine = [] { return ClickOn(kOnLine, 0, 2) == 1 && GetTextSelection(State().activeDoc); };
    // Each check is a function of its own, so a failed ASSERT inside it returns from that function
    // alone and the loop below still clears the selection and goes on to the next case.
    struct Case {
        const char* name;
        std::string pdf;
        std::function<void()> check;
    } const cases[] = {
        {"Control+V pastes at the caret", ObjectPagePdf(kHelloLine),
         [&] {
             ASSERT_TRUE(editLine());
             // The double click left the caret after the first character, so it is moved to the
             // end; the two pasted characters then take it from 5 to 7.
             GetTextSelection(State().activeDoc)->SetSelection(5, 5);
             // 0x16 is the control character that Control+V produces, which is why the key is not
             // passed as the letter.
             ObjectToolKey(ObjectSelectionTool(), 0x16, kControl);
             EXPECT_EQ(lineText(), "HelloXY");
             EXPECT_EQ(range(), "7-7");
         }},
        {"the host's Paste pastes at the caret", ObjectPagePdf(kHelloLine),
         [&] {
             ASSERT_TRUE(editLine());
             GetTextSelection(State().activeDoc)->SetSelection(0, 0);
             // Finds the registered selection server for text by its type. Its callbacks are the
             // way the host's own Paste command reaches the edit, without passing through the
             // tool's key handler.
             AVSelectionServer server = nullptr;
             for (AVSelectionServer s : State().servers)
                 if (s->GetType() == VqASAtomFromString(kTextSelectionType))
                     server = s;
             ASSERT_TRUE(server && server->CanPaste && server->Paste);
             // Asked first, as a host would before offering the command; the caret alone, with no
             // characters selected, must be enough to paste.
             ASSERT_EQ(server->CanPaste(State().activeDoc), 1);
             server->Paste(State().activeDoc);
             EXPECT_EQ(lineText(), "XYHello");
         }},
        {"a double click takes a word a gap sets apart",
         ObjectPagePdf("BT /F1 24 Tf 72 700 Td [(Intel) -333 (Corporation) -333 (makes)] TJ ET\n"),
         [&] {
             ASSERT_TRUE(editLine());
             CVqTextSelection* edit = GetTextSelection(State().activeDoc);
             // The string holds no space characters. Each -333 in the TJ array moves the next word
             // 333 / 1000 × 24, about 8 points, to the right, and the word breaks have to come
             // from that gap.
             ASSERT_EQ(lineText(), "IntelCorporationmakes");
             // The words are 5, 11 and 5 characters long, so they cover 0 to 5, 5 to 16 and 16 to
             // 21; the positions 2, 9 and 20 lie inside one word each.
             edit->SelectWordAt(2);
             EXPECT_EQ(range(), "0-5");
             edit->SelectWordAt(9);
             EXPECT_EQ(range(), "5-16");
             edit->SelectWordAt(20);
             EXPECT_EQ(range(), "16-21");
         }},
        {"the font box names a subset by its family",
         OneFontPage("ABCDEF+Helvetica", false, "BT /F1 24 Tf 72 700 Td (Hello) Tj ET\n"),
         [&] {
             ASSERT_TRUE(editLine());
             FakeRibbonElement* fonts = RibbonElement("AVRibbon:Insert:Text:GroupFont:Name");
             ASSERT_TRUE(fonts && fonts->enabled);
             // Called for its effect as well as its answer: being asked whether it is enabled
             // makes the box take on the font at the caret, so curItem is read only afterwards.
             ASSERT_TRUE(fonts->enabled(fonts->data));
             ASSERT_GE(fonts->curItem, 0);
             EXPECT_EQ(fonts->items[static_cast<std::size_t>(fonts->curItem)], "Helvetica");
             // The prefix before the plus sign marks a subset and must not show in any entry, not
             // just the current one.
             for (const std::string& item : fonts->items)
                 EXPECT_EQ(item.find('+'), std::string::npos) << item;
         }},
        {"Text Properties shows a font the page inherits",
         OneFontPage("Times-Roman", true, "BT /F1 24 Tf 72 700 Td (Hello) Tj ET\n"),
         [&] {
             ASSERT_TRUE(editLine());
             CVqTextSelection* edit = GetTextSelection(State().activeDoc);
             // With the whole line selected, the attributes describe its characters rather than an
             // insertion point.
             edit->SelectAll();
             ASSERT_TRUE(edit->Attributes().font);
             EXPECT_EQ(edit->Attributes().font->name, "Times-Roman");
             // The name alone could also come from a font of the system; the kind shows that the
             // page's inherited font was found.
             EXPECT_NE(edit->Attributes().font->kind, kSystemFont);
             // The dialog's model is filled from the same attributes, so the dialog and the font
             // box are held to the same name.
             TextPropertiesModel model(edit->Attributes(), FontList());
             model.FillControls();
             EXPECT_EQ(model.fontText, "Times-Roman");
             FakeRibbonElement* fonts = RibbonElement("AVRibbon:Insert:Text:GroupFont:Name");
             ASSERT_TRUE(fonts && fonts->enabled(fonts->data));
             ASSERT_GE(fonts->curItem, 0);
             EXPECT_EQ(fonts->items[static_cast<std::size_t>(fonts->curItem)], "Times-Roman");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(c.pdf);
        c.check();
        // Runs after failed checks too, so one case's edit cannot reach into the next document.
        VqAVDocClearSelection(State().activeDoc, 1);
    }
    SetToolClipboardReader(nullptr);
}

TEST_F(ObjectToolRouting, NotificationsStayWithTheDocumentTheToolWasActivatedOn)
{
    ObjectToolDoc doc(ToolPage());
    // Kept because the active document is exchanged later on, while the registrations must stay
    // tied to this one.
    const AVDoc a = State().activeDoc;
    ObjectToolActivate(ObjectSelectionTool(), 1);
    EXPECT_EQ(State().layoutMode, 1);
    // The tool registers with the document as its client data, so filtering on it tells which
    // document a notification belongs to. The types come back in the order of registration, and
    // the comparison depends on that order.
    auto registeredWith = [](AVDoc d) {
        std::vector<ASInt32> types;
        for (const auto& r : State().live)
            if (r.data == d)
                types.push_back(r.type);
        return types;
    };
    EXPECT_EQ(registeredWith(a), (std::vector<ASInt32>{1015, 1007, 18, 20}));

    // The view moving to another page lets the list go; it is built again
    // at the next click.
    ASSERT_EQ(ClickOn(kOnImage), 1);
    // Walks over a copy of the registrations, because the called procedure may register or
    // unregister and so change the live list during the loop.
    for (const auto& r : std::vector<HostState::Registration>(State().live))
        if (r.type == 1015 && r.data == a)
            reinterpret_cast<void (*)(AVPageView, ASUns32, void*)>(r.proc)(FakeView(), 2, r.data);
    // Both must go together: a selection left behind would name objects of a list that has been
    // let go.
    EXPECT_FALSE(PageObjects().Built());
    EXPECT_EQ(SelectionShown(), "none");
    ASSERT_EQ(ClickOn(kOnImage), 1);
    EXPECT_EQ(SelectionShown(), "objects image");

    // Another document comes forward before the tool is put down.
    State().activeDoc = SecondDoc();
    // The tool has to unregister from the document it remembered, not from the one that is active
    // now; using the active one would leave the first document's registrations behind.
    ObjectToolDeactivate(ObjectSelectionTool());
    EXPECT_TRUE(registeredWith(a).empty());
    // Nothing may have been registered for the second document in the meantime either.
    EXPECT_TRUE(State().live.empty());
    EXPECT_EQ(ObjectToolDocument(), nullptr);
    // Saving the first document raises its will-save notice to nobody.
    State().activeDoc = a;
    State().log.clear();
    // With nothing registered any more, a full save must pass without a single log entry.
    doc.Save("after.pdf");
    EXPECT_TRUE(State().log.empty());
}

TEST_F(ObjectToolRouting, TheInsertButtonArmsTheToolForOneNewLine)
{
    ObjectToolDoc doc(ToolPage());
    const FakeRibbonElement* insert = RibbonElement("AVRibbon:Insert:Text:Insert");
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(insert->caption, "Insert");
    EXPECT_EQ(insert->tooltip, "Insert Text");
    EXPECT_EQ(insert->largeImage, 0);
    // The callbacks are checked for being set before they are called below.
    ASSERT_TRUE(insert->execute && insert->enabled && insert->marked);
    EXPECT_TRUE(insert->enabled(nullptr));
    EXPECT_FALSE(insert->marked(nullptr));

    // One press both makes the object tool the active tool and arms it; the button's mark shows
    // the armed state.
    insert->execute(nullptr);
    EXPECT_EQ(State().activeTool, ObjectSelectionTool());
    EXPECT_TRUE(insert->marked(nullptr));
    ASInt32 x = 0, y = 0;
    // A spot with no object, so the click can only mean a new line and not a selection.
    DevicePoint(kOnNothing, &x, &y);
    EXPECT_EQ(InsertTextIsMarked(nullptr), 1);
    // While armed, the tool takes charge of the cursor even over an empty part of the page.
    EXPECT_EQ(ObjectToolAdjustCursor(ObjectSelectionTool(), FakeView(), x, y), 1);
    ObjectToolClick(ObjectSelectionTool(), FakeView(), x, y, 0, 1);
    // The click used the arming whatever came of the new line.
    EXPECT_FALSE(insert->marked(nullptr));
    // The button's mark and the tool's own flag must agree after the click, so a second click
    // selects again and does not insert another line.
    EXPECT_FALSE(InsertTextArmed());
}

TEST_F(ObjectToolRouting, TheTextPanelsControlsFollowTheSelection)
{
    ObjectToolDoc doc(ToolPage());
    // These four need an open edit. The Properties button, looked at separately below, also works
    // on a single selected line.
    const char* const editing[] = {"AVRibbon:Insert:Text:GroupFont:Name", "AVRibbon:Insert:Text:GroupCase:Case",
                                   "AVRibbon:Insert:Text:GroupColor:Color", "AVRibbon:Insert:Text:GroupFont:Size"};
    for (const char* name : editing) {
        SCOPED_TRACE(name);
        const FakeRibbonElement* e = RibbonElement(name);
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(e->enabled);
        EXPECT_FALSE(e->enabled(e->data));
    }
    EXPECT_EQ(RibbonElement("AVRibbon:Insert:Text:GroupCase:Case")->menu, "AVRibbon:Insert:Text:GroupCase:Case");
    // Only the two items that change the case carry data; "Leave As Is" has none.
    EXPECT_EQ(MenuShows("AVRibbon:Insert:Text:GroupCase:Case"),
              (std::vector<std::string>{"Leave As Is [AVRibbon:Insert:Text:GroupCase:Case:None]",
                                        "Lowercase [AVRibbon:Insert:Text:GroupCase:Case:Lower] with data",
                                        "UPPERCASE [AVRibbon:Insert:Text:GroupCase:Case:Upper] with data"}));
    const FakeRibbonElement* properties = RibbonElement("AVRibbon:Insert:Text:GroupProperties:Properties");
    ASSERT_TRUE(properties && properties->enabled);
    // The groups' buttons show their pictures (a host takes an image only
    // for a placed element).
    const std::pair<const char*, const char*> pictures[] = {{"AVRibbon:Insert:Text:GroupCase:Case", "review 0"},
                                                            {"AVRibbon:Insert:Text:GroupColor:Color", "review 2"},
                                                            {"AVRibbon:Insert:Text:GroupProperties:Properties", "review 1"}};
    for (const auto& [name, picture] : pictures) {
        const FakeRibbonElement* e = RibbonElement(name);
        // The index is checked for being at least 0 before the cast below, which would turn -1
        // into a huge position.
        ASSERT_TRUE(e && e->smallImage >= 0) << name;
        EXPECT_EQ(State().smallImages[static_cast<std::size_t>(e->smallImage)], picture) << name;
    }

    // Properties goes through four states: off with nothing selected, on for one line, off again
    // when an image joins it, and on while the line is edited.
    EXPECT_FALSE(properties->enabled(nullptr));
    ClickOn(kOnLine);
    EXPECT_TRUE(properties->enabled(nullptr));
    ClickOn(kOnImage, kShift);
    EXPECT_FALSE(properties->enabled(nullptr));
    ClickOn(kOnLine, 0, 2);
    EXPECT_TRUE(properties->enabled(nullptr));
    // The same four controls that were off at the start are all on now that an edit is open.
    for (const char* name : editing) {
        SCOPED_TRACE(name);
        const FakeRibbonElement* e = RibbonElement(name);
        EXPECT_TRUE(e->enabled(e->data));
    }
}

TEST_F(ObjectToolRouting, AnExistingTextPanelIsKeptAndAMissingInsertTabStopsTheStart)
{
    // The log still holds what the fixture's own Init wrote. Searching backwards from position 0
    // is a test for a prefix, so only lines that begin with this text are counted.
    const auto inserted = std::count_if(State().log.begin(), State().log.end(), [](const std::string& line) {
        return line.rfind("insert panel AVRibbon:Insert:Text", 0) == 0;
    });
    EXPECT_EQ(inserted, 1);
    // A second start (another plug-in made the panel first) adds no panel.
    v5objtool::ResetPlugIn();
    // A reset plug-in has to be set up again before Init, while the host keeps its panels; that is
    // how the second start meets a panel that is already there.
    ASSERT_TRUE(v5objtool::SetupSDK(kVqPISDKVersion, &handshake));
    // Drops the first start's entries, which would otherwise break the check that no panel is
    // inserted.
    State().log.clear();
    EXPECT_EQ(v5objtool::Init(), 1);
    for (const std::string& line : State().log)
        EXPECT_NE(line.rfind("insert panel", 0), 0u) << line;

    v5objtool::ResetPlugIn();
    ASSERT_TRUE(v5objtool::SetupSDK(kVqPISDKVersion, &handshake));
    State().missingCategories.insert("AVRibbon:Categories:Insert");
    // Emptied so that the tool counted at the end can only have been registered by this failing
    // start.
    State().tools.clear();
    // Without the Insert tab Init answers 0, yet the tool's registration must already be in place.
    EXPECT_EQ(v5objtool::Init(), 0);
    // The tool is there all the same.
    EXPECT_EQ(State().tools.count(ObjectToolType()), 1u);
}

namespace {

// A stand-in for the text formatting code: its font list, the caret it
// reads back and what it was asked to apply.
int gDocFont, gSansFont, gSymbolFont;
// Holds the applied changes in order, so one comparison covers both what was applied and in which
// sequence.
std::vector<std::string> gFormatted;
// Set by the test to whatever the caret should report the next time the controls ask.
CaretAttributes gCaret;

std::vector<FontBoxItem> FakeFontList(AVDoc)
{
    // The addresses of the global integers serve as font entries. Only their identity matters:
    // FakeApplyFont compares the pointer it gets back with them.
    return {{"Helvetica", 2, false, &gDocFont, {}},
            {"DejaVu Sans", 1, false, &gSansFont, "DejaVu Sans:bold"},
            {"Symbol", 1, true, &gSymbolFont, {}}};
}
bool FakeReadCaret(CVqTextSelection*, CaretAttributes* out)
{
    *out = gCaret;
    return true;
}
bool FakeApplyFont(CVqTextSelection*, void* entry)
{
    gFormatted.push_back(entry == &gSansFont ? "font sans" : entry == &gDocFont ? "font doc" : "font ?");
    return true;
}
bool FakeApplySize(CVqTextSelection*, double size)
{
    // Whole sizes are enough for the list's entries, so the fraction is dropped and 12.0 is
    // recorded as "size 12".
    gFormatted.push_back("size " + std::to_string(static_cast<int>(size)));
    return true;
}
bool FakeApplyColor(CVqTextSelection*, ASUns32 color)
{
    gFormatted.push_back("colour " + std::to_string(color));
    return true;
}
bool FakeApplyCase(CVqTextSelection*, ASInt32 mode)
{
    gFormatted.push_back("case " + std::to_string(mode));
    return true;
}

}  // namespace

TEST_F(ObjectToolRouting, TheFontBoxListsFacesAndTheControlsFollowAndFormatTheCaret)
{
    TextFormat() = TextFormatLink{};
    TextFormat().fontList = &FakeFontList;
    TextFormat().readCaret = &FakeReadCaret;
    TextFormat().applyFont = &FakeApplyFont;
    TextFormat().applySize = &FakeApplySize;
    TextFormat().applyColor = &FakeApplyColor;
    TextFormat().applyCase = &FakeApplyCase;
    gFormatted.clear();
    gCaret = CaretAttributes{"DejaVu Sans", 24, 0x0000FF, 0};

    // The fixture has already made the panel, so the elements exist before any document is opened;
    // their pointers are kept and used throughout the test.
    FakeRibbonElement* fonts = RibbonElement("AVRibbon:Insert:Text:GroupFont:Name");
    FakeRibbonElement* sizes = RibbonElement("AVRibbon:Insert:Text:GroupFont:Size");
    FakeRibbonElement* colour = RibbonElement("AVRibbon:Insert:Text:GroupColor:Color");
    ASSERT_TRUE(fonts && sizes && colour);
    EXPECT_TRUE(fonts->items.empty()) << "filled when an edit begins";
    EXPECT_EQ(sizes->items, (std::vector<std::string>{"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24",
                                                      "26", "28", "36", "48", "72"}));
    // Counting from 0, entry 3 is "11", the size shown before any edit.
    EXPECT_EQ(sizes->curItem, 3);
    EXPECT_EQ(colour->color, 0x0057FFFFu);
    EXPECT_EQ(colour->otherColor, "Other...");

    ObjectToolDoc doc(ToolPage());
    // Starting the edit is what fills the font box, here from FakeFontList.
    ASSERT_EQ(ClickOn(kOnLine, 0, 2), 1);
    // Document fonts first, then the system's; system faces drawn in
    // themselves, a symbol font not.
    EXPECT_EQ(fonts->items, (std::vector<std::string>{"Helvetica", "DejaVu Sans", "Symbol"}));
    EXPECT_EQ(fonts->faces, (std::vector<std::string>{"", "DejaVu Sans:bold", ""}));

    // The controls show the caret when the ribbon asks whether they are on.
    ASSERT_TRUE(fonts->enabled(fonts->data));
    // The caret's "DejaVu Sans" is entry 1 of the font list, and 24 is entry 10 of the sizes.
    EXPECT_EQ(fonts->curItem, 1);
    EXPECT_EQ(sizes->curItem, 10);
    EXPECT_EQ(colour->color, 0x0000FFu);
    // 13 lies between the entries 12 and 14, so no size entry may be marked and the number has to
    // appear as text.
    gCaret = CaretAttributes{"Helvetica", 13, 0x00FF00, 0};
    // Asking the font box alone refreshes the size and colour controls as well, as the checks
    // after it show.
    fonts->enabled(fonts->data);
    EXPECT_EQ(fonts->curItem, 0);
    EXPECT_EQ(sizes->curItem, -1) << "a size not in the list";
    EXPECT_EQ(sizes->text, "13") << "shows as it is";
    EXPECT_EQ(colour->color, 0x00FF00u);

    // What the person picks is applied.
    fonts->curItem = 1;
    // Execute reads what the control holds at that moment: font entry 1 leads to gSansFont, and
    // size entry 4 is "12".
    fonts->execute(fonts->data);
    sizes->curItem = 4;
    sizes->execute(sizes->data);
    colour->color = 0xFF;
    colour->execute(colour->data);
    // Pressing the case button itself applies mode 0; choosing "UPPERCASE" from its menu then
    // applies mode 2.
    RibbonElement("AVRibbon:Insert:Text:GroupCase:Case")->execute(nullptr);
    State().popupChoice.clear();
    EXPECT_TRUE(RunMenuItem("UPPERCASE"));
    EXPECT_EQ(gFormatted, (std::vector<std::string>{"font sans", "size 12", "colour 255", "case 0", "case 2"}));

    // The list is made once per document.
    VqAVDocClearSelection(State().activeDoc, 0);
    // A marker entry: if the next edit filled the box afresh it would be lost, so 3 + 1 = 4 items
    // prove that the list was kept.
    fonts->items.push_back("kept");
    ASSERT_EQ(ClickOn(kOnLine, 0, 2), 1);
    EXPECT_EQ(fonts->items.size(), 4u);
    // Until the document loses activation: then the box is emptied and
    // the next edit lists the fonts again.
    ObjectToolActivate(ObjectSelectionTool(), 1);
    // Delivers the document's loss of activation by calling the registered procedures, over a copy
    // since they may change the live list.
    for (const auto& r : std::vector<HostState::Registration>(State().live))
        if (r.type == 1007)
            reinterpret_cast<void (*)(AVDoc, void*)>(r.proc)(State().activeDoc, r.data);
    EXPECT_TRUE(fonts->items.empty());
    // Ends the open edit first; otherwise the double click would select a word in it and no new
    // edit would begin to fill the box.
    VqAVDocClearSelection(State().activeDoc, 0);
    ASSERT_EQ(ClickOn(kOnLine, 0, 2), 1);
    EXPECT_EQ(fonts->items, (std::vector<std::string>{"Helvetica", "DejaVu Sans", "Symbol"}));
    ObjectToolDeactivate(ObjectSelectionTool());
    TextFormat() = TextFormatLink{};
}

}  // namespace objtooltest
