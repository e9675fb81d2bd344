// The application's reactions to documents opening and becoming active: the
// layout mode they open in, their open action, the information bar of
// forms and the frame's caption; and the built-in command names.

#include "host/viewer/CVqAVPageView.h"
#include "tests/host/DocumentSupport.h"

namespace {

using namespace vq::hft;

using AppReactions = hosttest::DocumentTest;

// The kind is 0 for no form, 1 for a form with fields and 2 for one with XFA. Opening a document
// passes its kind to the information bar, so each case checks both values.
TEST_F(AppReactions, FormKindDecidesTheInformationBar)
{
    struct Case {
        const char* name;
        std::string catalog;
        std::vector<std::pair<int, std::string>> objects;
        ASInt32 kind;
    };
    const std::string field = "<< /FT /Tx /T (name) >>";
    // The catalogue text refers to the extra objects by number, so the numbers in both columns
    // must agree. An XFA stream of length 0 still counts as XFA because the entry is there, while
    // an empty XFA array or an empty field list counts for nothing.
    const Case cases[] = {
        {"no AcroForm", "", {}, 0},
        {"fields", "/AcroForm << /Fields [4 0 R] >>", {{4, field}}, 1},
        {"an empty field list", "/AcroForm << /Fields [] >>", {}, 0},
        {"XFA packets win over fields", "/AcroForm << /Fields [4 0 R] /XFA [(template) 5 0 R] >>",
         {{4, field}, {5, "<< /Length 0 >>\nstream\n\nendstream"}}, 2},
        {"XFA without fields", "/AcroForm << /Fields [] /XFA [(template) 4 0 R] >>",
         {{4, "<< /Length 0 >>\nstream\n\nendstream"}}, 2},
        {"XFA as one stream", "/AcroForm << /XFA 4 0 R >>", {{4, "<< /Length 0 >>\nstream\n\nendstream"}}, 2},
        {"an empty XFA array", "/AcroForm << /Fields [] /XFA [] >>", {}, 0},
        {"AcroForm that is not a dictionary", "/AcroForm 7", {}, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A value that is no kind, so that an expected 0 proves the bar was really set while
        // opening.
        ui.infoBar = -1;
        // The counter gives each file its own name. The documents stay open, and the part after
        // the loop picks them by their place in this table.
        CVqAVDoc* doc = Open(Write("form" + std::to_string(n++) + ".pdf", hosttest::OnePagePdf(c.catalog, c.objects)));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->FormKind(), c.kind);
        EXPECT_EQ(ui.infoBar, c.kind);
    }
    EXPECT_EQ(CVqAVApp::GetFormKind(nullptr), 0);

    // Back to a form document: its notice again, unless the user hid it.
    CVqAVDoc* form = app.DocTemplate().Find(app.Documents()[1]);
    // Documents() follows the opening order here: index 1 is the case "fields" with kind 1, and
    // index 0 is the one without an AcroForm.
    ui.ActivateDocumentFrame(*form);
    EXPECT_EQ(ui.infoBar, 1);
    ui.ActivateDocumentFrame(*app.DocTemplate().Find(app.Documents()[0]));
    EXPECT_EQ(ui.infoBar, 0);
    // The dismissal belongs to the document, so on its next activation the bar gets 0 although the
    // form is still there.
    form->SetFormsNoticeDismissed(true);
    ui.ActivateDocumentFrame(*form);
    EXPECT_EQ(ui.infoBar, 0);
}

TEST_F(AppReactions, PageLayoutComesFromTheCatalogElseThePreference)
{
    struct NameCase {
        const char* name;
        ASInt32 mode;
    };
    // The six names of the PDF standard map to 1 to 6. An unknown name and an empty one fall back
    // to single page.
    const NameCase names[] = {{"SinglePage", 1},     {"OneColumn", 2},   {"TwoColumnLeft", 3},
                              {"TwoColumnRight", 4}, {"TwoPageLeft", 5}, {"TwoPageRight", 6},
                              {"Columns", 1},        {"", 1}};
    for (const NameCase& c : names)
        EXPECT_EQ(CVqAVApp::LayoutModeFromName(c.name), c.mode) << c.name;
    // The preference has its own numbering, which is not that of the layout modes: 2 stands for
    // mode 6 and 3 for mode 4. The values 4, 5 and -1 fall back to 1.
    const ASInt32 fromPreference[] = {1, 2, 6, 4, 1, 1};
    for (ASInt32 p = 0; p < 6; ++p)
        EXPECT_EQ(CVqAVApp::LayoutModeFromPreference(p), fromPreference[p]) << p;
    EXPECT_EQ(CVqAVApp::LayoutModeFromPreference(-1), 1);

    app.Preferences().OpenFile((dir.path() / "prefs.cnf").string());
    // The preference has to be in place before the documents are opened, because the layout is
    // chosen at that moment.
    VqASCabPutInt(app.Preferences().GetSection("kPreferences"), "kPrefAppDefaultPageLayout", 2);
    CVqAVDoc* plain = Open(Write("plain.pdf", hosttest::OnePagePdf()));
    CVqAVDoc* columns = Open(Write("columns.pdf", hosttest::OnePagePdf("/PageLayout /TwoColumnLeft")));
    ASSERT_TRUE(plain && columns);
    // The plain file has no /PageLayout, so preference 2 applies and gives mode 6. In the other
    // file the catalogue wins with TwoColumnLeft, mode 3.
    EXPECT_EQ(plain->GetPageView()->GetLayoutMode(), 6);
    EXPECT_EQ(columns->GetPageView()->GetLayoutMode(), 3);
    // The status bar shows the state of the document opened last, the one with columns.
    EXPECT_EQ(app.AppFrame().StatusBar().LayoutImage(), 2) << "the two-column image";
}

// Counts its runs through the client data given at registration, so the test sees how often the
// action was performed.
void PerformGoTo(void* clientData, CosObj, AVDoc) { ++*static_cast<int*>(clientData); }

TEST_F(AppReactions, TheOpenActionRunsAndTheCaptionShowsTheTitleWhenAsked)
{
    // The counter and the handler record are static because the registration is given their
    // addresses, which must not end with this function's stack frame.
    static int performed = 0;
    static AVActionHandlerProcsRec goTo = [] {
        AVActionHandlerProcsRec h{};
        h.size = sizeof h;
        h.Perform = &PerformGoTo;
        return h;
    }();
    // Registered before the file is opened, since the open action runs as part of opening.
    VqAVAppRegisterActionHandler(&goTo, &performed, "GoTo", "Go to a page view");

    // Object 5 is the open action and object 4 the Info dictionary. The parentheses in the title
    // are escaped in the PDF string, and the caption must show them without the backslashes.
    CVqAVDoc* doc = Open(Write("titled.pdf", hosttest::OnePagePdf(
                                                 "/OpenAction 5 0 R /ViewerPreferences << /DisplayDocTitle true >>",
                                                 {{4, "<< /Title (Quarterly \\(draft\\)) >>"},
                                                  {5, "<< /S /GoTo /D [3 0 R /Fit] >>"}},
                                                 "/Info 4 0 R")));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(performed, 1);
    EXPECT_EQ(ui.captions.back(), "Velto PDF Professional - Quarterly (draft)");

    // Without DisplayDocTitle the file name shows; with no document the
    // product alone.
    CVqAVDoc* other = Open(Write("other.pdf", hosttest::OnePagePdf("", {}, "")));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(ui.captions.back(), "Velto PDF Professional - other.pdf");
    // The second file has no open action, so the count stays where the first one left it.
    EXPECT_EQ(performed, 1);
    EXPECT_EQ(CVqAVApp::FrameCaption(nullptr), "Velto PDF Professional");
}

// The lookup compares names exactly, with upper and lower case kept apart, so "hand" is unknown
// although "Hand" exists. An unknown name and the null atom both answer -1.
TEST_F(AppReactions, CommandNamesMapToTheFramesCommandIds)
{
    struct Case {
        const char* name;
        ASInt32 id;
    };
    const Case cases[] = {
        {"Hand", 33093},
        {"NextPage", 32855},
        {"Toogle", 111},  // as plug-ins spell it
        {"Toggle", -1},
        {"Selection:SelectAll", 57642},
        {"AnnotDefaultProps", 332},
        {"hand", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VqAVAppGetCommandIdByName(VqASAtomFromString(c.name)), c.id) << c.name;
    EXPECT_EQ(VqAVAppGetCommandIdByName(ASAtomNull), -1);
    EXPECT_EQ(VqAVAppGetFrameNull(), nullptr);
    EXPECT_EQ(VqAVAppGetZero(), 0);
}

}  // namespace
