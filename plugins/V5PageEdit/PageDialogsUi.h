#pragma once
// The windows of the page dialogs (delete, extract, rotate, insert, replace) over their
// window-free logic, and the dialog helpers the page dialogs share:
// shortening a label to its width and choosing a folder.

#include <string>

#include "core/hft/VqTypes.h"

class wxWindow;

namespace pageedit {

// The dialogs, modal over the main frame; true when they end with OK.
bool RunDeleteDialog(ASCab request);
bool RunExtractDialog(ASCab request);
bool RunRotateDialog(ASCab request);
// Asks for the source first; the dialog shows only when one passed.
bool RunInsertDialog(ASCab request);
bool RunReplaceDialog(ASCab request);

// Shortens the window's text, ending it with "...", until it fits the
// window's width less 5 pixels in the window's font.
void FitWindowText(wxWindow* window);

// The folder chooser on path; on OK path becomes the chosen folder, on
// cancel it keeps its text.
bool BrowseForFolder(std::string& path, wxWindow* owner);

}  // namespace pageedit
