#pragma once
// Shared helpers of the window tests: letting the display catch up, pressing
// a dialog's buttons from inside its modal run, and a fixture that closes
// every window and removes every hook a test left behind.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/toplevel.h>

#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMessageBox.h"
#include "platform/ui/VqUiServices.h"
#include "tests/support/ScreenCapture.h"

namespace guitest {

// Handles events for about ms milliseconds, so windows are mapped, sized and
// painted before a test reads them.
inline void Settle(int ms = 60)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The toolkit finishes showing and sizing windows at idle time.
    do {
        wxYield();
        wxTheApp->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
    wxYield();
}

// Sends the button command of the program id to window, as a click on that
// button does.
inline void Press(wxWindow* window, int id)
{
    const int wxId = vq::ui::WxId(id);
    wxCommandEvent click(wxEVT_BUTTON, wxId);
    click.SetEventObject(window->FindWindow(wxId) ? window->FindWindow(wxId) : window);
    window->GetEventHandler()->ProcessEvent(click);
}

// Keeps what the whole screen shows as <name>.png in the build tree's
// screenshots folder, so a person can look at it; the picture is returned
// for the test's own checks. Only suites named MainProgram* have a display
// of their own (tests/CMakeLists.txt); elsewhere other tests' windows would
// show in the picture.
inline wxImage KeepScreenshot(const std::string& name)
{
    const std::string folder = VQ_SCREENSHOT_DIR;
    wxFileName::Mkdir(wxString::FromUTF8(folder), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const wxImage shot = vqtest::CaptureScreen();
    EXPECT_TRUE(vqtest::SavePng(shot, folder + "/" + name + ".png")) << name;
    return shot;
}

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vq::ui::SetMessageBoxHook([this](const std::string& text, const std::string&, unsigned) {
            messages.push_back(text);
            return 1;
        });
    }
    void TearDown() override
    {
        vq::ui::SetMessageBoxHook({});
        vq::ui::SetFileDialogHook({});
        vq::ui::SetOpenWithDesktopHook({});
        for (wxWindow* w : wxTopLevelWindows)
            w->Destroy();
        Settle(10);
    }

    std::vector<std::string> messages;  // texts of the message boxes shown
};

}  // namespace guitest
