// scan-probe, the developers' program over the scan engine and the codecs,
// against SANE's test device: the sources it lists, a colour page as an RGB
// TIFF file equal to scanimage's, and the feeder's ten pages.

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/CommandOutput.h"
#include "tests/support/SaneTestDevice.h"
#include "tests/support/TempDir.h"

namespace {

// Gives each test its own SANE test device and an empty output folder. Probe runs the built
// program through the shell inside that folder, so the page files it names without a path land in
// `out`, where the tests look for them. A test first checks the exit status and text that Probe
// hands back, then opens the files.
class ScanProbe : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here keeps the test body from running, so `device` is never used while it is
        // still null.
        if (!vqtest::SaneTestDevice::Installed())
            GTEST_SKIP() << "SANE's test backend or scanimage is not installed";
        device = std::make_unique<vqtest::SaneTestDevice>();
    }

    // Runs the probe in the output folder; its standard output.
    std::string Probe(const std::string& arguments, bool& succeeded)
    {
        // SANE's test backend leaves its reader thread's buffers behind.
        const std::string command = "cd '" + out.str() + "' && ASAN_OPTIONS=detect_leaks=0 SANE_CONFIG_DIR='" +
                                    device->Dir().string() + "' '" +
                                    VQ_TEST_BIN_DIR "/scan-probe' " + arguments;
        // The exit status travels as the last line of the text. It is that of the whole `cd … &&
        // scan-probe` chain, so a failed `cd` counts as a failure too.
        const std::string output = vqtest::CommandOutput(command + " 2>&1; echo \"exit $?\"");
        // The size check keeps the unsigned subtraction from wrapping on short output. "exit 10\n"
        // does not pass, since its last seven characters are "xit 10\n".
        succeeded = output.size() >= 7 && output.compare(output.size() - 7, 7, "exit 0\n") == 0;
        return output;
    }

    std::unique_ptr<vqtest::SaneTestDevice> device;
    vqtest::TempDir out{"vq-scan-probe"};
};

TEST_F(ScanProbe, ListsTheSourcesAndWritesAColourPageAsScanimageSeesIt)
{
    bool ok = false;
    const std::string list = Probe("--list", ok);
    EXPECT_TRUE(ok) << list;
    // The tab ends the device name, so a longer name such as test:01 would not match.
    EXPECT_NE(list.find("test:0\t"), std::string::npos) << list;
    EXPECT_NE(list.find("test:1\t"), std::string::npos) << list;

    const std::string run = Probe("--device test:0 --mode Color --resolution 150 --set 'test-picture=Grid'", ok);
    ASSERT_TRUE(ok) << run;
    const std::string path = (out.path() / "page-1.tiff").string();
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    std::uint32_t width = 0, height = 0, rows = 0;
    std::uint16_t samples = 0, photometric = 0, unit = 0;
    float xres = 0, yres = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yres);
    // The scan area is 80 by 100 mm: 80 / 25.4 * 150 = 472.4 and 100 / 25.4 * 150 = 590.6, both
    // cut to whole pixels.
    EXPECT_EQ(width, 472u);
    EXPECT_EQ(height, 590u);
    EXPECT_EQ(rows, 8u);
    EXPECT_EQ(samples, 3);
    EXPECT_EQ(photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(unit, RESUNIT_INCH);
    EXPECT_EQ(xres, 150.0f);
    EXPECT_EQ(yres, 150.0f);
    vqtest::PnmImage pnm;
    // scanimage must get the same mode, resolution and picture as the probe, or the byte
    // comparison below means nothing.
    ASSERT_TRUE(vqtest::ParsePnm(device->ScanImage("test:0", "--mode Color --resolution 150 --test-picture Grid"), pnm));
    ASSERT_EQ(pnm.width, 472);
    ASSERT_EQ(pnm.height, 590);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
    for (std::uint32_t y = 0; y < height; ++y) {
        ASSERT_EQ(TIFFReadScanline(tiff, row.data(), y, 0), 1);
        // PNM rows are packed without padding, 3 * 472 = 1416 bytes each, so row 2 starts at byte
        // 2832.
        ASSERT_EQ(0, std::memcmp(row.data(), pnm.data.data() + std::size_t(y) * 3 * 472, 3 * 472)) << "row " << y;
    }
    TIFFClose(tiff);
    if (vqtest::CommandSucceeds("command -v tiffinfo")) {
        const std::string info = vqtest::CommandOutput("tiffinfo '" + path + "'");
        EXPECT_NE(info.find("Image Width: 472 Image Length: 590"), std::string::npos) << info;
        EXPECT_NE(info.find("Resolution: 150, 150 pixels/inch"), std::string::npos) << info;
        EXPECT_NE(info.find("Rows/Strip: 8"), std::string::npos) << info;
    }
}

TEST_F(ScanProbe, FeederWritesTenPagesAndReportsTheEndOfTheList)
{
    bool ok = false;
    // The inner quotes keep the source's name, which has spaces, as one shell argument.
    const std::string run = Probe("--device test:1 --source 'Automatic Document Feeder' --mode Gray --depth 1 "
                                  "--resolution 50 --out 'sheet-%d.tiff'",
                                  ok);
    ASSERT_TRUE(ok) << run;
    EXPECT_NE(run.find("end of list after 10 pages"), std::string::npos) << run;
    for (int i = 1; i <= 10; ++i)
        EXPECT_TRUE(std::filesystem::exists(out.path() / ("sheet-" + std::to_string(i) + ".tiff"))) << i;
    // The attempt that finds the feeder empty must not leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(out.path() / "sheet-11.tiff"));

    // A source that does not exist.
    EXPECT_NE(Probe("--device test:5", ok).find("does not open"), std::string::npos);
    // `ok` was true after the feeder run, so this shows that the failed open also reaches the exit
    // status.
    EXPECT_FALSE(ok);
}

}  // namespace
