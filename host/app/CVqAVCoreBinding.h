#pragma once
// Binding the core library and the renderer by their module names, and the
// host's side of the function tables: the host's own table copies, AVHFT and
// ReservedHFT filled with the host's services, and base entries 12 to 16
// copied again once the plug-ins have published their tables.

#include <string>

#include "core/hft/VqTypes.h"
#include "platform/render/VqRenderApi.h"

class CVqAVCoreBinding {
public:
    // Loads "vpdf.dll" from folder; false with the loader's text in error.
    bool LoadCore(const std::string& folder, std::string* error);
    // 0 when the export is missing.
    ASInt32 CallInitializeApp();
    // Takes the base table from ProvideCoreHFT and binds the host's copies.
    // False with the message to show ("lProvideCoreHFT == NULL",
    // "gBaseHFT == NULL"); nothing may use the tables then.
    bool BindCoreTables(std::string* message);
    // Keeps the core's selectors 41 and 42, then writes every AVHFT selector:
    // the host's service where it has one, null elsewhere.
    void FillAVHFT();
    void FillReservedHFT();
    // Base entries 12 to 16 into the host's copies again.
    void CopyPlugInEntries();
    ASInt32 CallTerminateApp();

    HFT* BaseTable() const { return mBase; }
    void* CoreModule() const { return mCore; }

    // Uses a base table made elsewhere (tests that run without the core's
    // loader); binds the copies as BindCoreTables does.
    void UseBaseTable(HFT* base);

    // The core's own notification procedures, which the host's selectors 41
    // and 42 call for numbers up to 1000; null before FillAVHFT.
    static AVRecordProc CoreRegisterNotification();
    static AVRecordProc CoreUnregisterNotification();

private:
    void* mCore = nullptr;
    HFT* mBase = nullptr;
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
