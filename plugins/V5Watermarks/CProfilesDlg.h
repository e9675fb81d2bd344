#pragma once
// The profiles dialog's window: the tree of the profiles model, its
// buttons, and the preview of the selection; and the preview window that
// paints the preview document's page.

class wxWindow;

namespace marks {
class CBPDoc;
}

namespace watermarks {

class CMarkItem;
class CProfilesModel;

// Shows the profiles dialog of kind modally over the main frame.
void RunProfilesDialog(int kind);

// The design dialog of a mark, opened modeless by the profiles dialog; it
// answers through the model's OnMarkAdded, OnMarkAddCancelled,
// OnMarkEdited or OnMarkEditCancelled. Null: marks are added with their
// defaults.
using DesignDialogOpener = void (*)(wxWindow* parent, CProfilesModel& model, CMarkItem* mark, bool isNew);
void SetDesignDialogOpener(DesignDialogOpener opener);
// The profiles dialog, after a design dialog closed: its controls come
// back and the preview is drawn again.
void DesignDialogClosed(wxWindow* profilesDialog);

}  // namespace watermarks
