#pragma once
// Insert, Replace and Extract: the commands that move pages between files.
// Insert copies pages of another PDF file into the active document, Replace
// swaps a run of its pages for pages of another file, Extract copies pages
// into a new document in its own window (and can remove them afterwards).
// None of them records undo steps.

#include <string>

#include "core/hft/VqTypes.h"
#include "plugins/V5PageEdit/PageCommands.h"

namespace pageedit {

void SetInsertDialog(RequestDialog dialog);
void SetReplaceDialog(RequestDialog dialog);

// Asks for a PDF file and checks that it opens without a password and is
// not protected; then the request holds its path, its file name and its
// page count. False, with the reason shown, otherwise: the request keeps
// the source it had.
bool ChooseSourceFile(ASCab request);

// The execute procedures of the buttons and menu items.
void InsertCommand(void* data = nullptr);
void ReplaceCommand(void* data = nullptr);
void ExtractCommand(void* data = nullptr);

// The operations, run after the dialog's OK; false with the error shown.
// Insert and Replace change nothing when the copy fails; Extract removes
// (when asked) only the pages it copied and names those it could not copy.
bool InsertPages(PDDoc doc, ASCab request);
bool ReplacePages(PDDoc doc, ASCab request);
bool ExtractPages(PDDoc doc, ASCab request);

// The file name of a path: what follows its last '/' or '\\'.
std::string FileNameOf(const std::string& path);

}  // namespace pageedit
