/*
 * Builds the plug-in's user interface when the host starts it and takes it down on unload.
 * SetupSDK stores the handshake, whose identity later owns the menus and notifications; PlugInMain
 * hands Init and Unload to the host; Init then makes the pane, the ribbon buttons, the crop tool,
 * the menus and the notifications. The host calls back through small plain procedures that pass on
 * to the page commands, to gPane or to ThumbnailsPane(). Handles that must be given back are kept
 * in gGlobals, where Unload finds them. SetPaneWindowMaker has to be called before Init, which
 * otherwise has no window for the pane.
 */
#include "plugins/V5PageEdit/PageEditPlugIn.h"

#include <vector>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5PageEdit/PageCommands.h"
#include "plugins/V5PageEdit/PageCrop.h"
#include "plugins/V5PageEdit/PageCropTool.h"
#include "plugins/V5PageEdit/PageEditGlobal.h"
#include "plugins/V5PageEdit/PageEditStrings.h"
#include "plugins/V5PageEdit/PageTransfer.h"
#include "plugins/V5PageEdit/PagesPane.h"
#include "plugins/V5PageEdit/SplitCommand.h"

namespace pageedit {

namespace {

using namespace vq::hft;
using plugshell::ActivePermissions;
using plugshell::Atom;
using plugshell::ImageList;
using plugshell::Never;
using plugshell::Notification;
using plugshell::OrIfMissing;

// What start-up leaves behind for Unload, PlugInIdentity and ThumbMenu. Each default means "not
// made", so Unload can run after an Init that stopped halfway.
struct Globals {
    plugshell::Handshake handshake;
    void* paneWindow = nullptr;
    AVMenu shortMenu = nullptr;
    AVMenu longMenu = nullptr;
    // Set only once the registration has returned, so Unload does not unregister what was never
    // registered.
    bool notificationsRegistered = false;
};
Globals gGlobals;
// The maker and its destroyer stay outside Globals, so ResetPlugIn keeps them for the next Init.
PaneWindowMaker gMakePane = nullptr;
void (*gDestroyPane)(void*) = nullptr;

constexpr const char* kPaneName = "VqThumbnails";
// Shared by the check box, the navigation menu item and the document notifications, so they all
// act on the same shown state.
navpane::CNavigationPane gPane("kUseThumbs", "UseThumbs");

// The modify test (bits 4, 6, 9 and every bit from 13 up), bits counted
// from 1; the assemble test is AllowsAssembling.
constexpr ASUns32 kModifyBits = 0xFFFFF128u;

// The image lists of the buttons: small images by the positions the
// buttons name, the large one of Insert.
const ImageList& SmallImages()
{
    // Positions count from 0 and are what smallImage in kButtons refers to: 2 is "insert", 7 is
    // "replace". Reordering the names changes the buttons' pictures. The list is static because
    // the ribbon is handed a pointer to its record.
    static const ImageList list(&PlugInIcon,
                                {"pages-panel", "crop", "insert", "delete", "rotate", "extract", "split", "replace"});
    return list;
}
const ImageList& LargeImages()
{
    static const ImageList list(&PlugInIcon, {"insert-large"});
    return list;
}

// Fits the command to the ribbon's procedure type. The 1 does not tell whether the command changed
// anything, as its outcome is not looked at here; the other ribbon wrappers do the same.
ASBool RunDelete(void*)
{
    DeleteCommand();
    return 1;
}
ASBool RunRotate(void*)
{
    RotateCommand();
    return 1;
}
ASBool RunInsert(void*)
{
    InsertCommand();
    return 1;
}
ASBool RunExtract(void*)
{
    ExtractCommand();
    return 1;
}
ASBool RunReplace(void*)
{
    ReplaceCommand();
    return 1;
}
ASBool RunSplitButton(void*)
{
    SplitCommand();
    return 1;
}
// The ribbon button only switches to the crop tool, while the context menu's crop item runs
// CropCommand directly.
ASBool RunCropTool(void*)
{
    ActivateCropTool();
    return 1;
}

// One row for each ribbon button; AddButtons turns the rows into elements in table order.
struct Button {
    const char* name;
    ASUns32 caption;
    ASInt32 smallImage;
    // When set, the button also gets picture 0 of LargeImages(), whatever its smallImage is.
    bool largeImage;
    AVRibbonProc execute;  // null: not built yet, the button stays disabled
    AVRibbonProc enabled;
    char key;              // 0: no accelerator
    ASUns32 description;
};

// Extract is enabled by its own permission test, the other rows by CanEditPages. Replace is the
// one row without an accelerator.
const Button kButtons[] = {
    {"AVRibbon:Panel:PageEdit:Insert", kStrInsert, 2, true, &RunInsert, &CanEditPages, 'I', kStrInsertDescription},
    {"AVRibbon:Panel:PageEdit:Delete", kStrDelete, 3, false, &RunDelete, &CanEditPages, 'D', kStrDeleteDescription},
    {"AVRibbon:Panel:PageEdit:Extract", kStrExtract, 5, false, &RunExtract, &CanExtractPages, 'E',
     kStrExtractDescription},
    {"AVRibbon:Panel:PageEdit:Replace", kStrReplace, 7, false, &RunReplace, &CanEditPages, 0, kStrReplaceDescription},
    {"AVRibbon:Panel:PageEdit:Rotate", kStrRotate, 4, false, &RunRotate, &CanEditPages, 'R', kStrRotateDescription},
    {"AVRibbon:Panel:PageEdit:Split", kStrSplit, 6, false, &RunSplitButton, &CanEditPages, 'P', kStrSplitDescription},
    {"AVRibbon:Panel:PageEdit:CropTool", kStrCrop, 1, false, &RunCropTool, &CanEditPages, 'T', kStrCropDescription},
};

constexpr const char* kInsertCategory = "AVRibbon:Categories:Insert";
constexpr const char* kPageEditPanel = "AVRibbon:Panel:PageEdit";

// Reads the maker at the moment the pane is built, so it may be set at any time before Init.
// Without a maker it answers null, the same as a window that could not be made.
void* MakePane(void* frame, void*) { return gMakePane ? gMakePane(frame, "Thumbnails") : nullptr; }

// Step 2: the pane window in the navigation bar, unless a pane of the name
// is there already. False when the window cannot be made.
bool CreatePagesPane()
{
    plugshell::NavigationPaneStart start;
    if (!plugshell::AddNavigationPane(kPaneName, PageEditString(kStrPages), PlugInIcon("pages-pane"), &MakePane, nullptr,
                                      start))
        return false;
    // Kept so that Unload can destroy the window through the destroyer set along with the maker.
    gGlobals.paneWindow = start.window;
    // A start without a pane still counts as success; gPane is then simply not bound to one.
    if (start.pane)
        gPane.SetPane(start.bar, start.pane);
    return true;
}

// Step 3: the panel after the first anchor that exists; null when the
// category or every anchor is missing, or the panel cannot be made.
AVRibbonPanel PagesPanel(AVRibbonBar bar)
{
    return plugshell::FindOrMakePanel(bar, kInsertCategory, kPageEditPanel, PageEditString(kStrPages),
                                      PlugInIcon("pages-panel"),
                                      {"AVRibbon:Insert:Graphics", "AVRibbon:Insert:Text", "AVRibbon:Panel:Tools"});
}

// Step 4: the seven buttons, accelerators Ctrl+Shift and the letter.
void AddButtons(AVRibbonBar bar)
{
    // The panel is addressed by the atoms of its category and name, so PagesPanel must have found
    // or made it before this runs.
    const ASAtom insert = Atom(kInsertCategory);
    const ASAtom panel = Atom(kPageEditPanel);
    for (const Button& b : kButtons) {
        // Each button has two handles: the kit takes the pictures and texts, the element that
        // comes from adding the kit to the panel takes the procedures and the accelerator.
        const AVRibbonKitElement kit = VqAVRibbonButtonNew(PageEditString(b.caption), 0, -1);
        const AVRibbonElement element = VqAVRibbonAddPanelElement(bar, insert, panel, Atom(b.name), kit);
        // A kit that the panel did not accept has no other owner and is destroyed here; the
        // remaining buttons are still added.
        if (!element) {
            VqAVRibbonButtonDestroy(kit);
            continue;
        }
        VqAVRibbonElementAddSmallImage(kit, &SmallImages().Rec(), b.smallImage);
        if (b.largeImage)
            VqAVRibbonElementAddLargeImage(kit, &LargeImages().Rec(), 0);
        if (b.execute)
            VqAVRibbonElementSetExecuteProc(element, b.execute, nullptr);
        // A row without a command gets Never, so its own enable procedure is not consulted.
        VqAVRibbonElementSetComputeEnabledProc(element, b.execute ? b.enabled : &Never, nullptr);
        // The 3 stands for Ctrl+Shift, so the row with 'I' answers to Ctrl+Shift+I.
        if (b.key)
            VqAVRibbonElementAddAccelerator(element, b.key, 3);
        VqAVRibbonElementSetToolTipText(kit, PageEditString(b.caption));
        VqAVRibbonElementSetDescription(kit, PageEditString(b.description));
    }
}

// One row for each context menu entry; BuildMenu gives rows with title 0 the text "-" and no
// procedures.
struct Item {
    const char* name;
    ASUns32 title;  // 0: a separator
    AVExecuteProc execute;
    AVComputeEnabledProc enabled;
};

// The menu counterparts of the ribbon procedures, which return nothing. Both kinds end in the same
// command functions, so a change to a command reaches button and menu alike, crop excepted.
void RunDeleteItem(void*) { DeleteCommand(); }
void RunRotateItem(void*) { RotateCommand(); }
void RunInsertItem(void*) { InsertCommand(); }
void RunReplaceItem(void*) { ReplaceCommand(); }
void RunExtractItem(void*) { ExtractCommand(); }
void RunCropItem(void*) { CropCommand(); }
void RunRemoveItem(void*) { ThumbnailsPane().RemoveThumbs(); }
void RunEnlargeItem(void*) { ThumbnailsPane().Enlarge(); }
void RunReduceItem(void*) { ThumbnailsPane().Reduce(); }
// Asked through the enable procedure, so the item follows the pane's present state and not the
// state when the menu was built.
ASBool CanEnlarge(void*) { return ThumbnailsPane().CanEnlarge() ? 1 : 0; }
ASBool CanReduce(void*) { return ThumbnailsPane().CanReduce() ? 1 : 0; }

// Steps 6 and 7: the pane's context menus; items not built yet stay
// disabled.
AVMenu BuildMenu(const char* name, const char* title, const std::vector<Item>& items)
{
    const AVMenu menu = VqAVMenuNew(title, name, PlugInIdentity());
    ASInt32 index = 0;
    for (const Item& i : items) {
        const AVMenuItem item = VqAVMenuItemNew(i.title ? PageEditString(i.title) : "-", i.name, nullptr, 0, 0,
                                                nullptr, PlugInIdentity());
        // Separators are skipped here, as they have nothing to run or to enable.
        if (i.title) {
            if (i.execute)
                VqAVMenuItemSetExecuteProc(item, i.execute, nullptr);
            VqAVMenuItemSetComputeEnabledProc(item, i.execute ? i.enabled : &Never, nullptr);
        }
        // The index grows with every row, separators included, so the menu keeps the order of the
        // list.
        VqAVMenuAddMenuItem(menu, item, index++);
        // Gives up the reference from VqAVMenuItemNew, and only after the menu has the item. The
        // menu itself is not released here; its reference goes to the caller.
        VqAVMenuItemRelease(item);
    }
    return menu;
}

// Both menus are stored in gGlobals before they are added to the application, so Unload can still
// release them when adding raises. The two Embed rows have no command and stay disabled.
void BuildMenus()
{
    gGlobals.longMenu = BuildMenu("Thumb:LongMenu", "LongThumbMenu",
                                  {{"Thumb:Large:Insert", kStrMenuInsert, &RunInsertItem, &CanEditPages},
                                   {"Thumb:Large:Replace", kStrMenuReplace, &RunReplaceItem, &CanEditPages},
                                   {"Thumb:Large:Extract", kStrMenuExtract, &RunExtractItem, &CanExtractPages},
                                   {"Thumb:Large:Delete", kStrMenuDelete, &RunDeleteItem, &CanEditPages},
                                   {"Thumb:Long:Sep1", 0, nullptr, nullptr},
                                   {"Thumb:Large:Crop", kStrMenuCrop, &RunCropItem, &CanEditPages},
                                   {"Thumb:Large:Rotate", kStrMenuRotate, &RunRotateItem, &CanEditPages},
                                   {"Thumb:Long:Sep2", 0, nullptr, nullptr},
                                   {"Thumb:Large:Embed", kStrMenuEmbed, nullptr, &Never},
                                   {"Thumb:Large:Remove", kStrMenuRemove, &RunRemoveItem, &CanEditPages},
                                   {"Thumb:Long:Sep3", 0, nullptr, nullptr},
                                   {"Thumb:Large:Enlarge", kStrMenuEnlarge, &RunEnlargeItem, &CanEnlarge},
                                   {"Thumb:Large:Reduce", kStrMenuReduce, &RunReduceItem, &CanReduce}});
    gGlobals.shortMenu = BuildMenu("Thumb:ShortMenu", "ShortThumbMenu",
                                   {{"Thumb:Short:Embed", kStrMenuEmbed, nullptr, &Never},
                                    {"Thumb:Short:Remove", kStrMenuRemove, &RunRemoveItem, &CanEditPages},
                                    {"Thumb:Short:Sep1", 0, nullptr, nullptr},
                                    {"Thumb:Short:Enlarge", kStrMenuEnlarge, &RunEnlargeItem, &CanEnlarge},
                                    {"Thumb:Short:Reduce", kStrMenuReduce, &RunReduceItem, &CanReduce}});
    VqAVAppAddMenu(gGlobals.shortMenu, 0);
    VqAVAppAddMenu(gGlobals.longMenu, 1);
}

ASBool PaneToggleProc(void*)
{
    gPane.Toggle();
    return 1;
}
void PaneToggleItem(void*) { gPane.Toggle(); }
ASBool PaneShownProc(void*) { return gPane.IsShown(); }

// Step 8: the "Pages" check box of the Home tab's Show/Hide panel.
void AddPaneCheckBox(AVRibbonBar bar)
{
    plugshell::AddShowHideCheckBox(bar, kPaneName, PageEditString(kStrPages), PageEditString(kStrPages),
                                   PageEditString(kStrPagesDescription),
                                   {&PaneToggleProc, &HasActiveDocument, &PaneShownProc});
}

// Step 9: the navigation bar's menu item, when the menu is there.
void AddPaneMenuItem()
{
    plugshell::AddNavigationMenuItem(PageEditString(kStrPages), "AVOutlookBar:Thumb:Menu", PlugInIdentity(),
                                     &PaneToggleItem, &HasActiveDocument, &PaneShownProc);
}

void SyncOnOpen(AVDoc doc, void*) { gPane.SyncOnOpen(doc); }
void DropOnClose(AVDoc doc, void*) { gPane.DropOnClose(doc); }
void SyncOnActivate(AVDoc doc, void*) { gPane.SyncOnActivate(doc); }
// The pages pane's current list takes the changes of its document.
void OnPagesDidChange(PDDoc doc, ASInt32 change, ASInt32 a, ASInt32 b, ASErrorCode error, void*)
{
    try {
        ThumbnailsPane().PagesChanged(doc, change, a, b, error);
    } catch (...) {
    }
}
void ShowPagesOf(AVDoc doc, void*) { ThumbnailsPane().SelectDocument(doc); }
void DropPagesOf(AVDoc doc, void*) { ThumbnailsPane().DropDocument(doc); }
bool PaneSelectionProc(AVDoc doc, std::vector<ASInt32>& selected)
{
    return ThumbnailsPane().SelectionOf(doc, selected);
}

// Brings procedures with different parameters to the one type the table holds. The compiler no
// longer checks them after that, so each must have the parameters the host sends for its number.
template <class Proc>
VqAVNotificationProc P(Proc proc)
{
    return plugshell::NotificationProc(proc);
}
// Init registers and Unload unregisters from this same table, so the procedures match in pairs; a
// new notification needs only a new row.
const Notification kNotifications[] = {
    {1005, P(&SyncOnOpen)}, {1008, P(&DropOnClose)}, {1003, P(&SyncOnActivate)}, {10, P(&OnPagesDidChange)}};

}  // namespace

// Meaningful only after SetupSDK has stored the handshake, and so not to be used for registrations
// before that.
void* PlugInIdentity() { return gGlobals.handshake.Identity(); }

navpane::CNavigationPane& PagesPane() { return gPane; }

AVMenu ThumbMenu(bool onThumbnail) { return onThumbnail ? gGlobals.longMenu : gGlobals.shortMenu; }

// destroy may be null; Unload then forgets the window without destroying it.
void SetPaneWindowMaker(PaneWindowMaker make, void (*destroy)(void*))
{
    gMakePane = make;
    gDestroyPane = destroy;
}

ASBool HasActiveDocument(void* data) { return plugshell::HasActiveDocument(data); }

ASBool CanEditPages(void*)
{
    ASUns32 p = 0;
    if (!ActivePermissions(p))
        return 0;
    // Every bit of one mask must be set, not just some. 0xFFFFF128 passes by the modify mask and
    // 0xFFFFF400 by the assemble mask, while 0xFFFFF008 fails both: it lacks 0x400 for the one,
    // and 0x20 and 0x100 for the other.
    return (p & kAssembleBits) == kAssembleBits || (p & kModifyBits) == kModifyBits ? 1 : 0;
}

// Stricter than CanEditPages: the word 0xFFFFF128 allows editing, but without bit 11 (0x400) it
// does not allow extracting.
ASBool CanExtractPages(void*)
{
    ASUns32 p = 0;
    if (!ActivePermissions(p))
        return 0;
    // Extracting assembles a new document: a word that allows assembling
    // allows it, whatever the modify bits say.
    return AllowsAssembling(p) ? 1 : 0;
}

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    return plugshell::TakeHandshake(version, handshake, gGlobals.handshake);
}

ASInt32 PlugInMain(VqPIProcsRec* procs) { return plugshell::GiveProcs(procs, &Init, &Unload); }

ASInt32 Init()
{
    try {
        // Comes first, because a failure here ends Init before anything has been added to the
        // ribbon or the menus.
        if (!CreatePagesPane())
            return 0;
        // The pane's operations and selection are connected before the notifications are
        // registered, so the first document event already finds them in place.
        gPane.SetOperations(&ShowPagesOf, &DropPagesOf, nullptr);
        SetPaneSelection(&PaneSelectionProc);
        // A host that lacks the ribbon call yields a null bar, and Init answers 0 instead of
        // raising.
        const AVRibbonBar bar = OrIfMissing([] { return VqAVAppGetRibbonBar(); }, AVRibbonBar{});
        if (!bar || !PagesPanel(bar))
            return 0;
        AddButtons(bar);
        RegisterCropTool();
        BuildMenus();
        AddPaneCheckBox(bar);
        AddPaneMenuItem();
        plugshell::RegisterNotifications(kNotifications, PlugInIdentity());
        gGlobals.notificationsRegistered = true;
        return 1;
    } catch (const CVqException&) {
        // Nothing made so far is taken back here; it stays in gGlobals until Unload.
        return 0;
    }
}

// Notifications go first, so that no document event reaches a pane that is being taken down. The
// window and the pane state are handled outside the try block, so they are cleared even when a
// host call raises.
void Unload()
{
    try {
        if (gGlobals.notificationsRegistered)
            plugshell::UnregisterNotifications(kNotifications, PlugInIdentity());
        gGlobals.notificationsRegistered = false;
        UnregisterCropTool();
        // Walks over the addresses of the fields, so each handle is set to null once released and
        // a second Unload does not release it again.
        for (AVMenu* menu : {&gGlobals.shortMenu, &gGlobals.longMenu}) {
            if (*menu)
                VqAVMenuRelease(*menu);
            *menu = nullptr;
        }
    } catch (...) {
    }
    if (gGlobals.paneWindow && gDestroyPane)
        gDestroyPane(gGlobals.paneWindow);
    // Cleared so that a repeated Unload does not destroy the window twice.
    gGlobals.paneWindow = nullptr;
    gPane.Forget();
    ThumbnailsPane().DropAll();
    ThumbnailsPane().SetWindow(nullptr);
}

// Only forgets: menus, window and notifications are not given back to the host, so whoever calls
// this must have run Unload before or have dropped the host's side as well.
void ResetPlugIn()
{
    gGlobals = Globals{};
    ResetCropTool();
    gPane.Forget();
    ThumbnailsPane().DropAll();
    ThumbnailsPane().SetWindow(nullptr);
}

}  // namespace pageedit
