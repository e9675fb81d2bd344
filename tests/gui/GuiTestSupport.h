#pragma once
// Shared helpers of the window tests: letting the display catch up, pressing
// a dialog's buttons from inside its modal run, and a fixture that closes
// every window and removes every hook a test left behind.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <system_error>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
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

// The most a window test waits for a state it needs (a window shown, a
// script played, a file written): far beyond what a busy machine takes, so
// that only a state that never comes ends the wait.
inline constexpr std::chrono::seconds kPatience{240};

// Handles what the toolkit has queued and what the display server sends in
// answer, until two round trips in a row bring nothing and no idle handler
// asks for more: windows are then mapped, sized and laid out, and the
// events of simulated input handled. It waits for no time of its own; a
// window that never stops asking is left after kPatience. What comes later
// from outside the queue (a timer, another process, the pictures on the
// screen) is waited for with WaitUntil and the waits below.
inline void Settle()
{
    using Clock = std::chrono::steady_clock;
    const auto limit = Clock::now() + kPatience;
    // The toolkit finishes showing and sizing windows at idle time.
    wxYield();
    // A handler that asks for idle time again and again is heard out a
    // bounded number of times in a row.
    int moreIdle = 0;
    for (int quiet = 0; quiet < 2 && Clock::now() < limit;) {
        SyncWithDisplay();
        if (wxTheApp->Pending()) {
            quiet = 0;
            moreIdle = 0;
            wxYield();
        } else if (wxTheApp->ProcessIdle() && ++moreIdle < 100) {
            quiet = 0;
        } else if (++quiet < 2) {
            // Time for a timer started at once (the page view's repaint;
            // the windows layer runs none shorter than 10 ms) to come due
            // before the second look.
            std::this_thread::sleep_for(std::chrono::milliseconds(12));
        }
    }
}

// The fixed wait of older tests: at least ms of handling events, then
// Settle(). Tests wait for what they check instead (WaitUntil and the waits
// below), so a busy machine only makes them slower.
inline void Settle(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        wxYield();
        wxTheApp->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
    Settle();
}

// The rest between two looks at a state that comes from outside the queue:
// the test sleeps, so the program it drives has the processor.
inline void Rest(int ms = 10) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Serves the display until done() holds, looking again after every rest of
// restMs; a failure that names what was awaited when kPatience passes first.
template <class Done>
::testing::AssertionResult WaitUntil(Done done, const std::string& what, int restMs = 10)
{
    const auto end = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        Settle();
        if (done())
            return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() >= end)
            return ::testing::AssertionFailure() << "waited " << kPatience.count() << " s for " << what;
        Rest(restMs);
    }
}

// Serves the display while waiting() holds, for at most kPatience; true
// when the wait ended because waiting() stopped holding. restMs is the rest
// between two looks (a look that runs a program wants a longer one).
template <class Waiting>
bool WaitWhile(Waiting waiting, int restMs = 10)
{
    return WaitUntil([&] { return !waiting(); }, "", restMs);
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

// The shown top-level window of type T once it is on the screen with its
// events handled; null, with a failure naming it, after kPatience.
template <class T>
T* WaitForShown(const std::string& what = "the window")
{
    const auto onScreen = [] {
        T* w = Shown<T>();
        return w && w->IsShownOnScreen() ? w : nullptr;
    };
    const ::testing::AssertionResult shown = WaitUntil([&] { return onScreen() != nullptr; }, what + " to show");
    EXPECT_TRUE(shown);
    return shown ? onScreen() : nullptr;
}

// Whether window stands on the display where its parent put it: shown,
// mapped by the display server and given its size by its parent's layout.
// A busy machine can leave the layout of a window just shown, or of a page
// just chosen, for a later frame of the toolkit, and until then its place
// on the screen reads as the origin.
inline bool Placed(wxWindow* window)
{
    using WidgetTest = int (*)(void*);
    static const auto mapped = reinterpret_cast<WidgetTest>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
    static const auto width = reinterpret_cast<WidgetTest>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_width"));
    static const auto height = reinterpret_cast<WidgetTest>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_height"));
    if (!window || !window->IsShownOnScreen())
        return false;
    void* widget = window->GetHandle();
    if (!widget || !mapped || !width || !height)
        return !window->GetScreenRect().IsEmpty();
    return mapped(widget) && width(widget) > 1 && height(widget) > 1 && !window->GetScreenRect().IsEmpty();
}

// Until every window of windows is placed (see Placed).
inline ::testing::AssertionResult WaitUntilPlaced(std::initializer_list<wxWindow*> windows,
                                                  const std::string& what = "the windows")
{
    return WaitUntil(
        [&] { return std::all_of(windows.begin(), windows.end(), [](wxWindow* w) { return Placed(w); }); },
        what + " to be laid out");
}

// The middle of window on the screen, once it is placed there (a failure
// naming it when it never is): a click aimed from where a window stood
// before its layout would land elsewhere.
inline wxPoint CentreOnScreen(wxWindow* window, const std::string& what = "the window")
{
    if (!Placed(window)) {
        EXPECT_TRUE(WaitUntilPlaced({window}, what));
    }
    const wxRect r = window->GetScreenRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
}

// Until no top-level window of type T shows.
template <class T>
::testing::AssertionResult WaitUntilGone(const std::string& what = "the window")
{
    return WaitUntil([] { return Shown<T>() == nullptr; }, what + " to go");
}

// Until window (looked up by find() on every look, so that it may come and
// go) shows on the screen; null after kPatience.
template <class Find>
wxWindow* WaitForWindow(Find find, const std::string& what = "the window")
{
    const auto onScreen = [&]() -> wxWindow* {
        wxWindow* w = find();
        return w && w->IsShownOnScreen() ? w : nullptr;
    };
    const ::testing::AssertionResult shown = WaitUntil([&] { return onScreen() != nullptr; }, what + " to show");
    EXPECT_TRUE(shown);
    return shown ? onScreen() : nullptr;
}

// Until the file at path exists with at least one byte, as a writer of
// another process or a later event leaves it.
inline ::testing::AssertionResult WaitForFile(const std::string& path)
{
    return WaitUntil(
        [&] {
            std::error_code error;
            return std::filesystem::file_size(path, error) > 0 && !error;
        },
        "the file " + path + " to be written");
}

// Captures rect of the screen (all of it when empty) until shows(picture)
// holds and the next picture is the same (the painting is done); picture,
// when given, gets the last one. A failure naming what after kPatience.
template <class Shows>
::testing::AssertionResult WaitForScreen(Shows shows, const std::string& what, wxRect rect = {},
                                         wxImage* picture = nullptr)
{
    wxImage last;
    const auto same = [](const wxImage& a, const wxImage& b) {
        return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
               std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
    };
    const ::testing::AssertionResult seen = WaitUntil(
        [&] {
            wxImage now = vqtest::CaptureScreen(rect);
            const bool done = shows(now) && same(now, last);
            last = std::move(now);
            return done;
        },
        "the screen to show " + what, 20);
    if (picture)
        *picture = last;
    return seen;
}

// Until rect of the screen differs from before (a picture of the same rect).
inline ::testing::AssertionResult WaitForScreenChange(const wxImage& before, const std::string& what,
                                                      wxRect rect = {})
{
    return WaitForScreen(
        [&](const wxImage& now) {
            return now.IsOk() && (now.GetSize() != before.GetSize() ||
                                  !std::equal(now.GetData(), now.GetData() + 3 * now.GetWidth() * now.GetHeight(),
                                              before.GetData()));
        },
        what, rect);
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

// What rect of the screen (all of it when empty) shows once it is steady:
// the toolkit's queue handled and two pictures in a row alike, so what was
// asked to be drawn is drawn. A screen that keeps changing (a blinking
// caret, a moving bar) is taken as it is after ten seconds.
inline wxImage SteadyScreen(wxRect rect = {})
{
    Settle();
    wxImage shot = vqtest::CaptureScreen(rect);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (bool steady = false; !steady && std::chrono::steady_clock::now() < end;) {
        // Longer than a frame of the toolkit's, which paints on its clock.
        Rest(20);
        Settle();
        wxImage now = vqtest::CaptureScreen(rect);
        steady = now.IsOk() && shot.IsOk() && now.GetSize() == shot.GetSize() &&
                 std::equal(now.GetData(), now.GetData() + 3 * now.GetWidth() * now.GetHeight(), shot.GetData());
        shot = std::move(now);
    }
    return shot;
}

// Keeps what the whole screen shows as <name>.png in the build tree's
// screenshots folder, so a person can look at it; the picture is returned
// for the test's own checks. Only suites named MainProgram* have a display
// of their own (tests/CMakeLists.txt), where the picture is taken once the
// screen is steady; on the display the tests share, other tests' windows
// show in it and change it at any time, so it is taken at once.
inline wxImage KeepScreenshot(const std::string& name)
{
    const std::string folder = VQ_SCREENSHOT_DIR;
    wxFileName::Mkdir(wxString::FromUTF8(folder), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const char* own = std::getenv("VQ_OWN_DISPLAY");
    wxImage shot;
    if (own && std::string(own) == "1") {
        shot = SteadyScreen();
    } else {
        Settle();
        shot = vqtest::CaptureScreen();
    }
    EXPECT_TRUE(vqtest::SavePng(shot, folder + "/" + name + ".png")) << name;
    return shot;
}

// As KeepScreenshot, once the screen shows what shows() looks for (by
// default: anything, not all one colour); a failure naming the picture
// after kPatience, which keeps the screen as it then was. picture, when
// given, gets what was kept.
template <class Shows>
::testing::AssertionResult KeepScreenshotShowing(const std::string& name, Shows shows, wxImage* picture = nullptr)
{
    wxImage last;
    const ::testing::AssertionResult seen = WaitForScreen(shows, "what " + name + ".png is kept for", {}, &last);
    const std::string folder = VQ_SCREENSHOT_DIR;
    wxFileName::Mkdir(wxString::FromUTF8(folder), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    EXPECT_TRUE(vqtest::SavePng(last, folder + "/" + name + ".png")) << name;
    if (picture)
        *picture = last;
    return seen;
}

inline ::testing::AssertionResult KeepScreenshotShowing(const std::string& name, wxImage* picture = nullptr)
{
    return KeepScreenshotShowing(name, [](const wxImage& shot) { return vqtest::ShowsSomething(shot); }, picture);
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
// for its window to show on the screen, then acts on it. The steps run
// on a timer of the given id.
class Script {
public:
    using Find = std::function<wxWindow*()>;
    using Act = std::function<void(wxWindow*)>;

    explicit Script(unsigned timerId) : mTimer(timerId)
    {
        vq::ui::SetTimer(mTimer, 40, [this](unsigned) {
            if (mSteps.empty() || mActing)
                return;
            wxWindow* w = mSteps.front().first();
            if (!w) {
                mTicks = 0;
                return;
            }
            // Once it shows on the screen and, for a dialog, the loop of its
            // modal run has begun (a dialog that stays modeless is acted on
            // after some looks), with what its showing queued handled.
            auto* dialog = dynamic_cast<wxDialog*>(w);
            const wxEventLoopBase* loop = wxEventLoopBase::GetActive();
            const bool running = dialog && dialog->IsModal() && loop && loop->IsRunning();
            if (!w->IsShownOnScreen() || (dialog && !running && ++mTicks < 25))
                return;
            mTicks = 0;
            mActing = true;
            Settle();
            mActing = false;
            w = mSteps.front().first();
            if (!w || !w->IsShownOnScreen())
                return;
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
    bool mActing = false;  // handling the queue before a step
};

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
        Settle();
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
    wxWindow* popup = WaitForWindow([button] { return ShownColourPopup(button); }, "the colour popup");
    if (!popup)
        return false;
    if (!shot.empty())
        KeepScreenshot(shot);
    if (!PickSwatch(popup, index))
        return false;
    return WaitUntil([button] { return ShownColourPopup(button) == nullptr; }, "the colour popup to go");
}

}  // namespace guitest
