// PD fonts and text translation through PDHFT: a font made in a new document
// answers through the tables, and its handle dies with the document.

#include <gtest/gtest.h>

#include <string>

#include "tests/core/hft/CoreLibrary.h"
#include "tests/support/RaisedCode.h"

namespace {

using namespace vq::hft;
using vqtest::RaisedCode;

using FontServices = vqtest::CoreTablesTest;

ASAtom Atom(const char* name) { return VqASAtomFromString(name); }

TEST_F(FontServices, AFontOfANewDocumentAnswersThroughTheTables)
{
    const PDDoc doc = VqPDDocCreate();
    const CosDoc cos = VqPDDocGetCosDoc(doc);
    const CosObj dict = VqCosNewDict(cos, true, 4);
    VqCosDictPut(dict, Atom("Type"), VqCosNewName(cos, false, Atom("Font")));
    VqCosDictPut(dict, Atom("Subtype"), VqCosNewName(cos, false, Atom("Type1")));
    VqCosDictPut(dict, Atom("BaseFont"), VqCosNewName(cos, false, Atom("Helvetica")));
    VqCosDictPut(dict, Atom("Encoding"), VqCosNewName(cos, false, Atom("WinAnsiEncoding")));

    const PDFont font = PDFontFromCosObj(dict);
    ASSERT_NE(font, nullptr);
    // Asking again for the same dictionary must give the same handle, so callers can compare fonts
    // by pointer.
    EXPECT_EQ(PDFontFromCosObj(dict), font);
    EXPECT_EQ(VqPDFontGetSubtype(font), Atom("Type1"));
    char name[16] = {};
    // The returned length, 9, leaves out the terminator.
    EXPECT_EQ(VqPDFontGetName(font, name, sizeof name), 9);
    EXPECT_STREQ(name, "Helvetica");
    ASInt16 widths[256] = {};
    VqPDFontGetWidths(font, widths);
    // Code 65 is the letter A. The dictionary has no Widths entry, so 667 has to come from the
    // metrics of the standard font Helvetica.
    EXPECT_EQ(widths[65], 667);
    char16_t units[2] = {};
    // Byte 0x80 is the euro sign in WinAnsiEncoding. Sizes count bytes here: 4 for the two units
    // offered, 2 for the one written.
    EXPECT_EQ(VqPDFontXlateToUCS(font, reinterpret_cast<const ASUns8*>("\x80"), 1, units, 4), 2);
    EXPECT_EQ(units[0], u'\u20AC');
    EXPECT_EQ(VqPDFontStub121(), 0);

    char host[2] = {};
    EXPECT_EQ(VqPDXlateToHost("\x80\x41", host, 2), 2);
    // The bullet is 0x80 in PDFDocEncoding and 0x95 in the Windows code page, while the letter A
    // keeps its code.
    EXPECT_EQ(std::string(host, 2), "\x95\x41");

    VqPDDocClose(doc);
    // The stale handle must be recognised and raise a bad parameter, not be followed into the
    // closed document.
    EXPECT_EQ(RaisedCode([&] { VqPDFontGetSubtype(font); }), 0x40000003);
}

}  // namespace
