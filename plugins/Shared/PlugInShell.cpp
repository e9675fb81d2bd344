/*
 * Start-up helpers through which a plug-in joins the host and adds its ribbon, menu and
 * navigation-bar parts. TakeHandshake has to come first, since it binds the tables the host calls
 * go through. The panel, button, check box and pane builders look for an existing object before
 * making one, so plug-ins can share them whichever starts first. Look-ups wrapped in OrIfMissing
 * treat a service that is not built as an absent object and let other errors reach the caller,
 * while the alert and state queries absorb host errors. What is made here stays this code's to
 * destroy until the host takes it.
 */
#include "plugins/Shared/PlugInShell.h"

#include "core/hft/VqHFTCall.h"

namespace plugshell {

using namespace vq::hft;

ASBool TakeHandshake(ASInt32 version, const VqPIHandshakeRec* handshake, Handshake& words)
{
    if (version != kVqPISDKVersion || !handshake)
        return 0;
    words = Handshake{handshake->mainWindow, handshake->module, handshake->baseHFT, handshake->extension};
    // From here on the host calls have their tables, so the plug-in's own set-up that uses them
    // must follow a handshake that returned 1.
    Bind(handshake->baseHFT);
    return 1;
}

ASInt32 Pass() { return 1; }

ASInt32 GiveProcs(VqPIProcsRec* procs, VqPIStartProc init, VqPIUnloadProc unload, VqPIStartProc firstPass,
                  VqPIStartProc secondPass)
{
    if (!procs)
        return 0;
    procs->init = init;
    procs->unload = unload;
    procs->firstPass = firstPass;
    procs->secondPass = secondPass;
    return 1;
}

ASAtom Atom(const char* name) { return VqASAtomFromString(name); }
bool IsNull(CosObj obj) { return VqCosObjGetType(obj) == CosNull; }

void AlertNote(const char* text)
{
    try {
        VqAVAlertNote(text);
    } catch (const CVqException&) {
    }
}

void AlertDone(const char* text)
{
    // The host's alert icon numbers: 3 is the information icon.
    constexpr ASInt32 kInformationIcon = 3;
    try {
        VqAVAlert(kInformationIcon, text, "OK", nullptr, nullptr, 0);
    } catch (const CVqException&) {
    }
}

void ReportLastError(const char* what, const char* module, long line)
{
    try {
        VqASReportError(what, VqASGetLastErrorCode(), 0, module, line);
    } catch (const CVqException&) {
    }
}

bool ActivePermissions(ASUns32& permissions)
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        const PDDoc pdDoc = doc ? VqAVDocGetPDDoc(doc) : nullptr;
        if (!pdDoc)
            return false;
        // The caller's word is written only on success; after false it still holds whatever it
        // held before.
        permissions = static_cast<ASUns32>(VqPDDocGetPermissions(pdDoc));
        return true;
    } catch (...) {
        return false;
    }
}

ASBool HasActiveDocument(void*)
{
    try {
        return VqAVAppGetActiveDoc() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

ASBool Never(void*) { return 0; }

ImageList::ImageList(AVIcon (*lookup)(const char*), std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const AVIcon icon = lookup && name ? lookup(name) : nullptr;
        // The record is copied by value, and a missing icon still takes a slot, so later positions
        // do not shift: names {"a", null, "c"} keep "c" at index 2.
        mIcons.push_back(icon ? *icon : AVIconRec{sizeof(AVIconRec), nullptr, nullptr, 0});
    }
    // Taken only after the loop, because push_back may move the records. The list must not grow
    // afterwards, and since mRec points into mIcons the class cannot be copied.
    mRec.icons = mIcons.data();
    mRec.count = static_cast<ASInt32>(mIcons.size());
}

AVRibbonPanel FindOrMakePanel(AVRibbonBar bar, const char* category, const char* panel, const char* caption,
                              AVIcon icon, std::initializer_list<const char*> anchors)
{
    const ASAtom c = Atom(category);
    // Only this look-up is guarded: a category service that is not built gives null, while an
    // error from the panel calls below goes to the caller.
    if (!OrIfMissing([&] { return VqAVRibbonGetCategory(bar, c); }, AVRibbonCategory{}))
        return nullptr;
    const ASAtom p = Atom(panel);
    if (const AVRibbonPanel existing = VqAVRibbonGetPanel(bar, c, p))
        return existing;
    if (anchors.size() == 0)
        return VqAVRibbonAddPanel(bar, c, p, caption, icon);
    // The order of the list decides, not the order on the ribbon. An anchor found at index 2 puts
    // the new panel at index 3, directly after it.
    for (const char* anchor : anchors)
        if (const AVRibbonPanel found = VqAVRibbonGetPanel(bar, c, Atom(anchor)))
            return VqAVRibbonInsertPanel(VqAVRibbonPanelGetIndex(found) + 1, bar, c, p, caption, icon);
    return nullptr;
}

AVRibbonElement FindOrMakeCreateButton(AVRibbonBar bar, const CreateButtonLook& look)
{
    constexpr const char* kHome = "AVRibbon:Categories:Home";
    constexpr const char* kTools = "AVRibbon:Panel:Tools";
    constexpr const char* kConvert = "AVRibbon:Panel:Convert";
    const ASAtom home = Atom(kHome);
    if (!OrIfMissing([&] { return VqAVRibbonGetCategory(bar, home); }, AVRibbonCategory{}))
        return nullptr;
    if (!VqAVRibbonGetPanel(bar, home, Atom(kTools)))
        return nullptr;
    if (!FindOrMakePanel(bar, kHome, kConvert, look.panelCaption, look.panelIcon, {kTools}))
        return nullptr;
    const ASAtom convert = Atom(kConvert);
    const ASAtom name = Atom("AVRibbon:Panel:Convert:Create");
    // A button made earlier comes back as it is: the images, texts and procedures in look are not
    // applied to it.
    if (const AVRibbonElement found = VqAVRibbonGetPanelElement(bar, home, convert, name))
        return found;
    const AVRibbonKitElement kit = VqAVRibbonButtonNew(look.caption, 0, -1);
    const AVRibbonElement create = VqAVRibbonAddPanelElement(bar, home, convert, name, kit);
    // The ribbon did not take the button, so it is destroyed here. Past this point it belongs to
    // the ribbon and must not be destroyed; the images and texts still go through kit, the
    // procedures through create.
    if (!create) {
        VqAVRibbonButtonDestroy(kit);
        return nullptr;
    }
    if (look.smallImages)
        VqAVRibbonElementAddSmallImage(kit, &look.smallImages->Rec(), look.imageIndex);
    if (look.largeImages)
        VqAVRibbonElementAddLargeImage(kit, &look.largeImages->Rec(), look.imageIndex);
    if (look.execute)
        VqAVRibbonElementSetExecuteProc(create, look.execute, nullptr);
    if (look.enabled)
        VqAVRibbonElementSetComputeEnabledProc(create, look.enabled, nullptr);
    VqAVRibbonElementSetToolTipText(kit, look.caption);
    if (look.description)
        VqAVRibbonElementSetDescription(kit, look.description);
    // The label is optional: without the label service the button is returned all the same, and a
    // label the button does not take is destroyed here.
    if (const AVRibbonKitElement label =
            OrIfMissing([&] { return VqAVRibbonLabelNew(look.caption); }, AVRibbonKitElement{}))
        if (!VqAVRibbonElementAddSubItem(create, Atom("AVRibbon:Convert:CreateLabel"), label))
            VqAVRibbonButtonDestroy(label);
    return create;
}

void AddShowHideCheckBox(AVRibbonBar bar, const char* name, const char* caption, const char* toolTip,
                         const char* description, const PaneSwitch& procs, bool makePanel)
{
    const ASAtom home = Atom("AVRibbon:Categories:Home");
    const ASAtom showHide = Atom("AVRibbon:Panel:ShowHide");
    const ASAtom element = Atom(name);
    auto newKit = [&] {
        const AVRibbonKitElement kit = VqAVRibbonCheckBoxNew(caption, -1);
        VqAVRibbonCheckBoxSetToolTipText(kit, toolTip);
        VqAVRibbonCheckBoxSetDescription(kit, description);
        return kit;
    };
    // The check box is the plug-in's until the ribbon takes it. A plug-in
    // that makes the panel makes the check box first.
    AVRibbonKitElement kit = makePanel ? newKit() : nullptr;
    if (!VqAVRibbonGetPanel(bar, home, showHide)) {
        if (!makePanel)
            return;
        VqAVRibbonAddPanel(bar, home, showHide, "Show&Hide", nullptr);
    }
    AVRibbonElement box = VqAVRibbonGetPanelElement(bar, home, showHide, element);
    if (!box) {
        if (!kit)
            kit = newKit();
        box = VqAVRibbonAddPanelElement(bar, home, showHide, element, kit);
        if (box)
            kit = nullptr;
    }
    // A kit left at this point was not placed, either because the panel already had a box of that
    // name or because adding it failed. A placed one was set to null above, which keeps it from
    // being destroyed while the ribbon uses it.
    if (kit)
        VqAVRibbonCheckBoxDestroy(kit);
    if (!box)
        return;
    // Set on a found box as well as a new one, so the latest caller's procedures replace those
    // given before.
    VqAVRibbonElementSetExecuteProc(box, procs.toggle, nullptr);
    VqAVRibbonElementSetComputeEnabledProc(box, procs.enabled, nullptr);
    VqAVRibbonElementSetComputeMarkedProc(box, procs.shown, nullptr);
}

void AddNavigationMenuItem(const char* title, const char* name, void* owner, AVExecuteProc toggle,
                           AVComputeEnabledProc enabled, AVComputeMarkedProc shown)
{
    const AVMenu menu = OrIfMissing([] { return VqAVAppGetMenuByName("AVOutlookBar:Menu"); }, AVMenu{});
    if (!menu)
        return;
    const AVMenuItem item = VqAVMenuItemNew(title, name, nullptr, 0, 0, nullptr, owner);
    VqAVMenuItemSetExecuteProc(item, toggle, nullptr);
    VqAVMenuItemSetComputeEnabledProc(item, enabled, nullptr);
    VqAVMenuItemSetComputeMarkedProc(item, shown, nullptr);
    VqAVMenuAddMenuItem(menu, item, 0);
    // Drops this function's own hold on the new item and on the menu it looked up; both are needed
    // until the item has been added.
    VqAVMenuItemRelease(item);
    VqAVMenuRelease(menu);
}

bool AddNavigationPane(const char* name, const char* title, AVIcon icon, PaneWindowMake make, void* data,
                       NavigationPaneStart& out)
{
    // Cleared first, so no early return leaves values from a previous call in out.
    out = NavigationPaneStart{};
    out.bar = OrIfMissing([] { return VqAVAppGetOutlookBar(); }, AVOutlookBar{});
    if (!out.bar)
        return false;
    const ASAtom atom = Atom(name);
    // Another module's pane counts as success, but pane and window stay null. A caller has to test
    // out.pane, not the result, to know whether the pane is its own.
    if (VqAVOutlookBarGetPane(out.bar, atom))
        return true;
    void* frame = OrIfMissing([] { return VqAVAppGetMainFrame(); }, static_cast<void*>(nullptr));
    out.window = make ? make(frame, data) : nullptr;
    if (!out.window)
        return false;
    out.pane = VqAVOutlookBarAddPane(out.bar, atom, out.window, title, icon);
    return true;
}

// Unregistering passes the same type, owner and procedure again, so the list and owner used here
// must still be at hand, unchanged, at unload.
void RegisterNotifications(const Notification* list, std::size_t count, void* owner)
{
    for (std::size_t i = 0; i < count; ++i)
        VqAVAppRegisterNotification(list[i].type, owner, list[i].proc, nullptr);
}

void UnregisterNotifications(const Notification* list, std::size_t count, void* owner)
{
    for (std::size_t i = 0; i < count; ++i) {
        try {
            VqAVAppUnregisterNotification(list[i].type, owner, list[i].proc, nullptr);
        } catch (const CVqException&) {
        }
    }
}

// Unlike the look-up in AddNavigationPane, which passes on errors other than a missing service,
// this one turns every host error into null.
void* MainFrame()
{
    try {
        return VqAVAppGetMainFrame();
    } catch (const CVqException&) {
        return nullptr;
    }
}

}  // namespace plugshell
