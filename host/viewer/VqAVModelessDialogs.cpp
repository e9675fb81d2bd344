/*
 * Keeps the set of registered windows and the flag for the key hook in step. The first add
 * installs the hook before the window enters the set, so a failed install leaves no entry; later
 * adds skip that step. Removing the last window clears the flag before the window layer is asked
 * to take the hook away, so the next add installs again even if that failed.
 */
#include "host/viewer/VqAVModelessDialogs.h"

#include "host/app/CVqAVApp.h"

namespace {

std::set<void*>& Windows()
{
    static std::set<void*> windows;
    return windows;
}

bool gHookInstalled = false;

}  // namespace

ASInt32 ResultFromSystemError(ASInt32 error)
{
    if (error <= 0)
        return error;
    // Error 5 becomes 0x80070005, which is negative as an ASInt32.
    return static_cast<ASInt32>(0x80070000u | (static_cast<ASUns32>(error) & 0xFFFFu));
}

ASInt32 AddModelessDialogHook(void* window)
{
    if (!window)
        return kAVResultInvalidArg;
    if (!gHookInstalled) {
        CVqAVApp* app = CVqAVApp::Current();
        if (!app || !app->Ui().InstallDialogKeyHook())
            return kAVResultUnexpected;
        gHookInstalled = true;
    }
    Windows().insert(window);
    return 0;
}

ASInt32 RemoveModelessDialogHook(void* window)
{
    if (!Windows().erase(window))
        return kAVResultInvalidArg;
    if (!Windows().empty() || !gHookInstalled)
        return 0;
    gHookInstalled = false;
    CVqAVApp* app = CVqAVApp::Current();
    return app ? ResultFromSystemError(app->Ui().RemoveDialogKeyHook()) : 0;
}

const std::set<void*>& ModelessDialogWindows() { return Windows(); }

bool ModelessDialogHookInstalled() { return gHookInstalled; }
