#pragma once
// The About box: a picture, a tab control holding the "About" tab (the
// product's name and version, the maker's notice, links to the website and
// the support page, and buttons for the licence and the legal notices), and
// OK. The licence and the notices show in read-only text windows. Nothing in
// it is stored.

#include <string>

#include <wx/font.h>

#include "Libraries/ZURid/Utilities/ui/CBPTabCtrl.h"
#include "Libraries/ZURid/Utilities/ui/CBPTabPanel.h"
#include "core/hft/VqTypes.h"
#include "platform/ui/VqUiDialog.h"

class CVqAboutDlg : public vq::ui::TemplateDialog {
public:
    static constexpr int kTabs = 15000;
    static constexpr int kPicture = 15160;

    CVqAboutDlg(ASInt32 startTab, wxWindow* parent);

    int DoModal() { return RunModal(mParent); }
    CBPTabCtrl* Tabs() const { return mTabs; }
    // Ctrl+T: the next tab, round, with the focus on the tabs.
    void ShowNextTab();

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    wxWindow* CreateCustomControl(wxWindow* parent, const vq::ui::ControlTemplate& control,
                                  const wxRect& rect) override;

private:
    wxWindow* mParent;
    ASInt32 mStartTab;
    CBPTabCtrl* mTabs = nullptr;
};

class CVqAboutTabPanel : public CBPTabPanel {
public:
    static constexpr int kVersion = 15030;
    static constexpr int kProductName = 1044;
    static constexpr int kWebsite = 1055;
    static constexpr int kSupport = 1056;
    static constexpr int kViewLicense = 15126;
    static constexpr int kLegalNotices = 15127;

    explicit CVqAboutTabPanel(wxWindow* parent);

    // Made from its template as a child of the parent.
    bool Create();
    bool Validate() override { return true; }

    void OnViewLicense();
    void OnLegalNotices();

protected:
    bool OnInitDialog() override;

private:
    wxFont mBold;
};

// A read-only text window showing one of the program's texts whole.
class CVqAboutTextDlg : public vq::ui::TemplateDialog {
public:
    int DoModal() { return RunModal(mParent); }
    // The text the window shows.
    std::string Text() const;

protected:
    CVqAboutTextDlg(const vq::ui::DialogTemplate& tmpl, int edit, ASUns32 textId, wxWindow* parent);
    bool OnInitDialog() override;

private:
    wxWindow* mParent;
    int mEdit;
    ASUns32 mTextId;
};

class CVqLicenseAgreementDlg : public CVqAboutTextDlg {
public:
    static constexpr int kEdit = 1051;
    explicit CVqLicenseAgreementDlg(wxWindow* parent);
};

class CVqLegalNoticesDlg : public CVqAboutTextDlg {
public:
    static constexpr int kEdit = 1068;
    explicit CVqLegalNoticesDlg(wxWindow* parent);
};
