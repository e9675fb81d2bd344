#pragma once
// The host's tests run the main program's logic against the real core, loaded
// once per process through the host's own binding (as the program does), with
// a stand-in for the windows.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVCoreBinding.h"

namespace hosttest {

// The core, started and bound once; AVHFT and ReservedHFT filled by the host.
struct BoundCore {
    CVqAVCoreBinding binding;
    HFT avBefore = nullptr;        // entry 8 as the core handed it out
    HFT baseBefore[12] = {};       // entries 0 to 11 before the host filled anything
    AVRecordProc coreSlot41 = nullptr;
    AVRecordProc coreSlot42 = nullptr;
    bool ok = false;
    std::string message;

    static BoundCore& Get()
    {
        static BoundCore core;
        return core;
    }

private:
    BoundCore()
    {
        std::string error;
        if (!binding.LoadCore(VQ_TEST_BIN_DIR "/", &error)) {
            message = error;
            return;
        }
        binding.CallInitializeApp();
        if (!binding.BindCoreTables(&message))
            return;
        for (int i = 0; i < 12; ++i)
            baseBefore[i] = binding.BaseTable()[i];
        avBefore = binding.BaseTable()[8];
        coreSlot41 = avBefore[41];
        coreSlot42 = avBefore[42];
        binding.FillAVHFT();
        binding.FillReservedHFT();
        ok = true;
    }
};

// Records what start-up asks of the windows; timers are kept, not run.
class FakeUi : public CVqAVAppUi {
public:
    void AlertNote(const std::string& text) override { alerts.push_back(text); }
    void MessageBox(const std::string& text, const std::string&, bool) override { alerts.push_back(text); }
    bool CreateMainFrame() override { return true; }
    void* MainWindow() override { return this; }
    void ShowMainFrame() override {}
    void BringToFront() override { ++broughtToFront; }
    void SetTimer(unsigned id, unsigned, std::function<void(unsigned)> proc) override { timers[id] = std::move(proc); }
    void KillTimer(unsigned id) override { timers.erase(id); }
    bool MouseIsDown() override { return mouseDown; }
    AVDoc OpenDocument(const std::string& path) override
    {
        opened.push_back(path);
        return nullptr;
    }

    bool ChooseFilesToOpen(std::vector<std::string>& paths) override
    {
        paths = chosen;
        return !chosen.empty();
    }

    std::vector<std::string> chosen;  // what the open-file dialog answers
    std::vector<std::string> alerts;
    std::vector<std::string> opened;
    std::map<unsigned, std::function<void(unsigned)>> timers;
    int broughtToFront = 0;
    bool mouseDown = false;
};

// A fresh application object over the bound core.
class HostTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(BoundCore::Get().ok) << BoundCore::Get().message; }

    FakeUi ui;
    CVqAVApp app{ui};
};

}  // namespace hosttest
