// Start-up in its order: the core bound or the start ended with the
// message, the command line kept, the window state of the last run dropped.

#include "tests/formwise/FormwiseSupport.h"

namespace {

using formwisetest::FormwiseTest;
using formwisetest::Probe;
using formwisetest::RecordingUi;

TEST_F(FormwiseTest, AStartWithoutABindableCoreEndsWithItsMessage)
{
    struct Case {
        const char* name;
        const char* coreFile;  // what lies in the folder as the core; null: nothing
        const char* message;
    };
    const Case cases[] = {
        {"no core library", nullptr, "Cannot load vpdf.dll !!\n\nAborting\n"},
        // A shared object without the core's exports.
        {"no ProvideCoreHFT", "libvprender.so", "lProvideCoreHFT == NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path bin = dir.path() / c.name;
        std::filesystem::create_directories(bin);
        if (c.coreFile)
            std::filesystem::copy_file(std::filesystem::path(VQ_TEST_BIN_DIR) / c.coreFile, bin / "libvpdf.so");
        RecordingUi ui;
        CFormFillerApp app(ui);
        EXPECT_FALSE(app.InitInstance({{"Formwise", "/x/a.pdf"}, bin.string() + "/", {}}));
        EXPECT_FALSE(app.Forwarded());
        EXPECT_EQ(ui.boxes, (std::vector<std::string>{c.message}));
        EXPECT_FALSE(ui.framed);
        EXPECT_TRUE(app.PendingList().empty()) << "the command line was read past a failed start";
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    // As a process: it says so and ends with a failure, not a crash.
    Probe lonely((dir.path() / "no core library").string(), 0, {"/x/a.pdf"});
    int code = 0;
    ASSERT_EQ(lonely.End(5000, &code), "");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(lonely.Output(), "box Cannot load vpdf.dll !!\n\nAborting\n\nended\n");
}

TEST_F(FormwiseTest, AFirstStartBindsTheCoreAndKeepsItsFilesPending)
{
    // The last run's window and ribbon state.
    vq::sys::Value v;
    v.type = vq::sys::ValueType::Dword;
    ASSERT_TRUE(vq::sys::WriteValue(vq::sys::Hive::CurrentUser, std::string(CFormFillerApp::kSettingsKey) + "\\Workspace", "x", v));
    RecordingUi ui;
    CFormFillerApp app(ui);
    ASSERT_TRUE(app.InitInstance({{"Formwise", "a.pdf", "-secret", "b.fdf"}, std::string(VQ_TEST_BIN_DIR) + "/", {}}));
    EXPECT_TRUE(app.IsFirstInstance());
    ASSERT_NE(app.Binding().BaseTable(), nullptr);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(ui.framed);
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"shown", "posted"}));
    EXPECT_EQ(app.PendingList(), (std::vector<PendingOpen>{{"a.pdf", "a.pdf", "secret", OriginCommandLine},
                                                           {"b.fdf", "b.fdf", "", OriginCommandLine}}));
    EXPECT_FALSE(vq::sys::KeyExists(vq::sys::Hive::CurrentUser, CFormFillerApp::kSettingsKey));
    EXPECT_TRUE(std::filesystem::exists(CFormwiseInstance::SocketPath()));
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_FALSE(std::filesystem::exists(CFormwiseInstance::SocketPath()));
}

}  // namespace
