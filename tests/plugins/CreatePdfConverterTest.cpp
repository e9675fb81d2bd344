// The converter of the create-PDF plug-in: which job a file takes, the
// options it sets from the preferences and in which order, one start of
// the printer, and the alerts of a failure; the source embedded in the new
// PDF; images written as pages at their resolution.

#include <filesystem>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <sstream>

#include <wx/image.h>

#include "core/cos/security/VqMD5.h"
#include "tests/plugins/CreatePdfFixture.h"
#include "tests/support/ClearGroundPictures.h"
#include "tests/support/RenderCompare.h"
#include "tests/support/SharedFontForm.h"

namespace plugintest {
namespace {

using namespace vq::hft;
using v5createpdf::CCreatePDF_Converter;

struct CreatePdfConverterCase {
    const char* name;
    const char* file;
    ASInt16 preset;
    // Preference keys of "kPreferences": flags, and the slide layout.
    std::vector<std::pair<const char*, ASInt32>> ints;
    std::vector<std::pair<const char*, const char*>> texts;
    std::vector<std::string> calls;  // from "job" on, before ConvertFile
};

TEST_F(CreatePdfTest, FilesTakeTheirJobAndOptionsInOrder)
{
    const std::vector<std::string> settings75 = {"GetOutputSettings", "SetObjectReference null", "SetFixedValue 85",
                                                 "SetEnabledFlag 1", "SetPresetValue 75"};
    auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    auto settings = [](int preset) {
        return std::vector<std::string>{"GetOutputSettings", "SetObjectReference null", "SetFixedValue 85",
                                        "SetEnabledFlag 1", "SetPresetValue " + std::to_string(preset)};
    };
    const std::vector<CreatePdfConverterCase> cases = {
        {"an upper-case .DOCX is a Word job", "Report.DOCX", 0, {}, {},
         with({"job Word", "SetConvertHyperlinks 1", "SetIncludeRevisions 0"}, settings75)},
        {"Word options from the preferences", "letter.doc", 1,
         {{"kPrefCreatePDFWordConvertHyperlinks", 0}, {"kPrefCreatePDFWordIncludeDocumentRevisions", 1}}, {},
         with({"job Word", "SetConvertHyperlinks 0", "SetIncludeRevisions 1"}, settings(150))},
        {"a spreadsheet", "sheet.xlsx", 2, {{"kPrefCreatePDFExcelIncludeAllSheets", 1}}, {},
         with({"job Excel", "SetIncludeAllSheets 1"}, settings(300))},
        {"HTML without header and footer", "page.HTM", 2, {}, {},
         with({"job WebPage", "GetPageLayout", "SetIncludeBackground 1", "SetHeaderText \"\"", "SetFooterText \"\"",
               "CommitLayout"},
              settings(300))},
        {"HTML with a header and no footer key", "page.html", 2,
         {{"kPrefCreatePDFHTMLDisplayHeaderAndFooter", 1}, {"kPrefCreatePDFHTMLIncludeBackgroundColor", 0}},
         {{"kPrefCreatePDFHTMLHeader", "Top"}},
         with({"job WebPage", "GetPageLayout", "SetIncludeBackground 0", "SetHeaderText \"Top\"",
               "SetFooterText \"\"", "CommitLayout"},
              settings(300))},
        {"HTML with a footer and no header key", "page.htm", 2, {{"kPrefCreatePDFHTMLDisplayHeaderAndFooter", 1}},
         {{"kPrefCreatePDFHTMLFooter", "Bottom"}},
         with({"job WebPage", "GetPageLayout", "SetIncludeBackground 1", "SetHeaderText \"\"",
               "SetFooterText \"Bottom\"", "CommitLayout"},
              settings(300))},
        {"stored header and footer unused while not displayed", "page.htm", 2, {},
         {{"kPrefCreatePDFHTMLHeader", "Top"}, {"kPrefCreatePDFHTMLFooter", "Bottom"}},
         with({"job WebPage", "GetPageLayout", "SetIncludeBackground 1", "SetHeaderText \"\"", "SetFooterText \"\"",
               "CommitLayout"},
              settings(300))},
        {"data.csv is generic", "data.csv", 2, {}, {}, with({"job Generic"}, settings(300))},
        {"photo.jpg is generic", "photo.jpg", 1, {}, {}, with({"job Generic"}, settings(150))},
        {"a file without extension is generic", "README", 0, {}, {}, with({"job Generic"}, settings75)},
        {"an unknown preset sets no resolution", "notes.txt", 7, {}, {},
         {"job Generic", "GetOutputSettings", "SetObjectReference null", "SetFixedValue 85", "SetEnabledFlag 1"}},
    };
    // Slide layouts 0 to 3 pass 0, 2, 5, 7; any other makes no call.
    std::vector<CreatePdfConverterCase> all = cases;
    const std::pair<ASInt32, const char*> layouts[] = {{0, "0"}, {1, "2"}, {2, "5"}, {3, "7"}, {4, nullptr}};
    for (const auto& [layout, passed] : layouts) {
        std::vector<std::string> calls = {"job Slide", "SetFitSlideToPage 1", "SetApplyFrame 0"};
        if (passed)
            calls.push_back(std::string("SetSlideLayout ") + passed);
        all.push_back({"slide layout", "deck.pptx", 0, {{"kPrefCreatePDFPowerPointSlideLayout", layout}}, {},
                       with(calls, settings75)});
    }
    for (const CreatePdfConverterCase& c : all) {
        SCOPED_TRACE(std::string(c.name) + " " + c.file);
        for (auto& [name, cab] : State().sections)
            VqASCabDestroy(cab);
        State().sections.clear();
        const ASCab prefs = VqAVAppGetPreferenceSection("kPreferences");
        for (const auto& [key, value] : c.ints) {
            if (std::string(key).find("SlideLayout") != std::string::npos)
                VqASCabPutInt(prefs, key, value);
            else
                VqASCabPutBool(prefs, key, value);
        }
        for (const auto& [key, text] : c.texts) {
            // The cab takes the block over.
            char* block = static_cast<char*>(VqASMemAlloc(std::strlen(text) + 1));
            std::memcpy(block, text, std::strlen(text) + 1);
            VqASCabPutString(prefs, key, block);
        }
        log->lines.clear();
        {
            CCreatePDF_Converter converter(c.preset);
            converter.SetAttachSource(0);
            converter.ConvertFile(dir.str() + "/" + c.file, dir.str() + "/out.pdf");
        }
        std::vector<std::string> expected = {std::string("printer ") + c.file};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        expected.push_back(std::string("ConvertFile ") + c.file + " -> out.pdf");
        EXPECT_EQ(log->lines, expected);
        EXPECT_TRUE(Alerts().empty());
    }
}

TEST_F(CreatePdfTest, PrinterStartsOnceAndAgainOnlyAfterARefusal)
{
    {
        CCreatePDF_Converter converter(2);
        converter.SetAttachSource(0);
        converter.ConvertFile(dir.str() + "/a.docx", dir.str() + "/a.pdf");
        converter.ConvertFile(dir.str() + "/b.xlsx", dir.str() + "/b.pdf");
    }
    EXPECT_EQ(log->printers, 1);

    // Refused: the alert names what is missing, nothing is converted, and
    // the next file tries to start it again.
    log->lines.clear();
    log->refusePrinter = true;
    log->refuseReason = "LibreOffice is not installed (package libreoffice-writer-nogui).";
    {
        CCreatePDF_Converter converter(2);
        converter.ConvertFile(dir.str() + "/a.docx", dir.str() + "/a2.pdf");
        converter.ConvertFile(dir.str() + "/b.docx", dir.str() + "/b2.pdf");
    }
    EXPECT_EQ(log->lines, (std::vector<std::string>{"printer a.docx", "printer b.docx"}));
    EXPECT_EQ(Alerts(), (std::vector<std::string>(
                            2, "CreateInstance failed!\nLibreOffice is not installed (package libreoffice-writer-nogui).")));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a2.pdf"));
}

// A failure is told once, in one alert with the job's result texts; the
// source is not attached to a PDF that was not made (which would only tell
// again, and wrongly, of a missing file); a caller that asks the person
// itself gets the same text and no alert.
TEST_F(CreatePdfTest, FailedConversionShowsItsResultTextsOnce)
{
    struct Case {
        const char* name;
        std::int32_t code;
        std::int32_t result;
        std::string told;
    };
    const std::vector<Case> cases = {
        {"the program failed", vq::convert::kConversionFailed, -5,
         "Conversion failed: sheet.xlsx\nConversion Result: the document could not be loaded\n"
         "Printer Result: exit status 81"},
        {"the document failed", vq::convert::kConversionFailed, -3,
         "Conversion failed: sheet.xlsx\nConversion Result: the document could not be loaded"},
        {"another error shows its description only", vq::convert::kConverterFailed, -5,
         "Conversion failed: sheet.xlsx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->failing = {"sheet.xlsx"};
        log->failCode = c.code;
        log->failResult = c.result;
        for (const bool alert : {true, false}) {
            State().log.clear();
            CCreatePDF_Converter converter(1);
            converter.SetAlertFailures(alert);
            converter.ConvertFile(dir.str() + "/sheet.xlsx", dir.str() + "/sheet.pdf");
            EXPECT_EQ(converter.LastFailure(), c.told);
            EXPECT_EQ(Alerts(), alert ? std::vector<std::string>{c.told} : std::vector<std::string>{});
        }
    }
}

// ---- Attaching the source ------------------------------------------------

std::string CreatePdfMd5Of(const std::string& data)
{
    MD5Context md5;
    MD5Init(&md5);
    MD5Update(&md5, reinterpret_cast<const ASUns8*>(data.data()), static_cast<ASInt64>(data.size()));
    ASUns8 digest[kMD5DigestLength];
    MD5Final(&md5, digest);
    return std::string(reinterpret_cast<const char*>(digest), kMD5DigestLength);
}

std::string CreatePdfStringOf(CosObj obj)
{
    ASInt32 length = 0;
    const char* text = VqCosStringValue(obj, &length);
    return std::string(text, static_cast<std::size_t>(length));
}

// A time zone for the test's life.
class CreatePdfZoneFor {
public:
    explicit CreatePdfZoneFor(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        had_ = std::getenv("TZ") != nullptr;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~CreatePdfZoneFor()
    {
        had_ ? setenv("TZ", old_.c_str(), 1) : unsetenv("TZ");
        tzset();
    }

private:
    std::string old_;
    bool had_ = false;
};

TEST_F(CreatePdfTest, SourceIsEmbeddedOnceWithItsFacts)
{
    struct Case {
        const char* zone;
        std::string data;
        const char* modDate;
    };
    // 3 May 2007 12:05:09 UTC.
    const std::time_t written = 1178193909;
    const std::vector<Case> cases = {
        {"Europe/Berlin", "the report's bytes\n\x01\x02", "D:20070503140509+02'00'"},
        {"UTC", "", "D:20070503120509Z"},
        {"America/St_Johns", std::string(70000, 'x'), "D:20070503093509-02'30'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        const CreatePdfZoneFor zone(c.zone);
        State().log.clear();
        const std::string source = dir.write("sub/report.doc", c.data).string();
        std::filesystem::last_write_time(source, std::filesystem::file_time_type::clock::from_sys(
                                                     std::chrono::system_clock::from_time_t(written)));
        const std::string pdf = dir.write("report.pdf", SmallPdf({"report"})).string();
        const std::string before = vqtest::ReadFile(pdf);

        v5createpdf::AttachSourceFile(source, pdf);
        EXPECT_TRUE(Alerts().empty());

        const std::string after = vqtest::ReadFile(pdf);
        EXPECT_EQ(after.substr(0, before.size()), before) << "not an incremental update";
        EXPECT_NE(vqtest::CommandOutput("qpdf --check " + Q(pdf) + " 2>&1").find("No syntax or stream encoding errors"),
                  std::string::npos);
        EXPECT_EQ(vqtest::CommandOutput("qpdf --show-attachment=' ' " + Q(pdf)), c.data);

        const VqASPathName path = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), pdf.c_str(), nullptr);
        const PDDoc doc = VqPDDocOpen(path, nullptr, nullptr, 0);
        VqASFileSysReleasePath(nullptr, path);
        const CosObj tree = VqPDDocGetNameTree(doc, VqASAtomFromString("EmbeddedFiles"));
        int entries = 0;
        VqPDNameTreeEnum(tree, [](CosObj, CosObj, void* n) -> ASBool { ++*static_cast<int*>(n); return 1; }, &entries);
        EXPECT_EQ(entries, 1);
        CosObj spec{};
        ASSERT_TRUE(VqPDNameTreeGet(tree, " ", 1, &spec));
        EXPECT_EQ(CreatePdfStringOf(VqCosDictGet(spec, VqASAtomFromString("F"))), "report.doc");
        const CosObj stream = VqCosDictGet(VqCosDictGet(spec, VqASAtomFromString("EF")), VqASAtomFromString("F"));
        const CosObj dict = VqCosStreamDict(stream);
        const CosObj params = VqCosDictGet(dict, VqASAtomFromString("Params"));
        EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(dict, VqASAtomFromString("DL"))), static_cast<ASInt32>(c.data.size()));
        EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(params, VqASAtomFromString("Size"))),
                  static_cast<ASInt32>(c.data.size()));
        EXPECT_EQ(CreatePdfStringOf(VqCosDictGet(params, VqASAtomFromString("CheckSum"))), CreatePdfMd5Of(c.data));
        EXPECT_EQ(CreatePdfStringOf(VqCosDictGet(params, VqASAtomFromString("ModDate"))), c.modDate);
        VqPDDocClose(doc);
    }
}

TEST_F(CreatePdfTest, AttachingToAMissingPdfReportsAndKeepsNothingOpen)
{
    const std::string source = dir.write("memo.txt", "memo").string();
    // The core cannot open what is not there: its error is shown and
    // nothing is written.
    v5createpdf::AttachSourceFile(source, dir.str() + "/none.pdf");
    EXPECT_EQ(Alerts().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "none.pdf"));
    State().log.clear();
    const std::string pdf = dir.write("report.pdf", SmallPdf({"report"})).string();
    const std::string before = vqtest::ReadFile(pdf);
    v5createpdf::AttachSourceFile(dir.str() + "/gone.doc", pdf);
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_FALSE(Alerts()[0].empty());
    EXPECT_EQ(vqtest::ReadFile(pdf), before);
    // The document was closed on the error path: the file can be replaced
    // and attached to again.
    v5createpdf::AttachSourceFile(source, pdf);
    EXPECT_EQ(vqtest::CommandOutput("qpdf --show-attachment=' ' " + Q(pdf)), "memo");
}

// ---- Images --------------------------------------------------------------

// A picture made by ImageMagick's convert with `made` into image, then
// converted to image + ".pdf" (with the source attached when attach), the
// alerts of the conversion alone in the log; empty when convert failed.
std::string MadeAndConverted(const std::string& made, const std::string& image, bool attach)
{
    State().log.clear();
    if (!vqtest::CommandSucceeds("convert " + made + " " + Q(image)))
        return {};
    const std::string pdf = image + ".pdf";
    CCreatePDF_Converter converter(2);
    if (!attach)
        converter.SetAttachSource(0);
    converter.ConvertFile(image, pdf);
    return pdf;
}

TEST_F(CreatePdfTest, ImagesBecomePagesAtTheirResolution)
{
    if (!ToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    UseRealConverter();
    struct Case {
        const char* name;
        const char* made;  // convert's arguments, the output file last
        const char* file;
        std::vector<std::string> sizes;
    };
    const std::vector<Case> cases = {
        {"a PNG at 150 dpi", "-size 300x150 xc:red -units PixelsPerInch -density 150", "red.png", {"144 x 72"}},
        {"a JPEG at 300 dpi", "-size 600x300 xc:blue -units PixelsPerInch -density 300", "blue.jpg", {"144 x 72"}},
        {"a BMP in pixels per centimetre", "-size 200x100 xc:green -units PixelsPerCentimeter -density 39.37",
         "green.bmp", {"144 x 72"}},
        {"a GIF has no resolution: a point a pixel", "-size 120x60 xc:yellow", "yellow.gif", {"120 x 60"}},
        {"a TIFF of two pages",
         "-units PixelsPerInch -density 100 -size 200x100 xc:cyan -size 100x200 xc:magenta", "two.tif",
         {"144 x 72", "72 x 144"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = dir.str() + "/" + c.file;
        const std::string pdf = MadeAndConverted(c.made, image, true);
        ASSERT_FALSE(pdf.empty());
        EXPECT_EQ(Alerts(), std::vector<std::string>{});
        EXPECT_NE(vqtest::CommandOutput("qpdf --check " + Q(pdf) + " 2>&1").find("No syntax or stream encoding errors"),
                  std::string::npos);
        EXPECT_EQ(PageSizes(pdf), c.sizes);
        EXPECT_EQ(ImageCount(pdf), static_cast<int>(c.sizes.size()));
        // The source rides along.
        EXPECT_EQ(vqtest::CommandOutput("qpdf --show-attachment=' ' " + Q(pdf)), vqtest::ReadFile(image));
    }

    // The program has registered its PNG reader before any conversion: the
    // other kinds still find theirs.
    wxImage::AddHandler(new wxPNGHandler);
    for (const char* file : {"two.tif", "yellow.gif"}) {
        SCOPED_TRACE(file);
        State().log.clear();
        const std::string image = dir.str() + "/" + file;
        const std::string pdf = image + ".second.pdf";
        {
            CCreatePDF_Converter converter(2);
            converter.ConvertFile(image, pdf);
        }
        EXPECT_EQ(Alerts(), std::vector<std::string>{});
        EXPECT_TRUE(std::filesystem::exists(pdf));
    }
    wxImage::CleanUpHandlers();

    // A file that is no image is reported and leaves no PDF.
    State().log.clear();
    const std::string bad = dir.write("broken.png", "not a picture").string();
    {
        CCreatePDF_Converter converter(2);
        converter.SetAttachSource(0);
        converter.ConvertFile(bad, bad + ".pdf");
    }
    EXPECT_EQ(Alerts(), (std::vector<std::string>{"The image could not be read: " + bad}));
    EXPECT_FALSE(std::filesystem::exists(bad + ".pdf"));
}

// A picture keeps its colours' kind: a grey one becomes a grey image (one
// sample a pixel, not three), a colour one RGB; either way the page shows
// the picture's pixels.
TEST_F(CreatePdfTest, GreyPicturesStayGreyImages)
{
    if (!ToolAvailable("convert") || !ToolAvailable("pdfimages"))
        GTEST_SKIP() << "ImageMagick's convert or poppler's pdfimages is not installed";
    UseRealConverter();
    struct Case {
        const char* name;
        const char* made;  // convert's arguments before the output file
        const char* file;
        const char* color;  // as pdfimages -list names it
    };
    const std::vector<Case> cases = {
        {"a grey TIFF", "-size 64x40 gradient:black-white -colorspace Gray -type Grayscale", "grey.tif", "gray"},
        {"a grey PNG with transparency", "-size 64x40 gradient:black-white -colorspace Gray -alpha set "
                                         "-channel A -evaluate set 50% +channel -type GrayscaleAlpha",
         "grey.png", "gray"},
        {"a colour TIFF", "-seed 5 -size 64x40 plasma:red-blue", "colour.tif", "rgb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = dir.str() + "/" + c.file;
        const std::string pdf = MadeAndConverted(c.made, image, false);
        ASSERT_FALSE(pdf.empty());
        EXPECT_EQ(Alerts(), std::vector<std::string>{});
        EXPECT_NE(vqtest::CommandOutput("qpdf --check " + Q(pdf) + " 2>&1").find("No syntax or stream encoding errors"),
                  std::string::npos);
        // page num type width height color comp bpc ...
        std::istringstream list(vqtest::CommandOutput("pdfimages -list " + Q(pdf) + " 2>/dev/null | tail -n +3"));
        std::string page, num, type, width, height, color, comp, bpc;
        list >> page >> num >> type >> width >> height >> color >> comp >> bpc;
        EXPECT_EQ(color, c.color);
        EXPECT_EQ(comp, std::string(c.color) == "gray" ? "1" : "3");
        EXPECT_EQ(bpc, "8");
        // The stored samples are the picture's colours (its transparency is
        // the image's mask).
        const std::string stored = dir.str() + "/stored";
        const std::string flat = dir.str() + "/flat.png";
        ASSERT_TRUE(vqtest::CommandSucceeds("pdfimages -png " + Q(pdf) + " " + Q(stored)));
        ASSERT_TRUE(vqtest::CommandSucceeds("convert " + Q(image) + " -alpha off " + Q(flat)));
        const std::string same =
            vqtest::CommandOutput("compare -metric AE -fuzz 1% " + Q(stored + "-000.png") + " " + Q(flat) + " null: 2>&1");
        EXPECT_EQ(same, "0");
    }
}

// A picture with a clear ground becomes a page whose image keeps the
// transparency as its soft mask (a PNG's alpha in colour or grey, a
// palette's tRNS, a GIF's clear colour), so whatever is later put under it
// shows through; an opaque picture gets no mask. Poppler shows the block's
// colour where the picture is opaque and the paper elsewhere.
TEST_F(CreatePdfTest, PicturesKeepTheirTransparencyAsASoftMask)
{
    if (!ToolAvailable("convert") || !vqtest::HavePdftoppm())
        GTEST_SKIP() << "ImageMagick's convert or poppler's pdftoppm is not installed";
    UseRealConverter();
    const struct {
        const char* name;
        const char* file;
        const char* output;
        int masks;
    } cases[] = {
        {"a PNG with alpha", "rgba.png", "PNG32:", 1},
        {"a grey PNG with alpha", "ga.png", "-define png:color-type=4 PNG:", 1},
        {"a palette PNG with tRNS", "palette.png", "PNG8:", 1},
        {"a GIF with a clear colour", "clear.gif", "GIF:", 1},
        {"an opaque PNG", "opaque.png", "-background white -flatten PNG24:", 0},
    };
    const int blockPixels = vqtest::kOpaqueColumns * vqtest::kClearPictureHeight;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        State().log.clear();
        const std::string image = dir.str() + "/" + c.file;
        const std::string grey = std::string(c.name).find("grey") != std::string::npos ? "gray(40%)" : "#c00000";
        ASSERT_TRUE(vqtest::MakeClearGroundPicture(image, grey, c.output));
        const std::string pdf = image + ".pdf";
        {
            CCreatePDF_Converter converter(2);
            converter.SetAttachSource(0);
            converter.ConvertFile(image, pdf);
        }
        EXPECT_EQ(Alerts(), std::vector<std::string>{});
        EXPECT_EQ(vqtest::SoftMaskedImages(pdf), c.masks);
        const bool red = grey == "#c00000";
        const vqtest::ClearGroundShown shown =
            vqtest::ShownOverThePage(pdf, dir.str() + "/shown", red ? 0xc0 : 102, red ? 0 : 102, red ? 0 : 102);
        EXPECT_GE(shown.block, blockPixels - 200);
        EXPECT_LE(shown.block, blockPixels + 200);
        EXPECT_GE(shown.white, (vqtest::kClearPictureWidth - vqtest::kOpaqueColumns) * vqtest::kClearPictureHeight - 200);
    }
}

// An APP1 Exif segment of orientation and resolution (dots per inch),
// put after the JFIF segment of a JPEG file's bytes.
std::string WithExif(const std::string& jpeg, int orientation, int dpi)
{
    std::string tiff("MM\0*\0\0\0\x08", 8);
    auto u16 = [&](int v) { tiff += static_cast<char>(v >> 8), tiff += static_cast<char>(v & 0xFF); };
    auto u32 = [&](std::uint32_t v) { u16(static_cast<int>(v >> 16)), u16(static_cast<int>(v & 0xFFFF)); };
    const std::uint32_t rationals = 8 + 2 + 4 * 12 + 4;
    u16(4);
    u16(274), u16(3), u32(1), u16(orientation), u16(0);
    u16(282), u16(5), u32(1), u32(rationals);
    u16(283), u16(5), u32(1), u32(rationals + 8);
    u16(296), u16(3), u32(1), u16(2), u16(0);  // inches
    u32(0);
    u32(static_cast<std::uint32_t>(dpi)), u32(1), u32(static_cast<std::uint32_t>(dpi)), u32(1);
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    std::string segment("\xFF\xE1", 2);
    segment += static_cast<char>((body.size() + 2) >> 8);
    segment += static_cast<char>((body.size() + 2) & 0xFF);
    segment += body;
    std::size_t at = 2;
    if (jpeg.size() > 6 && static_cast<unsigned char>(jpeg[3]) == 0xE0)
        at = 4 + ((static_cast<unsigned char>(jpeg[4]) << 8) | static_cast<unsigned char>(jpeg[5]));
    return jpeg.substr(0, at) + segment + jpeg.substr(at);
}

// A P6 file as ImageMagick writes it.
bool ReadPpm(const std::string& path, vqtest::RgbImage& image)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.width >> image.height >> maxValue;
    in.get();
    if (!in || magic != "P6" || maxValue != 255)
        return false;
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height * 3, 0);
    in.read(reinterpret_cast<char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
    return static_cast<bool>(in);
}

double MeanDifference(const vqtest::RgbImage& a, const vqtest::RgbImage& b)
{
    if (a.width != b.width || a.height != b.height || a.pixels.empty())
        return 255;
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        sum += std::abs(static_cast<int>(a.pixels[i]) - static_cast<int>(b.pixels[i]));
    return sum / static_cast<double>(a.pixels.size());
}

// A JPEG file becomes a page whose image is the file's own bytes under
// DCTDecode, in the colour space and size its header gives, drawn as
// ImageMagick decodes the file, upright; a decode and a second compression
// would change the bytes, a wrong colour space or a CMYK file taken the
// wrong way round changes the picture, and an orientation not applied
// leaves a photograph on its side.
TEST_F(CreatePdfTest, JpegFilesAreKeptAsTheyAre)
{
    // Corners of four colours, so that every turn and mirror shows.
    static const char* const kPhoto = "-size 120x80 xc:white -fill red -draw 'rectangle 0,0 59,39' -fill blue "
                                      "-draw 'rectangle 60,0 119,39' -fill lime -draw 'rectangle 0,40 59,79'";
    if (!ToolAvailable("convert") || !ToolAvailable("pdfimages") || !vqtest::HavePdftoppm())
        GTEST_SKIP() << "ImageMagick's convert or poppler's tools are not installed";
    UseRealConverter();
    struct Case {
        const char* name;
        const char* made;  // convert's arguments before the output file
        std::string exif;  // "6 144": orientation and dots per inch put in
        const char* color;  // as pdfimages -list names it
        const char* size;   // the page in points
        int dpi;            // at which a pixel of the page is a sample
        double tolerance;   // mean difference to ImageMagick's decode
    };
    const std::vector<Case> cases = {
        {"grey", "-size 96x64 gradient:black-white -colorspace Gray -units PixelsPerInch -density 72", "", "gray",
         "96 x 64", 72, 6},
        {"RGB at 144 dpi", "-seed 7 -size 120x80 plasma:red-blue -units PixelsPerInch -density 144", "", "rgb",
         "60 x 40", 144, 6},
        {"progressive RGB", "-seed 9 -size 120x80 plasma:green-yellow -interlace JPEG", "", "rgb", "120 x 80", 72, 6},
        // ImageMagick writes CMYK as Adobe's programs do: inverted, with
        // the Adobe segment. Taken the wrong way round it is a negative.
        {"Adobe CMYK", "-size 80x60 xc:'#E03020' -colorspace CMYK", "", "cmyk", "80 x 60", 72, 40},
        // The Exif block's resolution before the JFIF density; its
        // orientation stands the picture up as a camera's viewer does.
        {"Exif orientation and resolution", "-seed 3 -size 120x60 plasma:blue-white -units PixelsPerInch -density 72",
         "6 144", "rgb", "30 x 60", 144, 6},
        {"orientation 1: as stored", kPhoto, "1 72", "rgb", "120 x 80", 72, 6},
        {"orientation 2: mirrored", kPhoto, "2 72", "rgb", "120 x 80", 72, 6},
        {"orientation 3: upside down", kPhoto, "3 72", "rgb", "120 x 80", 72, 6},
        {"orientation 4: mirrored upside down", kPhoto, "4 72", "rgb", "120 x 80", 72, 6},
        {"orientation 5: mirrored on its side", kPhoto, "5 72", "rgb", "80 x 120", 72, 6},
        {"orientation 6: a phone held upright", kPhoto, "6 72", "rgb", "80 x 120", 72, 6},
        {"orientation 7: mirrored on its other side", kPhoto, "7 72", "rgb", "80 x 120", 72, 6},
        {"orientation 8: on its other side", kPhoto, "8 72", "rgb", "80 x 120", 72, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State().log.clear();
        const std::string jpg = dir.str() + "/picture.jpg";
        ASSERT_TRUE(vqtest::CommandSucceeds(std::string("convert ") + c.made + " -quality 80 " + Q(jpg)));
        if (!c.exif.empty()) {
            const int orientation = std::stoi(c.exif);
            const int dpi = std::stoi(c.exif.substr(c.exif.find(' ') + 1));
            const std::string withExif = WithExif(vqtest::ReadFile(jpg), orientation, dpi);
            std::ofstream(jpg, std::ios::binary | std::ios::trunc) << withExif;
        }
        const std::string pdf = dir.str() + "/picture.pdf";
        {
            CCreatePDF_Converter converter(2);
            converter.SetAttachSource(0);
            converter.ConvertFile(jpg, pdf);
        }
        EXPECT_EQ(Alerts(), std::vector<std::string>{});
        EXPECT_NE(vqtest::CommandOutput("qpdf --check " + Q(pdf) + " 2>&1").find("No syntax or stream encoding errors"),
                  std::string::npos);
        EXPECT_EQ(PageSizes(pdf), std::vector<std::string>{c.size});

        // page num type width height color comp bpc enc ...
        std::istringstream list(vqtest::CommandOutput("pdfimages -list " + Q(pdf) + " 2>/dev/null | tail -n +3"));
        std::string page, num, type, width, height, color, comp, bpc, enc, interp, object;
        list >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object;
        const std::string pixels = vqtest::CommandOutput("identify -format '%w %h' " + Q(jpg));
        EXPECT_EQ(width + " " + height, pixels);
        EXPECT_EQ(color, c.color);
        EXPECT_EQ(enc, "jpeg");
        EXPECT_EQ(vqtest::CommandOutput("qpdf --show-object=" + object + " --raw-stream-data " + Q(pdf)),
                  vqtest::ReadFile(jpg));

        vqtest::RgbImage ours;
        vqtest::RgbImage decoded;
        ASSERT_TRUE(vqtest::RenderPage(pdf, 1, c.dpi, dir.str() + "/page", &ours));
        // As a camera's viewer shows it: turned and mirrored as its Exif
        // orientation says.
        ASSERT_TRUE(vqtest::CommandSucceeds("convert " + Q(jpg) + " -auto-orient -colorspace sRGB -depth 8 " +
                                            Q(dir.str() + "/decoded.ppm")));
        ASSERT_TRUE(ReadPpm(dir.str() + "/decoded.ppm", decoded));
        EXPECT_LE(MeanDifference(ours, decoded), c.tolerance);
    }
}

// A JPEG file that does not decode whole (cut short, as a download that
// stopped) is refused with one message naming it, and no PDF is written:
// kept as it is, a reader would draw it grey below the cut.
TEST_F(CreatePdfTest, PicturesThatDoNotDecodeWholeAreRefused)
{
    if (!ToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    UseRealConverter();
    struct Case {
        const char* name;
        const char* made;   // convert's arguments before the output file
        double kept;        // the share of the file's bytes left
        const char* fault;  // "" when it decodes whole
    };
    const std::vector<Case> cases = {
        {"cut in half", "-seed 2 -size 300x200 plasma:", 0.5, "its data end before the picture does"},
        {"progressive, cut", "-seed 4 -size 300x200 plasma: -interlace JPEG", 0.7,
         "its data end before the picture does"},
        {"whole", "-seed 2 -size 300x200 plasma:", 1.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State().log.clear();
        const std::string whole = dir.str() + "/whole.jpg";
        ASSERT_TRUE(vqtest::CommandSucceeds(std::string("convert ") + c.made + " -quality 90 " + Q(whole)));
        const std::string bytes = vqtest::ReadFile(whole);
        const std::string jpg =
            dir.write("photo.jpg", bytes.substr(0, static_cast<std::size_t>(bytes.size() * c.kept))).string();
        const std::string pdf = dir.str() + "/photo.pdf";
        std::filesystem::remove(pdf);
        {
            CCreatePDF_Converter converter(2);
            converter.ConvertFile(jpg, pdf);
        }
        if (*c.fault) {
            EXPECT_EQ(Alerts(), std::vector<std::string>{"The image could not be read (" + std::string(c.fault) +
                                                         "): " + jpg});
            EXPECT_FALSE(std::filesystem::exists(pdf));
        } else {
            EXPECT_EQ(Alerts(), std::vector<std::string>{});
            EXPECT_EQ(PageSizes(pdf), std::vector<std::string>{"300 x 200"});
        }
    }
}

TEST_F(CreatePdfTest, MergingAppendsTheSecondFilesPages)
{
    UseRealConverter();
    const std::string a = dir.write("a.pdf", SmallPdf({"alpha", "beta"})).string();
    const std::string b = dir.write("b.pdf", SmallPdf({"gamma"})).string();
    const std::string c = dir.write("c.pdf", SmallPdf({"delta", "epsilon"})).string();
    const std::string out = dir.str() + "/binder.pdf";
    {
        CCreatePDF_Converter converter(0);
        converter.MergeFiles(a, b, out);
        converter.MergeFiles(out, c, out);  // into its own first input
    }
    EXPECT_TRUE(Alerts().empty());
    EXPECT_NE(vqtest::CommandOutput("qpdf --check " + Q(out) + " 2>&1").find("No syntax or stream encoding errors"),
              std::string::npos);
    const std::string text = vqtest::CommandOutput("pdftotext " + Q(out) + " - 2>/dev/null");
    std::size_t at = 0;
    for (const char* word : {"alpha", "beta", "gamma", "delta", "epsilon"}) {
        const std::size_t found = text.find(word, at);
        EXPECT_NE(found, std::string::npos) << word << " missing or out of order";
        at = found == std::string::npos ? at : found;
    }
    EXPECT_EQ(PageSizes(out).size(), 5u);

    // A second file that cannot be read is reported; the output stays.
    const std::string kept = vqtest::ReadFile(out);
    {
        CCreatePDF_Converter converter(0);
        converter.MergeFiles(out, dir.str() + "/missing.pdf", out);
    }
    EXPECT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(vqtest::ReadFile(out), kept);
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files += entry.path().filename().string().rfind(".vqpdf-", 0) == 0;
    EXPECT_EQ(files, 0);
}


// Two forms whose fields share one embedded font each, combined: the
// combined file holds each font once, as its source did, and is about the
// size qpdf makes of the same pages.
TEST_F(CreatePdfTest, CombinedFilesHoldEachObjectOfTheirSourcesOnce)
{
    UseRealConverter();
    const std::string a = dir.write("a.pdf", vqtest::SharedFontForm(2, 11)).string();
    const std::string b = dir.write("b.pdf", vqtest::SharedFontForm(3, 5)).string();
    const std::string out = dir.str() + "/combined.pdf";
    {
        CCreatePDF_Converter converter(0);
        converter.MergeFiles(a, b, out);
    }
    EXPECT_TRUE(Alerts().empty());
    EXPECT_NE(vqtest::CommandOutput("qpdf --check " + Q(out) + " 2>&1").find("No syntax or stream encoding errors"),
              std::string::npos);
    EXPECT_EQ(PageSizes(out).size(), 5u);
    EXPECT_EQ(vqtest::SharedFontCopies(out), 2);
    const std::uintmax_t qpdf = vqtest::QpdfPagesSize(a, "1-z '" + b + "' 1-z", dir.str() + "/qpdf.pdf");
    ASSERT_GT(qpdf, 0u);
    EXPECT_LE(std::filesystem::file_size(out), qpdf + qpdf / 4) << "qpdf writes " << qpdf << " bytes";
}

// Seconds of CPU the process has used (a bound on work, not on time).
double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// The pages of a picture file made in a new document, as Create PDF makes
// them; the converter's error text, or "" when it read.
std::string PictureError(const std::string& path)
{
    PDDoc doc = VqPDDocCreate();
    std::string error;
    try {
        v5createpdf::AddImageFilePages(doc, path);
    } catch (const vq::convert::ConvertError& e) {
        error = e.what();
    }
    VqPDDocClose(doc);
    return error;
}

std::string Le(std::uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::string Be32(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>((value >> 16) & 0xFF),
            static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

// A PNG of the size whose IDAT holds the bytes given (a zlib stream of
// nothing but its header: the rows are missing).
std::string PngClaiming(std::uint32_t w, std::uint32_t h)
{
    const std::string ihdr = Be32(w) + Be32(h) + std::string("\x08\x02\x00\x00\x00", 5);
    const std::string idat("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    return std::string("\x89PNG\r\n\x1a\n", 8) + Be32(13) + "IHDR" + ihdr + Be32(0) + Be32(idat.size()) + "IDAT" +
           idat + Be32(0) + Be32(0) + "IEND" + Be32(0);
}

// An 8-bit BMP of the size with a grey palette and one row of data.
std::string BmpClaiming(std::int32_t w, std::int32_t h, std::uint32_t compression)
{
    std::string palette;
    for (int i = 0; i < 256; ++i)
        palette += std::string(3, static_cast<char>(i)) + '\0';
    const std::uint32_t offset = 14 + 40 + 1024;
    std::string bmp = "BM" + Le(offset + 8, 4) + Le(0, 4) + Le(offset, 4);
    bmp += Le(40, 4) + Le(static_cast<std::uint32_t>(w), 4) + Le(static_cast<std::uint32_t>(h), 4) + Le(1, 2) +
           Le(8, 2) + Le(compression, 4) + Le(0, 4) + Le(2835, 4) + Le(2835, 4) + Le(0, 4) + Le(0, 4);
    // One row (uncompressed) or the end of the picture (run-length).
    return bmp + palette + (compression == 1 ? std::string("\0\1", 2) : std::string(8, '\x80'));
}

// A little-endian TIFF of one strip of 8-bit grey.
std::string TiffClaiming(std::uint32_t w, std::uint32_t h)
{
    std::string tiff = std::string("II*\0", 4) + Le(8, 4) + Le(6, 2);
    const auto entry = [&](int tag, int type, std::uint32_t value) {
        tiff += Le(tag, 2) + Le(type, 2) + Le(1, 4) + Le(value, 4);
    };
    const std::uint32_t strip = 8 + 2 + 6 * 12 + 4;
    entry(256, 4, w), entry(257, 4, h), entry(258, 3, 8), entry(262, 3, 1), entry(273, 4, strip),
        entry(279, 4, 16);
    return tiff + Le(0, 4) + std::string(16, '\x40');
}

// A GIF of one frame of the size with the LZW data given.
std::string GifClaiming(std::uint16_t w, std::uint16_t h, const std::string& lzw)
{
    std::string gif = "GIF89a" + Le(w, 2) + Le(h, 2) + std::string("\x80\0\0", 3) + std::string("\0\0\0\xff\xff\xff", 6);
    gif += "," + Le(0, 2) + Le(0, 2) + Le(w, 2) + Le(h, 2) + std::string("\0\x02", 2);
    for (std::size_t at = 0; at < lzw.size(); at += 255) {
        const std::string block = lzw.substr(at, 255);
        gif += static_cast<char>(block.size()) + block;
    }
    return gif + std::string("\0;", 2);
}

// A baseline JPEG's headers up to its frame, of the size.
std::string JpegClaiming(std::uint16_t w, std::uint16_t h)
{
    std::string jpeg("\xFF\xD8\xFF\xC0\x00\x0B\x08", 7);
    jpeg += static_cast<char>(h >> 8), jpeg += static_cast<char>(h & 0xFF);
    jpeg += static_cast<char>(w >> 8), jpeg += static_cast<char>(w & 0xFF);
    return jpeg + std::string("\x01\x01\x11\x00\xFF\xD9", 6);
}

// The toolkit's GIF reader makes and fills every frame at the size it
// claims: a frame is refused when its data is too short for that size or
// the size is beyond what can be read. The other readers refuse such
// headers on their own, before they fill anything; whatever their name.
TEST_F(CreatePdfTest, PictureHeadersClaimingHugeSizesAreRefusedCheaply)
{
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
        const char* fault;  // our refusal's reason; "" for the reader's own
    };
    const std::vector<Case> cases = {
        {"a GIF frame far beyond its LZW data", "frame.gif", GifClaiming(20000, 10000, std::string("\x84\x01", 2)),
         "its data is too short for the 20000 x 10000 pixels its header claims"},
        {"a GIF frame beyond what can be read", "huge.gif", GifClaiming(65535, 8192, std::string(100000, '\x55')),
         "its size of 65535 x 8192 pixels is more than can be read"},
        {"a PNG of 400 million pixels", "huge.png", PngClaiming(20000, 20000), ""},
        {"a PNG's rows far beyond its data", "rows.png", PngClaiming(12000, 12000), ""},
        {"a BMP of 100,000 x 100,000 pixels", "huge.bmp", BmpClaiming(100000, 100000, 0), ""},
        {"a run-length BMP of a billion pixels", "rle.bmp", BmpClaiming(32000, 32000, 1), ""},
        {"an uncompressed BMP whose rows are missing", "rows.bmp", BmpClaiming(12000, 12000, 0), ""},
        {"a TIFF of 100,000 x 100,000 pixels", "huge.tif", TiffClaiming(100000, 100000), ""},
        {"a JPEG under a PNG's name", "jpeg.png", JpegClaiming(65000, 65000), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(c.file, c.bytes).string();
        const double before = CpuSeconds();
        const std::string error = PictureError(path);
        EXPECT_EQ(error, *c.fault ? "The image could not be read (" + std::string(c.fault) + "): " + path
                                  : "The image could not be read: " + path);
        EXPECT_LT(CpuSeconds() - before, 5.0);
    }
}

// Inputs Create PDF's picture fuzz target once failed on, replayed as it
// ran them: the first byte picks the extension, the rest is the file.
TEST_F(CreatePdfTest, PictureFuzzInputsAreReplayed)
{
    const char* const extensions[] = {".jpg", ".png", ".tif", ".bmp", ".gif"};
    const std::filesystem::path folder = std::filesystem::path(VQ_TEST_FIXTURES) / "fuzz-image";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = vqtest::ReadFile(entry.path().string());
        ASSERT_FALSE(bytes.empty());
        const std::string path =
            dir.write(std::string("input") + extensions[static_cast<unsigned char>(bytes[0]) % 5], bytes.substr(1))
                .string();
        const double before = CpuSeconds();
        PictureError(path);
        // The toolkit's reader spent over ten seconds on the first of them.
        EXPECT_LT(CpuSeconds() - before, 5.0);
        std::filesystem::remove(path);
    }
}

}  // namespace
}  // namespace plugintest
