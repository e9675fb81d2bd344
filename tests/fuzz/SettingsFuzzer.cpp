// libFuzzer target over the settings store's reader: each input is written
// as the current user's settings file, read (a value, the root's subkeys),
// written to (which reads the file again under its lock, adds a value and
// writes the whole hive back) and read once more. Any outcome but a crash, a
// hang or a sanitizer report is fine; a file that cannot be parsed is set
// aside, never written over.
//
// Run from build-fuzz/bin with the seeds of tests/fuzz/seeds/settings:
//   ./fuzz_settings -max_len=65536 -timeout=10 corpus/ ../../tests/fuzz/seeds/settings
// Every input that once failed belongs in tests/fixtures/fuzz-settings/.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sys/VqSysSettings.h"
#include "tests/fuzz/FuzzTempFolder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    vqfuzz::OwnFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vq::sys;
    const std::string path = SettingsFile(Hive::CurrentUser);
    if (!vqfuzz::WriteInput(path, data, size))
        return 0;
    Value value;
    ReadValue(Hive::CurrentUser, "Software\\BOLM PDF\\Velto PDF Professional\\5.0\\Settings", "exepath", value);
    std::vector<std::string> names;
    EnumSubkeys(Hive::CurrentUser, "", names);
    std::vector<std::string> values;
    for (const std::string& name : names)
        EnumValues(Hive::CurrentUser, name, values);
    Value written;
    written.text = "fuzz";
    WriteValue(Hive::CurrentUser, "Software\\VeltoPDF\\Fuzz", "Last", written);
    EnumSubkeys(Hive::CurrentUser, "Software", names);
    // Files set aside and the new file go, so every input starts alike.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path(), ec))
        if (entry.path().filename().string().rfind("user.settings", 0) == 0)
            std::filesystem::remove(entry.path(), ec);
    return 0;
}
