#pragma once
// The window of the create and combine flow: the Create PDF Files dialog
// over its model (its progress window is the plug-ins' shared one).

namespace v5createpdf {

class CreateDialogModel;

// The dialog, modal over the main frame; true when it ended with Create.
bool RunCreateDialog(CreateDialogModel& model);

}  // namespace v5createpdf
