#pragma once
// The comments list of one document, without a window: group rows (one per
// value of the sort key, in the order their first member is met) holding
// comment rows, replies nested under the comment they answer. It is filled
// from the document and follows annotations as they are added, changed and
// removed; a window shows it through CommentsListView. Rows are found by
// map (annotation -> row, group key -> row), never by walking the list.

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/hft/VqTypes.h"

namespace v5annots {

enum CommentsSortOrder : ASInt16 {
    kSortByType = 0,
    kSortByPage = 1,
    kSortByAuthor = 2,
    kSortByDate = 3,
};

// The columns of every list.
enum CommentsColumn { kColumnText = 0, kColumnAuthor = 1, kColumnSubject = 2, kColumnModified = 3, kColumnCount = 4 };

// What the list reads of one annotation (texts in UTF-8, empty when absent).
struct CommentEntry {
    CosObj annot;
    ASInt16 type = -1;  // comment type code; negative: no comment
    ASAtom subtype = ASAtomNull;
    bool hasIrt = false;
    CosObj irt;
    // The page dictionary the comment stands on: where the list met it
    // when it knows that, else the comment's P. Another producer's
    // comments may carry no P.
    bool hasPage = false;
    CosObj page;
    bool hasAuthor = false;
    std::string author, subject, contents;
    bool hasDate = false;
    ASTimeRec date{};
    bool marked = false;  // StateModel "Marked"
};
// Reads the annotation; false when it is not a dictionary or not a comment.
// standsOn, when a dictionary, is the page whose Annots hold it.
bool ReadCommentEntry(CosObj annot, CommentEntry& entry, CosObj standsOn = CosObj{});
// "2024/03/05 09:07:02"
std::string CommentDateText(const ASTimeRec& date);

using CommentsRowId = ASInt32;
constexpr CommentsRowId kNoRow = -1;

// What a change of a list touched: its rows (any of them may be gone), the
// texts of one row, or which row is selected. A window that shows the list
// redraws no more than that, so a row being typed into stays open.
enum class CommentsChange { Rows, RowTexts, Selection };

struct CommentsRow {
    CommentsRowId parent = kNoRow;  // kNoRow: a group row
    std::vector<CommentsRowId> children;
    CosObj annot;           // comment rows
    CosObj page;            // comment rows: the page dictionary it stands on
    bool hasPage = false;
    std::string groupKey;   // group rows
    std::string text[kColumnCount];
    ASInt16 icon = -1;      // comment type code of the row's icon; -1 none
    bool editable = false;  // the Text cell
    bool alive = true;
    bool IsGroup() const { return parent == kNoRow; }
};

class CVqCommentsList {
public:
    explicit CVqCommentsList(ASInt16 order = kSortByAuthor) : mOrder(order) {}

    // Empties the list and fills it from every page of doc. Each page runs
    // under its own catch: a page that cannot be read keeps what it gave.
    // Progress, when given, is told of each page.
    using Progress = void (*)(void* data, ASInt32 pass, ASInt32 value, ASInt32 total);
    void Fill(PDDoc doc, Progress progress = nullptr, void* progressData = nullptr);
    void Clear();
    ASInt16 Order() const { return mOrder; }
    void SetOrder(ASInt16 order) { mOrder = order; }

    // One annotation added to page (its page dictionary; the null object
    // when not known, and then its P says) (a reply to an unlisted comment
    // is not shown); gives it M of the local time when it has none, unless
    // it is one that left its page and came back; selects its row.
    // Answers the new row or kNoRow.
    CommentsRowId AddAnnotRow(CosObj annot, CosObj page = CosObj{});
    // Refreshes the row's texts; it stays in its group.
    void UpdateAnnotRow(CosObj annot);
    // Takes the row out; its direct replies move, with their own replies,
    // into the groups of their own keys; groups left empty go.
    void RemoveAnnotRow(CosObj annot);
    // Selects the annotation's row unless one of its replies is selected.
    void SelectAnnotRow(CosObj annot);
    // Every comment of the pages first..last (inclusive) of doc.
    void AddPageRange(PDDoc doc, ASInt32 first, ASInt32 last);
    void RemovePageRange(PDDoc doc, ASInt32 first, ASInt32 last);

    // Writes the row's new text as the annotation's Contents (with a new M)
    // when it differs from what is stored; the same text changes nothing.
    void EditText(CommentsRowId row, const std::string& text);

    // Rows in the list's order: top level, then depth first.
    const std::vector<CommentsRowId>& Groups() const { return mGroups; }
    const CommentsRow& Row(CommentsRowId id) const { return mRows[static_cast<std::size_t>(id)]; }
    std::vector<CommentsRowId> RowsInOrder() const;
    CommentsRowId RowOf(CosObj annot) const;
    CommentsRowId GroupOf(const std::string& key) const;
    ASInt32 RowCount() const { return mLiveRows; }
    CommentsRowId Selected() const { return mSelected; }
    void Select(CommentsRowId row) { mSelected = row; }
    // The thread's first comment: IRT followed up from the row's annotation.
    CosObj ThreadRoot(CommentsRowId row) const;
    // The page dictionary the annotation's row stands on; false when it has
    // no row or the row no page.
    bool PageOf(CosObj annot, CosObj& page) const;

    // Called after every change of rows, so a window can follow; row is the
    // row of RowTexts, else kNoRow.
    using Changed = void (*)(void* data, CommentsChange what, CommentsRowId row);
    void SetChanged(Changed changed, void* data)
    {
        mChanged = changed;
        mChangedData = data;
    }

private:
    std::string GroupKey(const CommentEntry& e, ASInt32 pageNum) const;
    std::string GroupLabel(const CommentEntry& e, ASInt32 pageNum) const;
    CommentsRowId NewRow(CommentsRowId parent);
    CommentsRowId NewGroup(const std::string& key, const std::string& label);
    CommentsRowId NewComment(CommentsRowId parent, const CommentEntry& e, const std::string& author, ASInt16 icon);
    void Detach(CommentsRowId row);
    void Attach(CommentsRowId row, CommentsRowId parent);
    void Drop(CommentsRowId row);
    bool HasSelectedBelow(CommentsRowId row) const;
    void Notify(CommentsChange what = CommentsChange::Rows, CommentsRowId row = kNoRow);

    ASInt16 mOrder;
    std::vector<CommentsRow> mRows;
    std::vector<CommentsRowId> mGroups;
    std::unordered_map<ASUns64, CommentsRowId> mByAnnot;
    std::unordered_map<std::string, CommentsRowId> mByGroup;
    // Comments that left their page while the list was kept: one that comes
    // back (undo, redo) is added as it was, with no date of the moment.
    std::unordered_set<ASUns64> mLeft;
    ASInt32 mLiveRows = 0;
    CommentsRowId mSelected = kNoRow;
    Changed mChanged = nullptr;
    void* mChangedData = nullptr;
};

// The pending-removal map between the core's notices 23 (annotation will
// be removed) and 24 (removed): the annotation at index is kept until its
// removal is confirmed.
class CVqPendingRemovals {
public:
    void WillRemove(PDPage page, ASInt32 index);
    // The annotation stored for (page, index) and its entry gone; false
    // when none was stored.
    bool Removed(PDPage page, ASInt32 index, CosObj& annot);
    std::size_t Size() const { return mPending.size(); }
    void Clear() { mPending.clear(); }

private:
    std::unordered_map<ASUns64, CosObj> mPending;
};

// Where the view scrolls so that r (device rectangle of the thread's first
// comment) stands in the middle of aperture; false when r already lies
// strictly inside the aperture of its own page and nothing moves.
bool CommentScrollTarget(bool onCurrentPage, const AVDevRect& r, const AVDevRect& aperture, ASInt32& x, ASInt32& y);

// Whether each of the pane's commands is enabled.
enum CommentsCommand : ASInt32 {
    kCmdExpandAll = 1029,
    kCmdCollapseAll = 1061,
    kCmdReply = 1062,
    kCmdDelete = 1063,
    kCmdSortBy = 1064,
};
// list is the current list (or null); editable and annotating say whether
// the selected comment may be changed and the document annotated.
bool CommentsCommandEnabled(ASInt32 command, const CVqCommentsList* list, bool editable, bool annotating);

// A reply to parent (a Text annotation on parent's page in ReplyRect of its
// Rect, with the reply flags, P of that page, parent's C and RC, IRT, T =
// author, Subj "Re: <parent's Subj>", Name Comment, CreationDate and M now),
// added after the page's last annotation. page is the page dictionary the
// parent stands on; the null object takes the parent's P. Null object when
// neither names a page.
CosObj ReplyToComment(CosObj parent, const char* author, CosObj page = CosObj{});
// Removes the annotation from page (as above); false when it has no page.
bool DeleteComment(CosObj annot, CosObj page = CosObj{});

}  // namespace v5annots
