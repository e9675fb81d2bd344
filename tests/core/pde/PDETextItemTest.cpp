// Text runs inside the core: validity, and runs made without a font, which
// the parser may meet in a stream that shows text before choosing a font.

#include <gtest/gtest.h>

#include "core/pde/CVqPDEText.h"
#include "tests/core/as/ReportSupport.h"

extern "C" ASInt32 InitializeApp();
extern "C" ASInt32 TerminateApp();

namespace {

using vqtest::LastReport;

class PDETextItemTest : public testing::Test {
protected:
    void SetUp() override
    {
        TerminateApp();
        ASSERT_EQ(InitializeApp(), 1);
    }
    void TearDown() override { TerminateApp(); }
};

const ASUns8* Bytes(const char* s) { return reinterpret_cast<const ASUns8*>(s); }

TEST_F(PDETextItemTest, ARunWithoutTextIsInvalidAndARunWithoutAFontCannotBeMeasured)
{
    CVqPDETextItem empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(LastReport(), "The text from a text item is NULL.");
    EXPECT_FALSE(empty.IsAtPoint(0, 0, 0));

    CVqPDETextItem run;
    const PDETextStateRecord state{0, 0, 0, 0, 10 * ASFixedOne, 100 * ASFixedOne, 0};
    ASSERT_TRUE(run.Init(Bytes("ab"), 2, nullptr, nullptr, 0, &state, sizeof state, nullptr));
    EXPECT_TRUE(run.IsValid());
    ASFixedMatrix m{};
    // At the start nothing needs measuring.
    EXPECT_TRUE(run.GetMatrixAt(0, &m));
    EXPECT_EQ(m.a, ASFixedOne);
    EXPECT_FALSE(run.GetMatrixAt(1, &m));
    EXPECT_EQ(LastReport(), "GetMatrix error.");
    ASFixedRect box{};
    EXPECT_FALSE(run.GetCharBBox(0, 1, &box));

    // In an element its bytes can still be read and cut.
    auto* text = new CVqPDEText();
    auto* held = new CVqPDETextItem();
    ASSERT_TRUE(held->Init(Bytes("abcd"), 4, nullptr, nullptr, 0, &state, sizeof state, nullptr));
    ASSERT_TRUE(text->Add(kPDETextRun, CVqPDEElement::kLastIndex, held));
    CVqPDEObject::ReleaseRef(held);
    EXPECT_TRUE(text->Remove(kPDETextChar, 1, 2));
    ASUns8 out[4] = {};
    EXPECT_EQ(text->TextOf(kPDETextRun, 0, out), 2);
    EXPECT_EQ(out[1], 'd');
    // Splitting needs the tail's position, which needs the widths.
    EXPECT_FALSE(text->SplitRunAt(0));
    EXPECT_EQ(text->TextOf(kPDETextRun, 0, out), 2);
    CVqPDEObject::ReleaseRef(text);
}

}  // namespace
