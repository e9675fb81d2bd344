// Subsampled image streams over the real core: every result is decoded and
// compared with a plain sampler that follows the mapping pixel by pixel
// (column trunc(i x sw/nw), row trunc of the 32-bit float sum of sh/nh).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Libraries/ZURid/Utilities/pdf/CCosSubsampledStream.h"
#include "tests/util/PdfUtilSupport.h"

namespace {

using namespace vq::hft;
using utiltest::kNoLibError;
using utiltest::LibError;

// A picture in the layout of PDF image data: rows packed without gaps between pixels, each row
// starting on a whole byte.
struct Image {
    int width;
    int height;
    int bitsPerPixel;
    std::string data;  // packed rows, each padded to whole bytes
    // Rounds up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes, with 6 spare bits
    // at the end.
    int RowBytes() const { return (width * bitsPerPixel + 7) / 8; }
};

// Bit 0 is the highest bit of the first byte, the order in which PDF packs samples, so bit 10 is
// found in byte 1 after a shift of 5.
bool GetBit(const std::string& data, std::size_t bit)
{
    return (static_cast<unsigned char>(data[bit / 8]) >> (7 - bit % 8)) & 1u;
}

// Can only turn bits on, so the target has to start out zeroed.
void SetBit(std::string& data, std::size_t bit)
{
    data[bit / 8] = static_cast<char>(data[bit / 8] | (0x80 >> (bit % 8)));
}

// Every pixel of the output looked up on its own.
Image Reference(const Image& src, int width, int height)
{
    Image out{width, height, src.bitsPerPixel, {}};
    // Zeroed because only set bits are copied. The spare bits at the end of each row thus stay 0,
    // and the exact comparisons require the same of the real stream.
    out.data.assign(static_cast<std::size_t>(out.RowBytes()) * height, '\0');
    // Kept in 32-bit floats on purpose: in double, some products near a whole number would be cut
    // to another column or row.
    const float hScale = static_cast<float>(src.width) / static_cast<float>(width);
    const float vScale = static_cast<float>(src.height) / static_cast<float>(height);
    float rowPosition = 0;
    for (int r = 0; r < height; ++r) {
        // The row position is a running sum while the column below is a product. Rounding errors
        // build up in the sum, so replacing it with r * vScale could select other rows in a tall
        // image.
        if (r > 0)
            rowPosition += vScale;
        const int srcRow = static_cast<int>(rowPosition);
        for (int c = 0; c < width; ++c) {
            // Cut and not rounded. Enlarging 5 columns to 12 gives a scale of about 0.417, so
            // output columns 0 to 5 read source columns 0, 0, 0, 1, 1, 2.
            const int srcColumn = static_cast<int>(static_cast<float>(c) * hScale);
            // Offsets count bits, but the row part is a multiple of 8, so padding between rows is
            // skipped.
            const std::size_t from = static_cast<std::size_t>(srcRow) * src.RowBytes() * 8 +
                                     static_cast<std::size_t>(srcColumn) * src.bitsPerPixel;
            const std::size_t to =
                static_cast<std::size_t>(r) * out.RowBytes() * 8 + static_cast<std::size_t>(c) * src.bitsPerPixel;
            // Copying single bits treats every depth alike, including pixels that cross a byte: at
            // 6 bits, pixel 1 covers bits 6 to 11.
            for (int b = 0; b < src.bitsPerPixel; ++b) {
                if (GetBit(src.data, from + b))
                    SetBit(out.data, to + b);
            }
        }
    }
    return out;
}

// LZW data of bytes, as literal codes only (9 bits each, the clear code
// first, the end code last): what the core can read but not write.
std::string Lzw(const std::string& bytes)
{
    // The codes stay 9 bits wide only while the decoder's table is small, and it grows with nearly
    // every code, literals included. This therefore suits short data only, like the 16 bytes used
    // below.
    std::vector<unsigned> codes{256};
    for (unsigned char b : bytes)
        codes.push_back(b);
    codes.push_back(257);
    // Rounds up to whole bytes: 16 input bytes make 18 codes, 162 bits, 21 bytes.
    std::string out((codes.size() * 9 + 7) / 8, '\0');
    std::size_t bit = 0;
    for (unsigned code : codes) {
        // The highest bit of each code goes first, and bit runs on across codes, so codes straddle
        // bytes.
        for (int b = 8; b >= 0; --b, ++bit) {
            if ((code >> b) & 1u)
                SetBit(out, bit);
        }
    }
    return out;
}

// count colorant names for a DeviceN space.
std::string Colorants(int count)
{
    std::string names;
    for (int i = 0; i < count; ++i)
        names += " /C" + std::to_string(i);
    return names;
}

// Bytes that differ from row to row and column to column, spare bits too.
std::string Pattern(std::size_t size)
{
    std::string data(size, '\0');
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::uint32_t x = 0x12345678;
    for (char& c : data) {
        x = x * 1103515245u + 12345u;
        // Takes bits from the upper part of x, since the low bits of such a generator repeat after
        // very few steps.
        c = static_cast<char>(x >> 23);
    }
    return data;
}

// Puts a source image into a small document and reads streams back through the core's own
// decoders, so the checks cover the written data as any reader would get them.
class Subsampling : public utiltest::CoreUtil {
protected:
    // An image XObject with the given entries and data, encoded with Flate
    // unless the entries name a filter.
    CosObj MakeImage(const Image& image, const std::string& entries)
    {
        // The catalog refers to the image through /Img, which is how it is found again once the
        // document has been read. Only the width, height and data of the image are used here;
        // depth and colour space must come from entries.
        vqtest::PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Img 2 0 R >>");
        b.Stream(2, "/Type /XObject /Subtype /Image /Width " + std::to_string(image.width) + " /Height " +
                        std::to_string(image.height) + " " + entries,
                 image.data);
        const CosDoc d = Read(b);
        return Entry(d, "Img");
    }
    static std::string Decoded(CosObj stream)
    {
        VqASStm stm = VqCosStreamOpenStm(stream, 2);
        std::string out;
        char block[512];
        // Reads until a block comes back empty. The length goes to append because samples may
        // contain zero bytes.
        for (ASUns32 got; (got = VqASStmRead(block, 1, sizeof block, stm)) > 0;)
            out.append(block, got);
        VqASStmClose(stm);
        return out;
    }
};

TEST_F(Subsampling, ResultsMatchThePixelByPixelMapping)
{
    struct Case {
        const char* name;
        int width;
        int height;
        int bitsPerPixel;
        std::string entries;
        int newWidth;
        int newHeight;
    } cases[] = {
        {"8-bit gray, 100 to 30", 100, 100, 8, "/ColorSpace /DeviceGray /BitsPerComponent 8", 30, 30},
        {"RGB at the same size copies every row and column", 37, 23, 24,
         "/ColorSpace /DeviceRGB /BitsPerComponent 8", 37, 23},
        {"RGB enlarged", 5, 4, 24, "/ColorSpace /DeviceRGB /BitsPerComponent 8", 12, 9},
        {"16-bit CMYK", 9, 7, 64, "/ColorSpace /DeviceCMYK /BitsPerComponent 16", 4, 3},
        {"1-bit of width 10 at the same size clears the spare bits", 10, 4, 1,
         "/ColorSpace /DeviceGray /BitsPerComponent 1", 10, 4},
        {"1-bit of width 10 reduced", 10, 9, 1, "/ImageMask true /BitsPerComponent 1", 7, 3},
        {"4-bit indexed", 9, 5, 4, "/ColorSpace [/Indexed /DeviceRGB 15 <" + std::string(96, 'A') + ">] /BitsPerComponent 4", 4, 3},
        {"2-bit gray", 11, 7, 2, "/ColorSpace /DeviceGray /BitsPerComponent 2", 5, 4},
        {"4-bit gray enlarged", 13, 6, 4, "/ColorSpace /DeviceGray /BitsPerComponent 4", 20, 9},
        {"2-bit RGB: six bits a pixel", 7, 5, 6, "/ColorSpace /DeviceRGB /BitsPerComponent 2", 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The error list is shared by all cases, so it is emptied for the count below to belong to
        // this case alone.
        gBPErrors.Clear();
        Image source{c.width, c.height, c.bitsPerPixel, {}};
        // The pattern fills the spare bits at the row ends as well, so a row copied byte for byte
        // without clearing them would be noticed.
        source.data = Pattern(static_cast<std::size_t>(source.RowBytes()) * c.height);
        // Stored as hex, so that the source runs through a decoder.
        std::string hex;
        for (unsigned char byte : source.data) {
            static const char digits[] = "0123456789ABCDEF";
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
        // The hex text stands in for the packed rows, and ">" marks the end of ASCIIHex data.
        CBPCosStream image(nullptr, MakeImage(Image{c.width, c.height, c.bitsPerPixel, hex + ">"},
                                              c.entries + " /Filter /ASCIIHexDecode"));
        // The wrapper was built without a document, so it is given the one its object belongs to
        // before Create runs.
        image.SetDoc(VqCosObjGetDoc(image.GetObj()));

        CCosSubsampledStream reduced;
        ASSERT_EQ(LibError([&] { reduced.Create(image, c.newWidth, c.newHeight); }), kNoLibError);
        EXPECT_EQ(gBPErrors.GetCount(), 0);
        ASSERT_EQ(VqCosObjGetType(reduced.GetObj()), CosStream);
        EXPECT_TRUE(VqCosObjIsIndirect(reduced.GetObj()));
        CBPCosDict& dict = *reduced.GetDict();
        EXPECT_EQ(dict.GetInteger(Atom("Width"), true), c.newWidth);
        EXPECT_EQ(dict.GetInteger(Atom("Height"), true), c.newHeight);
        EXPECT_EQ(dict.GetName(Atom("Subtype"), true), Atom("Image"));
        // Compares whole bytes, so the padding of each row is checked along with its pixels.
        EXPECT_EQ(Decoded(reduced.GetObj()), Reference(source, c.newWidth, c.newHeight).data);
        // The source's own data stream is closed again.
        EXPECT_EQ(image.GetStm(), nullptr);
    }
}

TEST_F(Subsampling, TheResolutionFormTakesTheSizeFromPointsAndDots)
{
    Image source{300, 150, 8, {}};
    source.data = Pattern(300 * 150);
    CBPCosStream image(nullptr, MakeImage(source, "/ColorSpace /DeviceGray /BitsPerComponent 8"));
    image.SetDoc(VqCosObjGetDoc(image.GetObj()));
    // 144 x 72 points at 100 dpi: 200 x 100 pixels.
    CCosSubsampledStream reduced(image, 100u, 100u, 144.0f, 72.0f);
    EXPECT_EQ(reduced.GetDict()->GetInteger(Atom("Width"), true), 200);
    EXPECT_EQ(reduced.GetDict()->GetInteger(Atom("Height"), true), 100);
    // 300 to 200 is a scale of 1.5 both ways, so the columns read are 0, 1, 3, 4, 6 and so on.
    EXPECT_EQ(Decoded(reduced.GetObj()), Reference(source, 200, 100).data);
}

TEST_F(Subsampling, APredictedSourceGivesDataThatDecode)
{
    // Rows with the PNG "None" tag byte in front, decoded through the
    // predictor. The new stream is written without one, so its dictionary
    // must not keep the source's DecodeParms.
    Image source{16, 8, 8, {}};
    source.data = Pattern(16 * 8);
    std::string tagged;
    // Each row grows from 16 to 17 bytes, the tag and its samples.
    for (int r = 0; r < 8; ++r)
        tagged += '\0' + source.data.substr(static_cast<std::size_t>(r) * 16, 16);
    const CosObj dict = VqCosNewDict(doc, 0, 8);
    CBPCosDict d(doc, dict);
    d.PutName(Atom("Subtype"), Atom("Image"), false);
    d.PutInteger(Atom("Width"), 16, false);
    d.PutInteger(Atom("Height"), 8, false);
    d.PutInteger(Atom("BitsPerComponent"), 8, false);
    d.PutName(Atom("ColorSpace"), Atom("DeviceGray"), false);
    d.PutName(Atom("Filter"), Atom("FlateDecode"), false);
    CBPCosDict parms(doc, false, 2);
    parms.PutInteger(Atom("Predictor"), 12, false);
    // Columns has to give the 16 samples of a row, because its default is 1 and the tags would
    // then be looked for in the wrong places.
    parms.PutInteger(Atom("Columns"), 16, false);
    d.Put(Atom("DecodeParms"), parms.GetObj());
    CBPASStream data(tagged.data(), static_cast<ASInt32>(tagged.size()));
    // The encoder gets a null object for its parameters and packs the tagged rows as they are; the
    // predictor is named only in the dictionary, for the reader.
    CBPCosStream image(doc, data.GetStm(), 0, true, dict, CosObj{}, -1);
    // Proves that the tags are removed on reading, so a mismatch further down comes from the
    // reduction.
    ASSERT_EQ(Decoded(image.GetObj()), source.data);

    CCosSubsampledStream reduced(image, 5, 3);
    // The new rows are 5 bytes without a tag. Read with the old entry they would be taken as rows
    // of 17 bytes with a tag in front.
    EXPECT_FALSE(reduced.GetDict()->Known(Atom("DecodeParms")));
    EXPECT_EQ(reduced.GetDict()->GetName(Atom("Filter"), true), Atom("FlateDecode"));
    EXPECT_EQ(Decoded(reduced.GetObj()), Reference(source, 5, 3).data);
}

TEST_F(Subsampling, AJpegSourceIsWrittenAgainWithTheSizeTheEncoderNeeds)
{
    // A flat gray picture survives JPEG almost exactly.
    const std::string flat(16 * 16, '\x80');
    CBPCosDict dict(doc, false, 8);
    dict.PutName(Atom("Subtype"), Atom("Image"), false);
    dict.PutInteger(Atom("Width"), 16, false);
    dict.PutInteger(Atom("Height"), 16, false);
    dict.PutInteger(Atom("BitsPerComponent"), 8, false);
    dict.PutName(Atom("ColorSpace"), Atom("DeviceGray"), false);
    dict.PutName(Atom("Filter"), Atom("DCTDecode"), false);
    // The encoder receives plain samples and can't tell the picture's shape from them, so the size
    // and the number of components come in a dictionary of their own.
    CBPCosDict parms(doc, false, 3);
    parms.PutInteger(Atom("Columns"), 16, false);
    parms.PutInteger(Atom("Rows"), 16, false);
    parms.PutInteger(Atom("Colors"), 1, false);
    CBPASStream data(flat.data(), static_cast<ASInt32>(flat.size()));
    CBPCosStream image(doc, data.GetStm(), 0, true, dict.GetObj(), parms.GetObj(), -1);
    ASSERT_EQ(VqCosObjGetType(image.GetObj()), CosStream);

    // The new picture has 8 * 4 = 32 samples, so the encoder needs parameters for that size; the
    // 16 x 16 of the source would call for 256.
    CCosSubsampledStream reduced(image, 8, 4);
    EXPECT_EQ(reduced.GetDict()->GetName(Atom("Filter"), true), Atom("DCTDecode"));
    const std::string decoded = Decoded(reduced.GetObj());
    // One byte for each gray sample, checked first because the loop below would accept a result
    // that is too short.
    ASSERT_EQ(decoded.size(), 32u);
    // JPEG loses a little even on a flat picture, so each sample may be off by 2.
    for (char c : decoded)
        EXPECT_NEAR(static_cast<unsigned char>(c), 0x80, 2);
}

TEST_F(Subsampling, WhatTheSourceRefersToIsSharedNotCopied)
{
    // A gray image under an ICC profile and a soft mask, both objects of
    // their own: the sample refers to the very same objects, so a document
    // of many sampled images keeps one profile, whatever its save merges.
    Image source{8, 8, 8, {}};
    source.data = Pattern(8 * 8);
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Img 2 0 R >>");
    b.Stream(2, "/Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace [/ICCBased 3 0 R]"
                " /SMask 4 0 R",
             source.data);
    b.Stream(3, "/N 1 /Alternate /DeviceGray", std::string(128, 'p'));
    b.Stream(4, "/Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceGray",
             std::string(64, '\x7f'));
    const CosDoc d = Read(b);
    CBPCosStream image(nullptr, Entry(d, "Img"));
    image.SetDoc(d);
    const CosObj sourceDict = VqCosStreamDict(image.GetObj());
    // An ICC space is an array of the name and the profile stream, which puts the profile at index
    // 1.
    const CosObj profile = VqCosArrayGet(VqCosDictGet(sourceDict, Atom("ColorSpace")), 1);
    const CosObj mask = VqCosDictGet(sourceDict, Atom("SMask"));
    // Without these two checks the comparisons of IDs below might be between entries that were
    // never found.
    ASSERT_EQ(VqCosObjGetType(profile), CosStream);
    ASSERT_EQ(VqCosObjGetType(mask), CosStream);

    // The mask keeps its 8 x 8 samples while the image gets 4 x 4. PDF allows this, since both are
    // stretched over the same unit square.
    CCosSubsampledStream reduced(image, 4, 4);
    const CosObj made = reduced.GetDict()->GetObj();
    const CosObj space = VqCosDictGet(made, Atom("ColorSpace"));
    ASSERT_EQ(VqCosObjGetType(space), CosArray);
    const CosObj madeProfile = VqCosArrayGet(space, 1);
    EXPECT_TRUE(VqCosObjIsIndirect(madeProfile));
    // Equal IDs mean the same object in the document; a copy would have a number of its own.
    EXPECT_EQ(VqCosObjGetID(madeProfile), VqCosObjGetID(profile)) << "the profile was copied";
    EXPECT_EQ(VqCosObjGetID(VqCosDictGet(made, Atom("SMask"))), VqCosObjGetID(mask)) << "the mask was copied";
    EXPECT_EQ(Decoded(reduced.GetObj()), Reference(source, 4, 4).data);
}

// Each case has to end the same way: an error is raised, no stream object is made, and the
// source's data stream is closed. The cases fail at different stages, from a bad entry or size,
// through a first row of 3 bytes where 4 RGB pixels need 12, to a source that can be read but
// whose filter can't be written.
TEST_F(Subsampling, ImagesItCannotHandleAreRefused)
{
    struct Case {
        const char* name;
        std::string entries;
        std::string data;
        int newWidth;
        int newHeight;
        ASUns32 stored;  // a message stored on the way, 0 for none
    } cases[] = {
        {"no BitsPerComponent", "/ColorSpace /DeviceGray", std::string(16, 'a'), 2, 2, 0},
        {"a colour space of no known kind", "/ColorSpace 5 /BitsPerComponent 8", std::string(16, 'a'), 2, 2, 18026},
        {"a Pattern space has no components", "/ColorSpace /Pattern /BitsPerComponent 8", std::string(16, 'a'), 2, 2,
         0},
        {"3 bits a component", "/ColorSpace /DeviceGray /BitsPerComponent 3", std::string(16, 'a'), 2, 2, 0},
        {"no width", "/ColorSpace /DeviceGray /BitsPerComponent 8", std::string(16, 'a'), 0, 2, 0},
        {"a width past the limit", "/ColorSpace /DeviceGray /BitsPerComponent 8", std::string(16, 'a'), 2000000, 2, 0},
        {"more components than the limit", "/BitsPerComponent 8 /ColorSpace [/DeviceN [" + Colorants(33) + "] /DeviceCMYK 0]",
         std::string(16, 'a'), 2, 2, 0},
        {"a first row that is short", "/ColorSpace /DeviceRGB /BitsPerComponent 8", "abc", 2, 2, 0},
        {"a filter the core cannot write", "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /LZWDecode",
         Lzw(std::string(16, 'a')), 2, 2, 18017},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so a message found below can't be left over from the one before.
        gBPErrors.Clear();
        // The 8 bits a pixel given here have no effect, as MakeImage does not read them; the depth
        // under test is the one in entries.
        CBPCosStream image(nullptr, MakeImage(Image{4, 4, 8, c.data}, c.entries));
        image.SetDoc(VqCosObjGetDoc(image.GetObj()));
        CCosSubsampledStream reduced;
        EXPECT_EQ(LibError([&] { reduced.Create(image, c.newWidth, c.newHeight); }), -1);
        // A failed Create leaves the object null, so a caller can't pick up a half-made stream.
        EXPECT_EQ(VqCosObjGetType(reduced.GetObj()), CosNull);
        if (c.stored) {
            EXPECT_NE(FindEntry(c.stored), nullptr);
        }
        // Must hold wherever the failure came, also after reading had begun, as with the short
        // row.
        EXPECT_EQ(image.GetStm(), nullptr);
    }
}

}  // namespace
