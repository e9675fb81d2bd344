#pragma once
// Shared helpers of the utility-library tests: text conversions for paths and
// a fixture that starts every test with an empty gBPErrors.

#include <gtest/gtest.h>

#include <string>

#include "Libraries/ZURid/Utilities/CBPError.h"
#include "platform/sys/VqSysText.h"

namespace utiltest {

inline std::u16string U(const std::string& utf8)
{
    std::u16string out;
    EXPECT_TRUE(vq::sys::Utf8ToUtf16(utf8, out)) << utf8;
    return out;
}

inline std::string N(const std::u16string& wide)
{
    std::string out;
    EXPECT_TRUE(vq::sys::Utf16ToUtf8(wide, out));
    return out;
}

class ErrorsCleared : public ::testing::Test {
protected:
    void SetUp() override { gBPErrors.Clear(); }
    void TearDown() override { gBPErrors.Clear(); }

    // The last entry of gBPErrors has this kind, id and system code.
    static void ExpectLast(ASUns32 id, ASUns32 code, ASUns32 kind = 1)
    {
        const CBPErrorData* last = gBPErrors.GetLast();
        ASSERT_NE(last, nullptr) << "no entry stored";
        EXPECT_EQ(last->mMessageId, id) << last->mText;
        EXPECT_EQ(last->mSystemError, code) << last->mText;
        EXPECT_EQ(last->mKind, kind) << last->mText;
    }
    // Some entry has this kind and id; null when none.
    static const CBPErrorData* FindEntry(ASUns32 id, ASUns32 kind = 1)
    {
        for (ASInt32 i = 0; i < gBPErrors.GetCount(); ++i) {
            const CBPErrorData* e = gBPErrors.GetAt(i);
            if (e->mMessageId == id && e->mKind == kind)
                return e;
        }
        return nullptr;
    }
};

}  // namespace utiltest
