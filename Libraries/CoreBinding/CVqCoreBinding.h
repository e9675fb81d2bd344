#pragma once
// The core library bound by its module name: loaded from a folder, started,
// its base table taken and the program's table copies bound to it. Every
// program of the suite that uses the core starts this way.

#include <string>

#include "core/hft/VqTypes.h"

class CVqCoreBinding {
public:
    // Loads "vpdf.dll" from folder; false with the loader's text in error.
    bool LoadCore(const std::string& folder, std::string* error);
    // 0 when the export is missing.
    ASInt32 CallInitializeApp();
    // Takes the base table from ProvideCoreHFT and binds the program's copies.
    // False with the message to show ("lProvideCoreHFT == NULL",
    // "gBaseHFT == NULL"); nothing may use the tables then.
    bool BindCoreTables(std::string* message);
    ASInt32 CallTerminateApp();

    HFT* BaseTable() const { return mBase; }
    void* CoreModule() const { return mCore; }

    // Uses a base table made elsewhere (tests that run without the core's
    // loader); binds the copies as BindCoreTables does.
    void UseBaseTable(HFT* base);

    // The caption of the box that shows BindCoreTables' message.
    static constexpr const char* kBindCaption = "pimain; PISetupSDK(...)";

protected:
    // Starts or stops the core through an entry point it may lack; whatever
    // it throws is dropped.
    ASInt32 CallLifecycle(const char* name);

private:
    void* mCore = nullptr;
    HFT* mBase = nullptr;
};
