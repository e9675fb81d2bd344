// The PDF-to-Word command over the recording host: the name it proposes,
// the options it reads and hands on, what cancelling and Options change,
// and its enable rule.

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "plugins/V5PDF2Word/Pdf2WordPlugIn.h"
#include "tests/plugins/Pdf2WordFixture.h"

namespace plugintest {
namespace {

using v5pdf2word::Pdf2WordOptions;

// Fixture that runs the command against a recording host, with both outward steps replaced: the
// conversion runner stores its arguments in runs, and the file dialog hook stores its options in
// asked. A test sets answer and pressOptions, calls the command, then reads what was recorded. An
// entry in asked without a matching one in runs means that the dialog came up but no conversion
// followed. SetUp must finish the SDK handshake before a test touches the plug-in.
class Pdf2WordShell : public Pdf2WordTest {
protected:
    void SetUp() override
    {
        Pdf2WordTest::SetUp();
        v5pdf2word::ResetPlugIn();
        // Kept as a member because the Init test resets the plug-in and hands the same record to
        // SetupSDK again.
        handshake = VqPIHandshakeRec{nullptr, nullptr, RecordingHost::Get().Base(), nullptr, nullptr};
        // A fatal failure here leaves SetUp before the runner and the hook are installed;
        // GoogleTest then skips the test body but still calls TearDown.
        ASSERT_TRUE(v5pdf2word::SetupSDK(kVqPISDKVersion, &handshake));
        v5pdf2word::SetConversionRunner([this](PDDoc doc, const Pdf2WordOptions& o, const std::string& path) {
            runs.push_back({doc, o, path});
        });
        vq::ui::SetFileDialogHook([this](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
            asked.push_back(o);
            // The button is pressed before the answer is looked at, so a test can accept Options
            // and still cancel the save dialog.
            if (pressOptions && o.onExtraButton)
                o.onExtraButton();
            if (!answer)
                return false;
            paths.push_back(*answer);
            return true;
        });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it must be gone before the fixture is destroyed.
        vq::ui::SetFileDialogHook(nullptr);
        v5pdf2word::SetOptionsDialog(nullptr);
        v5pdf2word::ResetPlugIn();
        // The map holds bare handles: each cabinet has to be destroyed while its handle is still
        // there, before the clear and before the base class tears down.
        for (auto& [name, cab] : State().sections)
            vq::hft::VqASCabDestroy(cab);
        State().sections.clear();
        Pdf2WordTest::TearDown();
    }
    void Activate(PDDoc doc)
    {
        // Only the address matters: it gives a non-null document handle with no AVDoc behind it,
        // so nothing may read through it.
        State().activeDoc = reinterpret_cast<AVDoc>(&activeDocTag);
        State().activePDDoc = doc;
    }
    ASCab Preferences()
    {
        // The reference is needed: a first call inserts a null entry, and assigning through cab
        // stores the new cabinet in the host's map, where later calls find it and TearDown frees
        // it.
        ASCab& cab = State().sections["kPreferences"];
        if (!cab)
            cab = vq::hft::VqASCabNew();
        return cab;
    }

    struct Run {
        PDDoc doc;
        Pdf2WordOptions options;
        std::string path;
    };
    VqPIHandshakeRec handshake{};
    std::vector<Run> runs;
    // One entry per dialog shown, cancelled ones included.
    std::vector<vq::ui::FileDialogOptions> asked;
    // An empty optional stands for Cancel; otherwise this is the path the user picks.
    std::optional<std::string> answer = std::string("/tmp/out.docx");
    bool pressOptions = false;
    int activeDocTag = 0;
};

TEST_F(Pdf2WordShell, TheProposedNameReplacesTheExtensionAfterTheLastDot)
{
    // A dot counts only inside the file name and not as its first character. In /d/x.y/z the last
    // dot lies before the last slash, so .docx is appended; /d/.pdf keeps its whole name for the
    // same reason and becomes /d/.pdf.docx.
    const struct {
        const char* name;
        const char* pdf;
        const char* proposed;
    } cases[] = {
        {"pdf extension", "/d/report.pdf", "/d/report.docx"},
        {"four-letter extension", "/d/report.pdfa", "/d/report.docx"},
        {"capitals", "/d/a.PDF", "/d/a.docx"},
        {"no extension", "/d/noext", "/d/noext.docx"},
        {"dot in a folder only", "/d/x.y/z", "/d/x.y/z.docx"},
        {"hidden file", "/d/.pdf", "/d/.pdf.docx"},
        {"no file behind the document", "", "Untitled.docx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(v5pdf2word::ProposeWordFileName(c.pdf), c.proposed);
    }
}

TEST_F(Pdf2WordShell, TheDialogProposesTheDocumentsOwnPathAsADocx)
{
    TextDoc doc({TextPage(Text(1, 12, 72, 700, "One"))});
    ASSERT_NE(doc.pd, nullptr);
    Activate(doc.pd);
    v5pdf2word::ConvertToWordCommand();
    ASSERT_EQ(asked.size(), 1u);
    // Cuts four characters, so the fixture's path must end in a dot and three letters:
    // /d/report.pdf would give /d/report, then /d/report.docx.
    const std::string expected = doc.path.substr(0, doc.path.size() - 4) + ".docx";
    // The dialog takes folder and name apart, the folder without a trailing slash; joined again
    // they must give the full path.
    EXPECT_EQ(asked[0].folder + "/" + asked[0].initialName, expected);
    EXPECT_TRUE(asked[0].save);
    EXPECT_TRUE(asked[0].overwritePrompt);
    EXPECT_EQ(asked[0].defaultExtension, "docx");
    EXPECT_EQ(asked[0].filter, "Word Documents (*.docx)|*.docx");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].doc, doc.pd);
    EXPECT_EQ(runs[0].path, "/tmp/out.docx");
}

TEST_F(Pdf2WordShell, PreferencesReachTheConversionAndEachKeyCounts)
{
    TextDoc doc({TextPage(Text(1, 12, 72, 700, "One"))});
    Activate(doc.pd);
    // Without a section the defaults hold: those the Preferences dialog
    // shows, Unicode on.
    v5pdf2word::ConvertToWordCommand();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].options, (Pdf2WordOptions{true, true, true, true, true}));

    // Rows follow the order of the option fields, so the false value moves one place per row: the
    // third key, for the text box, clears the third value and leaves the other four true.
    const struct {
        const char* key;
        bool value;
        Pdf2WordOptions expected;
    } cases[] = {
        {"kPrefPdf2WordIncludeImages", false, {false, true, true, true, true}},
        {"kPrefPdf2WordRetainSizeAndMargins", false, {true, false, true, true, true}},
        {"kPrefPdf2WordUseWordTextBox", false, {true, true, false, true, true}},
        {"kPrefPdf2WordSupportUnicode", false, {true, true, true, false, true}},
        {"kPrefPdf2WordOpenInWord", false, {true, true, true, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const ASCab prefs = Preferences();
        vq::hft::VqASCabPutBool(prefs, c.key, c.value);
        runs.clear();
        v5pdf2word::ConvertToWordCommand();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].options, c.expected);
        // Puts the key back to absent. Left in place, the images key would still be false in the
        // second row, which expects only the margins value to change.
        vq::hft::VqASCabRemove(prefs, c.key);
    }
}

// Returning true is the dialog's OK. It clears the first and last options, giving {false, true,
// true, true, false} from the defaults.
bool TurnImagesOff(Pdf2WordOptions& o)
{
    o.includeImages = false;
    o.openInWord = false;
    return true;
}
// Edits the options before returning false, so the caller has to discard a changed value rather
// than merely receive none.
bool CancelOptions(Pdf2WordOptions& o)
{
    o.includeImages = false;
    return false;
}

// The Options' choice is the user's choice: kept in the preferences for
// the next conversion (a batch needs it once), and seen by the Preferences
// dialog's keys.
TEST_F(Pdf2WordShell, OptionsChoiceHoldsForTheNextConversionAndACancelledDialogStartsNothing)
{
    TextDoc doc({TextPage(Text(1, 12, 72, 700, "One"))});
    Activate(doc.pd);
    v5pdf2word::SetOptionsDialog(&TurnImagesOff);
    pressOptions = true;
    answer.reset();
    v5pdf2word::ConvertToWordCommand();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].extraButton, "&Options...");
    EXPECT_TRUE(runs.empty()) << "a cancelled save dialog converts nothing";

    answer = "/tmp/a.docx";
    v5pdf2word::ConvertToWordCommand();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].options, (Pdf2WordOptions{false, true, true, true, false}));
    // The fallback passed is 1, so a result of 0 can only come from a stored key, not from a
    // missing one.
    EXPECT_EQ(vq::hft::VqASCabGetBool(Preferences(), "kPrefPdf2WordIncludeImages", 1), 0);
    EXPECT_EQ(vq::hft::VqASCabGetBool(Preferences(), "kPrefPdf2WordOpenInWord", 1), 0);

    // The next command starts from that choice, without Options; an options
    // dialog closed with Cancel changes nothing.
    pressOptions = false;
    v5pdf2word::ConvertToWordCommand();
    v5pdf2word::SetOptionsDialog(&CancelOptions);
    pressOptions = true;
    v5pdf2word::ConvertToWordCommand();
    // Four commands but three runs: the first was cancelled at the save dialog, so runs[1] is the
    // one without Options and runs[2] the one with Options cancelled.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].options, (Pdf2WordOptions{false, true, true, true, false}));
    EXPECT_EQ(runs[2].options, (Pdf2WordOptions{false, true, true, true, false}));
}

TEST_F(Pdf2WordShell, WithoutADocumentTheEntriesAreOffAndTheCommandAsksNothing)
{
    State().activeDoc = nullptr;
    EXPECT_FALSE(v5pdf2word::CanConvertToWord());
    v5pdf2word::ConvertToWordCommand();
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(runs.empty());
    TextDoc doc({TextPage(Text(1, 12, 72, 700, "One"))});
    Activate(doc.pd);
    EXPECT_TRUE(v5pdf2word::CanConvertToWord());
}

// Init against the recording ribbon: the button on Home's Convert panel (made
// after Tools, or the one another plug-in made), the Word entry under Save As
// with its key tip, and a missing Home tab failing the start.
TEST_F(Pdf2WordShell, InitPlacesBothEntriesWithTheirImagesTipsAndKeyTip)
{
    const std::string home = "AVRibbon:Categories:Home";
    State().modelledPanels.insert("AVRibbon:Panel:Convert");
    // Panels are keyed as category, bar, panel. Tools is present and Convert is not, so Init has
    // to insert Convert itself.
    State().panels.insert(home + "|AVRibbon:Panel:Tools");
    FakeRibbonElement* saveAs = AddAppMenuElement("AVRibbon:Main:FileSaveAs", "Save As...");
    ASSERT_EQ(v5pdf2word::Init(), 1);

    EXPECT_EQ(HostLines("insert panel AVRibbon:Panel:Convert").size(), 1u);
    const FakeRibbonElement* button = RibbonElement("AVRibbon:Panel:Convert:PDFToWord");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->category, home);
    EXPECT_EQ(button->caption, "PDF to Word");
    EXPECT_FALSE(button->tooltip.empty());
    EXPECT_GE(button->smallImage, 0);
    EXPECT_GE(button->largeImage, 0);
    EXPECT_TRUE(button->execute && button->enabled);

    const FakeRibbonElement* label = RibbonElement("AVRibbon:Main:FileSaveAs:SaveAsLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->kind, "label");
    const FakeRibbonElement* word = RibbonElement("AVRibbon:Main:FileSaveAs:SaveAsWord");
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->parent, saveAs->name);
    EXPECT_EQ(word->keyTip, "W");
    EXPECT_EQ(word->caption, "Word Document (.docx)");
    EXPECT_EQ(word->tooltip, word->caption);
    EXPECT_GE(word->smallImage, 0);
    EXPECT_GE(word->largeImage, 0);
    EXPECT_TRUE(word->execute && word->enabled);
    v5pdf2word::Unload();

    // A second start where another plug-in made the Convert panel reuses it;
    // a ribbon without Save As still gets the Home button.
    RecordingHost::Get().Reset();
    // The host was just reset, so the plug-in must drop its old state and repeat the handshake
    // before Init can run again.
    v5pdf2word::ResetPlugIn();
    ASSERT_TRUE(v5pdf2word::SetupSDK(kVqPISDKVersion, &handshake));
    State().modelledPanels.insert("AVRibbon:Panel:Convert");
    State().panels.insert(home + "|AVRibbon:Panel:Tools");
    State().panels.insert(home + "|AVRibbon:Panel:Convert");
    ASSERT_EQ(v5pdf2word::Init(), 1);
    // The shorter text matches an insertion of any panel, not just Convert.
    EXPECT_TRUE(HostLines("insert panel").empty());
    EXPECT_TRUE(HostLines("add panel").empty());
    EXPECT_NE(RibbonElement("AVRibbon:Panel:Convert:PDFToWord"), nullptr);
    EXPECT_EQ(RibbonElement("AVRibbon:Main:FileSaveAs:SaveAsWord"), nullptr);
    v5pdf2word::Unload();

    RecordingHost::Get().Reset();
    v5pdf2word::ResetPlugIn();
    ASSERT_TRUE(v5pdf2word::SetupSDK(kVqPISDKVersion, &handshake));
    // With the Home category missing Init must report 0, where the two starts above returned 1.
    State().missingCategories.insert(home);
    EXPECT_EQ(v5pdf2word::Init(), 0);
}

// Offers the user password once, as the program's password dialog would.
ASBool OfferUserPassword(PDDoc doc, void*)
{
    // A writable array, since the call takes a non-const char pointer; the text matches the user
    // password given to qpdf below.
    char password[] = "u";
    return vq::hft::VqPDDocAuthorize(doc, 0, password) != 0 ? 1 : 0;
}

// A document opened with its user password whose owner forbade extracting
// its content: the command tells so and neither asks for a name nor writes.
TEST_F(Pdf2WordShell, ADocumentForbiddingExtractionIsRefusedWithItsMessage)
{
    TextDoc plain({TextPage(Text(1, 12, 72, 700, "Secret"))});
    const std::string locked = plain.Path("locked.pdf");
    // qpdf takes the user password first, then the owner's: u opens the file with its restrictions
    // in force, while o would lift them. The quotes keep paths with spaces whole in the shell.
    const std::string command = "qpdf --encrypt u o 128 --use-aes=y --extract=n -- '" + plain.path + "' '" + locked + "'";
    // Needs qpdf on the PATH; any non-zero status ends the test here.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const VqASPathName name =
        vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"), locked.c_str(), nullptr);
    const PDDoc doc = vq::hft::VqPDDocOpenEx(name, nullptr, &OfferUserPassword, nullptr, 0);
    vq::hft::VqASFileSysReleasePath(nullptr, name);
    ASSERT_NE(doc, nullptr);

    Activate(doc);
    v5pdf2word::ConvertToWordCommand();
    EXPECT_EQ(HostLines("alert "),
              std::vector<std::string>{"alert The document does not have the required permissions for this operation."});
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(runs.empty());
    // This document was opened by hand rather than through TextDoc, so the test closes it itself.
    vq::hft::VqPDDocClose(doc);
}

}  // namespace
}  // namespace plugintest
