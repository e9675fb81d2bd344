// Special folders, the preference cab through its file, the first-run copy
// and the program's version texts.

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVPreferenceStore.h"
#include "host/app/CVqAVSpecialFolders.h"
#include "host/app/CVqAVVersion.h"
#include "host/app/VqAVServices.h"
#include "tests/host/HostSupport.h"
#include "tests/support/RaisedCode.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Runs the folder, preference and first-run code against a throwaway directory tree by pointing
// the two environment variables that name the data roots into it. GoogleTest builds a new fixture
// for each test, so every Folders test starts with neither a "user" nor a "common" folder and
// creates what it needs. The path runs from the environment through the folder lookup to files on
// disk, which the tests then inspect directly. The version and registry tests at the end use no
// fixture and depend on none of this.
class Folders : public hosttest::HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        setenv("VELTOPDF_DATA_DIR", (dir.path() / "user").c_str(), 1);
        setenv("XDG_DATA_DIRS", (dir.path() / "common").c_str(), 1);
    }
    void TearDown() override { setenv("VELTOPDF_DATA_DIR", saved.c_str(), 1); }

    // The result code and the path name's text (empty when none was made).
    std::pair<ASInt32, std::string> Acquire(ASInt32 category, ASInt32 folder, ASBool create)
    {
        VqASFileSys fileSys = nullptr;
        VqASPathName path = nullptr;
        const ASInt32 result = AVAcquireSpecialFolderPathName(category, folder, create, &fileSys, &path);
        std::string text;
        // A lookup that fails may leave the path null, and then there is nothing to convert or
        // release. Otherwise the display text is copied into the string before its buffer is
        // freed, and the path goes back to the file system that made it.
        if (path) {
            char* display = vq::hft::VqASFileSysDisplayStringFromPath(fileSys, path);
            text = display ? display : "";
            vq::hft::VqASMemFree(display);
            vq::hft::VqASFileSysReleasePath(fileSys, path);
        }
        return {result, text};
    }

    // Initialised while the fixture is constructed, so it holds the value from before SetUp
    // replaces it. The null check matters because a std::string must not be built from a null
    // pointer.
    std::string saved = std::getenv("VELTOPDF_DATA_DIR") ? std::getenv("VELTOPDF_DATA_DIR") : "";
    vqtest::TempDir dir{"vqtest-folders"};
};

TEST_F(Folders, CategoriesFoldersAndCreation)
{
    const fs::path prefs = dir.path() / "user/Velto PDF/Professional/5.0/Preferences";
    struct Case {
        const char* name;
        ASInt32 category, folder;
        ASBool create;
        ASInt32 result;
        bool exists;  // the folder is there afterwards
    };
    // The order matters, since the rows share one folder on disk: both "not found" rows must run
    // before the row that creates it, and the last row relies on that creation.
    const Case cases[] = {
        {"plug-ins exist only for the program", 0, 8, 1, kAVSEDoesntExist, false},
        {"security is only the user's", 1, 17, 1, kAVSEDoesntExist, false},
        {"an unknown folder", 0, 9, 1, kAVSEDoesntExist, false},
        {"missing, not asked to create", 0, 2, 0, kAVSENotFound, false},
        {"a create flag of 2 does not create", 0, 2, 2, kAVSENotFound, false},
        {"created with its parents", 0, 2, 1, kAVSEOkay, true},
        {"there already", 0, 2, 0, kAVSEOkay, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [result, text] = Acquire(c.category, c.folder, c.create);
        EXPECT_EQ(result, c.result);
        // Only kAVSEDoesntExist comes without a path. kAVSENotFound still names the folder: the
        // row 0, 2, 0 expects the full Preferences path although nothing is on disk. Appending ""
        // to prefs adds the trailing separator that the returned text carries.
        if (c.result == kAVSEDoesntExist)
            EXPECT_TRUE(text.empty());
        else
            EXPECT_EQ(fs::path(text).lexically_normal(), (prefs / "").lexically_normal());
        EXPECT_EQ(fs::is_directory(prefs), c.exists);
    }
    std::string plugIns;
    EXPECT_EQ(SpecialFolderPath(1, 8, plugIns), kAVSEOkay);
    // "plug_ins/" is nine characters long, so this compares just the end of the path, whatever the
    // installation folder is.
    EXPECT_EQ(plugIns.substr(plugIns.size() - 9), "plug_ins/");

    VqASFileSys fileSys = nullptr;
    EXPECT_EQ(vqtest::RaisedCode([&] { AVAcquireSpecialFolderPathName(0, 0, 0, &fileSys, nullptr); }),
              kVqErrBadParameter);
}

TEST_F(Folders, PreferenceCabRoundTripsThroughItsFile)
{
    {
        // The inner scope destroys this store before the second one opens, so the values read
        // later must have come from the file.
        PreferenceStore store;
        store.Open();
        EXPECT_EQ(fs::path(store.Path()), dir.path() / "user/Velto PDF/Professional/5.0/VeltoPDFApp.cnf");
        ASCab section = store.GetSection("kPreferences");
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(store.GetSection("kPreferences"), section);
        vq::hft::VqASCabPutInt(section, "kPrefUpdateCheckingInterval", 1);
        vq::hft::VqASCabPutBool(store.GetSection("kCommentsPlugin"), "kShowAuthor", false);
        store.Save();
    }
    ASSERT_TRUE(fs::exists(dir.path() / "user/Velto PDF/Professional/5.0/VeltoPDFApp.cnf"));
    PreferenceStore again;
    again.Open();
    // The fallback 3 differs from the stored 1, so a lost value cannot pass unnoticed; the boolean
    // below does the same with true against false.
    EXPECT_EQ(vq::hft::VqASCabGetInt(again.GetSection("kPreferences"), "kPrefUpdateCheckingInterval", 3), 1);
    EXPECT_FALSE(vq::hft::VqASCabGetBool(again.GetSection("kCommentsPlugin"), "kShowAuthor", true));

    // Through the table, the application's store answers.
    app.Preferences().OpenFile((dir.path() / "app.cnf").string());
    EXPECT_EQ(VqAVAppGetPreferenceSection("kScanSettings"), app.Preferences().GetSection("kScanSettings"));

    // An unreadable file leaves an empty store.
    const fs::path bad = dir.path() / "bad.cnf";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // OpenFile reads it.
    std::ofstream(bad) << "this is not a cab";
    PreferenceStore damaged;
    damaged.OpenFile(bad.string());
    ASSERT_NE(damaged.Cab(), nullptr);
    EXPECT_FALSE(vq::hft::VqASCabKnown(damaged.Cab(), "kPreferences"));
}

TEST_F(Folders, FirstRunCopiesTheCommonFolderOnce)
{
    const fs::path common = dir.path() / "common/Velto PDF/Professional/5.0";
    fs::create_directories(common / "Stamps");
    std::ofstream(common / "Stamps/Stamps.pdf") << "%PDF-1.4";
    std::ofstream(common / "VeltoPDFApp.cnf") << "";
    const fs::path user = dir.path() / "user/Velto PDF/Professional/5.0";

    EXPECT_TRUE(EnsureUserConfigFolder());
    EXPECT_TRUE(fs::exists(user / "Stamps/Stamps.pdf"));
    EXPECT_TRUE(fs::exists(user / "VeltoPDFApp.cnf"));

    // With the file there, nothing more is copied.
    std::ofstream(common / "Stamps/Other.pdf") << "%PDF-1.4";
    // Having nothing to copy still counts as success.
    EXPECT_TRUE(EnsureUserConfigFolder());
    EXPECT_FALSE(fs::exists(user / "Stamps/Other.pdf"));
}

TEST(ProgramVersion, FormsOfTheVersionText)
{
    struct Case {
        ProgramVersion version;
        int form;
        const char* text;
    };
    // Form 3 drops a zero third number and the last number, form 4 adds the last in brackets, and
    // forms 0 and 7 print all four.
    const Case cases[] = {
        {{5, 2, 0, 5}, 3, "5.2"},       {{5, 2, 0, 5}, 4, "5.2 [5]"},     {{5, 2, 0, 5}, 0, "5.2.0.5"},
        {{5, 2, 1, 5}, 3, "5.2.1"},     {{5, 2, 1, 5}, 4, "5.2.1 [5]"},   {{5, 2, 1, 5}, 7, "5.2.1.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatProgramVersion(c.version, c.form), c.text);
    ASUns16 major = 0, minor = 9;
    // The return value is the address of the caller's minor variable, not a version number.
    EXPECT_EQ(VqAVAppGetVersion(&major, &minor), &minor);
    EXPECT_EQ(major, ReadProgramVersion().major);
}

}  // namespace

namespace {

TEST(RegistryKeyTest, StringsUpTo255CharactersAndMissingValues)
{
    const std::string key = "SOFTWARE\\BOLM PDF\\Velto PDF Professional\\5.0\\Settings";
    RegistryKey k;
    // Expects the key to be absent, which the DeleteKey at the end restores for the next run.
    EXPECT_EQ(k.Open(vq::sys::Hive::CurrentUser, key), 0);
    ASSERT_EQ(k.Create(vq::sys::Hive::CurrentUser, key), 1);
    EXPECT_EQ(k.SetString("exepath", "/opt/velto/VeltoPDF"), 1);
    // One character over the limit: writing succeeds, and only GetString refuses the value.
    EXPECT_EQ(k.SetString("long", std::string(256, 'x')), 1);

    RegistryKey read;
    ASSERT_EQ(read.Open(vq::sys::Hive::CurrentUser, key), 1);
    std::string text = "stale";
    EXPECT_EQ(read.GetString("exepath", text), 1);
    EXPECT_EQ(text, "/opt/velto/VeltoPDF");
    struct Case {
        const char* name;
        const char* value;
    };
    for (const Case c : {Case{"a missing value", "formexepath"}, Case{"a value over 255 characters", "long"}}) {
        SCOPED_TRACE(c.name);
        // Refilled on each pass to prove that a failed read clears the caller's string instead of
        // leaving old text.
        text = "stale";
        EXPECT_EQ(read.GetString(c.value, text), 0);
        EXPECT_TRUE(text.empty());
    }
    EXPECT_EQ(read.DeleteValue("exepath"), 1);
    EXPECT_EQ(read.GetString("exepath", text), 0);
    EXPECT_EQ(RegistryKey::DeleteKey(vq::sys::Hive::CurrentUser, key), 1);
    EXPECT_EQ(read.Open(vq::sys::Hive::CurrentUser, key), 0);
}

}  // namespace
