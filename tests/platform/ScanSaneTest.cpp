// The source manager over SANE, against SANE's test device: pages equal to
// scanimage's of the same options, the feeder's batch, injected failures,
// and the options dialog's model.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/scan/VqScanDib.h"
#include "platform/scan/VqScanSource.h"
#include "tests/support/SaneTestDevice.h"

namespace {


// The test device's injected behaviours, all off.
const std::vector<std::pair<std::string, std::string>> kPlainTestDevice = {
    {"read-return-value", "Default"}, {"hand-scanner", "no"}, {"non-blocking", "no"}, {"select-fd", "no"},
    {"read-delay", "no"}, {"read-limit", "no"}};

// Opens a source manager over SANE's test device and collects the events it sends. A test calls
// Open with its options and then OnePage, or drives Enable, NativeTransfer and EndTransfer itself
// when it needs more than one page.
class SaneSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping returns from SetUp before the manager exists. TearDown runs all the same, which
        // is why it checks for null.
        if (!vqtest::SaneTestDevice::Installed())
            GTEST_SKIP() << "SANE's test backend or scanimage is not installed";
        device = std::make_unique<vqtest::SaneTestDevice>();
        manager = vq::scan::NewSaneSourceManager();
        manager->SetEventHandler([this](vq::scan::SourceEvent e) { events.push_back(e); });
        ASSERT_EQ(manager->OpenManager(), vq::scan::Result::kSuccess);
    }
    void TearDown() override
    {
        if (manager)
            manager->CloseManager();
    }

    // Opens name and sets options ("mode", "Color", ...).
    void Open(const std::string& name, const std::vector<std::pair<std::string, std::string>>& options)
    {
        // Options are set one by one in the order given, so a later pair overrides an earlier one
        // of the same name. A failed ASSERT leaves this helper, not the test.
        vq::scan::SourceIdentity id;
        id.name = name;
        ASSERT_EQ(manager->OpenSource(id), vq::scan::Result::kSuccess) << name;
        for (const auto& [option, value] : options)
            ASSERT_TRUE(manager->SetOption(option, value)) << option << " = " << value;
    }

    // Enables the source and transfers one page.
    vq::scan::Result OnePage(vq::scan::Dib& dib, vq::scan::ImageInfo& info)
    {
        // Dropping old events lets the check below compare the whole list with the single event
        // this Enable must send.
        events.clear();
        // False means without the options dialog. The event has to have arrived by the time Enable
        // returns, as nothing here waits for it.
        EXPECT_EQ(manager->Enable(false), vq::scan::Result::kSuccess);
        EXPECT_EQ(events, std::vector<vq::scan::SourceEvent>{vq::scan::SourceEvent::kTransferReady});
        // A page can fail here already or only in the transfer; either way the caller gets the
        // result of the first step that failed.
        const vq::scan::Result r = manager->GetImageInfo(info);
        if (r != vq::scan::Result::kSuccess)
            return r;
        return manager->NativeTransfer(dib);
    }

    // Members are destroyed in reverse order, so the manager goes before the test device it works
    // with.
    std::unique_ptr<vqtest::SaneTestDevice> device;
    std::unique_ptr<vq::scan::SourceManager> manager;
    std::vector<vq::scan::SourceEvent> events;
};

TEST_F(SaneSource, ListsTheTestDevicesAndOpensOnlyThose)
{
    std::vector<std::string> names;
    vq::scan::SourceIdentity id;
    for (vq::scan::Result r = manager->GetFirst(id); r == vq::scan::Result::kSuccess; r = manager->GetNext(id)) {
        names.push_back(id.name);
        EXPECT_EQ(id.productName, id.vendor + " " + id.model);
        EXPECT_FALSE(id.model.empty());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"test:0", "test:1"}));
    // Asking again after the end keeps giving the end of the list instead of starting over.
    EXPECT_EQ(manager->GetNext(id), vq::scan::Result::kEndOfList);

    vq::scan::SourceIdentity missing;
    missing.name = "test:7";
    EXPECT_EQ(manager->OpenSource(missing), vq::scan::Result::kFailure);
    EXPECT_FALSE(manager->LastError().empty());

    // An empty name asks for the default source, and OpenSource writes the name it chose back into
    // the identity.
    vq::scan::SourceIdentity byDefault;
    ASSERT_EQ(manager->OpenSource(byDefault), vq::scan::Result::kSuccess);
    EXPECT_EQ(byDefault.name, "test:0");
}

// Each page equals scanimage's picture of the same options, pixel for
// pixel, and carries its resolution.
TEST_F(SaneSource, PagesEqualScanimagePixelForPixel)
{
    // Depth counts bits per sample and bits counts them per pixel: colour at depth 8 has three
    // samples, hence 24.
    struct Case {
        const char* name;
        const char* mode;
        int depth;
        int dpi;
        const char* picture;
        int bits;
    };
    const Case cases[] = {
        {"line art grid 75 dpi", "Gray", 1, 75, "Grid", 1},
        {"line art pattern 150 dpi", "Gray", 1, 150, "Color pattern", 1},
        {"grey pattern 75 dpi", "Gray", 8, 75, "Color pattern", 8},
        {"grey grid 150 dpi", "Gray", 8, 150, "Grid", 8},
        {"colour pattern 75 dpi", "Color", 8, 75, "Color pattern", 24},
        {"colour grid 150 dpi", "Color", 8, 150, "Grid", 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // From the second case on, the source is still open from the round before, so this also
        // covers opening it again with new options.
        Open("test:1", {{"mode", c.mode}, {"depth", std::to_string(c.depth)}, {"resolution", std::to_string(c.dpi)},
                        {"test-picture", c.picture}});
        vq::scan::Dib dib;
        vq::scan::ImageInfo info;
        ASSERT_EQ(OnePage(dib, info), vq::scan::Result::kTransferDone) << manager->LastError();
        EXPECT_EQ(info.bitsPerPixel, c.bits);
        EXPECT_EQ(info.xResolution, c.dpi);
        EXPECT_EQ(info.yResolution, c.dpi);
        vq::scan::DibHeader h;
        ASSERT_TRUE(vq::scan::ReadDibHeader(dib.data(), dib.size(), h));
        // The bitmap header stores pixels per metre, not per inch: 75 dpi is roughly 2953.
        EXPECT_EQ(h.xPelsPerMeter, vq::scan::PixelsPerMeter(c.dpi));

        vqtest::PnmImage pnm;
        const std::string options = std::string("--mode ") + c.mode + " --depth " + std::to_string(c.depth) +
                                    " --resolution " + std::to_string(c.dpi) + " --test-picture '" + c.picture + "'";
        ASSERT_TRUE(vqtest::ParsePnm(device->ScanImage("test:1", options), pnm));
        EXPECT_EQ(vqtest::DibDiffersFromPnm(dib, pnm), "");
        // Starts with a value that is no sensible answer, so the 0 expected below must have been
        // written by EndTransfer.
        int pending = -2;
        EXPECT_EQ(manager->EndTransfer(pending), vq::scan::Result::kSuccess);
        EXPECT_EQ(pending, 0) << "a flatbed holds one page";
        // After the last page has been ended, a further transfer reports the end of the list and
        // not a failure.
        EXPECT_EQ(manager->NativeTransfer(dib), vq::scan::Result::kEndOfList);
        EXPECT_EQ(manager->Disable(), vq::scan::Result::kSuccess);
    }
}

TEST_F(SaneSource, FeederGivesTenPagesThenTheEndOfTheList)
{
    Open("test:0", {{"source", "Automatic Document Feeder"}, {"resolution", "25"}, {"test-picture", "Grid"}});
    // A count of -1 sets no limit, so the batch runs until the feeder is empty.
    EXPECT_EQ(manager->SetTransferCount(-1), vq::scan::Result::kSuccess);
    ASSERT_EQ(manager->Enable(false), vq::scan::Result::kSuccess);
    vq::scan::ImageInfo info;
    ASSERT_EQ(manager->GetImageInfo(info), vq::scan::Result::kSuccess);
    int pages = 0;
    int pending = -1;
    // The limit of 20 keeps a feeder that never reports its end from looping for ever; the page
    // count checked afterwards would then fail.
    while (pending != 0 && pages < 20) {
        vq::scan::Dib dib;
        ASSERT_EQ(manager->NativeTransfer(dib), vq::scan::Result::kTransferDone) << "page " << pages + 1;
        ++pages;
        ASSERT_EQ(manager->EndTransfer(pending), vq::scan::Result::kSuccess);
    }
    // The feeder of SANE's test device holds ten pages.
    EXPECT_EQ(pages, 10);
    vq::scan::Dib after;
    EXPECT_EQ(manager->NativeTransfer(after), vq::scan::Result::kEndOfList);
    // The end of the list must not hand out a bitmap, not even a blank one.
    EXPECT_TRUE(after.empty());

    // A count of pages stops the feeder early.
    ASSERT_EQ(manager->Disable(), vq::scan::Result::kSuccess);
    Open("test:1", {{"source", "Automatic Document Feeder"}, {"resolution", "25"}});
    ASSERT_EQ(manager->SetTransferCount(3), vq::scan::Result::kSuccess);
    ASSERT_EQ(manager->Enable(false), vq::scan::Result::kSuccess);
    pages = 0;
    pending = -1;
    while (pending != 0 && pages < 20) {
        vq::scan::Dib dib;
        ASSERT_EQ(manager->NativeTransfer(dib), vq::scan::Result::kTransferDone);
        ++pages;
        ASSERT_EQ(manager->EndTransfer(pending), vq::scan::Result::kSuccess);
        if (pending != 0) {
            // With a fixed count, pending says how many pages are still to come: 2 after the first
            // page, 1 after the second, and 0 after the third, which ends the loop.
            EXPECT_EQ(pending, 3 - pages);
        }
    }
    EXPECT_EQ(pages, 3);
}

// What the device does on the way maps to the engine's answers; the pages
// that come in slowly, or of a length unknown at the start, come whole.
TEST_F(SaneSource, InjectedFailuresAndSlowOrEndlessPages)
{
    // The options are applied on top of a common base, and the result is what OnePage must return,
    // whether it comes from the image info or from the transfer.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> options;
        vq::scan::Result result;
    };
    // The test device's reader thread is cancelled asynchronously; cancelled
    // inside malloc or free it takes the allocator's lock with it and the
    // next scan hangs. Failures injected at the first read therefore wait on
    // the device's descriptor, on a page larger than a pipe holds: the reader
    // is then blocked writing when the failure cancels it.
    const std::vector<std::pair<std::string, std::string>> waited = {
        {"non-blocking", "yes"}, {"select-fd", "yes"}, {"resolution", "150"}};
    // Takes a copy of the waiting options and appends the status the device is to report, so the
    // shared list stays unchanged for the next case.
    auto injected = [&](const char* status) {
        auto o = waited;
        o.emplace_back("read-return-value", status);
        return o;
    };
    // Three ways to fail, of which a cancel by the device is told apart from a real error,
    // followed by the ways of delivering a page that must all succeed.
    const std::vector<Case> cases = {
        {"input-output error", injected("SANE_STATUS_IO_ERROR"), vq::scan::Result::kFailure},
        {"feeder jammed", injected("SANE_STATUS_JAMMED"), vq::scan::Result::kFailure},
        {"cancelled by the device", injected("SANE_STATUS_CANCELLED"), vq::scan::Result::kCancel},
        {"hand scanner", {{"hand-scanner", "yes"}}, vq::scan::Result::kTransferDone},
        {"non-blocking", {{"non-blocking", "yes"}}, vq::scan::Result::kTransferDone},
        {"non-blocking, limited", {{"non-blocking", "yes"}, {"read-limit", "yes"}, {"read-limit-size", "4000"}}, vq::scan::Result::kTransferDone},
        {"non-blocking, slow", {{"non-blocking", "yes"}, {"read-delay", "yes"}, {"read-delay-duration", "1000"}}, vq::scan::Result::kTransferDone},
        {"blocking, slow", {{"read-limit", "yes"}, {"read-limit-size", "4000"},
                                {"read-delay", "yes"}, {"read-delay-duration", "1000"}}, vq::scan::Result::kTransferDone},
        {"select descriptor", {{"non-blocking", "yes"}, {"select-fd", "yes"}, {"read-delay", "yes"},
                               {"read-delay-duration", "1000"}}, vq::scan::Result::kTransferDone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The test device keeps what the last case set.
        auto options = kPlainTestDevice;
        // The order matters, because a later option wins: first everything off, then the common
        // picture, then the case's own. The injected failures thus replace resolution 40 with 150.
        options.insert(options.end(), {{"mode", "Gray"}, {"resolution", "40"}, {"test-picture", "Color pattern"}});
        options.insert(options.end(), c.options.begin(), c.options.end());
        Open("test:0", options);
        vq::scan::Dib dib;
        vq::scan::ImageInfo info;
        ASSERT_EQ(OnePage(dib, info), c.result) << manager->LastError();
        if (c.result == vq::scan::Result::kTransferDone) {
            std::string scanimageOptions = "--mode Gray --resolution 40 --test-picture 'Color pattern'";
            // A hand scanner cannot know the page length in advance, so the height is announced as
            // -1. The reference scan needs the same option to produce the same page.
            if (c.options.front().first == "hand-scanner") {
                EXPECT_EQ(info.height, -1);
                scanimageOptions += " --hand-scanner=yes";
            }
            vqtest::PnmImage pnm;
            // Apart from the hand scanner, the reference is scanned without the case's options:
            // delays, read limits and non-blocking reads may change the timing but not a single
            // pixel.
            ASSERT_TRUE(vqtest::ParsePnm(device->ScanImage("test:0", scanimageOptions), pnm));
            EXPECT_EQ(vqtest::DibDiffersFromPnm(dib, pnm), "");
        } else {
            // A page that failed or was cancelled leaves no partial bitmap. An error text is
            // required for failures only, since a cancel is not an error.
            EXPECT_TRUE(dib.empty());
            if (c.result == vq::scan::Result::kFailure) {
                EXPECT_FALSE(manager->LastError().empty());
            }
        }
        // Runs after failed pages as well; together with closing the source it gives the next case
        // a fresh start.
        manager->Disable();
        // The next page of the source is a plain one.
        manager->CloseSource();
    }
}

TEST_F(SaneSource, CancelBetweenSlicesEndsThePage)
{
    // Small reads on a large colour page make sure that the page takes far more than three slices.
    Open("test:0", {{"mode", "Color"}, {"resolution", "200"}, {"read-limit", "yes"}, {"read-limit-size", "1000"}});
    int slices = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    // Called in the middle of the transfer, so Cancel is made from inside the manager's own
    // NativeTransfer. The lambda refers to local variables, so it is taken out again before the
    // next page.
    manager->SetBetweenSlices([&](std::uint64_t received, std::uint64_t expected) {
        progress.emplace_back(received, expected);
        if (++slices == 3)
            manager->Cancel();
    });
    vq::scan::Dib dib;
    vq::scan::ImageInfo info;
    EXPECT_EQ(OnePage(dib, info), vq::scan::Result::kCancel);
    EXPECT_TRUE(dib.empty());
    // Exactly three: after the cancel no further slice is reported.
    EXPECT_EQ(slices, 3);
    // Each slice tells how far the page got, of the bytes it announced.
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_GT(progress[0].second, 0u);
    for (std::size_t i = 0; i < progress.size(); ++i) {
        // The announced total stays the same during a page, while the bytes received may stand
        // still but not go back or pass the total.
        EXPECT_EQ(progress[i].second, progress[0].second);
        EXPECT_LE(progress[i].first, progress[i].second);
        if (i > 0) {
            EXPECT_GE(progress[i].first, progress[i - 1].first);
        }
    }
    EXPECT_GT(progress.back().first, 0u);
    // The source takes the next batch.
    manager->SetBetweenSlices(nullptr);
    // The cancelled batch is ended first, and only then is an option changed for the next one.
    manager->Disable();
    ASSERT_TRUE(manager->SetOption("resolution", "30"));
    // The cancel belonged to the old batch; if it stuck to the source, this page would be
    // cancelled too.
    EXPECT_EQ(OnePage(dib, info), vq::scan::Result::kTransferDone) << manager->LastError();
}

// A backend's own thread still running when the device is stopped: the
// stop waits until it is asleep or gone. SANE's backends cancel such a
// thread asynchronously, and one caught inside malloc or free leaves the
// allocator locked for ever. The stand-in's thread keeps running until the
// thread that started the page sleeps, so only a stop that waits finds it
// asleep; its cancel notes any other.
TEST_F(SaneSource, StoppingTheDeviceWaitsForTheBackendsRunningThread)
{
    // SANE is started anew by the OpenManager below, once the configuration and the library path
    // have been changed.
    manager->CloseManager();
    const std::filesystem::path log = vqtest::SaneTestDevice::Dir() / "busy.log";
    // A log left by an earlier run would add lines to the ones compared at the end.
    std::filesystem::remove(log);
    std::ofstream(vqtest::SaneTestDevice::Dir() / "dll.conf") << "busy\n";
    const char* old = std::getenv("LD_LIBRARY_PATH");
    // Copied because setenv may invalidate the pointer; old itself is used later only to tell
    // whether the variable was set.
    const std::string kept = old ? old : "";
    // SANE's loader searches this path for backends. The macro has to be a string literal, as it
    // is joined with the text after it.
    setenv("LD_LIBRARY_PATH", VQ_TEST_BIN_DIR "/sane-busy", 1);
    ASSERT_EQ(manager->OpenManager(), vq::scan::Result::kSuccess);
    Open("busy:0", {});
    // Stopped as a batch ends (Disable), and as the source closes.
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "disabled");
        events.clear();
        ASSERT_EQ(manager->Enable(false), vq::scan::Result::kSuccess);
        ASSERT_EQ(events, std::vector<vq::scan::SourceEvent>{vq::scan::SourceEvent::kTransferReady});
        // The source is closed in the second round while its batch is still enabled, so closing
        // has to stop the device by itself.
        if (close)
            EXPECT_EQ(manager->CloseSource(), vq::scan::Result::kSuccess);
        else
            EXPECT_EQ(manager->Disable(), vq::scan::Result::kSuccess);
    }
    manager->CloseManager();
    if (old)
        setenv("LD_LIBRARY_PATH", kept.c_str(), 1);
    else
        unsetenv("LD_LIBRARY_PATH");
    std::ifstream in(log);
    const std::string lines{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // One line for each round and nothing else. A thread that was still running when it was
    // cancelled would have added a line of its own.
    EXPECT_EQ(lines, "started\nstarted\n");
}

TEST_F(SaneSource, OptionsDialogModelAndItsAnswers)
{
    Open("test:0", {});
    vq::scan::OptionsModel model = manager->Options();
    std::vector<std::string> names;
    for (const auto& e : model.Entries())
        names.push_back(e.name);
    // Makes sure that taking the first four names below stays inside the list.
    ASSERT_GE(names.size(), 5u);
    // The settings users change most come first, in a fixed order; the rest of the device's
    // options follow.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"mode", "depth", "resolution", "source"}));
    EXPECT_NE(model.Find("test-picture"), nullptr);
    const auto* mode = model.Find("mode");
    EXPECT_EQ(mode->values, (std::vector<std::string>{"Gray", "Color"}));
    const auto* resolution = model.Find("resolution");
    // A range has limits and a unit where a list such as mode has its allowed values.
    EXPECT_EQ(resolution->kind, vq::scan::OptionEntry::Kind::kRange);
    EXPECT_EQ(resolution->minimum, 1);
    EXPECT_EQ(resolution->maximum, 1200);
    EXPECT_EQ(resolution->unit, "dpi");

    // OK applies the dialog's choices and starts the batch.
    manager->SetOptionsProcedure([](vq::scan::OptionsModel& m) {
        // Returning true means OK. If one of the values were refused, the result would be false,
        // which counts as Cancel, and the check for the ready event would fail.
        return m.Set("mode", "Color") && m.Set("resolution", "60") && m.Set("test-picture", "Grid");
    });
    vq::scan::Dib dib;
    vq::scan::ImageInfo info;
    ASSERT_EQ(manager->Enable(true), vq::scan::Result::kSuccess);
    EXPECT_EQ(events, std::vector<vq::scan::SourceEvent>{vq::scan::SourceEvent::kTransferReady});
    ASSERT_EQ(manager->GetImageInfo(info), vq::scan::Result::kSuccess);
    // Mode and resolution were set through the dialog's model alone, so 24 bits and 60 dpi show
    // that its values reached the device.
    EXPECT_EQ(info.bitsPerPixel, 24);
    EXPECT_EQ(info.xResolution, 60);
    ASSERT_EQ(manager->NativeTransfer(dib), vq::scan::Result::kTransferDone);
    vqtest::PnmImage pnm;
    ASSERT_TRUE(vqtest::ParsePnm(device->ScanImage("test:0", "--mode Color --resolution 60 --test-picture Grid"), pnm));
    EXPECT_EQ(vqtest::DibDiffersFromPnm(dib, pnm), "");
    manager->Disable();

    // Cancel asks to close, and nothing starts.
    events.clear();
    // Returning false stands for Cancel. Enable still succeeds, and the event tells the
    // application that there will be no pages.
    manager->SetOptionsProcedure([](vq::scan::OptionsModel&) { return false; });
    ASSERT_EQ(manager->Enable(true), vq::scan::Result::kSuccess);
    EXPECT_EQ(events, std::vector<vq::scan::SourceEvent>{vq::scan::SourceEvent::kCloseRequested});
    // No batch was started, so there is no page to describe.
    EXPECT_EQ(manager->GetImageInfo(info), vq::scan::Result::kFailure);
}

// Does not use the fixture, whose device offers two sources; this one is set up without any.
TEST(SaneSourceAlone, NoBackendMeansNoSource)
{
    if (!vqtest::SaneTestDevice::Installed())
        GTEST_SKIP() << "SANE is not installed";
    vqtest::SaneTestDevice none(false);
    auto manager = vq::scan::NewSaneSourceManager();
    ASSERT_EQ(manager->OpenManager(), vq::scan::Result::kSuccess);
    vq::scan::SourceIdentity id;
    // An open manager without sources answers with the end of the list, whereas a closed one, as
    // the last check shows, answers with a failure.
    EXPECT_EQ(manager->GetFirst(id), vq::scan::Result::kEndOfList);
    EXPECT_EQ(manager->GetDefault(id), vq::scan::Result::kFailure);
    vq::scan::SourceIdentity byDefault;
    // With no source there is no default either, so an empty name cannot be resolved.
    EXPECT_EQ(manager->OpenSource(byDefault), vq::scan::Result::kFailure);
    manager->CloseManager();
    // Nothing answers before the manager opens.
    EXPECT_EQ(manager->GetFirst(id), vq::scan::Result::kFailure);
}

// Works on a model filled by hand, so it needs neither SANE nor a device.
TEST(ScanOptionsModel, SetKeepsValuesTheSourceAllows)
{
    vq::scan::OptionsModel model;
    vq::scan::OptionEntry mode;
    mode.name = "mode";
    mode.values = {"Gray", "Color"};
    mode.value = "Gray";
    model.Add(mode);
    vq::scan::OptionEntry dpi;
    dpi.name = "resolution";
    dpi.kind = vq::scan::OptionEntry::Kind::kRange;
    dpi.minimum = 50;
    dpi.maximum = 600;
    // Steps count from the minimum, so the allowed values are 50, 75, 100 and so on up to 600.
    dpi.step = 25;
    dpi.value = "100";
    model.Add(dpi);
    struct Case {
        const char* name;
        const char* option;
        const char* value;
        bool accepted;
        const char* after;
    };
    // The cases share one model and build on each other: a refused value must leave what the last
    // accepted one set. 310 lies 260 above the minimum, which is 10.4 steps, and becomes 50 + 10 *
    // 25 = 300. A value outside the range is refused and not moved to the nearest limit.
    const Case cases[] = {
        {"a listed value", "mode", "Color", true, "Color"},
        {"a value not listed", "mode", "Lineart", false, "Color"},
        {"within the range, on a step", "resolution", "300", true, "300"},
        {"within the range, between steps", "resolution", "310", true, "300"},
        {"below the range", "resolution", "10", false, "300"},
        {"not a number", "resolution", "high", false, "300"},
        {"a number in another form", "resolution", "1e2", false, "300"},
        {"an option the source lacks", "depth", "8", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(model.Set(c.option, c.value), c.accepted);
        const auto* e = model.Find(c.option);
        // An option that is not in the model has no entry, which the table writes as an empty
        // text.
        EXPECT_EQ(e ? e->value : std::string(), c.after);
    }
    EXPECT_EQ(vq::scan::FormatOptionNumber(75.5), "75.5");
    // A tiny negative number rounds to zero and must not come out as "-0".
    EXPECT_EQ(vq::scan::FormatOptionNumber(-0.00001), "0");
}

// Lines that come in pieces of any size make the same bitmap; a page that
// ends early is that much shorter; one that runs past its announced lines
// fails.
TEST(ScanDibBuilder, LinesInPiecesShortAndOverlongPages)
{
    // Five RGB pixels take 15 bytes and the padding makes 16, so four lines fill the 64 bytes of
    // data exactly.
    vq::scan::FrameLayout layout;
    layout.format = vq::scan::FrameFormat::kRgb;
    layout.depth = 8;
    layout.pixelsPerLine = 5;
    layout.bytesPerLine = 16;  // a byte of padding
    layout.lines = 4;
    std::vector<std::uint8_t> data(64);
    // Multiplying by 7 gives 64 different values modulo 256, so a byte that ends up in the wrong
    // place shows in the comparison.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7 + 1);

    vq::scan::DibBuilder whole;
    ASSERT_TRUE(whole.Begin(layout));
    ASSERT_TRUE(whole.Add(data.data(), data.size()));
    const auto reference = whole.Finish();
    // A header of 40 bytes, then four rows. Bitmap rows are padded to a multiple of 4 bytes, so 15
    // bytes of pixels take 16 here too.
    ASSERT_EQ(reference.size(), 40u + 16u * 4u);
    // Row 0 of the bitmap is the last line; its first pixel blue, green, red.
    EXPECT_EQ(reference[40], data[48 + 2]);
    EXPECT_EQ(reference[42], data[48]);
    // The last input line's padding byte is 63 * 7 + 1 = 442, or 186 as a byte, so a zero shows
    // that the input's padding is not copied.
    EXPECT_EQ(reference[40 + 15], 0) << "padding stays zero";

    // The sizes cut the data at awkward places: single bytes, pieces that drift against the
    // 16-byte lines, one byte more than a line, and two lines and a half.
    for (std::size_t piece : {1u, 3u, 17u, 40u}) {
        SCOPED_TRACE(piece);
        vq::scan::DibBuilder b;
        ASSERT_TRUE(b.Begin(layout));
        for (std::size_t at = 0; at < data.size(); at += piece)
            ASSERT_TRUE(b.Add(data.data() + at, std::min(piece, data.size() - at)));
        EXPECT_EQ(b.Finish(), reference);
    }

    vq::scan::DibBuilder shortPage;
    ASSERT_TRUE(shortPage.Begin(layout));
    ASSERT_TRUE(shortPage.Add(data.data(), 40));  // two lines and a half
    const auto two = shortPage.Finish();
    vq::scan::DibHeader h;
    ASSERT_TRUE(vq::scan::ReadDibHeader(two.data(), two.size(), h));
    // 40 bytes are two full lines of 16 and 8 bytes of a third; the incomplete line is dropped and
    // the header gives the height actually received.
    EXPECT_EQ(h.height, 2);
    ASSERT_EQ(two.size(), 40u + 32u);
    // The rows are stored bottom up, so the top row is the second one, 16 bytes after the header.
    // Red is the third byte of a pixel in the bitmap but the first in the input.
    EXPECT_EQ(two[40 + 16 + 2], data[0]) << "the first line is the top row";

    vq::scan::DibBuilder unknown;
    // A length of -1 means it is not known in advance. The height then follows from what arrived:
    // 64 bytes of 16 each make 4 lines, and the bitmap equals the one of known length.
    layout.lines = -1;
    ASSERT_TRUE(unknown.Begin(layout));
    ASSERT_TRUE(unknown.Add(data.data(), data.size()));
    auto endless = unknown.Finish();
    ASSERT_TRUE(vq::scan::ReadDibHeader(endless.data(), endless.size(), h));
    EXPECT_EQ(h.height, 4);
    EXPECT_EQ(endless, reference);

    vq::scan::DibBuilder overlong;
    // Two lines announce 32 bytes, but 64 are added; Add reports this instead of cutting the page
    // off quietly.
    layout.lines = 2;
    ASSERT_TRUE(overlong.Begin(layout));
    EXPECT_FALSE(overlong.Add(data.data(), data.size()));

    layout.lines = 4;
    layout.bytesPerLine = 14;  // fewer bytes than five pixels need
    EXPECT_FALSE(overlong.Begin(layout));
    // The line itself is consistent, as 2^20 pixels need exactly 3 * 2^20 bytes. It is the whole
    // page, about 3 * 2^40 bytes, that has to be refused, and already in Begin, before any data
    // arrives.
    layout.bytesPerLine = 3 << 20;
    layout.pixelsPerLine = 1 << 20;
    layout.lines = 1 << 20;
    EXPECT_FALSE(overlong.Begin(layout)) << "past the largest bitmap";
}

}  // namespace
