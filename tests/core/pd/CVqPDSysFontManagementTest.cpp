// The system font manager's start and stop, and the TrueType fonts it keeps:
// files that cannot be used are left out without failing the start.

#include "core/pd/CVqPDSysFontManagement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "core/as/CVqLibError.h"
#include "core/pd/CVqTrueTypeFont.h"
#include "platform/sys/VqSysFonts.h"
#include "tests/core/as/ReportSupport.h"
#include "tests/support/TempDir.h"

extern "C" ASInt32 InitializeApp();
extern "C" ASInt32 TerminateApp();

namespace {

using vqtest::LastReport;

bool EndsWithTtf(std::string path)
{
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".ttf") == 0;
}

// An installed TrueType file, or "" on a machine without one.
std::string SomeInstalledTrueType()
{
    std::vector<std::string> files;
    vq::sys::InstalledFontFiles(files);
    for (const std::string& f : files)
        if (EndsWithTtf(f))
            return f;
    return "";
}

class SystemFonts : public testing::Test {
protected:
    void SetUp() override
    {
        TerminateApp();
        ASSERT_EQ(InitializeApp(), 1);
    }
    void TearDown() override { TerminateApp(); }
    CVqPDSysFontManagement& manager = CVqPDSysFontManagement::Instance();
};

TEST_F(SystemFonts, StartUpKeepsOnlyOpenTrueTypeFontsAndShutdownDropsThem)
{
    ASSERT_TRUE(manager.IsInitialized());
    ASSERT_NE(manager.GetLibrary(), nullptr);
    std::vector<std::string> installed;
    ASSERT_TRUE(vq::sys::InstalledFontFiles(installed));
    const auto trueType = std::count_if(installed.begin(), installed.end(), EndsWithTtf);
    EXPECT_LE(manager.GetCount(), trueType);
    if (trueType > 0) {
        EXPECT_GT(manager.GetCount(), 0);
    }

    manager.ResetIteration();
    ASInt32 seen = 0;
    while (CVqPDSysFont* font = manager.Next()) {
        EXPECT_TRUE(font->IsCreated());
        ++seen;
    }
    EXPECT_EQ(seen, manager.GetCount());

    EXPECT_FALSE(manager.Init());
    EXPECT_EQ(LastReport(), "Font manager was created preview.");

    ASSERT_EQ(TerminateApp(), 1);
    EXPECT_FALSE(manager.IsInitialized());
    EXPECT_EQ(manager.GetCount(), 0);
    EXPECT_FALSE(manager.Deinit());
    EXPECT_EQ(LastReport(), "Font manager was not created preview.");
}

TEST_F(SystemFonts, AFontOpensOnceAndAFileThatIsNoFontIsRefused)
{
    vqtest::TempDir dir;
    const std::string notAFont = (dir.path() / "broken.ttf").string();
    std::ofstream(notAFont) << "not a font program";
    CVqTrueTypeFont broken;
    EXPECT_FALSE(broken.Create(notAFont.c_str()));
    EXPECT_EQ(LastReport(), "Cannot create PDSysFont.");
    EXPECT_FALSE(broken.IsCreated());
    EXPECT_FALSE(broken.Destroy());
    EXPECT_EQ(LastReport(), "Cannot destroy PDSysFont, due PDSysFont was not created.");

    const std::string installed = SomeInstalledTrueType();
    if (installed.empty())
        GTEST_SKIP() << "no TrueType font installed";
    CVqTrueTypeFont font;
    ASSERT_TRUE(font.Create(installed.c_str()));
    EXPECT_FALSE(font.Create(installed.c_str()));
    EXPECT_EQ(LastReport(), "Cannot create PDSysFont, due PDSysFont was created before.");
    EXPECT_TRUE(font.Destroy());
    EXPECT_FALSE(font.IsCreated());
}

}  // namespace
