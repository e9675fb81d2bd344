// Highlight, StrikeOut and Underline: the appearance written from
// QuadPoints when the colour changes, the notification pair that keeps it
// so, the handlers' click, and the three tools that make them from the
// words under a drag, with their page text caches.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/V5Annots/AnnotProperties.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/AnnotsPreferences.h"
#include "plugins/V5Annots/MarkupTools.h"
#include "plugins/V5Annots/TextMarkup.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/plugins/AnnotPageImage.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/RenderCompare.h"

using namespace plugintest;
using namespace v5annots;
using namespace vq::hft;

namespace {

constexpr const char* kGoldenHighlight =
    "1.000000 1.000000 0.000000 rg\n0.625000 w\n0.000000 0.000000 m\n"
    "-2.400000 2.400000 -2.400000 7.600000 0.000000 10.000000 c\n100.000000 10.000000 l\n"
    "102.400000 7.600000 102.400000 2.400000 100.000000 0.000000 c\nf ";
constexpr const char* kGoldenStrikeOut =
    "1.000000 0.000000 0.000000 RG\n0.625000 w\n0.000000 4.500000 m\n100.000000 4.500000 l\nS ";
constexpr const char* kGoldenUnderline =
    "1.000000 0.000000 0.000000 RG\n0.625000 w\n0.000000 1.000000 m\n100.000000 1.000000 l\nS ";

constexpr const char* kMarkupQuad = "/QuadPoints [0 10 100 10 0 0 100 0]";

// The drawing inside the three-level appearance, and the levels.
CosObj MarkupNormal(CosObj annot) { return VqCosDictGet(VqCosDictGet(annot, Atom("AP")), Atom("N")); }
CosObj MarkupFormXObject(CosObj form, const char* name)
{
    return VqCosDictGet(VqCosDictGet(VqCosDictGet(form, Atom("Resources")), Atom("XObject")), Atom(name));
}
CosObj MarkupDrawing(CosObj annot)
{
    return MarkupFormXObject(MarkupFormXObject(MarkupNormal(annot), "VQForm"), "Form");
}
CosObj MarkupR0(CosObj annot)
{
    return VqCosDictGet(
        VqCosDictGet(VqCosDictGet(MarkupNormal(annot), Atom("Resources")), Atom("ExtGState")), Atom("R0"));
}

void SetMarkupRed(CosObj annot)
{
    PDColorValue red{};
    red.space = 1;
    red.value[0] = ASFixedOne;
    VqPDAnnotSetColor(annot, &red);
}

// Host services of the page view that the tools call beyond the recording
// host's: the view's document, alerts, the mouse button and text tracking.
struct MarkupViewFake {
    bool mouseDown = false;
    ASFixedRect dragText{};     // the page area a text drag covers
    PDDoc doc = nullptr;
};
MarkupViewFake gMarkupView;

void LogMarkupEvent(const std::string& line) { State().log.push_back(line); }

// The host's log without the notification registrations.
std::vector<std::string> MarkupEvents()
{
    std::vector<std::string> events;
    for (const std::string& line : State().log)
        if (line.rfind("notify", 0) != 0 && line.rfind("unnotify", 0) != 0)
            events.push_back(line);
    return events;
}

// What the next rubber band drag gives.
void SetRubberBand(const AVDevRect& band)
{
    State().hasBand = true;
    State().band = band;
}

template <class F>
HFTProc MarkupSlot(F f)
{
    return reinterpret_cast<HFTProc>(f);
}

void InstallMarkupViewFake()
{
    HFT av = RecordingHost::Get().Base()[kAVHFT];
    av[108] = MarkupSlot(+[](AVPageView) { return State().activeDoc; });
    av[5] = MarkupSlot(+[](const char* text) -> ASInt32 {
        LogMarkupEvent(std::string("alert ") + text);
        return 0;
    });
    av[158] = MarkupSlot(+[]() -> ASBool { return gMarkupView.mouseDown; });
    // In text when the point lies in the box of one of the selection's quads.
    av[430] = MarkupSlot(+[](AVPageView, ASInt32 x, ASInt32 y, PDTextSelect selection) -> ASBool {
        struct Probe {
            double x, y;
            bool in = false;
        } probe{static_cast<double>(x), 792.0 - y};
        VqPDTextSelectEnumQuads(
            selection,
            [](void* data, ASInt32, ASFixedQuad q) -> ASBool {
                auto& p = *static_cast<Probe*>(data);
                const double l = q.bl.h / 65536.0, r = q.br.h / 65536.0, b = q.bl.v / 65536.0, t = q.tl.v / 65536.0;
                p.in = p.in || (p.x >= l && p.x <= r && p.y >= b && p.y <= t);
                return !p.in;
            },
            &probe);
        return probe.in;
    });
    av[429] = MarkupSlot(+[](AVPageView, ASInt32, ASInt32, PDTextSelect) -> PDTextSelect {
        LogMarkupEvent("track text");
        return VqPDDocCreateTextSelect(gMarkupView.doc, 0, &gMarkupView.dragText);
    });
}

class TextMarkup : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordingHost::Get().Reset();
        InstallMarkupViewFake();
        gMarkupView = MarkupViewFake{};
        for (const MarkupKind k : {MarkupKind::Highlight, MarkupKind::StrikeOut, MarkupKind::Underline})
            RegisterMarkupNotifications(k);
    }
    void TearDown() override
    {
        ReleaseMarkupPageTexts();
        RecordingHost::Get().Release();
        ReleasePreferenceStandIns();
    }
};

TEST_F(TextMarkup, ContentOfOneQuadrilateralIsTheGoldenText)
{
    const double quad[8] = {0, 10, 100, 10, 0, 0, 100, 0};
    const double yellow[3] = {1, 1, 0};
    const double red[3] = {1, 0, 0};
    EXPECT_EQ(MarkupQuadContent(MarkupKind::Highlight, yellow, quad), kGoldenHighlight);
    EXPECT_EQ(MarkupQuadContent(MarkupKind::StrikeOut, red, quad), kGoldenStrikeOut);
    EXPECT_EQ(MarkupQuadContent(MarkupKind::Underline, red, quad), kGoldenUnderline);
}

TEST_F(TextMarkup, ColourChangeWritesTheAppearanceFromQuadPoints)
{
    AnnotDoc doc({std::string("/Subtype /Highlight /Rect [0 0 100 10] ") + kMarkupQuad,
                  std::string("/Subtype /StrikeOut /Rect [0 0 100 10] ") + kMarkupQuad,
                  std::string("/Subtype /Underline /Rect [0 0 100 10] ") + kMarkupQuad});
    State().viewPage = doc.page;
    struct Case {
        int index;
        const char* content;
    };
    for (const Case& c : {Case{0, kGoldenHighlight}, Case{1, kGoldenStrikeOut}, Case{2, kGoldenUnderline}}) {
        const CosObj annot = doc.Annot(c.index);
        SCOPED_TRACE(VqASAtomGetString(VqPDAnnotGetSubtype(annot)));
        State().log.clear();
        if (c.index == 0) {
            PDColorValue yellow{};
            yellow.space = 1;
            yellow.value[0] = yellow.value[1] = ASFixedOne;
            VqPDAnnotSetColor(annot, &yellow);
        } else {
            SetMarkupRed(annot);
        }
        EXPECT_EQ(StreamData(MarkupDrawing(annot)), c.content);
        // The drawing keeps page space; its box reaches Q = 2.4 beyond the
        // quad's sides, and the outer levels move it to the origin.
        EXPECT_EQ(Entry(MarkupDrawing(annot), "BBox"), "[-2.4 0 102.4 10]");
        EXPECT_EQ(Entry(MarkupDrawing(annot), "Matrix"), "[1 0 0 1 2.4 0]");
        EXPECT_EQ(Entry(MarkupNormal(annot), "BBox"), "[0 0 104.8 10]");
        EXPECT_EQ(Text(MarkupR0(annot)), "<< /AIS false /BM /Multiply /Type /ExtGState >>");
        EXPECT_EQ(Entry(annot, "M").substr(0, 3), "(D:");
        EXPECT_EQ(State().log, (std::vector<std::string>{"invalidate 0 782 100 792", "flush"}));
    }
}

TEST_F(TextMarkup, RefreshFollowsWhatTheAnnotationHolds)
{
    const std::string ap = "/AP << /N 50 0 R >> /M (D:20200101000000)";
    AnnotDoc doc({"/Subtype /Highlight /Rect [0 0 100 10] " + std::string(kMarkupQuad),  // no C, no AP
                  "/Subtype /Highlight /Rect [0 0 100 10] /C [1 0 0] /QuadPoints [0 10 100 10 0 0 100 0 7 7 7 7]",
                  "/Subtype /Underline /Rect [0 0 100 10] /C [1 0 0] " + ap,  // no QuadPoints
                  "/Subtype /StrikeOut /Rect [0 0 100 10] /C [1 0 0] " + std::string(kMarkupQuad) + " " + ap,
                  "/Subtype /StrikeOut /Rect [-50 -20 300 60] " + std::string(kMarkupQuad),
                  "/Subtype /Square /Rect [0 0 100 10] " + std::string(kMarkupQuad),
                  "/Subtype /Highlight /Rect [0 0 100 10]"},  // neither QuadPoints nor AP
                 "", "", "0 0 612 792", {{50, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 g"}});
    State().viewPage = doc.page;
    const ASAtom contents = Atom("Contents");

    // Without C the band is yellow; without AP any change builds one.
    EXPECT_TRUE(RefreshMarkupAppearance(MarkupKind::Highlight, doc.Annot(0), contents));
    EXPECT_EQ(StreamData(MarkupDrawing(doc.Annot(0))), kGoldenHighlight);

    // Twelve numbers are one quadrilateral; the last four are left.
    SetMarkupRed(doc.Annot(1));
    EXPECT_EQ(StreamData(MarkupDrawing(doc.Annot(1))).find(" rg", 30), std::string::npos);

    // No QuadPoints: the old appearance and the old M stay.
    SetMarkupRed(doc.Annot(2));
    EXPECT_EQ(VqCosObjGetID(MarkupNormal(doc.Annot(2))), 50u);
    EXPECT_EQ(Entry(doc.Annot(2), "M"), "(D:20200101000000)");

    // Another key with an appearance in place: a new M and a repaint only.
    State().log.clear();
    VqPDAnnotNotifyDidChange(doc.Annot(3), contents, 0);
    EXPECT_EQ(VqCosObjGetID(MarkupNormal(doc.Annot(3))), 50u);
    EXPECT_NE(Entry(doc.Annot(3), "M"), "(D:20200101000000)");
    EXPECT_EQ(State().log, (std::vector<std::string>{"invalidate 0 782 100 792", "flush"}));

    // The box never shrinks below Rect.
    SetMarkupRed(doc.Annot(4));
    EXPECT_EQ(Entry(MarkupDrawing(doc.Annot(4)), "BBox"), "[-50 -20 300 60]");
    EXPECT_EQ(Entry(MarkupDrawing(doc.Annot(4)), "Matrix"), "[1 0 0 1 50 20]");

    // Another subtype is left to its own handler.
    SetMarkupRed(doc.Annot(5));
    EXPECT_EQ(Entry(doc.Annot(5), "AP"), "absent");
    EXPECT_FALSE(RefreshMarkupAppearance(MarkupKind::StrikeOut, doc.Annot(0), Atom("C")));

    // Nothing to draw writes no AP at all: one without N would be broken.
    SetMarkupRed(doc.Annot(6));
    EXPECT_EQ(Entry(doc.Annot(6), "AP"), "absent");
    EXPECT_EQ(Entry(doc.Annot(6), "M"), "absent");
}

TEST_F(TextMarkup, ShutdownTakesTheNotificationPairsDown)
{
    EXPECT_EQ(RecordingHost::Get().LiveTypes(), (std::vector<ASInt32>{27, 1002, 27, 1002, 27, 1002}));
    RecordingHost::Get().Broadcast(1002);
    EXPECT_TRUE(RecordingHost::Get().LiveTypes().empty());

    // No appearance follows a colour change any more.
    AnnotDoc doc({std::string("/Subtype /Highlight /Rect [0 0 100 10] ") + kMarkupQuad});
    SetMarkupRed(doc.Annot(0));
    EXPECT_EQ(Entry(doc.Annot(0), "AP"), "absent");
}

TEST_F(TextMarkup, HandlerClickTogglesThePopUpOnADoubleClickOnly)
{
    AnnotDoc doc({"/Subtype /Highlight /Rect [0 0 100 10] /Popup 11 0 R",
                  "/Subtype /Popup /Rect [100 0 200 100] /Parent 10 0 R /Open false"});
    AVMouseEventRec click{sizeof(AVMouseEventRec), 5, 787, 0, 1, 0, 0};
    EXPECT_EQ(MarkupClick(nullptr, doc.Annot(0), FakeView(), &click), 1);
    EXPECT_EQ(Entry(doc.Annot(1), "Open"), "false");
    click.clickCount = 2;
    EXPECT_EQ(MarkupClick(nullptr, doc.Annot(0), FakeView(), &click), 1);
    EXPECT_EQ(Entry(doc.Annot(1), "Open"), "true");
    EXPECT_EQ(MarkupClick(nullptr, doc.Annot(0), FakeView(), &click), 1);
    EXPECT_EQ(Entry(doc.Annot(1), "Open"), "false");
}

// The three tool records, told apart by their type.
AVToolRec gMarkupTools[3];
ASAtom MarkupToolType(AVTool tool) { return Atom(MarkupSubtypeName(static_cast<MarkupKind>(tool - gMarkupTools))); }
AVTool MarkupToolRecord(MarkupKind kind)
{
    AVToolRec& rec = gMarkupTools[static_cast<int>(kind)];
    rec.size = sizeof rec;
    rec.GetType = &MarkupToolType;
    return &rec;
}

constexpr const char* kMarkupFontResources
    = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
constexpr const char* kMarkupOneLine = "BT /F1 10 Tf 72 700 Td (Three short words) Tj ET";
constexpr const char* kMarkupThreeLines =
    "BT /F1 10 Tf 12 TL 72 700 Td (First line here) Tj T* (Second line) Tj T* (Third) Tj ET";

// A text page on the view, and the tools' sections as the user left them.
class MarkupTool : public TextMarkup {
protected:
    void Show(AnnotDoc& doc)
    {
        State().activePDDoc = doc.pd;
        State().viewPage = doc.page;
        gMarkupView.doc = doc.pd;
    }
    static void Section(const char* name, double r, double g, double b, double opacity)
    {
        const ASCab cab = MarkupSubSection(name);
        VqASCabPutDouble(cab, kPropRed, r);
        VqASCabPutDouble(cab, kPropGreen, g);
        VqASCabPutDouble(cab, kPropBlue, b);
        VqASCabPutDouble(cab, kPropOpacity, opacity);
    }
    // The union of the annotation's quadrilaterals.
    static ASFixedRect QuadBounds(CosObj annot)
    {
        const CosObj qp = VqCosDictGet(annot, Atom("QuadPoints"));
        ASFixedRect r{0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF};
        for (ASInt32 i = 0; i < VqCosArrayLength(qp); i += 2) {
            const ASFixed x = VqCosFixedValue(VqCosArrayGet(qp, i)), y = VqCosFixedValue(VqCosArrayGet(qp, i + 1));
            r = ASFixedRect{std::min(r.left, x), std::max(r.top, y), std::max(r.right, x), std::min(r.bottom, y)};
        }
        return r;
    }
};

TEST_F(MarkupTool, RubberBandOverTextMarksEachWordWithTheToolsEntries)
{
    struct Case {
        MarkupKind kind;
        const char* section;
        const char* colour;
        const char* flags;
        const char* subject;
    };
    const Case cases[] = {
        {MarkupKind::Highlight, kHighlightSection, "[1 1 0]", "4", "(Highlight)"},
        {MarkupKind::StrikeOut, kStrikeOutSection, "[1 0 0]", "4", "(Cross-Out)"},
        {MarkupKind::Underline, kUnderlineSection, "[0 0 1]", "4", "(Underline)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(MarkupSubtypeName(c.kind));
        AnnotDoc doc({}, kMarkupFontResources, kMarkupOneLine);
        Show(doc);
        Section(c.section, c.colour[1] == '1', c.colour[3] == '1', c.colour[5] == '1', 1.0);
        SetRubberBand(AVDevRect{60, 80, 300, 100});  // page y 692 to 712
        State().log.clear();
        EXPECT_EQ(MarkupToolClick(MarkupToolRecord(c.kind), FakeView(), 60, 80, 0, 1), 1);

        ASSERT_EQ(VqPDPageGetNumAnnots(doc.page), 1);
        const CosObj annot = VqPDPageGetAnnot(doc.page, 0);
        EXPECT_EQ(Entry(annot, "Subtype"), std::string("/") + MarkupSubtypeName(c.kind));
        EXPECT_EQ(VqCosArrayLength(VqCosDictGet(annot, Atom("QuadPoints"))), 24) << "one quad per word";
        EXPECT_TRUE(VqCosObjIsIndirect(VqCosDictGet(annot, Atom("QuadPoints"))));
        EXPECT_EQ(Entry(annot, "C"), c.colour);
        EXPECT_EQ(Entry(annot, "F"), c.flags);
        EXPECT_EQ(Entry(annot, "Subj"), c.subject);
        EXPECT_NE(Entry(annot, "T"), "absent");
        EXPECT_EQ(Entry(annot, "CreationDate").substr(0, 3), "(D:");
        EXPECT_EQ(Entry(annot, "CA"), "absent");
        EXPECT_EQ(Entry(MarkupR0(annot), "CA"), "absent");

        // Rect is the text's box widened by 0.24 times its height sideways;
        // the quads keep the words' own extent.
        ASFixedRect rect{};
        VqPDAnnotGetRect(annot, &rect);
        const ASFixedRect text = QuadBounds(annot);
        const double room = (text.top - text.bottom) / 65536.0 * 0.24;
        EXPECT_NEAR(rect.left / 65536.0, text.left / 65536.0 - room, 1e-4);
        EXPECT_NEAR(rect.right / 65536.0, text.right / 65536.0 + room, 1e-4);
        EXPECT_EQ(rect.top, text.top);
        EXPECT_EQ(rect.bottom, text.bottom);
        EXPECT_EQ(StreamData(MarkupDrawing(annot)).size() > 0, true);

        // Highlight repaints the finished annotation, the others the text
        // right after its colour is set; no text tracking, no alert.
        AVDevRect onView{};
        VqAVPageViewRectToDevice(FakeView(), c.kind == MarkupKind::Highlight ? &rect : &text, &onView);
        const std::string last = "invalidate " + std::to_string(onView.left) + " " + std::to_string(onView.top) + " " +
                                 std::to_string(onView.right) + " " + std::to_string(onView.bottom);
        const auto log = MarkupEvents();
        EXPECT_EQ(log.front(), "rubber band from 60 80");
        EXPECT_NE(std::find(log.begin(), log.end(), last), log.end());
        for (const std::string& line : log)
            EXPECT_TRUE(line.rfind("alert", 0) != 0 && line != "track text") << line;
        ReleaseMarkupPageTexts();
    }
}

TEST_F(MarkupTool, DragFromTextTracksTheTextAndTheToolStaysForTheNextPassage)
{
    AnnotDoc doc({}, kMarkupFontResources, kMarkupThreeLines);
    Show(doc);
    Section(kHighlightSection, 1, 1, 0, 0.5);
    State().log.clear();
    // From inside "First" over the first two lines.
    gMarkupView.dragText = ASFixedRect{70 << 16, 712 << 16, 300 << 16, 686 << 16};
    EXPECT_EQ(MarkupToolClick(MarkupToolRecord(MarkupKind::Highlight), FakeView(), 75, 90, 0, 1), 1);
    ASSERT_EQ(VqPDPageGetNumAnnots(doc.page), 1);
    EXPECT_EQ(MarkupEvents().front(), "track text");
    const CosObj first = VqPDPageGetAnnot(doc.page, 0);
    EXPECT_EQ(VqCosArrayLength(VqCosDictGet(first, Atom("QuadPoints"))), 40) << "First line here, Second line";
    EXPECT_EQ(Entry(first, "CA"), "0.5");
    EXPECT_EQ(Entry(MarkupR0(first), "CA"), "0.5");
    EXPECT_EQ(Entry(MarkupR0(first), "ca"), "0.5");
    EXPECT_EQ(Entry(MarkupR0(first), "BM"), "/Multiply");

    // The next passage: a rubber band over the third line.
    SetRubberBand(AVDevRect{60, 113, 200, 118});
    EXPECT_EQ(MarkupToolClick(MarkupToolRecord(MarkupKind::Highlight), FakeView(), 60, 113, 0, 1), 1);
    ASSERT_EQ(VqPDPageGetNumAnnots(doc.page), 2);
    EXPECT_EQ(VqCosArrayLength(VqCosDictGet(VqPDPageGetAnnot(doc.page, 1), Atom("QuadPoints"))), 8);
}

TEST_F(MarkupTool, ClicksThatCoverNoTextMakeNothing)
{
    AnnotDoc images({}, "/Resources << /XObject << /Im1 50 0 R >> >>", "q 200 0 0 100 72 600 cm /Im1 Do Q",
        "0 0 612 792",
        {{50, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
            std::string(1, '\x80')}});
    AnnotDoc text({}, kMarkupFontResources, kMarkupOneLine);
    struct Case {
        const char* name;
        AnnotDoc* doc;
        AVDevRect band;
    };
    for (const Case& c : {Case{"rubber band over an image", &images, {60, 80, 300, 200}},
                          Case{"plain click beside the text", &text, {20, 20, 20, 20}},
                          Case{"band of no height", &text, {60, 90, 300, 90}}}) {
        SCOPED_TRACE(c.name);
        Show(*c.doc);
        SetRubberBand(c.band);
        State().log.clear();
        EXPECT_EQ(
            MarkupToolClick(MarkupToolRecord(MarkupKind::StrikeOut), FakeView(), c.band.left, c.band.top, 0, 1), 1);
        EXPECT_EQ(VqPDPageGetNumAnnots(c.doc->page), 0);
        EXPECT_EQ(MarkupEvents(), std::vector<std::string>{"rubber band from " + std::to_string(c.band.left) + " " +
                                                     std::to_string(c.band.top)});
    }
}

TEST_F(MarkupTool, DoubleClickOnAnyMarkupTogglesItsPopUpWhateverTheTool)
{
    AnnotDoc doc({"/Subtype /Highlight /Rect [72 698 160 710] /Popup 11 0 R",
                  "/Subtype /Popup /Rect [300 600 400 700] /Parent 10 0 R /Open false"},
                 kMarkupFontResources, kMarkupOneLine);
    Show(doc);
    State().annotAtPoint = true;
    State().atPoint = doc.Annot(0);
    EXPECT_EQ(MarkupToolClick(MarkupToolRecord(MarkupKind::Underline), FakeView(), 80, 88, 0, 1), 1);
    EXPECT_EQ(Entry(doc.Annot(1), "Open"), "false");
    EXPECT_EQ(MarkupToolClick(MarkupToolRecord(MarkupKind::Underline), FakeView(), 80, 88, 0, 2), 1);
    EXPECT_EQ(Entry(doc.Annot(1), "Open"), "true");
    EXPECT_EQ(MarkupEvents(), (std::vector<std::string>{"set focus 10", "set focus 10"}));
    EXPECT_EQ(VqPDPageGetNumAnnots(doc.page), 2) << "no Underline made";
}

TEST_F(MarkupTool, CursorTellsTextFromTheRest)
{
    AnnotDoc doc({"/Subtype /Square /Rect [0 0 10 10]"}, kMarkupFontResources, kMarkupOneLine);
    Show(doc);
    const AVTool tool = MarkupToolRecord(MarkupKind::Highlight);
    EXPECT_EQ(MarkupToolAdjustCursor(tool, FakeView(), 75, 88), 1);
    EXPECT_EQ(MarkupToolAdjustCursor(tool, FakeView(), 400, 400), 1);
    gMarkupView.mouseDown = true;
    EXPECT_EQ(MarkupToolAdjustCursor(tool, FakeView(), 400, 400), 1);
    gMarkupView.mouseDown = false;
    State().annotAtPoint = true;
    State().atPoint = doc.Annot(0);  // not a markup annotation: the text rule holds
    EXPECT_EQ(MarkupToolAdjustCursor(tool, FakeView(), 400, 400), 1);
    VqCosDictPut(doc.Annot(0), Atom("Subtype"), VqCosNewName(doc.cos, 0, Atom("StrikeOut")));
    EXPECT_EQ(MarkupToolAdjustCursor(tool, FakeView(), 400, 400), 1);
    EXPECT_EQ(MarkupEvents(), (std::vector<std::string>{"cursor 239", "cursor 215", "cursor 215", "cursor 250"}));
    EXPECT_EQ(MarkupPageTextCount(MarkupKind::Highlight), 1);
    MarkupToolDeactivate(tool);
    EXPECT_EQ(MarkupPageTextCount(MarkupKind::Highlight), 0);
}

// The caches are keyed by document and page number: whatever renumbers the
// pages, rewrites a page or ends a document drops the entries it spoils.
TEST_F(MarkupTool, CacheIsDroppedWhenPagesChangeOrTheDocumentCloses)
{
    AnnotDoc doc({}, kMarkupFontResources, kMarkupOneLine);
    Show(doc);
    const AVTool tool = MarkupToolRecord(MarkupKind::Underline);
    EXPECT_EQ(MarkupToolAdjustCursor(tool, FakeView(), 75, 88), 1);
    ASSERT_EQ(MarkupPageTextCount(MarkupKind::Underline), 1);

    // A blank page before the text page: page 0 is now the blank one.
    VqPDPageRelease(VqPDDocCreatePage(doc.pd, -1, ASFixedRect{0, 792 << 16, 612 << 16, 0}));
    EXPECT_EQ(MarkupPageTextCount(MarkupKind::Underline), 0);
    const PDPage blank = VqPDDocAcquirePage(doc.pd, 0);
    State().viewPage = blank;
    State().log.clear();
    EXPECT_EQ(MarkupToolAdjustCursor(tool, FakeView(), 75, 88), 1);
    EXPECT_EQ(MarkupEvents(), std::vector<std::string>{"cursor 215"}) << "the new page has no words";

    // The text page, now page 1 (a page object keeps the number it was
    // acquired with, so the view acquires it afresh), and its contents
    // rewritten.
    VqPDPageRelease(doc.page);
    doc.page = nullptr;
    const PDPage text = VqPDDocAcquirePage(doc.pd, 1);
    State().viewPage = text;
    State().log.clear();
    EXPECT_EQ(MarkupToolAdjustCursor(tool, FakeView(), 75, 88), 1);
    EXPECT_EQ(MarkupEvents(), std::vector<std::string>{"cursor 239"});
    ASSERT_EQ(MarkupPageTextCount(MarkupKind::Underline), 2);
    VqPDPageNotifyContentsDidChange(text);
    EXPECT_EQ(MarkupPageTextCount(MarkupKind::Underline), 1);
    VqPDPageRelease(text);
    VqPDPageRelease(blank);

    // Another document's close leaves these entries; this one's drops them.
    {
        AnnotDoc other({}, kMarkupFontResources, kMarkupOneLine);
        Show(other);
        EXPECT_EQ(MarkupToolAdjustCursor(MarkupToolRecord(MarkupKind::Highlight), FakeView(), 75, 88), 1);
        EXPECT_EQ(MarkupPageTextCount(MarkupKind::Highlight), 1);
    }
    EXPECT_EQ(MarkupPageTextCount(MarkupKind::Highlight), 0);
    EXPECT_EQ(MarkupPageTextCount(MarkupKind::Underline), 1);
}

// Words of blanks come from fonts that draw a visible space glyph; the core
// is asked through the tables, so the words here are the test's own.
struct FakeMarkupWord {
    std::string text;
    ASFixedQuad quad;
};
std::vector<FakeMarkupWord> gFakeMarkupWords;

TEST_F(MarkupTool, WordsOfOnlyBlanksGiveNoQuadrilateral)
{
    HFT pd = RecordingHost::Get().Base()[kPDHFT];
    const HFTProc saved[4] = {pd[540], pd[237], pd[238], pd[246]};
    pd[540] = MarkupSlot(+[](PDTextSelect, PDTextSelectEnumWordProc proc, void* data) -> ASBool {
        for (FakeMarkupWord& w : gFakeMarkupWords)
            if (!proc(data, reinterpret_cast<PDWord>(&w)))
                return 0;
        return 1;
    });
    pd[237]
        = MarkupSlot(+[](PDWord w) { return static_cast<ASUns8>(reinterpret_cast<FakeMarkupWord*>(w)->text.size()); });
    pd[238] = MarkupSlot(+[](PDWord w, char* buffer, ASInt32 size) {
        const std::string& t = reinterpret_cast<FakeMarkupWord*>(w)->text;
        std::copy_n(t.begin(), std::min<std::size_t>(t.size(), size), buffer);
    });
    pd[246] = MarkupSlot(+[](PDWord w, ASInt16, ASFixedQuad* q) -> ASBool {
        *q = reinterpret_cast<FakeMarkupWord*>(w)->quad;
        return 1;
    });
    auto quad = [](ASFixed x) { return ASFixedQuad{{x, 10}, {x + 5, 10}, {x, 0}, {x + 5, 0}}; };
    gFakeMarkupWords = {{"A", quad(1)}, {"  ", quad(2)}, {"\t\r\n ", quad(3)}, {"b c", quad(4)}, {"", quad(5)}};
    const std::vector<ASFixed> quads = SelectedWordQuads(nullptr);
    pd[540] = saved[0];
    pd[237] = saved[1];
    pd[238] = saved[2];
    pd[246] = saved[3];
    EXPECT_EQ(quads, (std::vector<ASFixed>{1, 10, 6, 10, 1, 0, 6, 0, 4, 10, 9, 10, 4, 0, 9, 0}));
}

// The page of the markup checks, written by the core in a standard font:
// one line at y 700, then three lines from y 600 down, 14 apart.
const std::vector<std::pair<std::string, int>> kMarkupLines = {{"Marked passages stay readable", 700},
                                                               {"The first of three lines", 600},
                                                               {"runs on to the second line", 586},
                                                               {"and ends on the third", 572}};
void WriteMarkupTextPage(AnnotDoc& doc) { ASSERT_TRUE(WriteHelveticaLines(doc.page, kMarkupLines)); }

void SaveMarkupDoc(AnnotDoc& doc, const std::string& file)
{
    const VqASPathName path = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), file.c_str(), nullptr);
    VqPDDocSaveWithFlags(doc.pd, kPDSaveFull | kPDSaveCollectGarbage, path, nullptr, nullptr, nullptr);
    VqASFileSysReleasePath(nullptr, path);
}

// Pixels of a device box (2 pixels a unit, y down from 792) that match.
template <class Match>
int CountMarkupPixels(const vqtest::RgbImage& image, double left, double bottom, double right, double top, Match match)
{
    int n = 0;
    for (int y = static_cast<int>((792 - top) * 2); y < static_cast<int>((792 - bottom) * 2); ++y)
        for (int x = static_cast<int>(left * 2); x < static_cast<int>(right * 2); ++x)
            n += match(image.At(x, y));
    return n;
}
bool IsDarkPixel(const unsigned char* p) { return p[0] < 90 && p[1] < 90 && p[2] < 90; }
bool IsYellowPixel(const unsigned char* p) { return p[0] > 220 && p[1] > 220 && p[2] < 60; }
bool IsRedPixel(const unsigned char* p) { return p[0] > 180 && p[1] < 140 && p[2] < 140; }

// Columns of a device box (2 pixels a unit) that show a red pixel, or
// where a glyph crosses the box: the line multiplies with the page, so it
// stays black over black.
int RedLineColumns(const vqtest::RgbImage& shown, const vqtest::RgbImage& hidden, double left, double bottom,
               double right, double top)
{
    int n = 0;
    for (int x = static_cast<int>(left * 2); x < static_cast<int>(right * 2); ++x) {
        bool red = false;
        for (int y = static_cast<int>((792 - top) * 2); y < static_cast<int>((792 - bottom) * 2) && !red; ++y)
            red = IsRedPixel(shown.At(x, y)) || IsDarkPixel(hidden.At(x, y));
        n += red;
    }
    return n;
}

TEST_F(MarkupTool, SavedMarkupIsDrawnByPopplerWhereItsQuadsAreAndLeavesTheTextAlone)
{
    if (!vqtest::HavePdftoppm() || !vqtest::CommandSucceeds("qpdf --version")
        || !vqtest::CommandSucceeds("pdftotext -v"))
        GTEST_SKIP() << "poppler's pdftoppm and pdftotext and qpdf are test dependencies";
    auto& renderer = vqtest::RenderLibrary::Get();
    ASSERT_NE(renderer.handle, nullptr) << dlerror();
    ASSERT_EQ(renderer.init(), 1);
    for (const MarkupKind kind : {MarkupKind::Highlight, MarkupKind::StrikeOut, MarkupKind::Underline}) {
        SCOPED_TRACE(MarkupSubtypeName(kind));
        // The same page twice: one left plain, one marked.
        AnnotDoc original({});
        WriteMarkupTextPage(original);
        const std::string plain = original.Path("plain.pdf");
        SaveMarkupDoc(original, plain);
        AnnotDoc doc({});
        WriteMarkupTextPage(doc);
        Show(doc);
        const std::string marked = doc.Path("marked.pdf");
        Section(kind == MarkupKind::Highlight ? kHighlightSection
                : kind == MarkupKind::StrikeOut ? kStrikeOutSection
                                                : kUnderlineSection,
                1, kind == MarkupKind::Highlight ? 1 : 0, 0, 1.0);
        // One line, then the three lines, each with a rubber band.
        for (const AVDevRect band : {AVDevRect{60, 85, 400, 95}, AVDevRect{60, 185, 400, 222}}) {
            SetRubberBand(band);
            MarkupToolClick(MarkupToolRecord(kind), FakeView(), band.left, band.top, 0, 1);
        }
        ASSERT_EQ(VqPDPageGetNumAnnots(doc.page), 2);
        EXPECT_EQ(VqCosArrayLength(VqCosDictGet(VqPDPageGetAnnot(doc.page, 0), Atom("QuadPoints"))), 4 * 8);
        EXPECT_EQ(VqCosArrayLength(VqCosDictGet(VqPDPageGetAnnot(doc.page, 1), Atom("QuadPoints"))), 16 * 8);
        // What poppler should draw, read before the save rebinds the file.
        std::vector<std::vector<double>> quads;
        std::vector<ASFixedRect> rects;
        for (ASInt32 a = 0; a < 2; ++a) {
            const CosObj annot = VqPDPageGetAnnot(doc.page, a);
            const CosObj qp = VqCosDictGet(annot, Atom("QuadPoints"));
            for (ASInt32 i = 0; i < VqCosArrayLength(qp); i += 8) {
                quads.emplace_back();
                for (int k = 0; k < 8; ++k)
                    quads.back().push_back(VqCosFixedValue(VqCosArrayGet(qp, i + k)) / 65536.0);
            }
            rects.emplace_back();
            VqPDAnnotGetRect(annot, &rects.back());
        }
        ReleaseMarkupPageTexts();
        SaveMarkupDoc(doc, marked);
        EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + marked + "'"));
        EXPECT_EQ(vqtest::CommandOutput("pdftotext -layout '" + marked + "' -"),
                  vqtest::CommandOutput("pdftotext -layout '" + plain + "' -"));

        vqtest::RgbImage shown, hidden;
        ASSERT_TRUE(vqtest::RenderPage(marked, 1, 144, doc.Path("shown"), &shown));
        ASSERT_TRUE(vqtest::RenderPage(marked, 1, 144, doc.Path("hidden"), &hidden, "-hide-annotations"));
        for (const std::vector<double>& q : quads) {
            const double left = q[4], right = q[6], bottom = q[5], top = q[1], h = top - bottom;
            SCOPED_TRACE("quad at " + std::to_string(left) + " " + std::to_string(bottom));
            const int area = static_cast<int>((right - left) * h * 4);
            if (kind == MarkupKind::Highlight) {
                // Multiply: the band is yellow where the page is white and
                // the glyphs stay as dark as without it.
                EXPECT_GT(CountMarkupPixels(shown, left, bottom, right, top, IsYellowPixel), area / 2);
                const int dark = CountMarkupPixels(hidden, left, bottom, right, top, IsDarkPixel);
                EXPECT_GT(dark, 20);
                EXPECT_NEAR(CountMarkupPixels(shown, left, bottom, right, top, IsDarkPixel), dark, dark / 10 + 2);
            } else {
                // A red line across the word at 45 or 10 percent of its
                // height, and none at the other.
                const double at = bottom + h * (kind == MarkupKind::StrikeOut ? 0.45 : 0.1);
                const double other = bottom + h * (kind == MarkupKind::StrikeOut ? 0.1 : 0.45);
                const int width = static_cast<int>((right - left) * 2);
                EXPECT_GE(RedLineColumns(shown, hidden, left, at - 1.5, right, at + 1.5), width * 9 / 10);
                EXPECT_EQ(CountMarkupPixels(shown, left, other - 0.5, right, other + 0.5, IsRedPixel), 0);
            }
        }
        // Nothing changes outside the annotations' rectangles.
        int outside = 0;
        for (int y = 0; y < shown.height; ++y) {
            for (int x = 0; x < shown.width; ++x) {
                bool inside = false;
                for (const ASFixedRect& r : rects)
                    inside = inside || (x >= (r.left >> 16) * 2 - 2 && x <= (r.right >> 16) * 2 + 4 &&
                                        y >= (792 - (r.top >> 16)) * 2 - 4 && y <= (792 - (r.bottom >> 16)) * 2 + 2);
                outside += !inside && std::memcmp(shown.At(x, y), hidden.At(x, y), 3) != 0;
            }
        }
        EXPECT_EQ(outside, 0);

        // Our renderer draws the page and the appearances as poppler does.
        const vqtest::RgbImage ours = DrawPageWithAppearances(marked, 2);
        ASSERT_EQ(ours.width, shown.width);
        ASSERT_EQ(ours.height, shown.height);
        const int differing = vqtest::DifferingPixels(ours, shown);
        EXPECT_LT(differing, ours.width * ours.height / 1000) << differing << " pixels differ";
    }
    renderer.exit();
}

}  // namespace
