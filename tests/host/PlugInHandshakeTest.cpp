// Every plug-in that was built, loaded by the host's plug-in manager from the
// program's plug-in folder: each takes the handshake and gives its four
// procedures, and the start passes, the shut-down notice and the unload pass
// run through without an exception reaching the host.

#include <dlfcn.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "tests/host/HostSupport.h"

namespace {

class PlugInHandshake : public hosttest::HostTest {};

TEST_F(PlugInHandshake, EveryBuiltPlugInTakesTheHandshakeAndStarts)
{
    const std::filesystem::path folder = std::filesystem::path(VQ_TEST_BIN_DIR) / "plug_ins";
    std::set<std::string> built;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".vpp")
            built.insert(entry.path().filename().string());
    ASSERT_TRUE(built.count("V5Annots.vpp")) << "the annotations plug-in was built";

    HFT* base = hosttest::BoundCore::Get().binding.BaseTable();
    CVqAVRegistries& r = app.Registries();
    app.PlugIns().LoadPlugIns(folder.string(), &ui, base,
                              {[&r] { r.BeginJournal(); },
                               [&r](bool keep) { keep ? r.CommitJournal() : r.RollBackJournal(); }});
    std::set<std::string> accepted;
    for (const auto& p : app.PlugIns().PlugIns()) {
        accepted.insert(p.name);
        EXPECT_NE(p.procs.init, nullptr) << p.name;
        EXPECT_NE(p.procs.unload, nullptr) << p.name;
        EXPECT_NE(p.procs.firstPass, nullptr) << p.name;
        EXPECT_NE(p.procs.secondPass, nullptr) << p.name;
    }
    EXPECT_EQ(accepted, built) << "a plug-in refused the handshake or lacks an entry point";

    // Every pass guarded by the test as well as by the host, so a plug-in
    // that throws fails here by name.
    for (const auto& p : app.PlugIns().PlugIns())
        for (VqPIStartProc pass : {p.procs.firstPass, p.procs.secondPass})
            EXPECT_NO_THROW(pass()) << p.name;
    EXPECT_NE(base[kCommentServicesEntry], nullptr) << "the annotations plug-in published its services";
    for (const auto& p : app.PlugIns().PlugIns())
        EXPECT_NO_THROW(p.procs.init()) << p.name;
    app.Broadcast(1002);
    EXPECT_NO_THROW(app.PlugIns().UnloadPlugIns());

    base[kCommentServicesEntry] = nullptr;
    vq::hft::Bind(base);
}

// The stamp and watermark plug-ins both link the mark library: each module
// keeps its own copy of its globals (the Bates counter, the mark policy, the
// last error), since only the two entry points leave a module and modules
// load with RTLD_LOCAL.
TEST_F(PlugInHandshake, PlugInsThatShareTheMarkLibraryKeepTheirOwnGlobals)
{
    const std::filesystem::path folder = std::filesystem::path(VQ_TEST_BIN_DIR) / "plug_ins";
    std::vector<void*> modules;
    for (const char* name : {"V5Stamper.vpp", "V5Watermarks.vpp"}) {
        // Kept mapped after dlclose: the toolkit the modules bring keeps
        // allocations in their data, which the leak check must still see.
        void* module = dlopen((folder / name).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        ASSERT_NE(module, nullptr) << dlerror();
        modules.push_back(module);
        EXPECT_NE(dlsym(module, "PISetupSDK"), nullptr) << name;
        EXPECT_NE(dlsym(module, "VeltoPlugInMain"), nullptr) << name;
        // marks::Bates(), marks::MarkPolicy() and marks::GetLastErrorText().
        for (const char* symbol : {"_ZN5marks5BatesEv", "_ZN5marks10MarkPolicyEv", "_ZN5marks16GetLastErrorTextB5cxx11Ev"})
            EXPECT_EQ(dlsym(module, symbol), nullptr) << name << " exports " << symbol;
    }
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZN5marks5BatesEv"), nullptr);
    for (void* module : modules)
        dlclose(module);
}

}  // namespace
