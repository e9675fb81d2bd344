/*
 * Ties the links plug-in to its host: it takes the handshake, publishes a small function table,
 * builds the ribbon button and context menu, and takes the preference section. Control runs from
 * SetupSDK to PlugInMain, which hands over Init, Unload and PublishLinksHFT as callbacks. Init
 * must take the preferences before it registers the annotation handler, which receives them. The
 * handshake, the preference cab and the table are module state that Unload and ResetPlugIn undo
 * between them. Calls into the host can raise, so the ribbon procedures and commands catch here
 * and answer with "disabled", "unchecked" or nothing done.
 */
#include "plugins/V5Links/LinksPlugIn.h"

#include <cstring>

#include "core/hft/VqHFTCall.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Links/KeywordLinksDialog.h"
#include "plugins/V5Links/LinkAnnotHandler.h"
#include "plugins/V5Links/LinkTools.h"
#include "plugins/V5Links/LinksStrings.h"
#include "plugins/V5Links/PageLinks.h"
#include "plugins/V5Links/PageLinksDialog.h"
#include "plugins/V5Links/WebLinks.h"

namespace v5links {

namespace {

using namespace vq::hft;
using plugshell::Atom;
using plugshell::OrIfMissing;

constexpr const char* kInsertCategory = "AVRibbon:Categories:Insert";
constexpr const char* kNavigationPanel = "AVRibbon:Panel:BookmarkLink";
constexpr const char* kLinkButton = "AVRibbon:Insert:BookmarkLink:Link";
constexpr const char* kLinksSection = "kLinksPlugin";

plugshell::Handshake gHandshake;
ASCab gLinksPrefs = nullptr;
// Static because the host's tables hold its address from PublishLinksHFT until Unload takes it out
// again.
HFTProc gLinksHFT[kLinksServicesSize] = {};

// The five images of the Link button and its sub-items, in the order the
// items name them.
const AVRibbonImagesRec& Images(bool large)
{
    // Both lists are built on the first call, whichever size is asked for, and then reused. An
    // item uses one index for both sizes, so the two lists must keep the same order: index 4 is
    // "link-web" here and "link-web-large" below.
    static const plugshell::ImageList small(&PlugInIcon, {"link", "link-new", "link-page", "link-keyword", "link-web"});
    static const plugshell::ImageList big(&PlugInIcon, {"link-large", "link-new-large", "link-page-large",
                                                        "link-keyword-large", "link-web-large"});
    return large ? big.Rec() : small.Rec();
}

ASBool ActivateLinkToolProc(void*)
{
    ActivateLinkTool();
    return 1;
}

ASBool AutoKeywordLinksProc(void*)
{
    AutoKeywordLinksCommand();
    return 1;
}
ASBool AutoPageLinksProc(void*)
{
    AutoPageLinksCommand();
    return 1;
}
ASBool CreateWebLinksProc(void*)
{
    CreateWebLinksCommand();
    return 1;
}

struct SubItem {
    const char* name;
    ASUns32 caption;
    ASUns32 description;
    ASInt32 image;
    bool linkTool;        // runs and shows as the Link button does
    AVRibbonProc command;  // otherwise its command; none: disabled
};
// Each row becomes one button under Link. The image number indexes the lists in Images: Web Links
// has 4, so it shows "link-web". A row with linkTool set ignores its command, which is why New
// Link can leave it null.
const SubItem kSubItems[] = {
    {"AVRibbon:Insert:Bookmark:NewLink", kStrNewLink, kStrNewLinkDescription, 1, true, nullptr},
    {"AVRibbon:Insert:Link:WebLink", kStrCreateWebLinks, kStrWebLinksDescription, 4, false, &CreateWebLinksProc},
    {"AVRibbon:Insert:Link:PageLink", kStrAutoPageLinks, kStrPageLinksDescription, 2, false, &AutoPageLinksProc},
    {"AVRibbon:Insert:Link:KeywordLink", kStrAutoKeywordLinks, kStrKeywordLinksDescription, 3, false,
     &AutoKeywordLinksProc},
};

// Two handles are in play: the kit element carries images, tooltip and description, while the
// element returned by adding it to the panel carries the execute, enabled and marked procedures.
// Sub-items below follow the same split.
void AddLinkButton(AVRibbonBar bar)
{
    const char* link = LinksString(kStrLink);
    const AVRibbonKitElement kit = VqAVRibbonButtonNew(link, 0, -1);
    const AVRibbonElement button =
        VqAVRibbonAddPanelElement(bar, Atom(kInsertCategory), Atom(kNavigationPanel), Atom(kLinkButton), kit);
    // A kit that was not added has no element to belong to, so it is destroyed here; once added it
    // is left alone.
    if (!button) {
        VqAVRibbonButtonDestroy(kit);
        return;
    }
    VqAVRibbonElementSetExecuteProc(button, &ActivateLinkToolProc, nullptr);
    VqAVRibbonElementSetComputeEnabledProc(button, &CanEditLinks, nullptr);
    VqAVRibbonElementSetComputeMarkedProc(button, &IsLinkToolChecked, nullptr);
    VqAVRibbonElementAddSmallImage(kit, &Images(false), 0);
    VqAVRibbonElementAddLargeImage(kit, &Images(true), 0);
    VqAVRibbonElementAddAccelerator(button, 'L', 2);  // Ctrl+L
    VqAVRibbonElementSetToolTipText(kit, link);
    VqAVRibbonElementSetDescription(kit, LinksString(kStrLinkDescription));

    // The label keeps the name the bookmarks plug-in gives its own: each
    // button keeps its sub-items apart.
    const AVRibbonKitElement label = VqAVRibbonLabelNew(link);
    VqAVRibbonElementAddSubItem(button, Atom("AVRibbon:Navigation:BookmarkLabel"), label);
    for (const SubItem& s : kSubItems) {
        const char* caption = LinksString(s.caption);
        const AVRibbonKitElement sub = VqAVRibbonButtonNew(caption, 1, -1);
        const AVRibbonElement element = VqAVRibbonElementAddSubItem(button, Atom(s.name), sub);
        // One refused sub-item is dropped by itself and the loop goes on with the others.
        if (!element) {
            VqAVRibbonButtonDestroy(sub);
            continue;
        }
        if (s.linkTool) {
            VqAVRibbonElementSetExecuteProc(element, &ActivateLinkToolProc, nullptr);
            VqAVRibbonElementSetComputeEnabledProc(element, &CanEditLinks, nullptr);
            VqAVRibbonElementSetComputeMarkedProc(element, &IsLinkToolChecked, nullptr);
        } else if (s.command) {
            VqAVRibbonElementSetExecuteProc(element, s.command, nullptr);
            VqAVRibbonElementSetComputeEnabledProc(element, &CanEditLinks, nullptr);
            // These commands run once and have no lasting state to show, so they are never marked,
            // unlike the two link tool entries.
            VqAVRibbonElementSetComputeMarkedProc(element, &plugshell::Never, nullptr);
        } else {
            VqAVRibbonElementSetComputeEnabledProc(element, &plugshell::Never, nullptr);
        }
        VqAVRibbonElementAddSmallImage(sub, &Images(false), s.image);
        VqAVRibbonElementAddLargeImage(sub, &Images(true), s.image);
        VqAVRibbonElementSetToolTipText(sub, caption);
        VqAVRibbonElementSetDescription(sub, LinksString(s.description));
    }
}

// The menu of host commands shown on a right click of a link.
void BuildLinkMenu()
{
    void* owner = PlugInIdentity();
    // The items are made in three ways: Delete gets the plug-in's own procedures, a row with a
    // command is bound to the host command's id, and a row without one becomes a separator. Title
    // and command may differ: "Find" runs "Search".
    const AVMenu menu = VqAVMenuNew(kLinkMenu, kLinkMenu, owner);
    if (!menu)
        return;
    const struct {
        const char* title;
        const char* command;  // null: a separator
    } items[] = {{"Add Note", "AddNote"}, {"Add Bookmark", "AddBookmark"}, {"-", nullptr},
                 {"Zoom In", "ZoomIn"},   {"Zoom Out", "ZoomOut"},         {"-", nullptr},
                 {"Delete", "Delete"},    {"Properties", "Properties"},    {"-", nullptr},
                 {"Print", "Print"},      {"Find", "Search"}};
    for (const auto& i : items) {
        AVMenuItem item = nullptr;
        if (i.command && std::strcmp(i.command, "Delete") == 0) {
            // Deleting a link is the plug-in's own change, undone as one step.
            item = VqAVMenuItemNew(i.title, i.command, nullptr, 0, 0, nullptr, owner);
            if (item) {
                VqAVMenuItemSetExecuteProc(item, &DeleteFocusLink, nullptr);
                VqAVMenuItemSetComputeEnabledProc(item, &CanDeleteFocusLink, nullptr);
            }
        } else if (i.command) {
            const ASInt32 id = VqAVAppGetCommandIdByName(Atom(i.command));
            item = VqAVMenuItemNewWithCommand(i.title, i.command, nullptr, 0, 0, nullptr, owner, id);
        } else {
            item = VqAVMenuItemNew(i.title, "", nullptr, 0, 0, nullptr, owner);
        }
        if (!item)
            continue;
        VqAVMenuAddMenuItem(menu, item, 9999);
        // The reference from creating the item is given up once the menu has it; the menu itself
        // is treated the same way after it is added to the application.
        VqAVMenuItemRelease(item);
    }
    VqAVAppAddMenu(menu, 0);
    VqAVMenuRelease(menu);
}

// The section and its three sub-cabs, each made empty when missing.
void TakePreferences()
{
    // Stays null when the host gives no section; AutoKeywordLinksCommand then passes a null cab to
    // the dialog. Sub-cabs that already exist are not replaced, so stored settings survive a
    // restart.
    gLinksPrefs = VqAVAppGetPreferenceSection(kLinksSection);
    if (!gLinksPrefs)
        return;
    for (const char* key : {"KW", "PL", "kDefaultProperties"})
        if (!VqASCabGetCab(gLinksPrefs, key))
            VqASCabPutCab(gLinksPrefs, key, VqASCabNew());
}

// Null without an active document. Host errors pass through to the caller, which has to catch
// them.
AVTool ActiveTool()
{
    const AVDoc doc = VqAVAppGetActiveDoc();
    return doc ? VqAVDocGetActiveTool(doc) : nullptr;
}

}  // namespace

void* PlugInIdentity() { return gHandshake.Identity(); }
ASCab LinksPreferences() { return gLinksPrefs; }

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    return plugshell::TakeHandshake(version, handshake, gHandshake);
}

ASInt32 PlugInMain(VqPIProcsRec* procs)
{
    return plugshell::GiveProcs(procs, &Init, &Unload, &PublishLinksHFT, &plugshell::Pass);
}

ASInt32 PublishLinksHFT()
{
    gLinksHFT[0] = nullptr;
    // The inner cast makes the compiler check CreateLinkFromRect against the published signature
    // before the outer cast erases its type. Changing the function's parameters then fails to
    // compile instead of breaking callers at run time.
    gLinksHFT[kLinksCreateLinkFromRectSel] =
        reinterpret_cast<HFTProc>(static_cast<CreateLinkFromRectProc>(&CreateLinkFromRect));
    // The plug-in's own table list is always filled; the host's base table only when the handshake
    // supplied one.
    gTables[kLinksServicesEntry] = TablePair{gLinksHFT, kHFTVersion};
    if (gHandshake.base)
        gHandshake.base[kLinksServicesEntry] = gLinksHFT;
    return 1;
}

ASInt32 Init()
{
    // Only this first block can make Init return 0: no ribbon bar, no Insert category, no panel,
    // or an exception. The two blocks after it swallow their errors, so a failed menu or tool
    // registration still leaves the button working and Init returns 1.
    try {
        const AVRibbonBar bar = OrIfMissing([] { return VqAVAppGetRibbonBar(); }, AVRibbonBar{});
        if (!bar || !OrIfMissing([&] { return VqAVRibbonGetCategory(bar, Atom(kInsertCategory)); },
                                 AVRibbonCategory{}))
            return 0;
        // Shared with the bookmarks plug-in: whichever starts first makes it.
        if (!plugshell::FindOrMakePanel(bar, kInsertCategory, kNavigationPanel, LinksString(kStrNavigation),
                                        PlugInIcon("navigation-panel")))
            return 0;
        AddLinkButton(bar);
    } catch (const CVqException&) {
        return 0;
    }
    try {
        BuildLinkMenu();
    } catch (const CVqException&) {
    }
    try {
        // Must come first: RegisterLinkAnnotHandler is given gLinksPrefs, which is null until this
        // call. An exception in one of these steps skips the ones after it.
        TakePreferences();
        RegisterLinkTools();
        RegisterLinkAnnotHandler(gLinksPrefs);
        RegisterPageLinkTool();
    } catch (const CVqException&) {
    }
    return 1;
}

void Unload()
{
    // An exception here skips the remaining clean-up calls but not the removal of the table below,
    // which has to happen in any case.
    try {
        DestroyLinkAppearancePage();
        DestroyKeywordLinksDialog();
        DestroyPageLinksDialog();
        ResetWebLinks();
    } catch (...) {
    }
    // The table goes with the module: no caller may find it afterwards.
    if (gTables[kLinksServicesEntry].table == gLinksHFT)
        gTables[kLinksServicesEntry] = TablePair{};
    // Compared with our own table first, so an entry that has since been replaced is left as it
    // is.
    if (gHandshake.base && gHandshake.base[kLinksServicesEntry] == gLinksHFT)
        gHandshake.base[kLinksServicesEntry] = nullptr;
}

// Clears module state only; the published table entries stay until Unload removes them.
void ResetPlugIn()
{
    ResetLinkTools();
    ResetWebLinks();
    ResetPageLinkRegion();
    gHandshake = plugshell::Handshake{};
    gLinksPrefs = nullptr;
}

ASBool CanEditLinks(void*)
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        const PDDoc pd = doc ? VqAVDocGetPDDoc(doc) : nullptr;
        // The mask keeps one bit: permissions of 0xC give 0x8 and enable the command, 0x4 gives 0
        // and disables it. No document, or any exception, also counts as disabled.
        return pd && (static_cast<ASUns32>(VqPDDocGetPermissions(pd)) & 0x8u) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

void ActivateLinkTool()
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        if (!doc)
            return;
        VqAVDocSetActiveTool(doc, EditLinkTool(), 1);
        // The host may not have switched on the first request, so the active tool is read back and
        // the request made once more.
        if (VqAVDocGetActiveTool(doc) != EditLinkTool())
            VqAVDocSetActiveTool(doc, EditLinkTool(), 1);
        // Set after the switch, so that an exception while changing tools leaves no new link
        // pending.
        SetNewLinkPending(true);
    } catch (const CVqException&) {
    }
}

void AutoKeywordLinksCommand()
{
    try {
        ShowKeywordLinksDialog(gLinksPrefs ? VqASCabGetCab(gLinksPrefs, "KW") : nullptr);
    } catch (const CVqException&) {
    }
}

ASBool IsLinkToolChecked(void*)
{
    try {
        const AVTool tool = ActiveTool();
        if (!tool)
            return 0;
        const ASAtom type = VqAVToolGetType(tool);
        return type == Atom("Link") || type == Atom("CreatePageLink") ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace v5links
