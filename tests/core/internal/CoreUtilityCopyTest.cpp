// The core's own copy of the utility library: its classes live in the core's
// namespace, its file specifier holds no core path name, and it stores
// failures into the core's own gBPErrors.

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "Libraries/ZURid/Utilities/CBPError.h"
#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "platform/sys/VqSysError.h"

namespace {

template <class T>
concept HoldsCorePathName = requires(T& spec) { spec.GetASPathName(); };

static_assert(std::is_same_v<CBPFileSpec, vqzurid::CBPFileSpec>);
static_assert(std::is_same_v<CBPError, vqzurid::CBPError>);
static_assert(!HoldsCorePathName<CBPFileSpec>);

TEST(CoreUtilityCopy, StoresIntoTheCoresOwnErrorList)
{
    EXPECT_EQ(&gBPErrors, &vqzurid::gBPErrors);
    const ASInt32 before = vqzurid::gBPErrors.GetCount();
    const std::u16string tooLong(vq::sys::kMaxPathBytes + 1, u'a');
    const CBPFileSpec spec(tooLong.c_str());
    EXPECT_EQ(spec.Path(), u"");
    ASSERT_EQ(vqzurid::gBPErrors.GetCount(), before + 1);
    const CBPErrorData* last = vqzurid::gBPErrors.GetLast();
    EXPECT_EQ(last->mMessageId, 18031u);
    EXPECT_EQ(last->mKind, 1u);
    EXPECT_EQ(last->mText, "Cannot assign path to file specifier.");
    vqzurid::gBPErrors.RemoveAt(kBPLastIndex);
}

}  // namespace
