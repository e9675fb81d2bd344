#pragma once
// The mark design dialogs' windows (text, image and PDF-page marks), shown
// modeless by the profiles dialog, and the Go To Page and Go To Remote
// dialogs they open for a mark's action.

#include "core/hft/VqTypes.h"

class wxWindow;

namespace watermarks {

class CMarkItem;
class CProfilesModel;

// Opens the design dialog of mark's kind over the profiles dialog; it
// answers the model when it closes.
void OpenMarkDesignDialog(wxWindow* parent, CProfilesModel& model, CMarkItem* mark, bool isNew);

// The destination dialogs, modal: false when cancelled.
bool RunGoToPageDialog(wxWindow* parent, CosObj action, PDDoc doc);
bool RunGoToRemoteDialog(wxWindow* parent, CosObj action, PDDoc doc);

}  // namespace watermarks
