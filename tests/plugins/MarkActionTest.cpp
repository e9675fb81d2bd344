// The link actions of marks: making, reading, retargeting and rebuilding
// URI, GoTo, GoToR and Launch actions, read back by our core and by qpdf.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/hft/VqHFTCall.h"
#include "plugins/marks/CBPAction.h"
#include "tests/plugins/MarkFixture.h"

namespace plugintest {
namespace {

using namespace vq::hft;
using marks::CBPAction;

// qpdf's JSON of a saved file's objects, without white space.
std::string QpdfJson(const std::string& path)
{
    // The path goes between single quotes, which keeps spaces in it whole but means it must hold
    // no single quote itself. What qpdf says on its error stream is dropped, so the result is its
    // JSON alone.
    std::string json = vqtest::CommandOutput("qpdf --json=2 --json-key=qpdf '" + path + "' 2>/dev/null");
    // Stripping reaches inside strings as well, so an expected fragment must be written without
    // spaces: an array that qpdf spreads over several lines is searched for as [3,"/FitH",700.
    json.erase(std::remove_if(json.begin(), json.end(), [](char c) { return c == ' ' || c == '\n'; }), json.end());
    return json;
}

class MarkActions : public MarkTest {};

// Each case is checked three ways: as the text of the live object, through a second CBPAction
// built from that object, and in the saved file as qpdf reads it. The refusals come after the
// loop.
TEST_F(MarkActions, MakersWriteWhatTheyAreAskedFor)
{
    // Serves the refusals at the end; the cases in the loop each get a document of their own.
    MarkDoc doc(MarkPages{{"", ""}, {"", ""}, {"", ""}});
    const ASFixed k = ASFixedOne;
    // make fills a new action and passes on the maker's result. Both expected texts are searched
    // for as fragments, so a case names just the entries it is about.
    struct Case {
        const char* name;
        std::function<bool(CBPAction&)> make;
        const char* ours;  // our core's reading of the action, some entries
        const char* json;  // what qpdf reads, some entries
    } cases[] = {
        {"URI with leading spaces", [](CBPAction& a) { return a.MakeURI("   https://example.com/x"); },
         "/URI (https://example.com/x)", "\"/URI\":\"u:https://example.com/x\""},
        {"GoToR, FitH top 700",
         [&](CBPAction& a) {
             a.SetFitType(2);
             // SetRect takes left, top, right, bottom. FitH uses just the top, so the zeros do not
             // reach the destination.
             a.SetRect(0, 700 * k, 0, 0);
             return a.MakeGoToRPage("\\docs\\a.pdf", 3);
         },
         "/D [3 /FitH 700] /F << /F (/docs/a.pdf) /Type /Filespec >>", "[3,\"/FitH\",700"},
        {"GoToR, FitV left 50",
         [&](CBPAction& a) {
             a.SetFitType(3);
             a.SetRect(50 * k, 0, 0, 0);
             return a.MakeGoToRPage("docs/a.pdf", 3);
         },
         "/D [3 /FitV 50] /F << /F (docs/a.pdf) /Type /Filespec >>", "\"/F\":\"u:docs/a.pdf\""},
        {"GoToR, XYZ without a rectangle", [](CBPAction& a) { return a.MakeGoToRPage("a.pdf", 0); },
         "/D [0 /XYZ null null null]", "[0,\"/XYZ\",null,null,null]"},
        {"GoToR, XYZ with zoom 1.5",
         [&](CBPAction& a) {
             // With the fit type left at XYZ, the zoom becomes the destination's last number as a
             // factor: 1.5 means 150 %. The case before sets neither zoom nor rectangle and gets
             // three nulls.
             a.SetZoom(1.5f);
             a.SetRect(10 * k, 20 * k, 0, 0);
             return a.MakeGoToRPage("a.pdf", 1);
         },
         "/D [1 /XYZ 10 20 1.5]", "[1,\"/XYZ\",10.0,20.0,1.5"},
        {"GoToR, FitR", [&](CBPAction& a) {
             a.SetFitType(6);
             // The order changes on the way: set as left 1, top 4, right 3, bottom 2, it is
             // written as left, bottom, right, top, which gives 1 2 3 4.
             a.SetRect(1 * k, 4 * k, 3 * k, 2 * k);
             return a.MakeGoToRPage("a.pdf", 2);
         },
         "/D [2 /FitR 1 2 3 4]", "[2,\"/FitR\",1.0,2.0,3.0,4.0]"},
        {"GoToR, named", [](CBPAction& a) { return a.MakeGoToRNamed("b.pdf", "chapter"); },
         "/D (chapter) /F << /F (b.pdf) /Type /Filespec >>", "\"/D\":\"u:chapter\""},
        {"GoTo, named", [](CBPAction& a) { return a.MakeGoToNamed("here"); }, "<< /D (here) /S /GoTo >>",
         "\"/S\":\"/GoTo\""},
        {"Launch", [](CBPAction& a) { return a.MakeLaunch("tools\\run.sh"); },
         "/F << /F (tools/run.sh) /Type /Filespec >>", "\"/S\":\"/Launch\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case, so that an action left by an earlier one cannot satisfy
        // the search in the JSON.
        MarkDoc one(MarkPages{{""}, {""}, {""}});
        CBPAction action(one.pd);
        ASSERT_TRUE(c.make(action));
        ASSERT_TRUE(action.IsValid());
        EXPECT_NE(Text(action.GetAction()).find(c.ours), std::string::npos) << Text(action.GetAction());
        CBPAction read(action.GetAction());
        EXPECT_TRUE(read.IsValid());
        // Kept in the file through a link of the first page.
        const CosObj annot = VqCosNewDict(one.cos, 1, 4);
        VqCosDictPut(annot, Atom("Subtype"), VqCosNewName(one.cos, 0, Atom("Link")));
        VqCosDictPut(annot, Atom("Rect"), VqCosNewArray(one.cos, 0, 0));
        VqCosDictPut(annot, Atom("A"), action.GetAction());
        const CosObj annots = VqCosNewArray(one.cos, 0, 1);
        VqCosArrayPut(annots, 0, annot);
        VqCosDictPut(one.PageDict(0), Atom("Annots"), annots);
        const std::string path = one.Save();
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(QpdfProblems(path), "");
        const std::string json = QpdfJson(path);
        EXPECT_NE(json.find(c.json), std::string::npos) << json;
    }

    // One object takes all the refused makers, so the IsValid check after them also shows that
    // none left a half-made action behind.
    CBPAction refused(doc.pd);
    // Leading spaces are dropped, as the first case shows, so here nothing is left to link to.
    EXPECT_FALSE(refused.MakeURI("    ")) << "an address of spaces";
    EXPECT_FALSE(refused.MakeGoToRPage(" ", 1));
    EXPECT_FALSE(refused.MakeLaunch(""));
    EXPECT_FALSE(refused.IsValid());
    EXPECT_FALSE(refused.Load()) << "a fresh action has nothing to read";
    EXPECT_EQ(refused.GetFitType(), Atom("XYZ"));
    EXPECT_FALSE(refused.SetFitType(9));
    // Read before the refused SetZoom, to show that a zoom of 0 leaves the earlier value in place.
    const ASFixed zoom = refused.GetZoom();
    EXPECT_FALSE(refused.SetZoom(0));
    EXPECT_EQ(refused.GetZoom(), zoom);
    // The cast picks the constructor that takes a document. Without one a good address is refused
    // too, since there is nowhere to create the action.
    CBPAction unbound(static_cast<PDDoc>(nullptr));
    EXPECT_FALSE(unbound.MakeURI("https://example.com"));
}

TEST_F(MarkActions, ActionsAreReadRetargetedAndRebuilt)
{
    MarkDoc doc(MarkPages{{"", ""}, {"", ""}, {"", ""}});
    {
        SCOPED_TRACE("a GoTo to a page is read back and rebuilt against this document");
        CBPAction action(doc.pd);
        ASSERT_TRUE(action.SetFitType(2));
        action.SetRect(0, 500 * ASFixedOne, 0, 0);
        // Fit type and rectangle have to be set before this call, which writes them into the
        // destination. Pages count from zero, so 2 is the last of three.
        ASSERT_TRUE(action.MakeGoToPage(2));
        CBPAction read(action.GetAction());
        EXPECT_EQ(read.GetPage(), 2);
        EXPECT_EQ(read.GetFitType(), Atom("FitH"));
        EXPECT_EQ(read.GetRect().top, 500 * ASFixedOne);
        EXPECT_EQ(read.GetTarget(), doc.dir.str() + "/in.pdf") << "a GoTo's target is the document's path";
        // Noted before the rebuild, because RebuildGoTo replaces the action that read holds.
        const ASUns32 before = VqCosObjGetID(read.GetAction());
        ASSERT_TRUE(read.RebuildGoTo());
        EXPECT_NE(VqCosObjGetID(read.GetAction()), before) << "a new action";
        CBPAction rebuilt(read.GetAction());
        EXPECT_EQ(rebuilt.GetPage(), 2);
    }
    {
        SCOPED_TRACE("a URI needs no rebuilding; a GoTo that cannot be resolved is kept");
        CBPAction uri(doc.pd);
        ASSERT_TRUE(uri.MakeURI("https://a.example"));
        const CosObj kept = uri.GetAction();
        EXPECT_TRUE(uri.RebuildGoTo());
        EXPECT_TRUE(VqCosObjEqual(uri.GetAction(), kept));
        CBPAction named(doc.pd);
        // The maker takes a name that leads nowhere; the failure shows in RebuildGoTo, which has
        // to find the destination.
        ASSERT_TRUE(named.MakeGoToNamed("nowhere"));
        const CosObj old = named.GetAction();
        EXPECT_FALSE(named.RebuildGoTo());
        EXPECT_TRUE(VqCosObjEqual(named.GetAction(), old));
        CBPAction read(old);
        EXPECT_TRUE(read.IsNamed());
        EXPECT_EQ(read.GetDestName(), "nowhere");
        // read works on the same object as old, so the new name is visible through old without
        // fetching the action again.
        EXPECT_TRUE(read.SetDestName("elsewhere"));
        EXPECT_EQ(Entry(old, "D"), "(elsewhere)");
    }
    {
        SCOPED_TRACE("retargeting");
        CBPAction remote(doc.pd);
        ASSERT_TRUE(remote.MakeGoToRPage("a.pdf", 4));
        ASSERT_TRUE(remote.SetTarget("sub\\b.pdf"));
        // F is a file specification dictionary, so the name sits one level down, in that
        // dictionary's own F.
        EXPECT_EQ(Entry(VqCosDictGet(remote.GetAction(), Atom("F")), "F"), "(sub/b.pdf)");
        EXPECT_EQ(Entry(remote.GetAction(), "D"), "[4 /XYZ null null null]") << "other entries stay";
        CBPAction read(remote.GetAction());
        EXPECT_EQ(read.GetTarget(), "sub/b.pdf");

        const CosObj submit = VqCosNewDict(doc.cos, 1, 3);
        VqCosDictPut(submit, Atom("Type"), VqCosNewName(doc.cos, 0, Atom("Action")));
        VqCosDictPut(submit, Atom("S"), VqCosNewName(doc.cos, 0, Atom("SubmitForm")));
        const CosObj spec = VqCosNewDict(doc.cos, 0, 1);
        VqCosDictPut(spec, Atom("F"), VqCosNewString(doc.cos, 0, "old", 3));
        VqCosDictPut(submit, Atom("F"), spec);
        CBPAction form(submit);
        EXPECT_EQ(form.GetTarget(), "old");
        ASSERT_TRUE(form.SetTarget("https://example.com/post"));
        // The existing specification dictionary is changed in place, which is why spec shows the
        // new address. A SubmitForm target is marked as a URL, unlike the GoToR target above.
        EXPECT_EQ(Text(spec), "<< /F (https://example.com/post) /FS /URL >>");

        CBPAction none(doc.pd);
        EXPECT_FALSE(none.SetTarget("x")) << "no action to retarget";
    }
    {
        SCOPED_TRACE("a Launch whose file specification is not valid reads as no target");
        const CosObj launch = VqCosNewDict(doc.cos, 1, 3);
        VqCosDictPut(launch, Atom("Type"), VqCosNewName(doc.cos, 0, Atom("Action")));
        VqCosDictPut(launch, Atom("S"), VqCosNewName(doc.cos, 0, Atom("Launch")));
        // An integer, where a file specification has to be a string or a dictionary.
        VqCosDictPut(launch, Atom("F"), VqCosNewInteger(doc.cos, 0, 5));
        CBPAction read(launch);
        EXPECT_EQ(read.GetTarget(), "");
    }
    // The code depends on the zoom as well as the name: XYZ is 0 with kNoZoom and 1 with a zoom.
    // An unknown name falls back to 0.
    struct Code {
        const char* name;
        const char* fit;
        ASFixed zoom;
        int code;
    } codes[] = {{"XYZ without zoom", "XYZ", marks::kNoZoom, 0},
                 {"XYZ with zoom", "XYZ", 65536, 1},
                 {"FitBV", "FitBV", 0, 8},
                 {"FitR", "FitR", 0, 6},
                 {"unknown", "Sideways", 0, 0}};
    for (const Code& c : codes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(marks::DestFitTypeCode(Atom(c.fit), c.zoom), c.code);
    }
    const CosObj dict = VqCosNewDict(doc.cos, 1, 2);
    // D starts with a value, so the final text shows that it is replaced.
    VqCosDictPut(dict, Atom("D"), VqCosNewInteger(doc.cos, 0, 1));
    // Fit code 1 is XYZ with a zoom, given here in percent: 150 is written as 1.5. The file
    // specification is stored as handed over, here a plain string.
    marks::PutRemoteDestination(doc.pd, dict, 2, 1, 150, 10 * ASFixedOne, 20 * ASFixedOne, 0, 0,
                                VqCosNewString(doc.cos, 0, "x.pdf", 5));
    EXPECT_EQ(Text(dict), "<< /D [2 /XYZ 10 20 1.5] /F (x.pdf) >>");
}

}  // namespace
}  // namespace plugintest
