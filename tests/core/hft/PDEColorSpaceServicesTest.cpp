// Colour spaces through PDEReadHFT and PDEWriteHFT: what they answer when
// made from Cos objects, the Cos arrays they build from names and parameter
// records, and DeviceN colour values.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/core/hft/CosTestSupport.h"

namespace {

using namespace vq::hft;

// The tests go both ways: they make colour spaces from Cos objects and question them, or make them
// from names and records and read the Cos arrays that result. The fixture's helpers build the Cos
// side in its document and note every space they make in owned_, which TearDown empties through
// VqPDERelease. O casts a typed handle to the general one needed there. Calls that are expected to
// raise on creation go straight to the service, since they leave nothing to release.
template <class Handle>
PDEObject O(Handle h)
{
    return reinterpret_cast<PDEObject>(h);
}

class PDEColorSpaceServices : public vqtest::CosTablesTest {
protected:
    // The spaces are released before the base fixture tears down, because they can refer to Cos
    // objects in its document.
    void TearDown() override
    {
        for (PDEObject o : owned_)
            VqPDERelease(o);
        CosTablesTest::TearDown();
    }
    // Noting the space at once means it is released even when a later ASSERT leaves the test
    // early. If creation raises, Own is never entered and nothing is noted.
    PDEColorSpace Own(PDEColorSpace space)
    {
        owned_.push_back(O(space));
        return space;
    }
    PDEColorSpace FromCos(CosObj obj) { return Own(VqPDEColorSpaceCreateFromCosObj(&obj)); }
    PDEColorSpace FromName(const char* name) { return Own(VqPDEColorSpaceCreateFromName(Atom(name))); }
    // The service takes the address of the record pointer, here that of the parameter itself. A
    // null record therefore arrives as a valid pointer to null, which is not the same as passing
    // null for the outer pointer.
    PDEColorSpace FromRecord(const char* family, const void* record)
    {
        return Own(VqPDEColorSpaceCreate(Atom(family), &record));
    }

    CosObj Name(const char* name) { return VqCosNewName(doc, false, Atom(name)); }
    CosObj Array(std::initializer_list<CosObj> items)
    {
        const CosObj array = VqCosNewArray(doc, false, 0);
        ASInt32 i = 0;
        for (const CosObj& item : items)
            VqCosArrayInsert(array, i++, item);
        return array;
    }
    // Makes distinct names, C0 to C4 for a count of 5, for the DeviceN rows that test the limit on
    // components.
    CosObj Names(int count)
    {
        const CosObj array = VqCosNewArray(doc, false, 0);
        for (int i = 0; i < count; ++i)
            VqCosArrayInsert(array, i, Name(("C" + std::to_string(i)).c_str()));
        return array;
    }
    // A stream must be an indirect object in PDF, hence true here where the other helpers pass
    // false. The source is closed right after the call, so the Cos stream has to have its bytes by
    // then.
    CosObj Stream(const std::string& bytes, CosObj dict)
    {
        const VqASStm source = VqASMemStmOpen(bytes.data(), static_cast<ASInt32>(bytes.size()));
        const CosObj stream = VqCosInitializeStream(doc, true, source, 0, false, dict, VqCosNewNull(),
                                                    static_cast<ASInt32>(bytes.size()));
        VqASStmClose(source);
        return stream;
    }
    // The body is not a real profile: the component count is expected to come from N alone.
    CosObj ProfileWithN(ASInt32 n)
    {
        const CosObj dict = VqCosNewDict(doc, false, 1);
        VqCosDictPut(dict, Atom("N"), VqCosNewInteger(doc, false, n));
        return Stream("profile", dict);
    }
    // Mode 2 delivers the bytes after the stream's filters are undone, as the ICCBased check below
    // relies on. Reading stops at the first read that doesn't return one item, so the length
    // needn't be known.
    static std::string Decoded(CosObj stream)
    {
        const VqASStm stm = VqCosStreamOpenStm(stream, 2);
        std::string bytes;
        char c;
        while (VqASStmRead(&c, 1, 1, stm) == 1)
            bytes += c;
        VqASStmClose(stm);
        return bytes;
    }
    CosObj CosOf(PDEColorSpace space)
    {
        CosObj obj;
        VqPDEColorSpaceGetCosObj(space, &obj);
        return obj;
    }

    // Each handle belongs here once; a second entry would release it twice.
    std::vector<PDEObject> owned_;
};

TEST_F(PDEColorSpaceServices, SpacesFromCosObjectsAnswerFamilyComponentsAndBase)
{
    // A full RGB table has 256 entries of 3 bytes, 768 in all. The bytes step by 7 and wrap at
    // 256, so byte 37 holds 259 - 256 = 3, and a table copied with a shift would not match.
    std::string table768(768, '\0');
    for (size_t i = 0; i < table768.size(); ++i)
        table768[i] = static_cast<char>(i * 7);
    // A row without a base expects the questions about base, highest index and lookup table all to
    // raise.
    struct Case {
        const char* name;
        CosObj obj;
        const char* family;
        ASInt32 comps;  // -1: counting raises
        const char* base = nullptr;
        ASInt32 baseComps = -1;
    };
    // Several rows sit at an edge. N may be 1, 3 or 4 for a profile, so 2 has no count; 32 DeviceN
    // names are counted and 33 are not. Pattern over RGB names its base but gives 0 for the base's
    // components.
    const Case cases[] = {
        {"bare name", Name("DeviceCMYK"), "DeviceCMYK", 4},
        {"Lab", Array({Name("Lab"), VqCosNewDict(doc, false, 1)}), "Lab", 3},
        {"CalGray", Array({Name("CalGray"), VqCosNewDict(doc, false, 1)}), "CalGray", 1},
        {"ICCBased with N 3", Array({Name("ICCBased"), ProfileWithN(3)}), "ICCBased", 3},
        {"ICCBased with N 2", Array({Name("ICCBased"), ProfileWithN(2)}), "ICCBased", -1},
        {"Indexed over RGB",
         Array({Name("Indexed"), Name("DeviceRGB"), VqCosNewInteger(doc, false, 255),
                VqCosNewString(doc, false, table768.data(), 768)}),
         "Indexed", 1, "DeviceRGB", 3},
        {"Indexed over an array",
         Array({Name("Indexed"), Array({Name("DeviceCMYK")}), VqCosNewInteger(doc, false, 1),
                VqCosNewString(doc, false, "12345678", 8)}),
         "Indexed", 1, "DeviceCMYK", 4},
        {"Pattern over RGB", Array({Name("Pattern"), Name("DeviceRGB")}), "Pattern", 0, "DeviceRGB", 0},
        {"DeviceN of five", Array({Name("DeviceN"), Names(5), Name("DeviceCMYK"), VqCosNewNull()}), "DeviceN", 5},
        {"DeviceN of 32", Array({Name("DeviceN"), Names(32), Name("DeviceCMYK"), VqCosNewNull()}), "DeviceN", 32},
        {"DeviceN of 33", Array({Name("DeviceN"), Names(33), Name("DeviceCMYK"), VqCosNewNull()}), "DeviceN", -1},
        {"DefaultRGB", Name("DefaultRGB"), "DefaultRGB", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Creation accepts every row, even those whose component count raises afterwards: the
        // error comes with the question, not with the object.
        PDEColorSpace space = FromCos(c.obj);
        EXPECT_EQ(VqPDEColorSpaceGetName(space), Atom(c.family));
        if (c.comps < 0)
            EXPECT_EQ(RaisedCode([&] { VqPDEColorSpaceGetNumComps(space); }), 0x40000001);
        else
            EXPECT_EQ(VqPDEColorSpaceGetNumComps(space), c.comps);
        if (c.base) {
            EXPECT_EQ(VqPDEColorSpaceGetBase(space), Atom(c.base));
            EXPECT_EQ(VqPDEColorSpaceGetBaseNumComps(space), c.baseComps);
        } else {
            EXPECT_EQ(RaisedCode([&] { VqPDEColorSpaceGetBase(space); }), 0x40000001);
            EXPECT_EQ(RaisedCode([&] { VqPDEColorSpaceGetHiVal(space); }), 0x40000001);
            unsigned char buffer[4];
            EXPECT_EQ(RaisedCode([&] { VqPDEColorSpaceGetCTable(space, buffer); }), 0x40000001);
        }
    }

    // Index 5 is the row "Indexed over RGB"; a row inserted before it would make this pick another
    // space.
    PDEColorSpace indexed = FromCos(cases[5].obj);
    EXPECT_EQ(VqPDEColorSpaceGetHiVal(indexed), 255);
    // The buffer is 32 bytes longer than the table, so a write past byte 767 would show at byte
    // 768.
    std::vector<unsigned char> buffer(800, 0xEE);
    EXPECT_TRUE(VqPDEColorSpaceGetCTable(indexed, buffer.data()));
    EXPECT_EQ(std::memcmp(buffer.data(), table768.data(), 768), 0);
    EXPECT_EQ(buffer[768], 0xEE);
}

TEST_F(PDEColorSpaceServices, ArraysThatDoNotStartWithANameHaveNoFamily)
{
    // The array is indirect so that it can be an element of itself. A search for the family that
    // kept following first elements would never end here.
    const CosObj selfReferring = VqCosNewArray(doc, true, 1);
    VqCosArrayInsert(selfReferring, 0, selfReferring);
    // An array with a name in front works as a base in the test above; these four are a nested
    // array, the array that holds itself, an empty one and a plain integer.
    const CosObj forms[] = {Array({Array({Name("DeviceRGB")})}), selfReferring, VqCosNewArray(doc, false, 0),
                            VqCosNewInteger(doc, false, 3)};
    for (const CosObj& form : forms) {
        PDEColorSpace space = FromCos(form);
        EXPECT_EQ(RaisedCode([&] { VqPDEColorSpaceGetName(space); }), 0x40000001);
        EXPECT_EQ(RaisedCode([&] { VqPDEColorSpaceGetNumComps(space); }), 0x40000001);
    }
    // An Indexed space over such a base has no base family either.
    PDEColorSpace indexed = FromCos(Array({Name("Indexed"), selfReferring, VqCosNewInteger(doc, false, 0),
                                           VqCosNewString(doc, false, "abc", 3)}));
    EXPECT_EQ(RaisedCode([&] { VqPDEColorSpaceGetBase(indexed); }), 0x40000001);
    EXPECT_EQ(RaisedCode([&] { VqPDEColorSpaceGetBaseNumComps(indexed); }), 0x40000001);
}

TEST_F(PDEColorSpaceServices, LookupTablesLongerThanTheSpaceNeedsAreCutToIt)
{
    // hival 1 over RGB needs 6 bytes; the stored tables hold more.
    const std::string stored = "abcdefghijkl";
    const CosObj asString = VqCosNewString(doc, false, stored.data(), 12);
    const CosObj asStream = Stream(stored, VqCosNewDict(doc, false, 1));
    // The table may be stored as a string or as a stream, and both must be cut alike.
    for (CosObj table : {asString, asStream}) {
        PDEColorSpace space =
            FromCos(Array({Name("Indexed"), Name("DeviceRGB"), VqCosNewInteger(doc, false, 1), table}));
        unsigned char buffer[12];
        // The service isn't told the size of the buffer, so the '#' fill shows where it stopped:
        // six letters, then six marks left alone.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_TRUE(VqPDEColorSpaceGetCTable(space, buffer));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 12), "abcdef######");
    }
}

TEST_F(PDEColorSpaceServices, SpacesFromNamesAreOneElementArrays)
{
    PDEColorSpace rgb = FromName("DeviceRGB");
    const CosObj obj = CosOf(rgb);
    ASSERT_EQ(VqCosObjGetType(obj), CosArray);
    ASSERT_EQ(VqCosArrayLength(obj), 1);
    EXPECT_EQ(VqCosNameValue(VqCosArrayGet(obj, 0)), Atom("DeviceRGB"));
    EXPECT_EQ(VqPDEColorSpaceGetNumComps(rgb), 3);
    EXPECT_EQ(VqPDEColorSpaceGetBaseNumComps(FromName("Pattern")), 0);
    // Creation by name checks the name, unlike creation from a Cos object, which took a bare
    // DefaultRGB in the first test and raised only when asked for the count.
    for (const char* refused : {"CalRGB", "Indexed", "DefaultGray"})
        EXPECT_EQ(RaisedCode([&] { VqPDEColorSpaceCreateFromName(Atom(refused)); }), 0x40000003) << refused;
}

TEST_F(PDEColorSpaceServices, RecordsBuildTheFamiliesCosArrays)
{
    auto fixedOf = [](CosObj array, ASInt32 i) { return VqCosFixedValue(VqCosArrayGet(array, i)); };

    // The record holds floats, while the Cos numbers are read back as 16.16 fixed point, that is,
    // multiplied by 65536.
    const PDECalGrayParams calGray = {{0.9505f, 1.0f, 1.089f}, {0.0f, 0.1f, 0.2f}, 2.2f};
    const CosObj gray = CosOf(FromRecord("CalGray", &calGray));
    ASSERT_EQ(VqCosArrayLength(gray), 2);
    EXPECT_EQ(VqCosNameValue(VqCosArrayGet(gray, 0)), Atom("CalGray"));
    const CosObj grayDict = VqCosArrayGet(gray, 1);
    const CosObj white = VqCosDictGet(grayDict, Atom("WhitePoint"));
    const CosObj black = VqCosDictGet(grayDict, Atom("BlackPoint"));
    EXPECT_EQ(fixedOf(white, 0), 62292);  // 0.9505, halves away from zero
    EXPECT_EQ(fixedOf(white, 1), ASFixedOne);
    EXPECT_EQ(fixedOf(white, 2), 71369);
    EXPECT_EQ(fixedOf(black, 0), 0);
    // 0.1 * 65536 is 6553.6 and becomes 6554, while 0.2 * 65536 is 13107.2 and becomes 13107:
    // values are rounded, not cut off.
    EXPECT_EQ(fixedOf(black, 1), 6554);
    EXPECT_EQ(fixedOf(black, 2), 13107);
    EXPECT_EQ(VqCosFixedValue(VqCosDictGet(grayDict, Atom("Gamma"))), 144179);

    // Only the last gamma and the last matrix element are set, so an array that came out short or
    // in another order would fail. 1.8 * 65536 is 117964.8, rounded to 117965.
    PDECalRGBParams calRGB{};
    calRGB.gamma[2] = 1.8f;
    calRGB.matrix[8] = 1.0f;
    const CosObj rgbDict = VqCosArrayGet(CosOf(FromRecord("CalRGB", &calRGB)), 1);
    EXPECT_EQ(VqCosArrayLength(VqCosDictGet(rgbDict, Atom("Gamma"))), 3);
    EXPECT_EQ(fixedOf(VqCosDictGet(rgbDict, Atom("Gamma")), 2), 117965);
    EXPECT_EQ(fixedOf(VqCosDictGet(rgbDict, Atom("Matrix")), 8), ASFixedOne);

    const PDELabParams lab = {{0.9505f, 1.0f, 1.089f}, {}, {-100.0f, 100.0f, -50.0f, 50.0f}};
    const CosObj labDict = VqCosArrayGet(CosOf(FromRecord("Lab", &lab)), 1);
    // Index 3 is the last of the four range values, the 50.0 of the record.
    EXPECT_EQ(fixedOf(VqCosDictGet(labDict, Atom("Range")), 3), 50 * ASFixedOne);

    PDEColorSpace rgb = FromName("DeviceRGB");
    const std::string profile = "not really an ICC profile";
    const VqASStm profileStm = VqASMemStmOpen(profile.data(), static_cast<ASInt32>(profile.size()));
    const PDEICCBasedParams icc = {0, profileStm, 3, rgb};
    PDEColorSpace iccSpace = FromRecord("ICCBased", &icc);
    // Closed before the space is examined, so the profile must already have been read into the Cos
    // stream.
    VqASStmClose(profileStm);
    const CosObj iccStream = VqCosArrayGet(CosOf(iccSpace), 1);
    const CosObj iccDict = VqCosStreamDict(iccStream);
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(iccDict, Atom("N"))), 3);
    EXPECT_EQ(VqCosNameValue(VqCosDictGet(iccDict, Atom("Filter"))), Atom("FlateDecode"));
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(iccDict, Atom("Alternate")), CosOf(rgb)));
    // The dictionary names FlateDecode, yet the original text comes back, so the data really was
    // compressed to match its filter entry.
    EXPECT_EQ(Decoded(iccStream), profile);
    EXPECT_EQ(VqPDEColorSpaceGetNumComps(iccSpace), 3);

    // The first byte is zero, so the table can't be measured as a C string; the 6 in the record
    // gives its length and leaves out the literal's terminator.
    const char lookup[] = "\x00\x01\x02\x03\x04\x05";
    const PDEIndexedParams indexed = {0, rgb, 1, lookup, 6};
    PDEColorSpace indexedSpace = FromRecord("Indexed", &indexed);
    const CosObj indexedArray = CosOf(indexedSpace);
    ASSERT_EQ(VqCosArrayLength(indexedArray), 4);
    EXPECT_TRUE(VqCosObjEqual(VqCosArrayGet(indexedArray, 1), CosOf(rgb)));
    EXPECT_EQ(VqPDEColorSpaceGetHiVal(indexedSpace), 1);
    unsigned char table[6] = {};
    VqPDEColorSpaceGetCTable(indexedSpace, table);
    EXPECT_EQ(std::memcmp(table, lookup, 6), 0);

    // Spaces are built in the library's scratch document: the tint transform
    // they name must live there too.
    const CosObj tint = VqCosNewDict(VqCosObjGetDoc(CosOf(rgb)), true, 1);
    const PDESeparationParams separation = {0, Atom("Spot"), rgb, tint};
    const CosObj sep = CosOf(FromRecord("Separation", &separation));
    ASSERT_EQ(VqCosArrayLength(sep), 4);
    EXPECT_EQ(VqCosNameValue(VqCosArrayGet(sep, 1)), Atom("Spot"));
    EXPECT_TRUE(VqCosObjEqual(VqCosArrayGet(sep, 3), tint));

    const ASAtom names[] = {Atom("C"), Atom("M"), Atom("Y"), Atom("K"), Atom("Orange")};
    const PDEDeviceNParams deviceN = {0, names, 5, rgb, tint};
    PDEColorSpace deviceNSpace = FromRecord("DeviceN", &deviceN);
    const CosObj nameArray = VqCosArrayGet(CosOf(deviceNSpace), 1);
    ASSERT_EQ(VqCosArrayLength(nameArray), 5);
    EXPECT_EQ(VqCosNameValue(VqCosArrayGet(nameArray, 4)), Atom("Orange"));
    // The count is that of the five names, not the three components of the alternate space.
    EXPECT_EQ(VqPDEColorSpaceGetNumComps(deviceNSpace), 5);

    // A pattern space takes the Cos form of the space given for its record.
    PDEColorSpace pattern = FromRecord("Pattern", rgb);
    EXPECT_TRUE(VqCosObjEqual(CosOf(pattern), CosOf(rgb)));
    EXPECT_EQ(VqPDEColorSpaceGetName(FromRecord("Pattern", nullptr)), Atom("Pattern"));
    // An unknown family doesn't raise when its record is null: the space is made, but its Cos form
    // is the null object.
    EXPECT_EQ(VqCosObjGetType(CosOf(FromRecord("Unheard", nullptr))), CosNull);
}

TEST_F(PDEColorSpaceServices, RecordsMissingWhatTheyMustNameAreRefused)
{
    PDEColorSpace rgb = FromName("DeviceRGB");
    // Each record lacks or spoils one required thing and fills in the others that matter, so the
    // code can be traced to that one field.
    const PDEIndexedParams noBase = {0, nullptr, 1, "abcdef", 6};
    const PDEIndexedParams noLookup = {0, rgb, 1, nullptr, 6};
    const PDEICCBasedParams noProfile = {0, nullptr, 3, rgb};
    const PDESeparationParams noAlternate = {0, Atom("Spot"), nullptr, CosObj{}};
    const PDEDeviceNParams noNames = {0, nullptr, 2, rgb, CosObj{}};
    const CosObj null{};
    // A pattern is a genuine library object of another kind, which makes it a wrong base that is
    // neither null nor a stray address.
    PDEObject notASpace = O(VqPDEPatternCreate(&null));
    owned_.push_back(notASpace);
    // The cast satisfies the compiler only. The library looks at the object's own type and answers
    // with 0x40100002, not with the code for a missing value.
    const PDEIndexedParams wrongBase = {0, reinterpret_cast<PDEColorSpace>(notASpace), 1, "abcdef", 6};
    struct Case {
        const char* name;
        const char* family;
        const void* record;
        ASErrorCode code;
    };
    const Case cases[] = {
        {"Indexed without base", "Indexed", &noBase, 0x40000003},
        {"Indexed without lookup", "Indexed", &noLookup, 0x40000003},
        {"Indexed over a pattern object", "Indexed", &wrongBase, 0x40100002},
        {"ICCBased without profile", "ICCBased", &noProfile, 0x40000003},
        {"Separation without alternate", "Separation", &noAlternate, 0x40000003},
        {"DeviceN without names", "DeviceN", &noNames, 0x40000003},
        {"CalGray without record", "CalGray", nullptr, 0x40000003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RaisedCode([&] { VqPDEColorSpaceCreate(Atom(c.family), &c.record); }), c.code);
    }
    // Here the outer pointer is null, whereas in the CalGray row it points to a null record; both
    // are refused with the same code.
    EXPECT_EQ(RaisedCode([&] { VqPDEColorSpaceCreate(Atom("DeviceRGB"), nullptr); }), 0x40000003);
    EXPECT_EQ(RaisedCode([&] { VqPDEColorSpaceCreateFromCosObj(nullptr); }), 0x40000003);
    EXPECT_EQ(RaisedCode([&] { VqPDEColorSpaceGetCosObj(rgb, nullptr); }), 0x40000003);
    EXPECT_EQ(RaisedCode([&] { VqPDEColorSpaceGetCTable(rgb, nullptr); }), 0x40000003);
}

TEST_F(PDEColorSpaceServices, DeviceNValuesAreCopiedAndReadByIndex)
{
    ASFixed values[] = {1, 2, 3};
    PDEDeviceNColors colors = VqPDEDeviceNColorsCreate(values, 3);
    // Noted by hand, because Own takes colour spaces only.
    owned_.push_back(O(colors));
    // Changing the caller's array afterwards must not show: index 0 still answers 1.
    values[0] = 99;
    EXPECT_EQ(VqPDEDeviceNColorsGetColorValue(colors, 0), 1);
    EXPECT_EQ(VqPDEDeviceNColorsGetColorValue(colors, 2), 3);
    // Three values make 0 to 2 the valid indexes. An index outside them raises 0x40000001, while
    // bad arguments to creation raise 0x40000003.
    EXPECT_EQ(RaisedCode([&] { VqPDEDeviceNColorsGetColorValue(colors, 3); }), 0x40000001);
    EXPECT_EQ(RaisedCode([&] { VqPDEDeviceNColorsGetColorValue(colors, -1); }), 0x40000001);
    EXPECT_EQ(RaisedCode([&] { VqPDEDeviceNColorsCreate(values, 0); }), 0x40000003);
    EXPECT_EQ(RaisedCode([&] { VqPDEDeviceNColorsCreate(nullptr, 3); }), 0x40000003);
    EXPECT_EQ(VqPDEGetType(O(colors)), 15);
}

}  // namespace
