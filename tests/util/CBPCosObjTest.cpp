// The Cos wrappers over the real core: number conversions, copies that keep
// or follow references (cycles and long chains included), searches by
// enumeration, and the library error values of dictionaries and arrays.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Libraries/ZURid/Utilities/pdf/CBPCosArray.h"
#include "Libraries/ZURid/Utilities/pdf/CBPCosDict.h"
#include "tests/util/PdfUtilSupport.h"

namespace {

using namespace vq::hft;
using utiltest::kNoLibError;
using utiltest::LibError;

// Runs the Cos object, dictionary and array wrappers against documents in memory and checks what
// they return or throw. Tests either put values into new objects of the fixture's doc or build a
// small PDF with PdfBuilder, Read it and reach the object under test with Entry. Failures are
// compared as numbers: LibError runs a lambda and yields the library value thrown, or kNoLibError
// if nothing was. Same compares object identity, which is how the copy tests tell a kept reference
// from a fresh inline copy.
class CosWrappers : public utiltest::CoreUtil {
protected:
    static bool Same(CosObj a, CosObj b) { return VqCosObjEqual(a, b) != 0; }
};

TEST_F(CosWrappers, NumbersConvertBetweenFixedAndIntegers)
{
    // The integers follow from adding half a unit (0x8000) and shifting right by 16. For -0x18000
    // that is -98304 + 32768 = -65536, giving -1. For 0x7FFFC000 the sum is 0x80004000, which no
    // longer fits a signed 32-bit value, so 32768 comes out only if the sum is made in a wider
    // type.
    struct Case {
        const char* name;
        ASFixed stored;
        ASInt32 integer;
    } reads[] = {
        {"1.5 rounds up", 0x18000, 2},
        {"-1.5 rounds toward plus infinity", -0x18000, -1},
        {"the largest half keeps its 32-bit value", 0x7FFFC000, 32768},
        {"-0.25 rounds to zero", -0x4000, 0},
    };
    for (const Case& c : reads) {
        SCOPED_TRACE(c.name);
        const CBPCosObj fixed(doc, VqCosNewFixed(doc, 0, c.stored));
        EXPECT_EQ(fixed.GetInteger(), c.integer);
        EXPECT_EQ(fixed.GetFixed(), c.stored);
    }

    // Doubles are scaled by 65536 and rounded half away from zero, unlike the reads above, where
    // halves go up. 1.0 / 131072 scales to 0.5 and is stored as 1, and its negative is stored as
    // -1. Values out of range must clamp, not wrap.
    struct Put {
        const char* name;
        double value;
        ASFixed stored;
    } puts[] = {
        {"a positive half unit rounds away from zero", 1.0 / 131072, 1},
        {"a negative half unit rounds away from zero", -1.0 / 131072, -1},
        {"-0.5", -0.5, -32768},
        {"beyond the fixed range saturates", 1e12, ASFixedMax},
        {"below it too", -1e12, ASFixedMin},
    };
    CBPCosDict dict(doc, false, 4);
    for (const Put& p : puts) {
        SCOPED_TRACE(p.name);
        dict.PutDouble(Atom("V"), p.value, false);
        EXPECT_EQ(VqCosFixedValue(dict.Get(Atom("V"), true)), p.stored);
        // The constructor taking a double must convert just as PutDouble does, so both are held to
        // the same table.
        CBPCosObj made(doc, p.value);
        EXPECT_EQ(VqCosFixedValue(made.GetObj()), p.stored);
    }

    // Integers read as other numbers: exact as doubles, saturated as fixed.
    const CBPCosObj big(doc, ASInt32{100000});
    EXPECT_EQ(big.GetDouble(), 100000.0);
    // A fixed value has 16 integer bits including the sign, so it ends just below 32768 and 100000
    // cannot fit.
    EXPECT_EQ(big.GetFixed(), ASFixedMax);
    EXPECT_EQ(CBPCosObj(doc, ASInt32{-3}).GetFixed(), -3 * 65536);
    dict.PutInteger(Atom("I"), 70000, false);
    // 70000 is also beyond the fixed range, so this fails if GetDouble reads an integer by way of
    // a fixed value.
    EXPECT_EQ(dict.GetDouble(Atom("I"), true), 70000.0);
}

TEST_F(CosWrappers, CopyKeepsOrFollowsReferencesAndEndsOnCycles)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /A 2 0 R >>");
    // Object 2 holds one entry for each case: a reference to itself, direct values, and two
    // references to the same object 3. The doubled backslash in C++ leaves an escaped parenthesis
    // in the PDF, so the string is the four bytes s)tr.
    b.Object(2, "<< /Me 2 0 R /Name /N /Arr [1 2.5 (s\\)tr) true null] /Shared 3 0 R /Again 3 0 R >>");
    b.Object(3, "<< /Leaf 1 /Back [2 0 R] >>");
    const CosDoc d = Read(b);
    const CosObj a = Entry(d, "A");

    CBPCosObj wrapper(d, a);
    // Copy(true) on an indirect object makes nothing new and hands back the same object.
    EXPECT_TRUE(Same(wrapper.Copy(true), a));

    const CosObj deep = wrapper.Copy(false);
    ASSERT_EQ(VqCosObjGetType(deep), CosDict);
    EXPECT_FALSE(VqCosObjIsIndirect(deep));
    CBPCosDict copy(d, deep);
    // The cycle back to the object being copied keeps its reference.
    EXPECT_TRUE(Same(copy.Get(Atom("Me"), true), a));
    EXPECT_EQ(copy.GetName(Atom("Name"), true), Atom("N"));
    CBPCosArray arr(d, copy.Get(Atom("Arr"), true));
    ASSERT_EQ(arr.GetLength(), 5);
    EXPECT_EQ(arr.GetInteger(0), 1);
    EXPECT_EQ(arr.GetDouble(1), 2.5);
    ASInt32 length = 0;
    const char* bytes = arr.GetString(2, &length);
    EXPECT_EQ(std::string(bytes, length), "s)tr");
    EXPECT_TRUE(arr.GetBoolean(3));
    EXPECT_EQ(VqCosObjGetType(arr.Get(4)), CosNull);
    // The first meeting of the shared object copies it inline; the second
    // keeps the reference, and so does the way back from inside it.
    const CosObj shared = copy.Get(Atom("Shared"), true);
    EXPECT_FALSE(VqCosObjIsIndirect(shared));
    CBPCosDict sharedCopy(d, shared);
    EXPECT_EQ(sharedCopy.GetInteger(Atom("Leaf"), true), 1);
    // Object 3 points back at object 2, which is still being copied at that moment. Expanding it
    // again would never end, so the entry stays a reference to the original, not to the copy.
    EXPECT_TRUE(Same(CBPCosArray(d, sharedCopy.Get(Atom("Back"), true)).Get(0), a));
    EXPECT_TRUE(VqCosObjIsIndirect(copy.Get(Atom("Again"), true)));
    EXPECT_EQ(VqCosObjGetID(copy.Get(Atom("Again"), true)), 3u);

    // A copy that starts at the dictionary's own wrapper ends the same way.
    CBPCosDict source(d, a);
    // The second argument of the dictionary's Copy decides about entries that are references:
    // false copies them inline, true keeps them.
    CBPCosDict fromDict(d, source.Copy(false, false));
    EXPECT_TRUE(Same(fromDict.Get(Atom("Me"), true), a));
    EXPECT_FALSE(VqCosObjIsIndirect(fromDict.Get(Atom("Shared"), true)));

    // Keeping references: the entries that refer stay references.
    CBPCosDict kept(d, source.Copy(false, true));
    EXPECT_TRUE(Same(kept.Get(Atom("Shared"), true), source.Get(Atom("Shared"), true)));
    EXPECT_TRUE(Same(kept.Get(Atom("Me"), true), a));
    // Arr is a direct value, so it is copied even when references are kept. Its contents are the
    // same, yet Same is false because it compares identity.
    EXPECT_FALSE(Same(kept.Get(Atom("Arr"), true), source.Get(Atom("Arr"), true)));

    // Through a wrapper of another document the copy is made there.
    CBPCosObj mover(doc, source.Get(Atom("Arr"), true));
    const CosObj moved = mover.Copy(false);
    EXPECT_EQ(VqCosObjGetDoc(moved), doc);
    EXPECT_EQ(CBPCosArray(doc, moved).GetLength(), 5);
}

TEST_F(CosWrappers, ACopyGivesUpOnAChainLongerThanItsDepth)
{
    // 1 -> 2 -> ... -> 400: each object refers to the next.
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Next 2 0 R >>");
    // Copying from object 2 means nesting 399 dictionaries, which must pass the depth limit for
    // the test to mean anything.
    constexpr int kLast = 400;
    for (int i = 2; i < kLast; ++i)
        b.Object(i, "<< /Next " + std::to_string(i + 1) + " 0 R >>");
    b.Object(kLast, "<< /End true >>");
    const CosDoc d = Read(b);
    CBPCosObj chain(d, Entry(d, "Next"));
    EXPECT_EQ(LibError([&] { chain.Copy(false); }), -1);
    // Copy(true) does not walk down the chain, so its length does not matter.
    EXPECT_EQ(LibError([&] { chain.Copy(true); }), kNoLibError);
    // A chain within the depth copies whole.
    CBPCosObj shorter(d, VqCosDictGet(VqCosDocGetObjByID(d, kLast - 100), Atom("Next")));
    CosObj copy{};
    EXPECT_EQ(LibError([&] { copy = shorter.Copy(false); }), kNoLibError);
    // Ninety-nine steps lead from the copy of 301 to the copy of 400. That one must be direct too,
    // which shows that no reference was left along the way.
    for (int i = 0; i < 99; ++i)
        copy = VqCosDictGet(copy, Atom("Next"));
    EXPECT_FALSE(VqCosObjIsIndirect(copy));
    EXPECT_TRUE(VqCosBooleanValue(VqCosDictGet(copy, Atom("End"))));
}

TEST_F(CosWrappers, SearchesThrowNotFoundAtTheEnd)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /D << /A 1 /B /Two /N null /S (text) >> >>");
    const CosDoc d = Read(b);
    CBPCosDict dict(d, Entry(d, "D"));
    const ASInt32 count = dict.GetCount();
    // The dictionary has four entries, one of them null. The bound of three leaves open whether
    // the null one is counted.
    ASSERT_GE(count, 3);
    // Checks that FindKey and GetKeyAt are inverses without assuming an order of the keys.
    for (ASInt32 i = 0; i < count; ++i)
        EXPECT_EQ(dict.FindKey(dict.GetKeyAt(i)), i);
    EXPECT_EQ(dict.FindValue(dict.Get(Atom("B"), true)), dict.FindKey(Atom("B")));

    EXPECT_EQ(LibError([&] { dict.FindKey(Atom("Absent")); }), 8000);
    EXPECT_EQ(LibError([&] { dict.GetKeyAt(count); }), 8000);
    EXPECT_EQ(LibError([&] { dict.GetKeyAt(-1); }), 8000);
    EXPECT_EQ(LibError([&] { dict.FindValue(VqCosNewInteger(d, 0, 99)); }), 8000);

    // A null value and a missing key read the same.
    for (const char* key : {"N", "Absent"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(VqCosObjGetType(dict.Get(Atom(key), false)), CosNull);
        EXPECT_EQ(LibError([&] { dict.Get(Atom(key), true); }), 8000);
        // With false as the last argument, each getter returns the empty value of its type instead
        // of throwing: zero, false, the null atom or a null pointer. GetStringCopy differs from
        // GetString in giving an empty string, not null.
        EXPECT_EQ(dict.GetInteger(Atom(key), false), 0);
        EXPECT_FALSE(dict.GetBoolean(Atom(key), false));
        EXPECT_EQ(dict.GetDouble(Atom(key), false), 0.0);
        EXPECT_EQ(dict.GetName(Atom(key), false), ASAtomNull);
        EXPECT_EQ(dict.GetString(Atom(key), nullptr, false), nullptr);
        EXPECT_STREQ(dict.GetStringCopy(Atom(key), false), "");
        EXPECT_EQ(LibError([&] { dict.GetInteger(Atom(key), true); }), 8000);
    }
    // A value of another type: the default, or the core's raise.
    EXPECT_EQ(dict.GetInteger(Atom("B"), false), 0);
    // Here the error comes from the core and not as a library value, so RaisedCode catches it and
    // any nonzero code will do.
    EXPECT_NE(vqtest::RaisedCode([&] { dict.GetInteger(Atom("B"), true); }), 0);
    EXPECT_STREQ(dict.GetStringCopy(Atom("S"), true), "text");
}

TEST_F(CosWrappers, AnEnumerationStopsOnAThrowAndThrowsItOnAfterTheCore)
{
    // Enum calls EnumProc for the entries. Throwing on the first call and counting the calls shows
    // whether the enumeration went on to the second entry.
    struct Throwing : CBPCosDict {
        using CBPCosDict::CBPCosDict;
        int seen = 0;
        ASBool EnumProc(CosObj, CosObj) override
        {
            ++seen;
            BPThrow(7);
        }
    };
    Throwing dict(doc, false, 4);
    dict.PutInteger(Atom("A"), 1, false);
    dict.PutInteger(Atom("B"), 2, false);
    EXPECT_EQ(LibError([&] { dict.Enum(); }), 7);
    EXPECT_EQ(dict.seen, 1);
    // The core is none the worse.
    EXPECT_EQ(CBPCosDict(doc, dict.GetObj()).GetCount(), 2);
}

TEST_F(CosWrappers, StringsArePutAndCopiedWhole)
{
    CBPCosDict dict(doc, false, 2);
    // The single y after 3000 equal characters makes a lost tail visible.
    const std::string longText(3000, 'x');
    dict.PutString(Atom("Long"), (longText + "y").c_str(), false);
    EXPECT_EQ(std::string(dict.GetStringCopy(Atom("Long"), true)), longText + "y");
    // The zero byte in the middle would end a C string after one character, so this value needs
    // the overload with a length, and the read must report 3.
    const char bytes[] = {'a', 0, 'b'};
    dict.PutString(Atom("Bin"), bytes, 3, false);
    ASInt32 length = 0;
    const char* read = dict.GetString(Atom("Bin"), &length, true);
    ASSERT_EQ(length, 3);
    EXPECT_EQ(std::memcmp(read, bytes, 3), 0);
}

TEST_F(CosWrappers, FailingStoresThrowTheirLibraryValues)
{
    // No document to make objects in.
    EXPECT_EQ(LibError([&] { CBPCosDict(nullptr, false, 1); }), -1);
    EXPECT_EQ(LibError([&] { CBPCosArray(nullptr, false, 1); }), -1);
    // Wrapping a dictionary with a null document is accepted. The failure comes only when
    // PutInteger has to create the integer in that document.
    CBPCosDict orphan(nullptr, VqCosNewDict(doc, 0, 1));
    EXPECT_EQ(LibError([&] { orphan.PutInteger(Atom("A"), 1, false); }), -1);
    // Removing from what is no dictionary.
    CBPCosDict notDict(doc, VqCosNewInteger(doc, 0, 1));
    // The last argument chooses between throwing -2 and doing nothing.
    EXPECT_EQ(LibError([&] { notDict.Remove(Atom("A"), true); }), -2);
    EXPECT_EQ(LibError([&] { notDict.Remove(Atom("A"), false); }), kNoLibError);

    // Arrays: the low 16 bits of the core's code (0x40000003: bad parameter).
    CBPCosArray array(doc, false, 0);
    EXPECT_EQ(LibError([&] { array.PutInteger(-1, 5); }), 3);
    const CosDoc other = VqCosDocCreate(0);
    // The integer belongs to another document, and an array takes only objects of its own.
    EXPECT_EQ(LibError([&] { array.Insert(0, VqCosNewInteger(other, 0, 1)); }), 3);
    VqCosDocClose(other);
    EXPECT_EQ(LibError([&] { array.Get(0); }), 8000);

    // PutRect at index 0 of the empty array creates four entries, and InsertRect at 0 pushes them
    // back, so 5 to 8 come first and 1 to 4 after them.
    array.PutRect(0, BPRect{1, 2, 3, 4});
    array.InsertRect(0, BPRect{5, 6, 7, 8});
    std::vector<ASInt32> values;
    for (ASInt32 i = 0; i < array.GetLength(); ++i)
        values.push_back(array.GetInteger(i));
    EXPECT_EQ(values, (std::vector<ASInt32>{5, 6, 7, 8, 1, 2, 3, 4}));
    // Remove takes the object and RemoveAt an index. Each drops one entry, so eight become six.
    array.Remove(array.Get(0));
    array.RemoveAt(0);
    EXPECT_EQ(array.GetLength(), 6);
}

}  // namespace
