// Every test binary runs with its settings and data folders, and the
// desktop's user folders, in a fresh temporary folder, and without the
// desktop's keyring, so no test reads or writes the user's real settings or
// secrets.
// Window tests start the toolkit first (they run on a virtual display).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"
#ifdef VQ_TEST_GUI
#include <wx/debug.h>
#include <wx/string.h>

#include "platform/ui/VqUiServices.h"
#endif

// SANE's test device, which the scanning tests drive, ends its reader
// thread without freeing the thread's buffers when a page is cancelled or
// fails on the way (tests/support/SaneTestDevice.h keeps it loaded, so it is
// named).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libsane-test.so\n";
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    vqtest::TempDir home("vqtest-home");
    const std::string config = (home.path() / "config").string();
    const std::string data = (home.path() / "data").string();
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(data);
    setenv("VELTOPDF_CONFIG_DIR", config.c_str(), 1);
    setenv("VELTOPDF_DATA_DIR", data.c_str(), 1);
    // The desktop's user folders too: file associations are read and
    // written there.
    const std::string xdgConfig = (home.path() / "xdg-config").string();
    const std::string xdgData = (home.path() / "xdg-data").string();
    std::filesystem::create_directories(xdgConfig);
    std::filesystem::create_directories(xdgData);
    setenv("XDG_CONFIG_HOME", xdgConfig.c_str(), 1);
    setenv("XDG_DATA_HOME", xdgData.c_str(), 1);
    // Nor the desktop's keyring: a test that needs one starts its own
    // (tests/support/TestKeyring.h). The programs the tests start inherit it.
    setenv("VELTOPDF_NO_KEYRING", "1", 1);
#ifdef VQ_TEST_GUI
    // A failed toolkit assertion fails the test instead of opening a box
    // that nobody on the virtual display would close.
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg) {
        ADD_FAILURE_AT(file.utf8_str(), line) << "toolkit assertion in " << func.utf8_string() << ": "
                                              << cond.utf8_string() << " " << msg.utf8_string();
    });
    if (!testing::GTEST_FLAG(list_tests)) {
        if (!vq::ui::StartToolkit(argc, argv)) {
            std::fprintf(stderr, "the window toolkit cannot start (no display?)\n");
            return 1;
        }
    }
    const int result = RUN_ALL_TESTS();
    if (!testing::GTEST_FLAG(list_tests))
        vq::ui::StopToolkit();
    return result;
#else
    return RUN_ALL_TESTS();
#endif
}
