// A mixed set of files made by outside programs (cairo's PDF surface,
// Ghostscript's pdfwrite, LibreOffice's writer, spreadsheet and drawing
// exports, groff's PDF and its PostScript through Ghostscript,
// scanned-style pages with CCITT data from Ghostscript and libtiff, JBIG2
// data from the test tree's encoder) and the heavy shapes the renderer must not be slow on (a soft
// mask shared by forty images, huge fax pages, a Type 3 font drawn
// thousands of times). Each file's first three pages are drawn at 72 dpi by
// bench_render_pages, pdftoppm and mutool draw, one process per file and
// one per page; prints the times (wall, and processor time for whole
// files), their ratios and how many pages agree with poppler's
// (scripts/bench-mixed.sh builds and runs it).
//
//   bench_mixed [folder]       makes the set in folder (a temporary one
//                              without it) and measures it
//   bench_mixed -m folder      measures the files already in folder
//   bench_mixed -annots -m folder
//                              the same with the pages' annotations shown by
//                              all three (scripts/bench-annots.sh)

#include <cairo-pdf.h>
#include <cairo.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/Jbig2Encoder.h"
#include "tests/support/PdfBuilder.h"

namespace {

namespace fs = std::filesystem;
using vqtest::PdfBuilder;
using vqtest::jbig2::Bitmap;

// Builds a set of PDF files in one folder, then times three renderers on the .pdf files that
// folder holds. The makers share nothing but the folder: they leave finished PDFs there, and
// Measure finds them by extension, so a maker whose tool is absent just leaves a smaller set.
// Outside programs go through Run, which blocks until the shell returns; Seconds wraps it with
// clocks and leaves processor time in gLastCpu, to be read before the next call. Rendered pages
// come back as PPM files in a scratch folder, through ReadPpm into Agree.
constexpr int kPages = 3;
// An odd number of rounds lets Median return a real middle sample, here the second of three.
constexpr int kRounds = 3;

// Returns a zlib stream at level 6, the form FlateDecode reads. compressBound gives the worst-case
// size, so the buffer is large enough; compress2 then puts the true length in size and the resize
// cuts off the unused tail.
std::string Flate(const std::string& in)
{
    uLongf size = compressBound(in.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()), in.size(), 6);
    out.resize(size);
    return out;
}

// True only when the shell reports exit status 0. The makers use that to probe for a program;
// elsewhere the result is dropped and a failure shows up as a missing or unreadable output file.
bool Run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// The stream is a temporary, so the file is flushed and closed when the statement ends. Callers
// depend on that, since many start a program that reads the file right after.
void Write(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

// ---------------------------------------------------------------------------
// Scanned-style pages: lines of text drawn at 600 dpi into a 1-bit bitmap.

Bitmap ScannedPage(int width, int height, double dpi, unsigned seed)
{
    // An A1 surface holds one alpha bit a pixel and starts clear, so whatever is drawn sets bits
    // to 1 and bare paper stays 0. That gives the "1 is black" sense the encoders below take.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
    cairo_t* cr = cairo_create(s);
    // From here on coordinates are in points whatever the resolution: at 600 dpi the factor is 600
    // / 72 = 8.33 pixels a point.
    cairo_scale(cr, dpi / 72, dpi / 72);
    cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    // mt19937 yields the same sequence for the same seed on every platform, so a page's words
    // repeat from run to run while different seeds give different pages.
    std::mt19937 random(seed);
    const char* words[] = {"scanned", "page", "of", "the", "archive", "letter", "invoice", "number", "total",
                           "account", "received", "with", "thanks", "signature", "date", "reference"};
    // The page size in points, undoing the scale: 5100 x 6600 pixels at 600 dpi is 612 x 792.
    // Baselines then run from 60 in steps of 13 while below 742, which makes 53 lines.
    const double pageW = width * 72 / dpi, pageH = height * 72 / dpi;
    for (double y = 60; y < pageH - 50; y += 13) {
        std::string line;
        // Words are added until the line has at least 90 characters; the longest word has nine
        // letters plus its space, so a line ends up between 90 and 99.
        while (line.size() < 90)
            line += std::string(words[random() % 16]) + " ";
        cairo_move_to(cr, 54, y);
        cairo_show_text(cr, line.c_str());
    }
    cairo_set_line_width(cr, 0.8);
    cairo_rectangle(cr, 40, 40, pageW - 80, pageH - 80);
    cairo_stroke(cr);
    cairo_destroy(cr);
    // Direct reads of the pixel memory need a flush first, because cairo may still hold drawing it
    // has not carried out.
    cairo_surface_flush(s);
    Bitmap b(width, height);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // The stride must come from cairo, as rows are padded: 2550 pixels need 319 bytes but take
    // 320. cairo stores A1 pixels in native-endian 32-bit words, so on a little-endian machine the
    // leftmost pixel is the lowest bit of its byte, hence the shift by x % 8.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b.bits[static_cast<std::size_t>(y) * width + x] = (data[y * stride + x / 8] >> (x % 8)) & 1;
    cairo_surface_destroy(s);
    return b;
}

// Rows packed 8 pixels a byte, high bit first, 1 black.
std::string Packed(const Bitmap& b)
{
    // Rounded up to whole bytes: 2550 pixels take 319 bytes, and the last two bits of each row
    // stay 0 as padding.
    const int rowBytes = (b.width + 7) / 8;
    std::string out(static_cast<std::size_t>(rowBytes) * b.height, '\0');
    // Pixel 10, for example, goes to byte 1 with mask 0x80 >> 2 = 0x20. This is the reverse of the
    // bit order ScannedPage reads from cairo.
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (b.At(x, y))
                out[static_cast<std::size_t>(y) * rowBytes + x / 8] |= static_cast<char>(0x80 >> (x % 8));
    return out;
}

// G4 data of the bitmap, written and read back by libtiff.
std::string G4(const Bitmap& b, const fs::path& scratch)
{
    // Silences libtiff for the whole process, so its messages do not mix with the printed table.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* t = TIFFOpen(scratch.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(b.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(b.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // Min-is-white means 0 is white and 1 black, the sense Packed produces. The fill order below
    // likewise matches its high-bit-first bytes.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    // One strip for the whole image. G4 coding restarts at each strip, whereas the PDF image needs
    // a single unbroken code stream, which strip 0 then is.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(b.height));
    const std::string packed = Packed(b);
    const int rowBytes = (b.width + 7) / 8;
    // Rows go in from top to bottom without gaps, since each G4 row is coded against the one above
    // it.
    for (int y = 0; y < b.height; ++y)
        TIFFWriteScanline(t, const_cast<char*>(packed.data() + static_cast<std::size_t>(y) * rowBytes),
                          static_cast<uint32_t>(y), 0);
    // Closing writes out the coded strip and the TIFF directory; the file can be opened for
    // reading only after that.
    TIFFClose(t);
    t = TIFFOpen(scratch.c_str(), "r");
    std::string raw(static_cast<std::size_t>(TIFFRawStripSize(t, 0)), '\0');
    // The raw read returns the strip still compressed, so these bytes can serve directly as
    // CCITTFaxDecode data. The buffer was sized from the strip's stored length, not from the image
    // dimensions.
    TIFFReadRawStrip(t, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
    TIFFClose(t);
    fs::remove(scratch);
    return raw;
}

// A file of pages that each show one image XObject over the whole page.
std::string ImagePages(const std::vector<std::string>& imageDicts, const std::vector<std::string>& imageData,
                       const std::vector<std::string>& globals, double w, double h)
{
    // imageData must have an entry for each of imageDicts; globals may be empty, or else must have
    // as many entries, with an empty string for an image that has none.
    PdfBuilder b("%PDF-1.5");
    const int n = static_cast<int>(imageDicts.size());
    std::string kids;
    // Page i owns four object numbers from 10 + 4i: the page, its contents, its image and its
    // optional JBIG2 globals. The second page is thus object 14, with contents 15, image 16 and
    // globals 17.
    for (int i = 0; i < n; ++i)
        kids += std::to_string(10 + 4 * i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
    for (int i = 0; i < n; ++i) {
        const int p = 10 + 4 * i;
        char content[128];
        // An image XObject fills the unit square, so this matrix stretches it over the full w x h
        // page.
        std::snprintf(content, sizeof content, "q %g 0 0 %g 0 0 cm /Im Do Q", w, h);
        std::string dict = imageDicts[i];
        // The globals are tied in through a /DecodeParms entry added here, so an image dictionary
        // passed with globals must not bring its own.
        if (!globals.empty() && !globals[i].empty()) {
            b.Stream(p + 3, "", globals[i]);
            dict += " /DecodeParms << /JBIG2Globals " + std::to_string(p + 3) + " 0 R >>";
        }
        b.Object(p, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " " + std::to_string(h) +
                        "] /Resources << /XObject << /Im " + std::to_string(p + 2) + " 0 R >> >> /Contents " +
                        std::to_string(p + 1) + " 0 R >>");
        b.Stream(p + 1, "", content);
        b.Stream(p + 2, "/Type /XObject /Subtype /Image " + dict, imageData[i]);
    }
    // Size is one more than the highest number that can be used: for two pages 10 + 8 = 18, with
    // 17 the last possible object.
    b.Section("/Root 1 0 R /Size " + std::to_string(10 + 4 * n));
    return b.Bytes();
}

// Makes three files from bitmaps drawn here: G4 pages, a JBIG2 page coded as one region, and a
// JBIG2 page built from repeated symbols. Each goes through ImagePages on 612 x 792 point pages,
// so the pixel sizes set the resolution: 5100 / 8.5 inches is 600 dpi and 2550 / 8.5 is 300.
void MakeScans(const fs::path& dir)
{
    // Two letter-size fax pages at 600 dpi, G4 through libtiff.
    std::vector<std::string> dicts, data;
    for (unsigned page = 0; page < 2; ++page) {
        // Seeds 1 and 2 give the two pages different text, so neither is a copy of the other.
        const Bitmap b = ScannedPage(5100, 6600, 600, page + 1);
        data.push_back(G4(b, dir / "scratch.tif"));
        // /K -1 selects Group 4. Columns and Rows must equal the bitmap's size, because the code
        // stream itself does not carry the width. BlackIs1 is left at its default, so black pixels
        // decode to 0, which DeviceGray shows as black.
        dicts.push_back("/Width 5100 /Height 6600 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
                        "/DecodeParms << /K -1 /Columns 5100 /Rows 6600 >>");
    }
    Write(dir / "libtiff-g4-scan.pdf", ImagePages(dicts, data, {}, 612, 792));

    // JBIG2: a generic region of a 300 dpi page, and a page of symbols
    // placed by a text region with its dictionary in the globals.
    const Bitmap generic = ScannedPage(2550, 3300, 300, 7);
    Write(dir / "jbig2-generic.pdf",
          ImagePages({"/Width 2550 /Height 3300 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode"},
                     {vqtest::jbig2::GenericPage(generic)}, {}, 612, 792));
    std::vector<Bitmap> symbols;
    std::mt19937 random(3);
    for (int k = 0; k < 40; ++k) {
        // Widths run from 14 to 22 and heights from 22 to 26. As 9 and 5 have no common factor,
        // the pair repeats only after 45 steps, so no two of the 40 symbols have the same size.
        Bitmap s(14 + k % 9, 22 + k % 5);
        // A solid bar three pixels thick along the left and top, with diagonal stripes elsewhere
        // that shift with k.
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                s.Set(x, y, (x < 3 || y < 3 || (x + y + k) % 7 < 2) ? 1 : 0);
        symbols.push_back(s);
    }
    std::vector<vqtest::jbig2::Placement> placements;
    // 90 rows of 80 make 7,200 placements of randomly picked symbols. The steps of 29 and 34
    // exceed the largest symbol, 22 x 26, so neighbours do not touch, and the last column starts
    // at 100 + 79 * 29 = 2391, inside the 2550 width.
    for (int row = 0; row < 90; ++row)
        for (int col = 0; col < 80; ++col)
            placements.push_back({static_cast<int>(random() % 40), 100 + col * 29, 100 + row * 34});
    // The symbol dictionary comes back apart from the page data; ImagePages stores it as its own
    // stream and points the image at it through /JBIG2Globals.
    const auto coded = vqtest::jbig2::SymbolPage(symbols, placements, 2550, 3300);
    Write(dir / "jbig2-symbols.pdf",
          ImagePages({"/Width 2550 /Height 3300 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode"},
                     {coded.page}, {coded.globals}, 612, 792));
}

// ---------------------------------------------------------------------------
// Heavy shapes written directly.

void MakeHeavy(const fs::path& dir)
{
    // Forty 2 x 2 images, each with the same 34,862 x 4,332 soft mask.
    {
        const int mw = 34862, mh = 4332;
        // One byte a sample, about 151 million bytes before compression; the cast keeps the
        // product out of int arithmetic.
        std::string mask(static_cast<std::size_t>(mw) * mh, '\0');
        // Vertical stripes 97 samples wide, alternating 60 and 255, fade in from top to bottom.
        // With y + 1 = 2166, half the height, they come to 30 and 127; the last row has the full
        // 60 and 255.
        for (int y = 0; y < mh; ++y)
            for (int x = 0; x < mw; ++x)
                mask[static_cast<std::size_t>(y) * mw + x] = static_cast<char>(((x / 97) % 2 ? 255 : 60) * (y + 1) / mh);
        PdfBuilder b("%PDF-1.5");
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        std::string xobjects, content;
        for (int i = 0; i < 40; ++i) {
            xobjects += "/I" + std::to_string(i) + " " + std::to_string(10 + i) + " 0 R ";
            char draw[128];
            // Each image is 62 points high and starts 18 above the one before, so it overlaps the
            // next three (3 * 18 = 54 is still below 62). The masks therefore blend over one
            // another and not just over white paper.
            std::snprintf(draw, sizeof draw, "q 500 0 0 62 %d %d cm /I%d Do Q\n", 56, 40 + i * 18, i);
            content += draw;
            std::string rgb;
            // Four pixels of three bytes, the full 12 bytes of a 2 x 2 RGB image. Adding i into
            // each channel gives the images different colours, so only the mask is common to them.
            for (int p = 0; p < 4; ++p) {
                rgb += static_cast<char>((i * 37 + p * 60) % 256);
                rgb += static_cast<char>((i * 91 + p * 20) % 256);
                rgb += static_cast<char>((i * 13 + p * 90) % 256);
            }
            // Every image names object 5 as its soft mask, so the data is in the file once and a
            // renderer that keeps the decoded mask can use it forty times.
            b.Stream(10 + i, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                             "/BitsPerComponent 8 /SMask 5 0 R",
                     rgb);
        }
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << " + xobjects +
                        ">> >> /Contents 4 0 R >>");
        b.Stream(4, "", content);
        b.Stream(5, "/Type /XObject /Subtype /Image /Width 34862 /Height 4332 /ColorSpace /DeviceGray "
                    "/BitsPerComponent 8 /Filter /FlateDecode",
                 Flate(mask));
        // The images take objects 10 to 49, hence Size 50.
        b.Section("/Root 1 0 R /Size 50");
        Write(dir / "heavy-shared-soft-mask.pdf", b.Bytes());
    }
    // A Type 3 font of bitmap glyphs (inline image masks, as TeX's packed
    // fonts are written) drawn 4,800 times on a page.
    {
        PdfBuilder b("%PDF-1.5");
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        std::string procs, widths, diffs;
        std::mt19937 random(5);
        for (int g = 0; g < 26; ++g) {
            std::string bits;
            // Four bytes a row and 40 rows make the 160 bytes a 32 x 40 mask needs. In an image
            // mask a 0 bit paints, so the zero bytes draw a bar over the top four rows and a
            // broken stem at the left; the rest is random dots.
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 4; ++x)
                    bits += static_cast<char>((x == 0 && y % 9 < 6) || y < 4 ? 0x00 : (random() & 0xFF));
            // d1 comes first and declares the advance, 30, and the bounding box; it also means the
            // glyph is shape only and takes the colour current in the text. The matrix enlarges
            // the unit square to 32 x 40 glyph units.
            const std::string glyph = "30 0 0 0 32 40 d1 q 32 0 0 40 0 0 cm BI /W 32 /H 40 /IM true /BPC 1 ID " + bits +
                                      " EI Q";
            b.Stream(10 + g, "", glyph);
            procs += "/g" + std::to_string(g) + " " + std::to_string(10 + g) + " 0 R ";
            diffs += "/g" + std::to_string(g) + " ";
            widths += "30 ";
        }
        // Differences starts at code 97, so 'a' to 'z' map to g0 to g25 in order. FirstChar,
        // LastChar and the 26 widths have to cover that same range.
        b.Object(5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 32 40] /FontMatrix [0.025 0 0 0.025 0 0] "
                    "/CharProcs << " + procs + ">> /Encoding << /Type /Encoding /Differences [97 " + diffs +
                    "] >> /FirstChar 97 /LastChar 122 /Widths [" + widths + "] /Resources << >> >>");
        // 10 Tz squeezes the text to a tenth of its width: a glyph advances 30 * 0.025 * 9 * 0.10
        // = 0.675 points, and a line of 80 takes 54.
        std::string content = "BT /T 9 Tf 10 Tz\n";
        for (int line = 0; line < 60; ++line) {
            std::string text;
            // Letters only, so the string needs no escaping of parentheses or backslashes. 60
            // lines of 80 letters give the 4,800 glyphs.
            for (int i = 0; i < 80; ++i)
                text += static_cast<char>('a' + random() % 26);
            content += "1 0 0 1 40 " + std::to_string(760 - line * 12) + " Tm (" + text + ") Tj\n";
        }
        content += "ET";
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /T 5 0 R >> >> "
                    "/Contents 4 0 R >>");
        b.Stream(4, "", content);
        b.Section("/Root 1 0 R /Size 36");
        Write(dir / "heavy-type3-bitmap-font.pdf", b.Bytes());
    }
}

// ---------------------------------------------------------------------------
// cairo's PDF surface.

// Small files of plain text in fonts the file does not carry: the
// standard fonts, and a TrueType font named but not embedded. Their time is
// mostly the start of a process and of its first font.
void MakePlainText(const fs::path& dir)
{
    const auto onePage = [&](const std::string& name, const std::string& fonts, const std::vector<std::string>& faces) {
        std::string content;
        for (int line = 0; line < 45; ++line)
            content += "BT /" + faces[line / 15 % faces.size()] + " 11 Tf 60 " + std::to_string(740 - line * 15) +
                       " Td (A line of plain text in a font that the file names but does not carry.) Tj ET\n";
        PdfBuilder b("%PDF-1.4");
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font " + fonts +
                        " >> /Contents 4 0 R >>");
        b.Stream(4, "", content);
        b.Section("/Root 1 0 R /Size 5");
        Write(dir / name, b.Bytes());
    };
    onePage("plain-standard-fonts.pdf",
            "<< /H << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> "
            "/T << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> "
            "/C << /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold >> >>",
            {"H", "T", "C"});
    onePage("plain-truetype-not-embedded.pdf",
            "<< /A << /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding /FirstChar 32 "
            "/LastChar 126 /Widths [" + [] {
                std::string w;
                // The Widths array needs one entry for each code from FirstChar to LastChar: 32 to
                // 126 makes 95.
                for (int c = 32; c <= 126; ++c)
                    w += " 556";
                return w;
            }() + "] /FontDescriptor << /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [-665 -325 2000 1006] "
            "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 >> >> >>",
            {"A"});
}

// Writes two files through cairo: one of text, a gradient bar and dashed circles, one of soft
// masks and translucent painting. Each PDF surface is destroyed at the end of its block, which
// finishes the file, so both are complete on return.
void MakeCairo(const fs::path& dir)
{
    {
        cairo_surface_t* pdf = cairo_pdf_surface_create((dir / "cairo-text-and-shapes.pdf").c_str(), 612, 792);
        cairo_t* cr = cairo_create(pdf);
        const char* faces[] = {"DejaVu Sans", "Liberation Serif", "Nimbus Mono PS", "DejaVu Serif"};
        for (int page = 0; page < 3; ++page) {
            cairo_select_font_face(cr, faces[page % 4], CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, 10);
            cairo_set_source_rgb(cr, 0, 0, 0);
            for (int line = 0; line < 45; ++line) {
                cairo_move_to(cr, 50, 60 + line * 15);
                cairo_show_text(cr, "Text set by cairo in subset fonts, line after line, with figures 0123456789.");
            }
            cairo_pattern_t* g = cairo_pattern_create_linear(50, 0, 560, 0);
            cairo_pattern_add_color_stop_rgb(g, 0, 0.9, 0.2, 0.1);
            cairo_pattern_add_color_stop_rgb(g, 1, 0.1, 0.3, 0.9);
            cairo_set_source(cr, g);
            cairo_rectangle(cr, 50, 740, 510, 30);
            cairo_fill(cr);
            // The context holds its own reference to the pattern it paints with, so the caller's
            // reference can be dropped once the fill is done.
            cairo_pattern_destroy(g);
            cairo_set_source_rgb(cr, 0, 0.5, 0);
            const double dash[] = {6, 3};
            cairo_set_dash(cr, dash, 2, 0);
            cairo_set_line_width(cr, 2);
            // The arcs, with radii from 20 to 58 points, build up a single path that is stroked
            // once after the loop; cairo joins each to the end of the one before by a short line.
            for (int i = 0; i < 20; ++i)
                cairo_arc(cr, 306, 740 - 0, 20 + i * 2, 0, 2 * M_PI);
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
            cairo_show_page(cr);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(pdf);
    }
    {
        cairo_surface_t* pdf = cairo_pdf_surface_create((dir / "cairo-transparency.pdf").c_str(), 612, 792);
        cairo_t* cr = cairo_create(pdf);
        for (int page = 0; page < 2; ++page) {
            cairo_set_source_rgb(cr, 0.95, 0.9, 0.7);
            cairo_paint(cr);
            // An image with alpha (an SMask), scaled up.
            cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 200);
            cairo_t* icr = cairo_create(img);
            // The image is opaque up to radius 5 and fully transparent at radius 100. The page
            // number goes into the inner colour, so the two pages carry different images.
            cairo_pattern_t* rg = cairo_pattern_create_radial(100, 100, 5, 100, 100, 100);
            cairo_pattern_add_color_stop_rgba(rg, 0, 1, 0.2 * page, 0, 1);
            cairo_pattern_add_color_stop_rgba(rg, 1, 0, 0.4, 1, 0);
            cairo_set_source(icr, rg);
            cairo_paint(icr);
            cairo_pattern_destroy(rg);
            cairo_destroy(icr);
            cairo_save(cr);
            cairo_translate(cr, 50, 50);
            // 200 pixels at 2.5 become 500 points. The save and restore around this keep the shift
            // and scale from reaching the later shapes, which are placed in page points.
            cairo_scale(cr, 2.5, 2.5);
            cairo_set_source_surface(cr, img, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
            // Fills through a gradient mask (a luminosity soft mask).
            cairo_pattern_t* mask = cairo_pattern_create_linear(0, 600, 0, 760);
            // Only the alpha of the mask counts, not its black: the green below is painted in full
            // at y = 600 and fades to nothing at y = 760.
            cairo_pattern_add_color_stop_rgba(mask, 0, 0, 0, 0, 1);
            cairo_pattern_add_color_stop_rgba(mask, 1, 0, 0, 0, 0);
            cairo_set_source_rgb(cr, 0.1, 0.5, 0.2);
            cairo_mask(cr, mask);
            cairo_pattern_destroy(mask);
            // Translucent shapes and a group with alpha.
            for (int i = 0; i < 12; ++i) {
                // The channels cycle through 0, 0.5 and 1, giving three colours in turn. Every
                // circle is filled on its own, and with radius 60 and centres 35 apart, neighbours
                // overlap and blend.
                cairo_set_source_rgba(cr, (i % 3) / 2.0, ((i + 1) % 3) / 2.0, ((i + 2) % 3) / 2.0, 0.4);
                cairo_arc(cr, 120 + i * 35, 650, 60, 0, 2 * M_PI);
                cairo_fill(cr);
            }
            // Drawing is diverted into a group until the pop, so the half alpha applies to the
            // finished group. Where the squares cross only yellow shows through, without the
            // purple beneath it that two separate translucent fills would let through.
            cairo_push_group(cr);
            cairo_set_source_rgb(cr, 0.6, 0, 0.6);
            cairo_rectangle(cr, 350, 100, 200, 200);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 1, 1, 0);
            cairo_rectangle(cr, 400, 150, 200, 200);
            cairo_fill(cr);
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, 0.5);
            cairo_surface_destroy(img);
            cairo_show_page(cr);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(pdf);
    }
}

// ---------------------------------------------------------------------------
// Ghostscript's pdfwrite.

std::string Ascii85(const std::string& in)
{
    std::string out;
    std::size_t i = 0;
    int column = 0;
    // Four bytes are read as one big-endian number and written as five base-85 digits counted from
    // '!'. The bytes of "Man " give 1298230816, which becomes 9jqo^.
    for (; i + 4 <= in.size(); i += 4) {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v = v << 8 | static_cast<unsigned char>(in[i + k]);
        // A full group of zeros has the one-letter form z. The short last group below may not use
        // it, since its length has to tell the decoder how many bytes it holds.
        if (v == 0) {
            out += 'z';
        } else {
            // Division gives the lowest digit first, so the array is filled from the back.
            char c[5];
            for (int k = 4; k >= 0; --k, v /= 85)
                c[k] = static_cast<char>('!' + v % 85);
            out.append(c, 5);
        }
        // Breaks the line after 15 groups. The decoder skips white space, so newlines do not alter
        // the data; a z counts as five here, which only makes some lines shorter.
        if ((column += 5) >= 75)
            out += '\n', column = 0;
    }
    // One to three bytes are left: they are padded with zeros to four, but only n + 1 digits are
    // written. One leftover byte gives two characters and three give four.
    if (i < in.size()) {
        std::uint32_t v = 0;
        const std::size_t n = in.size() - i;
        for (std::size_t k = 0; k < 4; ++k)
            v = v << 8 | (k < n ? static_cast<unsigned char>(in[i + k]) : 0u);
        char c[5];
        for (int k = 4; k >= 0; --k, v /= 85)
            c[k] = static_cast<char>('!' + v % 85);
        out.append(c, n + 1);
    }
    return out + "~>";
}

// Writes PostScript programs as text and has Ghostscript turn each into a PDF: base fonts, a
// colour image with a shading, a Type 3 font, and a 1-bit page. Image data is embedded as ASCII85
// right after the operator that reads it, so the order of the pieces in each string matters.
void MakeGhostscript(const fs::path& dir)
{
    // The same in.ps serves every conversion, which works because Run waits for Ghostscript before
    // the file is removed.
    const auto pdfwrite = [&](const std::string& name, const std::string& ps, const std::string& options = "") {
        Write(dir / "in.ps", ps);
        Run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite " + options + " -o '" + (dir / name).string() + "' '" +
            (dir / "in.ps").string() + "' >/dev/null 2>&1");
        fs::remove(dir / "in.ps");
    };
    {
        std::string ps = "%!PS\n<< /PageSize [612 792] >> setpagedevice\n";
        const char* fonts[] = {"Times-Roman", "Helvetica", "Palatino-Italic", "Courier-Bold"};
        for (int page = 0; page < 3; ++page) {
            for (int line = 0; line < 50; ++line) {
                ps += "/" + std::string(fonts[(page + line / 12) % 4]) + " findfont 10 scalefont setfont 50 " +
                      std::to_string(750 - line * 14) +
                      " moveto (Ghostscript set this line of text in a base font, subset as Type 1C.) show\n";
            }
            ps += "showpage\n";
        }
        pdfwrite("gs-text.pdf", ps);
    }
    {
        // A photo-like image (DCT-encoded by pdfwrite), a shading and strokes.
        std::string rgb;
        // 400 rows of 600 RGB pixels, 720,000 bytes. Two channels are smooth waves kept between 1
        // and 255, and the third is busy detail, so the image does not compress to nearly nothing.
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 600; ++x) {
                rgb += static_cast<char>(128 + 127 * std::sin(x * 0.02 + y * 0.01));
                rgb += static_cast<char>(128 + 127 * std::cos(y * 0.03));
                rgb += static_cast<char>((x * y) % 256);
            }
        // The negative height in the image matrix puts the first data row at the top. colorimage
        // reads from currentfile, so the encoded bytes must follow it directly, and their ~> marks
        // where the interpreter takes up the program again.
        std::string ps = "%!PS\n<< /PageSize [612 792] >> setpagedevice\n"
                         "gsave 50 400 translate 500 333 scale 600 400 8 [600 0 0 -400 0 400] "
                         "currentfile /ASCII85Decode filter false 3 colorimage\n" +
                         Ascii85(rgb) +
                         "\ngrestore\n"
                         "gsave 50 50 500 300 rectclip << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [50 0 550 0] "
                         "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.8 0] /C1 [0 0.2 0.6] /N 1 >> /Extend [true true] >> "
                         "shfill grestore\n"
                         "0 setgray 0.5 setlinewidth 60 20 500 { dup 60 moveto 300 lineto } for stroke showpage\n";
        pdfwrite("gs-image-and-shading.pdf", ps);
    }
    {
        // A Type 3 font of path glyphs.
        std::string ps = "%!PS\n<< /PageSize [612 792] >> setpagedevice\n"
                         "/T3 << /FontType 3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
                         "/Encoding 256 array dup 0 1 255 { /.notdef put dup } for pop "
                         "dup 97 /a put dup 98 /b put dup 99 /c put "
                         "/CharProcs << /.notdef {} /a { 100 100 moveto 900 100 lineto 500 900 lineto closepath fill } "
                         "/b { 100 100 800 800 rectfill } /c { 500 500 400 0 360 arc fill } >> "
                         "/BuildGlyph { 1000 0 0 0 1000 1000 setcachedevice exch /CharProcs get exch get exec } "
                         "/BuildChar { 1 index /Encoding get exch get 1 index /BuildGlyph get exec } >> definefont pop\n"
                         "/T3 findfont 12 scalefont setfont\n";
        // Only a, b and c are used, as the encoding sends every other code to the empty .notdef.
        // The glyphs are a triangle, a square and a disc, each advancing 1000 units, or 12 points
        // at this size.
        for (int line = 0; line < 55; ++line)
            ps += "40 " + std::to_string(760 - line * 13) + " moveto (abcabcbbacabcabcabccabacbabcabcabcbacabcabcacbacbabcabcab) show\n";
        ps += "showpage\n";
        pdfwrite("gs-type3.pdf", ps);
    }
    {
        // A scanned-style 300 dpi page as a 1-bit image: pdfwrite codes it
        // with CCITTFaxDecode.
        const Bitmap b = ScannedPage(2550, 3300, 300, 11);
        std::string data = Packed(b);
        // PostScript's image operator takes 1 as white in a 1-bit image, the opposite of Packed.
        // Without this the page would come out white on black.
        for (char& c : data)
            c = static_cast<char>(~c);  // 1 white, as image data has it
        std::string ps = "%!PS\n<< /PageSize [612 792] >> setpagedevice\n"
                         "gsave 612 792 scale 2550 3300 1 [2550 0 0 -3300 0 3300] currentfile /ASCII85Decode filter image\n" +
                         Ascii85(data) + "\ngrestore showpage\n";
        // Names the CCITT filter for 1-bit images and turns off the automatic choice, so the file
        // does exercise the fax decoder.
        pdfwrite("gs-scan-ccitt.pdf", ps, "-dMonoImageFilter=/CCITTFaxEncode -dAutoFilterMonoImages=false");
    }
}

// ---------------------------------------------------------------------------
// LibreOffice's export.

void MakeLibreOffice(const fs::path& dir)
{
    // Without LibreOffice the set simply lacks its files; the benchmark goes on.
    if (!Run("command -v soffice >/dev/null 2>&1"))
        return;
    std::string html = "<html><body><h1>LibreOffice export</h1>";
    // Six sections, each with a heading, a coloured paragraph, a bordered table and a list, bring
    // several font styles and cell backgrounds into the export.
    for (int i = 0; i < 6; ++i) {
        html += "<h2>Section " + std::to_string(i + 1) + "</h2><p style='color:#224488'>";
        for (int k = 0; k < 12; ++k)
            html += "A paragraph of running text that LibreOffice lays out and exports with its own font subsets. ";
        html += "</p><table border='1'><tr><th>Item</th><th>Amount</th><th>Note</th></tr>";
        for (int r = 0; r < 6; ++r)
            html += "<tr><td>Row " + std::to_string(r) + "</td><td>" + std::to_string(r * 137) +
                    "</td><td style='background:#ffeecc'><b>bold</b> and <i>italic</i></td></tr>";
        html += "</table><ul><li>first point</li><li>second point</li></ul>";
    }
    html += "</body></html>";
    Write(dir / "libreoffice-writer.html", html);
    // Changing into the folder makes the PDF land there under the input's base name,
    // libreoffice-writer.pdf. HOME points there too, so the program keeps its profile in the
    // folder and does not touch the user's; the removals below clear that profile away.
    Run("cd '" + dir.string() + "' && HOME='" + dir.string() +
        "' soffice --headless --convert-to pdf:writer_pdf_Export libreoffice-writer.html >/dev/null 2>&1");
    fs::remove(dir / "libreoffice-writer.html");
    fs::remove_all(dir / ".config");
    fs::remove_all(dir / ".cache");
}

// LibreOffice's spreadsheet (a table read from CSV) and drawing (an SVG
// picture: a gradient, translucent shapes, thin lines) modules.
void MakeLibreOfficeCalcAndDraw(const fs::path& dir)
{
    if (!Run("command -v soffice >/dev/null 2>&1"))
        return;
    std::string csv = "Item,Quantity,Price,Total\n";
    // Row 2, for example, reads "Article 2,6,14.50,42.00". The totals are plain numbers written
    // here, so the sheet has no formulas to work out.
    for (int i = 1; i <= 90; ++i)
        csv += "Article " + std::to_string(i) + "," + std::to_string(i * 3) + "," + std::to_string(i * 7) + ".50," +
               std::to_string(i * 21) + ".00\n";
    Write(dir / "libreoffice-calc.csv", csv);
    Write(dir / "libreoffice-draw.svg",
          "<svg xmlns='http://www.w3.org/2000/svg' width='600' height='800'>"
          "<defs><linearGradient id='g' x1='0' x2='1'><stop offset='0' stop-color='#c03'/>"
          "<stop offset='1' stop-color='#36c'/></linearGradient></defs>"
          "<rect x='40' y='40' width='520' height='120' fill='url(#g)'/>"
          "<circle cx='150' cy='300' r='90' fill='#3a6' fill-opacity='0.5' stroke='#000' stroke-width='3'/>"
          "<circle cx='230' cy='300' r='90' fill='#fc0' fill-opacity='0.5'/>"
          "<path d='M 320 220 L 560 260 L 480 420 Z' fill='none' stroke='#236' stroke-width='6' stroke-linejoin='round'/>"
          "<g stroke='#000' stroke-width='0.3'><line x1='40' y1='460' x2='560' y2='460'/>"
          "<line x1='40' y1='470' x2='560' y2='490'/><line x1='40' y1='480' x2='560' y2='520'/></g>"
          "<text x='40' y='600' font-family='DejaVu Sans' font-size='24'>LibreOffice Draw from SVG</text>"
          "<text x='40' y='640' font-family='Liberation Serif' font-size='14'>Shapes, a gradient, translucent fills "
          "and thin lines.</text></svg>");
    // Both inputs go through one start of the program, and each gives a PDF named after it. No
    // export filter is named, so LibreOffice picks the one for the kind of document it opened.
    Run("cd '" + dir.string() + "' && HOME='" + dir.string() +
        "' soffice --headless --convert-to pdf libreoffice-calc.csv libreoffice-draw.svg >/dev/null 2>&1");
    fs::remove(dir / "libreoffice-calc.csv");
    fs::remove(dir / "libreoffice-draw.svg");
    fs::remove_all(dir / ".config");
    fs::remove_all(dir / ".cache");
}

// ---------------------------------------------------------------------------
// groff: its own PDF output (the standard fonts named, not embedded) and its
// PostScript through Ghostscript, of a document with headings, running text,
// a table and a diagram.

void MakeGroff(const fs::path& dir)
{
    // Skipped as a whole when groff is not installed, like the LibreOffice files.
    if (!Run("command -v groff >/dev/null 2>&1"))
        return;
    // Requests and macros are recognised only at the start of a line, so each piece added below
    // ends with a newline before the next one starting with a dot.
    std::string ms = ".TL\nA document set by groff\n.AU\nThe benchmark\n";
    for (int section = 1; section <= 5; ++section) {
        ms += ".NH\nSection " + std::to_string(section) + "\n";
        for (int para = 0; para < 4; ++para) {
            ms += ".PP\n";
            for (int k = 0; k < 6; ++k)
                ms += "Running text that groff fills and justifies, with \\fIitalic\\fP and \\fBbold\\fP words, "
                      "hyphenation and kerning across the lines of a paragraph.\n";
        }
        // The table lies between .TS and .TE for tbl and the diagram between .PS and .PE for pic.
        // Tabs separate the cells, and the lone underscore draws a rule under the header.
        ms += ".TS\ncenter box;\nl | n | n.\nItem\tCount\tAmount\n_\n";
        for (int r = 0; r < 5; ++r)
            ms += "Row " + std::to_string(r) + "\t" + std::to_string(r * 17) + "\t" + std::to_string(r * 311) + ".00\n";
        ms += ".TE\n.PS\nbox \"input\"; arrow; circle \"step\"; arrow; ellipse \"output\"; "
              "line dashed from last ellipse.s down 0.3\n.PE\n";
    }
    Write(dir / "in.ms", ms);
    const std::string in = "'" + (dir / "in.ms").string() + "'";
    // -t and -p run tbl and pic ahead of the ms macros; without them the table and the diagram
    // would not be laid out. The shell creates the output file even if groff fails, and PageCount
    // then gives 0 for it, so Measure passes over it.
    Run("groff -ms -t -p -Tpdf " + in + " > '" + (dir / "groff-pdf.pdf").string() + "' 2>/dev/null");
    // The final "-" has Ghostscript read the PostScript from the pipe, so no intermediate file is
    // left in the folder.
    Run("groff -ms -t -p -Tps " + in + " 2>/dev/null | gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -o '" +
        (dir / "groff-ps-gs.pdf").string() + "' - >/dev/null 2>&1");
    fs::remove(dir / "in.ms");
}

// ---------------------------------------------------------------------------
// Measuring.

// The processor time (user and system) of the last command Seconds ran: on
// a machine shared with other work it moves far less than the wall time.
double gLastCpu = 0;

// A running total over child processes that have ended and been waited for, including those they
// waited for themselves. It only grows, so the cost of one command is the difference between two
// calls.
double ChildrenCpu()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Returns wall time and leaves processor time in gLastCpu, which the next call overwrites. Both
// include starting the shell and the program, which weighs most on small files. The redirection
// drops whatever the command prints, so the terminal does not slow it.
double Seconds(const std::string& command)
{
    const double c0 = ChildrenCpu();
    const auto t0 = std::chrono::steady_clock::now();
    Run(command + " >/dev/null 2>&1");
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    gLastCpu = ChildrenCpu() - c0;
    return wall;
}

// Takes a copy, so sorting leaves the caller's samples in order. The vector must not be empty. For
// 0.40, 0.29 and 0.31 the result is 0.31, so a single slow round does not move it as it would a
// mean.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Three bytes a pixel, row after row from the top, so rgb holds w * h * 3 bytes. A width of 0
// stands for an image that could not be read.
struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
};

// Reads a binary PPM with one byte a channel. A missing file or another format gives a 0 x 0 image
// instead of an error, and Agree counts that as a page that does not match.
Image ReadPpm(const fs::path& file)
{
    Image img;
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maxv = 0;
    if (!(in >> magic >> img.w >> img.h >> maxv) || magic != "P6") {
        img.w = img.h = 0;
        return img;
    }
    // Exactly one white-space byte separates the header from the pixels. Skipping more could
    // swallow pixel bytes that happen to look like spaces.
    in.get();
    img.rgb.resize(static_cast<std::size_t>(img.w) * img.h * 3);
    in.read(reinterpret_cast<char*>(img.rgb.data()), static_cast<std::streamsize>(img.rgb.size()));
    return img;
}

// A page agrees when at most 2 % of its 4 x 4 blocks differ, a block
// differing when a channel's mean over it differs by more than 24.
bool Agree(const Image& a, const Image& b)
{
    // The width test makes two unreadable images disagree, although their sizes are equal.
    if (a.w != b.w || a.h != b.h || a.w == 0)
        return false;
    long blocks = 0, differ = 0;
    for (int by = 0; by < a.h; by += 4)
        for (int bx = 0; bx < a.w; bx += 4) {
            ++blocks;
            for (int c = 0; c < 3; ++c) {
                long sa = 0, sb = 0, n = 0;
                // Blocks at the right and bottom edges may be smaller than 4 x 4, so n counts the
                // pixels really summed.
                for (int y = by; y < std::min(by + 4, a.h); ++y)
                    for (int x = bx; x < std::min(bx + 4, a.w); ++x, ++n) {
                        const std::size_t i = (static_cast<std::size_t>(y) * a.w + x) * 3 + c;
                        sa += a.rgb[i];
                        sb += b.rgb[i];
                    }
                // Compares sums in place of means, which avoids rounding: for a full block of 16
                // pixels the limit is 24 * 16 = 384.
                if (std::abs(sa - sb) > 24 * n) {
                    ++differ;
                    // Leaves the channel loop, so a block that differs in several channels still
                    // counts once.
                    break;
                }
            }
        }
    // A 612 x 792 page has 153 * 198 = 30,294 blocks, of which 605 may differ. The division rounds
    // down, so an image of fewer than 50 blocks must match in all of them.
    return differ <= blocks / 50;
}

// Asks qpdf, passing the number through a small file next to the PDF. If qpdf fails or prints
// nothing, n is 0, and Measure skips the file.
int PageCount(const fs::path& file)
{
    const fs::path out = file.string() + ".count";
    Run("qpdf --show-npages '" + file.string() + "' > '" + out.string() + "' 2>/dev/null");
    int n = 0;
    std::ifstream(out) >> n;
    fs::remove(out);
    return n;
}

// With annots, every program shows the pages' annotations (ours through
// the appearance library, as the page view draws those no plug-in
// handles); without, poppler hides them.
int Measure(const fs::path& dir, const std::string& oursProgram, bool annots)
{
    const std::string ours = oursProgram + (annots ? " -annots" : "");
    const std::string hide = annots ? "" : " -hide-annotations";
    // The list is complete before any program runs and looks only at the folder itself. Sorting is
    // needed because directory order is unspecified; it keeps the rows in the same order from run
    // to run.
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".pdf")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    const fs::path scratch = dir / "out";
    fs::create_directories(scratch);
    const std::string o = (scratch / "o").string(), p = (scratch / "p").string(), m = (scratch / "m").string();
    double sumOurs = 0, sumPoppler = 0, sumMupdf = 0;
    double cpuOurs = 0, cpuPoppler = 0, cpuMupdf = 0;  // processor time
    double plainOurs = 0, plainPoppler = 0, plainMupdf = 0;  // without the heavy shapes
    int pagesAll = 0, agreeOurs = 0, agreeMupdf = 0, slowPages = 0;
    double worstPage = 0;
    std::printf("%-32s %5s %9s %9s %9s %7s %7s %9s %7s %7s\n", "file (pages 1-3)", "pages", "ours s", "pdftoppm", "mutool",
                "/ppm", "/mu", "worst pg", "agree", "cpu/mu");
    for (const fs::path& file : files) {
        // A one-page file gives 1 and a 40-page file 3. Zero means the file could not be read, and
        // it then adds to neither the times nor the page counts.
        const int pages = std::min(kPages, PageCount(file));
        if (pages < 1)
            continue;
        const std::string f = "'" + file.string() + "'";
        const std::string last = std::to_string(pages);
        // Fidelity against poppler on the crop box, as the page view shows it.
        Run(ours + " -r 72 -l " + last + " " + f + " '" + o + "' >/dev/null 2>&1");
        Run("pdftoppm -r 72 -cropbox" + hide + " -l " + last + " " + f + " '" + p + "' >/dev/null 2>&1");
        Run("mutool draw -q -r 72 -o '" + m + "-%d.ppm' " + f + " 1-" + last + " >/dev/null 2>&1");
        int agree = 0, agreeMu = 0;
        for (int page = 1; page <= pages; ++page) {
            // pdftoppm pads page numbers to the digits of the document's page count.
            std::string name = std::to_string(page);
            // Tries "1", "01", "001" and so on up to six digits until the file exists. If none
            // does, ReadPpm returns an empty image and the page counts as not agreeing.
            while (name.size() < 6 && !fs::exists(p + "-" + name + ".ppm"))
                name = "0" + name;
            const Image theirs = ReadPpm(p + "-" + name + ".ppm");
            const bool ok = Agree(ReadPpm(o + "-" + std::to_string(page) + ".ppm"), theirs);
            // Adds 1 for a match and 0 otherwise. poppler's page is the reference for both
            // comparisons, so ours and mutool are not compared with each other.
            agree += ok;
            agreeMu += Agree(ReadPpm(m + "-" + std::to_string(page) + ".ppm"), theirs);
        }
        // Clears the compared images, so the first timed round starts from an empty folder.
        for (const auto& e : fs::directory_iterator(scratch))
            fs::remove(e.path());
        // Whole commands, one process per file, taken in turn.
        // Each writes its pages as PPM files.
        std::vector<double> a, b, c, ca, cb, cc;
        // The programs alternate within each round, so a passing load on the machine falls on all
        // three and not on one program's samples alone. gLastCpu is read straight after each run,
        // before the next one replaces it.
        for (int r = 0; r < kRounds; ++r) {
            a.push_back(Seconds(ours + " -r 72 -l " + last + " " + f + " '" + o + "'"));
            ca.push_back(gLastCpu);
            b.push_back(Seconds("pdftoppm -r 72 -l " + last + " " + f + " '" + p + "'"));
            cb.push_back(gLastCpu);
            c.push_back(Seconds("mutool draw -q -r 72 -o '" + m + "-%d.ppm' " + f + " 1-" + last));
            cc.push_back(gLastCpu);
        }
        // One process per page.
        double worst = 0;
        for (int page = 1; page <= pages; ++page) {
            const std::string n = std::to_string(page);
            std::vector<double> pa, pb;
            for (int r = 0; r < kRounds; ++r) {
                pa.push_back(Seconds(ours + " -r 72 -f " + n + " -l " + n + " " + f + " -"));
                pb.push_back(Seconds("pdftoppm -r 72 -f " + n + " -l " + n + " " + f + " '" + p + "'"));
            }
            // The ratio is of medians: 0.12 s against 0.05 s gives 2.4, which counts as a slow
            // page. Process start is part of both times.
            const double ratio = Median(pa) / Median(pb);
            worst = std::max(worst, ratio);
            slowPages += ratio > 2;
        }
        worstPage = std::max(worstPage, worst);
        const double ta = Median(a), tb = Median(b), tc = Median(c);
        sumOurs += ta;
        sumPoppler += tb;
        sumMupdf += tc;
        cpuOurs += Median(ca);
        cpuPoppler += Median(cb);
        cpuMupdf += Median(cc);
        // rfind from position 0 can match only at the start of the name, so this tests for the
        // prefix "heavy-". Those files stay in the full sums and are left out of the plain ones.
        if (file.filename().string().rfind("heavy-", 0) != 0) {
            plainOurs += ta;
            plainPoppler += tb;
            plainMupdf += tc;
        }
        pagesAll += pages;
        agreeOurs += agree;
        agreeMupdf += agreeMu;
        // The columns /ppm, /mu and worst pg are wall-time ratios, ours over theirs, so below 1
        // means ours is faster; cpu/mu is the same for processor time.
        std::printf("%-32s %5d %9.3f %9.3f %9.3f %7.2f %7.2f %9.2f %4d/%d %7.2f\n", file.filename().c_str(), pages, ta,
                    tb, tc, ta / tb, ta / tc, worst, agree, pages, Median(ca) / Median(cc));
        // The timed runs left pages here. They have to go before the next file, or the search for
        // a padded page number could find a page of this one.
        for (const auto& e : fs::directory_iterator(scratch))
            fs::remove(e.path());
    }
    // These ratios divide the summed times, so slow files weigh more than they would in a mean of
    // the per-file ratios.
    std::printf("\nwhole set, one process per file: ours %.3f s, pdftoppm %.3f s, mutool draw %.3f s; "
                "ours/pdftoppm %.2f, ours/mutool %.2f\n",
                sumOurs, sumPoppler, sumMupdf, sumOurs / sumPoppler, sumOurs / sumMupdf);
    std::printf("processor time, one process per file: ours %.3f s, pdftoppm %.3f s, mutool draw %.3f s; "
                "ours/pdftoppm %.2f, ours/mutool %.2f\n",
                cpuOurs, cpuPoppler, cpuMupdf, cpuOurs / cpuPoppler, cpuOurs / cpuMupdf);
    std::printf("without the heavy shapes: ours %.3f s, pdftoppm %.3f s, mutool draw %.3f s; "
                "ours/pdftoppm %.2f, ours/mutool %.2f\n",
                plainOurs, plainPoppler, plainMupdf, plainOurs / plainPoppler, plainOurs / plainMupdf);
    std::printf("pages over 2x pdftoppm (one process per page): %d of %d, the worst %.2fx\n", slowPages, pagesAll,
                worstPage);
    std::printf("pages agreeing with pdftoppm (at most 2 %% of 4x4 blocks differ): ours %d of %d, mutool %d of %d\n",
                agreeOurs, pagesAll, agreeMupdf, pagesAll);
    // Removes the scratch folder and leaves the PDFs. The status returned is 0 whatever the
    // timings show, as this measures and sets no pass mark.
    fs::remove_all(scratch);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Resolves the running program's own path through Linux's /proc, so bench_render_pages is
    // looked for beside it and not in the current directory.
    const std::string self = fs::canonical("/proc/self/exe").parent_path().string();
    const std::string ours = "'" + self + "/bench_render_pages'";
    // The options are matched by position and count, so -annots has to come before -m. With other
    // arguments the first is taken as the folder to make the set in.
    if (argc == 3 && std::string(argv[1]) == "-m")
        return Measure(argv[2], ours, false);
    if (argc == 4 && std::string(argv[1]) == "-annots" && std::string(argv[2]) == "-m")
        return Measure(argv[3], ours, true);
    // The process id in the name keeps runs at the same time out of each other's folder.
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("vq-bench-mixed-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::printf("making the set in %s\n", dir.c_str());
    MakePlainText(dir);
    MakeCairo(dir);
    MakeGhostscript(dir);
    MakeLibreOffice(dir);
    MakeLibreOfficeCalcAndDraw(dir);
    MakeGroff(dir);
    MakeScans(dir);
    MakeHeavy(dir);
    // Comes after all the makers, since Measure lists the folder once at its start.
    const int status = Measure(dir, ours, false);
    // Only the temporary folder is deleted, and setting VQ_BENCH_KEEP to any value keeps it for a
    // later run with -m. A folder named on the command line stays.
    if (argc <= 1 && !std::getenv("VQ_BENCH_KEEP"))
        fs::remove_all(dir);
    return status;
}
