#include "host/app/CVqAVPlugInManager.h"

#include <algorithm>

#include "host/app/VqAVRaise.h"
#include "platform/sys/VqSysModule.h"
#include "platform/sys/VqSysPath.h"
#include "platform/sys/VqSysStartTrace.h"

namespace {

bool IsPlugInName(const std::string& name)
{
    if (name.size() <= 4)
        return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    return ext == ".vpp";
}

void CallStart(VqPIStartProc proc)
{
    if (proc)
        VqAVGuardedCall(proc);
}

}  // namespace

std::string CVqAVPlugInManager::DefaultFolder() { return vq::sys::ProgramFolder() + "plug_ins/"; }

void CVqAVPlugInManager::LoadPlugIns(const std::string& folder, void* mainWindow, HFT* base,
                                     const SetupHooks& hooks)
{
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    vq::sys::FolderEnum list;
    if (!list.Open(dir))
        return;
    VqPIHandshakeRec handshake{};
    handshake.mainWindow = mainWindow;
    handshake.baseHFT = base;

    std::string name;
    while (list.Next(name)) {
        vq::sys::ItemInfo info;
        if (!IsPlugInName(name) || !vq::sys::GetItemInfo(dir + name, info) || info.isFolder)
            continue;
        void* module = vq::sys::LoadModule(dir, name, nullptr);
        if (!module)
            continue;
        handshake.module = module;
        handshake.extension = module;
        auto setup = reinterpret_cast<PISetupSDKProc>(vq::sys::FindSymbol(module, "PISetupSDK"));
        auto main = reinterpret_cast<VeltoPlugInMainProc>(vq::sys::FindSymbol(module, "VeltoPlugInMain"));
        if (!setup || !main) {
            vq::sys::FreeModule(module);
            continue;
        }
        if (hooks.begin)
            hooks.begin();
        PlugIn plugIn{name, module, {}};
        ASBool accepted = false;
        const bool setUp = VqAVGuardedCall([&] {
            accepted = setup(kVqPISDKVersion, &handshake);
            if (accepted)
                main(&plugIn.procs);
        });
        if (setUp && !accepted) {
            if (hooks.end)
                hooks.end(false);
            vq::sys::FreeModule(module);
            continue;
        }
        // A plug-in that failed after its handshake stays loaded (its code may
        // be registered) but takes no part in the passes.
        if (hooks.end)
            hooks.end(true);
        if (setUp)
            mPlugIns.push_back(plugIn);
        vq::sys::StartStep("plug-in loaded: " + name);
    }
}

void CVqAVPlugInManager::StartPlugIns()
{
    for (const PlugIn& p : mPlugIns)
        CallStart(p.procs.firstPass);
    for (const PlugIn& p : mPlugIns)
        CallStart(p.procs.secondPass);
    vq::sys::StartStep("plug-ins' early passes done");
    for (const PlugIn& p : mPlugIns) {
        CallStart(p.procs.init);
        vq::sys::StartStep("plug-in started: " + p.name);
    }
}

void CVqAVPlugInManager::UnloadPlugIns()
{
    for (const PlugIn& p : mPlugIns)
        if (p.procs.unload)
            VqAVGuardedCall(p.procs.unload);
    mPlugIns.clear();
}
