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

// One page of fields that carry no appearance, in a form that does not ask
// readers to draw its fields: "name", "city" (in a font DR lacks, with no
// Helvetica there to stand in for it), "stale"
// (AP with a down appearance only), a combo box "pick", check boxes
// "agree" (no AP) and "sure" (AP without its on state) checked, and
// "blank" unchecked; the Rect of each is given below.
struct NoAppearanceField {
    const char* name;
    double rect[4];
};
inline constexpr NoAppearanceField kNoAppearanceFields[] = {
    {"name", {20, 250, 200, 270}}, {"city", {20, 210, 200, 230}}, {"stale", {20, 170, 200, 190}},
    {"pick", {20, 130, 200, 150}}, {"agree", {20, 90, 40, 110}},  {"sure", {60, 90, 80, 110}},
    {"blank", {100, 90, 120, 110}},
};

inline std::string NoAppearanceFormPdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R "
                "16 0 R] /DA (/F1 12 Tf 0 g) /DR << /Font << /F1 5 0 R >> >> >> >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [10 0 R 11 0 R 12 0 R 13 0 R "
                "14 0 R 15 0 R 16 0 R] >>");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const std::string widget = "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R ";
    b.Object(10, "<< " + widget + "/FT /Tx /T (name) /Rect [20 250 200 270] /DA (/F1 12 Tf 0 g) /V (Ada Lovelace) >>");
    b.Object(11, "<< " + widget + "/FT /Tx /T (city) /Rect [20 210 200 230] /DA (/Zz 12 Tf 0 g) /V (Paris) >>");
    b.Object(12, "<< " + widget + "/FT /Tx /T (stale) /Rect [20 170 200 190] /DA (/F1 12 Tf 0 g) /V (Kept) "
                 "/AP << /D 20 0 R >> >>");
    b.Object(13, "<< " + widget + "/FT /Ch /Ff 131072 /T (pick) /Rect [20 130 200 150] /DA (/F1 12 Tf 0 g) "
                 "/Opt [(Red) (Green)] /V (Green) >>");
    b.Object(14, "<< " + widget + "/FT /Btn /T (agree) /Rect [20 90 40 110] /V /Yes /AS /Yes >>");
    b.Object(15, "<< " + widget + "/FT /Btn /T (sure) /Rect [60 90 80 110] /V /Yes /AS /Yes /AP << /N << /Off 20 0 R >> >> >>");
    b.Object(16, "<< " + widget + "/FT /Btn /T (blank) /Rect [100 90 120 110] /V /Off /AS /Off >>");
    b.Stream(20, "/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

}  // namespace formwisetest
