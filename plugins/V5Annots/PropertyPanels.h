/*
 * Declares three kinds of page that work alike: Create builds the controls, SetAnnot binds an
 * annotation and loads them, and NotifyPanel switches editing on or off. Control events pass to
 * the page's presenter, which holds the values. Create has to succeed before a page is used.
 */
#pragma once
// The windows of the properties sheet's "General" and "Appearance" pages:
// thin pages over the presenters of PropertyTabs.h, made once from their
// templates inside the host's sheet and bound to each annotation shown.

#include "Libraries/ZURid/Utilities/ui/CBPTabPanel.h"
#include "plugins/V5Annots/PropertyTabs.h"

class wxColourPickerCtrl;

namespace v5annots {

// Hands over its texts when a box loses the focus, so it needs no loading flag.
class CVqObjPropsTabTextGeneralDlg : public CBPTabPanel {
public:
    // Control ids are unique within one page only: 1027 is the author here and the thickness on
    // the other pages.
    static constexpr int kTemplate = 1049, kAuthor = 1027, kSubject = 1028, kModified = 1029, kName = 1034,
                         kDescription = 1035, kDescriptionLabel = 1036;
    explicit CVqObjPropsTabTextGeneralDlg(wxWindow* sheet) : CBPTabPanel(sheet) {}
    bool Create();
    void SetAnnot(CosObj annot);
    void NotifyPanel(ASInt32 value) override;
    GeneralPagePresenter& Presenter() { return mPresenter; }

protected:
    bool OnInitDialog() override;

private:
    void Show();
    GeneralPagePresenter mPresenter;
};

class CVqObjPropsTabTextAppearanceDlg : public CBPTabPanel {
public:
    // kSpin must stay equal to the shape page's kSpin, since both pages' custom controls are made
    // by one function that tests a single id.
    static constexpr int kTemplate = 1059, kThickness = 1027, kOpacity = 1028, kSlider = 1030, kColor = 1032,
                         kStyle = 1039, kSpin = 1040, kStyleLabel = 1046, kThicknessLabel = 1047,
                         kBorderColor = 1048, kBorderColorLabel = 1049;
    explicit CVqObjPropsTabTextAppearanceDlg(wxWindow* sheet) : CBPTabPanel(sheet) {}
    bool Create();
    void SetAnnot(CosObj annot);
    void NotifyPanel(ASInt32 value) override;
    TextPagePresenter& Presenter() { return mPresenter; }

protected:
    bool OnInitDialog() override;
    wxWindow* CreateCustomControl(wxWindow* parent, const vq::ui::ControlTemplate& control,
                                  const wxRect& rect) override;

private:
    void Show();
    void EnableInputs();
    TextPagePresenter mPresenter;
    // True while Show fills the controls; handlers that test it then return at once.
    bool mLoading = false;
};

// The ink (1074), line (1072) and square (1073) pages.
class CVqObjPropsTabShapeAppearanceDlg : public CBPTabPanel {
public:
    static constexpr int kThickness = 1027, kFillColor = 1033, kStart = 1037, kEnd = 1038, kStyle = 1039,
                         kSpin = 1040, kColor = 1041, kOpacity = 1042, kSlider = 1043, kFill = 1044;
    // The kind is fixed here and selects the template in Create.
    CVqObjPropsTabShapeAppearanceDlg(ShapePageKind kind, wxWindow* sheet);
    bool Create();
    void SetAnnot(CosObj annot);
    void NotifyPanel(ASInt32 value) override;
    // The annotation is losing the focus: every input off.
    void EnableControls(bool forceOff);
    ShapePagePresenter& Presenter() { return mPresenter; }

protected:
    bool OnInitDialog() override;
    wxWindow* CreateCustomControl(wxWindow* parent, const vq::ui::ControlTemplate& control,
                                  const wxRect& rect) override;

private:
    void Show();
    // Must run before the presenter is told of a change, as it works on the fields.
    void ReadControls();
    ShapePagePresenter mPresenter;
    bool mLoading = false;
};

}  // namespace v5annots
