// The comment tools against a recording host over the real core: their
// registration and sub-section defaults, the entries of every new comment,
// the rectangle, oval, line and arrow clicks (the line's drag played by a
// tracker of the test's own) and the Delete key.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotCommon.h"
#include "plugins/V5Annots/AnnotHandlers.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/AnnotsPreferences.h"
#include "plugins/V5Annots/CommentTools.h"
#include "plugins/V5Annots/MarkupTools.h"
#include "plugins/V5Annots/ShapeTools.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/plugins/StartedPlugIn.h"

using namespace plugintest;
using namespace v5annots;
using namespace vq::hft;

namespace {

// What the test's tracker answers the line tool.
LineDrag gPlayedLineDrag;
// Ignores the view and the start point and returns whatever the test stored, so a line click
// finishes at once without a mouse loop.
LineDrag PlayLineDrag(AVPageView, ASInt32, ASInt32) { return gPlayedLineDrag; }

// Adds a played line drag to the started plug-in. Tests that run a table of cases call TearDown
// and SetUp themselves for each row, so both must work repeatedly within one test.
class CommentTools : public plugintest::StartedPlugInTest {
protected:
    void SetUp() override
    {
        StartedPlugInTest::SetUp();
        SetLineEndTracker(&PlayLineDrag);
    }
    void TearDown() override
    {
        // Null gives the line tool its own drag again, so the played one does not carry over into
        // other tests.
        SetLineEndTracker(nullptr);
        StartedPlugInTest::TearDown();
    }
    // Handlers (which default the shape sections) and tools registered, the
    // document active, the tool active.
    void Start(AnnotDoc& doc, const char* tool = nullptr)
    {
        RegisterAnnotHandlers();
        RegisterCommentTools();
        State().activePDDoc = doc.pd;
        State().viewPage = doc.page;
        if (tool)
            State().activeTool = CommentToolRecord(tool);
        // Registration writes to the log as well. Clearing it last means that a test sees only
        // what its own clicks and keys cause.
        State().log.clear();
    }
    static ASBool Click(const char* tool, ASInt32 x, ASInt32 y)
    {
        // The record is looked up by name and its click procedure called directly, so the tool
        // need not be the active one. Records hold untyped procedure pointers, hence the cast back
        // to the click signature.
        AVTool t = CommentToolRecord(tool);
        return reinterpret_cast<AVToolClickProc>(t->DoClick)(t, FakeView(), x, y, 0, 1);
    }

};

// The keys of a dictionary in the order they were put.
std::vector<std::string> KeysInPutOrder(CosObj dict)
{
    // The enumeration hands over keys as name objects, which are turned into text and appended
    // through the data pointer. Returning 1 asks for the next entry.
    std::vector<std::string> keys;
    VqCosObjEnum(
        dict,
        [](CosObj key, CosObj, void* data) -> ASBool {
            static_cast<std::vector<std::string>*>(data)->push_back(VqASAtomGetString(VqCosNameValue(key)));
            return 1;
        },
        &keys);
    return keys;
}

ASInt32 PageAnnotCount(const AnnotDoc& doc) { return VqPDPageGetNumAnnots(doc.page); }

}  // namespace

TEST_F(CommentTools, FifteenToolsRegisterInOrderAndDefaultOnlyMissingKeys)
{
    // A user's own value from an earlier run.
    const ASCab markup = VqASCabNew();
    const ASCab text = VqASCabNew();
    // Only the green value is set, and the section is in place before the tools register.
    // Registration must then fill in the other keys beside it without replacing it.
    VqASCabPutDouble(text, "GreenValue", 0.2);
    VqASCabPutCab(markup, kTextSection, text);
    State().sections[kMarkupSection] = markup;

    RegisterCommentTools();
    std::vector<std::string> registered;
    for (const std::string& line : State().log)
        if (line.rfind("tool ", 0) == 0)
            registered.push_back(line.substr(5));
    EXPECT_EQ(registered, (std::vector<std::string>{"Highlight", "Text", "Underline", "StrikeOut", "FileAttachment",
                                                    "Square", "Circle", "Line", "Arrow", "Polygon", "Cloud",
                                                    "PolyLine", "Ink", "Eraser", "FreeText"}));

    const ASCab note = MarkupSubSection(kTextSection);
    // The fallback of -1 is no valid colour or opacity, so a key that is still missing cannot pass
    // for a default.
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(note, "GreenValue", -1), 0.2) << "the user's value survives";
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(note, "RedValue", -1), 1.0) << "a missing key is filled";
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(note, "BlueValue", -1), 0.0);
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(note, "Opacity", -1), 1.0);
    struct Section {
        const char* name;
        double red, green, blue;
    };
    const Section sections[] = {{kHighlightSection, 1, 1, 0}, {kUnderlineSection, 1, 0, 0},
                                {kStrikeOutSection, 1, 0, 0}, {kAttachmentSection, 0.388, 0.392, 0.4},
                                {kFreeTextSection, 1, 1, 0}};
    for (const Section& s : sections) {
        SCOPED_TRACE(s.name);
        const ASCab cab = MarkupSubSection(s.name);
        EXPECT_DOUBLE_EQ(VqASCabGetDouble(cab, "Opacity", -1), 1.0);
        EXPECT_DOUBLE_EQ(VqASCabGetDouble(cab, "RedValue", -1), s.red);
        EXPECT_DOUBLE_EQ(VqASCabGetDouble(cab, "GreenValue", -1), s.green);
        EXPECT_DOUBLE_EQ(VqASCabGetDouble(cab, "BlueValue", -1), s.blue);
    }
    const ASCab box = MarkupSubSection(kFreeTextSection);
    EXPECT_EQ(VqASCabGetType(box, "Style"), kASCabTypeInt);
    EXPECT_EQ(VqASCabGetInt(box, "Thickness", -1), 1);
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(box, "BorderBlueValue", -1), 0.0);

    // Each record: its size, its type, the shared right click; the shape
    // and text markup tools click and set their cursors, and the markup
    // tools empty their text caches when they are left; the markup and note
    // tools take Delete.
    for (std::size_t i = 0; i < kCommentToolCount; ++i) {
        const std::string type = CommentToolSpecAt(i).type;
        SCOPED_TRACE(type);
        AVTool tool = CommentToolRecord(type.c_str());
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->size, sizeof(AVToolRec));
        // The record found under a name must also report that name as its type.
        EXPECT_EQ(VqASAtomGetString(tool->GetType(tool)), type);
        // The vertex and pencil tools have menus of their own.
        const bool ownMenu = type == "Polygon" || type == "Cloud" || type == "PolyLine" || type == "Ink" ||
                             type == "Eraser";
        // Both sides are brought to the untyped pointer so that they can be compared. The equality
        // holds exactly for the ten tools without a menu of their own.
        EXPECT_EQ(tool->DoRightClick == reinterpret_cast<AVRecordProc>(&AnnotShowContextMenu), !ownMenu);
        // The tools with their own menus count as shapes here. With the three markup and three
        // placing tools that covers all fifteen, so every tool must have a click and a cursor
        // procedure.
        const bool shape = type == "Square" || type == "Circle" || type == "Line" || type == "Arrow" || ownMenu;
        const bool markup = type == "Highlight" || type == "StrikeOut" || type == "Underline";
        const bool placing = type == "FreeText" || type == "Text" || type == "FileAttachment";
        EXPECT_EQ(tool->DoClick != nullptr, shape || markup || placing);
        EXPECT_EQ(tool->AdjustCursor != nullptr, shape || markup || placing);
        if (markup) {
            EXPECT_EQ(tool->Activate, nullptr);
            EXPECT_EQ(tool->Deactivate, &MarkupToolDeactivate);
        }
        // With FreeText six tools take keys. The other nine must leave the procedure empty.
        const bool deletes =
            type == "Highlight" || type == "StrikeOut" || type == "Underline" || type == "Text" || type == "Ink";
        EXPECT_EQ(tool->DoKeyDown != nullptr, deletes || type == "FreeText");
        EXPECT_EQ(tool->MouseLeftView, nullptr);
    }
    // The arrow and the line both make annotations of subtype Line, yet as tools they are told
    // apart by name.
    EXPECT_TRUE(IsCommentTool(CommentToolRecord("Arrow"), "Arrow"));
    EXPECT_FALSE(IsCommentTool(CommentToolRecord("Line"), "Arrow"));
    EXPECT_FALSE(IsCommentTool(HostHandTool(), "Line"));
}

TEST_F(CommentTools, EveryNewShapeGetsItsEntriesAndOneAppearanceNoticeAtTheEnd)
{
    struct Case {
        const char* tool;
        const char* subtype;
        const char* subject;
        const char* intent;
        // The keys the writers add after T, in order; the last one's change
        // notice builds the appearance.
        std::vector<std::string> written;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {"Square", "/Square", "(Rectangle)", "absent", {"C", "BS", "RD"}, {"did F", "did C", "did CA"}},
        {"Circle", "/Circle", "(Oval)", "absent", {"C", "BS", "RD"}, {"did F", "did C", "did CA"}},
        {"Line", "/Line", "(Line)", "absent", {"L", "C", "BS", "LE"}, {"did F", "did C", "did LE"}},
        {"Arrow", "/Line", "(Line)", "/LineArrow", {"L", "C", "BS", "LE"}, {"did F", "did C", "did LE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        TearDown();
        SetUp();
        AnnotDoc doc({"/Subtype /Text /Rect [0 0 20 20]"});
        Start(doc, c.tool);
        // The rectangle and oval read the rubber band, the line and arrow the played drag. Both
        // describe the same corners, so one expected rectangle serves all four: device rows 100
        // and 140 become 692 and 652 on the 792 high page.
        State().hasBand = true;
        State().band = AVDevRect{100, 100, 160, 140};
        gPlayedLineDrag = LineDrag{LineDragEnd::Moved, 160, 140};
        // Listens from here on, after the document and tools are set up, so that only the changes
        // made by the click are recorded.
        ChangeNotices notices;
        EXPECT_EQ(Click(c.tool, 100, 100), 1);

        ASSERT_EQ(PageAnnotCount(doc), 2) << "appended after the page's annotation";
        const CosObj annot = doc.Annot(1);
        EXPECT_EQ(Entry(annot, "Subtype"), c.subtype);
        EXPECT_EQ(Entry(annot, "Subj"), c.subject);
        EXPECT_EQ(Entry(annot, "IT"), c.intent);
        EXPECT_EQ(Entry(annot, "F"), "4");
        EXPECT_EQ(Entry(annot, "CreationDate").rfind("(D:", 0), 0u) << Entry(annot, "CreationDate");
        EXPECT_NE(Entry(annot, "T"), "absent");
        EXPECT_EQ(Entry(annot, "Rect"), "[100 652 160 692]");

        // After the common entries, the geometry and the writers, in order.
        const std::vector<std::string> keys = KeysInPutOrder(annot);
        auto from = std::find(keys.begin(), keys.end(), "T");
        ASSERT_NE(from, keys.end());
        std::vector<std::string> rest(from + 1, keys.end());
        // Walks the keys once and moves on only when the next expected one turns up. Other keys in
        // between are passed over, but a pair in the wrong order leaves the count short.
        std::size_t at = 0;
        for (const std::string& k : rest)
            if (at < c.written.size() && k == c.written[at])
                ++at;
        EXPECT_EQ(at, c.written.size()) << "writers out of order";
        const auto subj = std::find(keys.begin(), keys.end(), "Subj");
        const auto date = std::find(keys.begin(), keys.end(), "CreationDate");
        EXPECT_LT(subj, date);
        EXPECT_LT(date, from);

        // Only the notices after a change are kept. The appearance is built on the last of them,
        // so a writer that sent another one later would show up as an extra entry.
        std::vector<std::string> did;
        for (const std::string& n : notices.notices)
            if (n.rfind("did ", 0) == 0)
                did.push_back(n);
        EXPECT_EQ(did, c.notices) << "one notice at the end, past the colour's own";
        EXPECT_EQ(State().log.back(), "active tool Hand 1") << "the default tool again";
    }
}

TEST_F(CommentTools, TheArrowTakesItsEndingsFromArrowAnnotsAndTheLineFromLineAnnots)
{
    AnnotDoc doc({});
    Start(doc, "Arrow");
    // Both clicks end at this same point, so the two annotations differ only through their tool
    // and starting point.
    gPlayedLineDrag = LineDrag{LineDragEnd::Moved, 300, 100};
    Click("Arrow", 100, 100);
    Click("Line", 100, 200);
    ASSERT_EQ(PageAnnotCount(doc), 2);
    EXPECT_EQ(Entry(doc.Annot(0), "LE"), "[/None /OpenArrow]");
    EXPECT_EQ(Entry(doc.Annot(1), "IT"), "absent");
    EXPECT_EQ(Entry(doc.Annot(1), "LE"), "[/None /None]");
}

TEST_F(CommentTools, TheLineFollowsItsDragAndACancelledDragMakesNothing)
{
    struct Case {
        const char* name;
        double zoom;
        LineDrag drag;
        ASInt32 x, y;
        const char* line;  // "none": no annotation
        const char* rect;
    };
    const Case cases[] = {
        {"dragged to the lower right", 1, {LineDragEnd::Moved, 250, 260}, 100, 200, "[100 592 250 532]",
         "[100 532 250 592]"},
        {"dragged from lower right to upper left keeps its order", 1, {LineDragEnd::Moved, 40, 90}, 300, 400,
         "[300 392 40 702]", "[40 392 300 702]"},
        {"unmoved at 100 %: 100 pixels to the right", 1, {LineDragEnd::Unmoved}, 100, 200, "[100 592 200 592]",
         "[100 592 200 592]"},
        {"unmoved at 50 %", 0.5, {LineDragEnd::Unmoved}, 100, 200, "[200 392 400 392]", "[200 392 400 392]"},
        {"unmoved at 200 %", 2, {LineDragEnd::Unmoved}, 100, 200, "[50 692 100 692]", "[50 692 100 692]"},
        {"Escape or the right button", 1, {LineDragEnd::Cancelled, 250, 260}, 100, 200, "none", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        AnnotDoc doc({});
        Start(doc, "Line");
        State().viewZoom = c.zoom;
        gPlayedLineDrag = c.drag;
        EXPECT_EQ(Click("Line", c.x, c.y), 1);
        // The default tool must come back after a cancelled drag too, so this is checked before
        // the rows without an annotation leave the loop.
        EXPECT_EQ(State().log.back(), "active tool Hand 1") << "handed back in every case";
        if (std::string(c.line) == "none") {
            EXPECT_EQ(PageAnnotCount(doc), 0);
            continue;
        }
        ASSERT_EQ(PageAnnotCount(doc), 1);
        EXPECT_EQ(Entry(doc.Annot(0), "L"), c.line);
        EXPECT_EQ(Entry(doc.Annot(0), "Rect"), c.rect);
    }
}

TEST_F(CommentTools, AnUnmovedRectangleClickMakesAnEmptyRect)
{
    AnnotDoc doc({});
    Start(doc, "Square");
    Click("Square", 100, 200);
    ASSERT_EQ(PageAnnotCount(doc), 1);
    // No band was set for the host, so both corners stay at the click: x 100 and y 792 - 200 =
    // 592. The annotation is made even with no area.
    EXPECT_EQ(Entry(doc.Annot(0), "Rect"), "[100 592 100 592]");
    EXPECT_EQ(State().log.front(), "rubber band from 100 200");
}

TEST_F(CommentTools, DeleteRemovesOnlyAFocusedAnnotationThatMayBeEdited)
{
    struct Case {
        const char* name;
        const char* tool;
        bool focused;
        bool locked;
        ASInt32 permissions;
        bool removed;
    };
    const Case cases[] = {
        {"highlight tool, editable", "Highlight", true, false, -1, true},
        {"cross-out tool, locked", "StrikeOut", true, true, -1, false},
        {"highlight tool, changes not permitted", "Highlight", true, false, 0x4, false},
        {"cross-out tool, changes not permitted", "StrikeOut", true, false, 0x4, false},
        {"underline tool, annotating permitted", "Underline", true, false, 0x20, true},
        {"note tool, modifying permitted", "Text", true, false, 0x8, true},
        {"note tool, locked", "Text", true, true, -1, false},
        {"nothing focused", "Underline", false, false, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Flag 128 locks the annotation, 4 only lets it print.
        AnnotDoc doc({std::string("/Subtype /Highlight /Rect [100 600 200 620] /F ") + (c.locked ? "128" : "4")});
        Start(doc, c.tool);
        State().permissions = c.permissions;
        State().hasFocus = c.focused;
        // The focus is filled in for every row, so in the unfocused one only the flag keeps the
        // annotation from being removed.
        State().focus = doc.Annot(0);
        AVTool tool = CommentToolRecord(c.tool);
        const auto key = reinterpret_cast<AVToolKeyDownProc>(tool->DoKeyDown);
        // Delete counts as handled even when the annotation stays, so a refused delete is not
        // passed on to anything else.
        EXPECT_EQ(key(tool, kAVKeyDelete, 0), 1) << "Delete is consumed";
        EXPECT_EQ(PageAnnotCount(doc), c.removed ? 0 : 1);
        if (c.removed) {
            // The focus is cleared before the annotation goes, and the removal is recorded inside
            // its undo group before the area is redrawn. Object 10 is the highlight, and its edges
            // at 620 and 600 lie at device rows 172 and 192.
            EXPECT_EQ(State().log, (std::vector<std::string>{"clear focus", "undo group \"Delete\"",
                                                             "undo annot removed 10", "invalidate 100 172 200 192",
                                                             "flush"}));
        }
        EXPECT_EQ(key(tool, 'a', 0), 0) << "other keys reach the focused annotation";
        EXPECT_EQ(key(tool, kAVKeyLeft, 0), 0);
    }
    // Without a document the key is not the tool's.
    State().activeDoc = nullptr;
    AVTool tool = CommentToolRecord("Highlight");
    // The same key that was consumed in every row above is now declined, since there is no active
    // document.
    EXPECT_EQ(reinterpret_cast<AVToolKeyDownProc>(tool->DoKeyDown)(tool, kAVKeyDelete, 0), 0);
}

TEST_F(CommentTools, TheLinesOwnDragIsTheVertexEditorsAndEscapeMakesNothing)
{
    SetLineEndTracker(nullptr);
    struct Case {
        const char* name;
        std::vector<std::pair<ASInt32, ASInt32>> pointer;
        ASInt32 end;
        const char* line;
    };
    // The last pointer position sets the end of the line: (180, 260) becomes 180 across and 792 -
    // 260 = 532 up. Without any movement a release gives the 100 pixel line, but a loop that could
    // not run has no movement either and must make nothing, so the reason for the end has to be
    // looked at as well.
    const Case cases[] = {
        {"released elsewhere", {{130, 220}, {180, 260}}, kAVTrackMouseReleased, "[100 592 180 532]"},
        {"released where it was pressed", {}, kAVTrackMouseReleased, "[100 592 200 592]"},
        {"moved, then Escape", {{180, 260}}, kAVTrackMouseCancelled, "none"},
        {"the loop could not run", {}, kAVTrackMouseQuit, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // SetUp has just installed the played drag again, so it is removed for each row; otherwise
        // the pointer positions below would never be read.
        SetLineEndTracker(nullptr);
        AnnotDoc doc({});
        Start(doc, "Line");
        State().trackPoints = c.pointer;
        State().trackEnd = c.end;
        EXPECT_EQ(Click("Line", 100, 200), 1);
        // Checked for cancelled drags too, since an outline left behind would stay on the view
        // with no annotation under it.
        EXPECT_EQ(State().outlines, std::vector<std::string>{}) << "the drag's outline goes with the loop";
        if (std::string(c.line) == "none") {
            EXPECT_EQ(PageAnnotCount(doc), 0);
            continue;
        }
        ASSERT_EQ(PageAnnotCount(doc), 1);
        EXPECT_EQ(Entry(doc.Annot(0), "L"), c.line);
    }
}
