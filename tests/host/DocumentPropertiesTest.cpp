// The document properties without windows: Info values and custom entries
// read whole and written only where the user changed them, the Initial
// View's catalog entries, the facts texts and the font list, on files made
// by Ghostscript and by the tests; every saved file passes qpdf --check.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/hft/VqHFTCall.h"
#include "host/dialogs/CVqDocPropFacts.h"
#include "host/dialogs/CVqDocPropFontsModel.h"
#include "host/dialogs/CVqDocPropInitialViewModel.h"
#include "host/dialogs/CVqDocPropSummaryModel.h"
#include "host/dialogs/VqDocPropText.h"
#include "host/app/VqAVStrings.h"
#include "tests/host/DocumentSupport.h"
#include "tests/support/LocalDates.h"

namespace {

using namespace hosttest;
using namespace vq::hft;

// Gives back what the command prints on standard output, and an empty string when no pipe could be
// opened. The exit status is dropped and standard error is not captured, so a tool that fails
// shows up in the callers as text they search for and do not find.
std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        // fread may return less than a full buffer. The count says how much of the buffer is
        // valid, and 0, at the end of the output or on an error, ends the loop.
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

// True when the shell command ends with status 0. qpdf ends with another status for warnings as
// well as for errors, so a file it merely warns about fails here too. The quotes keep a path with
// spaces in one piece, and qpdf's own output is thrown away.
bool QpdfCheck(const fs::path& path)
{
    return std::system(("qpdf --check '" + path.string() + "' > /dev/null 2>&1").c_str()) == 0;
}

ASAtom Atom(const char* name) { return VqASAtomFromString(name); }
// Looks the dictionary up at the time of the call. A test whose file starts without an Info
// dictionary therefore calls it after the model's Write has made one.
CosObj InfoOf(CVqAVDoc* doc) { return VqCosDocGetInfoDict(VqPDDocGetCosDoc(doc->GetPDDoc())); }
CosObj CatalogOf(CVqAVDoc* doc) { return VqCosDocGetRoot(VqPDDocGetCosDoc(doc->GetPDDoc())); }

// The bytes of a string entry; "<none>" when the key is missing.
std::string RawString(CosObj dict, const char* key)
{
    // The key is tested first so that a missing entry and an empty string give different results.
    // The tests on deleted entries and emptied boxes rely on that difference.
    if (!VqCosDictKnown(dict, Atom(key)))
        return "<none>";
    // The length has to come from the core. UTF-16 values hold zero bytes, and a string built from
    // the pointer alone would stop at the first one.
    ASInt32 length = 0;
    const char* bytes = VqCosStringValue(VqCosDictGet(dict, Atom(key)), &length);
    return std::string(bytes, static_cast<std::size_t>(length));
}

std::string NameAt(CosObj dict, const char* key)
{
    if (VqCosObjGetType(dict) != CosDict || !VqCosDictKnown(dict, Atom(key)))
        return "<none>";
    return VqASAtomGetString(VqCosNameValue(VqCosDictGet(dict, Atom(key))));
}

const std::string kGreek = "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1";  // Καλημέρα
// The same eight letters as kGreek in the form a PDF stores them: the two-byte mark FE FF and then
// two bytes a letter, high byte first, so 2 + 8 * 2 = 18 bytes.
const std::string kGreekBytes = std::string("\xFE\xFF\x03\x9A\x03\xB1\x03\xBB\x03\xB7\x03\xBC\x03\xAD\x03\xC1\x03\xB1", 18);

using DocumentProperties = DocumentTest;

// Checks both directions on the same pairs, so a text that is converted for the file and read back
// must be the text that went in.
TEST_F(DocumentProperties, PdfTextIsPdfDocEncodingWhenItFitsElseUtf16WithItsMark)
{
    struct Case {
        const char* name;
        std::string text;
        std::string bytes;
    };
    // Some literals are split, as in "a\x80" "b", because a hex escape takes in any hex digit that
    // follows it. The square root sign has no PDFDocEncoding code, so the x beside it becomes two
    // bytes as well. The thorn pair would fit in one byte a character, but those bytes are FE FF
    // and would be taken for the UTF-16 mark, so it is written as UTF-16 too. Counts are given
    // where the bytes contain zeros.
    const Case cases[] = {
        {"ascii", "Plain title", "Plain title"},
        {"latin accents", "Caf\xC3\xA9 \xC3\xBC", "Caf\xE9 \xFC"},
        {"bullet moves to its PDFDocEncoding code", "a\xE2\x80\xA2" "b", "a\x80" "b"},
        {"greek", kGreek, kGreekBytes},
        {"one character beyond the pages", "x\xE2\x88\x9A", std::string("\xFE\xFF\x00x\x22\x1A", 6)},
        {"a thorn pair that would read as a mark", "\xC3\xBE\xC3\xBF", std::string("\xFE\xFF\x00\xFE\x00\xFF", 6)},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToPdfText(c.text), c.bytes);
        EXPECT_EQ(PdfTextToUtf8(c.bytes), c.text);
    }
    // Nothing is cut.
    const std::string longText(5000, 'w');
    EXPECT_EQ(PdfTextToUtf8(Utf8ToPdfText(longText)), longText);
}

// The expected values are those stored in the sample file. The subject is 299 letters S and a
// closing x, 300 characters, so a value cut at some buffer size would lose its x and fail the
// comparison.
TEST_F(DocumentProperties, InfoIsReadWholeAndOkWithoutEditsWritesNothing)
{
    const fs::path file = Copy("docprops/info.pdf", "info.pdf");
    CVqAVDoc* doc = Open(file);
    ASSERT_NE(doc, nullptr);
    CVqDocPropSummaryModel model;
    ASSERT_TRUE(model.Load(doc->GetPDDoc()));
    EXPECT_EQ(model.Value(CVqDocPropSummaryModel::kTitle), kGreek);
    EXPECT_EQ(model.Value(CVqDocPropSummaryModel::kAuthor), "Ann Author");
    EXPECT_EQ(model.Value(CVqDocPropSummaryModel::kSubject), std::string(299, 'S') + "x");
    EXPECT_EQ(model.Value(CVqDocPropSummaryModel::kKeywords), "alpha beta");
    // Company is the one key of this Info dictionary that has no field of its own in the model, so
    // it is the one that appears in the custom list.
    EXPECT_EQ(model.Custom(), (DocPropCustomList{{"Company", "Velto Test Ltd"}}));
    EXPECT_EQ(GetCustomSummary(model.Custom()), "Company: Velto Test Ltd");
    EXPECT_EQ(model.producer, "GPL Ghostscript 10.00.0");
    EXPECT_EQ(model.fileName, "info.pdf");
    EXPECT_EQ(model.path, file.string());
    EXPECT_EQ(model.version, "1.5");
    EXPECT_EQ(model.pageCount, 3);
    // A width of 595 points is 595 / 72 = 8.26 inches and a height of 842 points is 11.69.
    EXPECT_EQ(model.pageSize, "8.26 x 11.69 in");
    EXPECT_EQ(model.fileSize, FileSizeText(fs::file_size(file)));
    EXPECT_TRUE(model.Editable());

    EXPECT_FALSE(model.Changed());
    // Write reports success when there is nothing to write. The check of IsModified that follows
    // is the one that shows the document was left alone.
    EXPECT_TRUE(model.Write(doc->GetPDDoc()));
    EXPECT_FALSE(doc->IsModified()) << "OK without edits changes nothing";
}

// Compares the raw bytes of the dictionary before and after, since decoded text could look the
// same although an entry had been written again in another encoding.
TEST_F(DocumentProperties, OneEditWritesOneKeyAndLeavesTheTitleBytes)
{
    const fs::path file = Copy("docprops/info.pdf", "author.pdf");
    CVqAVDoc* doc = Open(file);
    ASSERT_NE(doc, nullptr);
    CVqDocPropSummaryModel model;
    ASSERT_TRUE(model.Load(doc->GetPDDoc()));
    const CosObj info = InfoOf(doc);
    // Taken before the edit, so the later comparison needs no assumption about how the file stores
    // the subject.
    const std::string subjectBefore = RawString(info, "Subject");

    // Value gives access to the model's own text, so assigning to it is the same as typing in the
    // box. The document is not touched until Write.
    model.Value(CVqDocPropSummaryModel::kAuthor) = "\xCE\x91nna";  // a Greek capital alpha
    EXPECT_TRUE(model.Changed());
    EXPECT_TRUE(model.Write(doc->GetPDDoc()));
    // The alpha does not fit PDFDocEncoding, so the whole name becomes UTF-16: two bytes of mark
    // and four letters of two bytes make 10. The count is needed because the zero bytes would end
    // the literal early.
    EXPECT_EQ(RawString(info, "Author"), std::string("\xFE\xFF\x03\x91\x00n\x00n\x00" "a", 10));
    EXPECT_EQ(RawString(info, "Title"), kGreekBytes);
    EXPECT_EQ(RawString(info, "Subject"), subjectBefore);
    EXPECT_EQ(RawString(info, "Company"), "Velto Test Ltd");
    // The file must be saved before the checks below, because qpdf and pdfinfo read it from disk
    // and not from the open document.
    ASSERT_TRUE(doc->OnFileSave());

    EXPECT_TRUE(QpdfCheck(file));
    const std::string info2 = Output("pdfinfo -enc UTF-8 '" + file.string() + "'");
    // The spaces after the label are the padding pdfinfo puts before its values, so the search
    // covers label and value together and the text cannot match in some other line.
    EXPECT_NE(info2.find("Title:           " + kGreek), std::string::npos) << info2;
    EXPECT_NE(info2.find("Author:          \xCE\x91nna"), std::string::npos) << info2;
    EXPECT_NE(info2.find(std::string(299, 'S') + "x"), std::string::npos) << "the long subject stays whole";
}

// Fields the user did not touch keep their bytes even where reading and
// writing them back would not give the same: a lone UTF-16 surrogate, and
// plain text stored as UTF-16 with its mark.
TEST_F(DocumentProperties, AnEditLeavesUntouchedFieldsThatWouldNotComeBackAsTheyWere)
{
    // Starts from the sample file and swaps in two values that a decode and encode would alter.
    // "Plain" as UTF-16 takes 12 bytes, for example, and would come back as the 5 bytes of its
    // PDFDocEncoding form.
    CVqAVDoc* doc = Open(Copy("docprops/info.pdf", "untouched.pdf"));
    ASSERT_NE(doc, nullptr);
    const CosObj info = InfoOf(doc);
    const CosDoc cos = VqPDDocGetCosDoc(doc->GetPDDoc());
    // D800 is the first half of a surrogate pair, but an ordinary x follows where the second half
    // belongs, so there is no character it could be decoded to.
    const std::string loneSurrogate("\xFE\xFF\xD8\x00\x00x", 6);
    const std::string plainAsUtf16("\xFE\xFF\x00P\x00l\x00" "a\x00i\x00n", 12);
    // Both values go into the dictionary before Load, so the model takes them as its starting
    // state and does not count them as edits.
    VqCosDictPut(info, Atom("Title"), VqCosNewString(cos, 0, loneSurrogate.data(), 6));
    VqCosDictPut(info, Atom("Keywords"), VqCosNewString(cos, 0, plainAsUtf16.data(), 12));
    CVqDocPropSummaryModel model;
    ASSERT_TRUE(model.Load(doc->GetPDDoc()));
    model.Value(CVqDocPropSummaryModel::kAuthor) = "Bob";
    EXPECT_TRUE(model.Write(doc->GetPDDoc()));
    EXPECT_EQ(RawString(info, "Author"), "Bob");
    EXPECT_EQ(RawString(info, "Title"), loneSurrogate);
    EXPECT_EQ(RawString(info, "Keywords"), plainAsUtf16);
}

TEST_F(DocumentProperties, CustomEntriesAreAddedChangedAndDeleted)
{
    const fs::path file = Copy("docprops/info.pdf", "custom.pdf");
    CVqAVDoc* doc = Open(file);
    ASSERT_NE(doc, nullptr);
    CVqDocPropSummaryModel model;
    ASSERT_TRUE(model.Load(doc->GetPDDoc()));

    // Works on the model's own list and not on a copy. What AddOrChange and Delete do here is seen
    // in model.Custom() below and is what Write stores.
    CVqDocPropCustomValues values(model.Custom());
    // A new name needs a value; a listed one turns the button into Change.
    values.NameChanged("Reviewer", "");
    EXPECT_FALSE(values.State().addEnabled);
    values.ValueChanged("Reviewer", "Bo");
    EXPECT_TRUE(values.State().addEnabled);
    // The result is the row of the entry. Company holds row 0, so the new name goes to row 1.
    EXPECT_EQ(values.AddOrChange("Reviewer", "Bo"), 1);
    EXPECT_TRUE(values.State().change);
    // The same name gives the same row again, and the list further down holds one Reviewer with
    // the later value.
    EXPECT_EQ(values.AddOrChange("Reviewer", "Cy"), 1) << "changed in place";
    values.NameChanged("company", "x");
    // Company is in the list and company is not, so the button stays at Add. PDF names are case
    // sensitive, and the two would be separate keys in the file.
    EXPECT_FALSE(values.State().change) << "names differing in case are different entries";
    values.NameChanged("Company", "");
    // A listed name is enough to offer Change and Delete, even with the value box empty.
    EXPECT_TRUE(values.State().change);
    EXPECT_TRUE(values.State().deleteEnabled);
    // Delete returns the row it removed, and -1 once the name is no longer there. Reviewer then
    // moves up to be the sole entry.
    EXPECT_EQ(values.Delete("Company"), 0);
    EXPECT_EQ(values.Delete("Company"), -1);
    EXPECT_EQ(model.Custom(), (DocPropCustomList{{"Reviewer", "Cy"}}));
    EXPECT_EQ(GetCustomSummary(model.Custom()), "Reviewer: Cy");

    // Up to this point the edits exist in the model's list alone. Write brings the Info dictionary
    // in line with it, which includes removing the key of a deleted entry.
    EXPECT_TRUE(model.Write(doc->GetPDDoc()));
    const CosObj info = InfoOf(doc);
    EXPECT_EQ(RawString(info, "Reviewer"), "Cy");
    EXPECT_EQ(RawString(info, "Company"), "<none>") << "a deleted entry leaves the file";
    EXPECT_EQ(RawString(info, "Title"), kGreekBytes);
    ASSERT_TRUE(doc->OnFileSave());
    EXPECT_TRUE(QpdfCheck(file));
    const std::string shown = Output("pdfinfo -custom '" + file.string() + "'");
    EXPECT_NE(shown.find("Reviewer:"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Company:"), std::string::npos) << shown;
}

TEST_F(DocumentProperties, TheBaseUrlMakesAndRemovesTheUriDictionaryAndInfoIsMadeWhenMissing)
{
    // The extra text goes into the catalog. Its URI dictionary has a second key, Other, which
    // shows later whether the whole dictionary is removed or just its Base.
    const fs::path file = Write("bare.pdf", OnePagePdf("/URI << /Base (http://old/) /Other 1 >>"));
    CVqAVDoc* doc = Open(file);
    ASSERT_NE(doc, nullptr);
    CVqDocPropSummaryModel model;
    ASSERT_TRUE(model.Load(doc->GetPDDoc()));
    EXPECT_EQ(model.Value(CVqDocPropSummaryModel::kBaseUrl), "http://old/");
    EXPECT_EQ(model.Value(CVqDocPropSummaryModel::kTitle), "");
    EXPECT_EQ(model.version, "1.4");
    // A side of 200 points gives this text: 200 / 72 = 2.777, shown as 2.78.
    EXPECT_EQ(model.pageSize, "2.78 x 2.78 in");

    // A title typed into a file without Info is kept: the dictionary is made.
    model.Value(CVqDocPropSummaryModel::kTitle) = "New";
    model.Value(CVqDocPropSummaryModel::kBaseUrl) = "";
    EXPECT_TRUE(model.Write(doc->GetPDDoc()));
    EXPECT_EQ(RawString(InfoOf(doc), "Title"), "New");
    EXPECT_FALSE(VqCosDictKnown(CatalogOf(doc), Atom("URI"))) << "the whole URI entry goes";

    // A fresh model is loaded so that its starting values are those just written. Against them,
    // the base URL is an addition and the empty title a removal.
    CVqDocPropSummaryModel again;
    ASSERT_TRUE(again.Load(doc->GetPDDoc()));
    again.Value(CVqDocPropSummaryModel::kBaseUrl) = "https://example.org/docs/";
    again.Value(CVqDocPropSummaryModel::kTitle) = "";
    EXPECT_TRUE(again.Write(doc->GetPDDoc()));
    // The catalog has no URI entry at this point, so finding Base here means that Write made the
    // dictionary again.
    EXPECT_EQ(RawString(VqCosDictGet(CatalogOf(doc), Atom("URI")), "Base"), "https://example.org/docs/");
    EXPECT_EQ(RawString(InfoOf(doc), "Title"), "<none>") << "an emptied box removes its key";
    // Saved under a second path, and the qpdf check is made on that copy.
    ASSERT_TRUE(doc->OnSaveDocument((dir.path() / "bare-saved.pdf").string()));
    EXPECT_TRUE(QpdfCheck(dir.path() / "bare-saved.pdf"));
}

// Both models accept edits and report success for Write, but neither may change the document. The
// tests of the values are therefore followed by one of the document's modified state.
TEST_F(DocumentProperties, WithoutThePermissionToChangePropertiesNothingIsWritten)
{
    // The user password opens it without 0x20 (qpdf: annotate=n).
    const fs::path file = Copy("security/r4-aes-128.pdf", "locked.pdf");
    // The answer for the password prompt must be in place before Open, which asks for it while the
    // file is being opened.
    ui.passwords = {"user"};
    CVqAVDoc* doc = Open(file);
    ASSERT_NE(doc, nullptr);
    // An ASSERT, because without this precondition the rest would test an ordinary editable
    // document.
    ASSERT_EQ(VqPDDocGetPermissions(doc->GetPDDoc()) & 0x20, 0);
    CVqDocPropSummaryModel summary;
    ASSERT_TRUE(summary.Load(doc->GetPDDoc()));
    EXPECT_FALSE(summary.Editable());
    // Reading does not need the permission: the stored title is shown although it cannot be
    // edited.
    EXPECT_EQ(summary.Value(CVqDocPropSummaryModel::kTitle), "Secret title");
    summary.Value(CVqDocPropSummaryModel::kTitle) = "Changed";
    EXPECT_TRUE(summary.Write(doc->GetPDDoc())) << "accepted, without writing";
    CVqDocPropInitialViewModel view;
    ASSERT_TRUE(view.Load(doc->GetPDDoc()));
    EXPECT_FALSE(view.Editable());
    view.Current().layout = 2;
    EXPECT_TRUE(view.Write(doc->GetPDDoc()));
    // Checked after both writes, so it covers the title change and the layout change together.
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(ReadInfoText(InfoOf(doc), "Title"), "Secret title");
}

// Loads a small three-page file for each catalog variant and compares what the tab would show.
// Values the tab has no choice for, such as TwoPageLeft or UseOC, must come out as its default
// choice.
TEST_F(DocumentProperties, InitialViewReadsTheCatalog)
{
    struct Case {
        const char* name;
        std::string catalog;
        // The numbers are positions in the tab's lists. As the cases here and the write test show,
        // layout 2 is OneColumn, 3 TwoPageRight and 4 TwoColumnRight; navigation 1 is UseOutlines
        // and 2 UseThumbs; windowTitle is 0 when DisplayDocTitle is true and 1 otherwise.
        int layout;
        int navigation;
        bool fullScreen;
        int windowTitle;
        std::string page;
        std::string zoom;
    };
    // The pages are objects 3, 4 and 5, so a destination on 5 0 R shows as page "3". A zoom factor
    // of 1.5 shows as "150%" and 0.125 as "12.5%", while a factor of 0 means no zoom was set and
    // shows as Default. With FullScreen as PageMode, the pane is taken from NonFullScreenPageMode.
    // An action that is not a GoTo leaves page and zoom at their defaults.
    const std::vector<Case> cases = {
        {"nothing set", "", 0, 0, false, 1, "1", "Default"},
        {"TwoPageLeft shows Default", "/PageLayout /TwoPageLeft /PageMode /UseThumbs", 0, 2, false, 1, "1",
         "Default"},
        {"facing continuous", "/PageLayout /TwoColumnRight /PageMode /UseOC", 4, 0, false, 1, "1", "Default"},
        {"full screen over bookmarks",
         "/PageMode /FullScreen /ViewerPreferences << /NonFullScreenPageMode /UseOutlines /DisplayDocTitle true >>",
         0, 1, true, 0, "1", "Default"},
        {"full screen alone", "/PageMode /FullScreen", 0, 0, false, 1, "1", "Default"},
        {"page 3 at 150 %", "/OpenAction << /S /GoTo /D [5 0 R /XYZ null null 1.5] >>", 0, 0, false, 1, "3",
         "150%"},
        {"12.5 % from an unset -32768", "/OpenAction << /S /GoTo /D [4 0 R /XYZ -32768 -32768 0.125] >>", 0, 0,
         false, 1, "2", "12.5%"},
        {"zoom 0", "/OpenAction << /S /GoTo /D [3 0 R /XYZ 0 0 0] >>", 0, 0, false, 1, "1", "Default"},
        {"page width", "/OpenAction << /S /GoTo /D [4 0 R /FitH 700] >>", 0, 0, false, 1, "2", "Page width"},
        {"a destination array", "/OpenAction [5 0 R /Fit]", 0, 0, false, 1, "3", "Page height"},
        {"javascript", "/OpenAction << /S /JavaScript /JS (app.alert(1);) >>", 0, 0, false, 1, "1", "Default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vqtest::PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + c.catalog + " >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
        for (int n = 3; n <= 5; ++n)
            b.Object(n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
        b.Section("/Root 1 0 R");
        CVqAVDoc* doc = Open(Write(std::string(c.name) + ".pdf", b.Bytes()));
        ASSERT_NE(doc, nullptr);
        CVqDocPropInitialViewModel model;
        ASSERT_TRUE(model.Load(doc->GetPDDoc()));
        const auto& v = model.Current();
        EXPECT_EQ(v.layout, c.layout);
        EXPECT_EQ(v.navigation, c.navigation);
        EXPECT_EQ(v.checks[CVqDocPropInitialViewModel::kFullScreen], c.fullScreen);
        EXPECT_EQ(v.windowTitle, c.windowTitle);
        EXPECT_EQ(v.page, c.page);
        EXPECT_EQ(v.zoom, c.zoom);
        EXPECT_EQ(model.PageCount(), 3);
        // Closed before the next case, so that no document stays open from one file to the next.
        app.DocTemplate().CloseAllDocuments();
    }
}

// Makes three rounds of load, edit and write on one document. Each round loads a new model, so its
// edits are measured against what the round before stored.
TEST_F(DocumentProperties, InitialViewWritesOnlyWhatTheUserChanged)
{
    const fs::path file = Copy("docprops/info.pdf", "view.pdf");
    CVqAVDoc* doc = Open(file);
    ASSERT_NE(doc, nullptr);
    // This handle, like prefs further down, is kept through the writes and the saves and shows the
    // current entries each time it is asked.
    const CosObj catalog = CatalogOf(doc);
    CosDoc cos = VqPDDocGetCosDoc(doc->GetPDDoc());
    // A JavaScript open action that the tab cannot show.
    const CosObj js = VqCosNewDict(cos, false, 2);
    VqCosDictPut(js, Atom("S"), VqCosNewName(cos, false, Atom("JavaScript")));
    // Put in before Load, so the model meets an open action it shows as page 1 at Default. If it
    // wrote that view back, the script would be lost.
    VqCosDictPut(catalog, Atom("OpenAction"), js);

    CVqDocPropInitialViewModel model;
    ASSERT_TRUE(model.Load(doc->GetPDDoc()));
    EXPECT_EQ(model.Current().layout, 0) << "TwoColumnLeft shows as Default";
    EXPECT_EQ(model.Current().navigation, 0) << "UseOC shows as Page only";
    model.Current().checks[CVqDocPropInitialViewModel::kCenterWindow] = true;
    model.Current().windowTitle = 0;
    ASSERT_TRUE(model.Write(doc->GetPDDoc()));
    // The sample's layout and pane, which the tab could not show, are still there. Had Write
    // stored the shown defaults, both names would have changed.
    EXPECT_EQ(NameAt(catalog, "PageLayout"), "TwoColumnLeft");
    EXPECT_EQ(NameAt(catalog, "PageMode"), "UseOC");
    EXPECT_EQ(NameAt(VqCosDictGet(catalog, Atom("OpenAction")), "S"), "JavaScript");
    const CosObj prefs = VqCosDictGet(catalog, Atom("ViewerPreferences"));
    EXPECT_TRUE(VqCosBooleanValue(VqCosDictGet(prefs, Atom("CenterWindow"))));
    EXPECT_TRUE(VqCosBooleanValue(VqCosDictGet(prefs, Atom("DisplayDocTitle"))));
    EXPECT_FALSE(VqCosDictKnown(prefs, Atom("FitWindow"))) << "an untouched box writes nothing";

    // Page 3 at 150 %, full screen over bookmarks, facing.
    CVqDocPropInitialViewModel second;
    ASSERT_TRUE(second.Load(doc->GetPDDoc()));
    EXPECT_EQ(second.Current().windowTitle, 0);
    second.Current().page = "3";
    second.Current().zoom = "150%";
    second.Current().navigation = 1;
    second.Current().checks[CVqDocPropInitialViewModel::kFullScreen] = true;
    second.Current().layout = 3;
    ASSERT_TRUE(second.Write(doc->GetPDDoc()));
    EXPECT_EQ(NameAt(catalog, "PageLayout"), "TwoPageRight");
    EXPECT_EQ(NameAt(catalog, "PageMode"), "FullScreen");
    // PageMode is taken up by FullScreen, so the pane chosen by navigation 1 goes into the viewer
    // preferences.
    EXPECT_EQ(NameAt(prefs, "NonFullScreenPageMode"), "UseOutlines");
    const CosObj action = VqCosDictGet(catalog, Atom("OpenAction"));
    EXPECT_EQ(NameAt(action, "S"), "GoTo");
    const CosObj d = VqCosDictGet(action, Atom("D"));
    // The five elements are the page, the name XYZ, left, top and zoom.
    ASSERT_EQ(VqCosArrayLength(d), 5);
    // The core counts pages from 0, so index 2 is the page typed as "3". The destination must
    // refer to that page's own object. The acquired page is released again after the comparison.
    PDPage third = VqPDDocAcquirePage(doc->GetPDDoc(), 2);
    EXPECT_TRUE(VqCosObjEqual(VqCosArrayGet(d, 0), VqPDPageGetCosObj(third)));
    VqPDPageRelease(third);
    EXPECT_EQ(VqASAtomGetString(VqCosNameValue(VqCosArrayGet(d, 1))), std::string("XYZ"));
    EXPECT_EQ(VqCosObjGetType(VqCosArrayGet(d, 2)), CosNull) << "unset coordinates are null";
    EXPECT_EQ(VqCosObjGetType(VqCosArrayGet(d, 3)), CosNull);
    // Zoom is a 16.16 fixed number: 1.5 * 65536 = 98304.
    EXPECT_EQ(VqCosFixedValue(VqCosArrayGet(d, 4)), 98304);
    ASSERT_TRUE(doc->OnFileSave());
    EXPECT_TRUE(QpdfCheck(file));

    // Unchecking full screen stores the pane alone; page 1 at Default drops
    // the open action.
    CVqDocPropInitialViewModel third2;
    // Reads back what the second round wrote, which shows that the stored entries give the same
    // texts and boxes the user had entered.
    ASSERT_TRUE(third2.Load(doc->GetPDDoc()));
    EXPECT_EQ(third2.Current().page, "3");
    EXPECT_EQ(third2.Current().zoom, "150%");
    EXPECT_TRUE(third2.Current().checks[CVqDocPropInitialViewModel::kFullScreen]);
    third2.Current().checks[CVqDocPropInitialViewModel::kFullScreen] = false;
    third2.Current().page = "1";
    third2.Current().zoom = "Default";
    ASSERT_TRUE(third2.Write(doc->GetPDDoc()));
    // The pane moves back from the viewer preferences to PageMode, and the preference it had been
    // kept in is removed so that the two cannot disagree.
    EXPECT_EQ(NameAt(catalog, "PageMode"), "UseOutlines");
    EXPECT_FALSE(VqCosDictKnown(prefs, Atom("NonFullScreenPageMode")));
    EXPECT_FALSE(VqCosDictKnown(catalog, Atom("OpenAction")));
    ASSERT_TRUE(doc->OnFileSave());
    EXPECT_TRUE(QpdfCheck(file));
}

TEST_F(DocumentProperties, ADestinationArrayOpenActionStaysUnlessPageOrZoomChange)
{
    // FitR has no zoom text of its own and shows as Default, so the tab cannot express this
    // destination. Writing it again would lose the rectangle.
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /OpenAction [3 0 R /FitR 0 0 50 50] >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    b.Section("/Root 1 0 R");
    CVqAVDoc* doc = Open(Write("dest.pdf", b.Bytes()));
    ASSERT_NE(doc, nullptr);
    CVqDocPropInitialViewModel model;
    ASSERT_TRUE(model.Load(doc->GetPDDoc()));
    model.Current().layout = 2;
    ASSERT_TRUE(model.Write(doc->GetPDDoc()));
    const CosObj open = VqCosDictGet(CatalogOf(doc), Atom("OpenAction"));
    // A rewritten open action would be a GoTo dictionary. An array that still has six elements,
    // the page, FitR and four coordinates, is the original one.
    ASSERT_EQ(VqCosObjGetType(open), CosArray);
    EXPECT_EQ(VqCosArrayLength(open), 6);
    EXPECT_EQ(NameAt(CatalogOf(doc), "PageLayout"), "OneColumn");
}

// Covers the two checks made on typed text and the way a stored zoom is turned into text.
TEST_F(DocumentProperties, InitialViewChecksWhatIsTyped)
{
    struct ZoomCase {
        const char* typed;
        bool ok;
        const char* result;
    };
    // The accepted range includes both ends, 12.5 and 1600. The percent sign may be left out and
    // is added to the result, but a second one makes the text invalid. The words of the list, such
    // as "Page width", are accepted as they are.
    const ZoomCase zooms[] = {{"150", true, "150%"},   {"150%", true, "150%"},  {"12.5", true, "12.5%"},
                              {"1600%", true, "1600%"}, {"2000", false, ""},     {"12.4", false, ""},
                              {"abc", false, ""},       {"", false, ""},         {"Page width", true, "Page width"},
                              {"50%%", false, ""}};
    for (const ZoomCase& z : zooms) {
        SCOPED_TRACE(z.typed);
        std::string result;
        EXPECT_EQ(CVqDocPropInitialViewModel::CheckZoomText(z.typed, result), z.ok);
        // For refused text the result string is not compared, so callers have nothing here to rely
        // on but the return value.
        if (z.ok) {
            EXPECT_EQ(result, z.result);
        }
    }
    // With three pages, 1 to 3 are valid. Zero, a page past the end, a negative number, letters
    // and an empty box are refused.
    for (const auto& [text, ok] : std::vector<std::pair<std::string, bool>>{
             {"1", true}, {"3", true}, {"0", false}, {"", false}, {"4", false}, {"-1", false}, {"x", false}})
        EXPECT_EQ(CVqDocPropInitialViewModel::PageTextValid(text, 3), ok) << text;

    struct Shown {
        const char* fit;
        ASFixed zoom;
        const char* text;
    };
    // The zoom is a 16.16 fixed number: 8192 / 65536 = 0.125 gives 12.5%. 80904 / 65536 is
    // 1.234497, or 123.4497%, and shows as 123.44%, so further digits are cut and not rounded. For
    // the Fit kinds the name decides and the number is not used: FitR with 65536 is still Default.
    const Shown shown[] = {{"XYZ", 98304, "150%"},       {"XYZ", 8192, "12.5%"},        {"XYZ", 0, "Default"},
                           {"XYZ", 80904, "123.44%"},     {"FitH", 0, "Page width"},     {"Fit", 0, "Page height"},
                           {"FitBH", 0, "Visible content"}, {"FitR", 65536, "Default"}};
    for (const Shown& s : shown)
        EXPECT_EQ(CVqDocPropInitialViewModel::ZoomText(s.fit, s.zoom), s.text) << s.fit << " " << s.zoom;
}

TEST_F(DocumentProperties, DatesShowInWordsAndTheYear19100IsRepaired)
{
    // Now: Wednesday, March 6 2024, 10:00 in UTC.
    const ASTimeRec now{2024, 3, 6, 10, 0, 0, 0, 3, 0};
    // Dates are shown in the local zone, so it is fixed to UTC here. Otherwise the expected hours,
    // and near midnight the words Today and Yesterday, would depend on the machine.
    const vqtest::ScopedTimeZone utc("UTC");
    struct Case {
        const char* name;
        const char* text;
        const char* shown;
    };
    // A zone offset is taken off to reach UTC: 14:03:09 at +01 is 13:03:09, and at -0130 it is
    // 15:33:09. The year 19100 comes from writing "19" before the years since 1900, which were 100
    // in 2000. Text that cannot be read as a date gives an empty string, and so does a zone with
    // three digits.
    const Case cases[] = {
        {"an earlier month", "D:20240205140309Z", "Monday, February 5 2024, 14:03:09"},
        {"today", "D:20240306080000Z", "Today, March 6 2024, 08:00:00"},
        {"yesterday", "D:20240305235959Z", "Yesterday, March 5 2024, 23:59:59"},
        {"a zone moves the time", "D:20240305140309+01'00'", "Yesterday, March 5 2024, 13:03:09"},
        {"last day of the previous month keeps its weekday", "D:20240229120000Z", "Thursday, February 29 2024, 12:00:00"},
        {"year 2000 written 19100", "D:191000101120000", "Saturday, January 1 2000, 12:00:00"},
        {"a zone without the closing apostrophe", "D:20240305140309-01'00", "Yesterday, March 5 2024, 15:03:09"},
        {"a zone without apostrophes", "D:20240305140309-0130", "Yesterday, March 5 2024, 15:33:09"},
        {"a zone of hours alone", "D:20240305140309+02", "Yesterday, March 5 2024, 12:03:09"},
        {"a zone of hours and one apostrophe", "D:20240305140309+02'", "Yesterday, March 5 2024, 12:03:09"},
        {"a zone with three digits", "D:20240305140309+021", ""},
        {"empty", "", ""},
        {"not a date", "yesterday-ish", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatDocDate(c.text, &now), c.shown);
    }
    // The repair acts on the text alone: 19100 becomes 2000 and the remaining digits stay. Dates
    // with a proper year come back unchanged, with or without a time and zone.
    EXPECT_EQ(RepairDateText("D:191000101120000"), "D:20000101120000");
    EXPECT_EQ(RepairDateText("D:20240305140309+01'00'"), "D:20240305140309+01'00'");
    EXPECT_EQ(RepairDateText("D:20001231"), "D:20001231");
    // The clock is read when no time is given.
    EXPECT_NE(FormatDocDate("D:20240305140309Z"), "");

    // In the viewer's zone as it was on the date's day, summer time or not.
    const char* const months[] = {"January", "February", "March", "April", "May", "June", "July"};
    for (const vqtest::LocalDateCase& c : vqtest::kLocalDateCases) {
        SCOPED_TRACE(c.name);
        // Replaces the UTC zone for this one case and lasts until the end of the loop body.
        const vqtest::ScopedTimeZone zone(c.zone);
        const std::string shown = FormatDocDate(c.pdfDate, &now);
        // The names listed above end with July, so a case in kLocalDateCases must not have a later
        // month.
        const std::string tail = std::string(months[c.month - 1]) + " " + std::to_string(c.day) + " " +
                                 std::to_string(c.year) + ", " + c.Clock();
        // Just the end of the text is compared, because the word in front depends on the weekday.
        // Requiring shown to be longer than tail makes sure that there is such a word.
        EXPECT_TRUE(shown.size() > tail.size() && shown.compare(shown.size() - tail.size(), tail.size(), tail) == 0)
            << shown << " is not ..." << tail;
    }
}

TEST_F(DocumentProperties, FileSizePageSizeAndLocationTexts)
{
    // The unit changes to MB at exactly 1048576 bytes. One byte less is 1023.999 KB, which is
    // rounded and shows as 1024.00 KB. The byte count is grouped in threes with spaces.
    const std::pair<ASUns64, const char*> sizes[] = {
        {0, "0.00 KB (0 Bytes)"},
        {123, "0.12 KB (123 Bytes)"},
        {2048, "2.00 KB (2 048 Bytes)"},
        {1048575, "1024.00 KB (1 048 575 Bytes)"},
        {1048576, "1.00 MB (1 048 576 Bytes)"},
        {123456789, "117.74 MB (123 456 789 Bytes)"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(FileSizeText(bytes), text);
    // A file that cannot be found gives an empty text, not a size of zero.
    EXPECT_EQ(GetFileSizeText("/no/such/file.pdf"), "");

    // The same A4 page in each unit: 595 / 72 = 8.26 inches, times 2.54 is 20.99 cm. A unit number
    // outside the list gives an empty text.
    const std::pair<ASInt32, const char*> units[] = {
        {0, "8.26 x 11.69 in"}, {1, "20.99 x 29.70 cm"}, {2, "209.90 x 297.04 mm"}, {3, "595 x 842 pt"}, {4, ""}};
    for (const auto& [unit, text] : units)
        EXPECT_EQ(PageSizeText(595, 842, unit), text) << unit;

    // Ten pixels a byte: the folder is cut until it is narrower than 551.
    auto width = [](const std::string& s) { return static_cast<int>(s.size()) * 10; };
    EXPECT_EQ(GetLocationText("/home/ann/report.pdf", width), "/home/ann");
    const std::string deep = "/" + std::string(80, 'd') + "/file.pdf";
    // The slash and 54 letters are 55 characters, 550 pixels; one letter more would make 560. The
    // three dots are added after the cut and are not part of the measured width.
    EXPECT_EQ(GetLocationText(deep, width), "/" + std::string(54, 'd') + "...");
    EXPECT_EQ(DocumentFileName("/home/ann/report.pdf"), "report.pdf");
    // A backslash separates folders as well, so paths in the Windows form give their file name
    // too.
    EXPECT_EQ(DocumentFileName("C:\\docs\\a.pdf"), "a.pdf");
}

TEST_F(DocumentProperties, FontsAreListedWithTypeAndEncoding)
{
    CVqAVDoc* doc = Open(Copy("fonts/simple-fonts.pdf", "simple.pdf"));
    ASSERT_NE(doc, nullptr);
    // Each font is joined into one line of text, so a single comparison covers the fields, the
    // number of fonts and their order.
    std::vector<std::string> rows;
    for (const DocPropFontItem& f : ListDocumentFonts(doc->GetPDDoc()))
        rows.push_back(f.name + " | " + f.type + " | " + f.encoding + " | " + std::to_string(f.image));
    // The Type 3 font has no name and is not listed.
    EXPECT_EQ(rows, (std::vector<std::string>{"DejaVuSans (Embedded Subset) | TrueType | Built-in | 1",
                                              "Helvetica | Type 1 | Built-in | 0", "Courier | Type 1 | Built-in | 0"}))
        << "the subset shared by both pages is listed once";

    CVqAVDoc* cid = Open(Copy("fonts/cid-truetype.pdf", "cid.pdf"));
    ASSERT_NE(cid, nullptr);
    const std::vector<DocPropFontItem> cidFonts = ListDocumentFonts(cid->GetPDDoc());
    // An ASSERT, because the lines below read element 0.
    ASSERT_EQ(cidFonts.size(), 1u);
    EXPECT_EQ(cidFonts[0].name, "DejaVuSans (Embedded Subset)");
    EXPECT_EQ(cidFonts[0].type, "TrueType (CID)");
    // For a composite font the encoding shown is the name of its character map, here Identity-H.
    EXPECT_EQ(cidFonts[0].encoding, "Identity-H");
    EXPECT_EQ(cidFonts[0].image, 1);
}

// Each font object tests one rule of the list. The fonts have no descriptors or font files, so the
// texts come from the font dictionaries alone.
TEST_F(DocumentProperties, FontNamesTypesAndEncodingsOfHandMadeFonts)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << "
                "/F1 5 0 R /F2 6 0 R /F3 7 0 R >> >> >>");
    b.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << "
                "/F1 5 0 R /F4 8 0 R /F5 9 0 R /F6 10 0 R >> >> >>");
    // On both pages F1 refers to this object, so it must be listed once. Having no Encoding entry,
    // it shows as Built-in.
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
    // A subset tag is six capital letters and a plus sign. AB+ is too short, so it stays part of
    // the name and the font is not called a subset. An encoding dictionary with Differences shows
    // as Custom.
    b.Object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /AB+Symbolic /Encoding << /Differences [65 /a] >> >>");
    // The six-letter tag is removed from the name and shown as "(Embedded Subset)" instead. The
    // type comes from the descendant font: CIDFontType0 gives "Type 1 (CID)".
    b.Object(7, "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Gothic /Encoding /Identity-H "
                "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+Gothic "
                "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>] >>");
    // The same base font as object 5 but a different object with its own encoding. It gets a row
    // of its own, which shows that fonts are told apart by object and not by name.
    b.Object(8, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /MacRomanEncoding >>");
    b.Object(9, "<< /Type /Font /Subtype /MMType1 /BaseFont /Minion_MM /Encoding /StandardEncoding >>");
    b.Object(10, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Bold /Encoding /WinAnsiEncoding >>");
    b.Section("/Root 1 0 R");
    CVqAVDoc* doc = Open(Write("fonts.pdf", b.Bytes()));
    ASSERT_NE(doc, nullptr);
    std::vector<std::string> rows;
    for (const DocPropFontItem& f : ListDocumentFonts(doc->GetPDDoc()))
        rows.push_back(f.name + " | " + f.type + " | " + f.encoding + " | " + std::to_string(f.image));
    // The rows follow the pages, and within a page the order of its Font resources.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "Times-Roman | Type 1 | Built-in | 0",
                        "AB+Symbolic | Type 1 | Custom | 0",
                        "Gothic (Embedded Subset) | Type 1 (CID) | Identity-H | 2",
                        "Times-Roman | Type 1 | Roman | 0",
                        "Minion_MM | MM | Standard | 0",
                        "Arial,Bold | TrueType | Ansi | 1",
                    }))
        << "one font object on two pages once; the same name in two objects twice";
}

// Goes through the command table as the menu would: the command is off without a document, and
// opening one turns it on. DisplayDocTitle is true in this file, so the window caption shows the
// title and not the file name.
TEST_F(DocumentProperties, TheCommandOpensTheDialogOnTheActiveDocumentAndShowsANewTitle)
{
    CVqAVCommandTable& commands = app.AppFrame().Commands();
    EXPECT_FALSE(commands.Update(CVqAVAppFrame::kCmdDocumentProperties).enabled);
    CVqAVDoc* doc = Open(Write("caption.pdf", OnePagePdf("/ViewerPreferences << /DisplayDocTitle true >>")));
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(commands.Update(CVqAVAppFrame::kCmdDocumentProperties).enabled);

    // The user types a title and presses OK.
    ui.onProperties = [&] {
        CVqDocPropSummaryModel model;
        model.Load(doc->GetPDDoc());
        model.Value(CVqDocPropSummaryModel::kTitle) = kGreek;
        model.Write(doc->GetPDDoc());
    };
    // Removes the captions that opening the document produced, so the last one checked below must
    // come from running the command.
    ui.captions.clear();
    EXPECT_TRUE(commands.Execute(CVqAVAppFrame::kCmdDocumentProperties));
    EXPECT_EQ(ui.propertiesShown, std::vector<ASInt32>{0});
    // An ASSERT, since calling back() on an empty list is undefined.
    ASSERT_FALSE(ui.captions.empty());
    // The caption follows the new title although the file has not been saved; the document is
    // still marked as modified.
    EXPECT_EQ(ui.captions.back(), std::string(AVLoadString(kAVStrProductName)) + " - " + kGreek);
    EXPECT_TRUE(doc->IsModified());
}

}  // namespace
