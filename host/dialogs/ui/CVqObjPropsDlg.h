#pragma once
// The properties sheet's window: a modeless tabbed dialog with the pages
// plug-ins add, a "Locked" box and "Close"; and the program's Action tab,
// which shows and edits an object's action chain. The logic is
// CVqObjPropsSheet and CVqObjPropsActionList (host/dialogs).

#include "Libraries/ZURid/Utilities/ui/CBPTabPanel.h"
#include "host/dialogs/CVqObjPropsActionList.h"
#include "host/dialogs/CVqObjPropsSheet.h"
#include "platform/ui/VqUiDialog.h"

class wxTreeCtrl;
namespace ZURID_NS {
class CBPTabCtrl;
}

class CVqObjPropsTabAction : public CBPTabPanel {
public:
    static constexpr int kTypes = 1068, kAdd = 2402, kTree = 1069, kEdit = 1045, kDelete = 1046, kUp = 1071,
                         kDown = 1072;

    explicit CVqObjPropsTabAction(wxWindow* sheet);
    bool Create();
    void SetAction(CosObj owner, CosObj first, ASAtom ownerKey);
    void Refill();
    CVqObjPropsActionList& List() { return mList; }
    wxTreeCtrl* Tree() const { return mTree; }

protected:
    bool OnInitDialog() override;

private:
    // The list index of the selected top-level item; -1 for none or a line.
    int SelectedIndex() const;
    void ShowChain(int select);
    void UpdateButtons();

    CVqObjPropsActionList mList;
    wxTreeCtrl* mTree = nullptr;
};

class CVqObjPropsDlg : public vq::ui::TemplateDialog, public CVqObjPropsSheetWindow {
public:
    static constexpr int kTabs = 1062, kLocked = 1014;

    CVqObjPropsDlg();
    ~CVqObjPropsDlg() override;

    void* Handle() override { return static_cast<wxWindow*>(this); }
    bool IsShown() override { return wxDialog::IsShown(); }
    void Show() override;
    void Hide() override { wxDialog::Hide(); }
    void SetCaption(const std::string& caption) override;
    void SetLockedBox(bool shown, bool checked) override;
    void RemoveAllPanels() override;
    bool AddPanel(void* panel, const std::string& title, bool select) override;
    void AddActionTab(const std::string& title, CosObj owner, CosObj first, ASAtom ownerKey) override;
    void RefillActionTab() override;

    CVqObjPropsTabAction* ActionTab() const { return mActionTab; }
    ZURID_NS::CBPTabCtrl* Tabs() const { return mTabs; }

protected:
    bool OnInitDialog() override;
    void OnCancel() override { wxDialog::Hide(); }
    wxWindow* CreateCustomControl(wxWindow* parent, const vq::ui::ControlTemplate& control,
                                  const wxRect& rect) override;

private:
    ZURID_NS::CBPTabCtrl* mTabs = nullptr;
    CVqObjPropsTabAction* mActionTab = nullptr;
    bool mClosing = false;
};
