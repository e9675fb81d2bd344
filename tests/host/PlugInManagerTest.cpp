// The plug-in manager against fake plug-ins that log every call: the order of
// the passes, what each pass sees of the base table, a refused handshake, a
// module without entry points and a pass that throws.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "tests/host/HostSupport.h"
#include "tests/support/RaisedCode.h"
#include "tests/support/TempDir.h"

namespace {

std::vector<std::string> ReadLines(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class PlugInManager : public hosttest::HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        log = dir.path() / "calls.log";
        setenv("VQ_FAKE_PLUGIN_LOG", log.c_str(), 1);
        base = hosttest::BoundCore::Get().binding.BaseTable();
        base[13] = base[14] = nullptr;
    }
    void TearDown() override
    {
        unsetenv("VQ_FAKE_PLUGIN_LOG");
        base[13] = base[14] = nullptr;
        vq::hft::Bind(base);
    }
    void Load()
    {
        CVqAVRegistries& r = app.Registries();
        app.PlugIns().LoadPlugIns(VQ_FAKE_PLUGIN_DIR, &ui, base,
                                  {[&r] { r.BeginJournal(); },
                                   [&r](bool keep) { keep ? r.CommitJournal() : r.RollBackJournal(); }});
    }
    // The log's events of one plug-in, in order.
    std::vector<std::string> EventsOf(const std::string& name)
    {
        std::vector<std::string> events;
        for (const std::string& line : ReadLines(log))
            if (line.rfind(name + " ", 0) == 0)
                events.push_back(line.substr(name.size() + 1));
        return events;
    }

    vqtest::TempDir dir{"vqtest-plugins"};
    std::filesystem::path log;
    HFT* base = nullptr;
};

TEST_F(PlugInManager, PassesRunInOrderAndSeeTheTablesPublishedBetween)
{
    Load();
    std::vector<std::string> names;
    for (const auto& p : app.PlugIns().PlugIns())
        names.push_back(p.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"FakeAlpha.vpp", "FakeBeta.vpp", "FakeThrower.vpp"}));

    app.PlugIns().StartPlugIns();
    // Every first pass before any second pass, every second before any init.
    const auto lines = ReadLines(log);
    auto lastOf = [&](const char* event) {
        int at = -1;
        for (int i = 0; i < static_cast<int>(lines.size()); ++i)
            if (lines[i].find(std::string(" ") + event) != std::string::npos)
                at = i;
        return at;
    };
    auto firstOf = [&](const char* event) {
        for (int i = 0; i < static_cast<int>(lines.size()); ++i)
            if (lines[i].find(std::string(" ") + event) != std::string::npos)
                return i;
        return -1;
    };
    EXPECT_LT(lastOf("first"), firstOf("second"));
    EXPECT_LT(lastOf("second"), firstOf("init"));

    // Entry 14 is empty while plug-ins are set up and published by their init.
    const std::vector<std::string> kept = {"setup sees14=0 module=extension", "main", "first", "second",
                                           "init sees14=1"};
    EXPECT_EQ(EventsOf("FakeAlpha"), kept);
    EXPECT_EQ(EventsOf("FakeBeta"), kept);
    // A first pass that throws ends only that call.
    EXPECT_EQ(EventsOf("FakeThrower"), kept);

    app.PlugIns().UnloadPlugIns();
    EXPECT_EQ(EventsOf("FakeBeta").back(), "unload");
    EXPECT_TRUE(app.PlugIns().PlugIns().empty());
}

TEST_F(PlugInManager, RefusedOrIncompletePlugInsLeaveNothingBehind)
{
    Load();
    // The refuser was set up (and registered) but said no; the one without
    // VeltoPlugInMain was never called.
    EXPECT_EQ(EventsOf("FakeRefuser"), (std::vector<std::string>{"setup sees14=0 module=extension"}));
    EXPECT_TRUE(EventsOf("FakeNoMain").empty());
    for (const auto& p : app.PlugIns().PlugIns())
        EXPECT_TRUE(p.name != "FakeRefuser.vpp" && p.name != "FakeNoMain.vpp") << p.name;

    // What the refuser registered went with it: its tool, its host
    // notification and its core notification.
    EXPECT_EQ(vq::hft::VqAVAppGetToolByType(vq::hft::VqASAtomFromString("FakeRefusedTool")), nullptr);
    EXPECT_EQ(app.Notifications().Count(1003), 0u);
    // Closing a document raises the core's 55: a registration left behind
    // would call the refused plug-in.
    PDDoc doc = vq::hft::VqPDDocCreate();
    EXPECT_EQ(vqtest::RaisedCode([&] { vq::hft::VqPDDocClose(doc); }), 0);
    EXPECT_EQ(EventsOf("FakeRefuser"), (std::vector<std::string>{"setup sees14=0 module=extension"}));
}

}  // namespace
