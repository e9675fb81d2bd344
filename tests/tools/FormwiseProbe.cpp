// A start of the form filler whose windows are lines on the standard output,
// so tests run real processes against each other.
// Usage: vq_formwise_probe <core folder> <messages> [arguments...]
// Prints "box <text>", "frame", "shown", "raised" and "posted" as the
// application asks its windows, "ready" once a first instance serves, then
// "pending <path>\t<password>\t<origin>" for each entry of the list at the
// start and after each hand-over; it ends after <messages> hand-overs (0:
// at once). A later start prints "forwarded" (exit 0) or "ended" (exit 1).

#include <cstdio>
#include <cstdlib>
#include <string>

#include "formfiller/app/CFormFillerApp.h"
#include "platform/sys/VqSysInstance.h"

namespace {

class ConsoleUi : public CFormFillerUi {
public:
    void MessageBox(const std::string& text, const std::string&) override { Say("box " + text); }
    bool CreateMainFrame() override { return Say("frame"), true; }
    void ShowMainFrame() override { Say("shown"); }
    void RaiseMainFrame() override
    {
        ++raised;
        Say("raised");
    }
    void PostOpenPendingList() override { Say("posted"); }
    void* CreateChildFrame(const std::string&) override { return nullptr; }
    void ActivateChildFrame(void*) override {}
    void SetChildTitle(void*, const std::string&) override {}
    bool PostOpenRequest(void*, int) override { return false; }
    void SetDocumentsPresent(bool) override {}
    void RecentFilesChanged(const std::vector<std::string>&) override {}
    void ShowAboutBox() override {}
    bool ChooseFileToOpen(std::string&, std::string&) override { return false; }

    static void Say(const std::string& line)
    {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    int raised = 0;
};

void PrintPending(CFormFillerApp& app)
{
    for (const PendingOpen& p : app.PendingList())
        ConsoleUi::Say("pending " + p.path + "\t" + p.password + "\t" + std::to_string(p.origin));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    CFormFillerApp::Options options;
    options.binFolder = std::string(argv[1]) + "/";
    const int messages = std::atoi(argv[2]);
    options.args.emplace_back(argv[0]);
    for (int i = 3; i < argc; ++i)
        options.args.emplace_back(argv[i]);

    ConsoleUi ui;
    CFormFillerApp app(ui);
    if (!app.InitInstance(options)) {
        ConsoleUi::Say(app.Forwarded() ? "forwarded" : "ended");
        app.ExitInstance();
        return app.Forwarded() ? 0 : 1;
    }
    ConsoleUi::Say("ready");
    PrintPending(app);
    while (ui.raised < messages) {
        const int before = ui.raised;
        app.PollHandOver();
        if (ui.raised != before)
            PrintPending(app);
        else
            vq::sys::SleepMs(10);
    }
    app.ExitInstance();
    return 0;
}
