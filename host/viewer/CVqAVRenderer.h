#pragma once
// Binding the renderer "vprender.dll" by its module name: its entry points,
// which the page views and printing draw through.

#include <string>

#include "render/VqRenderApi.h"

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
