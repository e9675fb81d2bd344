#pragma once
// A one-line strip: a label, the chosen file's path shown read-only and a
// button that opens the open-file dialog. A chosen path is reported to the
// strip's parent as a button command with the strip's own id. The row fills
// the width the strip is given: the path display takes the extra width.

#include <string>

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "platform/ui/model/VqUiTemplate.h"

namespace ZURID_NS {

// Ids of the strip's template and controls.
enum : int {
    kBPSpecFileTemplateId = 20009,
    kBPSpecFileLabelId = 20010,
    kBPSpecFilePathId = 20011,
    kBPSpecFileBrowseId = 20012,
};

// The strip's layout, in dialog units of its template font.
const vq::ui::DialogTemplate& BPSpecFileTemplate();

class CBPSpecFileNoEditDlg : public wxPanel {
public:
    // path: UTF-8 path shown at creation; null or empty for none.
    explicit CBPSpecFileNoEditDlg(const char* path = nullptr);
    ~CBPSpecFileNoEditDlg() override;

    // Creates the window and its three controls (OnCreate); false when the
    // window cannot be made.
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    // Stores path and shows it; an empty path shows the placeholder.
    void SetFileName(const std::string& path);
    const std::string& GetFileName() const { return mPath; }
    // Runs the open-file dialog; on a choice stores and shows the path and
    // sends the parent the strip's command. Cancelling changes nothing.
    void OnBrowse();
    // Enter while the browse button has the focus browses and is consumed;
    // true when consumed.
    bool PreTranslateMessage(wxKeyEvent& event);

    wxStaticText* Label() const { return mLabel; }
    wxStaticText* PathDisplay() const { return mPathDisplay; }
    wxButton* BrowseButton() const { return mBrowse; }

private:
    bool OnCreate();
    void OnDestroy();
    void ShowPath();

    std::string mPath;
    wxStaticText* mLabel = nullptr;
    wxStaticText* mPathDisplay = nullptr;
    wxButton* mBrowse = nullptr;
    wxFont mFont;
};

}  // namespace ZURID_NS

using ZURID_NS::CBPSpecFileNoEditDlg;
