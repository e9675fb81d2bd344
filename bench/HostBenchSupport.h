#pragma once
// What the benchmarks of the main program's logic share: the windows
// reduced to what opening a document asks of them, and the application
// bound to libvpdf.so and libvprender.so beside the benchmark.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVDoc.h"
#include "host/viewer/CVqAVAlert.h"

namespace vqbench {

class BenchUi : public CVqAVAppUi {
public:
    void AlertNote(const std::string& text) override { std::fprintf(stderr, "alert: %s\n", text.c_str()); }
    void MessageBox(const std::string& text, const std::string&, bool) override { AlertNote(text); }
    // What the document's commands tell the person, on the standard error.
    ASInt32 RunAlert(const AVAlertRequest& alert) override
    {
        AlertNote(alert.message);
        return 0;
    }
    bool CreateMainFrame() override { return true; }
    void* MainWindow() override { return this; }
    void ShowMainFrame() override {}
    void BringToFront() override {}
    void SetTimer(unsigned, unsigned, std::function<void(unsigned)>) override {}
    void KillTimer(unsigned) override {}
    bool MouseIsDown() override { return false; }
    bool ChooseFilesToOpen(std::vector<std::string>&) override { return false; }
    bool CreateDocumentFrame(CVqAVDoc& doc) override
    {
        CVqAVApp::Current()->OnFrameActivation(&doc, nullptr);
        return true;
    }
    void ActivateDocumentFrame(CVqAVDoc&) override {}
    void DestroyDocumentFrame(CVqAVDoc&) override {}
    bool RunPasswordDialog(ASInt16, const std::string&, std::string&) override { return false; }
    bool ChooseSavePath(const std::string&, std::string&) override { return false; }
    AVSaveAnswer AskSaveChanges(const std::string&) override { return AVSaveAnswer::Discard; }
};

// A scratch folder for the benchmark `name`, also the settings and data
// folder; the caller removes it at the end.
inline std::filesystem::path ScratchFolder(const std::string& name)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vq-bench-" + name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    setenv("VELTOPDF_CONFIG_DIR", dir.c_str(), 1);
    setenv("VELTOPDF_DATA_DIR", dir.c_str(), 1);
    // Nor the desktop's keyring: the benchmark's IDs are not the person's.
    setenv("VELTOPDF_NO_KEYRING", "1", 1);
    return dir;
}

// Binds app to the core and the renderer beside this program, fills the
// viewer table and registers the application's own notifications; false
// after telling why.
inline bool BindApp(CVqAVApp& app)
{
    const std::string self = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/";
    std::string error;
    if (!app.Binding().LoadCore(self, &error) ||
        (app.Binding().CallInitializeApp(), !app.Binding().BindCoreTables(&error)) || !app.Renderer().Load(self, &error)) {
        std::fprintf(stderr, "cannot load libvpdf.so and libvprender.so from %s: %s\n", self.c_str(), error.c_str());
        return false;
    }
    app.Binding().FillAVHFT();
    app.Renderer().Bind();
    app.RegisterOwnNotifications(true);
    return true;
}

// Undoes BindApp once every document is closed.
inline void UnbindApp(CVqAVApp& app)
{
    app.DocTemplate().CloseAllDocuments();
    app.RegisterOwnNotifications(false);
    app.Renderer().Unbind();
    app.Binding().CallTerminateApp();
}

}  // namespace vqbench
