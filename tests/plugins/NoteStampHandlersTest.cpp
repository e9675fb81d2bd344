// Sticky notes, file attachments and stamps: the comment services that add
// a note and mark up a selection, the notes' icon box, reply removal, moving
// to another page with the replies, the stamps' handles, resizing and
// nudges, and attachments embedded, written back and extracted.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sys/VqSysDesktop.h"
#include "platform/sys/VqSysShell.h"
#include "plugins/V5Annots/AnnotCommon.h"
#include "plugins/V5Annots/AnnotProperties.h"
#include "plugins/V5Annots/AnnotsNumbers.h"
#include "plugins/V5Annots/AnnotsPreferences.h"
#include "plugins/V5Annots/Attachments.h"
#include "plugins/V5Annots/CommentServices.h"
#include "plugins/V5Annots/NoteHandlers.h"
#include "plugins/V5Annots/StampHandler.h"
#include "plugins/V5Annots/TextMarkup.h"
#include "tests/plugins/AnnotFixture.h"

using namespace plugintest;
using namespace v5annots;
using namespace vq::hft;

namespace {

namespace fs = std::filesystem;

// The command goes through the shell with its output thrown away, so only the exit status counts:
// 0 is success, and a program that isn't installed counts as a failure. Callers use "qpdf
// --version" this way to learn whether qpdf can be used at all.
bool NoteTestSucceeds(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

// The object numbers of a page's annotations, in Annots order.
std::vector<std::string> NoteTestAnnotNames(PDPage page)
{
    // The order of the list is part of what the tests compare, so a comment that was moved or
    // appended shows by its place as well as by its number.
    std::vector<std::string> names;
    for (ASInt32 i = 0; i < VqPDPageGetNumAnnots(page); ++i)
        names.push_back(ObjName(VqPDPageGetAnnot(page, i)));
    return names;
}

// Binary mode keeps every byte as stored, zeros and line ends included. A file that can't be
// opened reads as an empty string, the same as an empty file.
std::string NoteTestReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that dies at the end of the statement, so the data is flushed and the
// file closed before the function returns and a test reads it by path. An existing file is
// overwritten.
void NoteTestWriteFile(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// Sets the variables to value while it lives, and back afterwards.
class NoteTestEnv {
public:
    // Each old value is copied into saved_ before setenv runs, because the pointer from getenv may
    // not survive the change. The bool tells a variable that was unset from one that was set but
    // empty. The names must be distinct, since a repeated one would save the new value as its old
    // one.
    NoteTestEnv(std::vector<std::string> names, const std::string& value) : names_(std::move(names))
    {
        for (const std::string& n : names_) {
            const char* old = std::getenv(n.c_str());
            saved_.emplace_back(old != nullptr, old ? old : "");
            setenv(n.c_str(), value.c_str(), 1);
        }
    }
    ~NoteTestEnv()
    {
        // saved_ runs parallel to names_, entry for entry. A variable that did not exist before is
        // unset again and not left behind as an empty one, which programs may treat differently.
        for (std::size_t i = 0; i < names_.size(); ++i)
            saved_[i].first ? setenv(names_[i].c_str(), saved_[i].second.c_str(), 1) : unsetenv(names_[i].c_str());
    }
    // A copy would put the variables back a second time when it died, possibly while the original
    // still needs its own values in place.
    NoteTestEnv(const NoteTestEnv&) = delete;
    NoteTestEnv& operator=(const NoteTestEnv&) = delete;

private:
    std::vector<std::string> names_;
    std::vector<std::pair<bool, std::string>> saved_;
};

// The record starts zeroed, so buttons, modifiers and whatever else it holds read as none.
// Coordinates are device units with y growing downwards, and a count of 2 makes a double click.
AVMouseEventRec NoteTestClick(ASInt32 x, ASInt32 y, ASInt16 count)
{
    AVMouseEventRec e{};
    e.size = sizeof e;
    e.x = x;
    e.y = y;
    e.clickCount = count;
    return e;
}

// Two pages of 612 by 792 (objects 3 and 5) of one document; the first
// page's annotations are objects 10 and up, as given.
class NoteTestTwoPages {
public:
    // Entry i of annots becomes object 10 + i, so the strings can refer to each other by number,
    // as "/IRT 10 0 R" does for the first one. No P entry is added here: a test that checks P
    // writes "/P 3 0 R" itself. The second page starts without an Annots array, so moving a
    // comment there has to create one.
    explicit NoteTestTwoPages(const std::vector<std::string>& annots)
    {
        vqtest::PdfBuilder b;
        std::string refs;
        for (std::size_t i = 0; i < annots.size(); ++i)
            refs += std::to_string(10 + i) + " 0 R ";
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [" + refs + "] >>");
        b.Stream(4, "", "");
        b.Object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
        for (std::size_t i = 0; i < annots.size(); ++i)
            b.Object(static_cast<int>(10 + i), "<< /Type /Annot " + annots[i] + " >>");
        b.Section("/Root 1 0 R");
        // dir_ and path_ are initialised before the constructor's body runs although they are
        // declared last, so the folder exists when the file is written. The folder also outlives
        // the destructor's body, which closes the document that was opened from it.
        path_ = dir_.write("two.pdf", b.Bytes()).string();
        const VqASPathName name = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), path_.c_str(), nullptr);
        pd = VqPDDocOpen(name, nullptr, nullptr, 0);
        VqASFileSysReleasePath(nullptr, name);
        first = VqPDDocAcquirePage(pd, 0);
        second = VqPDDocAcquirePage(pd, 1);
    }
    // The pages were acquired from the document, so they are released before it is closed.
    ~NoteTestTwoPages()
    {
        VqPDPageRelease(first);
        VqPDPageRelease(second);
        VqPDDocClose(pd);
    }
    NoteTestTwoPages(const NoteTestTwoPages&) = delete;
    NoteTestTwoPages& operator=(const NoteTestTwoPages&) = delete;

    PDDoc pd = nullptr;
    PDPage first = nullptr;
    PDPage second = nullptr;

private:
    vqtest::TempDir dir_{"vq-notes"};
    std::string path_;
};

// Tests below recolour and remove annotations through plain core calls and expect the plug-in to
// react, so the notifications are registered before every test. The host's state, such as the
// view's page, the log and the prepared drag result, is reset each time, so a test sets whatever
// it needs itself.
class NoteStampHandlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordingHost::Get().Reset();
        RegisterNoteNotifications();
        for (const MarkupKind k : {MarkupKind::Highlight, MarkupKind::StrikeOut, MarkupKind::Underline})
            RegisterMarkupNotifications(k);
    }
    void TearDown() override
    {
        RecordingHost::Get().Release();
        ReleasePreferenceStandIns();
    }
};

// ---- Comment services --------------------------------------------------------

TEST_F(NoteStampHandlers, AddNoteMakesAnIconNoteAtThePoint)
{
    struct Case {
        double opacity;  // < 0: no Opacity key
        const char* ca;
    };
    // Only an opacity strictly between 0 and 1 is expected to reach the note as CA: 0.5 is
    // written, while 0, 1 and a missing key leave the entry out. The -1 never gets stored; it
    // takes the branch that removes the key.
    for (const Case c : {Case{-1, "absent"}, Case{0.5, "0.5"}, Case{1, "absent"}, Case{0, "absent"}}) {
        SCOPED_TRACE(c.opacity);
        AnnotDoc doc({"/Subtype /Square /Rect [0 0 10 10]"});
        State().viewPage = doc.page;
        const ASCab section = MarkupSubSection(kTextSection);
        if (c.opacity >= 0)
            VqASCabPutDouble(section, kPropOpacity, c.opacity);
        else
            VqASCabRemove(section, kPropOpacity);

        // Device (100, 92) is the page point (100, 700) at 100 %.
        const CosObj note = CommentAddNote(FakeView(), 100, 92);
        // The point becomes the note's top-left corner, and the icon is 20 wide and 18 high: from
        // (100, 700) the right edge is 120 and the bottom is 700 - 18 = 682.
        EXPECT_EQ(Entry(note, "Rect"), "[100 682 120 700]");
        // 20 is 4 + 16, the PDF flags for printing and for not rotating with the page.
        EXPECT_EQ(Entry(note, "F"), "20");
        EXPECT_EQ(Entry(note, "Subj"), "(Sticky Note)");
        EXPECT_EQ(Entry(note, "Name"), "/Comment");
        EXPECT_EQ(Entry(note, "AP"), "<< /D stream /N stream >>");
        EXPECT_EQ(Entry(note, "CA"), c.ca);
        EXPECT_EQ(Entry(note, "CreationDate").substr(0, 3), "(D:");
        EXPECT_NE(Entry(note, "T"), "absent");
        EXPECT_EQ(NoteTestAnnotNames(doc.page), (std::vector<std::string>{"10", ObjName(note)})) << "appended";
        // The opacity lives in the preferences and not in the document, so it is taken out again
        // before anything else reads the same section.
        VqASCabRemove(section, kPropOpacity);
    }
}

TEST_F(NoteStampHandlers, MarkupSelectionMakesTheThreeSubtypesOnly)
{
    AnnotDoc doc({}, "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
                 "BT /F1 10 Tf 100 700 Td (Two words) Tj ET");
    State().viewPage = doc.page;
    // The fields run left, top, right, bottom in page space, where the top is the larger number,
    // so this covers the whole page and selects both words.
    ASFixedRect all{0, FloatToFixed(792), FloatToFixed(612), 0};
    const PDTextSelect selection = VqPDDocCreateTextSelect(doc.pd, 0, &all);
    ASSERT_NE(selection, nullptr);

    struct Case {
        const char* subtype;
        bool made;
    };
    for (const Case c : {Case{"Highlight", true}, Case{"Underline", true}, Case{"StrikeOut", true},
                         Case{"Squiggly", false}, Case{"Text", false}}) {
        SCOPED_TRACE(c.subtype);
        // The count is read anew for each case because the annotations made by earlier cases stay
        // on the page; only the difference of one matters.
        const ASInt32 before = VqPDPageGetNumAnnots(doc.page);
        const CosObj annot = CommentMarkupSelection(FakeView(), selection, Atom(c.subtype));
        if (!c.made) {
            // A subtype that isn't marked up gives a null object and leaves the page's list alone,
            // so a caller can tell by the type of the result that nothing was made.
            EXPECT_EQ(VqCosObjGetType(annot), CosNull);
            EXPECT_EQ(VqPDPageGetNumAnnots(doc.page), before);
            continue;
        }
        EXPECT_EQ(VqPDPageGetNumAnnots(doc.page), before + 1);
        EXPECT_EQ(Entry(annot, "Subj"), std::string("(") + c.subtype + ")");
        EXPECT_EQ(Entry(annot, "F"), "4") << "printed, as every comment the program makes";
        // A quad is four corners of two numbers each, so two words give 2 * 8 = 16.
        EXPECT_EQ(VqCosArrayLength(VqCosDictGet(annot, Atom("QuadPoints"))), 16) << "one quad a word";
        EXPECT_EQ(VqCosObjGetType(VqCosDictGet(VqCosDictGet(annot, Atom("AP")), Atom("N"))), CosStream);
        // Rect reaches 0.24 of the text's height beyond it on both sides.
        ASFixedRect bounds{}, rect{};
        VqPDTextSelectGetBoundingRect(selection, &bounds);
        VqPDAnnotGetRect(annot, &rect);
        const double room = FixedToDouble(bounds.top - bounds.bottom) * 0.24;
        EXPECT_NEAR(FixedToDouble(bounds.left - rect.left), room, 0.001);
        EXPECT_NEAR(FixedToDouble(rect.right - bounds.right), room, 0.001);
    }
    VqPDTextSelectDestroy(selection);
}

TEST_F(NoteStampHandlers, DefaultColourOfNotesIsYellowWithoutKeys)
{
    PDColorValue color{};
    // 7 is planted only to be recognised: if it is still there after the refused call, the output
    // was not written. The call for notes then has to replace it.
    color.space = 7;
    EXPECT_FALSE(CommentGetDefaultColor(Atom("Square"), &color));
    EXPECT_EQ(color.space, 7) << "untouched";
    ASSERT_TRUE(CommentGetDefaultColor(Atom("Text"), &color));
    EXPECT_EQ(color.space, 1);
    EXPECT_EQ(color.value[0], ASFixedOne);
    EXPECT_EQ(color.value[1], ASFixedOne);
    EXPECT_EQ(color.value[2], 0);
}

// ---- Notes ---------------------------------------------------------------------

TEST_F(NoteStampHandlers, NoteBoxIsTheTopLeftCornerClamped)
{
    struct Case {
        AVDevRect rect, box;
    };
    // The limits are 32 wide and 28 high. The 100 by 80 rectangle is cut to both, so it ends at 10
    // + 32 = 42 and 20 + 28 = 48. The 10 by 30 one has its sides exchanged first and becomes 30 by
    // 10, ending at 40 and 30. A rectangle within the limits is unchanged, and an empty one stays
    // empty.
    for (const Case c : {Case{{10, 20, 110, 100}, {10, 20, 42, 48}},  // 100 x 80
                         Case{{10, 20, 20, 50}, {10, 20, 40, 30}},    // 10 x 30: the larger side is the width
                         Case{{0, 0, 20, 18}, {0, 0, 20, 18}},
                         Case{{5, 5, 5, 5}, {5, 5, 5, 5}}}) {
        const AVDevRect box = NoteViewBox(c.rect);
        EXPECT_EQ((std::vector<ASInt32>{box.left, box.top, box.right, box.bottom}),
                  (std::vector<ASInt32>{c.box.left, c.box.top, c.box.right, c.box.bottom}));
    }
    // An attachment's upright icon keeps standing: each side clamped alone.
    AnnotDoc doc({"/Subtype /FileAttachment /Rect [100 600 109 618]",
                  "/Subtype /FileAttachment /Rect [100 500 200 580]"});
    State().viewPage = doc.page;
    AVDevRect r{};
    ASSERT_TRUE(NoteGetViewRect(nullptr, FakeView(), doc.Annot(0), &r));
    // Device y is 792 minus page y at 100 %, so the top is 792 - 618 = 174 and the bottom 792 -
    // 600 = 192. The icon stays 9 wide and 18 high, where a note's box of that shape would have
    // its sides exchanged.
    EXPECT_EQ((std::vector<ASInt32>{r.left, r.top, r.right, r.bottom}), (std::vector<ASInt32>{100, 174, 109, 192}));
    ASSERT_TRUE(NoteGetViewRect(nullptr, FakeView(), doc.Annot(1), &r));
    // The same limits apply to an attachment: the top is 792 - 580 = 212, and 100 by 80 shrinks to
    // 32 by 28, giving 132 and 240.
    EXPECT_EQ((std::vector<ASInt32>{r.left, r.top, r.right, r.bottom}), (std::vector<ASInt32>{100, 212, 132, 240}));
}

TEST_F(NoteStampHandlers, ReplyNoteHasNoBoxDrawsNothingAndIgnoresClicks)
{
    AnnotDoc doc({"/Subtype /Square /Rect [0 0 100 100]",
                  "/Subtype /Text /Rect [100 600 200 680] /IRT 10 0 R /AP << /N 50 0 R >>",
                  "/Subtype /Text /Rect [100 600 200 680] /AP << /N 50 0 R >>"},
                 "", "", "0 0 612 792", {{50, "/Type /XObject /Subtype /Form /BBox [0 0 20 18]", ""}});
    State().viewPage = doc.page;
    // Starting from ones shows that the zeros expected below were really written. The call still
    // returns true: having no box is an answer and not a failure.
    AVDevRect rect{1, 1, 1, 1};
    EXPECT_TRUE(NoteGetViewRect(nullptr, FakeView(), doc.Annot(1), &rect));
    EXPECT_EQ((std::vector<ASInt32>{rect.left, rect.top, rect.right, rect.bottom}), (std::vector<ASInt32>{0, 0, 0, 0}));
    // The control case: the same rectangle and appearance without IRT do get a box, so it is the
    // reply entry alone that empties the other one.
    ASSERT_TRUE(NoteGetViewRect(nullptr, FakeView(), doc.Annot(2), &rect));
    EXPECT_EQ((std::vector<ASInt32>{rect.left, rect.top, rect.right, rect.bottom}),
              (std::vector<ASInt32>{100, 112, 132, 140}));

    State().log.clear();
    EXPECT_TRUE(NoteDraw(nullptr, doc.Annot(1), FakeView(), &rect));
    EXPECT_TRUE(NoteAdjustCursor(nullptr, doc.Annot(1), FakeView(), 0, 0));
    // The point lies inside the box the third annotation has, 100 to 132 across and 112 to 140
    // down, so the click is ignored because the note is a reply and not because it misses.
    AVMouseEventRec e = NoteTestClick(110, 120, 1);
    EXPECT_TRUE(NoteClick(nullptr, doc.Annot(1), FakeView(), &e));
    EXPECT_TRUE(State().log.empty()) << State().log.front();
    EXPECT_EQ(Entry(doc.Annot(1), "Rect"), "[100 600 200 680]");
}

// Comments a file brings without appearances are drawn from their
// entries by the handlers as the view draws them, in a form of a document
// of its own; nothing is written into the annotation. One with an
// appearance draws that.
TEST_F(NoteStampHandlers, CommentsWithoutAppearancesAreDrawnFromTheirEntries)
{
    AnnotDoc doc({"/Subtype /Square /Rect [100 100 200 200] /C [1 0 0]",
                  "/Subtype /Text /Rect [300 600 320 618] /C [1 1 0]",
                  "/Subtype /Highlight /Rect [100 300 300 320] /QuadPoints [100 320 300 320 100 300 300 300]",
                  "/Subtype /Square /Rect [400 100 500 200] /AP << /N 50 0 R >>"},
                 "", "", "0 0 612 792", {{50, "/Type /XObject /Subtype /Form /BBox [0 0 20 18]", ""}});
    State().viewPage = doc.page;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        State().log.clear();
        AVDevRect rect{};
        // Only the sticky note, index 1, has a drawing routine of its own here; the squares and
        // the highlight go through the common one. Each must lead to exactly one draw by the host.
        if (i == 1)
            EXPECT_TRUE(NoteDraw(nullptr, doc.Annot(i), FakeView(), &rect));
        else
            EXPECT_TRUE(AnnotCommonDraw(nullptr, doc.Annot(i), FakeView(), &rect));
        ASSERT_EQ(State().log.size(), 1u);
        EXPECT_EQ(State().log.front().rfind("draw ", 0), 0u) << State().log.front();
        // This is a prefix test: "draw 50 in " has 11 characters, so joining it to the line from
        // position 11 on gives back the line only if the line began that way. Object 50 is the
        // form the last annotation brings, so it must be drawn there and for none of the others.
        EXPECT_EQ(State().log.front() == "draw 50 in " + State().log.front().substr(11), i == 3) << State().log.front();
    }
    EXPECT_FALSE(VqCosDictKnown(doc.Annot(0), VqASAtomFromString("AP")));
    EXPECT_FALSE(VqCosDictKnown(doc.Annot(1), VqASAtomFromString("AP")));
}

TEST_F(NoteStampHandlers, AnIconWithoutAppearanceIsDrawnInTheBoxTheViewRepaints)
{
    // Zoomed in, the icons' boxes are clamped: drawn past them, a part of
    // the icon would stay on the screen once the icon goes.
    AnnotDoc doc({"/Subtype /FileAttachment /Rect [450 650 459 668] /F 24 /Name /Paperclip",
                  "/Subtype /Text /Rect [300 600 320 618] /F 24 /C [1 1 0]"});
    // The view asks the handler for the icons' boxes.
    AVAnnotHandlerRec icons{};
    // The host keeps the address of this record, so it has to stay alive for as long as the
    // drawing below may ask for a box.
    icons.size = sizeof icons;
    icons.GetViewRect = reinterpret_cast<decltype(icons.GetViewRect)>(&NoteGetViewRect);
    State().handlers[VqASAtomFromString("FileAttachment")] = &icons;
    State().handlers[VqASAtomFromString("Text")] = &icons;
    State().viewPage = doc.page;
    // At twice the size the limits take hold: the 9 by 18 attachment would be 18 by 36 and is cut
    // to a height of 28, and the 20 by 18 note would be 40 by 36 and is cut to 32 by 28.
    State().viewZoom = 2;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i ? "a note" : "an attachment");
        State().log.clear();
        AVDevRect box{};
        ASSERT_TRUE(NoteGetViewRect(nullptr, FakeView(), doc.Annot(i), &box));
        AVDevRect drawn{};
        EXPECT_TRUE(NoteDraw(nullptr, doc.Annot(i), FakeView(), &drawn));
        ASSERT_EQ(State().log.size(), 1u);
        const std::string& line = State().log.front();
        const std::string in = std::to_string(box.left) + " " + std::to_string(box.top) + " " +
                               std::to_string(box.right) + " " + std::to_string(box.bottom);
        // The four numbers after " in " are the edges the icon was drawn into. They have to equal
        // the box from NoteGetViewRect to the unit.
        EXPECT_EQ(line.substr(line.find(" in ") + 4), in) << line;
    }
}

TEST_F(NoteStampHandlers, RemovingAnAnnotationRemovesExactlyItAndItsReplies)
{
    // A reply before the parent shifts the parent's index; replies to the
    // replies go too; another annotation's reply stays.
    AnnotDoc doc({"/Subtype /Text /Rect [0 0 20 18] /IRT 11 0 R",  // 10
                  "/Subtype /Square /Rect [100 100 200 200]",      // 11, the parent
                  "/Subtype /Circle /Rect [300 300 400 400]",      // 12
                  "/Subtype /Text /Rect [0 0 20 18] /IRT 11 0 R",  // 13
                  "/Subtype /Text /Rect [0 0 20 18] /IRT 12 0 R",  // 14
                  "/Subtype /Text /Rect [0 0 20 18] /IRT 13 0 R",  // 15
                  "/Subtype /Square /Rect [0 0 20 18] /IRT 11 0 R"});  // 16: not a note
    // Index 1 is object 11. Objects 10 and 13 answer it and 15 answers 13, so all three go with
    // it. 14 answers 12 and stays, and 16 stays because a square isn't a reply note even though it
    // has an IRT.
    VqPDPageRemoveAnnot(doc.page, 1);
    EXPECT_EQ(NoteTestAnnotNames(doc.page), (std::vector<std::string>{"12", "14", "16"}));
}

TEST_F(NoteStampHandlers, DraggingANoteToTheNextPageCarriesItsRepliesAndSetsP)
{
    NoteTestTwoPages doc({"/Subtype /Text /Rect [100 700 120 718] /P 3 0 R /Popup 13 0 R",  // 10
                    "/Subtype /Text /Rect [0 0 20 18] /P 3 0 R /IRT 10 0 R",           // 11
                    "/Subtype /Square /Rect [300 300 400 400] /P 3 0 R",               // 12
                    "/Subtype /Popup /Rect [200 600 400 700] /P 3 0 R /Parent 10 0 R"});  // 13
    State().viewPage = doc.first;
    State().activePDDoc = doc.pd;
    State().viewPDDoc = doc.pd;
    // No mouse is moved: the host hands back this rectangle and page as the outcome of the drag
    // the click starts. The click at (105, 80) only has to fall within the note's box, 100 to 120
    // across and 74 to 92 down.
    State().dragSet = true;
    State().dragResult = AVDevRect{50, 100, 70, 118};
    State().dragToPage = 1;
    const CosObj note = VqPDPageGetAnnot(doc.first, 0);
    AVMouseEventRec e = NoteTestClick(105, 80, 1);
    EXPECT_TRUE(NoteClick(nullptr, note, FakeView(), &e));

    EXPECT_EQ(NoteTestAnnotNames(doc.first), (std::vector<std::string>{"12"}));
    // The reply and the pop-up follow the note in their old order and keep their object numbers.
    // They are the same objects hung into another page, not copies, which is why the handle taken
    // before the drag can still be read below.
    EXPECT_EQ(NoteTestAnnotNames(doc.second), (std::vector<std::string>{"10", "11", "13"}));
    for (ASInt32 i = 0; i < 3; ++i)
        EXPECT_EQ(ObjName(VqCosDictGet(VqPDPageGetAnnot(doc.second, i), Atom("P"))), "5");
    // Rect follows the box's top-left corner and keeps its size.
    EXPECT_EQ(Entry(note, "Rect"), "[50 674 70 692]");

    // Removing it there still removes its reply.
    VqPDPageRemoveAnnot(doc.second, 0);
    // The pop-up stays because it is tied to the note by Parent and not by IRT, so it doesn't
    // count as a reply.
    EXPECT_EQ(NoteTestAnnotNames(doc.second), (std::vector<std::string>{"13"}));
}

TEST_F(NoteStampHandlers, ColourChangeRebuildsBothIconsAndContentsOnlyTheDate)
{
    AnnotDoc doc({"/Subtype /Text /Rect [100 600 120 618]", "/Subtype /FileAttachment /Rect [100 600 109 618]"});
    State().viewPage = doc.page;
    for (int i : {0, 1}) {
        const CosObj annot = doc.Annot(i);
        PDColorValue blue{};
        blue.space = 1;
        blue.value[2] = ASFixedOne;
        // Nothing here asks for a rebuild; it has to follow from the colour being set. Neither
        // annotation had an appearance before, so both the normal and the pressed icon must be
        // newly made, each in its own icon's size.
        VqPDAnnotSetColor(annot, &blue);
        const CosObj ap = VqCosDictGet(annot, Atom("AP"));
        const CosObj n = VqCosDictGet(ap, Atom("N"));
        EXPECT_EQ(Entry(n, "BBox"), i == 0 ? "[0 0 20 18]" : "[0 0 9 18]");
        EXPECT_EQ(VqCosObjGetType(VqCosDictGet(ap, Atom("D"))), CosStream);
        // The date is overwritten with a plain "x", so a value starting with "(D:" afterwards can
        // only come from the notification. The normal icon must still be the same object, which
        // shows that a change of text leaves the drawing alone.
        VqCosDictPut(annot, Atom("M"), VqCosNewString(doc.cos, 0, "x", 1));
        VqPDAnnotNotifyDidChange(annot, Atom("Contents"), 0);
        EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(VqCosDictGet(annot, Atom("AP")), Atom("N")), n)) << "not rebuilt";
        EXPECT_EQ(Entry(annot, "M").substr(0, 3), "(D:");
    }
}

// ---- Stamps --------------------------------------------------------------------

TEST_F(NoteStampHandlers, StampHandleUnderAPoint)
{
    const AVDevRect r{100, 100, 200, 160};
    struct Case {
        ASInt32 x, y, handle;
    };
    // Handles 1 to 4 are the corners clockwise from the top left, and 5 to 8 the middles of the
    // top, right, bottom and left sides. A point may be 6 off in each direction: (106, 94) still
    // hits corner 1, while (107, 100) is 7 away and hits nothing.
    for (const Case c : {Case{100, 100, 1}, Case{106, 94, 1}, Case{200, 100, 2}, Case{200, 160, 3}, Case{100, 160, 4},
                         Case{150, 100, 5}, Case{200, 130, 6}, Case{150, 160, 7}, Case{100, 130, 8},
                         Case{107, 100, 0}, Case{150, 130, 0}, Case{300, 300, 0}}) {
        EXPECT_EQ(StampHandleAt(r, c.x, c.y), c.handle) << c.x << ", " << c.y;
    }
    // A rectangle smaller than the tolerance: the corners win, in order.
    EXPECT_EQ(StampHandleAt(AVDevRect{0, 0, 4, 4}, 2, 2), 1);
    EXPECT_EQ(StampHandleCursor(3), kCursorResizeNWSE);
    EXPECT_EQ(StampHandleCursor(4), kCursorResizeNESW);
    EXPECT_EQ(StampHandleCursor(7), kCursorResizeNS);
    EXPECT_EQ(StampHandleCursor(8), kCursorResizeWE);
    EXPECT_EQ(StampHandleCursor(0), kCursorPointer);
}

TEST_F(NoteStampHandlers, StampNudgesStayInsideTheCropBox)
{
    AnnotDoc doc({"/Subtype /Stamp /Rect [0 600 100 700]"}, "/CropBox [0 0 300 792]");
    State().viewPage = doc.page;
    State().activePDDoc = doc.pd;
    const CosObj stamp = doc.Annot(0);
    struct Case {
        ASUns16 key;
        ASBool handled;
        const char* rect;
    };
    // The cases build on each other, so their order matters. A nudge is 2 points: right gives 2 to
    // 102, left goes back to 0, and the next left would reach -2 and is dropped. That key still
    // counts as handled, while a key that isn't an arrow is passed on with 0.
    for (const Case c : {Case{kAVKeyRight, 1, "[2 600 102 700]"}, Case{kAVKeyLeft, 1, "[0 600 100 700]"},
                         Case{kAVKeyLeft, 1, "[0 600 100 700]"},  // would leave the crop box
                         Case{kAVKeyUp, 1, "[0 602 100 702]"}, Case{kAVKeyDown, 1, "[0 600 100 700]"},
                         Case{'a', 0, "[0 600 100 700]"}}) {
        EXPECT_EQ(StampKeyDown(nullptr, stamp, FakeView(), c.key, 0), c.handled);
        EXPECT_EQ(Entry(stamp, "Rect"), c.rect) << c.key;
    }
    // Locked: handled, not moved.
    VqPDAnnotSetFlags(stamp, 0x80);
    EXPECT_EQ(StampKeyDown(nullptr, stamp, FakeView(), kAVKeyRight, 0), 1);
    EXPECT_EQ(Entry(stamp, "Rect"), "[0 600 100 700]");
}

TEST_F(NoteStampHandlers, StampDragsFromItsHandleAndMovesToTheNextPage)
{
    NoteTestTwoPages doc({"/Subtype /Stamp /Rect [100 600 200 660] /P 3 0 R",      // 10: device 100 132 200 192
                    "/Subtype /Text /Rect [0 0 20 18] /P 3 0 R /IRT 10 0 R"});  // 11
    State().viewPage = doc.first;
    State().activePDDoc = doc.pd;
    State().viewPDDoc = doc.pd;
    const CosObj stamp = VqPDPageGetAnnot(doc.first, 0);

    // From the bottom-right corner: the host's proportional drag, handle 3,
    // bounded by the crop box.
    State().dragSet = true;
    State().dragResult = AVDevRect{100, 132, 250, 222};
    AVMouseEventRec e = NoteTestClick(199, 191, 1);
    EXPECT_TRUE(StampClick(nullptr, stamp, FakeView(), &e));
    ASSERT_FALSE(LogFrom("snapped drag").empty());
    // The click at (199, 191) is one unit off the corner at (200, 192), which makes it handle 3.
    // The line also pins what the host is given: the stamp's box, the point pressed and the crop
    // box as the limit.
    EXPECT_EQ(LogFrom("snapped drag").front(), "snapped drag 3 of 100 132 200 192 from 199 191 in 0 0 612 792");
    // The dragged box is turned back into page space: the bottom is 792 - 222 = 570 and the top
    // stays 792 - 132 = 660. From 100 by 60 the stamp has grown to 150 by 90, in the same
    // proportion.
    EXPECT_EQ(Entry(stamp, "Rect"), "[100 570 250 660]");

    // From the body onto the next page, with its reply.
    State().dragResult = AVDevRect{100, 20, 250, 110};
    State().dragToPage = 1;
    // The stamp now covers 100 to 250 across and 132 to 222 down. This point is inside it and more
    // than 6 away from any handle, so the press moves the stamp and doesn't resize it.
    e = NoteTestClick(150, 160, 1);
    EXPECT_TRUE(StampClick(nullptr, stamp, FakeView(), &e));
    EXPECT_EQ(Entry(stamp, "Rect"), "[100 682 250 772]");
    EXPECT_TRUE(NoteTestAnnotNames(doc.first).empty());
    EXPECT_EQ(NoteTestAnnotNames(doc.second), (std::vector<std::string>{"10", "11"}));
    EXPECT_EQ(ObjName(VqCosDictGet(stamp, Atom("P"))), "5");

    // Locked: no drag; a double click still opens the pop-up.
    State().log.clear();
    VqPDAnnotSetFlags(stamp, 0x80);
    // The stamp now stands at 20 to 110 down, so the point is on its body. A drag result is still
    // prepared, so the empty log shows that no drag was even asked for.
    e = NoteTestClick(150, 60, 1);
    EXPECT_TRUE(StampClick(nullptr, stamp, FakeView(), &e));
    EXPECT_TRUE(LogFrom("snapped drag").empty());
}

// ---- Attachments ---------------------------------------------------------------

TEST_F(NoteStampHandlers, EmbeddedFileIsWrittenBackByteForByte)
{
    AnnotDoc doc({});
    struct Case {
        const char* name;
        std::string data;
        const char* md5;
    };
    std::string binary;
    // The bytes run through every value from 0 to 250 and repeat after 251, so zeros, line ends
    // and bytes above 127 all occur. Handling them as text or as a C string would change or cut
    // the data. The largest product, about 554 million, fits an int.
    for (int i = 0; i < 70000; ++i)
        binary += static_cast<char>((i * 7919) % 251);
    for (const Case& c : {Case{"hello.txt", "hello", "5d41402abc4b2a76b9719d911017c592"},
                          Case{"empty.bin", "", "d41d8cd98f00b204e9800998ecf8427e"},
                          Case{"big.bin", binary, nullptr}}) {
        SCOPED_TRACE(c.name);
        const std::string path = doc.Path(c.name);
        NoteTestWriteFile(path, c.data);
        CosObj spec{};
        try {
            spec = BuildEmbeddedFileSpec(path.c_str(), path.c_str(), doc.pd);
        } catch (const CVqException& e) {
            // FAIL leaves the test at once, so nothing below reads an empty spec, and the message
            // gives the error's code.
            FAIL() << "raised " << std::hex << e.Code();
        }
        EXPECT_EQ(Entry(spec, "Type"), "/Filespec");
        EXPECT_EQ(Entry(spec, "F"), "(" + path + ")");
        const CosObj stream = VqCosDictGet(VqCosDictGet(spec, Atom("EF")), Atom("F"));
        ASSERT_EQ(VqCosObjGetType(stream), CosStream);
        const CosObj dict = VqCosStreamDict(stream);
        // DL and Size both give the length of the file itself and not of the compressed stream: 5
        // for "hello" and 0 for the empty file.
        EXPECT_EQ(Entry(dict, "DL"), std::to_string(c.data.size()));
        EXPECT_EQ(Entry(dict, "Filter"), "/FlateDecode");
        const CosObj params = VqCosDictGet(dict, Atom("Params"));
        EXPECT_EQ(Entry(params, "Size"), std::to_string(c.data.size()));
        EXPECT_EQ(Entry(params, "ModDate").substr(0, 3), "(D:");
        ASInt32 length = 0;
        // The checksum is 16 raw bytes that may include zeros, so its length comes from the string
        // object and not from a terminator.
        const char* sum = VqCosStringValue(VqCosDictGet(params, Atom("CheckSum")), &length);
        ASSERT_EQ(length, 16);
        if (c.md5) {
            std::string hex;
            for (int i = 0; i < 16; ++i) {
                char two[3];
                // Without the cast a byte such as 0xd4 could be widened as a negative number and
                // printed as ffffffd4, of which the buffer would keep only "ff".
                std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(sum[i]));
                hex += two;
            }
            EXPECT_EQ(hex, c.md5);
        }
        const std::string out = doc.Path(std::string("out-") + c.name);
        ASSERT_TRUE(CosStreamSaveToFile(stream, out.c_str()));
        EXPECT_TRUE(NoteTestReadFile(out) == c.data);
    }
    EXPECT_TRUE(VqPDNameTreeIsValid(VqPDDocGetNameTree(doc.pd, Atom("EmbeddedFiles"))));

    // The document with its embedded files passes qpdf's check.
    if (NoteTestSucceeds("qpdf --version")) {
        const std::string saved = doc.Path("saved.pdf");
        const VqASPathName path = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), saved.c_str(), nullptr);
        const CosObj spec = BuildEmbeddedFileSpec("hello.txt", doc.Path("hello.txt").c_str(), doc.pd);
        // The save collects garbage, which drops objects that can't be reached from the trailer.
        // Hanging the spec from the catalog guarantees that it is in the file qpdf checks. The
        // file it embeds was written by the first case of the loop above.
        VqCosDictPut(VqCosDocGetRoot(doc.cos), Atom("VQTestFile"), spec);
        VqPDDocSaveWithFlags(doc.pd, kPDSaveFull | kPDSaveCollectGarbage, path, nullptr, nullptr, nullptr);
        VqASFileSysReleasePath(nullptr, path);
        EXPECT_TRUE(NoteTestSucceeds("qpdf --check '" + saved + "'"));
    }

    // A file that cannot be read raises; a non-stream is not written.
    EXPECT_THROW(BuildEmbeddedFileSpec("none", doc.Path("none").c_str(), doc.pd), CVqException);
    EXPECT_FALSE(CosStreamSaveToFile(VqCosNewInteger(VqPDDocGetCosDoc(doc.pd), 0, 1), doc.Path("int").c_str()));
}

TEST_F(NoteStampHandlers, HostileAttachmentNamesLandInsideThePrivateFolder)
{
    const std::string folder = vq::sys::TempDir();
    ASSERT_FALSE(folder.empty());
    struct stat st{};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    struct Case {
        const char* stored;
        const char* name;
    };
    // Only the last part of a stored name is used, after a slash or a backslash; a last part of
    // ".." gives "attachment" instead. The escapes are read twice, by C++ and then by the PDF
    // string: "a\\\\b" arrives as a\b and "a\\001b.txt" holds the control byte 1, which becomes an
    // underscore.
    for (const Case c : {Case{"../../x", "x"}, Case{"/x/y", "y"}, Case{"a\\\\b", "b"}, Case{"", "attachment"},
                         Case{"..", "attachment"}, Case{"dir/..", "attachment"}, Case{"a\\001b.txt", "a_b.txt"},
                         Case{"report.pdf", "report.pdf"}}) {
        SCOPED_TRACE(c.stored);
        AnnotDoc doc({std::string("/Subtype /FileAttachment /Rect [0 0 9 18] /FS << /Type /Filespec /F (") + c.stored +
                      ") /EF << /F 50 0 R >> >>"},
                     "", "", "0 0 612 792", {{50, "", "data"}});
        std::string path;
        ASSERT_TRUE(ExtractAttachmentToTemp(doc.Annot(0), path));
        // The folder's name ends in a slash, so joining the two gives the full path, and equality
        // rules out any other directory or altered name.
        EXPECT_EQ(path, folder + c.name);
        EXPECT_EQ(NoteTestReadFile(path), "data");
        // lstat looks at the entry itself, so a symbolic link would fail the check for a regular
        // file even if it pointed to one.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "private, never executable";
        // Several cases end in the same name, so each copy is removed to let the next case show
        // its own extraction.
        fs::remove(path);
    }
}

TEST_F(NoteStampHandlers, DoubleClickOpensAfterTheQuestionAndNamesAMissingProgram)
{
    // A desktop without any association: the question asked first, the
    // file copied out only on Yes, and the missing program named.
    vqtest::TempDir empty("vq-nodesktop");
    // All four variables have to point to the empty folder, because associations may be found in
    // the user's or the system's data and configuration directories. Declared after the folder,
    // this object is destroyed first, so the variables are back before the folder goes.
    NoteTestEnv env({"XDG_DATA_DIRS", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}, empty.str());

    AnnotDoc doc({"/Subtype /FileAttachment /Rect [0 0 9 18] /FS << /F (notes.xyz) /EF << /F 50 0 R >> >>"}, "", "",
                 "0 0 612 792", {{50, "", "some words"}});
    State().activePDDoc = doc.pd;
    // The icon covers 0 to 9 across and 774 to 792 down, so the point is on it, and the count of 2
    // makes it a double click.
    AVMouseEventRec e = NoteTestClick(1, 780, 2);

    State().confirm = false;
    State().log.clear();
    EXPECT_TRUE(AttachmentClick(nullptr, doc.Annot(0), FakeView(), &e));
    EXPECT_EQ(State().log, (std::vector<std::string>{std::string("confirm ") + kConfirmOpenAttachment}));
    EXPECT_FALSE(fs::exists(vq::sys::TempDir() + "notes.xyz")) << "No copies nothing";

    // Yes: the copy is made, and the missing program named.
    if (!vq::sys::FindProgram("xdg-mime").empty()) {
        State().log.clear();
        State().confirm = true;
        EXPECT_TRUE(AttachmentClick(nullptr, doc.Annot(0), FakeView(), &e));
        EXPECT_EQ(NoteTestReadFile(vq::sys::TempDir() + "notes.xyz"), "some words");
        // Comparing the whole log fixes the order as well: the question comes first, then the
        // alert, and nothing else happens in between.
        EXPECT_EQ(State().log, (std::vector<std::string>{std::string("confirm ") + kConfirmOpenAttachment,
                                                         std::string("alert ") + kNoAssociationDoubleClick}));
        fs::remove(vq::sys::TempDir() + "notes.xyz");
    }
}

}  // namespace
