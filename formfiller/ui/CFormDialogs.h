#pragma once
// The form windows' dialogs: the zoom level, and the question whether to
// look for the PDF an FDF file names when it is not where the file says.

#include <optional>
#include <string>

#include <wx/dialog.h>

class wxTextCtrl;

// "Set Zoom Level": OK takes the number typed; text that is no number is
// refused before the dialog closes.
class CFormZoomDlg : public wxDialog {
public:
    CFormZoomDlg(wxWindow* parent, double shown);
    double Value() const { return mValue; }
    wxTextCtrl* Edit() const { return mEdit; }

private:
    void OnOk();

    wxTextCtrl* mEdit = nullptr;
    double mValue = 0;
};

// Yes is wxID_OK (look for the PDF), No wxID_CANCEL.
class CCheckImport : public wxDialog {
public:
    CCheckImport(wxWindow* parent, const std::string& text);
};
