// The compact full save: objects in object streams, a cross-reference
// stream, streams compressed with Flate where that makes them smaller and
// left as stored where it does not (or where other programs read them
// raw), and a file that every outside reader takes as the document it was.

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "core/cos/CVqCosDoc.h"
#include "tests/core/cos/CosWriterSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"

namespace {

using vqtest::PdfBuilder;
using vqtest::ReadBytes;

std::string ZlibAtLevel(const std::string& data, int level)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), level);
    out.resize(size);
    return out;
}

std::string AsciiHexOf(const std::string& data)
{
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : data) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out + ">";
}

// Bytes that do not compress.
std::string IncompressibleBytes(std::size_t n)
{
    std::string out;
    unsigned x = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        out += static_cast<char>(x >> 16);
    }
    return out;
}

class CosDocCompactSaveTest : public vqtest::CosWriterTest {
protected:
    // The stored (mode 0) or decoded (mode 2) bytes of object number.
    static std::string Data(CosDoc d, ASUns32 number, ASInt32 mode)
    {
        VqASStm s = VqCosStreamOpenStm(VqCosDocGetObjByID(d, number), mode);
        std::string got;
        char buf[4096];
        while (ASUns32 k = VqASStmRead(buf, 1, sizeof buf, s))
            got.append(buf, k);
        VqASStmClose(s);
        return got;
    }
};

TEST_F(CosDocCompactSaveTest, ObjectsGoIntoObjectStreamsAndStreamsAreCompressedWhereThatHelps)
{
    std::string content;
    for (int i = 0; i < 300; ++i)
        content += "BT /F1 12 Tf 72 " + std::to_string(700 - i) + " Td (Line of text) Tj ET\n";
    const std::string noise = IncompressibleBytes(4000);
    const std::string xml = "<?xpacket begin?><x:xmpmeta xmlns:x='adobe:ns:meta/'></x:xmpmeta><?xpacket end?>";
    PdfBuilder b("%PDF-1.4");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R /Old 9 1 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << "
                "/Photo 5 0 R /Fast 7 0 R /Hex 8 0 R /Dense 10 0 R >> >> >>");
    b.Stream(4, "", content);
    b.Stream(5, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                "/Filter /JPXDecode",
             std::string(600, 'J'));
    b.Stream(6, "/Type /Metadata /Subtype /XML", xml);
    b.Stream(7, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Filter /FlateDecode", ZlibAtLevel(content, 1));
    b.Stream(8, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Filter /ASCIIHexDecode", AsciiHexOf(content));
    b.Object(9, "<< /Generation 1 >>", 1);
    b.Stream(10, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Filter /FlateDecode", ZlibAtLevel(noise, 9));
    b.Object(11, "<< /Unused true >>");
    b.Section("/Root 1 0 R");
    const std::string source = WriteFile(b.Bytes());
    CosDoc d = TryOpenPath(source);
    ASSERT_NE(d, nullptr);

    const std::string path = NewPath();
    const std::string bytes = SaveAs(d, path, kCosSaveFullSave | kCosSaveGarbageCollect | kCosSaveCompressed);
    EXPECT_EQ(bytes.substr(0, 9), "%PDF-1.5\r");
    EXPECT_EQ(bytes.find("xref\r\n0 "), std::string::npos) << "no classic table";
    EXPECT_NE(bytes.find("/Type /XRef"), std::string::npos);
    EXPECT_NE(bytes.find("/Type /ObjStm"), std::string::npos);
    EXPECT_EQ(bytes.find("/Type /Catalog"), std::string::npos) << "the catalog lies compressed";
    EXPECT_NE(bytes.find("9 1 obj"), std::string::npos) << "a generation above 0 stays outside object streams";
    EXPECT_NE(bytes.find(xml), std::string::npos) << "metadata stays readable";
    EXPECT_NE(bytes.find(std::string(600, 'J')), std::string::npos) << "image data stay as they were";
    EXPECT_LT(bytes.size(), ReadBytes(source).size());
    EXPECT_QPDF_CLEAN(path);

    CosDoc back = TryOpenPath(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Obj(back, 2), Obj(d, 2));
    EXPECT_EQ(Obj(back, 9), "<</Generation 1>>");
    EXPECT_TRUE(CosObjIsNull(VqCosDocGetObjByID(back, 11))) << "nothing reaches it";
    struct Row {
        const char* name;
        ASUns32 number;
        std::string decoded;
        const char* filter;  // as written
        bool smaller;        // stored in fewer bytes than before
    } rows[] = {
        {"no filter", 4, content, "/Filter /FlateDecode", true},
        {"Flate at a low level", 7, content, "/Filter /FlateDecode", true},
        {"ASCIIHex", 8, content, "/Filter /FlateDecode", true},
        {"Flate that cannot shrink", 10, noise, "/Filter /FlateDecode", false},
        {"metadata", 6, xml, nullptr, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Data(back, r.number, 2), r.decoded);
        const std::string dict = Obj(back, r.number);
        if (r.filter)
            EXPECT_NE(dict.find(r.filter), std::string::npos) << dict;
        else
            EXPECT_EQ(dict.find("/Filter"), std::string::npos) << dict;
        if (r.smaller)
            EXPECT_LT(Data(back, r.number, 0).size(), Data(d, r.number, 0).size());
        else
            EXPECT_EQ(Data(back, r.number, 0), Data(d, r.number, 0));
        // qpdf decodes each stream to the same bytes.
        const std::string shown = vqtest::CommandOutput("qpdf --show-object=" + std::to_string(r.number) +
                                                        " --filtered-stream-data '" + path + "'");
        EXPECT_EQ(shown, r.decoded);
    }
    EXPECT_EQ(Data(back, 5, 0), std::string(600, 'J'));
    // poppler and MuPDF read the file without a complaint.
    const std::string poppler = vqtest::CommandOutput("pdfinfo '" + path + "' 2>&1");
    EXPECT_NE(poppler.find("Pages:           1\n"), std::string::npos) << poppler;
    EXPECT_EQ(poppler.find("rror"), std::string::npos) << poppler;
    const std::string mupdf = vqtest::CommandOutput("mutool show '" + path + "' 3 2>&1");
    EXPECT_NE(mupdf.find("/Photo"), std::string::npos) << mupdf;
    EXPECT_EQ(mupdf.find("rror"), std::string::npos) << mupdf;
}

// More objects than one object stream holds, and a save in place that the
// document then reads from.
TEST_F(CosDocCompactSaveTest, ManyObjectsSpreadOverObjectStreamsAndReadBackInPlace)
{
    PdfBuilder b("%PDF-1.4");
    std::string kids;
    constexpr int kPages = 250;
    for (int i = 0; i < kPages; ++i)
        kids += std::to_string(10 + i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
    for (int i = 0; i < kPages; ++i)
        b.Object(10 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " +
                             std::to_string(90 * (i % 4)) + " /Name (page " + std::to_string(i) + ") >>");
    b.Section("/Root 1 0 R");
    const std::string path = WriteFile(b.Bytes());
    CosDoc d = TryOpenPath(path);
    ASSERT_NE(d, nullptr);
    SaveInPlace(d, kCosSaveFullSave | kCosSaveGarbageCollect | kCosSaveCompressed);
    const std::string bytes = ReadBytes(path);
    std::size_t streams = 0;
    for (std::size_t at = 0; (at = bytes.find("/Type /ObjStm", at)) != std::string::npos; ++at)
        ++streams;
    EXPECT_EQ(streams, 3u);
    EXPECT_QPDF_CLEAN(path);
    for (int i : {0, 99, 100, 249}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Obj(d, 10 + i), "<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " +
                                      std::to_string(90 * (i % 4)) + " /Name (page " + std::to_string(i) + ")>>");
    }
}

// A hybrid file saved compact without garbage collection: its own object
// and cross-reference streams, which describe only the file read, are not
// written again beside the new ones.
TEST_F(CosDocCompactSaveTest, TheStreamsThatIndexedTheFileReadAreNotWrittenAgain)
{
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.ObjectStream(10, {{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>"},
                        {4, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (note) >>"}});
    const long long xrefStm = b.XRefStream(11);
    PdfBuilder::SectionOptions o;
    o.xrefStm = xrefStm;
    b.Section("/Root 1 0 R", o);
    CosDoc d = TryOpen(b.Bytes());
    ASSERT_NE(d, nullptr);
    const std::string path = NewPath();
    const std::string bytes = SaveAs(d, path, kCosSaveFullSave | kCosSaveCompressed);
    std::size_t xrefStreams = 0;
    for (std::size_t at = 0; (at = bytes.find("/Type /XRef", at)) != std::string::npos; ++at)
        ++xrefStreams;
    EXPECT_EQ(xrefStreams, 1u);
    EXPECT_EQ(bytes.find("10 0 obj"), std::string::npos);
    EXPECT_QPDF_CLEAN(path);
    CosDoc back = TryOpenPath(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Obj(back, 4), "<</Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (note)>>");
}

// A few bytes of Flate that claim far more than the writer holds at once
// are written as they are stored, not inflated to their end.
TEST_F(CosDocCompactSaveTest, FlateDataThatInflateBeyondTheBoundAreWrittenAsStored)
{
    const std::string bomb = ZlibAtLevel(std::string(80u << 20, '\0'), 1);
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Bomb 5 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.Stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Filter /FlateDecode", bomb);
    b.Section("/Root 1 0 R");
    CosDoc d = TryOpen(b.Bytes());
    ASSERT_NE(d, nullptr);
    const std::string path = NewPath();
    const std::string bytes = SaveAs(d, path, kCosSaveFullSave | kCosSaveGarbageCollect | kCosSaveCompressed);
    EXPECT_NE(bytes.find(bomb), std::string::npos);
}

}  // namespace
