// scan-probe: the scan engine and the scanned-image codecs without the main
// program, for developers. It lists the sources, or scans one batch from a
// source and writes each page as an image file.
//
//   scan-probe --list
//   scan-probe [--device NAME] [--mode MODE] [--depth BITS] [--resolution DPI]
//              [--source SOURCE] [--set OPTION=VALUE]... [--format tiff|jpeg|bmp]
//              [--quality 0-100] [--compression none|packbits|g4] [--out page-%d.tiff]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "plugins/V5Scan2PDF/ScanCodecs.h"
#include "plugins/V5Scan2PDF/ScanEngine.h"

namespace {

using namespace v5scan2pdf;

// What the command line asked for, with the values that hold when an argument is absent. The
// options keep the order they were typed in, and main sets them in that order.
struct ProbeSettings {
    std::string device;
    std::vector<std::pair<std::string, std::string>> options;
    std::string format = "tiff";
    int quality = 75;
    int compression = kBilevelGroup4;
    std::string pattern = "page-%d.tiff";
};

// Stands between the engine and main's loop: the engine queues its source events here, main takes
// them out one by one and hands them back, until mOver ends the loop. The settings are held by
// reference and must outlive the client.
class ProbeClient : public ScanEngineClient {
public:
    explicit ProbeClient(const ProbeSettings& settings) : mSettings(settings) {}

    void Alert(const std::string& text) override { std::fprintf(stderr, "scan-probe: %s\n", text.c_str()); }
    // There is no dialog to come back to, so a request to show it counts as the end of the run. A
    // request to hide it changes nothing.
    void ShowSettings(bool show) override
    {
        if (show)
            mOver = true;
    }
    void EndSettings(int) override { mOver = true; }
    // The event is queued rather than processed here, so the engine is not entered again from
    // inside its own callback.
    void QueueSourceEvent(vq::scan::SourceEvent event) override { mEvents.push_back(event); }
    bool OnPage(const vq::scan::Dib& dib, const vq::scan::ImageInfo& info) override;
    void OnBatchComplete() override
    {
        std::printf("end of list after %d pages\n", mPages);
        mOver = true;
    }

    bool Over() const { return mOver; }
    // False leaves the event untouched and means that the queue is empty.
    bool TakeEvent(vq::scan::SourceEvent& event)
    {
        if (mEvents.empty())
            return false;
        event = mEvents.front();
        mEvents.pop_front();
        return true;
    }
    int Pages() const { return mPages; }
    bool Failed() const { return mFailed; }

private:
    // Replaces the first %d with the number of the next page, counted from 1: after two written
    // pages, "page-%d.tiff" gives "page-3.tiff". The pattern is not used as a printf format, so
    // other percent signs stay as typed.
    std::string PagePath() const
    {
        std::string path = mSettings.pattern;
        const std::size_t at = path.find("%d");
        if (at != std::string::npos)
            path.replace(at, 2, std::to_string(mPages + 1));
        return path;
    }

    const ProbeSettings& mSettings;
    std::deque<vq::scan::SourceEvent> mEvents;
    int mPages = 0;
    bool mOver = false;
    bool mFailed = false;
};

// The format and the depth pick the writer. True comes back only for a written file, and mPages
// grows only then, so a failed page uses up no number.
bool ProbeClient::OnPage(const vq::scan::Dib& dib, const vq::scan::ImageInfo& info)
{
    const std::string path = PagePath();
    CScanBitmap bitmap;
    bool written = false;
    if (!bitmap.LoadFromTransferHandle(dib)) {
        std::fprintf(stderr, "scan-probe: a page of %d bits per pixel cannot be kept\n", info.bitsPerPixel);
    } else if (mSettings.format == "bmp") {
        written = bitmap.WriteBmpFile(path);
    } else if (bitmap.BitsPerPixel() == 1 && mSettings.format == "tiff") {
        // A one-bit TIFF is written straight from the transferred page; this is the branch where
        // the compression setting counts.
        written = WriteTiffBilevel(dib, path, mSettings.compression, info.xResolution);
    } else {
        // As the page pipeline does: a BMP file, read back into a buffer.
        const std::string bmp = path + ".bmp";
        CScanImageBuffer buffer;
        // A 24-bit page stays at 24 bits and any other depth is read back as 8, so a one-bit page
        // sent to JPEG goes through the gray writer.
        const int bits = bitmap.BitsPerPixel() == 24 ? 24 : 8;
        if (bitmap.WriteBmpFile(bmp) && ReadBmpFile(bmp, buffer, bits)) {
            if (mSettings.format == "jpeg")
                written = bits == 24 ? WriteJpegRgb(path, buffer, mSettings.quality)
                                     : WriteJpegGray(path, buffer, mSettings.quality);
            else
                written = WriteTiffRgb(path, buffer, info.xResolution) != 0;
        }
        // Runs after a failure too, so a half-finished page leaves no BMP behind.
        std::remove(bmp.c_str());
    }
    if (!written) {
        std::fprintf(stderr, "scan-probe: cannot write %s\n", path.c_str());
        mFailed = true;
        return false;
    }
    ++mPages;
    std::printf("page %d: %d x %d pixels, %d bits, %g x %g dpi: %s\n", mPages, bitmap.Width(), bitmap.Height(),
                bitmap.BitsPerPixel(), info.xResolution, info.yResolution, path.c_str());
    return true;
}

// The exit code 2 sets a wrong command line apart from the 1 that main gives when a scan fails.
int Usage()
{
    std::fprintf(stderr,
                 "usage: scan-probe --list\n"
                 "       scan-probe [--device NAME] [--mode MODE] [--depth BITS] [--resolution DPI]\n"
                 "                  [--source SOURCE] [--set OPTION=VALUE]... [--format tiff|jpeg|bmp]\n"
                 "                  [--quality 0-100] [--compression none|packbits|g4] [--out page-%%d.tiff]\n");
    return 2;
}

// No scan starts here, so the client's callbacks are empty apart from Alert. Each line printed is
// the source's name, a tab and its product name; the name is what --device takes.
int List()
{
    struct Quiet : ScanEngineClient {
        void Alert(const std::string& text) override { std::fprintf(stderr, "scan-probe: %s\n", text.c_str()); }
        void ShowSettings(bool) override {}
        void EndSettings(int) override {}
        void QueueSourceEvent(vq::scan::SourceEvent) override {}
        bool OnPage(const vq::scan::Dib&, const vq::scan::ImageInfo&) override { return false; }
        void OnBatchComplete() override {}
    } client;
    CScanEngine engine(vq::scan::NewSaneSourceManager(), client);
    std::vector<vq::scan::SourceIdentity> sources;
    const int count = engine.EnumerateSources(sources);
    if (count < 1) {
        std::printf("no source\n");
        return 1;
    }
    for (const auto& s : sources)
        std::printf("%s\t%s\n", s.name.c_str(), s.productName.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    ProbeSettings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Just --list goes without a value, so any other argument in last place leads to the usage
        // text.
        const bool hasValue = i + 1 < argc;
        if (arg == "--list")
            return List();
        if (!hasValue)
            return Usage();
        // Moves i onto the value, so that the loop's own step lands on the next argument.
        const std::string value = argv[++i];
        if (arg == "--device") {
            settings.device = value;
        } else if (arg == "--mode" || arg == "--depth" || arg == "--resolution" || arg == "--source") {
            // Drops the two dashes: "--mode Gray" becomes the option "mode" with the value "Gray",
            // the same as "--set mode=Gray".
            settings.options.emplace_back(arg.substr(2), value);
        } else if (arg == "--set") {
            const std::size_t eq = value.find('=');
            if (eq == std::string::npos)
                return Usage();
            settings.options.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        } else if (arg == "--format") {
            if (value != "tiff" && value != "jpeg" && value != "bmp")
                return Usage();
            settings.format = value;
        } else if (arg == "--quality") {
            settings.quality = std::atoi(value.c_str());
        } else if (arg == "--compression") {
            // Any name other than none and packbits selects Group 4.
            settings.compression = value == "none" ? kBilevelNone : value == "packbits" ? kBilevelPackBits : kBilevelGroup4;
        } else if (arg == "--out") {
            settings.pattern = value;
        } else {
            return Usage();
        }
    }

    // Declared before the engine, so that it still exists when the engine is destroyed.
    ProbeClient client(settings);
    CScanEngine engine(vq::scan::NewSaneSourceManager(), client);
    std::vector<vq::scan::SourceIdentity> sources;
    if (engine.EnumerateSources(sources) < 1) {
        std::printf("no source\n");
        return 1;
    }
    vq::scan::SourceIdentity chosen;
    // Just the name is filled in, and it stays empty without --device. The list read above is not
    // searched for it.
    chosen.name = settings.device;
    engine.ChooseSource(chosen);
    // The options are set on the open source, which the scan keeps open.
    if (!engine.OpenSource()) {
        std::fprintf(stderr, "scan-probe: the source %s does not open\n", settings.device.c_str());
        return 1;
    }
    // Runs between opening the source and starting the scan. The first refused option ends the
    // program, before any page is scanned.
    for (const auto& [name, value] : settings.options) {
        if (!engine.Manager()->SetOption(name, value)) {
            std::fprintf(stderr, "scan-probe: the source refuses %s = %s\n", name.c_str(), value.c_str());
            return 1;
        }
    }
    if (!engine.StartScan(false))
        return 1;
    vq::scan::SourceEvent event;
    // Processing one event can queue others through the client, so the queue may fill again while
    // it is drained.
    while (!client.Over() && client.TakeEvent(event))
        engine.ProcessSourceEvent(event);
    // The loop does not wait for later events, so an empty queue before the end of the run counts
    // as a failure.
    if (!client.Over()) {
        std::fprintf(stderr, "scan-probe: the source sent no event\n");
        return 1;
    }
    // Zero needs at least one written page and no failed one; an empty batch gives 1.
    return client.Failed() || client.Pages() == 0 ? 1 : 0;
}
