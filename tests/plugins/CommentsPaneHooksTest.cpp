// The comments pane in the started plug-in: its toggle and the core's
// notices of comments added, changed and removed reach the active
// document's list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/CommentsList.h"
#include "plugins/V5Annots/CommentsPane.h"
#include "plugins/V5Annots/CommentsPaneState.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/plugins/StartedPlugIn.h"

using namespace plugintest;
using namespace vq::hft;

namespace {

// The list's comment rows as "Contents by author".
std::vector<std::string> CommentRows(const v5annots::CVqCommentsList& list)
{
    std::vector<std::string> out;
    for (const v5annots::CommentsRowId id : list.RowsInOrder())
        if (!list.Row(id).IsGroup())
            out.push_back(list.Row(id).text[v5annots::kColumnText] + " by " +
                          list.Row(id).text[v5annots::kColumnAuthor]);
    return out;
}

using CommentsPaneHooks = RunningAnnotsPlugIn;

}  // namespace

TEST_F(CommentsPaneHooks, TheListFollowsTheCoresNotices)
{
    AnnotDoc doc({"/Subtype /Text /Rect [10 10 30 30] /P 3 0 R /T (ann) /Contents (first)",
                  "/Subtype /Square /Rect [40 40 90 90] /P 3 0 R /T (bob) /Contents (box)"});
    v5annots::CommentsPaneToggle(nullptr);  // no document: stays hidden
    v5annots::CVqCommentsPane* pane = v5annots::Globals().commentsPane.get();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->CurrentList(), nullptr);

    State().activeDoc = reinterpret_cast<AVDoc>(&doc);
    State().activePDDoc = doc.pd;
    v5annots::CommentsPaneToggle(nullptr);
    ASSERT_NE(pane->CurrentList(), nullptr);
    EXPECT_TRUE(v5annots::CommentsPaneChecked(nullptr));
    const v5annots::CVqCommentsList& list = *pane->CurrentList();
    EXPECT_EQ(CommentRows(list), (std::vector<std::string>{"first by ann", "box by bob"}));

    // Added (22), changed (27), removed (23, 24) through the core.
    ASFixedRect rect{0, 0, 20 * ASFixedOne, 20 * ASFixedOne};
    const CosObj added = VqPDPageCreateAnnot(doc.page, Atom("Text"), &rect);
    VqCosDictPut(added, Atom("T"), VqCosNewString(doc.cos, 0, "cy", 2));
    VqCosDictPut(added, Atom("P"), VqPDPageGetCosObj(doc.page));
    VqPDPageAddAnnot(doc.page, VqPDPageGetNumAnnots(doc.page) - 1, added);
    EXPECT_EQ(CommentRows(list), (std::vector<std::string>{"first by ann", "box by bob", " by cy"}));
    VqPDAnnotSetContents(doc.Annot(0), "edited", 6);
    EXPECT_EQ(CommentRows(list).front(), "edited by ann");
    VqPDPageRemoveAnnot(doc.page, 1);
    EXPECT_EQ(CommentRows(list), (std::vector<std::string>{"edited by ann", " by cy"}));

    // Delete with the group row selected deletes nothing; with the comment
    // row it removes the comment, and its row follows.
    v5annots::CVqCommentsList& current = *pane->CurrentList();
    current.Select(current.Groups().front());
    v5annots::CommentsPaneDeleteSelected();
    EXPECT_EQ(VqPDPageGetNumAnnots(doc.page), 2);
    current.Select(current.RowOf(doc.Annot(0)));
    v5annots::CommentsPaneDeleteSelected();
    EXPECT_EQ(VqPDPageGetNumAnnots(doc.page), 1);
    EXPECT_EQ(CommentRows(list), (std::vector<std::string>{" by cy"}));

    // A reply from the pane lands under its parent.
    current.Select(current.RowOf(added));
    v5annots::CommentsPaneReplyToSelected();
    EXPECT_EQ(VqPDPageGetNumAnnots(doc.page), 2);
    const v5annots::CommentsRowId reply = current.RowOf(doc.Annot(1));
    ASSERT_NE(reply, v5annots::kNoRow);
    EXPECT_EQ(current.Row(reply).parent, current.RowOf(added));
    EXPECT_EQ(Text(VqCosDictGet(doc.Annot(1), Atom("Subj"))), "(Re: )");

    // The view's focus moving to a comment selects its row; the view comes
    // first in the notice, as the program sends it.
    current.Select(v5annots::kNoRow);
    for (const auto& r : std::vector(State().live))
        if (r.type == 1028)
            reinterpret_cast<void (*)(AVPageView, CosObj, ASInt16, void*)>(r.proc)(FakeView(), added, 0, r.data);
    EXPECT_EQ(current.Selected(), current.RowOf(added));

    v5annots::CommentsPaneToggle(nullptr);
    EXPECT_FALSE(v5annots::CommentsPaneChecked(nullptr));
}

// Another producer's comment that names no page in P: Reply from the pane
// makes a reply on the page it stands on, with that page's P, under its
// row; Delete removes it (and its reply goes with it).
TEST_F(CommentsPaneHooks, ReplyAndDeleteFromThePaneTakeTheCommentsOwnPage)
{
    AnnotDoc doc({"/Subtype /Ink /Rect [10 10 90 90] /InkList [[10 10 90 90]] /T (ann) /Contents (ink)"});
    State().activeDoc = reinterpret_cast<AVDoc>(&doc);
    State().activePDDoc = doc.pd;
    v5annots::CommentsPaneToggle(nullptr);
    v5annots::CVqCommentsPane* pane = v5annots::Globals().commentsPane.get();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->CurrentList(), nullptr);
    v5annots::CVqCommentsList& list = *pane->CurrentList();
    const CosObj ink = doc.Annot(0);
    list.Select(list.RowOf(ink));

    const CosObj reply = v5annots::CommentsPaneReplyToSelected();
    ASSERT_EQ(VqCosObjGetType(reply), CosDict) << "a reply is made";
    EXPECT_EQ(VqPDPageGetNumAnnots(doc.page), 2);
    EXPECT_EQ(VqCosObjCompare(VqCosDictGet(reply, Atom("IRT")), ink), 0);
    EXPECT_EQ(VqCosObjCompare(VqCosDictGet(reply, Atom("P")), VqPDPageGetCosObj(doc.page)), 0);
    ASSERT_NE(list.RowOf(reply), v5annots::kNoRow);
    EXPECT_EQ(list.Row(list.RowOf(reply)).parent, list.RowOf(ink));

    list.Select(list.RowOf(ink));
    v5annots::CommentsPaneDeleteSelected();
    EXPECT_EQ(VqPDPageGetNumAnnots(doc.page), 0) << "the ink is deleted, and its reply with it";
    EXPECT_EQ(list.RowOf(ink), v5annots::kNoRow);
    v5annots::CommentsPaneToggle(nullptr);
}
