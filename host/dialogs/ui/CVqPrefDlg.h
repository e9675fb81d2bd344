#pragma once
// The modal Preferences dialog: the tree of panel names on the left, the
// panel of the selected name on the right, the header strip across the top
// (unless "kPrefAppShowDlgHeaders" is off), OK and Cancel. OK asks the panels
// to store their values in a fixed order and stays open at the first that
// refuses; Cancel stores nothing (the HTML panel's box stored itself when
// clicked). Plug-ins open it at a top-level panel through the viewer table.

#include <array>
#include <vector>

#include <wx/bitmap.h>

#include "Libraries/ZURid/Utilities/ui/CBPDialogHeader.h"
#include "host/dialogs/CVqPrefModel.h"
#include "platform/ui/VqUiDialog.h"

class CVqAVApp;
class CVqPrefPanel;
class wxTreeCtrl;
class wxTreeItemId;

class CVqPrefDlg : public vq::ui::TemplateDialog {
public:
    static constexpr int kTree = 1041;

    CVqPrefDlg(CVqAVApp& app, wxWindow* parent);

    // The panel the dialog opens on: 0 to 4; any other index is ignored.
    void SetStartPanel(ASInt32 panel);
    int DoModal() { return RunModal(mParent); }

    ASInt32 CurrentPanel() const { return mCurrent; }
    // The window of a panel; null for an index that names none.
    CVqPrefPanel* Panel(ASInt32 panel) const;
    // The header strip; null when it is not shown.
    CBPDialogHeader* Header() const { return mHeader; }
    wxTreeCtrl* Tree() const;
    // Selects the tree item of panel, as a click on it does.
    void SelectPanel(ASInt32 panel);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnTreeSelChanged();
    void LayoutPanel();

    CVqAVApp& mApp;
    wxWindow* mParent;
    ASInt32 mCurrent = kPrefPanelGeneral;
    CBPDialogHeader* mHeader = nullptr;  // a child window of the dialog once attached
    std::vector<wxBitmap> mHeaderImages;
    // In the order of kPrefTreeItems.
    std::array<CVqPrefPanel*, kPrefPanelCount> mPanels{};
};
