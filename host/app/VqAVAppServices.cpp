// The host's viewer-table services of the application's registries, the
// notification routing of selectors 41 and 42, the preference sections, the
// Preferences dialog and the dialog-window set of ReservedHFT
// (host/viewer/VqAVModelessDialogs.h). Each runs on the application object
// of the process; without one it raises 0x40000001.

#include <cstring>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/VqAVRaise.h"
#include "host/app/VqAVServices.h"
#include "host/viewer/VqAVModelessDialogs.h"

namespace {

// Raises before the pointer is dereferenced, so code after App() can count on an application
// object.
CVqAVApp& App()
{
    CVqAVApp* app = CVqAVApp::Current();
    if (!app)
        VqAVRaise(kVqErrInternalError);
    return *app;
}

CVqAVRegistries& Registries() { return App().Registries(); }

using Kind = CVqAVRegistries::ViewProcKind;

using CoreNotificationProc = ASBool (*)(ASInt32, void*, VqAVNotificationProc, void*);

// Numbers up to 1000 are the core's. A registration made while a plug-in is
// being set up is journalled, so a refused plug-in leaves none behind.
ASBool RouteNotification(bool doRegister, ASInt32 type, void* owner, VqAVNotificationProc proc, void* clientData)
{
    CVqAVApp& app = App();
    if (type <= 1000) {
        // Registering and unregistering share one signature, so a single call below serves both;
        // the cast must match what the core really exports.
        auto core = reinterpret_cast<CoreNotificationProc>(doRegister ? CVqAVCoreBinding::CoreRegisterNotification()
                                                                      : CVqAVCoreBinding::CoreUnregisterNotification());
        if (!core)
            VqAVRaise(kVqErrInternalError);
        const ASBool result = core(type, owner, proc, clientData);
        // Only a registration the core accepted is journalled, as there is otherwise nothing to
        // take back.
        if (doRegister && result) {
            // The undo entry runs after this function has returned, so it captures the procedure
            // and the four arguments by value. A missing unregister procedure turns the entry into
            // a no-op.
            auto undo = reinterpret_cast<CoreNotificationProc>(CVqAVCoreBinding::CoreUnregisterNotification());
            app.Registries().Journal([=] {
                if (undo)
                    undo(type, owner, proc, clientData);
            });
        }
        return result;
    }
    // Type 1000 still goes to the core; 1001 is the first to reach the application's own registry.
    // Unregistering returns here and is not journalled.
    if (!doRegister)
        return app.Notifications().Unregister(type, owner, proc, clientData);
    const ASBool result = app.Notifications().Register(type, owner, proc, clientData);
    // The lambda gets a pointer because naming app inside it would make [=] copy the application
    // object itself. The registry must therefore outlive the journal entry.
    CVqAVNotificationRegistry* registry = &app.Notifications();
    app.Registries().Journal([=] { registry->Unregister(type, owner, proc, clientData); });
    return result;
}

}  // namespace

ASBool VqAVAppRegisterNotification(ASInt32 type, void* owner, VqAVNotificationProc proc, void* clientData)
{
    return VqAVService([&] { return RouteNotification(true, type, owner, proc, clientData); });
}

ASBool VqAVAppUnregisterNotification(ASInt32 type, void* owner, VqAVNotificationProc proc, void* clientData)
{
    return VqAVService([&] { return RouteNotification(false, type, owner, proc, clientData); });
}

AVTool VqAVAppGetDefaultTool()
{
    return VqAVService([&] { return Registries().GetDefaultTool(); });
}

// True means only that the call came back without raising; it does not tell whether the tool
// changed.
ASBool VqAVAppSetActiveTool(AVTool tool, ASBool persistent)
{
    return VqAVService([&]() -> ASBool {
        App().SetActiveTool(tool, persistent);
        return true;
    });
}

AVTool VqAVAppGetToolByType(ASAtom type)
{
    return VqAVService([&] { return Registries().GetToolByType(type); });
}

// -1 for a null tool or one without a type procedure.
ASAtom VqAVToolGetType(AVTool tool)
{
    return VqAVService([&]() -> ASAtom {
        if (!tool || !tool->GetType)
            return static_cast<ASAtom>(-1);
        return tool->GetType(tool);
    });
}

// RegisterTool's own outcome is not passed on: a refusal can reach the caller only as a raise. The
// annotation and action handler registrations below work the same way.
ASBool VqAVAppRegisterTool(AVTool tool)
{
    return VqAVService([&]() -> ASBool {
        Registries().RegisterTool(tool);
        return true;
    });
}

AVAnnotHandler VqAVAppGetAnnotHandlerByType(ASAtom type)
{
    return VqAVService([&] { return Registries().GetAnnotHandlerByType(type); });
}

ASBool VqAVAppRegisterAnnotHandler(AVAnnotHandler handler)
{
    return VqAVService([&]() -> ASBool {
        Registries().RegisterAnnotHandler(handler);
        return true;
    });
}

AVActionHandler VqAVAppGetActionHandlerByType(ASAtom type)
{
    return VqAVService([&] { return Registries().GetActionHandlerByType(type); });
}

ASBool VqAVAppEnumActionHandlers(AVActionHandlerEnumProc proc, void* clientData)
{
    return VqAVService([&] { return Registries().EnumActionHandlers(proc, clientData); });
}

ASBool VqAVAppRegisterActionHandler(AVActionHandlerProcs procs, void* clientData, const char* type,
                                    const char* displayName)
{
    return VqAVService([&]() -> ASBool {
        Registries().RegisterActionHandler(procs, clientData, type, displayName);
        return true;
    });
}

AVSelectionServer VqAVAppGetSelectionServerByType(ASAtom type)
{
    return VqAVService([&] { return Registries().GetSelectionServerByType(type); });
}

ASBool VqAVAppRegisterSelectionServer(AVSelectionServer server)
{
    // Here the registry's own answer goes back to the caller, so the result has to be checked.
    return VqAVService([&]() -> ASBool { return Registries().RegisterSelectionServer(server); });
}

ASInt32 VqAVAppRegisterTimerProc(AVTimerProc proc, void* clientData, ASUns32 intervalMs)
{
    return VqAVService([&] { return Registries().RegisterTimer(proc, clientData, intervalMs); });
}

// A timer is named by procedure and clientData together, so pass the same pair that was
// registered.
void VqAVAppUnregisterTimerProc(AVTimerProc proc, void* clientData)
{
    VqAVService([&] { Registries().UnregisterTimer(proc, clientData); });
}

ASBool VqAVAppRegisterForPageViewDrawing(AVPageViewDrawProc proc, void* clientData)
{
    return VqAVService([&]() -> ASBool {
        // Drawing, click and right-click procedures share one registry, told apart by Kind. The
        // cast only stores the pointer: it must be cast back to its real type before it is called.
        Registries().RegisterViewProc(Kind::Drawing, reinterpret_cast<AVRecordProc>(proc), clientData);
        return true;
    });
}

// Removal goes by kind and procedure, without clientData, so registrations of one procedure with
// different data cannot be told apart here.
ASBool VqAVAppUnregisterForPageViewDrawing(AVPageViewDrawProc proc)
{
    return VqAVService([&]() -> ASBool {
        Registries().UnregisterViewProc(Kind::Drawing, reinterpret_cast<AVRecordProc>(proc));
        return true;
    });
}

// Returns the registry's number, where the drawing registration returns a plain true.
ASInt32 VqAVAppRegisterForPageViewClicks(AVPageViewClickProc proc, void* clientData)
{
    return VqAVService(
        [&] { return Registries().RegisterViewProc(Kind::Click, reinterpret_cast<AVRecordProc>(proc), clientData); });
}

void VqAVAppUnregisterForPageViewClicks(AVPageViewClickProc proc)
{
    VqAVService([&] { Registries().UnregisterViewProc(Kind::Click, reinterpret_cast<AVRecordProc>(proc)); });
}

// Right clicks have a Kind of their own, so a procedure registered for both sorts of click needs
// both unregister calls.
ASInt32 VqAVAppRegisterForPageViewRightClicks(AVPageViewClickProc proc, void* clientData)
{
    return VqAVService([&] {
        return Registries().RegisterViewProc(Kind::RightClick, reinterpret_cast<AVRecordProc>(proc), clientData);
    });
}

void VqAVAppUnregisterForPageViewRightClicks(AVPageViewClickProc proc)
{
    VqAVService([&] { Registries().UnregisterViewProc(Kind::RightClick, reinterpret_cast<AVRecordProc>(proc)); });
}

ASCab VqAVAppGetPreferenceSection(const char* name)
{
    return VqAVService([&] { return App().Preferences().GetSection(name); });
}

// The dialog runs modally inside the call; the plug-in gets control back
// once the user closed it.
void VqAVAppShowPreferences(ASInt32 panel)
{
    VqAVService([&] { App().Ui().ShowPreferences(panel); });
}

// This and the next function go straight to the dialog hooks, without the service wrapper or App()
// used elsewhere here.
ASInt32 VqAVAppRegisterDialogWindow(void* window) { return AddModelessDialogHook(window); }

ASInt32 VqAVAppUnregisterDialogWindow(void* window) { return RemoveModelessDialogHook(window); }

char* VqAVAppChooseFile(const AVFileDialogRec* dialog)
{
    return VqAVService([&]() -> char* {
        // The size field tells which layout the caller was built with: the full record or its
        // first, shorter form. Any other size raises before the rest of the record is used.
        if (!dialog || (dialog->size != sizeof(AVFileDialogRec) && dialog->size != kAVFileDialogRecFirstSize))
            VqAVRaise(kVqErrBadParameter);
        std::string path;
        if (!App().Ui().ChooseFileForPlugIn(*dialog, path))
            return nullptr;
        // The string dies with this call, so the path is copied into a VqASMemAlloc block that the
        // caller owns and must release with VqASMemFree. The extra byte is for the terminating
        // null.
        auto* copy = static_cast<char*>(vq::hft::VqASMemAlloc(path.size() + 1));
        if (!copy)
            VqAVRaise(kVqErrOutOfMemory);
        std::memcpy(copy, path.c_str(), path.size() + 1);
        return copy;
    });
}

char* VqAVAppChooseFiles(const AVFileDialogRec* dialog)
{
    return VqAVService([&]() -> char* {
        // Adds one condition to the check in VqAVAppChooseFile: a save dialog cannot pick several
        // files, so a record with save set raises.
        if (!dialog || (dialog->size != sizeof(AVFileDialogRec) && dialog->size != kAVFileDialogRecFirstSize) ||
            dialog->save)
            VqAVRaise(kVqErrBadParameter);
        std::vector<std::string> paths;
        if (!App().Ui().ChooseFilesForPlugIn(*dialog, paths) || paths.empty())
            return nullptr;
        std::string block;
        // Each path is followed by a null and the list ends with one more: "/a" and "/b" become
        // "/a\0/b\0\0", seven bytes. An empty path is left out because its null would read as the
        // end of the list.
        for (const std::string& p : paths)
            if (!p.empty())
                block.append(p).push_back('\0');
        // Reached when the chooser gave only empty paths; the caller sees the same null as for no
        // choice.
        if (block.empty())
            return nullptr;
        auto* copy = static_cast<char*>(vq::hft::VqASMemAlloc(block.size() + 1));
        if (!copy)
            VqAVRaise(kVqErrOutOfMemory);
        // Copies by size because the block has nulls inside, where a string copy would stop at the
        // first path.
        std::memcpy(copy, block.data(), block.size());
        copy[block.size()] = '\0';
        return copy;
    });
}

char* VqAVAppChooseFolder(const char* title, const char* start)
{
    return VqAVService([&]() -> char* {
        // The string goes in as the starting folder and comes back as the chosen one, so start
        // itself is not changed.
        std::string path = start ? start : "";
        if (!App().Ui().ChooseFolderForPlugIn(title ? title : "", path))
            return nullptr;
        auto* copy = static_cast<char*>(vq::hft::VqASMemAlloc(path.size() + 1));
        if (!copy)
            VqAVRaise(kVqErrOutOfMemory);
        std::memcpy(copy, path.c_str(), path.size() + 1);
        return copy;
    });
}
