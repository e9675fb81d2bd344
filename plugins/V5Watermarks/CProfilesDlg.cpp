/*
 * Runs the modal dialog that manages watermark and header/footer profiles: a tree of profiles and
 * their marks, a column of command buttons and a page preview. The state lives in the dialog's
 * CProfilesModel. Mouse and key events in the tree become calls on the model, and Sync then copies
 * the model back into the control; button commands likewise change the model first and refresh the
 * tree, preview and buttons afterwards. gProfilesDlg points to the open dialog, so that host
 * notifications and a closing design dialog can reach it. The design dialog opener has to be set
 * before RunProfilesDialog, because the constructor connects it.
 */
#include "plugins/V5Watermarks/CProfilesDlg.h"

#include <cairo.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/bmpbndl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/utils.h>

#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiSpinArrows.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/MultiTreeKeys.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Watermarks/ProfileMenus.h"
#include "plugins/V5Watermarks/ProfilesModel.h"
#include "plugins/V5Watermarks/WatermarkStrings.h"
#include "plugins/marks/MarkPreferences.h"
#include "plugins/marks/MarkUnits.h"

namespace watermarks {

namespace {

using namespace vq::ui;

// Control ids, menu commands and one host notification number share this enum. kIdAdd and
// kDocNotification both have the value 1003 without clashing, since one names a control and the
// other is passed to the host's notification calls.
enum : int {
    kIdTree = 1001,
    kIdNewProfile = 1002,
    kIdAdd = 1003,
    kIdEdit = 1004,
    kIdDelete = 1005,
    kIdMoveUp = 1006,
    kIdMoveDown = 1007,
    kIdImport = 1008,
    kIdExport = 1009,
    kIdPreviewOn = 1011,
    kIdPage = 1012,
    kIdPreviewPageSpin = 1018,
    kIdPlaceholder = 1062,
    kIdPreview = 1063,
    kIdPreviewGroup = 1085,
    kIdApply = 1091,
    // The Add button's menu.
    kCmdText = 40005,
    kCmdImage = 40002,
    kCmdPdf = 40003,
    // Host notification: the active document changed.
    kDocNotification = 1003,
};

// The hidden placeholder and the preview start with the same rectangle. RenderPreview resizes the
// preview to the page's shape, so the placeholder is what keeps the full area to fit the next page
// into; change both rectangles together.
constexpr ControlTemplate kControls[] = {
    {kIdTree, ControlKind::Custom, "", {7, 7, 160, 224}, kStyleNone},
    {kIdNewProfile, ControlKind::Button, "&New Profile", {173, 7, 58, 14}, kStyleNone},
    {kIdAdd, ControlKind::Button, "A&dd", {173, 25, 58, 14}, kStyleNone},
    {kIdEdit, ControlKind::Button, "&Edit", {173, 43, 58, 14}, kStyleNone},
    {kIdDelete, ControlKind::Button, "&Delete", {173, 61, 58, 14}, kStyleNone},
    {kIdMoveUp, ControlKind::Button, "&Move &Up", {173, 85, 58, 14}, kStyleNone},
    {kIdMoveDown, ControlKind::Button, "M&ove Down", {173, 103, 58, 14}, kStyleNone},
    {kIdImport, ControlKind::Button, "&Import...", {173, 127, 58, 14}, kStyleNone},
    {kIdExport, ControlKind::Button, "E&xport...", {173, 145, 58, 14}, kStyleNone},
    {kIdPreviewGroup, ControlKind::GroupBox, "Preview", {237, 3, 143, 210}, kStyleNone},
    {kIdPreviewOn, ControlKind::CheckBox, "P&review on", {243, 15, 60, 10}, kStyleNone},
    {-1, ControlKind::Label, "&Page:", {296, 16, 20, 8}, kStyleNone},
    {kIdPage, ControlKind::Edit, "", {316, 13, 24, 13}, kStyleNumber},
    // The toolkit's spin buttons lie side by side and need the room of two.
    {kIdPreviewPageSpin, ControlKind::Custom, "", {340, 13, 34, 13}, kStyleNone},
    {kIdPlaceholder, ControlKind::Label, "", {243, 31, 131, 176}, kStyleHidden},
    {kIdPreview, ControlKind::Custom, "", {243, 31, 131, 176}, kStyleNone},
    {kIdApply, ControlKind::Button, "&Apply", {276, 217, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "&Close", {330, 217, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kTemplate = {104, "Manage Watermarks & Backgrounds", "Tahoma", 8, 387, 238,
                                      kDialogModalFrame | kDialogSysMenu, kControls, std::size(kControls)};

// Null until SetDesignDialogOpener is called. A dialog constructed while it is null gets no
// openDesign callback in its model, even if an opener is set later.
DesignDialogOpener gDesignOpener = nullptr;

// ---- The preview window --------------------------------------------------

// Paints page 0 of its document over its client area on white; nothing
// without a document.
class CPreviewViewWnd : public wxWindow {
public:
    CPreviewViewWnd(wxWindow* parent, int id, const wxRect& rect)
        : wxWindow(parent, id, rect.GetPosition(), rect.GetSize(), wxBORDER_SIMPLE)
    {
        SetName("profiles-preview");
        // Tells wxWidgets that the paint handler covers the whole client area, so the background
        // is not erased first and redrawing does not flicker.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaint(); });
    }
    // Keeps the pointer without taking ownership, so the document must outlive its use here. It
    // does not repaint; the caller refreshes the window.
    void SetDocument(const marks::CBPDoc* doc) { mDoc = doc; }

private:
    // Draws the page into an off-screen cairo surface, converts that pixel by pixel into a wxImage
    // and puts the result on the window in one step.
    void OnPaint()
    {
        // Created before the early returns because wxWidgets requires a paint handler to make a
        // wxPaintDC even when it draws nothing; otherwise the area can stay invalid and paint
        // events keep coming.
        wxPaintDC dc(this);
        if (!mDoc)
            return;
        const wxSize size = GetClientSize();
        if (size.x <= 0 || size.y <= 0)
            return;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.x, size.y);
        // On failure cairo returns an error surface rather than null, so it is checked by status
        // and still has to be destroyed.
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return;
        }
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        // A page that cannot be drawn leaves the window white.
        mDoc->DrawPage(0, cr, AVDevRect{0, 0, size.x, size.y});
        cairo_destroy(cr);
        // Cairo may hold back drawing; the flush completes it before the pixels are read directly.
        cairo_surface_flush(surface);
        wxImage image(size.x, size.y);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // Rows are stepped by cairo's stride, not by width times 4, because cairo may pad each
        // row.
        const int stride = cairo_image_surface_get_stride(surface);
        unsigned char* out = image.GetData();
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                // An RGB24 pixel is a 32-bit number in native byte order with red in bits 16 to
                // 23, green in 8 to 15 and blue in 0 to 7. For example 0x00FF8000 gives the bytes
                // FF, 80, 00, on any machine since the shifts work on the number.
                const std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
                // wxImage packs three bytes per pixel without row padding: in an image 100 wide,
                // pixel x=2, y=1 starts at byte (100 + 2) * 3 = 306.
                unsigned char* o = out + (y * size.x + x) * 3;
                o[0] = (p >> 16) & 0xFF;
                o[1] = (p >> 8) & 0xFF;
                o[2] = p & 0xFF;
            }
        cairo_surface_destroy(surface);
        dc.DrawBitmap(wxBitmap(image), 0, 0);
    }

    // Not owned: RenderPreview in the dialog points it at the model's preview document.
    const marks::CBPDoc* mDoc = nullptr;
};

// ---- The tree ------------------------------------------------------------

// Shows the model's tree and turns presses, drags and keys into the
// model's calls; label edits end in Rename.
class CProfileTreeCtrl : public wxTreeCtrl {
public:
    CProfileTreeCtrl(wxWindow* parent, int id, const wxRect& rect)
        : wxTreeCtrl(parent, id, rect.GetPosition(), rect.GetSize(),
                     wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_MULTIPLE | wxTR_EDIT_LABELS |
                         wxBORDER_SUNKEN)
    {
        SetName("profiles-tree");
        // These mouse handlers do not skip their events, so the native control does no selecting
        // or dragging of its own; the model decides and Sync shows the result.
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { OnPress(e, true); });
        Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) { OnPress(e, false); });
        Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) { OnDoubleClick(e); });
        Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { OnMotion(e.GetPosition()); });
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { OnRelease(e, true); });
        Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& e) { OnRelease(e, false); });
        // wxWidgets expects a window that captures the mouse to handle losing it. The gesture is
        // abandoned here, as no release will arrive to finish it.
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { EndTracking(); });
        Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) { OnKey(e); });
        Bind(wxEVT_TREE_ITEM_EXPANDING, [this](wxTreeEvent& e) { OnExpanding(e, true); });
        Bind(wxEVT_TREE_ITEM_COLLAPSING, [this](wxTreeEvent& e) { OnExpanding(e, false); });
        // The native control may start editing by itself, for instance on a click. It is refused
        // unless EditCaret has set mEditing just before.
        Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, [this](wxTreeEvent& e) {
            if (!mEditing)
                e.Veto();
        });
        Bind(wxEVT_TREE_END_LABEL_EDIT, [this](wxTreeEvent& e) { OnEndEdit(e); });
    }

    // Connects the control to a model it does not own and fills it. Until this call the event
    // handlers find mModel null and leave the model alone; changed runs after each user action
    // that ends in Changed.
    void Attach(CProfilesModel* model, std::function<void()> changed)
    {
        mModel = model;
        mChanged = std::move(changed);
        model->Tree().beep = [] { wxBell(); };
        Rebuild();
    }

    // Mirrors the model: a changed shape rebuilds the control.
    void Sync()
    {
        if (!mModel)
            return;
        // The shape is the list of items in display order. Any difference from the list at the
        // last Rebuild means the stored tree ids no longer match, so nothing can be updated in
        // place.
        if (Items() != mShape) {
            Rebuild();
            return;
        }
        // Expand and Collapse below raise the same events as a user's click. While this flag is
        // set OnExpanding lets them through instead of vetoing them and sending them to the model
        // again.
        mSyncing = true;
        for (const auto& [item, id] : mIds) {
            if (GetItemText(id).utf8_string() != item->label)
                SetItemText(id, wxString::FromUTF8(item->label));
            // Each property is written only where it differs from the control, which spares
            // needless changes and events. A leaf is not collapsed, whatever its flag says.
            if (item->expanded && !IsExpanded(id))
                Expand(id);
            else if (!item->expanded && IsExpanded(id) && ItemHasChildren(id))
                Collapse(id);
            if (IsSelected(id) != item->selected)
                SelectItem(id, item->selected);
        }
        const auto caret = mIds.find(mModel->Tree().GetCaret());
        if (caret != mIds.end())
            SetFocusedItem(caret->second);
        else
            ClearFocusedItem();
        mSyncing = false;
        Refresh();
    }

    // Opens the label editor on the caret item.
    void EditCaret()
    {
        // A null caret is looked up like any other: AddChildren never stores a null item, so the
        // search fails and the method returns.
        const auto found = mIds.find(mModel ? mModel->Tree().GetCaret() : nullptr);
        if (found == mIds.end())
            return;
        // Must be set before EditLabel, which raises the begin-edit event that is vetoed without
        // it. OnEndEdit clears it.
        mEditing = true;
        EnsureVisible(found->second);
        EditLabel(found->second);
    }

private:
    // Appends the items depth first: each item, then its children, then its next sibling. A
    // profile P with marks a and b, followed by a profile Q, gives P, a, b, Q.
    void Walk(Item first, std::vector<Item>& out) const
    {
        for (Item i = first; i; i = mModel->Tree().GetNextSibling(i)) {
            out.push_back(i);
            Walk(mModel->Tree().GetChild(i), out);
        }
    }
    std::vector<Item> Items() const
    {
        std::vector<Item> out;
        if (mModel)
            Walk(mModel->Tree().GetRoot(), out);
        return out;
    }
    // Adds a chain of siblings and, recursively, their children, filling both maps so that items
    // can be found from tree ids and tree ids from items.
    void AddChildren(Item first, const wxTreeItemId& parent)
    {
        for (Item i = first; i; i = mModel->Tree().GetNextSibling(i)) {
            const wxTreeItemId id = AppendItem(parent, wxString::FromUTF8(i->label), i->image, i->selectedImage);
            mIds[i] = id;
            mItems[id.GetID()] = i;
            AddChildren(mModel->Tree().GetChild(i), id);
        }
    }
    void Rebuild()
    {
        mSyncing = true;
        // The old tree ids become invalid here, so both maps are emptied with the items and filled
        // again by AddChildren.
        DeleteAllItems();
        mIds.clear();
        mItems.clear();
        const wxTreeItemId root = AddRoot("");
        AddChildren(mModel->Tree().GetRoot(), root);
        mShape = Items();
        mSyncing = false;
        // Brings expansion, selection and caret into the new items. It cannot loop back into
        // Rebuild, because mShape was taken from the same model just above.
        Sync();
    }

    // Returns the model item under a point, or null over empty space. With flags given, it also
    // reports which part of the row was hit, and that is filled in even when no item is found.
    Item At(const wxPoint& p, int* flags = nullptr) const
    {
        int f = 0;
        const wxTreeItemId id = HitTest(p, f);
        if (flags)
            *flags = f;
        if (!id.IsOk())
            return nullptr;
        const auto found = mItems.find(id.GetID());
        return found == mItems.end() ? nullptr : found->second;
    }
    static multitree::Modifiers Keys(const wxKeyboardState& e) { return {e.ControlDown(), e.ShiftDown()}; }

    // Ends a user action: the control is synced before the callback runs, so the dialog refreshes
    // its preview and buttons with the tree already up to date.
    void Changed()
    {
        Sync();
        if (mChanged)
            mChanged();
    }

    void OnPress(wxMouseEvent& e, bool left)
    {
        if (!mModel)
            return;
        SetFocus();
        int flags = 0;
        Item item = At(e.GetPosition(), &flags);
        // A press on the expander only toggles the item. It returns before the mouse is captured,
        // so it starts neither a click, a drag nor a band.
        if (item && (flags & wxTREE_HITTEST_ONITEMBUTTON)) {
            mModel->Tree().Expand(item, !item->expanded);
            Sync();
            return;
        }
        // A second button may go down while a gesture is running. The old one is closed before
        // mLeft is overwritten, because EndTracking passes mLeft to EndBand for the button that
        // began it.
        EndTracking();
        mStart = e.GetPosition();
        mLeft = left;
        // Just the label and the icon count as the item. A press elsewhere, even on the empty part
        // of a row, begins a band selection.
        if (item && (flags & (wxTREE_HITTEST_ONITEMLABEL | wxTREE_HITTEST_ONITEMICON))) {
            mPressed = item;
            mModel->Tree().PressItem(item, left, Keys(e));
        } else {
            mPressed = nullptr;
            mBand = true;
            mModel->Tree().BeginBand(Keys(e));
        }
        Changed();
        // With the capture, motion and release keep arriving when the pointer leaves the control.
        // OnMotion ignores movement without it.
        if (!HasCapture())
            CaptureMouse();
    }

    void OnDoubleClick(wxMouseEvent& e)
    {
        Item item = At(e.GetPosition());
        if (!mModel || !item)
            return;
        mModel->Tree().SelectItem(item);
        Changed();
        EditCaret();
    }

    // The system metric is the full width of the still zone, so half of it counts on either side
    // of the press; 4 stands in when the system gives none. With a metric of 4 the limit is 2:
    // moving 2 pixels is still a click, 3 starts a drag.
    bool PastDragDistance(const wxPoint& p) const
    {
        const int dx = wxSystemSettings::GetMetric(wxSYS_DRAG_X, this);
        const int dy = wxSystemSettings::GetMetric(wxSYS_DRAG_Y, this);
        return std::abs(p.x - mStart.x) > (dx > 0 ? dx : 4) / 2 || std::abs(p.y - mStart.y) > (dy > 0 ? dy : 4) / 2;
    }

    // Handles a gesture by its stage: a running drag follows the pointer, a pressed item turns
    // into a drag once past the drag distance, and otherwise a band is started or extended.
    void OnMotion(const wxPoint& p)
    {
        if (!mModel || !HasCapture())
            return;
        multitree::CMultiTree& tree = mModel->Tree();
        if (tree.Dragging()) {
            DragOver(p);
            return;
        }
        if (mPressed && PastDragDistance(p)) {
            Item item = mPressed;
            // Cleared so that the coming release is not taken as a click on this item as well.
            mPressed = nullptr;
            tree.DragOutOfItem(item, mLeft);
            Sync();
            // The model may decline to drag this item; the gesture then ends at once and the mouse
            // is released.
            if (!tree.Dragging())
                EndTracking();
            else
                DragOver(p);
            return;
        }
        // The distance counts only until the band has started. After that each movement updates
        // it, even back close to the starting point.
        if (!mBand || (!tree.BandStarted() && !PastDragDistance(p)))
            return;
        if (!tree.BandStarted())
            tree.StartBand();
        // wxRect built from two points puts the corners in order, so the band works when dragged
        // up or to the left too.
        const wxRect band = wxRect(mStart, p);
        std::vector<Item> inside;
        for (const auto& [item, id] : mIds) {
            wxRect row;
            // The row is widened to 1 << 20 pixels from the left edge, so an item is hit when the
            // band crosses its height, not just its text. Items come in the map's pointer order,
            // not in display order.
            if (IsVisible(id) && GetBoundingRect(id, row) && band.Intersects(wxRect(0, row.y, 1 << 20, row.height)))
                inside.push_back(item);
        }
        tree.ApplyBand(inside);
        Sync();
    }

    void DragOver(const wxPoint& p)
    {
        Item target = At(p);
        multitree::DropPlace place = multitree::DropPlace::After;
        // The model judges the target, including a null one over empty space, and reports whether
        // the drop goes into it or beside it. The result only steers the cursor here; Drop does
        // the move.
        const bool allowed = mModel->Tree().DragOver(target, &place);
        const bool into = place == multitree::DropPlace::Into;
        // The old highlight is removed before the new target is marked, so at most one row is
        // highlighted.
        if (mDropId.IsOk())
            SetItemDropHighlight(mDropId, false);
        mDropId = wxTreeItemId();
        if (target && mIds.count(target)) {
            mDropId = mIds[target];
            SetItemDropHighlight(mDropId, true);
        }
        SetCursor(wxCursor(allowed ? (into ? wxCURSOR_SIZEWE : wxCURSOR_SIZENS) : wxCURSOR_NO_ENTRY));
    }

    void OnRelease(wxMouseEvent& e, bool left)
    {
        if (!mModel)
            return;
        multitree::CMultiTree& tree = mModel->Tree();
        if (tree.Dragging()) {
            if (mDropId.IsOk())
                SetItemDropHighlight(mDropId, false);
            mDropId = wxTreeItemId();
            SetCursor(wxNullCursor);
            // Drop has to come before EndTracking, which cancels any drag still running and would
            // throw the move away.
            tree.Drop();
            EndTracking();
            Changed();
            return;
        }
        Item clicked = mPressed;
        if (mPressed) {
            mPressed = nullptr;
            tree.ClickItem(clicked, left, Keys(e));
        } else if (mBand) {
            // Cleared before EndTracking, which would otherwise end the same band a second time.
            mBand = false;
            tree.EndBand(left);
        }
        EndTracking();
        // Comes before EditCaret because it may rebuild the tree, and the label editor must open
        // on an id that still exists.
        Changed();
        // The right button renames the item it made the caret.
        if (!left && clicked)
            EditCaret();
    }

    // Abandons whatever gesture is running and returns to the idle state. A drag still in progress
    // is cancelled, not dropped, and a band is ended with the button that started it. Calling it
    // when idle does no harm, since each step checks its own state.
    void EndTracking()
    {
        if (mModel && mModel->Tree().Dragging()) {
            mModel->Tree().CancelDrag();
            if (mDropId.IsOk())
                SetItemDropHighlight(mDropId, false);
            mDropId = wxTreeItemId();
            SetCursor(wxNullCursor);
        }
        mPressed = nullptr;
        if (mBand && mModel)
            mModel->Tree().EndBand(mLeft);
        mBand = false;
        if (HasCapture())
            ReleaseMouse();
    }

    void OnKey(wxKeyEvent& e)
    {
        if (!mModel) {
            e.Skip();
            return;
        }
        const multitree::Modifiers keys = Keys(e);
        // Movement keys go to the model with the number of rows on a page. The caret is scrolled
        // into view after Changed, when mIds matches the model again.
        if (const auto move = multitree::MoveKeyOf(e.GetKeyCode())) {
            mModel->Tree().KeyDown(*move, keys, multitree::PageRowsOf(*this));
            Changed();
            if (const auto caret = mIds.find(mModel->Tree().GetCaret()); caret != mIds.end())
                EnsureVisible(caret->second);
            return;
        }
        switch (e.GetKeyCode()) {
        case WXK_F2: EditCaret(); return;
        case WXK_ESCAPE:
            // Escape during a drag or band stops just that gesture. Otherwise the key is skipped,
            // so that it can still close the dialog.
            if (mModel->Tree().Dragging() || mBand) {
                if (mBand)
                    mModel->Tree().EscapeBand();
                // EscapeBand has already dealt with the band, so the flag is cleared to keep
                // EndTracking from calling EndBand too.
                mBand = false;
                EndTracking();
                break;
            }
            e.Skip();
            return;
        case 'A':
            // The model decides whether A with these modifiers is a command; if it is not, the key
            // goes on to the control.
            if (!mModel->Tree().KeyDown(multitree::Key::A, keys)) {
                e.Skip();
                return;
            }
            break;
        default: e.Skip(); return;
        }
        Changed();
    }

    void OnExpanding(wxTreeEvent& e, bool expand)
    {
        if (mSyncing || !mModel)
            return;
        const auto found = mItems.find(e.GetItem().GetID());
        if (found == mItems.end())
            return;
        // The native change is refused and the model changed instead. Sync waits until this event
        // is over, then expands or collapses the row to match, with mSyncing set so its own events
        // pass.
        e.Veto();
        mModel->Tree().Expand(found->second, expand);
        CallAfter([this] { Sync(); });
    }

    void OnEndEdit(wxTreeEvent& e)
    {
        // The label changes when the model takes the name.
        e.Veto();
        if (!mEditing || !mModel)
            return;
        mEditing = false;
        const auto found = mItems.find(e.GetItem().GetID());
        // A cancelled edit leaves the name alone. An item no longer in the map, after a rebuild
        // for example, is not renamed either.
        if (!e.IsEditCancelled() && found != mItems.end())
            mModel->Rename(found->second, e.GetLabel().utf8_string());
        // Deferred because Changed may rebuild the tree, which must not delete the item while its
        // label editor is still closing.
        CallAfter([this] { Changed(); });
    }

    CProfilesModel* mModel = nullptr;
    std::function<void()> mChanged;
    std::map<Item, wxTreeItemId> mIds;
    // The reverse of mIds, keyed by the native item handle. Both are filled and emptied together.
    std::map<void*, Item> mItems;
    // Items in display order at the last Rebuild; Sync compares against it.
    std::vector<Item> mShape;
    bool mSyncing = false;
    bool mEditing = false;
    // The item under a press that may still become a click or a drag; null once it has become
    // either, or when the press began a band.
    Item mPressed = nullptr;
    bool mBand = false;
    bool mLeft = true;
    wxPoint mStart;
    wxTreeItemId mDropId;
};

// ---- The dialog ----------------------------------------------------------

class CProfilesDlg;
// Set by the dialog's constructor and cleared by its destructor. RunProfilesDialog refuses to open
// a second dialog while it is set.
CProfilesDlg* gProfilesDlg = nullptr;

void ProfilesDocNotification(AVDoc doc, void*);

class CProfilesDlg : public TemplateDialog {
public:
    explicit CProfilesDlg(int kind) : TemplateDialog(kTemplate), mModel(kind)
    {
        gProfilesDlg = this;
        mModel.warn = [this](const std::string& text) {
            wxMessageBox(wxString::FromUTF8(text), GetTitle(), wxOK | wxICON_EXCLAMATION, this);
        };
        // Connected only when an opener exists. The buttons are updated right after opening, since
        // the dialog's controls must be disabled while a design dialog is up.
        if (gDesignOpener)
            mModel.openDesign = [this](CMarkItem* mark, bool isNew) {
                gDesignOpener(this, mModel, mark, isNew);
                UpdateButtons();
            };
    }
    ~CProfilesDlg() override
    {
        // Cleared first, so that a notification arriving during destruction finds no dialog. The
        // exception below is swallowed because none may leave a destructor.
        gProfilesDlg = nullptr;
        try {
            vq::hft::VqAVAppUnregisterNotification(kDocNotification, MenuOwner(),
                                                  reinterpret_cast<VqAVNotificationProc>(&ProfilesDocNotification),
                                                  nullptr);
        } catch (const CVqException&) {
        }
    }

    void DocumentChanged(AVDoc doc)
    {
        RenderPreview(doc);
        UpdateButtons();
    }

    // The buttons come first: UpdateButtons enables the controls that were off while the design
    // dialog was open, and a disabled tree could not take the focus.
    void DesignClosed()
    {
        UpdateButtons();
        if (mTree) {
            mTree->Sync();
            mTree->SetFocus();
        }
        RenderPreview(ActiveDoc());
    }

protected:
    wxWindow* CreateCustomControl(wxWindow* parent, const ControlTemplate& control, const wxRect& rect) override
    {
        switch (control.id) {
        case kIdTree: return mTree = new CProfileTreeCtrl(parent, WxId(control.id), rect);
        case kIdPreview: return mPreview = new CPreviewViewWnd(parent, WxId(control.id), rect);
        // The page arrows are the one remaining custom control in the template. A further custom
        // control needs its own case here, or it would become arrows as well.
        default:
            return new vq::ui::SpinArrows(parent, WxId(control.id), rect.GetPosition(), rect.GetSize(),
                                    wxSP_VERTICAL | wxSP_ARROW_KEYS);
        }
    }

    bool OnInitDialog() override
    {
        if (auto* spin = Get<vq::ui::SpinArrows>(kIdPreviewPageSpin)) {
            // A wide range for the start; RenderPreview narrows it to the real page count once
            // there is a preview.
            spin->SetRange(1, 1000000000);
            // The box is set without its own event: the arrow draws the page.
            spin->Bind(wxEVT_SPIN, [this, spin](wxSpinEvent&) {
                SetText(kIdPage, std::to_string(spin->GetValue()));
                RenderPreview(ActiveDoc());
                UpdateButtons();
            });
        }
        try {
            vq::hft::VqAVAppRegisterNotification(kDocNotification, MenuOwner(),
                                                reinterpret_cast<VqAVNotificationProc>(&ProfilesDocNotification),
                                                nullptr);
        } catch (const CVqException&) {
        }
        if (mModel.IsHeaderFooter())
            SetTitle(wxString::FromUTF8(WatermarkString(kStrManageHeadersCaption)));
        if (mTree) {
            mImages = std::make_unique<wxImageList>(16, 16, true, 8);
            // Profile selected and not, then text, image and PDF marks.
            for (const char* name : {"profile", "profile", "text-mark", "text-mark", "image-small", "image-small",
                                     "pdf-mark", "pdf-mark"}) {
                const AVIcon icon = PlugInIcon(name);
                // A missing icon is replaced by a blank bitmap, since items refer to images by
                // position and a skipped entry would shift those after it.
                wxBitmap bitmap = icon && icon->svg
                                      ? wxBitmapBundle::FromSVG(icon->svg, wxSize(16, 16)).GetBitmap(wxSize(16, 16))
                                      : wxBitmap(16, 16);
                mImages->Add(bitmap);
            }
            // SetImageList does not take ownership, so mImages keeps the list alive for the tree.
            mTree->SetImageList(mImages.get());
        }
        // Profiles are loaded before Attach, which builds the control from whatever the model
        // holds at that moment.
        mModel.LoadAllProfiles();
        mModel.Tree().SelectItem(nullptr);
        if (mTree)
            mTree->Attach(&mModel, [this] { TreeChanged(); });
        // If the preferences cannot be read, the model keeps the values it has so far and the
        // dialog still opens.
        try {
            mModel.pageField = std::to_string(marks::CStamperPreferences::GetPreviewPageNumber());
            mModel.previewOn = marks::CStamperPreferences::GetPreviewProfiles();
        } catch (const CVqException&) {
        }
        SetText(kIdPage, mModel.pageField);
        if (auto* box = Get<wxCheckBox>(kIdPreviewOn))
            box->SetValue(mModel.previewOn);

        Button(kIdNewProfile, [this] { NewProfile(); });
        Button(kIdAdd, [this] { ShowAddMenu(); });
        const struct {
            int command;
            int kind;
        } adds[] = {{kCmdText, 0}, {kCmdImage, 1}, {kCmdPdf, 2}};
        // The popup menu's commands arrive at the dialog itself, so they are bound here by command
        // id, each with its mark kind: 0 text, 1 image, 2 PDF.
        for (const auto& a : adds)
            Bind(wxEVT_MENU, [this, kind = a.kind](wxCommandEvent&) { AddMark(kind); }, WxId(a.command));
        Button(kIdEdit, [this] {
            mModel.EditMark();
            UpdateButtons();
        });
        Button(kIdDelete, [this] { Delete(); });
        Button(kIdMoveUp, [this] { Move(true); });
        Button(kIdMoveDown, [this] { Move(false); });
        Button(kIdImport, [this] { Import(); });
        Button(kIdExport, [this] { Export(); });
        Button(kIdApply, [this] { Apply(); });
        if (wxWindow* box = Item(kIdPreviewOn))
            box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { PreviewSwitched(); });
        if (wxWindow* page = Item(kIdPage))
            page->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
                // Skips changes made by SetText. Without this, writing the page back from
                // RenderPreview could start another render.
                if (mSettingPage)
                    return;
                RenderPreview(ActiveDoc());
                UpdateButtons();
            });
        // Comes last, when the controls are filled and bound: it reads the check box into the
        // model, then draws or hides the preview and sets the buttons.
        PreviewSwitched();
        return true;
    }

    // Enter does nothing; Escape and Close close unless a design dialog is
    // open.
    void OnOK() override {}
    void OnCancel() override
    {
        if (mModel.DesignOpen())
            return;
        // The preview switch and the page are read from the controls before Close, so that the
        // model has their final values when it closes.
        if (auto* box = Get<wxCheckBox>(kIdPreviewOn))
            mModel.previewOn = box->GetValue();
        mModel.pageField = Text(kIdPage);
        mModel.Close();
        if (mTree)
            mTree->Sync();
        EndDialog(kIdCancel);
    }

private:
    template <class C>
    C* Get(int id) const
    {
        return dynamic_cast<C*>(Item(id));
    }
    std::string Text(int id) const
    {
        auto* edit = Get<wxTextCtrl>(id);
        return edit ? edit->GetValue().utf8_string() : std::string();
    }
    void SetText(int id, const std::string& text)
    {
        // Writes only when the text differs, so the insertion point stays put while the user types
        // a page number. ChangeValue also sends no text event.
        if (auto* edit = Get<wxTextCtrl>(id); edit && edit->GetValue().utf8_string() != text) {
            mSettingPage = true;
            edit->ChangeValue(wxString::FromUTF8(text));
            mSettingPage = false;
        }
    }
    // Bound on the dialog, where a button's click arrives.
    void Button(int id, std::function<void()> run)
    {
        Bind(
            wxEVT_BUTTON,
            [this, run = std::move(run)](wxCommandEvent&) {
                // A design dialog open: no command at all.
                if (!mModel.DesignOpen())
                    run();
            },
            WxId(id));
    }
    static AVDoc ActiveDoc()
    {
        try {
            return vq::hft::VqAVAppGetActiveDoc();
        } catch (const CVqException&) {
            return nullptr;
        }
    }

    void TreeChanged()
    {
        RenderPreview(ActiveDoc());
        UpdateButtons();
    }

    void UpdateButtons()
    {
        const ProfileButtons b = mModel.UpdateButtons();
        // The dialog's own controls only: the open design dialog is a child
        // window too, and must stay usable while the controls wait for it.
        for (wxWindow* child : GetChildren())
            if (!child->IsTopLevel())
                child->Enable(b.all);
        // With everything off, the single rules are skipped; they could switch a control on again
        // while a design dialog is open. Controls without a rule, such as New Profile and Import,
        // follow b.all alone.
        if (!b.all)
            return;
        const struct {
            int id;
            bool on;
        } rules[] = {{kIdEdit, b.edit},        {kIdMoveUp, b.edit}, {kIdMoveDown, b.edit},
                     {kIdDelete, b.remove},    {kIdAdd, b.add},     {kIdExport, b.exportProfile},
                     {kIdApply, b.apply},      {kIdPage, b.page},   {kIdPreviewPageSpin, b.page}};
        for (const auto& r : rules)
            if (wxWindow* w = Item(r.id))
                w->Enable(r.on);
    }

    void PreviewSwitched()
    {
        auto* box = Get<wxCheckBox>(kIdPreviewOn);
        mModel.previewOn = box && box->GetValue();
        if (mModel.previewOn)
            RenderPreview(ActiveDoc());
        else if (mPreview)
            mPreview->Hide();
        UpdateButtons();
    }

    // Passes the typed page to the model and, if the model made a preview, writes the model's page
    // back, adjusts the arrows and places the preview window. When the model returns false, the
    // window stays as it was.
    void RenderPreview(AVDoc doc)
    {
        mModel.pageField = Text(kIdPage);
        if (!mModel.RenderPreview(doc))
            return;
        SetText(kIdPage, mModel.pageField);
        if (auto* spin = Get<vq::ui::SpinArrows>(kIdPreviewPageSpin)) {
            // The upper limit is at least 1, so a page count of zero still gives a valid range.
            spin->SetRange(1, std::max<ASInt32>(1, mModel.PreviewPageCount()));
            spin->SetValue(std::atoi(mModel.pageField.c_str()));
        }
        wxWindow* placeholder = Item(kIdPlaceholder);
        if (!mPreview || !placeholder)
            return;
        // The page is fitted into the placeholder's area, not the preview's present one, which the
        // last page may have shrunk.
        const wxRect area = placeholder->GetRect();
        AVDevRect fit{0, 0, area.width, area.height};
        marks::FitPageInRect(mModel.PreviewDoc().GetPDDoc(), 0, &fit);
        mPreview->SetSize(area.x + fit.left, area.y + fit.top, fit.right, fit.bottom);
        mPreview->SetDocument(&mModel.PreviewDoc());
        mPreview->Show();
        mPreview->Raise();
        mPreview->Refresh();
        // Paints at once instead of waiting for the next paint event.
        mPreview->Update();
    }

    void NewProfile()
    {
        if (!mModel.NewProfile())
            return;
        // Sync has to run first: it gives the new profile a tree id, without which EditCaret finds
        // nothing to rename.
        mTree->Sync();
        UpdateButtons();
        mTree->SetFocus();
        mTree->EditCaret();
    }

    void ShowAddMenu()
    {
        wxMenu menu;
        menu.Append(WxId(kCmdText), "Text");
        menu.Append(WxId(kCmdImage), "Image");
        menu.Append(WxId(kCmdPdf), "PDF");
        // The button's position is relative to the dialog, as PopupMenu expects, so the menu opens
        // right below the button.
        if (wxWindow* button = Item(kIdAdd))
            PopupMenu(&menu, button->GetPosition() + wxPoint(0, button->GetSize().y));
    }

    // The Add button's commands.
    void AddMark(int kind)
    {
        // Menu commands do not pass through Button, so the check for an open design dialog is
        // repeated here.
        if (mModel.DesignOpen())
            return;
        mModel.AddMark(kind);
        mTree->Sync();
        mTree->SetFocus();
        UpdateButtons();
        RenderPreview(ActiveDoc());
    }

    void Delete()
    {
        // An empty question means there is nothing to delete, and the user is not asked.
        const std::string question = mModel.DeleteQuestion();
        if (question.empty())
            return;
        bool ok = false;
        try {
            // If the confirmation itself fails, ok stays false and nothing is deleted.
            ok = vq::hft::VqAVAlertConfirm(question.c_str()) != 0;
        } catch (const CVqException&) {
        }
        if (!ok)
            return;
        mModel.DeleteSelection();
        mTree->Sync();
        mTree->SetFocus();
        RenderPreview(ActiveDoc());
        UpdateButtons();
    }

    void Move(bool up)
    {
        mModel.MoveCaret(up);
        mTree->Sync();
        RenderPreview(ActiveDoc());
        UpdateButtons();
        mTree->SetFocus();
    }

    // The program's file dialog; empty when cancelled.
    static std::string ChooseFile(bool save, const char* title, const char* filter)
    {
        // The first field carries the record's size; the two flags after it are always opposites,
        // taken from save.
        const AVFileDialogRec dialog{sizeof(AVFileDialogRec), static_cast<ASBool>(save), static_cast<ASBool>(!save),
                                     1, title, nullptr, filter};
        try {
            char* chosen = vq::hft::VqAVAppChooseFile(&dialog);
            if (!chosen)
                return {};
            // The chosen path belongs to the caller, so it is copied and then freed with the
            // host's own allocator.
            std::string path = chosen;
            vq::hft::VqASMemFree(chosen);
            return path;
        } catch (const CVqException&) {
            return {};
        }
    }

    void Import()
    {
        const std::string path =
            ChooseFile(false, WatermarkString(kStrImportProfile),
                       WatermarkString(mModel.IsHeaderFooter() ? kStrHeaderProfilesFilter : kStrWatermarkProfilesFilter));
        if (!path.empty())
            mModel.Import(path);
        mTree->Sync();
        UpdateButtons();
        mTree->SetFocus();
    }

    void Export()
    {
        // A mark cannot be exported by itself; the caret must not be on one.
        if (IsMarkItem(mModel.Tree(), mModel.Tree().GetCaret()))
            return;
        const std::string path =
            ChooseFile(true, WatermarkString(kStrExportProfile), WatermarkString(kStrWatermarkProfilesFilter));
        if (!path.empty())
            mModel.Export(path);
        UpdateButtons();
        mTree->SetFocus();
    }

    void Apply()
    {
        if (auto* box = Get<wxCheckBox>(kIdPreviewOn))
            mModel.previewOn = box->GetValue();
        // Read before the dialog ends, so the model applies what the controls last showed.
        mModel.pageField = Text(kIdPage);
        // The dialog closes first, then the marks go on.
        EndDialog(kIdOk);
        // The model is still alive here: the dialog is a local object in RunProfilesDialog and is
        // destroyed only after RunModal returns.
        mModel.Apply();
    }

    CProfilesModel mModel;
    // Set when the template's controls are created. The parent window owns it, so it is not
    // deleted here; the same goes for mPreview.
    CProfileTreeCtrl* mTree = nullptr;
    CPreviewViewWnd* mPreview = nullptr;
    std::unique_ptr<wxImageList> mImages;
    // True while SetText writes to a box, so the page's text handler can tell the program's
    // changes from the user's.
    bool mSettingPage = false;
};

void ProfilesDocNotification(AVDoc doc, void*)
{
    if (gProfilesDlg)
        gProfilesDlg->DocumentChanged(doc);
}

}  // namespace

void SetDesignDialogOpener(DesignDialogOpener opener) { gDesignOpener = opener; }

// Does nothing unless profilesDialog is the dialog now open, so a late call after it has closed is
// harmless.
void DesignDialogClosed(wxWindow* profilesDialog)
{
    if (gProfilesDlg && profilesDialog == gProfilesDlg)
        gProfilesDlg->DesignClosed();
}

void RunProfilesDialog(int kind)
{
    // Without a running wxWidgets application, or with a profiles dialog already open, the call
    // returns silently.
    if (!wxTheApp || gProfilesDlg)
        return;
    void* frame = plugshell::MainFrame();
    if (!plugshell::CanMakeWindow(frame))
        return;
    // The kind is set before the dialog exists, and so before OnInitDialog loads the profiles.
    SetProfileKind(kind);
    CProfilesDlg dialog(kind);
    dialog.RunModal(static_cast<wxWindow*>(frame));
}

}  // namespace watermarks
