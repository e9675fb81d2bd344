/*
 * Runs a dialog that pairs a tree of names with nine child panels and shows one panel at a time.
 * The tree's selection drives the switching: it sets mCurrent, hides the panels, updates the
 * header strip and lays out the chosen panel. OnInitDialog makes the strip, then the panels, then
 * the tree, and that order matters because selecting an item while the tree is being filled
 * already uses the other two.
 */
#include "host/dialogs/ui/CVqPrefDlg.h"

#include <iterator>

#include <wx/icon.h>
#include <wx/treectrl.h>

#include "Libraries/ZURid/Utilities/ui/CBPDialogHeader.h"
#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/VqAVStrings.h"
#include "host/dialogs/ui/CVqPrefApplicationDlg.h"
#include "host/dialogs/ui/CVqPrefPanels.h"
#include "platform/ui/VqUiIcons.h"

namespace {

using namespace vq::ui;

// The panel area has no row here, as LayoutPanel computes it from the client size. The tree ends
// at 8 + 180 = 188, above the buttons at 198.
constexpr ControlTemplate kPrefControls[] = {
    {CVqPrefDlg::kTree, ControlKind::TreeView, nullptr, {8, 8, 100, 180}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "OK", {262, 198, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {318, 198, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kPrefTemplate = {391,
                                          "Velto PDF Preferences",
                                          "MS Shell Dlg",
                                          8,
                                          376,
                                          220,
                                          kDialogModalFrame | kDialogSysMenu,
                                          kPrefControls,
                                          std::size(kPrefControls)};

// The header's image strip; only 3, 5 and 6 are shown.
const std::vector<std::string> kHeaderImageNames = {"", "", "", "preferences", "", "document-convert", "gear"};

}  // namespace

CVqPrefDlg::CVqPrefDlg(CVqAVApp& app, wxWindow* parent) : TemplateDialog(kPrefTemplate), mApp(app), mParent(parent)
{
}

// Call it before DoModal: OnInitDialog reads mCurrent while it fills the tree, and a later change
// here would not move the selection.
void CVqPrefDlg::SetStartPanel(ASInt32 panel) { mCurrent = PrefStartPanel(mCurrent, panel); }

wxTreeCtrl* CVqPrefDlg::Tree() const { return dynamic_cast<wxTreeCtrl*>(Item(kTree)); }

// mPanels runs parallel to kPrefTreeItems, so the position of the matching entry is also that of
// the window. The entries are null until OnInitDialog has filled the array.
CVqPrefPanel* CVqPrefDlg::Panel(ASInt32 panel) const
{
    for (std::size_t i = 0; i < kPrefPanelCount; ++i)
        if (kPrefTreeItems[i].panel == panel)
            return mPanels[i];
    return nullptr;
}

bool CVqPrefDlg::OnInitDialog()
{
    mHeaderImages = ImageStrip(kHeaderImageNames, kPrefHeaderImageSize);
    // A missing section or an exception leaves this true, so the strip is left out only when the
    // setting was read as off.
    bool headers = true;
    try {
        if (ASCab prefs = mApp.Preferences().GetSection(kPrefSection))
            headers = vq::hft::VqASCabGetBool(prefs, kPrefAppShowDlgHeaders, 1) != 0;
    } catch (...) {
    }
    if (headers) {
        auto* header = new CBPDialogHeader;
        header->AttachToDialog(this);
        // Without a window the strip is dropped and mHeader stays null, which the selection and
        // layout code take to mean that there is no strip.
        if (header->GetHandle()) {
            header->ShiftDialogControls(this);
            mHeader = header;
        } else {
            delete header;
        }
    }

    // In the order of kPrefTreeItems, which is also the order they are made.
    mPanels = {new CVqPrefApplicationDlg(mApp),      new CVqPrefPdf2WordDlg(mApp),
               new CVqPrefUpdateDlg(mApp),           new CVqPrefIdentityDlg(mApp),
               new CVqPrefCreatePDFDlg(mApp),        new CVqPrefCreatePDFDlg_Word(mApp),
               new CVqPrefCreatePDFDlg_Excel(mApp),  new CVqPrefCreatePDFDlg_PowerPoint(mApp),
               new CVqPrefCreatePDFDlg_HTML(mApp)};
    for (CVqPrefPanel* panel : mPanels)
        panel->Create(this);

    wxTreeCtrl* tree = Tree();
    if (!tree)
        return true;
    // The tree's width was chosen for a narrower font: a smaller indent
    // keeps its longest name whole.
    tree->SetIndent(12);
    // Bound before the items are added, so that the SelectItem in the loop below already reaches
    // OnTreeSelChanged and brings up the first panel.
    tree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent&) { OnTreeSelChanged(); });
    const wxTreeItemId root = tree->AddRoot(wxString());
    wxTreeItemId createPdf;
    // An item that is not top level hangs under createPdf, so the table must list the
    // kPrefPanelCreatePdf entry before its children.
    for (const PrefTreeItem& item : kPrefTreeItems) {
        const wxTreeItemId parent = item.topLevel ? root : createPdf;
        const wxTreeItemId added = tree->AppendItem(parent, wxString::FromUTF8(item.name));
        if (item.panel == kPrefPanelCreatePdf)
            createPdf = added;
        if (item.topLevel && item.panel == mCurrent)
            tree->SelectItem(added);
    }
    if (mCurrent == kPrefPanelCreatePdf && createPdf.IsOk())
        tree->Expand(createPdf);
    // The client area is final once the dialog shows.
    Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
        e.Skip();
        if (e.IsShown())
            LayoutPanel();
    });
    tree->SetFocus();
    return true;
}

// Switches through the tree, so that the selection event does the rest. Items are matched by their
// displayed name, which must therefore be unique in kPrefTreeItems. Without a tree or a matching
// entry nothing changes.
void CVqPrefDlg::SelectPanel(ASInt32 panel)
{
    wxTreeCtrl* tree = Tree();
    const PrefTreeItem* wanted = FindPrefTreeItem(panel);
    if (!tree || !wanted)
        return;
    // Depth first over the two levels the tree has.
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie); item.IsOk();
         item = tree->GetNextChild(tree->GetRootItem(), cookie)) {
        // GetNextChild keeps its place in the cookie, so the inner walk needs its own; sharing one
        // would upset the outer walk.
        wxTreeItemIdValue inner;
        for (wxTreeItemId child = tree->GetFirstChild(item, inner); child.IsOk();
             child = tree->GetNextChild(item, inner)) {
            if (tree->GetItemText(child).utf8_string() == wanted->name)
                return tree->SelectItem(child);
        }
        if (tree->GetItemText(item).utf8_string() == wanted->name)
            return tree->SelectItem(item);
    }
}

void CVqPrefDlg::OnTreeSelChanged()
{
    wxTreeCtrl* tree = Tree();
    const wxTreeItemId selected = tree ? tree->GetSelection() : wxTreeItemId();
    if (!selected.IsOk())
        return;
    const std::string text = tree->GetItemText(selected).utf8_string();
    for (CVqPrefPanel* panel : mPanels)
        if (panel)
            panel->Hide();
    // A text that matches no entry leaves mCurrent alone, and LayoutPanel then shows the former
    // panel again.
    if (const PrefTreeItem* item = FindPrefTreeItem(text)) {
        mCurrent = item->panel;
        // A child item leaves the strip's title, description and icon as they were.
        if (item->topLevel && mHeader) {
            bool headers = true;
            try {
                headers = vq::hft::VqASCabGetBool(mApp.Preferences().GetSection(kPrefSection),
                                                  kPrefAppShowDlgHeaders, 1) != 0;
            } catch (...) {
            }
            if (headers) {
                mHeader->SetTitle(AVLoadString(item->titleId));
                mHeader->SetDescription(AVLoadString(item->descriptionId));
                // An index outside the strip, such as -1, keeps the icon already shown.
                if (item->imageIndex >= 0 && item->imageIndex < static_cast<int>(mHeaderImages.size())) {
                    wxIcon icon;
                    icon.CopyFromBitmap(mHeaderImages[static_cast<std::size_t>(item->imageIndex)]);
                    mHeader->SetIcon(icon);
                }
            }
        }
    }
    LayoutPanel();
}

// Runs after each valid selection and again when the dialog shows. The header height passed is 0
// when there is no strip.
void CVqPrefDlg::LayoutPanel()
{
    CVqPrefPanel* panel = Panel(mCurrent);
    if (!panel)
        return;
    const wxSize client = GetClientSize();
    const Rect r = PrefPanelRect(client.x, client.y, BaseUnits(), mHeader != nullptr,
                                 mHeader ? mHeader->HeaderHeight() : 0);
    panel->SetSize(r.x, r.y, r.width, r.height);
    panel->Show();
    panel->Refresh();
}

void CVqPrefDlg::OnOK()
{
    // A panel without a window counts as accepted, so it cannot hold up OK.
    const PrefValidation* refused = ValidatePrefPanels([this](ASInt32 panel) {
        CVqPrefPanel* window = Panel(panel);
        return !window || window->Validate();
    });
    // Panels asked before the refusing one may already have stored their values; nothing here
    // takes that back.
    if (refused) {
        mApp.Ui().AlertNote(refused->failureMessage);
        return;
    }
    if (!UpdateData(true))
        return;
    EndDialog(kIdOk);
}
