// The find bar's search for a word that occurs only on the last page of a
// generated 1,000-page text file, timed in one run beside poppler:
//   ours:       open the document in the program's logic (no windows) and
//               run Find Next from the first page until the word is shown;
//   pdftotext:  pdftotext of the file piped through grep for the word.
// Each time is the best of a few runs, ours on a freshly opened document.
//
// Usage: bench_find [pages]  (default 1000)

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/LargePdfGenerator.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVDoc.h"
#include "host/viewer/CVqAVFindText.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vqbench::Since;

constexpr const char* kWord = "xylophone";

// The program's windows reduced to what opening and searching ask of them.
class BenchUi : public CVqAVAppUi {
public:
    void AlertNote(const std::string& text) override { alerts.push_back(text); }
    void MessageBox(const std::string& text, const std::string&, bool) override { AlertNote(text); }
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
    void DestroyDocumentFrame(CVqAVDoc& doc) override { CVqAVApp::Current()->OnFrameActivation(nullptr, &doc); }
    bool RunPasswordDialog(ASInt16, const std::string&, std::string&) override { return false; }
    bool ChooseSavePath(const std::string&, std::string&) override { return false; }
    AVSaveAnswer AskSaveChanges(const std::string&) override { return AVSaveAnswer::Discard; }

    std::vector<std::string> alerts;
};

}  // namespace

int main(int argc, char** argv)
{
    const int pages = argc > 1 ? std::atoi(argv[1]) : 1000;
    const fs::path dir = fs::temp_directory_path() / ("vq-bench-find-" + std::to_string(getpid()));
    fs::create_directories(dir);
    setenv("VELTOPDF_CONFIG_DIR", dir.c_str(), 1);
    setenv("VELTOPDF_DATA_DIR", dir.c_str(), 1);
    const std::string file = (dir / "text.pdf").string();
    std::ofstream(file, std::ios::binary) << vqbench::GenerateTextPdf(pages, kWord);

    const std::string self = fs::canonical("/proc/self/exe").parent_path().string() + "/";
    BenchUi ui;
    CVqAVApp app(ui);
    std::string error;
    if (!app.Binding().LoadCore(self, &error) ||
        (app.Binding().CallInitializeApp(), !app.Binding().BindCoreTables(&error))) {
        std::fprintf(stderr, "cannot load libvpdf.so from %s: %s\n", self.c_str(), error.c_str());
        return 1;
    }
    app.Binding().FillAVHFT();
    app.RegisterOwnNotifications(true);

    int found = 0;
    ASInt32 page = -1;
    const double ours = vqbench::Best(
        [&] {
            const auto t0 = Clock::now();
            CVqAVDoc* doc = app.DocTemplate().Find(app.OpenDocumentFile(file));
            if (!doc) {
                std::fprintf(stderr, "cannot open %s\n", file.c_str());
                std::exit(1);
            }
            app.AppFrame().Find().RunSearch(kWord, true);
            const double t = Since(t0);
            const CVqAVFindText::Hit& hit = app.AppFrame().Find().LastHit();
            found += hit.text == kWord ? 1 : 0;
            page = hit.page;
            app.AppFrame().Find().Reset();
            app.DocTemplate().CloseAllDocuments();
            return t;
        },
        3);
    std::printf("%d pages; \"%s\" only on the last page\n", pages, kWord);
    std::printf("  our find bar, open and Find Next:  %.3f s  (found on page %d in %d of 3 runs)\n", ours,
                static_cast<int>(page) + 1, found);
    if (vqbench::Run("pdftotext -v")) {
        const double poppler = vqbench::Best(
            [&] {
                const auto t0 = Clock::now();
                vqbench::Run("pdftotext '" + file + "' - | grep -q " + kWord);
                return Since(t0);
            },
            3);
        std::printf("  pdftotext | grep:                 %.3f s  (ours takes %.2fx of its time; at most 1x wanted)\n",
                    poppler, ours / poppler);
    }
    app.RegisterOwnNotifications(false);
    app.Binding().CallTerminateApp();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return found == 3 ? 0 : 1;
}
