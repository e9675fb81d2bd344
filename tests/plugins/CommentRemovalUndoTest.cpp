// Every way the comments plug-in takes a comment off its page records one
// undo group of the active document: undone, the very annotation is back at
// its index with its entries and appearance; redone, it is gone again.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotHandlers.h"
#include "plugins/V5Annots/CommentTools.h"
#include "plugins/V5Annots/CommentsList.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/plugins/StartedPlugIn.h"
#include "tests/support/PageAnnotIds.h"

using namespace plugintest;
using namespace v5annots;
using namespace vq::hft;
using vqtest::AnnotIds;

namespace {

class CommentRemovalUndo : public plugintest::StartedPlugInTest {};

// What a person sees of a comment.
std::string Shown(CosObj annot)
{
    std::string s;
    for (const char* key : {"Subtype", "Rect", "Contents", "AP", "InkList"})
        s += std::string(key) + "=" + Entry(annot, key) + " ";
    // The pop-up by its number: its Parent leads back here.
    const CosObj popup = VqCosDictGet(annot, Atom("Popup"));
    if (VqCosObjGetType(popup) == CosDict)
        s += "Popup=" + std::to_string(VqCosObjGetID(popup));
    return s;
}

ASBool HandlerKey(CosObj annot)
{
    const AVAnnotHandler h = AnnotHandlerRecord(VqASAtomGetString(VqPDAnnotGetSubtype(annot)));
    return reinterpret_cast<AVAnnotHandlerKeyDownProc>(h->KeyDown)(h, annot, FakeView(), kAVKeyDelete, 0);
}

TEST_F(CommentRemovalUndo, EveryRemovalRouteIsOneUndoStepThatBringsTheCommentBack)
{
    // A square with an appearance and a text, a note with its pop-up, a
    // stamp and a drawing of one stroke along device row 92 (page y 700),
    // each listing its page as the comments pane needs.
    const std::vector<std::string> bodies = {
        "/Subtype /Square /Rect [100 600 200 650] /Contents (mine) /AP << /N 50 0 R >> /P 3 0 R",
        "/Subtype /Text /Rect [300 600 320 618] /Contents (a note) /Popup 12 0 R /P 3 0 R",
        "/Subtype /Popup /Rect [320 500 500 618] /Parent 11 0 R /P 3 0 R",
        "/Subtype /Stamp /Rect [100 300 250 350] /Contents (stamped) /AP << /N 50 0 R >> /P 3 0 R",
        "/Subtype /Ink /Rect [95 695 155 705] /C [1 0 0] /InkList [[100 700 110 700 120 700 130 700 140 700 150 "
        "700]] /P 3 0 R",
    };
    const std::vector<FixtureStream> streams = {{50, "/Subtype /Form /BBox [0 0 100 50]", "0 0 1 rg 0 0 100 50 re f"}};
    struct Case {
        const char* name;
        ASInt32 index;                        // the comment removed
        std::function<void(CosObj)> remove;  // the route
    } const cases[] = {
        {"a comment tool's Delete key", 0,
         [](CosObj annot) {
             State().hasFocus = true;
             State().focus = annot;
             const AVTool tool = CommentToolRecord("Highlight");
             reinterpret_cast<AVToolKeyDownProc>(tool->DoKeyDown)(tool, kAVKeyDelete, 0);
         }},
        {"the handler's Delete key under another tool", 0, [](CosObj annot) { HandlerKey(annot); }},
        {"the note handler's Delete key", 1, [](CosObj annot) { HandlerKey(annot); }},
        {"the stamp handler's Delete key", 3, [](CosObj annot) { HandlerKey(annot); }},
        {"the eraser sweeping a whole drawing", 4,
         [](CosObj) {
             const AVTool eraser = CommentToolRecord("Eraser");
             State().activeTool = eraser;
             State().trackPoints = {{110, 92}, {120, 92}, {130, 92}, {140, 92}, {150, 92}};
             reinterpret_cast<AVToolClickProc>(eraser->DoClick)(eraser, FakeView(), 100, 92, 0, 1);
         }},
        {"the comments list's Delete", 0, [](CosObj annot) { EXPECT_TRUE(DeleteComment(annot)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        AnnotDoc doc(bodies, "", "", "0 0 612 792", streams);
        RegisterAnnotHandlers();
        RegisterCommentTools();
        State().activePDDoc = doc.pd;
        State().viewPDDoc = doc.pd;
        State().viewPage = doc.page;
        const std::vector<ASUns32> all = AnnotIds(doc.page);
        const CosObj annot = doc.Annot(c.index);
        const std::string shown = Shown(annot);

        c.remove(annot);
        EXPECT_LT(VqPDPageGetAnnotIndex(doc.page, annot), 0) << "removed";
        ASSERT_EQ(State().undoGroups.size(), 1u) << "one undo step";
        EXPECT_EQ(State().undoGroups.back().title, "Delete");

        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(UndoLastGroup());
            EXPECT_EQ(AnnotIds(doc.page), all) << "back at its index";
            ASSERT_GE(VqPDPageGetAnnotIndex(doc.page, annot), 0);
            EXPECT_EQ(Shown(annot), shown) << "as it was";
            ASSERT_TRUE(RedoLastGroup());
            EXPECT_LT(VqPDPageGetAnnotIndex(doc.page, annot), 0) << "removed again";
        }
        ASSERT_TRUE(UndoLastGroup());
    }
}

}  // namespace
