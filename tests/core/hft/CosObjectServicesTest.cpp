// Cos objects through CosHFT: every type made direct and indirect, read,
// compared and converted; containers and what they refuse to hold; deep
// copies across documents.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/core/hft/CosTestSupport.h"
#include "tests/core/hft/ReportCapture.h"

namespace {

using namespace vq::hft;
using vqtest::ReportCapture;

using CosObjectServices = vqtest::CosTablesTest;

// Expected codes. A few type errors are written as plain numbers where they occur: 0x4001000F for
// a handle that is no array, 0x4001000E for one that is no dictionary and 0x40010012 for one that
// is no name.
constexpr ASErrorCode kBadParameter = 0x40000003;
constexpr ASErrorCode kNotNumber = 0x40010010;
constexpr ASErrorCode kHasOwner = 0x40010015;
constexpr ASErrorCode kNotPossible = 0x40010017;
constexpr ASErrorCode kOutOfBounds = 0x40010018;
constexpr ASErrorCode kNotReference = 0x4001002C;

// Reads an array into a vector so that one comparison covers its length, order and values. Use it
// only where each element is a number: other types make VqCosIntegerValue raise, as it does for a
// boolean, and fixed elements would arrive rounded.
std::vector<ASInt32> Integers(CosObj array)
{
    std::vector<ASInt32> out;
    for (ASInt32 i = 0; i < VqCosArrayLength(array); ++i)
        out.push_back(VqCosIntegerValue(VqCosArrayGet(array, i)));
    return out;
}

TEST_F(CosObjectServices, EveryTypeMadeDirectAndIndirectReadsBack)
{
    struct Row {
        const char* name;
        CosType type;
        // make gets the document and the indirect flag. check runs on whatever make returned and,
        // for indirect objects, again on the direct object behind it, so each reader is tried with
        // and without a reference in between.
        std::function<CosObj(CosDoc, ASBool)> make;
        std::function<void(CosObj)> check;
    };
    const ASAtom width = Atom("Width");
    const std::vector<Row> rows = {
        {"integer", CosInteger, [](CosDoc d, ASBool i) { return VqCosNewInteger(d, i, -42); },
         [](CosObj o) { EXPECT_EQ(VqCosIntegerValue(o), -42); }},
        {"fixed", CosFixed, [](CosDoc d, ASBool i) { return VqCosNewFixed(d, i, 0x18000); },
         [](CosObj o) { EXPECT_EQ(VqCosFixedValue(o), 0x18000); }},
        {"boolean keeps 2", CosBoolean, [](CosDoc d, ASBool i) { return VqCosNewBoolean(d, i, 2); },
         [](CosObj o) { EXPECT_EQ(VqCosBooleanValue(o), 2); }},
        {"name", CosName, [&](CosDoc d, ASBool i) { return VqCosNewName(d, i, width); },
         [&](CosObj o) { EXPECT_EQ(VqCosNameValue(o), width); }},
        {"string with a zero byte", CosString, [](CosDoc d, ASBool i) { return VqCosNewString(d, i, "a\0b", 3); },
         [](CosObj o) {
             // The length has to come from the call. Taking s as a C string would stop at the zero
             // byte and see just "a".
             ASInt32 n = 0;
             const char* s = VqCosStringValue(o, &n);
             EXPECT_EQ(std::string(s, static_cast<std::size_t>(n)), std::string("a\0b", 3));
         }},
        {"array", CosArray, [](CosDoc d, ASBool i) { return VqCosNewArray(d, i, 0); },
         [](CosObj o) { EXPECT_EQ(VqCosArrayLength(o), 0); }},
        {"dictionary", CosDict, [](CosDoc d, ASBool i) { return VqCosNewDict(d, i, 4); },
         [&](CosObj o) { EXPECT_EQ(VqCosDictKnown(o, width), 0); }},
    };
    for (const Row& row : rows) {
        // The value 2 is there to tell a test for exactly 1 from a test for nonzero; the boolean
        // row likewise shows that 2 is stored as given, not turned into 1.
        for (ASBool indirect : {ASBool{0}, ASBool{1}, ASBool{2}}) {
            SCOPED_TRACE(std::string(row.name) + " indirect flag " + std::to_string(indirect));
            const CosObj obj = row.make(doc, indirect);
            EXPECT_EQ(VqCosObjGetDoc(obj), doc);
            EXPECT_EQ(VqCosObjGetType(obj), row.type);
            EXPECT_EQ(VqCosObjEqual(obj, obj), 1);
            EXPECT_EQ(VqCosObjCompare(obj, obj), 0);
            row.check(obj);
            // Only a flag of exactly 1 makes an indirect object.
            EXPECT_EQ(VqCosObjIsIndirect(obj), indirect == 1);
            if (indirect != 1) {
                // A direct object has no number, so asking for one raises instead of returning 0.
                EXPECT_EQ(RaisedCode([&] { VqCosObjGetID(obj); }), kNotReference);
                continue;
            }
            // The anchor stands for the object; the table gives the direct one,
            // which its anchor owns.
            const ASUns32 number = VqCosObjGetID(obj);
            EXPECT_EQ(VqCosObjGetGeneration(obj), 0);
            const CosObj direct = VqCosDocGetObjByID(doc, number);
            EXPECT_EQ(VqCosObjIsIndirect(direct), 0);
            EXPECT_EQ(VqCosObjGetType(direct), row.type);
            row.check(direct);
            // Compare gives 0 because the owner is the very anchor that make returned, so anchor
            // and direct object lead to each other.
            EXPECT_EQ(VqCosObjCompare(VqCosObjGetOwner(direct), obj), 0);
            // No owner is reported as a handle without a document, not as an error. A fresh anchor
            // is held by no container.
            EXPECT_EQ(VqCosObjGetOwner(obj).doc, nullptr);
            EXPECT_EQ(VqCosObjEqual(obj, direct), 0) << "a reference and its object differ in type";
            EXPECT_EQ(RaisedCode([&] { VqCosObjGetID(direct); }), kNotReference);
        }
    }
    const CosObj null = VqCosNewNull();
    EXPECT_EQ(null.id, 0u);
    EXPECT_EQ(null.doc, nullptr);
    EXPECT_EQ(VqCosObjGetType(null), CosNull);
    // The null object belongs to no document, so its document cannot be asked for, though its type
    // can.
    EXPECT_EQ(RaisedCode([&] { VqCosObjGetDoc(null); }), kNotPossible);
}

TEST_F(CosObjectServices, EqualityAndOrderFollowTypeAndCreation)
{
    // The order in which these objects are made is part of the test: where two objects are not
    // equal, the comparison puts the one made earlier first. Moving a line here can change an
    // expected order below.
    const CosObj five = VqCosNewInteger(doc, 0, 5);
    const CosObj otherFive = VqCosNewInteger(doc, 0, 5);
    const CosObj six = VqCosNewInteger(doc, 0, 6);
    // VqCosNewFixed takes the raw word, so this holds 5/65536 and not 5.0. It has the same word as
    // the integer 5, which shows that equality looks at the type too.
    const CosObj fixedFive = VqCosNewFixed(doc, 0, 5);
    const CosObj text = VqCosNewString(doc, 0, "abc", 3);
    // Unlike integers, two strings with the same bytes are not equal. This one was made after
    // text, so comparing it with text gives 1.
    const CosObj sameText = VqCosNewString(doc, 0, "abc", 3);
    const CosObj anchor = VqCosNewDict(doc, 1, 0);
    // A container holding the anchor holds a reference of its own to the object.
    const CosObj holder = VqCosNewArray(doc, 0, 0);
    VqCosArrayPut(holder, 0, anchor);
    const CosObj reference = VqCosArrayGet(holder, 0);

    struct Row {
        const char* name;
        CosObj a;
        CosObj b;
        ASBool equal;
        ASInt32 order;
    };
    // In each row the order is 0 exactly where the objects are equal. An anchor and the object it
    // names are two different things: they are unequal, and the anchor comes after its object.
    const Row rows[] = {
        {"integers of one value", five, otherFive, 1, 0},
        {"integers of two values, older first", five, six, 0, -1},
        {"integers of two values, newer first", six, five, 0, 1},
        {"integer and fixed of one word", five, fixedFive, 0, -1},
        {"strings of the same bytes", sameText, text, 0, 1},
        {"references to one object", reference, anchor, 1, 0},
        {"reference and the object it names", anchor, VqCosDocGetObjByID(doc, VqCosObjGetID(anchor)), 0, 1},
        {"null objects", VqCosNewNull(), VqCosNewNull(), 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VqCosObjEqual(row.a, row.b), row.equal);
        EXPECT_EQ(VqCosObjCompare(row.a, row.b), row.order);
    }
    // The reference in the array has an id of its own, yet it equals the anchor, because
    // references are compared by the object they name. Comparing ids is therefore no test for the
    // same object.
    EXPECT_NE(reference.id, anchor.id);
    // Asking a reference for its type gives the type of the object behind it, so callers need
    // VqCosObjIsIndirect to notice a reference.
    EXPECT_EQ(VqCosObjGetType(reference), CosDict);
}

TEST_F(CosObjectServices, NumbersConvertBetweenIntegerAndFixed)
{
    struct Row {
        const char* name;
        ASFixed fixed;
        ASInt32 integer;
    };
    // Fixed values count in 1/65536, so 0x18000 is 98304/65536 = 1.5. The results fit adding a
    // half and rounding down: 1.5 gives 2, 1.25 gives 1, and -1.5 becomes -1.0 and so -1, not -2.
    const Row rows[] = {
        {"1.5 rounds up", 0x18000, 2},
        {"2.5 rounds up", 0x28000, 3},
        {"-1.5 rounds up", -0x18000, -1},
        {"1.25 rounds down", 0x14000, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VqCosIntegerValue(VqCosNewFixed(doc, 0, row.fixed)), row.integer);
    }
    // An integer is scaled on the way to fixed: 3 * 0x10000 = 0x30000.
    EXPECT_EQ(VqCosFixedValue(VqCosNewInteger(doc, 0, 3)), 0x30000);
    // A reference reads as the number it names.
    EXPECT_EQ(VqCosFixedValue(VqCosNewInteger(doc, 1, -2)), -0x20000);

    ReportCapture reports;
    // Only integer and fixed convert into each other. A boolean also holds a number but is
    // refused.
    EXPECT_EQ(RaisedCode([&] { VqCosIntegerValue(VqCosNewBoolean(doc, 0, 1)); }), kNotNumber);
    EXPECT_TRUE(reports.Saw("This cos object is not integer type.", kNotNumber));
}

TEST_F(CosObjectServices, ContainersRefuseAnObjectHeldElsewhereAndTakeReferencesAsNewElements)
{
    const CosObj first = VqCosNewArray(doc, 0, 0);
    const CosObj second = VqCosNewArray(doc, 0, 0);
    const CosObj dict = VqCosNewDict(doc, 0, 0);
    const CosObj item = VqCosNewInteger(doc, 0, 7);
    // From here on item is owned by first. A direct object can have one owner only, and the
    // refusals below all rest on that.
    VqCosArrayPut(first, 0, item);

    {
        ReportCapture reports;
        EXPECT_EQ(RaisedCode([&] { VqCosArrayInsert(second, 0, item); }), kHasOwner);
        // The failure is reported twice with one code, first for the owner that could not be set
        // and then for the array operation that needed it.
        EXPECT_TRUE(reports.Saw("Cannot set owner of cos object, due cos object already have owner.", kHasOwner));
        EXPECT_TRUE(reports.Saw("Cannot put new item to array object, due cannot set owner of inserted object.",
                                kHasOwner));
        EXPECT_EQ(RaisedCode([&] { VqCosDictPut(dict, Atom("K"), item); }), kHasOwner);
        // Also at its own position.
        EXPECT_EQ(RaisedCode([&] { VqCosArrayPut(first, 0, item); }), kHasOwner);
    }
    // A refused call changes nothing: no empty slot is left in the array, no key in the
    // dictionary, and item keeps its owner.
    EXPECT_EQ(VqCosArrayLength(second), 0);
    EXPECT_EQ(VqCosDictKnown(dict, Atom("K")), 0);
    EXPECT_EQ(VqCosObjCompare(VqCosObjGetOwner(item), first), 0);

    // Replaced by a put, the old item is free to go elsewhere.
    VqCosArrayPut(first, 0, VqCosNewInteger(doc, 0, 8));
    // The replaced item is released, not destroyed: the handle stays good and has no owner, so the
    // dictionary can take it next.
    EXPECT_EQ(VqCosObjGetOwner(item).doc, nullptr);
    VqCosDictPut(dict, Atom("K"), item);
    EXPECT_EQ(VqCosObjCompare(VqCosObjGetOwner(item), dict), 0);

    // An anchor, or a reference another container holds, goes in as a new
    // reference element; the anchor stays unowned.
    const CosObj anchor = VqCosNewString(doc, 1, "x", 1);
    VqCosArrayPut(second, 0, anchor);
    // The array's reference is not moved. The dictionary gets a reference of its own, so
    // afterwards there are three ids for one string: the anchor, the array element and the
    // dictionary value.
    VqCosDictPut(dict, Atom("R"), VqCosArrayGet(second, 0));
    const CosObj inArray = VqCosArrayGet(second, 0);
    const CosObj inDict = VqCosDictGet(dict, Atom("R"));
    EXPECT_NE(inArray.id, anchor.id);
    EXPECT_NE(inDict.id, inArray.id);
    EXPECT_EQ(VqCosObjEqual(inDict, anchor), 1);
    EXPECT_EQ(VqCosObjGetType(inDict), CosString);
    EXPECT_EQ(VqCosObjGetOwner(anchor).doc, nullptr);

    // Objects of another document are bad input.
    const CosDoc other = VqCosDocCreate(0);
    // The new integer has no owner, so only its document can cause the refusal, and the code is
    // kBadParameter rather than kHasOwner. To bring an object over from another document, copy it
    // with VqCosObjCopy.
    EXPECT_EQ(RaisedCode([&] { VqCosArrayPut(first, 0, VqCosNewInteger(other, 0, 1)); }), kBadParameter);
    EXPECT_EQ(RaisedCode([&] { VqCosDictPut(dict, Atom("O"), VqCosNewInteger(other, 0, 1)); }), kBadParameter);
    VqCosDocClose(other);
}

TEST_F(CosObjectServices, AContainerIsRefusedInsideItself)
{
    // Containers that nothing holds yet, so only the cycle can refuse them.
    const CosObj array = VqCosNewArray(doc, 0, 0);
    const CosObj dict = VqCosNewDict(doc, 0, 0);
    const CosObj outer = VqCosNewArray(doc, 0, 0);
    const CosObj middle = VqCosNewDict(doc, 0, 0);
    const CosObj inner = VqCosNewArray(doc, 0, 0);
    // The nesting is outer, then middle, then inner. Only outer stays without an owner, so it is
    // the one that can be offered to its own contents without failing as already held.
    VqCosDictPut(middle, Atom("Inner"), inner);
    VqCosArrayInsert(outer, 0, middle);
    const CosObj indirect = VqCosNewArray(doc, 1, 0);
    const CosObj indirectDirect = VqCosDocGetObjByID(doc, VqCosObjGetID(indirect));

    struct Row {
        const char* name;
        std::function<void()> put;
    };
    // Besides putting a container directly into itself, the rows offer outer to containers one and
    // two levels inside it, so a check of the direct owner alone would miss the last level. The
    // put at index 2 also shows that a refused put must not have grown the empty array.
    const Row rows[] = {
        {"array into itself", [&] { VqCosArrayInsert(array, 0, array); }},
        {"array into itself by put", [&] { VqCosArrayPut(array, 2, array); }},
        {"dictionary into itself", [&] { VqCosDictPut(dict, Atom("Self"), dict); }},
        {"array into the array two levels inside it", [&] { VqCosArrayInsert(inner, 0, outer); }},
        {"array into the dictionary inside it", [&] { VqCosDictPut(middle, Atom("Up"), outer); }},
    };
    ReportCapture reports;
    // The rows share their containers and run one after another, so a refused call that left
    // something behind would show in the checks after the loop.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RaisedCode(row.put), kNotPossible);
    }
    EXPECT_TRUE(reports.Saw("Cannot set owner of cos object, due cos object would contain itself.", kNotPossible));
    EXPECT_EQ(VqCosArrayLength(array), 0);
    EXPECT_EQ(VqCosArrayLength(inner), 0);
    EXPECT_EQ(VqCosDictKnown(dict, Atom("Self")), 0);
    EXPECT_EQ(VqCosDictKnown(middle, Atom("Up")), 0);
    EXPECT_EQ(VqCosObjGetOwner(outer).doc, nullptr);
    // The direct object of an indirect one is held by its anchor already; its
    // reference is no cycle, as it goes in as a new element.
    EXPECT_EQ(RaisedCode([&] { VqCosArrayInsert(indirect, 0, indirectDirect); }), kHasOwner);
    // The anchor goes in as a reference, so an indirect array may list itself. Code that walks
    // through references must therefore be ready for cycles, though direct nesting has none.
    VqCosArrayInsert(indirect, 0, indirect);
    // The refused insertion left inner usable: it still takes an ordinary element.
    VqCosArrayInsert(inner, 0, VqCosNewInteger(doc, 0, 1));
    EXPECT_EQ(VqCosObjGetType(VqCosArrayGet(indirect, 0)), CosArray);
}

TEST_F(CosObjectServices, ArraysGrowInsertAndRemoveByPositionAndByValue)
{
    const CosObj array = VqCosNewArray(doc, 0, 0);
    // A put beyond the end fills the gap with null entries: index 5 in an empty array gives length
    // 6, with nulls at 0 to 4.
    VqCosArrayPut(array, 5, VqCosNewInteger(doc, 0, 1));
    ASSERT_EQ(VqCosArrayLength(array), 6);
    for (ASInt32 i = 0; i < 5; ++i) {
        const CosObj gap = VqCosArrayGet(array, i);
        EXPECT_EQ(gap.id, 0u);
        EXPECT_EQ(gap.doc, nullptr);
    }
    EXPECT_EQ(RaisedCode([&] { VqCosArrayGet(array, 6); }), kOutOfBounds);
    EXPECT_EQ(RaisedCode([&] { VqCosArrayGet(array, -1); }), kOutOfBounds);
    // Position errors have two codes: reading outside the array raises kOutOfBounds, while a
    // negative position in a put or a removal raises kBadParameter.
    EXPECT_EQ(RaisedCode([&] { VqCosArrayPut(array, -1, VqCosNewNull()); }), kBadParameter);

    // The null object matches every null entry.
    VqCosArrayRemove(array, VqCosNewNull());
    // All five gaps are gone after one call, and the integer from position 5 has moved to 0.
    EXPECT_EQ(Integers(array), (std::vector<ASInt32>{1}));

    const CosObj values = VqCosNewArray(doc, 0, 0);
    // An insertion position past the end appends and, unlike a put, leaves no gap. The four calls
    // give 5, 7, 5, 5, and inserting 6 at position 1 then gives 5, 6, 7, 5, 5.
    for (ASInt32 v : {5, 7, 5, 5})
        VqCosArrayInsert(values, 100, VqCosNewInteger(doc, 0, v));
    VqCosArrayInsert(values, 1, VqCosNewInteger(doc, 0, 6));
    EXPECT_EQ(Integers(values), (std::vector<ASInt32>{5, 6, 7, 5, 5}));
    // Removing a value that is not there is no error and leaves the array alone.
    VqCosArrayRemove(values, VqCosNewInteger(doc, 0, 9));
    EXPECT_EQ(VqCosArrayLength(values), 5);
    // Scalars compare by value: every 5 goes, the run at the end included.
    VqCosArrayRemove(values, VqCosNewInteger(doc, 0, 5));
    // From 5, 6, 7, 5, 5 just 6 and 7 remain. The two neighbouring fives matter: a loop that
    // stepped on after each removal would skip the second.
    EXPECT_EQ(Integers(values), (std::vector<ASInt32>{6, 7}));
    // The handle is taken before the removal, as the position afterwards names another element.
    // The removed object lives on without an owner.
    const CosObj removed = VqCosArrayGet(values, 0);
    VqCosArrayRemoveNth(values, 0);
    EXPECT_EQ(Integers(values), (std::vector<ASInt32>{7}));
    EXPECT_EQ(VqCosObjGetOwner(removed).doc, nullptr);
    EXPECT_EQ(RaisedCode([&] { VqCosArrayRemoveNth(values, -1); }), kBadParameter);
    EXPECT_EQ(RaisedCode([&] { VqCosArrayLength(VqCosNewDict(doc, 0, 0)); }), 0x4001000F);
    // A reference to an array stands for it.
    const CosObj indirect = VqCosNewArray(doc, 1, 0);
    // The insertion goes through the anchor, and the next line reads the direct array by number,
    // so both handles must reach the same elements.
    VqCosArrayInsert(indirect, 0, VqCosNewInteger(doc, 0, 3));
    EXPECT_EQ(Integers(VqCosDocGetObjByID(doc, VqCosObjGetID(indirect))), (std::vector<ASInt32>{3}));
}

TEST_F(CosObjectServices, DictionariesKeepTheOrderOfFirstInsertion)
{
    const CosObj dict = VqCosNewDict(doc, 0, 0);
    const ASAtom a = Atom("A"), b = Atom("B"), c = Atom("C");
    VqCosDictPut(dict, a, VqCosNewInteger(doc, 0, 1));
    VqCosDictPut(dict, b, VqCosNewInteger(doc, 0, 2));
    VqCosDictPut(dict, c, VqCosNewInteger(doc, 0, 3));
    // The old value is kept to show below that a replaced dictionary value loses its owner, as a
    // replaced array element does.
    const CosObj oldA = VqCosDictGet(dict, a);
    // Replacing a value keeps the place of its key: A still comes first, now with 10.
    VqCosDictPut(dict, a, VqCosNewInteger(doc, 0, 10));
    VqCosDictRemove(dict, b);
    // B comes back after being removed. As C is taken out next, the result is A, B whichever side
    // of C the returning B took.
    VqCosDictPut(dict, b, VqCosNewInteger(doc, 0, 20));
    // Putting the null object removes; under an absent key it does nothing.
    VqCosDictPut(dict, c, VqCosNewNull());
    VqCosDictPut(dict, Atom("Absent"), VqCosNewNull());
    VqCosDictRemove(dict, Atom("Absent"));

    struct Seen {
        std::vector<std::string> keys;
        std::vector<ASInt32> values;
    } seen;
    const auto collect = [](CosObj key, CosObj value, void* data) -> ASBool {
        auto* s = static_cast<Seen*>(data);
        // The atom's text is copied into a std::string at once, so the collected keys do not
        // depend on the library's memory.
        s->keys.push_back(VqASAtomGetString(VqCosNameValue(key)));
        s->values.push_back(VqCosIntegerValue(value));
        return 1;
    };
    // A result of 1 means that the enumeration ran to its end. The removed C and the key Absent
    // must not turn up.
    EXPECT_EQ(VqCosObjEnum(dict, collect, &seen), 1);
    EXPECT_EQ(seen.keys, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(seen.values, (std::vector<ASInt32>{10, 20}));
    EXPECT_EQ(VqCosObjGetOwner(oldA).doc, nullptr);
    // Reading a missing key gives the null object without raising. Asking something that is no
    // dictionary does raise, as the last check shows.
    EXPECT_EQ(VqCosDictGet(dict, c).doc, nullptr);
    EXPECT_EQ(VqCosDictKnown(dict, c), 0);
    EXPECT_EQ(RaisedCode([&] { VqCosDictGet(VqCosNewInteger(doc, 0, 1), a); }), 0x4001000E);
}

// Names made, read and used as keys by their bytes: within an atom's length
// and beyond it, and with a byte no atom's text can hold.
TEST_F(CosObjectServices, NamesOfAnyLengthAreMadeReadAndUsedAsKeys)
{
    // Builds the string from pointer and length, since the name may contain a zero byte.
    const auto bytesOf = [](CosObj name) {
        ASInt32 n = 0;
        const char* b = VqCosNameGetBytes(name, &n);
        return std::string(b, static_cast<std::size_t>(n));
    };
    const std::string withNul("a\0b", 3);
    for (const std::string& key : {std::string("K"), std::string(127, 'k'), std::string(128, 'k'),
                                   std::string(140, 'k'), std::string(300, 'k'), withNul}) {
        // The sizes sit around the limit: 127 is the longest that still has an atom, 128 the first
        // without one, and 300 is a length that would not fit in one byte. The key of size 3 is
        // the one with the zero byte.
        SCOPED_TRACE(key.size());
        const auto length = static_cast<ASInt32>(key.size());
        const CosObj name = VqCosNewNameFromBytes(doc, 0, key.data(), length);
        EXPECT_EQ(bytesOf(name), key);
        // Names of more than 127 bytes, or with a zero byte, have no atom and read as ASAtomNull.
        // Code that must handle any name has to use VqCosNameGetBytes, since ASAtomNull does not
        // say which name it was.
        const bool atomic = key.size() <= 127 && key != withNul;
        EXPECT_EQ(VqCosNameValue(name), atomic ? Atom(key.c_str()) : ASAtomNull);

        // A key one byte apart is another key; a second put replaces.
        std::string other = key;
        // The difference is in the last byte, where shortcuts would miss it: cutting keys at 127
        // bytes would merge the long pairs, and stopping at a zero byte would merge "a\0b" with
        // "a\0j".
        other.back() = 'j';
        const CosObj dict = VqCosNewDict(doc, 0, 0);
        VqCosDictPutByName(dict, key.data(), length, VqCosNewInteger(doc, 0, 1));
        VqCosDictPutByName(dict, other.data(), length, VqCosNewInteger(doc, 0, 2));
        VqCosDictPutByName(dict, key.data(), length, VqCosNewInteger(doc, 0, 3));
        // The third call replaced the 1 stored under key and left the value of other alone.
        EXPECT_EQ(VqCosIntegerValue(VqCosDictGetByName(dict, key.data(), length)), 3);
        EXPECT_EQ(VqCosIntegerValue(VqCosDictGetByName(dict, other.data(), length)), 2);
        std::vector<std::string> keys;
        VqCosObjEnum(
            dict,
            [](CosObj k, CosObj, void* data) -> ASBool {
                ASInt32 n = 0;
                const char* b = VqCosNameGetBytes(k, &n);
                static_cast<std::vector<std::string>*>(data)->emplace_back(b, static_cast<std::size_t>(n));
                return 1;
            },
            &keys);
        // Key comes first although it was put again after other, so replacing keeps the place here
        // too, and there is no second entry for it.
        EXPECT_EQ(keys, (std::vector<std::string>{key, other}));
        // The null object removes; a key never put reads as null.
        VqCosDictPutByName(dict, key.data(), length, VqCosNewNull());
        EXPECT_EQ(VqCosObjGetType(VqCosDictGetByName(dict, key.data(), length)), CosNull);
        // One byte longer than a key that was in use, so a look-up that compared only the
        // beginning would be caught.
        const std::string absent = key + "z";
        EXPECT_EQ(VqCosObjGetType(VqCosDictGetByName(dict, absent.data(), length + 1)), CosNull);
    }
    // Both arguments are wrong here, and the missing length pointer is reported first. With a
    // valid pointer the next call gets as far as the type error.
    EXPECT_EQ(RaisedCode([&] { VqCosNameGetBytes(VqCosNewInteger(doc, 0, 1), nullptr); }), kBadParameter);
    ASInt32 n = 0;
    EXPECT_EQ(RaisedCode([&] { VqCosNameGetBytes(VqCosNewInteger(doc, 0, 1), &n); }), 0x40010012);
    EXPECT_EQ(RaisedCode([&] { VqCosDictGetByName(VqCosNewInteger(doc, 0, 1), "K", 1); }), 0x4001000E);
}

TEST_F(CosObjectServices, EnumerationStopsWhenTheProcedureSaysSo)
{
    // The array is indirect, so the enumeration has to follow the anchor to reach the elements.
    const CosObj array = VqCosNewArray(doc, 1, 0);
    // Each position is past the end at that moment, 1 in an empty array for example, so the calls
    // append and give 1, 2, 3.
    for (ASInt32 v : {1, 2, 3})
        VqCosArrayInsert(array, v, VqCosNewInteger(doc, 0, v));
    int calls = 0;
    // Counts its calls through data and returns 1 on the first, as 1 < 2, and 0 on the second.
    const auto stopAtSecond = [](CosObj, CosObj value, void* data) -> ASBool {
        // For an array the second argument is the null object, unlike for a dictionary, where it
        // is the value under the key.
        EXPECT_EQ(value.doc, nullptr);
        return ++*static_cast<int*>(data) < 2;
    };
    // A result of 0 means that the procedure stopped the enumeration; the third element is never
    // visited.
    EXPECT_EQ(VqCosObjEnum(array, stopAtSecond, &calls), 0);
    EXPECT_EQ(calls, 2);
    calls = 0;
    // An object that is no container has nothing to enumerate: the procedure is not called, and
    // the result is 1 as for a complete run.
    EXPECT_EQ(VqCosObjEnum(VqCosNewInteger(doc, 0, 1), stopAtSecond, &calls), 1);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(RaisedCode([&] { VqCosObjEnum(array, nullptr, nullptr); }), kBadParameter);
}

TEST_F(CosObjectServices, StringsHandOutTheirBytesInThreeWays)
{
    const CosObj text = VqCosNewString(doc, 0, "0123456789", 10);
    VqCosStringSetHexFlag(text, 1);
    EXPECT_EQ(VqCosStringGetHexFlag(text), 1);

    char buffer[16];
    // The dots mark bytes that were not written, so the checks can see where each copy ended.
    std::memset(buffer, '.', sizeof buffer);
    ASInt32 length = 0;
    // With a size of 3 only three bytes are copied and no zero byte follows, but length still
    // reports the full 10. A caller notices a shortened copy by a length greater than the size
    // passed.
    EXPECT_EQ(VqCosStringValueSafe(text, buffer, 3, &length), buffer);
    EXPECT_EQ(length, 10);
    EXPECT_EQ(std::string(buffer, 5), "012..");
    // A size of 0 promises room for the whole value.
    VqCosStringValueSafe(text, buffer, 0, &length);
    // All ten digits are copied and the eleventh byte is still a dot, so here too no terminator is
    // added. The buffer must not be read as a C string.
    EXPECT_EQ(std::string(buffer, 11), "0123456789.");
    // Without a buffer there is nothing to copy to, and the result is null rather than an error.
    EXPECT_EQ(VqCosStringValueSafe(text, nullptr, 0, &length), nullptr);
    EXPECT_EQ(RaisedCode([&] { VqCosStringValueSafe(text, buffer, -1, &length); }), kBadParameter);
    EXPECT_EQ(RaisedCode([&] { VqCosStringValue(text, nullptr); }), kBadParameter);

    // A null pointer with length 0 makes a valid empty string; with length 2, as in the last
    // check, it is refused. The copy of an empty string is still a real block, which the caller
    // must free.
    char* copy = VqCosStringValueCopy(VqCosNewString(doc, 0, nullptr, 0), &length);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(copy[0], 0);
    // The copy ends in two zero bytes, unlike the buffer filled by VqCosStringValueSafe.
    EXPECT_EQ(copy[1], 0);
    VqASMemFree(copy);
    EXPECT_EQ(RaisedCode([] { VqCosNewString(nullptr, 0, "a", 1); }), kBadParameter);
    EXPECT_EQ(RaisedCode([&] { VqCosNewString(doc, 0, "a", -1); }), kBadParameter);
    EXPECT_EQ(RaisedCode([&] { VqCosNewString(doc, 0, nullptr, 2); }), kBadParameter);
}

// The source document of the copies: [1 (3 0 R) 2], where object 3 is
// [(text) /Name] and the array is object 4.
class CosCopyServices : public vqtest::CosTablesTest {
protected:
    // Makes both documents itself: source to copy from and the inherited doc to copy into. The
    // base class's set-up is not called.
    void SetUp() override
    {
        // The Info dictionary is needed for the numbering: catalog and Info take 1 and 2, so the
        // first indirect object made afterwards is 3.
        source = VqCosDocCreate(kCosDocCreateInfoDict);
        doc = VqCosDocCreate(0);
        three = VqCosNewArray(source, 1, 0);
        ASSERT_EQ(VqCosObjGetID(three), 3u);
        const CosObj text = VqCosNewString(source, 0, "text", 4);
        // Set so that the tests can see whether a copy keeps the flag along with the bytes.
        VqCosStringSetHexFlag(text, 1);
        VqCosArrayInsert(three, 0, text);
        VqCosArrayInsert(three, 1, VqCosNewName(source, 0, Atom("Name")));
        // The list is direct and has no number of its own. Its middle element is a reference to
        // three, and what happens to that element is what the copy flag decides.
        list = VqCosNewArray(source, 0, 0);
        VqCosArrayInsert(list, 0, VqCosNewInteger(source, 0, 1));
        VqCosArrayInsert(list, 1, three);
        VqCosArrayInsert(list, 2, VqCosNewInteger(source, 0, 2));
    }
    void TearDown() override
    {
        // Only source is closed here, as it belongs to this class; the rest is left to the base
        // class.
        VqCosDocClose(source);
        CosTablesTest::TearDown();
    }

    CosDoc source = nullptr;
    CosObj three;
    CosObj list;
};

TEST_F(CosCopyServices, FlagZeroLeavesReferencesInsideContainersOut)
{
    const CosObj copy = VqCosObjCopy(list, doc, 0);
    EXPECT_EQ(VqCosObjGetDoc(copy), doc);
    // The reference is dropped, not replaced by a null entry, so the element after it moves up
    // from position 2 to 1. Positions in such a copy need not match those in the source.
    EXPECT_EQ(Integers(copy), (std::vector<ASInt32>{1, 2}));
    // Any flag but 1 does the same.
    EXPECT_EQ(Integers(VqCosObjCopy(list, doc, 2)), (std::vector<ASInt32>{1, 2}));
}

TEST_F(CosCopyServices, FlagOneCopiesTheReferencedObjectUnderANewNumber)
{
    // With flag 1 the reference keeps its place in the copy, and the object behind it is copied
    // into doc as well.
    const CosObj copy = VqCosObjCopy(list, doc, 1);
    ASSERT_EQ(VqCosArrayLength(copy), 3);
    EXPECT_EQ(VqCosIntegerValue(VqCosArrayGet(copy, 0)), 1);
    EXPECT_EQ(VqCosIntegerValue(VqCosArrayGet(copy, 2)), 2);
    const CosObj reference = VqCosArrayGet(copy, 1);
    ASSERT_EQ(VqCosObjIsIndirect(reference), 1);
    // A new document holds objects 0 and 1: the copy gets number 2.
    const ASUns32 number = VqCosObjGetID(reference);
    EXPECT_EQ(number, 2u);
    EXPECT_EQ(VqCosObjGetGeneration(reference), 0);
    // The direct object is fetched by number to show that it is really in the table of doc, with
    // its own elements copied too.
    const CosObj object = VqCosDocGetObjByID(doc, number);
    ASSERT_EQ(VqCosObjGetType(object), CosArray);
    ASSERT_EQ(VqCosArrayLength(object), 2);
    const CosObj text = VqCosArrayGet(object, 0);
    ASInt32 length = 0;
    EXPECT_EQ(std::string(VqCosStringValue(text, &length), 4), "text");
    EXPECT_EQ(VqCosStringGetHexFlag(text), 1);
    EXPECT_EQ(VqCosNameValue(VqCosArrayGet(object, 1)), Atom("Name"));
    EXPECT_EQ(VqCosObjGetType(reference), CosArray);
    // Reached as itself, the copied object names its number through its
    // anchor, as one read from a file does: a writer handed it refers to it
    // rather than numbering a copy of it.
    const CosObj anchor = VqCosObjGetOwner(object);
    ASSERT_EQ(VqCosObjIsIndirect(anchor), 1);
    EXPECT_EQ(VqCosObjGetID(anchor), number);
    EXPECT_TRUE(VqCosObjEqual(anchor, reference));
    // The source is untouched.
    EXPECT_EQ(VqCosArrayLength(list), 3);
    EXPECT_EQ(RaisedCode([&] { VqCosObjCopy(list, nullptr, 1); }), kBadParameter);
}

TEST_F(CosCopyServices, ACycleEndsAndAnObjectReachedTwiceIsCopiedOnce)
{
    // 3 refers to a new object, which refers back to 3; the list refers to
    // 3 a second time.
    const CosObj next = VqCosNewDict(source, 1, 0);
    // Together with the next two lines this gives the list two references to 3, and a loop from 3
    // to next and back. A copy that did not remember what it had already copied would never end.
    VqCosDictPut(next, Atom("Back"), three);
    VqCosArrayInsert(three, 2, next);
    VqCosArrayInsert(list, 3, three);

    const CosObj copy = VqCosObjCopy(list, doc, 1);
    ASSERT_EQ(VqCosArrayLength(copy), 4);
    const ASUns32 newThree = VqCosObjGetID(VqCosArrayGet(copy, 1));
    // Both references in the copied list name one new object, so sharing survives the copy.
    EXPECT_EQ(VqCosObjGetID(VqCosArrayGet(copy, 3)), newThree);
    const CosObj threeCopy = VqCosDocGetObjByID(doc, newThree);
    const CosObj nextRef = VqCosArrayGet(threeCopy, 2);
    EXPECT_NE(VqCosObjGetID(nextRef), newThree);
    // The loop is closed inside doc: Back leads to the new number of three and not to its number
    // in the source.
    EXPECT_EQ(VqCosObjGetID(VqCosDictGet(nextRef, Atom("Back"))), newThree);
    // Two objects were numbered, no more.
    EXPECT_EQ(RaisedCode([&] { VqCosDocGetObjByID(doc, 4); }), kBadParameter);

    // A copy into the source document itself works the same way.
    const CosObj self = VqCosObjCopy(three, source, 1);
    EXPECT_EQ(VqCosObjGetDoc(self), source);
    EXPECT_NE(VqCosObjGetID(self), 3u);
    // Three elements, because next was added to three earlier in this test.
    EXPECT_EQ(VqCosArrayLength(self), 3);
}

TEST_F(CosCopyServices, ADeepNestingOfDirectContainersCopies)
{
    // Built from the inside out, so that no put climbs a long owner chain.
    CosObj root = VqCosNewArray(source, 0, 0);
    VqCosArrayInsert(root, 0, VqCosNewInteger(source, 0, 99));
    // Each step puts the nest built so far into a fresh array that has no owner. Adding the levels
    // from the outside in would make the cycle check climb all owners above each time, about 200
    // million steps in total.
    for (int i = 0; i < 20000; ++i) {
        const CosObj outer = VqCosNewArray(source, 0, 0);
        VqCosArrayInsert(outer, 0, root);
        root = outer;
    }
    // A copy that called itself for each level would go 20,000 calls deep here.
    CosObj at = VqCosObjCopy(root, doc, 1);
    for (int i = 0; i < 20000; ++i)
        at = VqCosArrayGet(at, 0);
    // The walk down has passed the 20,000 outer arrays, so at is the innermost one and its only
    // element is the 99 put in first.
    EXPECT_EQ(VqCosIntegerValue(VqCosArrayGet(at, 0)), 99);
}

}  // namespace
