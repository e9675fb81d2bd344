// Pages drawn by the renderer against poppler's pdftoppm at 72 dpi: for each
// fixture, at most 2 % of the pixels may differ by more than 64 in a channel
// (anti-aliasing differs along edges). A failing case leaves the two images
// and their difference side by side in the test's log folder.

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/render/RenderCompare.h"
#include "tests/render/RenderFixtures.h"
#include "tests/support/Jbig2Encoder.h"
#include "tests/support/LongNamesPdf.h"

namespace {

using namespace vqtest;

constexpr double kMaxMismatch = 0.02;

std::string SrgbProfile()
{
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(p, nullptr, &n);
    std::string bytes(n, '\0');
    cmsSaveProfileToMem(p, bytes.data(), &n);
    cmsCloseProfile(p);
    return bytes;
}

// Raw samples of a small RGB picture: a colour ramp.
std::string RgbRamp(int w, int h)
{
    std::string s;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s += static_cast<char>(x * 255 / (w - 1));
            s += static_cast<char>(y * 255 / (h - 1));
            s += static_cast<char>(128);
        }
    return s;
}

const char* kFontDir = "/usr/share/fonts";

std::vector<PageFixture> Fixtures()
{
    std::vector<PageFixture> f;

    f.push_back({"paths",
                 "1 0 0 rg 20 20 60 60 re f\n"
                 "0 0 1 RG 6 w 1 J 1 j 100 30 m 180 30 l 140 90 l S\n"
                 "0 0 1 RG 8 w 0 J 0 j 10 M 100 60 m 130 100 l 160 60 l S\n"
                 "0 g 20 100 m 80 100 l 80 160 l 20 160 l h 35 115 m 35 145 l 65 145 l 65 115 l h f*\n"
                 "0 0.5 0 rg 110 110 m 190 110 l 190 190 l 110 190 l h 125 125 m 125 175 l 175 175 l 175 125 l h f\n"
                 "[6 3] 0 d 2 w 0 G 10 192 m 190 192 l S [] 0 d\n"
                 "0 w 10 5 m 190 5 l S\n"
                 "1 0 1 rg 0 0 1 RG 3 w 95 100 m 100 150 l 70 180 60 120 90 110 c b\n",
                 "<< >>", {}});

    f.push_back({"clips",
                 "q 20 20 160 160 re W n 0 0 1 rg 0 0 200 200 re f Q\n"
                 "q 50 50 m 150 50 l 150 150 l 50 150 l h 80 80 m 80 120 l 120 120 l 120 80 l h W* n "
                 "1 0 0 rg 0 0 200 200 re f Q\n"
                 "q 0 0 100 100 re W n q 50 50 100 100 re W n 0 1 0 rg 0 0 200 200 re f Q Q\n",
                 "<< >>", {}});

    const std::string icc = SrgbProfile();
    f.push_back({"colours",
                 "0.3 g 0 0 40 40 re f\n"
                 "0.1 0.6 0.9 rg 40 0 40 40 re f\n"
                 "0 0.8 0.8 0.1 k 80 0 40 40 re f\n"
                 "/CalRGB cs 0.9 0.2 0.2 sc 120 0 40 40 re f\n"
                 "/Lab cs 60 40 -20 sc 160 0 40 40 re f\n"
                 "/ICC cs 0.2 0.8 0.3 sc 0 40 40 40 re f\n"
                 "/Idx cs 2 sc 40 40 40 40 re f\n"
                 "/Sep cs 0.7 sc 80 40 40 40 re f\n"
                 "/DevN cs 0.5 0.25 sc 120 40 40 40 re f\n"
                 "/Sep CS 1 SC 6 w 10 120 m 190 120 l S\n",
                 "<< /ColorSpace << /CalRGB [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] "
                 "/Lab [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>] "
                 "/ICC [/ICCBased 5 0 R] /Idx [/Indexed /DeviceRGB 3 <FF000000FF000000FFFFFF00>] "
                 "/Sep [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0.5 0 0] /N 1 >>] "
                 "/DevN [/DeviceN [/A /B] /DeviceRGB 6 0 R] >> >>",
                 {Stream(5, "/N 3", icc), Stream(6, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]",
                                                 "{ 2 copy add 3 1 roll 0.5 mul exch }")}});

    std::string mask;  // a 8x8 stencil: a checker of 2x2 blocks
    for (int y = 0; y < 8; ++y)
        mask += static_cast<char>(((y / 2) % 2) ? 0x33 : 0xCC);
    std::string smask;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            smask += static_cast<char>(x * 32);
    f.push_back({"images",
                 "q 80 0 0 80 10 110 cm /Ramp Do Q\n"
                 "q 80 0 0 80 110 110 cm /Gray1 Do Q\n"
                 "q 80 0 0 80 10 10 cm 1 0 0 rg /Mask Do Q\n"
                 "q 80 0 0 80 110 10 cm /Soft Do Q\n"
                 "q 20 0 0 20 90 90 cm BI /W 2 /H 2 /CS /RGB /BPC 8 ID " + std::string("\xff\0\0\0\xff\0\0\0\xff\xff\xff\0", 12) +
                     " EI Q\n",
                 "<< /XObject << /Ramp 5 0 R /Gray1 6 0 R /Mask 7 0 R /Soft 8 0 R >> >>",
                 {Stream(5, "/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                         RgbRamp(16, 16)),
                  Stream(6, "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 1 "
                            "/Decode [1 0]",
                         mask),
                  Stream(7, "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true", mask),
                  Stream(8, "/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceRGB "
                            "/BitsPerComponent 8 /SMask 9 0 R",
                         RgbRamp(16, 16)),
                  Stream(9, "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8",
                         smask)}});

    f.push_back({"forms-and-transparency",
                 "q 1 0 0 1 10 10 cm /Fm Do Q\n"
                 "q 0.5 0 0 0.5 100 10 cm /Fm Do Q\n"
                 "0 0 1 rg 100 100 90 90 re f\n"
                 "q /Half gs 1 0 0 rg 120 120 60 60 re f Q\n"
                 "q /Mul gs 1 1 0 rg 140 90 50 50 re f Q\n"
                 "q /Half gs /Grp Do Q\n"
                 "q /Soft gs 0 0.6 0 rg 10 100 80 90 re f Q\n",
                 "<< /XObject << /Fm 5 0 R /Grp 6 0 R >> /ExtGState << /Half << /ca 0.5 /CA 0.5 >> "
                 "/Mul << /BM /Multiply >> /Soft << /SMask << /S /Luminosity /G 7 0 R >> >> >> >>",
                 {Stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 80 80] /Matrix [1 0 0 1 0 0]",
                         "1 0 0 rg 0 0 80 80 re f 0 0 1 rg 20 20 40 40 re f"),
                  Stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency >>",
                         "0 1 0 rg 10 10 50 50 re f 0 0 0 rg 30 30 50 50 re f"),
                  Stream(7, "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceGray >>",
                         "1 g 10 100 40 90 re f 0.5 g 50 100 40 90 re f")}});

    f.push_back({"shadings-and-patterns",
                 "q 10 10 80 80 re W n /Ax sh Q\n"
                 "q 110 10 80 80 re W n /Rad sh Q\n"
                 "/Pattern cs /P1 scn 10 110 80 80 re f\n"
                 "/Pattern cs /Tile scn 110 110 80 80 re f\n"
                 "/UP cs 1 0 0 /Un scn 110 95 80 10 re f\n",
                 "<< /Shading << /Ax 5 0 R /Rad 6 0 R >> /Pattern << /P1 7 0 R /Tile 8 0 R /Un 9 0 R >> "
                 "/ColorSpace << /UP [/Pattern /DeviceRGB] >> >>",
                 {Plain(5, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 0 90 0] /Extend [true true] "
                           "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>"),
                  Plain(6, "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [150 50 0 150 50 40] /Extend [false true] "
                           "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0.5 0] /N 1 >> >>"),
                  Plain(7, "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 110 0 190] "
                           "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >>"),
                  Stream(8, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 /Resources << >>",
                         "1 0 0 rg 0 0 10 10 re f 0 0 1 rg 10 10 10 10 re f"),
                  Stream(9, "/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>",
                         "0 0 5 10 re f")}});

    f.push_back({"text-standard-fonts",
                 "BT /F1 18 Tf 10 170 Td (Helvetica text) Tj ET\n"
                 "BT /F2 18 Tf 10 140 Td (Times Bold) Tj /F3 14 Tf 0 -25 Td (Courier 123) Tj ET\n"
                 "BT /F1 24 Tf 1 Tr 0 0 1 RG 10 80 Td (Stroke) Tj 2 Tr 1 0 0 rg 0 -30 Td (Both) Tj ET\n"
                 "BT /F1 36 Tf 7 Tr 110 20 Td (Clip) Tj ET 0 0.6 0 rg 100 0 100 80 re f\n",
                 "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> "
                 "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >> "
                 "/F3 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >>",
                 {}});

    const std::string ttf = ReadFileBytes(std::string(kFontDir) + "/truetype/dejavu/DejaVuSans.ttf");
    f.push_back({"text-truetype-embedded",
                 "BT /T 20 Tf 10 160 Td (TrueType caf\xe9) Tj 0 -40 Td 2 Tc (spaced text) Tj 0 Tc 0 -40 Td 150 Tz "
                 "(wide) Tj ET\n"
                 "BT /T 16 Tf 0.7 0.7 -0.7 0.7 100 20 Tm [(Tur) 120 (ned)] TJ ET\n",
                 "<< /Font << /T 5 0 R >> >>",
                 {Plain(5, "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 255 "
                           "/Encoding /WinAnsiEncoding /FontDescriptor 6 0 R /Widths " + WidthsOf(ttf, 32, 255) + " >>"),
                  Plain(6, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                           "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>"),
                  Stream(7, "/Length1 " + std::to_string(ttf.size()), ttf)}});

    int lengths[3];
    const std::string t1 =
        PfbToProgram(ReadFileBytes(std::string(kFontDir) + "/type1/urw-base35/NimbusSans-Bold.t1"), lengths);
    const std::string cff = CffOfOpenType(ReadFileBytes(std::string(kFontDir) + "/opentype/urw-base35/NimbusRoman-Italic.otf"));
    f.push_back({"text-type1-and-cff-embedded",
                 "BT /A 22 Tf 10 150 Td (Type 1 program) Tj ET\n"
                 "BT /B 22 Tf 10 90 Td (CFF program) Tj ET\n",
                 "<< /Font << /A 5 0 R /B 7 0 R >> >>",
                 {Plain(5, "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Bold /FontDescriptor 6 0 R /FirstChar 32 /LastChar 126 "
                           "/Widths " + WidthsOf(t1, 32, 126) + " >>"),
                  Plain(6, "<< /Type /FontDescriptor /FontName /NimbusSans-Bold /Flags 32 /FontBBox [-200 -300 1100 1000] "
                           "/ItalicAngle 0 /Ascent 700 /Descent -200 /CapHeight 700 /StemV 100 /FontFile 9 0 R >>"),
                  Plain(7, "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Italic /FontDescriptor 8 0 R /FirstChar 32 "
                           "/LastChar 126 /Widths " + WidthsOf(cff, 32, 126) + " >>"),
                  Plain(8, "<< /Type /FontDescriptor /FontName /NimbusRoman-Italic /Flags 96 /FontBBox [-200 -300 1100 1000] "
                           "/ItalicAngle -15 /Ascent 700 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 10 0 R >>"),
                  Stream(9, "/Length1 " + std::to_string(lengths[0]) + " /Length2 " + std::to_string(lengths[1]) +
                                " /Length3 " + std::to_string(lengths[2]),
                         t1),
                  Stream(10, "/Subtype /Type1C", cff)}});

    // CFF programs of a wider design with no Widths: spaced by the standard
    // font the flags name (Helvetica, Times), where the program's own
    // widths spread the words.
    {
        const std::string wide = CffOfOpenType(ReadFileBytes(std::string(kFontDir) + "/opentype/urw-base35/C059-Roman.otf"));
        const auto font = [](int number, int flags, int program) {
            return Plain(number, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+C059-Roman /FontDescriptor << "
                                 "/Type /FontDescriptor /FontName /ABCDEF+C059-Roman /Flags " + std::to_string(flags) +
                                     " /FontBBox [-200 -300 1100 1000] /ItalicAngle 0 /Ascent 700 /Descent -200 "
                                     "/CapHeight 700 /StemV 80 /FontFile3 " + std::to_string(program) + " 0 R >> >>");
        };
        f.push_back({"text-cff-without-widths",
                     "BT /S 16 Tf 10 150 Td (Words spaced as the standard font) Tj "
                     "/R 16 Tf 0 -50 Td (Serif words spaced as Times) Tj ET\n",
                     "<< /Font << /S 5 0 R /R 6 0 R >> >>",
                     {font(5, 32, 7), font(6, 34, 7), Stream(7, "/Subtype /Type1C", wide)}});
    }

    // Fonts without Widths and without a program whose families nothing
    // installed has: spaced by the standard font that stands in (by the
    // flags, or by the office namesake's name), as poppler spaces them,
    // not by the face drawn in their place.
    f.push_back({"text-not-embedded-without-widths",
                 "BT /U 14 Tf 10 160 Td (Quarterly figures show) Tj "
                 "/A 16 Tf 0 -50 Td (Arial in bold weight) Tj /T 16 Tf 0 -50 Td (Times New Roman words) Tj ET\n",
                 "<< /Font << /U 5 0 R /A 7 0 R /T 8 0 R >> >>",
                 {Plain(5, "<< /Type /Font /Subtype /TrueType /BaseFont /ZxqUnknownSans,Bold /Encoding /WinAnsiEncoding "
                           "/FontDescriptor << /Type /FontDescriptor /FontName /ZxqUnknownSans,Bold /Flags 32 "
                           "/FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 "
                           "/StemV 80 >> >>"),
                  Plain(7, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Bold /Encoding /WinAnsiEncoding >>"),
                  Plain(8, "<< /Type /Font /Subtype /TrueType /BaseFont /TimesNewRomanPSMT /Encoding /WinAnsiEncoding >>")}});

    f.push_back({"text-type3",
                 "BT /T3 40 Tf 20 100 Td 0 0 1 rg (abab) Tj ET\n"
                 "BT /T3 20 Tf 20 40 Td 1 0 0 rg (ba) Tj ET\n",
                 "<< /Font << /T3 5 0 R >> >>",
                 {Plain(5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                           "/CharProcs << /square 6 0 R /tri 7 0 R >> /Encoding << /Type /Encoding /Differences [97 /square /tri] >> "
                           "/FirstChar 97 /LastChar 98 /Widths [1000 1000] /Resources << >> >>"),
                  Stream(6, "", "1000 0 0 0 800 800 d1 100 100 600 600 re f"),
                  Stream(7, "", "1000 0 d0 0 1 0 rg 0 0 m 800 0 l 400 800 l f")}});

    // Lines of small uncoloured Type3 glyphs in a font matrix of 0.001 (a
    // short decimal the core's fixed point misstates): each lands where its
    // advances put it, in the text's colour and alpha.
    std::string line;
    for (int i = 0; i < 58; ++i)
        line += static_cast<char>('a' + (i * 7 % 5 == 0) + (i % 3 == 0));
    std::string lines = "BT /T 10 Tf 12 TL 0 0 0.6 rg 6 88 Td";
    for (int i = 0; i < 7; ++i)
        lines += " (" + line + ") '";
    lines += " /A gs 1 0 0 rg 0.25 -3.6 Td (" + line + ") Tj ET\n";
    f.push_back({"text-type3-lines", lines,
                 "<< /Font << /T 5 0 R >> /ExtGState << /A << /ca 0.5 >> >> >>",
                 {Plain(5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                           "/CharProcs << /square 6 0 R /tri 7 0 R /bar 8 0 R >> "
                           "/Encoding << /Type /Encoding /Differences [97 /square /tri /bar] >> "
                           "/FirstChar 97 /LastChar 99 /Widths [1000 1000 1000] /Resources << >> >>"),
                  Stream(6, "", "1000 0 0 0 800 800 d1 100 100 600 600 re f"),
                  Stream(7, "", "1000 0 0 0 800 800 d1 100 100 m 800 100 l 450 800 l f"),
                  Stream(8, "", "1000 0 0 0 800 800 d1 80 w 300 0 m 300 800 l S")},
                 "/MediaBox [0 0 600 100]"});

    f.push_back({"text-composite",
                 "BT /C 24 Tf 10 150 Td <002400250026> Tj ET\n"
                 "BT /V 24 Tf 150 190 Td <0024002500260027> Tj ET\n",
                 "<< /Font << /C 5 0 R /V 8 0 R >> >>",
                 {Plain(5, "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [6 0 R] >>"),
                  Plain(6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
                           "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /CIDToGIDMap /Identity /DW 700 >>"),
                  Plain(7, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                           "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 9 0 R >>"),
                  Plain(8, "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-V /DescendantFonts [6 0 R] >>"),
                  Stream(9, "/Length1 " + std::to_string(ttf.size()), ttf)}});

    const std::string arialBold = ReadFileBytes(std::string(kFontDir) + "/truetype/liberation2/LiberationSans-Bold.ttf");
    f.push_back({"text-not-embedded",
                 "BT /A 20 Tf 10 160 Td (Arial bold stand-in) Tj ET\n"
                 "BT /U 20 Tf 10 100 Td <000100020003> Tj ET\n",
                 "<< /Font << /A 5 0 R /U 6 0 R >> >>",
                 {Plain(5, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Bold /FirstChar 32 /LastChar 126 "
                           "/Encoding /WinAnsiEncoding /Widths " + WidthsOf(arialBold, 32, 126) +
                           " /FontDescriptor << /Type /FontDescriptor /FontName /Arial,Bold /Flags 262176 "
                           "/FontBBox [-628 -376 2000 1010] /ItalicAngle 0 /Ascent 905 /Descent -212 /StemV 153 >> >>"),
                  Plain(6, "<< /Type /Font /Subtype /Type0 /BaseFont /ArialMT /Encoding /Identity-H /DescendantFonts [7 0 R] "
                           "/ToUnicode 8 0 R >>"),
                  Plain(7, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ArialMT /CIDSystemInfo << /Registry (Adobe) "
                           "/Ordering (Identity) /Supplement 0 >> /DW 667 /FontDescriptor << /Type /FontDescriptor "
                           "/FontName /ArialMT /Flags 32 /FontBBox [-665 -325 2000 1006] /ItalicAngle 0 /Ascent 905 "
                           "/Descent -212 /StemV 80 >> >>"),
                  Stream(8, "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def "
                                "1 begincodespacerange <0000> <FFFF> endcodespacerange "
                                "2 beginbfchar <0001> <0041> <0002> <0042> endbfchar "
                                "1 beginbfrange <0003> <0003> <0043> endbfrange endcmap CMapName currentdict /CMap "
                                "defineresource pop end end")}});

    f.push_back({"optional-content",
                 "/OC /On BDC 1 0 0 rg 10 10 80 80 re f EMC\n"
                 "/OC /Off BDC 0 0 1 rg 110 10 80 80 re f EMC\n"
                 "/OC /Any BDC 0 1 0 rg 10 110 80 80 re f EMC\n"
                 "/Fm Do\n",
                 "<< /Properties << /On 5 0 R /Off 6 0 R /Any << /Type /OCMD /OCGs [5 0 R 6 0 R] >> >> "
                 "/XObject << /Fm 7 0 R >> >>",
                 {Plain(5, "<< /Type /OCG /Name (On) >>"), Plain(6, "<< /Type /OCG /Name (Off) >>"),
                  Stream(7, "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /OC 6 0 R", "0 g 110 110 80 80 re f")},
                 "/MediaBox [0 0 200 200]",
                 "/OCProperties << /OCGs [5 0 R 6 0 R] /D << /OFF [6 0 R] >> >>"});

    // Symbolic TrueType programs with only a (3,0) cmap: codes at 0xF000 +
    // code for a font flagged symbolic, and at the codes themselves for one
    // flagged non-symbolic.
    const std::string symbolF0 = SymbolicTrueType(ttf, 0xF020), symbolPlain = SymbolicTrueType(ttf, 0x20);
    const std::string dejavuDescriptor = "/FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 "
                                         "/CapHeight 729 /StemV 80";
    f.push_back({"text-symbolic-truetype",
                 "BT /S 20 Tf 10 150 Td (Symbolic F0xx) Tj /N 20 Tf 0 -50 Td (Plain codes) Tj ET\n",
                 "<< /Font << /S 5 0 R /N 7 0 R >> >>",
                 {Plain(5, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+SymbolF0 /FirstChar 32 /LastChar 126 "
                           "/Widths " + WidthsOf(ttf, 32, 126) + " /FontDescriptor 6 0 R >>"),
                  Plain(6, "<< /Type /FontDescriptor /FontName /ABCDEF+SymbolF0 /Flags 4 " + dejavuDescriptor +
                           " /FontFile2 9 0 R >>"),
                  Plain(7, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+SymbolPlain /FirstChar 32 /LastChar 126 "
                           "/Widths " + WidthsOf(ttf, 32, 126) + " /FontDescriptor 8 0 R >>"),
                  Plain(8, "<< /Type /FontDescriptor /FontName /ABCDEF+SymbolPlain /Flags 32 " + dejavuDescriptor +
                           " /FontFile2 10 0 R >>"),
                  Stream(9, "/Length1 " + std::to_string(symbolF0.size()), symbolF0),
                  Stream(10, "/Length1 " + std::to_string(symbolPlain.size()), symbolPlain)}});

    // Subset TrueType programs whose cmaps the descriptor's flag and the
    // Encoding do not point to: flagged symbolic, with no Encoding and only
    // a Unicode subtable (read by WinAnsiEncoding's names; every glyph was
    // .notdef); nonsymbolic with only a (1,0) subtable, under WinAnsi and
    // under Differences (names through their Mac Roman codes).
    {
        std::vector<std::pair<unsigned, char32_t>> unicode, macRoman;
        for (unsigned c = 0x20; c < 0x7F; ++c) {
            unicode.emplace_back(c, c);
            macRoman.emplace_back(c, c);
        }
        unicode.insert(unicode.end(), {{0xE9, U'\u00E9'}, {0x2014, U'\u2014'}});
        macRoman.insert(macRoman.end(), {{0x8E, U'\u00E9'}, {0xD1, U'\u2014'}});
        const std::string unicodeOnly = TrueTypeWithCmaps(ttf, {{3, 1, unicode}}, false);
        const std::string macOnly = TrueTypeWithCmaps(ttf, {{1, 0, macRoman}}, true);
        const auto font = [&](int number, const std::string& encoding, int flags, int program) {
            return Plain(number, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans " + encoding +
                                     " /FirstChar 32 /LastChar 255 /Widths " + WidthsOf(ttf, 32, 255) +
                                     " /FontDescriptor << /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags " +
                                     std::to_string(flags) + " " + dejavuDescriptor + " /FontFile2 " +
                                     std::to_string(program) + " 0 R >> >>");
        };
        f.push_back({"text-truetype-cmap-choice",
                     "BT /S 18 Tf 10 170 Td (Symbolic caf\xe9 \x97 ok) Tj /W 18 Tf 0 -40 Td (WinAnsi caf\xe9 \x97 ok) Tj "
                     "/D 18 Tf 0 -40 Td (ABBA caf\xe9) Tj /Y 18 Tf 0 -40 Td (Flagged caf\xe9 \x97 ok) Tj ET\n",
                     "<< /Font << /S 5 0 R /W 6 0 R /D 7 0 R /Y 8 0 R >> >>",
                     {font(5, "", 4, 9), font(6, "/Encoding /WinAnsiEncoding", 32, 10),
                      font(7, "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /B /A] >>", 32, 10),
                      font(8, "/Encoding /WinAnsiEncoding", 4, 9),
                      Stream(9, "/Length1 " + std::to_string(unicodeOnly.size()), unicodeOnly),
                      Stream(10, "/Length1 " + std::to_string(macOnly.size()), macOnly)}});
    }

    // A shading's BBox bounds it, in a shading pattern's fill as for sh.
    f.push_back({"shading-bbox",
                 "/Pattern cs /P scn 10 10 180 80 re f\n"
                 "q 10 110 180 80 re W n /Sh sh Q\n",
                 "<< /Pattern << /P 5 0 R >> /Shading << /Sh 6 0 R >> >>",
                 {Plain(5, "<< /PatternType 2 /Matrix [1 0 0 1 0 0] /Shading 6 0 R >>"),
                  Plain(6, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Extend [true true] "
                           "/BBox [50 20 150 180] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>")}});

    // Lines of width 0 (and thinner than a pixel) under transforms that
    // stretch one axis a hundredfold: one device pixel wide.
    f.push_back({"hairlines",
                 "q 100 0 0 1 0 0 cm 0 w 0.1 10 m 0.1 190 l S 0.5 20 m 1.5 20 l S Q\n"
                 "q 1 0 0 100 0 0 cm 0.001 w 20 0.3 m 190 0.3 l S 30 0.5 m 30 1.8 l S Q\n"
                 "q 0.01 0 0 2 0 0 cm 0 w 0 0 1 RG 15000 10 m 19000 90 l S [200 100] 0 d 12000 60 m 19000 60 l S Q\n",
                 "<< >>", {}});

    // Luminosity soft masks over a backdrop colour, through a transfer
    // function: outside the group's marks the backdrop's luminosity shows.
    f.push_back({"soft-mask-backdrop-and-transfer",
                 "0 0 1 rg 0 0 200 200 re f\n"
                 "q /Sm gs 1 0 0 rg 20 20 160 160 re f Q\n",
                 "<< /ExtGState << /Sm << /SMask << /S /Luminosity /G 5 0 R /BC [0.6] "
                 "/TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> >> >> >> >>",
                 {Stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceGray >>",
                         "1 g 40 40 60 120 re f 0 g 100 40 60 120 re f")}});

    // JBIG2 images, each sample four pixels wide (both renderers then copy
    // samples without smoothing): a generic region, a text region whose
    // symbol dictionary is in the JBIG2Globals stream, and an image mask.
    jbig2::Bitmap page(100, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            page.Set(x, y, ((x / 8 + y / 8) % 2 == 0 && (x - 50) * (x - 50) + (y - 50) * (y - 50) < 1900) ||
                               (y > 92 && x % 5 < 3));
    std::vector<jbig2::Bitmap> symbols;
    for (int k = 0; k < 4; ++k) {
        jbig2::Bitmap sym(12 + 2 * k, 16 - k);
        for (int y = 0; y < sym.height; ++y)
            for (int x = 0; x < sym.width; ++x)
                sym.Set(x, y, x < 2 || y < 2 || (x + y + k) % 5 == 0);
        symbols.push_back(sym);
    }
    std::vector<jbig2::Placement> placements;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            placements.push_back({(row + col) % 4, 2 + col * 24, 4 + row * 24});
    const auto text = jbig2::SymbolPage(symbols, placements, 100, 100);
    f.push_back({"jbig2",
                 "q 400 0 0 400 0 400 cm /Gen Do Q q 400 0 0 400 400 400 cm /Sym Do Q "
                 "q 400 0 0 400 0 0 cm 0 0.5 0 rg /Msk Do Q\n",
                 "<< /XObject << /Gen 5 0 R /Sym 6 0 R /Msk 8 0 R >> >>",
                 {Stream(5, "/Type /XObject /Subtype /Image /Width 100 /Height 100 /ColorSpace /DeviceGray "
                            "/BitsPerComponent 1 /Filter /JBIG2Decode",
                         jbig2::GenericPage(page)),
                  Stream(6, "/Type /XObject /Subtype /Image /Width 100 /Height 100 /ColorSpace /DeviceGray "
                            "/BitsPerComponent 1 /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 7 0 R >>",
                         text.page),
                  Stream(7, "", text.globals),
                  Stream(8, "/Type /XObject /Subtype /Image /Width 100 /Height 100 /ImageMask true "
                            "/Filter /JBIG2Decode",
                         jbig2::GenericPage(page))},
                 "/MediaBox [0 0 800 800]"});

    // JBIG2 pages refined after a first coding: the whole page refined from
    // its generic region, and a text region whose instances of one symbol
    // are refined into another shape; a halftone region of a turned grid.
    jbig2::Bitmap refined = page;
    for (int y = 30; y < 70; ++y)
        for (int x = 20; x < 80; ++x)
            refined.Set(x, y, (x - 50) * (x - 50) / 4 + (y - 50) * (y - 50) < 300 ? 1 : (y % 7 == 0));
    jbig2::Bitmap changed = symbols[1];
    for (int y = 4; y < changed.height - 2; ++y)
        for (int x = 4; x < changed.width - 3; ++x)
            changed.Set(x, y, 1);
    for (jbig2::Placement& p : placements)
        if (p.symbol == 1)
            p.refined = &changed;
    const auto refinedText = jbig2::SymbolPage(symbols, placements, 100, 100);
    std::vector<jbig2::Bitmap> patterns;
    for (int k = 0; k < 8; ++k) {
        jbig2::Bitmap dot(4, 4);
        for (int j = 0; j < 2 * k; ++j)
            dot.Set(j % 4, j / 4, 1);
        patterns.push_back(dot);
    }
    const jbig2::HalftoneGrid grid{30, 30, 0, 0, 3 * 256 + 128, 0};
    std::vector<int> gray(30 * 30);
    for (int m = 0; m < 30; ++m)
        for (int n = 0; n < 30; ++n)
            gray[static_cast<std::size_t>(m) * 30 + n] = (m * 3 + n * 5) % 8;
    const auto halftone = jbig2::HalftonePage(patterns, grid, gray, 100, 100, false);
    const std::string image100 = "/Type /XObject /Subtype /Image /Width 100 /Height 100 /ColorSpace /DeviceGray "
                                 "/BitsPerComponent 1 /Filter /JBIG2Decode";
    f.push_back({"jbig2-refinement-and-halftone",
                 "q 400 0 0 400 0 400 cm /Ref Do Q q 400 0 0 400 400 400 cm /Txt Do Q "
                 "q 400 0 0 400 0 0 cm /Ht Do Q\n",
                 "<< /XObject << /Ref 5 0 R /Txt 6 0 R /Ht 8 0 R >> >>",
                 {Stream(5, image100, jbig2::RefinedPage(page, refined, 0, 0)),
                  Stream(6, image100 + " /DecodeParms << /JBIG2Globals 7 0 R >>", refinedText.page),
                  Stream(7, "", refinedText.globals),
                  Stream(8, image100 + " /DecodeParms << /JBIG2Globals 9 0 R >>", halftone.page),
                  Stream(9, "", halftone.globals)},
                 "/MediaBox [0 0 800 800]"});

    // Blend modes inside a transparency group that sees its backdrop mix
    // with the page (a highlight's Multiply keeps the text under it), also
    // when the group as a whole is drawn at half alpha.
    const auto highlight = Stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency >> "
                                     "/Resources << /ExtGState << /M << /BM /Multiply >> >> >>",
                                  "/M gs 1 1 0 rg 20 30 160 50 re f 0 1 1 rg 90 90 60 60 re f");
    f.push_back({"group-multiply-inside",
                 "0 g 30 40 140 8 re f 30 60 140 8 re f 0 0 1 rg 100 100 80 80 re f /Hl Do\n",
                 "<< /XObject << /Hl 5 0 R >> >>", {highlight}});
    f.push_back({"group-multiply-inside-half-alpha",
                 "0 g 30 40 140 8 re f 0 0 1 rg 100 100 80 80 re f /H gs /Hl Do\n",
                 "<< /XObject << /Hl 5 0 R >> /ExtGState << /H << /ca 0.5 >> >> >>", {highlight}});

    // A knockout group that sees its backdrop: a Multiply inside mixes with
    // the page, and a group inside it starts from the page as well.
    f.push_back({"knockout-group-backdrop",
                 "0 0 1 rg 0 0 100 200 re f 0 g 20 95 160 10 re f /K Do\n",
                 "<< /XObject << /K 5 0 R >> >>",
                 {Stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /K true >> "
                            "/Resources << /ExtGState << /M << /BM /Multiply >> >> /XObject << /In 6 0 R >> >>",
                         "1 0 0 rg 10 130 60 60 re f /M gs 0 1 1 rg 80 120 100 70 re f /In Do"),
                  Stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency >> "
                            "/Resources << /ExtGState << /M << /BM /Multiply >> >> >>",
                         "/M gs 1 1 0 rg 10 10 170 100 re f")}});

    // Groups blending in a space of their own on an RGB page (CMYK, Lab, and
    // a gray group holding RGB colours), and a luminosity soft mask whose
    // group and backdrop are CMYK: the colours stay as poppler shows them
    // (crimson, not its complement).
    const std::string multiplyInside =
        "/Resources << /ExtGState << /M << /BM /Multiply >> >> >>";
    f.push_back({"groups-in-their-own-colour-spaces",
                 "1 1 0 rg 0 0 400 100 re f /Cmyk Do /Lab Do /Gray Do q /Sm gs 0.86 0.08 0.24 rg 300 200 100 200 re f Q\n",
                 "<< /XObject << /Cmyk 5 0 R /Lab 6 0 R /Gray 7 0 R >> "
                 "/ExtGState << /Sm << /SMask << /S /Luminosity /BC [0 0 0 1] /G 8 0 R >> >> >> >>",
                 {Stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 100 400] /Group << /S /Transparency /CS /DeviceCMYK >> " +
                                multiplyInside,
                         "0 0.9 0.7 0.1 k 10 10 80 380 re f /M gs 0.7 0 0 0 k 30 50 60 300 re f"),
                  Stream(6, "/Type /XObject /Subtype /Form /BBox [100 0 200 400] /Group << /S /Transparency /CS [/Lab << /WhitePoint [0.9505 1 1.089] >>] >> " +
                                multiplyInside,
                         "0.86 0.08 0.24 rg 110 10 80 380 re f /M gs 0 0.5 1 rg 130 50 60 300 re f"),
                  Stream(7, "/Type /XObject /Subtype /Form /BBox [200 0 300 400] /Group << /S /Transparency /CS /DeviceGray /I true >> " +
                                multiplyInside,
                         "0.86 0.08 0.24 rg 210 10 80 380 re f /M gs 0 0.5 1 rg 230 50 60 300 re f"),
                  Stream(8, "/Type /XObject /Subtype /Form /BBox [300 0 400 400] /Group << /S /Transparency /CS /DeviceCMYK >>",
                         "0 0 0 0 k 300 300 50 100 re f 0 0 0 0.4 k 350 200 50 100 re f")},
                 "/MediaBox [0 0 400 400]"});

    // Transparency groups inside a knockout group, drawn under a soft mask
    // and without one: each is composited over what the knockout group
    // holds, as poppler composites it (the first was erased by the second,
    // whose result took in the backdrop all over).
    for (const char* state : {"/Sm gs", ""}) {
        f.push_back({std::string("knockout-group-of-groups") + (*state ? "-under-soft-mask" : ""),
                     std::string("0.9 0.9 0.6 rg 0 0 200 200 re f ") + state + " /K Do\n",
                     "<< /ExtGState << /Sm << /SMask << /S /Luminosity /G 6 0 R >> >> >> /XObject << /K 5 0 R >> >>",
                     {Stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /K true >> "
                                "/Resources << /ExtGState << /A << /ca 0.6 >> >> /XObject << /R 7 0 R /B 8 0 R >> >>",
                             "/A gs /R Do /B Do"),
                      Stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceGray >>",
                             "1 g 0 0 200 200 re f 0.5 g 0 0 60 200 re f"),
                      Stream(7, "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency >>",
                             "1 0 0 rg 20 40 100 100 re f"),
                      Stream(8, "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency >>",
                             "0 0 1 rg 80 80 100 100 re f")}});
    }

    // Screens in a knockout group over a CMYK backdrop painted inside it:
    // they mix with the backdrop, as poppler shows them, where compositing
    // them with the group's initial backdrop (the white page) turned them
    // white; the plain fills beside them still knock out what lies under.
    f.push_back({"knockout-group-screen-over-cmyk-backdrop", "/K Do\n",
                 "<< /XObject << /K 5 0 R >> >>",
                 {Stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 200 200] "
                            "/Group << /S /Transparency /K true /CS /DeviceCMYK >> "
                            "/Resources << /ExtGState << /S << /BM /Screen >> >> >>",
                         "0.8 0 0 0 k 0 0 200 200 re f 0 0 0 1 k 10 150 180 40 re f "
                         "q /S gs 0 1 0 0 k 20 20 100 100 re f 0.5 0 0.5 0 k 60 60 100 100 re f Q "
                         "0 0.6 0.9 0 k 140 10 50 50 re f")},
                 "/MediaBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceCMYK >>"});

    // A luminosity soft mask whose group covers part of the painted area,
    // with a transfer function and a backdrop colour; an alpha soft mask
    // drawn with alphas beyond 0 and 1; alphas beyond them in the state.
    f.push_back({"soft-mask-outside-group-and-alpha-range",
                 "0 0 1 rg 0 0 200 200 re f q /Sm gs 1 0 0 rg 0 0 200 200 re f Q q /Sa gs 0 1 0 rg 20 20 60 60 re f Q "
                 "q /Big gs 1 1 0 rg 120 20 60 60 re f Q\n",
                 "<< /ExtGState << /Sm << /SMask << /S /Luminosity /G 5 0 R /BC [0.8] /TR 6 0 R >> >> "
                 "/Sa << /SMask << /S /Alpha /G 7 0 R >> >> /Big << /ca 3 /CA -2 >> >> >>",
                 {Stream(5, "/Type /XObject /Subtype /Form /BBox [50 100 150 180] /Group << /S /Transparency /CS /DeviceGray >>",
                         "0.2 g 50 100 50 80 re f 1 g 100 100 50 80 re f"),
                  Stream(6, "/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 1 exch sub dup mul }"),
                  Stream(7, "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency >> "
                            "/Resources << /ExtGState << /A << /ca 1.7 >> /B << /ca -0.5 >> >> >>",
                         "/A gs 0 g 20 20 30 60 re f /B gs 50 20 30 60 re f")}});

    // A Type3 glyph that sets a soft mask of its own: the left half of each
    // square shows.
    f.push_back({"type3-glyph-soft-mask",
                 "BT /T3 90 Tf 10 60 Td 0 0 1 rg (aa) Tj ET\n",
                 "<< /Font << /T3 5 0 R >> >>",
                 {Plain(5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                           "/CharProcs << /sq 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /sq] >> "
                           "/FirstChar 97 /LastChar 97 /Widths [1000] /Resources << /ExtGState << /Sm << /SMask "
                           "<< /S /Luminosity /G 7 0 R >> >> >> >> >>"),
                  Stream(6, "", "1000 0 0 0 800 800 d1 /Sm gs 100 100 600 600 re f"),
                  Stream(7, "/Type /XObject /Subtype /Form /BBox [0 0 1000 1000] /Group << /S /Transparency /CS /DeviceGray >>",
                         "1 g 0 0 500 1000 re f")}});

    // A tiling pattern whose step is far wider than the page: one copy shows,
    // as sharp as the page's own drawing.
    f.push_back({"tiling-large-step",
                 "/Pattern cs /P scn 0 0 200 200 re f\n",
                 "<< /Pattern << /P 5 0 R >> >>",
                 {Stream(5, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 60 60] /XStep 30000 /YStep 30000 "
                            "/Matrix [1 0 0 1 20 30] /Resources << >>",
                         "1 0 0 rg 0 0 60 60 re f 0 0 1 rg 10 10 20 40 re f 1 1 1 rg 0 0 m 60 60 l 0.5 w S")}});

    // Calculator functions of many inputs (a DeviceN of twelve colorants)
    // and of many outputs (a shading in that space).
    std::string colorants, unit;
    for (int i = 0; i < 12; ++i) {
        colorants += " /C" + std::to_string(i);
        unit += " 0 1";
    }
    const std::string deviceN = "[/DeviceN [" + colorants + "] /DeviceRGB 5 0 R]";
    f.push_back({"calculator-many-inputs-and-outputs",
                 "/DN cs 0.2 0.4 0.6 0.1 0.1 0.1 0.1 0.1 0.1 0.1 0.1 0.1 scn 10 110 180 80 re f q 10 10 180 80 re W n /Sh sh Q\n",
                 "<< /ColorSpace << /DN " + deviceN + " >> /Shading << /Sh 6 0 R >> >>",
                 {Stream(5, "/FunctionType 4 /Domain [" + unit + "] /Range [0 1 0 1 0 1]", "{ pop pop pop pop pop pop pop pop pop }"),
                  Plain(6, "<< /ShadingType 2 /ColorSpace " + deviceN + " /Coords [10 0 190 0] /Function 7 0 R >>"),
                  Stream(7, "/FunctionType 4 /Domain [0 1] /Range [" + unit + "]", "{ dup dup 1 exch sub 0 0 0 0 0 0 0 0 0 }")}});

    // A rule drawn as an inline image of one row (and one column) in a
    // 2-bit Indexed space.
    f.push_back({"inline-indexed-rule",
                 "q 180 0 0 10 10 100 cm BI /W 8 /H 1 /CS [/I /RGB 3 <FF000000FF000000FF000000>] /BPC 2 ID "
                 "\x1b\x1b EI Q\n"
                 "q 10 0 0 150 20 20 cm BI /W 1 /H 8 /CS /Ix /BPC 2 ID " + std::string("\x00\x40\x80\xc0\x00\x40\x80\xc0", 8) +
                     " EI Q\n",
                 "<< /ColorSpace << /Ix [/Indexed /DeviceRGB 3 <FF000000FF000000FF000000>] >> >>", {}});

    // Fonts the file names but does not carry, with widths narrower (all
    // codes as wide as a digit, and far narrower) and wider than the
    // installed stand-in's: its glyphs keep their shapes, narrowed as a
    // whole where the file's m is narrower.
    const auto standIn = [](int width) {
        std::string w;
        for (int c = 32; c <= 126; ++c)
            w += " " + std::to_string(width);
        return "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding /FirstChar 32 "
               "/LastChar 126 /Widths [" + w + "] /FontDescriptor << /Type /FontDescriptor /FontName /Arial "
               "/Flags 32 /FontBBox [-665 -325 2000 1006] /ItalicAngle 0 /Ascent 905 /Descent -212 "
               "/CapHeight 716 /StemV 80 >> >>";
    };
    f.push_back({"stand-in-font-widths",
                 "BT /N 16 Tf 5 170 Td (Milling lilies) Tj /S 16 Tf 0 -40 Td (Milling lilies in a little mill) Tj "
                 "/W 16 Tf 0 -40 Td (Milling lilies) Tj /N 9 Tf 0 -40 Td (illicit ill will, minimal) Tj ET\n",
                 "<< /Font << /N " + standIn(556) + " /S " + standIn(300) + " /W " + standIn(1000) + " >> >>", {}});

    // Thin curves and slanted lines (as diagram tools and office exports
    // draw them): anti-aliased at their own width, unbroken, as faint as
    // they are thin; an upright rule of the same width stays one whole pixel.
    {
        std::string thin = "0 G 1 J 1 j\n";
        const auto n = [](double v) { return std::to_string(v) + " "; };
        for (int k = 0; k < 8; ++k) {
            const double r = 12 + 10 * k, q = 0.55 * r, c = 100;
            thin += n(0.1 + 0.1 * (k % 4)) + "w " + n(c + r) + n(c) + "m " + n(c + r) + n(c - q) + n(c + q) + n(c - r) +
                    n(c) + n(c - r) + "c " + n(c - q) + n(c - r) + n(c - r) + n(c - q) + n(c - r) + n(c) + "c " +
                    n(c - r) + n(c + q) + n(c - q) + n(c + r) + n(c) + n(c + r) + "c " + n(c + q) + n(c + r) +
                    n(c + r) + n(c + q) + n(c + r) + n(c) + "c s\n";
        }
        for (int k = 0; k < 10; ++k)
            thin += "0.3 w 5 " + std::to_string(5 + 3 * k) + " m 195 " + std::to_string(15 + 4 * k) + " l S\n";
        thin += "0.3 w 5 196.3 m 195 196.3 l S\n";
        f.push_back({"thin-curves-and-slants", thin, "<< >>", {}});
    }

    // Rectangles on a raster device: a ruled table of rules thinner than a
    // pixel, cells with edges between pixels, a gradient written as abutting
    // strips (as office exports do), the same under a quarter turn, and what
    // is no upright rectangle (a zero-height one, a slanted one, two in one
    // path) left as it is.
    {
        std::string table = "0 g\n";
        for (int k = 0; k <= 14; ++k)
            table += "10.2 " + std::to_string(20.6 + 10.3 * k) + " 120.4 0.3 re f\n";
        for (int k = 0; k <= 6; ++k)
            table += std::to_string(10.2 + 20.06 * k) + " 20.6 0.3 144.2 re f\n";
        table += "0.8 0.2 0.2 rg 30.6 41.2 19.7 9.6 re f 70.4 82.45 40.2 9.8 re f\n";
        for (int k = 0; k < 40; ++k)
            table += std::to_string(0.2 + k * 0.02) + " 0.3 " + std::to_string(1 - k * 0.02) + " rg " +
                     std::to_string(135.3 + k * 1.63) + " 20.4 1.65 70.3 re f\n";
        table += "q 0 1 -1 0 200 0 cm 0 0 1 rg 100.3 10.6 30.4 0.4 re f 140.7 5.2 0.2 20.5 re f Q\n"
                 "0 0.5 0 rg 10.5 180.5 40 0 re f 60.3 175.2 m 100.6 178.4 l 100.6 190.2 l 60.3 187.1 l h f\n"
                 "110.3 175.3 20.4 15.2 re 140.6 175.3 20.4 15.2 re f\n";
        f.push_back({"rectangles-on-pixel-grid", table, "<< >>", {}});
    }

    // Upright images whose edges fall inside pixels (as an image's placement
    // in points mostly does): their edge rows and columns show the image, and
    // strips that abut leave no light seam; the same under a quarter turn.
    {
        std::string dark;
        for (int i = 0; i < 16; ++i)
            dark += "\x10\x20\x60";
        f.push_back({"images-on-pixel-grid",
                     "q 30.5 0 0 20.5 3.5 5.25 cm /D Do Q q 35.3 0 0 10.4 40.2 5.3 cm /D Do Q "
                     "q 35.3 0 0 10.4 40.2 15.7 cm /D Do Q q 0 20.6 -30.3 0 36.7 30.2 cm /D Do Q "
                     "q 0 -12.2 15.6 0 50.4 55.3 cm /D Do Q\n",
                     "<< /XObject << /D 5 0 R >> >>",
                     {Stream(5, "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB "
                                "/BitsPerComponent 8", dark)},
                     "/MediaBox [0 0 80 60]"});
    }

    // A 1-bit scan over the whole page, its far edges on pixel boundaries:
    // poppler spreads it over one pixel more each way (the part past the
    // page is cut off), so its content sits up to a pixel nearer the top
    // left than where the exact placement puts it.
    {
        std::string scan;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; x += 8) {
                int byte = 0;
                for (int k = 0; k < 8; ++k) {
                    const int c = x + k;
                    const bool ink = c % 64 < 16 || y % 64 < 16 || (c + y) % 97 < 16;
                    byte = byte << 1 | (ink ? 0 : 1);
                }
                scan += static_cast<char>(byte);
            }
        f.push_back({"scan-on-pixel-boundaries", "q 80 0 0 60 0 0 cm /S Do Q\n", "<< /XObject << /S 5 0 R >> >>",
                     {Stream(5, "/Type /XObject /Subtype /Image /Width 320 /Height 240 /ColorSpace /DeviceGray "
                                "/BitsPerComponent 1", scan)},
                     "/MediaBox [0 0 80 60]"});
    }

    // Samples spread over the pixels as poppler spreads them: a stencil
    // enlarged 2.5 times keeps hard edges (each sample two or three pixels),
    // a 1-bit and an 8-bit image enlarged are blended from their first
    // sample on, not from sample centres.
    {
        std::string bits;
        for (int y = 0; y < 16; ++y)
            bits += {static_cast<char>(0xB3 ^ (y * 0x11)), static_cast<char>(0x8F ^ (y * 0x05))};
        std::string ramp;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x)
                ramp += static_cast<char>((x * 25 + y * 30) % 256);
        f.push_back({"images-spread-sample-by-sample",
                     "0 0 1 rg q 40 0 0 40 5 5 cm /M Do Q q 40 0 0 40 50 5 cm /G Do Q q 30 0 0 24 95 10 cm /R Do Q\n",
                     "<< /XObject << /M 5 0 R /G 6 0 R /R 7 0 R >> >>",
                     {Stream(5, "/Type /XObject /Subtype /Image /Width 16 /Height 16 /ImageMask true", bits),
                      Stream(6, "/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray "
                                "/BitsPerComponent 1", bits),
                      Stream(7, "/Type /XObject /Subtype /Image /Width 10 /Height 8 /ColorSpace /DeviceGray "
                                "/BitsPerComponent 8", ramp)},
                     "/MediaBox [0 0 130 50]"});
    }

    // Images thinner than a pixel (rules and bars drawn as images, glyph
    // bitmaps at small sizes) cover the whole pixels they touch, as wide ones
    // do, rather than a faint share of them.
    {
        std::string draw;
        const double places[][4] = {{4.3, 5.5, 0.72, 30}, {8.0, 5.5, 0.72, 30}, {12.6, 5.2, 0.5, 30},
                                    {16.1, 5.7, 0.3, 30}, {20.9, 5.2, 0.72, 30}, {26.4, 40.3, 40, 0.4},
                                    {26.4, 44.7, 40, 0.6}, {26.4, 50.5, 40, 0.25}};
        for (const auto& p : places) {
            char m[256];
            std::snprintf(m, sizeof m, "q %g 0 0 %g %g %g cm /M Do Q q %g 0 0 %g %g %g cm /G Do Q\n", p[2], p[3], p[0],
                          p[1], p[2], p[3], p[0] + (p[3] > 1 ? 28 : 0), p[1] - (p[3] > 1 ? 0 : 20));
            draw += m;
        }
        f.push_back({"images-thinner-than-a-pixel", "0 0 0.6 rg\n" + draw,
                     "<< /XObject << /M 5 0 R /G 6 0 R >> >>",
                     {Stream(5, "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ImageMask true /Decode [1 0]",
                             std::string(4, '\xff')),
                      Stream(6, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                                "/BitsPerComponent 8", std::string(4, '\x30'))},
                     "/MediaBox [0 0 80 60]"});
    }

    // Images drawn at two and at 1.8 device pixels a sample are smoothed;
    // from four pixels a sample on, samples stay square.
    {
        std::string noisy;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                noisy += {static_cast<char>((x * 37 + y * 91) % 256), static_cast<char>((x * x * 13 + y * 7) % 256),
                          static_cast<char>((x * y * 29) % 256)};
        f.push_back({"images-upscaled",
                     "q 80 0 0 80 10 110 cm /N Do Q q 72 0 0 72 110 110 cm /N Do Q q 18 0 0 18 10 10 cm /S Do Q\n",
                     "<< /XObject << /N 5 0 R /S 6 0 R >> >>",
                     {Stream(5, "/Type /XObject /Subtype /Image /Width 40 /Height 40 /ColorSpace /DeviceRGB "
                                "/BitsPerComponent 8", noisy),
                      Stream(6, "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB "
                                "/BitsPerComponent 8", noisy.substr(0, 48))}});
    }

    f.push_back({"crop-box",
                 "0 0 1 rg 0 0 200 200 re f 1 0 0 rg 50 50 50 50 re f 0 g 60 60 10 30 re f\n", "<< >>", {},
                 "/MediaBox [0 0 200 200] /CropBox [40 30 160 190]"});
    // A small turned page whose crop box is a fractional number of pixels,
    // its content running past it: the last row and column show the content.
    f.push_back({"crop-box-fractional-pixels",
                 "0 0 1 rg 0 0 80 60 re f 1 0 0 rg 10 8 20 12 re f 0 g 0.8 w 0 0 m 80 60 l S\n", "<< >>", {},
                 "/MediaBox [0 0 80 60] /CropBox [0.5 0.25 50.7 30.6] /Rotate 90"});
    return f;
}

class RenderFidelity : public RenderTest {
protected:
    // Draws the fixture's page with us and with pdftoppm at 72 dpi; the
    // pixels must agree by the comparison's rule (with inked, the text must
    // show in ours too). A page over the bar, or any with VQ_RENDER_KEEP
    // set, is kept beside poppler's in the temporary folder.
    void ExpectLikePoppler(const PageFixture& fixture, bool inked = false)
    {
        SCOPED_TRACE(fixture.name);
        ExpectFileLikePoppler(fixture.name, PdfOf(fixture), inked);
    }

    // The same for the first page of a file's bytes; our picture of it, or
    // an empty one when either side cannot draw it.
    RgbImage ExpectFileLikePoppler(const std::string& name, const std::string& bytes, bool inked = false)
    {
        const auto file = dir_.write(name + ".pdf", bytes);
        PDDoc doc = OpenFile(file.string());
        EXPECT_NE(doc, nullptr);
        if (!doc)
            return {};
        const RgbImage ours = RenderOurs(doc, 0, 72);
        vq::hft::VqPDDocClose(doc);
        const RgbImage theirs = RenderPoppler(file.string(), 1, 72, dir_.str());
        EXPECT_GT(theirs.width, 0) << "pdftoppm failed";
        if (theirs.width <= 0)
            return {};
        if (inked) {
            std::size_t ink = 0;
            for (std::size_t i = 0; i < ours.rgb.size(); i += 3)
                ink += ours.rgb[i] < 128;
            EXPECT_GT(ink, 300u) << "the text was not drawn";
        }
        const double share = MismatchShare(ours, theirs);
        std::printf("%-30s %.3f %% of the pixels differ\n", name.c_str(), share * 100);
        if (share > kMaxMismatch || std::getenv("VQ_RENDER_KEEP")) {
            const std::string png = std::filesystem::temp_directory_path() / ("vqrender-" + name + ".png");
            WriteSideBySide(ours, theirs, png);
            std::filesystem::copy_file(file, std::filesystem::path(png).replace_extension(".pdf"),
                                       std::filesystem::copy_options::overwrite_existing);
            EXPECT_LE(share, kMaxMismatch) << name << ": " << share * 100 << " % differ; see " << png;
        }
        return ours;
    }
};

TEST_F(RenderFidelity, FixturePagesMatchPoppler)
{
    for (const PageFixture& fixture : Fixtures())
        ExpectLikePoppler(fixture);
}

// Resources of every kind named at the lengths an atom holds and beyond:
// the page draws as poppler draws it, text and all.
TEST_F(RenderFidelity, ResourcesNamedBeyondAnAtomDrawAsPopplerDraws)
{
    for (const std::size_t length : {20, 128, 140, 300}) {
        SCOPED_TRACE(length);
        const RgbImage ours = ExpectFileLikePoppler("names" + std::to_string(length), LongNamesPdf(length));
        // Black pixels in a band of rows: the page's line of text stands at
        // rows 25 to 57, the form's at 84 to 105.
        const auto dark = [&](int top, int bottom) {
            int count = 0;
            for (int y = top; y < bottom && y < ours.height; ++y)
                for (int x = 0; x < ours.width; ++x) {
                    const std::uint8_t* p = &ours.rgb[(static_cast<std::size_t>(y) * ours.width + x) * 3];
                    count += p[0] < 100 && p[1] < 100 && p[2] < 100;
                }
            return count;
        };
        EXPECT_GT(dark(25, 58), 300) << "the page's text was not drawn";
        EXPECT_GT(dark(84, 106), 200) << "the form's text was not drawn";
    }
}

// Text in the standard fonts at small sizes and at fractional positions:
// poppler fills each glyph with FreeType's exact coverage at a quarter-pixel
// phase, and so do we, so its edges agree too, not only its shapes (nearly
// every pixel within 16 levels, where a coarser fill strays by up to 80).
TEST_F(RenderFidelity, SmallTextCoversPixelsAsPopplerDoes)
{
    PageFixture fixture{"small-text-coverage", "", "<< /Font << "
                        "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> "
                        "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >> "
                        "/F3 << /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold /Encoding /WinAnsiEncoding >> >> >>",
                        {}};
    fixture.pageEntries = "/MediaBox [0 0 400 300]";
    int y = 285, line = 0;
    for (int size : {7, 9, 11, 14}) {
        for (const char* font : {"F1", "F2", "F3"}) {
            char text[160];
            std::snprintf(text, sizeof text, "BT /%s %d Tf %.2f %d Td (Quick brown foxes jump over 1234 lazy dogs) Tj ET\n",
                          font, size, 10 + 0.3 * (line++ % 4), y);
            fixture.content += text;
            y -= size + 6;
        }
    }
    const auto file = dir_.write(fixture.name + ".pdf", PdfOf(fixture));
    PDDoc doc = OpenFile(file.string());
    ASSERT_NE(doc, nullptr);
    const RgbImage ours = RenderOurs(doc, 0, 72);
    vq::hft::VqPDDocClose(doc);
    const RgbImage theirs = RenderPoppler(file.string(), 1, 72, dir_.str());
    ASSERT_GT(theirs.width, 0) << "pdftoppm failed";
    ASSERT_EQ(ours.rgb.size(), theirs.rgb.size());
    std::size_t inked = 0, off = 0;
    for (std::size_t i = 0; i < ours.rgb.size(); i += 3) {
        int d = 0;
        for (int c = 0; c < 3; ++c)
            d = std::max(d, std::abs(int(ours.rgb[i + c]) - int(theirs.rgb[i + c])));
        inked += theirs.rgb[i] < 250;
        off += d > 16;
    }
    EXPECT_GT(inked, 3000u) << "poppler drew no text";
    EXPECT_LE(off, inked / 100) << off << " of " << inked << " inked pixels differ by more than 16";
}

// A CJK font the file names but does not carry, with a Unicode CMap: its
// text is drawn in an installed face of its language, as poppler draws it,
// where it drew nothing. Needs a Japanese font (the corpus packages).
TEST_F(RenderFidelity, CjkFontsNotEmbeddedDrawInAFaceOfTheirLanguage)
{
    if (std::system("fc-list :lang=ja 2>/dev/null | grep -q .") != 0)
        GTEST_SKIP() << "no Japanese font installed";
    const std::string japanese = "<< /Type /Font /Subtype /Type0 /BaseFont /Mincho /Encoding /UniJIS-UTF16-H "
                                 "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Mincho "
                                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >> "
                                 "/FontDescriptor << /Type /FontDescriptor /FontName /Mincho /Flags 4 "
                                 "/FontBBox [0 -141 1000 859] /ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 700 "
                                 "/StemV 80 >> /DW 1000 >>] >>";
    PageFixture fixture{"cjk-not-embedded",
                        "BT /J 24 Tf 10 150 Td <65E5672C8A9E306E65878A18> Tj /J 14 Tf 0 -50 Td "
                        "<6771590C90FD53434EE3753057335E02> Tj 0 -40 Td <306F66F4308C3067305930023002> Tj ET\n",
                        "<< /Font << /J " + japanese + " >> >>", {}};
    ExpectLikePoppler(fixture, true);
}

// Chinese (simplified and traditional) and Korean fonts the file does not
// carry, under the collections' Unicode CMaps: each is drawn in an
// installed face of its language, as poppler draws it (where the Japanese
// face would show other shapes, or none for Hangul). Needs a Chinese and
// Korean font (the corpus packages).
TEST_F(RenderFidelity, ChineseAndKoreanFontsNotEmbeddedDrawInAFaceOfTheirLanguage)
{
    for (const char* lang : {"zh-cn", "zh-tw", "ko"})
        if (std::system(("fc-list :lang=" + std::string(lang) + " 2>/dev/null | grep -q .").c_str()) != 0)
            GTEST_SKIP() << "no font of language " << lang << " installed (scripts/setup.sh --corpus installs one)";
    const auto font = [](const std::string& cmap, const std::string& ordering) {
        return "<< /Type /Font /Subtype /Type0 /BaseFont /CJK /Encoding /" + cmap +
               " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /CJK "
               "/CIDSystemInfo << /Registry (Adobe) /Ordering (" + ordering + ") /Supplement 2 >> "
               "/FontDescriptor << /Type /FontDescriptor /FontName /CJK /Flags 4 /FontBBox [0 -141 1000 859] "
               "/ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 700 /StemV 80 >> /DW 1000 >>] >>";
    };
    PageFixture fixture{"cjk-chinese-korean-not-embedded",
                        "BT /G 16 Tf 10 160 Td <4E2D65876587672C76848D2891CF5F889AD83002> Tj ET\n"
                        "BT /C 14 Tf 10 110 Td <7E419AD44E2D6587768465874EF654C18CEA5F889AD83002> Tj ET\n"
                        "BT /K 14 Tf 10 60 Td <D55CAD6DC5B40020BB38C11CB2940020C774B807AC8C0020BCF4C785B2C8B2E4002E> Tj ET\n",
                        "<< /Font << /G " + font("UniGB-UTF16-H", "GB1") + " /C " + font("UniCNS-UTF16-H", "CNS1") +
                            " /K " + font("UniKS-UTF16-H", "Korea1") + " >> >>",
                        {}};
    ExpectLikePoppler(fixture, true);
}


// A Type0 font of an Adobe collection under a predefined CMap; its CID font
// carries `program` (an object number) or, without one, no program at all.
std::string CjkFont(const std::string& cmap, const std::string& ordering, const std::string& subtype,
                    const std::string& extra, int program = 0)
{
    return "<< /Type /Font /Subtype /Type0 /BaseFont /CJK /Encoding /" + cmap +
           " /DescendantFonts [<< /Type /Font /Subtype /" + subtype + " /BaseFont /CJK /CIDSystemInfo << /Registry (Adobe) "
           "/Ordering (" + ordering + ") /Supplement 2 >> /FontDescriptor << /Type /FontDescriptor /FontName /CJK "
           "/Flags 4 /FontBBox [0 -141 1000 859] /ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 700 /StemV 80" +
           (program ? " /FontFile2 " + std::to_string(program) + " 0 R" : std::string()) + " >> /DW 1000 " + extra + " >>] >>";
}

// The CID of a character in a collection, by the collection's Unicode table
// (a line a CID); 0 when it has none.
unsigned CidOf(const std::string& collection, unsigned unicode)
{
    std::ifstream in("/usr/share/poppler/cidToUnicode/" + collection);
    std::string line;
    for (unsigned cid = 0; std::getline(in, line); ++cid)
        if (!line.empty() && std::stoul(line, nullptr, 16) == unicode)
            return cid;
    return 0;
}

// CJK text under the predefined CMaps of real Japanese, Chinese and Korean
// files (Shift-JIS and EUC codes of one and two bytes, GBK, UHC, vertical),
// in fonts the file does not carry (drawn in an installed face of the
// language through the collection's Unicode) and in one it carries (codes
// to CIDs by the CMap, to glyphs by the CIDToGIDMap). Their text was not
// drawn, or drawn with the wrong glyphs, where poppler shows it.
TEST_F(RenderFidelity, CjkTextUnderPredefinedCMapsMatchesPoppler)
{
    if (!std::filesystem::exists("/usr/share/poppler/cMap/Adobe-Japan1/90ms-RKSJ-H"))
        GTEST_SKIP() << "needs poppler-data";
    const std::string ipa = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    if (std::system("fc-list :lang=ja 2>/dev/null | grep -q .") != 0 || !std::filesystem::exists(ipa))
        GTEST_SKIP() << "needs a Japanese font (fonts-ipafont-gothic)";
    // Half-width Roman and kana (CIDs 231 to 632 of Adobe-Japan1) are half
    // as wide as the rest.
    const std::string halfWidths = "/W [231 632 500]";
    std::vector<PageFixture> fixtures;
    fixtures.push_back({"cjk-90ms-RKSJ-H",
                        // 日本語のテキスト, ABC xyz 123, 漢字とｶﾅ
                        "BT /J 20 Tf 10 150 Td <93FA967B8CEA82CC8365834C83588367> Tj 0 -40 Td (ABC xyz 123) Tj "
                        "0 -40 Td <8ABF8E9A82C6B6C5> Tj ET\n",
                        "<< /Font << /J " + CjkFont("90ms-RKSJ-H", "Japan1", "CIDFontType2", halfWidths) + " >> >>",
                        {}});
    fixtures.push_back({"cjk-EUC-H",
                        // 日本語のテキスト, ABC: the Roman of EUC-H builds on another CMap
                        "BT /J 20 Tf 10 150 Td <C6FCCBDCB8ECA4CEA5C6A5ADA5B9A5C8> Tj 0 -40 Td (ABC) Tj ET\n",
                        "<< /Font << /J " + CjkFont("EUC-H", "Japan1", "CIDFontType0", halfWidths) + " >> >>", {}});
    fixtures.push_back({"cjk-90ms-RKSJ-V",
                        // 縦書き「（ー）」、。 and 『テスト』〜…ー down the page: brackets,
                        // dashes and stops take their vertical forms
                        "BT /J 18 Tf 70 190 Td <8F638F9182AB81758169815B816A817681418142> Tj ET "
                        "BT /J 18 Tf 30 190 Td <8177836583588367817881608163815B> Tj ET\n",
                        "<< /Font << /J " + CjkFont("90ms-RKSJ-V", "Japan1", "CIDFontType2", halfWidths) + " >> >>",
                        {}, "/MediaBox [0 0 100 200]"});
    {
        // One program carried three times over: IPA Gothic with the glyphs
        // of each collection's CIDs, under a Japanese, a Chinese and a
        // Korean CMap.
        const std::string program = ReadFileBytes(ipa);
        FT_Library lib = nullptr;
        FT_Face face = nullptr;
        ASSERT_EQ(FT_Init_FreeType(&lib), 0);
        ASSERT_EQ(FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(program.data()),
                                     static_cast<FT_Long>(program.size()), 0, &face), 0);
        const auto cidToGid = [&](const std::string& collection, const std::u32string& text) {
            std::string map;
            for (char32_t c : text) {
                const unsigned cid = CidOf(collection, c), gid = FT_Get_Char_Index(face, c);
                EXPECT_NE(cid, 0u) << collection << " " << static_cast<unsigned>(c);
                EXPECT_NE(gid, 0u) << static_cast<unsigned>(c);
                if (map.size() < 2 * (cid + 1))
                    map.resize(2 * (cid + 1), '\0');
                map[2 * cid] = static_cast<char>(gid >> 8);
                map[2 * cid + 1] = static_cast<char>(gid);
            }
            return map;
        };
        fixtures.push_back(
            {"cjk-embedded",
             // 日本語のテキスト; 中文字本; 韓國語
             "BT /J 20 Tf 10 150 Td <93FA967B8CEA82CC8365834C83588367> Tj /C 20 Tf 0 -40 Td <D6D0CEC4D7D6B1BE> Tj "
             "/K 20 Tf 0 -40 Td <F9DBCFD0E5DE> Tj ET\n",
             "<< /Font << /J " + CjkFont("90ms-RKSJ-H", "Japan1", "CIDFontType2", "/CIDToGIDMap 6 0 R", 5) +
                 " /C " + CjkFont("GBK-EUC-H", "GB1", "CIDFontType2", "/CIDToGIDMap 7 0 R", 5) + " /K " +
                 CjkFont("KSCms-UHC-H", "Korea1", "CIDFontType2", "/CIDToGIDMap 8 0 R", 5) + " >> >>",
             {Stream(5, "/Length1 " + std::to_string(program.size()), program),
              Stream(6, "", cidToGid("Adobe-Japan1", U"日本語のテキスト")),
              Stream(7, "", cidToGid("Adobe-GB1", U"中文字本")),
              Stream(8, "", cidToGid("Adobe-Korea1", U"韓國語"))}});
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    for (const PageFixture& fixture : fixtures)
        ExpectLikePoppler(fixture, true);
}

}  // namespace
