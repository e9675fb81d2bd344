#pragma once
// The Delete and Rotate commands: the entry that fills the request from the
// active document, the dialog, and the operation that changes the pages in
// one undo group with the status bar's progress shown.

#include <vector>

#include "core/hft/VqTypes.h"
#include "plugins/V5PageEdit/PageRequests.h"

namespace pageedit {

// Shows a dialog on the request; true when it ended with OK. The program
// shows the windows; tests answer as a person would.
using RequestDialog = bool (*)(ASCab request);
void SetDeleteDialog(RequestDialog dialog);
void SetRotateDialog(RequestDialog dialog);
void SetExtractDialog(RequestDialog dialog);
RequestDialog ExtractDialog();

// The pages selected in the pages pane for the document, when the pane's
// current list is that document's (false otherwise).
using PaneSelection = bool (*)(AVDoc doc, std::vector<ASInt32>& selected);
void SetPaneSelection(PaneSelection selection);
// The pane's selection for the document; false when the pane's current list
// is not that document's.
bool PaneSelectionOf(AVDoc doc, std::vector<ASInt32>& selected);

// The pages of the request, checked before anything changes: false, with
// the parser's message shown, when its range is refused.
bool ReadRequest(PDDoc doc, ASCab request, RequestPages& pages);

// The entry of a command on a preference section: the page count, the
// current page and the pane's selection go into the section, then the
// dialog shows and on OK the operation runs.
void RunPageCommand(const char* section, RequestDialog dialog, bool (*operation)(PDDoc, ASCab));

// The execute procedures of the buttons and menu items.
void DeleteCommand(void* data = nullptr);
void RotateCommand(void* data = nullptr);

// The operations, run after the dialog's OK. False, with the message or the
// error shown and the progress ended, when the request's range is refused
// or the core refused a change; the steps of the changes made stay in the
// group, so one Undo restores the document.
bool DeletePages(PDDoc doc, ASCab request);
bool RotatePages(PDDoc doc, ASCab request);

}  // namespace pageedit
