#pragma once
// The modal "Custom Values" dialog that the Summary tab's "Edit..." opens:
// the user adds a name with a value, changes the value of a listed name or
// deletes it. Every edit goes at once into the Summary tab's list, which the
// dialog does not own; OK and Cancel both keep it. The logic is
// CVqDocPropCustomValues (host/dialogs/CVqDocPropSummaryModel.h).

#include "Libraries/ZURid/Utilities/ui/CBPDialogHeader.h"
#include "host/dialogs/CVqDocPropSummaryModel.h"
#include "platform/ui/VqUiDialog.h"

class wxListCtrl;

class CVqDocPropCustomValueDlg : public vq::ui::TemplateDialog {
public:
    static constexpr int kValue = 1067, kList = 1071, kName = 1073, kAdd = 1074, kDelete = 1075;

    CVqDocPropCustomValueDlg(DocPropCustomList& list, wxWindow* parent);
    int DoModal() { return RunModal(mParent); }

    wxListCtrl* List() const { return mList; }
    // Null when headers are off.
    CBPDialogHeader* Header() const { return mHeader; }

protected:
    bool OnInitDialog() override;
    wxWindow* CreateCustomControl(wxWindow* parent, const vq::ui::ControlTemplate& control,
                                  const wxRect& rect) override;

private:
    std::string Typed(int id) const;
    void SetTyped(int id, const std::string& text);
    void ShowButtons();
    void OnAddOrChange();
    void OnDelete();

    CVqDocPropCustomValues mValues;
    DocPropCustomList& mEntries;
    wxWindow* mParent;
    wxListCtrl* mList = nullptr;
    CBPDialogHeader* mHeader = nullptr;
};
