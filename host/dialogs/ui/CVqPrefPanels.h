#pragma once
// The panels of the Preferences dialog besides General: PDF to Word, Check
// for Updates, Identity, and Create PDF with its sub-panels Word, Excel,
// PowerPoint and HTML. Each is a child window on its own template that shows
// its model (host/dialogs/CVqPrefModel.h): it is filled when made and stores
// when the dialog's OK calls Validate.

#include <string>
#include <vector>

#include "host/dialogs/CVqPrefModel.h"
#include "platform/ui/VqUiDialog.h"

class CVqAVApp;

// What every panel of the dialog does: made hidden as a child of the dialog,
// it stores its values when asked to validate.
class CVqPrefPanel : public vq::ui::TemplatePanel {
public:
    explicit CVqPrefPanel(const vq::ui::DialogTemplate& tmpl) : mTemplate(tmpl) {}

    bool Create(wxWindow* parent);
    // Takes the controls' values and stores them; false when the panel
    // refuses (it has reported why).
    virtual bool Validate() = 0;

private:
    const vq::ui::DialogTemplate& mTemplate;
};

// A panel of check boxes and lists, each one key.
class CVqPrefKeyPanelDlg : public CVqPrefPanel {
public:
    CVqPrefKeyPanelDlg(CVqAVApp& app, const vq::ui::DialogTemplate& tmpl, const PrefKeyPanel& keys);

    bool Validate() override;

protected:
    bool OnInitDialog() override;
    void ExchangeData(vq::ui::DataExchange& dx) override;
    // Fills the lists before the values select in them.
    virtual void FillLists() {}

private:
    CVqAVApp& mApp;
    CVqPrefKeyModel mModel;
    std::vector<ASInt32> mValues;
};

class CVqPrefPdf2WordDlg : public CVqPrefKeyPanelDlg {
public:
    explicit CVqPrefPdf2WordDlg(CVqAVApp& app);
};

class CVqPrefCreatePDFDlg : public CVqPrefKeyPanelDlg {
public:
    explicit CVqPrefCreatePDFDlg(CVqAVApp& app);
};

class CVqPrefCreatePDFDlg_Word : public CVqPrefKeyPanelDlg {
public:
    explicit CVqPrefCreatePDFDlg_Word(CVqAVApp& app);
};

class CVqPrefCreatePDFDlg_Excel : public CVqPrefKeyPanelDlg {
public:
    explicit CVqPrefCreatePDFDlg_Excel(CVqAVApp& app);
};

class CVqPrefCreatePDFDlg_PowerPoint : public CVqPrefKeyPanelDlg {
public:
    static constexpr int kSlideLayout = 1068;

    explicit CVqPrefCreatePDFDlg_PowerPoint(CVqAVApp& app);

protected:
    void FillLists() override;
};

class CVqPrefUpdateDlg : public CVqPrefPanel {
public:
    static constexpr int kEveryDay = 1009;
    static constexpr int kEveryWeek = 1010;
    static constexpr int kEveryMonth = 1011;
    static constexpr int kNever = 1063;

    explicit CVqPrefUpdateDlg(CVqAVApp& app);

    bool Validate() override;

protected:
    bool OnInitDialog() override;
    void ExchangeData(vq::ui::DataExchange& dx) override;

private:
    CVqAVApp& mApp;
    CVqPrefUpdateModel mModel;
    ASInt32 mInterval = kUpdateWeekly;  // the radio button that is set
};

class CVqPrefIdentityDlg : public CVqPrefPanel {
public:
    static constexpr int kLoginName = 1047;
    static constexpr int kName = 1050;
    static constexpr int kTitle = 1043;
    static constexpr int kOrganizationName = 1044;
    static constexpr int kOrganizationUnit = 1045;
    static constexpr int kEmail = 1046;

    explicit CVqPrefIdentityDlg(CVqAVApp& app);

    bool Validate() override;
    // The focus left the address: a refused address alerts the user and
    // the address of the previous exchange comes back.
    void OnKillFocusEmail();

protected:
    bool OnInitDialog() override;
    void ExchangeData(vq::ui::DataExchange& dx) override;

private:
    // False after it alerted the user and put the kept address back.
    bool CheckEmail(const std::string& kept);

    CVqAVApp& mApp;
    CVqPrefIdentityModel mModel;
    PrefIdentity mIdentity;
};

class CVqPrefCreatePDFDlg_HTML : public CVqPrefPanel {
public:
    static constexpr int kIncludeBackground = 1014;
    static constexpr int kDisplayHeaderAndFooter = 1024;
    static constexpr int kHeader = 1042;
    static constexpr int kFooter = 1012;

    explicit CVqPrefCreatePDFDlg_HTML(CVqAVApp& app);

    bool Validate() override;
    // The box was clicked: the edits follow it and its state is stored at
    // once.
    void OnDisplayHeaderFooter();

protected:
    bool OnInitDialog() override;
    void ExchangeData(vq::ui::DataExchange& dx) override;

private:
    void EnableEdits();

    CVqPrefHtmlModel mModel;
    PrefHtml mHtml;
};
