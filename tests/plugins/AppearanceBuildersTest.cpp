// The appearance wrapper and builders: the three-level opacity form, the
// opacity rewrite of our own and of foreign appearances, the note and
// attachment icons, the free-text box, border and DA operators, and the
// content text they write, which the core's content parser reads back.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Libraries/AnnotAppearance/ContentFormat.h"
#include "plugins/V5Annots/AnnotsNumbers.h"
#include "plugins/V5Annots/AppearanceBuilders.h"
#include "tests/core/hft/CoreLibrary.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/support/FontFolder.h"

using namespace plugintest;
using namespace v5annots;
using namespace vq::hft;

namespace {

// Each test starts on a reset recording host and releases it at its end. A test that restarts the
// core in between has to call Reset() again itself, as the font test below does after each
// initialize.
class AppearanceBuilders : public ::testing::Test {
protected:
    void SetUp() override { RecordingHost::Get().Reset(); }
    void TearDown() override { RecordingHost::Get().Release(); }
};

// Follows the keys one after another and returns the last object found; an empty path gives back
// dict itself. The tests also start from form streams, so a step such as "Resources" is looked up
// in the stream's dictionary.
CosObj Sub(CosObj dict, std::initializer_list<const char*> path)
{
    for (const char* key : path)
        dict = VqCosDictGet(dict, Atom(key));
    return dict;
}

// Operands left without an operator anywhere in content text: the count
// at the end of the stream (strings, arrays, names, numbers and
// dictionaries are operands).
int StrayOperands(const std::string& text)
{
    // An operator sets this back to 0, so the result counts only the operands that come after the
    // last operator. In "/Form Do\n/Transparency false" the count goes 1, 0, 1, 2, and 2 is
    // returned.
    int operands = 0;
    std::size_t i = 0;
    auto delimiter = [](char c) { return std::strchr("()<>[]{}/% \t\r\n\f", c) != nullptr || c == 0; };
    while (i < text.size()) {
        const char c = text[i];
        // strchr also finds the null that ends its own set, so a null byte in the content is
        // skipped here like a blank.
        if (std::strchr(" \t\r\n\f", c)) {
            ++i;
        } else if (c == '(') {
            // Parentheses nest in PDF strings, so "(a(b)c)" is one operand and ends only where the
            // depth is back at 0. A backslash takes the next character with it, so an escaped
            // parenthesis does not change the depth.
            int depth = 0;
            for (; i < text.size(); ++i) {
                if (text[i] == '\\')
                    ++i;
                else if (text[i] == '(')
                    ++depth;
                else if (text[i] == ')' && --depth == 0)
                    break;
            }
            // Steps past the closing parenthesis. For a string that never closes, i is already at
            // or past the end, and this only takes it further, which ends the outer loop.
            ++i;
            ++operands;
        } else if (c == '[' || c == ']' || c == '<' || c == '>') {
            // An array or dictionary counts as one operand when it closes.
            if (c == ']' || (c == '>' && i + 1 < text.size() && text[i + 1] == '>'))
                ++operands;
            // A doubled << or >> is stepped over as one mark, so the second > of a closing pair is
            // not looked at again; a single bracket moves on by one. Elements inside an array were
            // counted as they came, which the next operator cancels together with the array
            // itself.
            i += (c == '<' || c == '>') && i + 1 < text.size() && text[i + 1] == c ? 2 : 1;
        } else {
            // The first character is taken without asking whether it is a delimiter. That lets the
            // slash start a name, and it moves i forward for every character that reaches this
            // branch, so the outer loop cannot stand still.
            const std::size_t start = i;
            ++i;
            while (i < text.size() && !delimiter(text[i]))
                ++i;
            const std::string token = text.substr(start, i - start);
            char* end = nullptr;
            std::strtod(token.c_str(), &end);
            // A token is a number only if strtod uses all of it: "0.5" leaves end on the
            // terminating null, while "re" leaves it on the first letter and so counts as an
            // operator.
            const bool number = end && *end == 0;
            if (token[0] == '/' || number || token == "true" || token == "false" || token == "null")
                ++operands;
            else
                operands = 0;
        }
    }
    return operands;
}

// The content of a form stream parses into elements through the core, and
// leaves no operand behind.
void ExpectCleanContent(CosObj form, const char* what)
{
    SCOPED_TRACE(what);
    const std::string data = StreamData(form);
    EXPECT_EQ(StrayOperands(data), 0) << data;
    const CosObj resources = VqCosDictGet(form, Atom("Resources"));
    const PDEContent content = VqPDEContentCreateFromCosObj(&form, &resources);
    // A fatal assertion in a helper ends the helper alone; the test that called it goes on with
    // its next check.
    ASSERT_NE(content, nullptr);
    EXPECT_GT(VqPDEContentGetNumElems(content), 0) << data;
    VqPDERelease(reinterpret_cast<PDEObject>(content));
}

}  // namespace

// The outer form sets the opacity through R0 and draws the middle one, the middle form is a
// transparency group that draws the inner one, and the inner form holds the drawing in page
// coordinates. Each level is compared as text, so an entry too many fails as surely as one that is
// missing.
TEST_F(AppearanceBuilders, OpacityFormNestsThreeFormsAroundTheDrawing)
{
    struct Case {
        const char* name;
        // True leaves /BM /Multiply out of R0; it does not touch the opacity entries.
        bool noBlend;
        // Without a value neither /CA nor /ca is written, which is not the same as writing 1.
        std::optional<double> opacity;
        // The expected texts list keys by byte value, capitals before small letters, which is why
        // /ca stands after /Type and far from /CA.
        const char* r0;
    };
    const Case cases[] = {
        {"text markup without opacity", false, std::nullopt, "<< /AIS false /BM /Multiply /Type /ExtGState >>"},
        {"text markup at half", false, 0.5, "<< /AIS false /BM /Multiply /CA 0.5 /Type /ExtGState /ca 0.5 >>"},
        {"an icon without opacity", true, std::nullopt, "<< /AIS false /Type /ExtGState >>"},
        {"an icon at a quarter", true, 0.25, "<< /AIS false /CA 0.25 /Type /ExtGState /ca 0.25 >>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnnotDoc doc({"/Subtype /Highlight /Rect [100 100 140 120]"});
        const CosObj ap = VqCosNewDict(doc.cos, 0, 1);
        // The rectangle is filled in as left, top, right, bottom, so 120 comes second. The BBox
        // made from it reads left, bottom, right, top: [100 100 140 120].
        const ASFixedRect bbox{100 * ASFixedOne, 120 * ASFixedOne, 140 * ASFixedOne, 100 * ASFixedOne};
        // Moves the lower left corner to the origin: (100, 100) becomes (0, 0) and (140, 120)
        // becomes (40, 20). That is where the [0 0 40 20] of the two upper forms comes from, while
        // the inner form keeps its page coordinates and carries this matrix.
        const ASFixedMatrix shift{ASFixedOne, 0, 0, ASFixedOne, -100 * ASFixedOne, -100 * ASFixedOne};
        ASSERT_TRUE(AnnotBuildOpacityForm(ap, Atom("N"), bbox, shift, "0 0 1 rg 100 100 40 20 re f", c.noBlend,
                                          c.opacity));
        const CosObj outer = VqCosDictGet(ap, Atom("N"));
        ASSERT_EQ(VqCosObjGetType(outer), CosStream);
        EXPECT_TRUE(VqCosObjIsIndirect(outer));
        // Length 17 is "/R0 gs" with 6 characters, the line break, and "/VQForm Do" with 10. A
        // change to the wrapper's operators has to change this number too.
        EXPECT_EQ(Text(VqCosStreamDict(outer)),
                  "<< /BBox [0 0 40 20] /FormType 1 /Length 17 /Matrix [1 0 0 1 0 0] /Resources << /ExtGState << "
                  "/R0 " + std::string(c.r0) + " >> /ProcSet [/PDF] /XObject << /VQForm stream >> >> /Subtype /Form "
                  "/Type /XObject >>");
        EXPECT_EQ(StreamData(outer), "/R0 gs\n/VQForm Do");

        const CosObj middle = Sub(outer, {"Resources", "XObject", "VQForm"});
        // PDF paints a transparency group as one object, so the opacity that is in force when the
        // outer form draws it applies to the finished drawing and not to each overlapping part by
        // itself.
        EXPECT_EQ(Text(VqCosStreamDict(middle)),
                  "<< /BBox [0 0 40 20] /FormType 1 /Group << /S /Transparency >> /Length 8 /Matrix [1 0 0 1 0 0] "
                  "/Resources << /ProcSet [/PDF] /XObject << /Form stream >> >> /Subtype /Form /Type /XObject >>");
        EXPECT_EQ(StreamData(middle), "/Form Do");

        const CosObj inner = Sub(middle, {"Resources", "XObject", "Form"});
        EXPECT_EQ(Text(VqCosStreamDict(inner)),
                  "<< /BBox [100 100 140 120] /FormType 1 /Length 27 /Matrix [1 0 0 1 -100 -100] /Resources << "
                  "/ProcSet [/PDF] >> /Subtype /Form /Type /XObject >>");
        EXPECT_EQ(StreamData(inner), "0 0 1 rg 100 100 40 20 re f");
        ExpectCleanContent(outer, "outer");
        ExpectCleanContent(middle, "middle");
    }
}

// An appearance that already has R0 must be changed in place. If each new opacity wrapped it
// again, the forms would nest deeper with every change and the opacities would multiply.
TEST_F(AppearanceBuilders, OpacityOfOurOwnAppearanceOnlyRewritesR0)
{
    AnnotDoc doc({"/Subtype /Highlight /Rect [0 0 40 20]"});
    const CosObj annot = doc.Annot(0);
    const CosObj ap = VqCosNewDict(doc.cos, 0, 1);
    VqCosDictPut(annot, Atom("AP"), ap);
    ASSERT_TRUE(AnnotBuildOpacityForm(ap, Atom("N"), ASFixedRect{0, 20 * ASFixedOne, 40 * ASFixedOne, 0},
                                      kIdentityMatrix, "0 0 40 20 re f", false, std::nullopt));
    // Taken before the opacity changes, so that the comparison below is about the identity of the
    // stream and not just about equal contents.
    const CosObj before = VqCosDictGet(ap, Atom("N"));
    ASSERT_TRUE(HasOpacityExtGState(before));
    ASSERT_TRUE(AnnotSetAppearanceOpacity(annot, 0.5));
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(ap, Atom("N")), before)) << "the same stream";
    EXPECT_EQ(Text(Sub(before, {"Resources", "ExtGState", "R0"})),
              "<< /AIS false /BM /Multiply /CA 0.5 /Type /ExtGState /ca 0.5 >>");
}

TEST_F(AppearanceBuilders, OpacityOfAForeignAppearanceWrapsItWhereItWas)
{
    struct Case {
        const char* name;
        const char* dict;
        // The old BBox put through the old Matrix. For [0 1 -1 0 0 0] a point (x, y) goes to (-y,
        // x), so the box [0 0 20 30] covers x from -30 to 0 and y from 0 to 20, which gives [-30 0
        // 0 20].
        const char* middleBox;
        // The shift that brings the lower left corner of middleBox to the origin: a corner at
        // (-30, 0) needs 30 0, one at (100, 100) needs -100 -100.
        const char* middleMatrix;
    };
    const Case cases[] = {
        {"at the origin", "/Type /XObject /Subtype /Form /BBox [0 0 30 20]", "[0 0 30 20]", "[1 0 0 1 0 0]"},
        {"in page coordinates", "/Subtype /Form /BBox [100 100 130 120]", "[100 100 130 120]",
         "[1 0 0 1 -100 -100]"},
        {"turned by its matrix", "/Subtype /Form /BBox [0 0 20 30] /Matrix [0 1 -1 0 0 0]", "[-30 0 0 20]",
         "[1 0 0 1 30 0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnnotDoc doc({"/Subtype /Square /Rect [100 100 130 120] /AP << /N 50 0 R >>"}, "", "", "0 0 612 792",
                     {{50, c.dict, "0 0 1 rg 0 0 30 20 re f"}});
        const CosObj annot = doc.Annot(0);
        const CosObj old = Sub(annot, {"AP", "N"});
        ASSERT_FALSE(HasOpacityExtGState(old));
        ASSERT_TRUE(AnnotSetAppearanceOpacity(annot, 0.5));

        const CosObj outer = Sub(annot, {"AP", "N"});
        EXPECT_FALSE(VqCosObjEqual(outer, old));
        // A wrapped foreign stream is named VqForm with a small q, while AnnotBuildOpacityForm
        // writes VQForm. PDF names differ by case, so a lookup has to use the spelling of the
        // wrapper it walks through.
        EXPECT_EQ(StreamData(outer), "/R0 gs\n/VqForm Do");
        EXPECT_EQ(Text(Sub(outer, {"Resources", "ExtGState", "R0"})),
                  "<< /AIS false /CA 0.5 /Type /ExtGState /ca 0.5 >>") << "no blend mode";
        // All three cases end in the same outer box, since each old appearance covers 30 by 20
        // once its matrix has been applied and it has been moved to the origin.
        EXPECT_EQ(Entry(VqCosStreamDict(outer), "BBox"), "[0 0 30 20]");
        EXPECT_EQ(Entry(VqCosStreamDict(outer), "Matrix"), "[1 0 0 1 0 0]");
        EXPECT_EQ(Entry(VqCosStreamDict(outer), "Type"), "/XObject");

        const CosObj middle = Sub(outer, {"Resources", "XObject", "VqForm"});
        EXPECT_EQ(StreamData(middle), "/Form Do") << "no operands left behind";
        EXPECT_EQ(Entry(VqCosStreamDict(middle), "BBox"), c.middleBox);
        EXPECT_EQ(Entry(VqCosStreamDict(middle), "Matrix"), c.middleMatrix);
        EXPECT_EQ(Entry(VqCosStreamDict(middle), "Group"), "<< /S /Transparency >>");
        EXPECT_TRUE(VqCosObjEqual(Sub(middle, {"Resources", "XObject", "Form"}), old)) << "the old stream, as it was";
        ExpectCleanContent(outer, "outer");
        ExpectCleanContent(middle, "middle");

        // Wrapped once: a second change only rewrites R0.
        ASSERT_TRUE(AnnotSetAppearanceOpacity(annot, 0.75));
        EXPECT_TRUE(VqCosObjEqual(Sub(annot, {"AP", "N"}), outer));
        EXPECT_EQ(Entry(Sub(outer, {"Resources", "ExtGState", "R0"}), "CA"), "0.75");
    }

    // An appearance that cannot be read is left as it was.
    AnnotDoc broken({"/Subtype /Square /Rect [0 0 30 20] /AP << /N 50 0 R >>", "/Subtype /Square /Rect [0 0 30 20]"},
                    "", "", "0 0 612 792", {{50, "/Subtype /Form /BBox [0 0 30]", "0 0 30 20 re f"}});
    // Object 50 has a BBox of three numbers, which make no rectangle. The call has to return false
    // and leave N pointing to the old stream.
    const CosObj old = Sub(broken.Annot(0), {"AP", "N"});
    EXPECT_FALSE(AnnotSetAppearanceOpacity(broken.Annot(0), 0.5));
    EXPECT_TRUE(VqCosObjEqual(Sub(broken.Annot(0), {"AP", "N"}), old));
    EXPECT_FALSE(AnnotSetAppearanceOpacity(broken.Annot(1), 0.5)) << "no appearance";
}

TEST_F(AppearanceBuilders, IconAppearancesDrawTheNoteAndTheAttachmentInTheirColour)
{
    // Annotations 0 and 1 refer to the same streams 50 and 51, so an icon built for one must go
    // under its own AP and leave the shared streams to the other. Annotation 2 has no AP and
    // annotation 3 has no D; both serve the refusals at the end.
    AnnotDoc doc({"/Subtype /Text /Rect [100 100 120 118] /AP << /N 50 0 R /D 51 0 R >>",
                  "/Subtype /FileAttachment /Rect [100 100 109 118] /C [0 0 1] /AP << /N 50 0 R /D 51 0 R >>",
                  "/Subtype /Text /Rect [100 100 120 118]", "/Subtype /Text /Rect [100 100 120 118] /AP << /N 50 0 R >>"},
                 "", "", "0 0 612 792", {{50, "/Subtype /Form /BBox [0 0 1 1]", ""}, {51, "/Subtype /Form /BBox [0 0 1 1]", ""}});
    struct Case {
        const char* name;
        int annot;
        const char* key;
        const char* box;
        // The colours are separated by '|'. For blue the pressed form halves the colour, 1 to 0.5;
        // the note without colour turns its balloon dark grey when pressed and keeps yellow lines.
        const char* colours;  // what the content begins to paint with, in order
    };
    const Case cases[] = {
        {"a note without colour: light yellow balloon, yellow lines", 0, "N", "[0 0 20 18]",
         "1.000000 1.000000 0.800000 rg|1.000000 1.000000 0.000000 rg"},
        {"a pressed note", 0, "D", "[0 0 20 18]", "0.300000 0.300000 0.300000 rg|1.000000 1.000000 0.000000 rg"},
        {"a blue attachment", 1, "N", "[0 0 9 18]", "0.000000 0.000000 1.000000 rg"},
        {"a pressed blue attachment", 1, "D", "[0 0 9 18]", "0.000000 0.000000 0.500000 rg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CosObj annot = doc.Annot(c.annot);
        ASSERT_TRUE(AnnotBuildIconAppearance(annot, Atom(c.key), 0.5));
        const CosObj outer = Sub(annot, {"AP", c.key});
        EXPECT_EQ(Text(Sub(outer, {"Resources", "ExtGState", "R0"})),
                  "<< /AIS false /CA 0.5 /Type /ExtGState /ca 0.5 >>") << "icons have no blend mode";
        // Two forms down from the wrapper: VQForm is the transparency group, and Form in its
        // resources is the drawing whose box and colours are checked.
        const CosObj inner = Sub(outer, {"Resources", "XObject", "VQForm", "Resources", "XObject", "Form"});
        EXPECT_EQ(Entry(VqCosStreamDict(inner), "BBox"), c.box);
        const std::string data = StreamData(inner);
        std::size_t at = 0;
        // Takes one colour off the front of the list per round; the last piece has no '|' behind
        // it and leaves rest empty, which ends the loop.
        for (std::string rest = c.colours; !rest.empty();) {
            const std::string colour = rest.substr(0, rest.find('|'));
            rest = rest.find('|') == std::string::npos ? "" : rest.substr(rest.find('|') + 1);
            const std::size_t found = data.find(colour, at);
            EXPECT_NE(found, std::string::npos) << colour << " in\n" << data;
            // The next search starts at this match, so the colours must appear in the listed
            // order. After a miss the position stays, and the remaining colours are still looked
            // for.
            at = found == std::string::npos ? at : found;
        }
        ExpectCleanContent(inner, "icon");
        ExpectCleanContent(outer, "wrapper");
    }
    std::string normal, down;
    ASSERT_TRUE(BuildIconAppearanceContent(doc.Annot(0), normal, down));
    // rfind with a start of 0 can match only at the very beginning, so the flip must be the first
    // operator. A cm further on would leave whatever is drawn before it unflipped.
    EXPECT_EQ(normal.rfind("1 0 0 -1 0 0 cm", 0), 0u) << "the note is drawn upside down";
    // The AP dictionary has no Subtype, so it stands for an object that is neither of the two
    // kinds with an icon.
    EXPECT_FALSE(BuildIconAppearanceContent(VqCosDictGet(doc.Annot(0), Atom("AP")), normal, down))
        << "not a note or an attachment";

    // An icon already wrapped only takes the new opacity; no appearance, or
    // no entry of the key, builds nothing.
    const CosObj wrapped = Sub(doc.Annot(0), {"AP", "N"});
    ASSERT_TRUE(AnnotBuildIconAppearance(doc.Annot(0), Atom("N"), 1.0));
    EXPECT_TRUE(VqCosObjEqual(Sub(doc.Annot(0), {"AP", "N"}), wrapped));
    // A full opacity is written out as 1 and does not remove the entry.
    EXPECT_EQ(Entry(Sub(wrapped, {"Resources", "ExtGState", "R0"}), "ca"), "1");
    EXPECT_FALSE(AnnotBuildIconAppearance(doc.Annot(2), Atom("N"), 0.5));
    EXPECT_FALSE(AnnotBuildIconAppearance(doc.Annot(3), Atom("D"), 0.5));
}

// The icon builder also accepts annotations without an icon of their own. For a Highlight it wraps
// the existing drawing, as the name VqForm shows, and adds the Multiply blend mode that a Square
// does not get.
TEST_F(AppearanceBuilders, OtherCommentsKeepTheirDrawingWhenTheirIconOpacityIsSet)
{
    AnnotDoc doc({"/Subtype /Highlight /Rect [0 0 40 20] /AP << /N 50 0 R >>"}, "", "", "0 0 612 792",
                 {{50, "/Subtype /Form /BBox [0 0 40 20]", "1 1 0 rg 0 0 40 20 re f"}});
    const CosObj annot = doc.Annot(0);
    const CosObj old = Sub(annot, {"AP", "N"});
    ASSERT_TRUE(AnnotBuildIconAppearance(annot, Atom("N"), 0.4));
    const CosObj outer = Sub(annot, {"AP", "N"});
    EXPECT_EQ(Text(Sub(outer, {"Resources", "ExtGState", "R0"})),
              "<< /AIS false /BM /Multiply /CA 0.4 /Type /ExtGState /ca 0.4 >>");
    EXPECT_TRUE(VqCosObjEqual(Sub(outer, {"Resources", "XObject", "VqForm", "Resources", "XObject", "Form"}), old));
    EXPECT_EQ(StreamData(old), "1 1 0 rg 0 0 40 20 re f");
}

TEST_F(AppearanceBuilders, BorderOperatorsComeFromTheBorderStyle)
{
    struct Case {
        const char* name;
        const char* entries;
        const char* text;
        // Half of the width in force. Without a usable width this is 0.5, the half of a default
        // width of 1, although no "w" operator is written then.
        double halfWidth;
    };
    // A BS dictionary, when present, is used alone and the Border array is not read. Dashes from
    // BS count only with the style /D, while the fourth element of Border counts without one. A
    // bad width drops the whole text; a bad dash drops only the dash operator and keeps the width
    // before it.
    const Case cases[] = {
        {"no border style", "", "", 0.5},
        {"a width and dashes", "/BS << /W 2 /S /D /D [3 2] >>", "2 w\n[3 2 ] 0 d\n", 1},
        {"a width only", "/BS << /W 3 >>", "3 w\n", 1.5},
        {"a real width read rounded", "/BS << /W 2.5 >>", "3 w\n", 1.5},
        {"dashes only", "/BS << /S /D /D [4] >>", "[4 ] 0 d\n", 0.5},
        {"a dashed style without D dashes 3 on 3 off", "/BS << /S /D >>", "[3 ] 0 d\n", 0.5},
        {"a solid style leaves D unused", "/BS << /W 6 /S /S /D [2 2] >>", "6 w\n", 3},
        {"no style is solid", "/BS << /W 2 /D [3 2] >>", "2 w\n", 1},
        {"a Border array without BS", "/Border [0 0 2 [3 1]]", "2 w\n[3 1 ] 0 d\n", 1},
        {"BS before Border", "/BS << /W 1 >> /Border [0 0 4 [3 1]]", "1 w\n", 0.5},
        {"a width that is a name adds nothing", "/BS << /W /Thick /S /D /D [3 2] >>", "", 0.5},
        {"a dash that is a name ends the text", "/BS << /W 1 /S /D /D [3 /x 2] >>", "1 w\n", 0.5},
        {"a width of 0", "/BS << /W 0 >>", "0 w\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnnotDoc doc({std::string("/Subtype /FreeText /Rect [0 0 50 50] ") + c.entries});
        // No case expects -1, so a call that leaves the value unset is noticed.
        double halfWidth = -1;
        EXPECT_EQ(BorderStyleOperators(doc.Annot(0), &halfWidth), c.text);
        EXPECT_EQ(halfWidth, c.halfWidth);
    }

    // A hostile dash array is cut at 32 numbers.
    std::string dashes;
    for (int i = 0; i < 1000; ++i)
        dashes += "1 ";
    AnnotDoc doc({"/Subtype /FreeText /Rect [0 0 50 50] /BS << /S /D /D [" + dashes + "] >>"});
    std::string expected = "[";
    for (int i = 0; i < 32; ++i)
        expected += "1 ";
    // The caller may pass null when it has no use for the half width.
    EXPECT_EQ(BorderStyleOperators(doc.Annot(0), nullptr), expected + "] 0 d\n");
}

TEST_F(AppearanceBuilders, StrokeColourComesFromTheFirstRgbOfTheDefaultAppearance)
{
    struct Case {
        const char* name;
        const char* entries;
        // The numbers are copied as they were written and joined by single blanks, so ".5" stays
        // ".5" and is not printed anew. Three zeros become the shorter grey operator "0 G".
        const char* stroke;
        // Red is in the lowest byte and blue in the third. For 0 .5 1.0 that gives 0x00, then 0.5
        // * 255 = 127.5 cut to 0x7F, then 0xFF, together 0xFF7F00.
        ASUns32 rgb;
    };
    const Case cases[] = {
        {"red", "/DA (1 0 0 rg /Arial 9 Tf)", "1 0 0 RG", 0x0000FF},
        {"black strokes with G", "/DA (/Arial 9 Tf 0 0 0 rg)", "0 G", 0},
        {"numbers as written", "/DA (/Helv 12 Tf 0 .5 1.0 rg)", "0 .5 1.0 RG", 0xFF7F00},
        {"the first rg counts", "/DA (0 1 0 rg 1 0 0 rg)", "0 1 0 RG", 0x00FF00},
        {"blanks of any kind and count", "/DA (0.2  0.4\t\n0.6 rg)", "0.2 0.4 0.6 RG", 0x996633},
        {"components above 1 are packed as 255", "/DA (2 0 0 rg)", "2 0 0 RG", 0x0000FF},
        {"no rg operator", "/DA (/Arg 9 Tf)", "", 0xDEAD},
        {"rg inside a name is not one", "/DA (/rg 9 Tf)", "", 0xDEAD},
        {"too few numbers", "/DA (1 rg)", "", 0xDEAD},
        {"operands that are not numbers", "/DA (/F 1 Tf rg)", "", 0xDEAD},
        {"no DA", "", "", 0xDEAD},
        {"a DA that is not a string", "/DA /Arial", "", 0xDEAD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnnotDoc doc({std::string("/Subtype /FreeText /Rect [0 0 50 50] ") + c.entries});
        // Set beforehand to show that a DA without a usable colour leaves the caller's value as it
        // was, so a caller has to give it a default.
        ASUns32 rgb = 0xDEAD;
        EXPECT_EQ(AnnotDAColorAsStrokeOp(doc.Annot(0), &rgb), c.stroke);
        EXPECT_EQ(rgb, c.rgb);
    }

    AnnotDoc doc({"/Subtype /FreeText /Rect [0 0 50 50]"});
    ChangeNotices notices;
    SetFreeTextDefaultDA(doc.Annot(0), 0.5, 0, 1);
    EXPECT_EQ(Entry(doc.Annot(0), "DA"), "(0.500000 0.000000 1.000000 rg /Arial 9 Tf)");
    EXPECT_EQ(notices.notices, std::vector<std::string>{"did DA"});
    // Read back, the colour keeps the six decimals that SetFreeTextDefaultDA wrote, and a null
    // colour pointer is accepted.
    EXPECT_EQ(AnnotDAColorAsStrokeOp(doc.Annot(0), nullptr), "0.500000 0.000000 1.000000 RG");
}

TEST_F(AppearanceBuilders, FreeTextBoxIsLaidOutFromItsEntries)
{
    struct Case {
        const char* name;
        const char* entries;
        const char* content;
        bool extGState;
    };
    // The Rect is 200 wide and 60 high. With a width of 2 the box starts at 1, is 200 - 2 = 198
    // wide and 60 - 2 - 0.5 = 57.5 high; the text starts at x = 2 * 2 = 4 and y = 60 - 0.5 - 12 -
    // 4 = 43.5. Colour and border choose the painting operator: B for both, S without a colour, f
    // without a border.
    const Case cases[] = {
        {"a bordered box at half opacity", "/C [1 1 0.75] /DA (1 0 0 rg /Arial 9 Tf) /BS << /W 2 >> /CA 0.5",
         "1 0 0 RG\n/R0 gs\n1.000000 1.000000 0.750000 rg\n2 w\n1.000000 1.000000 198.000000 57.500000 re\nB\nBT\n"
         "1 0 0 1 4.000000 43.500000 Tm\n0 g\n/Arial 9 Tf 12 TL\n(Hello) Tj \nET",
         true},
        {"no colour, no DA, no border style: not filled", "",
         "\n0.500000 0.500000 199.000000 58.500000 re\nS\nBT\n"
         "1 0 0 1 2.000000 45.500000 Tm\n0 g\n/Arial 9 Tf 12 TL\n(Hello) Tj \nET",
         false},
        {"no border: filled only", "/C [0 0 1] /BS << /W 0 >>",
         "\n0.000000 0.000000 1.000000 rg\n0 w\n0.000000 0.000000 200.000000 59.500000 re\nf\nBT\n"
         "1 0 0 1 0.000000 47.500000 Tm\n0 g\n/Arial 9 Tf 12 TL\n(Hello) Tj \nET",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnnotDoc doc({std::string("/Subtype /FreeText /Rect [100 100 300 160] ") + c.entries});
        const CosObj font = VqCosNewDict(doc.cos, 0, 1);
        VqCosDictPut(font, Atom("Type"), VqCosNewName(doc.cos, 0, Atom("Font")));
        const CosObj form = BuildFreeTextAppearance(doc.Annot(0), "(Hello) Tj", font);
        EXPECT_EQ(StreamData(form), c.content);
        const CosObj dict = VqCosStreamDict(form);
        EXPECT_EQ(Entry(dict, "BBox"), "[0 0 200 60]");
        EXPECT_EQ(Entry(dict, "Matrix"), "[1 0 0 1 0 0]");
        EXPECT_EQ(Entry(dict, "Subtype"), "/Form");
        // The content selects its font as /Arial, so the dictionary handed in must be in the
        // resources under that same name, whatever font it describes.
        EXPECT_TRUE(VqCosObjEqual(Sub(form, {"Resources", "Font", "Arial"}), font));
        EXPECT_EQ(Entry(Sub(form, {"Resources"}), "ExtGState"),
                  c.extGState ? "<< /R0 << /AIS false /CA 0.5 /Type /ExtGState /ca 0.5 >> >>" : "absent");
        EXPECT_EQ(StrayOperands(StreamData(form)), 0);
    }
}

// Free-text fonts come from the installed fonts: the core reads them when it
// starts, so each case restarts it over a folder of known fonts.
TEST_F(AppearanceBuilders, FreeTextFontIsArialOrItsMetricTwin)
{
    struct Case {
        const char* name;
        std::vector<std::filesystem::path> fonts;
        const char* baseFont;  // null: no font found
    };
    const Case cases[] = {
        {"Liberation Sans stands in for Arial",
         {vqtest::kDejaVuFolder / "DejaVuSans.ttf", vqtest::kLiberationFolder / "LiberationSans-Regular.ttf",
          vqtest::kLiberationFolder / "LiberationSans-Bold.ttf"},
         "/LiberationSans"},
        {"neither installed", {vqtest::kDejaVuFolder / "DejaVuSans.ttf"}, nullptr},
    };
    auto& core = vqtest::CoreLibrary::Get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // This block ends the life of the document and of the font folder before the core is
            // stopped below; the document must not outlive the core that opened it.
            vqtest::FontFolder folder;
            for (const auto& f : c.fonts)
                folder.Add(f);
            core.terminate();
            ASSERT_EQ(core.initialize(), 1);
            // The core has just been started anew, so the host is set up again before a document
            // is made on it.
            RecordingHost::Get().Reset();
            AnnotDoc doc({"/Subtype /FreeText /Rect [0 0 50 50]"});
            const CosObj font = FindArialFontDict(doc.cos);
            if (!c.baseFont) {
                EXPECT_EQ(VqCosObjGetType(font), CosNull);
            } else {
                ASSERT_EQ(VqCosObjGetType(font), CosDict);
                // A font dictionary of another document could not be put into this one's
                // resources, so the result has to belong to the document that was passed in.
                EXPECT_EQ(VqCosObjGetDoc(font), doc.cos);
                EXPECT_EQ(Entry(font, "BaseFont"), c.baseFont);
                EXPECT_EQ(Entry(font, "Type"), "/Font");
            }
        }
        // Starts the core once more without the folder, so that later tests do not run with the
        // few fonts of this case.
        core.terminate();
        ASSERT_EQ(core.initialize(), 1);
        RecordingHost::Get().Reset();
    }
}

TEST_F(AppearanceBuilders, NumbersKeepTheirDotInACommaLocale)
{
    // A locale of our own that writes 1.5 as "1,5", made where the test can
    // write (the machine may have none installed).
    vqtest::TempDir dir("vq-locale");
    const std::string source = (dir.path() / "comma").string();
    std::FILE* f = std::fopen(source.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\nLC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
               "grouping 3;3\nEND LC_NUMERIC\n",
               f);
    std::fclose(f);
    const std::string command = "localedef -f ANSI_X3.4-1968 -i '" + source + "' '" +
                                (dir.path() / "xx_COMMA").string() + "' >/dev/null 2>&1";
    // The result is not looked at: if localedef is missing or fails, setlocale below returns null
    // and the test is skipped.
    std::system(command.c_str());
    setenv("LOCPATH", dir.path().c_str(), 1);
    // Its destructor runs on each way out, the skip and a failed assertion included, so no later
    // test prints numbers with a comma.
    struct Restore {
        ~Restore() { std::setlocale(LC_NUMERIC, "C"); }
    } restore;
    const char* set = std::setlocale(LC_NUMERIC, "xx_COMMA");
    unsetenv("LOCPATH");
    if (!set)
        GTEST_SKIP() << "no locale with a decimal comma can be made here (localedef and the locales package)";
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 1.5);
    // Without this check the test could pass in a locale that still prints a dot, and would prove
    // nothing.
    EXPECT_STREQ(printed, "1,5") << "the locale is in force";

    EXPECT_EQ(FormatContent("%f %f %d", {1.5, -0.25, ASInt32{7}}), "1.500000 -0.250000 7");
    AnnotDoc doc({"/Subtype /Text /Rect [0 0 20 18] /C [0.5 0.25 1]"});
    std::string normal, down;
    ASSERT_TRUE(BuildIconAppearanceContent(doc.Annot(0), normal, down));
    // The expected balloon is the colour taken four fifths of the way to white: 0.5 becomes 1 -
    // 0.5 / 5 = 0.9, 0.25 becomes 1 - 0.75 / 5 = 0.85, and 1 stays 1.
    EXPECT_NE(normal.find("0.900000 0.850000 1.000000 rg"), std::string::npos) << normal;
    EXPECT_EQ(normal.find(','), std::string::npos);
    SetFreeTextDefaultDA(doc.Annot(0), 0.5, 0.25, 0);
    EXPECT_EQ(Entry(doc.Annot(0), "DA"), "(0.500000 0.250000 0.000000 rg /Arial 9 Tf)");
}

TEST(ContentFormat, PatternsTakeTheirArgumentsInNumberAndKind)
{
    EXPECT_EQ(FormatContent("%s %d%% %f", {"a", ASInt32{-3}, 2.0}), "a -3% 2.000000");
    EXPECT_EQ(FormatContent("%f %f", {1e300 * 1e10, -0.0}), "0.000000 0.000000") << "infinity prints as 0, -0 as 0";
    EXPECT_EQ(FormatNumber(1.0 / 3), "0.333333");
    // Of the three conversions only the two %f are counted; %d is not, and neither is the escaped
    // percent sign.
    EXPECT_EQ(CountNumberPlaceholders("%f %% %d %f"), 2);
    // The plus turns each lambda into a plain function pointer, which gives the list one element
    // type. The patterns are wrong in turn by a missing argument, the wrong kind, a missing
    // integer, an argument too many, a lone percent sign and an unknown letter.
    for (auto bad : {+[] { return FormatContent("%f", {}); }, +[] { return FormatContent("%f", {ASInt32{1}}); },
                     +[] { return FormatContent("%d", {}); }, +[] { return FormatContent("x", {1.0}); },
                     +[] { return FormatContent("%", {}); }, +[] { return FormatContent("%x", {1.0}); }})
        EXPECT_THROW(bad(), CVqException);
    EXPECT_EQ(StrayOperands("/Form Do\n/Transparency false"), 2) << "the checker sees what was left behind";
}
