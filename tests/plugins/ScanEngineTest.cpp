// The scan engine: batches from SANE's test device through the transfer
// loop, the paths of failures and cancels, and scripted sources that
// misbehave, each of whose runs must end.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <utility>
#include <string>
#include <vector>

#include "plugins/V5Scan2PDF/ScanEngine.h"
#include "plugins/V5Scan2PDF/ScanMessages.h"
#include "tests/support/Bounded.h"
#include "tests/support/SaneTestDevice.h"

namespace {

using namespace v5scan2pdf;

// The plug-in around the engine, recording what the engine asks of it.
class RecordingScanClient : public ScanEngineClient {
public:
    void Alert(const std::string& text) override { alerts.push_back(text); }
    void ShowSettings(bool show) override { shown.push_back(show); }
    void EndSettings(int result) override { ended.push_back(result); }
    // Nothing is processed here. The event waits in the deque until Pump hands it back, so a test
    // can look at the state between StartScan and the first transfer.
    void QueueSourceEvent(vq::scan::SourceEvent event) override { events.push_back(event); }
    // The page is recorded before the answer is given, so a refused page still counts in pages.
    // That is why the cases with acceptPages false expect 1 page and not 0.
    bool OnPage(const vq::scan::Dib& dib, const vq::scan::ImageInfo& info) override
    {
        pages.push_back(dib);
        infos.push_back(info);
        return acceptPages;
    }
    void OnBatchComplete() override { ++prompts; }
    void OnManagerClosed() override { ++managerClosed; }
    bool OnTransferProgress(std::uint64_t received, std::uint64_t expected) override
    {
        // The call adds itself before the comparison, so cancelAtProgress counts from one. With 2,
        // the first call sees size 1 and returns true, and the second sees 2 and returns false,
        // which is the Cancel.
        progress.emplace_back(received, expected);
        return cancelAtProgress == 0 || static_cast<int>(progress.size()) < cancelAtProgress;
    }
    void OnTransferEnd() override { ++transferEnds; }
    void OnSourceStopped() override
    {
        ++stopped;
        // The base class's own handling still runs after the count, so the recorder does not
        // change what a stopped source leads to.
        ScanEngineClient::OnSourceStopped();
    }

    // Runs the queued events as the plug-in's event loop would.
    void Pump(CScanEngine& engine)
    {
        // The queue is tested again on every pass, so events the engine queues while one is being
        // processed are run in the same Pump. It returns when none are left, which means a source
        // that kept raising events would keep it here.
        while (!events.empty()) {
            // The event is copied and popped before the engine sees it, because ProcessSourceEvent
            // may push to this same deque and a reference to the front would not outlive the pop.
            const vq::scan::SourceEvent e = events.front();
            events.pop_front();
            engine.ProcessSourceEvent(e);
        }
    }

    std::vector<std::string> alerts;
    std::vector<bool> shown;
    std::vector<int> ended;
    std::deque<vq::scan::SourceEvent> events;
    std::vector<vq::scan::Dib> pages;
    std::vector<vq::scan::ImageInfo> infos;
    int prompts = 0;
    int managerClosed = 0;
    bool acceptPages = true;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    int cancelAtProgress = 0;  // the progress call that presses Cancel; 0 none
    int transferEnds = 0;
    int stopped = 0;
};

class SaneScanEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also skips the test body, so the tests may use device and engine without
        // checking them for null.
        if (!vqtest::SaneTestDevice::Installed())
            GTEST_SKIP() << "SANE's test backend or scanimage is not installed";
        device = std::make_unique<vqtest::SaneTestDevice>();
        engine = std::make_unique<CScanEngine>(vq::scan::NewSaneSourceManager(), client);
    }

    // The settings dialog's opening: the sources listed, the manager open.
    std::vector<vq::scan::SourceIdentity> Listed()
    {
        engine->GetDefaultSource();
        std::vector<vq::scan::SourceIdentity> sources;
        // This is an EXPECT because the ASSERT macros return without a value and cannot stand in a
        // function that returns a vector.
        EXPECT_EQ(engine->EnumerateSources(sources), 2);
        engine->OpenSourceManager();
        return sources;
    }

    // Chooses name and sets its options on the open source.
    void Choose(const std::string& name, const std::vector<std::pair<std::string, std::string>>& options)
    {
        // Only the name is filled in. The source must be open before the options are set, and they
        // are set in the order of the list, so a name that appears twice ends with its later
        // value.
        vq::scan::SourceIdentity id;
        id.name = name;
        engine->ChooseSource(id);
        ASSERT_TRUE(engine->OpenSource());
        for (const auto& [option, value] : options)
            ASSERT_TRUE(engine->Manager()->SetOption(option, value)) << option;
    }

    // Members are destroyed in reverse order of declaration: the engine goes first, while the
    // client it reports to and the device are still there. Keep the three in this order.
    std::unique_ptr<vqtest::SaneTestDevice> device;
    RecordingScanClient client;
    std::unique_ptr<CScanEngine> engine;
};

TEST_F(SaneScanEngine, FeederBatchGivesTenPagesAndOnePrompt)
{
    const auto sources = Listed();
    EXPECT_EQ(sources[0].name, "test:0");
    EXPECT_EQ(sources[1].name, "test:1");
    Choose("test:1", {{"source", "Automatic Document Feeder"}, {"mode", "Color"}, {"resolution", "30"}});
    ASSERT_TRUE(engine->StartScan());
    EXPECT_EQ(client.shown, std::vector<bool>{false}) << "the settings dialog hides while the source works";
    // StartScan has returned with one event queued and no page made; the transfer itself happens
    // inside Pump. The check comes before Pump because Pump empties the queue.
    ASSERT_EQ(client.events.size(), 1u) << "the batch waits for the event loop";
    EXPECT_TRUE(client.pages.empty());
    client.Pump(*engine);
    EXPECT_EQ(client.pages.size(), 10u);
    EXPECT_EQ(client.prompts, 1);
    // The prompt is due although the source is already closed, so a further scan cannot count on
    // the source still being open.
    EXPECT_TRUE(engine->PromptDue());
    EXPECT_FALSE(engine->SourceOpen());
    // 30 is the resolution set above, and 24 bits a pixel are three colour samples of 8 bits. Both
    // show that the options reached the batch.
    EXPECT_EQ(engine->BatchInfo().xResolution, 30);
    EXPECT_EQ(engine->BatchInfo().bitsPerPixel, 24);
    EXPECT_TRUE(client.alerts.empty());

    // Scanning more in the same run opens the source again, with its
    // options, without the manager closing (the test device's feeder is
    // full again).
    const int closed = client.managerClosed;
    // No Choose comes before this call, so the engine itself has to bring back the source and its
    // options. The counts below add up over both runs: 10 pages and then 10 more, with a second
    // prompt.
    ASSERT_TRUE(engine->StartScan());
    client.Pump(*engine);
    EXPECT_EQ(client.managerClosed, closed);
    EXPECT_EQ(client.pages.size(), 20u);
    EXPECT_EQ(client.prompts, 2);
    // The last info belongs to the second run, so 24 bits here means that colour mode outlived the
    // closing and reopening of the source.
    EXPECT_EQ(client.infos.back().bitsPerPixel, 24);
    EXPECT_TRUE(client.alerts.empty());
    EXPECT_TRUE(client.ended.empty());
}

// Failures and cancels on the way end the batch with the settings dialog
// shown again and no prompt; the pages already made stay.
TEST_F(SaneScanEngine, FailedCancelledAndClosedBatches)
{
    Listed();
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> options;
        bool cancelInDialog;
        bool acceptPages;
        // Pages handed to the client, including one it refuses.
        std::size_t pages;
    };
    const std::vector<Case> cases = {
        {"feeder jammed", {{"read-return-value", "SANE_STATUS_JAMMED"}}, false, true, 0},
        {"input-output error", {{"read-return-value", "SANE_STATUS_IO_ERROR"}}, false, true, 0},
        {"cancelled", {{"read-return-value", "SANE_STATUS_CANCELLED"}}, false, true, 0},
        {"options dialog cancelled", {}, true, true, 0},
        {"a page that cannot be made stops the batch",
         {{"source", "Automatic Document Feeder"}}, false, false, 1},
        {"16 bits a sample come as a bitmap readers refuse", {{"depth", "16"}}, false, false, 1},
    };
    // All cases share one engine and one device, so whatever a case changes must be set back for
    // the next, by the defaults at the start of the loop and the two calls at its end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The object is assigned over and not replaced, so the engine made in SetUp goes on
        // reporting to the same client, now with empty records.
        client = RecordingScanClient();
        client.acceptPages = c.acceptPages;
        // The test device keeps what the last case set.
        std::vector<std::pair<std::string, std::string>> options = {
            {"read-return-value", "Default"}, {"source", "Flatbed"}, {"depth", "8"}, {"resolution", "20"}};
        // The case's options go after the defaults and are applied last, so they win. For the
        // feeder case, source is first set to Flatbed and then to Automatic Document Feeder.
        options.insert(options.end(), c.options.begin(), c.options.end());
        Choose("test:0", options);
        // The procedure's answer is the reverse of cancelInDialog: false means the person
        // cancelled. It holds a reference to this pass's c, so it is taken off again before the
        // next pass.
        engine->Manager()->SetOptionsProcedure([&](vq::scan::OptionsModel&) { return !c.cancelInDialog; });
        ASSERT_TRUE(engine->StartScan(true));
        client.Pump(*engine);
        EXPECT_EQ(client.pages.size(), c.pages);
        EXPECT_EQ(client.prompts, 0);
        // The dialog hides once when the scan starts and shows once when the batch fails. Together
        // with the empty alerts and ended below, this means the run goes back to the person
        // without a message and is not over.
        EXPECT_EQ(client.shown, (std::vector<bool>{false, true}));
        EXPECT_TRUE(client.alerts.empty());
        EXPECT_TRUE(client.ended.empty());
        engine->Manager()->SetOptionsProcedure(nullptr);
        // The next case chooses and opens test:0 again, so it starts from a closed source.
        engine->CloseSource();
    }
    // A 16-bit page is a bitmap of 16 bits a pixel.
    vq::scan::DibHeader h;
    // The client is cleared at the top of the loop, so after it the records of the last case
    // remain. The 16-bit case must therefore stay last in the table; its page was refused but
    // recorded.
    ASSERT_TRUE(vq::scan::ReadDibHeader(client.pages[0].data(), client.pages[0].size(), h));
    EXPECT_EQ(h.bitCount, 16);
}

TEST_F(SaneScanEngine, SourcesThatDoNotOpenEndTheRun)
{
    Listed();
    vq::scan::SourceIdentity gone;
    gone.name = "test:9";
    // The result shows up when the scan starts: StartScan fails with one alert, the run ends with
    // result 0, and no event is queued, so there is nothing to pump.
    engine->ChooseSource(gone);
    EXPECT_FALSE(engine->StartScan());
    EXPECT_EQ(client.alerts, std::vector<std::string>{kMsgSourceOpenFailed});
    EXPECT_EQ(client.ended, std::vector<int>{0});
    EXPECT_TRUE(client.events.empty());
}

TEST(ScanEngineSources, NoManagerOrNoSourceListsNone)
{
    RecordingScanClient client;
    {
        // A null manager is a permitted argument. Listing then gives -1 with an alert, and
        // StartScan returns false.
        CScanEngine engine(nullptr, client);
        std::vector<vq::scan::SourceIdentity> sources;
        EXPECT_EQ(engine.EnumerateSources(sources), -1);
        EXPECT_EQ(client.alerts, std::vector<std::string>{kMsgSourceManagerError});
        EXPECT_FALSE(engine.StartScan());
    }
    // The skip stands after the null manager part, which needs no SANE and so runs on every
    // machine.
    if (!vqtest::SaneTestDevice::Installed())
        GTEST_SKIP() << "SANE is not installed";
    client = RecordingScanClient();
    vqtest::SaneTestDevice none(false);
    CScanEngine engine(vq::scan::NewSaneSourceManager(), client);
    std::vector<vq::scan::SourceIdentity> sources;
    // The result is -1 here as well, so the caller cannot tell the two cases apart by the number;
    // the alert is what differs.
    EXPECT_EQ(engine.EnumerateSources(sources), -1);
    EXPECT_TRUE(sources.empty());
    EXPECT_TRUE(client.alerts.empty()) << "no source is not a missing manager";
}

// A source of the tests' own that answers as a script says.
class ScriptedSource : public vq::scan::SourceManager {
public:
    vq::scan::Result OpenManager() override
    {
        managerOpen = true;
        return vq::scan::Result::kSuccess;
    }
    void CloseManager() override { managerOpen = false; }
    vq::scan::Result GetDefault(vq::scan::SourceIdentity& out) override
    {
        out.name = "scripted";
        return vq::scan::Result::kSuccess;
    }
    vq::scan::Result GetFirst(vq::scan::SourceIdentity& out) override { return GetDefault(out); }
    // The list ends straight after the first source, so EnumerateSources counts 1.
    vq::scan::Result GetNext(vq::scan::SourceIdentity&) override { return vq::scan::Result::kEndOfList; }
    vq::scan::Result OpenSource(vq::scan::SourceIdentity& source) override
    {
        // The default source is opened under its own name, as SANE's is.
        if (source.name.empty())
            source.name = "scripted";
        // Opening fails while the manager is closed. This is what lets a test notice an engine
        // that forgets to open the manager again after a reset.
        return managerOpen ? vq::scan::Result::kSuccess : vq::scan::Result::kFailure;
    }
    vq::scan::Result CloseSource() override
    {
        ++closes;
        return vq::scan::Result::kSuccess;
    }
    vq::scan::Result SetTransferCount(int) override { return vq::scan::Result::kSuccess; }
    // The event is raised before Enable returns, so the engine hears it while still inside its own
    // call. The handler must have been set by then, since calling an empty std::function throws.
    vq::scan::Result Enable(bool) override
    {
        handler(vq::scan::SourceEvent::kTransferReady);
        return vq::scan::Result::kSuccess;
    }
    vq::scan::Result Disable() override { return vq::scan::Result::kSuccess; }
    vq::scan::Result GetImageInfo(vq::scan::ImageInfo& out) override
    {
        out.bitsPerPixel = 1;
        out.xResolution = out.yResolution = 100;
        return imageInfo;
    }
    // Plays one page of 48 bytes as slices of 16, reporting 16, 32 and 48. The count goes up at
    // the start, so a cancelled transfer is counted too.
    vq::scan::Result NativeTransfer(vq::scan::Dib& out) override
    {
        // The flag is cleared at the start of a transfer, so a Cancel from an earlier page does
        // not stop this one.
        ++transfers;
        // A page of three slices, each told to the procedure between them.
        cancelled = false;
        for (std::uint64_t slice = 1; slice <= 3; ++slice) {
            if (betweenSlices)
                betweenSlices(slice * 16, 48);
            // Cancel is called from inside betweenSlices on the same thread, so the flag is looked
            // at right after it. A Cancel at slice 2 returns before slice 3 is reported and leaves
            // out untouched.
            if (cancelled)
                return vq::scan::Result::kCancel;
        }
        // The bytes are filled in whatever result the script gives. A page must be judged by the
        // result and not by whether out holds data, which is why the rows with unexpected codes
        // expect 0 pages.
        out.assign(48, 0);
        return transfer;
    }
    void SetBetweenSlices(std::function<void(std::uint64_t, std::uint64_t)> f) override { betweenSlices = std::move(f); }
    void Cancel() override { cancelled = true; }
    vq::scan::Result EndTransfer(int& pending) override
    {
        ++ends;
        // The count is the same on every call and is written even when the result is a failure, so
        // a script with 1 here claims another page without end. ResetPending is the way to get 0.
        pending = endPending;
        return end;
    }
    vq::scan::Result ResetPending(int& pending) override
    {
        ++resets;
        pending = 0;
        return vq::scan::Result::kSuccess;
    }
    std::string LastError() const override { return ""; }
    void SetEventHandler(std::function<void(vq::scan::SourceEvent)> h) override { handler = std::move(h); }

    // The defaults describe a source that behaves: one page, done, with nothing pending. A test
    // changes just the answers it is about.
    vq::scan::Result imageInfo = vq::scan::Result::kSuccess;
    vq::scan::Result transfer = vq::scan::Result::kTransferDone;
    bool managerOpen = false;
    vq::scan::Result end = vq::scan::Result::kSuccess;
    int endPending = 0;
    int transfers = 0;
    int ends = 0;
    int resets = 0;
    int closes = 0;
    bool cancelled = false;
    std::function<void(vq::scan::SourceEvent)> handler;
    std::function<void(std::uint64_t, std::uint64_t)> betweenSlices;
};

// A page coming in tells the client how far it got, slice by slice; the
// client's Cancel stops the source, and the run goes back to the person
// (the client decides where), with the transfer's end told either way.
TEST(ScanEngineScripted, APageComingInShowsItsProgressAndItsCancelStopsIt)
{
    for (const int cancelAt : {0, 2}) {
        SCOPED_TRACE(cancelAt);
        auto source = std::make_unique<ScriptedSource>();
        // Ownership moves into the engine below; this plain pointer stays for reading the counters
        // and is good as long as the engine lives.
        ScriptedSource* s = source.get();
        RecordingScanClient client;
        client.cancelAtProgress = cancelAt;
        CScanEngine engine(std::move(source), client);
        std::vector<vq::scan::SourceIdentity> sources;
        ASSERT_EQ(engine.EnumerateSources(sources), 1);
        // No source was chosen, so the engine opens the default one. OpenSource fills in the
        // missing name through its reference, and OpenedSource gives that name back.
        ASSERT_TRUE(engine.StartScan());
        EXPECT_EQ(engine.OpenedSource().name, "scripted") << "the default source, by its name";
        client.Pump(engine);
        EXPECT_EQ(client.transferEnds, 1);
        if (cancelAt == 0) {
            EXPECT_EQ(client.progress, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{16, 48}, {32, 48}, {48, 48}}));
            EXPECT_EQ(client.pages.size(), 1u);
            EXPECT_EQ(client.prompts, 1);
            EXPECT_EQ(client.stopped, 0);
        } else {
            EXPECT_EQ(client.progress.size(), 2u) << "no slice after the Cancel";
            EXPECT_TRUE(client.pages.empty());
            EXPECT_EQ(client.prompts, 0);
            EXPECT_EQ(client.stopped, 1);
            EXPECT_EQ(client.shown, (std::vector<bool>{false, true}));
            EXPECT_GE(s->closes, 1) << "the source is let go";
        }
    }
}

// A page the source cannot describe resets the connection; the next Scan
// of the run opens the manager and the source again instead of failing.
TEST(ScanEngineScripted, ScanAfterAnEmptyImageFindsTheSourceAgain)
{
    auto source = std::make_unique<ScriptedSource>();
    ScriptedSource* s = source.get();
    // The failure comes when the image is described, before any transfer is accepted as a page, so
    // pages stays empty in the first run.
    s->imageInfo = vq::scan::Result::kFailure;
    RecordingScanClient client;
    CScanEngine engine(std::move(source), client);
    std::vector<vq::scan::SourceIdentity> sources;
    ASSERT_EQ(engine.EnumerateSources(sources), 1);
    ASSERT_TRUE(engine.StartScan());
    client.Pump(engine);
    EXPECT_EQ(client.alerts, std::vector<std::string>{kMsgScannedImageEmpty});
    EXPECT_EQ(client.shown, (std::vector<bool>{false, true}));
    // The manager was closed as part of the reset, so the second StartScan succeeds only if the
    // engine opens it again.
    EXPECT_EQ(s->managerOpen, false);
    EXPECT_TRUE(client.pages.empty());

    s->imageInfo = vq::scan::Result::kSuccess;
    // The alerts are emptied so that the check below sees the second run alone. pages and prompts
    // need no clearing, as the first run added nothing to pages.
    client.alerts.clear();
    ASSERT_TRUE(engine.StartScan());
    client.Pump(engine);
    EXPECT_TRUE(client.alerts.empty());
    EXPECT_TRUE(client.ended.empty());
    EXPECT_EQ(client.pages.size(), 1u);
    EXPECT_EQ(client.prompts, 1);
}

// Sources that never let a batch end: each run ends on the failure path,
// within a small bound of work, with the pages already received kept.
TEST(ScanEngineScripted, MisbehavingSourcesEndTheirBatch)
{
    struct Case {
        const char* name;
        vq::scan::Result transfer;
        vq::scan::Result end;
        // The count EndTransfer reports each time, whether it succeeds or fails.
        int pending;
        std::size_t pages;
    };
    // In the last row the first page ends with 1 pending and so does the second. The second answer
    // is the first that shows the count not dropping, so 2 pages are kept before the engine gives
    // up.
    const Case cases[] = {
        {"a transfer answers an unknown code for ever", vq::scan::Result::kCheckStatus, vq::scan::Result::kSuccess, 0, 0},
        {"a transfer answers the end of the list", vq::scan::Result::kEndOfList, vq::scan::Result::kSuccess, 0, 0},
        {"the end of a transfer fails for ever", vq::scan::Result::kTransferDone, vq::scan::Result::kFailure, 1, 1},
        {"the pending count never drops", vq::scan::Result::kTransferDone, vq::scan::Result::kSuccess, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda returns text, so the ASSERT macros cannot be used in it. Each broken
        // expectation adds a phrase instead, and the test passes when none was added.
        const std::string outcome = vqtest::RunBounded([&]() -> std::string {
            auto source = std::make_unique<ScriptedSource>();
            ScriptedSource* s = source.get();
            s->transfer = c.transfer;
            s->end = c.end;
            s->endPending = c.pending;
            RecordingScanClient client;
            CScanEngine engine(std::move(source), client);
            std::vector<vq::scan::SourceIdentity> sources;
            // The order matters: the scan is started only if the listing found the one source.
            if (engine.EnumerateSources(sources) != 1 || !engine.StartScan())
                return "the scan did not start";
            client.Pump(engine);
            std::string wrong;
            if (client.pages.size() != c.pages)
                wrong += "pages " + std::to_string(client.pages.size()) + "; ";
            if (client.shown != std::vector<bool>{false, true})
                wrong += "the settings dialog is not shown again; ";
            if (client.prompts != 0)
                wrong += "a prompt; ";
            if (s->resets < 2)
                wrong += "pending transfers not dropped; ";
            // Both limits come from the engine's own constants, so they follow when those change.
            // The second leaves room for two rounds of ending a transfer, each a first try plus
            // its retries.
            if (s->transfers > kMaxUnexpectedTransferResults + 2 || s->ends > 2 * (kMaxEndTransferRetries + 1))
                wrong += "asked the source " + std::to_string(s->transfers) + " and " + std::to_string(s->ends) + " times; ";
            return wrong;
        }, vqtest::Bounds{.cpuMilliseconds = 5000});
        EXPECT_EQ(outcome, "");
    }
}

}  // namespace
