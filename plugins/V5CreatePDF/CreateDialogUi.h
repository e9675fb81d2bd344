#pragma once
// The windows of the create and combine flow: the Create PDF Files dialog
// over its model and the modeless progress window.

#include <memory>

#include "plugins/V5CreatePDF/CreateProgress.h"

namespace v5createpdf {

class CreateDialogModel;

// The dialog, modal over the main frame; true when it ended with Create.
bool RunCreateDialog(CreateDialogModel& model);

// "Please Wait...", with the main window disabled while it lives; null when
// no window can be made.
std::unique_ptr<CreateProgress> MakeProgressWindow();

}  // namespace v5createpdf
