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

using vqtest::Describe;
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
    // The stored or decoded bytes of a stream.
    static std::string Data(CosObj stream, ASInt32 mode)
    {
        return Data(VqCosObjGetDoc(stream), VqCosObjGetID(stream), mode);
    }
    // An object of a saved file (which numbers its objects anew) by the way
    // to it: a key of the catalog, "page:" a key of the first page, or
    // "xobject:" a name of its XObject resources.
    static CosObj Reach(CosDoc d, const std::string& where)
    {
        const auto key = [](const std::string& k) { return VqASAtomFromString(k.c_str()); };
        const CosObj root = VqCosDocGetRoot(d);
        if (where.find(':') == std::string::npos)
            return VqCosDictGet(root, key(where));
        const CosObj page = VqCosArrayGet(VqCosDictGet(VqCosDictGet(root, key("Pages")), key("Kids")), 0);
        if (where.rfind("page:", 0) == 0)
            return VqCosDictGet(page, key(where.substr(5)));
        return VqCosDictGet(VqCosDictGet(VqCosDictGet(page, key("Resources")), key("XObject")),
                            key(where.substr(8)));
    }
    // The kinds of the cross-reference rows of a file, as qpdf lists them:
    // 'c' for an object in an object stream, 'u' for one at an offset.
    static std::string RowKinds(const std::string& path)
    {
        const std::string rows = vqtest::CommandOutput("qpdf --show-xref '" + path + "'");
        std::string kinds;
        for (std::size_t at = 0; (at = rows.find(": ", at)) != std::string::npos; at += 2)
            kinds += rows.compare(at + 2, 10, "compressed") == 0 ? 'c' : 'u';
        return kinds;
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
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R /Old 9 1 R /Stale 9 0 R /Gone 99 0 R >>");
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
    EXPECT_EQ(bytes.find(" 1 obj"), std::string::npos) << "objects are numbered anew, all of generation 0";
    EXPECT_NE(bytes.find(xml), std::string::npos) << "metadata stays readable";
    EXPECT_NE(bytes.find(std::string(600, 'J')), std::string::npos) << "image data stay as they were";
    EXPECT_LT(bytes.size(), ReadBytes(source).size());
    EXPECT_QPDF_CLEAN(path);

    CosDoc back = TryOpenPath(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Describe(VqCosDictGet(Reach(back, "Pages"), VqASAtomFromString("Count"))), "1");
    EXPECT_EQ(Describe(CosReferenceResolve(Reach(back, "Old"))), "<</Generation 1>>");
    // References to objects the file does not hold read as null, and stay
    // null under the new numbers.
    for (const char* key : {"Stale", "Gone"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(Describe(Reach(back, key)), "null");
    }
    const std::string all = vqtest::CommandOutput("qpdf --json=1 --json-key=objects '" + path + "' 2>&1");
    EXPECT_EQ(all.find("Unused"), std::string::npos) << "nothing reaches it";
    EXPECT_NE(all.find("Generation"), std::string::npos) << all;
    struct Row {
        const char* name;
        ASUns32 number;  // in the file read
        const char* where;  // in the file saved
        std::string decoded;
        const char* filter;  // as written
        bool smaller;        // stored in fewer bytes than before
    } rows[] = {
        {"no filter", 4, "page:Contents", content, "/Filter /FlateDecode", true},
        {"Flate at a low level", 7, "xobject:Fast", content, "/Filter /FlateDecode", true},
        {"ASCIIHex", 8, "xobject:Hex", content, "/Filter /FlateDecode", true},
        {"Flate that cannot shrink", 10, "xobject:Dense", noise, "/Filter /FlateDecode", false},
        {"metadata", 6, "Metadata", xml, nullptr, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const CosObj saved = Reach(back, r.where);
        ASSERT_EQ(VqCosObjGetType(saved), CosStream);
        EXPECT_EQ(Data(saved, 2), r.decoded);
        const std::string dict = Describe(VqCosStreamDict(saved));
        if (r.filter)
            EXPECT_NE(dict.find(r.filter), std::string::npos) << dict;
        else
            EXPECT_EQ(dict.find("/Filter"), std::string::npos) << dict;
        if (r.smaller)
            EXPECT_LT(Data(saved, 0).size(), Data(d, r.number, 0).size());
        else
            EXPECT_EQ(Data(saved, 0), Data(d, r.number, 0));
        // qpdf decodes each stream to the same bytes.
        const std::string shown = vqtest::CommandOutput("qpdf --show-object=" + std::to_string(VqCosObjGetID(saved)) +
                                                        " --filtered-stream-data '" + path + "'");
        EXPECT_EQ(shown, r.decoded);
    }
    EXPECT_EQ(Data(Reach(back, "xobject:Photo"), 0), std::string(600, 'J'));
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
    const CosObj pages = VqCosDictGet(VqCosDocGetRoot(d), VqASAtomFromString("Pages"));
    const CosObj saved = VqCosDictGet(pages, VqASAtomFromString("Kids"));
    ASSERT_EQ(VqCosArrayLength(saved), kPages);
    for (int i : {0, 99, 100, 249}) {
        SCOPED_TRACE(i);
        const CosObj page = VqCosArrayGet(saved, i);
        EXPECT_EQ(Describe(VqCosDictGet(page, VqASAtomFromString("Name"))), "(page " + std::to_string(i) + ")");
        EXPECT_EQ(Describe(VqCosDictGet(page, VqASAtomFromString("Rotate"))), std::to_string(90 * (i % 4)));
        EXPECT_EQ(VqCosObjGetID(VqCosDictGet(page, VqASAtomFromString("Parent"))), VqCosObjGetID(pages));
    }
}

// Pages whose content streams come each after its page, as most writers
// order them, with Lengths as objects of their own: the save writes the
// Lengths as numbers and leaves out the objects that only they used, and
// numbers the objects so that those in object streams come first and the
// streams after them (the cross-reference stream's rows then run in two
// sequences that compress to a few bytes, not alternating row by row).
TEST_F(CosDocCompactSaveTest, LengthObjectsGoAndObjectsInObjectStreamsAreNumberedBeforeStreams)
{
    PdfBuilder b("%PDF-1.4");
    constexpr int kPages = 40;
    std::string kids;
    for (int i = 0; i < kPages; ++i)
        kids += std::to_string(10 + 3 * i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Kept 12 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
    for (int i = 0; i < kPages; ++i) {
        const int page = 10 + 3 * i;
        const std::string text = "BT /F1 12 Tf 72 700 Td (Page " + std::to_string(i) + ") Tj ET";
        b.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(page + 1) +
                           " 0 R >>");
        b.Object(page + 1, "<< /Length " + std::to_string(page + 2) + " 0 R >>\nstream\n" + text + "\nendstream");
        b.Object(page + 2, std::to_string(text.size()));
    }
    b.Section("/Root 1 0 R");
    CosDoc d = TryOpen(b.Bytes());
    ASSERT_NE(d, nullptr);
    const std::string path = NewPath();
    SaveAs(d, path, kCosSaveFullSave | kCosSaveGarbageCollect | kCosSaveCompressed);
    EXPECT_QPDF_CLEAN(path);

    // The catalog, the page tree, the pages, the Info dictionary the save
    // adds and the one Length the catalog also names; then the content
    // streams, the object stream and the cross-reference stream.
    EXPECT_EQ(RowKinds(path), std::string(4 + kPages, 'c') + std::string(kPages + 2, 'u'));
    CosDoc back = TryOpenPath(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Describe(CosReferenceResolve(Reach(back, "Kept"))), "37");
    const CosObj kidsBack = VqCosDictGet(Reach(back, "Pages"), VqASAtomFromString("Kids"));
    for (int i : {0, 1, kPages - 1}) {
        SCOPED_TRACE(i);
        const CosObj contents = VqCosDictGet(VqCosArrayGet(kidsBack, i), VqASAtomFromString("Contents"));
        EXPECT_EQ(Data(contents, 2), "BT /F1 12 Tf 72 700 Td (Page " + std::to_string(i) + ") Tj ET");
    }
}

// Streams the same in dictionary and data (as producers embed one image
// once per page) are written once and shared; a Length of another kind or
// another place does not make them differ, a dictionary entry or a byte of
// data does.
TEST_F(CosDocCompactSaveTest, StreamsTheSameAsOneBeforeAreWrittenOnce)
{
    const std::string pixels = IncompressibleBytes(3000);
    std::string other = pixels;
    other[1500] ^= 1;
    const std::string image = "/Type /XObject /Subtype /Image /Width 1000 /Height 1 /BitsPerComponent 8 "
                              "/ColorSpace /DeviceRGB";
    PdfBuilder b("%PDF-1.4");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /A 4 0 R /B 5 0 R "
                "/C 7 0 R /D 8 0 R /E 9 0 R >> >> >>");
    b.Stream(4, image, pixels);
    b.Object(5, "<< " + image + " /Length 6 0 R >>\nstream\n" + pixels + "\nendstream");
    b.Object(6, std::to_string(pixels.size()));
    b.Stream(7, image, other);
    b.Stream(8, image + " /Interpolate true", pixels);
    b.Stream(9, image, pixels);
    b.Section("/Root 1 0 R");
    CosDoc d = TryOpen(b.Bytes());
    ASSERT_NE(d, nullptr);
    const std::string path = NewPath();
    const std::string bytes = SaveAs(d, path, kCosSaveFullSave | kCosSaveGarbageCollect | kCosSaveCompressed);
    EXPECT_QPDF_CLEAN(path);
    CosDoc back = TryOpenPath(path);
    ASSERT_NE(back, nullptr);
    const auto number = [&](const char* name) { return VqCosObjGetID(Reach(back, std::string("xobject:") + name)); };
    EXPECT_EQ(number("B"), number("A"));
    EXPECT_EQ(number("E"), number("A"));
    EXPECT_NE(number("C"), number("A"));
    EXPECT_NE(number("D"), number("A"));
    EXPECT_EQ(Data(Reach(back, "xobject:E"), 2), pixels);
    EXPECT_EQ(Data(Reach(back, "xobject:C"), 2), other);
    EXPECT_EQ(RowKinds(path), "cccc" + std::string(5, 'u')) << "three images, the object and cross-reference streams";
}

// Keys longer than an atom holds in streams' dictionaries and in the
// trailer: the compact save writes each whole, and two streams that differ
// only in such a key stay two.
TEST_F(CosDocCompactSaveTest, KeysBeyondAnAtomAreWrittenWhole)
{
    const std::string a = "A" + std::string(139, 'k'), b = "B" + std::string(299, 'k'), c = "C" + std::string(139, 'k');
    const std::string text(2000, 'x');
    PdfBuilder builder("%PDF-1.4");
    builder.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    builder.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /X 4 0 R "
                      "/Y 5 0 R >> >> >>");
    builder.Stream(4, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /" + a + " 1 /" + b + " 2", text);
    builder.Stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /" + a + " 1 /" + c + " 2", text);
    builder.Section("/Root 1 0 R /" + a + " (kept)");
    CosDoc d = TryOpen(builder.Bytes());
    ASSERT_NE(d, nullptr);
    const std::string path = NewPath();
    SaveAs(d, path, kCosSaveFullSave | kCosSaveGarbageCollect | kCosSaveCompressed);
    EXPECT_QPDF_CLEAN(path);
    const std::string trailer = vqtest::CommandOutput("qpdf --show-object=trailer '" + path + "'");
    EXPECT_NE(trailer.find("/" + a + " (kept)"), std::string::npos) << trailer;
    CosDoc back = TryOpenPath(path);
    ASSERT_NE(back, nullptr);
    const CosObj first = VqCosStreamDict(Reach(back, "xobject:X")), second = VqCosStreamDict(Reach(back, "xobject:Y"));
    EXPECT_NE(VqCosObjGetID(Reach(back, "xobject:X")), VqCosObjGetID(Reach(back, "xobject:Y")));
    const auto value = [](CosObj dict, const std::string& key) {
        const CosObj v = VqCosDictGetByName(dict, key.data(), static_cast<ASInt32>(key.size()));
        return VqCosObjGetType(v) == CosInteger ? VqCosIntegerValue(v) : -1;
    };
    EXPECT_EQ(value(first, a), 1);
    EXPECT_EQ(value(first, b), 2);
    EXPECT_EQ(value(second, a), 1);
    EXPECT_EQ(value(second, c), 2);
    EXPECT_EQ(Data(Reach(back, "xobject:Y"), 2), text);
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
    b.HybridSection(11, "/Root 1 0 R");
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
