// Every test binary runs with its settings and data folders in a fresh
// temporary folder, so no test reads or writes the user's real settings.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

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
    return RUN_ALL_TESTS();
}
