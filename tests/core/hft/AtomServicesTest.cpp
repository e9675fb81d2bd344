// Atoms through ServicesHFT: the predefined identifiers, interning, the name
// limit, case, the identifier space, and the table before start-up and after
// shutdown.

#include <gtest/gtest.h>

#include <string>

#include "tests/core/hft/CoreLibrary.h"
#include "tests/core/hft/ReportCapture.h"

namespace {

using vq::hft::VqASAtomExistsForString;
using vq::hft::VqASAtomFromString;
using vq::hft::VqASAtomGetString;

// Checks how names and atom identifiers map to each other: predefined identifiers 1 to 185, new
// names from 186 up, and 0xFFFF as the answer when no atom can be made. The tests work on one
// library whose table persists between calls, so those that expect exact identifiers restart it
// first. Misuse is checked through raised codes and captured reports, and the table is also tried
// while the library is stopped and when no identifier is left.
constexpr ASAtom kNoAtom = 0xFFFF;

// Adds a restart to the shared fixture. Names interned earlier would otherwise push the first free
// identifier past 186.
class AtomServices : public vqtest::CoreTablesTest {
protected:
    // A fresh run of the library: identifiers start again at 1.
    static void Restart()
    {
        auto& lib = vqtest::CoreLibrary::Get();
        lib.terminate();
        // ASSERT_EQ can be used here because the function returns void.
        ASSERT_EQ(lib.initialize(), 1);
    }
};

TEST_F(AtomServices, PredefinedAtomsKeepTheirIdentifiersAndNewNamesFollowThem)
{
    Restart();
    struct Case {
        const char* name;
        ASAtom atom;
    } cases[] = {
        {"Type", 1},          {"ColorSpace", 2},  {"Cstring", 25},       {"Courier-Bold", 82},
        {"WinAnsiEncoding", 95}, {"Title", 140},  {"Linearized", 169},   {"ToUnicode", 185},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VqASAtomFromString(c.name), c.atom);
        EXPECT_STREQ(VqASAtomGetString(c.atom), c.name);
    }
    // Every predefined identifier names a distinct atom.
    for (ASAtom id = 1; id <= 185; ++id) {
        // The text is copied into a string before the next call, so the check does not depend on
        // how long the returned pointer stays good.
        const std::string name = VqASAtomGetString(id);
        ASSERT_FALSE(name.empty()) << "atom " << id;
        // The way back from name to identifier would fail for a name held by two identifiers,
        // which is what makes them distinct.
        EXPECT_EQ(VqASAtomFromString(name.c_str()), id) << name;
    }

    EXPECT_EQ(VqASAtomFromString("VeltoFirstNewAtom"), 186);
    // Asking again gives the same identifier and uses none up, so the second new name gets 187.
    EXPECT_EQ(VqASAtomFromString("VeltoFirstNewAtom"), 186);
    EXPECT_STREQ(VqASAtomGetString(186), "VeltoFirstNewAtom");
    EXPECT_EQ(VqASAtomFromString("VeltoSecondNewAtom"), 187);
}

TEST_F(AtomServices, ExistsForStringNeverInternsAndLeavesItsOutputAlone)
{
    // Interning a probe tells where the counter stands: whatever identifier it gets, the next new
    // name must get one more.
    const ASAtom next = VqASAtomFromString("VeltoProbeBefore") + 1;
    // A marker value: if it is still there after a miss, the output was not written.
    ASAtom atom = 0x1234;
    EXPECT_FALSE(VqASAtomExistsForString("VeltoNeverInterned", &atom));
    EXPECT_EQ(atom, 0x1234);
    // Had the first lookup interned the name, this second one would find it.
    EXPECT_FALSE(VqASAtomExistsForString("VeltoNeverInterned", &atom));
    // The probe used no identifier.
    EXPECT_EQ(VqASAtomFromString("VeltoProbeAfter"), next);

    EXPECT_TRUE(VqASAtomExistsForString("Type", &atom));
    EXPECT_EQ(atom, 1);
    EXPECT_TRUE(VqASAtomExistsForString("VeltoProbeAfter", &atom));
    EXPECT_EQ(atom, next);
}

TEST_F(AtomServices, NamesAreCaseSensitiveAndLimitedTo127Bytes)
{
    const ASAtom lower = VqASAtomFromString("type");
    EXPECT_NE(lower, kNoAtom);
    // 1 belongs to "Type", so the lower-case spelling must have become an atom of its own.
    EXPECT_NE(lower, 1);
    EXPECT_STREQ(VqASAtomGetString(1), "Type");
    EXPECT_STREQ(VqASAtomGetString(lower), "type");

    // The longest name that is still accepted; the 128-byte one below differs from it by a single
    // 'x'.
    const std::string longest(127, 'x');
    const ASAtom atom = VqASAtomFromString(longest.c_str());
    ASSERT_NE(atom, kNoAtom);
    EXPECT_EQ(VqASAtomGetString(atom), longest);

    // One byte more is refused, and is not confused with its 127-byte prefix.
    const std::string tooLong(128, 'x');
    ASAtom found = 0x1234;
    EXPECT_EQ(VqASAtomFromString(tooLong.c_str()), kNoAtom);
    EXPECT_FALSE(VqASAtomExistsForString(tooLong.c_str(), &found));
    EXPECT_EQ(found, 0x1234);
    // The refused name has not disturbed the atom of its prefix.
    EXPECT_EQ(VqASAtomFromString(longest.c_str()), atom);
}

TEST_F(AtomServices, IdentifiersWithoutAnAtomGiveTheEmptyText)
{
    // The newest atom marks the edge of the used identifiers, so last + 1 has no atom yet. The sum
    // is an int, hence the cast back in the table.
    const ASAtom last = VqASAtomFromString("VeltoLastMadeAtom");
    struct Case {
        const char* name;
        ASAtom atom;
    } cases[] = {
        {"zero", 0},
        {"none", kNoAtom},
        {"not yet handed out", static_cast<ASAtom>(last + 1)},
        {"highest possible", 0xFFFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(VqASAtomGetString(c.atom), "");
    }
}

TEST_F(AtomServices, NullNamesAreRefusedAsBadInput)
{
    vqtest::ReportCapture capture;
    ASAtom atom = 0;
    // The lambdas capture nothing and so convert to plain function pointers. One takes the output
    // address; the others leave it unused, because their bad argument is a null name or a null
    // output.
    struct Case {
        const char* service;
        void (*call)(ASAtom*);
    } cases[] = {
        {"VqASAtomFromString", [](ASAtom*) { VqASAtomFromString(nullptr); }},
        {"VqASAtomExistsForString", [](ASAtom* out) { VqASAtomExistsForString(nullptr, out); }},
        {"VqASAtomExistsForString", [](ASAtom*) { VqASAtomExistsForString("Type", nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        // Clearing first keeps a report from an earlier case from satisfying this one, which
        // matters as two cases name the same service.
        capture.clear();
        try {
            c.call(&atom);
            // Reached only if the call returns, which means that the null was accepted.
            ADD_FAILURE() << "no raise";
        } catch (const CVqException& e) {
            EXPECT_EQ(e.Code(), 0x40000003);
        }
        EXPECT_TRUE(capture.Saw(std::string("Bad input param in function ") + c.service + ".", 0x40000003));
    }
}

TEST_F(AtomServices, BeforeStartUpAndAfterShutdownNoAtomIsMadeAndTheMissingTableIsReported)
{
    auto& lib = vqtest::CoreLibrary::Get();
    Restart();
    const ASAtom made = VqASAtomFromString("VeltoMadeBeforeShutdown");
    // Shows that the restart worked and that this name holds the first free identifier, which the
    // new run must hand out again.
    ASSERT_EQ(made, 186);
    lib.terminate();
    {
        vqtest::ReportCapture capture;
        ASAtom atom = 0x1234;
        // Even a predefined name has no atom while the library is stopped.
        EXPECT_EQ(VqASAtomFromString("Type"), kNoAtom);
        EXPECT_EQ(VqASAtomFromString("VeltoMadeWhileStopped"), kNoAtom);
        EXPECT_FALSE(VqASAtomExistsForString("Type", &atom));
        EXPECT_EQ(atom, 0x1234);
        EXPECT_STREQ(VqASAtomGetString(1), "");
        EXPECT_TRUE(capture.Saw("Heap was not previously created.", 0x40000001));
    }
    // Starting again inside the test lets the checks below use the table and leaves the library
    // running at the end.
    ASSERT_EQ(lib.initialize(), 1);

    // A new run: the predefined atoms again, and nothing of the old run.
    ASAtom atom = 0;
    EXPECT_EQ(VqASAtomFromString("Type"), 1);
    EXPECT_FALSE(VqASAtomExistsForString("VeltoMadeBeforeShutdown", &atom));
    EXPECT_FALSE(VqASAtomExistsForString("VeltoMadeWhileStopped", &atom));
    // 186 once more: neither the old run nor the calls made while stopped have used up an
    // identifier.
    EXPECT_EQ(VqASAtomFromString("VeltoMadeAfterRestart"), 186);
}

TEST_F(AtomServices, IdentifiersEndAt0xFFFEAndTheTableKeepsWorkingWhenFull)
{
    Restart();
    ASAtom atom = 0;
    // From 186 to 65534 this makes 65349 atoms and takes every identifier left. Each name carries
    // the number it should get, such as "n186" for 186, so a skipped one fails at once.
    for (unsigned id = 186; id <= 0xFFFE; ++id) {
        atom = VqASAtomFromString(("n" + std::to_string(id)).c_str());
        ASSERT_EQ(atom, id);
    }
    // 0xFFFF is never handed out: the space is used up.
    EXPECT_EQ(VqASAtomFromString("VeltoOneTooMany"), kNoAtom);
    EXPECT_FALSE(VqASAtomExistsForString("VeltoOneTooMany", &atom));
    EXPECT_STREQ(VqASAtomGetString(kNoAtom), "");

    // Lookups of existing names still work in the full table, for the last atom made as well as
    // for a predefined one.
    EXPECT_EQ(VqASAtomFromString("n65534"), 0xFFFE);
    EXPECT_STREQ(VqASAtomGetString(0xFFFE), "n65534");
    EXPECT_EQ(VqASAtomFromString("ToUnicode"), 185);
    // Replaces the full table, in which no further name could be interned, by a fresh one.
    Restart();
}

}  // namespace
