/*
 * Shows the current comment list as a toolbar above a tree, and turns clicks, keys and typing
 * there into calls on the list or on the pane's commands. CommentsModel holds only a pointer to
 * the list, and each cell is read from it when the control asks. Changes come in through
 * RefreshCommentsPaneWindow, which finds the panel by gPanel and rebuilds the tree, updates one
 * row or moves the selection. Until Build has run, mView is null and a refresh only stores the
 * list pointer. After that, commands and idle updates first bring the model's list in step with
 * the pane's current one.
 */
#include "plugins/V5Annots/CommentsPaneWindow.h"

#include <wx/artprov.h>
#include <wx/bmpbndl.h>
#include <wx/dataview.h>
#include <wx/dc.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <string>

#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/CommentOps.h"
#include "plugins/V5Annots/CommentsList.h"
#include "plugins/V5Annots/CommentsPane.h"
#include "plugins/V5Annots/CommentsPaneState.h"

namespace v5annots {

namespace {

// The icon of each comment type, from the plug-in's own SVG files.
const char* TypeIconName(ASInt16 type)
{
    switch (type) {
    case kCommentHighlight:
        return "highlight";
    case kCommentStrikeOut:
        return "cross-out";
    case kCommentUnderline:
        return "underline";
    case kCommentLine:
        return "line";
    case kCommentSquare:
        return "rectangle";
    case kCommentCircle:
        return "oval";
    case kCommentPolygon:
        return "polygon";
    case kCommentCloud:
        return "cloud";
    case kCommentPolyLine:
        return "polygon-line";
    case kCommentInk:
        return "pencil";
    case kCommentEraser:
        return "eraser";
    case kCommentAttachment:
        return "attach-file";
    // A type without a case gets the note icon, so the name is never null and IconBundle can
    // compare it as a string.
    default:
        return "sticky-note";
    }
}

wxBitmapBundle IconBundle(const char* name)
{
    for (std::size_t i = 0; i < kPlugInIconCount; ++i)
        if (std::string(kPlugInIcons[i].name) == name)
            return wxBitmapBundle::FromSVG(kPlugInIcons[i].svg, wxSize(16, 16));
    // An unknown name gives an empty bundle; the renderer's IsOk test then draws the text alone,
    // with no gap at its left.
    return {};
}

// The current list as the tree control's model; items are row ids + 1.
class CommentsModel : public wxDataViewModel {
public:
    // Not owned, and null while no list is current. GetValue and IsEnabled use it unchecked,
    // relying on GetChildren giving out no items while it is null. Row ids have meaning only
    // within one list, so a new pointer must be followed by Cleared, as Refresh does through
    // Rebuild.
    CVqCommentsList* list = nullptr;

    // wx reads a null item as the invisible root, so row 0 cannot be stored as 0: row 0 becomes 1
    // and row 5 becomes 6. The pointer is only a number and is never dereferenced.
    static wxDataViewItem Item(CommentsRowId id)
    {
        return wxDataViewItem(reinterpret_cast<void*>(static_cast<std::uintptr_t>(id + 1)));
    }
    // Takes the 1 off again, so item 6 is row 5. The root item stands for no row, so GetParent,
    // IsContainer and GetChildren test IsOk before they come here.
    static CommentsRowId Id(const wxDataViewItem& item)
    {
        return static_cast<CommentsRowId>(reinterpret_cast<std::uintptr_t>(item.GetID())) - 1;
    }

    unsigned int GetColumnCount() const override { return kColumnCount; }
    // The type names must match what the renderers expect: column 0's is the one IconTextRenderer
    // passes to its base class.
    wxString GetColumnType(unsigned int column) const override { return column == 0 ? "wxDataViewIconText" : "string"; }
    void GetValue(wxVariant& value, const wxDataViewItem& item, unsigned int column) const override
    {
        const CommentsRow& row = list->Row(Id(item));
        const wxString text = wxString::FromUTF8(row.text[column]);
        if (column == 0) {
            wxDataViewIconText iconText(text);
            // A negative icon means the row has none; its bundle stays empty.
            if (row.icon >= 0)
                iconText.SetBitmapBundle(IconBundle(TypeIconName(row.icon)));
            value << iconText;
        } else {
            value = text;
        }
    }
    // Called when typing ends. Only the Text column is written, and a failed edit answers false,
    // so the exception does not travel through wx's event code and the change is not announced.
    bool SetValue(const wxVariant& value, const wxDataViewItem& item, unsigned int column) override
    {
        if (column != 0 || !list)
            return false;
        wxDataViewIconText iconText;
        iconText << value;
        try {
            list->EditText(Id(item), iconText.GetText().ToStdString(wxConvUTF8));
        } catch (const CVqException&) {
            return false;
        }
        return true;
    }
    // wx opens no editor in a disabled cell, so this is what keeps rows that are not editable
    // closed to typing. The other columns are inert anyway.
    bool IsEnabled(const wxDataViewItem& item, unsigned int column) const override
    {
        return column != 0 || list->Row(Id(item)).editable;
    }
    // A row whose parent is kNoRow answers the invalid item, wx's root, which puts it at the top
    // level.
    wxDataViewItem GetParent(const wxDataViewItem& item) const override
    {
        if (!list || !item.IsOk())
            return wxDataViewItem();
        const CommentsRowId parent = list->Row(Id(item)).parent;
        return parent == kNoRow ? wxDataViewItem() : Item(parent);
    }
    // The root counts as a container even without a list; a row does only while it has children.
    bool IsContainer(const wxDataViewItem& item) const override
    {
        return !item.IsOk() || (list && !list->Row(Id(item)).children.empty());
    }
    // By default wx shows only the first column of a row with children; true keeps author, subject
    // and date visible on comments that have replies.
    bool HasContainerColumns(const wxDataViewItem&) const override { return true; }
    unsigned int GetChildren(const wxDataViewItem& item, wxDataViewItemArray& children) const override
    {
        if (!list)
            return 0;
        // The invalid item is the root, and its children are the list's groups.
        const auto& ids = item.IsOk() ? list->Row(Id(item)).children : list->Groups();
        for (const CommentsRowId id : ids)
            children.Add(Item(id));
        return static_cast<unsigned int>(ids.size());
    }
};

// The Text cell: the comment's type icon and its text, typed into in
// place. One renderer draws and edits both, so whatever opens the row for
// typing (a double click, or the list itself for a new reply) opens the
// text, never the icon.
class IconTextRenderer : public wxDataViewCustomRenderer {
public:
    IconTextRenderer() : wxDataViewCustomRenderer("wxDataViewIconText", wxDATAVIEW_CELL_EDITABLE) {}

    bool SetValue(const wxVariant& value) override
    {
        // One renderer serves every row of the column, so this holds just the value wx handed over
        // last, for the measuring or drawing that follows.
        mValue << value;
        return true;
    }
    bool GetValue(wxVariant& value) const override
    {
        value << mValue;
        return true;
    }
    // With an icon, a text 50 wide and 14 high needs 16 + 4 + 50 = 70 by 16; without one, 50 by
    // 16.
    wxSize GetSize() const override
    {
        const wxSize text = GetTextExtent(mValue.GetText());
        const int icon = mValue.GetBitmapBundle().IsOk() ? kIcon + kGap : 0;
        return {icon + text.x, std::max(kIcon, text.y)};
    }
    bool Render(wxRect rect, wxDC* dc, int state) override
    {
        int x = 0;
        if (mValue.GetBitmapBundle().IsOk()) {
            const wxBitmap icon = mValue.GetBitmapBundle().GetBitmap(wxSize(kIcon, kIcon));
            // The icon is centred in the row's height: in a row 22 high, a 16-pixel icon starts 3
            // pixels down. The text then starts at the icon's width plus the gap.
            dc->DrawBitmap(icon, rect.x, rect.y + (rect.height - icon.GetHeight()) / 2, true);
            x = icon.GetWidth() + kGap;
        }
        RenderText(mValue.GetText(), x, rect, dc, state);
        return true;
    }
    // Without this wx would never call CreateEditorCtrl.
    bool HasEditorCtrl() const override { return true; }
    wxWindow* CreateEditorCtrl(wxWindow* parent, wxRect labelRect, const wxVariant& value) override
    {
        wxDataViewIconText iconText;
        iconText << value;
        auto* edit = new wxTextCtrl(parent, wxID_ANY, iconText.GetText(), labelRect.GetPosition(),
                                    labelRect.GetSize(), wxTE_PROCESS_ENTER);
        edit->SetInsertionPointEnd();
        // With the whole text selected, the first key typed replaces it.
        edit->SelectAll();
        return edit;
    }
    bool GetValueFromEditorCtrl(wxWindow* editor, wxVariant& value) override
    {
        const auto* edit = static_cast<wxTextCtrl*>(editor);
        // The icon goes along only to complete the variant's type; CommentsModel::SetValue reads
        // the text alone.
        value << wxDataViewIconText(edit->GetValue(), mValue.GetBitmapBundle());
        return true;
    }

private:
    static constexpr int kIcon = 16;
    static constexpr int kGap = 4;
    wxDataViewIconText mValue;
};

// Menu ids, counting up from 1065 to 1068. They share OnCommand's switch with the kCmd ids, so
// they must differ from them, and they are translated there to the kSortBy orders.
enum { kSortType = 1065, kSortPage, kSortDate, kSortAuthor };

class CommentsPanel;
// The pane's one window while it exists.
CommentsPanel* gPanel = nullptr;

class CommentsPanel : public wxPanel {
public:
    explicit CommentsPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY)
    {
        // Made before the tree exists, so that Refresh has somewhere to keep the list. The smart
        // pointer takes over the model's first reference.
        mModel = new CommentsModel;
        plugshell::BuildWhenFirstShown(this, [this] { Build(); });
        // Destroy events of child windows also climb to this handler, so the object is tested. The
        // gPanel test keeps an old panel's end from clearing the pointer to a newer one.
        Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
            if (e.GetEventObject() == this && gPanel == this)
                gPanel = nullptr;
            e.Skip();
        });
    }
    // The child windows are destroyed later, by the base class; unbinding first keeps their last
    // events from reaching a panel whose own members are gone.
    ~CommentsPanel() override { BindView(false); }

    // Shows the pane's current list again after a change of it. The pane
    // tells of every change of its lists' rows and of which list is
    // current, so the model never holds a list that is gone; a change of a
    // row's texts or of the selection leaves the other rows (and a row being
    // typed into) as they are.
    void Refresh(CVqCommentsList* list, CommentsChange what = CommentsChange::Rows, CommentsRowId row = kNoRow)
    {
        // Compared before the pointer is replaced: a row id from another list says nothing about
        // this one, so a change of list forces a rebuild whatever the caller reported.
        const bool same = list == mModel->list;
        mModel->list = list;
        if (!mView)
            return;
        // A text change of a row no longer alive falls through to ShowSelection, so the tree is
        // not asked to redraw an item that has gone.
        if (!same || !list || what == CommentsChange::Rows)
            Rebuild();
        else if (what == CommentsChange::RowTexts && row != kNoRow && list->Row(row).alive)
            mModel->ItemChanged(CommentsModel::Item(row));
        else
            ShowSelection();
    }

private:
    void Build()
    {
        mToolBar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT);
        auto art = [](const wxArtID& id) { return wxArtProvider::GetBitmapBundle(id, wxART_TOOLBAR, wxSize(16, 16)); };
        mToolBar->AddTool(kCmdExpandAll, "Expand All", art(wxART_PLUS), "Expand All");
        mToolBar->AddTool(kCmdCollapseAll, "Collapse All", art(wxART_MINUS), "Collapse All");
        mToolBar->AddTool(kCmdReply, "Reply", IconBundle("sticky-note"), "Reply");
        mToolBar->AddTool(kCmdDelete, "Delete", art(wxART_DELETE), "Delete");
        mToolBar->AddTool(kCmdSortBy, "Sort By", art(wxART_LIST_VIEW), "Sort By", wxITEM_DROPDOWN);
        auto* sort = new wxMenu;
        sort->Append(kSortDate, "Date");
        sort->Append(kSortAuthor, "Author");
        sort->Append(kSortPage, "Page");
        sort->Append(kSortType, "Type");
        // The toolbar takes ownership of the menu.
        mToolBar->SetDropdownMenu(kCmdSortBy, sort);
        mToolBar->Realize();

        mView = new wxDataViewCtrl(this, 1, wxDefaultPosition, wxDefaultSize,
                                   wxDV_SINGLE | wxDV_ROW_LINES | wxBORDER_SIMPLE);
        // The control adds its own reference to the model, so panel and control share it.
        mView->AssociateModel(mModel.get());
        mView->AppendColumn(new wxDataViewColumn("Text", new IconTextRenderer, 0, FromDIP(300), wxALIGN_LEFT));
        mView->AppendTextColumn("Author", 1, wxDATAVIEW_CELL_INERT, FromDIP(100));
        mView->AppendTextColumn("Subject", 2, wxDATAVIEW_CELL_INERT, FromDIP(100));
        mView->AppendTextColumn("Modified", 3, wxDATAVIEW_CELL_INERT, FromDIP(100));
        for (unsigned int i = 0; i < mView->GetColumnCount(); ++i)
            mView->GetColumn(i)->ClearFlag(wxDATAVIEW_COL_REORDERABLE);

        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(mToolBar, 0, wxEXPAND);
        sizer->Add(mView, 1, wxEXPAND);
        SetSizer(sizer);

        Bind(wxEVT_TOOL, [this](wxCommandEvent& e) { OnCommand(e.GetId()); });
        Bind(wxEVT_MENU, [this](wxCommandEvent& e) { OnCommand(e.GetId()); });
        Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { OnUpdate(e); });
        BindView(true);
        // Delete on the list deletes the chosen comment as the toolbar's
        // Delete does; while a text is typed, the key is the editor's.
        Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
            const bool del = e.GetKeyCode() == WXK_DELETE || e.GetKeyCode() == WXK_NUMPAD_DELETE;
            // The hook sees the key before the focused window does, and Skip passes it on. A
            // Delete that gets past this test is used up here even when the command is disabled.
            if (!del || mEditing || !HasKeys() || e.HasAnyModifiers()) {
                e.Skip();
                return;
            }
            if (CommentsPaneCommandEnabled(kCmdDelete))
                OnCommand(kCmdDelete);
        });
        Layout();
        // Fills the tree with the list that Refresh stored while there was no view.
        Rebuild();
    }

    // The list's events come here while the pane lives: a list that goes
    // with the pane ends its typing as it goes.
    void BindView(bool on)
    {
        // A pane destroyed before it was ever built has nothing to unbind.
        if (!mView)
            return;
        if (on) {
            mView->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &CommentsPanel::OnSelected, this);
            mView->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, &CommentsPanel::OnContextMenu, this);
            mView->Bind(wxEVT_DATAVIEW_ITEM_EDITING_STARTED, &CommentsPanel::OnEditing, this);
            mView->Bind(wxEVT_DATAVIEW_ITEM_EDITING_DONE, &CommentsPanel::OnEditing, this);
        } else {
            mView->Unbind(wxEVT_DATAVIEW_SELECTION_CHANGED, &CommentsPanel::OnSelected, this);
            mView->Unbind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, &CommentsPanel::OnContextMenu, this);
            mView->Unbind(wxEVT_DATAVIEW_ITEM_EDITING_STARTED, &CommentsPanel::OnEditing, this);
            mView->Unbind(wxEVT_DATAVIEW_ITEM_EDITING_DONE, &CommentsPanel::OnEditing, this);
        }
    }

    void OnEditing(wxDataViewEvent& e)
    {
        // Serves both events: true from the start of typing until the done event. The Delete key
        // handler reads it.
        mEditing = e.GetEventType() == wxEVT_DATAVIEW_ITEM_EDITING_STARTED;
        e.Skip();
    }

    // The list, or a window inside it, has the keys.
    bool HasKeys() const
    {
        // The focus may sit in a child of the control, so the parents are walked. The text editor
        // is such a child too, which is why the key handler tests mEditing as well.
        for (const wxWindow* w = wxWindow::FindFocus(); w && mView; w = w->GetParent())
            if (w == mView)
                return true;
        return false;
    }

    // The pane's current list as of now, which may differ from the one the tree shows,
    // mModel->list, until the next Refresh.
    CVqCommentsList* List() const
    {
        CVqCommentsPane* pane = Globals().commentsPane.get();
        return pane ? pane->CurrentList() : nullptr;
    }

    void Rebuild()
    {
        // Makes the control drop its items and ask again from the root, so the list pointer must
        // already be set. Rows the user opened or closed lose that state; only the groups are
        // reopened below.
        mModel->Cleared();
        CVqCommentsList* list = mModel->list;
        if (!list)
            return;
        for (const CommentsRowId group : list->Groups())
            mView->Expand(CommentsModel::Item(group));
        ShowSelection();
    }

    void ShowSelection()
    {
        CVqCommentsList* list = mModel->list;
        // With nothing selected in the list, the control's selection is left as it is.
        if (!list || list->Selected() == kNoRow)
            return;
        const wxDataViewItem item = CommentsModel::Item(list->Selected());
        if (mView->GetSelection() == item)
            return;
        // If selecting here raises a selection event, OnSelected ignores it; otherwise showing the
        // list's selection would also move the document's view.
        mSelecting = true;
        mView->Select(item);
        mView->EnsureVisible(item);
        mSelecting = false;
    }

    // A reply just made is typed into at once, in its row.
    void EditNewReply(CosObj reply)
    {
        CVqCommentsList* list = mModel->list;
        const CommentsRowId row = list ? list->RowOf(reply) : kNoRow;
        if (row == kNoRow)
            return;
        const wxDataViewItem item = CommentsModel::Item(row);
        mView->SetFocus();
        mView->EnsureVisible(item);
        mView->SetCurrentItem(item);
        // The editor opens where the row stands once the list has scrolled
        // to it.
        CallAfter([this, reply] {
            // The list may have been refilled or replaced before this runs, so the row is looked
            // up again by the reply object rather than kept as an id.
            CVqCommentsList* now = mModel->list;
            const CommentsRowId at = now ? now->RowOf(reply) : kNoRow;
            if (at != kNoRow)
                mView->EditItem(CommentsModel::Item(at), mView->GetColumn(0));
        });
    }

    void OnCommand(int id)
    {
        CVqCommentsList* list = List();
        // Rebuilds the tree even if the list is the same, so the commands below work on items of
        // the current list.
        Refresh(list);
        CVqCommentsPane* pane = Globals().commentsPane.get();
        // A CVqException from a command ends here, outside wx's event loop, and the rest of that
        // command is skipped: a failed sort does no Refresh.
        try {
            switch (id) {
            case kCmdExpandAll:
                if (list)
                    for (const CommentsRowId row : list->RowsInOrder())
                        mView->Expand(CommentsModel::Item(row));
                break;
            case kCmdCollapseAll:
                if (list) {
                    for (const CommentsRowId group : list->Groups())
                        mView->Collapse(CommentsModel::Item(group));
                    // Cleared in the list as well as the view, or the next ShowSelection would
                    // select the old row and scroll it back into sight.
                    list->Select(kNoRow);
                    mView->UnselectAll();
                }
                break;
            case kCmdReply: {
                // Opened once the menu and the command have let go of the
                // keys, so they come to the reply's row.
                const CosObj reply = CommentsPaneReplyToSelected();
                // When no reply was made the object is not a dictionary, and no editor is opened.
                if (vq::hft::VqCosObjGetType(reply) == CosDict)
                    CallAfter([this, reply] { EditNewReply(reply); });
                break;
            }
            case kCmdDelete:
                CommentsPaneDeleteSelected();
                break;
            case kSortType:
            case kSortPage:
            case kSortAuthor:
            case kSortDate:
                if (pane)
                    CommentsPaneSortCurrent(static_cast<ASInt16>(id == kSortType     ? kSortByType
                                                                 : id == kSortPage   ? kSortByPage
                                                                 : id == kSortAuthor ? kSortByAuthor
                                                                                     : kSortByDate));
                Refresh(List());
                break;
            case wxID_PROPERTIES:
                if (pane)
                    CommentsPaneShowSelectedProperties();
                break;
            default:
                break;
            }
        } catch (const CVqException&) {
        }
    }

    void OnUpdate(wxUpdateUIEvent& e)
    {
        const int id = e.GetId();
        if (id != kCmdExpandAll && id != kCmdCollapseAll && id != kCmdReply && id != kCmdDelete && id != kCmdSortBy)
            return;
        CVqCommentsList* list = List();
        // Catches a switch of list that no refresh reported. The test matters because these events
        // come again and again, and each Refresh here rebuilds the tree.
        if (list != mModel->list)
            Refresh(list);
        e.Enable(CommentsPaneCommandEnabled(id));
    }

    void OnSelected(wxDataViewEvent& e)
    {
        CVqCommentsList* list = mModel->list;
        if (mSelecting || !list || !e.GetItem().IsOk())
            return;
        const CommentsRowId row = CommentsModel::Id(e.GetItem());
        // The list learns of the choice first, so it already agrees with the tree when the
        // document's view is moved.
        list->Select(row);
        CommentsPaneRowSelected(row);
    }

    void OnContextMenu(wxDataViewEvent& e)
    {
        CVqCommentsList* list = mModel->list;
        // Group rows get no menu.
        if (!list || !e.GetItem().IsOk() || list->Row(CommentsModel::Id(e.GetItem())).IsGroup())
            return;
        // The clicked row becomes the list's own selection, with the keys,
        // as a left click makes it: the menu's commands act on it.
        mView->SetFocus();
        if (mView->GetSelection() != e.GetItem())
            mView->Select(e.GetItem());
        // Set directly, since selecting from code need not raise the event that leads to
        // OnSelected.
        list->Select(CommentsModel::Id(e.GetItem()));
        wxMenu menu;
        menu.Append(kCmdReply, "Reply");
        menu.Append(kCmdDelete, "Delete");
        menu.Append(wxID_PROPERTIES, "Properties...");
        // Returns only once the menu has closed, so a menu on the stack lives long enough.
        PopupMenu(&menu);
    }

    wxToolBar* mToolBar = nullptr;
    // Null until Build has run, which the other methods use as the test for a built pane. The
    // parent window owns it, as it does the toolbar.
    wxDataViewCtrl* mView = nullptr;
    wxObjectDataPtr<CommentsModel> mModel;
    bool mSelecting = false;
    bool mEditing = false;
};

}  // namespace

// Answers null when no window can be made. The panel belongs to the main frame as its parent, so
// the caller's pointer is only a handle.
void* MakeCommentsPaneWindow(void* mainFrame, const char*, const AVDevRect& rect)
{
    if (!plugshell::CanMakeWindow(mainFrame))
        return nullptr;
    auto* panel = new CommentsPanel(static_cast<wxWindow*>(mainFrame));
    // A rectangle from 10 to 310 across and 20 to 420 down gives 300 by 400; its position is not
    // used.
    panel->SetSize(rect.right - rect.left, rect.bottom - rect.top);
    gPanel = panel;
    return panel;
}

void DestroyCommentsPaneWindow(void* window)
{
    // Forgetting the panel stops further refreshes at once, though the window itself may live on
    // for a while.
    if (window == gPanel)
        gPanel = nullptr;
    // The review bar owns the docked window; it goes with the frame.
    (void)window;
}

void RefreshCommentsPaneWindow(CommentsChange what, CommentsRowId row)
{
    // With no panel the change is dropped; a panel made later picks up the current list at the
    // next refresh or in OnUpdate.
    if (!gPanel)
        return;
    CVqCommentsPane* pane = Globals().commentsPane.get();
    gPanel->Refresh(pane ? pane->CurrentList() : nullptr, what, row);
}

}  // namespace v5annots
