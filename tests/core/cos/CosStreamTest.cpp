// Stream objects: made from a source (encoded on request) or over the
// document's file, opened stored or decoded through their filters, measured,
// copied and destroyed.

#include "core/cos/CVqCosObjStream.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/as/CVqASFile.h"
#include "core/as/CVqPDFStream.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqCosManagement.h"
#include "core/cos/CVqCosObj.h"
#include "core/cos/CVqCosObjReference.h"
#include "core/hft/VqServices.h"
#include "tests/core/as/FileTestSupport.h"
#include "tests/core/cos/FilterTestSupport.h"
#include "tests/core/cos/LargeStreamSupport.h"
#include "tests/support/Bounded.h"
#include "tests/support/TempDir.h"

namespace {

// A source stream closed when it goes, also when a call raised.
struct SourceCloser {
    void operator()(CVqASStm* s) const { VqASStmClose(s); }
};
using Source = std::unique_ptr<CVqASStm, SourceCloser>;

class CosStreamTest : public vqtest::CoreFilesTest {
protected:
    void SetUp() override
    {
        doc = VqCosDocCreate(0);
        ASSERT_NE(doc, nullptr);
    }
    void TearDown() override
    {
        CosStreamSetDecryptProc(nullptr);
        for (VqASStm s : fileStreams)
            VqASStmClose(s);
        for (VqASFile f : files)
            VqASFileClose(f);
        if (other)
            VqCosDocClose(other);
        VqCosDocClose(doc);
    }

    static ASAtom A(const char* name) { return VqASAtomFromString(name); }
    CosObj Name(const char* name) { return VqCosNewName(doc, 0, A(name)); }
    CosObj Int(ASInt32 v) { return VqCosNewInteger(doc, 0, v); }

    // A dictionary with Filter (a name, or names separated by spaces for an
    // array; empty for none).
    CosObj Dict(const std::string& filters)
    {
        CosObj dict = VqCosNewDict(doc, 0, 4);
        if (filters.find(' ') != std::string::npos || filters.rfind("[", 0) == 0) {
            CosObj array = VqCosNewArray(doc, 0, 0);
            std::string rest = filters.substr(filters.rfind("[", 0) == 0 ? 1 : 0);
            for (std::size_t at = 0; at < rest.size();) {
                std::size_t end = rest.find(' ', at);
                if (end == std::string::npos)
                    end = rest.size();
                if (end > at)
                    VqCosArrayInsert(array, VqCosArrayLength(array), Name(rest.substr(at, end - at).c_str()));
                at = end + 1;
            }
            VqCosDictPut(dict, A("Filter"), array);
        } else if (!filters.empty()) {
            VqCosDictPut(dict, A("Filter"), Name(filters.c_str()));
        }
        return dict;
    }

    // A stream made from bytes, encoded through its Filter when encode is 1.
    CosObj Make(const std::string& bytes, CosObj dict, ASBool encode = 1, ASInt32 length = -1,
                CosObj params = CosObj{})
    {
        const Source src(vqtest::MemorySource(bytes));
        return VqCosInitializeStream(doc, 1, src.get(), 0, encode, dict, params, length);
    }

    static std::string Open(CosObj stream, ASUns16 mode, std::size_t readSize = 4096)
    {
        const vqtest::Decoded d = vqtest::ReadAll(VqCosStreamOpenStm(stream, mode), readSize);
        EXPECT_EQ(d.raised, 0);
        return d.data;
    }

    static constexpr ASInt32 kNoLength = -1000000;
    // A stream over the document's file: `content` in a file, the data at
    // offset; kNoLength leaves Length out.
    CosObj InFile(const std::string& content, ASInt64 offset, ASInt32 length, VqASStm* fileStream = nullptr)
    {
        const std::string path = dir.write("doc" + std::to_string(files.size()) + ".pdf", content).string();
        VqASPathName name = PathName(path);
        VqASFile file = nullptr;
        EXPECT_EQ(VqASFileSysOpenFile(nullptr, name, 1, &file), 0);
        VqASFileSysReleasePath(nullptr, name);
        files.push_back(file);
        auto* stm = new CVqPDFStream(file);
        fileStreams.push_back(stm);
        if (fileStream)
            *fileStream = stm;
        CosObj dict = VqCosNewDict(doc, 0, 1);
        if (length != kNoLength)
            VqCosDictPut(dict, A("Length"), Int(length));
        return CosStreamNewFromFile(doc, stm, offset, dict, length);
    }

    static std::string Deflate(const std::string& plain)
    {
        uLongf size = compressBound(static_cast<uLong>(plain.size()));
        std::string out(size, '\0');
        compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                 static_cast<uLong>(plain.size()));
        out.resize(size);
        return out;
    }

    CosDoc doc = nullptr;
    CosDoc other = nullptr;
    vqtest::TempDir dir;
    std::vector<VqASFile> files;
    std::vector<VqASStm> fileStreams;
};

TEST_F(CosStreamTest, RoundTripsThroughEveryEncoder)
{
    for (const char* filter : {"", "FlateDecode", "ASCIIHexDecode", "ASCII85Decode"}) {
        for (std::size_t size : {0, 1, 512, 100000}) {
            SCOPED_TRACE(testing::Message() << (*filter ? filter : "no filter") << ", " << size << " bytes");
            std::string plain = vqtest::RandomBytes(size, static_cast<unsigned>(size));
            if (size > 100)
                plain.replace(40, 40, 40, '\0');  // a group of zeros for ASCII85's z
            for (ASInt32 length : {-1, static_cast<ASInt32>(size)}) {
                const CosObj s = Make(plain, Dict(filter), 1, length);
                EXPECT_TRUE(Open(s, 2) == plain);
                const std::string stored = Open(s, 0);
                // Length is what is stored, whatever the encoder's write results.
                EXPECT_EQ(VqCosStreamLength(s), static_cast<ASInt32>(stored.size()));
                if (std::string(filter) == "ASCIIHexDecode") {
                    EXPECT_EQ(stored.size(), 2 * size + 1);
                }
                if (!*filter) {
                    EXPECT_TRUE(stored == plain);
                }
            }
        }
    }
}

TEST_F(CosStreamTest, DctStreamsRoundTripAndRefuseImagesLibjpegCannotWrite)
{
    struct {
        const char* name;
        ASInt32 columns, rows, colors;
    } cases[] = {{"1 byte", 1, 1, 1}, {"512 bytes", 16, 32, 1}, {"100000 bytes", 200, 500, 1}, {"RGB", 20, 10, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pixels;
        for (int i = 0; i < c.columns * c.rows * c.colors; ++i)
            pixels += static_cast<char>((i / 7) & 0xFF);
        CosObj params = VqCosNewDict(doc, 0, 3);
        VqCosDictPut(params, A("Columns"), Int(c.columns));
        VqCosDictPut(params, A("Rows"), Int(c.rows));
        VqCosDictPut(params, A("Colors"), Int(c.colors));
        const CosObj s = Make(pixels, Dict("DCTDecode"), 1, -1, params);
        const std::string back = Open(s, 2);
        ASSERT_EQ(back.size(), pixels.size());
        double error = 0;
        for (std::size_t i = 0; i < back.size(); ++i)
            error += std::abs(static_cast<unsigned char>(back[i]) - static_cast<unsigned char>(pixels[i]));
        EXPECT_LT(error / static_cast<double>(back.size()), 12.0);
    }
    // No rows, and fewer bytes than the image: no stream is made.
    CosObj params = VqCosNewDict(doc, 0, 3);
    VqCosDictPut(params, A("Columns"), Int(8));
    VqCosDictPut(params, A("Rows"), Int(0));
    VqCosDictPut(params, A("Colors"), Int(1));
    EXPECT_EQ(Raised([&] { Make("", Dict("DCTDecode"), 1, -1, params); }), 0x40000001);
    EXPECT_EQ(vqtest::LastReport(), "DCTDecode error: Empty JPEG image (DNL not supported)");
    VqCosDictPut(params, A("Rows"), Int(8));
    EXPECT_EQ(Raised([&] { Make(std::string(20, 'x'), Dict("DCTDecode"), 1, -1, params); }), 0x40000001);
}

TEST_F(CosStreamTest, InitializeStreamRefusals)
{
    CosObj inside = VqCosNewDict(doc, 0, 1);
    VqCosDictPut(VqCosNewDict(doc, 0, 1), A("Inner"), inside);
    struct {
        const char* name;
        std::function<void()> call;
        ASErrorCode code;
        const char* report;
    } cases[] = {
        {"no document",
         [&] {
             const Source src(vqtest::MemorySource("x"));
             VqCosInitializeStream(nullptr, 0, src.get(), 0, 0, CosObj{}, CosObj{}, -1);
         },
         0x40000003, "Bad parameter in method VqCosInitializeStream."},
        {"attributes that are not a dictionary", [&] { Make("x", Int(3)); }, 0x4001000E, "Invalid attribute dict."},
        {"a source shorter than the length", [&] { Make("0123456789", Dict(""), 0, 20); }, 0x40010008,
         "Length specified, but input stream is too short."},
        {"two filters to encode with", [&] { Make("x", Dict("FlateDecode DCTDecode")); }, 0x40010009,
         "Unfortunately we don't support multiple filtering."},
        {"a filter without an encoder", [&] { Make("x", Dict("LZWDecode")); }, 0x40010009,
         "This filter isn't supported yet."},
        {"an empty filter array", [&] { Make("x", Dict("[")); }, 0x40010018, nullptr},
        {"a dictionary already inside another", [&] { Make("x", inside); }, 0x40010015,
         "Cannot set value to stream object, due cannot set owner of stream dict."},
        {"a dictionary of another document",
         [&] {
             if (!other)
                 other = VqCosDocCreate(0);
             Make("x", VqCosNewDict(other, 0, 1));
         },
         0x40000003, "Bad parameter in method VqCosInitializeStream."},
        {"a source that cannot move to the start",
         [&] {
             // A procedure stream cannot seek: its bytes must not be taken
             // from the wrong place.
             const Source src(vqtest::PieceSource("0123456789"));
             VqCosInitializeStream(doc, 0, src.get(), 2, 0, CosObj{}, CosObj{}, -1);
         },
         0x40000001, "Cannot initialize stream object, due cannot set position in source stream."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Raised(c.call), c.code);
        if (c.report) {
            EXPECT_NE(vqtest::CountReports(c.report, [&] { Raised(c.call); }), 0);
        }
    }
    // Length -1 takes the whole source; encode 1 without a Filter stores as is.
    const CosObj s = Make("0123456789", Dict(""), 1, -1);
    EXPECT_EQ(VqCosStreamLength(s), 10);
    EXPECT_EQ(Open(s, 2), "0123456789");
    // A start position reads from there.
    const Source src(vqtest::MemorySource("0123456789"));
    const CosObj from4 = VqCosInitializeStream(doc, 0, src.get(), 4, 0, CosObj{}, CosObj{}, 3);
    EXPECT_EQ(Open(from4, 0), "456");
    EXPECT_EQ(VqCosObjIsIndirect(from4), 0);
}

TEST_F(CosStreamTest, FailedInitializeLeavesNoTemporaryFile)
{
    const std::filesystem::path tmp = dir.path() / "tmp";
    std::filesystem::create_directories(tmp);
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    CosObj params = VqCosNewDict(doc, 0, 3);
    VqCosDictPut(params, A("Columns"), Int(8));
    VqCosDictPut(params, A("Rows"), Int(8));
    VqCosDictPut(params, A("Colors"), Int(1));
    EXPECT_EQ(Raised([&] { Make("0123456789", Dict(""), 0, 20); }), 0x40010008);
    EXPECT_EQ(Raised([&] { Make("0123456789", Dict("RunLengthDecode")); }), 0x40010009);
    EXPECT_EQ(Raised([&] { Make("too few rows", Dict("DCTDecode"), 1, -1, params); }), 0x40000001);
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
    // Small data stay in memory; larger data of every stream of a document
    // share one file, which goes with the document, not with a stream. It
    // has no name from the start, so a process that dies leaves nothing;
    // the descriptors this process holds in the folder show it.
    const auto filesHeld = [&] {
        int held = 0;
        std::error_code ec;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
            const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
            if (!ec && target.rfind(tmp.string() + "/", 0) == 0)
                ++held;
        }
        return held;
    };
    const CosObj small = Make("kept", Dict(""));
    EXPECT_EQ(filesHeld(), 0);
    const std::string large(CVqCosObjStream::kMaxMemoryData + 1, 'x');
    const CosObj first = Make(large, Dict(""));
    const CosObj second = Make(large + "y", Dict(""));
    EXPECT_EQ(filesHeld(), 1);
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
    EXPECT_EQ(Open(first, 0), large);
    EXPECT_EQ(Open(second, 0), large + "y");
    EXPECT_EQ(Open(small, 0), "kept");
    VqCosObjDestroy(first);
    EXPECT_EQ(Open(second, 0), large + "y");
    VqCosDocClose(doc);
    doc = VqCosDocCreate(0);
    EXPECT_EQ(filesHeld(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST_F(CosStreamTest, TempFileThatCannotGrowFailsInsteadOfStoringGarbage)
{
    // Its children end with _exit.
    const vqtest::ChildrenTempFolder children;
    // In a child whose files may not pass 64 KB, every write beyond fails;
    // the child's exit code tells whether the operation raised.
    const auto tryIt = [this](const char* filter) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{65536, 65536};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string plain = vqtest::RandomBytes(1 << 20, 5);
        const ASErrorCode code = Raised([&] { Make(plain, Dict(filter)); });
        // _exit: the leak check at exit is not this test's business.
        _exit(code == 0x40000001 ? 0 : 1);
    };
    for (const char* filter : {"", "FlateDecode", "ASCIIHexDecode", "ASCII85Decode"}) {
        SCOPED_TRACE(*filter ? filter : "no filter");
        EXPECT_EXIT(tryIt(filter), testing::ExitedWithCode(0), "");
    }
}

TEST_F(CosStreamTest, DecodesThroughFilterChainsWithTheirParameters)
{
    // Up-predicted rows of 5 columns.
    const std::string predicted("\x02\x01\x00\x10\x00\x00\x02\x00\x00\x05\x00\x01", 12);
    const std::string unpredicted("\x01\x00\x10\x00\x00\x01\x00\x15\x00\x01", 10);
    auto withParams = [&](CosObj dict, CosObj params) {
        VqCosDictPut(dict, A("DecodeParms"), params);
        return dict;
    };
    auto upParams = [&] {
        CosObj p = VqCosNewDict(doc, 0, 2);
        VqCosDictPut(p, A("Predictor"), Int(12));
        VqCosDictPut(p, A("Columns"), Int(5));
        return p;
    };
    std::string hexOfDeflated;
    for (unsigned char b : Deflate(predicted)) {
        hexOfDeflated += "0123456789abcdef"[b >> 4];
        hexOfDeflated += "0123456789abcdef"[b & 15];
    }
    CosObj arrayParams = VqCosNewArray(doc, 0, 0);
    VqCosArrayInsert(arrayParams, 0, VqCosNewNull());
    VqCosArrayInsert(arrayParams, 1, upParams());

    struct {
        const char* name;
        std::string stored;
        CosObj dict;
        std::string decoded;
    } cases[] = {
        {"a name with a parameter dictionary", Deflate(predicted), withParams(Dict("FlateDecode"), upParams()),
         unpredicted},
        {"an array of one takes parameters from an array only", Deflate(predicted),
         withParams(Dict("[FlateDecode"), upParams()), predicted},
        {"a chain: the first filter reads the stored bytes", hexOfDeflated + ">",
         withParams(Dict("ASCIIHexDecode FlateDecode"), arrayParams), unpredicted},
        {"no filter", "stored", Dict(""), "stored"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CosObj s = Make(c.stored, c.dict, 0);
        EXPECT_EQ(Open(s, 0), c.stored);
        EXPECT_EQ(Open(s, 2), c.decoded);
    }
}

TEST_F(CosStreamTest, CcittWithoutParametersUsesItsDefaults)
{
    // A white row of 1728: make-up 010011011 and white 0, then fill.
    const std::string row("\x4d\x9a\x80", 3);
    for (bool withDict : {false, true}) {
        SCOPED_TRACE(withDict ? "DecodeParms without K" : "no DecodeParms");
        CosObj dict = Dict("CCITTFaxDecode");
        if (withDict) {
            CosObj p = VqCosNewDict(doc, 0, 1);
            VqCosDictPut(p, A("BlackIs1"), VqCosNewBoolean(doc, 0, 0));
            VqCosDictPut(dict, A("DecodeParms"), p);
        }
        EXPECT_EQ(Open(Make(row, dict, 0), 2), std::string(216, '\xff'));
    }
}

TEST_F(CosStreamTest, FiltersThatCannotBeReadFailOnlyInModeTwo)
{
    struct {
        const char* name;
        std::string filters;
        ASErrorCode code;
        const char* report;
    } cases[] = {
        {"RunLengthDecode", "RunLengthDecode", 0x40010009, "This filter isn't supported yet."},
        {"an element that is not a name", "", 0x40010019, "Name expected in the filter array."},
        {"a chain longer than the bound", "", 0x40010009, "Cannot open stream object, due too many filters."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        CosObj dict = Dict(c.filters);
        if (std::string(c.name) == "an element that is not a name") {
            CosObj array = VqCosNewArray(doc, 0, 0);
            VqCosArrayInsert(array, 0, Int(3));
            VqCosDictPut(dict, A("Filter"), array);
        } else if (std::string(c.name) == "a chain longer than the bound") {
            CosObj array = VqCosNewArray(doc, 0, 0);
            for (int i = 0; i < 17; ++i)
                VqCosArrayInsert(array, i, Name("ASCIIHexDecode"));
            VqCosDictPut(dict, A("Filter"), array);
        }
        const CosObj s = Make("stored", dict, 0);
        EXPECT_EQ(Open(s, 0), "stored");
        EXPECT_EQ(Raised([&] { VqASStmClose(VqCosStreamOpenStm(s, 2)); }), c.code);
        EXPECT_EQ(vqtest::LastReport(), c.report);
    }
}

TEST_F(CosStreamTest, OpeningReadsTheFileAndLeavesItsPositionAlone)
{
    // Its children end with _exit.
    const vqtest::ChildrenTempFolder children;
    const std::string content = "%PDF-1.4\nstream\n0123456789\nendstream\n";
    const ASInt64 at = content.find("0123");
    struct {
        const char* name;
        ASInt32 length;
        std::string bytes;
    } cases[] = {
        {"Length as stored", 10, "0123456789"},
        {"a shorter Length", 3, "012"},
        {"a Length past the end of the file", 100000000, content.substr(static_cast<std::size_t>(at))},
        {"Length 0", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VqASStm fileStream = nullptr;
        const CosObj s = InFile(content, at, c.length, &fileStream);
        ASSERT_EQ(fileStream->Seek(5, 1), 5);
        EXPECT_EQ(Open(s, 0), c.bytes);
        EXPECT_EQ(fileStream->Tell(), 5);
        EXPECT_EQ(Open(s, 2), c.bytes);
        EXPECT_EQ(fileStream->Tell(), 5);
        EXPECT_EQ(VqCosStreamPos(s), at);
        // A failing open leaves the position alone too.
        VqCosDictPut(VqCosStreamDict(s), A("Filter"), Name("JBIG2Decode"));
        EXPECT_EQ(Raised([&] { VqCosStreamOpenStm(s, 2); }), 0x40010009);
        EXPECT_EQ(fileStream->Tell(), 5);
    }
    // Data of several read pieces come back whole and in order, the Length
    // as stored or past the end of the file.
    std::string large(2621440, '\0');
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 131 % 251);
    for (const ASInt32 length : {static_cast<ASInt32>(large.size()), 0x7FFFFFFF}) {
        SCOPED_TRACE(length);
        const CosObj s = InFile("%PDF-1.4\nstream\n" + large, 16, length);
        EXPECT_TRUE(Open(s, 0) == large);
        // Decoded, data short of their Length say so after their last byte
        // (here a read of nothing: the data fill whole reads).
        const vqtest::Decoded decoded = vqtest::ReadAll(VqCosStreamOpenStm(s, 2));
        EXPECT_TRUE(decoded.data == large);
        EXPECT_EQ(decoded.raised, length == 0x7FFFFFFF ? kVqErrCosStreamTooShort : ASErrorCode{0});
    }
    // The largest Length over a small file allocates nothing near that size:
    // in a child whose address space may grow by 256 MB only, as the file-size
    // limit test does for files, the data still come back whole.
    const auto largestLength = [&] {
        std::size_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t room = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{256} << 20);
        const rlimit limit{room, room};
        setrlimit(RLIMIT_AS, &limit);
        const CosObj s = InFile(content, at, 0x7FFFFFFF);
        const vqtest::Decoded stored = vqtest::ReadAll(VqCosStreamOpenStm(s, 0));
        const vqtest::Decoded decoded = vqtest::ReadAll(VqCosStreamOpenStm(s, 2));
        const std::string rest = content.substr(static_cast<std::size_t>(at));
        _exit(stored.raised == 0 && stored.data == rest && decoded.raised == 0 && decoded.data == rest ? 0 : 1);
    };
    EXPECT_EXIT(largestLength(), testing::ExitedWithCode(0), "");

    // An indirect Length, as files often have.
    const CosObj indirectLength = InFile(content, at, 4);
    VqCosDictPut(VqCosStreamDict(indirectLength), A("Length"), VqCosNewInteger(doc, 1, 6));
    EXPECT_EQ(VqCosObjIsIndirect(VqCosDictGet(VqCosStreamDict(indirectLength), A("Length"))), 1);
    EXPECT_EQ(VqCosStreamLength(indirectLength), 6);
    EXPECT_EQ(Open(indirectLength, 2), "012345");
    // A negative Length is refused rather than read as no data.
    const CosObj negative = InFile(content, at, -5);
    EXPECT_EQ(Raised([&] { VqCosStreamOpenStm(negative, 0); }), 0x40000001);
    EXPECT_EQ(vqtest::LastReport(), "Cannot open stream object, due its Length is negative.");
    // Without Length nothing can be opened or measured.
    const CosObj noLength = InFile(content, at, kNoLength);
    EXPECT_EQ(Raised([&] { VqCosStreamLength(noLength); }), 0x40010017u);
    EXPECT_EQ(Raised([&] { VqCosStreamOpenStm(noLength, 0); }), 0x40010017u);
    // A stream the core wrote has no position in the file.
    EXPECT_EQ(Raised([&] { VqCosStreamPos(Make("x", Dict(""))); }), 0x40010017);
    EXPECT_EQ(vqtest::LastReport(), "Cannot get position in stream object, due stream is a bad type.");
}

// Data that end before their end: stored bytes shorter than Length (the
// file ends first), or Flate data cut. Decoded, every byte there is comes,
// and the read that would find the end says the data are cut instead,
// through any filter above; a reader that stops at a short read keeps the
// bytes without a word. The stored bytes (mode 0) end quietly: a save
// copies what the file holds.
TEST_F(CosStreamTest, DecodedDataThatEndEarlySaySoAtTheirEnd)
{
    const std::string plain = vqtest::CompressibleBytes(50000, 5);
    const std::string flate = Deflate(plain);
    const std::string head = "%PDF-1.4\nstream\n";
    struct Case {
        const char* name;
        std::string stored;  // the file's bytes after head
        ASInt32 length;
        const char* filter;
        bool cut;
    };
    const Case cases[] = {
        {"bytes as long as Length", "0123456789", 10, "", false},
        {"bytes shorter than Length", "0123456789", 4000, "", true},
        {"Flate whole, Length past the file's end", flate, static_cast<ASInt32>(flate.size()) + 500, "FlateDecode",
         false},
        {"Flate cut by the file's end", flate.substr(0, flate.size() / 2), static_cast<ASInt32>(flate.size()),
         "FlateDecode", true},
        {"Flate cut, Length as stored", flate.substr(0, flate.size() / 2), static_cast<ASInt32>(flate.size() / 2),
         "FlateDecode", true},
        {"bytes shorter than Length under ASCIIHex", "414243", 4000, "ASCIIHexDecode", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CosObj s = InFile(head + c.stored, static_cast<ASInt64>(head.size()), c.length);
        if (*c.filter)
            VqCosDictPut(VqCosStreamDict(s), A("Filter"), Name(c.filter));
        const vqtest::Decoded stored = vqtest::ReadToEnd(VqCosStreamOpenStm(s, 0));
        EXPECT_EQ(stored.raised, 0) << "stored bytes end quietly";
        EXPECT_TRUE(stored.data == c.stored.substr(0, static_cast<std::size_t>(c.length)));
        const vqtest::Decoded decoded = vqtest::ReadToEnd(VqCosStreamOpenStm(s, 2), 1000);
        EXPECT_EQ(decoded.raised, c.cut ? kVqErrCosStreamTooShort : ASErrorCode{0});
        const std::string expected = std::string(c.filter) == "FlateDecode"      ? plain
                                     : std::string(c.filter) == "ASCIIHexDecode" ? std::string("ABC")
                                                                                 : c.stored;
        if (c.cut)
            EXPECT_TRUE(decoded.data == expected.substr(0, decoded.data.size()) && !decoded.data.empty());
        else
            EXPECT_TRUE(decoded.data == expected);
        // Every later read says it again.
        if (c.cut) {
            VqASStm again = VqCosStreamOpenStm(s, 2);
            std::vector<char> buffer(100000);
            EXPECT_EQ(Raised([&] {
                          while (VqASStmRead(buffer.data(), 1, static_cast<ASUns32>(buffer.size()), again) > 0) {
                          }
                      }),
                      kVqErrCosStreamTooShort);
            EXPECT_EQ(Raised([&] { VqASStmRead(buffer.data(), 1, 10, again); }), kVqErrCosStreamTooShort);
            VqASStmClose(again);
        }
        const vqtest::Decoded tolerant = vqtest::ReadAll(VqCosStreamOpenStm(s, 2), 100000);
        EXPECT_EQ(tolerant.raised, 0) << "one short read, and the reader stops";
        EXPECT_TRUE(tolerant.data == decoded.data);
    }
}

TEST_F(CosStreamTest, OpenedStreamIsIndependentOfTheObject)
{
    const CosObj s = Make("first", Dict(""));
    VqASStm opened = VqCosStreamOpenStm(s, 0);
    VqCosObjDestroy(s);
    EXPECT_EQ(vqtest::ReadAll(opened).data, "first");
    // Not a stream.
    EXPECT_EQ(Raised([&] { VqCosStreamOpenStm(Int(1), 0); }), 0x40010014);
    EXPECT_EQ(vqtest::LastReport(), "This cos object is not stream type.");
    EXPECT_EQ(Raised([&] { VqCosStreamDict(Int(1)); }), 0x40010014);
}

// Stored bytes are read from their file as the reader asks, never copied
// whole: a large stream that outlives its object reads on, one whose
// document closed ends, and a 48 MB stream in the document's file is read
// by a child that grows by far less than that.
TEST_F(CosStreamTest, LargeStreamsAreReadFromTheirFileBlockByBlock)
{
    const std::string spilled = vqtest::RandomBytes(3 * CVqCosObjStream::kMaxMemoryData + 17, 4);
    const auto readSome = [](VqASStm stm, std::size_t n) {
        std::string got(n, '\0');
        ASInt64 count = static_cast<ASInt64>(n);
        stm->Read(got.data(), &count);
        got.resize(static_cast<std::size_t>(std::max<ASInt64>(count, 0)));
        return got;
    };
    {
        SCOPED_TRACE("the object destroyed while its data are read");
        const CosObj s = Make(spilled, Dict(""));
        VqASStm opened = VqCosStreamOpenStm(s, 0);
        const std::string head = readSome(opened, 1000);
        VqCosObjDestroy(s);
        // Other data written to the spill meanwhile change nothing.
        Make(vqtest::RandomBytes(CVqCosObjStream::kMaxMemoryData + 1, 5), Dict(""));
        EXPECT_TRUE(head + vqtest::ReadAll(opened, 65536).data == spilled);
    }
    {
        SCOPED_TRACE("the document closed while its data are read");
        other = VqCosDocCreate(0);
        const Source src(vqtest::MemorySource(spilled));
        const CosObj s = VqCosInitializeStream(other, 1, src.get(), 0, 0, VqCosNewDict(other, 0, 1), CosObj{}, -1);
        VqASStm opened = VqCosStreamOpenStm(s, 0);
        EXPECT_EQ(readSome(opened, 1000), spilled.substr(0, 1000));
        VqCosDocClose(other);
        other = nullptr;
        const vqtest::Decoded rest = vqtest::ReadAll(opened, 100000);
        EXPECT_EQ(rest.raised, 0);
        EXPECT_LT(rest.data.size(), spilled.size() - 1000);
    }

    // Its children end with _exit.
    const vqtest::ChildrenTempFolder children;
    constexpr std::size_t kLarge = std::size_t{48} << 20;
    const std::string path = (dir.path() / "large.pdf").string();
    vqtest::ByteDigest want;
    {
        std::ofstream out(path, std::ios::binary);
        out << "%PDF-1.4\nstream\n";
        std::string block(1 << 20, '\0');
        std::uint32_t x = 2463534242u;
        for (std::size_t written = 0; written < kLarge; written += block.size()) {
            for (char& c : block)
                c = vqtest::NoiseByte(x);
            want.Add(block.data(), block.size());
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    VqASPathName name = PathName(path);
    VqASFile file = nullptr;
    ASSERT_EQ(VqASFileSysOpenFile(nullptr, name, 1, &file), 0);
    VqASFileSysReleasePath(nullptr, name);
    files.push_back(file);
    auto* stm = new CVqPDFStream(file);
    fileStreams.push_back(stm);
    CosObj dict = VqCosNewDict(doc, 0, 1);
    VqCosDictPut(dict, A("Length"), Int(static_cast<ASInt32>(kLarge)));
    const CosObj large = CosStreamNewFromFile(doc, stm, 16, dict, static_cast<ASInt32>(kLarge));
    const std::string found = vqtest::RunBounded(
        [&]() -> std::string {
            const vqtest::ByteDigest got = vqtest::DigestToEnd(VqCosStreamOpenStm(large, 2), 65536);
            if (got != want)
                return "read " + std::to_string(got.total) + " bytes, not the file's";
            return "";
        },
        {.cpuMilliseconds = 120000, .megabytes = 16});
    EXPECT_EQ(found, "");
}

// A source that hands out its bytes and, once, part-way, runs a step of
// the test's: another stream made meanwhile.
struct InterruptedSource {
    std::string bytes;
    std::size_t at = 0;
    std::size_t interruptAt = 0;
    std::function<void()> interrupt;
};
ASInt32 ReadInterrupted(char* buffer, ASInt32 count, void* clientData)
{
    auto* s = static_cast<InterruptedSource*>(clientData);
    if (s->interrupt && s->at >= s->interruptAt) {
        const auto run = std::move(s->interrupt);
        s->interrupt = nullptr;
        run();
    }
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), s->bytes.size() - s->at);
    std::memcpy(buffer, s->bytes.data() + s->at, n);
    s->at += n;
    return static_cast<ASInt32>(n);
}

// A new stream's bytes reach the spill file as they are written, never
// whole in memory: a 48 MB file becomes a stream, plain and Flate-encoded,
// in a child that grows by far less than that; a stream made while another
// is being written (its source reading from a third) keeps both intact.
TEST_F(CosStreamTest, LargeStreamsAreSpilledAsTheyAreWritten)
{
    for (const char* filter : {"", "FlateDecode"}) {
        SCOPED_TRACE(*filter ? filter : "no filter");
        InterruptedSource source;
        source.bytes = vqtest::RandomBytes(5 * CVqCosObjStream::kMaxMemoryData + 123, 11);
        source.interruptAt = 3 * CVqCosObjStream::kMaxMemoryData;
        const std::string between = vqtest::RandomBytes(2 * CVqCosObjStream::kMaxMemoryData + 7, 12);
        CosObj made{};
        source.interrupt = [&] { made = Make(between, Dict(filter)); };
        const Source src(new CVqASStm(&ReadInterrupted, &source, nullptr));
        const CosObj outer = VqCosInitializeStream(doc, 1, src.get(), -1, 1, Dict(filter), CosObj{}, -1);
        EXPECT_TRUE(Open(outer, 2) == source.bytes);
        EXPECT_TRUE(Open(made, 2) == between);
        // And one more after both.
        const std::string after = vqtest::RandomBytes(CVqCosObjStream::kMaxMemoryData + 1, 13);
        EXPECT_TRUE(Open(Make(after, Dict(filter)), 2) == after);
        EXPECT_TRUE(Open(outer, 2) == source.bytes);
    }

    // Its children end with _exit.
    const vqtest::ChildrenTempFolder children;
    constexpr std::size_t kLarge = std::size_t{48} << 20;
    const std::string path = (dir.path() / "large.bin").string();
    vqtest::ByteDigest want;
    {
        std::ofstream out(path, std::ios::binary);
        std::string block(1 << 20, '\0');
        std::uint32_t x = 88675123u;
        for (std::size_t written = 0; written < kLarge; written += block.size()) {
            for (char& c : block)
                c = vqtest::NoiseByte(x);
            want.Add(block.data(), block.size());
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    for (const char* filter : {"", "FlateDecode"}) {
        SCOPED_TRACE(*filter ? filter : "no filter");
        const std::string found = vqtest::RunBounded(
            [&]() -> std::string {
                VqASPathName name = PathName(path);
                VqASFile file = nullptr;
                if (VqASFileSysOpenFile(nullptr, name, 1, &file) != 0)
                    return "cannot open the source";
                VqASFileSysReleasePath(nullptr, name);
                VqASStm from = VqASFileStmOpen(file, 0);
                const CosObj stream = VqCosInitializeStream(doc, 1, from, 0, 1, Dict(filter), CosObj{}, -1);
                VqASStmClose(from);
                VqASFileClose(file);
                const vqtest::ByteDigest got = vqtest::DigestToEnd(VqCosStreamOpenStm(stream, 2), 65536);
                if (got != want)
                    return "read back " + std::to_string(got.total) + " bytes, not the file's";
                return "";
            },
            {.cpuMilliseconds = 120000, .megabytes = 16});
        EXPECT_EQ(found, "");
    }
}

TEST_F(CosStreamTest, ThousandsOfWrittenStreamsStayWithinALowDescriptorLimit)
{
    // Its children end with _exit.
    const vqtest::ChildrenTempFolder children;
    // In a child allowed 64 descriptors: small and large streams, plain and
    // encoded, all kept and all readable.
    const auto makeMany = [this] {
        const rlimit limit{64, 64};
        setrlimit(RLIMIT_NOFILE, &limit);
        const std::string large = vqtest::RandomBytes(CVqCosObjStream::kMaxMemoryData + 100, 9);
        std::vector<CosObj> made;
        for (int i = 0; i < 3000; ++i) {
            const std::string bytes = (i % 10 == 0 ? large : "stream ") + std::to_string(i);
            const ASErrorCode code = Raised([&] { made.push_back(Make(bytes, Dict(i % 3 ? "" : "FlateDecode"))); });
            if (code != 0)
                _exit(1);
        }
        for (int i : {0, 1, 2, 1500, 2990, 2999})
            if (Open(made[static_cast<std::size_t>(i)], 2) != (i % 10 == 0 ? large : "stream ") + std::to_string(i))
                _exit(2);
        _exit(0);
    };
    EXPECT_EXIT(makeMany(), testing::ExitedWithCode(0), "");
}

TEST_F(CosStreamTest, DecryptionHookSeesStoredBytesOfTheFileOnly)
{
    struct Seen {
        ASUns32 number = 0;
        int calls = 0;
    };
    static Seen seen;
    seen = Seen{};
    CosStreamSetDecryptProc([](CosDoc, ASUns32 number, ASUns32, std::vector<char>& data) {
        seen.number = number;
        ++seen.calls;
        for (char& c : data)
            c = static_cast<char>(c ^ 0x20);
        return true;
    });
    const std::string content = "xxHELLOxx";
    const CosObj direct = InFile(content, 2, 5);
    const CosObj anchor = CosFinishNew(doc, 1, direct);
    ASUns32 number = 0, generation = 0;
    VqCosReferenceValue(anchor, &number, &generation);
    EXPECT_EQ(Open(anchor, 0), "hello");
    EXPECT_EQ(seen.number, number);
    // Bytes the core wrote are never encrypted.
    EXPECT_EQ(Open(Make("WRITTEN", Dict("")), 0), "WRITTEN");
    EXPECT_EQ(seen.calls, 1);
    // A decryption that fails fails the open.
    CosStreamSetDecryptProc([](CosDoc, ASUns32, ASUns32, std::vector<char>&) {
        VQ_REPORT("Cannot decrypt.", 0x40000001, 0);
        return false;
    });
    EXPECT_EQ(Raised([&] { VqCosStreamOpenStm(anchor, 0); }), 0x40000001);
}

TEST_F(CosStreamTest, CopiesTakeTheStoredBytesAndTheDictionary)
{
    other = VqCosDocCreate(0);
    const std::string plain = vqtest::CompressibleBytes(5000, 3);
    CosObj dict = Dict("FlateDecode");
    VqCosDictPut(dict, A("Subtype"), Name("Image"));
    const CosObj s = Make(plain, dict);
    for (CosDoc destination : {doc, other}) {
        SCOPED_TRACE(destination == doc ? "same document" : "another document");
        for (ASBool follow : {0, 1}) {
            const CosObj copy = VqCosObjCopy(s, destination, follow);
            EXPECT_EQ(VqCosObjGetDoc(copy), destination);
            EXPECT_EQ(Open(copy, 0), Open(s, 0));
            EXPECT_TRUE(Open(copy, 2) == plain);
            EXPECT_EQ(VqCosNameValue(VqCosDictGet(VqCosStreamDict(copy), A("Subtype"))), A("Image"));
        }
    }
    // A Length past the end of the file: the copy holds what there is.
    const CosObj longer = InFile("abcdef", 1, 1000);
    const CosObj copy = VqCosObjCopy(longer, other, 1);
    EXPECT_EQ(Open(copy, 0), "bcdef");
    EXPECT_EQ(VqCosStreamLength(copy), 5);
}

}  // namespace
