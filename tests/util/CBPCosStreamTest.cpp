// Stream wrappers and memory buffers over the real core: copies keep the
// stored bytes, failed creations are stored and leave the wrapper alone,
// buffers refuse ranges outside themselves.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "Libraries/ZURid/Utilities/pdf/CBPBuffer.h"
#include "Libraries/ZURid/Utilities/pdf/CBPCosStream.h"
#include "tests/util/PdfUtilSupport.h"

namespace {

using namespace vq::hft;

// Creates and copies streams through CBPCosStream and compares their bytes both as stored and as
// decoded, then checks filter names and the range checks of CBPBuffer. MakeStream builds a source
// stream in a given document and ReadAll drains one in a chosen mode. Failures that are not thrown
// go to the global store gBPErrors, which ExpectLast and GetLast then inspect, so a test that
// looks there depends on what was stored before.
class StreamWrappers : public utiltest::CoreUtil {
protected:
    // A new stream of data, encoded through filter unless it is null.
    CosObj MakeStream(CosDoc d, const std::string& data, const char* filter)
    {
        const CosObj dict = VqCosNewDict(d, 0, 2);
        if (filter)
            VqCosDictPut(dict, Atom("Filter"), VqCosNewName(d, 0, Atom(filter)));
        // Extra has no meaning to a filter. It is there so that a copy can be checked for carrying
        // over other keys of the dictionary.
        VqCosDictPut(dict, Atom("Extra"), VqCosNewInteger(d, 0, 7));
        VqASStm source = VqASMemStmOpen(data.data(), static_cast<ASInt32>(data.size()));
        const CosObj s = VqCosInitializeStream(d, 1, source, 0, 1, dict, CosObj{}, -1);
        // The source is closed before the stream is returned, so the stream must not need it for
        // later reads.
        VqASStmClose(source);
        return s;
    }
    // Mode 1 returns the bytes as stored and mode 2 the decoded data. The loop ends at the first
    // read that returns 0 and appends just the bytes received, so the last, partly filled block
    // adds nothing extra.
    static std::string ReadAll(CosObj stream, ASUns16 mode)
    {
        VqASStm stm = VqCosStreamOpenStm(stream, mode);
        std::string out;
        char block[256];
        for (ASUns32 got; (got = VqASStmRead(block, 1, sizeof block, stm)) > 0;)
            out.append(block, got);
        VqASStmClose(stm);
        return out;
    }
};

TEST_F(StreamWrappers, CopyKeepsTheStoredBytesAndTheFilter)
{
    std::string data;
    for (int i = 0; i < 200; ++i)
        data += "line " + std::to_string(i) + "\n";
    const CosObj source = MakeStream(doc, data, "FlateDecode");
    const std::string stored = ReadAll(source, 1);
    // If the filter had not changed the data, the two read modes could not be told apart below.
    ASSERT_NE(stored, data);

    const CosDoc other = VqCosDocCreate(0);
    for (CosDoc target : {doc, other}) {
        SCOPED_TRACE(target == doc ? "same document" : "another document");
        CBPCosStream wrapper(target, source);
        const CosObj copy = wrapper.Copy(false);
        ASSERT_EQ(VqCosObjGetType(copy), CosStream);
        EXPECT_EQ(VqCosObjGetDoc(copy), target);
        // Equal stored bytes show that the copy took over the encoded data together with its
        // Filter entry. Decoding them in the target document must then give the original text.
        EXPECT_EQ(ReadAll(copy, 1), stored);
        EXPECT_EQ(ReadAll(copy, 2), data);
        CBPCosStream copied(target, copy);
        EXPECT_EQ(copied.GetDict()->GetName(Atom("Filter"), true), Atom("FlateDecode"));
        EXPECT_EQ(copied.GetDict()->GetInteger(Atom("Extra"), true), 7);
        // GetLength counts the encoded bytes and GetDecodedLength those after the filter.
        EXPECT_EQ(copied.GetLength(), static_cast<ASInt32>(stored.size()));
        EXPECT_EQ(copied.GetDecodedLength(), static_cast<ASInt64>(data.size()));
        // The source's data stream was closed again.
        EXPECT_EQ(wrapper.GetStm(), nullptr);
    }
    VqCosDocClose(other);
}

TEST_F(StreamWrappers, AFailedCreationIsStoredAndLeavesTheWrapperAsItWas)
{
    const CosObj existing = MakeStream(doc, "abc", nullptr);
    struct Case {
        const char* name;
        CosObj attributes;
        const char* coreText;
    } cases[] = {
        {"attributes that are no dictionary", VqCosNewInteger(doc, 0, 1), "Expected a dict object."},
        {"a filter the core cannot write", CosObj{}, "A stream specifies an unknown filter."},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case so that the entry checked below comes from this Create.
        gBPErrors.Clear();
        // The empty object in the second row only marks the case. It is replaced here by a
        // dictionary naming RunLengthDecode, which the core refuses when asked to write.
        if (VqCosObjGetType(c.attributes) == CosNull) {
            c.attributes = VqCosNewDict(doc, 0, 1);
            VqCosDictPut(c.attributes, Atom("Filter"), VqCosNewName(doc, 0, Atom("RunLengthDecode")));
        }
        CBPCosStream stream(doc, existing);
        CBPASStream source("data", 4);
        EXPECT_FALSE(stream.Create(source.GetStm(), 0, true, c.attributes, CosObj{}, -1));
        // The wrapper must go on holding the earlier stream, so a new one may be taken over only
        // once its creation has succeeded.
        EXPECT_TRUE(VqCosObjEqual(stream.GetObj(), existing));
        ExpectLast(18017, 0);
        EXPECT_EQ(gBPErrors.GetLast()->mText, std::string("Error in creating stream: \"") + c.coreText + "\"");
    }
    // And a creation that works replaces the stream and its dictionary.
    CBPCosStream stream(doc, existing);
    CBPASStream source("data", 4);
    ASSERT_TRUE(stream.Create(source.GetStm(), 0, false, CosObj{}, CosObj{}, -1));
    EXPECT_FALSE(VqCosObjEqual(stream.GetObj(), existing));
    // GetDict must now give the dictionary of the new stream. No attributes were passed, so the
    // Length key was added during creation.
    EXPECT_EQ(stream.GetDict()->GetKeyAt(0), Atom("Length"));
    EXPECT_EQ(ReadAll(stream.GetObj(), 2), "data");
}

TEST_F(StreamWrappers, FilterCodesNameTheirFilters)
{
    struct Case {
        ASInt32 code;
        const char* name;
    } cases[] = {{0, nullptr}, {1, "FlateDecode"}, {2, "DCTDecode"}, {3, "LZWDecode"},
                 {4, "RunLengthDecode"}, {5, nullptr}, {-1, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Codes outside 1 to 4 give the null atom, negative ones included.
        EXPECT_EQ(GetFilterNameAtom(c.code), c.name ? Atom(c.name) : ASAtom{0});
    }
}

TEST_F(StreamWrappers, BuffersRefuseRangesOutsideThemselves)
{
    CBPBuffer buffer(16);
    ASSERT_NE(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetSize(), 16);
    EXPECT_EQ(gBPErrors.GetCount(), 0);
    EXPECT_EQ(buffer.Write(4, "abcdefgh", 8, 0), 8);
    char out[32] = {};
    // The write filled offsets 4 to 11, so offset 6 is its third letter and four bytes give cdef.
    // The zeros in out end the string.
    EXPECT_EQ(buffer.Read(6, out, 4, 0), 4);
    EXPECT_STREQ(out, "cdef");

    // Each range breaks one rule for the 16 bytes: 10 + 7 is 17, and offset 16 leaves no room for
    // even one byte. INT_MAX + 2 does not fit in 32 bits, so a check that simply adds the two
    // could wrap to a negative end and let it through.
    struct Case {
        const char* name;
        ASInt32 offset;
        ASInt32 length;
    } refused[] = {
        {"past the end", 10, 7},          {"starting at the end", 16, 1}, {"a negative offset", -1, 2},
        {"a negative length", 0, -1},     {"an offset that wraps", INT_MAX, 2},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        // The filler shows that a refused read leaves the caller's memory untouched.
        std::memset(out, 'z', sizeof out);
        EXPECT_EQ(buffer.Read(c.offset, out, c.length, 0), 0);
        EXPECT_EQ(out[0], 'z');
        EXPECT_EQ(buffer.Write(c.offset, "0123456789abcdefghij", c.length, 0), 0);
    }
    EXPECT_EQ(buffer.Read(0, out, 16, 0), 16);
    // None of the refused writes left a trace, and the bytes never written read as zero.
    EXPECT_EQ(std::string(out, 16), std::string(4, '\0') + "abcdefgh" + std::string(4, '\0'));

    // A size the core cannot give: no data, the size kept, 18027 stored.
    buffer.Allocate(-5);
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetSize(), -5);
    ExpectLast(18027, 0);
    EXPECT_EQ(gBPErrors.GetLast()->mText, "Error in allocating memory");
    // With no data behind it, the buffer must refuse even one byte at offset 0.
    EXPECT_EQ(buffer.Read(0, out, 1, 0), 0);
    buffer.Free();
    EXPECT_EQ(buffer.GetSize(), 0);
}

}  // namespace
