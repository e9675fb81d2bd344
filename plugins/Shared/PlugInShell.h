#pragma once
// What every plug-in's start-up code needs alike (library vq_plugin_shell):
// the handshake and the four procedures, guarded table calls, the active
// document's permission word, ribbon image lists and panels, a pane's
// Show/Hide check box and menu item, notification tables, and the guards of
// window makers and the dialogs' header strip. It holds no state: the tests link every plug-in into one
// program, so each plug-in keeps its own words.
//
// A new plug-in:
// - plugins/CMakeLists.txt: vq_plugin(<name> ... LIBS vq_plugin_shell ...);
// - its shell keeps a `plugshell::Handshake`, answers SetupSDK with
//   `TakeHandshake` (then its own set-up) and PlugInMain with `GiveProcs`;
//   its registrations are owned by `Handshake::Identity()`;
// - its entry source is `VQ_PLUGIN_EXPORTS(ns::SetupSDK, ns::PlugInMain)`
//   after whatever the module sets before the handshake (window makers);
// - its window makers begin with `if (!plugshell::CanMakeWindow(parent))
//   return nullptr;` and its dialogs take `plugshell::MainFrame()` as parent
//   and `AttachDialogHeader` (PlugInShellUi.h) for their header strip.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/hft/CVqException.h"
#include "core/hft/VqErrorCodes.h"
#include "core/hft/VqTypes.h"

namespace plugshell {

// ---- Handshake -----------------------------------------------------------

// The handshake's words, kept for the whole run.
struct Handshake {
    void* mainWindow = nullptr;
    void* module = nullptr;
    HFT* base = nullptr;
    void* extension = nullptr;
    // The owner of the plug-in's registrations and menus: the extension
    // word, else the module.
    void* Identity() const { return extension ? extension : module; }
};

// Version kVqPISDKVersion with a record only: keeps its words and binds the
// plug-in's table copies to its base table. 0 (words untouched) otherwise.
ASBool TakeHandshake(ASInt32 version, const VqPIHandshakeRec* handshake, Handshake& words);

// A start pass with nothing to do.
ASInt32 Pass();

// Fills the host's record with the plug-in's procedures; 0 without one.
ASInt32 GiveProcs(VqPIProcsRec* procs, VqPIStartProc init, VqPIUnloadProc unload,
                  VqPIStartProc firstPass = &Pass, VqPIStartProc secondPass = &Pass);

// The module's two exports over the plug-in's SetupSDK and PlugInMain:
// nothing may leave them as a C++ exception, the host calls them across the
// module boundary. For the entry source only.
#define VQ_PLUGIN_EXPORTS(setup, main)                                                       \
    extern "C" VQ_VISIBLE ASBool PISetupSDK(ASInt32 version, VqPIHandshakeRec* handshake) \
    {                                                                                        \
        try {                                                                                \
            return setup(version, handshake);                                                \
        } catch (...) {                                                                      \
            return 0;                                                                        \
        }                                                                                    \
    }                                                                                        \
    extern "C" VQ_VISIBLE ASInt32 VeltoPlugInMain(VqPIProcsRec* procs)                      \
    {                                                                                        \
        try {                                                                                \
            return main(procs);                                                              \
        } catch (...) {                                                                      \
            return 0;                                                                        \
        }                                                                                    \
    }

// ---- Guarded table calls -------------------------------------------------

ASAtom Atom(const char* name);
bool IsNull(CosObj obj);
// Reports the last error to the host as raised by what in module at line;
// never raises.
void ReportLastError(const char* what, const char* module, long line);
// Shows text in the host's note alert; never raises.
void AlertNote(const char* text);
inline void AlertNote(const std::string& text) { AlertNote(text.c_str()); }
// Shows text with the information icon and an OK button, without a beep:
// what a command tells the user once its work is done. Never raises.
void AlertDone(const char* text);
inline void AlertDone(const std::string& text) { AlertDone(text.c_str()); }

// A host service that is not built answers as if what it looks up were
// absent: its helper raises kVqErrNotImplemented, which becomes fallback.
// Every other error passes.
template <class Call, class T>
T OrIfMissing(Call&& call, T fallback)
{
    try {
        return call();
    } catch (const CVqException& e) {
        if (e.Code() != kVqErrNotImplemented)
            throw;
        return fallback;
    }
}

// The same for a service that gives nothing back: skipped when missing.
template <class Call>
void OrIfMissing(Call&& call)
{
    OrIfMissing([&] { call(); return 0; }, 0);
}

// Runs f and drops any error it raises: for clean-up and look-ups whose
// failure changes nothing.
template <class F>
void Quietly(F&& f)
{
    try {
        f();
    } catch (...) {
    }
}

// The active document's permission word; false without a document or on an
// error. Never raises.
bool ActivePermissions(ASUns32& permissions);
// Enable rule: there is an active document. Never raises.
ASBool HasActiveDocument(void* data = nullptr);
// Enable rule of what is not built yet.
ASBool Never(void* data = nullptr);

// ---- Ribbon --------------------------------------------------------------

// An image list for the ribbon's elements, by the positions they name; a
// null name or an icon the plug-in lacks leaves an empty record there. Lives as long
// as the elements (a function's static).
class ImageList {
public:
    // lookup: the plug-in's PlugInIcon.
    ImageList(AVIcon (*lookup)(const char* name), std::initializer_list<const char*> names);
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;
    const AVRibbonImagesRec& Rec() const { return mRec; }

private:
    std::vector<AVIconRec> mIcons;
    AVRibbonImagesRec mRec{sizeof(AVRibbonImagesRec), nullptr, 0};
};

// The category's panel named panel: the one there already, else one made
// with caption and icon right after the first of anchors that exists (with
// no anchors, last). Null when the category is missing, no anchor exists or
// the panel cannot be made.
AVRibbonPanel FindOrMakePanel(AVRibbonBar bar, const char* category, const char* panel, const char* caption,
                              AVIcon icon, std::initializer_list<const char*> anchors = {});

// The Home tab's "Create PDF" button that the create and scan plug-ins
// share, on the Convert panel right after the Tools panel: found, or made
// by whichever plug-in starts first (panel, button, images, texts, label),
// so each only adds its sub items.
struct CreateButtonLook {
    const char* panelCaption = nullptr;  // "Convert"
    AVIcon panelIcon = nullptr;
    const char* caption = nullptr;  // "Create PDF"
    const char* description = nullptr;
    const ImageList* smallImages = nullptr;
    const ImageList* largeImages = nullptr;
    ASInt32 imageIndex = 0;
    // Given only to a button made here.
    AVRibbonProc execute = nullptr;
    AVRibbonProc enabled = nullptr;
};
// Null when the Home tab, its Tools panel or the Convert panel is missing
// or the button cannot be placed.
AVRibbonElement FindOrMakeCreateButton(AVRibbonBar bar, const CreateButtonLook& look);

// The procedures of a pane's check box or menu item.
struct PaneSwitch {
    AVRibbonProc toggle = nullptr;
    AVRibbonProc enabled = nullptr;
    AVRibbonProc shown = nullptr;
};

// The check box named name of the Home tab's Show/Hide panel, made with the
// texts when the panel has none of the name, then given the procedures.
// With makePanel the panel is made when missing (and the check box is made
// first, destroyed when not placed); without it, nothing without the panel.
void AddShowHideCheckBox(AVRibbonBar bar, const char* name, const char* caption, const char* toolTip,
                         const char* description, const PaneSwitch& procs, bool makePanel = true);

// The item named name at the top of the navigation bar's menu, owned by
// owner, with the pane's procedures; nothing when the menu is missing.
void AddNavigationMenuItem(const char* title, const char* name, void* owner, AVExecuteProc toggle,
                           AVComputeEnabledProc enabled, AVComputeMarkedProc shown);

// ---- Navigation-bar panes ------------------------------------------------

// What a plug-in's pane in the navigation bar got at start-up.
struct NavigationPaneStart {
    AVOutlookBar bar = nullptr;
    AVOutlookBarPane pane = nullptr;  // null when another module's pane is there
    void* window = nullptr;           // the window made, null when none was
};
// Makes the pane's window under the main frame with make(frame, data) and
// adds it to the navigation bar under name with title and icon, unless the
// bar holds a pane of that name already. False when there is no bar or the
// window cannot be made.
using PaneWindowMake = void* (*)(void* frame, void* data);
bool AddNavigationPane(const char* name, const char* title, AVIcon icon, PaneWindowMake make, void* data,
                       NavigationPaneStart& out);

// ---- Notifications -------------------------------------------------------

struct Notification {
    ASInt32 type;
    VqAVNotificationProc proc;
};
// A notification procedure of its own type as the tables hold it.
template <class Proc>
VqAVNotificationProc NotificationProc(Proc proc)
{
    return reinterpret_cast<VqAVNotificationProc>(proc);
}
void RegisterNotifications(const Notification* list, std::size_t count, void* owner);
// Each one on its own: one that fails leaves the others to go.
void UnregisterNotifications(const Notification* list, std::size_t count, void* owner);
template <std::size_t N>
void RegisterNotifications(const Notification (&list)[N], void* owner)
{
    RegisterNotifications(list, N, owner);
}
template <std::size_t N>
void UnregisterNotifications(const Notification (&list)[N], void* owner)
{
    UnregisterNotifications(list, N, owner);
}

// ---- Windows -------------------------------------------------------------

// The main frame (a wxWindow) as parent of the plug-in's dialogs; null
// without one or on an error.
void* MainFrame();
// Whether a window can be made under parent: a host without the toolkit
// running (tests) has no window to give.
bool CanMakeWindow(const void* parent);
// The dialogs' header strip: PlugInShellUi.h.

}  // namespace plugshell
