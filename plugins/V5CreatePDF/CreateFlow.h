#pragma once
// Create PDF and Combine Files: the dialog, every listed file turned into a
// PDF at the chosen place (PDF files copied), the results merged in list
// order when combining, the progress window between files, and the results
// opened when asked.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"
#include "plugins/V5CreatePDF/CreateProgress.h"

namespace v5createpdf {

class CreateDialogModel;

// Runs the dialog over the model; true when it ended with Create. Tests put
// a script in place of the window (null restores it).
using CreateDialogRunner = std::function<bool(CreateDialogModel& model)>;
void SetCreateDialogRunner(CreateDialogRunner runner);
// Makes the progress window of a run; tests put a recording one in place
// of the window (null restores it).
using ProgressMaker = std::function<std::unique_ptr<CreateProgress>()>;
void SetProgressMaker(ProgressMaker maker);

// The progress window of a run (the tests' when they put one in place); one
// that shows nothing where no window can be made.
std::unique_ptr<CreateProgress> MakeProgress();

void CreateOrCombineFiles(bool combine, const std::vector<std::string>& initial);

// Slot 2 of the create service table: the Combine Files dialog with the
// files listed.
void CombineListedFiles(const char* const* paths, ASInt32 count);

// "a.pdf" becomes "a(1).pdf", then "a(2).pdf", while a file of that name
// exists.
void MakeUniqueName(std::string& path);

// The program's save dialog for a PDF, proposing the name of path with
// ".pdf"; 1 and path the chosen one, 0 (path unchanged) when cancelled.
ASInt16 AskSaveName(std::string& path);

}  // namespace v5createpdf
