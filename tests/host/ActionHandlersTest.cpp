// The program's own action handlers on real documents: performing through
// the document's perform service, descriptions, editing through the dialogs'
// cabs, file references and the confirmations before anything from a
// document reaches the desktop.

#include <sys/stat.h>

#include <cstring>
#include <sstream>

#include "core/hft/VqHFTCall.h"
#include "host/app/VqAVServices.h"
#include "host/dialogs/CVqDocPropInitialViewModel.h"
#include "host/dialogs/CVqGoToRemoteModel.h"
#include "host/dialogs/CVqAVUndoManager.h"
#include "host/dialogs/CVqObjPropsActionList.h"
#include "host/dialogs/CVqObjPropsSheet.h"
#include "host/dialogs/VqAVActionHandlers.h"
#include "tests/host/PageViewSupport.h"
#include "tests/support/RaisedCode.h"

using namespace vq::hft;

namespace hosttest {
namespace {

// Gives the string's atom, so a name read with VqCosNameValue can be compared directly, as in
// VqCosNameValue(obj) == A("XYZ").
ASAtom A(const char* s) { return VqASAtomFromString(s); }

// The cases name paths this test never creates, so the expected results follow from the text of
// the document's path and the reference alone.
TEST(ActionFileReferences, ResolveAgainstTheDocumentsFolder)
{
    // A reference may climb as far as the root but not past it. From /x/y/doc.pdf the folder is
    // /x/y, so "../a.pdf" gives /x/a.pdf. From /x/doc.pdf two steps up would leave the root, and
    // the result is empty rather than clamped to /a.pdf. A backslash separates folders like a
    // slash, and the dot of ".hidden.pdf" belongs to the name. An empty document path has no
    // folder, so only an absolute reference resolves.
    struct Case {
        const char* doc;
        const char* reference;
        const char* expected;  // null: unknown
    } cases[] = {
        {"/home/u/x/doc.pdf", "/docs/a.pdf", "/docs/a.pdf"},
        {"/x/y/doc.pdf", "../a.pdf", "/x/a.pdf"},
        {"/x/doc.pdf", "../../a.pdf", nullptr},
        {"/doc.pdf", "../a.pdf", nullptr},
        {"/x/doc.pdf", "sub/b.pdf", "/x/sub/b.pdf"},
        {"/x/doc.pdf", "sub\\b.pdf", "/x/sub/b.pdf"},
        {"/x/doc.pdf", "./b.pdf", "/x/b.pdf"},
        {"/x/doc.pdf", ".hidden.pdf", "/x/.hidden.pdf"},
        {"/x/doc.pdf", "", nullptr},
        {"", "b.pdf", nullptr},
        {"", "/abs/b.pdf", "/abs/b.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.doc) + " + " + c.reference);
        const auto got = ResolveFileReference(c.doc, c.reference);
        // value_or makes an unexpected empty result fail with the text "unknown" instead of
        // reading an empty optional.
        if (c.expected)
            EXPECT_EQ(got.value_or("unknown"), c.expected);
        else
            EXPECT_FALSE(got.has_value());
    }
}

TEST(ActionUris, BaseJoiningAndPlainSchemes)
{
    EXPECT_EQ(JoinUriBase("http://ex.org/a/", "./b.html"), "http://ex.org/a/b.html");
    EXPECT_EQ(JoinUriBase("http://ex.org/a/", "../b.html"), "http://ex.org/a/b.html");
    EXPECT_EQ(JoinUriBase("http://ex.org/a", "./b.html"), "http://ex.org/a/b.html");
    EXPECT_EQ(JoinUriBase("", "./b.html"), "./b.html");
    // A reference with its own scheme wins over the base.
    EXPECT_EQ(JoinUriBase("http://ex.org/", "http://other/"), "http://other/");
    // The scheme is compared without regard to case. An address with no scheme at all, such as
    // "ex.org", does not count as plain.
    EXPECT_TRUE(IsPlainWebAddress("HTTPS://ex.org"));
    EXPECT_TRUE(IsPlainWebAddress("mailto:a@b.c"));
    for (const char* other : {"file:///etc/passwd", "javascript:alert(1)", "ex.org", "smb://host/share"})
        EXPECT_FALSE(IsPlainWebAddress(other)) << other;
}

// Builds small action dictionaries inside the document that doc points to, so a test must open a
// document before it calls Action, Uri, Launch, GoToR or Parse.
class ActionHandlers : public PageViewTest {
protected:
    void SetUp() override
    {
        PageViewTest::SetUp();
        // Performing, describing and editing look a handler up by its type, so the handlers must
        // be registered before a test body runs.
        RegisterBuiltInActionHandlers();
    }

    // Read from doc on each call: once a test assigns another document to doc, new objects go into
    // that one.
    CosDoc Cos() const { return VqPDDocGetCosDoc(doc->GetPDDoc()); }
    // Sets only S. The caller adds the target (D, F or URI) and, for a chain, Next.
    CosObj Action(const char* type)
    {
        CosObj a = VqCosNewDict(Cos(), 1, 4);
        VqCosDictPut(a, A("S"), VqCosNewName(Cos(), 0, A(type)));
        return a;
    }
    // The length is passed along with the text, so an empty address gives a string of length 0
    // rather than a missing key.
    CosObj Uri(const char* address)
    {
        CosObj a = Action("URI");
        VqCosDictPut(a, A("URI"), VqCosNewString(Cos(), 0, address, static_cast<ASInt32>(std::strlen(address))));
        return a;
    }
    // Here F is a dictionary that holds the reference under its own F, the form a Launch needs to
    // be performed. GoToR below puts the plain string under F instead, so the tests cover both
    // forms.
    CosObj Launch(const std::string& reference)
    {
        CosObj spec = VqCosNewDict(Cos(), 0, 2);
        VqCosDictPut(spec, A("F"),
                     VqCosNewString(Cos(), 0, reference.c_str(), static_cast<ASInt32>(reference.size())));
        CosObj a = Action("Launch");
        VqCosDictPut(a, A("F"), spec);
        return a;
    }
    CosObj GoToR(const std::string& reference, const std::string& dest)
    {
        CosObj a = Action("GoToR");
        VqCosDictPut(a, A("F"), VqCosNewString(Cos(), 0, reference.c_str(), static_cast<ASInt32>(reference.size())));
        VqCosDictPut(a, A("D"), Parse(dest));
        return a;
    }
    // A destination array from numbers and names: "[2 /XYZ 0 0 2.0]".
    CosObj Parse(const std::string& text)
    {
        CosObj array = VqCosNewArray(Cos(), 0, 6);
        // Cuts off the two brackets, so "[2 /XYZ 0 0 2.0]" is read as five words. Words are split
        // at blanks only; a nested array cannot be written this way.
        std::istringstream in(text.substr(1, text.size() - 2));
        std::string word;
        for (ASInt32 i = 0; in >> word; ++i) {
            // The spelling picks the type: a leading slash makes a name, a decimal point makes a
            // 16.16 fixed number, anything else except null an integer. So "1.5" becomes 98304
            // while "100" stays the integer 100; write "2.0" where a fixed zoom is wanted.
            if (word[0] == '/')
                VqCosArrayPut(array, i, VqCosNewName(Cos(), 0, A(word.c_str() + 1)));
            else if (word == "null")
                VqCosArrayPut(array, i, VqCosNewNull());
            else if (word.find('.') != std::string::npos)
                VqCosArrayPut(array, i, VqCosNewFixed(Cos(), 0, static_cast<ASFixed>(std::stod(word) * 65536)));
            else
                VqCosArrayPut(array, i, VqCosNewInteger(Cos(), 0, std::stoi(word)));
        }
        return array;
    }
    // Calls the handler's Describe slot directly with a fresh cab and flattens what it wrote into
    // lines. A handler that writes nothing gives an empty list, which the tests use to recognise a
    // failed description.
    std::vector<std::string> Describe(const char* type, CosObj action)
    {
        AVActionHandler entry = VqAVAppGetActionHandlerByType(A(type));
        ASCab cab = VqASCabNew();
        VqAVActionHandlerGetProcs(entry)->Describe(entry, doc->Handle(), action, cab);
        std::vector<std::string> lines;
        // Numbered lines may be strings or texts. The first index that holds neither ends the
        // list, so a gap would hide the lines after it.
        for (int i = 0;; ++i) {
            const std::string key = std::to_string(i);
            const ASCabValueType t = VqASCabGetType(cab, key.c_str());
            if (t == kASCabTypeString)
                lines.push_back(VqASCabGetString(cab, key.c_str()));
            else if (t == kASCabTypeText)
                lines.push_back(VqASTextGetScriptString(VqASCabGetText(cab, key.c_str()), 0));
            else
                break;
        }
        // Named entries follow the numbered ones in this fixed order, whatever order the handler
        // wrote them in, so the expected lists stay stable.
        for (const char* key : {"Path", "Page", "FitType"})
            if (VqASCabGetType(cab, key) == kASCabTypeString)
                lines.push_back(VqASCabGetString(cab, key));
        // The lines are already copied into std::string, so the cab can go before they are
        // returned.
        VqASCabDestroy(cab);
        return lines;
    }
    // The alerts recorded so far, oldest first. Nothing is cleared here; a test that counts from a
    // certain point clears ui.alertRequests itself.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> m;
        for (const auto& r : ui.alertRequests)
            m.push_back(r.message);
        return m;
    }
};

TEST_F(ActionHandlers, RegisteredInOrderAndReadThroughTheSlots)
{
    OpenView(UniformPdf(1));
    std::vector<std::string> order;
    // The callback is a plain function without captures, so the vector travels through the data
    // pointer. Returning 1 keeps the enumeration going to the next handler.
    VqAVAppEnumActionHandlers(
        [](ASAtom type, const char*, void* data) -> ASBool {
            static_cast<std::vector<std::string>*>(data)->push_back(VqASAtomGetString(type));
            return 1;
        },
        &order);
    EXPECT_EQ(order, (std::vector<std::string>{"GoTo", "GoToR", "URI", "Launch"}));
    AVActionHandler goTo = VqAVAppGetActionHandlerByType(A("GoTo"));
    EXPECT_EQ(VqAVActionHandlerGetType(goTo), A("GoTo"));
    // The blank at the end belongs to the name; the action tab's titles are compared with the same
    // text.
    EXPECT_STREQ(VqAVActionHandlerGetUIName(goTo), "Go to a page in this document ");
    EXPECT_EQ(VqAVActionHandlerGetProcs(goTo)->size, 96u);
    // A web link has no Edit slot; its dialog is reached through EditEx, so callers must check a
    // slot before using it.
    EXPECT_EQ(VqAVActionHandlerGetProcs(VqAVAppGetActionHandlerByType(A("URI")))->Edit, nullptr);
    // The unary plus turns each lambda into a plain function pointer. Without it the three have
    // different types and the loop's list could not be deduced.
    for (auto call : {+[] { VqAVActionHandlerGetType(nullptr); }, +[] { VqAVActionHandlerGetUIName(nullptr); },
                      +[] { VqAVActionHandlerGetProcs(nullptr); }})
        EXPECT_EQ(vqtest::RaisedCode(call), kVqErrViewerBadRecord);
    // Registering again leaves one entry per type.
    RegisterBuiltInActionHandlers();
    // Counts 4, not 8: a second registration replaces or keeps the entry of a type instead of
    // adding another.
    EXPECT_EQ(app.Registries().ActionHandlerCount(), 4u);
}

// The opening page holds whether the view has its size when the document
// opens or only later (a program's first document, its frame not yet shown),
// and wherever the newest catalog has the action: in a file's one catalog or
// in the update a save through the Initial View tab appended.
TEST_F(ActionHandlers, AnOpenActionGoesToItsPageOnEveryOpen)
{
    // A file with a single catalog. Objects 3 to 6 are the pages, so the destination's object 5 is
    // the third page, index 2, the same page the other file reaches through the tab.
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /OpenAction << /S /GoTo /D [5 0 R /Fit] >> >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>");
    for (int i = 3; i <= 6; ++i)
        b.Object(i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>");
    b.Section("/Root 1 0 R");
    const fs::path fit = Write("open-at-3.pdf", b.Bytes());

    // Page 3 at the default zoom chosen in the tab and saved into the file.
    const fs::path saved = Write("saved-at-3.pdf", UniformPdf(4, 200, 300));
    const auto before = fs::file_size(saved);
    OpenView(UniformPdf(4, 200, 300), "unused.pdf");
    doc = Open(saved);
    ASSERT_NE(doc, nullptr);
    CVqDocPropInitialViewModel tab;
    ASSERT_TRUE(tab.Load(doc->GetPDDoc()));
    // The tab holds the page as the user types it, counted from 1, so "3" must open index 2. Load
    // comes first because it fills the values that Write then puts into the document.
    tab.Current().page = "3";
    ASSERT_TRUE(tab.Write(doc->GetPDDoc()));
    ASSERT_TRUE(doc->OnFileSave());
    ASSERT_GT(fs::file_size(saved), before) << "saved as an update at the end of the file";
    // With the edited document closed, each case below opens its file anew and takes the opening
    // page from what was saved.
    app.DocTemplate().CloseAllDocuments();

    struct Case {
        const char* name;
        fs::path file;
        bool sizedLater;
    } const cases[] = {
        {"one catalog, sized at once", fit, false},
        {"one catalog, sized later", fit, true},
        {"an update's catalog, sized at once", saved, false},
        {"an update's catalog, sized later", saved, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The size must be set before Open, because the open action runs against whatever size the
        // view has then. 0 by 0 stands for a frame that is not yet shown.
        window.Resize(c.sizedLater ? AVDevSize{0, 0} : AVDevSize{600, 400});
        doc = Open(c.file);
        ASSERT_NE(doc, nullptr);
        CVqAVPageView& v = *doc->GetPageView();
        if (c.sizedLater) {
            // The window takes its new size first, then OnSize tells the view about it.
            window.Resize({600, 400});
            v.OnSize(600, 400);
        }
        // The timer is fired by hand, so the page and scroll position are checked after the
        // repaint step without waiting.
        window.Fire(CVqAVPageView::kRepaintTimer);
        EXPECT_EQ(v.GetPageNum(), 2);
        EXPECT_EQ(v.CurrentPage(), 2);
        const PageViewPage& third = *v.Record(2);
        // The page's top must lie inside the 400 high view; the exact offset is left open. A top
        // at 700 passes with the scroll position at 650, but not at 710, where it is above the
        // view, nor at 300, where it is just below.
        const AVDevPoint at = v.GetScrollPosition();
        EXPECT_LE(at.y, third.y) << "its top in sight";
        EXPECT_LT(third.y, at.y + 400);
        EXPECT_TRUE(Messages().empty());
        app.DocTemplate().CloseAllDocuments();
    }
}

// Index 7 does not exist in a two page document. The handler must report that and leave the view
// on its page rather than go to the nearest one.
TEST_F(ActionHandlers, GoToAPageThatIsGoneSaysSoAndStays)
{
    CVqAVPageView& v = OpenView(UniformPdf(2));
    CosObj a = Action("GoTo");
    VqCosDictPut(a, A("D"), Parse("[7 /Fit]"));
    VqAVDocPerformAction(doc->Handle(), a);
    EXPECT_EQ(v.GetPageNum(), 0);
    EXPECT_EQ(Messages(), (std::vector<std::string>{kRemovedPage}));
}

// Destinations count pages from 0 and descriptions from 1, so [0 ...] reads "Page number: 1".
TEST_F(ActionHandlers, DescriptionsOfGoToAndGoToR)
{
    OpenView(UniformPdf(3));
    auto goTo = [&](const std::string& dest) {
        CosObj a = Action("GoTo");
        VqCosDictPut(a, A("D"), Parse(dest));
        return Describe("GoTo", a);
    };
    EXPECT_EQ(goTo("[0 /FitH 100]"), (std::vector<std::string>{"Page number: 1", "Zoom level: Fit Width"}));
    // A zoom of 1.5 is not among the listed ones, so GoTo describes it as Inherit Zoom. GoToR
    // words it differently: below, an explicit 2.0 is Custom, and null is Inherit Zoom.
    EXPECT_EQ(goTo("[2 /XYZ 0 0 1.5]"), (std::vector<std::string>{"Page number: 3", "Zoom level: Inherit Zoom"}));
    EXPECT_EQ(goTo("[1 /FitR 0 0 10 10]"), (std::vector<std::string>{"Page number: 2", "Zoom level: Custom"}));

    Write("target.pdf", UniformPdf(5));
    // The description shows the resolved path, although the action holds only "target.pdf".
    const std::string path = (dir.path() / "target.pdf").string();
    EXPECT_EQ(Describe("GoToR", GoToR("target.pdf", "[3 /Fit]")),
              (std::vector<std::string>{"File: " + path, "Page:4", "Fit type: Fit Page"}));
    EXPECT_EQ(Describe("GoToR", GoToR("target.pdf", "[0 /XYZ 0 0 2.0]")),
              (std::vector<std::string>{"File: " + path, "Page:1", "Fit type: Custom"}));
    EXPECT_EQ(Describe("GoToR", GoToR("target.pdf", "[0 /XYZ null null null]")),
              (std::vector<std::string>{"File: " + path, "Page:1", "Fit type: Inherit Zoom"}));
    // GoToR gives no lines when its file is missing, while Launch two lines down describes its
    // reference as written, for a file this test never creates.
    EXPECT_TRUE(Describe("GoToR", GoToR("missing.pdf", "[0 /Fit]")).empty());
    EXPECT_EQ(Describe("URI", Uri("http://ex.org/")), (std::vector<std::string>{"http://ex.org/"}));
    EXPECT_EQ(Describe("Launch", Launch("sub/notes.txt")), (std::vector<std::string>{"File: sub/notes.txt"}));
}

// The file is looked up beside the document that holds the action, and the destination is applied
// in the newly opened document.
TEST_F(ActionHandlers, GoToROpensTheOtherFileAtItsDestination)
{
    OpenView(UniformPdf(1), "from.pdf");
    Write("target.pdf", UniformPdf(5));
    // Kept apart so that the new active document can be told from the one the action came from.
    CVqAVDoc* from = doc;
    CosObj missing = GoToR("missing.pdf", "[0 /Fit]");
    // A file that cannot be found opens nothing: the count stays at 1.
    VqAVDocPerformAction(from->Handle(), missing);
    EXPECT_EQ(app.DocTemplate().Count(), 1u);
    VqAVDocPerformAction(from->Handle(), GoToR("target.pdf", "[3 /Fit]"));
    ASSERT_EQ(app.DocTemplate().Count(), 2u);
    CVqAVDoc* target = app.ActiveDocument();
    ASSERT_NE(target, from);
    EXPECT_EQ(target->GetPageView()->GetPageNum(), 3);
}

// Web and mail addresses open at once; another scheme opens only after OK, and then unchanged. An
// empty address neither asks nor opens. The answer 0 marks cases where no question may appear.
TEST_F(ActionHandlers, AWebLinkAsksBeforeAnyOtherScheme)
{
    OpenView(UniformPdf(1), "doc.pdf");
    struct Case {
        const char* address;
        bool asked;
        ASInt32 answer;  // 1 OK, 2 Cancel
        const char* opened;  // null: nothing opened
    } cases[] = {
        {"https://ex.org/a", false, 0, "https://ex.org/a"},
        {"mailto:a@ex.org", false, 0, "mailto:a@ex.org"},
        {"javascript:alert(1)", true, 2, nullptr},
        {"file:///etc/passwd", true, 2, nullptr},
        {"file:///tmp/x.html", true, 1, "file:///tmp/x.html"},
        {"", false, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // The fixture lives through the whole loop, so the records of the case before must go
        // first.
        ui.alertRequests.clear();
        ui.opened.clear();
        ui.alertAnswer = c.answer;
        VqAVDocPerformAction(doc->Handle(), Uri(c.address));
        // This has to be an ASSERT, since the next step reads the first request.
        ASSERT_EQ(ui.alertRequests.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            // The question must show the full address, because the user decides by it.
            EXPECT_NE(ui.alertRequests[0].message.find(c.address), std::string::npos);
        }
        EXPECT_EQ(ui.opened, c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{});
    }

    // No opener to start: the user is told which address did not open.
    ui.alertRequests.clear();
    ui.openSucceeds = false;
    // The scheme is a plain one that asks nothing, so the single alert can only be the report of
    // the failure.
    VqAVDocPerformAction(doc->Handle(), Uri("https://ex.org/b"));
    ASSERT_EQ(ui.alertRequests.size(), 1u);
    EXPECT_NE(ui.alertRequests[0].message.find("could open\nhttps://ex.org/b"), std::string::npos);
}

// The base is read from the URI dictionary in the document's catalog. The joined address is what
// reaches the opener, not the relative one in the action.
TEST_F(ActionHandlers, ARelativeWebLinkJoinsTheCatalogsBase)
{
    Write("based.pdf", OnePagePdf("/URI << /Base (http://ex.org/docs/) >>"));
    doc = Open(dir.path() / "based.pdf");
    ASSERT_NE(doc, nullptr);
    ui.opened.clear();
    VqAVDocPerformAction(doc->Handle(), Uri("./page.html"));
    EXPECT_EQ(ui.opened, (std::vector<std::string>{"http://ex.org/docs/page.html"}));
}

TEST_F(ActionHandlers, LaunchNeverRunsProgramsAndAsksForFiles)
{
    OpenView(UniformPdf(1), "doc.pdf");
    // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
    // the \x7f escape.
    const fs::path program = Write("tool", "\x7f" "ELF....");
    chmod(program.c_str(), 0755);
    Write("run.sh", "#!/bin/sh\necho hi\n");  // not executable, still a script
    // Has neither a telling extension nor an executable bit set here, so its "#!" start is what
    // gives it away.
    Write("hidden", "#!/usr/bin/python3\n");
    Write("notes.txt", "hello");
    Write("odd.zzq", "data");
    // The first three answer OK and must still not open. For notes.txt the answer decides. The
    // last is agreed to but finds no program: the opener is called once, which is why opened is
    // true, and a second alert reports the failure.
    struct Case {
        const char* reference;
        ASInt32 answer;
        bool openSucceeds;
        const char* message;  // the last alert, or null for none
        bool opened;
    } cases[] = {
        {"tool", 1, true, "does not run programs", false},
        {"run.sh", 1, true, "does not run programs", false},
        {"hidden", 1, true, "does not run programs", false},
        {"notes.txt", 2, true, "notes.txt", false},
        {"notes.txt", 1, true, "notes.txt", true},
        {"odd.zzq", 1, false, kNoAssociation, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        ui.alertRequests.clear();
        ui.opened.clear();
        ui.alertAnswer = c.answer;
        ui.openSucceeds = c.openSucceeds;
        VqAVDocPerformAction(doc->Handle(), Launch(c.reference));
        // Guards front() and back() below, which need at least one alert.
        ASSERT_FALSE(ui.alertRequests.empty());
        EXPECT_NE(ui.alertRequests.back().message.find(c.message), std::string::npos)
            << ui.alertRequests.back().message;
        // The first alert names the resolved path. For odd.zzq that is the question, while back()
        // above is the failure that followed it.
        EXPECT_NE(ui.alertRequests.front().message.find((dir.path() / c.reference).string()), std::string::npos);
        EXPECT_EQ(ui.opened.size(), c.opened ? 1u : 0u);
    }
    // A plain string in place of a file specification is no Launch.
    ui.alertRequests.clear();
    // notes.txt exists, so the form of F alone makes the difference: with a dictionary the same
    // file raised a question above.
    CosObj plain = Action("Launch");
    VqCosDictPut(plain, A("F"), VqCosNewString(Cos(), 0, "notes.txt", 9));
    VqAVDocPerformAction(doc->Handle(), plain);
    EXPECT_TRUE(ui.alertRequests.empty());
}

TEST_F(ActionHandlers, AChainSkipsTypesWithoutAHandler)
{
    OpenView(UniformPdf(3), "doc.pdf");
    // The chain runs Named, URI, GoTo. Named has no handler and only its own step is skipped;
    // stopping there would lose both effects checked at the end.
    CosObj first = Action("Named");
    CosObj uri = Uri("https://ex.org/");
    CosObj goTo = Action("GoTo");
    VqCosDictPut(goTo, A("D"), Parse("[2 /Fit]"));
    VqCosDictPut(first, A("Next"), uri);
    VqCosDictPut(uri, A("Next"), goTo);
    VqAVDocPerformAction(doc->Handle(), first);
    EXPECT_EQ(ui.opened, (std::vector<std::string>{"https://ex.org/"}));
    EXPECT_EQ(doc->GetPageView()->GetPageNum(), 2);
}

TEST_F(ActionHandlers, EditingWritesTheDialogsChoices)
{
    OpenView(UniformPdf(4), "doc.pdf");
    AVActionHandler goTo = VqAVAppGetActionHandlerByType(A("GoTo"));
    // Starts without even an S, so the check after OK shows that EditEx writes the type as well as
    // the destination.
    CosObj a = VqCosNewDict(Cos(), 1, 4);
    // Cancel leaves the action alone.
    EXPECT_EQ(VqAVActionHandlerGetProcs(goTo)->EditEx(goTo, doc->Handle(), &a, 1), 0);
    EXPECT_FALSE(VqCosDictKnown(a, A("D")));
    ASInt32 maxPage = -1;
    // The typed page counts from 1 and must not exceed MaxPage. "5", "0" and an empty text are
    // refused in a four page document and write nothing to the cab, so a later valid entry starts
    // from a clean state. List entry 4 is Fit Width.
    ui.goToDialog = [&](ASCab cab) {
        maxPage = VqASCabGetInt(cab, "MaxPage", -1);
        EXPECT_FALSE(ApplyGoToDialog(cab, "5", 4));
        EXPECT_FALSE(ApplyGoToDialog(cab, "0", 4));
        EXPECT_FALSE(ApplyGoToDialog(cab, "", 4));
        EXPECT_EQ(VqASCabGetType(cab, "NumPage"), kASCabTypeNone);
        return ApplyGoToDialog(cab, "3", 4);
    };
    EXPECT_EQ(VqAVActionHandlerGetProcs(goTo)->EditEx(goTo, doc->Handle(), &a, 1), 1);
    EXPECT_EQ(maxPage, 4);
    EXPECT_EQ(VqCosNameValue(VqCosDictGet(a, A("S"))), A("GoTo"));
    EXPECT_EQ(Describe("GoTo", a), (std::vector<std::string>{"Page number: 3", "Zoom level: Fit Width"}));

    // Opened again, the dialog sees the page, fit and zoom; 100 % is XYZ 65536.
    ui.goToDialog = [&](ASCab cab) {
        // The "3" accepted before is stored as index 2. The default -1 makes a missing entry fail
        // instead of passing for a page.
        EXPECT_EQ(VqASCabGetInt(cab, "NumPage", -1), 2);
        EXPECT_EQ(ZoomListIndex(static_cast<ASAtom>(VqASCabGetInt(cab, "FitType", 0)), VqASCabGetInt(cab, "Zoom", -1)),
                  4);
        // List entry 3 is 100 %, stored as fit type XYZ with the fixed zoom 1.0, which is 65536.
        EXPECT_TRUE(ApplyGoToDialog(cab, "2", 3));
        EXPECT_EQ(VqASCabGetInt(cab, "FitType", 0), A("XYZ"));
        EXPECT_EQ(VqASCabGetInt(cab, "Zoom", 0), 65536);
        return true;
    };
    EXPECT_EQ(VqAVActionHandlerGetProcs(goTo)->EditEx(goTo, doc->Handle(), &a, 1), 1);
    const CosObj d = VqCosDictGet(a, A("D"));
    EXPECT_EQ(VqCosNameValue(VqCosArrayGet(d, 1)), A("XYZ"));
    // An XYZ destination is page, name, left, top, zoom, so the zoom sits at index 4.
    EXPECT_EQ(VqCosFixedValue(VqCosArrayGet(d, 4)), 65536);

    // Web links: flag 0 shows nothing; blanks are refused.
    AVActionHandler uri = VqAVAppGetActionHandlerByType(A("URI"));
    CosObj link = Uri("http://old/");
    int shown = 0;
    ui.webLinkDialog = [&](ASCab cab) {
        ++shown;
        EXPECT_STREQ(VqASCabGetString(cab, "URI"), "http://old/");
        for (const char* bad : {"", "a b", " http://x", "http://x "})
            EXPECT_FALSE(ApplyWebLinkDialog(cab, bad)) << bad;
        // The dialog does not ask for a scheme: "ex.org/new" is accepted and stored exactly as
        // typed.
        return ApplyWebLinkDialog(cab, "ex.org/new");
    };
    EXPECT_EQ(VqAVActionHandlerGetProcs(uri)->EditEx(uri, doc->Handle(), &link, 0), 0);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(VqAVActionHandlerGetProcs(uri)->EditEx(uri, doc->Handle(), &link, 1), 1);
    EXPECT_EQ(Describe("URI", link), (std::vector<std::string>{"ex.org/new"}));

    // A Launch names the chosen file as an absolute reference.
    AVActionHandler launch = VqAVAppGetActionHandlerByType(A("Launch"));
    CosObj open = Action("Launch");
    // Without a chosen file the dialog counts as cancelled and the action keeps no target.
    EXPECT_EQ(VqAVActionHandlerGetProcs(launch)->EditEx(launch, doc->Handle(), &open, 1), 0);
    // The file is not created in this test, so writing and describing a Launch do not depend on
    // its being there.
    ui.launchChoice = (dir.path() / "notes.txt").string();
    EXPECT_EQ(VqAVActionHandlerGetProcs(launch)->EditEx(launch, doc->Handle(), &open, 1), 1);
    EXPECT_EQ(Describe("Launch", open), (std::vector<std::string>{"File: " + ui.launchChoice}));
}

TEST_F(ActionHandlers, ZoomListAndRemoteDestinations)
{
    OpenView(UniformPdf(1));
    // Zooms are 16.16 fixed: 49152 is 0.75 and has entry 2. Zero means inherit, entry 6, and a
    // zoom that is not listed, such as 131072 for 200 %, falls there too. A fit type with no entry
    // gives -1.
    EXPECT_EQ(ZoomListIndex(A("XYZ"), 49152), 2);
    EXPECT_EQ(ZoomListIndex(A("XYZ"), 0), 6);
    EXPECT_EQ(ZoomListIndex(A("XYZ"), 131072), 6);
    EXPECT_EQ(ZoomListIndex(A("FitV"), 0), -1);
    EXPECT_EQ(ZoomListIndex(A("Fit"), 0), 5);

    // The page is written as a number, since a page object of another file cannot be referred to
    // from this one. Fit takes no coordinates, so the rectangle and zoom passed in are left out
    // and two elements remain.
    const CosObj fit = BuildRemoteDest(Cos(), 4, A("Fit"), {0, 0, 0, 0}, 0);
    EXPECT_EQ(VqCosArrayLength(fit), 2);
    EXPECT_EQ(VqCosIntegerValue(VqCosArrayGet(fit, 0)), 4);
    EXPECT_EQ(VqCosNameValue(VqCosArrayGet(fit, 1)), A("Fit"));
    // XYZ uses the first two values of the rectangle as left and top, then adds the zoom. 10 << 16
    // is 10.0 in fixed form.
    const CosObj xyz = BuildRemoteDest(Cos(), 4, A("XYZ"), {10 << 16, 700 << 16, 0, 0}, 65536);
    ASSERT_EQ(VqCosArrayLength(xyz), 5);
    EXPECT_EQ(VqCosFixedValue(VqCosArrayGet(xyz, 2)), 10 << 16);
    EXPECT_EQ(VqCosFixedValue(VqCosArrayGet(xyz, 3)), 700 << 16);
    EXPECT_EQ(VqCosFixedValue(VqCosArrayGet(xyz, 4)), 65536);
}

TEST_F(ActionHandlers, GoToRemoteDialogReadsStepsAndWritesTheAction)
{
    OpenView(UniformPdf(1), "doc.pdf");
    // The crop box differs from the media box, so the corner written later shows which of the two
    // it came from.
    Write("twelve.pdf", PagesPdf(std::vector<PageSpec>(12, PageSpec{200, 300, "/CropBox [10 20 190 280]"})));
    const std::string twelve = (dir.path() / "twelve.pdf").string();
    {
        // An action with neither F nor D opens with defaults: no file, inherit zoom and an empty
        // page box. Apply then reports the missing file although the page text "1" is fine.
        CVqGoToRemoteModel fresh(Action("GoToR"));
        EXPECT_TRUE(fresh.Path().empty());
        EXPECT_EQ(fresh.InitialZoomIndex(), 6);
        EXPECT_EQ(fresh.InitialOpenIn(), CVqGoToRemoteModel::kDefault);
        EXPECT_EQ(fresh.PageBoxText(), "");
        EXPECT_EQ(fresh.Apply("1", 5, CVqGoToRemoteModel::kDefault), CVqGoToRemoteModel::Result::NoFile);
    }
    // An existing action opens on its page; FitV has no entry of its own.
    CosObj a = Launch("twelve.pdf");  // a file specification under F
    // Changing S turns the Launch into a GoToR whose F is a dictionary, the form GoToR() does not
    // build.
    VqCosDictPut(a, A("S"), VqCosNewName(Cos(), 0, A("GoToR")));
    VqCosDictPut(a, A("D"), Parse("[3 /FitV 100]"));
    VqCosDictPut(a, A("NewWindow"), VqCosNewBoolean(Cos(), 0, 1));
    {
        // Page() counts from 0 while the box shows the page from 1 and the count, so 3 reads
        // "4/12". For FitV the list falls back to entry 0, unlike ZoomListIndex, which answers -1.
        CVqGoToRemoteModel m(a);
        EXPECT_EQ(m.Path(), twelve);
        EXPECT_EQ(m.Page(), 3);
        EXPECT_EQ(m.InitialZoomIndex(), 0);
        EXPECT_EQ(m.InitialOpenIn(), CVqGoToRemoteModel::kNewWindow);
        EXPECT_EQ(m.PageBoxText(), "4/12");
        m.StepTo(CVqGoToRemoteModel::Step::First);
        EXPECT_FALSE(m.CanStepBack());
        EXPECT_EQ(m.PageBoxText(), "1/12");
        m.StepTo(CVqGoToRemoteModel::Step::Last);
        EXPECT_FALSE(m.CanStepForward());
        // A refused page leaves the model where it was, on index 11 after the step to the last
        // page. The box's own form is accepted: "5/12" is read as page 5, index 4.
        EXPECT_FALSE(m.PageTyped("13"));
        EXPECT_EQ(m.Page(), 11);
        EXPECT_TRUE(m.PageTyped("5/12"));
        EXPECT_EQ(m.Page(), 4);
        // Apply checks the page text it is given itself, so the valid page typed just before does
        // not let "13" through.
        EXPECT_EQ(m.Apply("13", 5, CVqGoToRemoteModel::kDefault), CVqGoToRemoteModel::Result::InvalidPage);
        // "Default" keeps the NewWindow the action had.
        EXPECT_EQ(m.Apply("5", 5, CVqGoToRemoteModel::kDefault), CVqGoToRemoteModel::Result::Written);
    }
    CosObj d = VqCosDictGet(a, A("D"));
    // Entry 5 is Fit, so the old FitV array of three elements is replaced by a new one of two.
    EXPECT_EQ(VqCosArrayLength(d), 2);
    EXPECT_EQ(VqCosIntegerValue(VqCosArrayGet(d, 0)), 4);
    EXPECT_EQ(VqCosNameValue(VqCosArrayGet(d, 1)), A("Fit"));
    EXPECT_TRUE(VqCosBooleanValue(VqCosDictGet(a, A("NewWindow"))));
    EXPECT_EQ(Describe("GoToR", a), (std::vector<std::string>{"File: " + twelve, "Page:5", "Fit type: Fit Page"}));
    {
        CVqGoToRemoteModel m(a);
        // Entry 3 is 100 % and needs a corner: left and top come from the target page's crop box
        // [10 20 190 280], giving 10 and 280. kSameWindow writes NewWindow as false, where
        // kDefault kept it.
        EXPECT_EQ(m.Apply("5", 3, CVqGoToRemoteModel::kSameWindow), CVqGoToRemoteModel::Result::Written);
    }
    d = VqCosDictGet(a, A("D"));
    ASSERT_EQ(VqCosArrayLength(d), 5);
    EXPECT_EQ(VqCosNameValue(VqCosArrayGet(d, 1)), A("XYZ"));
    EXPECT_EQ(VqCosFixedValue(VqCosArrayGet(d, 2)), 10 << 16);
    EXPECT_EQ(VqCosFixedValue(VqCosArrayGet(d, 3)), 280 << 16);
    EXPECT_EQ(VqCosFixedValue(VqCosArrayGet(d, 4)), 65536);
    EXPECT_FALSE(VqCosBooleanValue(VqCosDictGet(a, A("NewWindow"))));

    // A file named by the action that is gone: said once, no file chosen.
    ui.alertRequests.clear();
    CosObj gone = Launch("gone.pdf");
    VqCosDictPut(gone, A("D"), Parse("[0 /Fit]"));
    // Building the model already looks for the file and raises the alert.
    CVqGoToRemoteModel missing(gone);
    EXPECT_TRUE(missing.Path().empty());
    EXPECT_EQ(Messages(), (std::vector<std::string>{kRemoteFileMissing}));
}

// The fifth password would open the file, so the failure proves that asking ends after four tries.
// A later call starts counting afresh: one wrong answer, then the right one, makes two prompts.
TEST_F(ActionHandlers, GoToRemoteDialogAsksForAPasswordFourTimes)
{
    OpenView(UniformPdf(1), "doc.pdf");
    const fs::path locked = Copy("security/r4-aes-128.pdf", "locked.pdf");
    CVqGoToRemoteModel m(Action("GoToR"));
    ui.passwords = {"a", "b", "c", "d", "user"};
    ui.promptModes.clear();
    EXPECT_FALSE(m.ChooseFile(locked.string()));
    EXPECT_EQ(ui.promptModes.size(), 4u);
    EXPECT_TRUE(m.Path().empty());
    ui.passwords = {"wrong", "user"};
    ui.promptModes.clear();
    EXPECT_TRUE(m.ChooseFile(locked.string()));
    EXPECT_EQ(ui.promptModes.size(), 2u);
    // Only the page part is compared, which keeps the test free of the sample file's page count.
    EXPECT_EQ(m.PageBoxText().substr(0, 2), "1/");
}

// The tab shows the chain of Next links as a flat list and writes each change back as links: the
// owner's key names the first action, each Next the following one.
TEST_F(ActionHandlers, ActionTabListsAndRelinksTheChain)
{
    OpenView(UniformPdf(3), "doc.pdf");
    std::vector<std::string> offered;
    // The order offered is not the order of registration, which is GoTo, GoToR, URI, Launch.
    for (const auto& o : CVqObjPropsActionList::OfferedTypes())
        offered.push_back(o.name);
    EXPECT_EQ(offered, (std::vector<std::string>{"Go to a page in another document", "Go to a page in this document ",
                                                 "Open a file", "Open a web link"}));

    CosObj link = VqCosNewDict(Cos(), 1, 4);
    CosObj goTo = Action("GoTo");
    VqCosDictPut(goTo, A("D"), Parse("[1 /FitH 10]"));
    CosObj uri = Uri("https://ex.org/");
    VqCosDictPut(goTo, A("Next"), uri);
    VqCosDictPut(link, A("A"), goTo);

    CVqObjPropsActionList tab;
    // The tab is given the owner and the key besides the first action, because a change at the
    // head of the chain must rewrite that key.
    tab.SetAction(link, goTo, A("A"));
    CVqAVUndoManager& history = app.ActiveDocument()->GetUndoManager();
    // Counts are compared with this starting value, since earlier steps may already be in the
    // history.
    const int groups = history.GetUndoCount();
    ASSERT_EQ(tab.Items().size(), 2u);
    EXPECT_EQ(tab.Items()[0].title, "Go to a page in this document ");
    EXPECT_EQ(tab.Items()[0].lines, (std::vector<std::string>{"Page number: 2", "Zoom level: Fit Width"}));
    EXPECT_EQ(tab.Items()[1].lines, (std::vector<std::string>{"https://ex.org/"}));

    // Moves the second item up. Three links change: A now names uri, uri's Next names goTo, and
    // goTo's Next is removed. Had it stayed, the chain would run in a circle.
    EXPECT_TRUE(tab.Move(1, true));
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(link, A("A")), uri));
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(uri, A("Next")), goTo));
    EXPECT_FALSE(VqCosDictKnown(goTo, A("Next")));
    // The first item has nowhere further up to go.
    EXPECT_FALSE(tab.Move(0, true));
    // The move is one undo step: Undo gives the old chain back, Redo the new.
    ASSERT_EQ(history.GetUndoCount(), groups + 1);
    EXPECT_EQ(history.TopUndoGroup()->Title(), kEditActionsTitle);
    history.Undo(1);
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(link, A("A")), goTo));
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(goTo, A("Next")), uri));
    EXPECT_FALSE(VqCosDictKnown(uri, A("Next")));
    history.Redo(1);
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(link, A("A")), uri));
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(uri, A("Next")), goTo));
    EXPECT_FALSE(VqCosDictKnown(goTo, A("Next")));

    // An unknown type and an action whose description fails stay listed
    // and stay in the chain through every later edit.
    CosObj named = Action("Named");
    CosObj broken = Action("GoTo");
    // A name stands where the page number belongs, so the GoTo handler cannot describe it.
    VqCosDictPut(broken, A("D"), Parse("[/Fit]"));
    VqCosDictPut(goTo, A("Next"), named);
    VqCosDictPut(named, A("Next"), broken);
    // The links were changed behind the tab's back, so it must read the chain again before its
    // items can be used.
    tab.Refill();
    ASSERT_EQ(tab.Items().size(), 4u);
    EXPECT_EQ(tab.Items()[2].title, "Named");
    EXPECT_EQ(tab.Items()[2].lines, (std::vector<std::string>{kUnsupportedActionType}));
    EXPECT_FALSE(tab.Items()[2].editable);
    tab.Delete(0);  // the URI
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(link, A("A")), goTo));
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(goTo, A("Next")), named));
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(named, A("Next")), broken));
    EXPECT_FALSE(VqCosDictKnown(broken, A("Next")));

    // Adding: Cancel leaves nothing; OK links the new action after the one chosen.
    ui.webLinkDialog = nullptr;
    // With no dialog set the new action counts as cancelled and must not be linked in.
    EXPECT_FALSE(tab.Add(A("URI"), 0));
    EXPECT_EQ(tab.Items().size(), 3u);
    ui.webLinkDialog = [](ASCab cab) { return ApplyWebLinkDialog(cab, "https://added/"); };
    // Inserted after item 0, so goTo, named, broken becomes goTo, added, named, broken.
    EXPECT_TRUE(tab.Add(A("URI"), 0));
    ASSERT_EQ(tab.Items().size(), 4u);
    const CosObj added = VqCosDictGet(goTo, A("Next"));
    EXPECT_EQ(Describe("URI", added), (std::vector<std::string>{"https://added/"}));
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(added, A("Next")), named));

    // An edit through the handler's dialog is one undo step too.
    ui.webLinkDialog = [](ASCab cab) { return ApplyWebLinkDialog(cab, "https://edited/"); };
    const int beforeEdit = history.GetUndoCount();
    tab.Edit(1);
    EXPECT_EQ(history.GetUndoCount(), beforeEdit + 1);
    EXPECT_EQ(tab.Items()[1].lines, (std::vector<std::string>{"https://edited/"}));
    EXPECT_EQ(Describe("URI", VqCosDictGet(goTo, A("Next"))), (std::vector<std::string>{"https://edited/"}));
    history.Undo(1);
    EXPECT_EQ(Describe("URI", VqCosDictGet(goTo, A("Next"))), (std::vector<std::string>{"https://added/"}));
    // The edited action must keep its Next through the edit, Undo and Redo; otherwise named and
    // broken would drop out of the chain.
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(VqCosDictGet(goTo, A("Next")), A("Next")), named));
    history.Redo(1);
    EXPECT_EQ(Describe("URI", VqCosDictGet(goTo, A("Next"))), (std::vector<std::string>{"https://edited/"}));
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(VqCosDictGet(goTo, A("Next")), A("Next")), named));

    // Deleting the last action removes the owner's key itself instead of leaving an empty value
    // behind.
    while (!tab.Items().empty())
        tab.Delete(0);
    EXPECT_FALSE(VqCosDictKnown(link, A("A")));
}

// What the sheet's window is told.
struct FakeSheet : CVqObjPropsSheetWindow {
    // Its own address serves as the handle, so the sheet a service returns can be compared with
    // &fake.
    void* Handle() override { return this; }
    bool IsShown() override { return shown; }
    void Show() override { shown = true; }
    void Hide() override { shown = false; }
    // Captions are collected and not cleared, so their number tells how often one was set.
    void SetCaption(const std::string& c) override { captions.push_back(c); }
    void SetLockedBox(bool s, bool c) override
    {
        lockedShown = s;
        lockedChecked = c;
    }
    // Pages are emptied on each rebuild, so the list holds only what was added since.
    void RemoveAllPanels() override { pages.clear(); }
    bool AddPanel(void*, const std::string& title, bool select) override
    {
        pages.push_back(title + (select ? " (selected)" : ""));
        return true;
    }
    // Recorded as an unselected page, whatever tab was chosen before.
    void AddActionTab(const std::string& title, CosObj, CosObj, ASAtom) override { AddPanel(nullptr, title, false); }
    void RefillActionTab() override { ++refills; }

    bool shown = false;
    std::vector<std::string> captions, pages;
    bool lockedShown = false, lockedChecked = false;
    int refills = 0;
};

TEST_F(ActionHandlers, PropertiesSheetServices)
{
    OpenView(UniformPdf(1), "doc.pdf");
    FakeSheet fake;
    ui.makeSheet = [&] { return &fake; };
    // The sheet object is shared by the whole process, so what an earlier test left in it must be
    // dropped before this one starts.
    CVqObjPropsSheet::Instance().Forget();
    // Asking with kNoType only looks for a sheet that is already up; it must not create one.
    EXPECT_EQ(VqAVAppGetObjPropsDialog(CVqObjPropsSheet::kNoType, CosObj{}, 0), nullptr);
    EXPECT_EQ(ui.sheet, nullptr);

    CosObj annot = VqCosNewDict(Cos(), 1, 4);
    VqCosDictPut(annot, A("Type"), VqCosNewName(Cos(), 0, A("Annot")));
    VqCosDictPut(annot, A("Subtype"), VqCosNewName(Cos(), 0, A("Link")));
    VqCosDictPut(annot, A("Rect"), Parse("[0 0 10 10]"));
    VqCosDictPut(annot, A("F"), VqCosNewInteger(Cos(), 0, 4));
    // The last argument decides whether the Locked box is shown: 1 here, 0 when the sheet is
    // prepared again below.
    void* sheet = VqAVAppGetObjPropsDialog(A("Link"), annot, 1);
    ASSERT_EQ(sheet, &fake);
    EXPECT_EQ(fake.captions, (std::vector<std::string>{"Link Properties"}));
    EXPECT_TRUE(fake.lockedShown);
    EXPECT_FALSE(fake.lockedChecked);
    EXPECT_EQ(VqAVObjPropsDlgGetType(sheet), A("Link"));
    EXPECT_TRUE(VqCosObjEqual(VqAVObjPropsDlgGetObject(sheet), annot));
    // Hidden, the sheet is not handed out for -1.
    EXPECT_EQ(VqAVAppGetObjPropsDialog(CVqObjPropsSheet::kNoType, CosObj{}, 0), nullptr);
    VqAVObjPropsDlgShow(sheet);
    EXPECT_EQ(VqAVAppGetObjPropsDialog(CVqObjPropsSheet::kNoType, CosObj{}, 0), sheet);

    // "Locked" follows bit 0x80 of the annotation's flags.
    CVqObjPropsSheet::Instance().LockedClicked(true);
    // Only bit 0x80 changes: 4 becomes 0x84, and clearing the box gives 4 back with the other flag
    // intact.
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(annot, A("F"))), 0x84);
    CVqObjPropsSheet::Instance().LockedClicked(false);
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(annot, A("F"))), 0x04);

    // Prepared again for the same type: the caption stays, the pages are
    // rebuilt, and the tab the user chose opens again.
    CVqObjPropsSheet::Instance().TabChosen("Action");
    // The flags are read again on each preparation, so the box is now checked although it is
    // hidden.
    VqCosDictPut(annot, A("F"), VqCosNewInteger(Cos(), 0, 0x80));
    sheet = VqAVAppGetObjPropsDialog(A("Link"), annot, 0);
    EXPECT_EQ(fake.captions.size(), 1u);
    EXPECT_FALSE(fake.lockedShown);
    EXPECT_TRUE(fake.lockedChecked);
    int panel = 0;
    // The fake ignores the panel pointer; the title alone matters here. "Action" matches the tab
    // chosen above, so AddPage asks for it to be selected.
    EXPECT_TRUE(VqAVObjPropsDlgAddPage(sheet, &panel, "Appearance"));
    VqAVObjPropsDlgAddActionTab(sheet, annot, CosObj{}, A("A"));
    EXPECT_TRUE(VqAVObjPropsDlgAddPage(sheet, &panel, "Action"));
    EXPECT_EQ(fake.pages, (std::vector<std::string>{"Appearance", "Action", "Action (selected)"}));

    // Reset gives up the type and has the action tab refilled once, but leaves the window as it
    // is; hiding is a separate call.
    VqAVObjPropsDlgReset(sheet);
    EXPECT_EQ(VqAVObjPropsDlgGetType(sheet), CVqObjPropsSheet::kNoType);
    EXPECT_EQ(fake.refills, 1);
    VqAVObjPropsDlgHide(sheet);
    EXPECT_FALSE(fake.shown);
    EXPECT_EQ(vqtest::RaisedCode([] { VqAVObjPropsDlgShow(nullptr); }), kVqErrViewerBadRecord);
    // A sheet for an object that is no annotation leaves its flags alone.
    CosObj plain = VqCosNewDict(Cos(), 1, 1);
    // This dictionary has no annotation type. The click on Locked must not even create an F in it.
    VqAVAppGetObjPropsDialog(A("Bookmark"), plain, 1);
    EXPECT_FALSE(fake.lockedChecked);
    CVqObjPropsSheet::Instance().LockedClicked(true);
    EXPECT_FALSE(VqCosDictKnown(plain, A("F")));
    // The sheet is a local of this test, so both references to it must be dropped before it goes
    // out of scope.
    ui.sheet = nullptr;
    CVqObjPropsSheet::Instance().Forget();
}

}  // namespace
}  // namespace hosttest
