// The conversions without a dialog: a file named on the command line
// through the create service table, and the clipboard's picture.

#include <filesystem>

#include "core/hft/VqCreateServices.h"
#include "platform/sys/VqSysShell.h"
#include "plugins/V5CreatePDF/SingleConversions.h"
#include "tests/plugins/CreatePdfFixture.h"

namespace plugintest {
namespace {

using namespace vq::hft;

std::string CreatorOf(PDDoc doc)
{
    const CosObj info = VqCosDocGetInfoDict(VqPDDocGetCosDoc(doc));
    const CosObj creator = VqCosDictGet(info, VqASAtomFromString("Creator"));
    if (VqCosObjGetType(creator) != CosString)
        return {};
    ASInt32 length = 0;
    const char* text = VqCosStringValue(creator, &length);
    return std::string(text, static_cast<std::size_t>(length));
}

TEST_F(CreatePdfTest, CommandLineConversionTakesFreshNamesAndMarksTheCreator)
{
    ASSERT_EQ(v5createpdf::PublishCreateServices(), 1);
    ASSERT_EQ(gTables[kCreateServicesEntry].table, RecordingHost::Get().Base()[kCreateServicesEntry]);
    const auto convert = reinterpret_cast<CreateConvertFileProc>(
        gTables[kCreateServicesEntry].table[kCreateConvertFileSel]);
    ASSERT_NE(convert, nullptr);
    EXPECT_NE(gTables[kCreateServicesEntry].table[kCreateCombineFilesSel], nullptr);

    const std::string memo = dir.write("memo.docx", "PK memo bytes").string();
    const std::string temp = vq::sys::TempDir();
    const std::vector<std::string> names = {"memo.pdf", "memo1.pdf"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        log->lines.clear();
        const PDDoc doc = convert(memo.c_str());
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(CreatorOf(doc), "Velto PDF Professional");
        VqPDDocClose(doc);
        EXPECT_EQ(LogFrom("ConvertFile"), (std::vector<std::string>{"ConvertFile memo.docx -> " + name}));
        EXPECT_NE(std::find(log->lines.begin(), log->lines.end(), "SetPresetValue 300"), log->lines.end());
        // Saved as the converter wrote it, the source embedded; the
        // Creator lives in memory only.
        EXPECT_EQ(vqtest::CommandOutput("qpdf --show-attachment=' ' " + Q(temp + name)), "PK memo bytes");
        EXPECT_EQ(vqtest::CommandOutput("pdfinfo " + Q(temp + name) + " | grep -c 'Velto PDF Professional'"), "0\n");
    }
    EXPECT_TRUE(Alerts().empty());

    // A failed conversion is reported, answers null and leaves no empty file.
    log->failing = {"bad.docx"};
    log->failCode = vq::convert::kConverterFailed;
    const std::string bad = dir.write("bad.docx", "x").string();
    EXPECT_EQ(convert(bad.c_str()), nullptr);
    const std::vector<std::string> alerts = Alerts();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.front(), "Conversion failed: bad.docx");
    EXPECT_EQ(alerts.back(), "Error openning created file");
    EXPECT_FALSE(std::filesystem::exists(temp + "bad.pdf"));
    EXPECT_EQ(convert(nullptr), nullptr);
}

// A 40 x 20 picture, left half red, right half blue.
bool ClipboardPicture(int& width, int& height, std::vector<std::uint32_t>& pixels)
{
    width = 40;
    height = 20;
    pixels.assign(800, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            pixels[static_cast<std::size_t>(y * 40 + x)] = x < 20 ? 0xFF0000u : 0x0000FFu;
    return true;
}
bool EmptyClipboard(int&, int&, std::vector<std::uint32_t>&) { return false; }

TEST_F(CreatePdfTest, ClipboardPictureOpensAsUntitledPdfs)
{
    UseRealConverter();
    v5createpdf::SetClipboardReader(&ClipboardPicture);
    const std::string temp = vq::sys::TempDir();
    v5createpdf::CreatePDFFromClipboard();
    v5createpdf::CreatePDFFromClipboard();
    ASSERT_EQ(State().openedFiles, (std::vector<std::string>{temp + "Untitled1.pdf", temp + "Untitled2.pdf"}));
    EXPECT_TRUE(Alerts().empty());
    for (const std::string& pdf : State().openedFiles) {
        SCOPED_TRACE(pdf);
        EXPECT_NE(vqtest::CommandOutput("qpdf --check " + Q(pdf) + " 2>&1").find("No syntax or stream encoding errors"),
                  std::string::npos);
        // The BMP at the screen's 96 dpi: three quarters of a point a pixel.
        EXPECT_EQ(PageSizes(pdf), (std::vector<std::string>{"30 x 15"}));
        EXPECT_EQ(ImageCount(pdf), 1);
        EXPECT_EQ(vqtest::CommandOutput("qpdf --show-attachment=' ' " + Q(pdf)).substr(0, 2), "BM");
        // Its colours survive: red at the left, blue at the right.
        const std::string ppm = vqtest::CommandOutput("pdftoppm -r 96 -x 5 -y 5 -W 1 -H 1 " + Q(pdf));
        ASSERT_GE(ppm.size(), 3u);
        EXPECT_EQ(ppm.substr(ppm.size() - 3), std::string("\xFF\x00\x00", 3));
    }
    EXPECT_EQ(State().progressBegun, 2);
    EXPECT_EQ(State().progressEnded, 2);
    EXPECT_EQ(State().progressValues, (std::vector<ASInt32>{1, 2, 4, 1, 2, 4}));
    EXPECT_EQ(State().progressTexts, (std::vector<std::string>(2, "Converting file to PDF...")));

    // Nothing on the clipboard: the progress runs to its end, nothing opens.
    v5createpdf::SetClipboardReader(&EmptyClipboard);
    v5createpdf::CreatePDFFromClipboard();
    EXPECT_EQ(State().openedFiles.size(), 2u);
    EXPECT_EQ(State().progressEnded, 3);
}

}  // namespace
}  // namespace plugintest
