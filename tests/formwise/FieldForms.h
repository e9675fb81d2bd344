#pragma once
// Forms the field tool's tests fill, with and without a window.

#include <string>

#include "tests/support/PdfBuilder.h"

namespace formwisetest {

// Two pages; on the first a field "formy" in Courier holding "Formy field",
// a narrow one "narrow" in Helvetica and a multiline one "lines"; on the
// second a field "later". Readers draw the fields.
inline std::string TwoPageFormPdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R 13 0 R] "
                "/NeedAppearances true /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 5 0 R /Cour 6 0 R >> >> >> >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R 12 0 R] >>");
    b.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [13 0 R] >>");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.Object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
    const std::string widget = "/Type /Annot /Subtype /Widget /FT /Tx /F 4 /P 3 0 R ";
    b.Object(10, "<< " + widget + "/T (formy) /Rect [72 700 272 720] /DA (/Cour 12 Tf 0 g) /V (Formy field) >>");
    b.Object(11, "<< " + widget + "/T (narrow) /Rect [72 650 142 670] /DA (/Helv 12 Tf 0 g) >>");
    b.Object(12, "<< " + widget + "/T (lines) /Ff 4096 /Rect [72 540 192 600] /DA (/Helv 12 Tf 0 g) "
                 "/V (one two three four five six seven eight nine ten eleven twelve) >>");
    b.Object(13, "<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /P 4 0 R /T (later) /Rect [72 700 272 720] >>");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

}  // namespace formwisetest
