#pragma once
// The stamp dialogs' windows over their window-free logic
// (StampDialogModels.h): stamp properties, manage stamps with its deletion
// question, and the preview sheet both show.

#include "core/hft/VqTypes.h"

class wxWindow;

namespace stamper {

// Modal over the main frame; true when the stamp was saved.
bool RunStampPropertiesDialog(ASInt32 index);
void RunManageStampsDialog();
// "Are you sure you want to delete this stamp?": true for Yes.
bool RunConfirmDeletion(wxWindow* parent);

}  // namespace stamper
