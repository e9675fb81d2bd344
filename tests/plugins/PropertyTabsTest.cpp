// The properties sheet's pages without windows: what each shows of an
// annotation, what each edit writes back, and which inputs a locked
// annotation leaves enabled.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugins/V5Annots/AnnotProperties.h"
#include "plugins/V5Annots/AnnotsPreferences.h"
#include "plugins/V5Annots/PropertyTabs.h"
#include "tests/plugins/AnnotFixture.h"

using namespace plugintest;
using namespace v5annots;
using namespace vq::hft;

namespace {

// Each fixture test builds a document from annotation dictionary text, binds a page presenter to
// one annotation with SetAnnot, and compares the presenter's Fields with the values in that
// dictionary. Edits travel two ways: for shape style, colour, fill, thickness and endings the test
// changes EditFields and then calls the matching notification, while opacity and the text and
// general pages take the new value as an argument. Written results are read back with Entry, so
// the checks see what was stored and not just what the presenter remembers. The tests share one
// recording host, reset before and released after each, so a document must be built inside a test
// body.
class PropertyTabs : public ::testing::Test {
protected:
    void SetUp() override { RecordingHost::Get().Reset(); }
    void TearDown() override
    {
        RecordingHost::Get().Release();
        ReleasePreferenceStandIns();
    }
};

// Uses plain TEST because these conversions take and return bare values and need no host.
TEST(PropertyConversions, ColoursOpacityAndEndings)
{
    // Colour components truncate: 0.5 * 255 is 127.5 and gives 127, not 128. Opacity below rounds
    // instead, so 0.555 gives 56.
    EXPECT_EQ(ButtonColorOf(0.5, 1.0, 0.0), (ButtonColor{127, 255, 0}));
    EXPECT_DOUBLE_EQ(ColorComponent(255), 1.0);
    EXPECT_EQ(OpacityPercent(0.555), 56);
    EXPECT_EQ(OpacityPercent(1.0), 100);
    EXPECT_EQ(LineEndingIndex("RClosedArrow"), 4);
    EXPECT_EQ(LineEndingIndex("Circle"), 7);
    EXPECT_STREQ(LineEndingLabel(7), "Round");
    // A name outside the table falls back to index 0, the same index that is written as None.
    EXPECT_EQ(LineEndingIndex("Slash"), 0);
}

TEST_F(PropertyTabs, ShapePagesShowTheAnnotationOrTheDefaults)
{
    // The expected fields are filled by position: thickness, style, colour, fill flag, fill
    // colour, opacity, start, end. Reordering ShapeFields would silently change what these rows
    // mean.
    struct Case {
        const char* name;
        ShapePageKind kind;
        const char* annot;
        ShapeFields expected;
    };
    const Case cases[] = {
        {"bare square: yellow, 2, solid, opaque, no fill", ShapePageKind::Square,
         "/Subtype /Square /Rect [0 0 90 90]", {2, 0, {255, 255, 0}, false, {255, 255, 0}, 100, 0, 0}},
        {"grey square, half opaque, blue fill", ShapePageKind::Square,
         "/Subtype /Square /Rect [0 0 90 90] /C [0.5 0.5 0.5] /CA 0.5 /IC [0 0 1] /BS << /W 3 >>",
         {3, 0, {127, 127, 127}, true, {0, 0, 255}, 50, 0, 0}},
        {"line with an unknown start", ShapePageKind::Line,
         "/Subtype /Line /Rect [0 0 90 90] /L [0 0 90 90] /C [1 0 0] /LE [/Slash /OpenArrow]",
         {2, 0, {255, 0, 0}, false, {255, 255, 0}, 100, 0, 1}},
        {"ink", ShapePageKind::Ink, "/Subtype /Ink /Rect [0 0 90 90] /C [0 0 1] /BS << /W 5 >> /CA 0.25",
         {5, 0, {0, 0, 255}, false, {}, 25, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnnotDoc doc({c.annot});
        ShapePagePresenter page(c.kind);
        page.SetAnnot(doc.Annot(0));
        const ShapeFields& f = page.Fields();
        EXPECT_EQ(f.thickness, c.expected.thickness);
        EXPECT_EQ(f.style, c.expected.style);
        EXPECT_EQ(f.color, c.expected.color);
        EXPECT_EQ(f.opacity, c.expected.opacity);
        // The ink row leaves its fill colour as an empty placeholder, so the fill fields are not
        // compared for that kind.
        if (c.kind != ShapePageKind::Ink) {
            EXPECT_EQ(f.fill, c.expected.fill);
            EXPECT_EQ(f.fillColor, c.expected.fillColor);
        }
        EXPECT_EQ(f.start, c.expected.start);
        EXPECT_EQ(f.end, c.expected.end);
        EXPECT_FALSE(page.ReadOnly());
    }
}

TEST_F(PropertyTabs, ShapePageEditsWriteTheirGroup)
{
    AnnotDoc doc({"/Subtype /Square /Rect [0 0 90 90] /C [1 0 0]",
                  "/Subtype /Line /Rect [0 0 90 90] /L [0 0 90 90] /C [1 0 0] /LE [/Slash /OpenArrow]"});
    ShapePagePresenter square(ShapePageKind::Square);
    square.SetAnnot(doc.Annot(0));

    // An out-of-range value is refused with false and the dictionary stays untouched; 40 is
    // accepted and stored as 40 / 100 = 0.4.
    EXPECT_FALSE(square.OpacityEdited(150));
    EXPECT_EQ(Entry(doc.Annot(0), "CA"), "absent");
    EXPECT_TRUE(square.OpacityEdited(40));
    EXPECT_EQ(Entry(doc.Annot(0), "CA"), "0.4");
    square.SliderReleased(100);
    // Full opacity is stored as an explicit 1; the key is not removed.
    EXPECT_EQ(Entry(doc.Annot(0), "CA"), "1");
    EXPECT_EQ(square.Fields().opacity, 100);

    // A cloudy border lives in BE, whereas a dashed one is the S entry of BS. Going from cloudy to
    // style 2 must therefore also delete BE, and the cloudy step has to come first for that
    // removal to be tested.
    square.EditFields().style = kBorderCloudy1;
    square.StyleChanged();
    EXPECT_EQ(Entry(VqCosDictGet(doc.Annot(0), Atom("BE")), "S"), "/C");
    square.EditFields().style = 2;
    square.StyleChanged();
    EXPECT_EQ(Entry(doc.Annot(0), "BE"), "absent");
    EXPECT_EQ(Entry(VqCosDictGet(doc.Annot(0), Atom("BS")), "S"), "/D");

    square.EditFields().color = {0, 0, 255};
    square.ColorChanged();
    EXPECT_EQ(Entry(doc.Annot(0), "C"), "[0 0 1]");
    // The flag and the colour are both set before the click is reported, because FillBoxClicked
    // writes IC from the current fields. Clearing the flag removes IC altogether.
    square.EditFields().fill = true;
    square.EditFields().fillColor = {0, 255, 0};
    square.FillBoxClicked();
    EXPECT_EQ(Entry(doc.Annot(0), "IC"), "[0 1 0]");
    square.EditFields().fill = false;
    square.FillBoxClicked();
    EXPECT_EQ(Entry(doc.Annot(0), "IC"), "absent");
    square.EditFields().thickness = 6;
    square.ThicknessChanged();
    EXPECT_EQ(Entry(VqCosDictGet(doc.Annot(0), Atom("BS")), "W"), "6");

    // The unknown start shows as None, and choosing None writes it.
    ShapePagePresenter line(ShapePageKind::Line);
    line.SetAnnot(doc.Annot(1));
    ASSERT_EQ(line.Fields().start, 0);
    // Only the end is changed, yet both names are written from the fields, so the unknown Slash is
    // replaced by None as a side effect.
    line.EditFields().end = 8;
    line.EndingsChanged();
    EXPECT_EQ(Entry(doc.Annot(1), "LE"), "[/None /Square]");
}

TEST_F(PropertyTabs, LockedAnnotationDisablesEveryInputUntilTheBoxIsCleared)
{
    // F 128 is the Locked flag alone; 132 is Locked plus Print (128 + 4), which shows that the bit
    // is tested and not the whole value.
    AnnotDoc doc({"/Subtype /Square /Rect [0 0 90 90] /F 128", "/Subtype /Text /Rect [0 0 20 20] /F 132",
                  "/Subtype /Text /Rect [0 0 20 20] /T (Ann)"});
    ShapePagePresenter square(ShapePageKind::Square);
    square.SetAnnot(doc.Annot(0));
    EXPECT_TRUE(square.ReadOnly());
    EXPECT_FALSE(square.Enabled().inputs);
    EXPECT_FALSE(square.Enabled().fillColor);
    square.SetEditable(true);
    EXPECT_TRUE(square.Enabled().inputs);
    EXPECT_FALSE(square.Enabled().fillColor) << "the fill box is clear";
    square.EditFields().fill = true;
    // The fill colour needs two conditions, editable inputs and a set fill flag. The flag is read
    // live from the fields, with no FillBoxClicked call in between.
    EXPECT_TRUE(square.Enabled().fillColor);
    EXPECT_FALSE(square.Enabled(true).inputs) << "losing the focus";

    TextPagePresenter text;
    GeneralPagePresenter general;
    text.SetAnnot(doc.Annot(1));
    general.SetAnnot(doc.Annot(1));
    EXPECT_FALSE(text.Editable());
    EXPECT_FALSE(general.Editable());
    // The same presenters are bound again, so the locked state must be worked out afresh for each
    // annotation and not carried over.
    text.SetAnnot(doc.Annot(2));
    general.SetAnnot(doc.Annot(2));
    EXPECT_TRUE(text.Editable());
    EXPECT_TRUE(general.Editable());
}

TEST_F(PropertyTabs, TextPageShowsBlackWithoutColourAndCapsTheOpacity)
{
    // The two appearance streams start with empty data, so any content found in them later must
    // have been drawn by the opacity edit.
    AnnotDoc doc({"/Subtype /Text /Rect [0 0 20 18] /AP << /N 50 0 R /D 51 0 R >>",
                  "/Subtype /Highlight /Rect [0 0 90 20] /C [1 1 0] /CA 0.3",
                  "/Subtype /FreeText /Rect [0 0 90 40] /DA (0 0 1 rg /Arial 9 Tf) /BS << /W 4 >>"},
                 "", "", "0 0 612 792",
                 {{50, "/Subtype /Form /BBox [0 0 1 1]", ""}, {51, "/Subtype /Form /BBox [0 0 1 1]", ""}});
    TextPagePresenter text;
    text.SetAnnot(doc.Annot(0));
    // A missing C shows as black here, whereas the shape pages show yellow.
    EXPECT_EQ(text.Fields().color, (ButtonColor{0, 0, 0}));
    EXPECT_EQ(text.Fields().opacity, 100);
    EXPECT_FALSE(text.Fields().borderShown);

    // Typed text above 100 is capped and written, unlike the shape page's OpacityEdited, which
    // refuses it.
    text.OpacityTextChanged("150");
    EXPECT_EQ(text.Fields().opacityText, "100");
    EXPECT_EQ(Entry(doc.Annot(0), "CA"), "1");
    // Notes get both icons again, drawn at the new opacity.
    const CosObj ap = VqCosDictGet(doc.Annot(0), Atom("AP"));
    for (const char* key : {"N", "D"})
        EXPECT_NE(StreamData(VqCosDictGet(ap, Atom(key))), "") << key;

    text.SetAnnot(doc.Annot(1));
    EXPECT_EQ(text.Fields().color, (ButtonColor{255, 255, 0}));
    EXPECT_EQ(text.Fields().opacityText, "30");
    text.ColorChanged({0, 255, 0});
    EXPECT_EQ(Entry(doc.Annot(1), "C"), "[0 1 0]");

    text.SetAnnot(doc.Annot(2));
    EXPECT_TRUE(text.Fields().borderShown);
    EXPECT_EQ(text.Fields().borderColor, (ButtonColor{0, 0, 255}));
    EXPECT_EQ(text.Fields().thickness, 4);
    // A free text's border colour comes from the rg operator in DA. The edit replaces only the
    // three operands and keeps the font part of the string.
    text.BorderColorChanged({255, 0, 0});
    EXPECT_EQ(Entry(doc.Annot(2), "DA"), "(1.000000 0.000000 0.000000 rg /Arial 9 Tf)");
}

TEST_F(PropertyTabs, GeneralPageWritesOnlyChangesAndForgetsTheLastAnnotation)
{
    AnnotDoc doc({"/Subtype /Square /Rect [0 0 9 9] /T (Ann) /Subj (Budget) /CreationDate (D:20240102030405Z) "
                  "/M (D:20240506070809Z)",
                  "/Subtype /Circle /Rect [0 0 9 9] /CreationDate (D:20240102030405Z)",
                  "/Subtype /FileAttachment /Rect [0 0 9 9] /Contents (Figures) /FS << /Type /Filespec /F (a.csv) >>",
                  "/Subtype /FileAttachment /Rect [0 0 9 9]"});
    GeneralPagePresenter general;
    general.SetAnnot(doc.Annot(0));
    EXPECT_EQ(general.Fields().author, "Ann");
    EXPECT_EQ(general.Fields().subject, "Budget");
    EXPECT_FALSE(general.Fields().modified.empty());
    EXPECT_FALSE(general.Fields().attachment);

    // The next annotation has no subject and no M: nothing of Ann's stays.
    general.SetAnnot(doc.Annot(1));
    EXPECT_EQ(general.Fields().author, "Unknown");
    EXPECT_EQ(general.Fields().subject, "");
    EXPECT_EQ(general.Fields().modified, "");

    // Leaving a field with the value it already shows writes nothing. Otherwise the placeholder
    // "Unknown" would become a real author and M would be stamped without a change.
    general.AuthorLeft("Unknown");
    general.SubjectLeft("");
    EXPECT_EQ(Entry(doc.Annot(1), "T"), "absent");
    EXPECT_EQ(Entry(doc.Annot(1), "Subj"), "absent");
    EXPECT_EQ(Entry(doc.Annot(1), "M"), "absent");
    general.AuthorLeft("Cleo");
    EXPECT_EQ(Entry(doc.Annot(1), "T"), "(Cleo)");
    // M is local time with its offset, like CreationDate.
    const std::string m = Entry(doc.Annot(1), "M");
    EXPECT_EQ(m.rfind("(D:", 0), 0u) << m;
    // The shortest accepted form is "(D:" plus 14 digits, one zone character and ")", which is 3 +
    // 14 + 1 + 1 = 19.
    EXPECT_GE(m.size(), 19u) << m;
    EXPECT_FALSE(general.Fields().modified.empty());

    general.SetAnnot(doc.Annot(2));
    EXPECT_TRUE(general.Fields().attachment);
    EXPECT_EQ(general.Fields().name, "Name:a.csv");
    EXPECT_EQ(general.Fields().description, "Figures");
    // The text is unchanged, but M still appears, in contrast to the author and subject above.
    general.DescriptionLeft("Figures");
    EXPECT_EQ(Entry(doc.Annot(2), "Contents"), "(Figures)");
    EXPECT_NE(Entry(doc.Annot(2), "M"), "absent") << "the description is always written";

    general.SetAnnot(doc.Annot(3));
    // With no FS the label stands alone, and the previous annotation's a.csv must not linger.
    EXPECT_EQ(general.Fields().name, "Name:");
    EXPECT_EQ(general.Fields().description, "");
}

}  // namespace
