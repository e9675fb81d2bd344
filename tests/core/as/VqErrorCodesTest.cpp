// The named error codes against the message table: each name stands for a
// code with a message, each message has a name, and no two names stand for
// one code.

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>

#include "core/as/CVqMessageTable.h"
#include "core/hft/VqErrorCodes.h"

namespace {

struct Named {
    const char* name;
    ASErrorCode code;
    bool ofTable;  // a severity-4 code of the message table
};

constexpr Named kNamed[] = {
#define VQ_ERROR_CODE(name, code) {#name, name, true},
#define VQ_OTHER_CODE(name, code) {#name, name, false},
#define VQ_ERROR_ALIAS(name, other)
#include "core/hft/VqErrorCodes.def"
#undef VQ_ERROR_CODE
#undef VQ_OTHER_CODE
#undef VQ_ERROR_ALIAS
};

ASUns32 SystemOf(ASErrorCode code) { return (static_cast<ASUns32>(code) >> 16) & 0xFF; }
ASUns32 MessageId(ASErrorCode code) { return SystemOf(code) * 256 + (static_cast<ASUns32>(code) & 0xFFFF); }

const char* MessageOf(ASUns32 id)
{
    std::size_t count = 0;
    const BPStringEntry* entries = VqMessageTable(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (entries[i].id == id)
            return entries[i].text;
    }
    return nullptr;
}

TEST(VqErrorCodes, EveryNameOfTheCoreSystemsHasItsMessage)
{
    for (const Named& n : kNamed) {
        SCOPED_TRACE(n.name);
        const ASUns32 system = SystemOf(n.code);
        if (system > 3 && system != 5 && system != 7 && system != 16)
            continue;
        // The cross-reference reader's warning carries a code it never had a
        // message for.
        if (n.code == kVqWarnXRefTableTooSmall)
            continue;
        const char* message = MessageOf(MessageId(n.code));
        ASSERT_NE(message, nullptr);
        EXPECT_NE(std::string(message), "");
    }
}

TEST(VqErrorCodes, EveryMessageHasANamedCode)
{
    std::map<ASUns32, const char*> named;
    for (const Named& n : kNamed) {
        if (n.ofTable)
            named[MessageId(n.code)] = n.name;
    }
    std::size_t count = 0;
    const BPStringEntry* entries = VqMessageTable(count);
    for (std::size_t i = 0; i < count; ++i) {
        const ASUns32 id = entries[i].id;
        // System 13 is the Windows error numbers, built by VqErrSystem.
        if (id / 256 == 13)
            continue;
        SCOPED_TRACE(entries[i].text);
        EXPECT_EQ(named.count(id), 1u) << "message " << id;
    }
    for (const Named& n : kNamed) {
        if (n.ofTable) {
            SCOPED_TRACE(n.name);
            EXPECT_EQ(static_cast<ASUns32>(n.code) >> 28, 4u);
        }
    }
}

TEST(VqErrorCodes, NoTwoNamesShareACode)
{
    std::map<ASErrorCode, const char*> seen;
    for (const Named& n : kNamed) {
        const auto [it, fresh] = seen.emplace(n.code, n.name);
        EXPECT_TRUE(fresh) << n.name << " has the code of " << it->second;
    }
}

TEST(VqErrorCodes, SystemErrorCodesKeepSystem13)
{
    EXPECT_EQ(VqErrSystem(5), static_cast<ASErrorCode>(0x400D0005));
    EXPECT_STREQ(MessageOf(MessageId(VqErrSystem(5))), "Access denied.");
    // A number beyond 16 bits cannot spill into the system.
    EXPECT_EQ(SystemOf(VqErrSystem(0x12345)), 13u);
    EXPECT_EQ(VqErrSystem(0x12345), static_cast<ASErrorCode>(0x400D2345));
}

}  // namespace
