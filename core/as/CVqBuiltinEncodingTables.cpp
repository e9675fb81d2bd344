#include "core/as/CVqBuiltinEncodingTables.h"

#include <new>
#include <vector>

#include "core/as/CVqLibError.h"
#include "core/hft/VqServiceGuard.h"
#include "core/hft/VqServices.h"

namespace {

// Each code holds the Unicode value of the glyph that the encoding puts there
// (glyph names after the Adobe Glyph List; the names are in the comments).
// Code 0 gives U+0000. The space, and every code an encoding leaves undefined
// (shown as "-"), give U+00A0: the reverse conversion turns U+00A0 back into
// code 32, so a space survives a round trip.

const VqEncodingRecord kWinAnsiEncoding = {
    "WinAnsiEncoding",
    {
        0x0000, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0,  //   0: - - - - - - - -
        0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0,  //   8: - - - - - - - -
        0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0,  //  16: - - - - - - - -
        0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0,  //  24: - - - - - - - -
        0x00A0, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  //  32: space exclam quotedbl numbersign dollar percent ampersand quotesingle
        0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //  40: parenleft parenright asterisk plus comma hyphen period slash
        0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  //  48: zero one two three four five six seven
        0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //  56: eight nine colon semicolon less equal greater question
        0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  //  64: at A B C D E F G
        0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //  72: H I J K L M N O
        0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  //  80: P Q R S T U V W
        0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //  88: X Y Z bracketleft backslash bracketright asciicircum underscore
        0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  //  96: grave a b c d e f g
        0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 104: h i j k l m n o
        0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 112: p q r s t u v w
        0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x00A0,  // 120: x y z braceleft bar braceright asciitilde -
        0x20AC, 0x00A0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 128: Euro - quotesinglbase florin quotedblbase ellipsis dagger daggerdbl
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x00A0, 0x017D, 0x00A0,  // 136: circumflex perthousand Scaron guilsinglleft OE - Zcaron -
        0x00A0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 144: - quoteleft quoteright quotedblleft quotedblright bullet endash emdash
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x00A0, 0x017E, 0x0178,  // 152: tilde trademark scaron guilsinglright oe - zcaron Ydieresis
        0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // 160: space exclamdown cent sterling currency yen brokenbar section
        0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x002D, 0x00AE, 0x00AF,  // 168: dieresis copyright ordfeminine guillemotleft logicalnot hyphen registered macron
        0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // 176: degree plusminus twosuperior threesuperior acute mu paragraph periodcentered
        0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // 184: cedilla onesuperior ordmasculine guillemotright onequarter onehalf threequarters questiondown
        0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // 192: Agrave Aacute Acircumflex Atilde Adieresis Aring AE Ccedilla
        0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // 200: Egrave Eacute Ecircumflex Edieresis Igrave Iacute Icircumflex Idieresis
        0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // 208: Eth Ntilde Ograve Oacute Ocircumflex Otilde Odieresis multiply
        0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // 216: Oslash Ugrave Uacute Ucircumflex Udieresis Yacute Thorn germandbls
        0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // 224: agrave aacute acircumflex atilde adieresis aring ae ccedilla
        0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // 232: egrave eacute ecircumflex edieresis igrave iacute icircumflex idieresis
        0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // 240: eth ntilde ograve oacute ocircumflex otilde odieresis divide
        0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // 248: oslash ugrave uacute ucircumflex udieresis yacute thorn ydieresis
    },
};

const VqEncodingRecord kMacRomanEncoding = {
    "MacRomanEncoding",
    {
        0x0000, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0,  //   0: - - - - - - - -
        0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0,  //   8: - - - - - - - -
        0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0,  //  16: - - - - - - - -
        0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0,  //  24: - - - - - - - -
        0x00A0, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  //  32: space exclam quotedbl numbersign dollar percent ampersand quotesingle
        0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //  40: parenleft parenright asterisk plus comma hyphen period slash
        0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  //  48: zero one two three four five six seven
        0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //  56: eight nine colon semicolon less equal greater question
        0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  //  64: at A B C D E F G
        0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //  72: H I J K L M N O
        0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  //  80: P Q R S T U V W
        0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //  88: X Y Z bracketleft backslash bracketright asciicircum underscore
        0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  //  96: grave a b c d e f g
        0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 104: h i j k l m n o
        0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 112: p q r s t u v w
        0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x00A0,  // 120: x y z braceleft bar braceright asciitilde -
        0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 128: Adieresis Aring Ccedilla Eacute Ntilde Odieresis Udieresis aacute
        0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 136: agrave acircumflex adieresis atilde aring ccedilla eacute egrave
        0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 144: ecircumflex edieresis iacute igrave icircumflex idieresis ntilde oacute
        0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 152: ograve ocircumflex odieresis otilde uacute ugrave ucircumflex udieresis
        0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // 160: dagger degree cent sterling section bullet paragraph germandbls
        0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x00A0, 0x00C6, 0x00D8,  // 168: registered copyright trademark acute dieresis - AE Oslash
        0x00A0, 0x00B1, 0x00A0, 0x00A0, 0x00A5, 0x00B5, 0x00A0, 0x00A0,  // 176: - plusminus - - yen mu - -
        0x00A0, 0x00A0, 0x00A0, 0x00AA, 0x00BA, 0x00A0, 0x00E6, 0x00F8,  // 184: - - - ordfeminine ordmasculine - ae oslash
        0x00BF, 0x00A1, 0x00AC, 0x00A0, 0x0192, 0x00A0, 0x00A0, 0x00AB,  // 192: questiondown exclamdown logicalnot - florin - - guillemotleft
        0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // 200: guillemotright ellipsis space Agrave Atilde Otilde OE oe
        0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x00A0,  // 208: endash emdash quotedblleft quotedblright quoteleft quoteright divide -
        0x00FF, 0x0178, 0x2044, 0x00A4, 0x2039, 0x203A, 0xFB01, 0xFB02,  // 216: ydieresis Ydieresis fraction currency guilsinglleft guilsinglright fi fl
        0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // 224: daggerdbl periodcentered quotesinglbase quotedblbase perthousand Acircumflex Ecircumflex Aacute
        0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // 232: Edieresis Egrave Iacute Icircumflex Idieresis Igrave Oacute Ocircumflex
        0x00A0, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // 240: - Ograve Uacute Ucircumflex Ugrave dotlessi circumflex tilde
        0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // 248: macron breve dotaccent ring cedilla hungarumlaut ogonek caron
    },
};

const VqEncodingRecord kPDFDocEncoding = {
    "PDFDocEncoding",
    {
        0x0000, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0,  //   0: - - - - - - - -
        0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0,  //   8: - - - - - - - -
        0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0,  //  16: - - - - - - - -
        0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC,  //  24: breve caron circumflex dotaccent hungarumlaut ogonek ring tilde
        0x00A0, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  //  32: space exclam quotedbl numbersign dollar percent ampersand quotesingle
        0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //  40: parenleft parenright asterisk plus comma hyphen period slash
        0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  //  48: zero one two three four five six seven
        0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //  56: eight nine colon semicolon less equal greater question
        0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  //  64: at A B C D E F G
        0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //  72: H I J K L M N O
        0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  //  80: P Q R S T U V W
        0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //  88: X Y Z bracketleft backslash bracketright asciicircum underscore
        0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  //  96: grave a b c d e f g
        0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 104: h i j k l m n o
        0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 112: p q r s t u v w
        0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x00A0,  // 120: x y z braceleft bar braceright asciitilde -
        0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,  // 128: bullet dagger daggerdbl ellipsis emdash endash florin fraction
        0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,  // 136: guilsinglleft guilsinglright minus perthousand quotedblbase quotedblleft quotedblright quoteleft
        0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,  // 144: quoteright quotesinglbase trademark fi fl Lslash OE Scaron
        0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x00A0,  // 152: Ydieresis Zcaron dotlessi lslash oe scaron zcaron -
        0x20AC, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // 160: Euro exclamdown cent sterling currency yen brokenbar section
        0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00A0, 0x00AE, 0x00AF,  // 168: dieresis copyright ordfeminine guillemotleft logicalnot - registered macron
        0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // 176: degree plusminus twosuperior threesuperior acute mu paragraph periodcentered
        0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // 184: cedilla onesuperior ordmasculine guillemotright onequarter onehalf threequarters questiondown
        0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // 192: Agrave Aacute Acircumflex Atilde Adieresis Aring AE Ccedilla
        0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // 200: Egrave Eacute Ecircumflex Edieresis Igrave Iacute Icircumflex Idieresis
        0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // 208: Eth Ntilde Ograve Oacute Ocircumflex Otilde Odieresis multiply
        0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // 216: Oslash Ugrave Uacute Ucircumflex Udieresis Yacute Thorn germandbls
        0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // 224: agrave aacute acircumflex atilde adieresis aring ae ccedilla
        0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // 232: egrave eacute ecircumflex edieresis igrave iacute icircumflex idieresis
        0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // 240: eth ntilde ograve oacute ocircumflex otilde odieresis divide
        0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // 248: oslash ugrave uacute ucircumflex udieresis yacute thorn ydieresis
    },
};

const VqEncodingRecord kStandardEncoding = {
    "StandardEncoding",
    {
        0x0000, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0,  //   0: - - - - - - - -
        0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0,  //   8: - - - - - - - -
        0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0,  //  16: - - - - - - - -
        0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0,  //  24: - - - - - - - -
        0x00A0, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x2019,  //  32: space exclam quotedbl numbersign dollar percent ampersand quoteright
        0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //  40: parenleft parenright asterisk plus comma hyphen period slash
        0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  //  48: zero one two three four five six seven
        0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //  56: eight nine colon semicolon less equal greater question
        0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  //  64: at A B C D E F G
        0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //  72: H I J K L M N O
        0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  //  80: P Q R S T U V W
        0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //  88: X Y Z bracketleft backslash bracketright asciicircum underscore
        0x2018, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  //  96: quoteleft a b c d e f g
        0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 104: h i j k l m n o
        0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 112: p q r s t u v w
        0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x00A0,  // 120: x y z braceleft bar braceright asciitilde -
        0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0,  // 128: - - - - - - - -
        0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0,  // 136: - - - - - - - -
        0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0,  // 144: - - - - - - - -
        0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0,  // 152: - - - - - - - -
        0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x2044, 0x00A5, 0x0192, 0x00A7,  // 160: - exclamdown cent sterling fraction yen florin section
        0x00A4, 0x0027, 0x201C, 0x00AB, 0x2039, 0x203A, 0xFB01, 0xFB02,  // 168: currency quotesingle quotedblleft guillemotleft guilsinglleft guilsinglright fi fl
        0x00A0, 0x2013, 0x2020, 0x2021, 0x00B7, 0x00A0, 0x00B6, 0x2022,  // 176: - endash dagger daggerdbl periodcentered - paragraph bullet
        0x201A, 0x201E, 0x201D, 0x00BB, 0x2026, 0x2030, 0x00A0, 0x00BF,  // 184: quotesinglbase quotedblbase quotedblright guillemotright ellipsis perthousand - questiondown
        0x00A0, 0x0060, 0x00B4, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9,  // 192: - grave acute circumflex tilde macron breve dotaccent
        0x00A8, 0x00A0, 0x02DA, 0x00B8, 0x00A0, 0x02DD, 0x02DB, 0x02C7,  // 200: dieresis - ring cedilla - hungarumlaut ogonek caron
        0x2014, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0,  // 208: emdash - - - - - - -
        0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0,  // 216: - - - - - - - -
        0x00A0, 0x00C6, 0x00A0, 0x00AA, 0x00A0, 0x00A0, 0x00A0, 0x00A0,  // 224: - AE - ordfeminine - - - -
        0x0141, 0x00D8, 0x0152, 0x00BA, 0x00A0, 0x00A0, 0x00A0, 0x00A0,  // 232: Lslash Oslash OE ordmasculine - - - -
        0x00A0, 0x00E6, 0x00A0, 0x00A0, 0x00A0, 0x0131, 0x00A0, 0x00A0,  // 240: - ae - - - dotlessi - -
        0x0142, 0x00F8, 0x0153, 0x00DF, 0x00A0, 0x00A0, 0x00A0, 0x00A0,  // 248: lslash oslash oe germandbls - - - -
    },
};

const VqEncodingRecord* const kRecords[CVqBuiltinEncodingTables::kCount] = {
    &kWinAnsiEncoding, &kMacRomanEncoding, &kPDFDocEncoding, &kStandardEncoding};

CVqEncodingTable gTables[CVqBuiltinEncodingTables::kCount];

const char* const kLoadFailures[CVqBuiltinEncodingTables::kCount] = {
    "Cannot initialize WinAnsiEncoding, due the preview error.",
    "Cannot initialize MacRomanEncoding, due the preview error.",
    "Cannot initialize PDFDocEncoding, due the preview error.",
    "Cannot initialize StandardEncoding, due the preview error.",
};

}  // namespace

const VqEncodingRecord& CVqBuiltinEncodingTables::Record(Which which)
{
    return *kRecords[which];
}

ASBool CVqBuiltinEncodingTables::Load()
{
    for (int i = 0; i < kCount; ++i) {
        if (!gTables[i].Init(kRecords[i])) {
            VQ_REPORT_PREVIOUS(kLoadFailures[i]);
            return false;
        }
    }
    return true;
}

const CVqEncodingTable& CVqBuiltinEncodingTables::Table(Which which)
{
    return gTables[which];
}

// Table services: text between PDFDocEncoding (or marked UTF-16) and the host
// encoding. Every translation goes through UTF-16.

namespace {

// The units of UTF-16BE after its byte-order mark, in the machine's order;
// a trailing odd byte is dropped.
std::vector<ASUns16> MarkedUnits(const char* source, ASInt32 length)
{
    std::vector<ASUns16> units(static_cast<std::size_t>((length - 2) / 2));
    const auto* bytes = reinterpret_cast<const ASUns8*>(source) + 2;
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<ASUns16>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    return units;
}

bool IsMarkedUnicode(const char* source, ASInt32 length)
{
    return length > 1 && static_cast<ASUns8>(source[0]) == 0xFE && static_cast<ASUns8>(source[1]) == 0xFF;
}

// One unit per byte through `table`.
std::vector<ASUns16> TableUnits(const CVqEncodingTable& table, const char* source, ASInt32 length)
{
    std::vector<ASUns16> units(static_cast<std::size_t>(length));
    if (length > 0 && table.ToUnicode(reinterpret_cast<const ASUns8*>(source), length, units.data(), length) < 0)
        CVqLibError::RaiseLast();
    return units;
}

// The units as bytes of `table` in `buffer` (nothing written for a size of 0
// or less); raises what the conversion recorded.
ASInt32 UnitsToTable(const CVqEncodingTable& table, const std::vector<ASUns16>& units, char* buffer,
                     ASInt32 size)
{
    if (units.empty())
        return 0;
    const ASInt32 count = table.FromUnicode(units.data(), static_cast<ASInt32>(units.size()),
                                            reinterpret_cast<ASUns8*>(buffer), size);
    if (count < 0)
        CVqLibError::RaiseLast();
    return count;
}

}  // namespace

ASInt32 VqPDXlateToHostEx(const char* source, ASInt32 sourceLength, char* buffer, ASInt32 bufferSize)
{
    return VQ_SERVICE("VqPDXlateToHostEx", [&]() -> ASInt32 {
        if (!source || sourceLength < 0) {
            VQ_REPORT("Bad param in function VqPDXlateToHostEx.", kVqErrInternalError, 0);
            CVqLibError::RaiseLast();
        }
        std::vector<ASUns16> units;
        try {
            units = IsMarkedUnicode(source, sourceLength)
                        ? MarkedUnits(source, sourceLength)
                        : TableUnits(CVqBuiltinEncodingTables::PDFDoc(), source, sourceLength);
        } catch (const std::bad_alloc&) {
            VQ_REPORT("Cannot allocate memory for unicode string to convert string from PDFDocEncoding",
                      kVqErrOutOfMemory, 0);
            CVqLibError::RaiseLast();
        }
        return UnitsToTable(CVqBuiltinEncodingTables::WinAnsi(), units, buffer, bufferSize);
    });
}

ASInt32 VqPDXlateToPDFDocEncEx(ASInt32 reserved, const char* source, ASInt32 sourceLength, char* buffer,
                               ASInt32 bufferSize)
{
    return VQ_SERVICE("VqPDXlateToPDFDocEncEx", [&]() -> ASInt32 {
        if (!source || sourceLength < 0) {
            VQ_REPORT("Bad param in function VqPDXlateToPDFDocEncEx.", kVqErrInternalError, 0);
            CVqLibError::RaiseLast();
        }
        try {
            if (IsMarkedUnicode(source, sourceLength)) {
                // The units as they lie in memory, little-endian, without the mark.
                const std::vector<ASUns16> units = MarkedUnits(source, sourceLength);
                ASInt32 copied = 0;
                for (std::size_t i = 0; i < units.size() && copied < bufferSize; ++i) {
                    buffer[copied++] = static_cast<char>(units[i] & 0xFF);
                    if (copied < bufferSize)
                        buffer[copied++] = static_cast<char>(units[i] >> 8);
                }
                return copied;
            }
            const std::vector<ASUns16> units = TableUnits(CVqBuiltinEncodingTables::WinAnsi(), source, sourceLength);
            return UnitsToTable(CVqBuiltinEncodingTables::PDFDoc(), units, buffer, bufferSize);
        } catch (const std::bad_alloc&) {
            VQ_REPORT("Cannot allocate memory for unicode string to convert string to PDFDocEncoding", kVqErrOutOfMemory,
                      0);
            CVqLibError::RaiseLast();
        }
    });
}

ASInt32 VqPDXlateToHost(const char* source, char* buffer, ASInt32 length)
{
    return VQ_SERVICE("VqPDXlateToHost", [&]() -> ASInt32 {
        if (!source || length < 0) {
            VQ_REPORT("Bad param in function VqPDXlateToHost.", kVqErrInternalError, 0);
            CVqLibError::RaiseLast();
        }
        return VqPDXlateToHostEx(source, length, buffer, length);
    });
}

ASInt32 VqPDXlateToPDFDocEnc(const char* source, char* buffer, ASInt32 length)
{
    return VQ_SERVICE("VqPDXlateToPDFDocEnc", [&]() -> ASInt32 {
        if (!source || length < 0) {
            VQ_REPORT("Bad param in function VqPDXlateToPDFDocEnc.", kVqErrInternalError, 0);
            CVqLibError::RaiseLast();
        }
        return VqPDXlateToPDFDocEncEx(0, source, length, buffer, length);
    });
}
