/*
 * Looks up the renderer module's entry points by name and keeps them as function pointers for
 * callers to use. Load stores the module handle and has to come before Bind, since each lookup
 * goes through that handle; Bind then starts the renderer through the pointer it has just found,
 * and Unbind stops it the same way.
 */
#include "host/viewer/CVqAVRenderer.h"

#include "host/app/VqAVRaise.h"
#include "platform/sys/VqSysModule.h"

namespace {

template <class T>
T RendererExport(void* module, const char* name)
{
    // With no module the answer is null, so Bind after a failed Load just leaves the pointers
    // null.
    return module ? reinterpret_cast<T>(vq::sys::FindSymbol(module, name)) : nullptr;
}

}  // namespace

bool CVqAVRenderer::Load(const std::string& folder, std::string* error)
{
    mModule = vq::sys::LoadModule(folder, "vprender.dll", error);
    return mModule != nullptr;
}

void CVqAVRenderer::Bind()
{
    initLibrary = RendererExport<VFR_InitLibraryProc>(mModule, "VFR_InitLibrary");
    exitLibrary = RendererExport<VFR_ExitLibraryProc>(mModule, "VFR_ExitLibrary");
    loadDocument = RendererExport<VFR_LoadDocumentProc>(mModule, "VFR_LoadDocument");
    closeDocument = RendererExport<VFR_CloseDocumentProc>(mModule, "VFR_CloseDocument");
    loadPage = RendererExport<VFR_LoadPageProc>(mModule, "VFR_LoadPage");
    loadPageEx = RendererExport<VFR_LoadPageExProc>(mModule, "VFR_LoadPageEx");
    closePage = RendererExport<VFR_ClosePageProc>(mModule, "VFR_ClosePage");
    renderPage = RendererExport<VFR_RenderPageProc>(mModule, "VFR_RenderPage");
    loadForm = RendererExport<VFR_LoadFormProc>(mModule, "VFR_LoadForm");
    renderForm = RendererExport<VFR_RenderFormProc>(mModule, "VFR_RenderForm");
    closeForm = RendererExport<VFR_CloseFormProc>(mModule, "VFR_CloseForm");
    // Tested because a module may lack the export.
    if (initLibrary)
        VqAVGuardedCall([this] { initLibrary(); });
}

void CVqAVRenderer::Unbind()
{
    if (exitLibrary)
        VqAVGuardedCall(exitLibrary);
}
