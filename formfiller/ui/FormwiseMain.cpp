// The form filler Formwise: the application object over its windows. The
// frame is a plain one so far; it takes what later starts hand over.

#include <cstdio>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>

#include "formfiller/app/CFormFillerApp.h"
#include "platform/sys/VqSysInstance.h"
#include "platform/sys/VqSysPath.h"
#include "platform/ui/VqUiMessageBox.h"
#include "platform/ui/VqUiServices.h"

namespace {

constexpr unsigned kHandOverTimerId = 1;
constexpr unsigned kHandOverPollMs = 50;
constexpr unsigned kTerminationTimerId = 2;

class FormwiseFrameUi : public CFormFillerUi {
public:
    void MessageBox(const std::string& text, const std::string& caption) override
    {
        vq::ui::MessageBox(mFrame, text, caption, vq::ui::kMbOk);
    }
    bool CreateMainFrame() override
    {
        mFrame = new wxFrame(nullptr, wxID_ANY, CFormFillerApp::kTitle, wxDefaultPosition, wxSize(1024, 720));
        wxTheApp->SetTopWindow(mFrame);
        return true;
    }
    void ShowMainFrame() override
    {
        mFrame->Show();
        mFrame->Raise();
    }
    void RaiseMainFrame() override
    {
        if (!mFrame)
            return;
        // The toolkit may not know that the window manager minimised it.
        mFrame->Iconize(false);
        mFrame->Show();
        mFrame->Raise();
    }
    void PostOpenPendingList() override
    {
        if (mFrame)
            mFrame->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, CFormFillerApp::kOpenPendingListCommand));
    }
    wxFrame* Frame() const { return mFrame; }

private:
    wxFrame* mFrame = nullptr;
};

}  // namespace

int main(int argc, char** argv)
{
    vq::sys::InstallTerminationWatch();
    CFormFillerApp::Options options;
    for (int i = 0; i < argc; ++i)
        options.args.emplace_back(argv[i]);
    options.binFolder = vq::sys::ProgramFolder();

    vq::ui::LogToolkitAssertions();
    int toolkitArgc = 1;  // the toolkit refuses arguments it does not know
    if (!vq::ui::StartToolkit(toolkitArgc, argv)) {
        std::fprintf(stderr, "Formwise: the window toolkit cannot start (no display?)\n");
        return 1;
    }
    int code = 0;
    {
        FormwiseFrameUi ui;
        CFormFillerApp app(ui);
        if (app.InitInstance(options)) {
            vq::ui::SetTimer(kHandOverTimerId, kHandOverPollMs, [&app](unsigned) { app.PollHandOver(); });
            // A termination signal closes the frame, so shutdown runs in order.
            vq::ui::SetTimer(kTerminationTimerId, 100, [&ui](unsigned) {
                if (vq::sys::TerminationRequested() && ui.Frame())
                    ui.Frame()->Close(true);
            });
            wxTheApp->OnRun();
            vq::ui::KillTimer(kTerminationTimerId);
            vq::ui::KillTimer(kHandOverTimerId);
        } else {
            code = app.Forwarded() ? 0 : 1;
            if (ui.Frame())
                ui.Frame()->Destroy();
        }
        app.ExitInstance();
    }
    vq::ui::StopToolkit();
    return code;
}
