// Cabs through ASExtraHFT: the typed, ordered store, its copies, comparisons
// and merges, and the cab text form on files and streams.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/TempDir.h"
#include "tests/core/hft/CoreLibrary.h"
#include "tests/core/hft/ReportCapture.h"
#include "tests/support/RaisedCode.h"

namespace {

using namespace vq::hft;
using vqtest::RaisedCode;

using CabServices = vqtest::CoreTablesTest;

// Tests the cab store from single entries up to whole files. Most tests build a cab, act on it and
// compare a one-line description that shows keys, types, values and order together; a writer and a
// reader helper pass cabs through temporary files to check the text form byte for byte. Ownership
// runs through all of it: a put takes over the memory block, text or nested cab it is given, and a
// detach gives it back. The holder here destroys its cab at the end of the scope, unless a test
// has handed the cab on and set the pointer to null.
struct CabHolder {
    // The default argument is evaluated at each use, so every holder made without one gets a new
    // cab.
    explicit CabHolder(ASCab c = VqASCabNew()) : cab(c) {}
    ~CabHolder()
    {
        // Null means that the cab was given away or never made.
        if (cab)
            VqASCabDestroy(cab);
    }
    // Two holders of one cab would destroy it twice.
    CabHolder(const CabHolder&) = delete;
    CabHolder& operator=(const CabHolder&) = delete;
    // Lets a holder be passed wherever a service takes a cab; ownership stays with the holder.
    operator ASCab() const { return cab; }
    ASCab cab;
};

// Makes a block with the library's allocator, as a put that takes over a string will have the
// library free it. The size includes the terminator.
char* MemString(const std::string& s)
{
    auto* p = static_cast<char*>(VqASMemAlloc(static_cast<ASSize_t>(s.size() + 1)));
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

void* MemBytes(const std::string& s)
{
    // An empty value still gets one byte, so that the pointer is a real block: a null value would
    // remove the key instead of storing zero bytes.
    void* p = VqASMemAlloc(static_cast<ASSize_t>(s.size() ? s.size() : 1));
    std::memcpy(p, s.data(), s.size());
    return p;
}

ASText Text(const char16_t* units)
{
    return VqASTextFromUnicode(units, kUTF16HostEndian);
}

// Lists key and type of each entry in the cab's order. The keys are copied, so the list stays good
// if the cab changes later.
std::vector<std::pair<std::string, ASCabValueType>> Entries(ASCab cab)
{
    std::vector<std::pair<std::string, ASCabValueType>> out;
    VqASCabEnum(
        cab,
        [](ASCab, const char* key, ASCabValueType type, void* data) -> ASBool {
            static_cast<std::vector<std::pair<std::string, ASCabValueType>>*>(data)->emplace_back(key, type);
            return true;
        },
        &out);
    return out;
}

std::string Hex(const void* data, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<const unsigned char*>(data)[i];
        // The high half of the byte comes first: 0xC3 gives "c3".
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Every entry of a cab, in order, as "key:value" with a letter for the type.
std::string Describe(ASCab cab)
{
    std::string out;
    for (const auto& [key, type] : Entries(cab)) {
        // A space goes before every entry but the first.
        if (!out.empty())
            out += ' ';
        out += key + ':';
        const char* k = key.c_str();
        switch (type) {
        case kASCabTypeBool: out += VqASCabGetBool(cab, k, 7) ? "b1" : "b0"; break;
        case kASCabTypeInt: out += "i" + std::to_string(VqASCabGetInt(cab, k, 0)); break;
        case kASCabTypeAtom: out += std::string("a") + VqASAtomGetString(VqASCabGetAtom(cab, k)); break;
        // std::to_string writes six decimals, so 0.25 shows as d0.250000.
        case kASCabTypeDouble: out += "d" + std::to_string(VqASCabGetDouble(cab, k, 0)); break;
        case kASCabTypeString: out += std::string("s(") + VqASCabGetString(cab, k) + ")"; break;
        case kASCabTypeText:
            out += std::string("t(") + VqASTextGetCharSetString(VqASCabGetText(cab, k), 0) + ")";
            break;
        case kASCabTypeBinary: {
            ASUns32 size = 0;
            // The call fills size, so it must run before the bytes are turned into digits.
            const void* data = VqASCabGetBinary(cab, k, &size);
            out += "r" + Hex(data, size);
            break;
        }
        // Nested cabs are described by the same function, in braces, to any depth.
        case kASCabTypeCab: out += "c{" + Describe(VqASCabGetCab(cab, k)) + "}"; break;
        case kASCabTypeNull: out += "n"; break;
        case kASCabTypeUns32: out += "u" + std::to_string(VqASCabGetUns32(cab, k, 0)); break;
        // The address is left out, so a description does not vary from run to run.
        case kASCabTypePointer: out += "p"; break;
        default: out += "?"; break;
        }
    }
    return out;
}

// A cab from "key=value" words: an integer, or "null".
ASCab MakeIntCab(const std::string& spec)
{
    // The caller owns the result.
    ASCab cab = VqASCabNew();
    std::size_t pos = 0;
    while (pos < spec.size()) {
        std::size_t end = spec.find(' ', pos);
        if (end == std::string::npos)
            end = spec.size();
        // "b=null c=9" is cut at the space into "b=null" and "c=9", then each word at its equals
        // sign. Nothing is checked: a value other than null must be a number, or std::stoi throws.
        const std::string word = spec.substr(pos, end - pos);
        const std::size_t eq = word.find('=');
        const std::string key = word.substr(0, eq);
        const std::string value = word.substr(eq + 1);
        if (value == "null")
            VqASCabPutNull(cab, key.c_str());
        else
            VqASCabPutInt(cab, key.c_str(), std::stoi(value));
        // After the last word pos lies beyond the end, which stops the loop.
        pos = end + 1;
    }
    return cab;
}

// Gives the file form of a cab as bytes. The file is read while the folder object is still alive.
std::string WriteToBytes(ASCab cab)
{
    vqtest::TempDir dir;
    const std::string path = (dir.path() / "cab.ini").string();
    VqASCabWriteToFile(cab, path.c_str());
    return vqtest::ReadFile(path);
}

// Reads a cab from bytes by way of a file; the caller owns the result, which is an empty cab if
// the reader took nothing.
ASCab ReadFromBytes(const std::string& bytes)
{
    vqtest::TempDir dir;
    const auto path = dir.write("cab.ini", bytes);
    ASCab cab = VqASCabNew();
    VqASCabReadFromFile(cab, path.string().c_str());
    return cab;
}

TEST_F(CabServices, PutKeepsOrderAndMovesARepeatedKeyToTheEnd)
{
    CabHolder cab;
    VqASCabPutInt(cab, "Count", 1);
    VqASCabPutString(cab, "Name", MemString("x"));
    // The repeated put drops the old Count and adds the new one at the end, so Name comes first in
    // the description.
    VqASCabPutInt(cab, "Count", 2);
    EXPECT_EQ(Describe(cab), "Name:s(x) Count:i2");
    EXPECT_EQ(VqASCabNumEntries(cab), 2);

    // Null keys take the first free number.
    CabHolder numbered;
    // The first two null keys become "0" and "1". Putting "0" again moves it behind "1", and the
    // last null key then gets "2", since both lower numbers are taken.
    VqASCabPutInt(numbered, nullptr, 10);
    VqASCabPutInt(numbered, nullptr, 11);
    VqASCabPutInt(numbered, "0", 12);
    VqASCabPutBool(numbered, nullptr, 1);
    EXPECT_EQ(Describe(numbered), "1:i11 0:i12 2:b1");

    // A null value removes the key of a block-valued put.
    VqASCabPutString(cab, "Count", nullptr);
    EXPECT_FALSE(VqASCabKnown(cab, "Count"));
    EXPECT_EQ(VqASCabGetType(cab, "Count"), kASCabTypeNone);
}

TEST_F(CabServices, KeysOutsideLettersDigitsAndUnderscoreAreRefused)
{
    vqtest::ReportCapture reports;
    // The raise leaves the lambda through the holder, which destroys its cab on the way out.
    EXPECT_EQ(RaisedCode([] {
                  CabHolder cab;
                  VqASCabPutInt(cab, "my-key", 1);
              }),
              0x40000003);
    EXPECT_TRUE(reports.Saw("Bad input param in function VqASCabPutInt.", 0x40000003));
    EXPECT_EQ(RaisedCode([] { VqASCabPutInt(nullptr, "k", 1); }), 0x40000003);
    CabHolder cab;
    VqASCabPutInt(cab, "Ok_9", 1);
    // An empty key is a valid key and is not replaced by a number as a null one is.
    VqASCabPutInt(cab, "", 2);
    EXPECT_EQ(VqASCabGetInt(cab, "", 0), 2);
}

TEST_F(CabServices, GetFindsOnlyTheTypeAsked)
{
    CabHolder cab;
    VqASCabPutString(cab, "S", MemString("text"));
    VqASCabPutInt(cab, "I", 3);
    // Any value but zero reads as 1. The 2 itself stays in the entry, as the comparison of bools
    // in ValueEqualityByType shows.
    VqASCabPutBool(cab, "B", 2);
    // A string entry is not converted to a number; the caller's default comes back.
    EXPECT_EQ(VqASCabGetInt(cab, "S", -7), -7);
    // The exception to the type rule: an integer can be read as a double.
    EXPECT_EQ(VqASCabGetDouble(cab, "I", 0.5), 3.0);
    EXPECT_EQ(VqASCabGetDouble(cab, "S", 0.5), 0.5);
    EXPECT_EQ(VqASCabGetBool(cab, "B", 0), 1);
    EXPECT_EQ(VqASCabGetString(cab, "I"), nullptr);
    EXPECT_EQ(VqASCabGetAtom(cab, "missing"), 0);
    // Reading with a null key gives the default, while putting with one picks a number.
    EXPECT_EQ(VqASCabGetUns32(cab, nullptr, 5u), 5u);
}

TEST_F(CabServices, CopiesAndDetachesBelongToTheCaller)
{
    CabHolder cab;
    VqASCabPutString(cab, "S", MemString("abc"));
    // The length is given because the data starts with a zero byte, where a plain literal would
    // end.
    VqASCabPutBinary(cab, "R", MemBytes(std::string("\0\1\2", 3)), 3);
    VqASCabPutText(cab, "T", Text(u"\u00E9t\u00E9"));
    CabHolder inner(VqASCabNew());
    VqASCabPutInt(inner, "X", 1);
    VqASCabPutCab(cab, "C", inner.cab);
    inner.cab = nullptr;  // the entry owns it now

    char* s = VqASCabGetStringCopy(cab, "S");
    EXPECT_STREQ(s, "abc");
    // A copy is a second block: the caller frees it, and the entry keeps its own.
    EXPECT_NE(s, VqASCabGetString(cab, "S"));
    VqASMemFree(s);
    ASUns32 size = 0;
    void* r = VqASCabGetBinaryCopy(cab, "R", &size);
    EXPECT_EQ(Hex(r, size), "000102");
    VqASMemFree(r);

    // Detaching takes the entry out and hands over its block, so the caller must free it and the
    // cab no longer will.
    s = VqASCabDetachString(cab, "S");
    EXPECT_STREQ(s, "abc");
    VqASMemFree(s);
    r = VqASCabDetachBinary(cab, "R", &size);
    EXPECT_EQ(size, 3u);
    VqASMemFree(r);
    ASText t = VqASCabDetachText(cab, "T");
    // The text comes out as UTF-8, where U+00E9 is the two bytes C3 A9.
    EXPECT_STREQ(VqASTextGetCharSetString(t, 0), "\xC3\xA9t\xC3\xA9");
    VqASTextDestroy(t);
    ASCab c = VqASCabDetachCab(cab, "C");
    EXPECT_EQ(Describe(c), "X:i1");
    VqASCabDestroy(c);
    // Four detaches have emptied the cab, so nothing is left for it to destroy.
    EXPECT_EQ(VqASCabNumEntries(cab), 0);
    EXPECT_EQ(VqASCabDetachString(cab, "S"), nullptr);
    EXPECT_EQ(VqASCabGetBinary(cab, "R", &size), nullptr);
    // A miss also resets the size, which still held 3 from the detach.
    EXPECT_EQ(size, 0u);
}

TEST_F(CabServices, NestedCabsBelongToOneEntryAndNeverToThemselves)
{
    CabHolder outer;
    ASCab inner = VqASCabNew();
    VqASCabPutCab(outer, "In", inner);
    // The same cab again, the outer cab into its own child, or a cab into
    // itself would give a cab two owners or a cycle.
    CabHolder other;
    // The refused put leaves the cab with its holder, which then destroys it as usual.
    EXPECT_EQ(RaisedCode([] {
                  CabHolder a;
                  VqASCabPutCab(a, "Self", a.cab);
              }),
              0x40000003);
    vqtest::ReportCapture reports;
    try {
        VqASCabPutCab(other, "Again", inner);
        ADD_FAILURE() << "a nested cab was put twice";
    } catch (const CVqException& e) {
        EXPECT_EQ(e.Code(), 0x40000003);
    }
    try {
        // Here the cycle would run over two cabs: inner already lies in outer.
        VqASCabPutCab(inner, "Up", outer.cab);
        ADD_FAILURE() << "a cab was put into its own child";
    } catch (const CVqException& e) {
        EXPECT_EQ(e.Code(), 0x40000003);
    }
    // A nested cab goes with its entry, not on its own.
    try {
        VqASCabDestroy(inner);
        ADD_FAILURE() << "a nested cab was destroyed";
    } catch (const CVqException& e) {
        EXPECT_EQ(e.Code(), 0x40000003);
    }
    // The refused calls changed nothing: inner is still alive inside outer, and other never got a
    // part of it.
    VqASCabPutInt(inner, "Deep", 4);
    EXPECT_EQ(Describe(outer), "In:c{Deep:i4}");
}

TEST_F(CabServices, MakeEmptyPruneRenameAndPutEmptyCab)
{
    CabHolder cab;
    VqASCabPutInt(cab, "I", 1);
    VqASCabPutEmptyCab(cab, "Empty", 0, true);
    VqASCabPutEmptyCab(cab, "Holder", 0, true);
    VqASCabPutEmptyCab(VqASCabGetCab(cab, "Holder"), "Inner", 0, true);
    // With false as the last argument no entry is made, so "Gone" is missing from the description
    // below.
    VqASCabPutEmptyCab(cab, "Gone", 0, false);
    EXPECT_EQ(Describe(cab), "I:i1 Empty:c{} Holder:c{Inner:c{}}");

    CabHolder flat(VqASCabDup(cab));
    // Without recursion only cabs that are empty already go. Holder contains Inner and stays, and
    // Inner is not looked at.
    VqASCabPruneEmptyCabs(flat, false);
    EXPECT_EQ(Describe(flat), "I:i1 Holder:c{Inner:c{}}");
    // With recursion Inner goes first, which leaves Holder empty, so that one goes too.
    VqASCabPruneEmptyCabs(cab, true);
    EXPECT_EQ(Describe(cab), "I:i1");

    VqASCabPutInt(cab, "J", 2);
    VqASCabRename(cab, "I", "K");
    EXPECT_EQ(Describe(cab), "K:i1 J:i2");
    VqASCabMakeEmpty(flat);
    EXPECT_EQ(VqASCabNumEntries(flat), 0);
}

TEST_F(CabServices, EnumStopsWhenTheProcedureSaysSoAndPassesRaisesOn)
{
    CabHolder cab(MakeIntCab("a=1 b=2 c=3"));
    int calls = 0;
    // The procedure returns true on the first call, 1 < 2, and false on the second, 2 < 2, so the
    // third entry is not visited.
    VqASCabEnum(
        cab, [](ASCab, const char*, ASCabValueType, void* n) -> ASBool { return ++*static_cast<int*>(n) < 2; },
        &calls);
    EXPECT_EQ(calls, 2);

    // The raise has to travel from the procedure through the walk to the caller with its code
    // unchanged.
    ASErrorCode raised = 0;
    try {
        VqASCabEnum(
            cab,
            [](ASCab, const char*, ASCabValueType, void*) -> ASBool {
                VqASRaiseError(0x40030017);
                return true;
            },
            nullptr);
    } catch (const CVqException& e) {
        raised = e.Code();
    }
    EXPECT_EQ(raised, 0x40030017);

    // A procedure that removes entries does not send the walk past the end.
    VqASCabEnum(
        cab,
        [](ASCab c, const char*, ASCabValueType, void*) -> ASBool {
            // The first call removes all three entries, the one being visited included, so the
            // walk has to look at the current count before going on.
            VqASCabMakeEmpty(c);
            return true;
        },
        nullptr);
    EXPECT_EQ(VqASCabNumEntries(cab), 0);
}

TEST_F(CabServices, ValueEqualityByType)
{
    CabHolder a;
    CabHolder b;
    VqASCabPutBinary(a, "R", MemBytes("abc"), 3);
    VqASCabPutBinary(b, "R", MemBytes("abd"), 3);
    VqASCabPutText(a, "T", Text(u"Hello"));
    // Texts compare without regard to case, so this equals "Hello".
    VqASCabPutText(b, "T", Text(u"hELLO"));
    VqASCabPutBool(a, "B", 1);
    // 1 and 2 both read as true, but the comparison goes by the stored value and finds them
    // different.
    VqASCabPutBool(b, "B", 2);
    VqASCabPutInt(a, "I", 5);
    // The same number under another type is not equal.
    VqASCabPutUns32(b, "I", 5);
    VqASCabPutNull(a, "N");
    VqASCabPutNull(b, "N");
    VqASCabPutDouble(a, "D", 0.1);
    VqASCabPutDouble(b, "D", 0.1);

    struct Case {
        const char* key;
        bool equal;
    };
    // A key that neither cab has counts as equal; the check after the loop covers a key that one
    // of them lacks.
    const Case cases[] = {{"R", false}, {"T", true}, {"B", false}, {"I", false}, {"N", true}, {"D", true},
                          {"Missing", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(VqASCabValueEqual(a, c.key, b, c.key) != 0, c.equal);
    }
    EXPECT_FALSE(VqASCabValueEqual(a, "R", b, "Missing"));
    EXPECT_FALSE(VqASCabEqual(a, b));
    CabHolder dup(VqASCabDup(a));
    EXPECT_TRUE(VqASCabEqual(a, dup));
}

TEST_F(CabServices, MergeModes)
{
    struct Case {
        const char* name;
        ASInt16 mode;
        const char* source;
        const char* result;
    };
    // The destination is always "a=1 b=2 c=3".
    const Case cases[] = {
        {"0 removes the source's keys", 0, "b=2 c=9 d=4", "a:i1"},
        {"1 changes nothing", 1, "b=2 c=9 d=4", "a:i1 b:i2 c:i3"},
        {"2 removes equal values", 2, "b=2 c=9 d=4", "a:i1 c:i3"},
        {"3 removes differing values", 3, "b=2 c=9 d=4", "a:i1 b:i2"},
        {"4 replaces and adds, source last to first", 4, "b=2 c=9 d=4", "a:i1 d:i4 c:i9 b:i2"},
        {"5 replaces only", 5, "b=2 c=9 d=4", "a:i1 c:i9 b:i2"},
        {"6 adds only", 6, "b=2 c=9 d=4", "a:i1 b:i2 c:i3 d:i4"},
        {"7 removes keys the source holds as null", 7, "b=null c=9", "a:i1 c:i3"},
        {"unknown mode", 9, "b=2 c=9 d=4", "a:i1 b:i2 c:i3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CabHolder destination(MakeIntCab("a=1 b=2 c=3"));
        CabHolder source(MakeIntCab(c.source));
        VqASCabMerge(destination, source, c.mode);
        EXPECT_EQ(Describe(destination), c.result);
        // The source must come out of every mode unchanged; a fresh cab from the same words serves
        // as the yardstick.
        EXPECT_EQ(Describe(source), Describe(CabHolder(MakeIntCab(c.source))));
    }

    // Merged nested cabs are copies: the source keeps its own.
    CabHolder destination;
    CabHolder source;
    VqASCabPutCab(source, "Box", MakeIntCab("x=1"));
    VqASCabMerge(destination, source, 4);
    // Adds to the merged box only, so a box shared with the source would show y there as well.
    VqASCabPutInt(VqASCabGetCab(destination, "Box"), "y", 2);
    EXPECT_EQ(Describe(source), "Box:c{x:i1}");
    EXPECT_EQ(Describe(destination), "Box:c{x:i1 y:i2}");
    // Merging a cab with itself is refused.
    EXPECT_EQ(RaisedCode([] {
                  CabHolder same;
                  VqASCabMerge(same, same, 4);
              }),
              0x40000003);
}

TEST_F(CabServices, CopyReplacesKeysAndAppendsDeepCopies)
{
    CabHolder destination(MakeIntCab("a=1 b=2"));
    CabHolder source(MakeIntCab("b=5 c=6"));
    VqASCabPutText(source, "t", Text(u"x"));
    // The source comes first here, while a merge takes the destination first.
    VqASCabCopy(source, destination);
    EXPECT_EQ(Describe(destination), "a:i1 b:i5 c:i6 t:t(x)");
    // The descriptions alone would also match if both cabs shared one text; the pointers show that
    // they do not.
    EXPECT_NE(VqASCabGetText(destination, "t"), VqASCabGetText(source, "t"));
}

// Pointer entries come only from entry lists. Copies share the pointer; the
// destroy procedure runs once, when the last entry holding it goes.
int gDestroyed = 0;
// Adds the value behind the pointer, which is 1 in the test, so the total counts the calls.
void CountDestroy(void* p)
{
    gDestroyed += *static_cast<int*>(p);
}

TEST_F(CabServices, EntryListsAndPointerEntries)
{
    int payload = 1;
    ASCabPointerRec pointer{"Counter", &payload, &CountDestroy};
    // The array is zeroed and only four records are filled; the last one keeps its null key and
    // marks the end of the list.
    ASCabEntry list[5] = {};
    // Keys are allocated because the cab takes them over along with the values when the list is
    // accepted.
    list[0].key = MemString("Flag");
    list[0].type = kASCabTypeBool;
    list[0].word = 1;
    list[1].key = MemString("Ptr");
    list[1].type = kASCabTypePointer;
    list[1].pointer = &pointer;
    list[2].key = MemString("Name");
    list[2].type = kASCabTypeString;
    list[2].pointer = MemString("n");
    list[3].key = MemString("Ratio");
    list[3].type = kASCabTypeDouble;
    list[3].doubleValue = 0.25;
    gDestroyed = 0;
    {
        CabHolder cab(VqASCabFromEntryList(list));
        EXPECT_EQ(Describe(cab), "Flag:b1 Ptr:p Name:s(n) Ratio:d0.250000");
        EXPECT_EQ(VqASCabGetPointerDestroyProc(cab, "Ptr"), &CountDestroy);
        EXPECT_EQ(VqASCabGetPointerDestroyProc(cab, "Flag"), nullptr);

        // Pointers cannot be written, so the file leaves the entry out and
        // the entries after it still read back.
        EXPECT_EQ(WriteToBytes(cab), "<</Flag [/b true]\r\n/Name [/s (n)]\r\n/Ratio [/d 0.250000]\r\n>>");

        CabHolder dup(VqASCabDup(cab));
        EXPECT_TRUE(VqASCabValueEqual(cab, "Ptr", dup, "Ptr"));
        // The copy still holds the pointer, so removing this entry must not run the procedure yet.
        VqASCabRemove(cab, "Ptr");
        EXPECT_EQ(gDestroyed, 0);
    }
    // Both cabs are gone here, and the procedure has run once, not once for each cab.
    EXPECT_EQ(gDestroyed, 1);

    // A bad record refuses the whole list and takes nothing over.
    ASCabEntry bad[3] = {};
    // A good record stands before the bad one, so the test also shows that records already looked
    // at are not kept.
    bad[0].key = MemString("Good");
    bad[0].type = kASCabTypeInt;
    bad[1].key = MemString("bad key");
    bad[1].type = kASCabTypeInt;
    try {
        VqASCabFromEntryList(bad);
        ADD_FAILURE() << "a list with a bad key was taken";
    } catch (const CVqException& e) {
        EXPECT_EQ(e.Code(), 0x40000003);
    }
    // The keys still belong to the caller after the refusal, so they are freed here.
    VqASMemFree(bad[0].key);
    VqASMemFree(bad[1].key);
}

// The text form, byte for byte.
TEST_F(CabServices, WriterOutput)
{
    using namespace std::string_literals;
    // The expected bytes are a std::string, and literals with the s suffix keep the zero bytes
    // inside them.
    struct Case {
        const char* name;
        void (*fill)(ASCab);
        std::string bytes;
    };
    // Parentheses get a backslash in front, other backslashes are written as they are, and one at
    // the very end is followed by two opening parentheses, or it would escape the closing one.
    // Text is written as low byte, then high byte: U+2829 gives 29 28, which are themselves
    // parentheses and so are escaped. The first entry of a nested cab follows one tab for each
    // level of depth.
    const Case cases[] = {
        {"empty", [](ASCab) {}, "<<>>"},
        {"int", [](ASCab c) { VqASCabPutInt(c, "Count", 3); }, "<</Count [/i 3]\r\n>>"},
        {"nested",
         [](ASCab c) {
             ASCab box = VqASCabNew();
             VqASCabPutBool(box, "Open", 1);
             VqASCabPutCab(c, "Box", box);
         },
         "<</Box [/c <<\t/Open [/b true]\r\n>>]\r\n>>"},
        {"two levels",
         [](ASCab c) {
             ASCab a = VqASCabNew();
             ASCab b = VqASCabNew();
             VqASCabPutBool(b, "F", 0);
             VqASCabPutCab(a, "B", b);
             VqASCabPutCab(c, "A", a);
             VqASCabPutNull(c, "N");
         },
         "<</A [/c <<\t/B [/c <<\t\t/F [/b false]\r\n>>]\r\n>>]\r\n/N [/n null]\r\n>>"},
        {"string with parentheses", [](ASCab c) { VqASCabPutString(c, "S", MemString("a(b)c")); },
         "<</S [/s (a\\(b\\)c)]\r\n>>"},
        {"string ending with a backslash", [](ASCab c) { VqASCabPutString(c, "P", MemString("C:\\dir\\")); },
         "<</P [/s (C:\\dir\\(()]\r\n>>"},
        {"numbers",
         [](ASCab c) {
             VqASCabPutUns32(c, "U", 4294967295u);
             // Written as a difference because 2147483648 does not fit an int, so its negative
             // cannot be a plain int literal.
             VqASCabPutInt(c, "I", -2147483647 - 1);
             VqASCabPutDouble(c, "D", -1.5);
             // Shows that large numbers are written out in full and not with an exponent.
             VqASCabPutDouble(c, "E", 1e20);
         },
         "<</U [/u 4294967295]\r\n/I [/i -2147483648]\r\n/D [/d -1.500000]\r\n"
         "/E [/d 100000000000000000000.000000]\r\n>>"},
        {"atom", [](ASCab c) { VqASCabPutAtom(c, "A", VqASAtomFromString("Helvetica")); },
         "<</A [/a /Helvetica]\r\n>>"},
        {"text as little-endian units", [](ASCab c) { VqASCabPutText(c, "T", Text(u"A\u2829")); },
         "<</T [/t (A\0\\)\\()]\r\n>>"s},
        {"binary", [](ASCab c) { VqASCabPutBinary(c, "R", MemBytes("\0)\\"s), 3); },
         "<</R [/r (\0\\)\\(()]\r\n>>"s},
        {"empty key", [](ASCab c) { VqASCabPutInt(c, "", 1); }, "<</ [/i 1]\r\n>>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CabHolder cab;
        c.fill(cab);
        EXPECT_EQ(WriteToBytes(cab), c.bytes);
    }
}

// Every type, nested cabs, parentheses, backslashes (a trailing one
// included) and zero bytes survive a write and a read.
TEST_F(CabServices, EveryValueTypeReadsBackAsWritten)
{
    using namespace std::string_literals;
    std::string allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes += static_cast<char>(b);
    // With all 256 values in front, the data is 257 bytes long and ends with a backslash, the case
    // with an escape of its own.
    allBytes += '\\';

    CabHolder cab;
    VqASCabPutBool(cab, "True", 1);
    VqASCabPutBool(cab, "False", 0);
    VqASCabPutInt(cab, "Negative", -123456);
    VqASCabPutInt(cab, "Min", -2147483647 - 1);
    VqASCabPutAtom(cab, "Atom", VqASAtomFromString("Cab_Atom.Name-1"));
    // This value needs four decimals, so the six that are written hold it exactly; one with more
    // would not read back equal.
    VqASCabPutDouble(cab, "Double", -1234.5625);
    VqASCabPutString(cab, "Path", MemString("C:\\Program Files\\Velto (x86)\\"));
    VqASCabPutString(cab, "Parens", MemString("((a)\\(b\\))"));
    VqASCabPutString(cab, "Lone", MemString("\\"));
    // Each character here can upset the form: U+2829 consists of the bytes of both parentheses,
    // and U+5C5C of two backslashes, which also end the data.
    VqASCabPutText(cab, "Text", Text(u"\u65E5\u672C (\u2829) \u5C5C"));
    VqASCabPutBinary(cab, "Binary", MemBytes(allBytes), static_cast<ASUns32>(allBytes.size()));
    // A block of no bytes must come back as a binary entry and not vanish.
    VqASCabPutBinary(cab, "NoBytes", MemBytes(""), 0);
    VqASCabPutNull(cab, "Null");
    VqASCabPutUns32(cab, "Uns", 4294967295u);
    VqASCabPutInt(cab, "", 77);
    ASCab level1 = VqASCabNew();
    ASCab level2 = VqASCabNew();
    VqASCabPutString(level2, "Deep", MemString("end\\"));
    VqASCabPutEmptyCab(level2, "Empty", 0, true);
    // Each put hands the inner cab to the outer one, so in the end only the top cab is left for
    // the holder to destroy.
    VqASCabPutCab(level1, "Level2", level2);
    // An entry behind a nested cab shows that the reader goes on at the right place after the
    // inner cab closes.
    VqASCabPutInt(level1, "After", 2);
    VqASCabPutCab(cab, "Level1", level1);
    VqASCabPutInt(cab, "Last", 9);

    const std::string bytes = WriteToBytes(cab);
    CabHolder back(ReadFromBytes(bytes));
    EXPECT_EQ(Describe(back), Describe(cab));
    EXPECT_TRUE(VqASCabEqual(back, cab));
    EXPECT_STREQ(VqASCabGetString(back, "Path"), "C:\\Program Files\\Velto (x86)\\");
    EXPECT_STREQ(VqASCabGetString(VqASCabGetCab(VqASCabGetCab(back, "Level1"), "Level2"), "Deep"), "end\\");
    EXPECT_EQ(std::u16string(VqASTextGetUnicode(VqASCabGetText(back, "Text"))), u"\u65E5\u672C (\u2829) \u5C5C");
    ASUns32 size = 0;
    const void* data = VqASCabGetBinary(back, "Binary", &size);
    // An assertion, since the comparison below reads size bytes from both blocks.
    ASSERT_EQ(size, allBytes.size());
    EXPECT_EQ(std::memcmp(data, allBytes.data(), size), 0);
    EXPECT_EQ(VqASCabGetType(back, "NoBytes"), kASCabTypeBinary);
    EXPECT_STREQ(VqASAtomGetString(VqASCabGetAtom(back, "Atom")), "Cab_Atom.Name-1");

    // Written again, the cab gives the same bytes.
    EXPECT_EQ(WriteToBytes(back), bytes);
}

// Files written before trailing backslashes were escaped, and hand-edited
// ones, read as they always did.
TEST_F(CabServices, ReaderTakesOlderAndLooserFiles)
{
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string bytes;
        const char* entries;
    };
    // Unknown bool words read as false, numbers stop at the first character that does not fit, and
    // -1 as unsigned wraps to 4294967295. An unknown type ends the reading but keeps the entries
    // before it, and so does data that breaks off inside a nested cab. In the text case the units
    // are a, b, 0, c, and the zero unit cuts the value to "ab".
    const Case cases[] = {
        {"backslashes inside a value", "<</P [/s (C:\\a\\b.txt)]\r\n/Q [/i 2]\r\n>>", "P:s(C:\\a\\b.txt) Q:i2"},
        {"backslash before an escaped parenthesis", "<</P [/s (x\\\\(y)]\r\n>>", "P:s(x\\(y)"},
        {"pointer entry written as []", "<</A [/i 1]\r\n/Ptr []\r\n/B [/i 2]\r\n>>", "A:i1 B:i2"},
        {"yes is not true", "<</B [/b yes]\r\n/C [/i 3]\r\n>>", "B:b0 C:i3"},
        {"unsigned wraps", "<</U [/u 4294967295]\r\n/V [/u -1]\r\n>>", "U:u4294967295 V:u4294967295"},
        {"numbers end at other characters", "<</I [/i 12x]\r\n/D [/d 1.5.3]\r\n/E [/d 2,5]\r\n>>",
         "I:i12 D:d1.500000 E:d2.000000"},
        {"no white space", "<</A [/i 1]/B [/n null]>>", "A:i1 B:n"},
        {"value without a key", "<<[/i 1]\r\n/K [/i 2]\r\n>>", "K:i2"},
        {"repeated key", "<</K [/i 1]\r\n/L [/i 2]\r\n/K [/i 3]\r\n>>", "L:i2 K:i3"},
        {"unknown type ends the data", "<</A [/i 1]\r\n/X [/z 1]\r\n/B [/i 2]\r\n>>", "A:i1"},
        {"data ends inside a nested cab", "<</A [/c <<\t/B [/i 1]\r\n", "A:c{B:i1}"},
        {"nothing after the opening", "<<", ""},
        {"text stops at a zero unit", "<</T [/t (a\0b\0\0\0c\0)]\r\n>>"s, "T:t(ab)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CabHolder cab(ReadFromBytes(c.bytes));
        EXPECT_EQ(Describe(cab), c.entries);
    }
}

TEST_F(CabServices, DeeplyNestedDataIsCutNotFollowed)
{
    std::string bytes = "<<";
    // 5000 cabs are opened inside each other and none is closed.
    for (int i = 0; i < 5000; ++i)
        bytes += "/C [/c <<";
    CabHolder cab(ReadFromBytes(bytes));
    int depth = 0;
    // The condition does the stepping: it moves c one level down and ends the loop at the first
    // cab without a C entry.
    for (ASCab c = cab; (c = VqASCabGetCab(c, "C")) != nullptr;)
        ++depth;
    EXPECT_GT(depth, 0);
    // The reader has to stop at a bounded depth, since one that went down a level for every
    // opening would let the data decide how deep it goes.
    EXPECT_LE(depth, 256);
}

TEST_F(CabServices, StreamsReadWholeCabsAndRefuseOtherData)
{
    // More than one read step of data.
    CabHolder big;
    for (int i = 0; i < 200; ++i)
        VqASCabPutInt(big, ("Key" + std::to_string(i)).c_str(), i);
    const std::string bytes = WriteToBytes(big);
    // Guards the premise of the test: with less data a single read step might be enough.
    ASSERT_GT(bytes.size(), 3000u);

    VqASStm stm = VqASMemStmOpen(bytes.data(), static_cast<ASInt32>(bytes.size()));
    CabHolder read(VqASCabReadFromStm(stm));
    VqASStmClose(stm);
    // The comparison below needs a cab, so a failed read ends the test here.
    ASSERT_NE(read.cab, nullptr);
    EXPECT_TRUE(VqASCabEqual(read, big));

    // A closing that is cut short, no data at all, and other bytes before the opening. Each gives
    // null, not an empty cab, so the caller can tell refused data from a cab without entries.
    for (const char* data : {"<<>", "", "xx<<>>"}) {
        SCOPED_TRACE(data);
        VqASStm s = VqASMemStmOpen(data, static_cast<ASInt32>(std::strlen(data)));
        EXPECT_EQ(VqASCabReadFromStm(s), nullptr);
        VqASStmClose(s);
    }

    // Opened without data, the stream starts empty and takes what is written. It is then read
    // without a seek in between.
    VqASStm out = VqASMemStmOpen(nullptr, 0);
    VqASCabWriteToStm(big, out);
    CabHolder again(VqASCabReadFromStm(out));
    VqASStmClose(out);
    EXPECT_TRUE(VqASCabEqual(again, big));
}

TEST_F(CabServices, ReadFromFileEmptiesTheCabFirst)
{
    CabHolder cab(MakeIntCab("old=1"));
    // The file does not exist, and the old entry is gone all the same: the cab is emptied whether
    // or not there is anything to read.
    VqASCabReadFromFile(cab, "/nonexistent/folder/settings.ini");
    EXPECT_EQ(VqASCabNumEntries(cab), 0);

    VqASCabPutInt(cab, "old", 1);
    vqtest::TempDir dir;
    const auto path = dir.write("s.ini", "<</new [/i 2]\r\n>>");
    VqASCabReadFromFile(cab, path.string().c_str());
    EXPECT_EQ(Describe(cab), "new:i2");
}

// Writing goes through a file beside the old one: the old settings stay as
// they were when the write fails, and the failure is recorded.
TEST_F(CabServices, FailedWriteLeavesTheOldFileAndIsRecorded)
{
    vqtest::TempDir dir;
    CabHolder cab(MakeIntCab("a=1"));
    CabHolder newer(MakeIntCab("a=2"));

    // A name so long that no temporary name beside it fits the folder.
    const std::string longName(250, 'n');
    // The name has 250 bytes. File systems commonly allow 255, so the name itself fits, but little
    // room is left for a suffix.
    const auto longPath = dir.write(longName, "<</a [/i 1]\r\n>>");
    {
        vqtest::ReportCapture reports;
        VqASCabWriteToFile(newer, longPath.string().c_str());
        EXPECT_TRUE(reports.Saw("Cannot write ASCab to file, due cannot create temporary file.", 0x400D00CE));
    }
    EXPECT_EQ(vqtest::ReadFile(longPath), "<</a [/i 1]\r\n>>");

    // A folder where the file should be: the rename fails, the folder stays.
    const auto folderPath = dir.path() / "folder.ini";
    std::filesystem::create_directory(folderPath);
    // The inner folder keeps the outer one from being empty and is what the check below looks for.
    std::filesystem::create_directory(folderPath / "inside");
    {
        vqtest::ReportCapture reports;
        VqASCabWriteToFile(newer, folderPath.string().c_str());
        EXPECT_TRUE(reports.Saw("Cannot write ASCab to file, due cannot replace the file.", 0x400D0005) ||
                    reports.Saw("Cannot write ASCab to file, due cannot replace the file.", 0x400D0091));
    }
    EXPECT_TRUE(std::filesystem::is_directory(folderPath / "inside"));

    // A good write replaces the file; no temporary file is left behind.
    const auto path = dir.path() / "settings.ini";
    VqASCabWriteToFile(cab, path.string().c_str());
    // The second write meets an existing file, so this is the replacing case; a=2 must be all that
    // is left in it.
    VqASCabWriteToFile(newer, path.string().c_str());
    EXPECT_EQ(vqtest::ReadFile(path), "<</a [/i 2]\r\n>>");
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        files += e.is_regular_file() ? 1 : 0;
    // The long-named file and settings.ini; the folder is not counted, and a temporary file left
    // behind would make it 3.
    EXPECT_EQ(files, 2);
}

}  // namespace
