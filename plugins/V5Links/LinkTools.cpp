/*
 * Provides the two link tools, the selection server behind them and the link menus. Registration
 * fills the static records the host calls back through; a press then finds the link under the
 * mouse and selects, moves, resizes or draws, working on a heap-allocated list of links. That list
 * is handed to the host as the document's selection: the server's gain procedure makes it the
 * current one, and its lose procedure deletes it. Menu commands act on the current list and on the
 * link last right-clicked. Edits follow one pattern: refresh the list, repaint the old area,
 * change the links, repaint the new area.
 */
#include "plugins/V5Links/LinkTools.h"

#include <vector>

#include "core/hft/VqHFTCall.h"
#include "core/hft/VqLinksServices.h"
#include "plugins/V5Links/LinkAnnotHandler.h"
#include "plugins/V5Links/LinkAppearance.h"
#include "plugins/V5Links/LinkUndo.h"
#include "plugins/V5Links/LinksPlugIn.h"
#include "plugins/V5Links/LinksStrings.h"
#include "plugins/Shared/DragRects.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5links {

namespace {

using namespace vq::hft;

// Two page units per arrow key press, as a fixed number.
constexpr ASFixed kNudge = 2 * ASFixedOne;
constexpr ASInt32 kTolerance = 3;
constexpr const char* kEditLinkMenu = "AVToolEditLinkMenu";

// The state the tools, server and menus share. Both list pointers usually name the same object,
// and neither owns it: once it is set as a document's selection, ServerLose deletes it.
struct ToolsState {
    LinkSelection* editSelection = nullptr;  // made by "EditLink"
    LinkSelection* current = nullptr;        // held by the selection server
    CosObj menuRef{};
    bool menuOnLink = false;
    bool newLinkPending = false;
    bool selectionDrawing = false;  // DrawLinkSelection registered (once)
};
ToolsState gTools;
// The host is given the addresses of these records, so they are static and must not move.
AVToolRec gEditTool{};
AVToolRec gLinkTool{};
AVSelectionServerRec gServer{};
CreateLinkDialogProc gCreateLinkDialog = nullptr;

using plugshell::Atom;
ASAtom ServerType() { return Atom("LinkSelectionServer"); }

using plugshell::Quietly;

// The tests run in this order because the later ones need a non-null, valid annotation; && stops
// at the first that fails.
bool IsLink(CosObj annot)
{
    return VqCosObjGetType(annot) != CosNull && VqPDAnnotIsValid(annot) && VqPDAnnotGetSubtype(annot) == Atom("Link");
}

// ---- Frames of borderless links while a link tool is active

void DrawBorderlessLinkFrames(AVPageView view, void*, void*)
{
    Quietly([&] {
        const PDPage page = VqAVPageViewGetPage(view);
        if (!page)
            return;
        PDColorValue black{};
        black.space = 1;
        for (ASInt32 i = 0, n = VqPDPageGetNumAnnots(page); i < n; ++i) {
            const CosObj annot = VqPDPageGetAnnot(page, i);
            if (!IsLink(annot))
                continue;
            PDLinkAnnotBorder border{};
            VqPDLinkAnnotGetBorder(annot, &border);
            // A link with a visible border shows where it is by itself; only links of width 0 get
            // a frame.
            if (border.width > 0)
                continue;
            AVDevRect r{};
            VqAVPageViewGetAnnotRect(view, annot, &r);
            VqAVPageViewSetColor(view, &black);
            VqAVPageViewDrawRectOutline(view, &r, 1, nullptr, 0);
        }
    });
}

// The frames show, or go, at once: the view paints again.
void ShowFrames(bool show)
{
    Quietly([&] {
        // Registering and unregistering name the same procedure, which is how the host finds the
        // entry to take out.
        if (show)
            VqAVAppRegisterForPageViewDrawing(&DrawBorderlessLinkFrames, nullptr);
        else
            VqAVAppUnregisterForPageViewDrawing(&DrawBorderlessLinkFrames);
    });
    Quietly([&] {
        const AVDoc doc = VqAVAppGetActiveDoc();
        if (const AVPageView view = doc ? VqAVDocGetPageView(doc) : nullptr) {
            // A null rectangle stands for the whole view, as a page may have borderless links
            // anywhere.
            VqAVPageViewInvalidateRect(view, nullptr);
            VqAVPageViewFlushInvalidRects(view);
        }
    });
}

// ---- The selection server

ASAtom ServerGetType() { return ServerType(); }

void ServerGain(AVDoc, void* data, ASBool)
{
    // data is the list that EditSelectionOf passed to VqAVDocSetSelection; the cast relies on no
    // other type being set for this server.
    gTools.current = static_cast<LinkSelection*>(data);
    // One registration draws every mark at every paint.
    if (!gTools.selectionDrawing)
        Quietly([&] { gTools.selectionDrawing = VqAVAppRegisterForPageViewDrawing(&DrawLinkSelection, nullptr) != 0; });
}

// Ends the life of a list. The marks are repainted while the list still exists, and both shared
// pointers are cleared before the delete so that neither is left pointing at freed memory.
// Pointers to another list are left alone.
void ServerLose(AVDoc, void* data, ASBool)
{
    auto* list = static_cast<LinkSelection*>(data);
    if (!list)
        return;
    Quietly([&] { list->ShowMarks(false); });
    if (gTools.current == list)
        gTools.current = nullptr;
    if (gTools.editSelection == list)
        gTools.editSelection = nullptr;
    delete list;
}

ASBool ServerCanDelete(AVDoc, void*) { return 1; }
// The host then sends the Delete key to the view, which the tool handles.
ASBool ServerDelete(AVDoc, void*) { return 0; }

// ---- Moving the selection

// Moves the selected links with the mouse; true when they moved.
bool DragSelectedLinks(AVPageView view, ASInt32 x, ASInt32 y)
{
    LinkSelection* list = gTools.current;
    if (!list || list->Count() == 0)
        return false;
    // The tracker gets copies of the rectangles, so the nodes stay unchanged until the drag ends
    // well.
    std::vector<ASFixedRect> rects;
    for (const LinkNode& n : list->Nodes())
        rects.push_back(n.rect);
    const plugshell::RectDrag d = plugshell::TrackDragRects(view, x, y, rects);
    // Checked before MoveBy, so a cancelled or zero drag opens no undo group.
    if (d.end != kAVTrackMouseReleased || (d.dx == 0 && d.dy == 0))
        return false;
    // ShowMarks repaints the nodes' areas as they are now, so it runs once before the move for the
    // old places and once after it for the new ones.
    list->ShowMarks(false);
    list->MoveBy(d.dx, d.dy);
    list->ShowMarks(true);
    return true;
}

void NudgeSelectedLinks(ASFixed dx, ASFixed dy)
{
    LinkSelection* list = gTools.current;
    if (!list || list->Count() == 0)
        return;
    list->ShowMarks(false);
    list->MoveBy(dx, dy);
    list->ShowMarks(true);
}

// Lets the host drag a handle of the link within the page's crop box;
// true when the link's Rect changed (written, repainted, recorded).
bool ResizeByHandle(AVPageView view, CosObj link, ASInt32 x, ASInt32 y, ASInt32 handle, bool record)
{
    AVDevRect r{};
    VqAVPageViewGetAnnotRect(view, link, &r);
    // The Rect before the drag is kept for the undo step, as VqPDAnnotSetRect below overwrites it.
    ASFixedRect before{};
    VqPDAnnotGetRect(link, &before);
    ASFixedRect crop{};
    VqPDPageGetCropBox(VqAVPageViewGetPage(view), &crop);
    const AVDevRect bounds = DeviceRect(view, crop);
    AVDevRect out = r;
    VqAVPageViewDragRect(view, x, y, &r, &out, handle, &bounds);
    // All four edges unchanged means a press without a resize; nothing is written, so no rounding
    // from device to page coordinates gets into the link.
    if (out.left == r.left && out.top == r.top && out.right == r.right && out.bottom == r.bottom)
        return false;
    ASFixedRect moved{};
    VqAVPageViewDeviceRectToPage(view, &out, &moved);
    VqPDAnnotSetRect(link, &moved);
    // Both places are repainted, since a link made smaller would otherwise leave its old border on
    // the view.
    RepaintLink(view, link, r);
    RepaintLink(view, link, out);
    // The edit tool asks for the undo step, the Link tool does not. With no current list a
    // temporary one records it, as RecordResize also works for a link that is not in its list.
    if (record) {
        if (gTools.current)
            gTools.current->RecordResize(link, before);
        else
            LinkSelection(VqAVPageViewGetAVDoc(view), -1).RecordResize(link, before);
    }
    return true;
}

// The tool's list, made the document's selection when it is not.
LinkSelection* EditSelectionOf(AVDoc doc)
{
    if (VqAVDocGetSelectionType(doc) != ServerType() || !gTools.editSelection) {
        // Page -1 makes the first Select take up the page the view shows.
        auto* list = new LinkSelection(doc, -1);
        // Stored before the host is told. If the host drops an older list during the call,
        // ServerLose compares pointers and leaves this new one in place.
        gTools.editSelection = list;
        VqAVDocSetSelection(doc, ServerType(), list, 0);
    }
    return gTools.editSelection;
}

// A new link over a band of the view.
void NewLinkOver(AVPageView view, const AVDevRect& band)
{
    // Through the plug-in's own copy of base entry 15, as other modules do.
    if (auto create = reinterpret_cast<CreateLinkFromRectProc>(Slot(kLinksServicesEntry, kLinksCreateLinkFromRectSel)))
        create(view, &band);
}

// A new link over the band dragged from the point; false for a band of a
// single point.
bool DrawNewLink(AVPageView view, ASInt32 x, ASInt32 y)
{
    AVDevRect band{};
    VqAVPageViewTrackRubberBand(view, x, y, &band);
    if (band.left == band.right && band.top == band.bottom)
        return false;
    // The band is passed on as dragged; the dialog and the undo step are the business of the
    // creating procedure.
    NewLinkOver(view, band);
    return true;
}

// Starts without a selection, so text or links selected under another tool do not stay selected
// under this one.
void EditLinkActivate(AVTool, ASBool)
{
    Quietly([&] {
        if (const AVDoc doc = VqAVAppGetActiveDoc())
            VqAVDocClearSelection(doc, 1);
    });
    ShowFrames(true);
}

void EditLinkDeactivate(AVTool)
{
    // Forgotten first, so that no later press reuses a list the host is about to drop.
    gTools.editSelection = nullptr;
    Quietly([&] {
        const AVDoc doc = VqAVAppGetActiveDoc();
        // Only a selection of this server is cleared; one that belongs to something else stays.
        if (doc && VqAVDocGetSelectionType(doc) == ServerType())
            VqAVDocClearSelection(doc, 1);
    });
    ShowFrames(false);
}

void LinkToolActivate(AVTool, ASBool) { ShowFrames(true); }
void LinkToolDeactivate(AVTool) { ShowFrames(false); }

AVSelectionServer EditLinkGetServer(AVTool, AVDoc) { return &gServer; }
ASAtom EditLinkType(AVTool) { return Atom("EditLink"); }
ASAtom LinkToolType(AVTool) { return Atom("Link"); }

// Handles come in pairs that share a cursor, such as 1 and 3. Handle 0, a point on no handle,
// falls to the default.
ASInt32 HandleCursor(ASInt32 handle)
{
    switch (handle) {
    case 1:
    case 3: return 231;
    case 2:
    case 4: return 228;
    case 5:
    case 7: return 230;
    case 6:
    case 8: return 229;
    default: return 250;
    }
}

ASBool SetCursorFor(AVPageView view, bool found, CosObj link, ASInt32 x, ASInt32 y)
{
    Quietly([&] {
        // The cursor for a point that is on no link.
        ASInt32 id = 221;
        if (found) {
            AVDevRect r{};
            VqAVPageViewGetAnnotRect(view, link, &r);
            id = HandleCursor(HitTestRectHandles(r, x, y, kTolerance));
        }
        VqAVSysSetCursor(VqAVSysGetStandardCursor(id));
    });
    return 1;
}

ASBool LinkToolAdjustCursor(AVTool, AVPageView view, ASInt32 x, ASInt32 y)
{
    CosObj link{};
    bool found = false;
    // If the lookup fails, found stays false and the cursor for no link is set.
    Quietly([&] { found = VqAVPageViewFindAnnotAtPoint(view, x, y, Atom("Link"), 1, &link) != 0; });
    return SetCursorFor(view, found, link, x, y);
}

// ---- Menus

void RunMenuItem(void* data) { RunLinkMenuCommand(static_cast<LinkMenuCommand>(reinterpret_cast<std::intptr_t>(data))); }

// One row of a link menu: a separator, a command or a submenu. Title 0 goes with command -1.
struct MenuRow {
    ASUns32 title;  // 0: a separator
    int command;    // -1: none
    const char* submenu;
    bool enabled;  // the enable rule of the link menu
};

// Builds a menu, adds it to the application and returns it with the builder's reference, which the
// caller must release. Returns null when the menu cannot be made.
AVMenu BuildMenu(const char* name, std::initializer_list<MenuRow> rows, void* owner)
{
    const AVMenu menu = VqAVMenuNew(name, name, owner);
    if (!menu)
        return nullptr;
    for (const MenuRow& r : rows) {
        AVMenu sub = nullptr;
        // Looks the submenu up by name, so it must have been added before this row is built. The
        // reference is released once the item has been made.
        if (r.submenu)
            sub = VqAVAppGetMenuByName(r.submenu);
        const AVMenuItem item =
            VqAVMenuItemNew(r.title ? LinksString(r.title) : "-", "", sub, 0, 0, nullptr, owner);
        if (sub)
            VqAVMenuRelease(sub);
        if (!item)
            continue;
        // A submenu or separator has command -1 and gets no execute procedure.
        if (r.command >= 0)
            VqAVMenuItemSetExecuteProc(item, &RunMenuItem, reinterpret_cast<void*>(static_cast<std::intptr_t>(r.command)));
        if (r.enabled)
            VqAVMenuItemSetComputeEnabledProc(item, &IsLinkMenuEnabled, nullptr);
        VqAVMenuAddMenuItem(menu, item, 9999);
        // The menu has the item now, so the local reference goes.
        VqAVMenuItemRelease(item);
    }
    VqAVAppAddMenu(menu, 9999);
    return menu;
}

void BuildLinkMenus()
{
    using C = LinkMenuCommand;
    void* owner = PlugInIdentity();
    auto c = [](C command) { return static_cast<int>(command); };
    // The order matters: a braced list is evaluated from first to last, so the submenus are
    // already added when the last entry, the popup itself, looks them up by name.
    const AVMenu menus[] = {
        BuildMenu("AVToolEditLinkAlignSubMenu",
                  {{1047, c(C::AlignLeft), nullptr, true},
                   {1048, c(C::AlignRight), nullptr, true},
                   {1049, c(C::AlignTop), nullptr, true},
                   {1050, c(C::AlignBottom), nullptr, true},
                   {0, -1, nullptr, false},
                   {1052, c(C::AlignVertically), nullptr, true},
                   {1051, c(C::AlignHorizontally), nullptr, true}},
                  owner),
        BuildMenu("AVToolEditLinkCenterSubMenu",
                  {{1054, c(C::CenterVertically), nullptr, true},
                   {1053, c(C::CenterHorizontally), nullptr, true},
                   {1055, c(C::CenterBoth), nullptr, true}},
                  owner),
        BuildMenu("AVToolEditLinkDistributeSubMenu",
                  {{1054, c(C::DistributeVertically), nullptr, true},
                   {1053, c(C::DistributeHorizontally), nullptr, true}},
                  owner),
        BuildMenu("AVToolEditLinkEditSubMenu", {{1062, c(C::Delete), nullptr, true}}, owner),
        BuildMenu("AVToolEditLinkSizeSubMenu",
                  {{1063, c(C::SizeWidth), nullptr, true},
                   {1064, c(C::SizeHeight), nullptr, true},
                   {1065, c(C::SizeBoth), nullptr, true}},
                  owner),
        BuildMenu(kEditLinkMenu,
                  {{1040, -1, "AVToolEditLinkEditSubMenu", true},
                   {0, -1, nullptr, false},
                   {1041, -1, "AVToolEditLinkAlignSubMenu", false},
                   {1042, -1, "AVToolEditLinkCenterSubMenu", false},
                   {1043, -1, "AVToolEditLinkDistributeSubMenu", false},
                   {1044, -1, "AVToolEditLinkSizeSubMenu", true},
                   {0, -1, nullptr, false},
                   {1045, c(C::MakeDefault), nullptr, true},
                   {0, -1, nullptr, false},
                   {1046, c(C::Properties), nullptr, true}},
                  owner),
    };
    // Drops the references BuildMenu returned; a menu that could not be made is null and is
    // skipped.
    for (AVMenu m : menus)
        if (m)
            VqAVMenuRelease(m);
}

}  // namespace

void SetCreateLinkDialog(CreateLinkDialogProc dialog) { gCreateLinkDialog = dialog; }
AVTool EditLinkTool() { return &gEditTool; }
AVTool LinkTool() { return &gLinkTool; }
void SetNewLinkPending(bool pending) { gTools.newLinkPending = pending; }
bool NewLinkPending() { return gTools.newLinkPending; }
LinkSelection* CurrentLinkSelection() { return gTools.current; }

// A list still held as a document's selection is the host's to release
// (through the server's lose procedure).
void ResetLinkTools() { gTools = ToolsState{}; }

// Sets up both tools and the selection server, then the menus. Each record is zeroed first, so
// callbacks not named here are null.
void RegisterLinkTools()
{
    gLinkTool = AVToolRec{};
    gLinkTool.size = sizeof(AVToolRec);
    gLinkTool.GetType = &LinkToolType;
    gLinkTool.Activate = &LinkToolActivate;
    gLinkTool.Deactivate = &LinkToolDeactivate;
    // The record fields have a generic procedure type, so the casts hide any mismatch from the
    // compiler. The parameter lists of these handlers must be kept as the host calls them.
    gLinkTool.DoClick = reinterpret_cast<AVRecordProc>(&LinkToolClick);
    gLinkTool.AdjustCursor = reinterpret_cast<AVRecordProc>(&LinkToolAdjustCursor);
    VqAVAppRegisterTool(&gLinkTool);

    gEditTool = AVToolRec{};
    gEditTool.size = sizeof(AVToolRec);
    gEditTool.GetType = &EditLinkType;
    gEditTool.Activate = &EditLinkActivate;
    gEditTool.Deactivate = &EditLinkDeactivate;
    gEditTool.DoClick = reinterpret_cast<AVRecordProc>(&EditLinkClick);
    gEditTool.DoRightClick = reinterpret_cast<AVRecordProc>(&EditLinkRightClick);
    gEditTool.AdjustCursor = reinterpret_cast<AVRecordProc>(&EditLinkAdjustCursor);
    gEditTool.DoKeyDown = reinterpret_cast<AVRecordProc>(&EditLinkKey);
    gEditTool.GetSelectionServer = &EditLinkGetServer;
    VqAVAppRegisterTool(&gEditTool);

    gServer = AVSelectionServerRec{};
    gServer.size = sizeof(AVSelectionServerRec);
    gServer.GetType = &ServerGetType;
    gServer.GettingSelection = &ServerGain;
    gServer.LosingSelection = &ServerLose;
    gServer.CanDelete = &ServerCanDelete;
    gServer.Delete = &ServerDelete;
    VqAVAppRegisterSelectionServer(&gServer);
    BuildLinkMenus();
}

void DrawLinkSelection(AVPageView view, void*, void*)
{
    Quietly([&] {
        LinkSelection* list = gTools.current;
        // The drawing procedure is called for any page view, so the page is compared to keep the
        // marks off other pages.
        if (!list || list->Count() == 0 || VqAVPageViewGetPageNum(view) != list->GetPageNum())
            return;
        // Where each link stands now: Undo and Redo move links the list holds.
        const PDPage page = VqAVPageViewGetPage(view);
        const auto& nodes = list->Nodes();
        // Goes from the last selected link to the first, so where marks overlap the first selected
        // link's lie on top.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            // Links that undo or redo has taken away are skipped here, as painting may come before
            // the next Refresh of the list.
            if (!VqPDAnnotIsValid(it->link) || (page && VqPDPageGetAnnotIndex(page, it->link) < 0))
                continue;
            ASFixedRect rect{};
            VqPDAnnotGetRect(it->link, &rect);
            DrawLinkSelectionMarks(view, DeviceRect(view, rect));
        }
    });
}

// Handles a press with the edit tool in three steps: a pending new link, a press on a link, then a
// band on empty page. The result is 1 on each path, and exceptions end here so that none reaches
// the host.
ASBool EditLinkClick(AVTool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16 clickCount)
{
    try {
        const AVDoc doc = VqAVPageViewGetAVDoc(view);
        CosObj annot{};
        const bool onLink = VqAVPageViewIsAnnotAtPoint(view, x, y, &annot) && IsLink(annot);
        // New Link draws at the next drag on the page; a press on a link
        // still takes hold of that link.
        if (gTools.newLinkPending && !onLink) {
            VqAVDocClearSelection(doc, 1);
            // A press without a drag leaves the new link pending, so the next drag still draws it.
            if (DrawNewLink(view, x, y))
                gTools.newLinkPending = false;
            return 1;
        }
        LinkSelection* list = EditSelectionOf(doc);
        // Undo or redo may have moved or removed links since the last press; a drag based on old
        // rectangles would put them back.
        list->Refresh();
        const ASUns16 modifiers = VqAVSysGetModifiers();
        // Makes the pressed link the whole selection. The old marks are repainted before Clear, as
        // the rectangles are gone afterwards.
        const auto selectOnly = [&] {
            list->ShowMarks(false);
            list->Clear();
            list->Select(annot, false);
        };
        if (onLink) {
            // With this modifier the link is added and a selected one stays; with the next one a
            // selected link is taken out.
            if (modifiers & 1) {
                list->Select(annot, false);
            } else if (modifiers & 2) {
                list->Select(annot, true);
            } else {
                AVDevRect r{};
                VqAVPageViewGetAnnotRect(view, annot, &r);
                const ASInt32 handle = HitTestRectHandles(r, x, y, kTolerance);
                bool changed = false;
                if (handle == 0) {
                    // A link not selected becomes the selection, which the
                    // drag then moves; a selected one moves with the rest.
                    if (!list->Contains(annot))
                        selectOnly();
                    changed = DragSelectedLinks(view, x, y);
                } else {
                    changed = ResizeByHandle(view, annot, x, y, handle, true);
                    // A resized link that was selected leaves the selection as it is; one that was
                    // not becomes the selection.
                    if (changed && !list->Contains(annot))
                        selectOnly();
                }
                // A plain press that moved nothing narrows a selection of several links down to
                // the pressed one.
                if (!changed)
                    selectOnly();
            }
            // Properties open on a double click, and on a single click too when the properties
            // dialog is already showing, so that it follows the selection.
            if (clickCount == 2 || VqAVAppGetObjPropsDialog(kVisibleSheet, CosObj{}, 0)) {
                VqAVPageViewSetFocusAnnot(view, annot, 0);
                LinkAnnotProperties(LinkAnnotHandler(), annot, view);
            }
            return 1;
        }
        VqAVPageViewClearFocusAnnot(view);
        list->ShowMarks(false);
        list->Clear();
        AVDevRect band{};
        VqAVPageViewTrackRubberBand(view, x, y, &band);
        // A band without width or height is a plain click, which has just cleared the selection
        // and does nothing more.
        if (band.left == band.right || band.top == band.bottom)
            return 1;
        // A band may be dragged in any direction, so the edges are sorted: a drag from 200, 150 to
        // 50, 80 gives left 50, top 80, right 200, bottom 150.
        const AVDevRect b{std::min(band.left, band.right), std::min(band.top, band.bottom),
                          std::max(band.left, band.right), std::max(band.top, band.bottom)};
        const PDPage page = VqAVPageViewGetPage(view);
        for (ASInt32 i = 0, n = VqPDPageGetNumAnnots(page); i < n; ++i) {
            const CosObj link = VqPDPageGetAnnot(page, i);
            if (!IsLink(link))
                continue;
            AVDevRect r{};
            VqAVPageViewGetAnnotRect(view, link, &r);
            // Only links lying wholly inside the band are taken; touching it is not enough. The
            // list was emptied above, so toggling adds them.
            if (r.left >= b.left && r.right <= b.right && r.top >= b.top && r.bottom <= b.bottom)
                list->Select(link, true);
        }
        // A band around no link draws a new one there.
        if (list->Count() == 0)
            NewLinkOver(view, b);
    } catch (...) {
    }
    return 1;
}

ASBool EditLinkRightClick(AVTool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16)
{
    // Reset first, so a right click beside any link leaves the menu commands disabled.
    gTools.menuOnLink = false;
    bool shown = false;
    Quietly([&] {
        CosObj link{};
        if (!VqAVPageViewFindAnnotAtPoint(view, x, y, Atom("Link"), 1, &link))
            return;
        // Set before the popup runs, because both the enable procedure and the chosen command read
        // them.
        gTools.menuRef = link;
        gTools.menuOnLink = true;
        shown = true;
        // The menu acts on the selection: a link not in it becomes it.
        if (!gTools.current || !gTools.current->Contains(link)) {
            LinkSelection* list = EditSelectionOf(VqAVPageViewGetAVDoc(view));
            list->ShowMarks(false);
            list->Clear();
            list->Select(link, false);
        }
        VqAVPageViewSetFocusAnnot(view, link, 0);
        const AVMenu menu = VqAVAppGetMenuByName(kEditLinkMenu);
        if (!menu)
            return;
        AVMenuItem chosen = nullptr;
        Quietly([&] { chosen = VqAVPageViewDoPopupMenu(view, menu, x, y); });
        VqAVMenuRelease(menu);
        // The command runs after the popup has closed and its menu reference is released.
        if (chosen)
            VqAVMenuItemExecute(chosen);
    });
    return shown ? 1 : 0;
}

ASBool EditLinkAdjustCursor(AVTool, AVPageView view, ASInt32 x, ASInt32 y)
{
    CosObj annot{};
    bool found = false;
    Quietly([&] { found = VqAVPageViewIsAnnotAtPoint(view, x, y, &annot) && IsLink(annot); });
    return SetCursorFor(view, found, annot, x, y);
}

ASBool EditLinkKey(AVTool, ASUns16 key, ASInt16)
{
    try {
        // Brings the rectangles up to date before a nudge adds to them.
        if (gTools.current)
            gTools.current->Refresh();
        switch (key) {
        case kAVKeyLeft: NudgeSelectedLinks(-kNudge, 0); return 1;
        case kAVKeyRight: NudgeSelectedLinks(kNudge, 0); return 1;
        // Page y grows upwards, so Up adds to y and Down subtracts.
        case kAVKeyUp: NudgeSelectedLinks(0, kNudge); return 1;
        case kAVKeyDown: NudgeSelectedLinks(0, -kNudge); return 1;
        case kAVKeyDelete: DeleteSelectedLinks(); return 1;
        default: return 0;
        }
    } catch (...) {
        // A key whose command failed still counts as handled, so it is not passed on.
        return 1;
    }
}

// On a link this tool focuses it and lets a handle be dragged, without touching the selection
// list; anywhere else a drag draws a new link.
ASBool LinkToolClick(AVTool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16)
{
    Quietly([&] {
        CosObj link{};
        if (VqAVPageViewFindAnnotAtPoint(view, x, y, Atom("Link"), 1, &link)) {
            VqAVPageViewSetFocusAnnot(view, link, 0);
            AVDevRect r{};
            VqAVPageViewGetAnnotRect(view, link, &r);
            ResizeByHandle(view, link, x, y, HitTestRectHandles(r, x, y, kTolerance), false);
            return;
        }
        VqAVPageViewClearFocusAnnot(view);
        DrawNewLink(view, x, y);
    });
    return 1;
}

void DeleteSelectedLinks()
{
    VqAVDocBeginUndoGroup(LinksString(kStrUndoDeleteLink));
    LinkSelection* list = gTools.current;
    if (!list || list->Count() == 0)
        return;
    const PDDoc pd = VqAVDocGetPDDoc(list->Doc());
    const PDPage page = VqPDDocAcquirePage(pd, list->GetPageNum());
    try {
        list->ShowMarks(false);
        // Deleting does not shorten the list, so the positions stay valid through the loop; it is
        // emptied in one go afterwards.
        for (int n = list->Count(); n >= 1; --n) {
            CosObj link{};
            if (list->GetAnnot(n, &link))
                DeleteLinkWithStep(page, link);
        }
        // The links' areas show the page without them.
        if (list->View())
            VqAVPageViewInvalidateRect(list->View(), nullptr);
    } catch (...) {
        // After a failure the list may name links that are already deleted, so it is emptied
        // before the error goes on.
        VqPDPageRelease(page);
        list->Clear();
        throw;
    }
    // Emptied before the flush: the paint that follows finds no nodes and draws no marks for
    // deleted links.
    list->Clear();
    VqPDPageRelease(page);
    if (list->View())
        VqAVPageViewFlushInvalidRects(list->View());
}

namespace {

// The active view and its focus annotation, when that is a link.
bool FocusLink(AVPageView& view, CosObj& link)
{
    const AVDoc doc = VqAVAppGetActiveDoc();
    view = doc ? VqAVDocGetPageView(doc) : nullptr;
    return view && VqAVPageViewGetFocusAnnot(view, &link) && IsLink(link);
}

}  // namespace

ASBool CanDeleteFocusLink(void*)
{
    try {
        AVPageView view = nullptr;
        CosObj link{};
        // Editing rights are asked first, so the focus is not looked up when links may not be
        // changed.
        return CanEditLinks() && FocusLink(view, link) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

void DeleteFocusLink(void*)
{
    Quietly([] {
        AVPageView view = nullptr;
        CosObj link{};
        if (!CanEditLinks() || !FocusLink(view, link))
            return;
        const PDDoc pd = VqAVDocGetPDDoc(VqAVPageViewGetAVDoc(view));
        // The page the link names, else the one the view shows.
        const CosObj named = VqCosDictGet(link, Atom("P"));
        const ASInt32 number =
            VqCosObjGetType(named) == CosDict ? VqPDPageNumberFromCosObj(named) : VqAVPageViewGetPageNum(view);
        // The place on the view is taken while the link still exists, for the repaint at the end.
        AVDevRect r{};
        VqAVPageViewGetAnnotRect(view, link, &r);
        // A page number that could not be found is negative and falls back to the page the view
        // shows.
        const PDPage page = VqPDDocAcquirePage(pd, number >= 0 ? number : VqAVPageViewGetPageNum(view));
        try {
            // A link that is not on this page is left alone, and no undo group is opened for it.
            if (VqPDPageGetAnnotIndex(page, link) >= 0) {
                // The focus goes before the link does, so the view does not keep a focus on a
                // deleted annotation.
                VqAVPageViewClearFocusAnnot(view);
                VqAVDocBeginUndoGroup(LinksString(kStrUndoDeleteLink));
                DeleteLinkWithStep(page, link);
            }
        } catch (...) {
            VqPDPageRelease(page);
            throw;
        }
        VqPDPageRelease(page);
        RepaintLink(view, link, r);
    });
}

ASBool IsLinkMenuEnabled(void*)
{
    try {
        // All of these must hold: a list, a last right click on a link, and that link still
        // selected. The last one turns the menu off after the link has left the list.
        const LinkSelection* list = gTools.current;
        return list && gTools.menuOnLink && list->Count() > 0 && list->Contains(gTools.menuRef) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// Runs in two stages. Default, properties and delete return from the first switch and do not need
// the list here; the layout commands follow and share the repaint before and after.
void RunLinkMenuCommand(LinkMenuCommand command)
{
    using C = LinkMenuCommand;
    Quietly([&] {
        LinkSelection* list = gTools.current;
        if (list)
            list->Refresh();
        const CosObj ref = gTools.menuRef;
        switch (command) {
        case C::MakeDefault: LinkAnnotMakeDefault(LinkAnnotHandler(), ref); return;
        case C::Properties: {
            const AVDoc doc = VqAVAppGetActiveDoc();
            LinkAnnotProperties(LinkAnnotHandler(), ref, doc ? VqAVDocGetPageView(doc) : nullptr);
            return;
        }
        case C::Delete: DeleteSelectedLinks(); return;
        default: break;
        }
        if (!list)
            return;
        list->ShowMarks(false);
        ASFixedRect r{};
        // The right-clicked link gives the size for the three size commands.
        VqPDAnnotGetRect(ref, &r);
        switch (command) {
        case C::AlignLeft: list->AlignLeft(ref); break;
        case C::AlignRight: list->AlignRight(ref); break;
        case C::AlignTop: list->AlignTop(ref); break;
        case C::AlignBottom: list->AlignBottom(ref); break;
        case C::AlignVertically: list->AlignVertically(ref); break;
        case C::AlignHorizontally: list->AlignHorizontally(ref); break;
        case C::CenterVertically: list->CenterVertically(); break;
        case C::CenterHorizontally: list->CenterHorizontally(); break;
        case C::CenterBoth: list->CenterBoth(); break;
        case C::DistributeVertically: list->DistributeVertically(); break;
        case C::DistributeHorizontally: list->DistributeHorizontally(); break;
        // A 0 tells SetSize to keep that side, so this changes widths only: with a reference 80
        // wide, each link ends 80 to the right of its own left edge.
        case C::SizeWidth: list->SetSize(r.right - r.left, 0); break;
        case C::SizeHeight: list->SetSize(0, r.top - r.bottom); break;
        case C::SizeBoth: list->SetSize(r.right - r.left, r.top - r.bottom); break;
        default: break;
        }
        list->ShowMarks(true);
    });
}

// ---- New links

void CreateLinkFromRect(AVPageView view, const AVDevRect* rect)
{
    if (!view || !rect)
        return;
    CosObj link{};
    // Tells the error path who owns the link: once it is on the page it must not be destroyed
    // here.
    bool onPage = false;
    try {
        ASFixedRect r{};
        VqAVPageViewDeviceRectToPage(view, rect, &r);
        const AVDoc doc = VqAVPageViewGetAVDoc(view);
        const PDDoc pd = VqAVDocGetPDDoc(doc);
        const PDPage page = VqAVPageViewGetPage(view);
        link = VqPDAnnotGetCosObj(VqPDPageCreateAnnot(page, Atom("Link"), &r));
        // Defaults go in before the dialog opens, so the dialog starts from them and its own
        // choices come last.
        if (const ASCab defaults = LinkDefaults())
            ApplyDefaultAppearance(link, defaults);
        // The dialog writes its look straight into the link, which is on no
        // page yet: no undo step names it until it is added.
        ASAtom action = Atom("GoTo");
        if (!gCreateLinkDialog || !gCreateLinkDialog(link, &action)) {
            // Cancelled, or no dialog was set: the link was never on the page, so destroying it
            // leaves no trace and no undo group.
            VqCosObjDestroy(link);
            return;
        }
        // Opened only after the dialog was accepted, so that cancelling leaves the undo list as it
        // was.
        VqAVDocBeginUndoGroup(LinksString(kStrUndoNewLink));
        VqPDPageAddAnnot(page, -2, link);
        onPage = true;
        AddNewLinkStep(VqPDPageGetCosObj(page), link);
        RepaintLink(view, link, *rect);
        // For a custom action the user picks one in the properties instead of in an action
        // handler.
        if (action == kCustomAction) {
            LinkAnnotProperties(LinkAnnotHandler(), link, view);
            return;
        }
        const AVActionHandler handler = VqAVAppGetActionHandlerByType(action);
        const AVActionHandlerProcs procs = handler ? VqAVActionHandlerGetProcs(handler) : nullptr;
        // With no handler for the type the link stays on the page without an action.
        if (!procs)
            return;
        CosObj made = VqPDActionNew(pd, action);
        bool kept = false;
        // EditEx is preferred because it reports whether the user kept the action, and it gets a
        // pointer so that it can replace it. Edit returns nothing usable here, so its action
        // counts as kept.
        if (procs->EditEx)
            kept = procs->EditEx(handler, doc, &made, 1) != 0;
        else if (procs->Edit) {
            procs->Edit(handler, made, doc);
            kept = true;
        }
        if (kept)
            VqPDLinkAnnotSetAction(link, made);
        else
            Quietly([&] { VqPDActionDestroy(made); });
    } catch (...) {
        // The null test covers a failure before the link was made.
        if (!onPage && VqCosObjGetType(link) != CosNull)
            Quietly([&] { VqCosObjDestroy(link); });
    }
}

}  // namespace v5links
