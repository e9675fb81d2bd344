/*
 * Puts one attachments pane into the host program and keeps it in step with the open documents.
 * Init adds the ribbon button, creates the pane, hangs the menus on it and registers the
 * notifications last; Unload takes these down in the opposite order. The callbacks share gAttach
 * and reach the pane through it after a null test. While a document is active the pane's
 * visibility is a single flag there; on deactivation it is stored in the document's property cab,
 * and the next activation reads it back from the cab.
 */
#include "plugins/V5Attachments/AttachmentsPlugIn.h"

#include <memory>

#include "core/hft/VqHFTCall.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/AttachmentServices.h"
#include "plugins/V5Attachments/AttachmentsStrings.h"

namespace v5attach {

namespace {

using namespace vq::hft;
using plugshell::Atom;
using plugshell::ImageList;
using plugshell::OrIfMissing;
using plugshell::Quietly;

constexpr const char* kInsertCategory = "AVRibbon:Categories:Insert";
constexpr const char* kFilePanel = "AVRibbon:Insert:File";
constexpr const char* kAttachElement = "AVRibbon:Insert:File:FileAttach";
// CreatePane looks the pane up and adds it under this name, and Init hands the same name to the
// Show/Hide check box, so these uses must agree.
constexpr const char* kPaneName = "VqAttachments";
constexpr const char* kSection = "kAttachmentPlugin";

// State kept between callbacks. ResetPlugIn assigns a fresh one over it, so a field added here
// needs an initial value that means "before the handshake".
struct PlugInGlobals {
    plugshell::Handshake handshake;
    std::unique_ptr<AttachmentsPane> pane;
    AVReviewBarPane paneRecord = nullptr;
    void* window = nullptr;
    // Written by ShowPane even when there is no bar or pane record to act on; if the host call
    // throws, it keeps its old value.
    bool visible = false;
    bool autoHide = false;
    // Lets Unload run after a failed start without unregistering a table that was not registered.
    bool notificationsRegistered = false;
};
PlugInGlobals gAttach;
// Kept outside PlugInGlobals, so ResetPlugIn leaves the maker in place.
PaneWindowMaker gMakePaneWindow = nullptr;

// Built on first use and kept for the rest of the run, because AddAttachButton passes the address
// of its record to the ribbon.
const ImageList& SmallImages()
{
    static const ImageList list(&PlugInIcon, {"attach-small"});
    return list;
}
const ImageList& LargeImages()
{
    static const ImageList list(&PlugInIcon, {"attach-large"});
    return list;
}

void ShowPane(bool show)
{
    const AVReviewBar bar = OrIfMissing([] { return VqAVAppGetReviewBar(); }, AVReviewBar{});
    if (bar && gAttach.paneRecord)
        VqAVReviewBarShowPane(bar, gAttach.paneRecord, show ? 1 : 0);
    gAttach.visible = show;
}

// For catch handlers: hiding calls the host again, and a second exception must not leave the
// callback.
void HidePaneQuietly() { Quietly([] { ShowPane(false); }); }

// Null for a null document; DocFlag then reads false and SetDocFlag writes nothing.
ASCab DocCab(AVDoc doc) { return doc ? VqAVDocGetPropertyCab(doc) : nullptr; }

bool DocFlag(AVDoc doc, const char* key)
{
    const ASCab cab = DocCab(doc);
    return cab && VqASCabGetBool(cab, key, 0) != 0;
}

void SetDocFlag(AVDoc doc, const char* key, bool value)
{
    if (const ASCab cab = DocCab(doc))
        VqASCabPutBool(cab, key, value ? 1 : 0);
}

// ---- Notifications -----------------------------------------------------------

void OnDocActivated(AVDoc doc, void*);
void OnDocActivatedAgain(AVDoc doc, void*);

// Turns the PDF catalog's PageMode into the document's own visibility flag, then catches up on the
// activation that may already have passed.
void OnDocOpened(AVDoc doc, void*, void*)
{
    Quietly([&] {
        const PDDoc pd = VqAVDocGetPDDoc(doc);
        if (!pd)
            return;
        const CosObj root = VqCosDocGetRoot(VqPDDocGetCosDoc(pd));
        const ASAtom key = Atom("PageMode");
        if (VqCosObjGetType(root) != CosDict || !VqCosDictKnown(root, key))
            return;
        const CosObj mode = VqCosDictGet(root, key);
        // Another name, such as UseOutlines, stores false; a missing PageMode or one that is not a
        // name leaves the flag as it was.
        if (VqCosObjGetType(mode) == CosName)
            SetDocFlag(doc, kUseAttachmentsKey, VqCosNameValue(mode) == Atom("UseAttachments"));
    });
    // The program makes a new document active before it says it opened
    // (as the comments pane knows too): a document that asks for its
    // attachments gets the pane now, not at its next activation.
    bool shown = false;
    Quietly([&] { shown = doc == VqAVAppGetActiveDoc() && DocFlag(doc, kUseAttachmentsKey); });
    if (shown) {
        // The same two steps as on activation and in the same order: the pane takes the document
        // first and is shown second.
        OnDocActivated(doc, nullptr);
        OnDocActivatedAgain(doc, nullptr);
    }
}

// Hands the document to the pane without showing it; OnDocActivatedAgain does the showing. A host
// error here hides the pane, since its list may not belong to this document.
void OnDocActivated(AVDoc doc, void*)
{
    try {
        if (gAttach.pane && DocFlag(doc, kUseAttachmentsKey))
            gAttach.pane->ShowDocument(doc);
    } catch (const CVqException&) {
        HidePaneQuietly();
    }
}

// Shows or hides by the new document's flag, so moving to a document without the flag also puts
// away the pane left open by the previous one.
void OnDocActivatedAgain(AVDoc doc, void*)
{
    Quietly([&] {
        ShowPane(DocFlag(doc, kUseAttachmentsKey));
        const AVReviewBar bar = VqAVAppGetReviewBar();
        if (bar && gAttach.paneRecord)
            OrIfMissing([&] {
                VqAVReviewBarSetNeedsDoc(bar, gAttach.paneRecord, DocFlag(doc, kAttachmentsAutoHideKey) ? 1 : 0);
            });
    });
}

// Saves the shared state into the document being left. If document A is left with the pane open,
// it stores true; B may then hide the pane, and returning to A shows it again.
void OnDocDeactivated(AVDoc doc, void*)
{
    Quietly([&] {
        SetDocFlag(doc, kUseAttachmentsKey, gAttach.visible);
        SetDocFlag(doc, kAttachmentsAutoHideKey, gAttach.autoHide);
    });
}

// The pane lets go of the document before it is hidden. Hiding does not touch any document's flag,
// so the next activation can bring the pane back.
void OnDocClosing(AVDoc doc, void*)
{
    try {
        if (gAttach.pane)
            gAttach.pane->RemoveDocument(doc);
        ShowPane(false);
    } catch (const CVqException&) {
        HidePaneQuietly();
    }
}

// Runs f on the pane if there is one, inside Quietly, so the handlers below need neither a null
// test nor a try block of their own.
template <class F>
void WithPane(F&& f)
{
    if (!gAttach.pane)
        return;
    Quietly([&] { f(*gAttach.pane); });
}

void OnAnnotAdded(PDPage page, PDAnnot annot, ASErrorCode error, void*)
{
    if (error == 0)
        WithPane([&](AttachmentsPane& p) { p.AnnotAdded(page, annot); });
}

// Sent while the index still names the annotation; after the removal the same index may name its
// successor or nothing.
void OnAnnotWillBeRemoved(PDPage page, ASInt32 index, void*)
{
    WithPane([&](AttachmentsPane& p) { p.AnnotWillBeRemoved(page, index); });
}

// Nothing is left to do here, as OnAnnotWillBeRemoved has already told the pane.
void OnAnnotRemoved(PDPage, ASInt32, ASErrorCode, void*) {}

void OnAnnotChanged(PDAnnot annot, ASAtom key, ASErrorCode error, void*)
{
    if (error == 0)
        WithPane([&](AttachmentsPane& p) { p.AnnotChanged(annot, key); });
}

void OnNameAdded(CosObj tree, CosObj key, CosObj value, void*)
{
    WithPane([&](AttachmentsPane& p) { p.NameAdded(tree, key, value); });
}

void OnNameRemoved(CosObj tree, CosObj key, void*)
{
    WithPane([&](AttachmentsPane& p) { p.NameRemoved(tree, key); });
}

// Only a gain of focus is passed on; a nonzero lost is dropped.
void OnFocusChanged(AVPageView view, CosObj annot, ASInt16 lost, void*)
{
    if (lost == 0)
        WithPane([&](AttachmentsPane& p) { p.FocusChanged(view, annot); });
}

void OnPagesWillBeDeleted(PDDoc doc, ASInt32 first, ASInt32 last, void*)
{
    WithPane([&](AttachmentsPane& p) { p.PagesWillBeDeleted(doc, first, last); });
}

// The error code is handed to the pane rather than filtered here as it is for annotations, so
// PagesInserted has to look at it itself.
void OnPagesInserted(PDDoc doc, ASInt32 position, PDDoc, ASInt32 first, ASInt32 end, ASErrorCode error, void*)
{
    WithPane([&](AttachmentsPane& p) { p.PagesInserted(doc, position, first, end, error); });
}

void OnDocumentDidSave(PDDoc doc, ASErrorCode, void*)
{
    WithPane([&](AttachmentsPane& p) { p.DocumentSaved(doc); });
}

// Brings handlers of different signatures to the one pointer type of the table. That type no
// longer shows the parameters, so each handler must match its event number by hand.
template <class Proc>
VqAVNotificationProc P(Proc proc)
{
    return plugshell::NotificationProc(proc);
}
// Init and Unload pass this same table, so a handler added here is both registered and
// unregistered.
const plugshell::Notification kNotifications[] = {
    {1005, P(&OnDocOpened)},       {1008, P(&OnDocClosing)},         {1003, P(&OnDocActivated)},
    {22, P(&OnAnnotAdded)},        {23, P(&OnAnnotWillBeRemoved)},   {24, P(&OnAnnotRemoved)},
    {53, P(&OnNameAdded)},         {54, P(&OnNameRemoved)},          {27, P(&OnAnnotChanged)},
    {1028, P(&OnFocusChanged)},    {1007, P(&OnDocDeactivated)},     {1006, P(&OnDocActivatedAgain)},
    {7, P(&OnPagesWillBeDeleted)}, {2, P(&OnPagesInserted)},
    {19, P(&OnDocumentDidSave)},
};

// ---- Start-up steps ----------------------------------------------------------

void AddAttachButton(AVRibbonBar bar)
{
    // Without a panel there is no place for the button; start-up then carries on without it.
    const AVRibbonPanel panel =
        plugshell::FindOrMakePanel(bar, kInsertCategory, kFilePanel, AttachmentsString(kStrFiles),
                                   PlugInIcon("files-panel"));
    if (!panel)
        return;
    const AVRibbonKitElement kit = VqAVRibbonButtonNew(AttachmentsString(kStrAttach), 0, -1);
    const AVRibbonElement element =
        VqAVRibbonAddPanelElement(bar, Atom(kInsertCategory), Atom(kFilePanel), Atom(kAttachElement), kit);
    if (!element) {
        // The kit element was not taken into the panel, so it is still ours to destroy.
        VqAVRibbonButtonDestroy(kit);
        return;
    }
    VqAVRibbonElementSetExecuteProc(element, &AttachCommandExecute, nullptr);
    VqAVRibbonElementSetComputeEnabledProc(element, &AttachCommandIsEnabled, nullptr);
    // Images and texts are set on the kit, the procedures above on the element that the panel
    // returned.
    VqAVRibbonElementAddSmallImage(kit, &SmallImages().Rec(), 0);
    VqAVRibbonElementAddLargeImage(kit, &LargeImages().Rec(), 0);
    VqAVRibbonElementSetToolTipText(kit, AttachmentsString(kStrAttach));
    VqAVRibbonElementSetDescription(kit, AttachmentsString(kStrAttachDescription));
}

// The pane in the review bar, hidden. False when its window cannot be made.
bool CreatePane(ASInt32 height)
{
    const AVReviewBar bar = OrIfMissing([] { return VqAVAppGetReviewBar(); }, AVReviewBar{});
    if (!bar)
        return false;
    // A pane of this name is already in the bar: report success and make no second one.
    if (OrIfMissing([&] { return VqAVReviewBarGetPane(bar, Atom(kPaneName)); }, AVReviewBarPane{}))
        return true;
    // Held locally until the window exists, so a failure on the way destroys it and Pane() stays
    // null.
    auto pane = std::make_unique<AttachmentsPane>();
    void* frame = OrIfMissing([] { return VqAVAppGetMainFrame(); }, static_cast<void*>(nullptr));
    const char* caption = AttachmentsString(kStrAttachments);
    // Pane() still returns null while the maker runs, so the window must not need the pane during
    // its construction.
    void* window = gMakePaneWindow ? gMakePaneWindow(frame, caption, AVDevRect{0, 0, 400, height}) : nullptr;
    if (!window)
        return false;
    gAttach.pane = std::move(pane);
    gAttach.window = window;
    gAttach.paneRecord = VqAVReviewBarAddPane(bar, Atom(kPaneName), window, caption, PlugInIcon("attachments-pane"));
    ShowPane(false);
    return true;
}

// The attachment context menu: Open, Save, Add, Delete, a separator, Edit
// Description, each inserted at the top in reverse (one separator: the
// host refuses a second item of the same name).
void BuildAttachmentMenu()
{
    if (!gAttach.pane)
        return;
    void* owner = gAttach.handshake.Identity();
    const AVMenu menu = VqAVMenuNew("AttachmentMenu", "Attachment:Menu", owner);
    if (!menu)
        return;
    struct Item {
        int title;
        const char* name;
        ASInt32 command;
    };
    const Item items[] = {
        {kStrEditDescription, "Attachment:Menu:Edit", AttachmentsPane::kCmdEdit},
        {0, "Attachment:Menu:Separator", 0},
        {kStrDeleteAttachment, "Attachment:Menu:Delete", AttachmentsPane::kCmdDelete},
        {kStrAddAttachment, "Attachment:Menu:Add", AttachmentsPane::kCmdAdd},
        {kStrSaveAttachment, "Attachment:Menu:Save", AttachmentsPane::kCmdSave},
        {kStrOpenAttachment, "Attachment:Menu:Open", AttachmentsPane::kCmdOpen},
    };
    // Runs parallel to items: icons[i] belongs to items[i], so a new entry goes into both at the
    // same position.
    const char* const icons[] = {nullptr, nullptr, "delete", "add", "save", "open"};
    for (std::size_t i = 0; i < std::size(items); ++i) {
        const Item& it = items[i];
        Quietly([&] {
            const AVMenuItem item = VqAVMenuItemNew(it.title ? AttachmentsString(it.title) : "-", it.name, nullptr, 0,
                                                    0, icons[i] ? PlugInIcon(icons[i]) : nullptr, owner);
            if (!item)
                return;
            // The separator has command 0 and gets no procedures.
            if (it.command) {
                // The command number travels in the data pointer itself, so there is no allocation
                // that would have to outlive the item.
                void* data = reinterpret_cast<void*>(static_cast<std::intptr_t>(it.command));
                VqAVMenuItemSetExecuteProc(
                    item,
                    [](void* d) {
                        // The lambda captures nothing, which lets it convert to a plain function
                        // pointer; it finds the pane through gAttach at each call and does nothing
                        // once Unload has dropped it.
                        if (gAttach.pane)
                            gAttach.pane->Run(static_cast<ASInt32>(reinterpret_cast<std::intptr_t>(d)));
                    },
                    data);
                VqAVMenuItemSetComputeEnabledProc(
                    item,
                    [](void* d) -> ASBool {
                        return gAttach.pane &&
                               gAttach.pane->MenuEnabled(static_cast<ASInt32>(reinterpret_cast<std::intptr_t>(d)));
                    },
                    data);
            }
            VqAVMenuAddMenuItem(menu, item, 0);
            // Gives back the reference from the item's creation, after the menu has taken the
            // item.
            VqAVMenuItemRelease(item);
        });
    }
    Quietly([&] { VqAVAppAddMenu(menu, 0); });
    gAttach.pane->attachmentMenu = menu;
}

void AddReviewBarMenuItem()
{
    const AVMenu menu = OrIfMissing([] { return VqAVAppGetMenuByName("AVReviewBar:Menu"); }, AVMenu{});
    if (gAttach.pane)
        gAttach.pane->backgroundMenu = menu;
    if (!menu)
        return;
    const AVMenuItem item = VqAVMenuItemNew(AttachmentsString(kStrAttachments), "AVReviewBar:Attachment:Menu",
                                            nullptr, 0, 0, nullptr, gAttach.handshake.Identity());
    // The wrapper drops the ASBool result, since a menu item's execute procedure returns nothing.
    VqAVMenuItemSetExecuteProc(item, [](void* d) { TogglePaneExecute(d); }, nullptr);
    VqAVMenuItemSetComputeEnabledProc(item, &AttachCommandIsEnabled, nullptr);
    VqAVMenuItemSetComputeMarkedProc(item, &TogglePaneIsMarked, nullptr);
    VqAVMenuAddMenuItem(menu, item, 0);
    VqAVMenuItemRelease(item);
}

// Must run while the pane lives, as the pane holds both handles. The attachment menu was made here
// and is removed; the review bar's menu was only looked up and is released.
void ReleaseMenus()
{
    if (!gAttach.pane)
        return;
    if (AVMenu menu = gAttach.pane->attachmentMenu)
        Quietly([&] { VqAVMenuRemove(menu); });
    if (AVMenu menu = gAttach.pane->backgroundMenu)
        Quietly([&] { VqAVMenuRelease(menu); });
    gAttach.pane->attachmentMenu = nullptr;
    gAttach.pane->backgroundMenu = nullptr;
}

}  // namespace

// Has to be called before Init, because CreatePane fails while the maker is null.
void SetPaneWindowMaker(PaneWindowMaker make) { gMakePaneWindow = make; }

AttachmentsPane* Pane() { return gAttach.pane.get(); }

bool PaneVisible() { return gAttach.visible; }

// A stored 0 or -5 gives 200, while a stored 1 is kept.
ASInt32 PaneHeight(ASCab section)
{
    const ASInt32 height = section ? VqASCabGetInt(section, "kAttachmentHeight", 200) : 200;
    return height < 1 ? 200 : height;
}

// Fills the handshake whose Identity() later owns the menus, menu items and notifications, so it
// has to come before Init.
ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    return plugshell::TakeHandshake(version, handshake, gAttach.handshake);
}

ASInt32 PlugInMain(VqPIProcsRec* procs) { return plugshell::GiveProcs(procs, &Init, &Unload); }

ASInt32 Init()
{
    try {
        const ASCab section = OrIfMissing([] { return VqAVAppGetPreferenceSection(kSection); }, ASCab{});
        const AVRibbonBar bar = OrIfMissing([] { return VqAVAppGetRibbonBar(); }, AVRibbonBar{});
        if (bar)
            AddAttachButton(bar);
        // The steps below need the pane: the check box names it and both menus are stored in it.
        // On failure the Attach button stays harmless, as its procedure tests for the pane.
        if (!CreatePane(PaneHeight(section)))
            return 0;
        if (bar)
            plugshell::AddShowHideCheckBox(bar, kPaneName, AttachmentsString(kStrAttachments),
                                           AttachmentsString(kStrAttachments), AttachmentsString(kStrPaneDescription),
                                           {&TogglePaneExecute, &TogglePaneIsEnabled, &TogglePaneIsMarked});
        AddReviewBarMenuItem();
        BuildAttachmentMenu();
        plugshell::RegisterNotifications(kNotifications, gAttach.handshake.Identity());
        gAttach.notificationsRegistered = true;
        return 1;
    } catch (const CVqException&) {
        return 0;
    }
}

// Notifications go first, so that none reaches a pane being taken down; the menus go before the
// pane that holds their handles.
void Unload()
{
    if (gAttach.notificationsRegistered) {
        plugshell::UnregisterNotifications(kNotifications, gAttach.handshake.Identity());
        gAttach.notificationsRegistered = false;
    }
    ReleaseMenus();
    gAttach.pane.reset();
}

// Unlike Unload, it neither unregisters the notifications nor releases the menus.
void ResetPlugIn()
{
    gAttach.pane.reset();
    gAttach = PlugInGlobals{};
}

ASBool AttachCommandExecute(void*)
{
    if (gAttach.pane)
        gAttach.pane->Run(AttachmentsPane::kCmdAdd);
    return 1;
}

ASBool AttachCommandIsEnabled(void*)
{
    ASUns32 permissions = 0;
    // The permission bit counts only if permissions could be had for an active document; otherwise
    // the button is disabled.
    return plugshell::ActivePermissions(permissions) && (permissions & 0x08) ? 1 : 0;
}

ASBool TogglePaneExecute(void*)
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        if (!doc || !gAttach.pane) {
            ShowPane(false);
            return 1;
        }
        // Read before anything changes: ShowPane overwrites gAttach.visible, and the document's
        // flag below must get the same new value as the pane.
        const bool visible = gAttach.visible;
        // The document is loaded only on the way to showing. If the pane cannot show it, the pane
        // is hidden and the document's flag stays untouched.
        if (!visible && !gAttach.pane->ShowDocument(doc)) {
            ShowPane(false);
            return 1;
        }
        ShowPane(!visible);
        SetDocFlag(doc, kUseAttachmentsKey, !visible);
    } catch (const CVqException&) {
        HidePaneQuietly();
    }
    return 1;
}

ASBool TogglePaneIsEnabled(void* data) { return plugshell::HasActiveDocument(data); }

ASBool TogglePaneIsMarked(void*) { return gAttach.autoHide || gAttach.visible ? 1 : 0; }

}  // namespace v5attach
