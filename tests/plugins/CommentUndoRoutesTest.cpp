// Every way a person adds, changes or removes a comment in the started
// plug-in (its notices live and the comments list open, as in the program)
// is one undo group: undone, the comment is as it was before, every entry
// a person sees, its date and appearance included; redone, as it was after.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/CommentMenus.h"
#include "plugins/V5Annots/CommentTools.h"
#include "plugins/V5Annots/CommentsList.h"
#include "plugins/V5Annots/CommentsPane.h"
#include "plugins/V5Annots/CommentsPaneState.h"
#include "plugins/V5Annots/ShapeTools.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/plugins/StartedPlugIn.h"

using namespace plugintest;
using namespace v5annots;
using namespace vq::hft;

namespace {

LineDrag DragToTheRight(AVPageView, ASInt32 x, ASInt32 y) { return LineDrag{LineDragEnd::Moved, x + 60, y + 40}; }

class CommentUndoRoutes : public RunningAnnotsPlugIn {
protected:
    void SetUp() override
    {
        RunningAnnotsPlugIn::SetUp();
        SetLineEndTracker(&DragToTheRight);
    }
    void TearDown() override
    {
        SetLineEndTracker(nullptr);
        RunningAnnotsPlugIn::TearDown();
    }
    // The document active and in the view, its comments list open.
    void Show(AnnotDoc& doc)
    {
        State().activeDoc = reinterpret_cast<AVDoc>(&doc);
        State().activePDDoc = doc.pd;
        State().viewPDDoc = doc.pd;
        State().viewPage = doc.page;
        CommentsPaneToggle(nullptr);
        ASSERT_NE(Globals().commentsPane->CurrentList(), nullptr);
    }
};

// What a person sees of a comment, its date and appearance included (the
// appearance by its objects, so one built anew shows).
std::string Shown(CosObj annot)
{
    std::string s;
    for (const char* key : {"Subtype", "Rect", "Contents", "InkList", "L", "M", "AP"})
        s += std::string(key) + "=" + Entry(annot, key) + " ";
    const CosObj ap = VqCosDictGet(annot, Atom("AP"));
    if (VqCosObjGetType(ap) == CosDict) {
        const CosObj n = VqCosDictGet(ap, Atom("N"));
        s += "N=" + std::to_string(VqCosObjGetID(n)) + " " + Text(n);
        if (VqCosObjGetType(n) == CosStream)
            s += " " + StreamData(n);
    }
    return s;
}

std::vector<ASUns32> AnnotIds(PDPage page)
{
    std::vector<ASUns32> ids;
    for (ASInt32 i = 0; i < VqPDPageGetNumAnnots(page); ++i)
        ids.push_back(VqCosObjGetID(VqPDPageGetAnnot(page, i)));
    return ids;
}

// The tool made active (when it is not already, so the pencil keeps
// drawing into its drawing) and clicked.
ASBool ClickTool(const char* type, ASInt32 x, ASInt32 y)
{
    const AVTool tool = CommentToolRecord(type);
    if (State().activeTool != tool) {
        State().activeTool = tool;
        if (tool->Activate)
            tool->Activate(tool, 1);
    }
    return reinterpret_cast<AVToolClickProc>(tool->DoClick)(tool, FakeView(), x, y, 0, 1);
}

// A stroke from (x, y) through the points after it.
void Drag(const char* type, ASInt32 x, ASInt32 y, std::vector<std::pair<ASInt32, ASInt32>> rest)
{
    State().trackPoints = std::move(rest);
    ClickTool(type, x, y);
}

enum class Route { Adds, Changes, Removes };

TEST_F(CommentUndoRoutes, EachRouteIsOneStepThatUndoesAndRedoesTheCommentWhole)
{
    // An ink drawing of one stroke along page y 700 (device row 92), from x
    // 100 to 160 in steps of 2; a square with an appearance and no date, as
    // another program writes it.
    std::string stroke;
    for (int x = 100; x <= 160; x += 2)
        stroke += std::to_string(x) + " 700 ";
    const std::string ink = "/Subtype /Ink /Rect [95 695 165 705] /C [1 0 0] /InkList [[" + stroke + "]] /P 3 0 R";
    const std::string square = "/Subtype /Square /Rect [100 600 200 650] /C [0 0 1] /Contents (mine) "
                               "/AP << /N 50 0 R >> /P 3 0 R";
    const std::vector<FixtureStream> streams = {{50, "/Subtype /Form /BBox [0 0 100 50]", "0 0 1 RG 1 1 98 48 re S"}};
    struct Case {
        const char* name;
        Route route;
        ASInt32 subject;  // the index of the comment changed or removed
        // Does it; answers the comment it added, changed or removed.
        std::function<CosObj(AnnotDoc&)> act;
        std::function<void()> before = [] {};
    } const cases[] = {
        {"the comments list's Delete of an undated comment", Route::Removes, 1,
         [](AnnotDoc& doc) {
             const CosObj annot = doc.Annot(1);
             EXPECT_TRUE(DeleteComment(annot));
             return annot;
         }},
        {"the eraser cutting a stroke in two", Route::Changes, 0,
         [](AnnotDoc& doc) {
             Drag("Eraser", 130, 92, {{131, 92}, {132, 92}});
             return doc.Annot(0);
         }},
        {"the sticky note tool", Route::Adds, -1,
         [](AnnotDoc& doc) {
             ClickTool("Text", 300, 300);
             return doc.Annot(VqPDPageGetNumAnnots(doc.page) - 1);
         }},
        {"the rectangle tool", Route::Adds, -1,
         [](AnnotDoc& doc) {
             State().hasBand = true;
             State().band = AVDevRect{300, 300, 360, 340};
             ClickTool("Square", 300, 300);
             return doc.Annot(VqPDPageGetNumAnnots(doc.page) - 1);
         }},
        {"the line tool", Route::Adds, -1,
         [](AnnotDoc& doc) {
             ClickTool("Line", 300, 300);
             return doc.Annot(VqPDPageGetNumAnnots(doc.page) - 1);
         }},
        {"the comments list's Reply", Route::Adds, -1,
         [](AnnotDoc& doc) { return ReplyToComment(doc.Annot(1), "me"); }},
        {"the Reply command on the focused comment", Route::Adds, -1,
         [](AnnotDoc& doc) {
             State().hasFocus = true;
             State().focus = doc.Annot(1);
             return ReplyToFocusAnnot();
         }},
        {"the pencil's first stroke", Route::Adds, -1,
         [](AnnotDoc& doc) {
             Drag("Ink", 300, 300, {{310, 305}, {320, 310}, {330, 320}});
             return doc.Annot(VqPDPageGetNumAnnots(doc.page) - 1);
         }},
        {"the pencil's next stroke into its drawing", Route::Changes, 2,
         [](AnnotDoc& doc) {
             Drag("Ink", 300, 400, {{310, 405}, {320, 410}, {330, 420}});
             return doc.Annot(2);
         },
         [] {
             Drag("Ink", 300, 300, {{310, 305}, {320, 310}, {330, 320}});
             FreeUndoGroups();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        AnnotDoc doc({ink, square}, "", "", "0 0 612 792", streams);
        Show(doc);
        c.before();
        const std::vector<ASUns32> before = AnnotIds(doc.page);
        const std::string shownBefore = c.subject >= 0 ? Shown(doc.Annot(c.subject)) : "";

        const CosObj annot = c.act(doc);
        ASSERT_EQ(State().undoGroups.size(), 1u) << "one undo step";
        const bool onPage = VqPDPageGetAnnotIndex(doc.page, annot) >= 0;
        ASSERT_EQ(onPage, c.route != Route::Removes);
        const std::vector<ASUns32> after = AnnotIds(doc.page);
        const std::string shownAfter = onPage ? Shown(annot) : "";
        if (c.route == Route::Changes) {
            EXPECT_NE(shownAfter, shownBefore) << "the route changed it";
        }

        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(UndoLastGroup());
            EXPECT_EQ(AnnotIds(doc.page), before);
            if (c.route != Route::Adds) {
                EXPECT_EQ(Shown(annot), shownBefore) << "as it was, with no new date or appearance";
            }
            ASSERT_TRUE(RedoLastGroup());
            EXPECT_EQ(AnnotIds(doc.page), after);
            if (onPage) {
                EXPECT_EQ(Shown(annot), shownAfter) << "as it was after";
            }
        }
    }
}

}  // namespace
