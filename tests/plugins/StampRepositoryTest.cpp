// The stamp repository: stamps read back from Stamps.pdf into their
// records with their gallery and preview pictures, deleting a stamp with
// what follows it (the current stamp, the recently used list, the file),
// and the placement and list rules as tables.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include <wx/log.h>

#include <wx/image.h>

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5Stamper/CStampAnnot.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/plugins/MarkFixture.h"
#include "tests/support/PdfBuilder.h"

namespace plugintest {
namespace {

using namespace vq::hft;
namespace fs = std::filesystem;

// A list is three stamp indexes packed into one integer, first place in the lowest byte, with 0xFF
// for an empty place. A changed index of zero or more is a deletion: that index becomes 0xFF and
// higher ones drop by one. -1 is an insertion at the front, which raises the indexes by one.
TEST(StampRules, RecentlyUsedListFollowsInsertsAndDeletes)
{
    // Shifts bind tighter than the ors, so list(3, 5, 7) is 0x070503.
    auto list = [](int b0, int b1, int b2) { return b0 | b1 << 8 | b2 << 16; };
    const struct {
        const char* name;
        ASInt32 before;
        ASInt32 changed;
        ASInt32 after;
    } cases[] = {
        {"deleting a listed stamp empties its place", list(3, 5, 7), 5, list(3, 0xFF, 6)},
        {"deleting one before all moves all", list(3, 5, 7), 0, list(2, 4, 6)},
        {"inserting moves all", list(3, 5, 7), -1, list(4, 6, 8)},
        {"an empty list stays empty", 0xFFFFFF, -1, 0xFFFFFF},
        {"holes stay where they fall", list(0xFF, 2, 0xFF), 2, 0xFFFFFF},
        {"byte 3 is dropped", list(1, 2, 3) | 0x7F000000, 9, list(1, 2, 3)},
    };
    // Deleting 5 from 3, 5, 7 leaves 3, empties the middle and turns 7 into 6. An empty place must
    // not be counted up or down like an index: 0xFF plus one would spill into the next byte.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stamper::UpdatedRecentList(c.before, c.changed), c.after);
    }
}

// The gallery picture is 80 by 34. A 300 x 100 stamp scaled to width 80 is 26 whole pixels high,
// and the 8 rows left over are split 4 and 4, giving top 4 and bottom 30. A 50 x 100 stamp scaled
// to height 34 is 17 wide, so it runs from 31 to 48.
TEST(StampRules, GalleryAndPreviewPicturesFitTheStamp)
{
    const struct {
        const char* name;
        double width, height;
        bool placed;
        // Left, top, right and bottom edges, not a position with a size.
        stamper::PictureRect rect;
    } cases[] = {
        {"wide: full width, centred down", 300, 100, true, {0, 4, 80, 30}},
        {"tall: full height, centred across", 50, 100, true, {31, 0, 48, 34}},
        {"nothing to fit", 0, 0, false, {}},
        {"no height", 100, 0, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stamper::PictureRect r;
        ASSERT_EQ(stamper::RibbonImageRect(c.width, c.height, &r), c.placed);
        // The rectangle is compared just for sizes that can be placed; after a refusal its content
        // is not part of what is checked.
        if (c.placed) {
            EXPECT_EQ(r, c.rect);
        }
    }
    EXPECT_EQ(stamper::PreviewImageSize(200, 100), wxSize(200, 100)) << "a pixel a point";
    // Both sides are divided by the same 10, so 20000 x 5000 keeps its 4 to 1 shape.
    EXPECT_EQ(stamper::PreviewImageSize(20000, 5000), wxSize(2000, 500)) << "capped, in proportion";
    EXPECT_EQ(stamper::PreviewImageSize(0, 0), wxSize(0, 0));
}

// A repository of stamps, each a page with its stamp annotation first.
struct StampSpec {
    // Goes into /Subj, which the repository reads back as the stamp's name.
    const char* subj;
    // Goes into /NM, from which the names of the picture files are made.
    const char* nm;
    // In points, used alike for the page's MediaBox, the annotation's Rect and the appearance's
    // BBox.
    double width, height;
};
// Stamp i takes three object numbers from 10 + 10 * i: the page, its annotation and the appearance
// stream, so the second stamp is objects 20, 21 and 22. Names are put into PDF strings unescaped,
// so a lone parenthesis or a backslash in one would change or break the file.
std::string RepositoryPdf(const std::vector<StampSpec>& stamps)
{
    vqtest::PdfBuilder b;
    std::string kids;
    for (std::size_t i = 0; i < stamps.size(); ++i)
        kids += std::to_string(10 + 10 * i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // With no stamps this is an empty Kids array and a Count of 0, a file that exists but has no
    // pages, which the tests of an emptied repository rely on.
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(stamps.size()) + " >>");
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        const int n = 10 + 10 * static_cast<int>(i);
        // std::to_string writes plain decimals such as 300.000000 and never an exponent, which PDF
        // numbers do not allow.
        const std::string w = std::to_string(stamps[i].width), h = std::to_string(stamps[i].height);
        b.Object(n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h + "] /Annots [" +
                        std::to_string(n + 1) + " 0 R] >>");
        // The fixed opacity, colour and zoom are the values the loading test expects to find in
        // the records.
        b.Object(n + 1, "<< /Type /Annot /Subtype /Stamp /Subj (" + std::string(stamps[i].subj) + ") /NM (" +
                            stamps[i].nm + ") /F 4 /CA 0.5 /C [1.0 0.5 0] /VqZoom 1.5 /Rect [0 0 " + w + " " + h +
                            "] /AP << /N " + std::to_string(n + 2) + " 0 R >> >>");
        b.Stream(n + 2, "/Type /XObject /Subtype /Form /BBox [0 0 " + w + " " + h + "]", "1 0 0 rg 0 0 10 10 re f");
    }
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// CStampAnnot::Instance() and the current stamp index outlive a single test, so the fixture resets
// the index before and unloads the repository after each one. A test that needs an existing file
// must call Write before InitializeMemoryRepository.
class StampRepository : public MarkTest {
protected:
    void SetUp() override
    {
        MarkTest::SetUp();
        // The repository is looked for under this folder, as Stamps/Stamps.pdf, and its picture
        // folders are made beside that file.
        State().dataDir = data.str();
        // An output stream does not create missing folders; without this Write would produce no
        // file and report nothing.
        fs::create_directories(data.path() / "Stamps");
        // -1 stands for no current stamp.
        stamper::CurrentStampIndex() = -1;
    }
    void TearDown() override
    {
        // Unloaded while the base fixture is still up and the temporary folder still exists, as
        // the folder goes with the fixture's members.
        stamper::CStampAnnot::Instance().UninitializeMemoryRepository(false);
        // The program's application object frees the image encoders at its
        // end; this process has none.
        wxImage::CleanUpHandlers();
        MarkTest::TearDown();
    }
    void Write(const std::vector<StampSpec>& stamps)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test loads it. Binary mode keeps line ends as they are, since a
        // PDF's cross-reference table holds byte offsets.
        std::ofstream(repository, std::ios::binary) << RepositoryPdf(stamps);
    }
    // The preference section holding RecentlyUsedStamps, which tests both seed and read back.
    ASCab RecentCab() { return VqAVAppGetPreferenceSection("AnnotStamp"); }

    // Must stay declared before repository, whose initializer uses it; members are initialized in
    // order of declaration.
    vqtest::TempDir data{"vq-stamps"};
    std::string repository = (data.path() / "Stamps" / "Stamps.pdf").string();
};

TEST_F(StampRepository, StampsLoadWithTheirKeysAndPictures)
{
    Write({{"Approved", "Vq000000001", 300, 100}, {"Tall", "Vq000000002", 50, 100}});
    stamper::CStampAnnot& stamps = stamper::CStampAnnot::Instance();
    stamps.InitializeMemoryRepository();
    ASSERT_EQ(stamps.Count(), 2);
    const stamper::StampData& first = *stamps.At(0);
    EXPECT_EQ(first.name, "Approved");
    EXPECT_DOUBLE_EQ(first.width, 300);
    EXPECT_DOUBLE_EQ(first.height, 100);
    EXPECT_DOUBLE_EQ(first.zoom, 1.5);
    EXPECT_DOUBLE_EQ(first.opacity, 0.5);
    // Red sits in the lowest byte: 255 is 0xFF, green 127 is 0x7F, blue 0. 0.5 * 255 is 127.5 and
    // is cut, not rounded up.
    EXPECT_EQ(first.color, 0x007FFF) << "C 1.0 reads 255, 0.5 reads 127";
    EXPECT_EQ(first.ribbonImagePath, data.str() + "/Stamps/Ribbon/Vq000000001.jpg");
    EXPECT_EQ(first.previewImagePath, data.str() + "/Stamps/Preview/Vq000000001.bmp");

    // Pictures: the gallery's 80 x 34 with the stamp fitted, the preview a
    // pixel a point; both decode.
    const auto& drawn = State().drawnAppearances;
    // These are the same two rectangles as in the table of fitted pictures, here as they reached
    // the drawing call. They are searched for because the previews are recorded in the same list.
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), std::array<ASInt32, 4>{0, 4, 80, 30}), drawn.end());
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), std::array<ASInt32, 4>{31, 0, 48, 34}), drawn.end());
    ASSERT_NE(stamps.GetRibbonImage(0), nullptr);
    EXPECT_EQ(stamps.GetRibbonImage(0)->GetSize(), wxSize(80, 34));
    EXPECT_GT(stamps.GetRibbonImage(0)->GetRed(40, 17), 200) << "drawn where the stamp goes";
    // Row 1 lies above the fitted picture's top edge at 4, so it shows the background.
    EXPECT_GT(stamps.GetRibbonImage(0)->GetGreen(40, 1), 200) << "white above it";
    // Two stamps have indexes 0 and 1; one past the end gives null.
    EXPECT_EQ(stamps.GetRibbonImage(2), nullptr);
    // An outside program reads the sizes, so the files must be real pictures on disk. Its errors
    // are sent to the same output and would show up in the failed comparison.
    const std::string sizes = vqtest::CommandOutput("identify -format '%w %h\\n' '" + first.ribbonImagePath + "' '" +
                                                    first.previewImagePath + "' 2>&1");
    EXPECT_EQ(sizes, "80 34\n300 100\n");

    // Gallery pictures are made once; previews at every load.
    State().drawnAppearances.clear();
    // Unloading and loading again stands in for a restart; the picture files stay on disk between
    // the two.
    stamps.UninitializeMemoryRepository(false);
    stamps.InitializeMemoryRepository();
    EXPECT_EQ(State().drawnAppearances.size(), 2u) << "two previews, no gallery picture again";
}

// The repository is a file from outside: an NM that is a path or no plain
// name puts its pictures under a name of its own in their folders, never
// anywhere its text points.
TEST_F(StampRepository, StampNamesFromTheFileNeverPlaceAPictureOutsideItsFolders)
{
    // Four names that cannot serve as file names as they stand, then a plain one. From
    // Stamps/Ribbon, "../../escaped" would lead to the data folder itself, which the walk below
    // covers.
    Write({{"Up", "../../escaped", 30, 20}, {"Slash", "sub/dir", 30, 20}, {"Dots", "..", 30, 20},
           {"Empty", "", 30, 20}, {"Plain", "Vq000000007", 30, 20}});
    stamper::CStampAnnot& stamps = stamper::CStampAnnot::Instance();
    stamps.InitializeMemoryRepository();
    ASSERT_EQ(stamps.Count(), 5);
    std::vector<std::string> outside;
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(data.path())) {
        if (!entry.is_regular_file())
            continue;
        // Worked out from the path text alone, so the result can be compared with folder names
        // written with forward slashes.
        const fs::path relative = entry.path().lexically_relative(data.path());
        const std::string folder = relative.parent_path().string();
        if (relative == fs::path("Stamps/Stamps.pdf"))
            continue;
        if (folder == "Stamps/Ribbon" || folder == "Stamps/Preview")
            names.insert(relative.stem().string());
        else
            outside.push_back(relative.string());
    }
    EXPECT_EQ(outside, std::vector<std::string>{});
    EXPECT_EQ(names.size(), 5u) << "a picture name for each stamp";
    EXPECT_EQ(names.count("Vq000000007"), 1u) << "a plain name stays as it is";
    EXPECT_EQ(stamps.At(4)->ribbonImagePath, data.str() + "/Stamps/Ribbon/Vq000000007.jpg");
    // The expected name comes from the same function the repository's names follow, so the test
    // does not fix how an unusable name is rewritten.
    EXPECT_EQ(stamps.At(0)->previewImagePath,
              data.str() + "/Stamps/Preview/" + stamper::StampPictureName("../../escaped") + ".bmp");
}

TEST_F(StampRepository, DeletingAStampMovesTheCurrentOneAndTheListAndSavesTheFile)
{
    Write({{"One", "Vq000000001", 100, 50}, {"Two", "Vq000000002", 100, 50}, {"Three", "Vq000000003", 100, 50}});
    stamper::CStampAnnot& stamps = stamper::CStampAnnot::Instance();
    stamps.InitializeMemoryRepository();
    ASSERT_EQ(stamps.Count(), 3);
    // All three stamps are listed, so one deletion shows each outcome: an index below it, the
    // index itself and an index above it.
    VqASCabPutInt(RecentCab(), "RecentlyUsedStamps", 0 | 1 << 8 | 2 << 16);
    stamper::CurrentStampIndex() = 2;

    // Valid indexes are 0 to 2. A refused deletion must leave the stamps as they were.
    EXPECT_FALSE(stamps.DeleteStamp(3)) << "no such page";
    EXPECT_EQ(stamps.Count(), 3);

    ASSERT_TRUE(stamps.DeleteStamp(1));
    ASSERT_EQ(stamps.Count(), 2);
    EXPECT_EQ(stamps.At(0)->name, "One");
    EXPECT_EQ(stamps.At(1)->name, "Three");
    // The index follows the stamp, not the position: Three moves from 2 to 1 when Two goes.
    EXPECT_EQ(stamper::CurrentStampIndex(), 1) << "still the stamp Three";
    // From 0, 1, 2 the deletion of 1 keeps 0, empties the second place and lowers 2 to 1.
    EXPECT_EQ(VqASCabGetInt(RecentCab(), "RecentlyUsedStamps", -1), 0 | 0xFF << 8 | 1 << 16);
    EXPECT_EQ(QpdfProblems(repository), "");
    // Count() speaks for the memory; the page count is asked of the file to show that the deletion
    // was written.
    EXPECT_EQ(vqtest::CommandOutput("qpdf --show-npages '" + repository + "'"), "2\n") << "saved";

    // Now the current stamp is itself deleted. Keeping index 0 would silently make Three the
    // current one.
    stamper::CurrentStampIndex() = 0;
    ASSERT_TRUE(stamps.DeleteStamp(0));
    EXPECT_EQ(stamper::CurrentStampIndex(), -1) << "the current stamp is gone";
    EXPECT_EQ(stamps.At(0)->name, "Three");
}

TEST_F(StampRepository, AnEmptyRepositoryStaysEmptyAndAnInsertKeepsAnEmptyListEmpty)
{
    // A file without pages, as opposed to no file at all, for which the standard stamps are made.
    Write({});
    stamper::CStampAnnot& stamps = stamper::CStampAnnot::Instance();
    stamps.InitializeMemoryRepository();
    EXPECT_EQ(stamps.Count(), 0) << "a repository the user emptied gets no stamps back";
    EXPECT_EQ(stamps.GetRibbonImage(0), nullptr);
    EXPECT_FALSE(stamps.DeleteStamp(0));
    // Nothing has stored a list in this test, yet the update writes one. The fallback of -1 in the
    // read below would show if it had not.
    stamper::CStampAnnot::UpdateRecentlyUsedStamps(-1);
    EXPECT_EQ(VqASCabGetInt(RecentCab(), "RecentlyUsedStamps", -1), 0xFFFFFF);
}

// A user's first repository: the standard stamps, each a word in its frame
// drawn by the program, saved into the new file and there at the next start.
TEST_F(StampRepository, AMissingRepositoryIsMadeWithTheStandardStamps)
{
    // Write is not called, so the Stamps folder is there but holds no file.
    stamper::CStampAnnot& stamps = stamper::CStampAnnot::Instance();
    stamps.InitializeMemoryRepository();
    // In page order, as the loop compares them by index.
    const std::vector<std::string> names = {"Approved", "Draft", "Confidential", "Final", "Not Approved", "For Comment"};
    ASSERT_EQ(stamps.Count(), static_cast<ASInt32>(names.size()));
    for (ASInt32 i = 0; i < stamps.Count(); ++i) {
        SCOPED_TRACE(names[static_cast<std::size_t>(i)]);
        const stamper::StampData& s = *stamps.At(i);
        EXPECT_EQ(s.name, names[static_cast<std::size_t>(i)]);
        // The form of a generated name: Vq and nine digits, already fit to be a file name.
        EXPECT_TRUE(std::regex_match(s.nm, std::regex("Vq[0-9]{9}"))) << s.nm;
        EXPECT_GT(s.width, s.height);
        EXPECT_DOUBLE_EQ(s.zoom, 1.0);
        EXPECT_DOUBLE_EQ(s.opacity, 1.0);
        EXPECT_TRUE(fs::exists(s.ribbonImagePath));
        ASSERT_NE(stamps.GetRibbonImage(i), nullptr);
    }
    // Stamps made in one quick run still need different names, or they would share picture files.
    EXPECT_NE(stamps.At(0)->nm, stamps.At(1)->nm);
    EXPECT_EQ(QpdfProblems(repository), "");
    EXPECT_EQ(vqtest::CommandOutput("qpdf --show-npages '" + repository + "'"), "6\n") << "saved";

    // As poppler draws the file: the word of each stamp in its own colour.
    const std::string text = vqtest::CommandOutput("pdftotext -layout '" + repository + "' - 2>&1");
    for (const char* word : {"APPROVED", "DRAFT", "CONFIDENTIAL", "FINAL", "NOT APPROVED", "FOR COMMENT"})
        EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
    // A prefix: pdftoppm adds the page number and extension, so page 1 of this six-page file
    // becomes standard-1.png. From ten pages on it would pad the number to 01.
    const std::string ppm = (data.path() / "standard").string();
    // 72 dots an inch makes one pixel a point.
    vqtest::CommandOutput("pdftoppm -r 72 -f 1 -l 1 -png '" + repository + "' '" + ppm + "' 2>&1");
    wxImage drawn;
    {
        // Keeps wxWidgets from logging while the handler is looked up and the picture loaded;
        // logging returns at the end of the block.
        wxLogNull quiet;
        // wxImage takes ownership of the handler, and TearDown frees it with the others.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        ASSERT_TRUE(drawn.LoadFile(ppm + "-1.png", wxBITMAP_TYPE_PNG)) << ppm;
    }
    int green = 0;
    // Counts pixels whose green clearly exceeds red and blue. White, black and grey have equal
    // channels and never pass, so the background adds nothing.
    for (int y = 0; y < drawn.GetHeight(); ++y)
        for (int x = 0; x < drawn.GetWidth(); ++x)
            green += drawn.GetGreen(x, y) > drawn.GetRed(x, y) + 60 && drawn.GetGreen(x, y) > drawn.GetBlue(x, y) + 40;
    EXPECT_GT(green, 200) << "Approved is drawn in green";

    // The next start reads them back; a repository emptied stays empty.
    const std::string first = stamps.At(0)->nm;
    stamps.UninitializeMemoryRepository(false);
    stamps.InitializeMemoryRepository();
    ASSERT_EQ(stamps.Count(), 6);
    EXPECT_EQ(stamps.At(0)->nm, first);
    // The assertion also ends the loop: if a deletion failed, Count() would not fall and the loop
    // would not finish.
    while (stamps.Count() > 0)
        ASSERT_TRUE(stamps.DeleteStamp(0));
    stamps.UninitializeMemoryRepository(false);
    stamps.InitializeMemoryRepository();
    EXPECT_EQ(stamps.Count(), 0);
}

// Two pages: "FIRST" with its own resources; "APPROVED" with a font it
// inherits from the page tree and a crop box [36 36 576 756] whose lower
// left corner holds a red square and upper right corner a blue one.
std::string SourcePdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // The font is given on the page tree node, so the second page, which has no Resources of its
    // own, inherits F1.
    b.Object(2, "<< /Type /Pages /Kids [10 0 R 12 0 R] /Count 2 /Resources << /Font << /F1 3 0 R >> >> >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.Object(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 11 0 R "
                 "/Resources << /Font << /F2 3 0 R >> >> >>");
    b.Stream(11, "", "BT /F2 24 Tf 20 100 Td (FIRST) Tj ET");
    b.Object(12, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [36 36 576 756] /Contents 13 0 R >>");
    // The red square covers 36 to 136 both ways, starting at the crop's lower left corner; the
    // blue one ends at 576, 756, its upper right. A stamp cut or shifted wrongly would lose one of
    // them.
    b.Stream(13, "", "1 0 0 rg 36 36 100 100 re f 0 0 1 rg 476 656 100 100 re f "
                     "0 g BT /F1 48 Tf 150 600 Td (APPROVED) Tj ET");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

TEST_F(StampRepository, APdfPageBecomesTheFirstStampShowingItsCroppedRegion)
{
    const std::string source = (data.path() / "source.pdf").string();
    std::ofstream(source, std::ios::binary) << SourcePdf();
    Write({});
    stamper::CStampAnnot& stamps = stamper::CStampAnnot::Instance();
    stamps.InitializeMemoryRepository();
    // One listed index and two empty places, so the effect of two insertions can be followed.
    VqASCabPutInt(RecentCab(), "RecentlyUsedStamps", 0 | 0xFF << 8 | 0xFF << 16);

    stamper::StampCreateParams p;
    p.sourcePath = source;
    // Pages count from 0.
    p.page = 0;
    p.name = "First";
    ASSERT_TRUE(stamps.CreateAnnotFromPDF(p));
    p.page = 1;
    p.name = "Approved";
    p.opacity = 0.5;
    p.color = 0x0000FF;
    p.zoom = 1.5;
    ASSERT_TRUE(stamps.CreateAnnotFromPDF(p));

    ASSERT_EQ(stamps.Count(), 2);
    const stamper::StampData& made = *stamps.At(0);
    EXPECT_EQ(made.name, "Approved") << "the newest stamp is first";
    // The crop box's size, not the media box's: 576 - 36 is 540 and 756 - 36 is 720.
    EXPECT_DOUBLE_EQ(made.width, 540);
    EXPECT_DOUBLE_EQ(made.height, 720);
    EXPECT_DOUBLE_EQ(made.opacity, 0.5);
    EXPECT_DOUBLE_EQ(made.zoom, 1.5);
    EXPECT_EQ(made.color, 0x0000FF);
    EXPECT_TRUE(std::regex_match(made.nm, std::regex("Vq[0-9]{9}"))) << made.nm;
    EXPECT_NE(made.nm, stamps.At(1)->nm) << "two stamps made within a second";
    // Each of the two insertions raised the listed 0 by one, to 2. The new stamps are not entered
    // in the list themselves.
    EXPECT_EQ(VqASCabGetInt(RecentCab(), "RecentlyUsedStamps", -1), 2 | 0xFF << 8 | 0xFF << 16);
    EXPECT_TRUE(fs::exists(made.ribbonImagePath));
    EXPECT_TRUE(fs::exists(made.previewImagePath));

    // The saved repository, as poppler draws it: the red square of the
    // crop's corner at the stamp's corner, and the inherited font's text.
    EXPECT_EQ(QpdfProblems(repository), "");
    const std::string ppm = (data.path() / "stamp").string();
    vqtest::CommandOutput("pdftoppm -r 72 -f 1 -l 1 -png '" + repository + "' '" + ppm + "' 2>&1");
    wxImage drawn;
    {
        wxLogNull quiet;
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        ASSERT_TRUE(drawn.LoadFile(ppm + "-1.png", wxBITMAP_TYPE_PNG)) << ppm;
    }
    ASSERT_EQ(drawn.GetSize(), wxSize(540, 720));
    // Picture rows run downwards, so row 700 of 720 is 20 points above the bottom, within the red
    // square's 0 to 100. At half opacity over white, red stays full while green falls to about
    // 127, hence the limits of 200.
    EXPECT_GT(drawn.GetRed(20, 700), 200);
    EXPECT_LT(drawn.GetGreen(20, 700), 200) << "red where the crop's corner is";
    // 120 across and 120 up, just past the square's 100 points.
    EXPECT_GT(drawn.GetGreen(120, 600), 200) << "white beside it";
    EXPECT_GT(drawn.GetBlue(530, 10), 200);
    EXPECT_LT(drawn.GetRed(530, 10), 200) << "blue in the far corner: the whole crop shows";
    // The text starts at 150 - 36 = 114 across, with its baseline at 600 - 36 = 564 up, which is
    // row 156, so the letters fall inside the scanned area. Black at half opacity is about 127,
    // below the limit of 180.
    int dark = 0;
    for (int y = 100; y < 200; ++y)
        for (int x = 110; x < 400; ++x)
            dark += drawn.GetRed(x, y) < 180 ? 1 : 0;  // black at half opacity
    EXPECT_GT(dark, 500) << "the text drawn in the font the page inherits";
}

TEST_F(StampRepository, AStampMadeInAScratchDocumentLeavesTheRepositoryAlone)
{
    const std::string source = (data.path() / "source.pdf").string();
    std::ofstream(source, std::ios::binary) << SourcePdf();
    Write({});
    stamper::CStampAnnot& stamps = stamper::CStampAnnot::Instance();
    stamps.InitializeMemoryRepository();
    // Taken after loading, so a later difference could come just from making the stamp.
    const auto before = fs::file_size(repository);
    const PDDoc scratch = VqPDDocCreate();
    stamper::StampCreateParams p;
    // A target document takes the stamp in place of the repository, with no new record, no list
    // update and no save.
    p.target = scratch;
    p.sourcePath = source;
    ASSERT_TRUE(stamps.CreateAnnotFromPDF(p));
    EXPECT_EQ(VqPDDocGetNumPages(scratch), 1);
    EXPECT_EQ(stamps.Count(), 0);
    EXPECT_EQ(fs::file_size(repository), before);
    // The -1 is the fallback of the read: no value was ever stored.
    EXPECT_EQ(VqASCabGetInt(RecentCab(), "RecentlyUsedStamps", -1), -1) << "the list untouched";
    p.sourcePath = (data.path() / "missing.pdf").string();
    EXPECT_FALSE(stamps.CreateAnnotFromPDF(p));
    p.sourcePath = source;
    // The source has pages 0 and 1, so 2 is the first that does not exist.
    p.page = 2;
    EXPECT_FALSE(stamps.CreateAnnotFromPDF(p)) << "no such page";
    // Neither failed attempt left a page behind in the target.
    EXPECT_EQ(VqPDDocGetNumPages(scratch), 1);
    VqPDDocClose(scratch);
}

// The numbers of an array, as text.
std::string Numbers(CosObj array)
{
    std::string out;
    for (ASInt32 i = 0; i < VqCosArrayLength(array); ++i) {
        char n[32];
        // Fixed numbers carry 16 fraction bits, so dividing by 65536 gives the value. %g drops
        // trailing zeros, which lets 200 * 65536 read as "200".
        std::snprintf(n, sizeof n, "%s%g", i ? " " : "", VqCosFixedValue(VqCosArrayGet(array, i)) / 65536.0);
        out += n;
    }
    return out;
}

TEST_F(StampRepository, AnImageStampIsLaidOutAsItsExampleSays)
{
    const std::string jpeg = (data.path() / "picture.jpg").string();
    {
        wxLogNull quiet;
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
            wxImage::AddHandler(new wxJPEGHandler);
        wxImage picture(200, 100);
        picture.SetRGB(wxRect(0, 0, 200, 100), 0, 128, 255);
        ASSERT_TRUE(picture.SaveFile(wxString::FromUTF8(jpeg), wxBITMAP_TYPE_JPEG));
    }
    const PDDoc scratch = VqPDDocCreate();
    // Left, top, right, bottom in fixed point: an A4 page in points, with its origin at the lower
    // left.
    ASFixedRect a4{0, static_cast<ASFixed>(841.89 * 65536), static_cast<ASFixed>(595.28 * 65536), 0};
    const PDPage page = VqPDDocCreatePage(scratch, -1, a4);
    CBPImage image(scratch);
    CBPFileSpec file(jpeg.c_str());
    ASSERT_TRUE(image.LoadFromFile(file, 0));

    stamper::StampCreateParams p;
    p.target = scratch;
    // Unlike a stamp from a PDF, an image stamp is built on a page the caller has already made in
    // the target document.
    p.stampPage = page;
    p.image = &image;
    p.name = "Blue";
    p.opacity = 0.5;
    p.color = 0x0000FF;
    p.zoom = 1.5;
    ASSERT_TRUE(stamper::CStampAnnot::Instance().CreateAnnotFromImage(p));

    const CosObj pageDict = VqPDPageGetCosObj(page);
    const CosObj annots = VqCosDictGet(pageDict, VqASAtomFromString("Annots"));
    ASSERT_EQ(VqCosArrayLength(annots), 2);
    const CosObj stamp = VqCosArrayGet(annots, 0);
    auto get = [](CosObj dict, const char* key) { return VqCosDictGet(dict, VqASAtomFromString(key)); };
    // The 200 x 100 pixel picture takes a point for each pixel, whatever the size of the A4 page
    // it was put on.
    EXPECT_EQ(Numbers(get(stamp, "Rect")), "0 0 200 100");
    // Colour 0x0000FF has its red byte full, so C is 1 0 0.
    EXPECT_EQ(Numbers(get(stamp, "C")), "1 0 0");
    EXPECT_DOUBLE_EQ(VqCosFixedValue(get(stamp, "CA")) / 65536.0, 0.5);
    EXPECT_DOUBLE_EQ(VqCosFixedValue(get(stamp, "VqZoom")) / 65536.0, 1.5);
    const CosObj outer = get(get(stamp, "AP"), "N");
    EXPECT_EQ(Numbers(get(VqCosStreamDict(outer), "BBox")), "0 0 201 101");
    // The appearance is nested: the outer form sets a graphics state and draws the inner form, and
    // that one draws the image.
    EXPECT_EQ(StreamData(outer), "/R0 gs /MWFOForm Do");
    const CosObj middle = get(get(get(VqCosStreamDict(outer), "Resources"), "XObject"), "MWFOForm");
    // An image fills a unit square, so the matrix scales it to 200 by 100 points.
    EXPECT_EQ(StreamData(middle), "q 200.000000 0 0 100.000000 0 0 cm /VqIm0 Do Q");
    EXPECT_EQ(StreamData(get(pageDict, "Contents")), "200.000000 0 0 100.000000 0 0 cm /VqIm0 Do");
    const CosObj popup = VqCosArrayGet(annots, 1);
    EXPECT_EQ(Numbers(get(popup, "Rect")), "0 0 200 100");
    // Stamp and popup must point at each other, so both directions are checked.
    EXPECT_TRUE(VqCosObjEqual(get(popup, "Parent"), stamp));
    EXPECT_TRUE(VqCosObjEqual(get(stamp, "Popup"), popup));

    const std::string saved = (data.path() / "image-stamp.pdf").string();
    // The page is given back before its document is saved and closed.
    VqPDPageRelease(page);
    marks::CBPDoc wrapper(scratch);
    ASSERT_TRUE(wrapper.Save(saved.c_str()));
    EXPECT_EQ(QpdfProblems(saved), "");
    VqPDDocClose(scratch);

    // Into the repository: the caller's new first page becomes stamp 0.
    Write({});
    stamper::CStampAnnot& stamps = stamper::CStampAnnot::Instance();
    stamps.InitializeMemoryRepository();
    VqASCabPutInt(RecentCab(), "RecentlyUsedStamps", 0 | 0xFF << 8 | 0xFF << 16);
    // Without a target the stamp goes into the repository, so the page and the image must both be
    // made in the repository's own document. The image loaded earlier belongs to the scratch
    // document and cannot be used again.
    p.target = nullptr;
    p.stampPage = VqPDDocCreatePage(stamps.Document(), -1, a4);
    CBPImage stored(stamps.Document());
    ASSERT_TRUE(stored.LoadFromFile(file, 0));
    p.image = &stored;
    ASSERT_TRUE(stamps.CreateAnnotFromImage(p));
    ASSERT_EQ(stamps.Count(), 1);
    EXPECT_EQ(stamps.At(0)->name, "Blue");
    EXPECT_DOUBLE_EQ(stamps.At(0)->width, 200);
    EXPECT_TRUE(fs::exists(stamps.At(0)->ribbonImagePath));
    // One insertion raises the listed 0 to 1 and leaves the empty places alone.
    EXPECT_EQ(VqASCabGetInt(RecentCab(), "RecentlyUsedStamps", -1), 1 | 0xFF << 8 | 0xFF << 16);
    EXPECT_EQ(QpdfProblems(repository), "");
}

}  // namespace
}  // namespace plugintest
