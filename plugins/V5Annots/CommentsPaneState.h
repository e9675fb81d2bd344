#pragma once
// When the comments pane shows, per document, and how its lists follow the
// document's life: opening (the catalog's PageMode), activation and
// deactivation (each document remembers whether its pane was open and
// auto-hidden), closing, saving, pages inserted and deleted, comments
// added, changed and removed, and the view's focus comment. The pane's
// window and the document's settings are reached through CommentsPaneSite,
// so the logic runs without windows.

#include <string>

#include "core/hft/VqTypes.h"
#include "plugins/V5Annots/CommentsList.h"

namespace v5annots {

class CVqCommentsPane;

// What the logic needs of the pane's window and the open documents.
class CommentsPaneSite {
public:
    virtual ~CommentsPaneSite() = default;
    virtual bool PaneVisible() = 0;
    virtual bool PaneAutoHide() = 0;
    virtual void ShowPane(bool show) = 0;
    // The review bar's auto-hide flag of the pane.
    virtual void SetPaneNeedsDoc(bool autoHide) = 0;
    // A bool of the document's settings, kept while it is open.
    virtual bool DocFlag(AVDoc doc, const char* key, bool fallback) = 0;
    virtual void SetDocFlag(AVDoc doc, const char* key, bool value) = 0;
};

inline constexpr const char* kUseCommentsKey = "kUseComments";
inline constexpr const char* kCommentsAutoHideKey = "kIsCommentsAutoHide";

class CVqCommentsPaneState {
public:
    CVqCommentsPaneState(CVqCommentsPane& pane, CommentsPaneSite& site) : mPane(pane), mSite(site) {}

    // The Open Pane button, the Comments check box and menu items: shows
    // the pane with the active document's list, or hides it.
    void Toggle(AVDoc active, PDDoc activePD);
    // The caption the Open Pane button needs now ("Close Pane" or "Open
    // Pane"), or empty when the pane's visibility is as seen last time.
    std::string CaptionChange();
    // The check box and menu item: auto-hidden or visible.
    bool Checked();

    // A document opened whose catalog's PageMode is pageMode (ASAtomNull
    // when it is missing or no name).
    void DocDidOpen(AVDoc doc, ASAtom pageMode);
    void DocWillClose(AVDoc doc);
    // The first notice of activation opens the list; the second shows the
    // pane as the document left it.
    void DocDidActivate(AVDoc doc, PDDoc pd);
    void DocDidActivateAgain(AVDoc doc);
    void DocWillDeactivate(AVDoc doc);
    void DocWillSave(AVDoc active);
    void DocDidSave(AVDoc active, PDDoc activePD);
    // Pages of the active document.
    void PagesWillBeDeleted(PDDoc activePD, ASInt32 first, ASInt32 last);
    void PagesInserted(PDDoc activePD, ASInt32 position, ASInt32 firstSource, ASInt32 endSource, ASInt32 error);

private:
    CVqCommentsPane& mPane;
    CommentsPaneSite& mSite;
    bool mSeenVisible = false;
};

// The plug-in's pane state over the host: the toggle command for the active
// document, the checked state, and the Open Pane caption kept in step.
void CommentsPaneToggleActive();
// Unload and reset: the pane's state, the documents' flags and pending
// removals go with the pane.
void ForgetCommentsPaneState();
bool CommentsPaneIsChecked();
void CommentsPaneFollowCaption();
// A row chosen in the list: the view's focus goes to the thread's first
// comment and, unless it is fully in view on the current page, the view
// turns to its page and centres it.
void CommentsPaneRowSelected(CommentsRowId row);
// Reply and Delete of the pane's toolbar and comment menu, for the selected
// comment row (nothing for a group row). Reply answers the reply, or the
// null object when none was made.
CosObj CommentsPaneReplyToSelected();
void CommentsPaneDeleteSelected();
void CommentsPaneShowSelectedProperties();
// Sort By: every list's order; the current list is filled again.
void CommentsPaneSortCurrent(ASInt16 order);
// Whether the toolbar's command (CommentsCommand) is enabled now.
bool CommentsPaneCommandEnabled(ASInt32 command);

}  // namespace v5annots
