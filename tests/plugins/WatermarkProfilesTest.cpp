// The profiles dialog's model over the recording host: profile files read
// and written back, the tree of profiles and marks with its names, renames,
// imports and drops, and the preview of the selection on a page.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Watermarks/ProfileMenus.h"
#include "plugins/V5Watermarks/ProfilesModel.h"
#include "plugins/V5Watermarks/WatermarkEngine.h"
#include "plugins/marks/CSettingsCab.h"
#include "plugins/marks/DynamicText.h"
#include "tests/core/hft/ReportCapture.h"
#include "tests/plugins/MarkFixture.h"
#include "tests/plugins/PageEditFixture.h"

namespace plugintest {
namespace profiles_test {
namespace {

using namespace vq::hft;
namespace fs = std::filesystem;
using watermarks::CProfilesModel;
using watermarks::Item;

// The wrapper lasts for this one call and the cab outlives it; TextMarkCab goes on using the cab
// after each call.
void PutText(ASCab cab, const char* key, const std::string& text) { marks::CSettingsCab(cab).PutString(key, text); }

// A text mark named name showing text, on the pages stampOn selects.
ASCab TextMarkCab(const std::string& name, const std::string& text, int stampOn = 0)
{
    // A stampOn of 0 selects all pages, 1 the odd ones, 2 the even ones and 4 the last, as the
    // preview test uses them. The caller gets the new cab and normally hands it on to
    // WriteProfile, whose profile takes it.
    const ASCab c = VqASCabNew();
    VqASCabPutInt(c, "kStampType", 0);
    PutText(c, "kStampNameE", name);
    PutText(c, "kTextE", text);
    VqASCabPutInt(c, "kColorFontC", 0);
    VqASCabPutBool(c, "kOverlay", 1);
    VqASCabPutInt(c, "kStampOnC", stampOn);
    return c;
}

// A profile of the cabs (null: no cab at that index), kNumberOfStamps n.
void WriteProfile(const fs::path& path, const std::vector<ASCab>& cabs, int n = -1)
{
    marks::CSettingsCab profile;
    // A negative n stands for the number of entries with the null ones counted, so four entries
    // with one null still write 4.
    VqASCabPutInt(profile.Get(), "kNumberOfStamps", n < 0 ? static_cast<ASInt32>(cabs.size()) : n);
    // A null entry leaves its index unused and the later cabs keep their own numbers, which is how
    // the gap in a file is made.
    for (std::size_t i = 0; i < cabs.size(); ++i)
        if (cabs[i])
            VqASCabPutCab(profile.Get(), ("kStamp" + std::to_string(i)).c_str(), cabs[i]);
    // A failed write ends this helper only; the calling test goes on and fails at its later
    // checks.
    ASSERT_TRUE(profile.WriteToFile(path.string()));
}

// Read in binary so no line ends are translated and two files can be compared byte for byte. A
// file that cannot be opened gives an empty string.
std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The mark names of a profile file, in order.
std::vector<std::string> NamesInFile(const fs::path& path)
{
    // Goes by the stored count and not by the keys present, so a gap shows up as "<missing>" in
    // the comparison. Without a count the list is empty.
    marks::CSettingsCab cab;
    cab.ReadFromFile(path.string());
    std::vector<std::string> out;
    const ASInt32 n = VqASCabGetInt(cab.Get(), "kNumberOfStamps", 0);
    for (ASInt32 i = 0; i < n; ++i) {
        const ASCab mark = VqASCabGetCab(cab.Get(), ("kStamp" + std::to_string(i)).c_str());
        out.push_back(mark ? marks::CSettingsCab(mark).GetStringOrText("kStampNameE") : "<missing>");
    }
    return out;
}

std::vector<std::string> Labels(CProfilesModel& m, Item parent)
{
    // Lists one level only: the profiles when parent is null, otherwise the marks of that profile.
    std::vector<std::string> out;
    for (Item i = parent ? m.Tree().GetChild(parent) : m.Tree().GetRoot(); i; i = m.Tree().GetNextSibling(i))
        out.push_back(i->label);
    return out;
}

// Points the profile folders at a temporary directory and starts each test with the watermark
// policy set, fresh Bates state and no open document.
class WatermarkProfilesTest : public MarkTest {
protected:
    void SetUp() override
    {
        MarkTest::SetUp();
        marks::SetMarkPolicy(&watermarks::WatermarkPolicy());
        // The state is global, so numbering left by an earlier test would otherwise carry over.
        marks::Bates() = marks::BatesState{};
        // Set before the profile folders are loaded, so that the profiles are read from and
        // written to the temporary directory.
        State().dataDir = data.path().string();
        // Tests that need an open document set this and activePDDoc themselves.
        State().activeDoc = nullptr;
        watermarks::CProfileFolders::Load();
        folder = data.path() / "Watermarks and Backgrounds";
    }
    void TearDown() override
    {
        // The recorded undo groups and the menus go first, then the mark policy, and the base
        // fixture comes down last, in the reverse of the order in SetUp.
        FreeUndoGroups();
        watermarks::ResetProfileMenus();
        marks::SetMarkPolicy(nullptr);
        MarkTest::TearDown();
    }
    vqtest::TempDir data{"vq-profiles"};
    // A place outside the profile folders, used as the source of imports and the target of
    // exports.
    vqtest::TempDir other{"vq-profiles-other"};
    fs::path folder;
};

// A profile must not lose what this build cannot show: marks of an unknown kind are left out of
// the tree but come back on saving.
TEST_F(WatermarkProfilesTest, ProfileFilesKeepWhatTheyHoldThroughALoadAndASave)
{
    // Written as the dialog writes it: read and written back unchanged.
    WriteProfile(folder / "Plain.vqp", {TextMarkCab("Header", "Report"), TextMarkCab("Footer", "Page $PageNo[1]")});
    // Kept before the model touches the file, as the reference for the comparison after saving.
    const std::string written = Bytes(folder / "Plain.vqp");
    // Index 1 is missing; index 2 is of a kind this build does not know.
    const ASCab unknown = VqASCabNew();
    // Kind 7 and the kSomething value below mean nothing to the model, so they survive only if the
    // cab is kept whole.
    VqASCabPutInt(unknown, "kStampType", 7);
    PutText(unknown, "kStampNameE", "Future");
    VqASCabPutDouble(unknown, "kSomething", 2.5);
    // The profile takes the cabs it is given.
    WriteProfile(folder / "Gaps.vqp",
                 {TextMarkCab("First", "A"), nullptr, VqASCabDup(unknown), TextMarkCab("Last", "B")});

    // In place before the load, because the missing index is reported while the files are read.
    vqtest::ReportCapture reports;
    CProfilesModel m(watermarks::kWatermarkProfiles);
    m.LoadAllProfiles();
    // Looked up in lower case on purpose: finding a profile ignores case.
    Item plain = m.FindProfileItem("plain");
    Item gaps = m.FindProfileItem("Gaps");
    ASSERT_TRUE(plain && gaps);
    EXPECT_EQ(Labels(m, plain), (std::vector<std::string>{"Header", "Footer"}));
    EXPECT_EQ(Labels(m, gaps), (std::vector<std::string>{"First", "Last"})) << "the gap and kind 7 are not listed";
    int gapReports = 0;
    for (const auto& r : reports.reports())
        if (r.description.find("The cab doesn't contains cab named: kStamp1") != std::string::npos)
            ++gapReports;
    // The gap is reported exactly once.
    EXPECT_EQ(gapReports, 1);

    ASSERT_TRUE(m.SaveProfile(plain));
    EXPECT_EQ(Bytes(folder / "Plain.vqp"), written) << "a load and a save write the same bytes";
    // The unknown mark goes back in its place, after the first mark.
    ASSERT_TRUE(m.SaveProfile(gaps));
    // Saving closes the gap: the indexes 0, 2 and 3 become 0, 1 and 2, so the unknown mark moves
    // from kStamp2 to kStamp1 and no "<missing>" remains.
    EXPECT_EQ(NamesInFile(folder / "Gaps.vqp"), (std::vector<std::string>{"First", "Future", "Last"}));
    marks::CSettingsCab saved;
    saved.ReadFromFile((folder / "Gaps.vqp").string());
    ASSERT_TRUE(VqASCabKnown(saved.Get(), "kStamp1"));
    // Compares every value with the original, which is why the profile was given a duplicate and
    // the test kept this one.
    EXPECT_TRUE(VqASCabEqual(VqASCabGetCab(saved.Get(), "kStamp1"), unknown));
    // The profile only took the duplicate, so the original is still the test's to free.
    VqASCabDestroy(unknown);
    EXPECT_FALSE(m.SaveProfile(m.Tree().GetChild(plain))) << "a mark item is no profile";
}

// Follows one dialog session through new profiles, new marks, renames, import and export. The
// steps build on one another, so their order matters.
TEST_F(WatermarkProfilesTest, ProfilesAndMarksGetTheirNamesFilesAndPlacesAsTheUserEditsThem)
{
    CProfilesModel m(watermarks::kWatermarkProfiles);
    m.LoadAllProfiles();
    EXPECT_EQ(m.Tree().GetRoot(), nullptr);
    watermarks::ProfileButtons b = m.UpdateButtons();
    EXPECT_FALSE(b.add || b.edit || b.remove || b.exportProfile || b.apply || b.page) << "an empty folder";

    // Names of new profiles.
    ASSERT_NE(m.NewProfile(), nullptr);
    // The first profile has taken "New Profile", so the second gets the number 1 appended.
    Item second = m.NewProfile();
    EXPECT_EQ(Labels(m, nullptr), (std::vector<std::string>{"New Profile", "New Profile1"}));
    EXPECT_TRUE(fs::exists(folder / "New Profile.vqp"));
    // The file is written as soon as the profile is made, with a count of zero marks.
    EXPECT_EQ(NamesInFile(folder / "New Profile1.vqp"), std::vector<std::string>{});
    m.Tree().SelectItem(m.Tree().GetRoot());
    // Asks for the question's text only; nothing is deleted until DeleteSelection.
    EXPECT_EQ(m.DeleteQuestion(), "Are you sure you want to delete this profile and corresponding watermarks?");
    m.DeleteSelection();
    EXPECT_FALSE(fs::exists(folder / "New Profile.vqp"));
    Item first = m.NewProfile();
    // Deleting freed the plain name, so it is used again, but the new profile goes to the end of
    // the list and not to the old place.
    EXPECT_EQ(Labels(m, nullptr), (std::vector<std::string>{"New Profile1", "New Profile"}));

    // Names of new marks, written at once with the design dialog's defaults.
    for (int k = 0; k < 3; ++k) {
        // The profile is selected again each time, because adding a mark moves the selection to
        // the new mark, as the button states below show.
        m.Tree().SelectItem(first);
        ASSERT_NE(m.AddMark(0), nullptr);
    }
    EXPECT_EQ(Labels(m, first), (std::vector<std::string>{"Text", "Text1", "Text2"}));
    EXPECT_EQ(NamesInFile(folder / "New Profile.vqp"), (std::vector<std::string>{"Text", "Text1", "Text2"}));
    b = m.UpdateButtons();
    EXPECT_TRUE(b.edit && b.remove && b.add && !b.exportProfile && !b.apply && !b.page) << "a mark, no document";

    // Renames.
    Item text = m.Tree().GetChild(first);
    const struct {
        const char* name;
        Item item;
        const char* text;
        bool taken;
    } renames[] = {
        {"another mark's name in another case", text, "TEXT1", false},
        {"its own name in another case", text, "text", false},
        {"an empty name", text, "", false},
        {"a name of 256 characters", text, "", false},
        {"a free name", text, "Footer", true},
        {"a profile name leaving the folder", second, "../Away", false},
    };
    for (const auto& r : renames) {
        SCOPED_TRACE(r.name);
        // The 256-character name is built here, since the row holds only a C string; its own text
        // is left empty and not used.
        const std::string name = r.name == std::string("a name of 256 characters") ? std::string(256, 'x') : r.text;
        EXPECT_EQ(m.Rename(r.item, name), r.taken);
    }
    // "../Away" would have landed one level above the profile folder, so the file is looked for
    // there.
    EXPECT_FALSE(fs::exists(data.path() / "Away.vqp"));
    // A profile named with a dot keeps the label and takes the extension.
    ASSERT_TRUE(m.Rename(second, "A.B"));
    EXPECT_EQ(second->label, "A.B");
    // The label keeps "A.B", while in the file name everything from the dot on is replaced by the
    // extension, which gives A.vqp.
    EXPECT_TRUE(fs::exists(folder / "A.vqp"));
    EXPECT_FALSE(fs::exists(folder / "New Profile1.vqp"));

    // Imports.
    WriteProfile(other.path() / "X.vqp", {TextMarkCab("Imported", "I")});
    ASSERT_NE(m.Import((other.path() / "X.vqp").string()), nullptr);
    // Importing the same file twice is allowed; the second copy gets "_1" after its name.
    ASSERT_NE(m.Import((other.path() / "X.vqp").string()), nullptr);
    EXPECT_NE(m.FindProfileByName("Import of X"), nullptr);
    EXPECT_NE(m.FindProfileByName("Import of X_1"), nullptr);
    EXPECT_EQ(m.Import((other.path() / "none.vqp").string()), nullptr);

    // Export copies the caret profile's file.
    m.Tree().SelectItem(m.FindProfileItem("Import of X"));
    // The path has no extension and the export adds it, so the file is found as out.vqp.
    ASSERT_TRUE(m.Export((other.path() / "out").string()));
    EXPECT_EQ(NamesInFile(other.path() / "out.vqp"), std::vector<std::string>{"Imported"});
    m.Tree().SelectItem(m.Tree().GetChild(first));
    EXPECT_FALSE(m.Export((other.path() / "mark.vqp").string())) << "a mark is not exported";

    // The rename of a mark outlives the dialog.
    m.Close();
    // A second model reads everything from disk, so it shows what was saved and not what the first
    // one held in memory.
    CProfilesModel again(watermarks::kWatermarkProfiles);
    again.LoadAllProfiles();
    // Looked up anew, because items belong to the model that made them and the old ones went with
    // Close.
    first = again.FindProfileItem("New Profile");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Labels(again, first), (std::vector<std::string>{"Footer", "Text1", "Text2"}));
}

// Runs the drags one after another on a single model, so each row starts from the order the
// previous one left. The tree and both files are compared after every row, refused drops included.
TEST_F(WatermarkProfilesTest, MarksAreDraggedBetweenProfilesAndBothFilesFollow)
{
    const std::string longName(60, 'L');
    WriteProfile(folder / "One.vqp", {TextMarkCab("A", "a"), TextMarkCab("B", "b"), TextMarkCab(longName, "l")});
    WriteProfile(folder / "Two.vqp", {TextMarkCab("C", "c"), TextMarkCab("D", "d")});
    CProfilesModel m(watermarks::kWatermarkProfiles);
    m.LoadAllProfiles();
    int beeps = 0;
    // Replaces the sound with a counter, so a refused drop can be told from an accepted one.
    m.Tree().beep = [&] { ++beeps; };
    // Goes through the same calls as a mouse drag and returns the dropped item, or null when the
    // drop is refused.
    auto drag = [&](Item item, Item target) {
        m.Tree().SelectItem(item);
        m.Tree().BeginDrag(item);
        m.Tree().DragOver(target);
        return m.Tree().Drop();
    };
    Item one = m.FindProfileItem("One");
    Item two = m.FindProfileItem("Two");
    // Item and target are functions because they must be looked up when the row runs: the first
    // mark of One is A in the first row, B in the second and the long name after that.
    const struct {
        const char* name;
        Item (*item)(CProfilesModel&);
        Item (*target)(CProfilesModel&);
        bool dropped;
        std::vector<std::string> one, two;
    } rows[] = {
        {"a mark onto a profile goes last",
         [](CProfilesModel& m) { return m.Tree().GetChild(m.FindProfileItem("One")); },
         [](CProfilesModel& m) { return m.FindProfileItem("Two"); }, true, {"B", longName}, {"C", "D", "A"}},
        {"a mark onto a mark of another profile goes after it",
         [](CProfilesModel& m) { return m.Tree().GetChild(m.FindProfileItem("One")); },
         [](CProfilesModel& m) { return m.Tree().GetChild(m.FindProfileItem("Two")); }, true, {longName},
         {"C", "B", "D", "A"}},
        {"a profile is never dropped", [](CProfilesModel& m) { return m.FindProfileItem("One"); },
         [](CProfilesModel& m) { return m.FindProfileItem("Two"); }, false, {longName}, {"C", "B", "D", "A"}},
        {"nor a mark into its own profile",
         [](CProfilesModel& m) { return m.Tree().GetChild(m.FindProfileItem("One")); },
         [](CProfilesModel& m) { return m.FindProfileItem("One"); }, false, {longName}, {"C", "B", "D", "A"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const int before = beeps;
        EXPECT_EQ(drag(r.item(m), r.target(m)) != nullptr, r.dropped);
        // A refused drop beeps once, an accepted one not at all.
        EXPECT_EQ(beeps - before, r.dropped ? 0 : 1);
        EXPECT_EQ(Labels(m, one), r.one);
        EXPECT_EQ(Labels(m, two), r.two);
        EXPECT_EQ(NamesInFile(folder / "One.vqp"), r.one);
        EXPECT_EQ(NamesInFile(folder / "Two.vqp"), r.two);
    }
    // Move Up, and a long name dragged keeps its whole label.
    m.Tree().SelectItem(m.Tree().GetNextSibling(m.Tree().GetChild(two)));
    m.MoveCaret(true);
    EXPECT_EQ(Labels(m, two), (std::vector<std::string>{"B", "C", "D", "A"}));
    m.Tree().SelectItem(m.Tree().GetChild(one));
    m.Tree().BeginDrag(m.Tree().GetChild(one));
    m.Tree().DragOver(two);
    ASSERT_NE(m.Tree().Drop(), nullptr);
    EXPECT_EQ(Labels(m, two).back(), longName);
    EXPECT_EQ(NamesInFile(folder / "Two.vqp").back(), longName);
}

// A page's content streams, one a line.
std::string PageContent(PDDoc pd, ASInt32 index)
{
    // Contents may be a single stream or an array of them; any other type gives an empty string.
    // The acquired page is released before returning.
    const PDPage page = VqPDDocAcquirePage(pd, index);
    const CosObj contents = VqCosDictGet(VqPDPageGetCosObj(page), VqASAtomFromString("Contents"));
    std::string all;
    if (VqCosObjGetType(contents) == CosStream)
        all = StreamData(contents);
    else if (VqCosObjGetType(contents) == CosArray)
        for (ASInt32 k = 0; k < VqCosArrayLength(contents); ++k)
            all += StreamData(VqCosArrayGet(contents, k)) + "\n";
    VqPDPageRelease(page);
    return all;
}

// The preview document has a single page, so the index is 0 whichever page was chosen.
std::string PreviewContent(CProfilesModel& m) { return PageContent(m.PreviewDoc().GetPDDoc(), 0); }

// Each row selects the profile or its marks, types a page number and searches the drawn page for
// the texts that belong there and those that do not.
TEST_F(WatermarkProfilesTest, ThePreviewDrawsTheMarksThatSelectTheChosenPage)
{
    // All, odd, even and last pages; the footer counts as on the page.
    WriteProfile(folder / "Pages.vqp", {TextMarkCab("All", "Page $PageNo[1] of $TotalPages"),
                                        TextMarkCab("Odd", "ODD", 1), TextMarkCab("Even", "EVEN", 2),
                                        TextMarkCab("Last", "LAST", 4)});
    MarkedDoc doc(10);
    // Any non-null value will do as the open document's handle; its pages come from activePDDoc.
    State().activeDoc = reinterpret_cast<AVDoc>(0x1234);
    State().activePDDoc = doc.pd;
    CProfilesModel m(watermarks::kWatermarkProfiles);
    m.LoadAllProfiles();
    const struct {
        const char* name;
        bool byMarks;  // the four marks selected, else the profile
        const char* field;
        const char* shown;
        std::vector<std::string> drawn, absent;
    } rows[] = {
        {"page 4 through the profile", false, "4", "4", {"(Page 4 of 10)", "(EVEN)", "Marker 4"}, {"(ODD)", "(LAST)"}},
        {"page 4 through its marks", true, "4", "4", {"(Page 4 of 10)", "(EVEN)", "Marker 4"}, {"(ODD)", "(LAST)"}},
        {"page 0 shows the first", true, "0", "1", {"(Page 1 of 10)", "(ODD)", "Marker 1"}, {"(EVEN)", "(LAST)"}},
        {"page 11 shows the last", false, "11", "10", {"(Page 10 of 10)", "(EVEN)", "(LAST)"}, {"(ODD)"}},
    };
    Item profile = m.FindProfileItem("Pages");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.byMarks) {
            // The two ways of selecting must draw the same marks, as the two rows for page 4 show.
            m.Tree().Expand(profile, true);
            m.Tree().SelectItem(nullptr);
            // SelectItem would leave only one item selected, so the bit is set on each mark
            // directly after the selection has been cleared.
            for (Item i = m.Tree().GetChild(profile); i; i = m.Tree().GetNextSibling(i))
                m.Tree().SetItemState(i, multitree::kSelectedBit, multitree::kSelectedBit);
        } else {
            m.Tree().SelectItem(profile);
        }
        // Holds what the user typed. Rendering brings it into the range 1 to 10 and writes the
        // page shown back, so "0" becomes "1" and "11" becomes "10".
        m.pageField = r.field;
        ASSERT_TRUE(m.RenderPreview(State().activeDoc));
        EXPECT_EQ(m.pageField, r.shown);
        // The page count is that of the open document, while the preview's own document holds just
        // the page shown.
        EXPECT_EQ(m.PreviewPageCount(), 10);
        EXPECT_EQ(m.PreviewDoc().GetPageCount(), 1);
        const std::string content = PreviewContent(m);
        // The parentheses are those of a PDF string, so "(ODD)" matches a whole drawn text. Page
        // 10 is both even and last and gets both marks.
        for (const std::string& text : r.drawn)
            EXPECT_NE(content.find(text), std::string::npos) << text << " in " << content;
        for (const std::string& text : r.absent)
            EXPECT_EQ(content.find(text), std::string::npos) << text;
    }
    // Index 3 is page 4, which was previewed with the EVEN mark twice.
    EXPECT_EQ(PageContent(doc.pd, 3).find("EVEN"), std::string::npos) << "the document itself is untouched";
    m.Tree().SelectItem(profile);
    EXPECT_TRUE(m.UpdateButtons().apply && m.UpdateButtons().page);

    // Without a document every mark shows on a blank A4 page.
    State().activeDoc = nullptr;
    // The blank preview has one page, so 7 is brought down to 1.
    m.pageField = "7";
    ASSERT_TRUE(m.RenderPreview(nullptr));
    EXPECT_EQ(m.pageField, "1");
    const std::string content = PreviewContent(m);
    // The page selection does not apply here: the even and last marks are drawn on page 1 as well.
    for (const char* text : {"(Page 1 of 1)", "(ODD)", "(EVEN)", "(LAST)"})
        EXPECT_NE(content.find(text), std::string::npos) << text;
    EXPECT_EQ(content.find("Marker"), std::string::npos);
    const PDPage page = VqPDDocAcquirePage(m.PreviewDoc().GetPDDoc(), 0);
    ASFixedRect box{};
    VqPDPageGetMediaBox(page, &box);
    VqPDPageRelease(page);
    // Box values are 16.16 fixed point, so the A4 width of 595 points is 595 * 65536 = 38993920.
    EXPECT_EQ(box.right - box.left, 595 * 65536);
    const watermarks::ProfileButtons b = m.UpdateButtons();
    // Applying and choosing a page both need an open document, so their buttons go off again.
    EXPECT_FALSE(b.apply || b.page);

    // Preview off draws nothing.
    m.previewOn = false;
    EXPECT_FALSE(m.RenderPreview(nullptr));
}

// Applying from a mark must use the whole profile it belongs to, mark the open document and close
// the dialog's tree.
TEST_F(WatermarkProfilesTest, ApplyMarksTheActiveDocumentWithTheCaretsProfile)
{
    WriteProfile(folder / "Stamp.vqp", {TextMarkCab("T", "APPLIED")});
    MarkedDoc doc(2);
    State().activeDoc = reinterpret_cast<AVDoc>(0x1234);
    State().activePDDoc = doc.pd;
    // The header model reads its own folder, "Headers and Footers", so a profile has to be written
    // there before the load.
    CProfilesModel m(watermarks::kHeaderProfiles);
    WriteProfile(data.path() / "Headers and Footers" / "Stamp.vqp", {TextMarkCab("T", "APPLIED")});
    m.LoadAllProfiles();
    // Selects the mark and not the profile, so Apply has to go from the caret to its parent.
    m.Tree().SelectItem(m.Tree().GetChild(m.FindProfileItem("Stamp")));
    ASSERT_TRUE(m.Apply());
    EXPECT_EQ(m.Tree().GetRoot(), nullptr) << "the items go with the dialog";
    // Both pages are marked within a single undo group, titled with the kind and the profile's
    // name, so one undo covers them.
    ASSERT_EQ(State().undoGroups.size(), 1u);
    EXPECT_EQ(State().undoGroups[0].title, "Header/Footer: Stamp");
    EXPECT_EQ(watermarks::GetProfileKind(), watermarks::kHeaderProfiles);
    // Index 1 is the second page, which shows that the mark went beyond the first.
    EXPECT_NE(PageContent(doc.pd, 1).find("(APPLIED)"), std::string::npos);
}

}  // namespace
}  // namespace profiles_test
}  // namespace plugintest
