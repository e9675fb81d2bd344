// Scan to PDF over the recording host and SANE's test device: the shared
// Create PDF button, the settings dialog's model, pages made from the
// device's pictures (checked by poppler's and qpdf's tools against
// scanimage), fronts and backs, the three destinations, and the paths
// where a page, a prompt or the temporary folder fails.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "Libraries/ZURid/Utilities/pdf/CBPDoc.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysShell.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "plugins/V5CreatePDF/CreatePDFPlugIn.h"
#include "plugins/V5Scan2PDF/ScanMessages.h"
#include "plugins/V5Scan2PDF/ScanPlugIn.h"
#include "plugins/V5Scan2PDF/ScanRun.h"
#include "tests/plugins/StartedPlugIn.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/SaneTestDevice.h"
#include "tests/support/TempDir.h"

namespace {

using namespace plugintest;
using namespace v5scan2pdf;
using Options = std::vector<std::pair<std::string, std::string>>;

struct ScanPlugInProcs {
    static void Reset()
    {
        v5scan2pdf::ResetPlugIn();
        v5createpdf::ResetPlugIn();
    }
    static ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
    {
        return v5scan2pdf::SetupSDK(version, handshake);
    }
};

// The person at the windows, scripted: what they do in the settings
// dialog, the source's options of each batch, the answers of the prompts
// and of the insert dialog.
class ScriptedScanWindows : public ScanWindows {
public:
    int RunSettings(ScanSettingsModel& model) override
    {
        // Each run starts from the devices' own options unless a test keeps
        // the person's last choices on purpose.
        if (!keepSourceOptions)
            VqASCabRemove(ScanSection(), kKeySourceOptions);
        model.Open();
        opened = model.View();
        live = true;
        result = 0;
        if (onSettings)
            onSettings(model);
        // The dialog's modal loop: the source's events until the run ends.
        while (live && !posted.empty()) {
            auto f = std::move(posted.front());
            posted.pop_front();
            f();
        }
        // A run the events left open ends as the person's Cancel ends it.
        if (live)
            model.Cancel();
        live = false;
        posted.clear();
        return result;
    }
    void ShowSettings(bool show) override { shown.push_back(show); }
    void EndSettings(int r) override
    {
        ended.push_back(r);
        result = r;
        live = false;
    }
    void Post(std::function<void()> f) override { posted.push_back(std::move(f)); }
    bool RunPrompt(PromptView& view, const std::function<PromptView(PromptChoice)>& select) override
    {
        prompts.push_back(view);
        if (answers.empty())
            return false;  // closed with its close box
        const auto [ok, choice] = answers.front();
        answers.pop_front();
        view = select(choice);
        view.selected = choice;
        return ok;
    }
    bool RunInsert(InsertChoice& choice) override
    {
        insertCounts.push_back(choice.pageCount);
        // The dialog stays open on a refused page number: the next answer.
        while (!inserts.empty()) {
            InsertChoice answer = inserts.front();
            inserts.pop_front();
            answer.pageCount = choice.pageCount;
            if (!InsertNumberValid(answer)) {
                ++insertRefused;
                continue;
            }
            choice = answer;
            return true;
        }
        return false;
    }
    bool RunOptions(vq::scan::OptionsModel& model) override
    {
        ++optionsShown;
        shownOptions.push_back(model);
        const Options& options = batchOptions.empty() ? lastOptions : batchOptions.front();
        for (const auto& [name, value] : options)
            EXPECT_TRUE(model.Set(name, value)) << name << " " << value;
        if (!batchOptions.empty()) {
            lastOptions = batchOptions.front();
            batchOptions.pop_front();
        }
        if (!optionsAnswers.empty()) {
            const bool ok = optionsAnswers.front();
            optionsAnswers.pop_front();
            return ok;
        }
        return optionsOk;
    }
    bool ShowTransfer(int page, std::uint64_t received, std::uint64_t expected) override
    {
        transfers.push_back({page, received, expected});
        const auto slices = std::count_if(transfers.begin(), transfers.end(), [&](const Transfer& t) { return t.page == page; });
        return page != cancelPage || slices < 3;
    }
    void EndTransfer() override { ++transfersEnded; }
    PagesAnswer AskScannedPages(int pages) override
    {
        asked.push_back(pages);
        if (pagesAnswers.empty())
            return PagesAnswer::kDiscard;
        const PagesAnswer answer = pagesAnswers.front();
        pagesAnswers.pop_front();
        return answer;
    }

    struct Transfer {
        int page;
        std::uint64_t received;
        std::uint64_t expected;
    };

    std::function<void(ScanSettingsModel&)> onSettings;
    std::deque<Options> batchOptions;  // one a batch; the last stays
    Options lastOptions;
    bool optionsOk = true;
    std::deque<bool> optionsAnswers;  // one a batch, before optionsOk
    std::vector<vq::scan::OptionsModel> shownOptions;
    bool keepSourceOptions = false;
    std::vector<Transfer> transfers;
    int cancelPage = 0;  // the page whose third slice presses Cancel; 0 none
    int transfersEnded = 0;
    std::deque<PagesAnswer> pagesAnswers;
    std::vector<int> asked;
    int optionsShown = 0;
    std::deque<std::pair<bool, PromptChoice>> answers;
    std::vector<PromptView> prompts;
    std::deque<InsertChoice> inserts;
    std::vector<int> insertCounts;
    int insertRefused = 0;
    SettingsView opened;
    std::vector<bool> shown;
    std::vector<int> ended;
    std::deque<std::function<void()>> posted;
    bool live = false;
    int result = 0;
};

// A page of a PDF file as pdfinfo, pdfimages and pdftotext see it.
struct PdfPage {
    double width = 0;  // points
    double height = 0;
    std::string encoding;  // pdfimages' "enc" ("jpeg", "ccitt", "image")
    std::string color;     // pdfimages' "color" ("gray", "rgb")
    int bits = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    int ppi = 0;
    std::string text;
};

std::vector<PdfPage> Scan2PdfPages(const std::string& path)
{
    std::vector<PdfPage> pages;
    std::istringstream info(vqtest::CommandOutput("pdfinfo -f 1 -l 9999 '" + path + "' 2>/dev/null"));
    for (std::string line; std::getline(info, line);) {
        int n = 0;
        double w = 0;
        double h = 0;
        if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &n, &w, &h) == 3) {
            pages.resize(static_cast<std::size_t>(n));
            pages[static_cast<std::size_t>(n - 1)].width = w;
            pages[static_cast<std::size_t>(n - 1)].height = h;
        }
    }
    std::istringstream list(vqtest::CommandOutput("pdfimages -list '" + path + "' 2>/dev/null"));
    for (std::string line; std::getline(list, line);) {
        std::istringstream row(line);
        int page = 0;
        std::string num, type, color, comp, interp, object, id, xppi;
        int width = 0;
        int height = 0;
        int bpc = 0;
        std::string enc;
        if (!(row >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object >> id >>
              xppi) ||
            page < 1 || page > static_cast<int>(pages.size()))
            continue;
        PdfPage& p = pages[static_cast<std::size_t>(page - 1)];
        p.encoding = enc;
        p.color = color;
        p.bits = bpc;
        p.pixelWidth = width;
        p.pixelHeight = height;
        p.ppi = std::atoi(xppi.c_str());
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        std::string text = vqtest::CommandOutput("pdftotext -f " + n + " -l " + n + " '" + path + "' - 2>/dev/null");
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '\f'; }),
                   text.end());
        pages[i].text = text;
    }
    return pages;
}

bool Scan2PdfToolsInstalled()
{
    return vqtest::CommandSucceeds("(command -v pdfinfo && command -v pdfimages && command -v pdftoppm && command -v "
                                   "qpdf && command -v pdftotext && command -v img2pdf && command -v convert) >/dev/null");
}

bool Scan2PdfQpdfClean(const std::string& path)
{
    return vqtest::CommandSucceeds("qpdf --check '" + path + "' >/dev/null 2>&1");
}

double Scan2PdfPsnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    const double mse = sum / double(a.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A picture file as 8-bit RGB samples, by ImageMagick; empty when it fails.
vqtest::PnmImage Scan2PdfRgb(const std::string& path)
{
    vqtest::PnmImage image;
    vqtest::ParsePnm(vqtest::CommandOutput("convert '" + path + "' -depth 8 ppm:- 2>/dev/null"), image);
    return image;
}

// Saves a core document in full; false when the core refused.
bool Scan2PdfSave(PDDoc doc, const std::string& path)
{
    try {
        const VqASPathName name = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), path.c_str(), nullptr);
        VqPDDocSaveWithFlags(doc, 1, name, nullptr, nullptr, nullptr);
        VqASFileSysReleasePath(nullptr, name);
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

std::vector<std::string> Scan2PdfAlerts()
{
    std::vector<std::string> alerts;
    for (const std::string& line : State().log)
        if (line.rfind("alert ", 0) == 0)
            alerts.push_back(line.substr(6));
    return alerts;
}

class ScanToPdf : public StartedPlugIn<ScanPlugInProcs> {
protected:
    void SetUp() override
    {
        StartedPlugIn<ScanPlugInProcs>::SetUp();
        if (HasFatalFailure())
            return;
        if (!vqtest::SaneTestDevice::Installed())
            GTEST_SKIP() << "SANE's test backend or scanimage is not installed";
        device = std::make_unique<vqtest::SaneTestDevice>();
        SetScanWindows(&windows);
        State().activeDoc = nullptr;
        vq::ui::SetFileDialogHook([this](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
            fileDialogs.push_back(o);
            if (fileAnswers.empty())
                return false;
            paths = {fileAnswers.front()};
            fileAnswers.pop_front();
            return !paths.front().empty();
        });
    }
    void TearDown() override
    {
        vq::ui::SetFileDialogHook({});
        StartedPlugIn<ScanPlugInProcs>::TearDown();
    }

    // The settings dialog as a person sets it: source test:0 (the
    // flatbed unless the batch's options say otherwise), the compression
    // lists, JPEG 75, the destination; then Scan.
    void Settings(int color, int monochrome, int destination = kDestinationNew, bool open = true)
    {
        windows.onSettings = [=](ScanSettingsModel& m) {
            const auto& names = m.View().scanners;
            const auto at = std::find_if(names.begin(), names.end(),
                                         [](const std::string& n) { return n.find("(test:0)") != std::string::npos; });
            ASSERT_NE(at, names.end());
            m.ScannerChanged(static_cast<int>(at - names.begin()));
            m.ColorChanged(color);
            m.MonochromeChanged(monochrome);
            m.LevelChanged(75);
            m.OpenClicked(open);
            m.DestinationChanged(destination);
            EXPECT_TRUE(m.View().scanEnabled);
            m.Scan();
        };
    }

    // The documents finish steps opened in new windows, closed.
    void CloseNewWindows()
    {
        for (PDDoc doc : State().newWindows)
            VqPDDocClose(doc);
        State().newWindows.clear();
    }

    // The document the finish step opened in a new window, saved to path.
    bool SaveNewWindow(const std::string& path)
    {
        if (State().newWindows.size() != 1)
            return false;
        return Scan2PdfSave(State().newWindows.front(), path);
    }

    std::unique_ptr<vqtest::SaneTestDevice> device;
    ScriptedScanWindows windows;
    std::deque<std::string> fileAnswers;
    std::vector<vq::ui::FileDialogOptions> fileDialogs;
    vqtest::TempDir dir{"vq-scan2pdf"};
};

// ---- The shared Create PDF button -----------------------------------------

TEST_F(ScanToPdf, OneCreateButtonCarriesBothPlugInsItemsWhicheverStartsFirst)
{
    State().panels.insert("AVRibbon:Categories:Home|AVRibbon:Panel:Tools");
    State().panelIndexes["AVRibbon:Categories:Home|AVRibbon:Panel:Tools"] = 4;
    State().modelledPanels.insert("AVRibbon:Panel:Convert");
    ASSERT_TRUE(v5createpdf::SetupSDK(kVqPISDKVersion, &handshake));
    for (const bool scanFirst : {true, false}) {
        SCOPED_TRACE(scanFirst ? "scan plug-in first" : "create plug-in first");
        RecordingHost::Get().Reset();
        State().panels.insert("AVRibbon:Categories:Home|AVRibbon:Panel:Tools");
        State().panelIndexes["AVRibbon:Categories:Home|AVRibbon:Panel:Tools"] = 4;
        State().modelledPanels.insert("AVRibbon:Panel:Convert");
        if (scanFirst) {
            ASSERT_EQ(v5scan2pdf::Init(), 1);
            ASSERT_EQ(v5createpdf::Init(), 1);
        } else {
            ASSERT_EQ(v5createpdf::Init(), 1);
            ASSERT_EQ(v5scan2pdf::Init(), 1);
        }
        std::vector<std::string> shown;
        for (const FakeRibbonElement& e : State().ribbon)
            if (e.panel == "AVRibbon:Panel:Convert" && !e.destroyed)
                shown.push_back(e.kind + " " + e.name + (e.parent.empty() ? "" : " under " + e.parent));
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, (std::vector<std::string>{
                             "button AVRibbon:Convert:Create:PDFFromClipboard under AVRibbon:Panel:Convert:Create",
                             "button AVRibbon:Convert:Create:PDFFromFile under AVRibbon:Panel:Convert:Create",
                             "button AVRibbon:Convert:Create:PDFFromScanner under AVRibbon:Panel:Convert:Create",
                             "button AVRibbon:Panel:Convert:Combine",
                             "button AVRibbon:Panel:Convert:Create",
                             "label AVRibbon:Convert:CreateLabel under AVRibbon:Panel:Convert:Create",
                         }));
        const FakeRibbonElement* scan = RibbonElement("AVRibbon:Convert:Create:PDFFromScanner");
        ASSERT_NE(scan, nullptr);
        EXPECT_EQ(scan->caption, "From Scanner");
        EXPECT_EQ(scan->description, kTextFromScannerDescription);
        EXPECT_EQ(scan->execute, &ScanCommandExecute);
        // Enabled with no document open.
        ASSERT_NE(scan->enabled, nullptr);
        EXPECT_TRUE(scan->enabled(nullptr));
    }

    // Without the Home tab's Tools panel the plug-in adds nothing.
    RecordingHost::Get().Reset();
    State().modelledPanels.insert("AVRibbon:Panel:Convert");
    EXPECT_EQ(v5scan2pdf::Init(), 0);
    EXPECT_EQ(RibbonElement("AVRibbon:Convert:Create:PDFFromScanner"), nullptr);
}

// ---- The settings dialog's model ------------------------------------------

TEST_F(ScanToPdf, SettingsAreReadAndStoredInTheirSection)
{
    ScanSettingsModel model(TheScanRun());
    const ASCab cab = VqAVAppGetPreferenceSection(kScanSection);
    VqASCabPutInt(cab, kKeyDestination, kDestinationExisting);
    VqASCabPutInt(cab, kKeyLevel, 35);
    VqASCabPutInt(cab, kKeySheets, 1);
    model.Open();
    const SettingsView& v = model.View();
    ASSERT_EQ(v.scanners.size(), 2u) << "both test devices, each by its name";
    EXPECT_NE(v.scanners[0], v.scanners[1]);
    EXPECT_EQ(v.destination, kDestinationNew) << "an existing file is chosen anew";
    EXPECT_EQ(v.sheets, 1);
    EXPECT_EQ(v.level, 35);
    EXPECT_EQ(TheScanRun().Options().quality, 35) << "the stored level is the JPEG quality";
    EXPECT_FALSE(v.compressionEnabled) << "both lists at None";
    EXPECT_TRUE(v.openChecked) << "opening after creation is the default";
    EXPECT_TRUE(v.scanEnabled);

    model.MonochromeChanged(kMonoGroup4);
    EXPECT_TRUE(model.View().compressionEnabled);
    model.LevelChanged(140);
    EXPECT_EQ(VqASCabGetInt(cab, kKeyLevel, 0), 100);
    EXPECT_EQ(VqASCabGetInt(cab, kKeyMonochrome, 0), kMonoGroup4);

    // Appending to the current document wants one.
    model.DestinationChanged(kDestinationCurrent);
    EXPECT_FALSE(model.View().scanEnabled);
    EXPECT_FALSE(model.View().openEnabled);
    model.DestinationChanged(kDestinationNew);
    EXPECT_TRUE(model.View().scanEnabled);

    // A cancelled choice of an existing file goes back to a new document,
    // the stored key keeping its value.
    model.DestinationChanged(kDestinationExisting);
    EXPECT_EQ(model.View().destination, kDestinationNew);
    EXPECT_EQ(TheScanRun().Options().destination, kDestinationNew);
    EXPECT_EQ(VqASCabGetInt(cab, kKeyDestination, 0), kDestinationExisting);
    ASSERT_EQ(fileDialogs.size(), 1u);
    EXPECT_TRUE(fileDialogs[0].mustExist);
    fileAnswers.push_back((dir.path() / "old.pdf").string());
    model.DestinationChanged(kDestinationExisting);
    EXPECT_EQ(model.View().destination, kDestinationExisting);
    EXPECT_EQ(model.View().file, (dir.path() / "old.pdf").string());
    EXPECT_STREQ(VqASCabGetString(cab, kKeyExistingFileName), (dir.path() / "old.pdf").string().c_str());
}

// The compression level before the person stored one is libjpeg's default
// quality, not the lowest; a stored level, 0 among them, is the person's
// and stays. The page's JPEG is coded at that quality.
TEST_F(ScanToPdf, TheCompressionLevelIsLibjpegsDefaultUntilThePersonStoresOne)
{
    if (!Scan2PdfToolsInstalled())
        GTEST_SKIP() << "poppler-utils, qpdf or ImageMagick missing";
    struct Case {
        const char* name;
        int stored;  // -1: nothing stored yet
        int level;
    };
    const Case cases[] = {
        {"first run", -1, kDefaultCompressionLevel},
        {"a stored 0 the person chose", 0, 0},
        {"a stored 60", 60, 60},
    };
    const ASCab cab = VqAVAppGetPreferenceSection(kScanSection);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseNewWindows();
        if (c.stored < 0)
            VqASCabRemove(cab, kKeyLevel);
        else
            VqASCabPutInt(cab, kKeyLevel, c.stored);
        windows.batchOptions = {{{"source", "Flatbed"}, {"mode", "Color"}, {"resolution", "50"}}};
        windows.answers = {{true, PromptChoice::kFinish}};
        // The person picks the scanner and JPEG and leaves the slider alone.
        windows.onSettings = [](ScanSettingsModel& m) {
            const auto& names = m.View().scanners;
            const auto at = std::find_if(names.begin(), names.end(),
                                         [](const std::string& n) { return n.find("(test:0)") != std::string::npos; });
            ASSERT_NE(at, names.end());
            m.ScannerChanged(static_cast<int>(at - names.begin()));
            m.ColorChanged(1);
            m.OpenClicked(true);
            m.Scan();
        };
        ScanCommandExecute(nullptr);
        EXPECT_EQ(windows.opened.level, c.level) << "the slider and the number field";
        EXPECT_EQ(TheScanRun().Options().quality, c.level);
        const std::string pdf = (dir.path() / "level.pdf").string();
        ASSERT_TRUE(SaveNewWindow(pdf));
        const std::string prefix = (dir.path() / "level").string();
        ASSERT_TRUE(vqtest::CommandSucceeds("pdfimages -j '" + pdf + "' '" + prefix + "'"));
        // libjpeg takes 0 as 1, its lowest quality.
        EXPECT_EQ(vqtest::CommandOutput("identify -format %Q '" + prefix + "-000.jpg'"),
                  std::to_string(std::max(c.level, 1)));
        if (c.stored < 0)
            EXPECT_FALSE(VqASCabKnown(cab, kKeyLevel)) << "opening stores no level of its own";
        else
            EXPECT_EQ(VqASCabGetInt(cab, kKeyLevel, -1), c.stored);
    }
    CloseNewWindows();
}

// ---- Pages from the device --------------------------------------------------

// Each page is the device's picture at the size of the area scanned, coded
// as the options say, pixel for pixel where the coding is lossless.
TEST_F(ScanToPdf, PagesShowTheScannedPixelsAtTheirRealSize)
{
    if (!Scan2PdfToolsInstalled())
        GTEST_SKIP() << "poppler-utils or qpdf missing";
    struct Case {
        const char* name;
        const char* mode;
        int depth;
        int dpi;
        int color;
        int monochrome;
        const char* encoding;
        int bits;
        double minPsnr;  // 99: exact; else a floor beside ImageMagick's
    };
    const Case cases[] = {
        {"gray 1 bit, Group 4", "Gray", 1, 150, 0, kMonoGroup4, "ccitt", 1, 99},
        {"gray 8 bit, JPEG 75", "Gray", 8, 150, 0, kMonoJpeg, "jpeg", 8, 30},
        {"colour, PackBits, 75 dpi", "Color", 8, 75, 0, kMonoNone, "image", 8, 99},
        {"colour, PackBits, 300 dpi", "Color", 8, 300, 0, kMonoNone, "image", 8, 99},
        {"colour, JPEG 75", "Color", 8, 150, 1, kMonoNone, "jpeg", 8, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseNewWindows();
        const Options options = {{"source", "Flatbed"}, {"mode", c.mode}, {"depth", std::to_string(c.depth)},
                                 {"resolution", std::to_string(c.dpi)}, {"test-picture", "Color pattern"}};
        windows.batchOptions = {options};
        windows.answers = {{true, PromptChoice::kFinish}};
        Settings(c.color, c.monochrome);
        ScanCommandExecute(nullptr);
        EXPECT_TRUE(Scan2PdfAlerts().empty()) << Scan2PdfAlerts().front();
        const std::string pdf = (dir.path() / "page.pdf").string();
        ASSERT_TRUE(SaveNewWindow(pdf));
        EXPECT_TRUE(Scan2PdfQpdfClean(pdf));
        const auto pages = Scan2PdfPages(pdf);
        ASSERT_EQ(pages.size(), 1u);
        const std::string pnmText = device->ScanImage(
            "test:0", std::string("--source Flatbed --mode ") + c.mode + " --depth " + std::to_string(c.depth) +
                          " --resolution " + std::to_string(c.dpi) + " --test-picture 'Color pattern'");
        vqtest::PnmImage scanned;
        ASSERT_TRUE(vqtest::ParsePnm(pnmText, scanned));
        // 80 by 100 mm in points, whatever the resolution.
        EXPECT_NEAR(pages[0].width, scanned.width * 72.0 / c.dpi, 0.01);
        EXPECT_NEAR(pages[0].height, scanned.height * 72.0 / c.dpi, 0.01);
        EXPECT_NEAR(pages[0].width, 226.8, 1.0);
        EXPECT_EQ(pages[0].encoding, c.encoding);
        EXPECT_EQ(pages[0].color, std::string(c.mode) == "Color" ? "rgb" : "gray");
        EXPECT_EQ(pages[0].bits, c.bits);
        EXPECT_EQ(pages[0].pixelWidth, scanned.width);
        EXPECT_EQ(pages[0].pixelHeight, scanned.height);
        EXPECT_NEAR(pages[0].ppi, c.dpi, 1);

        // The page's image is the scanned picture, pixel for pixel where
        // the coding is lossless.
        const std::string scannedFile = (dir.path() / "scanned.pnm").string();
        std::ofstream(scannedFile, std::ios::binary) << pnmText;
        ASSERT_TRUE(vqtest::CommandSucceeds("pdfimages -png '" + pdf + "' '" + (dir.path() / "image").string() + "'"));
        const vqtest::PnmImage expected = Scan2PdfRgb(scannedFile);
        const vqtest::PnmImage stored = Scan2PdfRgb((dir.path() / "image-000.png").string());
        ASSERT_EQ(stored.data.size(), expected.data.size());
        const double psnr = Scan2PdfPsnr(stored.data, expected.data);
        if (c.minPsnr >= 99) {
            EXPECT_EQ(stored.data == expected.data, true) << "PSNR " << psnr;
        } else {
            // As close as ImageMagick's JPEG of the same quality comes.
            const std::string jpeg = (dir.path() / "magick.jpg").string();
            ASSERT_TRUE(vqtest::CommandSucceeds("convert '" + scannedFile + "' -quality 75 '" + jpeg + "'"));
            const double magick = Scan2PdfPsnr(Scan2PdfRgb(jpeg).data, expected.data);
            EXPECT_GT(psnr, magick - 0.5);
            EXPECT_GT(psnr, c.minPsnr);
        }

        // Drawn at the scan's resolution the page is as large as the picture
        // and as close to it as img2pdf's page of the picture is (poppler
        // moves the picture's one-pixel lines by a row here and there).
        const std::string png = (dir.path() / "scanned.png").string();
        const std::string reference = (dir.path() / "reference.pdf").string();
        ASSERT_TRUE(vqtest::CommandSucceeds("convert '" + scannedFile + "' -units PixelsPerInch -density " +
                                            std::to_string(c.dpi) + " '" + png + "' && img2pdf '" + png + "' -o '" +
                                            reference + "' 2>/dev/null"));
        vqtest::PnmImage ours;
        vqtest::PnmImage theirs;
        const std::string r = " -r " + std::to_string(c.dpi) + " ";
        ASSERT_TRUE(vqtest::ParsePnm(vqtest::CommandOutput("pdftoppm" + r + "'" + pdf + "' 2>/dev/null"), ours));
        ASSERT_TRUE(vqtest::ParsePnm(vqtest::CommandOutput("pdftoppm" + r + "'" + reference + "' 2>/dev/null"), theirs));
        ASSERT_EQ(ours.width, scanned.width);
        ASSERT_EQ(ours.height, scanned.height);
        ASSERT_EQ(ours.data.size(), expected.data.size());
        ASSERT_EQ(theirs.data.size(), expected.data.size());
        EXPECT_GE(Scan2PdfPsnr(ours.data, expected.data), Scan2PdfPsnr(theirs.data, expected.data) - 1.0);
    }
}

// Grey pages keep every level unless JPEG is chosen: "None" and the methods
// meant for black-and-white pages give a grey image in Flate, the scanned
// pixels exactly and a fraction of a JPEG's bytes for a grid.
TEST_F(ScanToPdf, GreyPagesAreLosslessUnlessJpegIsChosen)
{
    if (!Scan2PdfToolsInstalled())
        GTEST_SKIP() << "poppler-utils or qpdf missing";
    const Options grid = {{"source", "Flatbed"}, {"mode", "Gray"}, {"depth", "8"}, {"resolution", "50"},
                          {"test-picture", "Grid"}};
    const std::string pnmText =
        device->ScanImage("test:0", "--source Flatbed --mode Gray --depth 8 --resolution 50 --test-picture Grid");
    vqtest::PnmImage scanned;
    ASSERT_TRUE(vqtest::ParsePnm(pnmText, scanned));
    for (const int monochrome : {static_cast<int>(kMonoNone), static_cast<int>(kMonoJbig2)}) {
        SCOPED_TRACE(monochrome);
        CloseNewWindows();
        windows.batchOptions = {grid};
        windows.answers = {{true, PromptChoice::kFinish}};
        Settings(0, monochrome);
        ScanCommandExecute(nullptr);
        const std::string pdf = (dir.path() / "grey.pdf").string();
        ASSERT_TRUE(SaveNewWindow(pdf));
        EXPECT_TRUE(Scan2PdfQpdfClean(pdf));
        const auto pages = Scan2PdfPages(pdf);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].encoding, "image") << "Flate, not JPEG";
        EXPECT_EQ(pages[0].color, "gray");
        EXPECT_EQ(pages[0].bits, 8);
        const std::string scannedFile = (dir.path() / "grid.pnm").string();
        std::ofstream(scannedFile, std::ios::binary) << pnmText;
        ASSERT_TRUE(vqtest::CommandSucceeds("pdfimages -png '" + pdf + "' '" + (dir.path() / "grey").string() + "'"));
        const vqtest::PnmImage stored = Scan2PdfRgb((dir.path() / "grey-000.png").string());
        EXPECT_TRUE(stored.data == Scan2PdfRgb(scannedFile).data) << "every grey level kept";
        EXPECT_LT(std::filesystem::file_size(pdf), 4000u) << "a grid compresses to little";
    }
}

// ---- Fronts and backs -------------------------------------------------------

// Each batch is one flatbed page at a resolution of its own, so a page's
// pixel width tells which sheet side it is.
TEST_F(ScanToPdf, BacksFollowTheirFrontsFromAFlippedStack)
{
    if (!Scan2PdfToolsInstalled())
        GTEST_SKIP() << "poppler-utils or qpdf missing";
    struct Case {
        const char* name;
        int fronts;
        int backs;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"two sheets, both backs", 2, 2, {"f1", "b1", "f2", "b2"}},
        {"three sheets, one back", 3, 1, {"f1", "f2", "f3", "b3"}},
        {"three sheets, two backs", 3, 2, {"f1", "f2", "b2", "f3", "b3"}},
        {"no backs", 2, 0, {"f1", "f2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseNewWindows();
        State().log.clear();
        // Sheet n's front at 20 + n dpi, its back at 40 + n; backs come
        // last sheet first.
        std::map<int, std::string> byWidth;
        windows.batchOptions.clear();
        auto side = [&](const std::string& name, int dpi) {
            windows.batchOptions.push_back({{"source", "Flatbed"}, {"mode", "Gray"}, {"depth", "8"},
                                            {"resolution", std::to_string(dpi)}});
            byWidth[static_cast<int>(std::lround(80 / 25.4 * dpi))] = name;
        };
        windows.answers.clear();
        for (int n = 1; n <= c.fronts; ++n) {
            side("f" + std::to_string(n), 20 + n);
            const bool last = n == c.fronts;
            windows.answers.push_back({true, last ? (c.backs ? PromptChoice::kBack : PromptChoice::kFinish) : PromptChoice::kFront});
        }
        for (int k = 0; k < c.backs; ++k) {
            const int sheet = c.fronts - k;
            side("b" + std::to_string(sheet), 40 + sheet);
            windows.answers.push_back({true, k + 1 == c.backs ? PromptChoice::kFinish : PromptChoice::kBack});
        }
        windows.prompts.clear();
        ScanSettingsModel* settings = nullptr;
        windows.onSettings = [&](ScanSettingsModel& m) {
            settings = &m;
            m.SheetsChanged(kSheetsFrontsAndBacks);
            m.MonochromeChanged(kMonoGroup4);  // 8-bit pages as PackBits TIFF, exact
            m.OpenClicked(true);
            m.Scan();
        };
        ScanCommandExecute(nullptr);
        EXPECT_TRUE(Scan2PdfAlerts().empty());
        ASSERT_EQ(windows.prompts.size(), static_cast<std::size_t>(c.fronts + c.backs));
        // After the fronts the prompt offers the back of the last sheet.
        const PromptView& afterFronts = windows.prompts[static_cast<std::size_t>(c.fronts - 1)];
        EXPECT_EQ(afterFronts.frontText, "Scan Front of Sheet " + std::to_string(c.fronts + 1));
        EXPECT_EQ(afterFronts.backText, "Scan Back of Sheet " + std::to_string(c.fronts));
        if (c.backs == c.fronts) {
            EXPECT_FALSE(windows.prompts.back().backEnabled) << "every front has its back";
            EXPECT_FALSE(windows.prompts.back().frontEnabled);
        }
        const std::string pdf = (dir.path() / "duplex.pdf").string();
        ASSERT_TRUE(SaveNewWindow(pdf));
        EXPECT_TRUE(Scan2PdfQpdfClean(pdf));
        std::vector<std::string> order;
        for (const PdfPage& p : Scan2PdfPages(pdf))
            order.push_back(byWidth.count(p.pixelWidth) ? byWidth[p.pixelWidth] : std::to_string(p.pixelWidth));
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(windows.ended, std::vector<int>(windows.ended.size(), 0)) << "a finish ends the dialog as Cancel";
        windows.ended.clear();
    }
}

// A feeder hands more backs than there are fronts: the backs of the fronts
// pair with them and the rest follow the last page; nothing is lost.
TEST_F(ScanToPdf, MoreBacksThanFrontsAreKept)
{
    if (!Scan2PdfToolsInstalled())
        GTEST_SKIP() << "poppler-utils or qpdf missing";
    windows.batchOptions = {{{"source", "Flatbed"}, {"mode", "Gray"}, {"resolution", "21"}},
                            {{"source", "Flatbed"}, {"mode", "Gray"}, {"resolution", "22"}},
                            {{"source", "Automatic Document Feeder"}, {"mode", "Gray"}, {"resolution", "30"}}};
    windows.answers = {{true, PromptChoice::kFront}, {true, PromptChoice::kBack}, {true, PromptChoice::kFinish}};
    windows.onSettings = [](ScanSettingsModel& m) {
        m.SheetsChanged(kSheetsFrontsAndBacks);
        m.OpenClicked(true);
        m.Scan();
    };
    ScanCommandExecute(nullptr);
    EXPECT_TRUE(Scan2PdfAlerts().empty());
    const std::string pdf = (dir.path() / "many.pdf").string();
    ASSERT_TRUE(SaveNewWindow(pdf));
    EXPECT_TRUE(Scan2PdfQpdfClean(pdf));
    const auto pages = Scan2PdfPages(pdf);
    ASSERT_EQ(pages.size(), 12u) << "two fronts and ten backs";
    EXPECT_EQ(pages[0].pixelWidth, 66);   // front 1 at 21 dpi
    EXPECT_EQ(pages[1].pixelWidth, 94);   // a back at 30 dpi
    EXPECT_EQ(pages[2].pixelWidth, 69);   // front 2 at 22 dpi
    for (std::size_t i = 3; i < pages.size(); ++i)
        EXPECT_EQ(pages[i].pixelWidth, 94);
}

// ---- Destinations -----------------------------------------------------------

// The run's pages (S) go where the insert dialog says in a file of three
// pages P1 to P3; a page number outside the file is refused.
TEST_F(ScanToPdf, PagesGoWhereTheInsertDialogSays)
{
    if (!Scan2PdfToolsInstalled())
        GTEST_SKIP() << "poppler-utils or qpdf missing";
    const std::string fixture = (dir.path() / "three.pdf").string();
    std::ofstream(fixture, std::ios::binary) << vqtest::HelveticaPagesPdf(
        3, [](int n) { return "BT /F1 24 Tf 72 700 Td (P" + std::to_string(n) + ") Tj ET"; });
    struct Case {
        const char* name;
        InsertChoice choice;  // location 0 After, 1 Before; which 0 First, 1 Last, 2 Page
        std::string order;
    };
    const Case cases[] = {
        {"after first", {0, 0, 1}, "P1 S S P2 P3"},
        {"before first", {1, 0, 1}, "S S P1 P2 P3"},
        {"after last", {0, 1, 1}, "P1 P2 P3 S S"},
        {"before last", {1, 1, 1}, "P1 P2 S S P3"},
        {"after page 1", {0, 2, 1}, "P1 S S P2 P3"},
        {"before page 1", {1, 2, 1}, "S S P1 P2 P3"},
        {"after page 3", {0, 2, 3}, "P1 P2 P3 S S"},
        {"before page 3", {1, 2, 3}, "P1 P2 S S P3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State().log.clear();
        windows.batchOptions = {{{"source", "Flatbed"}, {"mode", "Gray"}, {"depth", "1"}, {"resolution", "50"}}};
        windows.answers = {{true, PromptChoice::kFront}, {true, PromptChoice::kFinish}};
        // Page 0 and page 4 are refused first when the choice is a page.
        windows.inserts.clear();
        windows.insertRefused = 0;
        if (c.choice.which == 2)
            windows.inserts = {{c.choice.location, 2, 0}, {c.choice.location, 2, 4}};
        windows.inserts.push_back(c.choice);
        fileAnswers = {fixture};
        const std::string out = (dir.path() / "out.pdf").string();
        Settings(0, kMonoGroup4, kDestinationExisting, false);
        fileAnswers.push_back(out);
        ScanCommandExecute(nullptr);
        EXPECT_TRUE(Scan2PdfAlerts().empty());
        EXPECT_EQ(windows.insertCounts.back(), 3);
        EXPECT_EQ(windows.insertRefused, c.choice.which == 2 ? 2 : 0);
        ASSERT_EQ(fileDialogs.size(), 2u);
        EXPECT_TRUE(fileDialogs[1].save);
        EXPECT_EQ(fileDialogs[1].title, kTextDestinationTitle);
        EXPECT_EQ(fileDialogs[1].initialName, "three.pdf");
        fileDialogs.clear();
        EXPECT_TRUE(Scan2PdfQpdfClean(out));
        std::string order;
        for (const PdfPage& p : Scan2PdfPages(out))
            order += (order.empty() ? "" : " ") + (p.text.empty() ? std::string("S") : p.text);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(Scan2PdfPages(fixture).size(), 3u) << "the existing file stays as it was";
    }

    // The insert dialog's codes.
    EXPECT_EQ(InsertPositionCode({0, 1, 1}), kInsertAfterLast);
    EXPECT_EQ(InsertPositionCode({1, 1, 1}), kInsertBeforeLast);
    EXPECT_EQ(InsertAfterIndex(kInsertBeforeLast, 1, 1), -1) << "before the last of one page is before page 1";
}

// The active document takes the pages unsaved; a new document is saved
// where the save dialog says, and its Cancel copies nothing.
TEST_F(ScanToPdf, PagesReachTheActiveDocumentOrASavedNewFile)
{
    if (!Scan2PdfToolsInstalled())
        GTEST_SKIP() << "poppler-utils or qpdf missing";
    const std::string fixture = (dir.path() / "active.pdf").string();
    std::ofstream(fixture, std::ios::binary) << vqtest::HelveticaPagesPdf(
        3, [](int n) { return "BT /F1 24 Tf 72 700 Td (P" + std::to_string(n) + ") Tj ET"; });
    CBPDoc active;
    ASSERT_TRUE(active.OpenFile(fixture.c_str()));
    State().activePDDoc = active.GetPDDoc();
    State().activeDoc = reinterpret_cast<AVDoc>(&active);
    windows.batchOptions = {{{"source", "Flatbed"}, {"mode", "Gray"}, {"depth", "1"}, {"resolution", "50"}}};
    windows.answers = {{true, PromptChoice::kFinish}};
    windows.inserts = {{1, 2, 2}};
    Settings(0, kMonoGroup4, kDestinationCurrent);
    ScanCommandExecute(nullptr);
    EXPECT_TRUE(Scan2PdfAlerts().empty());
    const std::string out = (dir.path() / "active-out.pdf").string();
    ASSERT_TRUE(Scan2PdfSave(active.GetPDDoc(), out));
    std::string order;
    for (const PdfPage& p : Scan2PdfPages(out))
        order += (order.empty() ? "" : " ") + (p.text.empty() ? std::string("S") : p.text);
    EXPECT_EQ(order, "P1 S P2 P3");

    // The File box names the document the pages go into: the active one
    // when they are appended to it, none for a new document, also while a
    // document is open.
    {
        ScanSettingsModel model(TheScanRun());
        model.Open();
        EXPECT_EQ(model.View().destination, kDestinationCurrent) << "the last choice";
        EXPECT_EQ(model.View().file, out) << "saved as, the document is that file now";
        model.DestinationChanged(kDestinationNew);
        EXPECT_EQ(model.View().file, "");
        model.Open();
        EXPECT_EQ(model.View().destination, kDestinationNew);
        EXPECT_EQ(model.View().file, "") << "not the active document's path";
        model.DestinationChanged(kDestinationCurrent);
        EXPECT_EQ(model.View().file, out);
        model.Cancel();
    }
    State().activeDoc = nullptr;
    State().activePDDoc = nullptr;

    // A new document without opening it: saved where the person says.
    const std::string saved = (dir.path() / "New Scanned Document.pdf").string();
    windows.answers = {{true, PromptChoice::kFinish}};
    fileAnswers = {saved};
    Settings(0, kMonoGroup4, kDestinationNew, false);
    ScanCommandExecute(nullptr);
    ASSERT_EQ(fileDialogs.size(), 1u);
    EXPECT_EQ(fileDialogs[0].initialName, kTextNewScannedName);
    EXPECT_TRUE(fileDialogs[0].overwritePrompt);
    EXPECT_TRUE(Scan2PdfQpdfClean(saved));
    EXPECT_EQ(Scan2PdfPages(saved).size(), 1u);
    EXPECT_TRUE(State().newWindows.empty());
}

// ---- Failures -----------------------------------------------------------------

TEST_F(ScanToPdf, AFailedOrCancelledBatchShowsTheSettingsAgainWithNoPage)
{
    struct Case {
        const char* name;
        Options options;
        bool optionsOk;
        bool readOnlyFolder;  // the temporary folder cannot be written
        bool alert;
    };
    const Case cases[] = {
        {"a jammed page", {{"source", "Flatbed"}, {"resolution", "100"}, {"read-return-value", "SANE_STATUS_JAMMED"}},
         true, false, false},
        {"the options cancelled", {{"source", "Flatbed"}}, false, false, false},
        {"an unwritable temporary folder", {{"source", "Flatbed"}, {"resolution", "30"}}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State().log.clear();
        CloseNewWindows();
        windows.shown.clear();
        windows.prompts.clear();
        windows.batchOptions = {c.options};
        windows.lastOptions = {};
        windows.optionsOk = c.optionsOk;
        windows.answers = {{true, PromptChoice::kFinish}};
        vqtest::TempDir locked("vq-scan-locked");
        // A folder that is a file: no one, not even root, writes in it.
        if (c.readOnlyFolder) {
            std::ofstream(locked.path() / "blocker") << "x";
            TheScanRun().Pages().SetFolder((locked.path() / "blocker").string());
        }
        // The device's reader thread is cancelled asynchronously: cancelled
        // inside malloc or free it takes the allocator's lock with it and the
        // next scan hangs. So a jam waits on the device's descriptor, and its
        // page is larger than a pipe holds: the reader is then blocked
        // writing when the jam cancels it.
        const bool jam = c.options.back().second == "SANE_STATUS_JAMMED";
        if (jam)
            std::ofstream(vqtest::SaneTestDevice::Dir() / "test.conf", std::ios::app) << "non-blocking true\nselect-fd true\n";
        Settings(0, 0);
        ScanCommandExecute(nullptr);
        TheScanRun().Pages().SetFolder("");
        if (jam)
            std::filesystem::copy_file("/etc/sane.d/test.conf", vqtest::SaneTestDevice::Dir() / "test.conf",
                                       std::filesystem::copy_options::overwrite_existing);
        EXPECT_EQ(windows.shown, (std::vector<bool>{false, true})) << "hidden for the source, then shown again";
        EXPECT_TRUE(windows.prompts.empty());
        EXPECT_EQ(TheScanRun().Pages().FrontDocument(), nullptr);
        EXPECT_TRUE(State().newWindows.empty());
        const auto alerts = Scan2PdfAlerts();
        EXPECT_EQ(!alerts.empty(), c.alert);
        if (c.alert) {
            EXPECT_EQ(alerts[0].rfind("Velto PDF Professional cannot save the scanned output to file", 0), 0u);
        }
        std::error_code ec;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(locked.path(), ec),
                                std::filesystem::directory_iterator()),
                  c.readOnlyFolder ? 1 : 0);
    }
}

// Closing a "Scan complete" prompt with its close box leaves no run stuck
// behind the hidden settings dialog.
TEST_F(ScanToPdf, AClosedPromptShowsTheSettingsAgain)
{
    windows.batchOptions = {{{"source", "Flatbed"}, {"resolution", "30"}}};
    windows.answers.clear();
    Settings(0, 0);
    ScanCommandExecute(nullptr);
    ASSERT_EQ(windows.prompts.size(), 1u);
    EXPECT_EQ(windows.shown, (std::vector<bool>{false, true}));
}

// The person's choices on a device are where the next scan on it starts,
// in this run of the program and the next (they are kept in the section);
// another device keeps its own.
TEST_F(ScanToPdf, ASourceStartsFromThePersonsLastChoicesOnIt)
{
    windows.keepSourceOptions = true;
    VqASCabRemove(ScanSection(), kKeySourceOptions);
    const auto valueOf = [](const vq::scan::OptionsModel& m, const char* name) {
        const vq::scan::OptionEntry* e = m.Find(name);
        return e ? e->value : std::string("(none)");
    };
    const auto scanOn = [&](const char* device, Options options) {
        windows.shownOptions.clear();
        windows.batchOptions = {std::move(options)};
        windows.lastOptions = {};
        windows.answers = {{true, PromptChoice::kFinish}};
        windows.onSettings = [device](ScanSettingsModel& m) {
            const auto& names = m.View().scanners;
            const auto at = std::find_if(names.begin(), names.end(), [&](const std::string& n) {
                return n.find(std::string("(") + device + ")") != std::string::npos;
            });
            ASSERT_NE(at, names.end());
            m.ScannerChanged(static_cast<int>(at - names.begin()));
            m.OpenClicked(true);
            m.Scan();
        };
        CloseNewWindows();
        ScanCommandExecute(nullptr);
        EXPECT_EQ(State().newWindows.size(), 1u);
        EXPECT_EQ(windows.shownOptions.size(), 1u);
    };
    scanOn("test:0", {{"source", "Flatbed"}, {"mode", "Color"}, {"resolution", "37"}, {"test-picture", "Color pattern"}});
    const std::string deviceResolution = valueOf(windows.shownOptions.front(), "resolution");
    EXPECT_NE(deviceResolution, "37");

    // The next scan on test:0 changes nothing: the dialog shows the last
    // choices, and the page is scanned with them.
    scanOn("test:0", {});
    ASSERT_EQ(windows.shownOptions.size(), 1u);
    EXPECT_EQ(valueOf(windows.shownOptions[0], "mode"), "Color");
    EXPECT_EQ(valueOf(windows.shownOptions[0], "resolution"), "37");
    EXPECT_EQ(valueOf(windows.shownOptions[0], "test-picture"), "Color pattern");
    EXPECT_EQ(TheScanRun().Engine().BatchInfo().xResolution, 37);

    // test:1 starts from its own defaults, and keeps its own choices.
    scanOn("test:1", {{"resolution", "41"}});
    EXPECT_EQ(valueOf(windows.shownOptions[0], "resolution"), deviceResolution);
    EXPECT_EQ(RememberedSourceOptions(ScanSection(), "test:1").empty(), false);
    const auto kept = RememberedSourceOptions(ScanSection(), "test:0");
    EXPECT_NE(std::find(kept.begin(), kept.end(), std::pair<std::string, std::string>("resolution", "37")),
              kept.end());
    CloseNewWindows();
}

// Cancel in the options dialog of the next sheet, or on a page coming in,
// keeps the sheets already scanned: the prompt comes again and Finish
// takes them. A page coming in shows how far it got.
TEST_F(ScanToPdf, StoppingTheNextSheetKeepsTheSheetsScanned)
{
    const Options slow = {{"source", "Flatbed"}, {"mode", "Color"}, {"resolution", "200"}};
    struct Case {
        const char* name;
        std::deque<bool> options;  // each batch's options dialog: OK or Cancel
        int cancelPage;            // the page cancelled on the way; 0 none
    };
    const Case cases[] = {
        {"the next sheet's options cancelled", {true, false}, 0},
        {"the next sheet cancelled on the way", {true, true}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseNewWindows();
        windows.prompts.clear();
        windows.transfers.clear();
        windows.transfersEnded = 0;
        windows.optionsAnswers = c.options;
        windows.batchOptions = {slow};
        windows.lastOptions = {};
        windows.cancelPage = c.cancelPage;
        windows.answers = {{true, PromptChoice::kFront}, {true, PromptChoice::kFinish}};
        const bool onTheWay = c.cancelPage != 0;
        Settings(0, 0);
        ScanCommandExecute(nullptr);
        EXPECT_TRUE(Scan2PdfAlerts().empty());
        ASSERT_EQ(windows.prompts.size(), 2u) << "the prompt again, not the settings";
        EXPECT_EQ(windows.prompts[1].frontText, "Scan Front of Sheet 2");
        ASSERT_EQ(State().newWindows.size(), 1u);
        EXPECT_EQ(VqPDDocGetNumPages(State().newWindows.front()), 1) << "the first sheet, kept";
        // Each slice of a page says how far it is, of a size known at once.
        ASSERT_GE(windows.transfers.size(), 3u);
        EXPECT_EQ(windows.transfers.front().page, 1);
        EXPECT_GT(windows.transfers.front().expected, 0u);
        for (std::size_t i = 1; i < windows.transfers.size(); ++i)
            if (windows.transfers[i].page == windows.transfers[i - 1].page) {
                EXPECT_GE(windows.transfers[i].received, windows.transfers[i - 1].received);
            }
        if (onTheWay) {
            EXPECT_EQ(windows.transfers.back().page, 2);
        }
        EXPECT_EQ(windows.transfersEnded, onTheWay ? 2 : 1) << "each page's progress goes with it";
    }
    CloseNewWindows();
}

// A "Scan complete" prompt ends a batch: it opens on Finish every time,
// also after the person chose to scan another sheet, so OK never starts a
// batch nobody asked for.
TEST_F(ScanToPdf, EveryScanCompletePromptOpensOnFinish)
{
    const Options page = {{"source", "Flatbed"}, {"mode", "Gray"}, {"resolution", "25"}};
    struct Case {
        const char* name;
        int sheets;
        std::deque<std::pair<bool, PromptChoice>> answers;
    };
    const Case cases[] = {
        {"fronts", kSheetsFronts,
         {{true, PromptChoice::kFront}, {true, PromptChoice::kFront}, {true, PromptChoice::kFinish}}},
        {"fronts and backs", kSheetsFrontsAndBacks,
         {{true, PromptChoice::kFront}, {true, PromptChoice::kBack}, {true, PromptChoice::kFinish}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseNewWindows();
        windows.prompts.clear();
        windows.batchOptions = {page};
        windows.answers = c.answers;
        windows.onSettings = [&](ScanSettingsModel& m) {
            m.SheetsChanged(c.sheets);
            m.OpenClicked(true);
            m.Scan();
        };
        ScanCommandExecute(nullptr);
        ASSERT_EQ(windows.prompts.size(), 3u);
        for (const PromptView& prompt : windows.prompts)
            EXPECT_EQ(prompt.selected, PromptChoice::kFinish) << prompt.frontText;
        ASSERT_EQ(State().newWindows.size(), 1u);
        EXPECT_EQ(VqPDDocGetNumPages(State().newWindows.front()), 3);
    }
    CloseNewWindows();
}

// Cancel in the settings dialog while the run holds pages asks what becomes
// of them: kept they go where the destination says, discarded they and
// their files go, and the dialog may stay open.
TEST_F(ScanToPdf, CancelWithPagesScannedAsksWhatBecomesOfThem)
{
    const std::filesystem::path privateDir = vq::sys::TempDir();
    // Every file of a run (TIFF or JPEG pages, the PDF saved after each).
    const auto runFiles = [&] {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(privateDir, ec))
            if (e.path().filename().string().rfind("VPSCN", 0) == 0)
                names.insert(e.path().filename().string());
        return names;
    };
    using Answer = ScanWindows::PagesAnswer;
    struct Case {
        const char* name;
        std::deque<Answer> answers;
        bool kept;
    };
    const Case cases[] = {
        {"kept", {Answer::kKeep}, true},
        {"discarded", {Answer::kDiscard}, false},
        {"the dialog stays, then they are kept", {Answer::kStay, Answer::kKeep}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseNewWindows();
        windows.asked.clear();
        windows.pagesAnswers = c.answers;
        windows.batchOptions = {{{"source", "Flatbed"}, {"mode", "Color"}, {"resolution", "30"}}};
        windows.lastOptions = {};
        // The prompt closed with its close box: the settings dialog again.
        windows.answers.clear();
        bool stayed = false;
        const std::set<std::string> before = runFiles();
        Settings(1, 0);  // JPEG pages
        windows.onSettings = [&, scan = windows.onSettings](ScanSettingsModel& m) {
            scan(m);
            while (!windows.posted.empty()) {
                auto f = std::move(windows.posted.front());
                windows.posted.pop_front();
                f();
            }
            if (c.answers.front() == Answer::kStay)
                stayed = !m.Cancel();
        };
        ScanCommandExecute(nullptr);
        EXPECT_EQ(stayed, c.answers.front() == Answer::kStay);
        EXPECT_EQ(windows.asked, std::vector<int>(c.answers.size(), 1)) << "one page scanned";
        EXPECT_EQ(State().newWindows.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(runFiles(), before) << "the run's files go either way";
    }
    CloseNewWindows();
}

// A run of ten feeder pages names its files in the private folder only and
// leaves no image file behind.
TEST_F(ScanToPdf, TemporaryFilesStayInThePrivateFolder)
{
    const std::filesystem::path shared = std::filesystem::temp_directory_path();
    const std::filesystem::path privateDir = vq::sys::TempDir();
    auto scanFiles = [](const std::filesystem::path& folder, const std::string& ending) {
        int n = 0;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("VPSCN", 0) == 0 && name.size() >= ending.size() &&
                name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
                ++n;
        }
        return n;
    };
    windows.batchOptions = {{{"source", "Automatic Document Feeder"}, {"mode", "Color"}, {"resolution", "30"}}};
    windows.answers = {{true, PromptChoice::kFinish}};
    Settings(1, 0);
    ScanCommandExecute(nullptr);
    ASSERT_EQ(State().newWindows.size(), 1u);
    EXPECT_EQ(VqPDDocGetNumPages(State().newWindows.front()), 10);
    EXPECT_EQ(TheScanRun().Pages().FrontPath().rfind(privateDir.string(), 0), 0u);
    EXPECT_EQ(scanFiles(shared, ""), 0);
    EXPECT_EQ(scanFiles(privateDir, ".tiff"), 0);
}

}  // namespace
