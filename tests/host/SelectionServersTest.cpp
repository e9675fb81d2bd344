// The host's selection servers on real documents: "Text" selections shown
// inverted at every paint and plain once lost, select all, what a copy puts
// on the clipboard and when it is offered; "PopupAnnot_TextEdit" on a note
// edit of the tests' own, with a locked note refusing what would change it.

#include <cairo.h>

#include <cstring>
#include <string>
#include <vector>

#include "Libraries/PageText/PageText.h"
#include "host/dialogs/VqAVSelectionServers.h"
#include "platform/sys/VqSysText.h"
#include "tests/host/PageViewSupport.h"
#include "tests/support/CommandOutput.h"

namespace hosttest {
namespace {

using namespace vq::hft;

// Helvetica words "aaa" and "bbb" on one line (baseline 250), then two Greek
// letters through a font whose ToUnicode maps A and B to alpha and beta
// (baseline 200), then "ddd" (baseline 150), on a 200 by 300 page.
std::string TextPdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Resources << /Font << /F1 4 0 R /F2 6 0 R "
                ">> >> /Contents 5 0 R >>");
    b.Object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.Stream(5, "", "BT /F1 10 Tf 20 250 Td (aaa) Tj 40 0 Td (bbb) Tj ET "
                    "BT /F2 10 Tf 20 200 Td (AB) Tj ET "
                    "BT /F1 10 Tf 20 150 Td (ddd) Tj ET");
    b.Object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode 7 0 R >>");
    b.Stream(7, "",
             "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Greek def "
             "1 begincodespacerange <00> <FF> endcodespacerange "
             "2 beginbfchar <41> <03B1> <42> <03B2> endbfchar endcmap CMapName currentdict /CMap defineresource pop "
             "end end");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

std::string Utf8(const std::u16string& text)
{
    std::string out;
    vq::sys::Utf16ToUtf8(text, out);
    return out;
}

class SelectionServersTest : public PageViewTest {
protected:
    void SetUp() override
    {
        PageViewTest::SetUp();
        RegisterTextSelectionServer(app);
        RegisterPopupTextSelectionServer(app);
    }

    AVSelectionServer Text() { return TextSelectionServer(); }
    AVSelectionServer Popup() { return PopupTextSelectionServer(); }
    // Every word of the page in the document.
    PDTextSelect WholePage(CVqAVDoc* d)
    {
        const ASFixedRect all{0, 300 << 16, 200 << 16, 0};
        return VqPDDocCreateTextSelect(d->GetPDDoc(), 0, &all);
    }
    // What the window shows, byte for byte.
    std::string Picture()
    {
        window.Paint();
        cairo_surface_flush(window.picture);
        const int bytes = cairo_image_surface_get_stride(window.picture) * cairo_image_surface_get_height(window.picture);
        return std::string(reinterpret_cast<const char*>(cairo_image_surface_get_data(window.picture)),
                           static_cast<std::size_t>(bytes));
    }
    std::size_t DrawingProcs() { return app.Registries().ViewProcs(CVqAVRegistries::ViewProcKind::Drawing).size(); }
};

TEST_F(SelectionServersTest, TextSelectionIsInvertedAtEveryPaintAndPlainOnceLost)
{
    OpenView(TextPdf());
    const std::string plain = Picture();
    window.invalidated.clear();
    ASSERT_TRUE(Text()->CanSelectAll(doc->Handle(), nullptr));
    ASSERT_TRUE(Text()->SelectAll(doc->Handle(), nullptr));
    EXPECT_EQ(doc->GetSelectionType(), VqASAtomFromString("Text"));
    EXPECT_EQ(window.invalidated.size(), 4u) << "the selected words repaint";
    EXPECT_EQ(DrawingProcs(), 1u);
    const std::string selected = Picture();
    EXPECT_NE(selected, plain);
    EXPECT_EQ(Picture(), selected) << "a repaint inverts the words again, once";

    // Selecting again replaces the selection: one repaint procedure still.
    ASSERT_TRUE(Text()->SelectAll(doc->Handle(), doc->GetSelection()));
    EXPECT_EQ(DrawingProcs(), 1u);
    EXPECT_EQ(Picture(), selected);

    window.invalidated.clear();
    ASSERT_TRUE(doc->ClearSelection(1));
    EXPECT_EQ(window.invalidated.size(), 4u);
    EXPECT_EQ(DrawingProcs(), 0u);
    EXPECT_EQ(Picture(), plain);
}

TEST_F(SelectionServersTest, LosingOneDocumentsSelectionKeepsAnothersShown)
{
    CVqAVDoc* first = Open(Write("first.pdf", TextPdf()));
    CVqAVDoc* second = Open(Write("second.pdf", TextPdf()));
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(Text()->SelectAll(first->Handle(), nullptr));
    ASSERT_TRUE(Text()->SelectAll(second->Handle(), nullptr));
    ASSERT_EQ(DrawingProcs(), 2u);
    // The later registration goes first: the earlier one must stay.
    second->ClearSelection(1);
    const auto& procs = app.Registries().ViewProcs(CVqAVRegistries::ViewProcKind::Drawing);
    ASSERT_EQ(procs.size(), 1u);
    EXPECT_EQ(procs[0].clientData, first->Handle()) << "the first document's words stay inverted";
    first->ClearSelection(1);
    EXPECT_EQ(DrawingProcs(), 0u);
}

TEST_F(SelectionServersTest, SelectAllOnAPageWithoutWordsMakesNoSelection)
{
    OpenView(UniformPdf(1));
    EXPECT_FALSE(Text()->SelectAll(doc->Handle(), nullptr));
    EXPECT_EQ(doc->GetSelection(), nullptr);
    EXPECT_EQ(DrawingProcs(), 0u);
}

TEST_F(SelectionServersTest, CopyPartsTheWordsOfALineAndBreaksBetweenLines)
{
    OpenView(TextPdf());
    PDTextSelect all = WholePage(doc);
    ASSERT_NE(all, nullptr);
    std::u16string text;
    ASSERT_TRUE(vq::pagetext::SelectionCopyText(all, text));
    EXPECT_EQ(text, u"aaa bbb\n\u03B1\u03B2\nddd");

    // Through the server the clipboard gets it as UTF-8, Greek and all.
    doc->SetSelection(VqASAtomFromString("Text"), all, 1);
    ASSERT_TRUE(Text()->CanCopy(doc->Handle(), all));
    doc->CopySelection();
    EXPECT_EQ(ui.clipboard, "aaa bbb\n\xCE\xB1\xCE\xB2\nddd");
    EXPECT_EQ(Utf8(text), ui.clipboard);

    // Nothing to copy: no text, and the clipboard is left alone.
    ui.clipboard = "kept";
    PDTextSelect none = nullptr;
    EXPECT_FALSE(vq::pagetext::SelectionCopyText(none, text));
    EXPECT_FALSE(Text()->CanCopy(doc->Handle(), nullptr));
    Text()->Copy(doc->Handle(), nullptr);
    EXPECT_EQ(ui.clipboard, "kept");
}

// Typeset text leaves gaps where the words part, with no space character:
// a kern of a third of an em between words, a small kern inside one, and
// punctuation where the finder splits a word that runs on.
TEST_F(SelectionServersTest, CopyPutsASpaceWhereTypesetWordsArePartedByAGap)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Resources << /Font << /F1 4 0 R >> >> "
                "/Contents 5 0 R >>");
    b.Object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
    b.Stream(5, "", "BT /F1 9 Tf 10 250 Td [(T)83(race-based)-333(Just-in-T)18(ime)-333(T)83(ype)] TJ "
                    "0 -20 Td [(Spe)-20(cial)(ization)-333(\\(a,b\\))-333(end.)] TJ ET");
    b.Section("/Root 1 0 R");
    const fs::path file = Write("typeset.pdf", b.Bytes());
    OpenView(b.Bytes());
    PDTextSelect all = WholePage(doc);
    ASSERT_NE(all, nullptr);
    std::u16string text;
    const bool copied = vq::pagetext::SelectionCopyText(all, text);
    VqPDTextSelectDestroy(all);
    ASSERT_TRUE(copied);
    EXPECT_EQ(Utf8(text), "Trace-based Just-in-Time Type\nSpecialization (a,b) end.");
    // What poppler reads there, as an outside word.
    EXPECT_EQ(vqtest::CommandOutput("pdftotext -q '" + file.string() + "' -"),
              "Trace-based Just-in-Time Type\nSpecialization (a,b) end.\n\n\f");
}

TEST_F(SelectionServersTest, CopyIsOfferedWithoutSecurityOrWithTheCopyPermission)
{
    const struct {
        const char* fixture;
        const char* password;
        bool canCopy;
    } cases[] = {
        {"security/plain.pdf", nullptr, true},                 // no security handler: -1
        {"security/r3-rc4-128.pdf", "user", true},              // extraction allowed
        {"security/r4-aes-128.pdf", "user", false},             // extraction refused
        {"security/r4-aes-128.pdf", "owner", true},             // the owner may do anything
    };
    int n = 0;
    for (const auto& c : cases) {
        if (c.password)
            ui.passwords = {std::string(c.password)};
        CVqAVDoc* d = Open(Copy(c.fixture, "case" + std::to_string(n++) + ".pdf"));
        ASSERT_NE(d, nullptr) << c.fixture;
        static char data[] = "selection";
        EXPECT_EQ(Text()->CanCopy(d->Handle(), data) != 0, c.canCopy) << c.fixture << " " << (c.password ? c.password : "");
        app.DocTemplate().CloseDocument(*d);
    }
}

// A note edit of the tests' own: its text, its selection and what the
// server asked of it.
struct FakeEdit : CVqCommentEditControl {
    long TextLength() override { return static_cast<long>(text.size()); }
    void GetSelection(long* f, long* t) override
    {
        *f = from;
        *t = to;
    }
    void SetSelection(long f, long t) override
    {
        from = f;
        to = t;
    }
    bool IsReadOnly() override { return readOnly; }
    void DeleteKey() override { calls.push_back("delete"); }
    void Copy() override { calls.push_back("copy"); }
    void Cut() override { calls.push_back("cut"); }
    bool CanPaste() override { return true; }
    void Paste() override { calls.push_back("paste"); }

    std::string text = "note text";
    long from = 0, to = 0;
    bool readOnly = false;
    std::vector<std::string> calls;
};

TEST_F(SelectionServersTest, NoteEditRefusesChangesWhileTheNoteIsLocked)
{
    OpenView(UniformPdf(1));
    for (bool locked : {false, true}) {
        FakeEdit edit;
        edit.readOnly = locked;
        doc->SetSelection(VqASAtomFromString("PopupAnnot_TextEdit"), static_cast<CVqCommentEditControl*>(&edit), 0);
        void* data = doc->GetSelection();
        EXPECT_EQ(edit.from, 9) << "the caret goes after the text";
        EXPECT_EQ(edit.to, 9);
        EXPECT_FALSE(Popup()->CanCopy(doc->Handle(), data)) << "nothing selected";
        EXPECT_FALSE(Popup()->CanCut(doc->Handle(), data));

        ASSERT_TRUE(Popup()->CanSelectAll(doc->Handle(), data));
        ASSERT_TRUE(Popup()->SelectAll(doc->Handle(), data));
        EXPECT_EQ(edit.from, 0);
        EXPECT_EQ(edit.to, 9);
        EXPECT_TRUE(Popup()->CanCopy(doc->Handle(), data));
        Popup()->Copy(doc->Handle(), data);

        EXPECT_EQ(Popup()->CanDelete(doc->Handle(), data) != 0, !locked);
        EXPECT_EQ(Popup()->Delete(doc->Handle(), data) != 0, !locked);
        EXPECT_EQ(Popup()->CanCut(doc->Handle(), data) != 0, !locked);
        EXPECT_EQ(Popup()->Cut(doc->Handle(), data) != 0, !locked);
        EXPECT_EQ(Popup()->CanPaste(doc->Handle()) != 0, !locked);
        Popup()->Paste(doc->Handle());
        const std::vector<std::string> expected =
            locked ? std::vector<std::string>{"copy"} : std::vector<std::string>{"copy", "delete", "cut", "paste"};
        EXPECT_EQ(edit.calls, expected) << (locked ? "locked" : "unlocked");
        doc->ClearSelection(0);
    }
    // Without data every procedure declines.
    EXPECT_FALSE(Popup()->CanSelectAll(doc->Handle(), nullptr));
    EXPECT_FALSE(Popup()->Delete(doc->Handle(), nullptr));
    EXPECT_FALSE(Popup()->CanPaste(doc->Handle()));
}

}  // namespace
}  // namespace hosttest
