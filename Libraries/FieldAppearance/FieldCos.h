#pragma once
// Cos access shared by the field model and the appearance writer: typed
// reads that never raise on a value of the wrong type, inherited field
// attributes, and the conversions between PDF text strings and UTF-8.

#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

namespace vq::formfields::detail {

// Parent chains and field trees from files may loop or run deep: walks
// stop at this depth.
inline constexpr int kMaxFieldDepth = 64;

ASAtom Atom(const char* name);
CosType TypeOf(CosObj obj);  // CosNull for the null object or a broken one
bool IsDict(CosObj obj);
bool Has(CosObj dict, const char* key);
// The value of a dictionary's or stream's key; the null object when
// missing, or when dict is neither.
CosObj Get(CosObj dict, const char* key);
// Puts value under a key of any length (the null object removes it).
void Put(CosObj dict, const std::string& key, CosObj value);
double Number(CosObj obj, double fallback = 0);
std::string NameOf(CosObj obj);  // empty unless a name
std::string Bytes(CosObj obj);   // the bytes of a string, empty otherwise
bool SameObj(CosObj a, CosObj b);

// The value of key on dict or the first ancestor (through Parent) that has
// it; the null object when none does.
CosObj Inherited(CosObj dict, const char* key);

// A PDF text string (UTF-16BE with its byte-order mark, or PDFDocEncoding)
// as UTF-8, and back: ASCII-only text stays one byte a character, anything
// else becomes UTF-16BE.
std::string TextToUtf8(const std::string& bytes);
std::string Utf8ToText(const std::string& utf8);
// The code points of UTF-8 text; a broken sequence gives U+FFFD.
std::vector<char32_t> CodePoints(const std::string& utf8);
std::string Utf8Of(char32_t c);

// A number as content syntax: at most six decimals (within 1/100,000 of the
// value), no exponent, no trailing zeros, independent of the locale.
std::string Num(double value);

CosObj NewName(CosDoc doc, const std::string& name);
CosObj NewString(CosDoc doc, const std::string& bytes);

}  // namespace vq::formfields::detail
