#pragma once
// The plug-in manager: finds the ".vpp" modules of a folder, hands each the
// base table in a handshake (PISetupSDK with version 0x10000), collects its
// four procedures (VeltoPlugInMain), runs the three start passes over all of
// them (first pass, second pass, init) and the unload pass at exit. Every call
// into a plug-in is guarded on its own. A module that lacks either entry
// point, or refuses the handshake, is freed at once, and whatever it
// registered while being set up is taken back first (see the hooks).

#include <functional>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

class CVqAVPlugInManager {
public:
    // Called around each plug-in's set-up: begin before PISetupSDK; end with
    // keep = false when the plug-in is given up (its registrations must go),
    // true when it stays.
    struct SetupHooks {
        std::function<void()> begin;
        std::function<void(bool keep)> end;
    };

    // "<program folder>plug_ins/"
    static std::string DefaultFolder();

    void LoadPlugIns(const std::string& folder, void* mainWindow, HFT* base, const SetupHooks& hooks);
    void StartPlugIns();
    void UnloadPlugIns();

    struct PlugIn {
        std::string name;
        void* module = nullptr;
        VqPIProcsRec procs{};
    };
    const std::vector<PlugIn>& PlugIns() const { return mPlugIns; }

private:
    std::vector<PlugIn> mPlugIns;
};
