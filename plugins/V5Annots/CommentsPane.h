#pragma once
// The comments pane: a docking window in the host's review bar, made by
// start-up. Its list, toolbar and commands are not built yet; the object
// holds the window, its review-bar record and the review bar's menu, and the
// procedures the ribbon and menus call to show it.

#include "core/hft/VqTypes.h"

namespace v5annots {

// Makes the pane's docking window as a child of the main frame with the
// caption and the first rectangle (pixels); null when it cannot. Destroys
// one again. The pane's window layer sets them; until then no window is
// made (and start-up stops at the pane, as when a window cannot be made).
using CommentsPaneWindowMaker = void* (*)(void* mainFrame, const char* caption, const AVDevRect& rect);
using CommentsPaneWindowDestroyer = void (*)(void* window);
void SetCommentsPaneWindowMaker(CommentsPaneWindowMaker make, CommentsPaneWindowDestroyer destroy);

class CVqCommentsPane {
public:
    CVqCommentsPane() = default;
    ~CVqCommentsPane();
    CVqCommentsPane(const CVqCommentsPane&) = delete;
    CVqCommentsPane& operator=(const CVqCommentsPane&) = delete;

    // The window, 400 wide and height high; false when none could be made.
    bool CreatePaneWindow(void* mainFrame, const char* caption, ASInt32 height);
    void* Window() const { return mWindow; }

    AVReviewBarPane paneRecord = nullptr;
    AVMenu reviewBarMenu = nullptr;  // the host's "AVReviewBar:Menu", or null

private:
    void* mWindow = nullptr;
};

// The pane toggle command, the Open Pane state (true when a document is
// active) and the checked state of the ribbon's and menus' pane elements.
ASBool CommentsPaneToggle(void* clientData);
ASBool CommentsPaneStateEnabled(void* clientData);
ASBool CommentsPaneChecked(void* clientData);
// The toggle command as a menu item's execute procedure.
void CommentsPaneToggleItem(void* clientData);

}  // namespace v5annots
