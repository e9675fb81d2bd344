#pragma once
// The modal "Document Properties" sheet of the active document: a tab
// control over the Summary, Security, Fonts and Initial View tabs. OK asks every tab
// to validate in tab order; the tabs that edit the document write there,
// and a refusal keeps the sheet open with "At least one tab has problem
// with validation!". Cancel writes nothing. Ctrl+T selects the next tab.
// The tabs only show their models (host/dialogs/CVqDocProp*Model.h) and
// collect what the user changes.

#include <string>

#include "Libraries/ZURid/Utilities/ui/CBPTabCtrl.h"
#include "Libraries/ZURid/Utilities/ui/CBPTabPanel.h"
#include "host/dialogs/CVqDocPropInitialViewModel.h"
#include "host/dialogs/CVqDocPropSummaryModel.h"
#include "host/dialogs/CVqDocSecurityModel.h"
#include "platform/ui/VqUiDialog.h"

class CVqAVDoc;
class CClickableStatic;
class wxImageList;

// The Summary tab: the Info values and base URL it edits, the custom
// entries, and the facts of the General group.
class CVqDocPropTabSummary : public CBPTabPanel {
public:
    static constexpr int kTitle = 1047, kAuthor = 1043, kSubject = 1044, kKeywords = 1045, kBaseUrl = 1046;
    static constexpr int kCustom = 1048, kEditCustom = 15127;
    static constexpr int kFile = 1049, kCreator = 1050, kProducer = 1051, kCreated = 1052, kModified = 1053;
    static constexpr int kLocation = 1054, kVersion = 1055, kSize = 1056, kPageSize = 1069, kPages = 1057;

    explicit CVqDocPropTabSummary(wxWindow* parent);

    bool Validate() override;
    // Runs the Custom Values dialog on the tab's list.
    void EditCustomValues();
    CVqDocPropSummaryModel& Model() { return mModel; }
    std::string Text(int id) const;

protected:
    bool OnInitDialog() override;
    void ExchangeData(vq::ui::DataExchange& dx) override;
    wxWindow* CreateCustomControl(wxWindow* parent, const vq::ui::ControlTemplate& control,
                                  const wxRect& rect) override;

private:
    CVqDocPropSummaryModel mModel;
    CClickableStatic* mLocation = nullptr;
};

// The Security tab: the document's security method and what its pending
// security allows. A change of method asks for owner rights and takes
// effect at once on the security of the next save; OK and Cancel of the
// sheet leave it as it is.
class CVqDocPropTabSecurity : public CBPTabPanel {
public:
    static constexpr int kMethod = 1087, kChangeSettings = 1097, kFirstLabel = 1088;  // 1088 to 1096

    explicit CVqDocPropTabSecurity(wxWindow* parent);

    bool Validate() override { return true; }
    CVqDocPropSecurityModel& Model() { return mModel; }
    // The list's choice (or "Change Settings..." with it) takes effect.
    void ChangeSecurityMethod();
    std::string Text(int id) const;

protected:
    bool OnInitDialog() override;

private:
    void ShowState();
    CVqDocPropSecurityModel mModel;
};

// The Fonts tab: a tree of the fonts the pages use, with type and encoding.
class CVqDocPropTabFonts : public CBPTabPanel {
public:
    static constexpr int kTree = 1098;

    explicit CVqDocPropTabFonts(wxWindow* parent);
    ~CVqDocPropTabFonts() override;

    bool Validate() override { return true; }

protected:
    bool OnInitDialog() override;

private:
    wxImageList* mImages = nullptr;
};

// The Initial View tab: the catalog's opening options.
class CVqDocPropTabInitialView : public CBPTabPanel {
public:
    static constexpr int kNavigation = 1061, kLayout = 1062, kZoom = 1063, kWindowTitle = 1067, kPage = 1085;
    static constexpr int kFirstCheck = 1077;  // 1077 to 1082 in the model's order

    explicit CVqDocPropTabInitialView(wxWindow* parent);

    bool Validate() override;
    CVqDocPropInitialViewModel& Model() { return mModel; }
    // The checks that run when the page or zoom box loses the focus: a
    // refused text shows its message and the previous text comes back.
    bool CheckPage();
    bool CheckZoom();

protected:
    bool OnInitDialog() override;
    void ExchangeData(vq::ui::DataExchange& dx) override;

private:
    CVqDocPropInitialViewModel mModel;
    std::string mPreviousPage = "1";
    std::string mPreviousZoom = "Default";
};

class CVqDocPropDlg : public vq::ui::TemplateDialog {
public:
    static constexpr int kTabs = 1076;
    // The tabs by index, as a start tab names them.
    enum Tab : ASInt32 { kTabSummary = 0, kTabSecurity = 1, kTabFonts = 2, kTabInitialView = 3 };

    CVqDocPropDlg(ASInt32 startTab, wxWindow* parent);
    ~CVqDocPropDlg() override;
    int DoModal() { return RunModal(mParent); }

    CBPTabCtrl* Tabs() const { return mTabs; }
    CVqDocPropTabSummary* Summary() const { return mSummary; }
    CVqDocPropTabSecurity* Security() const { return mSecurity; }
    CVqDocPropTabFonts* Fonts() const { return mFonts; }
    CVqDocPropTabInitialView* InitialView() const { return mInitialView; }
    void SelectNextTab();

    // The active document the tabs show; null when there is none.
    static CVqAVDoc* ActiveDocument();

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    wxWindow* CreateCustomControl(wxWindow* parent, const vq::ui::ControlTemplate& control,
                                  const wxRect& rect) override;

private:
    ASInt32 mStartTab;
    wxWindow* mParent;
    CBPTabCtrl* mTabs = nullptr;
    CVqDocPropTabSummary* mSummary = nullptr;
    CVqDocPropTabSecurity* mSecurity = nullptr;
    CVqDocPropTabFonts* mFonts = nullptr;
    CVqDocPropTabInitialView* mInitialView = nullptr;
};
