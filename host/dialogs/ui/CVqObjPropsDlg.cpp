/*
 * Builds the properties sheet's window and its Action tab, and carries what the user does to the
 * logic behind them. The dialog reports page changes and clicks on Locked to
 * CVqObjPropsSheet::Instance(), and is otherwise driven through its overridden window methods. The
 * Action tab keeps its chain in mList: each button handler changes that list, then ShowChain
 * rebuilds the whole tree from it. Row indices therefore hold only until the next rebuild, so
 * every handler reads SelectedIndex() afresh before it acts.
 */
#include "host/dialogs/ui/CVqObjPropsDlg.h"

#include <iterator>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/treectrl.h>

#include "Libraries/ZURid/Utilities/ui/CBPTabCtrl.h"
#include "core/hft/VqHFTCall.h"
#include "host/app/VqAVServices.h"
#include "platform/ui/VqUiIds.h"

namespace {

using namespace vq::ui;
using T = CVqObjPropsTabAction;

// The tab control is a Custom entry that CreateCustomControl builds. Close carries the cancel id,
// and OnCancel hides the window without destroying it, so its pages survive.
constexpr ControlTemplate kObjPropsSheetControls[] = {
    {CVqObjPropsDlg::kTabs, ControlKind::Custom, "", {7, 7, 270, 228}, kStyleNone},
    {CVqObjPropsDlg::kLocked, ControlKind::CheckBox, "Locked", {7, 244, 80, 10}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Close", {227, 242, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kObjPropsSheetTemplate = {347,     "",  "MS Shell Dlg", 8, 284, 263, kDialogModalFrame | kDialogSysMenu,
                                           kObjPropsSheetControls, std::size(kObjPropsSheetControls)};

// Entries with id -1 are captions that no code looks up. The others are found through Item() by
// the ids of CVqObjPropsTabAction.
constexpr ControlTemplate kTabControls[] = {
    {-1, ControlKind::GroupBox, "Add Action", {7, 4, 245, 52}, kStyleNone},
    {-1, ControlKind::Label, "Actio&n:", {14, 20, 30, 8}, kStyleNone},
    {T::kTypes, ControlKind::DropDownList, "", {48, 18, 196, 14}, kStyleNone},
    {T::kAdd, ControlKind::Button, "Add &Action to List...", {148, 36, 96, 14}, kStyleNone},
    {-1, ControlKind::GroupBox, "Actions", {7, 60, 245, 154}, kStyleNone},
    {T::kTree, ControlKind::TreeView, "", {14, 72, 230, 116}, kStyleNone},
    {T::kEdit, ControlKind::Button, "&Edit...", {14, 194, 52, 14}, kStyleNone},
    {T::kDelete, ControlKind::Button, "&Delete", {70, 194, 52, 14}, kStyleNone},
    {T::kUp, ControlKind::Button, "Move &Up", {126, 194, 56, 14}, kStyleNone},
    {T::kDown, ControlKind::Button, "M&ove Down", {186, 194, 58, 14}, kStyleNone},
};
constexpr DialogTemplate kTabTemplate = {351, "", "Tahoma", 8, 259, 219, 0, kTabControls, std::size(kTabControls)};

// The list index a top-level item stands for.
class IndexData : public wxTreeItemData {
public:
    explicit IndexData(int i) : index(i) {}
    int index;
};

}  // namespace

CVqObjPropsTabAction::CVqObjPropsTabAction(wxWindow* sheet) : CBPTabPanel(sheet) {}

bool CVqObjPropsTabAction::Create() { return CreateFromTemplate(Parent(), kTabTemplate); }

bool CVqObjPropsTabAction::OnInitDialog()
{
    mTree = dynamic_cast<wxTreeCtrl*>(Item(kTree));
    if (auto* types = dynamic_cast<wxChoice*>(Item(kTypes))) {
        // The type's atom travels in the item's client data, widened to pointer size; the Add
        // handler undoes the same casts in reverse.
        for (const auto& offer : CVqObjPropsActionList::OfferedTypes())
            types->Append(wxString::FromUTF8(offer.name), reinterpret_cast<void*>(static_cast<std::uintptr_t>(offer.type)));
        if (types->GetCount() > 0)
            types->SetSelection(0);
    }
    // Binds a button by its template id and skips one that is not there. The handler is copied
    // into the binding, so it outlives this method.
    auto on = [this](int id, auto handler) {
        if (wxWindow* w = Item(id))
            w->Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { handler(); });
    };
    on(kAdd, [this] {
        auto* types = dynamic_cast<wxChoice*>(Item(kTypes));
        if (!types || types->GetSelection() < 0)
            return;
        const auto type = static_cast<ASAtom>(reinterpret_cast<std::uintptr_t>(types->GetClientData(types->GetSelection())));
        const int after = SelectedIndex();
        // The new action goes below the selected one, or to the end when nothing is selected. With
        // three actions and row 1 selected, row 2 is selected afterwards; with no selection the
        // list grows to four and row 3 is selected.
        if (mList.Add(type, after))
            ShowChain(after < 0 ? static_cast<int>(mList.Items().size()) - 1 : after + 1);
    });
    on(kEdit, [this] {
        const int index = SelectedIndex();
        mList.Edit(index);
        ShowChain(index);
    });
    on(kDelete, [this] {
        // The deleted row's index now belongs to its successor or to nothing, so no row is
        // selected again.
        mList.Delete(SelectedIndex());
        ShowChain(-1);
    });
    on(kUp, [this] {
        const int index = SelectedIndex();
        // The selection follows the moved action, so repeated clicks carry the same one further
        // up.
        if (mList.Move(index, true))
            ShowChain(index - 1);
    });
    on(kDown, [this] {
        const int index = SelectedIndex();
        if (mList.Move(index, false))
            ShowChain(index + 1);
    });
    if (mTree)
        mTree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent&) { UpdateButtons(); });
    // No selection event has come yet, so the buttons get their first state here.
    UpdateButtons();
    return true;
}

void CVqObjPropsTabAction::SetAction(CosObj owner, CosObj first, ASAtom ownerKey)
{
    mList.SetAction(owner, first, ownerKey);
    ShowChain(-1);
}

void CVqObjPropsTabAction::Refill()
{
    mList.Refill();
    ShowChain(-1);
}

// Only top-level items carry IndexData. For a detail line, the root or no selection the result is
// -1, which the callers take as "no action".
int CVqObjPropsTabAction::SelectedIndex() const
{
    if (!mTree)
        return -1;
    const wxTreeItemId item = mTree->GetSelection();
    if (!item.IsOk())
        return -1;
    auto* data = dynamic_cast<IndexData*>(mTree->GetItemData(item));
    return data ? data->index : -1;
}

// Rebuilds the tree from mList and selects row `select`; -1 matches no row. The tree owns each
// IndexData and frees it with its item.
void CVqObjPropsTabAction::ShowChain(int select)
{
    if (!mTree)
        return;
    mTree->DeleteAllItems();
    const wxTreeItemId root = mTree->AddRoot("");
    const auto& items = mList.Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const wxTreeItemId item =
            mTree->AppendItem(root, wxString::FromUTF8(items[i].title), -1, -1, new IndexData(static_cast<int>(i)));
        for (const std::string& line : items[i].lines)
            mTree->AppendItem(item, wxString::FromUTF8(line));
        mTree->Expand(item);
        if (static_cast<int>(i) == select)
            mTree->SelectItem(item);
    }
    // Rebuilding need not raise a selection event, for instance on an empty list, so the buttons
    // are set explicitly.
    UpdateButtons();
}

// Index -1 disables all four buttons. With three rows, row 0 cannot go up and row 2 cannot go down
// (2 < 2 fails). The test for index >= 0 must come first in the Edit line, since -1 cast to size_t
// would index far past the list.
void CVqObjPropsTabAction::UpdateButtons()
{
    const int index = SelectedIndex();
    const int count = static_cast<int>(mList.Items().size());
    auto enable = [this](int id, bool on) {
        if (wxWindow* w = Item(id))
            w->Enable(on);
    };
    enable(kDelete, index >= 0);
    enable(kUp, index > 0);
    enable(kDown, index >= 0 && index < count - 1);
    enable(kEdit, index >= 0 && mList.Items()[static_cast<std::size_t>(index)].editable);
}

CVqObjPropsDlg::CVqObjPropsDlg() : TemplateDialog(kObjPropsSheetTemplate) {}

CVqObjPropsDlg::~CVqObjPropsDlg()
{
    // The tabs report page changes while they go: with this object still
    // whole, and ignored.
    mClosing = true;
    DestroyChildren();
    mTabs = nullptr;
    mActionTab = nullptr;
    CVqObjPropsSheet::Instance().Forget();
    // An exception that leaves a destructor ends the program, so a failed unregistration is
    // swallowed.
    try {
        VqAVAppUnregisterDialogWindow(static_cast<wxWindow*>(this));
    } catch (...) {
    }
}

wxWindow* CVqObjPropsDlg::CreateCustomControl(wxWindow* parent, const ControlTemplate& control, const wxRect& rect)
{
    if (control.id != kTabs)
        return nullptr;
    mTabs = new CBPTabCtrl;
    mTabs->Create(parent, WxId(kTabs), rect.GetPosition(), rect.GetSize());
    return mTabs;
}

bool CVqObjPropsDlg::OnInitDialog()
{
    if (wxWindow* ok = Item(kIdOk)) {
        ok->Hide();
        ok->Disable();
    }
    if (mTabs)
        mTabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
            // Skipped before any early return, so the notebook's own handling of the page change
            // still runs.
            e.Skip();
            if (mClosing || !mTabs)
                return;
            // The page's label is the title AddPanel gave it, the same text AddActionTab compares
            // with the remembered title.
            if (wxWindow* page = mTabs->GetCurrentPanel())
                CVqObjPropsSheet::Instance().TabChosen(page->GetLabel().utf8_string());
        });
    if (auto* locked = dynamic_cast<wxCheckBox*>(Item(kLocked)))
        locked->Bind(wxEVT_CHECKBOX, [this, locked](wxCommandEvent&) {
            const bool checked = locked->GetValue();
            // The panels get the inverse of the box, 0 for checked and 1 for clear, and get it
            // before the sheet hears of the click.
            if (mTabs)
                mTabs->NotifyPanels(checked ? 0 : 1);
            CVqObjPropsSheet::Instance().LockedClicked(checked);
        });
    // Registered as a wxWindow pointer, the same form that Handle() returns and the destructor
    // unregisters.
    VqAVAppRegisterDialogWindow(static_cast<wxWindow*>(this));
    CentreOnParent();
    return true;
}

// Events already queued are handled before this returns, so the caller finds the window with them
// applied.
void CVqObjPropsDlg::Show()
{
    wxDialog::Show(true);
    wxTheApp->ProcessPendingEvents();
}

void CVqObjPropsDlg::SetCaption(const std::string& caption) { SetTitle(wxString::FromUTF8(caption)); }

void CVqObjPropsDlg::SetLockedBox(bool shown, bool checked)
{
    if (auto* locked = dynamic_cast<wxCheckBox*>(Item(kLocked))) {
        locked->Show(shown);
        locked->Enable(shown);
        // SetValue raises no checkbox event, so setting the box from code does not come back as
        // LockedClicked.
        locked->SetValue(checked);
    }
}

void CVqObjPropsDlg::RemoveAllPanels()
{
    if (mTabs)
        mTabs->RemoveAllPanels();
}

// `panel` must have been a wxWindow pointer when it became void*: the cast back adjusts nothing,
// so a pointer to another base class would be wrong here.
bool CVqObjPropsDlg::AddPanel(void* panel, const std::string& title, bool select)
{
    if (!mTabs || !panel)
        return false;
    auto* window = static_cast<wxWindow*>(panel);
    const int index = mTabs->AddPanel(window, title);
    if (index < 0)
        return false;
    // The label must be set before ShowPanel, because the page-change handler reads the title from
    // it.
    window->SetLabel(wxString::FromUTF8(title));
    mTabs->ApplyPanels();
    mTabs->LayoutCurrentPanel();
    if (select)
        mTabs->ShowPanel(index);
    return true;
}

void CVqObjPropsDlg::AddActionTab(const std::string& title, CosObj owner, CosObj first, ASAtom ownerKey)
{
    // The tab is made on the first call and reused later. If Create fails, the pointer is cleared
    // so that the next call tries again.
    if (!mActionTab) {
        mActionTab = new CVqObjPropsTabAction(this);
        if (!mActionTab->Create()) {
            mActionTab->Destroy();
            mActionTab = nullptr;
            return;
        }
    }
    mActionTab->SetAction(owner, first, ownerKey);
    AddPanel(static_cast<wxWindow*>(mActionTab), title, title == CVqObjPropsSheet::Instance().RememberedTitle());
}

void CVqObjPropsDlg::RefillActionTab()
{
    if (mActionTab)
        mActionTab->Refill();
}
