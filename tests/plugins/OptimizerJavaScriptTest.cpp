// "Remove JavaScript" over every place a document keeps a script: the
// document's open action and triggers, its name tree, the pages' triggers,
// annotations' actions and triggers, form fields' triggers, links,
// bookmarks, and scripts that follow other actions. What is no script
// stays.

#include "tests/plugins/OptimizerFixture.h"

namespace plugintest {
namespace optimizer_test {

namespace {

// The C++ `\\(` puts `\(` in the file, which a PDF string reads as a plain parenthesis, so the
// script is app.alert(1). Being a whole dictionary, the text serves both as an inline value and as
// the body of a numbered object.
constexpr const char* kScript = "<< /S /JavaScript /JS (app.alert\\(1\\)) >>";

struct ScriptPlace {
    const char* name;
    // Entries added to the catalog, the page, and the page's Annots array;
    // extra objects (number, body).
    std::string catalog;
    // Both strings go into the page dictionary, but differently: `page` is pasted in as it stands,
    // while `annots` holds bare references such as "21 0 R" that ScriptPdf wraps in brackets. An
    // empty `annots` leaves out the /Annots key altogether.
    std::string page;
    std::string annots;
    // Numbers must stay clear of 1 to 4, which ScriptPdf uses itself, and must match the
    // references written in the other strings.
    std::vector<std::pair<int, std::string>> objects;
    // What must still be in the copy (in qpdf's uncompressed form).
    std::vector<std::string> kept;
};

std::string Script() { return kScript; }

// An empty last list means the test asks only that the script is gone. A filled one also catches a
// removal that takes too much, such as dropping a whole go-to because a script follows it.
std::vector<ScriptPlace> ScriptPlaces()
{
    // Left open on purpose: each use closes it with ">>", after adding a /Next entry if it needs
    // one. The target, 3 0 R, is the page ScriptPdf writes.
    const std::string goTo = "<< /S /GoTo /D [3 0 R /Fit] ";
    return {
        {"the document's open action", "/OpenAction " + Script(), "", "", {}, {}},
        {"a script after the open action's go-to",
         "/OpenAction " + goTo + "/Next " + Script() + " >>",
         "",
         "",
         {},
         {"/OpenAction", "/GoTo"}},
        {"the document's triggers", "/AA << /WC " + Script() + " /DP " + Script() + " >>", "", "", {}, {}},
        {"the name tree of scripts",
         "/Names << /JavaScript << /Names [(init) 20 0 R] >> >>",
         "",
         "",
         {{20, Script()}},
         {}},
        {"the page's open trigger", "", "/AA << /O " + Script() + " >>", "", {}, {}},
        {"the page's close trigger beside a go-to",
         "",
         "/AA << /C " + Script() + " /O " + goTo + ">> >>",
         "",
         {},
         {"/AA", "/GoTo"}},
        {"scripts among the actions that follow one",
         "",
         "/AA << /O << /S /URI /URI (https://example.com/) /Next [" + Script() + " " + goTo + ">>] >> >>",
         "",
         {},
         {"/URI", "/GoTo"}},
        {"an annotation's trigger",
         "",
         "",
         "21 0 R",
         {{21, "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /AA << /E " + Script() + " >> >>"}},
         {"/Square"}},
        {"a button's action",
         "/AcroForm << /Fields [22 0 R] >>",
         "",
         "22 0 R",
         {{22, "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (Go) /Rect [60 10 90 30] /A " + Script() +
                   " >>"}},
         {"/Widget", "(Go)"}},
        {"a field's format and keystroke scripts, on a parent field",
         "/AcroForm << /Fields [23 0 R] >>",
         "",
         "24 0 R",
         {{23, "<< /FT /Tx /T (total) /Kids [24 0 R] /AA << /F " + Script() + " /K " + Script() + " >> >>"},
          {24, "<< /Type /Annot /Subtype /Widget /Parent 23 0 R /Rect [100 10 200 30] /AA << /V " + Script() +
                   " >> >>"}},
         {"(total)", "/Widget"}},
        {"a link's action",
         "",
         "",
         "25 0 R",
         {{25, "<< /Type /Annot /Subtype /Link /Rect [10 60 50 80] /A " + Script() + " >>"}},
         {}},
        {"a bookmark's action",
         "/Outlines 26 0 R",
         "",
         "",
         {{26, "<< /Type /Outlines /First 27 0 R /Last 27 0 R /Count 1 >>"},
          {27, "<< /Title (Run) /Parent 26 0 R /A " + Script() + " >>"}},
         {}},
        {"a rendition's own script",
         "",
         "/AA << /O << /S /Rendition /OP 0 /JS (play\\(\\)) >> >>",
         "",
         {},
         {"/Rendition"}},
    };
}

// Wraps one place in a one-page document: catalog 1, page tree 2, page 3 and content 4 are fixed,
// and the place's strings and objects are added around them.
std::string ScriptPdf(const ScriptPlace& place)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + place.catalog + " >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R " + place.page +
                    (place.annots.empty() ? "" : " /Annots [" + place.annots + "]") + " >>");
    b.Stream(4, "", "BT /F1 12 Tf 72 700 Td (Scripts) Tj ET");
    for (const auto& [number, body] : place.objects)
        b.Object(number, body);
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

}  // namespace

TEST_F(OptimizerTest, RemoveJavaScriptLeavesNoScriptInAnyPlace)
{
    // Set once, ahead of the loop, so it holds for the copy of every place.
    VqASCabPutBool(section, kKeyRemoveJavaScript, 1);
    for (const ScriptPlace& place : ScriptPlaces()) {
        SCOPED_TRACE(place.name);
        const std::string source = (dir.path() / "scripts.pdf").string();
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before qpdf reads them.
        std::ofstream(source, std::ios::binary) << ScriptPdf(place);
        // Without compressed streams or object streams, names such as /JS can be found by plain
        // text search.
        const std::string before =
            vqtest::CommandOutput("qpdf --qdf --object-streams=disable '" + source + "' - 2>/dev/null");
        // Looks for /JS, not /JavaScript, because the rendition's script has no /JavaScript name.
        // Without this check a fixture lacking a script would pass for nothing.
        ASSERT_NE(before.find("/JS"), std::string::npos) << "the fixture holds a script";
        const std::string copy = (dir.path() / "scripts_opt.pdf").string();
        std::string error;
        ASSERT_TRUE(OptimizeCopy(source, copy, &error)) << error;

        const std::string after =
            vqtest::CommandOutput("qpdf --qdf --object-streams=disable '" + copy + "' - 2>/dev/null");
        // If qpdf failed and printed nothing, the two searches below would find no script and
        // pass, so the output must first prove to be a document.
        ASSERT_NE(after.find("/Root"), std::string::npos) << "qpdf reads the copy";
        EXPECT_EQ(after.find("/JavaScript"), std::string::npos) << after;
        // Not covered by the search above: "/JavaScript" does not contain "/JS", and a rendition's
        // script shows up only here.
        EXPECT_EQ(after.find("/JS"), std::string::npos) << after;
        for (const std::string& kept : place.kept)
            EXPECT_NE(after.find(kept), std::string::npos) << kept << " stays\n" << after;
        EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + copy + "'"));
    }
}

}  // namespace optimizer_test
}  // namespace plugintest
