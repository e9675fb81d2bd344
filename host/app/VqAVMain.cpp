// The main program VeltoPDF: the application object over the window layer.

#include <cstdio>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/timer.h>

#include "host/app/CVqAVApp.h"
#include "platform/sys/VqSysInstance.h"
#include "platform/sys/VqSysPath.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiMainFrame.h"
#include "platform/ui/VqUiMessageBox.h"
#include "platform/ui/VqUiServices.h"

namespace {

constexpr const char* kProductName = "Velto PDF Professional";
constexpr int kFileOpenCommand = 57601;

class FrameUi : public CVqAVAppUi {
public:
    void AlertNote(const std::string& text) override
    {
        vq::ui::MessageBox(mFrame, text, kProductName, vq::ui::kMbOk | vq::ui::kMbIconWarning);
    }
    void MessageBox(const std::string& text, const std::string& caption, bool error) override
    {
        vq::ui::MessageBox(mFrame, text, caption,
                           vq::ui::kMbOk | (error ? vq::ui::kMbIconError : vq::ui::kMbIconInformation));
    }
    bool CreateMainFrame() override
    {
        mFrame = new vq::ui::MainFrame(kProductName, wxSize(1024, 720));
        // The viewer fills the ribbon's categories; until then Home is there
        // alone, so the frame has its shape.
        auto* home = new wxRibbonPage(mFrame->Ribbon(), wxID_ANY, "Home");
        auto* file = new wxRibbonPanel(home, wxID_ANY, "File");
        auto* buttons = new wxRibbonButtonBar(file);
        buttons->AddButton(kFileOpenCommand, "Open", wxArtProvider::GetBitmap(wxART_FILE_OPEN, wxART_TOOLBAR, wxSize(32, 32)));
        mFrame->RealizeRibbon();
        mFrame->SetStatusPanes({-1, 120, 160});
        return true;
    }
    void* MainWindow() override { return mFrame; }
    void ShowMainFrame() override
    {
        mFrame->Show();
        mFrame->Layout();
        mFrame->Refresh();
    }
    void BringToFront() override
    {
        if (!mFrame)
            return;
        if (mFrame->IsIconized())
            mFrame->Iconize(false);
        mFrame->Show();
        mFrame->Raise();
    }
    void SetTimer(unsigned id, unsigned intervalMs, std::function<void(unsigned)> proc) override
    {
        vq::ui::SetTimer(id, intervalMs, std::move(proc));
    }
    void KillTimer(unsigned id) override { vq::ui::KillTimer(id); }
    bool MouseIsDown() override { return vq::ui::IsLeftButtonDown(); }
    AVDoc OpenDocument(const std::string&) override { return nullptr; }
    bool ChooseFilesToOpen(std::vector<std::string>& paths) override
    {
        vq::ui::FileDialogOptions options;
        options.multiple = true;
        options.mustExist = true;
        options.title = kProductName;
        options.defaultExtension = "pdf";
        options.filter = "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*";
        return vq::ui::RunFileDialog(mFrame, options, paths);
    }
    // File > Open on the ribbon goes to the application.
    void OnOpenCommand(std::function<void()> open)
    {
        mFrame->Bind(wxEVT_RIBBONBUTTONBAR_CLICKED, [open](wxRibbonButtonBarEvent&) { open(); }, kFileOpenCommand);
    }

    vq::ui::MainFrame* Frame() const { return mFrame; }

private:
    vq::ui::MainFrame* mFrame = nullptr;
};

// A termination signal closes the main frame, so shutdown runs in order.
constexpr unsigned kTerminationTimerId = 4;

}  // namespace

int main(int argc, char** argv)
{
    vq::sys::InstallTerminationWatch();
    CVqAVApp::Options options;
    for (int i = 0; i < argc; ++i)
        options.args.emplace_back(argv[i]);
    options.binFolder = vq::sys::ProgramFolder();
    options.plugInFolder = options.binFolder + "plug_ins/";

    int toolkitArgc = 1;  // the toolkit refuses arguments it does not know
    if (!vq::ui::StartToolkit(toolkitArgc, argv)) {
        std::fprintf(stderr, "VeltoPDF: the window toolkit cannot start (no display?)\n");
        return 1;
    }
    int code = 0;
    {
        FrameUi ui;
        CVqAVApp app(ui);
        const bool running = app.InitInstance(options) != 0;
        if (running) {
            vq::ui::SetIdleHook([&app] { app.OnIdle(); });
            ui.OnOpenCommand([&app] { app.OnFileOpen(); });
            vq::ui::SetTimer(kTerminationTimerId, 100, [&ui](unsigned) {
                if (vq::sys::TerminationRequested() && ui.Frame())
                    ui.Frame()->Close(true);
            });
            wxTheApp->OnRun();
            vq::ui::KillTimer(kTerminationTimerId);
            vq::ui::SetIdleHook({});
        } else if (!app.Forwarded()) {
            code = 1;
        }
        app.ExitInstance();
        // After a run the frame has closed itself; a failed start may leave one.
        if (!running && ui.Frame())
            ui.Frame()->Destroy();
    }
    vq::ui::StopToolkit();
    return code;
}
