#pragma once
// The zoom dialog: the user types a zoom percentage. It shows the active
// view's zoom and hands back what was typed; the caller checks the range
// and applies it.

#include "platform/ui/VqUiDialog.h"

class CZoomDlg : public vq::ui::TemplateDialog {
public:
    static constexpr int kZoomEdit = 1042;
    static constexpr int kZoomSpin = 1073;

    // percent: the view's zoom as the dialog shows it (12.5 at least).
    CZoomDlg(double percent, wxWindow* parent);
    int DoModal() { return RunModal(mParent); }
    double Value() const { return mValue; }

protected:
    bool OnInitDialog() override;
    void ExchangeData(vq::ui::DataExchange& dx) override;
    wxWindow* CreateCustomControl(wxWindow* parent, const vq::ui::ControlTemplate& control,
                                  const wxRect& rect) override;

private:
    double mValue;
    wxWindow* mParent;
};
