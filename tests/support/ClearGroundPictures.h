#pragma once
// Pictures with a clear ground (a logo on nothing) placed over a page, and
// what poppler shows of them: the page under the clear pixels, the
// picture's colour where it is opaque. The page is grey all over with
// lines of black text, so a white pixel on it is a box the picture drew.

#include <string>

#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RenderCompare.h"

namespace vqtest {

// One 612 x 792 page: grey (153) under black text from top to bottom.
inline std::string TextUnderPicturesPdf()
{
    return HelveticaPagesPdf(1, [](int) {
        std::string content = "0.6 g 0 0 612 792 re f 0 g BT /F1 28 Tf 20 760 Td ";
        for (int line = 0; line < 26; ++line)
            content += "(The page shows through the clear ground) Tj 0 -29 Td ";
        return content + "ET";
    });
}

// The picture's width and height, and the columns of its opaque block.
inline constexpr int kClearPictureWidth = 120;
inline constexpr int kClearPictureHeight = 60;
inline constexpr int kOpaqueColumns = 40;

// A clear picture whose left kOpaqueColumns columns are opaque in colour
// (ImageMagick's colour text), written by convert with output (its
// options and format prefix, "PNG32:"); false when convert fails.
inline bool MakeClearGroundPicture(const std::string& path, const std::string& colour, const std::string& output)
{
    return CommandSucceeds("convert -size " + std::to_string(kClearPictureWidth) + "x" +
                           std::to_string(kClearPictureHeight) + " xc:none -fill '" + colour +
                           "' -draw 'rectangle 0,0 " + std::to_string(kOpaqueColumns - 1) + "," +
                           std::to_string(kClearPictureHeight - 1) + "' " + output + "'" + path + "'");
}

// What page 1 of pdf shows at 72 dpi: its white pixels, those of the
// block's colour and those of the page's grey.
struct ClearGroundShown {
    int white = -1;
    int block = -1;
    int grey = -1;
};
inline ClearGroundShown ShownOverThePage(const std::string& pdf, const std::string& prefix, int r, int g, int b)
{
    RgbImage page;
    if (!RenderPage(pdf, 1, 72, prefix, &page))
        return {};
    return {PixelsOfColour(page, 255, 255, 255, 8), PixelsOfColour(page, r, g, b, 24),
            PixelsOfColour(page, 153, 153, 153, 8)};
}

// How many image XObjects of the file carry a soft mask, as qpdf reads it.
inline int SoftMaskedImages(const std::string& pdf)
{
    const std::string said = CommandOutput("qpdf --json --json-key=qpdf '" + pdf + "' | grep -c '\"/SMask\": \"[0-9]'");
    return said.empty() ? -1 : std::stoi(said);
}

}  // namespace vqtest
