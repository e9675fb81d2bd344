/*
 * Checks a settings store that keeps typed values under backslash-separated keys, in one text file
 * per hive. The fixture points VELTOPDF_CONFIG_DIR at a temporary folder before each test body, so
 * the store's files land there and tests do not see each other's data. Tests go through the
 * store's calls and, where the file format or crash behaviour matters, read or plant the file
 * directly. After a call that fails, the reason is taken from GetLastError before the next store
 * call. The last two tests fork a second process to check that replacing the file is atomic and
 * that writers do not lose each other's changes.
 */
#include "platform/sys/VqSysSettings.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sys/VqSysError.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using vq::sys::GetLastError;
using vq::sys::Hive;
using vq::sys::Value;
using vq::sys::ValueType;

const Hive kUser = Hive::CurrentUser;

// Restores an environment variable when the test ends.
class EnvGuard {
public:
    // Only the pointer to the name is kept, so the name must outlive the guard; the string
    // literals used here do.
    explicit EnvGuard(const char* name) : name_(name)
    {
        const char* v = std::getenv(name);
        // An unset variable and an empty one differ, so this flag lets the destructor unset rather
        // than write an empty string.
        had_ = v != nullptr;
        // The value is copied because a later setenv or unsetenv may invalidate the pointer getenv
        // returned.
        value_ = v ? v : "";
    }
    ~EnvGuard()
    {
        if (had_)
            setenv(name_, value_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    std::string value_;
};

// Sets only the type and its matching field. The round-trip test compares all the fields, so those
// left at their defaults must come back as defaults too.
Value Str(const std::string& s)
{
    Value v;
    v.type = ValueType::String;
    v.text = s;
    return v;
}

Value Dword(std::uint32_t n)
{
    Value v;
    v.type = ValueType::Dword;
    v.number = n;
    return v;
}

Value Bin(std::vector<std::uint8_t> b)
{
    Value v;
    v.type = ValueType::Binary;
    v.bytes = std::move(b);
    return v;
}

// Each test gets its own settings folder.
class SysSettings : public testing::Test {
protected:
    // Runs after the fixture's members are built, so dir_ already exists when its path is put into
    // the environment.
    void SetUp() override
    {
        const char* old = std::getenv("VELTOPDF_CONFIG_DIR");
        saved_ = old ? old : "";
        setenv("VELTOPDF_CONFIG_DIR", dir_.str().c_str(), 1);
    }
    void TearDown() override { setenv("VELTOPDF_CONFIG_DIR", saved_.c_str(), 1); }

    fs::path UserFile() const { return dir_.path() / "user.settings"; }
    // Lists the copies set aside from corrupt hives. Calling rfind with position 0 tests only the
    // start of the name, so this is a prefix check. Directory order is unspecified, so callers
    // must not tie an index to an age.
    std::vector<std::string> AsideFiles() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_.path()))
            if (e.path().filename().string().rfind("user.settings.bad-", 0) == 0)
                out.push_back(e.path().string());
        return out;
    }

    vqtest::TempDir dir_;
    std::string saved_;
};

TEST_F(SysSettings, FoldersFollowTheOverrideAndTheHivesUseTwoFiles)
{
    // Under the override both hives share one folder, and only the file names keep them apart.
    EXPECT_EQ(vq::sys::ConfigFolder(kUser), dir_.str() + "/");
    EXPECT_EQ(vq::sys::ConfigFolder(Hive::LocalMachine), dir_.str() + "/");
    EXPECT_EQ(vq::sys::SettingsFile(kUser), dir_.str() + "/user.settings");
    EXPECT_EQ(vq::sys::SettingsFile(Hive::LocalMachine), dir_.str() + "/machine.settings");

    // The guards must come before the changes below, or they would save the test's values instead
    // of the original ones. VELTOPDF_CONFIG_DIR needs no guard because TearDown sets it again.
    EnvGuard home("HOME"), xdg("XDG_CONFIG_HOME"), data("VELTOPDF_DATA_DIR"), xdgData("XDG_DATA_HOME");
    unsetenv("VELTOPDF_CONFIG_DIR");
    unsetenv("VELTOPDF_DATA_DIR");
    setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
    // A relative XDG path must be skipped, so the data folder falls back to .local/share under
    // HOME.
    setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(vq::sys::ConfigFolder(kUser), "/xdg/config/VeltoPDF/");
    // The machine hive does not follow XDG_CONFIG_HOME, which is set at this point.
    EXPECT_EQ(vq::sys::ConfigFolder(Hive::LocalMachine), "/etc/VeltoPDF/");
    EXPECT_EQ(vq::sys::DataFolder(), "/home/someone/.local/share/VeltoPDF/");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(vq::sys::ConfigFolder(kUser), "/home/someone/.config/VeltoPDF/");
}

TEST_F(SysSettings, EveryTypeAndAnyBytesSurviveARoundTrip)
{
    // The s suffix keeps the text beyond the embedded zero. The %41 at the end must come back as
    // those three characters and not as A, even though section names use percent escapes.
    const std::string nasty = "line1\nline2\r\n\t\"quoted\" a=b \\path\\ [x] ;no comment\0nul\x01\x7f\xff\xc3\xa9 %41"s;
    struct Case {
        const char* name;
        std::string key;
        std::string valueName;
        Value value;
    } cases[] = {
        {"plain string", "Software\\Velto\\Main", "Last File", Str("/home/a/b.pdf")},
        {"special bytes in a string", "Software\\Velto\\Main", "Nasty", Str(nasty)},
        {"empty string", "Software\\Velto\\Main", "Empty", Str("")},
        {"dword", "Software\\Velto\\Main", "Count", Dword(0xDEADBEEF)},
        {"zero dword", "Software\\Velto\\Main", "Zero", Dword(0)},
        {"binary", "Software\\Velto\\Main", "Blob", Bin({0, 0xff, 0x0a, '"', '\\'})},
        {"empty binary", "Software\\Velto\\Main", "None", Bin({})},
        {"special bytes in a value name", "Software\\Velto\\Main", "=\"\n]\xff", Dword(7)},
        {"the default value", "Software\\Velto\\Main", "", Str("default")},
        {"special bytes in a key name", "Software\\Velto\\[odd] %20 \x01\xfe", "v", Dword(9)},
        {"a value at the root", "", "TopLevel", Dword(3)},
    };
    // All writes finish before the first read, so the second loop also proves that a later write
    // keeps the values stored earlier in the same file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(vq::sys::WriteValue(kUser, c.key, c.valueName, c.value));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value v;
        ASSERT_TRUE(vq::sys::ReadValue(kUser, c.key, c.valueName, v));
        EXPECT_EQ(v.type, c.value.type);
        EXPECT_EQ(v.text, c.value.text);
        EXPECT_EQ(v.number, c.value.number);
        EXPECT_EQ(v.bytes, c.value.bytes);
    }
    std::string s;
    ASSERT_TRUE(vq::sys::ReadString(kUser, "Software\\Velto\\Main", "Nasty", s));
    EXPECT_EQ(s, nasty);

    // The file is readable text, one section per key, and holds no raw control bytes.
    const std::string text = vqtest::ReadFile(UserFile());
    EXPECT_NE(text.find("[Software\\Velto\\Main]\n"), std::string::npos);
    EXPECT_NE(text.find("\"Count\"=dword:deadbeef\n"), std::string::npos);
    // The last two bytes are the quote, 22, and the backslash, 5c; in binary data they are plain
    // hex pairs and need no escape.
    EXPECT_NE(text.find("\"Blob\"=hex:00,ff,0a,22,5c\n"), std::string::npos);
    EXPECT_NE(text.find("\"Last File\"=str:\"/home/a/b.pdf\"\n"), std::string::npos);
    // The cast matters where char is signed: C3 would be negative there and fail the comparison,
    // although bytes from 80 up are allowed in the file.
    for (char c : text)
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
}

TEST_F(SysSettings, NamesMatchWithoutCaseAndKeepTheirFirstCase)
{
    ASSERT_TRUE(vq::sys::WriteValue(kUser, "Software\\VeltoPDF\\Main", "Zoom", Dword(100)));
    // This write must land on the existing value: the number becomes 125, while the key and value
    // names keep the spelling of the first write.
    ASSERT_TRUE(vq::sys::WriteValue(kUser, "SOFTWARE\\veltopdf\\MAIN", "ZOOM", Dword(125)));
    ASSERT_TRUE(vq::sys::WriteValue(kUser, "software\\VELTOPDF\\Other", "x", Dword(1)));

    std::uint32_t zoom = 0;
    ASSERT_TRUE(vq::sys::ReadDword(kUser, "software\\veltopdf\\main", "zoom", zoom));
    EXPECT_EQ(zoom, 125u);
    std::vector<std::string> names;
    ASSERT_TRUE(vq::sys::EnumValues(kUser, "Software\\VeltoPDF\\Main", names));
    EXPECT_EQ(names, std::vector<std::string>{"Zoom"});
    // An empty path names the root. The same vector is passed to each call, so the exact
    // comparisons also require that old entries are replaced, not appended to.
    ASSERT_TRUE(vq::sys::EnumSubkeys(kUser, "", names));
    EXPECT_EQ(names, std::vector<std::string>{"Software"});
    ASSERT_TRUE(vq::sys::EnumSubkeys(kUser, "Software", names));
    EXPECT_EQ(names, std::vector<std::string>{"VeltoPDF"});
    ASSERT_TRUE(vq::sys::EnumSubkeys(kUser, "software\\veltopdf", names));
    EXPECT_EQ(names, (std::vector<std::string>{"Main", "Other"}));
    // Only ASCII letters fold: these are two keys.
    ASSERT_TRUE(vq::sys::WriteValue(kUser, "\xC3\x89t\xC3\xA9", "v", Dword(1)));
    // The two names differ only in their first letter, C3 89 against C3 A9, so a match here would
    // mean folding beyond ASCII.
    EXPECT_FALSE(vq::sys::KeyExists(kUser, "\xC3\xA9t\xC3\xA9"));
}

TEST_F(SysSettings, SubkeysTypesAndDeletion)
{
    ASSERT_TRUE(vq::sys::WriteValue(kUser, "A\\B\\C", "deep", Str("d")));
    ASSERT_TRUE(vq::sys::WriteValue(kUser, "A\\B", "mid", Dword(2)));
    ASSERT_TRUE(vq::sys::WriteValue(kUser, "A\\Keep", "k", Dword(3)));
    EXPECT_TRUE(vq::sys::KeyExists(kUser, "A\\B"));
    EXPECT_TRUE(vq::sys::KeyExists(kUser, "\\A\\\\B\\"));  // empty components do not count

    std::uint32_t n = 0;
    std::string s;
    // A value that exists with another type reports kErrUnsupportedType, so callers can tell it
    // from a missing value or key, which both report kErrFileNotFound.
    EXPECT_FALSE(vq::sys::ReadDword(kUser, "A\\B\\C", "deep", n));
    EXPECT_EQ(GetLastError(), vq::sys::kErrUnsupportedType);
    EXPECT_FALSE(vq::sys::ReadString(kUser, "A\\B", "mid", s));
    EXPECT_EQ(GetLastError(), vq::sys::kErrUnsupportedType);
    EXPECT_FALSE(vq::sys::ReadString(kUser, "A\\B", "absent", s));
    EXPECT_EQ(GetLastError(), vq::sys::kErrFileNotFound);
    EXPECT_FALSE(vq::sys::ReadString(kUser, "A\\Nowhere", "mid", s));
    EXPECT_EQ(GetLastError(), vq::sys::kErrFileNotFound);

    ASSERT_TRUE(vq::sys::DeleteValue(kUser, "a\\b", "MID"));
    EXPECT_FALSE(vq::sys::DeleteValue(kUser, "A\\B", "mid"));
    EXPECT_EQ(GetLastError(), vq::sys::kErrFileNotFound);
    EXPECT_TRUE(vq::sys::KeyExists(kUser, "A\\B"));  // a key outlives its last value

    // Deleting a key takes its whole subtree, here A\B\C as well, but leaves the sibling A\Keep
    // alone.
    ASSERT_TRUE(vq::sys::DeleteKey(kUser, "a\\B"));
    EXPECT_FALSE(vq::sys::KeyExists(kUser, "A\\B\\C"));
    EXPECT_FALSE(vq::sys::KeyExists(kUser, "A\\B"));
    EXPECT_EQ(GetLastError(), vq::sys::kErrFileNotFound);
    EXPECT_TRUE(vq::sys::ReadDword(kUser, "A\\Keep", "k", n));
    EXPECT_FALSE(vq::sys::DeleteKey(kUser, "A\\B"));
    EXPECT_EQ(GetLastError(), vq::sys::kErrFileNotFound);
    // The root cannot be deleted, and the error differs from that of a missing key.
    EXPECT_FALSE(vq::sys::DeleteKey(kUser, ""));
    EXPECT_EQ(GetLastError(), vq::sys::kErrAccessDenied);

    Value bad;
    // The cast forms a type the store does not support, which the write must refuse.
    bad.type = static_cast<ValueType>(2);
    EXPECT_FALSE(vq::sys::WriteValue(kUser, "A", "x", bad));
    EXPECT_EQ(GetLastError(), vq::sys::kErrInvalidParameter);
}

TEST_F(SysSettings, AMissingHiveIsEmptyNotAnError)
{
    std::vector<std::string> names;
    EXPECT_TRUE(vq::sys::EnumSubkeys(kUser, "", names));
    EXPECT_TRUE(names.empty());
    // The root exists even when there is no file behind it.
    EXPECT_TRUE(vq::sys::KeyExists(kUser, ""));
    std::string s;
    EXPECT_FALSE(vq::sys::ReadString(kUser, "Software", "x", s));
    EXPECT_EQ(GetLastError(), vq::sys::kErrFileNotFound);
    // Reading must not create the hive file.
    EXPECT_FALSE(fs::exists(UserFile()));
}

TEST_F(SysSettings, ACorruptFileIsKeptAsideAndNeverOverwritten)
{
    const std::string garbage = "[Software\\Velto]\n\"Count\"=dword:zz\nhand-edited line\n";
    { std::ofstream(UserFile(), std::ios::binary) << garbage; }

    std::string s;
    EXPECT_FALSE(vq::sys::ReadString(kUser, "Software\\Velto", "Count", s));
    // Corruption has its own error, so a caller does not mistake a damaged hive for one that lacks
    // the value.
    EXPECT_EQ(GetLastError(), vq::sys::kErrRegistryCorrupt);
    std::vector<std::string> aside = AsideFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(vqtest::ReadFile(aside[0]), garbage);
    // The damaged file was moved, not copied, which leaves the name free for a fresh hive.
    EXPECT_FALSE(fs::exists(UserFile()));

    // The next write starts a fresh hive beside the kept one.
    ASSERT_TRUE(vq::sys::WriteValue(kUser, "Software\\Velto", "Count", Dword(1)));
    EXPECT_EQ(vqtest::ReadFile(aside[0]), garbage);

    // A write that meets a corrupt file fails too, and keeps that file aside.
    { std::ofstream(UserFile(), std::ios::binary) << "\"orphan\"=dword:1\n"; }
    EXPECT_FALSE(vq::sys::WriteValue(kUser, "Software\\Velto", "Count", Dword(2)));
    EXPECT_EQ(GetLastError(), vq::sys::kErrRegistryCorrupt);
    aside = AsideFiles();
    ASSERT_EQ(aside.size(), 2u);  // two names even within one second
    // Either entry may be the newer one, so both are compared.
    const bool kept = vqtest::ReadFile(aside[0]) == "\"orphan\"=dword:1\n" ||
                      vqtest::ReadFile(aside[1]) == "\"orphan\"=dword:1\n";
    EXPECT_TRUE(kept);
}

TEST_F(SysSettings, MalformedFilesAreRefused)
{
    const char* cases[] = {
        "\"v\"=dword:1\n",                           // a value outside any key
        "[K]\n\"v\"=dword:123456789\n",              // nine digits
        "[K]\n\"v\"=hex:0,1\n",                      // single digits
        "[K]\n\"v\"=hex:00,\n",                      // trailing comma
        "[K]\n\"v\"=str:\"open\n",                   // no closing quote
        "[K]\n\"v\"=str:\"a\\q\"\n",                 // unknown escape
        "[K]\n\"v\"=str:\"a\" trailing\n",           // text after the value
        "[K]\n\"v\"=float:1\n",                      // unknown type
        "[K\\\\L]\n",                                // empty key component
        "[K%G1]\n",                                  // bad percent escape
        "[K\n",                                      // unclosed section
    };
    // A refused file is moved aside, so each round plants a new one. KeyExists also returns false
    // for a key that is simply absent, so the error code is what proves the refusal.
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        { std::ofstream(UserFile(), std::ios::binary) << text; }
        EXPECT_FALSE(vq::sys::KeyExists(kUser, "K"));
        EXPECT_EQ(GetLastError(), vq::sys::kErrRegistryCorrupt);
        EXPECT_FALSE(fs::exists(UserFile()));
    }
    // Comments, blank lines, CR LF and indentation are fine.
    { std::ofstream(UserFile(), std::ios::binary) << "; note\r\n\r\n  [K]  \r\n# other\n\t\"v\"=dword:A\r\n"; }
    std::uint32_t n = 0;
    ASSERT_TRUE(vq::sys::ReadDword(kUser, "k", "V", n));
    // A dword may have fewer than eight hex digits and use upper case: A reads as 10. The lookup
    // by k and V also shows that names from a hand-written file match without case.
    EXPECT_EQ(n, 10u);
}

TEST_F(SysSettings, ReadersSeeTheOldOrTheNewFileNeverHalfOfOne)
{
    // Two values of one length: every complete file has the same size, so a
    // raw look at the file tells a half-written one at once. Large values
    // make every write a long one.
    const std::string a(1 << 19, 'a'), b(1 << 19, 'b');
    ASSERT_TRUE(vq::sys::WriteValue(kUser, "K", "big", Str(a)));
    const std::size_t fullSize = vqtest::ReadFile(UserFile()).size();
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // The first round writes b over the initial a, and the rounds then alternate, so each
        // write really changes the content.
        for (int i = 0; i < 20; ++i)
            if (!vq::sys::WriteValue(kUser, "K", "big", Str(i % 2 ? a : b)))
                ::_exit(1);
        ::_exit(0);
    }
    int badRaw = 0, badValue = 0, reads = 0;
    for (;;) {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the writer still runs. Taking the status before
        // the reads ensures one last pair of reads after the writer has ended.
        const bool done = ::waitpid(writer, &status, WNOHANG) == writer;
        ++reads;
        // This look bypasses the store, so it would catch a file rewritten in place even if the
        // store's own readers were kept out by a lock.
        if (vqtest::ReadFile(UserFile()).size() != fullSize)
            ++badRaw;
        std::string s;
        if (!vq::sys::ReadString(kUser, "K", "big", s) || (s != a && s != b))
            ++badValue;
        if (done) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            break;
        }
    }
    EXPECT_EQ(badRaw, 0) << "of " << reads << " reads";
    EXPECT_EQ(badValue, 0) << "of " << reads << " reads";
    // A reader that took a half-written hive for a corrupt one would have moved it aside and left
    // a file here.
    EXPECT_TRUE(AsideFiles().empty());
}

TEST_F(SysSettings, ConcurrentWritersMergeTheirChanges)
{
    // Returns 0 or 1 so that the child can pass the result on as its exit status. Each process
    // writes under its own key, so the two share the file but no values.
    const auto writeMany = [](const char* who) {
        for (std::uint32_t i = 0; i < 25; ++i)
            if (!vq::sys::WriteValue(kUser, std::string("Writers\\") + who, "v" + std::to_string(i), Dword(i)))
                return 1;
        return 0;
    };
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0)
        ::_exit(writeMany("child"));
    // EXPECT lets the test go on after a failure, so the child is still waited for below.
    EXPECT_EQ(writeMany("parent"), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const char* who : {"child", "parent"}) {
        SCOPED_TRACE(who);
        std::vector<std::string> names;
        ASSERT_TRUE(vq::sys::EnumValues(kUser, std::string("Writers\\") + who, names));
        // A writer that saved a stale copy of the hive would drop values the other had just added,
        // and one of the counts would fall below 25.
        EXPECT_EQ(names.size(), 25u);
    }
    // Nothing but the hive and its lock is left in the folder.
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir_.path()))
        files.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted before the exact comparison, which
    // would also reveal a leftover temporary file.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"user.settings", "user.settings.lock"}));
}

}  // namespace
