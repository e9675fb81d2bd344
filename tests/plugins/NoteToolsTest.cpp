// The sticky note and file attachment tools against a recording host over
// the real core, and the three placing tools end to end: a text box typed
// with two lines, a note and an attachment chosen through a scripted dialog,
// saved, checked by qpdf and read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotHandlers.h"
#include "plugins/V5Annots/AnnotsHooks.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/Attachments.h"
#include "plugins/V5Annots/CommentTools.h"
#include "plugins/V5Annots/NoteTools.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/plugins/StartedPlugIn.h"

using namespace plugintest;
using namespace v5annots;
using namespace vq::hft;

namespace {

// Drives the comment tools by calling their registered click, key and focus procs directly, with a
// recording host standing in for the program around them. Start registers the handlers and tools
// and points the host's shared State at a document. Click then makes a tool active and clicks it,
// and State's timers, log and active tool show what followed. Work left for an idle turn runs only
// when a test calls FireTimers. The last test also saves its document and reads the annotations
// back from the file.
class NoteTools : public plugintest::StartedPlugInTest {
protected:
    void TearDown() override
    {
        // The askers the tests install capture locals of the test body by reference, and those are
        // gone by now, so the hook must not outlive the test.
        SetOpenFileNameAsker(nullptr);
        RecordingHost::Get().Release();
        ResetPlugIn();
    }
    void Start(AnnotDoc& doc)
    {
        RegisterFreeTextSelectionServer();
        RegisterAnnotHandlers();
        RegisterCommentTools();
        State().activePDDoc = doc.pd;
        State().viewPDDoc = doc.pd;
        State().viewPage = doc.page;
        // Cleared last, so that a test counting log lines sees only what its own clicks caused.
        State().log.clear();
    }
    // Coordinates are in the view, where y runs down: a click at y 92 places a top edge at 700 on
    // the page, and one at y 100 places it at 692. The result is the click proc's own answer.
    static ASBool Click(const char* type, ASInt32 x, ASInt32 y)
    {
        AVTool tool = CommentToolRecord(type);
        // Set on each click, so a later check that the tool has changed can't pass on what an
        // earlier click left behind.
        State().activeTool = tool;
        return reinterpret_cast<AVToolClickProc>(tool->DoClick)(tool, FakeView(), x, y, 0, 1);
    }
    // Sends one key-down for each character, straight to the FreeText handler. A line feed goes as
    // the Return key. Keep the text to ASCII, since a negative char would widen to a different key
    // code.
    static void Type(CosObj annot, const std::string& text)
    {
        AVAnnotHandler h = AnnotHandlerRecord("FreeText");
        for (const char c : text) {
            const ASUns16 key = c == '\n' ? static_cast<ASUns16>(kAVKeyReturn) : static_cast<ASUns16>(c);
            reinterpret_cast<AVAnnotHandlerKeyDownProc>(h->KeyDown)(h, annot, FakeView(), key, 0);
        }
    }

};

// Gives the raw bytes of Contents, without the parentheses and escapes of PDF syntax. A missing
// key reads as "absent", which keeps it apart from an empty string.
std::string PlacedContents(CosObj annot)
{
    if (!VqCosDictKnown(annot, Atom("Contents")))
        return "absent";
    ASInt32 n = 0;
    const char* bytes = VqCosStringValue(VqCosDictGet(annot, Atom("Contents")), &n);
    return std::string(bytes, n);
}

// Keeps the page's order, so an annotation added after another of its subtype comes later in the
// result.
std::vector<CosObj> AnnotsOfSubtype(PDPage page, const char* subtype)
{
    std::vector<CosObj> found;
    for (ASInt32 i = 0; i < VqPDPageGetNumAnnots(page); ++i)
        if (VqPDAnnotGetSubtype(VqPDPageGetAnnot(page, i)) == Atom(subtype))
            found.push_back(VqPDPageGetAnnot(page, i));
    return found;
}

// Bytes no text encoding keeps as they are.
std::string AttachmentPayload()
{
    std::string bytes;
    // 131 is odd, so each run of 256 steps takes every byte value once, NUL, CR and LF included.
    // The first bytes are 7, 138 and 13, the last from 269 - 256.
    for (int i = 0; i < 3000; ++i)
        bytes += static_cast<char>((i * 131 + 7) % 256);
    return bytes;
}

// A saved file opened again, with its first page.
struct ReopenedFile {
    explicit ReopenedFile(const std::string& file)
    {
        const VqASPathName path = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), file.c_str(), nullptr);
        pd = VqPDDocOpen(path, nullptr, nullptr, 0);
        VqASFileSysReleasePath(nullptr, path);
        page = VqPDDocAcquirePage(pd, 0);
    }
    ~ReopenedFile()
    {
        // The page is released before the document it belongs to is closed.
        VqPDPageRelease(page);
        VqPDDocClose(pd);
    }
    // A copy would release the same page and close the same document a second time.
    ReopenedFile(const ReopenedFile&) = delete;
    ReopenedFile& operator=(const ReopenedFile&) = delete;
    PDDoc pd = nullptr;
    PDPage page = nullptr;
};

}  // namespace

TEST_F(NoteTools, NoteOpensItsPopUpOnTheNextIdleTurnAndALockedNoteGetsANewOne)
{
    // F 128 is the Locked flag. The click below lands on this note's top-left corner, so the new
    // note gets the very same Rect.
    AnnotDoc doc({"/Subtype /Text /Rect [100 682 120 700] /F 128"});
    Start(doc);
    const CosObj locked = doc.Annot(0);
    State().annotAtPoint = true;
    State().atPoint = locked;
    ASSERT_EQ(Click("Text", 100, 92), 1);
    EXPECT_TRUE(State().hasFocus && VqCosObjEqual(State().focus, locked)) << "the locked note gets the focus";
    const std::vector<CosObj> notes = AnnotsOfSubtype(doc.page, "Text");
    ASSERT_EQ(notes.size(), 2u) << "and a new note is added";
    const CosObj note = notes[1];
    EXPECT_EQ(Entry(note, "Rect"), "[100 682 120 700]");
    // The pop-up the host pairs a new note with (the program does it when
    // the note is added).
    const CosObj popup = VqCosNewDict(doc.cos, 1, 2);
    VqCosDictPut(popup, Atom("Subtype"), VqCosNewName(doc.cos, 0, Atom("Popup")));
    VqCosDictPut(note, Atom("Popup"), popup);
    // Nothing more runs inside the click: the pop-up and the tool wait.
    EXPECT_FALSE(VqPDAnnotIsOpen(note));
    EXPECT_EQ(State().activeTool, CommentToolRecord("Text"));
    // The single waiting timer both opens the note and gives the tool back, as the checks after
    // FireTimers show.
    ASSERT_EQ(State().timers.size(), 1u);
    FireTimers();
    EXPECT_TRUE(VqPDAnnotIsOpen(note));
    EXPECT_EQ(State().activeTool, State().defaultTool);
    EXPECT_TRUE(State().timers.empty()) << "one turn only";
}

TEST_F(NoteTools, AttachmentEmbedsTheChosenFileUnderItsBareName)
{
    AnnotDoc doc({});
    Start(doc);
    const std::string path = doc.Path("report 2026.bin");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before a click reads it.
    std::ofstream(path, std::ios::binary) << AttachmentPayload();

    // Cancelled: nothing is made and the tool stays.
    SetOpenFileNameAsker([](std::string&) { return false; });
    // Cancelling still answers 1, while the unreadable file below answers 0.
    EXPECT_EQ(Click("FileAttachment", 100, 100), 1);
    EXPECT_EQ(VqPDPageGetNumAnnots(doc.page), 0);
    EXPECT_EQ(State().activeTool, CommentToolRecord("FileAttachment"));

    // A file that cannot be read: the core's message, then the Hand tool.
    SetOpenFileNameAsker([&](std::string& chosen) {
        chosen = doc.Path("missing.bin");
        return true;
    });
    EXPECT_EQ(Click("FileAttachment", 100, 100), 0);
    EXPECT_EQ(VqPDPageGetNumAnnots(doc.page), 0);
    EXPECT_EQ(std::count_if(State().log.begin(), State().log.end(),
                            [](const std::string& l) { return l.rfind("alert ", 0) == 0; }),
              1);
    EXPECT_EQ(State().activeTool, HostHandTool());

    SetOpenFileNameAsker([&](std::string& chosen) {
        chosen = path;
        return true;
    });
    ASSERT_EQ(Click("FileAttachment", 100, 100), 1);
    ASSERT_EQ(VqPDPageGetNumAnnots(doc.page), 1);
    const CosObj annot = doc.Annot(0);
    EXPECT_EQ(Entry(annot, "Subtype"), "/FileAttachment");
    // The click is the icon's top-left corner: 9 wide and 18 high, down from y 692.
    EXPECT_EQ(Entry(annot, "Rect"), "[100 674 109 692]");
    EXPECT_EQ(PlacedContents(annot), "report 2026.bin") << "the name without its folder";
    EXPECT_EQ(Entry(annot, "Subj"), "(File Attachment)");
    EXPECT_EQ(Entry(annot, "Name"), "/Paperclip");
    // 4 is the Print flag alone.
    EXPECT_EQ(Entry(annot, "F"), "4");
    EXPECT_EQ(Entry(annot, "C"), "[0.388 0.392 0.4]");
    CosObj stream{};
    std::string name;
    ASSERT_TRUE(GetAttachedFile(annot, &stream, &name));
    EXPECT_EQ(name, "report 2026.bin");
    EXPECT_EQ(StreamData(stream), AttachmentPayload());
    EXPECT_EQ(State().activeTool, HostHandTool());
}

TEST_F(NoteTools, TextBoxNoteAndAttachmentSurviveASaveAndAReopening)
{
    if (std::system("qpdf --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "qpdf is a test dependency";
    AnnotDoc doc({});
    Start(doc);
    const std::string attached = doc.Path("data.bin");
    std::ofstream(attached, std::ios::binary) << AttachmentPayload();

    ASSERT_EQ(Click("FreeText", 100, 100), 1);
    const CosObj box = AnnotsOfSubtype(doc.page, "FreeText").at(0);
    // Type calls the handler without going through the host, so the focus is set by hand.
    State().hasFocus = true;
    State().focus = box;
    // Parentheses and the backslash have a meaning in PDF strings and must come back unchanged.
    Type(box, "Sum (a) \\ b\nsecond line");
    AVAnnotHandler h = AnnotHandlerRecord("FreeText");
    reinterpret_cast<AVAnnotHandlerNotifyProc>(h->LoseFocus)(h, box, FakeView());
    State().hasFocus = false;

    ASSERT_EQ(Click("Text", 300, 300), 1);
    // Runs the note's waiting turn now, as it would otherwise change the active tool after a later
    // click.
    FireTimers();
    SetOpenFileNameAsker([&](std::string& chosen) {
        chosen = attached;
        return true;
    });
    ASSERT_EQ(Click("FileAttachment", 400, 400), 1);

    const std::string file = doc.Path("saved.pdf");
    const VqASPathName path = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), file.c_str(), nullptr);
    // A full save with garbage collection drops objects nothing refers to, so an annotation or
    // embedded file not properly linked would be missing below.
    VqPDDocSaveWithFlags(doc.pd, kPDSaveFull | kPDSaveCollectGarbage, path, nullptr, nullptr, nullptr);
    VqASFileSysReleasePath(nullptr, path);
    EXPECT_EQ(std::system(("qpdf --check '" + file + "' > /dev/null 2>&1").c_str()), 0);

    ReopenedFile reopened(file);
    const std::vector<CosObj> boxes = AnnotsOfSubtype(reopened.page, "FreeText");
    ASSERT_EQ(boxes.size(), 1u);
    // The typed line break is stored as a carriage return.
    EXPECT_EQ(PlacedContents(boxes[0]), "Sum (a) \\ b\rsecond line");
    const std::vector<CosObj> notes = AnnotsOfSubtype(reopened.page, "Text");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(Entry(notes[0], "Subj"), "(Sticky Note)");
    const std::vector<CosObj> clips = AnnotsOfSubtype(reopened.page, "FileAttachment");
    ASSERT_EQ(clips.size(), 1u);
    CosObj stream{};
    std::string name;
    ASSERT_TRUE(GetAttachedFile(clips[0], &stream, &name));
    EXPECT_EQ(name, "data.bin");
    EXPECT_EQ(StreamData(stream), AttachmentPayload());
}
