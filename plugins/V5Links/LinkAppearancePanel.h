#pragma once
// The window of the link appearance tab: a thin page over
// LinkAppearancePresenter, made from template 1012 inside its parent (the
// properties sheet, or the create-link dialog).

#include "Libraries/ZURid/Utilities/ui/CBPTabPanel.h"
#include "plugins/V5Links/LinkAppearanceTab.h"

namespace v5links {

class CVqObjPropsTabLinkAppearanceDlg : public CBPTabPanel {
public:
    static constexpr int kTemplate = 1012, kColor = 1001, kLinkType = 1068, kHighlight = 1069, kThickness = 1070,
                         kLineStyle = 1074;
    explicit CVqObjPropsTabLinkAppearanceDlg(wxWindow* parent) : CBPTabPanel(parent) {}
    bool Create();
    void LoadFromAnnot(CosObj annot);
    void EnableControls(bool disableAll);
    LinkAppearancePresenter& Presenter() { return mPresenter; }

protected:
    bool OnInitDialog() override;
    wxWindow* CreateCustomControl(wxWindow* parent, const vq::ui::ControlTemplate& control,
                                  const wxRect& rect) override;

private:
    void Show();
    void ShowEnabled();
    void Changed(LinkAppearanceChangeKind kind);
    LinkAppearancePresenter mPresenter;
    bool mLoading = false;
};

}  // namespace v5links
