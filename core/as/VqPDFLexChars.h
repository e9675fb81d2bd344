#pragma once
// Character classes of the object lexer, shared by the object parser, the
// serializer and the cab text form, so that all of them split tokens at the
// same bytes. Form feed and NUL are not white in the classes: files written
// by the core never contain them between tokens; the parser passes over them
// there as files from elsewhere have them (IsSpaceBetweenTokens). Content
// streams are read by the lexer of syntax, where they are white space.

#include <array>

#include "core/hft/VqBaseTypes.h"

namespace vq::lex {

enum : ASUns8 {
    kEOL = 0x01,
    kBlank = 0x02,
    kNumber = 0x04,
    kDigit = 0x08,
    kHexDigit = 0x10,
    kRegular = 0x20,
};

constexpr std::array<ASUns8, 256> MakeClassTable()
{
    std::array<ASUns8, 256> t{};
    t['\r'] |= kEOL;
    t['\n'] |= kEOL;
    t[' '] |= kBlank;
    t['\t'] |= kBlank;
    for (int c = '0'; c <= '9'; ++c)
        t[c] |= kNumber | kDigit | kHexDigit;
    t['-'] |= kNumber | kDigit;
    t['+'] |= kNumber;
    t['.'] |= kNumber;
    for (int c = 'A'; c <= 'F'; ++c)
        t[c] |= kHexDigit;
    for (int c = 'a'; c <= 'f'; ++c)
        t[c] |= kHexDigit;
    for (int c = 33; c <= 126; ++c) {
        switch (c) {
        case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}':
            break;
        default:
            t[c] |= kRegular;
        }
    }
    return t;
}

inline constexpr std::array<ASUns8, 256> kClassTable = MakeClassTable();

constexpr bool HasClass(unsigned char c, ASUns8 cls) { return (kClassTable[c] & cls) != 0; }

}  // namespace vq::lex

// CR and LF.
constexpr bool IsEOLChar(unsigned char c) { return vq::lex::HasClass(c, vq::lex::kEOL); }
// Space and tab.
constexpr bool IsBlankChar(unsigned char c) { return vq::lex::HasClass(c, vq::lex::kBlank); }
// CR, LF, space and tab.
constexpr bool IsWhiteChar(unsigned char c) { return vq::lex::HasClass(c, vq::lex::kEOL | vq::lex::kBlank); }
// "-", "+", "." and the decimal digits.
constexpr bool IsNumberChar(unsigned char c) { return vq::lex::HasClass(c, vq::lex::kNumber); }
// "-" and the decimal digits.
constexpr bool IsDigitChar(unsigned char c) { return vq::lex::HasClass(c, vq::lex::kDigit); }
// 0 to 9, A to F, a to f.
constexpr bool IsHexDigitChar(unsigned char c) { return vq::lex::HasClass(c, vq::lex::kHexDigit); }
// Printable ASCII that is neither white nor a delimiter.
constexpr bool IsRegularChar(unsigned char c) { return vq::lex::HasClass(c, vq::lex::kRegular); }
// White space as files from elsewhere have it between tokens: NUL and form
// feed as well as CR, LF, space and tab.
constexpr bool IsSpaceBetweenTokens(unsigned char c) { return c == 0 || c == '\f' || IsWhiteChar(c); }
// A byte that goes on a name: any byte but white space and the delimiters,
// so names with bytes above 127 (a font named in its own code page) are read
// whole, as files write them.
constexpr bool IsNameChar(unsigned char c)
{
    return IsRegularChar(c) || (c >= 0x80) || (c > 0 && c < 0x20 && !IsSpaceBetweenTokens(c)) || c == 0x7F;
}

// Value of a hexadecimal digit; 0 for any other character.
constexpr int HexDigitValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

constexpr ASUns8 HexPairToByte(unsigned char high, unsigned char low)
{
    return static_cast<ASUns8>((HexDigitValue(high) << 4) | HexDigitValue(low));
}
