// The main program VeltoPDF: the application object over the window layer.

#include <cstdio>
#include <string>
#include <vector>

#include <wx/app.h>

#include "host/app/CVqAVApp.h"
#include "host/app/VqAVStrings.h"
#include "host/app/ui/CVqAVFrameUi.h"
#include "platform/sys/VqSysInstance.h"
#include "platform/sys/VqSysPath.h"
#include "platform/sys/VqSysShell.h"
#include "platform/sys/VqSysStartTrace.h"
#include "platform/ui/VqUiMainFrame.h"
#include "platform/ui/VqUiServices.h"

namespace {

// A termination signal closes the main frame, so shutdown runs in order.
constexpr unsigned kTerminationTimerId = 4;

}  // namespace

int main(int argc, char** argv)
{
    vq::sys::InstallTerminationWatch();
    // Folders of earlier runs that were killed or crashed.
    vq::sys::RemoveStaleTempDirs();
    CVqAVApp::Options options;
    for (int i = 0; i < argc; ++i)
        options.args.emplace_back(argv[i]);
    options.binFolder = vq::sys::ProgramFolder();
    options.plugInFolder = options.binFolder + "plug_ins/";

    vq::sys::StartStep("main");
    vq::ui::LogToolkitAssertions();
    int toolkitArgc = 1;  // the toolkit refuses arguments it does not know
    if (!vq::ui::StartToolkit(toolkitArgc, argv)) {
        std::fprintf(stderr, "VeltoPDF: the window toolkit cannot start (no display?)\n");
        return 1;
    }
    vq::sys::StartStep("toolkit started");
    vq::ui::SetProgramName(AVLoadString(kAVStrProductName));
    int code = 0;
    {
        CVqAVFrameUi ui;
        CVqAVApp app(ui);
        ui.Attach(app);
        // Watched from the start on: a question or alert of the start runs a
        // loop of its own, which a signal ends; the frame closes once the
        // start is through.
        bool running = false;
        vq::ui::SetWatchTimer(kTerminationTimerId, 100, [&ui, &running](unsigned) {
            if (!vq::sys::TerminationRequested())
                return;
            if (!running)
                vq::ui::EndNewestModalDialog();
            else if (ui.Frame())
                ui.CloseForTermination();
        });
        running = app.InitInstance(options) != 0;
        if (running) {
            vq::ui::SetIdleHook([&app, &ui] {
                app.OnIdle();
                ui.UpdateCommands();
            });
            vq::sys::StartStep("event loop");
            wxTheApp->OnRun();
            vq::ui::SetIdleHook({});
        } else if (!app.Forwarded()) {
            code = 1;
        }
        vq::ui::KillTimer(kTerminationTimerId);
        app.ExitInstance();
        // After a run the frame has closed itself; a failed start may leave one.
        if (!running && ui.Frame())
            ui.Frame()->Destroy();
    }
    vq::ui::StopToolkit();
    return code;
}
