/*
 * Reads and builds Cos values for the code that handles form fields, and converts text between PDF
 * strings, UTF-8 and code points. The typed readers go through TypeOf, which turns a failed type
 * query into CosNull, so a wrong or broken object ends in a fallback or an empty result. Writers
 * pass straight to the core and let its exceptions through. Apart from two constant tables nothing
 * is kept between calls, so no order of calls is needed.
 */
#include "Libraries/FieldAppearance/FieldCos.h"

#include <cstring>
#include <unordered_set>

#include "Libraries/ZURid/Utilities/BPPdfNumber.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysText.h"

namespace vq::formfields::detail {

using namespace vq::hft;

namespace {

// PDFDocEncoding where it differs from Latin-1: 0x18-0x1F and 0x80-0xA0.
constexpr char16_t kPdfDocLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
// Indexed by byte minus 0x80, so both ends count: 0x80 gives U+2022 and 0xA0, the 33rd entry,
// U+20AC. The U+FFFD entry stands for 0x9F, which has no character.
constexpr char16_t kPdfDocHigh[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};

}  // namespace

ASAtom Atom(const char* name) { return VqASAtomFromString(name); }

CosType TypeOf(CosObj obj)
{
    // A default CosObj is answered here without asking the core.
    if (obj.id == 0 && obj.doc == nullptr)
        return CosNull;
    try {
        return VqCosObjGetType(obj);
    } catch (const CVqException&) {
        return CosNull;
    }
}

bool IsDict(CosObj obj) { return TypeOf(obj) == CosDict; }

// Keys by their bytes: a form's names (fonts of DA, states of buttons) may
// be longer than an atom holds.
CosObj Get(CosObj dict, const char* key)
{
    const CosType type = TypeOf(dict);
    return type == CosDict || type == CosStream ? VqCosDictGetByName(dict, key, static_cast<ASInt32>(std::strlen(key)))
                                                : CosObj{};
}

// A key whose value is null or broken counts as absent, which lets Inherited go on to the parent.
bool Has(CosObj dict, const char* key) { return TypeOf(Get(dict, key)) != CosNull; }

// Unlike Get, this doesn't check dict's type first; what the core raises reaches the caller.
void Put(CosObj dict, const std::string& key, CosObj value)
{
    VqCosDictPutByName(dict, key.data(), static_cast<ASInt32>(key.size()), value);
}

double Number(CosObj obj, double fallback)
{
    switch (TypeOf(obj)) {
    case CosInteger:
        return VqCosIntegerValue(obj);
    case CosFixed:
        // Fixed values are 16.16: 0x18000 is 98304, and 98304 / 65536 gives 1.5.
        return VqCosFixedValue(obj) / 65536.0;
    default:
        return fallback;
    }
}

std::string NameOf(CosObj obj)
{
    if (TypeOf(obj) != CosName)
        return {};
    ASInt32 length = 0;
    const char* text = VqCosNameGetBytes(obj, &length);
    return text && length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

std::string Bytes(CosObj obj)
{
    if (TypeOf(obj) != CosString)
        return {};
    ASInt32 length = 0;
    const char* bytes = VqCosStringValue(obj, &length);
    return bytes && length > 0 ? std::string(bytes, static_cast<std::size_t>(length)) : std::string();
}

// True for identical handles, or for two indirect objects the core finds equal. Direct objects
// that merely have equal contents under different handles don't count as the same.
bool SameObj(CosObj a, CosObj b)
{
    if (a.id == b.id && a.doc == b.doc)
        return true;
    try {
        return VqCosObjEqual(a, b) != 0 && VqCosObjIsIndirect(a) && VqCosObjIsIndirect(b);
    } catch (const CVqException&) {
        return false;
    }
}

CosObj Inherited(CosObj dict, const char* key)
{
    CosObj node = dict;
    // The depth limit also ends a Parent loop: after 64 nodes, dict included, the key is taken as
    // missing.
    for (int depth = 0; depth < kMaxFieldDepth && IsDict(node); ++depth) {
        if (Has(node, key))
            return Get(node, key);
        node = Get(node, "Parent");
    }
    return CosObj{};
}

std::string Utf8Of(char32_t c)
{
    std::string out;
    vq::sys::AppendUtf8(out, c);
    return out;
}

std::vector<char32_t> CodePoints(const std::string& utf8)
{
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // Continuation bytes the lead byte calls for; -1 marks a byte that can't start a sequence.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // The last byte needed, at i + extra, must lie inside the text. On failure only one byte
        // is consumed, so decoding picks up again at the very next one.
        if (extra < 0 || i + extra >= utf8.size() + (extra == 0 ? 1 : 0)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload bits. E2 82 AC has extra 2 and mask 0x0F: 2, then
        // 0x82, then 0x20AC.
        char32_t value = extra == 0 ? c : c & (0x3F >> extra);
        bool good = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) {
                good = false;
                break;
            }
            value = (value << 6) | (next & 0x3F);
        }
        if (!good || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(value);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string TextToUtf8(const std::string& bytes)
{
    std::string out;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF) {
        // Requiring i + 1 inside the string drops an odd last byte.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            char32_t unit = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
            if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
                const char32_t low =
                    (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
                if (low >= 0xDC00 && low < 0xE000) {
                    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of
                    // 2 skips the low half just used.
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                } else {
                    // Only the high half is replaced; the unit after it is read in its own turn.
                    unit = 0xFFFD;
                }
            } else if (unit >= 0xD800 && unit < 0xE000) {
                unit = 0xFFFD;
            }
            out += Utf8Of(unit);
        }
        return out;
    }
    for (const char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        char32_t u = c;
        if (c >= 0x18 && c <= 0x1F)
            u = kPdfDocLow[c - 0x18];
        else if (c >= 0x80 && c <= 0xA0)
            u = kPdfDocHigh[c - 0x80];
        out += Utf8Of(u);
    }
    return out;
}

std::string Utf8ToText(const std::string& utf8)
{
    bool ascii = true;
    for (const char c : utf8)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        return utf8;
    std::string out = "\xFE\xFF";
    for (char32_t c : CodePoints(utf8)) {
        if (c >= 0x10000) {
            // The reverse of the pairing in TextToUtf8: 0x1F600 leaves 0xF600, whose upper bits
            // give D83D and lower ten DE00.
            c -= 0x10000;
            const char32_t high = 0xD800 + (c >> 10), low = 0xDC00 + (c & 0x3FF);
            for (const char32_t unit : {high, low}) {
                out += static_cast<char>(unit >> 8);
                out += static_cast<char>(unit & 0xFF);
            }
        } else {
            out += static_cast<char>(c >> 8);
            out += static_cast<char>(c & 0xFF);
        }
    }
    return out;
}

std::string Num(double value) { return ZURID_NS::BPPdfNumber(value, ZURID_NS::kBPPdfDecimals, true); }

CosObj NewName(CosDoc doc, const std::string& name)
{
    return VqCosNewNameFromBytes(doc, 0, name.data(), static_cast<ASInt32>(name.size()));
}

CosObj NewString(CosDoc doc, const std::string& bytes)
{
    return VqCosNewString(doc, 0, bytes.data(), static_cast<ASInt32>(bytes.size()));
}

}  // namespace vq::formfields::detail
