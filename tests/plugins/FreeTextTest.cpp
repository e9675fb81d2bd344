// Free text against a recording host over the real core: the text model
// loaded from Contents, the appearance content and its escapes read back by
// the content parser, typing (keys, growth, commits, the one stream kept),
// the handler's refresh and keys, and the text box tool.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotHandlers.h"
#include "plugins/V5Annots/AnnotsHooks.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/CommentTools.h"
#include "plugins/V5Annots/FreeTextHandler.h"
#include "plugins/V5Annots/FreeTextSession.h"
#include "plugins/V5Annots/NoteTools.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/plugins/StartedPlugIn.h"

using namespace plugintest;
using namespace v5annots;
using namespace vq::hft;

namespace {

// Drives free text annotations through three entry points: a bare FreeTextEditSession loaded from
// an annotation, the handler's procedures fetched from its record, and the text box tool's click.
// A test builds a document, calls Start so the recording host points at it, acts, then compares
// lines, caret, annotation entries or stream bytes with expected values. The host state is shared
// by whatever runs in a test, so Start has to come after the document is built and before the
// first action. Table tests repeat that sequence for each case on a fresh document.
class FreeText : public plugintest::StartedPlugInTest {
protected:
    void TearDown() override
    {
        // The host is released while the plug-in's state still exists; the plug-in is reset after
        // it.
        RecordingHost::Get().Release();
        ResetPlugIn();
    }
    // The plug-in's handlers, tools and editor registered over doc.
    void Start(AnnotDoc& doc)
    {
        // Table tests call Start once per case, but registration belongs to the whole test, so
        // later calls skip it and just repoint the host at the new document.
        if (!registered) {
            RegisterFreeTextSelectionServer();
            RegisterAnnotHandlers();
            RegisterCommentTools();
            registered = true;
        }
        State().activePDDoc = doc.pd;
        State().viewPDDoc = doc.pd;
        State().viewPage = doc.page;
        // Clearing the log last leaves out anything setup recorded, so a later check on it sees
        // what the test itself caused.
        State().log.clear();
    }
    // Calls the KeyDown procedure out of the registered record, so a key passes through the
    // handler and reaches the editor only by the handler's choice. The result is the handler's
    // answer: nonzero means the key was taken.
    static ASBool Key(CosObj annot, ASUns16 key)
    {
        AVAnnotHandler h = AnnotHandlerRecord("FreeText");
        return reinterpret_cast<AVAnnotHandlerKeyDownProc>(h->KeyDown)(h, annot, FakeView(), key, 0);
    }
    // Sends one key per byte through Key, with a newline turned into the Return key. The inner
    // cast to unsigned char stops sign extension: on a platform with signed char, byte 0xE9 would
    // otherwise arrive as 0xFFE9.
    static void Type(CosObj annot, const std::string& text)
    {
        for (const char c : text)
            Key(annot, c == '\n' ? static_cast<ASUns16>(kAVKeyReturn) : static_cast<ASUns16>(static_cast<unsigned char>(c)));
    }
    // Null when nothing is being typed into, which tests use to see that a session has ended.
    static FreeTextEditSession* Editing() { return EditingSession(FakeView()); }

    bool registered = false;
};

// The rectangle is 130 by 130 points, the base for the coordinates expected of the appearance and
// for the growth seen through the handler.
std::string FreeTextBody(const std::string& extra) { return "/Subtype /FreeText /Rect [100 500 230 630] " + extra; }

// Returns a word for a missing entry so that it can't be mistaken for an empty string. The length
// reported by the call bounds the copy, so a zero byte inside the text wouldn't cut it short.
std::string FreeTextContents(CosObj annot)
{
    if (!VqCosDictKnown(annot, Atom("Contents")))
        return "absent";
    ASInt32 n = 0;
    const char* bytes = VqCosStringValue(VqCosDictGet(annot, Atom("Contents")), &n);
    return std::string(bytes, n);
}

// ASFixed holds 16 fraction bits, so dividing by 65536.0 gives points: 0x18000 becomes 1.5.
double FixedAsDouble(ASFixed f) { return f / 65536.0; }

// False also for an object the document no longer holds.
bool IsLiveStream(CosObj obj)
{
    // Asking a removed object for its type may raise instead of returning a value, so the
    // exception counts as "not a live stream".
    try {
        return VqCosObjGetType(obj) == CosStream;
    } catch (const CVqException&) {
        return false;
    }
}

}  // namespace

TEST_F(FreeText, LoadSplitsContentsAtEveryBreakAndCutsLongLines)
{
    struct Case {
        std::string contents;  // the body's Contents entry, or empty for none
        std::vector<std::string> lines;
    };
    const std::string long300(300, 'x');
    // The doubled backslashes leave PDF escapes in the file, which the parser turns into CR and
    // LF. Each of the two is a break of its own, hence the empty line between A and B. Of the 300
    // characters 255 stay and the rest is dropped, not wrapped. A missing or non-string Contents
    // still gives one empty line, so the caret has a line to stand on.
    const Case cases[] = {
        {"", {""}},
        {"/Contents (A\\r\\nB)", {"A", "", "B"}},
        {"/Contents (one\\ntwo)", {"one", "two"}},
        {"/Contents (" + long300 + ")", {std::string(255, 'x')}},
        {"/Contents 5", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        AnnotDoc doc({FreeTextBody(c.contents)});
        Start(doc);
        FreeTextEditSession session;
        session.LoadFromAnnot(doc.Annot(0));
        EXPECT_EQ(session.Lines(), c.lines);
        EXPECT_FALSE(session.Modified());
    }
}

TEST_F(FreeText, AppearanceContentIsTheGoldenTextForEachBorderAndOpacity)
{
    struct Case {
        std::string extra;
        std::string start;  // the content up to the first text matrix
        std::string lines;  // the line operators
        bool extGState;
    };
    // Without C the box is not filled; DA's colour and size are the text's,
    // except in the DA this program writes, whose colour is the border's.
    const Case cases[] = {
        {"/Contents (Hi)",
         "\n0.500000 0.500000 129.000000 128.500000 re\nS\nBT\n"
         "1 0 0 1 2.000000 115.500000 Tm\n0 g\n/Arial 9 Tf 12 TL\n",
         "(Hi) Tj\n1 0 0 1 2.000000 104.000000 Tm \nET", false},
        {"/Contents (Hi) /C [1 1 0] /DA (/Helv 12 Tf 0 0 1 rg)",
         "0 0 1 RG\n1.000000 1.000000 0.000000 rg\n0.500000 0.500000 129.000000 128.500000 re\nB\nBT\n"
         "1 0 0 1 2.000000 111.500000 Tm\n0 0 1 rg\n/Arial 12 Tf 16 TL\n",
         "(Hi) Tj\n1 0 0 1 2.000000 96.000000 Tm \nET", false},
        {"/Contents (Hi) /BS << /W 0 >> /C [0 0 1]",
         "\n0.000000 0.000000 1.000000 rg\n0 w\n0.000000 0.000000 130.000000 129.500000 re\nf\nBT\n"
         "1 0 0 1 0.000000 117.500000 Tm\n0 g\n/Arial 9 Tf 12 TL\n",
         "(Hi) Tj\n1 0 0 1 0.000000 106.000000 Tm \nET", false},
        {"/Contents (Hi) /BS << /W 1 >> /CA 0.5 /DA (1 0 0 rg /Arial 9 Tf) /C [1 1 0]",
         "1 0 0 RG\n/R0 gs\n1.000000 1.000000 0.000000 rg\n1 w\n0.500000 0.500000 129.000000 128.500000 re\nB\nBT\n"
         "1 0 0 1 2.000000 115.500000 Tm\n0 g\n/Arial 9 Tf 12 TL\n",
         "(Hi) Tj\n1 0 0 1 2.000000 104.000000 Tm \nET", true},
        {"/C [1 1 0]",
         "\n1.000000 1.000000 0.000000 rg\n0.500000 0.500000 129.000000 128.500000 re\nB\nBT\n"
         "1 0 0 1 2.000000 115.500000 Tm\n0 g\n/Arial 9 Tf 12 TL\n",
         "() Tj\n1 0 0 1 2.000000 104.000000 Tm \nET", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        AnnotDoc doc({FreeTextBody(c.extra)});
        Start(doc);
        FreeTextEditSession session;
        session.LoadFromAnnot(doc.Annot(0));
        // The form is built straight from the loaded session, with no key typed and no commit, so
        // the bytes depend on the annotation's entries alone.
        const CosObj form = session.BuildAppearance();
        EXPECT_EQ(StreamData(form), c.start + c.lines);
        EXPECT_EQ(Entry(form, "BBox"), "[0 0 130 130]");
        const CosObj resources = VqCosDictGet(form, Atom("Resources"));
        // The graphics state resource has to appear exactly when the content uses it: the case
        // with CA 0.5 writes "/R0 gs", the others neither name it nor carry it.
        EXPECT_EQ(VqCosDictKnown(resources, Atom("ExtGState")) != 0, c.extGState);
        const CosObj font = VqCosDictGet(VqCosDictGet(resources, Atom("Font")), Atom("Arial"));
        EXPECT_EQ(VqCosObjGetDoc(font), doc.cos) << "the font is in the annotation's document";
    }
}

TEST_F(FreeText, QuaddingPlacesEveryLineWhereQSays)
{
    // The x of each line's text matrix: the form's first, then the one each
    // line's operators set for the next.
    const auto lineXs = [](const std::string& form) {
        std::vector<double> xs;
        // The pattern is eight characters long, so the x begins at offset 8, and stod stops at the
        // space after it. Restarting one past each hit finds the next matrix.
        for (std::size_t at = form.find("1 0 0 1 "); at != std::string::npos; at = form.find("1 0 0 1 ", at + 1))
            xs.push_back(std::stod(form.substr(at + 8)));
        return xs;
    };
    // Where the short first line and the long second line start, by Q.
    std::vector<std::pair<double, double>> starts;
    // The empty string leaves Q out, which stands for left alignment. The results are collected
    // here and compared after the loop, because the checks relate one alignment to another.
    for (const char* q : {"", "/Q 1", "/Q 2"}) {
        SCOPED_TRACE(q);
        AnnotDoc doc({FreeTextBody(std::string("/Contents (a\\rmuch longer line) /C [1 1 0] ") + q)});
        Start(doc);
        FreeTextEditSession session;
        session.LoadFromAnnot(doc.Annot(0));
        const std::vector<double> xs = lineXs(StreamData(session.BuildAppearance()));
        // Left: the form's matrix, the second line's, the one after the
        // last; aligned: the first line's own matrix besides.
        ASSERT_EQ(xs.size(), std::string(q).empty() ? 3u : 4u);
        // Counting from the end makes one expression serve both sizes: with three matrices it
        // takes indexes 0 and 1, with four it takes 1 and 2, passing over the form's initial
        // matrix.
        starts.emplace_back(xs[xs.size() - 3], xs[xs.size() - 2]);
        // After the last line x is back at 2, twice the default border width, whatever the
        // alignment.
        EXPECT_EQ(xs.back(), 2);
    }
    EXPECT_EQ(starts[0], std::make_pair(2.0, 2.0)) << "left: both at the border";
    for (std::size_t i = 1; i < 3; ++i)
        EXPECT_GT(starts[i].first, starts[i].second) << "the short line starts further in";
    // Even the long line is narrower than the box, so centring must move it off the left edge and
    // right alignment must move it further.
    EXPECT_GT(starts[1].second, 2) << "centred";
    EXPECT_GT(starts[2].first, starts[1].first) << "right beyond centred";
    EXPECT_GT(starts[2].second, starts[1].second);
}

TEST_F(FreeText, DelimitersAndControlBytesAreEscapedAndReadBackAsTyped)
{
    EXPECT_EQ(EscapeLiteralString("Sum (a) \\ b"), "Sum \\(a\\) \\\\ b");
    // Bytes outside printable ASCII become three octal digits: 0xE9 is 233, or 3*64 + 5*8 + 1,
    // hence 351. Always writing three digits keeps a digit that follows in the text from being
    // read as part of the escape.
    EXPECT_EQ(EscapeLiteralString(std::string("\x01\xe9", 2)), "\\001\\351");

    // A file's Contents that would end the string and inject operators.
    AnnotDoc doc({FreeTextBody("/Contents (x\\) Tj 1 0 0 rg \\(y)")});
    Start(doc);
    FreeTextEditSession session;
    session.LoadFromAnnot(doc.Annot(0));
    // Loading undoes the file's escapes, so the session holds bare parentheses, and the appearance
    // has to escape them again.
    ASSERT_EQ(session.Lines(), std::vector<std::string>{"x) Tj 1 0 0 rg (y"});
    CosObj form = session.BuildAppearance();
    CosObj resources = VqCosDictGet(form, Atom("Resources"));
    const ASFixedMatrix identity{ASFixedOne, 0, 0, ASFixedOne, 0, 0};
    // Parsing the built form with its own resources checks what a reader of the page would get,
    // which a comparison of bytes alone wouldn't show.
    const PDEForm element = VqPDEFormCreateFromCosObj(&form, &resources, &identity);
    const PDEContent content = VqPDEFormGetContent(element);
    ASSERT_EQ(VqPDEContentGetNumElems(content), 2) << "the box and one text object, nothing injected";
    const auto text = reinterpret_cast<PDEText>(VqPDEContentGetElem(content, 1));
    ASSERT_EQ(VqPDEGetType(reinterpret_cast<PDEObject>(text)), 1);
    // The buffer is sized from the byte count before the text is copied in. The single run checked
    // next means that run 0 holds the whole text.
    std::string bytes(static_cast<std::size_t>(VqPDETextGetNumBytes(text)), '\0');
    ASSERT_EQ(VqPDETextGetNumRuns(text), 1);
    VqPDETextGetText(text, kPDETextRun, 0, reinterpret_cast<ASUns8*>(bytes.data()));
    EXPECT_EQ(bytes, "x) Tj 1 0 0 rg (y");
    // The content and the text came from Get calls and aren't released here; the form was created
    // here and is.
    VqPDERelease(reinterpret_cast<PDEObject>(element));
}

TEST_F(FreeText, ManyLongLinesInANarrowBoxBuildWholeContent)
{
    // 200 lines of 255 characters in a box 10 wide: every byte is written.
    std::string contents;
    for (int i = 0; i < 200; ++i)
        contents += (i ? "\\r" : "") + std::string(255, '(' + i % 2);
    AnnotDoc doc({"/Subtype /FreeText /Rect [100 500 110 510] /Contents (" + contents + ")"});
    Start(doc);
    FreeTextEditSession session;
    session.LoadFromAnnot(doc.Annot(0));
    // The narrow box doesn't wrap text: the count stays at the breaks found in Contents.
    ASSERT_EQ(session.Lines().size(), 200u);
    const std::string ops = session.BuildLineOperators();
    // Each line contributes a Tj and a Tm row. The last row has no newline, since the appearance
    // adds it before ET, so 200 lines give 399.
    EXPECT_EQ(std::count(ops.begin(), ops.end(), '\n'), 2 * 200 - 1);
    const std::string data = StreamData(session.BuildAppearance());
    // An escaped line takes 510 bytes, and 30 more is a low bound for its operators. Together with
    // the check of the ending this would reveal content cut off in the middle or at the end.
    EXPECT_GT(data.size(), 200u * (255 * 2 + 30));
    EXPECT_EQ(data.substr(data.size() - 4), " \nET");
}

TEST_F(FreeText, KeysEditTheLinesAndMoveTheCaret)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::size_t line, column;
        ASUns16 key;
        std::vector<std::string> after;
        std::size_t afterLine, afterColumn;
        bool modified;
    };
    // 255 is the most a line may hold. These two strings put a line at that limit and one below
    // it.
    const std::string l255(255, 'a');
    const std::string l254(254, 'a');
    // A join moves as much as fits: 250 characters take five of "123456789" and leave "6789" on
    // its own line. Backspace first removes the last character of a full previous line, so 255
    // becomes 254 and takes the x. Backspace and Delete set the modified flag even at the ends of
    // the text, while a refused character and the caret keys leave it alone.
    const Case cases[] = {
        {"enter splits", {"abcdef"}, 0, 3, kAVKeyReturn, {"abc", "def"}, 1, 0, true},
        {"char inserts", {"ac"}, 0, 1, 'b', {"abc"}, 0, 2, true},
        {"char at the limit", {l255}, 0, 10, 'b', {l255}, 0, 10, false},
        {"accented letter refused", {"a"}, 0, 1, 0xE9, {"a"}, 0, 1, false},
        {"backspace joins", {"ab", "cd"}, 1, 0, 8, {"abcd"}, 0, 2, true},
        {"backspace into a full line", {l255, "xyz"}, 1, 0, 8, {l254 + "x", "yz"}, 0, 254, true},
        {"backspace partial join", {l254.substr(0, 250), "123456789"}, 1, 0, 8,
         {l254.substr(0, 250) + "12345", "6789"}, 0, 250, true},
        {"backspace at the start", {"ab"}, 0, 0, 8, {"ab"}, 0, 0, true},
        {"delete joins", {"ab", "cd"}, 0, 2, kAVKeyDelete, {"abcd"}, 0, 2, true},
        {"delete partial join", {l254.substr(0, 250), "123456789"}, 0, 250, kAVKeyDelete,
         {l254.substr(0, 250) + "12345", "6789"}, 0, 250, true},
        {"delete at the end", {"ab"}, 0, 2, kAVKeyDelete, {"ab"}, 0, 2, true},
        {"up clamps", {"ab", "cdef"}, 1, 4, kAVKeyUp, {"ab", "cdef"}, 0, 2, false},
        {"up at the top", {"ab"}, 0, 1, kAVKeyUp, {"ab"}, 0, 1, false},
        {"down clamps", {"abcd", "e"}, 0, 3, kAVKeyDown, {"abcd", "e"}, 1, 1, false},
        {"left wraps", {"ab", "cd"}, 1, 0, kAVKeyLeft, {"ab", "cd"}, 0, 2, false},
        {"right wraps", {"ab", "cd"}, 0, 2, kAVKeyRight, {"ab", "cd"}, 1, 0, false},
        {"right at the end", {"ab"}, 0, 2, kAVKeyRight, {"ab"}, 0, 2, false},
        {"home", {"abc"}, 0, 2, kAVKeyHome, {"abc"}, 0, 0, false},
        {"end", {"abc"}, 0, 1, kAVKeyEnd, {"abc"}, 0, 3, false},
        {"tab", {"abc"}, 0, 1, kAVKeyTab, {"abc"}, 0, 1, false},
        {"escape", {"abc"}, 0, 1, kAVKeyEscape, {"abc"}, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string contents;
        // The separator is the PDF escape for CR, so the table's lines become Contents and loading
        // splits them back into the same lines.
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            contents += (i ? "\\r" : "") + c.lines[i];
        AnnotDoc doc({FreeTextBody("/Contents (" + contents + ")")});
        Start(doc);
        FreeTextEditSession session;
        session.LoadFromAnnot(doc.Annot(0));
        session.SetCaret(c.line, c.column);
        EXPECT_TRUE(session.HandleKey(c.key)) << "every key is handled";
        EXPECT_EQ(session.Lines(), c.after);
        EXPECT_EQ(session.CaretLine(), c.afterLine);
        EXPECT_EQ(session.CaretColumn(), c.afterColumn);
        EXPECT_EQ(session.Modified(), c.modified);
    }
}

// Checks growth in both directions at three border widths. The starting box is 30 by 40 points,
// small enough for six lines or a row of wide letters to outgrow it.
TEST_F(FreeText, TheBoxGrowsDownAndRightButNeverShrinks)
{
    struct Case {
        std::string border;
        double perLineExtra;  // four border widths plus 4
    };
    // Without BS the border is 1 wide, so the extras are 4*1 + 4 = 8, 4*0 + 4 = 4 and 4*3 + 4 =
    // 16.
    for (const Case& c : {Case{"", 8}, Case{"/BS << /W 0 >>", 4}, Case{"/BS << /W 3 >>", 16}}) {
        SCOPED_TRACE(c.border);
        AnnotDoc doc({"/Subtype /FreeText /Rect [100 500 130 540] " + c.border});
        Start(doc);
        FreeTextEditSession session;
        session.LoadFromAnnot(doc.Annot(0));
        // Five breaks in an empty text make six lines, so at the default border the height becomes
        // 12*6 + 8 = 80.
        for (int i = 0; i < 5; ++i)
            session.HandleKey(kAVKeyReturn);
        ASFixedRect r{};
        session.GetRect(&r);
        // The top edge is the anchor: a taller box moves its bottom, so the text already there
        // keeps its place on the page.
        EXPECT_DOUBLE_EQ(FixedAsDouble(r.top), 540);
        EXPECT_NEAR(FixedAsDouble(r.top) - FixedAsDouble(r.bottom), std::max(40.0, 12 * 6 + c.perLineExtra), 0.001);

        // A long line widens the box to the line plus the text x.
        session.SetCaret(0, 0);
        for (int i = 0; i < 20; ++i)
            session.HandleKey('W');
        session.GetRect(&r);
        double right = 0;
        // Columns count from 0, so 19 is the twentieth W. Its right edge already includes the left
        // text offset, and adding that offset again leaves the same margin on the right.
        ASSERT_TRUE(session.CharRight(0, 19, &right));
        EXPECT_GT(right, 100) << "twenty capital Ws at 9 points";
        EXPECT_NEAR(FixedAsDouble(r.right) - FixedAsDouble(r.left), right + session.TextX(), 0.01);
        const ASFixedRect wide = r;
        // Key 8 is backspace, and twenty of them empty the line again. The rectangle must stay at
        // the size the text once needed.
        for (int i = 0; i < 20; ++i)
            session.HandleKey(8);
        session.GetRect(&r);
        EXPECT_EQ(r.right, wide.right) << "never narrower";
        EXPECT_EQ(r.bottom, wide.bottom);
    }
}

TEST_F(FreeText, TypingKeepsOneStreamAndTheCommitWritesItBack)
{
    AnnotDoc doc({FreeTextBody("/Contents (old)")});
    Start(doc);
    const CosObj annot = doc.Annot(0);
    FreeTextEditSession session;
    session.LoadFromAnnot(annot);
    const std::string before = Text(annot);
    // Nothing has been typed, so this commit must leave the annotation's whole printed form alone,
    // with no new appearance or date.
    session.Commit();
    EXPECT_EQ(Text(annot), before) << "an unmodified commit writes nothing";

    session.SetCaret(0, 3);
    std::vector<CosObj> forms;
    // A std::string leaves out the terminating zero, which looping over the literal itself would
    // send as one more key.
    for (const char c : std::string("! and (more)\nx")) {
        session.HandleKey(c == '\n' ? static_cast<ASUns16>(kAVKeyReturn) : static_cast<ASUns16>(c));
        forms.push_back(session.Form());
    }
    // Each key's form replaced the one before, which is gone from the
    // document: one stream is left, not one a key.
    for (std::size_t i = 0; i + 1 < forms.size(); ++i)
        EXPECT_FALSE(IsLiveStream(forms[i])) << i;
    EXPECT_TRUE(IsLiveStream(forms.back()));

    session.Commit();
    EXPECT_FALSE(session.Modified());
    EXPECT_EQ(FreeTextContents(annot), "old! and (more)\rx");
    const CosObj n = VqCosDictGet(VqCosDictGet(annot, Atom("AP")), Atom("N"));
    // The commit links the session's current form as the normal appearance; it doesn't make a
    // second stream.
    EXPECT_TRUE(VqCosObjEqual(n, session.Form()));
    EXPECT_NE(StreamData(n).find("(old! and \\(more\\)) Tj"), std::string::npos);
}

TEST_F(FreeText, DroppingAModifiedSelectionCommitsWhileTheAnnotationIsValid)
{
    AnnotDoc doc({FreeTextBody("/Contents (a)"), FreeTextBody("/Contents (b)")});
    Start(doc);
    const CosObj kept = doc.Annot(0);
    // Typing begins with the caret at the start of the text, so what is typed lands before the
    // existing "a", and the result ends in "seconda".
    ASSERT_TRUE(StartFreeTextEditing(State().activeDoc, kept));
    // The selection type is an atom; wrapping it in a Cos name lets the text helper print it for
    // comparison.
    EXPECT_EQ(Text(VqCosNewName(doc.cos, 0, VqAVDocGetSelectionType(State().activeDoc))), "/FreeTextAnnot_TextEdit");
    EXPECT_EQ(State().timers.size(), 1u) << "the caret blinks";
    Type(kept, "Sum (a) \\ b\nsecond");
    // The caret is drawn by the blink timer, so the timer has to be fired by hand before an
    // outline can be seen.
    FireTimers();
    EXPECT_EQ(State().outlines.size(), 1u) << "the caret is drawn";
    // Another path than the handler's focus loss drops the selection.
    VqAVDocClearSelection(State().activeDoc, 1);
    EXPECT_EQ(FreeTextContents(kept), "Sum (a) \\ b\rseconda");
    EXPECT_TRUE(State().outlines.empty()) << "the caret went with the session";
    // A timer or draw procedure left registered would go on being called for a session that has
    // ended.
    EXPECT_TRUE(State().timers.empty());
    EXPECT_TRUE(State().drawProcs.empty());

    // Setting another selection drops this one the same way.
    const CosObj other = doc.Annot(1);
    ASSERT_TRUE(StartFreeTextEditing(State().activeDoc, other));
    Type(other, "z");
    VqAVDocSetSelection(State().activeDoc, Atom("Text"), nullptr, 1);
    EXPECT_EQ(FreeTextContents(other), "zb");
    EXPECT_EQ(Editing(), nullptr);
}

TEST_F(FreeText, HandlerGivesKeysToTheEditorAndRefreshesOnTheKeysThatShowInTheBox)
{
    AnnotDoc doc({FreeTextBody("/Contents (x)")});
    Start(doc);
    const CosObj annot = doc.Annot(0);
    // Not being typed into: every key is taken, nothing changes.
    const std::string before = Text(annot);
    // Taking the keys even when no one is typing keeps them from going on to other handling; the
    // unchanged annotation shows they have no effect.
    EXPECT_EQ(Key(annot, kAVKeyLeft), 1);
    EXPECT_EQ(Key(annot, 'q'), 1);
    EXPECT_EQ(Text(annot), before);

    // A change of C rebuilds N from Contents, and so does one of Contents:
    // the box shows the text the comment holds.
    PDColorValue red{};
    red.space = 1;
    red.value[0] = ASFixedOne;
    VqPDAnnotSetColor(annot, &red);
    const CosObj n = VqCosDictGet(VqCosDictGet(annot, Atom("AP")), Atom("N"));
    EXPECT_NE(StreamData(n).find("1.000000 0.000000 0.000000 rg"), std::string::npos);
    EXPECT_NE(StreamData(n).find("(x) Tj"), std::string::npos);
    EXPECT_NE(Entry(annot, "M"), "absent");
    VqCosDictPut(annot, Atom("Contents"), VqCosNewString(doc.cos, 0, "y", 1));
    // The entry was put straight into the dictionary, so the change is announced here; the handler
    // rebuilds the appearance in answer to the notice.
    VqPDAnnotNotifyDidChange(annot, Atom("Contents"), 0);
    EXPECT_NE(StreamData(VqCosDictGet(VqCosDictGet(annot, Atom("AP")), Atom("N"))).find("(y) Tj"), std::string::npos);

    // While typed into, the view rectangle follows the session and a click
    // on it is the editor's.
    State().hasFocus = true;
    State().focus = annot;
    ASSERT_TRUE(StartFreeTextEditing(State().activeDoc, annot));
    // Twelve breaks make 13 lines, so the view rectangle must be 12*13 + 8 = 164 high, more than
    // the 130 in the annotation's original Rect.
    for (int i = 0; i < 12; ++i)
        Key(annot, kAVKeyReturn);
    AVAnnotHandler h = AnnotHandlerRecord("FreeText");
    AVDevRect view{};
    reinterpret_cast<AVAnnotHandlerGetViewRectProc>(h->GetViewRect)(h, FakeView(), annot, &view);
    EXPECT_EQ(view.bottom - view.top, 12 * 13 + 8);
    AVMouseEventRec click{};
    click.size = sizeof click;
    // Device y runs down from 792, so the box top at 630 lies at 162 and the grown box reaches
    // 326. The point (120, 200) is inside it.
    click.x = 120;
    click.y = 200;
    click.clickCount = 1;
    State().log.clear();
    EXPECT_EQ(reinterpret_cast<AVAnnotHandlerClickProc>(h->Click)(h, annot, FakeView(), &click), 1);
    // An empty log shows that the editor used the click itself and asked the host for no other
    // action.
    EXPECT_TRUE(State().log.empty());

    // Losing the focus commits and ends typing.
    reinterpret_cast<AVAnnotHandlerNotifyProc>(h->LoseFocus)(h, annot, FakeView());
    // The caret began before the "y", so all twelve breaks come ahead of it, each stored as a
    // single CR.
    EXPECT_EQ(FreeTextContents(annot), std::string(12, '\r') + "y");
    EXPECT_EQ(VqAVDocGetSelectionType(State().activeDoc), ASAtomNull);
}

TEST_F(FreeText, TextBoxToolMakesADefaultBoxFromAClickOrAFlatDragAndStartsTyping)
{
    struct Case {
        const char* name;
        bool band;
        AVDevRect rect;
        std::string expected;
    };
    // The click is at device (100, 100), which is page (100, 692), the top left corner. The
    // default box reaches 130 right and down, to 230 and 562. A band without width counts as a
    // click despite its height, while one 60 by 50 is used as dragged.
    const Case cases[] = {
        {"click", false, {}, "[100 562 230 692]"},
        {"50 high, 0 wide", true, {100, 100, 100, 150}, "[100 562 230 692]"},
        {"dragged", true, {100, 100, 160, 150}, "[100 642 160 692]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnnotDoc doc({});
        Start(doc);
        State().hasBand = c.band;
        State().band = c.rect;
        AVTool tool = CommentToolRecord("FreeText");
        State().activeTool = tool;
        ASSERT_EQ(reinterpret_cast<AVToolClickProc>(tool->DoClick)(tool, FakeView(), 100, 100, 0, 1), 1);
        ASSERT_EQ(VqPDPageGetNumAnnots(doc.page), 1);
        const CosObj annot = doc.Annot(0);
        EXPECT_EQ(Entry(annot, "Rect"), c.expected);
        EXPECT_EQ(Entry(annot, "Subj"), "(Text box)");
        EXPECT_EQ(Entry(annot, "Name"), "/Comment");
        EXPECT_EQ(Entry(annot, "DS"), "(font: Arial,sans-serif 9.0pt; text-align:left;\ncolor:#000000)");
        // The colour comes before the font here, the same order as in the golden case whose DA
        // colour is used for the border.
        EXPECT_EQ(Entry(annot, "DA"), "(0.000000 0.000000 0.000000 rg /Arial 9 Tf)");
        EXPECT_EQ(Entry(annot, "C"), "[1 1 0]");
        EXPECT_EQ(Entry(annot, "F"), "4");
        EXPECT_EQ(Entry(annot, "CA"), "absent");
        EXPECT_NE(Entry(annot, "AP"), "absent");
        EXPECT_EQ(State().activeTool, State().defaultTool);
        EXPECT_TRUE(State().hasFocus && VqCosObjEqual(State().focus, annot));
        ASSERT_NE(Editing(), nullptr);
        EXPECT_TRUE(VqCosObjEqual(Editing()->Annot(), annot));
        // The tool declines the key, leaving it to the annotation that now has the focus.
        EXPECT_EQ(reinterpret_cast<AVToolKeyDownProc>(tool->DoKeyDown)(tool, 'a', 0), 0);
        // Typing has to end before this case's document goes away, or the session would outlive
        // the annotation it edits.
        VqAVDocClearSelection(State().activeDoc, 0);
    }
}

TEST_F(FreeText, ATypedBoxSavesAsAValidFileThatKeepsTheText)
{
    if (std::system("qpdf --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "qpdf is a test dependency";
    AnnotDoc doc({});
    Start(doc);
    AVTool tool = CommentToolRecord("FreeText");
    ASSERT_EQ(reinterpret_cast<AVToolClickProc>(tool->DoClick)(tool, FakeView(), 100, 100, 0, 1), 1);
    const CosObj annot = doc.Annot(0);
    State().hasFocus = true;
    State().focus = annot;
    Type(annot, "Sum (a) \\ b\nline two");
    AVAnnotHandler h = AnnotHandlerRecord("FreeText");
    // Losing the focus commits the typed text, so it must come before the save; until then
    // Contents in the document isn't updated.
    reinterpret_cast<AVAnnotHandlerNotifyProc>(h->LoseFocus)(h, annot, FakeView());

    // Without garbage collection too: the forms typing replaced are not
    // written as dangling objects.
    for (const ASUns32 flags : {ASUns32(kPDSaveFull), ASUns32(kPDSaveFull | kPDSaveCollectGarbage)}) {
        SCOPED_TRACE(flags);
        // The flags are part of the name, so the second save doesn't overwrite the first.
        const std::string file = doc.Path("typed" + std::to_string(flags) + ".pdf");
        const VqASPathName path = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), file.c_str(), nullptr);
        VqPDDocSaveWithFlags(doc.pd, flags, path, nullptr, nullptr, nullptr);
        VqASFileSysReleasePath(nullptr, path);
        // qpdf exits with a nonzero status for warnings as well as errors, so a file it merely had
        // to repair fails too.
        EXPECT_EQ(std::system(("qpdf --check '" + file + "' > /dev/null 2>&1").c_str()), 0);

        const VqASPathName again = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), file.c_str(), nullptr);
        const PDDoc reopened = VqPDDocOpen(again, nullptr, nullptr, 0);
        VqASFileSysReleasePath(nullptr, again);
        const PDPage page = VqPDDocAcquirePage(reopened, 0);
        const CosObj saved = VqPDPageGetAnnot(page, 0);
        // PDF readers turn a bare CR inside a literal string into LF, so getting "\r" back shows
        // that the save kept the break in a form that survives parsing.
        EXPECT_EQ(FreeTextContents(saved), "Sum (a) \\ b\rline two");
        const std::string data = StreamData(VqCosDictGet(VqCosDictGet(saved, Atom("AP")), Atom("N")));
        EXPECT_NE(data.find("(Sum \\(a\\) \\\\ b) Tj"), std::string::npos);
        EXPECT_NE(data.find("(line two) Tj"), std::string::npos);
        // The page is released before its document is closed, since it belongs to that document.
        VqPDPageRelease(page);
        VqPDDocClose(reopened);
    }
}
