#include "platform/ui/VqUiServices.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <dlfcn.h>

#include <gio/gio.h>

#include <wx/process.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/utils.h>
#include <wx/clipbrd.h>
#include <wx/debug.h>
#include <wx/dialog.h>
#include <wx/dataobj.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/window.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "platform/sys/VqSysPath.h"
#include "platform/ui/VqUiMessageBox.h"

namespace vq::ui {
namespace {

constexpr unsigned kShortestTimerMs = 10;

// The toolkit wakes idle time after every timer's tick, and idle time asks
// every window's command states again. A watch timer's tick needs none of
// that: an idle program would work at every tick. What its procedure does
// through the windows (events, windows made or closed) wakes idle time as
// usual, as do the display's events.
bool gWatchTickDone = false;
// Events handled so far: a watch procedure that handled one (a close, a
// command) acted, and idle time must follow, as it must for a window it left
// to be deleted there.
unsigned long gEventsHandled = 0;

class EventCounter : public wxEventFilter {
public:
    int FilterEvent(wxEvent&) override
    {
        ++gEventsHandled;
        return Event_Skip;
    }
};

// The menus shown, oldest first. A popup menu runs a loop of its own inside
// the code that popped it up, and the windows that code works on must
// outlive that loop: whoever would destroy them closes the menus first.
std::vector<wxMenu*>& ShownMenus()
{
    static std::vector<wxMenu*> menus;
    return menus;
}

class MenuWatch : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        if (type != wxEVT_MENU_OPEN && type != wxEVT_MENU_CLOSE)
            return Event_Skip;
        wxMenu* menu = static_cast<wxMenuEvent&>(event).GetMenu();
        std::erase(ShownMenus(), menu);
        if (type == wxEVT_MENU_OPEN && menu)
            ShownMenus().push_back(menu);
        return Event_Skip;
    }
};

class App : public wxApp {
public:
    App()
    {
        AddFilter(&mCounter);
        AddFilter(&mMenus);
    }
    ~App() override
    {
        RemoveFilter(&mMenus);
        RemoveFilter(&mCounter);
    }

    void WakeUpIdle() override
    {
        if (!std::exchange(gWatchTickDone, false))
            wxApp::WakeUpIdle();
    }

private:
    EventCounter mCounter;
    MenuWatch mMenus;
};

class IdTimer : public wxTimer {
public:
    IdTimer(unsigned id, TimerProc proc, bool watch) : mId(id), mProc(std::move(proc)), mWatch(watch) {}
    void Notify() override
    {
        // The procedure may kill this timer; keep a copy of it alive.
        const TimerProc proc = mProc;
        const bool watch = mWatch;
        const unsigned long handled = gEventsHandled;
        proc(mId);
        // The toolkit's wake-up follows the procedure.
        gWatchTickDone = watch && gEventsHandled == handled && wxPendingDelete.IsEmpty();
    }

private:
    unsigned mId;
    TimerProc mProc;
    bool mWatch;
};

std::map<unsigned, std::unique_ptr<IdTimer>>& Timers()
{
    static std::map<unsigned, std::unique_ptr<IdTimer>> timers;
    return timers;
}

std::function<void()>& IdleHook()
{
    static std::function<void()> hook;
    return hook;
}

bool gIdleBound = false;

void OnIdle(wxIdleEvent& event)
{
    if (IdleHook())
        IdleHook()();
    event.Skip();
}

}  // namespace

bool StartToolkit(int& argc, char** argv)
{
    if (!wxTheApp)
        wxApp::SetInstance(new App);
    // The toolkit opens the display's OpenGL driver at start only to choose
    // a visual; nothing here draws with OpenGL, and loading the driver (with
    // its shader compiler on software renderers) costs more than the rest of
    // the toolkit's start. Programs we start keep the user's setting.
    const bool ownGlSetting = !std::getenv("GDK_GL");
    if (ownGlSetting)
        ::setenv("GDK_GL", "disable", 1);
    const bool started = wxEntryStart(argc, argv);
    if (ownGlSetting)
        ::unsetenv("GDK_GL");
    if (!started)
        return false;
    return wxTheApp->CallOnInit();
}

void SetProgramName(const std::string& name)
{
    if (wxTheApp)
        wxTheApp->SetAppDisplayName(wxString::FromUTF8(name));
}

std::string ProgramName() { return wxTheApp ? wxTheApp->GetAppDisplayName().utf8_string() : std::string(); }

void LogToolkitAssertions()
{
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg) {
        std::fprintf(stderr, "toolkit assertion failed in %s (%s:%d): %s %s\n", func.utf8_string().c_str(),
                     file.utf8_string().c_str(), line, cond.utf8_string().c_str(), msg.utf8_string().c_str());
    });
}

bool EndNewestModalDialog()
{
    // A message box stands in front of whatever dialog opened it.
    if (EndNewestMessageBox())
        return true;
    wxDialog* newest = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
            newest = d;
    if (!newest)
        return false;
    newest->EndModal(wxID_CANCEL);
    return true;
}

bool EndNewestPopupMenu()
{
    if (ShownMenus().empty())
        return false;
    wxMenu* newest = ShownMenus().back();
    ShownMenus().pop_back();
#ifdef __WXGTK__
    // The toolkit offers no way to close a menu it shows; hiding its window
    // ends the menu's loop as Escape would, with nothing chosen.
    using Popdown = void (*)(void*);
    static const auto popdown = reinterpret_cast<Popdown>(dlsym(RTLD_DEFAULT, "gtk_menu_popdown"));
    if (popdown && newest->m_menu)
        popdown(newest->m_menu);
#endif
    return true;
}

void StopToolkit()
{
    Timers().clear();
    if (gIdleBound && wxTheApp)
        wxTheApp->Unbind(wxEVT_IDLE, &OnIdle);
    gIdleBound = false;
    IdleHook() = nullptr;
    wxTheApp->OnExit();
    wxEntryCleanup();
}

namespace {

// ownLoop: a loop made for this pump runs inside no toolkit main loop, so
// the toolkit reports every dispatch as a request to quit; only a running
// loop's report is heard. The dispatches are bounded: a source that is due
// again whenever it has run (a timer slower than its interval) would
// otherwise keep the caller's work from going on; what is left waits for
// the next pump.
bool PumpLoop(wxEventLoopBase& loop, bool ownLoop)
{
    constexpr int kMostDispatches = 100;
    for (int n = 0; n < kMostDispatches && loop.Pending(); ++n) {
        if (!loop.Dispatch() && !ownLoop)
            return true;
    }
    if (wxTheApp)
        wxTheApp->ProcessPendingEvents();
    return false;
}

}  // namespace

bool PumpPendingEvents()
{
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        return PumpLoop(*loop, false);
    // Outside any running loop (start-up, tests) a temporary loop serves.
    std::unique_ptr<wxEventLoopBase> temp(wxTheApp ? wxTheApp->GetTraits()->CreateEventLoop() : nullptr);
    if (!temp)
        return true;
    wxEventLoopActivator activate(temp.get());
    return PumpLoop(*temp, true);
}

InputBlock::InputBlock()
{
    if (wxTheApp)
        mDisabler = new wxWindowDisabler(true);
}

InputBlock::~InputBlock() { delete static_cast<wxWindowDisabler*>(mDisabler); }

namespace {

void StartTimer(unsigned id, unsigned intervalMs, TimerProc proc, bool watch)
{
    auto timer = std::make_unique<IdTimer>(id, std::move(proc), watch);
    // Like the system timers the callers were written for, nothing fires more
    // often than every 10 ms; a 1 ms timer would keep the event queue
    // permanently busy and starve loops that drain it.
    timer->Start(static_cast<int>(std::max(intervalMs, kShortestTimerMs)));
    Timers()[id] = std::move(timer);
}

}  // namespace

void SetTimer(unsigned id, unsigned intervalMs, TimerProc proc) { StartTimer(id, intervalMs, std::move(proc), false); }

void SetWatchTimer(unsigned id, unsigned intervalMs, TimerProc proc)
{
    StartTimer(id, intervalMs, std::move(proc), true);
}

bool KillTimer(unsigned id)
{
    const auto it = Timers().find(id);
    if (it == Timers().end())
        return false;
    it->second->Stop();
    Timers().erase(it);
    return true;
}

void SetIdleHook(std::function<void()> hook)
{
    if (!wxTheApp)
        return;
    if (!gIdleBound) {
        wxTheApp->Bind(wxEVT_IDLE, &OnIdle);
        gIdleBound = true;
    }
    IdleHook() = std::move(hook);
}

Modifiers GetModifiers()
{
    const wxMouseState state = wxGetMouseState();
    return Modifiers{state.ShiftDown(), state.ControlDown(), state.AltDown(), wxGetKeyState(WXK_SPACE)};
}

bool IsLeftButtonDown() { return wxGetMouseState().LeftIsDown(); }

bool IsMiddleButtonDown() { return wxGetMouseState().MiddleIsDown(); }

void GetMousePosition(int& x, int& y)
{
    wxGetMousePosition(&x, &y);
}

int VirtualKeyOf(int code)
{
    struct Row {
        int toolkit;
        int key;
    };
    static constexpr Row kKeys[] = {
        {WXK_BACK, 8},           {WXK_TAB, 9},            {WXK_RETURN, 13},         {WXK_NUMPAD_ENTER, 13},
        {WXK_SHIFT, 16},         {WXK_CONTROL, 17},       {WXK_ALT, 18},            {WXK_PAUSE, 19},
        {WXK_ESCAPE, 27},        {WXK_SPACE, 32},         {WXK_PAGEUP, 33},         {WXK_NUMPAD_PAGEUP, 33},
        {WXK_PAGEDOWN, 34},      {WXK_NUMPAD_PAGEDOWN, 34}, {WXK_END, 35},          {WXK_NUMPAD_END, 35},
        {WXK_HOME, 36},          {WXK_NUMPAD_HOME, 36},   {WXK_LEFT, 37},           {WXK_NUMPAD_LEFT, 37},
        {WXK_UP, 38},            {WXK_NUMPAD_UP, 38},     {WXK_RIGHT, 39},          {WXK_NUMPAD_RIGHT, 39},
        {WXK_DOWN, 40},          {WXK_NUMPAD_DOWN, 40},   {WXK_INSERT, 45},         {WXK_NUMPAD_INSERT, 45},
        {WXK_DELETE, 46},        {WXK_NUMPAD_DELETE, 46}, {WXK_HELP, 47},           {WXK_WINDOWS_MENU, 93},
        {WXK_BROWSER_BACK, 166}, {WXK_BROWSER_FORWARD, 167},
    };
    for (const Row& row : kKeys)
        if (row.toolkit == code)
            return row.key;
    if (code >= 'a' && code <= 'z')
        return code - 'a' + 'A';
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9'))
        return code;
    if (code >= WXK_F1 && code <= WXK_F24)
        return 0x70 + (code - WXK_F1);
    return 0;
}

void Beep() { wxBell(); }

bool SetClipboardText(const std::string& text)
{
    wxClipboardLocker lock;
    if (!lock)
        return false;
    return wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
}

bool GetClipboardText(std::string& text)
{
    wxClipboardLocker lock;
    if (!lock || !wxTheClipboard->IsSupported(wxDF_UNICODETEXT))
        return false;
    wxTextDataObject data;
    if (!wxTheClipboard->GetData(data))
        return false;
    text = data.GetText().utf8_string();
    return true;
}

bool GetPrimarySelectionText(std::string& text)
{
    wxClipboardLocker lock;
    if (!lock)
        return false;
    wxTheClipboard->UsePrimarySelection(true);
    wxTextDataObject data;
    const bool got = wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data);
    wxTheClipboard->UsePrimarySelection(false);
    if (got)
        text = data.GetText().utf8_string();
    return got;
}

namespace {

// The toolkit hands pictures to and from the clipboard as PNG, which it
// cannot do until the PNG handler is registered.
void NeedPngHandler()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
}

}  // namespace

bool SetClipboardImage(int width, int height, const unsigned char* pixels, int stride)
{
    NeedPngHandler();
    if (width <= 0 || height <= 0 || !pixels || stride < width * 4)
        return false;
    wxImage image(width, height, false);
    unsigned char* rgb = image.GetData();
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = pixels + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = 0;
            std::memcpy(&p, row + x * 4, 4);
            *rgb++ = static_cast<unsigned char>(p >> 16);
            *rgb++ = static_cast<unsigned char>(p >> 8);
            *rgb++ = static_cast<unsigned char>(p);
        }
    }
    wxClipboardLocker lock;
    if (!lock)
        return false;
    return wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(image)));
}

bool GetClipboardImageSize(int& width, int& height)
{
    NeedPngHandler();
    wxClipboardLocker lock;
    if (!lock || !wxTheClipboard->IsSupported(wxDF_BITMAP))
        return false;
    wxBitmapDataObject data;
    if (!wxTheClipboard->GetData(data) || !data.GetBitmap().IsOk())
        return false;
    width = data.GetBitmap().GetWidth();
    height = data.GetBitmap().GetHeight();
    return true;
}

bool GetClipboardImage(int& width, int& height, std::vector<std::uint32_t>& pixels)
{
    NeedPngHandler();
    wxClipboardLocker lock;
    if (!lock || !wxTheClipboard->IsSupported(wxDF_BITMAP))
        return false;
    wxBitmapDataObject data;
    if (!wxTheClipboard->GetData(data) || !data.GetBitmap().IsOk())
        return false;
    const wxImage image = data.GetBitmap().ConvertToImage();
    if (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return false;
    width = image.GetWidth();
    height = image.GetHeight();
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    const unsigned char* rgb = image.GetData();
    for (std::size_t i = 0; i < pixels.size(); ++i, rgb += 3)
        pixels[i] = (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
    return true;
}

bool SendDeleteKeyToFocus()
{
    wxWindow* focus = wxWindow::FindFocus();
    if (!focus)
        return false;
    wxKeyEvent down(wxEVT_KEY_DOWN);
    down.m_keyCode = WXK_DELETE;
    down.SetEventObject(focus);
    focus->GetEventHandler()->ProcessEvent(down);
    return true;
}

bool StartProgram(const std::string& program, const std::vector<std::string>& args)
{
    // The toolkit reports a start as done even when the program is not
    // there (the child fails after the fork): look for it first.
    std::string file;
    if (!vq::sys::FindProgram(program, file))
        return false;
    std::vector<const char*> argv;
    argv.push_back(file.c_str());
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    // The argument vector form runs no shell; the toolkit reaps the child.
    return wxExecute(argv.data(), wxEXEC_ASYNC) > 0;
}

namespace {

OpenWithDesktopHook& DesktopHook()
{
    static OpenWithDesktopHook hook;
    return hook;
}

}  // namespace

void SetOpenWithDesktopHook(OpenWithDesktopHook hook) { DesktopHook() = std::move(hook); }

namespace {

// The opener's end, reported once from the event loop; the toolkit keeps
// the object until then.
class OpenerProcess : public wxProcess {
public:
    explicit OpenerProcess(std::function<void()> failed) : mFailed(std::move(failed)) {}
    void OnTerminate(int, int status) override
    {
        const std::function<void()> failed = std::move(mFailed);
        delete this;
        if (status != 0 && failed)
            failed();
    }

private:
    std::function<void()> mFailed;
};

}  // namespace

bool OpenWithDesktop(const std::string& target, std::function<void()> failed)
{
    if (DesktopHook())
        return DesktopHook()(target);
    if (!failed)
        return StartProgram("xdg-open", {target});
    std::string file;
    if (!vq::sys::FindProgram("xdg-open", file))
        return false;
    const char* argv[] = {file.c_str(), target.c_str(), nullptr};
    auto* process = new OpenerProcess(std::move(failed));
    if (wxExecute(const_cast<char**>(argv), wxEXEC_ASYNC, process) > 0)
        return true;
    delete process;
    return false;
}

namespace {

std::function<bool(const std::string&)>& RevealHook()
{
    static std::function<bool(const std::string&)> hook;
    return hook;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

void OnShowItemsAnswered(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<std::string> folder(static_cast<std::string*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply)
        g_variant_unref(reply);
    if (error) {
        g_error_free(error);
        OpenWithDesktop(*folder);
    }
}

}  // namespace

void SetRevealHook(std::function<bool(const std::string&)> hook) { RevealHook() = std::move(hook); }

bool RevealInFileManager(const std::string& path)
{
    if (RevealHook())
        return RevealHook()(path);
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    GDBusConnection* bus = uri ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr) : nullptr;
    if (error)
        g_error_free(error);
    if (!bus) {
        g_free(uri);
        return OpenWithDesktop(FolderOf(path));
    }
    const gchar* uris[] = {uri, nullptr};
    // The answer comes on the toolkit's main loop; the user is not kept waiting.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &OnShowItemsAnswered,
                           new std::string(FolderOf(path)));
    g_object_unref(bus);
    g_free(uri);
    return true;
}

}  // namespace vq::ui
