#pragma once
// The comments pane's window over wxWidgets: a toolbar (Expand All,
// Collapse All, Reply, Delete and Sort By with its drop-down of orders)
// above a tree of the current list (Text with the comment's icon and
// editable in place, Author, Subject, Modified), single whole-row
// selection and a menu of Reply, Delete and Properties on comment rows.
// The plug-in's entry sets these as the pane's window maker.

#include "core/hft/VqTypes.h"
#include "plugins/V5Annots/CommentsList.h"

namespace v5annots {

void* MakeCommentsPaneWindow(void* mainFrame, const char* caption, const AVDevRect& rect);
void DestroyCommentsPaneWindow(void* window);
// The window follows a change of the pane's current list (which list it is,
// its rows, a row's texts, the selected row).
void RefreshCommentsPaneWindow(CommentsChange what, CommentsRowId row);

}  // namespace v5annots
