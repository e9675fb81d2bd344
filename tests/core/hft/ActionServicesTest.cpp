// Name trees, destinations, file specifications and actions through PDHFT, as
// a plug-in calls them: values, pointers and records cross the table as the
// slots declare them.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/core/hft/CoreLibrary.h"
#include "tests/support/RaisedCode.h"

namespace {

using namespace vq::hft;
using vqtest::RaisedCode;

using ActionServices = vqtest::CoreTablesTest;

// Drives name trees, view destinations, file specifications and actions through the service table
// on one new document. A destination array is stored in a name tree under a string key, then
// resolved by name and read back as page, fit and rectangle. A file path is cut to a small buffer,
// and an action is copied, pasted and compared. The document is created first and closed last,
// since the objects in between are made in it.
ASAtom Atom(const char* name) { return VqASAtomFromString(name); }

TEST_F(ActionServices, TreesDestinationsSpecsAndActionsCrossTheTables)
{
    PDDoc doc = VqPDDocCreate();
    const CosDoc cosDoc = VqPDDocGetCosDoc(doc);
    const CosObj tree = VqPDDocCreateNameTree(doc, Atom("Dests"));
    ASSERT_EQ(VqPDNameTreeIsValid(tree), 1);

    // [0 /FitR 1 2 3 4] under "Sect", put after "Part" and before "Zone".
    const CosObj dest = VqCosNewArray(cosDoc, 0, 6);
    VqCosArrayPut(dest, 0, VqCosNewInteger(cosDoc, 0, 0));
    VqCosArrayPut(dest, 1, VqCosNewName(cosDoc, 0, Atom("FitR")));
    // i is both the coordinate and the offset: 1 to 4 land at indexes 2 to 5, behind the page and
    // the fit name.
    for (ASInt32 i = 1; i <= 4; ++i)
        VqCosArrayPut(dest, 1 + i, VqCosNewInteger(cosDoc, 0, i));
    // The keys go in out of order, Zone, Part, then Sect, so the sorted list below shows that the
    // tree orders them.
    for (const char* key : {"Zone", "Part"})
        VqPDNameTreePut(tree, VqCosNewString(cosDoc, 0, key, 4), VqCosNewInteger(cosDoc, 0, 0));
    VqPDNameTreePut(tree, VqCosNewString(cosDoc, 0, "Sect", 4), dest);
    std::vector<std::string> keys;
    // The procedure has no captures, so the list travels through the data pointer; returning 1
    // keeps the walk going.
    VqPDNameTreeEnum(
        tree,
        [](CosObj key, CosObj, void* data) -> ASBool {
            ASInt32 n = 0;
            const char* s = VqCosStringValue(key, &n);
            static_cast<std::vector<std::string>*>(data)->emplace_back(s, static_cast<size_t>(n));
            return 1;
        },
        &keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"Part", "Sect", "Zone"}));

    const PDViewDest resolved = VqPDViewDestResolve(VqCosNewName(cosDoc, 0, Atom("Sect")), doc);
    // Starting at -1 makes page 0 proof that the call wrote it.
    ASInt32 page = -1;
    ASAtom fit = 0;
    ASFixedRect rect{};
    ASFixed zoom = 0;
    VqPDViewDestGetAttr(resolved, &page, &fit, &rect, &zoom);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(fit, Atom("FitR"));
    // FitR lists left, bottom, right, top, so 1, 2 and 4 are expected as fixed-point left, bottom
    // and top.
    EXPECT_EQ(rect.left, 1 * ASFixedOne);
    EXPECT_EQ(rect.bottom, 2 * ASFixedOne);
    EXPECT_EQ(rect.top, 4 * ASFixedOne);
    // FitR carries no zoom, and this value comes back in its place.
    EXPECT_EQ(zoom, static_cast<ASFixed>(0x80000000u));
    EXPECT_EQ(RaisedCode([&] { VqPDViewDestResolve(VqCosNewName(cosDoc, 0, Atom("None")), doc); }), 0x4004002Eu);

    char path[8];
    // The path has 10 characters and the buffer 8 bytes: 7 characters and the terminator fit, and
    // the result counts both.
    EXPECT_EQ(VqPDFileSpecGetDIPath(VqCosNewString(cosDoc, 0, "/a/b/c.pdf", 10), path, sizeof path), 8);
    EXPECT_STREQ(path, "/a/b/c.");

    // A Named action copied out and pasted back.
    const PDAction action = VqPDActionNew(doc, Atom("Named"));
    VqCosDictPut(action, Atom("N"), VqCosNewName(cosDoc, 0, Atom("FirstPage")));
    EXPECT_EQ(VqPDActionGetSubtype(action), Atom("Named"));
    ASSERT_EQ(VqPDActionCanCopy(action), 1);
    PDActionCopy copy = VqPDActionCopy(action);
    ASSERT_EQ(VqPDActionCanPaste(doc, copy), 1);
    const PDAction pasted = VqPDActionPaste(doc, copy);
    // The pasted action is an object of its own, so it does not equal the first, though its N
    // entry came along.
    EXPECT_EQ(VqPDActionEqual(pasted, action), 0);
    EXPECT_EQ(VqCosNameValue(VqPDActionGetDest(pasted)), Atom("FirstPage"));
    // Pasting does not use up the copy; it is released separately.
    VqPDActionDestroyCopy(copy);
    VqPDDocClose(doc);
}

}  // namespace
