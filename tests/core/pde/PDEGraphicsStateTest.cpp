// The state the content parser keeps: rotation of the page, set flags of the
// record, copies that share the clip's members, and the element stack.

#include "core/pde/CVqPDEGraphicsState.h"

#include <gtest/gtest.h>

#include "core/app/CVqCoreApp.h"
#include "core/as/CVqAtomManagement.h"
#include "core/hft/VqServices.h"
#include "core/pde/CVqPDEClip.h"
#include "core/pde/CVqPDEContainer.h"
#include "core/pde/CVqPDEContent.h"
#include "core/pde/CVqPDEElementStack.h"
#include "core/pde/CVqPDEPath.h"
#include "core/pde/CVqPDEPattern.h"

// Drives the parser's graphics state and element stack directly and compares the results with
// exact fixed-point values, flag bits and reference counts. A new object counts zero, its
// creator's reference being implied, so an expected count is the number of further holders. The
// tests hand objects to a state or a stack, then read the counts while the holders live and again
// once they are gone. The core is started once for the suite, so objects must be released before
// it is ended.
extern "C" ASInt32 InitializeApp();
extern "C" ASInt32 TerminateApp();

namespace {

constexpr ASFixed F(int n) { return n * ASFixedOne; }

class PDEGraphicsState : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(InitializeApp(), 1); }
    static void TearDownTestSuite() { TerminateApp(); }
};

TEST_F(PDEGraphicsState, RotationTurnsThePageAndMovesItBackForQuarterTurns)
{
    struct Case {
        const char* name;
        ASInt32 degrees;
        ASFixedMatrix ctm;
    };
    // The order is left, top, right, bottom. At 90 degrees a point (x, y) goes to (y, 612 - x), so
    // the corner (612, 0) lands on the origin and the turned page stays in positive coordinates.
    const ASFixedRect page = {0, F(792), F(612), 0};
    // 0.70710678 * 65536 is 46340.95, so the exact comparison below needs a rounded value;
    // truncation would give 46340.
    const ASFixed half = 46341;  // sqrt(2) / 2
    const Case cases[] = {
        {"none", 0, {F(1), 0, 0, F(1), 0, 0}},
        {"a full turn", 720, {F(1), 0, 0, F(1), 0, 0}},
        {"90", 90, {0, F(-1), F(1), 0, 0, F(612)}},
        {"450 as 90", 450, {0, F(-1), F(1), 0, 0, F(612)}},
        {"180", 180, {F(-1), 0, 0, F(-1), F(612), F(792)}},
        {"-90 as 270", -90, {0, F(1), F(-1), 0, F(792), 0}},
        {"45 without translation", 45, {half, -half, half, half, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVqPDEGraphicsState state;
        // A stale offset, so that the last check of the loop can tell that setting the rotation
        // resets the text matrix too.
        state.TextMatrix().h = F(3);
        ASSERT_TRUE(state.SetRotation(c.degrees, page));
        const ASFixedMatrix& m = state.CTM();
        EXPECT_EQ(m.a, c.ctm.a);
        EXPECT_EQ(m.b, c.ctm.b);
        EXPECT_EQ(m.c, c.ctm.c);
        EXPECT_EQ(m.d, c.ctm.d);
        EXPECT_EQ(m.h, c.ctm.h);
        EXPECT_EQ(m.v, c.ctm.v);
        EXPECT_EQ(state.TextMatrix().h, 0);
    }
}

TEST_F(PDEGraphicsState, SettersMarkTheirFlagsAndCopiesShareTheClipsMembers)
{
    CVqPDEGraphicsState state;
    EXPECT_EQ(state.GState().setFlags, 0u);
    EXPECT_EQ(state.TextState().hScale, F(100));
    const CosObj null{};
    PDEPattern pattern = VqPDEPatternCreate(&null);
    ASSERT_TRUE(state.SetFillPattern(pattern));
    EXPECT_EQ(state.GState().setFlags, 0x002u);
    // The font is held by the state but has no bit in this record's flags, so the value stays as
    // the fill pattern left it.
    ASSERT_TRUE(state.SetFont(reinterpret_cast<PDEObject>(pattern)));  // any object will do
    EXPECT_EQ(state.GState().setFlags, 0x002u);
    PDEColorValue value{};
    value.color[0] = F(1);
    ASSERT_TRUE(state.SetStrokeColor(value));
    // The flags accumulate: 0x002 from the fill pattern and 0x008 from the stroke colour.
    EXPECT_EQ(state.GState().setFlags, 0x00Au);
    EXPECT_EQ(state.GState().strokeColorSpec.value.color[0], F(1));

    PDEPath member = VqPDEPathCreate();
    ASSERT_TRUE(state.Clip()->InsertChild(0, member));
    {
        CVqPDEGraphicsState copy(state);
        EXPECT_EQ(copy.GState().fillColorSpec.value.pattern, pattern);
        EXPECT_EQ(copy.Font(), reinterpret_cast<PDEObject>(pattern));
        // The copy gets a clip of its own, yet both clips hold the same path, which is why its
        // count rises to two.
        EXPECT_NE(copy.Clip(), state.Clip());
        EXPECT_EQ(copy.Clip()->GetChild(0), member);
        EXPECT_EQ(pattern->GetRefCount(), 4);  // pattern and font of each state
        EXPECT_EQ(member->GetRefCount(), 2);
    }
    EXPECT_EQ(pattern->GetRefCount(), 2);
    EXPECT_EQ(member->GetRefCount(), 1);
    // Gives up the creator's reference; the clip's reference keeps the path alive.
    VqPDERelease(member);
    // Pattern and font name one object, so each must be cleared to bring its count from two to
    // zero. The creator's reference is then the last one, given back below.
    ASSERT_TRUE(state.SetFillPattern(nullptr));
    ASSERT_TRUE(state.SetFont(nullptr));
    EXPECT_EQ(pattern->GetRefCount(), 0);
    VqPDERelease(reinterpret_cast<PDEObject>(pattern));
}

TEST_F(PDEGraphicsState, StackTakesContainersOnAContentAndAppendsThemWhenPopped)
{
    PDEContent content = VqPDEContentCreate();
    CVqPDEElementStack stack;
    ASSERT_TRUE(stack.Push(content));
    EXPECT_EQ(content->GetRefCount(), 0);  // the bottom is borrowed
    // The borrowed content at the bottom is not poppable: a stack holding just that reports itself
    // empty.
    EXPECT_FALSE(stack.Pop(CVqPDEObject::kContainer));
    EXPECT_EQ(CVqLibError::GetLastErrorData()->Description(), "PDEElementStack is empty.");
    EXPECT_EQ(CVqLibError::GetLastErrorData()->Code(), 0x40100004);

    PDEPath path = VqPDEPathCreate();
    // A path cannot hold further elements, so it is refused as a new top.
    EXPECT_FALSE(stack.Push(path));
    EXPECT_EQ(CVqLibError::GetLastErrorData()->Description(), "The last element is not of expected type.");
    VqPDERelease(path);

    PDEContainer outer = VqPDEContainerCreate(VqAtom(VqPredefinedAtom::Font), nullptr, 0);
    PDEContainer inner = VqPDEContainerCreate(VqAtom(VqPredefinedAtom::Font), nullptr, 0);
    ASSERT_TRUE(stack.Push(outer));
    ASSERT_TRUE(stack.Push(inner));
    EXPECT_EQ(stack.Top(), inner);
    // Popping appends the container to the content of the one below it and gives back the stack's
    // own hold.
    ASSERT_TRUE(stack.Pop(CVqPDEObject::kContainer));
    EXPECT_EQ(inner->GetRefCount(), 1);  // its creator's and the outer container's
    EXPECT_EQ(VqPDEContentGetNumElems(outer->GetContent()), 1);
    ASSERT_TRUE(stack.Pop(CVqPDEObject::kContainer));
    EXPECT_EQ(VqPDEContentGetNumElems(content), 1);
    EXPECT_EQ(VqPDEContentGetElem(content, 0), outer);
    // With the creators' references gone, the outer container lives by the content and the inner
    // one by the outer.
    VqPDERelease(inner);
    VqPDERelease(outer);

    // A container left open is given back with the stack.
    PDEContainer open = VqPDEContainerCreate(VqAtom(VqPredefinedAtom::Font), nullptr, 0);
    {
        CVqPDEElementStack walk;
        walk.Push(content);
        walk.Push(open);
        // The stack's hold, which its destructor must give back although nothing popped the
        // container.
        EXPECT_EQ(open->GetRefCount(), 1);
    }
    EXPECT_EQ(open->GetRefCount(), 0);
    VqPDERelease(open);
    VqPDERelease(content);
}

}  // namespace
