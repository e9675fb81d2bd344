// The object serializer: the exact bytes of every object type, the changed
// flags it clears, streams and their Length, encryption of strings and
// streams, and nesting deeper than any call stack.

#include "core/cos/CVqCosSerializer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/as/CVqASStm.h"
#include "core/cos/CVqCosManagement.h"
#include "core/cos/security/VqCosCrypt.h"
#include "tests/core/cos/CosWriterSupport.h"

namespace {

using namespace std::string_literals;

// Builds small objects in a fresh document, has the store write them into new files and compares
// the bytes read back with text spelled out in the tests. Write is the usual path; only the
// missing-file test calls WriteObject itself. A key and a method code passed to Write turn
// encryption on. Some tests also inspect the objects afterwards, because writing clears changed
// flags and replaces an indirect Length in memory. Indirect objects are fetched by number before
// they are written, since their handle is a reference and would come out as one.
class CosSerializerTest : public vqtest::CosWriterTest {
protected:
    void SetUp() override
    {
        doc = VqCosDocCreate(0);
        docs_.push_back(doc);
    }

    // The bytes WriteObject appends to a new file, and its result.
    std::string Write(CosObj obj, const CosWriteKey* key = nullptr, ASInt32 methodCode = 0, bool* ok = nullptr)
    {
        const std::string path = NewPath();
        vqtest::PathNameHolder name(PathName(path));
        VqASFile file = nullptr;
        EXPECT_EQ(VqASFileSysOpenFile(nullptr, name.get(), kVqASFileModeWrite | kVqASFileModeCreate, &file), 0);
        // A caller that passes ok takes over the check of the result; without it a refused write
        // fails the test in this helper.
        const ASBool written = doc->GetStore()->WriteObject(obj, file, key, methodCode);
        if (ok)
            *ok = written != 0;
        else
            EXPECT_TRUE(written);
        // Closed before the path is read back, so that the comparison sees the finished file.
        VqASFileClose(file);
        return vqtest::ReadBytes(path);
    }

    // Makes an indirect stream whose data are stored as given, with no encoding. The source is
    // rewound first and closed once the stream exists, so the stream must not depend on it later.
    // The result is a handle to the indirect object, not the stream element itself.
    CosObj Stream(const std::string& data, CosObj dict = CosObj{})
    {
        auto* source = new CVqASStm(data.data(), static_cast<ASInt64>(data.size()));
        source->Seek(0, 1);
        const CosObj s = VqCosInitializeStream(doc, 1, source, 0, 0, dict, CosObj{}, static_cast<ASInt32>(data.size()));
        VqASStmClose(source);
        return s;
    }

    CosObj Dict() { return VqCosNewDict(doc, 0, 0); }
    CosObj Str(const std::string& bytes) { return VqCosNewString(doc, 0, bytes.data(), static_cast<ASInt32>(bytes.size())); }
    CosObj Name(const char* text) { return VqCosNewName(doc, 0, A(text)); }

    CosDoc doc = nullptr;
};

TEST_F(CosSerializerTest, EveryTypeIsWrittenInItsExactForm)
{
    const CosObj anyBoolean = VqCosNewBoolean(doc, 0, 1);
    // The value is set in the element directly, past the constructor, to show that the writer
    // takes any nonzero value as true and not just 1.
    CosObjGetElement(anyBoolean)->value = 2;
    const CosObj hex = Str("\x00\xFF"s);
    VqCosStringSetHexFlag(hex, 1);
    const CosObj catalog = Dict();
    VqCosDictPut(catalog, A("Type"), Name("Catalog"));
    // The writer puts out the number and generation as they stand and does not follow the
    // reference, so the row expects "2 0 R" whatever object 2 holds.
    VqCosDictPut(catalog, A("Pages"), VqCosNewReference(doc, 2, 0));
    const CosObj array = VqCosNewArray(doc, 0, 0);
    VqCosArrayPut(array, 0, VqCosNewInteger(doc, 0, 1));
    VqCosArrayPut(array, 1, Name("A"));
    VqCosArrayPut(array, 2, VqCosNewArray(doc, 0, 0));
    // A dictionary ends with ">> " including the space, and the array adds its own separator, so
    // two spaces stand before the null in the expected bytes.
    VqCosArrayPut(array, 3, Dict());
    VqCosArrayPut(array, 4, VqCosNewNull());
    const CosObj nested = Dict();
    VqCosDictPut(nested, A("Kids"), array);
    VqCosDictPut(nested, A("Inner"), catalog);

    // Reals are 16.16 fixed numbers, written with the fewest decimals that round back to the same
    // number. 6554 comes out as 0.1, since 0.1 * 65536 = 6553.6 rounds to 6554; the value 1 comes
    // out as 0.00002, since that times 65536 is about 1.3 and rounds to 1.
    struct Case {
        const char* name;
        CosObj obj;
        // A std::string, because one row contains a zero byte: its s suffix keeps the bytes after
        // the zero, where a plain literal would end.
        std::string bytes;
    } cases[] = {
        {"null value", CosObj{}, "null"},
        {"integer", VqCosNewInteger(doc, 0, -17), "-17"},
        {"largest integer", VqCosNewInteger(doc, 0, 2147483647), "2147483647"},
        {"whole real", VqCosNewFixed(doc, 0, 0x00030000), "3.0"},
        {"negative whole real", VqCosNewFixed(doc, 0, -0x00020000), "-2.0"},
        {"zero real", VqCosNewFixed(doc, 0, 0), "0.0"},
        {"half", VqCosNewFixed(doc, 0, 0x8000), "0.5"},
        {"negative half", VqCosNewFixed(doc, 0, -0x8000), "-0.5"},
        {"negative with fraction", VqCosNewFixed(doc, 0, -0x00014000), "-1.25"},
        {"smallest step, as the shortest decimal of the same fixed number", VqCosNewFixed(doc, 0, 1), "0.00002"},
        {"a fixed tenth", VqCosNewFixed(doc, 0, 6554), "0.1"},
        {"a fixed number of three decimals", VqCosNewFixed(doc, 0, 0x0013C6A8), "19.776"},
        {"a fixed number of five decimals", VqCosNewFixed(doc, 0, 0x000C0001), "12.00002"},
        {"true", VqCosNewBoolean(doc, 0, 1), "true"},
        {"false", VqCosNewBoolean(doc, 0, 0), "false"},
        {"boolean stored as 2 is true", anyBoolean, "true"},
        {"plain name", Name("Type"), "/Type"},
        {"name with a byte above 127", Name("caf\xE9"), "/caf#E9"},
        {"name with a space", Name("A B"), "/A#20B"},
        {"number sign stays", Name("a#b"), "/a#b"},
        {"delimiters escaped", Name("a/(b)<c>[d]{e}%"), "/a#2F#28b#29#3Cc#3E#5Bd#5D#7Be#7D#25"},
        {"empty name", Name(""), "/"},
        {"literal string escapes", Str("a(b)c\\\r"), "(a\\(b\\)c\\\\\\r)"},
        {"line feed, tab, backspace, form feed", Str("\n\t\b\f"), "(\\n\\t\\b\\f)"},
        {"vertical tab, zero and high bytes raw", Str("\v\x00\x7F\xE9"s), "(\v\x00\x7F\xE9)"s},
        {"empty string", Str(""), "()"},
        {"hex string", hex, "<00FF>"},
        {"reference", VqCosNewReference(doc, 12, 3), "12 3 R"},
        {"dictionary: 33 bytes", catalog, "<</Type /Catalog\r/Pages 2 0 R\r>> "},
        {"empty dictionary", Dict(), "<<>> "},
        {"empty array", VqCosNewArray(doc, 0, 0), "[]"},
        {"containers inside containers", nested, "<</Kids [1 /A [] <<>>  null]\r/Inner <</Type /Catalog\r/Pages 2 0 R\r>> \r>> "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Write(c.obj), c.bytes);
    }
    // Two for "<<", 15 for the Type line, 13 for the Pages line and 3 for ">> " with its trailing
    // space: 2 + 15 + 13 + 3 = 33.
    EXPECT_EQ(Write(catalog).size(), 33u);
}

TEST_F(CosSerializerTest, StreamsCarryTheLengthOfTheBytesWritten)
{
    const std::string data = "BT (Hi) Tj ET";
    const CosObj dict = Dict();
    VqCosDictPut(dict, A("Kind"), Name("Plain"));
    const CosObj s = Stream(data, dict);
    // The Length says what lies between "stream\r\n" and "\r\nendstream".
    VqCosDictPut(VqCosStreamDict(s), A("Length"), VqCosNewInteger(doc, 1, 13));
    ASSERT_EQ(VqCosObjIsIndirect(VqCosDictGet(VqCosStreamDict(s), A("Length"))), 1);
    const CosObj direct = VqCosDocGetObjByID(doc, VqCosObjGetID(s));
    // The 13 counts only the data: neither the line break after "stream" nor the one before
    // "endstream" belongs to it.
    EXPECT_EQ(Write(direct), "<</Kind /Plain\r/Length 13\r>> \rstream\r\n" + data + "\r\nendstream");
    const CosObj length = VqCosDictGet(VqCosStreamDict(s), A("Length"));
    EXPECT_EQ(VqCosObjGetType(length), CosInteger) << "the indirect Length became a direct integer";
    EXPECT_EQ(VqCosObjIsIndirect(length), 0);
    EXPECT_EQ(VqCosIntegerValue(length), 13);

    // Both line breaks are written even with no data between them, so the keywords stay apart.
    const CosObj empty = VqCosDocGetObjByID(doc, VqCosObjGetID(Stream("")));
    EXPECT_EQ(Write(empty), "<</Length 0\r>> \rstream\r\n\r\nendstream");
}

TEST_F(CosSerializerTest, WrittenObjectsAndEverythingInsideThemBecomeUnchanged)
{
    const CosObj inner = VqCosNewArray(doc, 0, 0);
    VqCosArrayPut(inner, 0, Str("x"));
    const CosObj outer = VqCosNewDict(doc, 1, 0);
    VqCosDictPut(outer, A("Inner"), inner);
    const CosObj direct = VqCosDocGetObjByID(doc, VqCosObjGetID(outer));
    // A new object starts out changed. Without this check the zeros below could pass even if the
    // write cleared nothing.
    ASSERT_EQ(CosObjIsChanged(direct), 1);
    Write(direct);
    EXPECT_EQ(CosObjIsChanged(direct), 0);
    // The flags are cleared on the way down, through the array to the string inside it, and not
    // just on the object handed to the writer.
    EXPECT_EQ(CosObjIsChanged(inner), 0);
    EXPECT_EQ(CosObjIsChanged(VqCosArrayGet(inner, 0)), 0);
}

TEST_F(CosSerializerTest, NestingDeeperThanAnyCallStackIsWritten)
{
    // Built from the innermost out, so that every put is cheap.
    constexpr int kDepth = 200000;
    CosObj inner = VqCosNewArray(doc, 0, 0);
    // Starts at 1 because the innermost array is already made: 1 + 199999 gives the 200000 levels.
    // A put marks the containers above it, and here the outer array has none yet; filling from the
    // outside in would climb an ever longer chain.
    for (int i = 1; i < kDepth; ++i) {
        const CosObj outer = VqCosNewArray(doc, 0, 0);
        VqCosArrayPut(outer, 0, inner);
        inner = outer;
    }
    const std::string bytes = Write(inner);
    // A lone element gets no separator, so the output is nothing but brackets. A writer that
    // called itself for each level would run out of stack long before the closing ones.
    EXPECT_EQ(bytes, std::string(kDepth, '[') + std::string(kDepth, ']'));
}

TEST_F(CosSerializerTest, StringsAndStreamsAreEncryptedWithTheObjectKey)
{
    const ASUns8 keyBytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const CosWriteKey rc4{keyBytes, 10};
    const CosWriteKey aes{keyBytes, 16};
    const std::string plain = "secret (text)";
    // Encrypts with the same ten key bytes as the rc4 write key, from the start of the key stream
    // on each call. The string and the stream data below are therefore expected to be sealed
    // independently of each other.
    auto rc4Of = [&](const std::string& in) {
        std::string out(in.size(), '\0');
        EncryptDataRC4(reinterpret_cast<const ASUns8*>(in.data()), static_cast<ASInt64>(in.size()),
                       reinterpret_cast<ASUns8*>(out.data()), static_cast<ASInt64>(out.size()), keyBytes, 10);
        return out;
    };
    // The plain text is shorter than the sealed bytes, which also carry the vector and the
    // padding, so the buffer is cut to the length the decryption returns.
    auto aesPlain = [&](const std::string& sealed) {
        std::string out(sealed.size(), '\0');
        const ASInt64 n =
            DecryptDataAES(reinterpret_cast<const ASUns8*>(sealed.data()), static_cast<ASInt64>(sealed.size()),
                           reinterpret_cast<ASUns8*>(out.data()), static_cast<ASInt64>(out.size()), keyBytes);
        out.resize(static_cast<std::size_t>(n));
        return out;
    };

    // RC4 keeps the length; the literal form escapes the cipher bytes.
    const std::string rc4Bytes = Write(Str("abc"), &rc4, kCosCryptCodeRC4);
    const std::string sealedAbc = rc4Of("abc");
    const CosObj sealedString = Str(sealedAbc);
    // Writing the already sealed bytes without a key must give the same output. That shows
    // encryption comes before escaping, and the test need not know which cipher bytes happen to
    // need a backslash.
    EXPECT_EQ(rc4Bytes, Write(sealedString));

    // AES in hex: the vector and the cipher text, a multiple of 16, at least 32.
    const CosObj hex = Str(plain);
    VqCosStringSetHexFlag(hex, 1);
    const std::string aesBytes = Write(hex, &aes, kCosCryptCodeAES);
    // The 13 bytes pad to one block of 16 and the vector adds 16 more: 32 bytes, or 64 hex digits,
    // plus the two angle brackets. The check stops the test because the substr below relies on it.
    ASSERT_GE(aesBytes.size(), 2u + 64u);
    const std::string digits = aesBytes.substr(1, aesBytes.size() - 2);
    EXPECT_EQ(digits.size() % 32, 0u);
    std::string sealed;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        sealed += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    // The test does not know the vector, so it compares the decrypted text rather than the cipher
    // text.
    EXPECT_EQ(aesPlain(sealed), plain);

    // A stream's data and the strings of its dictionary; names stay plain.
    const CosObj dict = Dict();
    VqCosDictPut(dict, A("Note"), Str("abc"));
    const CosObj s = VqCosDocGetObjByID(doc, VqCosObjGetID(Stream(plain, dict)));
    // Length stays 13 because RC4 does not lengthen the data.
    EXPECT_EQ(Write(s, &rc4, kCosCryptCodeRC4), "<</Note " + Write(sealedString) + "\r/Length 13\r>> \rstream\r\n" +
                                                    rc4Of(plain) + "\r\nendstream");
}

TEST_F(CosSerializerTest, AnEmptyStreamIsEncryptedToo)
{
    const ASUns8 keyBytes[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    const CosWriteKey rc4{keyBytes, 10};
    const CosWriteKey aes{keyBytes, 16};
    const CosObj empty = VqCosDocGetObjByID(doc, VqCosObjGetID(Stream("")));
    bool ok = false;
    // RC4 over no bytes yields no bytes, so the output equals that of an unencrypted empty stream.
    EXPECT_EQ(Write(empty, &rc4, kCosCryptCodeRC4, &ok), "<</Length 0\r>> \rstream\r\n\r\nendstream");
    EXPECT_TRUE(ok);

    // The vector and one block of padding.
    const std::string bytes = Write(empty, &aes, kCosCryptCodeAES, &ok);
    EXPECT_TRUE(ok);
    const std::string head = "<</Length 32\r>> \rstream\r\n";
    // 16 bytes of vector, 16 of padding, then 11 for the line break and "endstream". The size must
    // hold before the 32 bytes after the head are decrypted.
    ASSERT_EQ(bytes.size(), head.size() + 32 + 11);
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    std::string out(32, '\0');
    // The whole block is padding, so no plain bytes are left.
    EXPECT_EQ(DecryptDataAES(reinterpret_cast<const ASUns8*>(bytes.data() + head.size()), 32,
                             reinterpret_cast<ASUns8*>(out.data()), 32, keyBytes),
              0);
    // In memory the stream keeps the Length of its own (empty) data.
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(VqCosStreamDict(empty), A("Length"))), 0);
}

TEST_F(CosSerializerTest, AMissingFileIsRecordedAndNothingIsWritten)
{
    // Calls the store directly, since Write would open a file. The refusal comes back as a false
    // result and does not raise.
    EXPECT_FALSE(doc->GetStore()->WriteObject(VqCosNewInteger(doc, 0, 1), nullptr, nullptr, 0));
    const CVqLibErrorData* last = CVqLibError::GetLastErrorData();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Description(), "parser:invalid stream or doc");
    // The code is 0 here, so the description is what identifies the failure.
    EXPECT_EQ(last->Code(), 0);
}

}  // namespace
