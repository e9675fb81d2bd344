// The scan pages' temporary names and page sizes.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "platform/sys/VqSysShell.h"
#include "plugins/V5Scan2PDF/ScanPageFiles.h"

namespace {

TEST(ScanPageFiles, TemporaryNamesAreNewEachTimeInThePrivateFolder)
{
    const std::string folder = vq::sys::TempDir();
    ASSERT_FALSE(folder.empty());
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "no other user reaches the names";

    v5scan2pdf::ScanTempNames names;
    ASSERT_TRUE(names.Make());
    EXPECT_EQ(names.FrontPath(), folder + "VPSCN1.tiff");
    EXPECT_EQ(names.BackPath(), folder + "VPSCNB1.tiff");
    ASSERT_TRUE(names.Make());
    EXPECT_EQ(names.FrontPath(), folder + "VPSCN2.tiff");
    EXPECT_EQ(names.Counter(), 2);

    // No folder: the names stay as they were.
    EXPECT_FALSE(names.Make(""));
    EXPECT_EQ(names.FrontPath(), folder + "VPSCN2.tiff");
    EXPECT_EQ(names.Counter(), 2);
}

// A page is as large as the paper scanned: 2550 pixels are 8.5 inches at
// 300 dpi, not 2550 points.
TEST(ScanPageFiles, PageExtentFollowsTheResolution)
{
    struct Case {
        const char* name;
        double dpi;
        double points;
    };
    const Case cases[] = {
        {"no resolution", 0, 2550},
        {"a resolution below 0", -150, 2550},
        {"72 dpi", 72, 2550},
        {"150 dpi", 150, 1224},
        {"300 dpi", 300, 612},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(v5scan2pdf::ScanPageExtent(2550, c.dpi), c.points);
    }
    // The test device's 80 mm at 150 dpi.
    EXPECT_NEAR(v5scan2pdf::ScanPageExtent(472, 150), 226.56, 1e-9);
}

}  // namespace
