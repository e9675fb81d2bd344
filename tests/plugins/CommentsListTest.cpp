// The comments list without a window: filling by each sort order, adding,
// changing and removing comments, the pending removals between the core's
// notices, where the view scrolls, which commands are enabled, and replies.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plugins/V5Annots/CommentOps.h"
#include "plugins/V5Annots/CommentsList.h"
#include "plugins/V5Annots/CommentsPane.h"
#include "plugins/V5Annots/CommentsPaneState.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/support/LocalDates.h"

using namespace plugintest;
using namespace v5annots;
using namespace vq::hft;

namespace {

// Pages of annotations; annotation k of page i is object 100 + 20 i + k,
// so a body can point at another with "/IRT 121 0 R". Page i is object
// 3 + i. Each annotation names its page in P unless told not to, as
// another producer's may not.
class CommentsDoc {
public:
    // Gives each annotation a P entry naming its page. The work is done in the private
    // constructor, which both ways of making a document share.
    explicit CommentsDoc(const std::vector<std::vector<std::string>>& pages) : CommentsDoc(pages, true, 0) {}
    // Hands back a pointer because the class can't be copied. It calls new itself since
    // std::make_unique could not reach the private constructor.
    static std::unique_ptr<CommentsDoc> WithoutPageEntries(const std::vector<std::vector<std::string>>& pages)
    {
        return std::unique_ptr<CommentsDoc>(new CommentsDoc(pages, false, 0));
    }
    // The body runs before the members are destroyed, so the document is closed while dir_, which
    // holds its file, still exists. A failed open leaves pd null and nothing to close.
    ~CommentsDoc()
    {
        if (pd)
            VqPDDocClose(pd);
    }
    // A copy would hold the same pd and close it a second time.
    CommentsDoc(const CommentsDoc&) = delete;
    CommentsDoc& operator=(const CommentsDoc&) = delete;

private:
    // Writes a small PDF to the temporary directory and opens it through the core, so tests run on
    // real Cos objects. The numbering sets limits: a page can hold at most 20 annotations before
    // its numbers run into the next page's, and page objects, from 3 up, must stay below 100. Page
    // 1's second annotation is 100 + 20 * 1 + 1 = 121.
    CommentsDoc(const std::vector<std::vector<std::string>>& pages, bool pageEntries, int)
    {
        vqtest::PdfBuilder b;
        std::string kids;
        for (std::size_t i = 0; i < pages.size(); ++i)
            kids += std::to_string(3 + i) + " 0 R ";
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
        for (std::size_t i = 0; i < pages.size(); ++i) {
            std::string refs;
            for (std::size_t k = 0; k < pages[i].size(); ++k)
                refs += std::to_string(100 + 20 * i + k) + " 0 R ";
            b.Object(static_cast<int>(3 + i),
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + refs + "] >>");
            // The caller's body comes after the fixed entries in the same dictionary, so it should
            // not bring its own Type, P or Rect. The shared Rect [10 10 30 30] is what the reply
            // test's expected box is worked out from.
            for (std::size_t k = 0; k < pages[i].size(); ++k)
                b.Object(static_cast<int>(100 + 20 * i + k),
                         "<< /Type /Annot " + (pageEntries ? "/P " + std::to_string(3 + i) + " 0 R " : std::string()) +
                             "/Rect [10 10 30 30] " + pages[i][k] + " >>");
        }
        b.Section("/Root 1 0 R");
        // dir_ is declared below pd, but both are initialised before this body runs, so the
        // directory can be used here.
        const std::string path = dir_.write("comments.pdf", b.Bytes()).string();
        const VqASPathName name = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), path.c_str(), nullptr);
        pd = VqPDDocOpen(name, nullptr, nullptr, 0);
        VqASFileSysReleasePath(nullptr, name);
    }

public:
    // The annotation of that object number, as its page lists it.
    CosObj Obj(ASUns32 number) const
    {
        // Undoes the numbering of the constructor: 121 gives page (121 - 100) / 20 = 1 and index
        // 21 % 20 = 1. The index is the present place on the page, so once an annotation has been
        // deleted, the numbers after it on that page answer the wrong object. Numbers below 100
        // wrap round, being unsigned.
        const PDPage page = VqPDDocAcquirePage(pd, static_cast<ASInt32>((number - 100) / 20));
        const CosObj annot = VqPDPageGetAnnot(page, static_cast<ASInt32>((number - 100) % 20));
        VqPDPageRelease(page);
        return annot;
    }

    PDDoc pd = nullptr;

private:
    vqtest::TempDir dir_{"vq-comments"};
};

// The list as lines: "group label" and, indented by depth, "Contents".
std::vector<std::string> Outline(const CVqCommentsList& list)
{
    // Group rows and comment rows both keep their label in kColumnText, so one loop serves both. A
    // comment without Contents shows as its indent alone, which is why some expected lines are
    // only spaces.
    std::vector<std::string> out;
    for (const CommentsRowId id : list.RowsInOrder()) {
        int depth = 0;
        // Walks up to the group, which has no parent: a group gets depth 0, a comment 1, a reply
        // to it 2, and each level adds two spaces.
        for (CommentsRowId p = list.Row(id).parent; p != kNoRow; p = list.Row(p).parent)
            ++depth;
        out.push_back(std::string(2 * depth, ' ') + list.Row(id).text[kColumnText]);
    }
    return out;
}

// The text goes into a PDF literal string unescaped, so it must not hold unbalanced parentheses or
// backslashes. Further entries, such as T, M or IRT, go in extra.
std::string Note(const std::string& text, const std::string& extra = "")
{
    return "/Subtype /Text /Contents (" + text + ") " + extra;
}

// The recording host is shared between tests, so it is reset before each one. Documents are locals
// of the test bodies and so are closed before TearDown releases the host.
class CommentsList : public ::testing::Test {
protected:
    void SetUp() override { RecordingHost::Get().Reset(); }
    void TearDown() override { RecordingHost::Get().Release(); }
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(CommentsList, FillGroupsByEachOrderInFirstSeenOrder)
{
    // Page 0: a note by ann (3 May), a square without T, a reply (on page 1)
    // target, a Marked state and a reply to it; page 1: a note by bob (3
    // May, later that day), a highlight by ann, a reply to the square, a
    // reply to a comment of page 2; page 2: a note by bob.
    CommentsDoc doc({
        {Note("a1", "/T (ann) /M (D:20240503090000) /Subj (s)"), "/Subtype /Square /Contents (sq) /M (D:20240601120000)",
         Note("mk", "/T (ann) /StateModel (Marked) /IRT 100 0 R"), Note("re-mk", "/T (cy) /IRT 102 0 R"),
         "/Subtype /Link"},
        {Note("b1", "/T (bob) /M (D:20240503230000)"), "/Subtype /Highlight /Contents (hl) /T (ann) /M (D:20240504120000)",
         Note("re-sq", "/T (cy) /IRT 101 0 R /M (D:20240504120000)"), Note("re-b2", "/T (ann) /IRT 140 0 R")},
        {Note("b2", "/T (bob) /M (D:20240503120000)")},
    });
    struct Case {
        ASInt16 order;
        Lines outline;
    };
    // Groups stand in the order their first comment is met, not sorted: by date, 2024/6/1 comes
    // before 2024/5/4 because the square is on page 0 and the highlight on page 1. Comments within
    // a group follow page order too, so b1 of 23:00 precedes b2 of 12:00. A reply stays under its
    // parent whatever its own author, type, page or date, even re-b2, which is met a page before
    // the comment it answers.
    const Case cases[] = {
        {kSortByAuthor,
         {"ann", "  a1", "  hl", "", "  sq", "    re-sq", "bob", "  b1", "  b2", "    re-b2"}},
        {kSortByType,
         {"Note", "  a1", "  b1", "  b2", "    re-b2", "Square", "  sq", "    re-sq", "Highlights", "  hl"}},
        {kSortByPage,
         {"Page No: 1", "  a1", "  sq", "    re-sq", "Page No: 2", "  b1", "  hl", "Page No: 3", "  b2", "    re-b2"}},
        {kSortByDate,
         {"2024/5/3", "  a1", "  b1", "  b2", "    re-b2", "2024/6/1", "  sq", "    re-sq", "2024/5/4", "  hl"}},
    };
    for (const Case& c : cases) {
        // The order is given at construction, so each case fills a new list rather than sorting an
        // old one again.
        CVqCommentsList list(c.order);
        list.Fill(doc.pd);
        EXPECT_EQ(Outline(list), c.outline) << "order " << c.order;
    }
    CVqCommentsList list(kSortByAuthor);
    list.Fill(doc.pd);
    // Stops the test here if the row is missing, since the next line uses the id to fetch a row.
    ASSERT_NE(list.RowOf(doc.Obj(100)), kNoRow);
    const CommentsRow& a1 = list.Row(list.RowOf(doc.Obj(100)));
    EXPECT_EQ(a1.text[kColumnAuthor], "ann");
    EXPECT_EQ(a1.text[kColumnSubject], "s");
    EXPECT_EQ(a1.text[kColumnModified], "2024/05/03 09:00:00");
    EXPECT_EQ(a1.icon, kCommentNote);
    EXPECT_TRUE(a1.editable);
    EXPECT_EQ(list.RowOf(doc.Obj(102)), kNoRow) << "a Marked state is left out";
    EXPECT_EQ(list.RowOf(doc.Obj(103)), kNoRow) << "so is a reply to it";
}

// The Modified column shows M in the machine's local time of M's day.
TEST_F(CommentsList, DatesShowInLocalTimeOfTheirDay)
{
    CommentsDoc doc({{Note("a1", "/T (ann)")}});
    for (const vqtest::LocalDateCase& c : vqtest::kLocalDateCases) {
        SCOPED_TRACE(c.name);
        // Set before the list is filled and kept to the end of the pass, because c.Slashed() is
        // the text expected in this zone.
        const vqtest::ScopedTimeZone zone(c.zone);
        VqCosDictPut(doc.Obj(100), Atom("M"), VqCosNewString(VqPDDocGetCosDoc(doc.pd), 0, c.pdfDate,
                                                              static_cast<ASInt32>(std::strlen(c.pdfDate))));
        // The list is built anew in each pass, after M has been replaced in the one document they
        // share.
        CVqCommentsList list(kSortByAuthor);
        list.Fill(doc.pd);
        ASSERT_NE(list.RowOf(doc.Obj(100)), kNoRow);
        EXPECT_EQ(list.Row(list.RowOf(doc.Obj(100))).text[kColumnModified], c.Slashed());
    }
}

TEST_F(CommentsList, NoCommentsGivesNoGroupsAndDisablesEverything)
{
    // One page holds only annotations that are not comments, the other holds none; neither may
    // leave an empty group behind.
    CommentsDoc doc({{"/Subtype /Link", "/Subtype /Widget"}, {}});
    CVqCommentsList list;
    list.Fill(doc.pd);
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_TRUE(list.Groups().empty());
    for (const ASInt32 command : {kCmdExpandAll, kCmdCollapseAll, kCmdReply, kCmdDelete, kCmdSortBy}) {
        // Both permissions are given, so only the lack of rows can disable the command. The null
        // list below stands for no document.
        EXPECT_FALSE(CommentsCommandEnabled(command, &list, true, true)) << command;
        EXPECT_FALSE(CommentsCommandEnabled(command, nullptr, true, true)) << "no document: " << command;
    }
}

TEST_F(CommentsList, CommandsFollowTheSelectedRow)
{
    CommentsDoc doc({{Note("a", "/T (ann)")}});
    CVqCommentsList list;
    list.Fill(doc.pd);
    const CommentsRowId group = list.Groups().front();
    const CommentsRowId row = list.RowOf(doc.Obj(100));
    struct Case {
        CommentsRowId selected;
        bool editable, annotating;
        bool reply, del, sort;
    };
    // Reply and Delete need a comment row, not a group or nothing, and each heeds its own
    // permission: Reply follows annotating and Delete follows editable, as the two rows with one
    // flag off show. Sort and Expand All ask only that the list has rows, so they stay enabled in
    // all five cases.
    const Case cases[] = {
        {kNoRow, true, true, false, false, true},  {group, true, true, false, false, true},
        {row, true, true, true, true, true},       {row, false, true, true, false, true},
        {row, true, false, false, true, true},
    };
    for (const Case& c : cases) {
        list.Select(c.selected);
        EXPECT_EQ(CommentsCommandEnabled(kCmdReply, &list, c.editable, c.annotating), c.reply);
        EXPECT_EQ(CommentsCommandEnabled(kCmdDelete, &list, c.editable, c.annotating), c.del);
        EXPECT_EQ(CommentsCommandEnabled(kCmdSortBy, &list, c.editable, c.annotating), c.sort);
        // Expand All is expected to follow the same rule as Sort, so it shares that column.
        EXPECT_EQ(CommentsCommandEnabled(kCmdExpandAll, &list, c.editable, c.annotating), c.sort);
    }
}

TEST_F(CommentsList, AddUpdateAndRemoveKeepGroupsAndRepliesInStep)
{
    // A chain three deep, a1 answered by r1 and r1 by r2, each by a different author, so that
    // regrouping after a removal shows whose group a reply moves to.
    CommentsDoc doc({{Note("a1", "/T (ann) /M (D:20240503120000)"), Note("r1", "/T (bob) /IRT 100 0 R /M (D:20240503120000)"),
                      Note("r2", "/T (cy) /IRT 101 0 R /M (D:20240503120000)"), Note("mk", "/StateModel (Marked)")}});
    CVqCommentsList list(kSortByAuthor);
    list.Fill(doc.pd);
    EXPECT_EQ(Outline(list), (Lines{"ann", "  a1", "    r1", "      r2"}));

    // A Marked state left out at fill is listed when it is added; without T
    // it shows the user's name and T stays unwritten; without M it gets one.
    const CosObj marked = doc.Obj(103);
    ASSERT_NE(list.AddAnnotRow(marked), kNoRow);
    // The name comes in memory the caller must free with VqASMemFree, so it is copied into a
    // string first.
    char* user = CurrentUserName();
    const std::string me = user;
    VqASMemFree(user);
    const CommentsRow& added = list.Row(list.RowOf(marked));
    EXPECT_EQ(added.text[kColumnAuthor], me);
    // The name in the Author column is for display only; adding a row must not write T into the
    // comment. The date is different: M is written, as the next check shows.
    EXPECT_FALSE(VqCosDictKnown(marked, Atom("T")));
    ASTimeRec m{};
    EXPECT_TRUE(VqPDAnnotGetDate(marked, &m));
    EXPECT_FALSE(added.text[kColumnModified].empty());
    EXPECT_EQ(list.Selected(), list.RowOf(marked)) << "the new row is selected";
    EXPECT_EQ(list.Row(list.Row(list.RowOf(marked)).parent).text[kColumnText], me);
    // The core may report a comment the list already holds; the answer is then the existing row's
    // id.
    EXPECT_EQ(list.AddAnnotRow(marked), list.RowOf(marked)) << "a second notice adds no second row";

    // A change refreshes the texts; the row stays in its old group.
    VqCosDictPut(doc.Obj(100), Atom("T"), VqCosNewString(VqPDDocGetCosDoc(doc.pd), 0, "zed", 3));
    VqCosDictPut(doc.Obj(100), Atom("Contents"), VqCosNewString(VqPDDocGetCosDoc(doc.pd), 0, "A1", 2));
    list.UpdateAnnotRow(doc.Obj(100));
    EXPECT_EQ(list.Row(list.RowOf(doc.Obj(100))).text[kColumnAuthor], "zed");
    // The author is now zed, yet the comment is still under ann: an update does not regroup.
    EXPECT_EQ(Outline(list).front(), "ann");
    EXPECT_EQ(Outline(list)[1], "  A1");

    // Removing the parent moves its direct reply, with the reply below it,
    // into the reply author's group (made for it), with the Note icon; the
    // parent's group is left empty and goes.
    list.RemoveAnnotRow(doc.Obj(100));
    EXPECT_EQ(list.RowOf(doc.Obj(100)), kNoRow);
    // r2 is by cy but stays under r1, since only the direct reply of the removed comment becomes a
    // top row. The bob group comes after the user's because it was made later.
    EXPECT_EQ(Outline(list), (Lines{me, "  mk", "bob", "  r1", "    r2"}));
    EXPECT_EQ(list.Row(list.RowOf(doc.Obj(101))).icon, kCommentNote);
    // Groups count as rows: two groups and three comments.
    EXPECT_EQ(list.RowCount(), 5);

    // Goes down the chain from the top, so r2 loses its parent as r1 did before. At the end no
    // group may be left over, which the row count of 0 proves.
    list.RemoveAnnotRow(doc.Obj(101));
    list.RemoveAnnotRow(doc.Obj(102));
    list.RemoveAnnotRow(doc.Obj(103));
    EXPECT_TRUE(Outline(list).empty());
    EXPECT_EQ(list.RowCount(), 0);
}

// A click on a comment in the page reports the thread's first comment. If a reply in that same
// thread is already selected, moving the selection up to the root would lose the reader's place,
// so it stays.
TEST_F(CommentsList, SelectingFromTheViewLeavesASelectedReplySelected)
{
    CommentsDoc doc({{Note("a1", "/T (ann)"), Note("r1", "/T (bob) /IRT 100 0 R")}});
    CVqCommentsList list;
    list.Fill(doc.pd);
    list.Select(list.RowOf(doc.Obj(101)));
    list.SelectAnnotRow(doc.Obj(100));
    EXPECT_EQ(list.Selected(), list.RowOf(doc.Obj(101)));
    EXPECT_EQ(VqCosObjCompare(list.ThreadRoot(list.RowOf(doc.Obj(101))), doc.Obj(100)), 0);
    // With nothing selected there is no reply to keep, and the same call now selects the comment's
    // own row.
    list.Select(kNoRow);
    list.SelectAnnotRow(doc.Obj(100));
    EXPECT_EQ(list.Selected(), list.RowOf(doc.Obj(100)));
}

// An annotation can only be read by its index before the core removes it, and the removal is known
// to have happened only afterwards. CVqPendingRemovals holds the object between the two notices,
// keyed by page and index.
TEST_F(CommentsList, PendingRemovalsAndPageRanges)
{
    CommentsDoc doc({{Note("a1", "/T (ann)")}, {Note("b1", "/T (bob)"), "/Subtype /Link"}});
    CVqCommentsList list;
    list.Fill(doc.pd);
    CVqPendingRemovals pending;
    PDPage page = VqPDDocAcquirePage(doc.pd, 1);
    pending.WillRemove(page, 1);  // the link is no comment
    EXPECT_EQ(pending.Size(), 0u);
    pending.WillRemove(page, 0);
    CosObj removed;
    // Index 1 was the link, which was never recorded, so there is nothing to answer and the entry
    // for index 0 must stay.
    EXPECT_FALSE(pending.Removed(page, 1, removed));
    ASSERT_TRUE(pending.Removed(page, 0, removed));
    // A successful answer also takes the entry out, so a later removal at the same index can't be
    // given this object.
    EXPECT_EQ(pending.Size(), 0u);
    list.RemoveAnnotRow(removed);
    EXPECT_EQ(Outline(list), (Lines{"ann", "  a1"}));
    VqPDPageRelease(page);

    // Both ends of a range are included, so 0 to 0 is the first page alone. Nothing has been
    // deleted from the document itself, which is why adding pages 0 to 1 brings both comments
    // back.
    list.RemovePageRange(doc.pd, 0, 0);
    EXPECT_TRUE(Outline(list).empty());
    list.AddPageRange(doc.pd, 0, 1);
    EXPECT_EQ(Outline(list), (Lines{"ann", "  a1", "bob", "  b1"}));
}

TEST_F(CommentsList, EditingTheTextWritesContentsAndANewDate)
{
    // The date in M is old enough that a year above 2000 proves it was rewritten.
    CommentsDoc doc({{Note("old", "/T (ann) /M (D:20000101)")}});
    CVqCommentsList list;
    list.Fill(doc.pd);
    list.EditText(list.Groups().front(), "not a comment");  // a group row is passed over
    // An editor closed on the same text keeps the comment's date.
    list.EditText(list.RowOf(doc.Obj(100)), "old");
    EXPECT_EQ(Text(VqCosDictGet(doc.Obj(100), Atom("M"))), "(D:20000101)");
    list.EditText(list.RowOf(doc.Obj(100)), "new text");
    EXPECT_EQ(Text(VqCosDictGet(doc.Obj(100), Atom("Contents"))), "(new text)");
    ASTimeRec m{};
    ASSERT_TRUE(VqPDAnnotGetDate(doc.Obj(100), &m));
    EXPECT_GT(m.year, 2000);
}

TEST_F(CommentsList, ReplyTakesTheParentsLookAndSubject)
{
    CommentsDoc doc({{Note("a1", "/T (ann) /C [1 0 0] /RC (<b>x</b>)"), Note("a2", "/T (ann) /Subj (Plan)"),
                      "/Subtype /Link"}});
    struct Case {
        ASUns32 parent;
        const char* subject;
    };
    // Covers a parent without Subj, whose reply still gets the bare prefix, and one with it.
    for (const Case c : {Case{100, "(Re: )"}, Case{101, "(Re: Plan)"}}) {
        const CosObj reply = ReplyToComment(doc.Obj(c.parent), "me");
        ASSERT_EQ(VqCosObjGetType(reply), CosDict);
        EXPECT_EQ(Text(VqCosDictGet(reply, Atom("Subj"))), c.subject);
        EXPECT_EQ(VqCosObjCompare(VqCosDictGet(reply, Atom("IRT")), doc.Obj(c.parent)), 0);
        EXPECT_EQ(Text(VqCosDictGet(reply, Atom("T"))), "(me)");
        // The parent's box is [10 10 30 30]. The reply keeps its top left corner (10, 30) and
        // takes a note's size, 20 wide and 18 high, so its bottom is 30 - 18 = 12.
        EXPECT_EQ(Text(VqCosDictGet(reply, Atom("Name"))), "/Comment");
        // In the thread only: a note's box at the parent's corner, hidden.
        EXPECT_EQ(Text(VqCosDictGet(reply, Atom("Rect"))), "[10 12 30 30]");
        // 30 is 2 + 4 + 8 + 16, which in PDF's annotation flags is Hidden, Print, NoZoom and
        // NoRotate.
        EXPECT_EQ(Text(VqCosDictGet(reply, Atom("F"))), "30");
        EXPECT_TRUE(VqCosDictKnown(reply, Atom("M")));
        EXPECT_TRUE(VqCosDictKnown(reply, Atom("CreationDate")));
        PDPage page = VqPDDocAcquirePage(doc.pd, 0);
        // Compared with the count rather than a fixed index, because each pass adds one more
        // annotation to the page.
        EXPECT_EQ(VqPDPageGetAnnotIndex(page, reply), VqPDPageGetNumAnnots(page) - 1) << "appended last";
        VqPDPageRelease(page);
    }
    // A third reply, this time to the parent that has a colour and rich text: both are carried
    // over to the reply.
    const CosObj first = ReplyToComment(doc.Obj(100), "me");
    EXPECT_EQ(Text(VqCosDictGet(first, Atom("C"))), "[1 0 0]");
    EXPECT_EQ(Text(VqCosDictGet(first, Atom("RC"))), "(<b>x</b>)");

    // No page is passed here, so the comment's own P has to lead to it.
    EXPECT_TRUE(DeleteComment(first));
    PDPage page = VqPDDocAcquirePage(doc.pd, 0);
    EXPECT_LT(VqPDPageGetAnnotIndex(page, first), 0);
    VqPDPageRelease(page);
}

// Another producer's comments may name no page in P: the list knows the
// page each stands on, so a reply lands on it with its P, the comment
// groups by it in Page order, and it can be deleted from it.
TEST_F(CommentsList, CommentsWithoutPStandOnThePageTheListMetThemOn)
{
    // The pointer must live as long as doc, which only refers to what it owns.
    const auto made = CommentsDoc::WithoutPageEntries(
        {{"/Subtype /Ink /InkList [[10 10 20 20]] /T (ann) /Contents (ink)"},
         {"/Subtype /Highlight /QuadPoints [10 30 30 30 10 10 30 10] /T (ann) /Contents (marked)"}});
    const CommentsDoc& doc = *made;
    CVqCommentsList list(kSortByPage);
    list.Fill(doc.pd);
    EXPECT_EQ(Outline(list), (Lines{"Page No: 1", "  ink", "Page No: 2", "  marked"}));

    const CosObj highlight = doc.Obj(120);
    CosObj page;
    // The page was noted when the list was filled. It is the only source for it here, since the
    // highlight has no P.
    ASSERT_TRUE(list.PageOf(highlight, page));
    const CosObj reply = ReplyToComment(highlight, "me", page);
    ASSERT_EQ(VqCosObjGetType(reply), CosDict);
    EXPECT_EQ(VqCosObjCompare(VqCosDictGet(reply, Atom("IRT")), highlight), 0);
    // Page i is object 3 + i, so the second page is object 4.
    EXPECT_EQ(VqCosObjGetID(VqCosDictGet(reply, Atom("P"))), 4u) << "the second page";
    PDPage second = VqPDDocAcquirePage(doc.pd, 1);
    EXPECT_EQ(VqPDPageGetAnnotIndex(second, reply), 1) << "appended to the parent's page";
    // The core's notice of the reply names the page too.
    list.AddAnnotRow(reply, VqPDPageGetCosObj(second));
    VqPDPageRelease(second);
    // The reply has no Contents, so its line is only the four spaces of depth two.
    EXPECT_EQ(Outline(list), (Lines{"Page No: 1", "  ink", "Page No: 2", "  marked", "    "}));

    const CosObj ink = doc.Obj(100);
    ASSERT_TRUE(list.PageOf(ink, page));
    EXPECT_TRUE(DeleteComment(ink, page));
    PDPage first = VqPDDocAcquirePage(doc.pd, 0);
    EXPECT_EQ(VqPDPageGetNumAnnots(first), 0);
    VqPDPageRelease(first);
    // DeleteComment changes the document only; no notices run in this test, so the row is removed
    // by hand.
    list.RemoveAnnotRow(ink);
    EXPECT_EQ(Outline(list), (Lines{"Page No: 2", "  marked", "    "}));
    // The same parent that could be answered with its page gives a null object, whose id is 0,
    // when neither P nor the caller names one.
    EXPECT_EQ(ReplyToComment(highlight, "me").id, 0u) << "without a page given, none is known";
}

// The target is the centre of the comment less the centre of the aperture, here (400, 300). For
// {100, 100, 200, 150} the centre is (150, 125), giving (-250, -175).
TEST_F(CommentsList, ScrollCentresUnlessFullyVisibleOnTheCurrentPage)
{
    const AVDevRect aperture{0, 0, 800, 600};
    struct Case {
        const char* name;
        bool samePage;
        AVDevRect r;
        bool moves;
        ASInt32 x, y;
    };
    // A side that lies on the aperture's edge does not count as fully visible. The last case has
    // odd sums to fix the rounding: (100 + 121) / 2 is 110 and (900 + 951) / 2 is 925, so the
    // target is (110 - 400, 925 - 300) = (-290, 625).
    const Case cases[] = {
        {"inside, same page", true, {100, 100, 200, 150}, false, 0, 0},
        {"inside, other page", false, {100, 100, 200, 150}, true, -250, -175},
        {"touching the edge", true, {0, 100, 200, 150}, true, -300, -175},
        {"below the aperture", true, {100, 900, 121, 951}, true, -290, 625},
    };
    for (const Case& c : cases) {
        ASInt32 x = 0, y = 0;
        EXPECT_EQ(CommentScrollTarget(c.samePage, c.r, aperture, x, y), c.moves) << c.name;
        if (c.moves) {
            EXPECT_EQ(x, c.x) << c.name;
            EXPECT_EQ(y, c.y) << c.name;
        }
    }
}

TEST_F(CommentsList, InsertedPagesGiveTheRowsToAdd)
{
    struct Case {
        const char* name;
        ASInt32 position, first, end, error, pages;
        bool adds;
        ASInt32 from, to;
    };
    // The position is the page the new ones follow, with -1 for before the first and -2 for after
    // the last. The source range excludes its end and the answer includes both ends: 4 to 7 is
    // three pages, which after page 0 become 1 to 3. The page total is taken after the insertion,
    // so two pages at the end of nine are 7 and 8.
    const Case cases[] = {
        {"three pages after the first", 0, 4, 7, 0, 10, true, 1, 3},
        {"before the first page", -1, 0, 2, 0, 5, true, 0, 1},
        {"after the last page", -2, 3, 5, 0, 9, true, 7, 8},
        {"a failed insertion", 0, 0, 3, 1, 4, false, 0, 0},
        {"nothing inserted", 2, 3, 3, 0, 4, false, 0, 0},
    };
    for (const Case& c : cases) {
        // -9 is no page index, so an answer that was never written can't pass for a right one.
        ASInt32 first = -9, last = -9;
        EXPECT_EQ(InsertedPageRange(c.position, c.first, c.end, c.error, c.pages, first, last), c.adds) << c.name;
        if (c.adds) {
            EXPECT_EQ(first, c.from) << c.name;
            EXPECT_EQ(last, c.to) << c.name;
        }
    }
}

TEST_F(CommentsList, ThePaneKeepsOneListPerDocumentAndSortsTheCurrentOne)
{
    CommentsDoc one({{Note("a", "/T (ann)")}});
    CommentsDoc two({{"/Subtype /Square /T (bob)"}});
    CVqCommentsPane pane;
    // Made-up handles: the pane may use them as keys to tell documents apart, but must not look
    // into them.
    const auto docOne = reinterpret_cast<AVDoc>(0x10), docTwo = reinterpret_cast<AVDoc>(0x20);
    // Without a PDDoc there is nothing to fill a list from, so none is opened.
    EXPECT_FALSE(pane.OpenDocumentList(docOne, nullptr));
    ASSERT_TRUE(pane.OpenDocumentList(docOne, one.pd));
    CVqCommentsList* first = pane.CurrentList();
    ASSERT_TRUE(pane.OpenDocumentList(docTwo, two.pd));
    EXPECT_EQ(Outline(*pane.CurrentList()), (Lines{"bob", "  "}));
    // Sorts the list in view, that of the second document; the first document's list is untouched
    // and is found again by its pointer below.
    pane.SortList(kSortByType, two.pd);
    EXPECT_EQ(Outline(*pane.CurrentList()), (Lines{"Square", "  "}));
    ASSERT_TRUE(pane.OpenDocumentList(docOne, one.pd));
    EXPECT_EQ(pane.CurrentList(), first) << "made once per document";
    // Properties, Reply and Delete act on comment rows only.
    CosObj selected;
    first->Select(first->Groups().front());
    EXPECT_FALSE(pane.SelectedComment(selected));
    first->Select(first->RowOf(one.Obj(100)));
    ASSERT_TRUE(pane.SelectedComment(selected));
    EXPECT_EQ(VqCosObjCompare(selected, one.Obj(100)), 0);
    // Dropping the list in view leaves none current. The pane does not fall back to the other
    // document's list, though that one is still kept, as the count shows.
    pane.DropDocumentList(docOne);
    EXPECT_EQ(pane.CurrentList(), nullptr);
    EXPECT_EQ(pane.ListCount(), 1u);
}

namespace {

// The pane's window and the documents' settings, in memory.
class FakePaneSite : public CommentsPaneSite {
public:
    bool PaneVisible() override { return visible; }
    bool PaneAutoHide() override { return autoHide; }
    void ShowPane(bool show) override { visible = show; }
    void SetPaneNeedsDoc(bool value) override { needsDoc = value; }
    // A flag never set gives the fallback and isn't stored, so a test can look in flags to tell an
    // unset flag from one set to false.
    bool DocFlag(AVDoc doc, const char* key, bool fallback) override
    {
        const auto it = flags.find({doc, key});
        return it == flags.end() ? fallback : it->second;
    }
    void SetDocFlag(AVDoc doc, const char* key, bool value) override { flags[{doc, key}] = value; }

    // Public so that a test can play the user, docking or auto-hiding the window, and read what
    // the pane state did to it.
    bool visible = false, autoHide = false, needsDoc = false;
    std::map<std::pair<AVDoc, std::string>, bool> flags;
};

// Distinct handles 0x100, 0x200 and so on. Zero would give a null document, which the pane state
// treats as none.
AVDoc FakeDoc(int n) { return reinterpret_cast<AVDoc>(static_cast<std::uintptr_t>(0x100 * n)); }

}  // namespace

TEST_F(CommentsList, PageModeSeedsThePaneOfEachDocument)
{
    CommentsDoc doc({{Note("a", "/T (ann)")}});
    struct Case {
        const char* mode;
        bool shown;
        bool flagSet;
    };
    // A document whose page mode asks for something else gets the flag set to false, while one
    // with no page mode gets no flag at all. Either way the pane stays hidden and no list is made.
    for (const Case c : {Case{"UseComments", true, true}, Case{"UseNone", false, true}, Case{nullptr, false, false}}) {
        CVqCommentsPane pane;
        FakePaneSite site;
        CVqCommentsPaneState state(pane, site);
        state.DocDidOpen(FakeDoc(1), c.mode ? Atom(c.mode) : ASAtomNull);
        EXPECT_EQ(site.flags.count({FakeDoc(1), kUseCommentsKey}) == 1, c.flagSet) << (c.mode ? c.mode : "none");
        // Activation comes as two notices, and the window is checked only after both, as the
        // program would send them.
        state.DocDidActivate(FakeDoc(1), doc.pd);
        state.DocDidActivateAgain(FakeDoc(1));
        EXPECT_EQ(site.visible, c.shown);
        EXPECT_EQ(pane.CurrentList() != nullptr, c.shown) << "the list is made when the pane shows";
    }
}

TEST_F(CommentsList, EachDocumentRemembersItsPaneAndTheButtonFollows)
{
    CommentsDoc one({{Note("a", "/T (ann)")}});
    CommentsDoc two({{Note("b", "/T (bob)")}});
    CVqCommentsPane pane;
    FakePaneSite site;
    CVqCommentsPaneState state(pane, site);

    // Run before any document is active: nothing opens, and as the window was hidden already the
    // button's caption has no change to report.
    state.Toggle(nullptr, nullptr);
    EXPECT_FALSE(site.visible) << "no document: the toggle only hides";
    EXPECT_EQ(state.CaptionChange(), "");

    state.Toggle(FakeDoc(1), one.pd);
    EXPECT_TRUE(site.visible);
    EXPECT_TRUE(state.Checked());
    // CaptionChange answers the new caption once and then an empty string until the pane is shown
    // or hidden again, so the order of these calls matters.
    EXPECT_EQ(state.CaptionChange(), "Close Pane");
    EXPECT_EQ(state.CaptionChange(), "") << "unchanged since";
    EXPECT_EQ(Outline(*pane.CurrentList()), (Lines{"ann", "  a"}));

    // Over to the second document, whose pane was never opened.
    site.autoHide = true;
    // The window's auto-hide state is read at this point and kept for the document being left.
    state.DocWillDeactivate(FakeDoc(1));
    // Turned off again before the second document comes in, so that needsDoc being true on the way
    // back must come from what was kept for the first document.
    site.autoHide = false;
    state.DocDidActivate(FakeDoc(2), two.pd);
    state.DocDidActivateAgain(FakeDoc(2));
    EXPECT_FALSE(site.visible);
    EXPECT_FALSE(site.needsDoc);
    // Switching documents hid the window, so the caption changes though nobody pressed the button.
    EXPECT_EQ(state.CaptionChange(), "Open Pane");

    // And back: the first shows its list again, auto-hidden as it was.
    state.DocWillDeactivate(FakeDoc(2));
    state.DocDidActivate(FakeDoc(1), one.pd);
    state.DocDidActivateAgain(FakeDoc(1));
    EXPECT_TRUE(site.visible);
    EXPECT_TRUE(site.needsDoc);
    EXPECT_EQ(Outline(*pane.CurrentList()), (Lines{"ann", "  a"}));

    // Saving rebuilds the list; closing hides the pane and drops it.
    CVqCommentsList* before = pane.CurrentList();
    // The list is let go before the save and filled again after it, so between the two notices the
    // pane has no current list.
    state.DocWillSave(FakeDoc(1));
    EXPECT_EQ(pane.CurrentList(), nullptr);
    state.DocDidSave(FakeDoc(1), one.pd);
    ASSERT_NE(pane.CurrentList(), nullptr);
    EXPECT_NE(pane.CurrentList(), before);
    EXPECT_EQ(Outline(*pane.CurrentList()), (Lines{"ann", "  a"}));
    state.DocWillClose(FakeDoc(1));
    EXPECT_FALSE(site.visible);
    EXPECT_EQ(pane.CurrentList(), nullptr);
}

TEST_F(CommentsList, InsertedAndDeletedPagesAddAndRemoveTheirRows)
{
    CommentsDoc doc({{Note("p0", "/T (a)")}, {Note("p1", "/T (b)")}, {Note("p2", "/T (c)")}});
    CVqCommentsPane pane;
    FakePaneSite site;
    CVqCommentsPaneState state(pane, site);
    // Toggling opens the pane and makes the list that the page notices below act on.
    state.Toggle(FakeDoc(1), doc.pd);
    // The notice comes before the deletion and its range includes both ends, so pages 1 and 2 lose
    // their rows. The document itself keeps its three pages throughout, and the insertions below
    // read their comments again from it.
    state.PagesWillBeDeleted(doc.pd, 1, 2);
    EXPECT_EQ(Outline(*pane.CurrentList()), (Lines{"a", "  p0"}));
    state.PagesInserted(doc.pd, 0, 0, 2, 5);  // failed: nothing
    EXPECT_EQ(Outline(*pane.CurrentList()), (Lines{"a", "  p0"}));
    // 8 - 7 is one page, and after the last of three that is page 2, so c comes back.
    state.PagesInserted(doc.pd, -2, 7, 8, 0);  // one page after the last
    EXPECT_EQ(Outline(*pane.CurrentList()), (Lines{"a", "  p0", "c", "  p2"}));
    // One page after page 0 is page 1. Its group b is new to the list and goes to the end,
    // although its page stands before that of c.
    state.PagesInserted(doc.pd, 0, 3, 4, 0);  // one page after the first
    EXPECT_EQ(Outline(*pane.CurrentList()), (Lines{"a", "  p0", "c", "  p2", "b", "  p1"}));
}
