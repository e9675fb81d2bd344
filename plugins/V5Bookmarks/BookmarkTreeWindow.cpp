#include "plugins/V5Bookmarks/BookmarkTreeWindow.h"

#include <cstdlib>
#include <map>
#include <vector>

#include <wx/app.h>
#include <wx/bmpbndl.h>
#include <wx/cursor.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/utils.h>

#include "plugins/PlugInIcons.h"
#include "plugins/Shared/MultiTreeKeys.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Bookmarks/BookmarksPlugIn.h"
#include "plugins/V5Bookmarks/LabelLook.h"

namespace bookmarks {

namespace {

using multitree::Item;

// The drag cursors, drawn by us: a drop into a row, or beside it.
wxCursor DragCursor(const char* name)
{
    const AVIcon icon = PlugInIcon(name);
    if (!icon || !icon->svg)
        return wxCursor(wxCURSOR_ARROW);
    wxImage image = wxBitmapBundle::FromSVG(icon->svg, wxSize(24, 24)).GetBitmap(wxSize(24, 24)).ConvertToImage();
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 0);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 0);
    return wxCursor(image);
}

// The generic tree control drawing into a bitmap first, its labels then
// painted over in the pane's own look (colour, bold and italic per item;
// the selection shown only while the tree has the focus), and the updated
// box copied to the screen in one go, so that nothing flickers.
class CBookmarkTreeCtrl : public wxTreeCtrl {
public:
    CBookmarkTreeCtrl(wxWindow* parent, wxWindowID id, long style)
        : wxTreeCtrl(parent, id, wxDefaultPosition, wxDefaultSize, style)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaint(); });
        // The selection's look depends on the focus.
        Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
            Refresh(false);
            e.Skip();
        });
        Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            Refresh(false);
            e.Skip();
        });
    }

    // The line a drop before or after a row would go to; none when the id
    // is not ok.
    void SetDropLine(const wxTreeItemId& id, bool below)
    {
        if (id == mLineId && below == mLineBelow)
            return;
        mLineId = id;
        mLineBelow = below;
        Refresh(false);
    }

private:
    void OnPaint()
    {
        wxPaintDC screen(this);
        const wxSize size = GetClientSize();
        if (size.x <= 0 || size.y <= 0)
            return;
        if (!mBuffer.IsOk() || mBuffer.GetSize() != size)
            mBuffer.Create(size);
        wxRect box = GetUpdateClientRect();
        if (box.IsEmpty())
            box = wxRect(size);
        {
            wxMemoryDC memory(mBuffer);
            memory.SetDeviceClippingRegion(wxRegion(box));
            memory.SetBackground(wxBrush(GetBackgroundColour()));
            memory.Clear();
            PaintControl(memory);
            PaintLabels(memory);
            PaintDropLine(memory);
        }
        wxMemoryDC memory(mBuffer);
        screen.Blit(box.GetPosition(), box.GetSize(), &memory, box.GetPosition());
    }

    // What the control's own paint handler draws (lines, buttons, labels),
    // into the bitmap.
    void PaintControl(wxDC& dc)
    {
        if (!m_anchor)
            return;
        PrepareDC(dc);
        dc.SetFont(m_normalFont);
        dc.SetPen(m_dottedPen);
        int y = 2;
        PaintLevel(m_anchor, dc, 0, y);
        dc.SetDeviceOrigin(0, 0);
    }

    // The rows in view, top to bottom: the items under expanded parents.
    void RowsInView(const wxTreeItemId& parent, std::vector<wxTreeItemId>& out, std::size_t most) const
    {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId id = GetFirstChild(parent, cookie); id.IsOk() && out.size() < most;
             id = GetNextChild(parent, cookie)) {
            wxRect row;
            if (GetBoundingRect(id, row, true) && row.GetBottom() >= 0) {
                if (row.y > GetClientSize().y)
                    return;
                out.push_back(id);
            }
            if (ItemHasChildren(id) && IsExpanded(id))
                RowsInView(id, out, most);
        }
    }

    void PaintLabels(wxDC& dc)
    {
        const wxTreeItemId root = GetRootItem();
        if (!root.IsOk())
            return;
        std::vector<wxTreeItemId> rows;
        // As many rows as fit in the window, and the one cut at its bottom.
        RowsInView(root, rows, static_cast<std::size_t>(GetClientSize().y / std::max(m_lineHeight, 1)) + 1u);
        const bool focused = HasFocus();
        const wxTreeItemId caret = GetFocusedItem();
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetPen(*wxTRANSPARENT_PEN);
        for (const wxTreeItemId& id : rows) {
            wxRect r;
            if (!GetBoundingRect(id, r, true))
                continue;
            const wxFont font = GetItemFont(id).IsOk() ? GetItemFont(id) : GetFont();
            dc.SetFont(font);
            const wxString text = GetItemText(id);
            const wxSize extent = dc.GetTextExtent(text);
            const LabelBox label{r.x, r.y, std::max(r.width, extent.x + 4), r.height};
            // The control's own highlight starts a few pixels left of the text
            // rectangle: white over it too, or a strip of it shows.
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.DrawRectangle(label.x - 4, label.y, label.width + 4, label.height);
            const LabelLook look = LookOfLabel(focused, IsSelected(id), caret.IsOk() && id == caret);
            const LabelBox band = BandOfLabel(label, extent.y);
            wxColour fill, ink = GetItemTextColour(id);
            if (!ink.IsOk())
                ink = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
            if (GetItemBackgroundColour(id).IsOk()) {
                // The drop target while an item is dragged.
                fill = GetItemBackgroundColour(id);
            } else if (look.band == LabelBand::Highlight) {
                fill = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
            } else if (look.band == LabelBand::InactiveBorder) {
                fill = wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVEBORDER);
            }
            if (look.highlightText)
                ink = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
            if (fill.IsOk()) {
                dc.SetBrush(wxBrush(fill));
                dc.DrawRectangle(band.x, band.y, band.width, band.height);
            }
            dc.SetTextForeground(ink);
            dc.DrawText(text, label.x + 2, band.y + (band.height - extent.y) / 2);
        }
    }

    void PaintDropLine(wxDC& dc)
    {
        wxRect label;
        if (!mLineId.IsOk() || !GetBoundingRect(mLineId, label, true))
            return;
        // After an open row means after its branch: the line goes below the
        // branch's last row shown, at the row's own indent.
        wxTreeItemId last = mLineId;
        while (mLineBelow && ItemHasChildren(last) && IsExpanded(last) && GetLastChild(last).IsOk())
            last = GetLastChild(last);
        wxRect end = label;
        if (last != mLineId && !GetBoundingRect(last, end, true))
            end = label;
        const int y = mLineBelow ? end.GetBottom() : label.y;
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT), 2));
        dc.DrawLine(label.x - 4, y, GetClientSize().x, y);
    }

    wxBitmap mBuffer;
    wxTreeItemId mLineId;
    bool mLineBelow = false;
};

class CBookmarksPaneWindow : public wxPanel, public PaneView {
public:
    CBookmarksPaneWindow(wxWindow* parent, const char* caption, CBookmarksPane* pane)
        : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(200, 400)), mPane(pane), mTimer(this)
    {
        SetName(wxString::FromUTF8(caption));
        SetSizer(new wxBoxSizer(wxVERTICAL));
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(); });
        mPane->SetView(this);
    }
    ~CBookmarksPaneWindow() override
    {
        mTimer.Stop();
        if (mPane->View() == this)
            mPane->SetView(nullptr);
    }

    // The control is made when the pane first shows a tree: a program
    // without documents, or without a display, makes none.
    void MakeControl()
    {
        if (mCtrl)
            return;
        // The generic control: its own drawing, its clicks ours.
        mCtrl = new CBookmarkTreeCtrl(this, 1,
                                      wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_MULTIPLE |
                                          wxTR_NO_LINES | wxTR_EDIT_LABELS);
        mCtrl->SetName("bookmarks-tree");
        GetSizer()->Add(mCtrl, 1, wxEXPAND);
        Layout();
        mCtrl->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { OnPress(e, true); });
        mCtrl->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) { OnPress(e, false); });
        mCtrl->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) { OnPress(e, true); });
        mCtrl->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { OnMotion(e.GetPosition()); });
        mCtrl->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { OnRelease(e, true); });
        mCtrl->Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& e) { OnRelease(e, false); });
        mCtrl->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { EndTracking(); });
        mCtrl->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) { OnKey(e); });
        mCtrl->Bind(wxEVT_TREE_ITEM_EXPANDING, [this](wxTreeEvent& e) { OnExpanding(e, true); });
        mCtrl->Bind(wxEVT_TREE_ITEM_COLLAPSING, [this](wxTreeEvent& e) { OnExpanding(e, false); });
        mCtrl->Bind(wxEVT_MIDDLE_DOWN, [this](wxMouseEvent& e) { OnPress(e, true, true); });
        mCtrl->Bind(wxEVT_MIDDLE_UP, [this](wxMouseEvent& e) { OnRelease(e, true); });
        // The tree's own label editor, opened and closed by the model.
        mCtrl->Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, [this](wxTreeEvent& e) {
            if (!mTree || !mTree->Editing())
                e.Veto();
        });
        mCtrl->Bind(wxEVT_TREE_END_LABEL_EDIT, [this](wxTreeEvent& e) { OnEndEdit(e); });
    }

    void ShowTree(CBookmarkTree* tree) override
    {
        mTree = tree;
        if (tree) {
            MakeControl();
            tree->beep = [] { wxBell(); };
        }
        Rebuild();
    }
    void TreeGoes(CBookmarkTree* tree) override
    {
        if (mTree == tree) {
            EndTracking();
            mTree = nullptr;
            Rebuild();
        }
    }
    void TreeChanged(CBookmarkTree* tree) override
    {
        if (mTree == tree)
            Sync();
    }

private:
    // ---- Mirroring the model -------------------------------------------
    static void Walk(const CBookmarkTree& tree, Item first, std::vector<Item>& out)
    {
        for (Item i = first; i; i = tree.GetNextSibling(i)) {
            out.push_back(i);
            Walk(tree, tree.GetChild(i), out);
        }
    }
    std::vector<Item> Items() const
    {
        std::vector<Item> out;
        if (mTree)
            Walk(*mTree, mTree->GetRoot(), out);
        return out;
    }

    void AddChildren(Item first, const wxTreeItemId& parent)
    {
        for (Item i = first; i; i = mTree->GetNextSibling(i)) {
            const wxTreeItemId id = mCtrl->AppendItem(parent, wxString::FromUTF8(i->label));
            mIds[i] = id;
            mItems[id.GetID()] = i;
            AddChildren(mTree->GetChild(i), id);
        }
    }

    void Rebuild()
    {
        if (!mCtrl)
            return;
        mSyncing = true;
        mCtrl->DeleteAllItems();
        mIds.clear();
        mItems.clear();
        if (mTree) {
            const wxTreeItemId root = mCtrl->AddRoot("");
            AddChildren(mTree->GetRoot(), root);
            mShape = Items();
        } else {
            mShape.clear();
        }
        mSyncing = false;
        Sync();
    }

    // The look, expansion and selection of every item; a changed shape
    // rebuilds the control first.
    void Sync()
    {
        if (!mCtrl)
            return;
        if (!mTree) {
            if (!mIds.empty())
                Rebuild();
            return;
        }
        if (Items() != mShape) {
            Rebuild();
            return;
        }
        mSyncing = true;
        wxFont font = mCtrl->GetFont();
        font.SetPixelSize(wxSize(0, mTree->TextHeight()));
        if (mFontHeight != mTree->TextHeight()) {
            mCtrl->SetFont(font);
            mFontHeight = mTree->TextHeight();
        }
        for (const auto& [item, id] : mIds) {
            mCtrl->SetItemText(id, wxString::FromUTF8(item->label));
            const std::int32_t c = item->colour;
            mCtrl->SetItemTextColour(id, c < 0 ? wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)
                                               : wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
            wxFont f = font;
            f.SetWeight(item->bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
            f.SetStyle(item->italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
            mCtrl->SetItemFont(id, f);
            if (item->expanded && !mCtrl->IsExpanded(id))
                mCtrl->Expand(id);
            else if (!item->expanded && mCtrl->IsExpanded(id))
                mCtrl->Collapse(id);
            if (mCtrl->IsSelected(id) != item->selected)
                mCtrl->SelectItem(id, item->selected);
        }
        // Look-ups never add: an item the control lacks is left alone.
        const auto caret = mIds.find(mTree->GetCaret());
        if (caret != mIds.end())
            mCtrl->SetFocusedItem(caret->second);
        else
            mCtrl->ClearFocusedItem();
        const auto top = mIds.find(mTree->TakeScrollTop());
        if (top != mIds.end())
            ScrollToTop(top->second);
        mSyncing = false;
        mCtrl->Refresh();
        SyncEditor();
    }

    // The editor shows while the model edits an item.
    void SyncEditor()
    {
        const bool open = mCtrl->GetEditControl() != nullptr;
        if (mTree && mTree->Editing() && !open) {
            const auto found = mIds.find(mTree->EditItem());
            if (found == mIds.end())
                return;
            mEditId = found->second;
            mCtrl->EnsureVisible(mEditId);
            mCtrl->EditLabel(mEditId);
        } else if ((!mTree || !mTree->Editing()) && open && mEditId.IsOk()) {
            mClosing = true;
            mCtrl->EndEditLabel(mEditId, true);
            mClosing = false;
        }
    }

    void OnEndEdit(wxTreeEvent& e)
    {
        // The label changes when the core says the title did.
        e.Veto();
        mEditId = wxTreeItemId();
        if (mClosing || !mTree || !mTree->Editing())
            return;
        if (e.IsEditCancelled())
            mTree->CancelRename();
        else
            mTree->CommitRename(e.GetLabel().utf8_string());
        CallAfter([this] { Sync(); });
    }

    // The item becomes the first row the control shows.
    void ScrollToTop(const wxTreeItemId& id)
    {
        mCtrl->ScrollTo(id);
        wxRect row;
        int unitX = 0, unitY = 0, viewX = 0, viewY = 0;
        mCtrl->GetScrollPixelsPerUnit(&unitX, &unitY);
        mCtrl->GetViewStart(&viewX, &viewY);
        if (unitY > 0 && mCtrl->GetBoundingRect(id, row))
            mCtrl->Scroll(-1, viewY + row.y / unitY);
    }

    Item At(const wxPoint& p, int* flags = nullptr) const
    {
        int f = 0;
        const wxTreeItemId id = mCtrl->HitTest(p, f);
        if (flags)
            *flags = f;
        if (!id.IsOk())
            return nullptr;
        const auto found = mItems.find(id.GetID());
        return found == mItems.end() ? nullptr : found->second;
    }

    static multitree::Modifiers Keys(const wxKeyboardState& e) { return {e.ControlDown(), e.ShiftDown()}; }

    // ---- Mouse ---------------------------------------------------------
    void OnPress(wxMouseEvent& e, bool left, bool middle = false)
    {
        if (!mTree)
            return;
        const bool focused = mCtrl->HasFocus();
        // A press anywhere commits a title being typed.
        mCtrl->SetFocus();
        int flags = 0;
        Item item = At(e.GetPosition(), &flags);
        if (item && (flags & wxTREE_HITTEST_ONITEMBUTTON)) {
            mTree->Expand(item, !item->expanded);
            Sync();
            return;
        }
        EndTracking();
        mStart = e.GetPosition();
        mLeft = left && !middle;
        mMayDrag = left || middle;
        mKeys = Keys(e);
        const bool onRow = item && (flags & (wxTREE_HITTEST_ONITEMLABEL | wxTREE_HITTEST_ONITEMICON));
        bool capture = true;
        if (onRow) {
            mPressed = item;
            // The bookmark's target first, then the selection. A web
            // address goes to another program, which may take the release:
            // the tree keeps no hold on the mouse then.
            // A second press on the selected caret item edits its title.
            const bool arms = left && !middle && !mKeys.ctrl && !mKeys.shift && mTree->PressArmsEditing(item, focused);
            if (left && !middle && !arms && mTree->PerformBookmarkAction(item))
                capture = false;
            mTree->PressItem(item, left, mKeys);
        } else {
            mPressed = nullptr;
            mBand = true;
            mTree->BeginBand(mKeys);
            mTimer.Start(75);
        }
        Sync();
        if (capture && !mCtrl->HasCapture())
            mCtrl->CaptureMouse();
    }

    bool PastDragDistance(const wxPoint& p) const
    {
        const int dx = wxSystemSettings::GetMetric(wxSYS_DRAG_X, mCtrl);
        const int dy = wxSystemSettings::GetMetric(wxSYS_DRAG_Y, mCtrl);
        return std::abs(p.x - mStart.x) > (dx > 0 ? dx : 4) / 2 || std::abs(p.y - mStart.y) > (dy > 0 ? dy : 4) / 2;
    }

    void OnMotion(const wxPoint& p)
    {
        if (!mTree || !mCtrl->HasCapture())
            return;
        mLast = p;
        if (mTree->Dragging()) {
            DragOver(p);
            return;
        }
        if (mPressed && PastDragDistance(p)) {
            Item item = mPressed;
            mPressed = nullptr;
            mTree->ClickEnded(nullptr);
            // Only the left or middle button drags.
            if (mMayDrag)
                mTree->DragOutOfItem(item, true);
            Sync();
            if (!mTree->Dragging())
                EndTracking();
            else
                DragOver(p);
            return;
        }
        if (!mBand)
            return;
        if (!mTree->BandStarted() && !PastDragDistance(p))
            return;
        const wxRect band = wxRect(mStart, p);
        std::vector<Item> inside;
        for (const auto& [item, id] : mIds) {
            wxRect row;
            if (mCtrl->IsVisible(id) && mCtrl->GetBoundingRect(id, row) && band.Intersects(wxRect(0, row.y, 1 << 20, row.height)))
                inside.push_back(item);
        }
        mTree->ApplyBand(inside);
        Sync();
    }

    void OnTimer()
    {
        // The pointer outside the control scrolls it a line and counts as a
        // move there.
        if (!mBand || !mCtrl->HasCapture())
            return;
        const wxPoint p = mCtrl->ScreenToClient(wxGetMousePosition());
        const wxSize size = mCtrl->GetClientSize();
        if (p.y < 0)
            mCtrl->ScrollLines(-1);
        else if (p.y > size.y)
            mCtrl->ScrollLines(1);
        else
            return;
        OnMotion(p);
    }

    // The drop target under the pointer, and what shows where a drop would
    // go: the row highlighted for a drop into it, a line above or below it
    // for one before or after it; the cursor says whether it may drop.
    void DragOver(const wxPoint& p)
    {
        Item target = At(p);
        wxRect row;
        if (target && mIds.count(target) && mCtrl->GetBoundingRect(mIds[target], row))
            mTree->SetDropPlace(CBookmarkTree::DropPlaceAt(p.y, row.y, row.height));
        multitree::DropPlace place = multitree::DropPlace::Into;
        const bool allowed = mTree->DragOver(target, &place);
        if (mDropId.IsOk())
            mCtrl->SetItemDropHighlight(mDropId, false);
        mDropId = wxTreeItemId();
        wxTreeItemId line;
        if (allowed && target && mIds.count(target)) {
            if (place == multitree::DropPlace::Into) {
                mDropId = mIds[target];
                mCtrl->SetItemDropHighlight(mDropId, true);
            } else {
                line = mIds[target];
            }
        }
        mCtrl->SetDropLine(line, place == multitree::DropPlace::After);
        static const wxCursor child = DragCursor("drag-child");
        static const wxCursor after = DragCursor("drag-after");
        mCtrl->SetCursor(allowed ? (place == multitree::DropPlace::Into ? child : after)
                                 : wxCursor(wxCURSOR_NO_ENTRY));
    }

    void EndDrag()
    {
        if (mDropId.IsOk())
            mCtrl->SetItemDropHighlight(mDropId, false);
        mDropId = wxTreeItemId();
        mCtrl->SetDropLine(wxTreeItemId(), false);
        mCtrl->SetCursor(wxNullCursor);
    }

    void OnRelease(wxMouseEvent& e, bool left)
    {
        if (!mTree)
            return;
        Item menuFor = nullptr;
        bool menu = false;
        if (mTree->Dragging()) {
            EndDrag();
            mTree->DropDragged();
            EndTracking();
            Sync();
            return;
        }
        if (mPressed) {
            Item item = mPressed;
            mPressed = nullptr;
            mTree->ClickItem(item, left, Keys(e));
            if (left)
                mTree->ClickEnded(item);
            else
                menu = true, menuFor = item;
        } else if (mBand) {
            mBand = false;
            mTree->EndBand(left);
            menu = !left;
        } else if (!left) {
            menu = true;
        }
        EndTracking();
        Sync();
        if (menu) {
            const wxPoint at = mCtrl->ClientToScreen(e.GetPosition());
            ShowTreeMenu(mTree, menuFor, at.x, at.y);
            Sync();
        }
    }

    void EndTracking()
    {
        mTimer.Stop();
        if (!mCtrl)
            return;
        if (mTree && mTree->Dragging()) {
            mTree->CancelDrag();
            EndDrag();
        }
        mPressed = nullptr;
        if (mBand && mTree)
            mTree->EndBand(mLeft);
        mBand = false;
        if (mCtrl->HasCapture())
            mCtrl->ReleaseMouse();
    }

    // ---- Keys and expansion --------------------------------------------
    void OnKey(wxKeyEvent& e)
    {
        if (!mTree) {
            e.Skip();
            return;
        }
        const multitree::Modifiers keys = Keys(e);
        if (const auto move = multitree::MoveKeyOf(e.GetKeyCode())) {
            // The model moves the caret and the selection; the control's own
            // handling would move only its own selection, out of step.
            mTree->KeyDown(*move, keys, multitree::PageRowsOf(*mCtrl));
            Sync();
            if (const auto caret = mIds.find(mTree->GetCaret()); caret != mIds.end())
                mCtrl->EnsureVisible(caret->second);
            return;
        }
        switch (e.GetKeyCode()) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            mTree->PerformBookmarkAction(mTree->GetCaret());
            break;
        case WXK_DELETE:
            mTree->KeyDown(multitree::Key::Delete, keys);
            break;
        case WXK_F2:
            mTree->StartRename();
            break;
        case WXK_ESCAPE:
            if (mTree->Dragging()) {
                EndTracking();
            } else if (mBand) {
                mBand = false;
                mTree->EscapeBand();
                EndTracking();
            }
            break;
        case 'A':
            if (!mTree->KeyDown(multitree::Key::A, keys))
                e.Skip();
            break;
        default:
            e.Skip();
            return;
        }
        Sync();
    }

    void OnExpanding(wxTreeEvent& e, bool expand)
    {
        if (mSyncing || !mTree)
            return;
        const auto found = mItems.find(e.GetItem().GetID());
        if (found == mItems.end())
            return;
        // The model decides; the control follows at the next sync.
        e.Veto();
        mTree->Expand(found->second, expand);
        CallAfter([this] { Sync(); });
    }

    CBookmarksPane* mPane;
    CBookmarkTree* mTree = nullptr;
    CBookmarkTreeCtrl* mCtrl = nullptr;
    wxTimer mTimer;
    std::map<Item, wxTreeItemId> mIds;
    std::map<void*, Item> mItems;
    std::vector<Item> mShape;
    bool mSyncing = false;
    ASInt32 mFontHeight = 0;
    // The press being tracked: on an item, or the band from empty space.
    Item mPressed = nullptr;
    bool mBand = false;
    bool mLeft = true;
    bool mMayDrag = false;
    wxTreeItemId mDropId;
    wxTreeItemId mEditId;
    bool mClosing = false;
    multitree::Modifiers mKeys;
    wxPoint mStart;
    wxPoint mLast;
};

}  // namespace

void* MakePaneWindow(void* parent, const char* caption, CBookmarksPane* pane)
{
    // A host without the toolkit running has no window to give it.
    if (!pane || !plugshell::CanMakeWindow(parent))
        return nullptr;
    return new CBookmarksPaneWindow(static_cast<wxWindow*>(parent), caption, pane);
}

void DestroyPaneWindow(void*) {}

}  // namespace bookmarks
