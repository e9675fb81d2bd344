#include "host/app/CVqAVCoreBinding.h"

#include "core/hft/VqHFTCall.h"
#include "host/app/VqAVServices.h"
#include "host/app/VqAVRaise.h"
#include "platform/sys/VqSysModule.h"

namespace {

AVRecordProc gCoreRegister = nullptr;
AVRecordProc gCoreUnregister = nullptr;

template <class T>
T Export(void* module, const char* name)
{
    return module ? reinterpret_cast<T>(vq::sys::FindSymbol(module, name)) : nullptr;
}

// Starts or stops a library through an entry point it may lack; whatever it
// throws is dropped.
ASInt32 CallLifecycle(void* module, const char* name)
{
    auto proc = Export<ASInt32 (*)()>(module, name);
    ASInt32 result = 0;
    if (proc)
        VqAVGuardedCall([&] { result = proc(); });
    return result;
}

}  // namespace

bool CVqAVCoreBinding::LoadCore(const std::string& folder, std::string* error)
{
    mCore = vq::sys::LoadModule(folder, "vpdf.dll", error);
    return mCore != nullptr;
}

ASInt32 CVqAVCoreBinding::CallInitializeApp() { return CallLifecycle(mCore, "InitializeApp"); }

ASInt32 CVqAVCoreBinding::CallTerminateApp() { return CallLifecycle(mCore, "TerminateApp"); }

bool CVqAVCoreBinding::BindCoreTables(std::string* message)
{
    auto provide = Export<ProvideCoreHFTProc>(mCore, "ProvideCoreHFT");
    if (!provide) {
        *message = "lProvideCoreHFT == NULL";
        return false;
    }
    HFT* base = nullptr;
    VqAVGuardedCall([&] { base = provide(); });
    if (!base) {
        *message = "gBaseHFT == NULL";
        return false;
    }
    UseBaseTable(base);
    return true;
}

void CVqAVCoreBinding::UseBaseTable(HFT* base)
{
    mBase = base;
    vq::hft::Bind(base);
}

void CVqAVCoreBinding::FillAVHFT()
{
    HFT table = mBase ? mBase[vq::hft::kAVHFT] : nullptr;
    if (!table)
        return;
    // Filled a second time in one process (the core stays loaded), the
    // table already holds the host's routers: the core's own procedures are
    // the ones kept from the first time.
    if (table[41] != reinterpret_cast<HFTProc>(&::VqAVAppRegisterNotification))
        gCoreRegister = table[41];
    if (table[42] != reinterpret_cast<HFTProc>(&::VqAVAppUnregisterNotification))
        gCoreUnregister = table[42];
    for (int s = 1; s <= kVqAVHFTCapacity; ++s)
        table[s] = nullptr;
#define VQ_TABLE(name, base, capacity)
#define VQ_SLOT(selector, name, result, params)
#define VQ_PENDING(selector, name)
#define VQ_HOST_PENDING(selector, name)
#define VQ_HOST_SLOT(selector, name, result, params) \
    table[selector] = reinterpret_cast<HFTProc>(static_cast<result(*) params>(&::name));
#include "core/hft/tables/AVHFT.def"
    table[41] = reinterpret_cast<HFTProc>(&::VqAVAppRegisterNotification);
    table[42] = reinterpret_cast<HFTProc>(&::VqAVAppUnregisterNotification);
}

void CVqAVCoreBinding::FillReservedHFT()
{
    HFT table = mBase ? mBase[vq::hft::kReservedHFT] : nullptr;
    if (!table)
        return;
    for (int s = 1; s <= kVqReservedHFTCapacity; ++s)
        table[s] = nullptr;
#include "core/hft/tables/ReservedHFT.def"
#undef VQ_TABLE
#undef VQ_SLOT
#undef VQ_PENDING
#undef VQ_HOST_PENDING
#undef VQ_HOST_SLOT
}

void CVqAVCoreBinding::CopyPlugInEntries()
{
    for (int i = vq::hft::kCoreTableCount; i < vq::hft::kCopiedEntryCount; ++i)
        vq::hft::gTables[i] = vq::hft::TablePair{mBase ? mBase[i] : nullptr, vq::hft::kHFTVersion};
}

AVRecordProc CVqAVCoreBinding::CoreRegisterNotification() { return gCoreRegister; }
AVRecordProc CVqAVCoreBinding::CoreUnregisterNotification() { return gCoreUnregister; }

bool CVqAVRenderer::Load(const std::string& folder, std::string* error)
{
    mModule = vq::sys::LoadModule(folder, "vprender.dll", error);
    return mModule != nullptr;
}

void CVqAVRenderer::Bind()
{
    initLibrary = Export<VFR_InitLibraryProc>(mModule, "VFR_InitLibrary");
    exitLibrary = Export<VFR_ExitLibraryProc>(mModule, "VFR_ExitLibrary");
    loadDocument = Export<VFR_LoadDocumentProc>(mModule, "VFR_LoadDocument");
    closeDocument = Export<VFR_CloseDocumentProc>(mModule, "VFR_CloseDocument");
    loadPage = Export<VFR_LoadPageProc>(mModule, "VFR_LoadPage");
    loadPageEx = Export<VFR_LoadPageExProc>(mModule, "VFR_LoadPageEx");
    closePage = Export<VFR_ClosePageProc>(mModule, "VFR_ClosePage");
    renderPage = Export<VFR_RenderPageProc>(mModule, "VFR_RenderPage");
    loadForm = Export<VFR_LoadFormProc>(mModule, "VFR_LoadForm");
    renderForm = Export<VFR_RenderFormProc>(mModule, "VFR_RenderForm");
    closeForm = Export<VFR_CloseFormProc>(mModule, "VFR_CloseForm");
    if (initLibrary)
        VqAVGuardedCall([this] { initLibrary(); });
}

void CVqAVRenderer::Unbind()
{
    if (exitLibrary)
        VqAVGuardedCall(exitLibrary);
}
