#pragma once
// A one-page file whose resources of every kind (font, image and form
// XObjects, colour space, pattern, shading, graphics state, properties) and
// whose marked-content tag have names of a given length in bytes, drawn and
// read by name from the page's content and from a form's. Names longer than
// 127 bytes are beyond what an atom holds; poppler draws and reads them.

#include <string>

#include "tests/support/PdfBuilder.h"

namespace vqtest {

// A name of `length` bytes that begins with `kind` (so the names differ).
inline std::string LongName(const std::string& kind, std::size_t length)
{
    std::string name = kind;
    for (std::size_t i = name.size(); i < length; ++i)
        name += static_cast<char>('a' + i % 26);
    return name.substr(0, length);
}

// The words the page shows, in the order pdftotext reads them.
inline const char* LongNamesWords() { return "Issue 6151 drawn by names inside a form"; }

inline std::string LongNamesPdf(std::size_t length)
{
    const std::string font = LongName("Font", length), image = LongName("Image", length),
                      form = LongName("Form", length), space = LongName("Space", length),
                      pattern = LongName("Pattern", length), shading = LongName("Shading", length),
                      state = LongName("State", length), props = LongName("Props", length),
                      tag = LongName("Tag", length), inner = LongName("Inner", length);
    const std::string content = "q /" + state + " gs /" + space + " cs 0.9 0.2 0.1 sc 20 20 60 40 re f Q\n"
                                "q /Pattern cs /" + pattern + " scn 100 20 60 40 re f Q\n"
                                "q 180 20 60 40 re W n /" + shading + " sh Q\n"
                                "q 40 0 0 40 260 20 cm /" + image + " Do Q\n"
                                "/" + tag + " /" + props + " BDC\n"
                                "BT /" + font + " 24 Tf 20 150 Td (Issue 6151 drawn by names) Tj ET\n"
                                "EMC\n"
                                "q 1 0 0 1 20 90 cm /" + form + " Do Q\n";
    PdfBuilder b("%PDF-1.7");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [11 0 R] /D << /ON [11 0 R] >> >> >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 320 200] /Contents 4 0 R /Resources << "
                "/Font << /" + font + " 5 0 R >> /XObject << /" + image + " 6 0 R /" + form + " 7 0 R >> "
                "/ColorSpace << /" + space + " [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] >> "
                "/Pattern << /" + pattern + " 8 0 R >> /Shading << /" + shading + " 9 0 R >> "
                "/ExtGState << /" + state + " 10 0 R >> /Properties << /" + props + " 11 0 R >> >> >>");
    b.Stream(4, "", content);
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
    b.Stream(6, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
             std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00", 12));
    b.Stream(7, "/Type /XObject /Subtype /Form /BBox [0 0 300 40] /Resources << /Font << /" + inner + " 5 0 R >> >>",
             "BT /" + inner + " 18 Tf 0 10 Td (inside a form) Tj ET");
    b.Object(8, "<< /PatternType 2 /Shading 9 0 R >>");
    b.Object(9, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 320 0] /Function << /FunctionType 2 "
                "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true true] >>");
    b.Object(10, "<< /Type /ExtGState /ca 0.5 >>");
    b.Object(11, "<< /Type /OCG /Name (Layer) >>");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

}  // namespace vqtest
