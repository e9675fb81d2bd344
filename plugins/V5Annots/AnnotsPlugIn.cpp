/*
 * Brings the comment plug-in up inside the host and takes it down again. SetupSDK stores the
 * handshake and installs the string table, PlugInMain hands over the four procedures, FirstPass
 * publishes the comment services, and Init registers notifications, handlers, tools, ribbon
 * panels, the comments pane and the menus in a fixed order. Two file-wide objects carry the state:
 * the handshake, whose identity is the owner passed with registrations and menu items, and the
 * globals, which Init fills. Init stops at the first missing piece, so Unload must cope with a
 * start-up that got only part of the way.
 */
#include "plugins/V5Annots/AnnotsPlugIn.h"

#include <cstdint>

#include "core/hft/VqHFTCall.h"
#include "plugins/PlugInIcons.h"
#include "plugins/V5Annots/AnnotHandlers.h"
#include "plugins/V5Annots/AnnotsHooks.h"
#include "plugins/V5Annots/AnnotsPreferences.h"
#include "plugins/V5Annots/AnnotsStrings.h"
#include "plugins/V5Annots/CommentOps.h"
#include "plugins/V5Annots/CommentServices.h"
#include "plugins/V5Annots/CommentTools.h"
#include "plugins/V5Annots/CommentsPane.h"
#include "plugins/V5Annots/CommentsPaneState.h"
#include "plugins/V5Annots/MarkupTools.h"
#include "plugins/V5Annots/PencilTool.h"
#include "plugins/V5Annots/PolygonTools.h"
#include "plugins/V5Annots/ReviewRibbon.h"
#include "plugins/V5Annots/ShapeAppearance.h"
#include "plugins/V5Annots/VertexEditor.h"

namespace v5annots {

namespace {

using namespace vq::hft;
using plugshell::Atom;
using plugshell::OrIfMissing;

// Filled by SetupSDK; PlugInIdentity reads the owner from it, so nothing may be registered before
// the handshake is taken.
plugshell::Handshake gHandshake;
AnnotsGlobals gGlobals;

// Converts each procedure to the one common pointer type. The compiler therefore cannot check that
// a procedure's parameters fit the number it is registered under; that pairing has to be kept
// right by hand.
template <class Proc>
VqAVNotificationProc P(Proc proc)
{
    return plugshell::NotificationProc(proc);
}
// The notification procedures of start-up step 16, in their order.
const plugshell::Notification kShellNotifications[] = {
    {1005, P(&OnDocumentOpened)},    {1008, P(&OnDocumentClosing)},        {1003, P(&OnDocumentActivated)},
    {27, P(&OnAnnotDidChange)},      {1028, P(&OnFocusAnnotChanged)},      {22, P(&OnAnnotAdded)},
    {23, P(&OnAnnotWillBeRemoved)},  {24, P(&OnAnnotRemoved)},             {1007, P(&OnDocumentDeactivated)},
    {1006, P(&OnDocumentActivatedAgain)}, {7, P(&OnPagesWillBeDeleted)},   {2, P(&OnPagesInserted)},
    {19, P(&OnDocumentSaved)},       {18, P(&OnDocumentWillBeSaved)},
};

constexpr const char* kReviewCategory = "AVRibbon:Categories:Review";
constexpr const char* kToolsPanel = "AVRibbon:Panel:Tools";
constexpr const char* kCommentPanel = "AVRibbon:Review:Comment";
constexpr const char* kReviewPanel = "AVRibbon:Review:Review";
// Serves both as the pane's name in the review bar and as the name given to the check box that
// shows and hides it.
constexpr const char* kCommentsPaneName = "VqComments";

// Step 3: the appearance writer of shapes, its shut-down, the vertex editor.
void RegisterEarlyNotifications()
{
    void* owner = PlugInIdentity();
    VqAVAppRegisterNotification(26, owner, P(&AnnotRectWillChange), nullptr);
    VqAVAppRegisterNotification(27, owner, P(&ShapeAnnotDidChange), nullptr);
    VqAVAppRegisterNotification(1002, owner, P(&UnregisterShapeAnnotNotifications), nullptr);
    VqAVAppRegisterNotification(1015, owner, P(&VertexEditorPageViewDidChange), nullptr);
}

// Steps 9 and 10: the Review tab's Tools panel, then the Comment and Review
// panels right after it (each made only when missing). Null when the tab or
// its Tools panel is missing.
AVRibbonBar FindReviewTab()
{
    // The fallback is null as well, so a failed look-up and an empty answer leave through the same
    // test below.
    const AVRibbonBar bar = OrIfMissing([] { return VqAVAppGetRibbonBar(); }, AVRibbonBar{});
    if (!bar)
        return nullptr;
    const ASAtom review = Atom(kReviewCategory);
    if (!OrIfMissing([&] { return VqAVRibbonGetCategory(bar, review); }, AVRibbonCategory{}))
        return nullptr;
    const AVRibbonPanel tools =
        OrIfMissing([&] { return VqAVRibbonGetPanel(bar, review, Atom(kToolsPanel)); }, AVRibbonPanel{});
    if (!tools)
        return nullptr;

    // Both panels are placed relative to Tools: with Tools at index 2, Comment goes in at 3 and
    // Review at 4.
    ASInt32 index = VqAVRibbonPanelGetIndex(tools) + 1;
    if (!VqAVRibbonGetPanel(bar, review, Atom(kCommentPanel)))
        VqAVRibbonInsertPanel(index, bar, review, Atom(kCommentPanel), "Comment", PlugInIcon("comment-panel"));
    ++index;
    if (!VqAVRibbonGetPanel(bar, review, Atom(kReviewPanel)))
        VqAVRibbonInsertPanel(index, bar, review, Atom(kReviewPanel), "Review", PlugInIcon("review-panel"));
    return bar;
}

// Step 12: the eraser menu offers the pencil, the pencil menu the eraser,
// each over a copy of the host's hand-tool menu. Nothing without that menu.
void BuildPencilMenus()
{
    const AVMenu hand = VqAVAppGetMenuByName("AVToolHand");
    if (!hand)
        return;
    struct Copy {
        AVMenu* kept;
        const char* name;
        ASUns32 title;
        const char* icon;
        const char* tool;
    };
    const Copy copies[] = {
        {&gGlobals.eraserMenu, "AVToolHandInk", kStrPencil, "pencil", "Ink"},
        {&gGlobals.pencilMenu, "AVToolHandEraser", kStrPencilEraser, "eraser", "Eraser"},
    };
    void* owner = PlugInIdentity();
    // The hand-tool menu fetched by name is released on both ways out, after the loop and before
    // an error travels on.
    try {
        for (const Copy& c : copies) {
            const AVMenu menu = VqAVMenuCopy(hand);
            const AVMenuItem item =
                VqAVMenuItemNew(AnnotsString(c.title), c.name, nullptr, 0, 2, PlugInIcon(c.icon), owner);
            // The tool's atom travels as the client data.
            void* tool = reinterpret_cast<void*>(static_cast<std::uintptr_t>(Atom(c.tool)));
            // One command procedure serves both menus and tells them apart by the tool atom it
            // receives.
            VqAVMenuItemSetExecuteProc(item, &PencilToolCommand, tool);
            VqAVMenuItemSetComputeEnabledProc(item, [](void*) -> ASBool { return AnnotatingAllowed(); }, nullptr);
            // The tool goes in at 0 and the separator at 1, which pushes the copied hand-tool
            // entries down to start at 2.
            VqAVMenuAddMenuItem(menu, item, 0);
            VqAVMenuItemRelease(item);
            const AVMenuItem separator = VqAVMenuItemNew("-", "Sep", nullptr, 0, 0, nullptr, owner);
            VqAVMenuAddMenuItem(menu, separator, 1);
            VqAVMenuItemRelease(separator);
            VqAVAppAddMenu(menu, 9999);
            VqAVMenuRelease(menu);
            *c.kept = menu;
        }
    } catch (...) {
        VqAVMenuRelease(hand);
        throw;
    }
    VqAVMenuRelease(hand);
}

// Step 13: the comments pane, hidden, in the review bar. False when its
// window cannot be made or placed.
bool CreateCommentsPane()
{
    const ASCab section = PreferenceSection(kCommentsSection);
    const char* caption = AnnotsString(kStrComments);
    const AVIcon icon = PlugInIcon("comments-pane");
    const ASAtom name = Atom(kCommentsPaneName);
    const ASInt32 height = CommentsPaneHeight(section);
    const AVReviewBar bar = OrIfMissing([] { return VqAVAppGetReviewBar(); }, AVReviewBar{});
    // A pane of this name already in the bar counts as success, but the globals get no pane object
    // from this call; AddReviewBarMenuItem checks for that case.
    if (bar && OrIfMissing([&] { return VqAVReviewBarGetPane(bar, name); }, AVReviewBarPane{}))
        return true;

    // The local pointer owns the pane until everything has worked, so an early return or an error
    // destroys it and the globals never hold a half-made pane.
    auto pane = std::make_unique<CVqCommentsPane>();
    void* frame = OrIfMissing([] { return VqAVAppGetMainFrame(); }, static_cast<void*>(nullptr));
    if (!bar || !pane->CreatePaneWindow(frame, caption, height))
        return false;
    // The window has to exist by now because the bar is given its handle; the returned record is
    // what the show call needs.
    pane->paneRecord = VqAVReviewBarAddPane(bar, name, pane->Window(), caption, icon);
    VqAVReviewBarShowPane(bar, pane->paneRecord, 0);
    gGlobals.commentsPane = std::move(pane);
    return true;
}

// Step 14: the "Comments" check box of the Home tab's Show/Hide panel.
void AddCommentsCheckBox(AVRibbonBar bar)
{
    // The enabled and checked procedures are the same ones the review bar's menu item uses, so
    // both controls report the same pane state.
    plugshell::AddShowHideCheckBox(bar, kCommentsPaneName, "Comments", AnnotsString(kStrComments),
                                   AnnotsString(kStrCommentsDescription),
                                   {&CommentsPaneToggle, &CommentsPaneStateEnabled, &CommentsPaneChecked});
}

// Step 15: "Comments" first in the review bar's menu.
void AddReviewBarMenuItem()
{
    const AVMenu menu = VqAVAppGetMenuByName("AVReviewBar:Menu");
    // With a pane object, the fetched menu is kept there and Unload releases it. Without one there
    // is nowhere to keep it, so it is released at the end of this function.
    if (gGlobals.commentsPane)
        gGlobals.commentsPane->reviewBarMenu = menu;
    if (!menu)
        return;
    const AVMenuItem item =
        VqAVMenuItemNew("Comments", "AVReviewBar:Comments:Menu", nullptr, 0, 0, nullptr, PlugInIdentity());
    VqAVMenuItemSetExecuteProc(item, &CommentsPaneToggleItem, nullptr);
    VqAVMenuItemSetComputeEnabledProc(item, &CommentsPaneStateEnabled, nullptr);
    VqAVMenuItemSetComputeMarkedProc(item, &CommentsPaneChecked, nullptr);
    VqAVMenuAddMenuItem(menu, item, 0);
    VqAVMenuItemRelease(item);
    if (!gGlobals.commentsPane)
        VqAVMenuRelease(menu);
}

void RegisterShellNotifications()
{
    plugshell::RegisterNotifications(kShellNotifications, PlugInIdentity());
    // Set only after the registration call has returned; Unload tests it before unregistering the
    // same table.
    gGlobals.shellNotificationsRegistered = true;
}

}  // namespace

const plugshell::Handshake& Handshake() { return gHandshake; }

// Registering and unregistering must pass the same owner, so the handshake may not change while
// registrations are in place.
void* PlugInIdentity() { return gHandshake.Identity(); }

AnnotsGlobals& Globals() { return gGlobals; }

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    // A refused handshake ends here with 0, before the string table is installed.
    if (!plugshell::TakeHandshake(version, handshake, gHandshake))
        return 0;
    RegisterAnnotsStrings();
    return 1;
}

ASInt32 PlugInMain(VqPIProcsRec* procs)
{
    // The procedures are told apart by position: start-up, unload, first pass, second pass.
    return plugshell::GiveProcs(procs, &Init, &Unload, &FirstPass, &SecondPass);
}

ASInt32 FirstPass()
{
    // Uses the table base from the handshake, so SetupSDK must have succeeded first.
    PublishCommentServices(gHandshake.base);
    return 1;
}

ASInt32 SecondPass() { return 1; }

ASInt32 Init()
{
    // Each split button starts with a tool already chosen: Highlight, Square and Ink.
    gGlobals.currentHighlightTool = Atom("Highlight");
    gGlobals.currentDrawingTool = Atom("Square");
    gGlobals.currentPencilTool = Atom("Ink");
    gGlobals.markupSection = PreferenceSection(kMarkupSection);
    RegisterEarlyNotifications();
    RegisterFreeTextSelectionServer();
    RegisterAnnotHandlers();
    RegisterCommentTools();
    // Resources load from the plug-in's own tables, so there is no resource
    // module to make current and restore around the steps below.
    LoadRibbonResources();
    // The Comment and Review panels are made in this call, so it has to come before
    // FillReviewPanels puts elements into them.
    const AVRibbonBar bar = FindReviewTab();
    if (!bar)
        return 0;
    FillReviewPanels(bar);
    BuildPencilMenus();
    if (!CreateCommentsPane())
        return 0;
    AddCommentsCheckBox(bar);
    AddReviewBarMenuItem();
    // Comes after both early returns: if the Review tab or the pane is missing, the flag stays
    // false and Unload skips the unregistering.
    RegisterShellNotifications();
    BuildMarkupMenu();
    BuildAttachmentMenu();
    CreatePolygonToolMenu();
    BuildFreeTextMenu();
    return 1;
}

void Unload()
{
    // Notifications go first, so that their procedures are no longer called once the pane and its
    // state are being torn down. Clearing the flag makes a second Unload skip this step.
    if (gGlobals.shellNotificationsRegistered) {
        plugshell::UnregisterNotifications(kShellNotifications, PlugInIdentity());
        gGlobals.shellNotificationsRegistered = false;
    }
    // The menu pointer lives in the pane object, so it must be released before the pane is reset
    // below. An error from the release is swallowed so that the remaining steps still run.
    if (gGlobals.commentsPane && gGlobals.commentsPane->reviewBarMenu) {
        try {
            VqAVMenuRelease(gGlobals.commentsPane->reviewBarMenu);
        } catch (const CVqException&) {
        }
    }
    ForgetCommentsPaneState();
    gGlobals.commentsPane.reset();
    ReleaseMarkupPageTexts();
    CurrentVertexEditor().reset();
    DestroyPropertyTabs();
    // The stand-ins of sections the host lacked are the plug-in's alone.
    gGlobals.markupSection = nullptr;
    // The markup section may itself be one of these cabs, which is why its pointer is cleared
    // before they are destroyed.
    ReleasePreferenceStandIns();
}

// Unlike Unload, it unregisters no notifications and releases no menus; it just puts fresh objects
// in place of the globals and the handshake. SetupSDK must run again before the plug-in can be
// used.
void ResetPlugIn()
{
    ForgetCommentsPaneState();
    gGlobals.commentsPane.reset();
    // Its outline belongs to a host that may be gone.
    ForgetVertexEditor();
    gGlobals = AnnotsGlobals{};
    gHandshake = plugshell::Handshake{};
    ForgetMarkupPageTexts();
    ResetPolygonTools();
    ResetPencilTool();
    ReleasePreferenceStandIns();
}

}  // namespace v5annots
