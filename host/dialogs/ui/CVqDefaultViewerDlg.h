#pragma once
// The start-up question whether the program should become the default PDF
// viewer, with the box that keeps asking at every start. Both answers keep
// the box's state; the caller makes the associations on Yes.

#include "platform/ui/VqUiDialog.h"

class CVqDefaultViewerDlg : public vq::ui::TemplateDialog {
public:
    static constexpr int kIcon = 374;
    static constexpr int kAlwaysCheck = 1014;

    explicit CVqDefaultViewerDlg(wxWindow* parent);

    // kIdOk for "Yes", kIdCancel for "No".
    int DoModal() { return RunModal(mParent); }
    bool AlwaysCheck() const { return mAlways == 1; }

protected:
    bool OnInitDialog() override;
    void ExchangeData(vq::ui::DataExchange& dx) override;
    // "No" keeps the box's state too.
    void OnCancel() override;

private:
    wxWindow* mParent;
    int mAlways = 1;
};
