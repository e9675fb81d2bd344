// Cos documents through CosHFT: what a new document holds, objects by
// number, identifiers, and handles of documents that are closed or were
// never made.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/core/hft/CosTestSupport.h"
#include "tests/core/hft/ReportCapture.h"

namespace {

using namespace vq::hft;
using vqtest::ReportCapture;

using CosDocServices = vqtest::CosTablesTest;

// Which code a dead document handle gives depends on the service: those that read or close a
// document raise kBadDocument, while those that make or copy an object into it treat the handle as
// a parameter and raise kBadParameter.
constexpr ASErrorCode kBadParameter = 0x40000003;
constexpr ASErrorCode kBadDocument = 0x40010017;

TEST_F(CosDocServices, ANewDocumentHoldsItsCatalogAndOnRequestAnInfoDictionary)
{
    struct Row {
        const char* name;
        ASUns32 flags;
        ASInt32 size;
    };
    // Size counts number 0 as well, so it is one more than the highest number in use: the catalog
    // is 1, giving 2, and an Info dictionary takes 2, giving 3.
    const Row rows[] = {
        {"without Info", 0, 2},
        {"with Info", kCosDocCreateInfoDict, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CosDoc d = VqCosDocCreate(row.flags);
        const CosObj root = VqCosDocGetRoot(d);
        // The root comes back as a reference, not as the dictionary itself, which is why it can be
        // asked for a number.
        ASSERT_EQ(VqCosObjIsIndirect(root), 1);
        EXPECT_EQ(VqCosObjGetID(root), 1u);
        EXPECT_EQ(VqCosObjGetType(root), CosDict);
        // Looking up number 1 gives the direct dictionary, and its owner leads back to the
        // reference that VqCosDocGetRoot returned.
        EXPECT_EQ(VqCosObjEqual(VqCosObjGetOwner(VqCosDocGetObjByID(d, 1)), root), 1);

        const CosObj info = VqCosDocGetInfoDict(d);
        if (row.flags & kCosDocCreateInfoDict) {
            EXPECT_EQ(VqCosObjGetID(info), 2u);
            const CosObj direct = VqCosDocGetObjByID(d, 2);
            EXPECT_EQ(VqCosObjGetType(direct), CosDict);
            EXPECT_EQ(VqCosObjIsIndirect(direct), 0);
        } else {
            // A missing Info dictionary is no error: the null handle comes back, with id 0 and no
            // document, so callers must test for it.
            EXPECT_EQ(info.id, 0u);
            EXPECT_EQ(info.doc, nullptr);
        }
        // The trailer is the owner of its own reference to the catalog.
        struct Keys {
            std::string names;
            ASInt32 size = -1;
        } keys;
        // The lambda captures nothing, so it converts to the plain function pointer the
        // enumeration takes; its results travel through data instead. Returning 1 keeps the
        // enumeration going.
        const auto collect = [](CosObj key, CosObj value, void* data) -> ASBool {
            auto* k = static_cast<Keys*>(data);
            k->names += std::string(VqASAtomGetString(VqCosNameValue(key))) + " ";
            if (VqCosObjGetType(value) == CosInteger)
                k->size = VqCosIntegerValue(value);
            return 1;
        };
        const CosObj trailer = VqCosObjGetOwner(root);
        EXPECT_EQ(VqCosObjGetType(trailer), CosDict);
        VqCosObjEnum(trailer, collect, &keys);
        // Keys are gathered in the order met, each followed by a space, so this one comparison
        // checks both which keys the trailer has and their order.
        EXPECT_EQ(keys.names, row.flags ? "Root Info Size " : "Root Size ");
        EXPECT_EQ(keys.size, row.size);
        VqCosDocClose(d);
    }
}

TEST_F(CosDocServices, ObjectsAreLookedUpByNumber)
{
    ReportCapture reports;
    // Number 0 is counted in Size but names no object. The service refuses it itself, with
    // kBadDocument, before the table can answer with its own code.
    EXPECT_EQ(RaisedCode([&] { VqCosDocGetObjByID(doc, 0); }), kBadDocument);
    EXPECT_TRUE(reports.Saw("Bad input param in function VqCosDocGetObjByID.", kBadDocument));
    // Past the table: refused by the table itself.
    EXPECT_EQ(RaisedCode([&] { VqCosDocGetObjByID(doc, 2); }), kBadParameter);
    EXPECT_TRUE(reports.Saw("XRef: incorrect ID", kBadParameter));
}

TEST_F(CosDocServices, ObjectNumbersGoPast65535)
{
    // Numbers are 32-bit in new numbers, references and look-ups alike.
    CosObj last;
    // The catalog has number 1, so these objects get 2 to 65541, and object k holds k - 2. That is
    // why number 65536 reads 65534 below and the last one reads 65539.
    for (int i = 0; i < 65540; ++i)
        last = VqCosNewInteger(doc, 1, i);
    const ASUns32 number = VqCosObjGetID(last);
    EXPECT_EQ(number, 65541u);
    const CosObj holder = VqCosNewArray(doc, 0, 0);
    VqCosArrayInsert(holder, 0, last);
    // The array holds a reference of its own, but it must name the same object. A number cut to 16
    // bits would turn 65541 into 5 here.
    EXPECT_EQ(VqCosObjGetID(VqCosArrayGet(holder, 0)), 65541u);
    EXPECT_EQ(VqCosIntegerValue(VqCosArrayGet(holder, 0)), 65539);
    EXPECT_EQ(VqCosIntegerValue(VqCosDocGetObjByID(doc, 65536)), 65534);
    EXPECT_EQ(VqCosIntegerValue(VqCosDocGetObjByID(doc, number)), 65539);
}

TEST_F(CosDocServices, TheIdentifierIsReadFromTheTrailer)
{
    // Marker values that are never dereferenced. With no identifier in the trailer the call
    // returns 0 and leaves the outputs for the first part as they were, so a caller must look at
    // the result before using or freeing them.
    char* first = reinterpret_cast<char*>(1);
    char* second = reinterpret_cast<char*>(2);
    ASInt32 firstLength = -1;
    ASInt32 secondLength = -1;
    // The pointers for the second part come before those for the first, in the buffers as in the
    // lengths, although the array in the trailer holds the first part at index 0.
    EXPECT_EQ(VqCosDocGetID(doc, &second, &first, &secondLength, &firstLength), 0);
    EXPECT_EQ(first, reinterpret_cast<char*>(1));
    EXPECT_EQ(firstLength, -1);

    const CosObj trailer = VqCosObjGetOwner(VqCosDocGetRoot(doc));
    const CosObj id = VqCosNewArray(doc, 0, 0);
    VqCosArrayInsert(id, 0, VqCosNewString(doc, 0, "first", 5));
    VqCosArrayInsert(id, 1, VqCosNewString(doc, 0, "second!", 7));
    VqCosDictPut(trailer, Atom("ID"), id);

    // Either part can be asked for alone by passing null for the other. The bytes handed out
    // belong to the caller, who releases them with VqASMemFree, and their extent is given by the
    // length.
    ASSERT_EQ(VqCosDocGetID(doc, nullptr, &first, nullptr, &firstLength), 1);
    EXPECT_EQ(std::string(first, static_cast<std::size_t>(firstLength)), "first");
    VqASMemFree(first);
    ASSERT_EQ(VqCosDocGetID(doc, &second, nullptr, &secondLength, nullptr), 1);
    EXPECT_EQ(std::string(second, static_cast<std::size_t>(secondLength)), "second!");
    VqASMemFree(second);
}

TEST_F(CosDocServices, AClosedOrForeignDocumentIsRefusedWithoutBeingRead)
{
    const CosDoc closed = VqCosDocCreate(0);
    // These handles are taken while the document is open, because the checks at the end need
    // handles that were once valid.
    const CosObj orphan = VqCosNewInteger(closed, 0, 1);
    const CosObj orphanRoot = VqCosDocGetRoot(closed);
    ASSERT_EQ(VqCosDocClose(closed), 1);
    // Freed memory: under AddressSanitizer any read through it would fail
    // the run.
    char* freed = new char[256];
    // Through a volatile, so the compiler does not take the test for a mistake.
    volatile std::uintptr_t freedAddress = reinterpret_cast<std::uintptr_t>(freed);
    delete[] freed;
    const CosDoc foreign = reinterpret_cast<CosDoc>(freedAddress);

    ReportCapture reports;
    // Both kinds of bad handle must be refused alike: one was a document until it was closed, the
    // other points to memory that never held one.
    for (const CosDoc bad : {closed, foreign}) {
        SCOPED_TRACE(bad == closed ? "closed" : "freed");
        EXPECT_EQ(RaisedCode([&] { VqCosDocGetRoot(bad); }), kBadDocument);
        EXPECT_EQ(RaisedCode([&] { VqCosDocGetInfoDict(bad); }), kBadDocument);
        EXPECT_EQ(RaisedCode([&] { VqCosDocGetObjByID(bad, 1); }), kBadDocument);
        EXPECT_EQ(RaisedCode([&] { VqCosDocGetID(bad, nullptr, nullptr, nullptr, nullptr); }), kBadDocument);
        EXPECT_EQ(RaisedCode([&] { VqCosDocClose(bad); }), kBadDocument);
        // From here the document is the place where a new object or a copy would go, so the code
        // changes to kBadParameter.
        EXPECT_EQ(RaisedCode([&] { VqCosNewInteger(bad, 0, 1); }), kBadParameter);
        EXPECT_EQ(RaisedCode([&] { VqCosNewDict(bad, 1, 0); }), kBadParameter);
        // The object to copy lives in the open document, so only the destination can be the reason
        // for the refusal.
        EXPECT_EQ(RaisedCode([&] { VqCosObjCopy(VqCosNewInteger(doc, 0, 1), bad, 1); }), kBadParameter);
        // A handle put together by hand. Its document is bad, so the id 16 must not matter.
        EXPECT_EQ(RaisedCode([&] { VqCosObjDestroy(CosObj{16, bad}); }), kBadDocument);
    }
    EXPECT_TRUE(reports.Saw("Bad input param in function VqCosDocClose.", kBadDocument));
    // Handles of a closed document's objects are refused too.
    EXPECT_EQ(RaisedCode([&] { VqCosObjGetType(orphan); }), kBadDocument);
    // The document is checked before the type: the catalog is no number, yet the error is about
    // its document.
    EXPECT_EQ(RaisedCode([&] { VqCosIntegerValue(orphanRoot); }), kBadDocument);
    EXPECT_EQ(RaisedCode([&] { VqCosObjEqual(orphan, orphan); }), kBadDocument);
    EXPECT_TRUE(reports.Saw("Cannot get cos obj element, due its document is not open.", kBadDocument));
}

TEST_F(CosDocServices, DestroyedObjectsStayDestroyed)
{
    const CosObj item = VqCosNewInteger(doc, 0, 4);
    VqCosObjDestroy(item);
    // Destroying an object a second time, like destroying the null object, does nothing and raises
    // nothing. Reading the destroyed object does raise.
    VqCosObjDestroy(item);
    VqCosObjDestroy(VqCosNewNull());
    EXPECT_EQ(RaisedCode([&] { VqCosIntegerValue(item); }), kBadDocument);
    const CosObj next = VqCosNewInteger(doc, 0, 5);
    // The id of the destroyed object is not handed out again here, so the old handle cannot come
    // to name the new integer.
    EXPECT_GT(next.id, item.id);
    // {0, document} names nothing.
    EXPECT_EQ(RaisedCode([&] { VqCosObjGetType(CosObj{0, doc}); }), kBadDocument);
}

}  // namespace
