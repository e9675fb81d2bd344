#pragma once
// The comments pane: a docking window in the host's review bar, made by
// start-up. Its list, toolbar and commands are not built yet; the object
// holds the window, its review-bar record and the review bar's menu, and the
// procedures the ribbon and menus call to show it.

#include <memory>
#include <unordered_map>

#include "core/hft/VqTypes.h"
#include "plugins/V5Annots/CommentsList.h"

namespace v5annots {

// Makes the pane's docking window as a child of the main frame with the
// caption and the first rectangle (pixels); null when it cannot. Destroys
// one again. The pane's window layer sets them; until then no window is
// made (and start-up stops at the pane, as when a window cannot be made).
using CommentsPaneWindowMaker = void* (*)(void* mainFrame, const char* caption, const AVDevRect& rect);
using CommentsPaneWindowDestroyer = void (*)(void* window);
void SetCommentsPaneWindowMaker(CommentsPaneWindowMaker make, CommentsPaneWindowDestroyer destroy);
// Called when the pane's current list changes (another document, a new
// order, any of its rows), so its window shows it; none without a window.
using CommentsPaneRefresher = void (*)(CommentsChange what, CommentsRowId row);
void SetCommentsPaneRefresher(CommentsPaneRefresher refresh);

class CVqCommentsPane {
public:
    CVqCommentsPane() = default;
    ~CVqCommentsPane();
    CVqCommentsPane(const CVqCommentsPane&) = delete;
    CVqCommentsPane& operator=(const CVqCommentsPane&) = delete;

    // The window, 400 wide and height high; false when none could be made.
    bool CreatePaneWindow(void* mainFrame, const char* caption, ASInt32 height);
    void* Window() const { return mWindow; }

    // The document's list becomes current, made and filled from its core
    // document on first use. False without a core document.
    bool OpenDocumentList(AVDoc doc, PDDoc pdDoc);
    // The document's list goes; no list is current afterwards.
    void DropDocumentList(AVDoc doc);
    // The sort order of every list; the current list is filled again.
    void SortList(ASInt16 order, PDDoc pdDoc);
    // The selected comment's properties, through its subtype's handler; a
    // group row carries no annotation and is passed over.
    void ShowSelectedProperties(AVPageView view);
    // The selected row's annotation and, when asked, the page dictionary it
    // stands on (the null object when the list does not know it); false for
    // no selection or a group row.
    bool SelectedComment(CosObj& annot, CosObj* page = nullptr) const;
    ASInt16 SortOrder() const { return mOrder; }
    CVqCommentsList* CurrentList() const { return mCurrent; }
    std::size_t ListCount() const { return mLists.size(); }

    AVReviewBarPane paneRecord = nullptr;
    AVMenu reviewBarMenu = nullptr;  // the host's "AVReviewBar:Menu", or null

private:
    void* mWindow = nullptr;
    std::unordered_map<AVDoc, std::unique_ptr<CVqCommentsList>> mLists;
    CVqCommentsList* mCurrent = nullptr;
    ASInt16 mOrder = kSortByAuthor;
};

// The pages whose rows are added after the core's notice of pages inserted
// at position (-1: before the first page, -2: after the last) from the
// source pages [firstSource, endSource) of a document now numPages long;
// false when the insertion failed (error not 0) or added nothing.
bool InsertedPageRange(ASInt32 position, ASInt32 firstSource, ASInt32 endSource, ASInt32 error, ASInt32 numPages,
                       ASInt32& first, ASInt32& last);

// The pane toggle command, the Open Pane state (true when a document is
// active) and the checked state of the ribbon's and menus' pane elements.
ASBool CommentsPaneToggle(void* clientData);
ASBool CommentsPaneStateEnabled(void* clientData);
ASBool CommentsPaneChecked(void* clientData);
// The toggle command as a menu item's execute procedure.
void CommentsPaneToggleItem(void* clientData);

}  // namespace v5annots
