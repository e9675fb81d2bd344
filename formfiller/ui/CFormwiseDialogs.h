#pragma once
// Formwise's two small dialogs: the About box with the program's version,
// and the question whether a document without form fields should open in
// the main program instead.

#include <wx/dialog.h>

class wxStaticText;

class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* parent);
    wxStaticText* VersionText() const { return mVersion; }

private:
    wxStaticText* mVersion = nullptr;
};

// Yes is wxID_OK, No wxID_CANCEL; Enter answers Yes.
class CNotFormDlg : public wxDialog {
public:
    explicit CNotFormDlg(wxWindow* parent);
};
