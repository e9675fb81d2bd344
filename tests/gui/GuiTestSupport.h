#pragma once
// Shared helpers of the window tests: letting the display catch up, pressing
// a dialog's buttons from inside its modal run, and a fixture that closes
// every window and removes every hook a test left behind.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/filename.h>
#include <wx/popupwin.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMessageBox.h"
#include "platform/ui/VqUiServices.h"
#include "tests/support/ScreenCapture.h"

namespace guitest {

// The toolkit's own widget behind a slider, to ask where it draws the thumb.
struct SliderScale : wxSlider {
    static void* Of(wxSlider* s) { return s->*(&SliderScale::m_scale); }
};

// Where the toolkit places the slider's thumb, in pixels of the slider
// along its track: false when the toolkit does not tell.
inline bool SliderThumb(wxSlider* slider, int& start, int& end)
{
    using SliderRange = void (*)(void*, int*, int*);
    static const auto range = reinterpret_cast<SliderRange>(dlsym(RTLD_DEFAULT, "gtk_range_get_slider_range"));
    start = end = -1;
    if (!range || !slider || !SliderScale::Of(slider))
        return false;
    range(SliderScale::Of(slider), &start, &end);
    return start >= 0 && end > start;
}

// A round trip to the display server: what it sent in answer to the
// requests made so far (exposures, sizes, the pointer's and keys' events)
// is then waiting to be handled. The toolkit's own call is looked up in the
// running program, which has it loaded, so the tests need not link it.
inline void SyncWithDisplay()
{
    using DefaultDisplay = void* (*)();
    using Sync = void (*)(void*);
    static const auto defaultDisplay = reinterpret_cast<DefaultDisplay>(dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
    static const auto sync = reinterpret_cast<Sync>(dlsym(RTLD_DEFAULT, "gdk_display_sync"));
    if (defaultDisplay && sync)
        if (void* display = defaultDisplay())
            sync(display);
}

// Handles events for at least ms milliseconds and then until the display
// has nothing more to say, so windows are mapped, sized and painted before
// a test reads them, however slowly a busy machine gets there; a window
// that never stops asking is left after half a minute.
inline void Settle(int ms = 60)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    const auto limit = end + std::chrono::seconds(30);
    // The toolkit finishes showing and sizing windows at idle time.
    do {
        wxYield();
        wxTheApp->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < end);
    for (int quiet = 0; quiet < 2 && Clock::now() < limit;) {
        SyncWithDisplay();
        if (wxTheApp->Pending()) {
            quiet = 0;
            wxYield();
            wxTheApp->ProcessIdle();
        } else {
            ++quiet;
        }
    }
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

// A colour button of the GUI layer used as a person does: pressed, it
// opens its popup; a swatch of the palette (index row by row, ten a row)
// clicked there tells the button's owner once the popup has gone.
void PressColourButton(wxWindow* button);
// The button's popup while it shows; null otherwise.
wxWindow* ShownColourPopup(wxWindow* button);
// False when the popup has no such swatch.
bool PickSwatch(wxWindow* popup, std::size_t index);
// All three with the display served between them; shot, when not empty,
// names a screenshot of the open popup. False when no popup or no such
// swatch showed.
bool PickFromColourButton(wxWindow* button, std::size_t index, const std::string& shot = "");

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

// The top-level window of type T that is shown; null when none.
template <class T>
T* Shown()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<T*>(w); d && d->IsShown())
            return d;
    return nullptr;
}

// What the control of the program id shows: an edit's value, any other
// control's label.
inline std::string Text(wxWindow* dialog, int id)
{
    wxWindow* w = dialog->FindWindow(vq::ui::WxId(id));
    if (auto* edit = dynamic_cast<wxTextCtrl*>(w))
        return edit->GetValue().utf8_string();
    return w ? w->GetLabel().utf8_string() : std::string();
}

// The person at the screen, for windows that run modally: each step waits
// for its window, lets it show for a moment, then acts on it. The steps run
// on a timer of the given id.
class Script {
public:
    using Find = std::function<wxWindow*()>;
    using Act = std::function<void(wxWindow*)>;

    explicit Script(unsigned timerId) : mTimer(timerId)
    {
        vq::ui::SetTimer(mTimer, 40, [this](unsigned) {
            if (mSteps.empty())
                return;
            wxWindow* w = mSteps.front().first();
            if (!w) {
                mTicks = 0;
                return;
            }
            if (++mTicks < 8)
                return;
            mTicks = 0;
            const Act act = mSteps.front().second;
            mSteps.pop_front();
            act(w);
        });
    }
    ~Script() { vq::ui::KillTimer(mTimer); }
    void Then(Find find, Act act) { mSteps.emplace_back(std::move(find), std::move(act)); }
    bool Done() const { return mSteps.empty(); }

private:
    unsigned mTimer;
    std::deque<std::pair<Find, Act>> mSteps;
    int mTicks = 0;
};

// The most a window test waits for a state it needs (a window shown, a
// script played, a file written): far beyond what a busy machine takes, so
// that only a state that never comes ends the wait.
inline constexpr std::chrono::seconds kPatience{240};

// Serves the display while waiting() holds, for at most kPatience; true
// when the wait ended because waiting() stopped holding.
template <class Waiting>
bool WaitWhile(Waiting waiting, int stepMs = 50)
{
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (waiting()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        Settle(stepMs);
    }
    return true;
}

// While it lives, presses at one place count as one double or triple click
// however far apart a busy machine sends them: the toolkit's double-click
// time, which its own pairing of presses and the program's count of a third
// click both read, outlasts any wait. Its end gives the time back, so later
// clicks are single ones again.
class PatientClicks {
public:
    PatientClicks()
    {
        if (!Settings())
            return;
        Get()(Settings(), kKey, &mSaved, nullptr);
        const int patient = static_cast<int>(std::chrono::milliseconds(2 * kPatience).count());
        Set()(Settings(), kKey, patient, nullptr);
    }
    ~PatientClicks()
    {
        if (Settings() && mSaved > 0)
            Set()(Settings(), kKey, mSaved, nullptr);
    }
    PatientClicks(const PatientClicks&) = delete;
    PatientClicks& operator=(const PatientClicks&) = delete;
    // Whether the toolkit's settings were found (the time is changed).
    bool Active() const { return Settings() != nullptr && mSaved > 0; }

private:
    static constexpr const char* kKey = "gtk-double-click-time";
    using Property = void (*)(void*, const char*, ...);
    static void* Settings()
    {
        using DefaultSettings = void* (*)();
        static const auto settings = reinterpret_cast<DefaultSettings>(dlsym(RTLD_DEFAULT, "gtk_settings_get_default"));
        return settings && Get() && Set() ? settings() : nullptr;
    }
    static Property Get()
    {
        static const auto get = reinterpret_cast<Property>(dlsym(RTLD_DEFAULT, "g_object_get"));
        return get;
    }
    static Property Set()
    {
        static const auto set = reinterpret_cast<Property>(dlsym(RTLD_DEFAULT, "g_object_set"));
        return set;
    }
    int mSaved = 0;
};

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vq::ui::SetMessageBoxHook([this](const std::string& text, const std::string&, unsigned type) {
            messages.push_back(text);
            messageTypes.push_back(type);
            return 1;
        });
    }
    void TearDown() override
    {
        vq::ui::SetMessageBoxHook({});
        vq::ui::SetFileDialogHook({});
        vq::ui::SetFolderDialogHook({});
        vq::ui::SetOpenWithDesktopHook({});
        for (wxWindow* w : wxTopLevelWindows)
            w->Destroy();
        Settle(10);
    }

    std::vector<std::string> messages;  // texts of the message boxes shown
    std::vector<unsigned> messageTypes;  // and their buttons and icons (kMb...)
};

inline void PressColourButton(wxWindow* button)
{
    wxCommandEvent press(wxEVT_BUTTON, button->GetId());
    press.SetEventObject(button);
    button->ProcessWindowEvent(press);
}

inline wxWindow* ShownColourPopup(wxWindow* button)
{
    for (wxWindow* child : button->GetChildren())
        if (auto* p = dynamic_cast<wxPopupTransientWindow*>(child); p && p->IsShown())
            return p;
    return nullptr;
}

inline bool PickSwatch(wxWindow* popup, std::size_t index)
{
    std::vector<wxBitmapButton*> swatches;
    for (wxWindow* child : popup->GetChildren())
        if (auto* b = dynamic_cast<wxBitmapButton*>(child))
            swatches.push_back(b);
    if (index >= swatches.size())
        return false;
    wxCommandEvent pick(wxEVT_BUTTON, swatches[index]->GetId());
    pick.SetEventObject(swatches[index]);
    swatches[index]->ProcessWindowEvent(pick);
    return true;
}

inline bool PickFromColourButton(wxWindow* button, std::size_t index, const std::string& shot)
{
    if (!button)
        return false;
    PressColourButton(button);
    Settle(150);
    wxWindow* popup = ShownColourPopup(button);
    if (!popup)
        return false;
    if (!shot.empty())
        KeepScreenshot(shot);
    if (!PickSwatch(popup, index))
        return false;
    Settle(150);
    return true;
}

}  // namespace guitest
