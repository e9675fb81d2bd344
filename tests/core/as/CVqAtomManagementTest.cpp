// The atom table as the core uses it: predefined atoms by name, and a table
// that is destroyed with everything in it.

#include "core/as/CVqAtomManagement.h"

#include <gtest/gtest.h>

#include <string>

#include "core/as/CVqLibError.h"

namespace {

TEST(CVqAtomManagement, PredefinedAtomsAreKnownByNameOnlyWhileTheTableLives)
{
    CVqAtomManagement table;
    EXPECT_EQ(table.Predefined(VqPredefinedAtom::Type), ASAtomNull);

    ASSERT_TRUE(table.Create());
    table.InternPredefined();
    EXPECT_EQ(table.Predefined(VqPredefinedAtom::Type), 1);
    EXPECT_EQ(table.Predefined(VqPredefinedAtom::Courier_Bold), 82);
    EXPECT_EQ(table.Predefined(VqPredefinedAtom::ToUnicode), 185);
    EXPECT_STREQ(table.GetString(table.Predefined(VqPredefinedAtom::Courier_Bold)), "Courier-Bold");

    EXPECT_FALSE(table.Create());
    EXPECT_EQ(table.FromString("Type"), 1);

    ASSERT_TRUE(table.Destroy());
    EXPECT_EQ(table.Predefined(VqPredefinedAtom::Type), ASAtomNull);
    EXPECT_EQ(table.FromString("Type"), ASAtomNull);
    const CVqLibErrorData* last = CVqLibError::GetLastErrorData();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Description(), "Heap was not previously created.");
    EXPECT_EQ(last->Code(), 0x40000001);
    EXPECT_FALSE(table.Destroy());
}

TEST(CVqAtomManagement, AGrowingTableKeepsEveryNameFindable)
{
    // The names of the index point into the atoms' own blocks, so growth of
    // the index must not lose or move them.
    CVqAtomManagement table;
    ASSERT_TRUE(table.Create());
    for (int i = 1; i <= 5000; ++i)
        ASSERT_EQ(table.FromString(("atom" + std::to_string(i)).c_str()), i);
    for (int i = 1; i <= 5000; ++i) {
        const std::string name = "atom" + std::to_string(i);
        ASAtom atom = 0;
        ASSERT_TRUE(table.ExistsForString(name.c_str(), &atom));
        ASSERT_EQ(atom, i);
        ASSERT_EQ(table.GetString(static_cast<ASAtom>(i)), name);
    }
    // The destructor destroys a heap that is still there.
}

}  // namespace
