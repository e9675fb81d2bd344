// The annotation handler family and its shared procedures, driven through
// the records the plug-in registers, against a recording host whose page
// view can be zoomed and turned.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotCommon.h"
#include "plugins/V5Annots/AnnotHandlers.h"
#include "plugins/V5Annots/FreeTextHandler.h"
#include "plugins/V5Annots/NoteHandlers.h"
#include "plugins/V5Annots/StampHandler.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/AnnotsPreferences.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/plugins/StartedPlugIn.h"

using namespace plugintest;
using namespace v5annots;
using namespace vq::hft;

namespace {

class AnnotHandlers : public plugintest::StartedPlugInTest {
protected:
    // Registers the handlers (afresh: their notifications may be registered
    // once only) and makes the document the active one.
    void Start(AnnotDoc& doc)
    {
        // The old registrations must go before the handlers register again. The log is cleared
        // last, so lines written while registering do not reach the comparisons of a test.
        RecordingHost::Get().UnregisterAll();
        RegisterAnnotHandlers();
        State().activePDDoc = doc.pd;
        State().viewPage = doc.page;
        State().log.clear();
    }

};

// Fetches the record registered for a subtype. EXPECT_NE reports a missing one but does not stop
// the test, so the caller would still get the null pointer.
AVAnnotHandler H(const char* subtype)
{
    AVAnnotHandler h = AnnotHandlerRecord(subtype);
    EXPECT_NE(h, nullptr) << subtype;
    return h;
}

// Sends a key through the record of the annotation's own subtype, as a host would. The slot is
// stored under a general procedure type and must be cast back to its real signature before the
// call. The result is 1 when the handler took the key and 0 when it left it.
ASBool KeyDown(CosObj annot, ASUns16 key)
{
    AVAnnotHandler h = H(VqASAtomGetString(VqPDAnnotGetSubtype(annot)));
    return reinterpret_cast<AVAnnotHandlerKeyDownProc>(h->KeyDown)(h, annot, FakeView(), key, 0);
}

}  // namespace

TEST_F(AnnotHandlers, ThirteenRecordsAreRegisteredInOrderWithTheirSlots)
{
    RegisterAnnotHandlers();
    // The log holds other lines too, so those that start with "annotation handler " are picked
    // out. That prefix is 19 characters long, and substr(19) leaves the subtype. The order in the
    // list is the order of registration.
    std::vector<std::string> registered;
    for (const std::string& line : State().log)
        if (line.rfind("annotation handler ", 0) == 0)
            registered.push_back(line.substr(19));
    EXPECT_EQ(registered, (std::vector<std::string>{"Circle", "FileAttachment", "FreeText", "Highlight", "Ink", "Line",
                                                    "Polygon", "PolyLine", "Square", "StrikeOut", "Underline", "Text",
                                                    "Stamp", "Caret"}));
    // A subtype without a handler yields a null record, not a record of defaults.
    EXPECT_EQ(AnnotHandlerRecord("Squiggly"), nullptr);
    // The Caret's record draws its appearance; everything else is the host's.
    const AVAnnotHandler caret = AnnotHandlerRecord("Caret");
    ASSERT_NE(caret, nullptr);
    EXPECT_EQ(caret->GetType(caret), Atom("Caret"));
    EXPECT_EQ(caret->Draw, reinterpret_cast<AVRecordProc>(&AnnotCommonDraw));
    for (const AVRecordProc slot : {caret->LoseFocus, caret->GetFocus, caret->MouseEnter, caret->MouseLeave,
                                    caret->KeyDown, caret->AdjustCursor, caret->HitTest, caret->GetViewRect,
                                    caret->ShowProperties, caret->Click, caret->RightClick, caret->MakeDefault,
                                    caret->GetPrintAppearance})
        EXPECT_EQ(slot, nullptr);

    // The records keep procedures of differing signatures as AVRecordProc, so a function's address
    // needs the same cast before the two can be compared.
    const auto common = [](auto proc) { return reinterpret_cast<AVRecordProc>(proc); };
    // Walks the table of handler specs. The Caret is checked separately above, since its null
    // slots could not meet the expectations for the shared procedures here.
    for (std::size_t i = 0; i < kAnnotHandlerCount; ++i) {
        const std::string s = AnnotHandlerSpecAt(i).subtype;
        SCOPED_TRACE(s);
        const AVAnnotHandler h = H(s.c_str());
        EXPECT_EQ(h->size, sizeof(AVAnnotHandlerRec));
        EXPECT_EQ(h->GetType(h), Atom(s.c_str()));
        EXPECT_EQ(h->ShowProperties, common(&AnnotShowProperties));
        EXPECT_EQ(h->GetPrintAppearance, nullptr);
        // FreeText stands apart from the others: it has no hover procedures, and its defaults and
        // right click go through procedures of its own.
        const bool freeText = s == "FreeText";
        EXPECT_EQ(h->MouseEnter, freeText ? nullptr : common(&AnnotCommonMouseEnter));
        EXPECT_EQ(h->MouseLeave, freeText ? nullptr : common(&AnnotCommonMouseLeave));
        EXPECT_EQ(h->MakeDefault, freeText ? common(&FreeTextMakeDefault) : common(&AnnotMakeDefault));
        const bool markup = s == "Highlight" || s == "StrikeOut" || s == "Underline";
        const bool stamp = s == "Stamp";
        if (s == "Text")
            EXPECT_EQ(h->AdjustCursor, common(&NoteAdjustCursor));
        else if (stamp)
            EXPECT_EQ(h->AdjustCursor, common(&StampAdjustCursor));
        else
            EXPECT_EQ(h->AdjustCursor, markup ? common(&MarkupAdjustCursor) : common(&AnnotCommonAdjustCursor));
        EXPECT_EQ(h->RightClick, markup || stamp || s == "Text" ? common(&MarkupRightClick)
                                 : freeText                      ? common(&FreeTextRightClick)
                                                                 : common(&AnnotCommonRightClick));
        // The shapes' own procedures are the family's common ones here.
        if (s == "Circle" || s == "Square" || s == "Ink" || s == "FileAttachment") {
            EXPECT_EQ(h->LoseFocus, common(&AnnotCommonLoseFocus));
            EXPECT_EQ(h->GetFocus, common(&AnnotCommonGetFocus));
            EXPECT_EQ(h->KeyDown, common(&AnnotCommonKeyDown));
        }
        // Notes and attachments are icons in a box of their own; stamps
        // draw their frame with handles.
        const bool icon = s == "Text" || s == "FileAttachment";
        // This fixes the slot for the icon kinds only; for another subtype it is compared with
        // itself and so holds whatever it is. The next line does the same for Draw, except that it
        // also names the stamp's procedure.
        EXPECT_EQ(h->GetViewRect, icon ? common(&NoteGetViewRect) : h->GetViewRect);
        EXPECT_EQ(h->Draw, icon ? common(&NoteDraw) : stamp ? common(&StampDraw) : h->Draw);
        if (s == "Circle" || s == "Square" || s == "Ink") {
            EXPECT_EQ(h->Draw, common(&AnnotCommonDraw));
        }
    }
}

TEST_F(AnnotHandlers, SectionDefaultsAreWrittenOnlyWhereKeysAreMissing)
{
    // One key is set in each of three sections before the handlers register. Registering must keep
    // these values and still fill the gaps beside them, such as the ink's GreenValue and the
    // arrow's Start.
    const ASCab ink = PreferenceSection(kInkSection);
    VqASCabPutDouble(ink, "RedValue", 0.5);
    VqASCabPutAtom(PreferenceSection(kArrowSection), "End", Atom("Circle"));
    VqASCabPutInt(PreferenceSection(kCloudSection), "Style", 7);
    RegisterAnnotHandlers();

    EXPECT_DOUBLE_EQ(VqASCabGetDouble(ink, "RedValue", 0), 0.5);
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(ink, "GreenValue", 0), 48.0 / 255.0);
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(ink, "BlueValue", 0), 95.0 / 255.0);
    const ASCab arrow = PreferenceSection(kArrowSection);
    EXPECT_EQ(VqASCabGetAtom(arrow, "Start"), Atom("None"));
    EXPECT_EQ(VqASCabGetAtom(arrow, "End"), Atom("Circle"));
    EXPECT_EQ(VqASCabGetInt(PreferenceSection(kCloudSection), "Style", 0), 7);
    // The stamp's defaults lie in a markup subsection, not in a preference section of its own like
    // ink, arrow and cloud. Nothing was set there beforehand, so the full set of defaults is
    // expected: opaque yellow.
    const ASCab stamp = MarkupSubSection(kStampSection);
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(stamp, "Opacity", 0), 1.0);
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(stamp, "RedValue", 0), 1.0);
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(stamp, "GreenValue", 0), 1.0);
    // The last argument is what comes back when the key is missing. With 9 a written zero can be
    // told from an absent key, which a fallback of 0 would hide.
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(stamp, "BlueValue", 9), 0.0);
    // The other shapes' sections are only looked up.
    for (const char* name : {kCircleSection, kSquareSection, kLineSection, kPolygonSection, kPolylineSection})
        EXPECT_EQ(VqASCabNumEntries(PreferenceSection(name)), 0) << name;
}

TEST_F(AnnotHandlers, MakeDefaultWritesTheSectionOfTheAnnotationsKind)
{
    // The rows cover the choices MakeDefault has to make: what to store when colour or opacity is
    // missing, and which section to use when /IT turns a line into an arrow or a polygon into a
    // cloud.
    AnnotDoc doc({
        "/Subtype /Highlight /Rect [0 0 10 10]",                                     // 0: no C, no CA
        "/Subtype /Text /Rect [0 0 10 10]",                                          // 1: note without C, CA
        "/Subtype /Line /Rect [0 0 10 10] /L [0 0 10 10] /IT /LineArrow /C [1 0 0]",  // 2
        "/Subtype /Line /Rect [0 0 10 10] /L [0 0 10 10] /C [0 1 0]",                // 3
        "/Subtype /Polygon /Rect [0 0 10 10] /Vertices [0 0 10 0 5 5] /IT /PolygonCloud /C [0 0 1]",  // 4
        "/Subtype /Stamp /Rect [0 0 10 10] /C [0 0.5 1] /CA 0.25",                   // 5
    });
    Start(doc);
    // Takes the handler from the annotation's own subtype, so the section written depends on the
    // annotation alone.
    const auto makeDefault = [&](int i) {
        const CosObj a = doc.Annot(i);
        AVAnnotHandler h = H(VqASAtomGetString(VqPDAnnotGetSubtype(a)));
        reinterpret_cast<void (*)(AVAnnotHandler, CosObj)>(h->MakeDefault)(h, a);
    };
    const ASCab highlight = MarkupSubSection(kHighlightSection);
    // A colour is planted first, so that the zero read below proves an overwrite. A highlight
    // without /C and /CA stores black and full opacity.
    VqASCabPutDouble(highlight, "RedValue", 0.7);
    makeDefault(0);
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(highlight, "RedValue", 9), 0.0);
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(highlight, "BlueValue", 9), 0.0);
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(highlight, "Opacity", 9), 1.0);

    // A note without /C and /CA behaves differently from the highlight: the stored keys are
    // removed, not set to zero or one. That is why VqASCabKnown is asked here rather than a value
    // read.
    const ASCab note = MarkupSubSection(kTextSection);
    VqASCabPutDouble(note, "RedValue", 0.7);
    VqASCabPutDouble(note, "Opacity", 0.5);
    makeDefault(1);
    for (const char* key : {"RedValue", "GreenValue", "BlueValue", "Opacity"})
        EXPECT_FALSE(VqASCabKnown(note, key)) << key;

    // The arrow's colour must go to the arrow section and leave the line section without a
    // RedValue. This has to be checked before the plain line below writes its own colour there.
    makeDefault(2);
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(PreferenceSection(kArrowSection), "RedValue", 9), 1.0);
    EXPECT_FALSE(VqASCabKnown(PreferenceSection(kLineSection), "RedValue"));
    makeDefault(3);
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(PreferenceSection(kLineSection), "GreenValue", 9), 1.0);
    // A cloud is a polygon by subtype but has its own section, and the polygon section must stay
    // untouched.
    makeDefault(4);
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(PreferenceSection(kCloudSection), "BlueValue", 9), 1.0);
    EXPECT_FALSE(VqASCabKnown(PreferenceSection(kPolygonSection), "BlueValue"));

    // /CA becomes Opacity, and the three numbers of /C become RedValue, GreenValue and BlueValue.
    makeDefault(5);
    const ASCab stamp = MarkupSubSection(kStampSection);
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(stamp, "Opacity", 9), 0.25);
    EXPECT_NEAR(VqASCabGetDouble(stamp, "GreenValue", 9), 0.5, 1e-4);
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(stamp, "BlueValue", 9), 1.0);
}

TEST_F(AnnotHandlers, KeysMoveOrDeleteOnlyWhatMayBeChanged)
{
    // The permissions are a bit mask, and -1 sets every bit. The rows show that 0x20 or 0x8 alone
    // is enough to move a shape, while 0x4 alone is not. Highlight and StrikeOut do not move even
    // with full permissions, because they are tied to the text they mark.
    struct Case {
        const char* subtype;
        bool locked;
        ASInt32 permissions;
        bool moves;
    };
    const Case cases[] = {
        {"Square", false, -1, true},       {"Square", true, -1, false},     {"Square", false, 0x4, false},
        {"Circle", false, 0x20, true},     {"Ink", false, 0x4, false},      {"Line", false, 0x8, true},
        {"Line", true, -1, false},         {"Polygon", false, 0x4, false},  {"PolyLine", false, -1, true},
        {"Highlight", false, -1, false},   {"StrikeOut", false, -1, false}, {"Text", false, 0x4, false},
        {"Stamp", false, -1, true},        {"FileAttachment", true, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subtype) + (c.locked ? " locked" : "") + " permissions " +
                     std::to_string(c.permissions));
        // One body serves all the subtypes: it carries the geometry entries of each, and /F 128
        // sets the Locked flag of the PDF standard.
        const std::string body = std::string("/Subtype /") + c.subtype +
                                 " /Rect [100 100 150 150] /L [100 100 150 150] /Vertices [100 100 150 100 120 150]"
                                 " /InkList [[100 100 150 150]] /QuadPoints [100 150 150 150 100 100 150 100]" +
                                 (c.locked ? " /F 128" : "");
        AnnotDoc doc({body});
        Start(doc);
        State().permissions = c.permissions;
        const CosObj a = doc.Annot(0);
        // The whole dictionary is kept as text, so a change to any of its entries counts as a
        // move.
        const std::string before = Text(a);
        // The first four presses cancel each other out. The extra press to the right leaves a net
        // move of one pixel; without it a shape that moves would end where it began and look
        // unmoved. Each arrow returns 1 even when the annotation may not be changed, so the key is
        // taken either way.
        for (ASUns16 key : {kAVKeyLeft, kAVKeyRight, kAVKeyUp, kAVKeyDown, kAVKeyRight})
            EXPECT_EQ(KeyDown(a, key), 1);
        EXPECT_EQ(Text(a) != before, c.moves);
        // A key the handler does not know is left to the host. Delete is taken in every case, also
        // where the annotation has to stay.
        EXPECT_EQ(KeyDown(a, 'x'), 0);
        EXPECT_EQ(KeyDown(a, kAVKeyDelete), 1);
        // Deleting depends on the lock and the permissions but not on whether the kind can move:
        // the unlocked highlight stays put under the arrows and is still deleted.
        const bool deletes = c.permissions != 0x4 && !c.locked;
        EXPECT_EQ(VqPDPageGetNumAnnots(doc.page), deletes ? 0 : 1);
    }
}

TEST_F(AnnotHandlers, DeleteOfAnAnnotationMissingFromAnnotsChangesNothing)
{
    AnnotDoc doc({"/Subtype /Square /Rect [0 0 10 10]"});
    Start(doc);
    // An annotation dictionary of the document that no page lists.
    const CosObj stray = VqCosNewDict(doc.cos, 1, 4);
    VqCosDictPut(stray, Atom("Type"), VqCosNewName(doc.cos, 0, Atom("Annot")));
    VqCosDictPut(stray, Atom("Subtype"), VqCosNewName(doc.cos, 0, Atom("Square")));
    const CosObj rect = VqCosNewArray(doc.cos, 0, 4);
    // i / 2 is an integer division, so the four numbers are 20 20 30 30.
    for (ASInt32 i = 0; i < 4; ++i)
        VqCosArrayPut(rect, i, VqCosNewInteger(doc.cos, 0, 20 + 10 * (i / 2)));
    VqCosDictPut(stray, Atom("Rect"), rect);
    // The key still counts as taken. The page's own square must survive, and no part of the view
    // may be redrawn for a removal that did not happen.
    EXPECT_EQ(KeyDown(stray, kAVKeyDelete), 1);
    EXPECT_EQ(VqPDPageGetNumAnnots(doc.page), 1);
    EXPECT_TRUE(LogFrom("invalidate").empty());
}

// Each arrow moves the shape one device pixel the way it points, whatever
// the view's zoom and rotation.
TEST_F(AnnotHandlers, ArrowKeysMoveEveryShapeOneDevicePixelOnTurnedAndZoomedViews)
{
    // Except for the square, each /Rect is 4 units wider than the points on every side, as a shape
    // with a border would have it. The second ink stroke has a single point, which must move along
    // with the first.
    const char* bodies[] = {
        "/Subtype /Square /Rect [100 200 160 240]",
        "/Subtype /Line /Rect [96 196 164 244] /L [100 200 160 240]",
        "/Subtype /Polygon /Rect [96 196 164 244] /Vertices [100 200 160 200 130 240]",
        "/Subtype /PolyLine /Rect [96 196 164 244] /Vertices [100 200 160 200 130 240]",
        "/Subtype /Ink /Rect [96 196 164 244] /InkList [[100 200 160 240] [110 210]]",
    };
    // Device y grows downwards, so the up arrow is -1 in y although page coordinates grow upwards.
    struct Arrow {
        ASUns16 key;
        int dx, dy;
    };
    const Arrow arrows[] = {{kAVKeyLeft, -1, 0}, {kAVKeyRight, 1, 0}, {kAVKeyUp, 0, -1}, {kAVKeyDown, 0, 1}};
    // The points whose place on the screen shows the move.
    const auto points = [](CosObj a) {
        // Collects the screen positions of the points that define the shape: the /Rect of a
        // square, /L of a line, each stroke of an ink list, and /Vertices for the two polygon
        // kinds. The core holds the numbers as 16.16 fixed values, hence the division by 65536.
        std::vector<double> xy;
        const std::string s = VqASAtomGetString(VqPDAnnotGetSubtype(a));
        std::vector<CosObj> arrays;
        if (s == "Square") {
            arrays.push_back(VqCosDictGet(a, Atom("Rect")));
        } else if (s == "Line") {
            arrays.push_back(VqCosDictGet(a, Atom("L")));
        } else if (s == "Ink") {
            const CosObj list = VqCosDictGet(a, Atom("InkList"));
            for (ASInt32 i = 0; i < VqCosArrayLength(list); ++i)
                arrays.push_back(VqCosArrayGet(list, i));
        } else {
            arrays.push_back(VqCosDictGet(a, Atom("Vertices")));
        }
        for (CosObj arr : arrays)
            for (ASInt32 i = 0; i + 1 < VqCosArrayLength(arr); i += 2) {
                double x, y;
                PageToDevice(VqCosFixedValue(VqCosArrayGet(arr, i)) / 65536.0,
                             VqCosFixedValue(VqCosArrayGet(arr, i + 1)) / 65536.0, &x, &y);
                xy.push_back(x);
                xy.push_back(y);
            }
        return xy;
    };
    for (const char* body : bodies) {
        for (int rotation : {0, 90, 180, 270}) {
            for (double zoom : {0.5, 1.0, 2.0}) {
                // Each combination of body, rotation and zoom gets a fresh document, since the key
                // presses change the annotation. Within a combination the four moves add up, which
                // is harmless because each is measured from its own starting points.
                AnnotDoc doc({body});
                Start(doc);
                // The view is set after Start and before the first points are read, because both
                // the handler and PageToDevice depend on it.
                State().viewRotation = rotation;
                State().viewZoom = zoom;
                const CosObj a = doc.Annot(0);
                for (const Arrow& arrow : arrows) {
                    SCOPED_TRACE(std::string(body) + " rotation " + std::to_string(rotation) + " zoom " +
                                 std::to_string(zoom) + " key " + std::to_string(arrow.key));
                    const std::vector<double> before = points(a);
                    ASSERT_EQ(KeyDown(a, arrow.key), 1);
                    const std::vector<double> after = points(a);
                    ASSERT_EQ(after.size(), before.size());
                    for (std::size_t i = 0; i < before.size(); i += 2) {
                        // One device pixel is half a page unit at zoom 2 and two units at zoom
                        // 0.5, and on a view turned by 90 degrees a sideways press changes the
                        // page's y. Comparing on the screen makes the expected step the same in
                        // each case. The tolerance absorbs the rounding of fixed numbers.
                        EXPECT_NEAR(after[i] - before[i], arrow.dx, 0.01);
                        EXPECT_NEAR(after[i + 1] - before[i + 1], arrow.dy, 0.01);
                    }
                }
            }
        }
    }
}

TEST_F(AnnotHandlers, FocusFramesAndResizeCursorsSitOnTheRectangleLessRD)
{
    AnnotDoc doc({"/Subtype /Square /Rect [100 100 200 200] /RD [5 5 5 5]", "/Subtype /Square /Rect [100 100 200 200]",
                  "/Subtype /Square /Rect [300 300 400 400] /RD [5 5 5 5] /F 128"});
    Start(doc);
    // The odd numbers show whether the call writes: without /RD it must leave them as they are.
    AVDevRect rect{1, 2, 3, 4};
    AnnotGetInnerDeviceRect(FakeView(), doc.Annot(1), &rect);
    EXPECT_EQ(rect.left, 1);  // without RD the caller's rectangle stays
    EXPECT_EQ(rect.bottom, 4);
    AnnotGetInnerDeviceRect(FakeView(), doc.Annot(0), &rect);
    // /RD takes 5 units off each side, so x runs from 105 to 195. The page is 792 high and device
    // y runs down: the top is 792 - 195 = 597 and the bottom 792 - 105 = 687.
    EXPECT_EQ(rect.left, 105);
    EXPECT_EQ(rect.top, 597);
    EXPECT_EQ(rect.right, 195);
    EXPECT_EQ(rect.bottom, 687);

    AVAnnotHandler h = H("Square");
    const auto draw = reinterpret_cast<ASBool (*)(AVAnnotHandler, CosObj, AVPageView, AVDevRect*)>(h->Draw);
    const auto cursor = reinterpret_cast<AVAnnotHandlerAdjustCursorProc>(h->AdjustCursor);
    // Without the focus: no frame, and the plain pointer even on a corner.
    EXPECT_EQ(draw(h, doc.Annot(0), FakeView(), &rect), 1);
    // Draw hands back the full /Rect without taking off /RD: left 100 and bottom 792 - 100 = 692.
    // Only the frame and its handles use the inner rectangle.
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.bottom, 692);
    EXPECT_TRUE(LogFrom("handles").empty());
    EXPECT_EQ(cursor(h, doc.Annot(0), FakeView(), 105, 597), 1);
    EXPECT_EQ(State().log.back(), "cursor 250");

    // The handler reads the focus from the host, so both the flag and the annotation have to be
    // set.
    State().hasFocus = true;
    State().focus = doc.Annot(0);
    State().log.clear();
    draw(h, doc.Annot(0), FakeView(), &rect);
    EXPECT_EQ(LogFrom("handles"), std::vector<std::string>{"handles 105 597 195 687"});
    // The points lie on the inner frame: opposite corners share a cursor, and the top and right
    // edges have their own. The last two are the corner of the full /Rect, outside the frame, and
    // the middle of the shape, and both give the plain pointer.
    const struct {
        ASInt32 x, y;
        const char* cursor;
    } spots[] = {{105, 597, "cursor 231"}, {195, 687, "cursor 231"}, {150, 597, "cursor 230"}, {195, 640, "cursor 229"},
                 {195, 597, "cursor 228"}, {100, 592, "cursor 250"}, {150, 640, "cursor 250"}};
    for (const auto& s : spots) {
        cursor(h, doc.Annot(0), FakeView(), s.x, s.y);
        EXPECT_EQ(State().log.back(), s.cursor) << s.x << " " << s.y;
    }
    // A locked annotation keeps the plain pointer on its handles.
    State().focus = doc.Annot(2);
    // The point is the top left handle of the third square: 300 + 5 across, and 792 - 395 = 397
    // down.
    cursor(h, doc.Annot(2), FakeView(), 305, 397);
    EXPECT_EQ(State().log.back(), "cursor 250");
}

TEST_F(AnnotHandlers, AppearanceIsDrawnFromNOrFromDWhenFocused)
{
    // Annotation 0 has a normal and a down appearance, annotation 1 a normal one only, and
    // annotation 2 none. The log names the stream drawn by its object number, 50 for /N and 51 for
    // /D.
    AnnotDoc doc({"/Subtype /Circle /Rect [10 10 50 50] /AP << /N 50 0 R /D 51 0 R >>",
                  "/Subtype /Highlight /Rect [10 10 50 50] /AP << /N 50 0 R >>", "/Subtype /Circle /Rect [10 10 50 50]"},
                 "", "", "0 0 612 792",
                 {{50, "/Type /XObject /Subtype /Form /BBox [0 0 40 40]", "0 0 40 40 re f"},
                  {51, "/Type /XObject /Subtype /Form /BBox [0 0 40 40]", "0 0 40 40 re S"}});
    Start(doc);
    AVDevRect rect{};
    const auto draw = [&](int i) {
        const CosObj a = doc.Annot(i);
        AVAnnotHandler h = H(VqASAtomGetString(VqPDAnnotGetSubtype(a)));
        reinterpret_cast<ASBool (*)(AVAnnotHandler, CosObj, AVPageView, AVDevRect*)>(h->Draw)(h, a, FakeView(), &rect);
    };
    draw(0);
    // The rectangle 10 to 50 lies between 792 - 50 = 742 and 792 - 10 = 782 on the screen.
    EXPECT_EQ(State().log, std::vector<std::string>{"draw 50 in 10 742 50 782"});
    State().log.clear();
    State().hasFocus = true;
    State().focus = doc.Annot(0);
    draw(0);
    EXPECT_EQ(State().log, (std::vector<std::string>{"draw 51 in 10 742 50 782", "handles 10 742 50 782"}));
    State().log.clear();
    // The highlight has no /D, so /N is drawn even with the focus. It gets an outline rather than
    // handles.
    State().focus = doc.Annot(1);
    draw(1);
    EXPECT_EQ(State().log, (std::vector<std::string>{"draw 50 in 10 742 50 782", "outline 10 742 50 782 width 1"}));
    // Without an appearance the circle is drawn from its entries, in a form
    // of a document of its own as large as its rectangle, and the
    // rectangle still comes back.
    State().log.clear();
    State().hasFocus = false;
    // Cleared so that the right edge of 50 checked at the end can only come from this draw.
    rect = AVDevRect{};
    draw(2);
    ASSERT_EQ(State().log.size(), 1u);
    EXPECT_EQ(State().log[0].rfind("draw ", 0), 0u);
    // The number of the form made for the drawing is not fixed, so the comparison starts at " in "
    // and covers the place alone.
    EXPECT_EQ(State().log[0].substr(State().log[0].find(" in ")), " in 10 742 50 782");
    // Drawing must not write the made appearance back into the user's annotation.
    EXPECT_FALSE(VqCosDictKnown(doc.Annot(2), VqASAtomFromString("AP")));
    EXPECT_EQ(rect.right, 50);
}

TEST_F(AnnotHandlers, CommentToolsMenuOnlyOverCommentAnnotations)
{
    AnnotDoc doc({"/Subtype /FreeText /Rect [0 0 10 10]", "/Subtype /FileAttachment /Rect [0 0 10 10]",
                  "/Subtype /Square /Rect [0 0 10 10]"});
    Start(doc);
    // The host has to know the menu before it is looked up by name, and the plug-in has to hold it
    // before a right click can show it.
    State().hostMenus.insert("AVAnnotHandlerMarkupMenu");
    Globals().markupMenu = VqAVAppGetMenuByName("AVAnnotHandlerMarkupMenu");
    EXPECT_EQ(AnnotShowContextMenu(nullptr, FakeView(), 5, 5, 0, 1), 0);  // empty space
    State().annotAtPoint = true;
    for (int i : {0, 1}) {
        // Over a text box or an attachment the result is 0, as over empty space, and nothing is
        // logged, so neither the focus nor a menu has changed.
        State().atPoint = doc.Annot(i);
        EXPECT_EQ(AnnotShowContextMenu(nullptr, FakeView(), 5, 5, 0, 1), 0) << i;
    }
    EXPECT_TRUE(State().log.empty());
    State().atPoint = doc.Annot(2);
    EXPECT_EQ(AnnotShowContextMenu(nullptr, FakeView(), 5, 6, 0, 1), 1);
    // The annotation gets the focus before the menu pops up, so the menu's commands find it
    // focused. Object 12 is 10 + 2, the square.
    EXPECT_EQ(State().log, (std::vector<std::string>{"set focus 12", "popup AVAnnotHandlerMarkupMenu at 5 6"}));
}

TEST_F(AnnotHandlers, DoubleClickTogglesThePopupEvenWhenLocked)
{
    // Annotation i is object 10 + i, so 11 is the popup in the second row and 10 the square it
    // belongs to.
    AnnotDoc doc({"/Subtype /Square /Rect [0 0 10 10] /F 128 /Popup 11 0 R",
                  "/Type /Annot /Subtype /Popup /Rect [0 0 10 10] /Parent 10 0 R"});
    Start(doc);
    AVAnnotHandler h = H("Square");
    const auto click = reinterpret_cast<AVAnnotHandlerClickProc>(h->Click);
    // The fifth value is the click count, set to 2 further down for the double click.
    AVMouseEventRec event{sizeof(AVMouseEventRec), 5, 5, 0, 1, ASAtomNull, 0};
    // A single click on a locked square is taken and changes nothing.
    EXPECT_EQ(click(h, doc.Annot(0), FakeView(), &event), 1);
    EXPECT_FALSE(VqPDAnnotIsOpen(doc.Annot(0)));
    EXPECT_EQ(Entry(doc.Annot(0), "Rect"), "[0 0 10 10]");
    event.clickCount = 2;
    EXPECT_EQ(click(h, doc.Annot(0), FakeView(), &event), 1);
    // The open state is read through the square, though the popup is a separate annotation. The
    // second double click must close it again, as the lock stops moves but not this.
    EXPECT_TRUE(VqPDAnnotIsOpen(doc.Annot(0)));
    EXPECT_EQ(click(h, doc.Annot(0), FakeView(), &event), 1);
    EXPECT_FALSE(VqPDAnnotIsOpen(doc.Annot(0)));
}

TEST_F(AnnotHandlers, HoverShowsTheCommentOrTheFileNameAndNothingWhileThePopupIsOpen)
{
    // The third note names object 13, the popup in the last row, which is already open.
    AnnotDoc doc({"/Subtype /Text /Rect [0 0 10 10] /Contents (Hello) /T (Ann)",
                  "/Subtype /FileAttachment /Rect [0 0 10 10] /FS << /Type /Filespec /F (data.csv) >> /T (Ann)",
                  "/Subtype /Text /Rect [0 0 10 10] /Contents (Hidden) /Popup 13 0 R",
                  "/Subtype /Popup /Rect [0 0 10 10] /Open true"});
    Start(doc);
    State().mouseX = 40;
    State().mouseY = 50;
    for (int i : {0, 1, 2}) {
        const CosObj a = doc.Annot(i);
        AVAnnotHandler h = H(VqASAtomGetString(VqPDAnnotGetSubtype(a)));
        reinterpret_cast<AVAnnotHandlerNotifyProc>(h->MouseEnter)(h, a, FakeView());
        reinterpret_cast<AVAnnotHandlerNotifyProc>(h->MouseLeave)(h, a, FakeView());
    }
    // The box appears 30 below the pointer's y of 50. The attachment shows its file name without a
    // title although it has a /T. The third note shows no box because its popup is open, but
    // leaving it still hides the text box, so that line comes three times.
    EXPECT_EQ(State().log, (std::vector<std::string>{"text box at 40 80 \"Ann\" \"Hello\"", "hide text box",
                                                     "text box at 40 80 no title \"data.csv\"", "hide text box",
                                                     "hide text box"}));
}

TEST_F(AnnotHandlers, OpenPropertiesSheetFollowsTheFocusFromStampToStamp)
{
    AnnotDoc doc({"/Subtype /Stamp /Rect [0 0 10 10]", "/Subtype /Stamp /Rect [20 20 30 30]"});
    Start(doc);
    AVAnnotHandler h = H("Stamp");
    const auto focus = reinterpret_cast<AVAnnotHandlerNotifyProc>(h->GetFocus);
    // Taking the focus may redirect a sheet that is open but must not open one. The sheet first
    // appears through ShowProperties below.
    focus(h, doc.Annot(0), FakeView());
    EXPECT_TRUE(LogFrom("sheet").empty());  // no sheet open: none opened
    reinterpret_cast<void (*)(AVAnnotHandler, CosObj, AVPageView)>(h->ShowProperties)(h, doc.Annot(0), FakeView());
    EXPECT_EQ(LogFrom("sheet"), (std::vector<std::string>{"sheet Stamp for 10", "sheet shown"}));
    State().log.clear();
    focus(h, doc.Annot(1), FakeView());
    // The open sheet is pointed at object 11 before the handles are redrawn and the view flushed.
    // The stamp's rectangle 20 to 30 gives 792 - 30 = 762 and 792 - 20 = 772 on the screen.
    EXPECT_EQ(LogFrom("sheet"), (std::vector<std::string>{"sheet Stamp for 11", "sheet shown",
                                                          "invalidate handles 20 762 30 772", "flush"}));
    // Losing the focus closes it.
    reinterpret_cast<AVAnnotHandlerNotifyProc>(h->LoseFocus)(h, doc.Annot(1), FakeView());
    EXPECT_FALSE(State().sheetVisible);
}
