// The stamp dialogs without windows: the properties dialog's defaults,
// checks, source files and previews, making and editing stamps (a failed
// edit loses nothing), the manage dialog's deletion, the preview sheet's
// layout, and a repository save that fails part way.

#include <gtest/gtest.h>

#include <filesystem>
#include <cmath>
#include <fstream>
#include <signal.h>
#include <sys/resource.h>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/quantize.h>

#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysShell.h"
#include "plugins/V5Stamper/CAVToolStamp.h"
#include "plugins/V5Stamper/CStampAnnot.h"
#include "plugins/V5Stamper/StampDialogModels.h"
#include "plugins/V5Stamper/StamperPlugIn.h"
#include "tests/plugins/MarkFixture.h"
#include "tests/plugins/PageEditFixture.h"
#include "tests/plugins/StartedPlugIn.h"
#include "tests/support/ClearGroundPictures.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RenderCompare.h"
#include "tests/support/TempDir.h"

namespace plugintest {
namespace {

using namespace vq::hft;
namespace fs = std::filesystem;

// Runs the models behind the stamp dialogs without opening a window, against a repository of five
// stamps built here and written to a temporary data directory before the plug-in starts. A
// properties model takes a source file through Browse, shows it as a preview, and on Save checks
// its fields and puts the stamp at the front of the repository; the manage model deletes from it.
// The loaded stamps are held by one shared CStampAnnot, so tests compare both that list and the
// file on disk. Pictures are made on the spot, and the tests that look at rendered colours are
// skipped when the tools they need are missing.
std::string FivePdf()
{
    vqtest::PdfBuilder b;
    std::string kids;
    for (int i = 0; i < 5; ++i)
        kids += std::to_string(10 + 10 * i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count 5 >>");
    // Object numbers are fixed by the index: page i is 10 + 10 * i, followed by its stamp and the
    // stamp's appearance. For i = 2 these are 30, 31 and 32. They must agree with the Kids list
    // built above.
    for (int i = 0; i < 5; ++i) {
        const int n = 10 + 10 * i;
        b.Object(n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 120 60] /Annots [" + std::to_string(n + 1) +
                        " 0 R] >>");
        // Each stamp fills its page and has an NM of its own, by which the edit test can tell that
        // a replaced stamp kept its identity.
        b.Object(n + 1, "<< /Type /Annot /Subtype /Stamp /Subj (Stamp" + std::to_string(i) + ") /NM (Vq00000000" +
                            std::to_string(i) + ") /F 4 /CA 1 /C [0 0 1] /VqZoom 1 /Rect [0 0 120 60] "
                            "/AP << /N " + std::to_string(n + 2) + " 0 R >> >>");
        b.Stream(n + 2, "/Type /XObject /Subtype /Form /BBox [0 0 120 60]", "0 0 1 rg 0 0 120 60 re f");
    }
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// The hooks that the StartedPlugIn template calls for this plug-in.
struct StampDialogProcs {
    static void Reset() { stamper::ResetPlugIn(); }
    static ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
    {
        return stamper::SetupSDK(version, handshake);
    }
};

class StampDialogs : public StartedPlugIn<StampDialogProcs> {
protected:
    void SetUp() override
    {
        StartedPlugIn<StampDialogProcs>::SetUp();
        // Set before Init, since the repository is looked for under this directory.
        State().dataDir = data.str();
        State().panels.insert("AVRibbon:Categories:Insert|AVRibbon:Panel:Tools");
        fs::create_directories(data.path() / "Stamps");
        // The temporary stream closes at the end of the statement, so the whole file is on disk
        // before the stamps are loaded.
        std::ofstream(repository, std::ios::binary) << FivePdf();
        ASSERT_EQ(stamper::Init(), 1);
        stamper::EnsureStampsLoaded();
        // wxImage can read and write a format only once its handler is added, and it owns the
        // handlers from then on.
        wxImage::AddHandler(new wxPNGHandler);
        wxImage::AddHandler(new wxBMPHandler);
        wxImage::AddHandler(new wxGIFHandler);
        wxImage::AddHandler(new wxJPEGHandler);
        wxImage::AddHandler(new wxTIFFHandler);
    }
    void TearDown() override
    {
        // The undo groups go first, while the plug-in and host are still set up.
        FreeUndoGroups();
        StartedPlugIn<StampDialogProcs>::TearDown();
        // The program's application object frees the image encoders at its
        // end; this process has none.
        wxImage::CleanUpHandlers();
    }
    stamper::AlertProc Alerts()
    {
        // The callback keeps a pointer to this fixture, so a model must not outlive the test that
        // made it. Messages add up over a test; clear alerts before checking a new step.
        return [this](const std::string& text) { alerts.push_back(text); };
    }
    // A 40 x 20 picture, red with a transparent left half where it can.
    std::string Picture(const char* name, wxBitmapType type)
    {
        wxImage image(40, 20);
        image.SetRGB(wxRect(0, 0, 40, 20), 200, 0, 0);
        // Columns 0 to 19 become fully clear, and the right half stays opaque.
        if (type == wxBITMAP_TYPE_PNG) {
            image.InitAlpha();
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x)
                    image.SetAlpha(x, y, 0);
        }
        // A GIF holds indexed colours, so the picture is first reduced to a palette of at most 16.
        if (type == wxBITMAP_TYPE_GIF) {
            wxImage quantized;
            EXPECT_TRUE(wxQuantize::Quantize(image, quantized, 16));
            image = quantized;
        }
        const std::string path = (data.path() / name).string();
        // Keeps wxWidgets from logging while the file is written; the result is checked all the
        // same.
        wxLogNull quiet;
        EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(path), type)) << name;
        return path;
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (ASInt32 i = 0; i < stamper::CStampAnnot::Instance().Count(); ++i)
            out.push_back(stamper::CStampAnnot::Instance().At(i)->name);
        return out;
    }

    // Must stay above repository, whose initialiser reads it: members are initialised in the order
    // they are declared.
    vqtest::TempDir data{"vq-stamp-dialogs"};
    std::string repository = (data.path() / "Stamps" / "Stamps.pdf").string();
    std::vector<std::string> alerts;
};

TEST_F(StampDialogs, ANewStampsDialogOpensWithItsDefaultsAndChecksItsFields)
{
    // An index of -1 means a new stamp; the edit test passes the index of an existing one.
    stamper::StampPropertiesModel m(-1, Alerts());
    m.Initialise();
    EXPECT_EQ(m.name(), "Untitled");
    EXPECT_EQ(m.size(), 100);
    EXPECT_EQ(m.opacity(), 100);
    EXPECT_EQ(m.OpacityLabel(), "100%");
    // Red is in the lowest byte and green in the next, so yellow is 0x00FFFF and plain red, used
    // further down, is 0x0000FF.
    EXPECT_EQ(m.color(), 0x0000FFFF) << "yellow";
    EXPECT_EQ(m.paper(), 0);
    EXPECT_FALSE(m.saveEnabled());

    m.Browse(Picture("p.jpg", wxBITMAP_TYPE_JPEG));
    EXPECT_TRUE(m.saveEnabled());
    // Saving needs both a source and a name: taking the name away disables it, and giving one back
    // enables it again.
    m.SetName("");
    EXPECT_FALSE(m.saveEnabled());
    m.SetName("Red");
    EXPECT_TRUE(m.saveEnabled());

    const std::string refused = "Stamp size must be within 10% to 800% of its original size.";
    const struct {
        int size;
        bool accepted;
    } sizes[] = {{9, false}, {801, false}, {10, true}, {800, true}};
    // A model without a source file, so that Save fails either way and the message shows how far
    // the checks got. The limits themselves, 10 and 800, are accepted.
    stamper::StampPropertiesModel empty(-1, Alerts());
    empty.Initialise();
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.size);
        alerts.clear();
        empty.SetSize(c.size);
        EXPECT_FALSE(empty.Save());
        EXPECT_EQ(empty.selectSize(), !c.accepted);
        // An accepted size reaches the next check: no source file.
        EXPECT_EQ(alerts, (std::vector<std::string>{c.accepted ? "Please specify an input stamp file." : refused}));
    }
    EXPECT_EQ(stamper::CStampAnnot::Instance().Count(), 5);
}

TEST_F(StampDialogs, SourceFilesArePreviewedAndOtherPicturesBecomePng)
{
    const std::string pdf = (data.path() / "approved.pdf").string();
    {
        vqtest::PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 80] /Contents 4 0 R >>");
        b.Stream(4, "", "0 0 1 rg 0 0 200 80 re f");
        b.Section("/Root 1 0 R");
        std::ofstream(pdf, std::ios::binary) << b.Bytes();
    }
    const std::string ttf = (data.path() / "font.ttf").string();
    // The first string is built with an explicit length, since a plain literal would end at its
    // first zero byte.
    std::ofstream(ttf, std::ios::binary) << std::string("\x00\x01\x00\x00\x00\x0a", 6) << std::string(200, '\0');
    // One pixel of a picture counts as one point, so 40 pixels are 40 * 25.4 / 72 = 14.11 mm. The
    // PDF page of 200 points is 70.56 mm wide.
    const struct {
        const char* name;
        std::string path;
        bool converted;
        bool previewed;
        double widthMm;
    } cases[] = {
        {"a PNG with alpha", Picture("p.png", wxBITMAP_TYPE_PNG), false, true, 40 * 25.4 / 72},
        {"a BMP", Picture("p.bmp", wxBITMAP_TYPE_BMP), true, true, 40 * 25.4 / 72},
        {"a GIF", Picture("p.gif", wxBITMAP_TYPE_GIF), true, true, 40 * 25.4 / 72},
        {"a JPEG", Picture("p.jpg", wxBITMAP_TYPE_JPEG), false, true, 40 * 25.4 / 72},
        {"a TIFF", Picture("p.tif", wxBITMAP_TYPE_TIFF), false, true, 40 * 25.4 / 72},
        {"a PDF", pdf, false, true, 200 * 25.4 / 72},
        {"a font", ttf, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        stamper::StampPropertiesModel m(-1, Alerts());
        m.Initialise();
        m.Browse(c.path);
        EXPECT_TRUE(alerts.empty()) << alerts.front();
        EXPECT_EQ(m.saveEnabled(), c.previewed);
        EXPECT_EQ(m.preview().doc != nullptr, c.previewed);
        // A font is turned down quietly: no alert, no preview, no source path, and Save stays
        // disabled.
        if (!c.previewed) {
            EXPECT_TRUE(m.sourcePath().empty());
            continue;
        }
        EXPECT_EQ(m.preview().stampIndex, 0);
        EXPECT_NEAR(m.preview().stampWidthMm, c.widthMm, 0.01);
        if (c.converted) {
            // BMP and GIF are copied to a PNG in the temporary directory, and the model then
            // points at the copy. The other kinds keep the path they were given.
            EXPECT_EQ(m.sourcePath().rfind(vq::sys::TempDir(), 0), 0u) << m.sourcePath();
            EXPECT_EQ(fs::path(m.sourcePath()).extension(), ".PNG");
            wxImage copy;
            ASSERT_TRUE(copy.LoadFile(wxString::FromUTF8(m.sourcePath()), wxBITMAP_TYPE_PNG));
            EXPECT_EQ(copy.GetSize(), wxSize(40, 20));
            // Column 30 is in the right half, which is red in every format. The limit leaves room
            // for small colour shifts on the way through the palette.
            EXPECT_LT(copy.GetGreen(30, 10), 60) << "red";
        } else {
            EXPECT_EQ(m.sourcePath(), c.path);
        }
    }

    alerts.clear();
    stamper::StampPropertiesModel missing(-1, Alerts());
    missing.Initialise();
    missing.Browse(Picture("p.jpg", wxBITMAP_TYPE_JPEG));
    // The JPEG before it is accepted without an alert, as in the table above, so both messages
    // belong to the missing file. The failed Browse also drops the earlier good preview, and Save
    // is disabled again.
    missing.Browse((data.path() / "gone.jpg").string());
    EXPECT_EQ(alerts, (std::vector<std::string>{"The specified file does not exist.",
                                                "The specified file does not exist."}));
    EXPECT_EQ(missing.preview().stampIndex, -1) << "the sheet alone";
    EXPECT_FALSE(missing.saveEnabled());
}

// A CMYK JPEG keeps its colours on the stamp: ImageMagick writes the inks
// complemented under Adobe's marker, as most CMYK JPEGs come. A light colour,
// where the page's CMYK and ImageMagick's agree; read the wrong way round its
// inks show a dark one.
TEST_F(StampDialogs, ACmykJpegStampShowsThePicturesColour)
{
    if (!vqtest::CommandSucceeds("command -v convert") || !vqtest::HavePdftoppm())
        GTEST_SKIP() << "ImageMagick's convert or poppler's pdftoppm is not installed";
    const std::string picture = (data.path() / "cmyk.jpg").string();
    // The picture is one flat colour, so the whole stamp should match it, and the highest quality
    // keeps JPEG loss small.
    ASSERT_TRUE(vqtest::CommandSucceeds("convert -size 40x20 xc:'#e0c0a0' -colorspace CMYK -quality 100 JPG:'" +
                                        picture + "'"));
    stamper::StampPropertiesModel m(-1, Alerts());
    m.Initialise();
    m.Browse(picture);
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    ASSERT_NE(m.preview().doc, nullptr);
    const std::string saved = (data.path() / "preview.pdf").string();
    plugintest::SavePdf(m.preview().doc, saved);
    vqtest::RgbImage page;
    ASSERT_TRUE(vqtest::RenderPage(saved, 1, 72, (data.path() / "shown").string(), &page));
    // The leeway of 24 covers the way through CMYK and JPEG. A perfect match would be 40 * 20 =
    // 800 pixels.
    const int matching = vqtest::PixelsOfColour(page, 0xe0, 0xc0, 0xa0, 24);
    // One pixel a point: 40 by 20, give or take the edges.
    EXPECT_GE(matching, 700);
    EXPECT_LE(matching, 900);
}

TEST_F(StampDialogs, SavingANewStampPutsItFirstAndArmsTheTool)
{
    stamper::StampPropertiesModel m(-1, Alerts());
    m.Initialise();
    m.Browse(Picture("p.png", wxBITMAP_TYPE_PNG));
    m.SetName("Red");
    m.SetSize(150);
    m.SetOpacity(50);
    ASSERT_TRUE(m.Save());
    EXPECT_TRUE(alerts.empty());
    ASSERT_EQ(stamper::CStampAnnot::Instance().Count(), 6);
    const stamper::StampData& made = *stamper::CStampAnnot::Instance().At(0);
    EXPECT_EQ(made.name, "Red");
    // Percentages are stored as factors: 150 becomes 1.5 and 50 becomes 0.5. The width stays the
    // picture's own 40 points, because the zoom is kept beside it and not multiplied in.
    EXPECT_DOUBLE_EQ(made.zoom, 1.5);
    EXPECT_DOUBLE_EQ(made.opacity, 0.5);
    EXPECT_DOUBLE_EQ(made.width, 40);
    // The new stamp is at the front, so the current index must be 0 for the armed tool to place
    // it.
    EXPECT_EQ(stamper::CurrentStampIndex(), 0);
    EXPECT_EQ(State().activeTool, stamper::StampTool());
    EXPECT_EQ(LogLines("active tool").back(), "active tool Stamp 0");
    EXPECT_EQ(QpdfProblems(repository), "");
}

// A stamp made from a picture with a clear ground (a PNG with alpha, a GIF
// with a clear colour) and placed over text with the stamp tool: the saved
// picture carries its alpha as a soft mask, and poppler shows the page
// (grey under black text) through its clear pixels and the picture's red
// where it is opaque, with no white box around it.
TEST_F(StampDialogs, AStampsClearPixelsShowThePageUnderIt)
{
    if (!vqtest::CommandSucceeds("command -v convert") || !vqtest::HavePdftoppm())
        GTEST_SKIP() << "ImageMagick's convert or poppler's pdftoppm is not installed";
    const struct {
        const char* name;
        const char* file;
        const char* output;
    } kinds[] = {{"a PNG with alpha", "logo.png", "PNG32:"}, {"a GIF with a clear colour", "logo.gif", "GIF:"}};
    const std::string input = (data.path() / "text.pdf").string();
    std::ofstream(input, std::ios::binary) << vqtest::TextUnderPicturesPdf();
    // The number of pixels the opaque block should cover when the stamp is placed at 100%.
    const int blockPixels = vqtest::kOpaqueColumns * vqtest::kClearPictureHeight;
    // The same page without a stamp, as the measure of how much grey there is to lose.
    const vqtest::ClearGroundShown unmarked =
        vqtest::ShownOverThePage(input, (data.path() / "unmarked").string(), 0, 0, 0);
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        const std::string picture = (data.path() / k.file).string();
        // The prefix fixes the format ImageMagick writes; PNG32 makes it keep an alpha channel.
        ASSERT_TRUE(vqtest::MakeClearGroundPicture(picture, "#c00000", k.output));
        alerts.clear();
        stamper::StampPropertiesModel m(-1, Alerts());
        m.Initialise();
        m.Browse(picture);
        m.SetName("Logo");
        m.SetSize(100);
        m.SetOpacity(100);
        ASSERT_TRUE(m.Save());
        EXPECT_TRUE(alerts.empty()) << alerts.front();

        // Every round stamps a freshly opened copy, so the count of soft masks below is not raised
        // by the round before.
        const PDDoc doc = OpenPdf(input);
        ASSERT_NE(doc, nullptr);
        const PDPage page = VqPDDocAcquirePage(doc, 0);
        State().viewPage = page;
        State().viewRotation = 0;
        State().activePDDoc = doc;
        // Save has just put this round's stamp at index 0, ahead of the one from the previous
        // round.
        ASSERT_TRUE(stamper::SelectStamp(0, true));
        State().activeTool = stamper::StampTool();
        double x = 0, y = 0;
        // The middle of a page of 612 by 792, converted to the view's coordinates and rounded,
        // since a click comes in whole pixels.
        PageToDevice(306, 396, &x, &y);
        stamper::StampToolClick(stamper::StampTool(), FakeView(), static_cast<ASInt32>(std::lround(x)),
                                static_cast<ASInt32>(std::lround(y)), 0, 1);
        // The page is released and taken out of the host's state before the document is closed, so
        // nothing keeps a page of a closed document.
        VqPDPageRelease(page);
        State().viewPage = nullptr;
        const std::string saved = (data.path() / "stamped.pdf").string();
        SavePdf(doc, saved);
        VqPDDocClose(doc);
        EXPECT_EQ(QpdfProblems(saved), "");
        EXPECT_EQ(vqtest::SoftMaskedImages(saved), 1);
        // White pixels would mean that the clear part was painted over, and a red count outside
        // the leeway would mean that the block is cut off or spread.
        const vqtest::ClearGroundShown shown =
            vqtest::ShownOverThePage(saved, (data.path() / "shown").string(), 0xc0, 0, 0);
        EXPECT_LT(shown.white, 40) << "a box round the picture";
        EXPECT_GE(shown.block, blockPixels - 200);
        EXPECT_LE(shown.block, blockPixels + 200);
        // Only the opaque block hides the page.
        EXPECT_GE(shown.grey, unmarked.grey - blockPixels - 100) << "of " << unmarked.grey;
        // Drops what this round's click left for undo, as its document is already closed and the
        // next round opens another.
        FreeUndoGroups();
    }
}

// The core's annotation adder, and one that refuses.
HFTProc gCoreAddAnnot = nullptr;
// Leaves by raising an error and not by returning, so callers go through their error path. It is
// installed through a cast, so its parameters have to match those of the function it replaces.
void RefuseAddAnnot(PDPage, ASInt32, PDAnnot) { VqASRaiseError(kVqErrBadParameter); }

TEST_F(StampDialogs, AnEditIsMadeBeforeTheOldStampGoesAndAFailedOneLosesNothing)
{
    const auto before = Names();
    // A copy of the text, because the stamp list is rebuilt by edits and a reference into it might
    // not last.
    const std::string nm2 = stamper::CStampAnnot::Instance().At(2)->nm;

    // Properties only, with the copy refused: nothing deleted.
    {
        stamper::StampPropertiesModel m(2, Alerts());
        m.Initialise();
        EXPECT_EQ(m.name(), "Stamp2");
        EXPECT_TRUE(m.saveEnabled());
        m.SetName("Renamed");
        // ReplacePD hands back the function it displaced, which is put in again right after Save.
        // The check in between is an EXPECT, which goes on after a failure, so the core's own
        // adder is restored either way.
        gCoreAddAnnot = RecordingHost::Get().ReplacePD(154, reinterpret_cast<HFTProc>(&RefuseAddAnnot));
        EXPECT_FALSE(m.Save()) << "the dialog stays open";
        RecordingHost::Get().ReplacePD(154, gCoreAddAnnot);
        EXPECT_EQ(alerts.size(), 1u);
        EXPECT_EQ(Names(), before);
        EXPECT_EQ(stamper::CStampAnnot::Instance().At(2)->nm, nm2);
        // Asks the file itself, not the loaded list: no page was added and none removed on disk.
        EXPECT_EQ(vqtest::CommandOutput("qpdf --show-npages '" + repository + "'"), "5\n");
    }
    // A new source whose stamp cannot be made: the old one stays.
    {
        alerts.clear();
        stamper::StampPropertiesModel m(2, Alerts());
        m.Initialise();
        const std::string pdf = (data.path() / "one.pdf").string();
        {
            vqtest::PdfBuilder b;
            b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
            b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
            // A page without any content is enough for a source that can be previewed and saved.
            b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 50] >>");
            b.Section("/Root 1 0 R");
            std::ofstream(pdf, std::ios::binary) << b.Bytes();
        }
        m.Browse(pdf);
        ASSERT_TRUE(m.saveEnabled());
        gCoreAddAnnot = RecordingHost::Get().ReplacePD(154, reinterpret_cast<HFTProc>(&RefuseAddAnnot));
        EXPECT_FALSE(m.Save());
        RecordingHost::Get().ReplacePD(154, gCoreAddAnnot);
        EXPECT_EQ(Names(), before);
        EXPECT_EQ(stamper::CStampAnnot::Instance().At(2)->nm, nm2);
    }
    // The edit that works: the copy first, carrying the stamp's NM.
    {
        alerts.clear();
        // Makes the stamp about to be edited the current one, as it would be when chosen in the
        // list.
        stamper::CurrentStampIndex() = 2;
        stamper::StampPropertiesModel m(2, Alerts());
        m.Initialise();
        m.SetName("Renamed");
        m.SetOpacity(40);
        m.SetColor(0x0000FF);
        m.SetSize(200);
        ASSERT_TRUE(m.Save());
        EXPECT_TRUE(alerts.empty());
        // The edited copy goes to the front and the old stamp at index 2 disappears, so the others
        // keep their order and the count stays at five.
        EXPECT_EQ(Names(), (std::vector<std::string>{"Renamed", "Stamp0", "Stamp1", "Stamp3", "Stamp4"}));
        const stamper::StampData& edited = *stamper::CStampAnnot::Instance().At(0);
        EXPECT_EQ(edited.nm, nm2);
        // Compared with a tolerance because 0.4 has no exact binary form, unlike the 0.5 of the
        // earlier test.
        EXPECT_NEAR(edited.opacity, 0.4, 1e-4);
        EXPECT_EQ(edited.color, 0x0000FF);
        EXPECT_DOUBLE_EQ(edited.zoom, 2.0);
        // At 200% the size is still the source's 120 by 60; the scale is in zoom alone.
        EXPECT_DOUBLE_EQ(edited.width, 120);
        EXPECT_DOUBLE_EQ(edited.height, 60);
        EXPECT_EQ(QpdfProblems(repository), "");
    }
}

TEST_F(StampDialogs, TheManageDialogDeletesOnlyAfterYesAndKeepsASelection)
{
    stamper::ManageStampsModel m;
    m.LoadStampAnnots();
    EXPECT_EQ(m.names().size(), 5u);
    EXPECT_EQ(m.selected(), 0);
    EXPECT_TRUE(m.editEnabled());

    m.Select(1);
    // The argument is the question to the user; an answer of false must leave both the dialog's
    // list and the repository alone.
    m.Delete([] { return false; });
    EXPECT_EQ(m.names().size(), 5u) << "No changes nothing";
    EXPECT_EQ(Names().size(), 5u);

    // The cases run in order on one model, each starting from what the last one left. The
    // selection moves to the stamp before the deleted one: deleting index 2 selects 1. Deleting
    // index 0 stays at 0 while stamps remain, and an empty list gives -1 and disables editing.
    const struct {
        const char* name;
        int select;
        std::vector<std::string> after;
        int selected;
    } cases[] = {
        {"the third: the second", 2, {"Stamp0", "Stamp1", "Stamp3", "Stamp4"}, 1},
        {"the first: the new first", 0, {"Stamp1", "Stamp3", "Stamp4"}, 0},
        {"the second: the first", 1, {"Stamp1", "Stamp4"}, 0},
        {"the last but one", 1, {"Stamp1"}, 0},
        {"the only one: nothing left", 0, {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m.Select(c.select);
        m.Delete([] { return true; });
        EXPECT_EQ(m.names(), c.after);
        EXPECT_EQ(Names(), c.after);
        EXPECT_EQ(m.selected(), c.selected);
        EXPECT_EQ(m.editEnabled(), !c.after.empty());
    }
    EXPECT_EQ(m.preview().stampIndex, -1) << "the sheet alone";
}

TEST(StampPreview, TheSheetFitsAndCentresAndAStampTooLargeShowsRed)
{
    // The sheet keeps a border of 5 in an area of 200 by 204, so it is 194 high. Letter is then
    // 194 * 8.5 / 11 = 149 wide and starts at (200 - 149) / 2 = 25, fractions dropped. The A sizes
    // have sides of 1 to the root of 2, giving 137 and a start of 31. The stamp column is not
    // compared; its place is checked by width and centre.
    const struct {
        const char* name;
        int paper;
        double w, h, scale;
        stamper::PreviewRect sheet;
        stamper::PreviewRect stamp;
        bool drawn;
        bool tooLarge;
    } cases[] = {
        {"Letter, no stamp", 0, 0, 0, 1, {25, 5, 174, 199}, {}, false, false},
        {"A1, an A3 stamp half as wide", 5, 297, 420, 1, {31, 5, 168, 199}, {}, true, false},
        {"twice the paper: red", 2, 420, 594, 2.5, {31, 5, 168, 199}, {}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const stamper::PreviewLayout l = stamper::LayOutPreview(200, 204, c.paper, c.w, c.h, c.scale);
        EXPECT_EQ(l.sheet, c.sheet);
        EXPECT_EQ(l.drawStamp, c.drawn);
        EXPECT_EQ(l.tooLarge, c.tooLarge);
        if (c.drawn) {
            // Whole numbers: half of 137 is 68, and the middle of the 200 wide area is 100.
            EXPECT_EQ(l.stamp.Width(), c.sheet.Width() / 2) << "half the sheet";
            EXPECT_EQ((l.stamp.left + l.stamp.right) / 2, 100) << "centred";
        }
    }
}

TEST_F(StampDialogs, ARepositorySaveThatFailsPartWayLeavesTheFileAsItWas)
{
    const auto length = fs::file_size(repository);
    const std::string md5 = vqtest::CommandOutput("md5sum < '" + repository + "'");
    // A change to save, and a file size limit that lets only part of it be
    // written.
    const PDDoc doc = stamper::CStampAnnot::Instance().Document();
    // The added string is 4000 bytes long, more than the 1000 bytes that the limit below leaves
    // above the old length, so the save runs out of room after it has begun.
    VqCosDictPut(VqPDDocGetPageObjByNum(doc, 0), VqASAtomFromString("VqNote"),
                 VqCosNewString(VqPDDocGetCosDoc(doc), 0, std::string(4000, 'x').c_str(), 4000));
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    struct sigaction ignore{}, kept{};
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with an error that the save can handle.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &kept);
    rlimit limited = old;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
    // again afterwards.
    limited.rlim_cur = static_cast<rlim_t>(length + 1000);
    setrlimit(RLIMIT_FSIZE, &limited);
    const bool saved = stamper::CStampAnnot::Instance().SaveRepository();
    // The limit and the signal action are put back before any check, since both apply to the whole
    // process and would affect the commands run below and later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &kept, nullptr);

    EXPECT_FALSE(saved);
    EXPECT_EQ(LogLines("alert"), (std::vector<std::string>{
                                     "alert Could not update stamp.\nThe stamp repository is in use by another process."}));
    EXPECT_EQ(fs::file_size(repository), length);
    EXPECT_EQ(vqtest::CommandOutput("md5sum < '" + repository + "'"), md5);
    EXPECT_EQ(QpdfProblems(repository), "");
    // The change is still in the loaded document, so the same save must go through once there is
    // room: the failed attempt may not leave the document closed or unusable.
    EXPECT_TRUE(stamper::CStampAnnot::Instance().SaveRepository()) << "the next save works";
    EXPECT_EQ(QpdfProblems(repository), "");
}

}  // namespace
}  // namespace plugintest
