/*
 * Connects the bookmark trees to the host: it sets up the ribbon button, context menu, pane and
 * annotation handler, and routes commands, notifications and service calls to one document's tree.
 * SetupSDK must store the handshake before anything uses PlugInIdentity; Init then builds the
 * interface, and Unload takes it down. Commands find a CBookmarkTree through gPane by its AVDoc,
 * refuse a read-only one, edit it and tell the view, if there is one, with TreeChanged. Changes
 * reported by the core travel the other way, from notification procedures into the tree's items.
 * The state shared by these paths lives in file-level globals.
 */
#include "plugins/V5Bookmarks/BookmarksPlugIn.h"

#include <utility>
#include <vector>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Bookmarks/BookmarkBuilder.h"
#include "plugins/V5Bookmarks/BookmarkProperties.h"
#include "plugins/V5Bookmarks/BuilderDialogs.h"
#include "plugins/V5Bookmarks/RectangleTool.h"

namespace bookmarks {

namespace {

using namespace vq::hft;
using plugshell::Atom;
using plugshell::Notification;
using plugshell::OrIfMissing;

constexpr const char* kPaneName = "VqBookmarks";
constexpr const char* kInsertCategory = "AVRibbon:Categories:Insert";
constexpr const char* kNavigationPanel = "AVRibbon:Panel:BookmarkLink";
constexpr const char* kBookmarkButton = "AVRibbon:Insert:Bookmark";
constexpr const char* kBookmarksText = "Bookmarks";
constexpr const char* kBookmarkText = "Bookmark";

// Holds what start-up received or made, so that ResetPlugIn can clear it with one assignment. The
// pane, the navigation object, the service table and the window maker stand outside it and are not
// touched by that assignment.
struct Globals {
    plugshell::Handshake handshake;
    void* paneWindow = nullptr;
    AVMenu menu = nullptr;
    ASAtom handlerType = ASAtomNull;
    bool notificationsRegistered = false;
    bool handlerRegistered = false;
    bool pageShutdownRegistered = false;
    // The context menu's items by position (3 is the separator), and the
    // tree whose menu was shown last with the item it was shown for.
    AVMenuItem menuItems[5] = {};
    CBookmarkTree* menuTree = nullptr;
    // Null when the menu was opened on empty space; New then stays available while Rename, Delete
    // and Properties are disabled.
    multitree::Item menuItem = nullptr;
};
Globals gGlobals;
PaneWindowMaker gMakePane = nullptr;
void (*gDestroyPane)(void*) = nullptr;
CBookmarksPane gPane;
// The first name is also the key that ShowPaneFor writes into a document's property cabinet, so
// the two must stay the same.
navpane::CNavigationPane gNavigation("kUseOutlines", "UseOutlines");
// Has static storage because the host's tables go on pointing at it after PublishBookmarkServices
// returns. Unload recognises its own entries by this address.
HFTProc gTable[kBookmarkServicesSize] = {};
// Registered by address, so it must outlive RegisterBookmarkHandler and cannot be a local there.
AVAnnotHandlerRec gHandler{};

// The list is made on first use, not while the module loads. The order of the names matters: the
// main button takes image 0, and kSubItems picks images 1 to 3 by position.
const AVRibbonImagesRec& SmallImages()
{
    static const plugshell::ImageList list(&PlugInIcon,
                                           {"bookmark", "bookmark-new", "bookmark-build", "bookmark-delete"});
    return list.Rec();
}
const AVRibbonImagesRec& LargeImages()
{
    static const plugshell::ImageList list(&PlugInIcon, {"bookmark-large"});
    return list.Rec();
}

// The active document's tree, shown (made) when it has none; null without
// a document or a tree.
CBookmarkTree* ActiveTree(bool make)
{
    const AVDoc doc = VqAVAppGetActiveDoc();
    if (!doc)
        return nullptr;
    if (CBookmarkTree* tree = gPane.FindTree(doc))
        return tree;
    // make matters only for a document without a tree. CanAddBookmark passes true and so brings
    // the tree into being, while the Delete All command and its rule pass false and settle for
    // null.
    return make ? gPane.ShowDocumentTree(doc) : nullptr;
}

// ---- Ribbon --------------------------------------------------------------

// Shared with the links plug-in: whichever starts first makes it.
AVRibbonPanel NavigationPanel(AVRibbonBar bar)
{
    return plugshell::FindOrMakePanel(bar, kInsertCategory, kNavigationPanel, "Navigation",
                                      PlugInIcon("navigation-panel"));
}

// Like the two procedures below, it returns 1 whether or not anything was changed; the commands
// deal with refusals and core errors themselves.
ASBool NewCommandProc(void*)
{
    NewBookmarkCommand();
    return 1;
}
ASBool DeleteAllCommandProc(void*)
{
    DeleteAllBookmarksCommand();
    return 1;
}
ASBool BuildCommandProc(void*)
{
    BuildBookmarksCommand();
    return 1;
}

// One entry of the button's drop-down list. The image is a position in SmallImages, not a handle.
struct SubItem {
    const char* name;
    const char* text;
    const char* description;
    ASInt32 image;
    AVRibbonProc execute;
    AVRibbonProc enabled;
};
const SubItem kSubItems[] = {
    {"AVRibbon:Insert:Bookmark:New", "New Bookmark", "Click to add a new bookmark label to the Bookmarks pane.", 1,
     &NewCommandProc, &CanAddBookmark},
    {"AVRibbon:Insert:Bookmark:Build", "Auto Build Bookmarks",
     "Automatically build a set of bookmarks based on the headings and styles used in your document.", 2,
     &BuildCommandProc, &CanBuildBookmarks},
    {"AVRibbon:Insert:Bookmark:Delete", "Delete All Bookmarks", "Click to remove all bookmarks from your document.",
     3, &DeleteAllCommandProc, &CanDeleteAllBookmarks},
};

// Two handles are in play: images, tool tip and description go to the kit, while procedures, the
// accelerator and sub items go to the element returned when the kit is added. The panel must exist
// already, which Init ensures by calling NavigationPanel first.
void AddBookmarkButton(AVRibbonBar bar)
{
    const ASAtom insert = Atom(kInsertCategory);
    const ASAtom panel = Atom(kNavigationPanel);
    const AVRibbonKitElement kit = VqAVRibbonButtonNew(kBookmarkText, 0, -1);
    const AVRibbonElement button = VqAVRibbonAddPanelElement(bar, insert, panel, Atom(kBookmarkButton), kit);
    // A kit that the panel did not take still belongs to this function and has to be destroyed
    // here.
    if (!button) {
        VqAVRibbonButtonDestroy(kit);
        return;
    }
    VqAVRibbonElementAddSmallImage(kit, &SmallImages(), 0);
    VqAVRibbonElementAddLargeImage(kit, &LargeImages(), 0);
    VqAVRibbonElementSetExecuteProc(button, &NewCommandProc, nullptr);
    VqAVRibbonElementSetComputeEnabledProc(button, &CanAddBookmark, nullptr);
    VqAVRibbonElementAddAccelerator(button, 'B', 2);  // Ctrl+B
    VqAVRibbonElementSetToolTipText(kit, kBookmarkText);
    VqAVRibbonElementSetDescription(
        kit, "Add a bookmark to the file to make it easier to navigate to this page in the document.");

    const AVRibbonKitElement label = VqAVRibbonLabelNew(kBookmarkText);
    VqAVRibbonElementAddSubItem(button, Atom("AVRibbon:Navigation:BookmarkLabel"), label);
    for (const SubItem& s : kSubItems) {
        const AVRibbonKitElement sub = VqAVRibbonButtonNew(s.text, 1, -1);
        const AVRibbonElement element = VqAVRibbonElementAddSubItem(button, Atom(s.name), sub);
        // A sub item that cannot be added is destroyed and skipped, and the remaining ones are
        // still tried.
        if (!element) {
            VqAVRibbonButtonDestroy(sub);
            continue;
        }
        VqAVRibbonElementAddSmallImage(sub, &SmallImages(), s.image);
        if (s.execute)
            VqAVRibbonElementSetExecuteProc(element, s.execute, nullptr);
        VqAVRibbonElementSetComputeEnabledProc(element, s.enabled, nullptr);
        VqAVRibbonElementSetToolTipText(sub, s.text);
        VqAVRibbonElementSetDescription(sub, s.description);
    }
}

// The tree's context menu; its items get their procedures each time the
// tree shows it, since they act on the tree that was clicked.
void BuildMenu()
{
    gGlobals.menu = VqAVMenuNew("Bookmark Menu", "AVBookmark:Menu", PlugInIdentity());
    const struct {
        const char* name;
        const char* text;
    } items[] = {{"AVBookmark:Menu:New", "New"},
                 {"AVBookmark:Menu:Rename", "Rename"},
                 {"AVBookmark:Menu:Delete", "Delete"},
                 {"", "-"},
                 {"AVBookmark:Menu:Properties", "Properties..."}};
    // The index is both the position in the menu and the slot in menuItems. The separator uses up
    // 3, so Properties lands at 4, the number ShowTreeMenu uses for it. Adding or moving an entry
    // means changing those numbers and perhaps the array size too.
    ASInt32 index = 0;
    for (const auto& i : items) {
        const AVMenuItem item = VqAVMenuItemNew(i.text, i.name, nullptr, 0, 0,
                                                index == 0 ? PlugInIcon("bookmark-new") : nullptr, PlugInIdentity());
        VqAVMenuAddMenuItem(gGlobals.menu, item, index);
        gGlobals.menuItems[index++] = item;
    }
    VqAVAppAddMenu(gGlobals.menu, 0);
}

ASBool PaneToggleProc(void*)
{
    gNavigation.Toggle();
    return 1;
}
// The same toggle as PaneToggleProc, without a result, because the menu item takes a procedure of
// this form and the ribbon one that returns ASBool.
void PaneToggleItem(void*) { gNavigation.Toggle(); }
ASBool PaneShownProc(void*) { return gNavigation.IsShown(); }

void AddPaneCheckBox(AVRibbonBar bar)
{
    plugshell::AddShowHideCheckBox(
        bar, kPaneName, kBookmarksText, kBookmarksText,
        "Open the Bookmarks pane, which allows you to navigate a document via labeled, bookmarked links.",
        {&PaneToggleProc, &HasActiveDocument, &PaneShownProc}, false);
}

void AddPaneMenuItem()
{
    plugshell::AddNavigationMenuItem(kBookmarksText, "AVOutlookBar:Bookmark:Menu", PlugInIdentity(),
                                     &PaneToggleItem, &HasActiveDocument, &PaneShownProc);
}

// Hands the window maker the address of gPane, the one pane shared by all documents. Without a
// maker it yields null.
void* MakePane(void* frame, void*) { return gMakePane ? gMakePane(frame, kBookmarksText, &gPane) : nullptr; }

// False makes Init give up with 0. A start without a pane handle still counts as success;
// gNavigation is then simply not bound to a pane.
bool CreatePane()
{
    plugshell::NavigationPaneStart start;
    if (!plugshell::AddNavigationPane(kPaneName, kBookmarksText, PlugInIcon("bookmark"), &MakePane, nullptr, start))
        return false;
    gGlobals.paneWindow = start.window;
    if (start.pane)
        gNavigation.SetPane(start.bar, start.pane);
    return true;
}

// ---- Notifications -------------------------------------------------------

void ShowTreeOf(AVDoc doc, void*) { gPane.ShowDocumentTree(doc); }
// ShowTreeOf and this one are given to gNavigation in Init as its operations, which is how the
// navigation code reaches the trees in gPane.
void DropTreeOf(AVDoc doc, void*) { gPane.RemoveDocumentTree(doc); }

void SyncOnOpen(AVDoc doc, void*) { gNavigation.SyncOnOpen(doc); }
void DropOnClose(AVDoc doc, void*) { gNavigation.DropOnClose(doc); }
void SyncOnActivate(AVDoc doc, void*) { gNavigation.SyncOnActivate(doc); }

// The tree of the document saved is read again; another document's tree,
// even the active one's, stays as it is.
void OnDocumentDidSave(PDDoc doc, ASInt32, void*)
{
    const AVDoc active = VqAVAppGetActiveDoc();
    // The saved document's viewer document: the active one when it shows
    // it, else any document that has a tree here.
    if (active && VqAVDocGetPDDoc(active) == doc) {
        gPane.RefillTree(active);
        return;
    }
    for (AVDoc candidate : gPane.Docs())
        if (VqAVDocGetPDDoc(candidate) == doc) {
            gPane.RefillTree(candidate);
            return;
        }
}

CBookmarkTree* ActiveTreeOf(CosObj bookmark);

// Colour, style and title changes show in the active tree, once whatever
// the number of trees.
void OnBookmarkDidChange(CosObj bookmark, ASAtom key, ASInt32 error, void*)
{
    // A change reported with an error leaves the item as it is shown.
    if (error)
        return;
    CBookmarkTree* tree = ActiveTreeOf(bookmark);
    if (!tree)
        return;
    const multitree::Item item = tree->FindItem(bookmark);
    if (!item)
        return;
    // Either key refreshes the whole look, since ReadLook delivers colour, italic and bold
    // together.
    if (key == Atom("C") || key == Atom("F")) {
        const ItemLook look = ReadLook(bookmark);
        tree->SetItemColor(item, look.colour);
        tree->SetItemItalic(item, look.italic);
        tree->SetItemBold(item, look.bold);
    } else if (key == Atom("Title")) {
        const CosObj title = VqCosDictGet(bookmark, Atom("Title"));
        ASInt32 length = 0;
        // A Title that is missing or not a string is shown as an empty one. The explicit length
        // keeps zero bytes inside the title: a UTF-16 "A" is stored as FE FF 00 41, and reading it
        // as a C string would stop after two bytes.
        const char* bytes = VqCosObjGetType(title) == CosString ? VqCosStringValue(title, &length) : nullptr;
        tree->SetItemText(item, DecodeTitle(bytes ? std::string(bytes, static_cast<std::size_t>(length)) : ""));
    }
    // Reached for other keys as well, so the view is told even when neither look nor text was set
    // above.
    if (gPane.View())
        gPane.View()->TreeChanged(tree);
}

// The active tree, when the bookmark belongs to its document: bookmarks
// added to or taken from other documents change no tree.
CBookmarkTree* ActiveTreeOf(CosObj bookmark)
{
    const AVDoc active = VqAVAppGetActiveDoc();
    CBookmarkTree* tree = active ? gPane.FindTree(active) : nullptr;
    return tree && VqCosObjGetDoc(bookmark) == tree->GetCosDoc() ? tree : nullptr;
}

void OnBookmarkInserted(CosObj bookmark, void*)
{
    if (CBookmarkTree* tree = ActiveTreeOf(bookmark)) {
        tree->InsertBookmarkItems(bookmark);
        if (gPane.View())
            gPane.View()->TreeChanged(tree);
    }
}

void OnBookmarkUnlinked(CosObj bookmark, void*)
{
    if (CBookmarkTree* tree = ActiveTreeOf(bookmark)) {
        tree->RemoveBookmarkItem(bookmark);
        if (gPane.View())
            gPane.View()->TreeChanged(tree);
    }
}

// Lets procedures with different parameter lists share one table by turning each into the general
// notification type. The compiler therefore cannot check that a number below is paired with a
// procedure of the right signature.
template <class Proc>
VqAVNotificationProc P(Proc proc)
{
    return plugshell::NotificationProc(proc);
}
// Init registers and Unload unregisters from this same table, so an entry added here is covered at
// both ends.
const Notification kNotifications[] = {{1005, P(&SyncOnOpen)},
                                       {1008, P(&DropOnClose)},
                                       {1003, P(&SyncOnActivate)},
                                       {19, P(&OnDocumentDidSave)},
                                       {30, P(&OnBookmarkInserted)},
                                       {60, P(&OnBookmarkUnlinked)},
                                       {32, P(&OnBookmarkDidChange)}};

// ---- The annotation handler ----------------------------------------------

ASAtom HandlerGetType(AVAnnotHandler) { return gGlobals.handlerType; }

// Runs on notification 1002 and takes its own registration back. An error while doing so is
// swallowed, so that the flag is still cleared and the page still destroyed; the next
// HandlerProperties call that gets a page then registers afresh.
void DestroyPropertiesPanel(void*)
{
    try {
        VqAVAppUnregisterNotification(1002, PlugInIdentity(), reinterpret_cast<VqAVNotificationProc>(&DestroyPropertiesPanel), nullptr);
    } catch (const CVqException&) {
    }
    gGlobals.pageShutdownRegistered = false;
    DestroyPropertiesPage();
}

// The sheet of type "Bookmark" with the page "Properties" and the host's
// action tab for the bookmark's A.
ASBool HandlerProperties(AVAnnotHandler, CosObj bookmark, ASInt32)
{
    try {
        if (!VqPDBookmarkIsValid(bookmark))
            return 0;
        void* sheet = VqAVAppGetObjPropsDialog(Atom(kBookmarkText), bookmark, 0);
        if (!sheet)
            return 0;
        // Having no page is not a failure: the sheet is then shown with the action tab alone.
        if (void* page = PropertiesPage(sheet, bookmark)) {
            // The flag keeps it to one registration however often a sheet is opened.
            if (!gGlobals.pageShutdownRegistered) {
                VqAVAppRegisterNotification(1002, PlugInIdentity(),
                                            reinterpret_cast<VqAVNotificationProc>(&DestroyPropertiesPanel), nullptr);
                gGlobals.pageShutdownRegistered = true;
            }
            VqAVObjPropsDlgAddPage(sheet, page, "Properties");
        }
        VqAVObjPropsDlgAddActionTab(sheet, bookmark, VqPDBookmarkGetAction(bookmark), Atom("A"));
        VqAVObjPropsDlgShow(sheet);
        return 1;
    } catch (const CVqException&) {
        return 0;
    }
}

// An open sheet follows the tree's selection.
void HandlerSelected(AVAnnotHandler handler, CosObj bookmark, ASInt32 flag)
{
    try {
        // This call serves as the question whether a sheet is open. On null nothing happens,
        // because HandlerProperties would otherwise bring up a sheet on a mere selection.
        if (VqAVAppGetObjPropsDialog(static_cast<ASAtom>(0xFFFF), CosObj{}, 0))
            HandlerProperties(handler, bookmark, flag);
    } catch (const CVqException&) {
    }
}

void RegisterBookmarkHandler()
{
    // Set before the registration below, since HandlerGetType answers with it once the host knows
    // the handler.
    gGlobals.handlerType = Atom(kBookmarkText);
    // Emptied first so that slots not filled below are null; callers such as BookmarkSelected test
    // a slot before calling through it.
    gHandler = AVAnnotHandlerRec{};
    gHandler.size = sizeof(AVAnnotHandlerRec);
    gHandler.GetType = &HandlerGetType;
    // The record's slot has a general type. Whoever calls it must cast back to the exact signature
    // of HandlerProperties, as ShowBookmarkProperties does, so the two have to change together.
    gHandler.ShowProperties = reinterpret_cast<AVRecordProc>(&HandlerProperties);
    // The focus procedure is the handler's "selected".
    gHandler.GetFocus = reinterpret_cast<AVRecordProc>(&HandlerSelected);
    gGlobals.handlerRegistered = VqAVAppRegisterAnnotHandler(&gHandler) != 0;
}

// Sets the document's state and shows its tree and the pane's tab, made
// active.
void ShowPaneFor(AVDoc doc)
{
    // Written before the sync, so that gNavigation meets the new state of 1 and not the document's
    // earlier one.
    VqASCabPutBool(VqAVDocGetPropertyCab(doc), "kUseOutlines", 1);
    gNavigation.SyncOnActivate(doc);
}

}  // namespace

void* PlugInIdentity() { return gGlobals.handshake.Identity(); }
CBookmarksPane& Pane() { return gPane; }
navpane::CNavigationPane& NavigationPane() { return gNavigation; }

// Has to be called before Init, whose CreatePane reaches the maker through MakePane. destroy may
// be null; Unload then only forgets the window.
void SetPaneWindowMaker(PaneWindowMaker make, void (*destroy)(void*))
{
    gMakePane = make;
    gDestroyPane = destroy;
}

// ---- Services ------------------------------------------------------------

void SelectBookmarksInPane(AVDoc doc, const CosObj* bookmarks, ASInt32 count)
{
    try {
        CBookmarkTree* tree = doc ? gPane.ShowDocumentTree(doc) : nullptr;
        if (!tree)
            return;
        // Cleared once ahead of the loop, so that the given bookmarks replace the old selection. A
        // null array, even with a count of 3, or a count of 0 leaves nothing selected, and the
        // pane is still shown.
        tree->SelectAll(false);
        for (ASInt32 i = 0; bookmarks && i < count; ++i)
            tree->FindAndSelect(tree->GetRoot(), bookmarks[i]);
        if (gPane.View())
            gPane.View()->TreeChanged(tree);
        ShowPaneFor(doc);
    } catch (const CVqException&) {
    }
}

CosObj AddBookmarkFromHost(AVDoc doc, const char* title, ASInt32 length)
{
    try {
        CBookmarkTree* tree = doc ? gPane.ShowDocumentTree(doc) : nullptr;
        // Tested before ShowPaneFor, so a refused call does not set the document's state or
        // activate the tab. The host receives a Cos null object for a refusal as well as for a
        // core error.
        if (!tree || tree->ReadOnly())
            return VqCosNewNull();
        ShowPaneFor(doc);
        const CosObj added = tree->NewBookmark(TitleFromHost(title, length));
        if (gPane.View())
            gPane.View()->TreeChanged(tree);
        return added;
    } catch (const CVqException&) {
        return VqCosNewNull();
    }
}

// ---- Commands --------------------------------------------------------------

void NewBookmarkCommand()
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        // Looks only for an existing tree and does nothing without one; the button's enable rule,
        // CanAddBookmark, is what makes a tree where there was none.
        CBookmarkTree* tree = doc ? gPane.FindTree(doc) : nullptr;
        if (!tree || tree->ReadOnly())
            return;
        ShowPaneFor(doc);
        tree->NewBookmarkAtView();
        if (gPane.View())
            gPane.View()->TreeChanged(tree);
    } catch (const CVqException&) {
    }
}

void DeleteAllBookmarksCommand()
{
    try {
        CBookmarkTree* tree = ActiveTree(false);
        if (!tree || tree->ReadOnly())
            return;
        // Comes before the question, so that nobody confirms a deletion which is then turned down.
        if (tree->Editing()) {
            VqAVAlertNote("not allowed in edit mode...");
            return;
        }
        if (!VqAVAlertConfirm("Are you sure you want to delete all bookmarks from this document?"))
            return;
        // The visible items; closed branches go with their parents.
        tree->SelectAll(true);
        tree->DeleteSelected();
        if (gPane.View())
            gPane.View()->TreeChanged(tree);
    } catch (const CVqException&) {
    }
}

void BuildBookmarksCommand()
{
    try {
        // Tested again because the command can be called directly, without the ribbon having
        // applied its enable rule.
        if (!CanBuildBookmarks())
            return;
    } catch (const CVqException&) {
        return;
    }
    ShowBuilderDialog();
}

void RefillActiveTree()
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        if (!doc)
            return;
        gPane.RefillTree(doc);
        // The tree is looked up after the refill, so no pointer obtained before it is used.
        if (CBookmarkTree* tree = gPane.FindTree(doc); tree && gPane.View())
            gPane.View()->TreeChanged(tree);
    } catch (const CVqException&) {
    }
}

// Works on the document alone and touches no tree directly; RefillActiveTree is the call that
// reads the active tree again from its outline.
bool DestroyOutline(PDDoc doc)
{
    if (!doc)
        return false;
    try {
        VqPDBookmarkDestroy(VqPDDocGetBookmarkRoot(doc));
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

// ---- The tree's context menu ---------------------------------------------

namespace {

// Rename, Delete and Properties need a writable tree and a clicked item, while New needs only the
// writable tree. The menu procedures repeat the test when they run and do not rely on the enable
// procedures alone.
bool MenuItemEditable() { return gGlobals.menuTree && !gGlobals.menuTree->ReadOnly() && gGlobals.menuItem; }
ASBool MenuNewEnabled(void*) { return gGlobals.menuTree && !gGlobals.menuTree->ReadOnly(); }
ASBool MenuItemEnabledProc(void*) { return MenuItemEditable(); }
void Changed(CBookmarkTree* tree)
{
    if (gPane.View())
        gPane.View()->TreeChanged(tree);
}
void MenuNew(void*)
{
    if (CBookmarkTree* tree = gGlobals.menuTree; tree && !tree->ReadOnly()) {
        try {
            tree->NewBookmarkAtView();
        } catch (const CVqException&) {
        }
        // Also done after a caught error, since part of the work may already have reached the
        // tree.
        Changed(tree);
    }
}
void MenuRename(void*)
{
    if (CBookmarkTree* tree = gGlobals.menuTree; tree && MenuItemEditable()) {
        tree->StartRename();
        Changed(tree);
    }
}
void MenuDelete(void*)
{
    // The clicked item only decides whether the command may run. What gets deleted is the tree's
    // selection, which can hold more than that item.
    if (CBookmarkTree* tree = gGlobals.menuTree; tree && MenuItemEditable()) {
        try {
            tree->DeleteSelected();
        } catch (const CVqException&) {
        }
        Changed(tree);
    }
}
void MenuProperties(void*)
{
    if (CBookmarkTree* tree = gGlobals.menuTree; tree && MenuItemEditable())
        ShowBookmarkProperties(tree, gGlobals.menuItem);
}

}  // namespace

void ShowTreeMenu(CBookmarkTree* tree, multitree::Item item, ASInt32 x, ASInt32 y)
{
    if (!tree || !gGlobals.menu)
        return;
    // Both are stored before the pop-up, because the enable and execute procedures receive no data
    // and read the target from here.
    gGlobals.menuTree = tree;
    // An item that carries no bookmark data is treated like empty space.
    gGlobals.menuItem = CBookmarkTree::DataOf(item) ? item : nullptr;
    try {
        // The numbers are slots of menuItems as BuildMenu filled them; 3 is left out because the
        // separator has no procedures.
        const struct {
            int index;
            AVExecuteProc execute;
            AVComputeEnabledProc enabled;
        } procs[] = {{0, &MenuNew, &MenuNewEnabled},
                     {1, &MenuRename, &MenuItemEnabledProc},
                     {2, &MenuDelete, &MenuItemEnabledProc},
                     {4, &MenuProperties, &MenuItemEnabledProc}};
        for (const auto& p : procs) {
            if (!gGlobals.menuItems[p.index])
                continue;
            VqAVMenuItemSetExecuteProc(gGlobals.menuItems[p.index], p.execute, nullptr);
            VqAVMenuItemSetComputeEnabledProc(gGlobals.menuItems[p.index], p.enabled, nullptr);
        }
        VqAVMenuDoPopUp(gGlobals.menu, x, y);
    } catch (const CVqException&) {
    }
}

// Asks the host for the handler of type "Bookmark" and does not call HandlerProperties directly,
// so whichever handler the host returns for that type shows the sheet.
void ShowBookmarkProperties(CBookmarkTree* tree, multitree::Item item)
{
    const BookmarkItemData* data = CBookmarkTree::DataOf(item);
    if (!tree || !data)
        return;
    try {
        const AVAnnotHandler handler = VqAVAppGetAnnotHandlerByType(Atom(kBookmarkText));
        if (handler && handler->ShowProperties)
            reinterpret_cast<ASBool (*)(AVAnnotHandler, CosObj, ASInt32)>(handler->ShowProperties)(
                handler, data->bookmark, 0);
    } catch (const CVqException&) {
    }
}

// Takes the same route as ShowBookmarkProperties but through the focus slot. With this plug-in's
// handler that leads to HandlerSelected, which does nothing unless a sheet is open.
void BookmarkSelected(CBookmarkTree* tree, multitree::Item item)
{
    const BookmarkItemData* data = CBookmarkTree::DataOf(item);
    if (!tree || !data)
        return;
    try {
        const AVAnnotHandler handler = VqAVAppGetAnnotHandlerByType(Atom(kBookmarkText));
        if (handler && handler->GetFocus)
            reinterpret_cast<void (*)(AVAnnotHandler, CosObj, ASInt32)>(handler->GetFocus)(handler, data->bookmark, 1);
    } catch (const CVqException&) {
    }
}

void SetBookmarkTextHeight(ASInt32 height)
{
    try {
        gPane.SetTextHeight(height);
    } catch (const CVqException&) {
    }
}

ASInt32 PublishBookmarkServices()
{
    gTable[0] = nullptr;
    // The inner static_cast makes the compiler check the function against the published type. A
    // changed parameter then fails to build here, where reinterpret_cast alone would let it
    // through.
    gTable[kBookmarkSelectInPaneSel] =
        reinterpret_cast<HFTProc>(static_cast<BookmarkSelectInPaneProc>(&SelectBookmarksInPane));
    gTable[kBookmarkAddFromHostSel] =
        reinterpret_cast<HFTProc>(static_cast<BookmarkAddFromHostProc>(&AddBookmarkFromHost));
    gTable[kBookmarkSetTextHeightSel] =
        reinterpret_cast<HFTProc>(static_cast<BookmarkSetTextHeightProc>(&SetBookmarkTextHeight));
    // The table goes into two places: the module's own copy of the tables and, when the handshake
    // supplied one, the host's base table. Unload has to clear both.
    vq::hft::gTables[kBookmarkServicesEntry] = vq::hft::TablePair{gTable, vq::hft::kHFTVersion};
    if (HFT* base = gGlobals.handshake.base)
        base[kBookmarkServicesEntry] = gTable;
    return 1;
}

// ---- Enable rules --------------------------------------------------------

ASBool HasActiveDocument(void* data) { return plugshell::HasActiveDocument(data); }

ASBool CanAddBookmark(void*)
{
    try {
        const CBookmarkTree* tree = ActiveTree(true);
        return tree && !tree->ReadOnly() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

ASBool CanBuildBookmarks(void*)
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        const PDDoc pd = doc ? VqAVDocGetPDDoc(doc) : nullptr;
        // Bit 0x8 of the permissions must be set. The value is signed and may be negative, hence
        // the cast: -4 is 0xFFFFFFFC and has the bit, -44 is 0xFFFFFFD4 and lacks it, so the
        // command is disabled.
        if (!pd || (static_cast<ASUns32>(VqPDDocGetPermissions(pd)) & 0x8u) == 0)
            return 0;
        return CanAddBookmark();
    } catch (...) {
        return 0;
    }
}

ASBool CanDeleteAllBookmarks(void*)
{
    try {
        const CBookmarkTree* tree = ActiveTree(false);
        // Besides a writable tree it takes a root item, so the command is disabled when GetRoot
        // gives null.
        return tree && !tree->ReadOnly() && tree->GetRoot() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// ---- Start-up ------------------------------------------------------------

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    return plugshell::TakeHandshake(version, handshake, gGlobals.handshake);
}

ASInt32 PlugInMain(VqPIProcsRec* procs)
{
    return plugshell::GiveProcs(procs, &Init, &Unload, &PublishBookmarkServices);
}

ASInt32 Init()
{
    try {
        // If the host lacks this call, the bar comes out null and Init returns 0 before anything
        // is built.
        const AVRibbonBar bar = OrIfMissing([] { return VqAVAppGetRibbonBar(); }, AVRibbonBar{});
        if (!bar || !NavigationPanel(bar))
            return 0;
        AddBookmarkButton(bar);
        BuildMenu();
        if (!CreatePane())
            return 0;
        // Set before the notifications are registered, since the open, close and activate handlers
        // work through gNavigation and need its operations in place.
        gNavigation.SetOperations(&ShowTreeOf, &DropTreeOf, nullptr);
        AddPaneCheckBox(bar);
        AddPaneMenuItem();
        plugshell::RegisterNotifications(kNotifications, PlugInIdentity());
        gGlobals.notificationsRegistered = true;
    } catch (const CVqException&) {
    }
    // Kept in a block of its own: a core error while building the interface does not stop the
    // handler and the rectangle tool from being set up, and Init still returns 1.
    try {
        RegisterBookmarkHandler();
    } catch (const CVqException&) {
    }
    RegisterRectangleTool();
    return 1;
}

void Unload()
{
    DestroyBuilderDialogs();
    try {
        // Notifications go first, so that no handler is called for trees that are removed further
        // down.
        if (gGlobals.notificationsRegistered)
            plugshell::UnregisterNotifications(kNotifications, PlugInIdentity());
        gGlobals.notificationsRegistered = false;
        if (gGlobals.menu)
            VqAVMenuRelease(gGlobals.menu);
        gGlobals.menu = nullptr;
        // Each slot is set to null before its release is called, so an item is not released twice,
        // even if the call throws and Unload runs again.
        for (AVMenuItem& item : gGlobals.menuItems)
            if (item)
                VqAVMenuItemRelease(std::exchange(item, nullptr));
    } catch (...) {
    }
    gPane.RemoveAll();
    // Detached before the window is destroyed below, so that gPane does not keep a view belonging
    // to a window that is gone.
    gPane.SetView(nullptr);
    // The table goes with the module: no caller may find it afterwards.
    if (vq::hft::gTables[kBookmarkServicesEntry].table == gTable)
        vq::hft::gTables[kBookmarkServicesEntry] = vq::hft::TablePair{};
    // Cleared only while it still points to this module's table; an entry that someone else has
    // put there since is left alone.
    if (HFT* base = gGlobals.handshake.base; base && base[kBookmarkServicesEntry] == gTable)
        base[kBookmarkServicesEntry] = nullptr;
    if (gGlobals.paneWindow && gDestroyPane)
        gDestroyPane(gGlobals.paneWindow);
    gGlobals.paneWindow = nullptr;
    gNavigation.Forget();
}

// Unlike Unload, it releases and unregisters nothing with the host; the handles are just
// overwritten. The window maker and the contents of gTable stay as they were.
void ResetPlugIn()
{
    gPane.RemoveAll();
    gPane.SetView(nullptr);
    gGlobals = Globals{};
    gNavigation.Forget();
}

}  // namespace bookmarks
