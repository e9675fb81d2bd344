// Scan to PDF, whole runs for timing beside outside tools
// (scripts/bench-scan.sh), with SANE's test device named by
// SANE_CONFIG_DIR:
//
//   bench_scan --ours color|mono out.pdf    five feeder batches of ten
//                                           pages of test:0 (Color pattern,
//                                           300 dpi; colour with JPEG 75,
//                                           or Gray 1-bit with Group 4)
//                                           through the engine and the page
//                                           pipeline into out.pdf
//   bench_scan --codecs color|mono          the same pages' temporary files
//                                           alone (BMP copy, read back, JPEG
//                                           or Group 4 TIFF): the codecs'
//                                           share, in seconds of CPU time

#include <ctime>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/CoreLibraryBench.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5Scan2PDF/ScanCodecs.h"
#include "plugins/V5Scan2PDF/ScanRun.h"

namespace {

using namespace v5scan2pdf;

constexpr int kBatches = 5;

// Globals because ChooseFile is called through a plain function pointer and can carry no state;
// main sets both before a run starts.
bool gColour = true;
std::string gOut;

// Shared by the full run and the codec run, so that both scan the same kind of pages.
void SourceOptions(vq::scan::OptionsModel& model)
{
    model.Set("source", "Automatic Document Feeder");
    model.Set("mode", gColour ? "Color" : "Gray");
    model.Set("depth", gColour ? "8" : "1");
    model.Set("resolution", "300");
    model.Set("test-picture", "Color pattern");
}

// Answers the scan's dialogs without showing any. Posted work is queued here and run by
// RunSettings, which thus takes the place of a dialog's message loop.
class BenchWindows : public ScanWindows {
public:
    int RunSettings(ScanSettingsModel& model) override
    {
        model.Open();
        const auto& names = model.View().scanners;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i].find("(test:0)") != std::string::npos)
                model.ScannerChanged(static_cast<int>(i));
        model.ColorChanged(gColour ? 1 : 0);
        model.MonochromeChanged(gColour ? kMonoNone : kMonoGroup4);
        model.LevelChanged(75);
        model.OpenClicked(false);
        model.DestinationChanged(kDestinationNew);
        // Set before Scan, since EndSettings may be called from inside it and its false must not
        // be overwritten.
        live = true;
        model.Scan();
        while (live && !posted.empty()) {
            // Taken off the queue before it runs, because it may post further work. The loop ends
            // when EndSettings clears live or nothing is left to run.
            auto f = std::move(posted.front());
            posted.pop_front();
            f();
        }
        return 0;
    }
    void ShowSettings(bool) override {}
    void EndSettings(int) override { live = false; }
    void Post(std::function<void()> f) override { posted.push_back(std::move(f)); }
    bool RunPrompt(PromptView& view, const std::function<PromptView(PromptChoice)>& select) override
    {
        // Called once after each batch: the first four calls raise batches to 1 to 4 and ask for
        // another, the fifth makes it 5 and finishes. select returns the view to show next.
        view = select(++batches < kBatches ? PromptChoice::kFront : PromptChoice::kFinish);
        return true;
    }
    bool RunInsert(InsertChoice&) override { return false; }
    bool RunOptions(vq::scan::OptionsModel& model) override
    {
        SourceOptions(model);
        return true;
    }

    std::deque<std::function<void()>> posted;
    bool live = false;
    int batches = 0;
};

ASCab gSection = nullptr;
ASCab PreferenceSection(const char*) { return gSection; }
// The copy, with its closing zero, comes from the library's own allocator and passes to the
// caller; it is not freed here.
char* ChooseFile(const AVFileDialogRec*)
{
    char* copy = static_cast<char*>(vq::hft::VqASMemAlloc(gOut.size() + 1));
    std::memcpy(copy, gOut.c_str(), gOut.size() + 1);
    return copy;
}

// Runs the engine in this process on the core library's tables, with two of them replaced by
// tables that are null but for one function each. A scan that calls another entry of those two
// would jump to null, so a new dependency there needs its own function here.
int Ours()
{
    static HFTProc av[700] = {};
    static HFTProc reserved[40] = {};
    av[553] = reinterpret_cast<HFTProc>(&PreferenceSection);
    reserved[11] = reinterpret_cast<HFTProc>(&ChooseFile);
    HFT base[vq::hft::kCopiedEntryCount] = {};
    for (int i = 0; i < vq::hft::kCopiedEntryCount; ++i)
        base[i] = vq::hft::gTables[i].table;
    // Must follow the loop, which would otherwise put the library's own tables back.
    base[vq::hft::kAVHFT] = av;
    base[vq::hft::kReservedHFT] = reserved;
    vq::hft::Bind(base);
    gSection = vq::hft::VqASCabNew();
    // Declared outside the block so that it outlives the run, which holds its address, and its
    // batch count can still be read. The run is destroyed before the output is looked for.
    BenchWindows windows;
    {
        ScanRun run(vq::scan::NewSaneSourceManager(), &windows);
        run.Execute();
    }
    return std::filesystem::exists(gOut) && windows.batches == kBatches ? 0 : 1;
}

// CPU time of all the process's threads together; time spent waiting is not in it.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// The pages as the source hands them, then the temporary files of each as
// the pipeline writes them, timed alone.
int Codecs(const std::filesystem::path& folder)
{
    auto manager = vq::scan::NewSaneSourceManager();
    vq::scan::SourceIdentity source;
    source.name = "test:0";
    if (manager->OpenManager() != vq::scan::Result::kSuccess || manager->OpenSource(source) != vq::scan::Result::kSuccess)
        return 1;
    vq::scan::OptionsModel model = manager->Options();
    SourceOptions(model);
    // The settings were changed on a local copy, so the source learns of them only here.
    manager->ApplyOptions(model);
    std::vector<vq::scan::Dib> pages;
    std::vector<vq::scan::ImageInfo> infos;
    bool ready = false;
    // ready is tested straight after Enable returns, so the event has to arrive during that call.
    manager->SetEventHandler([&](vq::scan::SourceEvent e) { ready = e == vq::scan::SourceEvent::kTransferReady; });
    for (int b = 0; b < kBatches; ++b) {
        manager->SetTransferCount(-1);
        if (manager->Enable(false) != vq::scan::Result::kSuccess || !ready)
            return 1;
        vq::scan::ImageInfo info;
        manager->GetImageInfo(info);
        // Starts at 1 to get the first page; EndTransfer then updates it, and 0 ends the batch. A
        // transfer that does not complete also ends it, keeping the pages already taken, so the
        // printed page count shows how many were really timed.
        for (int pending = 1; pending != 0;) {
            vq::scan::Dib dib;
            if (manager->NativeTransfer(dib) != vq::scan::Result::kTransferDone)
                break;
            pages.push_back(std::move(dib));
            // Kept in step with pages, so infos[i] describes pages[i]; one reading serves the
            // whole batch.
            infos.push_back(info);
            manager->EndTransfer(pending);
        }
        manager->Disable();
    }
    manager->CloseManager();
    // The clock starts once all pages are in memory and the source is closed, which keeps the
    // scanning itself out of the figure.
    const double start = CpuSeconds();
    const std::string tiff = (folder / "page.tiff").string();
    const std::string jpg = (folder / "page.jpg").string();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        CScanBitmap bitmap;
        CScanImageBuffer buffer;
        // The BMP goes under the .tiff name, and each page overwrites the one before. For mono,
        // the Group 4 file then replaces it, encoded from the original transfer; only the JPEG is
        // made from the samples read back.
        if (!bitmap.LoadFromTransferHandle(pages[i]) || !bitmap.WriteBmpFile(tiff) ||
            !ReadBmpFile(tiff, buffer, infos[i].bitsPerPixel))
            return 1;
        if (gColour ? !WriteJpegRgb(jpg, buffer, 75) : !WriteTiffBilevel(pages[i], tiff, kBilevelGroup4, 300))
            return 1;
    }
    std::printf("codecs: %zu pages, %.3f s cpu\n", pages.size(), CpuSeconds() - start);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    // Anything other than "color" counts as mono.
    gColour = argc > 2 && std::strcmp(argv[2], "color") == 0;
    const std::filesystem::path dir = vqbench::StartCoreLibrary("scan");
    if (dir.empty())
        return 1;
    // Stays 2 when the mode or the number of arguments does not fit; 0 and 1 come from the runs.
    int status = 2;
    if (mode == "--ours" && argc == 4) {
        gOut = argv[3];
        status = Ours();
    } else if (mode == "--codecs" && argc == 3) {
        status = Codecs(dir);
    } else {
        std::fprintf(stderr, "usage: see bench/ScanBench.cpp\n");
    }
    // With an error code, a folder that cannot be removed neither throws nor changes the exit
    // status.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return status;
}
