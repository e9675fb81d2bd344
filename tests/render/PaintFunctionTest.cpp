// Functions of page content evaluated through the paint components: each
// type against values worked out by hand, and hostile definitions refused
// or bounded.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/paint/VqPaintFunction.h"
#include "tests/render/PaintTestSupport.h"
#include "tests/support/Bounded.h"

namespace {

using vqtest::PaintTest;
using vqtest::PdfBuilder;

// One row of the tables below. The sizes of in and out also state how many inputs and outputs the
// loaded function must report. The rows of refused definitions leave both empty, since nothing is
// evaluated there.
struct FunctionCase {
    const char* what;
    std::string dict;  // a dictionary, or a stream's entries when `data` is set
    std::string data;
    // True when object 3 must be a stream, as sampled and calculator functions are. Exponential,
    // stitching and array rows are plain objects.
    bool stream;
    std::vector<double> in;
    std::vector<double> out;
};

// Takes numbers rather than a string literal so that zero bytes survive; a literal converted to
// std::string would end at its first zero.
std::string Bytes(std::initializer_list<int> v)
{
    std::string s;
    for (int b : v)
        s += static_cast<char>(b);
    return s;
}

class PaintFunction : public PaintTest {};

TEST_F(PaintFunction, EvaluatesEachTypeAsWorkedOut)
{
    // Between samples: 0.75 over three samples is position 1.5, halfway from 255 to 51, so 153/255
    // = 0.6. Stitching: 1.25 lies a quarter into the second part, whose reversed Encode makes it
    // 0.75, and C1 10 gives 7.5. Arithmetic: 0.5 and 0.25 with their product 0.125 rolled to the
    // bottom give 0.125 - 0.75 = -0.625. Integer operators: 20 idiv 3 is 6, shifted left 12, and
    // 12 masked with 7 is 4. Negative shifts: -5 shifted right by one rounds down to -3, not to
    // -2.
    const std::vector<FunctionCase> cases = {
        {"exponential, square", "<< /FunctionType 2 /Domain [0 1] /C0 [0 1] /C1 [1 0] /N 2 >>", "", false, {0.5},
         {0.25, 0.75}},
        {"exponential, defaults and domain clip", "<< /FunctionType 2 /Domain [0 1] /N 1 >>", "", false, {1.7}, {1}},
        {"exponential, range clip", "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [4] /N 1 /Range [0 1] >>", "",
         false, {0.5}, {1}},
        {"sampled, 8 bits, between samples", "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8",
         Bytes({0, 255, 51}), true, {0.75}, {0.6}},
        {"sampled, two inputs, bilinear",
         "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8", Bytes({0, 255, 255, 0}),
         true, {0.5, 0.25}, {0.5}},
        {"sampled, 4 bits and Decode",
         "/FunctionType 0 /Domain [0 1] /Range [0 10] /Decode [0 10] /Size [2] /BitsPerSample 4", Bytes({0x0F}),
         true, {1}, {10}},
        {"sampled, Encode reverses", "/FunctionType 0 /Domain [0 1] /Range [0 1] /Encode [1 0] /Size [2] /BitsPerSample 8",
         Bytes({0, 255}), true, {0}, {1}},
        {"stitching, second part with Encode",
         "<< /FunctionType 3 /Domain [0 2] /Bounds [1] /Encode [0 1 1 0] /Functions ["
         "<< /FunctionType 2 /Domain [0 1] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [10] /N 1 >> ] >>",
         "", false, {1.25}, {7.5}},
        {"calculator, arithmetic", "/FunctionType 4 /Domain [0 1 0 1] /Range [-10 10]", "{ 2 copy mul 3 1 roll add sub }",
         true, {0.5, 0.25}, {-0.625}},
        {"calculator, ifelse", "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1]",
         "{ dup 0.5 gt { 1 exch } { 0 exch } ifelse }", true, {0.75}, {1, 0.75}},
        {"calculator, if skipped", "/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ dup 0.5 gt { pop 0 } if }", true,
         {0.25}, {0.25}},
        {"calculator, nested if in ifelse", "/FunctionType 4 /Domain [0 1] /Range [0 5]",
         "{ dup 0.5 lt { 0.25 lt { 1 } { 2 } ifelse } { pop 3 } ifelse }", true, {0.3}, {2}},
        {"calculator, index roll and trig", "/FunctionType 4 /Domain [0 360] /Range [-1 1 -1 1 0 400]",
         "{ dup sin exch dup cos exch 2 index pop 3 -1 roll exch }", true, {90}, {0, 1, 90}},
        {"calculator, integer and boolean operators", "/FunctionType 4 /Domain [0 100] /Range [0 100 0 1]",
         "{ cvi 3 idiv 1 bitshift 7 and true false or { 1 } { 0 } ifelse }", true, {20}, {4, 1}},
        {"calculator, shifts of negative values", "/FunctionType 4 /Domain [-10 10] /Range [-100 100 -100 100]",
         "{ cvi dup 2 bitshift exch -1 bitshift }", true, {-5}, {-20, -3}},
        {"calculator, exp ln and atan", "/FunctionType 4 /Domain [0 10] /Range [0 400 0 400]",
         "{ 2 exp dup 1 1 atan }", true, {3}, {9, 45}},
        {"array of one-output functions",
         "[ << /FunctionType 2 /Domain [0 1] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> ]", "",
         false, {0.25}, {0.25, 0.75}},
    };
    for (const FunctionCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The definition becomes object 3 of a new document, so no row sees what an earlier one
        // loaded.
        OpenWith(3, c.dict, c.data, c.stream);
        std::string error;
        vr::FunctionPtr f = vr::LoadFunction(Obj(3), &error);
        ASSERT_TRUE(f) << error;
        // Eval receives bare pointers without lengths, so both counts are asserted before the
        // call. With a wrong count it would read or write past the vectors, which are sized from
        // the row.
        ASSERT_EQ(f->Inputs(), static_cast<int>(c.in.size()));
        ASSERT_EQ(f->Outputs(), static_cast<int>(c.out.size()));
        std::vector<double> out(c.out.size());
        f->Eval(c.in.data(), out.data());
        // The tolerance of 1e-3 absorbs floating-point rounding in rows such as the trigonometric
        // and logarithmic ones, yet is far smaller than the gap between a right result and one
        // from a neighbouring sample or branch.
        for (std::size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR(out[i], c.out[i], 1e-3) << "output " << i;
    }
}

// Each definition is loaded in a child under a bound on its processor time
// and memory: without the bound its row names, the load allocates gigabytes,
// recurses past the stack or accepts a function whose evaluation would
// write past its fixed arrays.
TEST_F(PaintFunction, RefusesHostileOrBrokenDefinitionsWithinTheirBounds)
{
    // Builds the oversized definitions in place. For example, 35000 copies of "dup pop " make
    // 70,000 operators that leave the stack as it was, so the length of the program is the only
    // thing to refuse.
    const auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    // A valid function that returns its input, because C0 and C1 default to 0 and 1 and N is 1.
    // The array row repeats it so that the number of functions is the one fault.
    const std::string identity = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";
    // Each row is meant to fail for the reason it names. The first grid asks for 65536 x 65536
    // samples, over four billion, from one byte of data. The nine-input row has Size 1 on every
    // axis, so its grid is a single sample and its data is complete, which leaves the input count
    // as the fault.
    const std::vector<FunctionCase> cases = {
        {"sampled grid past the bound", "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [65536 65536] /BitsPerSample 8",
         "x", true, {}, {}},
        {"sampled without Range", "/FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8", "ab", true, {}, {}},
        {"sampled with 3 bits per sample", "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 3",
         "ab", true, {}, {}},
        {"33 inputs", "/FunctionType 4 /Domain [" + repeat("0 1 ", 33) + "] /Range [0 1]", "{ }", true, {}, {}},
        {"a sampled function of nine inputs",
         "/FunctionType 0 /Domain [" + repeat("0 1 ", 9) + "] /Range [0 1] /Size [" + repeat("1 ", 9) + "] /BitsPerSample 8",
         "a", true, {}, {}},
        {"33 outputs", "/FunctionType 4 /Domain [0 1] /Range [" + repeat("0 1 ", 33) + "]", "{ }", true, {}, {}},
        {"an array of 33 functions", "[" + repeat(identity, 33) + "]", "", false, {}, {}},
        {"calculator without closing brace", "/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ dup mul", true, {}, {}},
        {"calculator with unknown operator", "/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ dup frobnicate }", true,
         {}, {}},
        {"calculator of 70,000 operators", "/FunctionType 4 /Domain [0 1] /Range [0 1]",
         "{ " + repeat("dup pop ", 35000) + "}", true, {}, {}},
        {"calculator nested 200,000 deep", "/FunctionType 4 /Domain [0 1] /Range [0 1]", repeat("{ ", 200000), true,
         {}, {}},
        {"blocks without if", "/FunctionType 4 /Domain [0 1] /Range [0 1]",
         "{ " + std::string(200, '{') + std::string(200, '}') + " }", true, {}, {}},
        {"exponential with mismatched C0 and C1", "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1] /N 1 >>", "",
         false, {}, {}},
        {"stitching with Bounds of the wrong length",
         "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1 0 1] /Functions [ "
         "<< /FunctionType 2 /Domain [0 1] /N 1 >> << /FunctionType 2 /Domain [0 1] /N 1 >> ] >>",
         "", false, {}, {}},
        {"unknown type", "<< /FunctionType 7 /Domain [0 1] >>", "", false, {}, {}},
        {"no Domain", "<< /FunctionType 2 /N 1 >>", "", false, {}, {}},
    };
    for (const FunctionCase& c : cases) {
        SCOPED_TRACE(c.what);
        OpenWith(3, c.dict, c.data, c.stream);
        // The string returned by the lambda is the verdict, and empty means refused with a reason.
        // Loading happens inside the lambda so that its cost falls under the bound.
        EXPECT_EQ(vqtest::RunBounded([&]() -> std::string {
                      std::string error;
                      if (vr::LoadFunction(Obj(3), &error))
                          return "loaded";
                      // A refusal must also explain itself, so a null function with an empty error
                      // counts as a failure.
                      return error.empty() ? "refused without a reason" : "";
                  }),
                  "");
    }
}

TEST_F(PaintFunction, StitchingThatContainsItselfIsRefused)
{
    PdfBuilder b = Builder();
    // One function needs no Bounds and one Encode pair, so the definition is well formed apart
    // from naming itself as its own part.
    b.Object(3, "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [3 0 R] >>");
    Open(b);
    std::string error;
    EXPECT_FALSE(vr::LoadFunction(Obj(3), &error));
    // The wording shows that the limit on nesting stopped the load. A refusal for some other
    // reason would leave the self-reference untested.
    EXPECT_NE(error.find("deeply"), std::string::npos) << error;
}

TEST_F(PaintFunction, CalculatorStackErrorsGiveClippedResultsNotCrashes)
{
    // These programs parse but go wrong when run: 150 pushes, more pops than the one input allows,
    // counts for copy, index and roll that the stack cannot satisfy, then division by zero and
    // roots and logarithms of negative numbers.
    const std::vector<std::string> programs = {
        "{ " + [] {
            std::string s;
            for (int i = 0; i < 150; ++i)
                s += "1 ";
            return s;
        }() + "}",
        "{ pop pop pop }",
        "{ pop pop add }",
        "{ 1000000 copy }",
        "{ -5 index }",
        "{ 99 1 roll }",
        "{ 0 div 0 idiv 0 mod -1 sqrt -1 ln }",
    };
    for (const std::string& p : programs) {
        SCOPED_TRACE(p.substr(0, 40));
        PdfBuilder b = Builder();
        b.Stream(3, "/FunctionType 4 /Domain [0 1] /Range [0 1]", p);
        Open(b);
        std::string error;
        vr::FunctionPtr f = vr::LoadFunction(Obj(3), &error);
        // Loading has to succeed here, since the faults depend on the stack at run time and not on
        // the syntax.
        ASSERT_TRUE(f) << error;
        // The output starts at -1, outside Range, so an Eval that returned without writing it
        // would fail the check below.
        double in = 0.5, out = -1;
        f->Eval(&in, &out);
        // Only the Range is promised after an error, not a particular value. A NaN would fail as
        // well, because its comparisons are false.
        EXPECT_GE(out, 0);
        EXPECT_LE(out, 1);
    }
}

}  // namespace
