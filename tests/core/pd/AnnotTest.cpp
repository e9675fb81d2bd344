// Annotations and links: the shared keys as a table with their notification
// pairs, validity, dates and texts; links' frames, and their actions and
// destinations, including a link that was left holding both.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/pd/CVqPDAnnot.h"
#include "tests/core/pd/DocTreesSupport.h"
#include "tests/core/pd/OutlineSupport.h"
#include "tests/support/LocalDates.h"
#include "tests/support/RaisedCode.h"

namespace {

using vqtest::CosText;
using vqtest::FileWith;
using vqtest::gEvents;
using vqtest::RaisedCode;

using Annots = vqtest::DocTreesTest;

using Events = std::vector<std::string>;

// Object 10 is a Text note with a pop-up (11); 12 a link to page 0 by Dest;
// 13 a link that holds both A and Dest.
std::string AnnotFile()
{
    // The last argument is the number of the first listed object, so the four become 10 to 13.
    // Object 3, named by the destinations, is the page.
    return FileWith(1, "",
                    {"<< /Type /Annot /Subtype /Text /Rect [10 20 30 40] /Popup 11 0 R /C [1 0 0] >>",
                     "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Open true >>",
                     "<< /Subtype /Link /Rect [0 0 5 5] /Dest [3 0 R /Fit] >>",
                     "<< /Subtype /Link /Rect [0 0 5 5] /Dest [3 0 R /Fit] /A << /S /URI /URI (x) >> >>"},
                    10);
}

TEST_F(Annots, SharedKeysAreChangedBetweenNotificationPairs)
{
    PDDoc doc = Open(AnnotFile());
    const PDAnnot note = Obj(doc, 10);
    // The structure's order differs from the file's. Left 1, top 4, right 3, bottom 2 is written
    // as [1 2 3 4], that is left, bottom, right, top.
    ASFixedRect rect{0x10000, 0x40000, 0x30000, 0x20000};  // left, top, right, bottom
    // Months count from 1, so the 3 is written as 03.
    const ASTimeRec date{2024, 3, 5, 14, 30, 15, 0, 0, 0};
    // Space 1 takes three components, so the first three values become [0 1 0] and the fourth is
    // not written.
    PDColorValue green{1, {0, 0x10000, 0, 0}};
    struct Case {
        const char* key;
        std::function<void()> set;
        std::function<void()> clear;  // null: the key cannot be removed
        const char* written;
    };
    // A null pointer clears Rect, C and M, but T is cleared by a length of 0 even though a text is
    // passed. F has no clearing call, so the 6 stays for the read-back below.
    const std::vector<Case> cases = {
        {"Rect", [&] { VqPDAnnotSetRect(note, &rect); }, [&] { VqPDAnnotSetRect(note, nullptr); }, "[1 2 3 4]"},
        {"C", [&] { VqPDAnnotSetColor(note, &green); }, [&] { VqPDAnnotSetColor(note, nullptr); }, "[0 1 0]"},
        {"T", [&] { VqPDAnnotSetTitle(note, "Ann", 3); }, [&] { VqPDAnnotSetTitle(note, "Ann", 0); }, "(Ann)"},
        {"M", [&] { VqPDAnnotSetDate(note, &date); }, [&] { VqPDAnnotSetDate(note, nullptr); },
         "(D:20240305143015Z)"},
        {"F", [&] { VqPDAnnotSetFlags(note, 6); }, nullptr, "6"},
    };
    vqtest::ListenToOutlineAndAnnots();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const ASAtom key = VqASAtomFromString(c.key);
        // The event list is shared by the tests and only grows, so it is emptied before each call
        // whose events are compared.
        gEvents.clear();
        c.set();
        // One change gives exactly one 26 and then one 27, both with the key. Comparing whole
        // vectors catches extra events as well as a wrong order.
        EXPECT_EQ(gEvents, (Events{std::string("26 ") + c.key, std::string("27 ") + c.key + " 0"}));
        EXPECT_EQ(CosText(VqCosDictGet(note, key)), c.written);
        if (c.clear) {
            gEvents.clear();
            c.clear();
            // Removing a key announces itself with the same pair as writing it.
            EXPECT_EQ(gEvents, (Events{std::string("26 ") + c.key, std::string("27 ") + c.key + " 0"}));
            EXPECT_FALSE(VqCosDictKnown(note, key));
        }
    }

    // Read back what was written.
    VqPDAnnotSetRect(note, &rect);
    // The table ended by removing Rect, so it was written once more just above. M is likewise
    // written again before it is read.
    ASFixedRect read{};
    VqPDAnnotGetRect(note, &read);
    EXPECT_EQ(read.left, rect.left);
    EXPECT_EQ(read.bottom, rect.bottom);
    EXPECT_EQ(read.top, rect.top);
    EXPECT_EQ(VqPDAnnotGetFlags(note), 6);
    VqPDAnnotSetDate(note, &date);
    ASTimeRec back{};
    EXPECT_TRUE(VqPDAnnotGetDate(note, &back));
    EXPECT_EQ(back.year, 2024);
    EXPECT_EQ(back.minute, 30);

    // Contents stamps M too, with a pair of its own.
    gEvents.clear();
    VqPDAnnotSetContents(note, "Hello", 5);
    EXPECT_EQ(gEvents, (Events{"26 Contents", "27 Contents 0", "26 M", "27 M 0"}));
    char four[4];
    // The result is the full length, 5, although only 4 bytes fit. All four hold text and no
    // terminator is added, so the string below is built with an explicit length. A null buffer
    // with size 0 just asks for the length.
    EXPECT_EQ(VqPDAnnotGetContents(note, four, 4), 5);
    EXPECT_EQ(std::string(four, 4), "Hell");
    EXPECT_EQ(VqPDAnnotGetContents(note, nullptr, 0), 5);

    // The open state lives on the pop-up, which the notifications name.
    EXPECT_TRUE(VqPDAnnotIsOpen(note));
    // Called on the note (10), but the Open entry that changes is the one in its pop-up (11),
    // which the file stores as true.
    VqPDAnnotSetOpen(note, 0);
    EXPECT_FALSE(VqPDAnnotIsOpen(Obj(doc, 11)));
    gEvents.clear();
    VqPDAnnotSetOpen(Obj(doc, 12), 1);  // no pop-up: nothing at all
    EXPECT_TRUE(gEvents.empty());
    EXPECT_FALSE(VqPDAnnotIsOpen(Obj(doc, 12)));
}

TEST_F(Annots, BadColourLeavesTheOldColour)
{
    PDDoc doc = Open(AnnotFile());
    const PDAnnot note = Obj(doc, 10);
    vqtest::ListenToOutlineAndAnnots();
    // Space 2 is refused before the first notification, so listeners hear nothing and the [1 0 0]
    // from the file is still there to be read.
    PDColorValue cmyk{2, {0, 0, 0, 0x10000}};
    EXPECT_EQ(RaisedCode([&] { VqPDAnnotSetColor(note, &cmyk); }), kVqErrSys4BadAnnotColor);
    EXPECT_TRUE(gEvents.empty());
    PDColorValue color{};
    EXPECT_TRUE(VqPDAnnotGetColor(note, &color));
    EXPECT_EQ(color.space, 1);
    EXPECT_EQ(color.value[0], 0x10000);
    EXPECT_FALSE(VqPDAnnotGetColor(Obj(doc, 12), &color));
    // Object 12 has no C. The call returns false and also zeroes the value, which still held
    // 0x10000 from the read before.
    EXPECT_EQ(color.value[0], 0);
    EXPECT_EQ(RaisedCode([&] { VqPDAnnotGetColor(note, nullptr); }), kVqErrBadParameter);
}

TEST_F(Annots, ValidityDatesAndSubtypes)
{
    PDDoc doc = Open(AnnotFile());
    const CosDoc cos = doc->GetCosDoc();
    struct Case {
        const char* text;
        ASBool valid;
    };
    // Type may be missing, but if present it must be the name Annot, not a string. Rect is
    // required, and the object must be a dictionary.
    const Case cases[] = {{"<< /Rect [0 0 1 1] >>", 1},
                          {"<< /Type /Annot >>", 0},
                          {"<< /Type (Annot) /Rect [0 0 1 1] >>", 0},
                          {"<< /Type /Page /Rect [0 0 1 1] >>", 0},
                          {"[0 0 1 1]", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The text goes into the catalog under X and is fetched from there, so it is parsed like
        // any other object of a file.
        PDDoc d = Open(FileWith(1, "/X " + std::string(c.text)));
        const CosObj obj = VqCosDictGet(VqCosDocGetRoot(d->GetCosDoc()), VqASAtomFromString("X"));
        EXPECT_EQ(VqPDAnnotIsValid(obj), c.valid);
        // Conversion has to agree with the validity test: it raises for exactly those rows that
        // are not valid.
        EXPECT_EQ(RaisedCode([&] { VqPDAnnotFromCosObj(obj); }), c.valid ? 0 : kVqErrSys4BadAnnot);
    }
    EXPECT_EQ(VqPDAnnotGetSubtype(Obj(doc, 12)), VqASAtomFromString("Link"));
    const PDAnnot bare = VqCosNewDict(cos, 1, 1);
    // A missing Subtype gives the null atom and raises nothing.
    EXPECT_EQ(VqPDAnnotGetSubtype(bare), ASAtomNull);

    struct DateCase {
        const char* m;
        ASBool ok;
    };
    const DateCase dates[] = {{"D:20240305143015Z", 1},
                              {"D:20240305143015Z  and some more padding", 1},  // read from its first 31 bytes
                              {"", 0},
                              {"not a date", 0}};
    for (const DateCase& c : dates) {
        SCOPED_TRACE(c.m);
        // The same dictionary is used for each row, and putting M replaces the value of the row
        // before.
        VqCosDictPut(bare, VqASAtomFromString("M"), Str(doc, c.m));
        ASTimeRec rec{};
        EXPECT_EQ(VqPDAnnotGetDate(bare, &rec), c.ok);
    }
    // A string that is no date merely returns false, but an M of another type means a malformed
    // annotation and raises.
    VqCosDictPut(bare, VqASAtomFromString("M"), VqCosNewInteger(cos, 0, 5));
    ASTimeRec rec{};
    EXPECT_EQ(RaisedCode([&] { VqPDAnnotGetDate(bare, &rec); }), kVqErrSys4BadAnnot);
}

// M is read in the machine's local time of its instant, summer time
// included, and written back as the same instant.
TEST_F(Annots, DatesReadInLocalTimeOfTheirDay)
{
    PDDoc doc = Open(AnnotFile());
    const CosObj note = Obj(doc, 10);
    for (const vqtest::LocalDateCase& c : vqtest::kLocalDateCases) {
        SCOPED_TRACE(c.name);
        // Lives until the end of the loop body, so reading and writing back both happen in the
        // zone of this case.
        const vqtest::ScopedTimeZone zone(c.zone);
        VqCosDictPut(note, VqASAtomFromString("M"), Str(doc, c.pdfDate));
        ASTimeRec rec{};
        ASSERT_TRUE(VqPDAnnotGetDate(note, &rec));
        EXPECT_EQ((std::vector<int>{rec.year, rec.month, rec.date, rec.hour, rec.minute, rec.second}),
                  (std::vector<int>{c.year, c.month, c.day, c.hour, c.minute, c.second}));
        // The record goes back exactly as it was read, so a wrong offset for that day would shift
        // the instant.
        VqPDAnnotSetDate(note, &rec);
        ASInt32 length = 0;
        const char* bytes = VqCosStringValue(VqCosDictGet(note, VqASAtomFromString("M")), &length);
        // The stored string comes with a length. Copying it gives the terminated text that the
        // date parser below takes.
        const std::string m(bytes, static_cast<std::size_t>(length));
        ASDate written = VqASDateNew();
        ASDate original = VqASDateNew();
        EXPECT_TRUE(VqASDateSetTimeFromString(written, m.c_str(), kASTimePDF));
        VqASDateSetTimeFromString(original, c.pdfDate, kASTimePDF);
        // Compares instants and not texts, because the same moment can be written with a different
        // offset than in the original.
        EXPECT_EQ(VqASDateCompare(written, original), 0) << m;
        VqASDateDestroy(written);
        VqASDateDestroy(original);
    }
}

TEST_F(Annots, LinkWithADestinationTakesAnAction)
{
    PDDoc doc = Open(AnnotFile());
    const PDAnnot link = Obj(doc, 12);
    // The link stores only a Dest, yet it is reported as an action of subtype GoTo.
    EXPECT_EQ(VqPDActionGetSubtype(VqPDLinkAnnotGetAction(link)), VqASAtomFromString("GoTo"));
    const PDAction uri = VqPDActionNew(doc, VqASAtomFromString("URI"));
    vqtest::ListenToOutlineAndAnnots();
    VqPDLinkAnnotSetAction(link, uri);
    // A is written first and Dest removed after it, each in its own pair. Dest has to go because a
    // link with both keys can no longer be read, as object 13 shows below.
    EXPECT_EQ(gEvents, (Events{"26 A", "27 A 0", "26 Dest", "27 Dest 0"}));
    EXPECT_FALSE(VqCosDictKnown(link, VqAtom(VqPredefinedAtom::Dest)));
    EXPECT_TRUE(VqCosObjEqual(VqPDLinkAnnotGetAction(link), uri));
    gEvents.clear();
    VqPDLinkAnnotRemoveAction(link);
    // Dest was already gone, but both pairs are sent as long as the link had either key. With
    // neither left, the next call is silent.
    EXPECT_EQ(gEvents, (Events{"26 A", "27 A 0", "26 Dest", "27 Dest 0"}));
    EXPECT_TRUE(CosObjIsNull(VqPDLinkAnnotGetAction(link)));
    gEvents.clear();
    VqPDLinkAnnotRemoveAction(link);
    EXPECT_TRUE(gEvents.empty());

    // A link stored with both cannot say what it does, but can be repaired.
    const PDAnnot both = Obj(doc, 13);
    EXPECT_EQ(RaisedCode([&] { VqPDLinkAnnotGetAction(both); }), kVqErrSys4BadAction);
    // Removal does not refuse the contradictory link, which makes it the way to repair one: both
    // keys are dropped.
    EXPECT_EQ(RaisedCode([&] { VqPDLinkAnnotRemoveAction(both); }), 0);
    EXPECT_FALSE(VqCosDictKnown(both, VqASAtomFromString("A")));
    EXPECT_FALSE(VqCosDictKnown(both, VqAtom(VqPredefinedAtom::Dest)));
    EXPECT_TRUE(VqPDAnnotCanCopy(nullptr, both));
    EXPECT_TRUE(vqtest::Succeeds("qpdf --check " + SaveCopy(doc)));
}

TEST_F(Annots, LinkBordersReadAndWritten)
{
    PDDoc doc = Open(AnnotFile());
    const PDAnnot link = Obj(doc, 12);
    const ASAtom border = VqASAtomFromString("Border");
    struct ReadCase {
        const char* stored;
        ASInt32 width;
        ASInt32 dashes;
    };
    // Without a Border, or with one too short to hold a width, the width is 1 and there are no
    // dashes. A dash array of 12 is cut to 10, the most that is read.
    const ReadCase reads[] = {{"", 1, 0},
                              {"[0 0 2]", 2, 0},
                              {"[0 0 1 [3 2]]", 1, 2},
                              {"[0 0 1 [1 1 1 1 1 1 1 1 1 1 1 1]]", 1, 10},
                              {"[4 4]", 1, 0}};
    for (const ReadCase& c : reads) {
        SCOPED_TRACE(c.stored);
        // An empty text leaves the Border key out altogether.
        PDDoc d = Open(FileWith(1, std::string("/X << /Subtype /Link /Rect [0 0 1 1] ") +
                                       (*c.stored ? "/Border " + std::string(c.stored) : "") + " >>"));
        // Zeroed first, so a width of 1 can only come from the call.
        PDLinkAnnotBorder b{};
        VqPDLinkAnnotGetBorder(VqCosDictGet(VqCosDocGetRoot(d->GetCosDoc()), VqASAtomFromString("X")), &b);
        EXPECT_EQ(b.width, c.width);
        EXPECT_EQ(b.dashArrayLen, c.dashes);
    }

    vqtest::ListenToOutlineAndAnnots();
    PDLinkAnnotBorder solid{0, 0, 3, 0, {}};
    VqPDLinkAnnotSetBorder(link, &solid);
    // Border and BS change together: both 26 events come before either 27. This differs from A and
    // Dest, whose pairs follow one another.
    EXPECT_EQ(gEvents, (Events{"26 Border", "26 BS", "27 Border 0", "27 BS 0"}));
    EXPECT_EQ(CosText(VqCosDictGet(link, border)), "[0 0 3]");
    // The length claims 12 dashes, but only ten are written. The first is made 3 and the rest 1,
    // so the result also shows that the order is kept.
    PDLinkAnnotBorder dashed{0, 0, 3, 12, {}};
    for (ASFixed& d : dashed.dashArray)
        d = 0x10000;
    dashed.dashArray[0] = 0x30000;
    VqPDLinkAnnotSetBorder(link, &dashed);
    EXPECT_EQ(CosText(VqCosDictGet(link, border)), "[0 0 3 [3 1 1 1 1 1 1 1 1 1]]");
    // BS repeats the style and the width, so the two descriptions of the border have to stay in
    // step.
    const CosObj bs = VqCosDictGet(link, VqASAtomFromString("BS"));
    EXPECT_EQ(CosText(VqCosDictGet(bs, VqASAtomFromString("S"))), "/D");
    EXPECT_EQ(CosText(VqCosDictGet(bs, VqASAtomFromString("W"))), "3");
    // A null border removes both keys, not just Border.
    VqPDLinkAnnotSetBorder(link, nullptr);
    EXPECT_FALSE(VqCosDictKnown(link, border));
    EXPECT_FALSE(VqCosDictKnown(link, VqASAtomFromString("BS")));
    EXPECT_EQ(RaisedCode([&] { VqPDLinkAnnotGetBorder(link, nullptr); }), kVqErrBadParameter);
}

}  // namespace

namespace {

TEST_F(Annots, CopyRecordsOutliveTheirSource)
{
    PDDoc doc = Open(FileWith(1, "", {"<< /Subtype /Link /Rect [0 0 5 5] /P 3 0 R /C [0 0 1] "
                                      "/A << /S /URI /URI (x) >> >>"},
                              10));
    PDPage page = VqPDDocAcquirePage(doc, 0);
    // Copying needs a page, and the object must be an annotation. Object 3 is the page itself and
    // is refused.
    EXPECT_EQ(RaisedCode([&] { VqPDAnnotCopy(nullptr, Obj(doc, 10)); }), kVqErrBadParameter);
    EXPECT_EQ(RaisedCode([&] { VqPDAnnotCopy(page, Obj(doc, 3)); }), kVqErrSys4BadAnnot);
    const PDAnnotCopy copy = VqPDAnnotCopy(page, Obj(doc, 10));
    VqPDPageRelease(page);
    // Page and document are gone before the copy is looked at, so the record must not depend on
    // anything in the source.
    VqPDDocClose(doc);

    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->actionCopy, nullptr);
    EXPECT_EQ(CosText(VqCosDictGet(copy->actionCopy->action, VqASAtomFromString("URI"))), "(x)");
    EXPECT_EQ(CosText(VqCosDictGet(copy->annot, VqASAtomFromString("C"))), "[0 0 1]");
    // The action is held apart in actionCopy, so the copied dictionary has no A of its own.
    EXPECT_FALSE(VqCosDictKnown(copy->annot, VqASAtomFromString("A")));
    EXPECT_TRUE(VqCosDictKnown(copy->annot, VqASAtomFromString("P")));  // it lay on a page
    EXPECT_EQ(RaisedCode([&] { VqPDAnnotCanPaste(nullptr, nullptr, copy); }), kVqErrBadParameter);

    // Pasted twice into another document: on the MediaBox's centre, then on a
    // point given; each time a new annotation on the page, with its page and
    // its own action in that document.
    PDDoc target = Open(FileWith(1, ""));
    PDPage onto = VqPDDocAcquirePage(target, 0);
    EXPECT_EQ(RaisedCode([&] { VqPDAnnotPaste(onto, nullptr, nullptr); }), kVqErrBadParameter);
    // A null point stands for the centre of the MediaBox. Pasting does not use up the copy, so the
    // same record serves for the second paste.
    const PDAnnot centred = VqPDAnnotPaste(onto, nullptr, copy);
    const ASFixedPoint point{40 * ASFixedOne, 30 * ASFixedOne};
    const PDAnnot placed = VqPDAnnotPaste(onto, &point, copy);
    const CosObj pageDict = VqPDPageGetCosObj(onto);
    EXPECT_EQ(VqPDPageGetNumAnnots(onto), 2);
    for (const PDAnnot pasted : {centred, placed}) {
        EXPECT_EQ(VqCosObjGetDoc(pasted), VqPDDocGetCosDoc(target));
        // P must name the page pasted onto, since the page it named in the source belongs to a
        // closed document.
        EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(pasted, VqASAtomFromString("P")), pageDict));
        EXPECT_EQ(CosText(VqCosDictGet(VqPDLinkAnnotGetAction(pasted), VqASAtomFromString("URI"))), "(x)");
        // The action is created anew in the target. An object of another document could not be
        // referred to from this annotation.
        EXPECT_EQ(VqCosObjGetDoc(VqPDLinkAnnotGetAction(pasted)), VqPDDocGetCosDoc(target));
    }
    // The 5 by 5 frame keeps its size around the centre; the file's page is
    // 100 by 100 (halves truncate toward zero, each taken once).
    EXPECT_EQ(CosText(VqCosDictGet(centred, VqASAtomFromString("Rect"))), "[47.500000 47.500000 52.500000 52.500000]");
    // The point becomes the centre of the frame. Half of 5 is 2.5, so (40, 30) gives 37.5 and 42.5
    // across, 27.5 and 32.5 up.
    EXPECT_EQ(CosText(VqCosDictGet(placed, VqASAtomFromString("Rect"))), "[37.500000 27.500000 42.500000 32.500000]");
    VqPDPageRelease(onto);
    // The caller owns the copy and destroys it once. A second call is answered with an error.
    VqPDAnnotDestroyCopy(copy);
    EXPECT_EQ(RaisedCode([&] { VqPDAnnotDestroyCopy(copy); }), kVqErrBadParameter);
}

// A frame as large as the fixed-point range, pasted on a point near its
// edge: its sides end at the edge of the range instead of wrapping around.
TEST_F(Annots, PastedFramesStayWithinTheFixedPointRange)
{
    // The frame is 64000 wide, more than a signed 16.16 number can hold (just under 32768), so
    // even its width cannot be computed in that type.
    PDDoc doc = Open(FileWith(1, "", {"<< /Subtype /Square /Rect [-32000 -32000 32000 32000] >>"}, 10));
    PDPage page = VqPDDocAcquirePage(doc, 0);
    const PDAnnotCopy copy = VqPDAnnotCopy(page, Obj(doc, 10));
    // Half the frame is 32000. At 32000 the sides would be 0 and 64000, and the latter stops at
    // 32767.999985, the largest 16.16 value. At -32000 they would be -64000 and 0, and the former
    // stops at -32768.
    const struct {
        const char* name;
        ASFixedPoint at;
        const char* rect;
    } cases[] = {
        {"upper right", {32000 * ASFixedOne, 32000 * ASFixedOne}, "[0 0 32767.999985 32767.999985]"},
        {"lower left", {-32000 * ASFixedOne, -32000 * ASFixedOne}, "[-32768 -32768 0 0]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Here the copy is pasted back into the document it came from, once for each point.
        const PDAnnot pasted = VqPDAnnotPaste(page, &c.at, copy);
        EXPECT_EQ(CosText(VqCosDictGet(pasted, VqASAtomFromString("Rect"))), c.rect);
    }
    VqPDAnnotDestroyCopy(copy);
    VqPDPageRelease(page);
}

}  // namespace
