#pragma once
// The two small action dialogs: "Set Action - Go to Page" (page number and
// zoom of a GoTo action) and "Edit Web Link" (the address of a URI action).
// Both work on the handler's cab (host/dialogs/VqAVActionHandlers.h); a
// dialog made without one makes and owns its own.

#include "core/hft/VqTypes.h"
#include "platform/ui/VqUiDialog.h"

class CVqActionGoToDlg : public vq::ui::TemplateDialog {
public:
    static constexpr int kPage = 1016, kZoom = 1017;

    CVqActionGoToDlg(ASCab cab, wxWindow* parent);
    ~CVqActionGoToDlg() override;
    int DoModal() { return RunModal(mParent); }
    ASCab Cab() const { return mCab; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    ASCab mCab;
    bool mOwnsCab;
    wxWindow* mParent;
};

class CVqActionURIDlg : public vq::ui::TemplateDialog {
public:
    static constexpr int kAddress = 1073;

    CVqActionURIDlg(ASCab cab, wxWindow* parent);
    ~CVqActionURIDlg() override;
    int DoModal() { return RunModal(mParent); }
    ASCab Cab() const { return mCab; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    ASCab mCab;
    bool mOwnsCab;
    wxWindow* mParent;
};
