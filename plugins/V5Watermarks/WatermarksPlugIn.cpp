/*
 * Connects the plug-in to its host and builds its part of the ribbon. SetupSDK has to succeed
 * first, because it stores the handshake whose identity later owns the menus, and it installs the
 * watermark policy in the mark engine. PlugInMain then hands over Init and Unload. Init makes each
 * button, hangs a one-item menu on it and passes both profile buttons to the profile menu code,
 * which builds the menus from there. The button procedures share one enable test based on the
 * active document's permissions.
 */
#include "plugins/V5Watermarks/WatermarksPlugIn.h"

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Watermarks/InsertImage.h"
#include "plugins/V5Watermarks/ProfileMenus.h"
#include "plugins/V5Watermarks/WatermarkEngine.h"
#include "plugins/V5Watermarks/WatermarkStrings.h"
#include "plugins/marks/MarkPreferences.h"

namespace watermarks {

namespace {

using namespace vq::hft;
using plugshell::Atom;
using plugshell::ImageList;
using plugshell::OrIfMissing;

// Held in one struct so that ResetPlugIn can return it to its starting state with a single
// assignment.
struct PlugInGlobals {
    plugshell::Handshake handshake;
};
PlugInGlobals gPlugIn;

constexpr const char* kInsertCategory = "AVRibbon:Categories:Insert";
constexpr const char* kToolsPanel = "AVRibbon:Panel:Tools";
constexpr const char* kTextPanel = "AVRibbon:Insert:Text";
constexpr const char* kGraphicsPanel = "AVRibbon:Insert:Graphics";

// The images by the positions the elements name: 1 Header & Footer, 3
// Image, 4 Watermark.
const ImageList& LargeImages()
{
    // A local static, so the icons are fetched when the first button is made and not while the
    // program loads. Positions count from 0; the buttons made below use 1, 3 and 4, so reordering
    // the list changes their pictures.
    static const ImageList list(&PlugInIcon,
                                {"header-large", "header-large", "image-large", "image-large", "watermark-large"});
    return list;
}
const ImageList& SmallImages()
{
    static const ImageList list(&PlugInIcon, {"profile", "profile", "image-small", "image-small", "watermark-small"});
    return list;
}

// A button named element of the panel, placed at index (-1: last), with
// its images, procedures and texts; null when it could not be placed.
AVRibbonKitElement AddButton(AVRibbonBar bar, const char* panel, const char* element, ASInt32 index, int caption,
                             ASInt32 image, bool smallImage, AVRibbonProc execute, int toolTip, int description)
{
    // Two handles are in play: kit is the button itself, which takes the images and texts, and
    // placed is its position in the panel, which takes the procedures.
    const AVRibbonKitElement kit = VqAVRibbonButtonNew(WatermarkString(caption), 0, -1);
    const AVRibbonElement placed =
        index < 0 ? VqAVRibbonAddPanelElement(bar, Atom(kInsertCategory), Atom(panel), Atom(element), kit)
                  : VqAVRibbonInsertPanelElement(index, bar, Atom(kInsertCategory), Atom(panel), Atom(element), kit);
    // A button that found no place is still owned here, so it is destroyed before null is
    // returned. AddManageMenu accepts that null and does nothing.
    if (!placed) {
        VqAVRibbonButtonDestroy(kit);
        return nullptr;
    }
    if (smallImage)
        VqAVRibbonElementAddSmallImage(kit, &SmallImages().Rec(), image);
    VqAVRibbonElementAddLargeImage(kit, &LargeImages().Rec(), image);
    VqAVRibbonElementSetExecuteProc(placed, execute, nullptr);
    VqAVRibbonElementSetComputeEnabledProc(placed, &CanModifyContents, nullptr);
    VqAVRibbonElementSetToolTipText(kit, WatermarkString(toolTip));
    VqAVRibbonElementSetDescription(kit, WatermarkString(description));
    return kit;
}

// The button's first menu: its Manage item alone, until the profile menus
// replace it.
void AddManageMenu(AVRibbonKitElement button, int kind, const char* menuName, const char* title, int manageText,
                   const char* manageName, AVExecuteProc proc)
{
    if (!button)
        return;
    void* owner = gPlugIn.handshake.Identity();
    const AVMenu menu = VqAVMenuNew(title, menuName, owner);
    if (!menu)
        return;
    // Without an item the menu is still added and attached, just empty.
    if (const AVMenuItem item =
            VqAVMenuItemNew(WatermarkString(manageText), manageName, nullptr, 0, 2, PlugInIcon("profile"), owner)) {
        VqAVMenuItemSetExecuteProc(item, proc, nullptr);
        VqAVMenuItemSetComputeEnabledProc(item, &AlwaysEnabled, nullptr);
        VqAVMenuAddMenuItem(menu, item, 0);
        // Gives up the reference held since the item was created; the item is not touched after
        // this.
        VqAVMenuItemRelease(item);
    }
    VqAVAppAddMenu(menu, 0);
    VqAVRibbonButtonSetMenu(button, menu, 1);
    // Files the menu under its profile kind, so the profile menu code can find it when it puts its
    // own menu in place.
    KeepStartMenu(kind, menu);
}

}  // namespace

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    // A refused handshake returns before the policy and the menu owner are set, so a failed load
    // changes neither.
    if (!plugshell::TakeHandshake(version, handshake, gPlugIn.handshake))
        return 0;
    // This plug-in's build of the mark engine.
    marks::SetMarkPolicy(&WatermarkPolicy());
    SetMenuOwner(gPlugIn.handshake.Identity());
    return 1;
}

ASInt32 PlugInMain(VqPIProcsRec* procs) { return plugshell::GiveProcs(procs, &Init, &Unload); }

ASInt32 Init()
{
    // A host call that raises ends start-up with 0 instead of letting the exception pass into the
    // host.
    try {
        const AVRibbonBar bar = OrIfMissing([] { return VqAVAppGetRibbonBar(); }, AVRibbonBar{});
        if (!bar || !OrIfMissing([&] { return VqAVRibbonGetCategory(bar, Atom(kInsertCategory)); },
                                 AVRibbonCategory{}))
            return 0;
        // Both checks come before anything is added, so a return here leaves the ribbon as it was.
        if (!VqAVRibbonGetPanel(bar, Atom(kInsertCategory), Atom(kToolsPanel)))
            return 0;
        SetProfileMenuIcon(PlugInIcon("profile"));

        // Stays null when the panel or the button cannot be made; the rest of start-up goes on
        // without it.
        AVRibbonKitElement header = nullptr;
        if (plugshell::FindOrMakePanel(bar, kInsertCategory, kTextPanel, WatermarkString(kStrText),
                                       PlugInIcon("text-panel"), {kToolsPanel})) {
            // Index 0 puts this button first in its panel, while the two Graphics buttons pass -1
            // and are appended in the order of the calls.
            header = AddButton(bar, kTextPanel, "AVRibbon:Insert:Text:Header", 0, kStrHeaderFooterCaption, 1, false,
                               &OpenHeaderProfilesDialog, kStrHeaderFooter, kStrHeaderDescription);
            AddManageMenu(header, kHeaderProfiles, "AVRibbon:Insert:Text:Header:Menu", "Ribbon Headers Menu",
                          kStrManageHeaders, "AVRibbon:Insert:Text:Header:ManageHeaders", &OnHeaderProfileCommand);
        }
        AVRibbonKitElement watermark = nullptr;
        // The Text panel is handled first because this call names it, along with Tools, as a panel
        // to go by.
        if (plugshell::FindOrMakePanel(bar, kInsertCategory, kGraphicsPanel, WatermarkString(kStrGraphics),
                                       PlugInIcon("graphics-panel"), {kTextPanel, kToolsPanel})) {
            AddButton(bar, kGraphicsPanel, "AVRibbon:Insert:Graphics:Image", -1, kStrImage, 3, true,
                      &InsertImageOnCurrentPage, kStrImage, kStrImageDescription);
            watermark = AddButton(bar, kGraphicsPanel, "AVRibbon:Insert:Graphics:Watermark", -1, kStrWatermark, 4,
                                  true, &OpenWatermarkProfilesDialog, kStrWatermark, kStrWatermarkDescription);
            AddManageMenu(watermark, kWatermarkProfiles, "AVRibbon:Insert:Graphics:Menu", "Ribbon Watermarks Menu",
                          kStrManageWatermarks, "AVRibbon:Insert:Graphics:ManageWatermarks",
                          &OnWatermarkProfileCommand);
        }
        // The buttons are handed over before the rebuild, which takes no arguments. Either of them
        // may be null here.
        SetProfileButtons(header, watermark);
        RebuildProfileMenus();
        return 1;
    } catch (const CVqException&) {
        return 0;
    }
}

void Unload() { CProfileFolders::Free(); }

void ResetPlugIn()
{
    // Drops the stored handshake, so SetupSDK must run again before Init has an identity to give
    // its menus.
    gPlugIn = PlugInGlobals{};
    ResetProfileMenus();
    SetProfileKind(kWatermarkProfiles);
    marks::SetMarkPolicy(nullptr);
    marks::CStamperPreferences::Unbind();
}

ASBool OpenHeaderProfilesDialog(void*)
{
    OpenProfilesDialog(kHeaderProfiles);
    return 1;
}

ASBool OpenWatermarkProfilesDialog(void*)
{
    OpenProfilesDialog(kWatermarkProfiles);
    return 1;
}

ASBool CanModifyContents(void*)
{
    ASUns32 p = 0;
    // Without an active document the first test fails and the command is disabled. Otherwise bit 8
    // decides: a permission word of 12 (8 + 4) enables it, a word of 4 does not.
    return plugshell::ActivePermissions(p) && (p & kModifyContentsBit) ? 1 : 0;
}

}  // namespace watermarks
