/*
 * Shows the file list, preset and output choices of a create or combine run as a modal dialog,
 * while the model holds the state. The button and place handlers set up at the start change the
 * model through one helper, which then redraws the controls and, where the list may differ, its
 * rows. Selecting rows in the list goes the other way, from window to model, and a flag keeps a
 * redraw from being taken for such a selection. The preset and the open-after box are read back
 * only when Create is pressed.
 */
#include "plugins/V5CreatePDF/CreateDialogUi.h"

#include <algorithm>
#include <iterator>
#include <map>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiFileIcons.h"
#include "platform/ui/VqUiIds.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/V5CreatePDF/CreateDialog.h"
#include "plugins/V5CreatePDF/CreatePDFStrings.h"

namespace v5createpdf {

namespace {

using namespace vq::ui;

enum : int {
    kIdList = 1003,
    kIdAddFiles = 1004,
    kIdRemove = 1005,
    kIdMoveUp = 1006,
    kIdMoveDown = 1007,
    kIdFilesGroup = 1009,
    kIdOutputGroup = 1010,
    kIdPreset = 1011,
    kIdPlace = 1012,
    kIdBrowse = 1013,
    kIdOpenAfter = 1014,
    kIdFolderShown = 1015,
};

// Entries with id -1 are captions that no code looks up. The layout keeps a margin of 7 on the
// right: the group boxes end at 7 + 257 = 264 and Cancel at 214 + 50 = 264, in a dialog 271 wide.
constexpr ControlTemplate kCreateControls[] = {
    {kIdFilesGroup, ControlKind::GroupBox, "Files to convert", {7, 7, 257, 146}, kStyleNone},
    {kIdList, ControlKind::Custom, nullptr, {14, 20, 182, 126}, kStyleNone},
    {kIdAddFiles, ControlKind::Button, "&Add Files...", {202, 20, 55, 14}, kStyleNone},
    {kIdRemove, ControlKind::Button, "&Remove", {202, 38, 55, 14}, kStyleNone},
    {kIdMoveUp, ControlKind::Button, "&Move Up", {202, 56, 55, 14}, kStyleNone},
    {kIdMoveDown, ControlKind::Button, "Move &Down", {202, 74, 55, 14}, kStyleNone},
    {-1, ControlKind::Label, "Ma&ke PDF files:", {7, 163, 60, 8}, kStyleNone},
    {kIdPreset, ControlKind::DropDownList, "", {70, 160, 194, 14}, kStyleNone},
    {kIdOutputGroup, ControlKind::GroupBox, "Output", {7, 180, 257, 56}, kStyleNone},
    {-1, ControlKind::Label, "Save PDF &to:", {14, 196, 50, 8}, kStyleNone},
    {kIdPlace, ControlKind::DropDownList, "", {66, 193, 130, 14}, kStyleNone},
    {kIdBrowse, ControlKind::Button, "&Browse...", {202, 193, 55, 14}, kStyleNone},
    {kIdFolderShown, ControlKind::Label, "", {66, 209, 191, 8}, kStyleNone},
    {kIdOpenAfter, ControlKind::CheckBox, "&Open PDF files after creation", {14, 221, 200, 10}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "Creat&e", {160, 246, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "&Cancel", {214, 246, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kCreateTemplate = {1009, "Create PDF Files", "MS Shell Dlg", 8, 271, 267,
                                            kDialogModalFrame | kDialogSysMenu, kCreateControls,
                                            std::size(kCreateControls)};

constexpr int kIconSize = 16;

class CCreatePDF_Dlg : public TemplateDialog {
public:
    explicit CCreatePDF_Dlg(CreateDialogModel& model) : TemplateDialog(kCreateTemplate), mModel(model) {}

protected:
    wxWindow* CreateCustomControl(wxWindow* parent, const ControlTemplate& control, const wxRect& rect) override
    {
        // The list is the one Custom entry of the table; any other id gets no window from here.
        if (control.id != kIdList)
            return nullptr;
        mList = new wxListCtrl(parent, WxId(kIdList), rect.GetPosition(), rect.GetSize(),
                               wxLC_REPORT | wxBORDER_SUNKEN);
        return mList;
    }

    bool OnInitDialog() override
    {
        // Comes before anything is read from the model, since the title, the check box, the rows
        // and the button states below are all taken from it.
        mModel.Init();
        SetTitle(wxString::FromUTF8(mModel.Caption()));
        if (auto* check = dynamic_cast<wxCheckBox*>(Item(kIdOpenAfter)))
            check->SetValue(mModel.OpenAfter());
        if (mList) {
            mImages = std::make_unique<wxImageList>(kIconSize, kIconSize, true, 0);
            // SetImageList leaves ownership with the caller, so mImages has to keep the images for
            // as long as the list draws them.
            mList->SetImageList(mImages.get(), wxIMAGE_LIST_SMALL);
            mList->InsertColumn(0, wxString::FromUTF8(CreatePDFText(kStrName)), wxLIST_FORMAT_LEFT, FromDIP(150));
            mList->InsertColumn(1, wxString::FromUTF8(CreatePDFText(kStrSize)), wxLIST_FORMAT_LEFT, FromDIP(50));
            mList->InsertColumn(2, wxString::FromUTF8(CreatePDFText(kStrFilePath)), wxLIST_FORMAT_LEFT,
                                FromDIP(150));
            // Both events are needed: a click that moves the selection deselects one row and
            // selects another, and clearing it sends only the deselection.
            mList->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { SelectionChanged(); });
            mList->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { SelectionChanged(); });
        }
        if (auto* preset = Choice(kIdPreset)) {
            for (const char* item :
                 {"Web ready (smaller file size)", "Office ready (medium file size)", "Print ready (larger file size)"})
                preset->Append(item);
            // A negative preset means none is chosen, and the box then shows no item.
            preset->SetSelection(mModel.Preset() >= 0 ? mModel.Preset() : wxNOT_FOUND);
        }
        // Follows the creation of the image list and the columns, as the rows use both.
        ShowRows();
        ShowControls();
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Run([this] { mModel.OnAddFiles(); }, true); }, WxId(kIdAddFiles));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Run([this] { mModel.OnRemove(); }, true); }, WxId(kIdRemove));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Run([this] { mModel.OnMoveUp(); }, true); }, WxId(kIdMoveUp));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Run([this] { mModel.OnMoveDown(); }, true); },
             WxId(kIdMoveDown));
        // Neither browsing nor a new place redraws the rows, so the list keeps its scroll
        // position; the folder text and the buttons are still refreshed.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Run([this] { mModel.OnBrowse(); }, false); }, WxId(kIdBrowse));
        Bind(wxEVT_CHOICE,
             [this](wxCommandEvent&) { Run([this] { mModel.SelectPlace(Choice(kIdPlace)->GetSelection()); }, false); },
             WxId(kIdPlace));
        const wxIcon icon = plugshell::IconOf(PlugInIcon(mModel.Combine() ? "combine-large" : "create-large"));
        plugshell::AttachDialogHeader(this, mModel.HeaderTitle(), mModel.HeaderDescription(), icon);
        return true;
    }

    // Hands the two values kept only in controls to the model before OnCreate runs. When OnCreate
    // returns false the dialog stays open with its contents.
    void OnOK() override
    {
        if (auto* check = dynamic_cast<wxCheckBox*>(Item(kIdOpenAfter)))
            mModel.SetOpenAfter(check->GetValue());
        if (auto* preset = Choice(kIdPreset))
            mModel.SelectPreset(preset->GetSelection());
        if (mModel.OnCreate())
            EndDialog(kIdOk);
    }

private:
    wxChoice* Choice(int id) const { return dynamic_cast<wxChoice*>(Item(id)); }
    void Enable(int id, bool on)
    {
        if (wxWindow* w = Item(id))
            w->Enable(on);
    }

    // Runs a change of the model and shows it again; rows: the list too.
    template <class Change>
    void Run(Change change, bool rows)
    {
        // The change goes first, because both redraws read the model's new state.
        change();
        if (rows)
            ShowRows();
        ShowControls();
    }

    // Gives the image index for a file's type, adding the icon at the first file with that
    // extension. The key is case-sensitive and keeps the dot, so "a.doc" and "b.doc" share an
    // image while "c.DOC" gets its own; names without a dot share the empty key.
    int ImageOf(const std::string& name)
    {
        const std::size_t dot = name.rfind('.');
        const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
        const auto found = mImageOfType.find(ext);
        if (found != mImageOfType.end())
            return found->second;
        wxBitmap bitmap = FileTypeBitmap(name, kIconSize);
        // Images in the list must have the list's size, so an icon of, say, 32 by 32 is scaled to
        // 16 by 16 first.
        if (bitmap.IsOk() && (bitmap.GetWidth() != kIconSize || bitmap.GetHeight() != kIconSize))
            bitmap = wxBitmap(bitmap.ConvertToImage().Scale(kIconSize, kIconSize, wxIMAGE_QUALITY_HIGH));
        const int index = bitmap.IsOk() ? mImages->Add(bitmap) : -1;
        // A failure is remembered too: -1 shows no icon, and the type is not looked up again.
        mImageOfType[ext] = index;
        return index;
    }

    void ShowRows()
    {
        if (!mList)
            return;
        // Deleting, inserting and selecting rows send the list's own selection events. Without the
        // flag SelectionChanged would pass a half-filled selection back to the model whose rows
        // are being read here.
        mShowing = true;
        mList->DeleteAllItems();
        const std::vector<CreateFileRow>& rows = mModel.Rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const long row = mList->InsertItem(static_cast<long>(i), wxString::FromUTF8(rows[i].name),
                                               mImages ? ImageOf(rows[i].name) : -1);
            mList->SetItem(row, 1, wxString::FromUTF8(rows[i].size));
            mList->SetItem(row, 2, wxString::FromUTF8(rows[i].path));
            if (rows[i].selected) {
                // Each selected row takes the focus in turn, so the last one ends up with it and
                // is scrolled into view.
                mList->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                    wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
                mList->EnsureVisible(row);
            }
        }
        mShowing = false;
    }

    void SelectionChanged()
    {
        if (mShowing || !mList)
            return;
        std::vector<int> selected;
        // Starting at -1 includes row 0, and each search goes on after the row just found: with
        // rows 0 and 2 selected it yields 0, 2, then -1.
        for (long i = mList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i != -1;
             i = mList->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            selected.push_back(static_cast<int>(i));
        mModel.SelectRows(selected);
        // The rows stay as they are, since the list already shows this selection; only the buttons
        // depend on it.
        ShowControls();
    }

    void ShowControls()
    {
        if (auto* place = Choice(kIdPlace)) {
            // The items are refilled each time because the model may have changed them.
            // SetSelection sends no choice event, so this does not lead back into Run.
            place->Clear();
            for (const std::string& item : mModel.PlaceItems())
                place->Append(wxString::FromUTF8(item));
            place->SetSelection(mModel.PlaceSelection() >= 0 ? mModel.PlaceSelection() : wxNOT_FOUND);
        }
        if (auto* shown = dynamic_cast<wxControl*>(Item(kIdFolderShown))) {
            // A long path keeps its start and its last folders.
            const wxString folder = wxString::FromUTF8(mModel.FolderShown());
            wxClientDC dc(shown);
            dc.SetFont(shown->GetFont());
            const wxString text = wxControl::Ellipsize(folder, dc, wxELLIPSIZE_MIDDLE, shown->GetSize().GetWidth(),
                                                       wxELLIPSIZE_FLAGS_NONE);
            // As it is: an "&" in a folder's name is no mnemonic.
            if (shown->GetLabelText() != text)
                shown->SetLabelText(text);
            // The tooltip has the whole path, which the label may show shortened.
            shown->SetToolTip(folder);
        }
        const CreateDialogModel::Enabled& on = mModel.Buttons();
        Enable(kIdBrowse, on.browse);
        Enable(kIdOk, on.create);
        Enable(kIdRemove, on.remove);
        Enable(kIdMoveUp, on.moveUp);
        Enable(kIdMoveDown, on.moveDown);
    }

    // Belongs to the caller and must outlive the dialog; the choices are read from it after the
    // window has closed.
    CreateDialogModel& mModel;
    wxListCtrl* mList = nullptr;
    std::unique_ptr<wxImageList> mImages;
    std::map<std::string, int> mImageOfType;
    bool mShowing = false;
};

}  // namespace

bool RunCreateDialog(CreateDialogModel& model)
{
    auto* parent = static_cast<wxWindow*>(plugshell::MainFrame());
    // Where no window can be made the answer is the same as for Cancel, and the caller converts
    // nothing.
    if (!plugshell::CanMakeWindow(parent))
        return false;
    CCreatePDF_Dlg dialog(model);
    return dialog.RunModal(parent) == kIdOk;
}

}  // namespace v5createpdf
