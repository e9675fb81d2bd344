// The boundary converter of the table services: what may cross a table.

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"

namespace {

// Runs bodies through VQ_SERVICE and checks what comes out. A CVqException must pass with its code
// and add no report, while anything else thrown must arrive as a CVqException with a general code
// and one new report naming the service. A normal result must come back unchanged, references
// included.
TEST(VqServiceGuard, OnlyCVqExceptionCrossesATable)
{
    struct Case {
        const char* name;
        void (*body)();
        ASErrorCode raised;
        const char* report;  // the report the converter adds, null for none
    } cases[] = {
        {"raise passes unchanged", [] { VqRaise(0x40010017); }, 0x40010017, nullptr},
        {"out of memory", [] { throw std::bad_alloc(); }, 0x40000002, "Out of memory in function VqTest."},
        {"any other exception", [] { throw std::runtime_error("x"); }, 0x40000001,
         "Unexpected failure in function VqTest."},
        {"not even an exception class", [] { throw 3; }, 0x40000001, "Unexpected failure in function VqTest."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The error list is not emptied between cases, so reports are counted against this value.
        const ASInt32 before = CVqLibError::EntryCount();
        ASErrorCode caught = 0;
        try {
            VQ_SERVICE("VqTest", c.body);
        } catch (const CVqException& e) {
            caught = e.Code();
        } catch (...) {
            ADD_FAILURE() << "a foreign exception crossed the boundary";
        }
        EXPECT_EQ(caught, c.raised);
        // The last error code must be set even when no report is added.
        EXPECT_EQ(VqASGetLastErrorCode(), c.raised);
        if (!c.report) {
            EXPECT_EQ(CVqLibError::EntryCount(), before);
            continue;
        }
        ASSERT_EQ(CVqLibError::EntryCount(), before + 1);
        EXPECT_EQ(CVqLibError::GetLastErrorData()->Description(), c.report);
        // The report names the file without its directories.
        EXPECT_EQ(CVqLibError::GetLastErrorData()->SourceFile(), "VqServiceGuardTest.cpp");
    }
}

TEST(VqServiceGuard, ResultOfTheBodyIsReturned)
{
    EXPECT_EQ(VQ_SERVICE("VqTest", [] { return 42; }), 42);
    std::string text = "kept";
    // The explicit return type matters: without it the lambda would return a copy, and the address
    // check below could not hold.
    std::string& ref = VQ_SERVICE("VqTest", [&]() -> std::string& { return text; });
    EXPECT_EQ(&ref, &text);
}

}  // namespace
