// A plug-in for the host's tests, built in several variants (FAKE_NAME and the
// FAKE_* switches). Every call the host makes into it is appended to the file
// named by VQ_FAKE_PLUGIN_LOG as "<name> <event>", so a test reads the order
// in which the host called each plug-in and what each saw of the tables.

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/hft/VqHFTCall.h"
#include "core/hft/VqTypes.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void Log(const std::string& event)
{
    const char* path = std::getenv("VQ_FAKE_PLUGIN_LOG");
    if (!path)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s %s\n", FAKE_NAME, event.c_str());
        std::fclose(f);
    }
}

HFT* gBase = nullptr;
void* gOwner = nullptr;

// What entry 14 holds when read straight from the base table.
std::string Sees14() { return std::string("sees14=") + (gBase && gBase[14] ? "1" : "0"); }

#ifdef FAKE_PUBLISH
// A service table published in the first pass: entry 14 (one slot), and entry
// 13 whose slot 1 logs the file it is asked to convert.
void AnnotsSlot() {}
HFTProc gAnnots[2] = {nullptr, reinterpret_cast<HFTProc>(&AnnotsSlot)};
PDDoc Convert(const char* path)
{
    Log(std::string("convert ") + path);
    return nullptr;
}
HFTProc gCreatePDF[3] = {nullptr, reinterpret_cast<HFTProc>(&Convert), nullptr};
#endif

template <int N>
void OnHostNotification(void*)
{
    Log("notify " + std::to_string(N));
}

#ifdef FAKE_REFUSE
void OnNotification(void*) { Log("notified"); }
ASAtom ToolType(AVTool) { return vq::hft::VqASAtomFromString("FakeRefusedTool"); }
AVToolRec gTool = [] {
    AVToolRec tool{};
    tool.size = sizeof tool;
    tool.GetType = &ToolType;
    return tool;
}();
#endif

[[maybe_unused]] ASInt32 FirstPass()
{
    Log("first");
#ifdef FAKE_THROW_FIRST
    throw std::runtime_error("first pass fails");
#endif
#ifdef FAKE_PUBLISH
    gBase[14] = gAnnots;
    gBase[13] = gCreatePDF;
#endif
    return 1;
}

[[maybe_unused]] ASInt32 SecondPass()
{
    Log("second");
    return 1;
}

[[maybe_unused]] ASInt32 Init()
{
    Log("init " + Sees14());
#ifdef FAKE_LISTEN
    vq::hft::VqAVAppRegisterNotification(1001, gOwner, reinterpret_cast<VqAVNotificationProc>(&OnHostNotification<1001>), nullptr);
    vq::hft::VqAVAppRegisterNotification(1038, gOwner, reinterpret_cast<VqAVNotificationProc>(&OnHostNotification<1038>), nullptr);
    vq::hft::VqAVAppRegisterNotification(1002, gOwner, reinterpret_cast<VqAVNotificationProc>(&OnHostNotification<1002>), nullptr);
#endif
    return 1;
}

[[maybe_unused]] void Unload() { Log("unload"); }

}  // namespace

FAKE_EXPORT ASBool PISetupSDK(ASInt32 version, VqPIHandshakeRec* handshake)
{
    if (version != kVqPISDKVersion || !handshake)
        return false;
    gBase = handshake->baseHFT;
    gOwner = handshake->extension;
    vq::hft::Bind(gBase);
    Log("setup " + Sees14() + (handshake->module == handshake->extension ? " module=extension" : ""));
#ifdef FAKE_REFUSE
    // Registers, then refuses: the host must take all of it back.
    vq::hft::VqAVAppRegisterTool(&gTool);
    vq::hft::VqAVAppRegisterNotification(1003, gOwner, reinterpret_cast<VqAVNotificationProc>(&OnNotification), nullptr);
    vq::hft::VqAVAppRegisterNotification(55, gOwner, reinterpret_cast<VqAVNotificationProc>(&OnNotification), nullptr);
    return false;
#else
    return true;
#endif
}

#ifndef FAKE_NO_MAIN
FAKE_EXPORT ASInt32 VeltoPlugInMain(VqPIProcsRec* procs)
{
    Log("main");
    procs->init = &Init;
    procs->unload = &Unload;
    procs->firstPass = &FirstPass;
    procs->secondPass = &SecondPass;
    return 1;
}
#endif
