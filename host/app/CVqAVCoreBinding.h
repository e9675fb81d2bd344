#pragma once
// Binding the renderer by its module name, and the host's side of the
// function tables over the core's binding (shared with the form filler):
// AVHFT and ReservedHFT filled with the host's services, and base entries 12
// to 16 copied again once the plug-ins have published their tables.

#include <string>

#include "Libraries/CoreBinding/CVqCoreBinding.h"
#include "core/hft/VqTypes.h"
#include "platform/render/VqRenderApi.h"

class CVqAVCoreBinding : public CVqCoreBinding {
public:
    // Keeps the core's selectors 41 and 42, then writes every AVHFT selector:
    // the host's service where it has one, null elsewhere.
    void FillAVHFT();
    void FillReservedHFT();
    // Base entries 12 to 16 into the host's copies again.
    void CopyPlugInEntries();

    // The core's own notification procedures, which the host's selectors 41
    // and 42 call for numbers up to 1000; null before FillAVHFT.
    static AVRecordProc CoreRegisterNotification();
    static AVRecordProc CoreUnregisterNotification();
};

// The renderer's entry points, each null when the module lacks it.
class CVqAVRenderer {
public:
    // Loads "vprender.dll" from folder; false with the loader's text.
    bool Load(const std::string& folder, std::string* error);
    // Looks up every entry point and starts the renderer when it can.
    void Bind();
    // Stops the renderer when it can.
    void Unbind();
    bool IsLoaded() const { return mModule != nullptr; }

    VFR_InitLibraryProc initLibrary = nullptr;
    VFR_ExitLibraryProc exitLibrary = nullptr;
    VFR_LoadDocumentProc loadDocument = nullptr;
    VFR_CloseDocumentProc closeDocument = nullptr;
    VFR_LoadPageProc loadPage = nullptr;
    VFR_LoadPageExProc loadPageEx = nullptr;
    VFR_ClosePageProc closePage = nullptr;
    VFR_RenderPageProc renderPage = nullptr;
    VFR_LoadFormProc loadForm = nullptr;
    VFR_RenderFormProc renderForm = nullptr;
    VFR_CloseFormProc closeForm = nullptr;

private:
    void* mModule = nullptr;
};
