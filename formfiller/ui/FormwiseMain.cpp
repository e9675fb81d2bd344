// The form filler Formwise: the application object over its windows; the
// frame takes what later starts hand over.

#include <cstdio>
#include <string>
#include <vector>

#include <wx/app.h>

#include "formfiller/app/CFormFillerApp.h"
#include "formfiller/ui/CMainFrame.h"
#include "platform/ui/VqUiMainFrame.h"
#include "platform/sys/VqSysDesktop.h"
#include "platform/sys/VqSysInstance.h"
#include "platform/sys/VqSysPath.h"
#include "platform/ui/VqUiMessageBox.h"
#include "platform/ui/VqUiServices.h"

namespace {

constexpr unsigned kHandOverTimerId = 1;
constexpr unsigned kHandOverPollMs = 50;
constexpr unsigned kTerminationTimerId = 2;

}  // namespace

int main(int argc, char** argv)
{
    vq::sys::InstallTerminationWatch();
    CFormFillerApp::Options options;
    for (int i = 0; i < argc; ++i)
        options.args.emplace_back(argv[i]);
    options.binFolder = vq::sys::ProgramFolder();
    // Passwords a caller handed on standard input; whatever else is there
    // (nothing, from a terminal) is left alone.
    constexpr std::size_t kMaxHandedInput = 64 * 1024;
    constexpr int kHandedInputWaitMs = 10000;
    if (CMyCommandLineInfo::WantsInput(options.args) &&
        !vq::sys::ReadHandedInput(options.input, kMaxHandedInput, kHandedInputWaitMs))
        options.input.clear();

    vq::ui::LogToolkitAssertions();
    int toolkitArgc = 1;  // the toolkit refuses arguments it does not know
    if (!vq::ui::StartToolkit(toolkitArgc, argv)) {
        std::fprintf(stderr, "Formwise: the window toolkit cannot start (no display?)\n");
        return 1;
    }
    vq::ui::SetProgramName(CFormFillerApp::kTitle);
    int code = 0;
    {
        CMainFrame ui(options.binFolder);
        CFormFillerApp app(ui);
        ui.SetApp(&app);
        // A termination signal closes the frame, so shutdown runs in order;
        // watched from the start on, where a message of the start runs a
        // loop of its own that the signal ends.
        bool running = false;
        vq::ui::SetWatchTimer(kTerminationTimerId, 100, [&ui, &running](unsigned) {
            if (!vq::sys::TerminationRequested())
                return;
            // A dialog ends first, so the frame closes outside its loop.
            if (vq::ui::EndNewestModalDialog() || !running)
                return;
            if (ui.Frame())
                ui.Frame()->Close(true);
        });
        running = app.InitInstance(options);
        if (running) {
            vq::ui::SetWatchTimer(kHandOverTimerId, kHandOverPollMs, [&app](unsigned) { app.PollHandOver(); });
            wxTheApp->OnRun();
            vq::ui::KillTimer(kHandOverTimerId);
        } else {
            code = app.Forwarded() ? 0 : 1;
            if (ui.Frame())
                ui.Frame()->Destroy();
        }
        vq::ui::KillTimer(kTerminationTimerId);
        app.ExitInstance();
    }
    vq::ui::StopToolkit();
    return code;
}
