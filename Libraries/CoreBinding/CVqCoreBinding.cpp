/*
 * Loads the core module, calls its exports by name and binds the program's tables to the base
 * table it provides. LoadCore has to succeed first, because the other calls look their symbols up
 * in that module; UseBaseTable alone works without it.
 */
#include "Libraries/CoreBinding/CVqCoreBinding.h"

#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysModule.h"

bool CVqCoreBinding::LoadCore(const std::string& folder, std::string* error)
{
    mCore = vq::sys::LoadModule(folder, "vpdf.dll", error);
    return mCore != nullptr;
}

ASInt32 CVqCoreBinding::CallLifecycle(const char* name)
{
    // An unloaded module, a missing export and an exception all end as 0, so the caller cannot
    // tell them apart.
    auto proc = mCore ? reinterpret_cast<ASInt32 (*)()>(vq::sys::FindSymbol(mCore, name)) : nullptr;
    ASInt32 result = 0;
    if (proc) {
        try {
            result = proc();
        } catch (...) {
        }
    }
    return result;
}

ASInt32 CVqCoreBinding::CallInitializeApp() { return CallLifecycle("InitializeApp"); }

ASInt32 CVqCoreBinding::CallTerminateApp() { return CallLifecycle("TerminateApp"); }

bool CVqCoreBinding::BindCoreTables(std::string* message)
{
    auto provide = mCore ? reinterpret_cast<ProvideCoreHFTProc>(vq::sys::FindSymbol(mCore, "ProvideCoreHFT")) : nullptr;
    if (!provide) {
        *message = "lProvideCoreHFT == NULL";
        return false;
    }
    HFT* base = nullptr;
    try {
        base = provide();
    } catch (...) {
        // A throwing provider is reported like one that returns null.
        base = nullptr;
    }
    if (!base) {
        *message = "gBaseHFT == NULL";
        return false;
    }
    UseBaseTable(base);
    return true;
}

void CVqCoreBinding::UseBaseTable(HFT* base)
{
    mBase = base;
    vq::hft::Bind(base);
}
