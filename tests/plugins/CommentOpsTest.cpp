// The comment operations the tools, handlers and pane share: comment types,
// the editing test, replies, authors and their text, the page text cache
// and moving an annotation on the view.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/CommentOps.h"
#include "platform/sys/VqSysDesktop.h"
#include "tests/plugins/AnnotFixture.h"

using namespace plugintest;
using namespace v5annots;
using namespace vq::hft;

namespace {

// The functions under test read the active document, permissions and view from the recorded host,
// so each test starts from a reset one.
class CommentOps : public ::testing::Test {
protected:
    void SetUp() override { RecordingHost::Get().Reset(); }
    void TearDown() override { RecordingHost::Get().Release(); }
};

// The text CosStringToAnsi gives for a string of those bytes.
std::string Converted(CosDoc doc, const std::string& bytes)
{
    // The length is passed explicitly because UTF-16 text contains zero bytes that would end a C
    // string early.
    const CosObj string = VqCosNewString(doc, 0, bytes.data(), static_cast<ASInt32>(bytes.size()));
    char* text = CosStringToAnsi(string);
    EXPECT_NE(text, nullptr);
    // A failed EXPECT_NE does not stop the function, and a std::string must not be built from
    // null. The buffer belongs to the caller, who frees it with VqASMemFree once it is copied.
    const std::string out = text ? text : "";
    VqASMemFree(text);
    return out;
}

}  // namespace

TEST_F(CommentOps, CommentTypeFollowsTheSubtypeAndTheReplyLink)
{
    struct Case {
        const char* name;
        const char* body;
        ASInt16 type;
        const char* display;
    };
    // The rows become the annotations of one document in the same order, numbered from object 10.
    // The reply's IRT therefore points at the first row, so that row must stay a note.
    const Case cases[] = {
        {"a note", "/Subtype /Text /Rect [0 0 20 18]", 0, "Note"},
        {"a note whose IRT is null", "/Subtype /Text /Rect [0 0 20 18] /IRT null", 0, "Note"},
        {"a reply", "/Subtype /Text /Rect [0 0 20 18] /IRT 10 0 R", 16, "Reply"},
        {"a highlight", "/Subtype /Highlight /Rect [0 0 9 9]", 1, "Highlights"},
        {"a cross-out", "/Subtype /StrikeOut /Rect [0 0 9 9]", 2, "StrikeOut"},
        {"an underline", "/Subtype /Underline /Rect [0 0 9 9]", 3, "Underline"},
        {"a stamp", "/Subtype /Stamp /Rect [0 0 9 9]", 4, "Stamp"},
        {"a text box", "/Subtype /FreeText /Rect [0 0 9 9]", 5, "Free Text"},
        {"a line", "/Subtype /Line /Rect [0 0 9 9]", 6, "Line"},
        {"a rectangle", "/Subtype /Square /Rect [0 0 9 9]", 7, "Square"},
        {"an oval", "/Subtype /Circle /Rect [0 0 9 9]", 8, "Circle"},
        {"a polygon", "/Subtype /Polygon /Rect [0 0 9 9]", 9, "Polygon"},
        {"a cloud is still a polygon", "/Subtype /Polygon /Rect [0 0 9 9] /BE << /S /C /I 1 >>", 9, "Polygon"},
        {"a polygon line", "/Subtype /PolyLine /Rect [0 0 9 9]", 11, "PolyLine"},
        {"a pencil drawing", "/Subtype /Ink /Rect [0 0 9 9]", 12, "Ink"},
        {"an attachment", "/Subtype /FileAttachment /Rect [0 0 9 9]", 14, "Attachment"},
        {"a sound is not one of ours", "/Subtype /Sound /Rect [0 0 9 9]", -1, "Unknown type"},
        {"a squiggly line is not one of ours", "/Subtype /Squiggly /Rect [0 0 9 9]", -1, "Unknown type"},
        {"no subtype", "/Rect [0 0 9 9]", -1, "Unknown type"},
        {"a subtype that is not a name", "/Subtype (Text) /Rect [0 0 9 9]", -1, "Unknown type"},
    };
    std::vector<std::string> bodies;
    for (const Case& c : cases)
        bodies.push_back(c.body);
    AnnotDoc doc(bodies);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const ASInt16 type = GetCommentType(doc.Annot(static_cast<int>(i)));
        EXPECT_EQ(type, cases[i].type);
        EXPECT_STREQ(GetCommentTypeName(type), cases[i].display);
    }
    // Codes no annotation gets still have names; codes out of range do not.
    EXPECT_STREQ(GetCommentTypeName(kCommentCloud), "Cloud");
    EXPECT_STREQ(GetCommentTypeName(kCommentEraser), "Eraser");
    EXPECT_STREQ(GetCommentTypeName(kCommentSound), "Sound");
    // The highest code in the table above is 16, the reply, and the lowest is -1, so 17 and -2 lie
    // just outside on either side.
    EXPECT_STREQ(GetCommentTypeName(17), "Unknown type");
    EXPECT_STREQ(GetCommentTypeName(-2), "Unknown type");
}

TEST_F(CommentOps, AnnotationIsEditableOnlyWhereAnnotatingIsAllowedAndItIsNotLocked)
{
    // Flag 128 is the lock and 4 is print, so 132 is both. The second annotation shows that the
    // print flag alone does not lock.
    AnnotDoc doc({"/Subtype /Square /Rect [0 0 9 9]", "/Subtype /Square /Rect [0 0 9 9] /F 4",
                  "/Subtype /Square /Rect [0 0 9 9] /F 128", "/Subtype /Square /Rect [0 0 9 9] /F 132"});
    State().activePDDoc = doc.pd;
    const bool unlocked[] = {true, true, false, false};
    struct Case {
        const char* name;
        ASInt32 permissions;
        bool allowed;
    };
    // Either bit, 0x8 or 0x20, is enough on its own. The value -1 has every bit set, and 0x4 has
    // neither of the two.
    const Case cases[] = {
        {"every permission", -1, true},
        {"changes allowed", 0x8, true},
        {"annotations allowed", 0x20, true},
        {"printing only", 0x4, false},
        {"nothing allowed", 0, false},
    };
    for (const Case& c : cases) {
        State().permissions = c.permissions;
        EXPECT_EQ(AnnotatingAllowed(), c.allowed) << c.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(AnnotIsEditable(doc.Annot(i)), c.allowed && unlocked[i]) << c.name << ", annotation " << i;
    }
    // All permissions are given back and the first annotation is unlocked, so the missing document
    // is the only reason left for the refusal.
    State().permissions = -1;
    State().activeDoc = nullptr;
    EXPECT_FALSE(AnnotIsEditable(doc.Annot(0))) << "without an active document";
}

TEST_F(CommentOps, ReplyNeedsAnIrtThatIsAValidAnnotation)
{
    // Only the second annotation refers to a real annotation object. The others have no IRT, a
    // dictionary written in place with nothing but a subtype, a null and a number, and none of
    // these makes a reply.
    AnnotDoc doc({"/Subtype /Text /Rect [0 0 20 18]", "/Subtype /Text /Rect [0 0 20 18] /IRT 10 0 R",
                  "/Subtype /Text /Rect [0 0 20 18] /IRT << /Subtype /Text >>",
                  "/Subtype /Text /Rect [0 0 20 18] /IRT null", "/Subtype /Text /Rect [0 0 20 18] /IRT 5"});
    const bool replies[] = {false, true, false, false, false};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(AnnotIsReply(doc.Annot(i)), replies[i]) << "annotation " << i;
}

TEST_F(CommentOps, CosStringsBecomeUtf8AndAuthorsAreWrittenAsPdfText)
{
    AnnotDoc doc({"/Subtype /Text /Rect [0 0 20 18]"});
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    // Strings with zero bytes inside are given with their length, as a plain literal would stop at
    // the first zero. In the five byte row the mark is followed by 00 41, which gives A, and by a
    // single 00, which is half a unit and is dropped. The lone surrogate becomes the replacement
    // character and the A after it survives.
    const Case cases[] = {
        {"UTF-16 behind its mark", std::string("\xFE\xFF\x00\x41\x00\x42", 6), "AB"},
        {"an odd last byte is dropped", std::string("\xFE\xFF\x00\x41\x00", 5), "A"},
        {"a mark alone", "\xFE\xFF", ""},
        {"one byte 0xFE is PDFDocEncoding", "\xFE", "\xC3\xBE"},
        {"PDFDocEncoding", "Caf\xE9 \x80 \x93 \xA0", "Caf\xC3\xA9 \xE2\x80\xA2 \xEF\xAC\x81 \xE2\x82\xAC"},
        {"a lone surrogate", std::string("\xFE\xFF\xD8\x00\x00\x41", 6), "\xEF\xBF\xBD" "A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Converted(doc.cos, c.bytes), c.text) << c.name;
    EXPECT_THROW(CosStringToAnsi(VqCosNewInteger(doc.cos, 0, 3)), CVqException) << "not a string";

    // Authors: PDFDocEncoding when every character fits, else UTF-16BE; read
    // back the same.
    const CosObj note = doc.Annot(0);
    struct Author {
        const char* text;
        std::string stored;
    };
    // The first name fits PDFDocEncoding at one byte a character. The second has characters
    // outside it, so the whole string is stored as a two byte mark and six units of two bytes, 14
    // bytes in all. The split literal keeps the letter e from being read as part of the hex escape
    // before it.
    const Author authors[] = {
        {"Ren\xC3\xA9" "e", "Ren\xE9" "e"},
        {"\xE6\xBC\xA2\xE5\xAD\x97 Zo\xC3\xAB", std::string("\xFE\xFF\x6F\x22\x5B\x57\x00\x20\x00\x5A\x00\x6F\x00\xEB", 14)},
    };
    for (const Author& a : authors) {
        AnnotSetAuthor(note, a.text);
        const CosObj t = VqCosDictGet(note, Atom("T"));
        // The stored bytes may contain zeros, so the comparison goes by the returned length.
        ASInt32 length = 0;
        const char* bytes = VqCosStringValue(t, &length);
        EXPECT_EQ(std::string(bytes, length), a.stored);
        char* back = CosStringToAnsi(t);
        EXPECT_STREQ(back, a.text);
        VqASMemFree(back);
    }
    // A null author stands for the current user, whose name is then written to the annotation.
    AnnotSetAuthor(note, nullptr);
    char* author = CosStringToAnsi(VqCosDictGet(note, Atom("T")));
    char* user = CurrentUserName();
    EXPECT_STREQ(author, user);
    EXPECT_EQ(std::string(user), vq::sys::CurrentUserName());
    EXPECT_FALSE(std::string(user).empty());
    VqASMemFree(author);
    VqASMemFree(user);
}

TEST_F(CommentOps, PageTextSelectionIsMadeOncePerPage)
{
    AnnotDoc doc({}, "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
                 "BT /F1 12 Tf 72 700 Td (Three short words) Tj ET");
    PageTextSelection* list = nullptr;
    // The list starts empty and the call puts the new entry at its head. The caller owns the list
    // and hands in its address each time.
    PageTextSelection* first = GetPageTextSelection(doc.pd, doc.page, &list);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(list, first);
    EXPECT_EQ(first->pageNum, 0);
    int words = 0;
    // The callback has no captures so that it can be passed as a plain function pointer; the
    // counter travels through the data argument. Returning 1 keeps the enumeration going.
    VqPDTextSelectEnumWords(
        first->selection,
        [](void* count, PDWord) -> ASBool {
            ++*static_cast<int*>(count);
            return 1;
        },
        &words);
    EXPECT_EQ(words, 3);
    EXPECT_EQ(GetPageTextSelection(doc.pd, doc.page, &list), first) << "the cached entry";
    EXPECT_EQ(list->next, nullptr);
    // Takes the address of the head so that it can be set to null, which leaves no pointer to the
    // freed entries.
    FreePageTextSelections(&list);
    EXPECT_EQ(list, nullptr);
}

TEST_F(CommentOps, AnnotationMovesOnlyWhileItStaysOnThePage)
{
    AnnotDoc doc({"/Subtype /Square /Rect [100 100 200 150]"});
    State().viewPage = doc.page;
    const CosObj square = doc.Annot(0);
    // Device y grows downwards and page y upwards, so -20 raises the square from 100 to 120, while
    // 10 moves it right from 100 to 110.
    ASSERT_TRUE(MoveAnnotByDeviceOffset(square, FakeView(), 10, -20));
    EXPECT_EQ(Entry(square, "Rect"), "[110 120 210 170]");
    // The old area is invalidated before the new one and both are flushed once. On the 792 high
    // page the old top of 150 lies at device row 642 and the new top of 170 at row 622.
    EXPECT_EQ(State().log, (std::vector<std::string>{"invalidate 100 642 200 692", "invalidate 110 622 210 672",
                                                     "flush"}));
    State().log.clear();

    // To the page's right edge and no further.
    ASSERT_TRUE(MoveAnnotByDeviceOffset(square, FakeView(), 402, 0));
    EXPECT_EQ(Entry(square, "Rect"), "[512 120 612 170]");
    // Each offset goes one unit too far from the position just reached: right edge 613, left edge
    // -1, top 793 and bottom -1. A refused move must leave the rectangle as it was.
    for (const auto& [dx, dy] : {std::pair{1, 0}, {-513, 0}, {0, -623}, {0, 121}}) {
        EXPECT_FALSE(MoveAnnotByDeviceOffset(square, FakeView(), dx, dy)) << dx << ", " << dy;
        EXPECT_EQ(Entry(square, "Rect"), "[512 120 612 170]");
    }
}
