/*
 * Shows the current attachment grid as a wxWidgets list with a tool bar, and carries the user's
 * selection and commands back to the pane model. Data flows down through Rebuild, which copies the
 * grid's cells, selection and focus into the list, and up through OnSelection, which reads them
 * from the list into the model. Controls are built when the panel first shows, so a refresh before
 * that does nothing and Build ends with a fill of its own. A file-level pointer to the latest
 * panel lets the refresh function reach it. The description editor is a separate modal dialog
 * working on a copy of the text.
 */
#include "plugins/V5Attachments/AttachmentsPaneWindow.h"

#include <map>
#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/bmpbndl.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

#include "core/hft/CVqException.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiFileIcons.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/V5Attachments/AttachmentsPlugIn.h"
#include "plugins/V5Attachments/AttachmentsStrings.h"

namespace v5attach {

namespace {

using vq::ui::ControlKind;
using vq::ui::ControlTemplate;
using vq::ui::DialogTemplate;

// Finds an icon by a linear search on its name; an unknown name gives an empty bundle.
wxBitmapBundle PaneIcon(const char* name)
{
    for (std::size_t i = 0; i < kPlugInIconCount; ++i)
        if (std::string(kPlugInIcons[i].name) == name)
            return wxBitmapBundle::FromSVG(kPlugInIcons[i].svg, wxSize(16, 16));
    return {};
}

constexpr int kIconSize = 16;

class AttachmentsPanel;
// Set when the pane window is made and cleared by that panel's destroy handler, so a refresh after
// the window has gone finds null.
AttachmentsPanel* gAttachmentsPanel = nullptr;

class AttachmentsPanel : public wxPanel {
public:
    explicit AttachmentsPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY)
    {
        plugshell::BuildWhenFirstShown(this, [this] { Build(); });
        // Destroy events of child windows travel up to the parent too, hence the check on the
        // event object: without it, a dying child would clear the pointer while the panel still
        // lives.
        Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
            if (e.GetEventObject() == this && gAttachmentsPanel == this)
                gAttachmentsPanel = nullptr;
            e.Skip();
        });
    }

    // Shows the current grid's rows and selection again.
    void Rebuild()
    {
        // The list is null until Build has run.
        if (!mList)
            return;
        AttachmentsPane* pane = Pane();
        AttachmentGrid* grid = pane ? pane->CurrentGrid() : nullptr;
        // Inserting, selecting and focusing items raise the same list events as the user's clicks.
        // The flag makes OnSelection ignore them; otherwise a half-filled list would overwrite the
        // selection in the model that is being read here.
        mRebuilding = true;
        mList->Freeze();
        mList->DeleteAllItems();
        if (grid) {
            const auto& rows = grid->Rows();
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const AttachmentRowData& row = rows[i];
                // Items go in by grid order, so a list index is also the grid's row index;
                // OnSelection and the context menu rely on this.
                const long item = mList->InsertItem(static_cast<long>(i), wxString::FromUTF8(row.cells[kColName]),
                                                    IconOf(row.cells[kColName]));
                for (int c = 1; c < kColumnCount; ++c)
                    mList->SetItem(item, c, wxString::FromUTF8(row.cells[c]));
                if (row.selected)
                    mList->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            }
            // The bounds check covers -1 for no focus as well as an index beyond the rows now
            // listed.
            if (grid->Focused() >= 0 && grid->Focused() < mList->GetItemCount()) {
                mList->SetItemState(grid->Focused(), wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
                mList->EnsureVisible(grid->Focused());
            }
        }
        mList->Thaw();
        mRebuilding = false;
    }

private:
    // The pane starts hidden: its tool bar, pictures and list are made when
    // it first shows.
    void Build()
    {
        mToolBar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxTB_HORIZONTAL | wxTB_FLAT | wxTB_HORZ_TEXT);
        const struct {
            int id;
            int text;
            const char* icon;
        } tools[] = {{AttachmentsPane::kCmdOpen, kStrOpen, "open"},
                     {AttachmentsPane::kCmdSave, kStrSave, "save"},
                     {AttachmentsPane::kCmdAdd, kStrAdd, "add"},
                     {AttachmentsPane::kCmdDelete, kStrDelete, "delete"}};
        for (const auto& t : tools)
            mToolBar->AddTool(t.id, AttachmentsString(t.text), PaneIcon(t.icon), AttachmentsString(t.text));
        mToolBar->Realize();

        mList = new wxListCtrl(this, 1, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxBORDER_SIMPLE);
        // SetImageList leaves ownership with the caller, so the panel keeps the image list in a
        // member for as long as the list uses it.
        mImages = std::make_unique<wxImageList>(kIconSize, kIconSize, true, 0);
        mList->SetImageList(mImages.get(), wxIMAGE_LIST_SMALL);
        // The order must match AttachmentColumn, because Rebuild writes cell c into column c.
        const struct {
            const char* title;
            int width;
        } columns[] = {{"Name", 200}, {"Description", 200}, {"Modified", 200}, {"Location in document", 200},
                       {"Size", 100}};
        for (int i = 0; i < kColumnCount; ++i)
            mList->AppendColumn(columns[i].title, wxLIST_FORMAT_LEFT, FromDIP(columns[i].width));

        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(mToolBar, 0, wxEXPAND);
        sizer->Add(mList, 1, wxEXPAND);
        SetSizer(sizer);

        // Tool clicks and update events rise from the tool bar to the panel, so one handler here
        // serves all four tools.
        Bind(wxEVT_TOOL, [this](wxCommandEvent& e) { RunCommand(e.GetId()); });
        Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { OnUpdate(e); });
        // A newly selected item passes its index; deselection and focus changes pass -1, which
        // updates the model without reporting a row as selected.
        mList->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) { OnSelection(static_cast<int>(e.GetIndex())); });
        mList->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { OnSelection(-1); });
        mList->Bind(wxEVT_LIST_ITEM_FOCUSED, [this](wxListEvent&) { OnSelection(-1); });
        mList->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& e) {
            if (e.GetKeyCode() == WXK_DELETE)
                RunCommand(AttachmentsPane::kCmdDelete);
        });
        mList->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& e) { OnContextMenu(e); });
        Layout();
        // Catches up with whatever the grid received before the list existed.
        Rebuild();
    }

    // The row icon of a file name: the theme's picture of its type, added to
    // the image list once per type (the list only grows).
    int IconOf(const std::string& name)
    {
        // The type is the text from the last dot on: "a.tar.gz" gives ".gz". Names without a dot
        // share the empty type, so the first of them decides the picture for the rest. Case
        // counts: ".PDF" and ".pdf" are cached separately.
        const std::size_t dot = name.find_last_of('.');
        const std::string type = dot == std::string::npos ? std::string() : name.substr(dot);
        const auto found = mIconIndex.find(type);
        if (found != mIconIndex.end())
            return found->second;
        const wxBitmap bitmap = vq::ui::FileTypeBitmap(name.empty() ? "file" : name, kIconSize);
        // A picture that could not be had is cached as -1, which the list shows as no image, and
        // is not asked for again.
        const int index = bitmap.IsOk() ? mImages->Add(bitmap) : -1;
        mIconIndex[type] = index;
        return index;
    }

    void RunCommand(int id)
    {
        AttachmentsPane* pane = Pane();
        // The pane is looked up again inside the deferred call, since it may have gone by the time
        // that runs; only the id is captured.
        if (!pane)
            return;
        // Dialogs run from here: the click's own handling ends first.
        CallAfter([id] {
            if (AttachmentsPane* p = Pane())
                p->Run(id);
        });
    }

    void OnUpdate(wxUpdateUIEvent& e)
    {
        const int id = e.GetId();
        // The tool ids run without gaps from 32771 (open) to 32774 (delete), so a range test picks
        // them out and leaves update events of other controls alone.
        if (id < AttachmentsPane::kCmdOpen || id > AttachmentsPane::kCmdDelete)
            return;
        AttachmentsPane* pane = Pane();
        e.Enable(pane && pane->ToolbarEnabled(id));
    }

    // Sends the list's whole selection to the model on every change instead of applying the single
    // event, so the two can't drift apart. selectedNow is the row just selected, or -1.
    void OnSelection(int selectedNow)
    {
        if (mRebuilding)
            return;
        AttachmentsPane* pane = Pane();
        if (!pane)
            return;
        std::vector<ASInt32> rows;
        for (long item = mList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item >= 0;
             item = mList->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            rows.push_back(static_cast<ASInt32>(item));
        // GetNextItem gives -1 when nothing has the focus, the same value the grid uses for none.
        const long focused = mList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
        pane->SetSelection(rows, static_cast<ASInt32>(focused));
        // RowSelected moves the view's focus, so it runs just for a sole selected row; adding a
        // second row to the selection leaves the view where it is.
        if (selectedNow >= 0 && rows.size() == 1)
            pane->RowSelected(selectedNow);
    }

    void OnContextMenu(wxContextMenuEvent& e)
    {
        AttachmentsPane* pane = Pane();
        if (!pane)
            return;
        wxPoint screen = e.GetPosition();
        // A menu asked for from the keyboard carries no position; a point near the list's top left
        // corner stands in.
        if (screen == wxDefaultPosition)
            screen = mList->ClientToScreen(wxPoint(10, 10));
        // The row under the point by the rows' own rectangles: the list's
        // hit test counts from below its header.
        const wxPoint at = mList->ScreenToClient(screen);
        // Stays -1 when the point lies on no row, which asks ShowContextMenu for the background
        // menu.
        long row = -1;
        wxRect rect;
        for (long i = 0; i < mList->GetItemCount() && row < 0; ++i)
            if (mList->GetItemRect(i, rect) && rect.Contains(at))
                row = i;
        // A right click on a row that is not selected makes it the focus.
        if (row >= 0 && pane->CurrentGrid() && !(mList->GetItemState(row, wxLIST_STATE_SELECTED)))
            mList->SetItemState(row, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
        // Brings the model up to date before the menu opens, as its commands work on the grid's
        // selection and focus.
        OnSelection(-1);
        pane->ShowContextMenu(static_cast<ASInt32>(row), screen.x, screen.y);
    }

    wxToolBar* mToolBar = nullptr;
    wxListCtrl* mList = nullptr;
    std::unique_ptr<wxImageList> mImages;
    std::map<std::string, int> mIconIndex;
    bool mRebuilding = false;
};

// ---- Edit Attachment Description ---------------------------------------------

constexpr int kIdDescription = 1000;
// The buttons end at 193 + 50 = 243, level with the edit field's right edge at 7 + 236, leaving a
// margin of 7 in the width of 250.
constexpr ControlTemplate kDescriptionControls[] = {
    {-1, ControlKind::Label, "Description:", {7, 9, 50, 8}, vq::ui::kStyleNone},
    {kIdDescription, ControlKind::Edit, "", {7, 20, 236, 14}, vq::ui::kStyleNone},
    {vq::ui::kIdOk, ControlKind::DefaultButton, "OK", {139, 42, 50, 14}, vq::ui::kStyleNone},
    {vq::ui::kIdCancel, ControlKind::Button, "Cancel", {193, 42, 50, 14}, vq::ui::kStyleNone},
};
constexpr DialogTemplate kDescriptionTemplate = {1007,
                                                 "Edit Attachment Description",
                                                 "MS Shell Dlg",
                                                 8,
                                                 250,
                                                 63,
                                                 vq::ui::kDialogModalFrame | vq::ui::kDialogSysMenu,
                                                 kDescriptionControls,
                                                 std::size(kDescriptionControls)};

// Edits its own copy of the text, so the caller's string stays as it was until the caller takes
// Text() after OK.
class CAttachDescrDlg : public vq::ui::TemplateDialog {
public:
    explicit CAttachDescrDlg(std::string text) : TemplateDialog(kDescriptionTemplate), mText(std::move(text)) {}
    const std::string& Text() const { return mText; }

protected:
    // Ties the edit field to mText, with kMaxDescription as the length limit.
    void ExchangeData(vq::ui::DataExchange& dx) override { dx.Text(kIdDescription, mText, kMaxDescription); }

private:
    std::string mText;
};

}  // namespace

// Returns null when no window can be made. The main frame, as wx parent, owns the panel and
// deletes it. The rectangle supplies just the size, 200 wide for left 10 and right 210; its
// position isn't applied.
void* MakeAttachmentsPaneWindow(void* mainFrame, const char*, const AVDevRect& rect)
{
    if (!plugshell::CanMakeWindow(mainFrame))
        return nullptr;
    auto* panel = new AttachmentsPanel(static_cast<wxWindow*>(mainFrame));
    panel->SetSize(rect.right - rect.left, rect.bottom - rect.top);
    gAttachmentsPanel = panel;
    return panel;
}

void RefreshAttachmentsPaneWindow()
{
    if (gAttachmentsPanel)
        gAttachmentsPanel->Rebuild();
}

// Returns true for OK alone, and text is written just then; on Cancel, or without a running wx
// application, it is left untouched.
bool RunDescriptionDialog(std::string& text)
{
    if (!wxTheApp)
        return false;
    CAttachDescrDlg dialog(text);
    if (dialog.RunModal(static_cast<wxWindow*>(plugshell::MainFrame())) != vq::ui::kIdOk)
        return false;
    text = dialog.Text();
    return true;
}

}  // namespace v5attach
