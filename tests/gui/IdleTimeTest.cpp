// Idle time, where every window's command states are asked again, follows
// what happens in the program: a watch timer's ticks alone bring none, so an
// idle program does no work; an ordinary timer's tick, or an event a watch
// timer's procedure causes, still brings it.

#include <wx/evtloop.h>
#include <wx/frame.h>

#include "platform/ui/VqUiServices.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

constexpr unsigned kTimer = 4391;
constexpr int kTicks = 40;

class IdleTime : public guitest::GuiTest {};

TEST_F(IdleTime, WatchTicksAloneAskNoCommandStates)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "idle time");
    frame->Show();
    guitest::Settle();
    int asked = 0;
    frame->Bind(wxEVT_UPDATE_UI, [&](wxUpdateUIEvent& e) {
        ++asked;
        e.Skip();
    });

    const struct {
        const char* name;
        bool watch;
        bool postEvent;  // the procedure changes something through the windows
        bool passesPerTick;
    } cases[] = {
        {"watch ticks, nothing changes", true, false, false},
        {"watch ticks that post an event", true, true, true},
        {"an ordinary timer", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        guitest::Settle();
        asked = 0;
        int ticks = 0;
        wxGUIEventLoop loop;
        auto proc = [&](unsigned) {
            if (c.postEvent)
                frame->CallAfter([] {});
            if (++ticks == kTicks)
                loop.Exit();
        };
        if (c.watch)
            vq::ui::SetWatchTimer(kTimer, 10, proc);
        else
            vq::ui::SetTimer(kTimer, 10, proc);
        loop.Run();
        vq::ui::KillTimer(kTimer);
        // A pass or two for whatever the display still had to say.
        if (c.passesPerTick)
            EXPECT_GE(asked, kTicks / 2);
        else
            EXPECT_LE(asked, kTicks / 8);
    }
}

}  // namespace
