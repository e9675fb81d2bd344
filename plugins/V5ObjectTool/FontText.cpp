/*
 * Turns the codes of page text into Unicode and judges whether two pieces of text stand a word
 * apart. A decoder first finds a 256-entry table for the font, cached by its dictionary. For a
 * simple font the table is filled in layers, each touching only the codes the earlier ones left
 * empty, so the order of the layers decides which reading wins. A null table sends the bytes to
 * the core instead. Failures inside a layer are caught, so decoding goes on with what the table
 * holds. The gap reader caches space widths by font in the same way.
 */
#include "plugins/V5ObjectTool/FontText.h"

#include <algorithm>
#include <cmath>

#include "syntax/CVqCMapReader.h"
#include "core/hft/VqHFTCall.h"
#include "core/hft/VqWordBreak.h"
#include "platform/sys/VqSysText.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5objtool {

namespace {

using namespace vq::hft;

// ToUnicode entries of one-byte codes; wider codes are not this tool's.
class OneByteUnicode final : public vq::syntax::CMapHandler {
public:
    explicit OneByteUnicode(std::array<std::u16string, 256>& table) : mTable(table) {}
    bool Text(std::uint32_t code, int bytes, const std::u16string& text) override
    {
        if (bytes == 1 && code < 256)
            mTable[code] = text;
        // Wider codes are passed over, not refused, so the one-byte entries after them are still
        // read.
        return true;
    }

private:
    std::array<std::u16string, 256>& mTable;
};

// A ToUnicode map's bytes, bounded: a map of more is not a simple font's.
constexpr std::size_t kMaxToUnicodeBytes = std::size_t{4} << 20;

// Entries delivered before a failure stay in the table, so a false result does not mean an
// untouched table. The caller ignores the result and lets the next layers fill the gaps.
bool ReadToUnicode(CosObj fontDict, std::array<std::u16string, 256>& table)
{
    VqASStm stm = nullptr;
    try {
        const CosObj map = VqCosDictGet(fontDict, plugshell::Atom("ToUnicode"));
        if (VqCosObjGetType(map) != CosStream)
            return false;
        stm = VqCosStreamOpenStm(map, 2);
        std::string bytes;
        char buffer[8192];
        try {
            for (ASUns32 n; (n = VqASStmRead(buffer, 1, sizeof buffer, stm)) > 0;) {
                bytes.append(buffer, n);
                // The bytes read so far are still parsed; the limit can be passed by at most one
                // buffer.
                if (bytes.size() > kMaxToUnicodeBytes)
                    break;
            }
        } catch (const CVqException& e) {
            // A map cut short gives the codes it reaches.
            if (e.Code() != kVqErrCosStreamTooShort)
                throw;
        }
        VqASStmClose(stm);
        // Cleared so that the handler below does not close the stream a second time if parsing
        // raises.
        stm = nullptr;
        OneByteUnicode handler(table);
        vq::syntax::ReadCMap(bytes, handler);
        return true;
    } catch (const CVqException&) {
        if (stm)
            plugshell::Quietly([&] { VqASStmClose(stm); });
        return false;
    }
}

// The core's reading of the font's encoding, one unit a code; false when
// the core cannot read it.
bool ReadEncoding(CosObj fontDict, std::array<std::u16string, 256>& table)
{
    try {
        const PDFont font = PDFontFromCosObj(fontDict);
        if (!font)
            return false;
        ASUns8 codes[256];
        for (int i = 0; i < 256; ++i)
            codes[i] = static_cast<ASUns8>(i);
        char16_t units[256] = {};
        // The result is in bytes: 256 units of two bytes make 512, and anything else counts as no
        // reading.
        if (VqPDFontXlateToUCS(font, codes, 256, units, static_cast<ASInt32>(sizeof units)) != 512)
            return false;
        for (int i = 0; i < 256; ++i) {
            // A code the ToUnicode map has answered keeps that text.
            if (!table[i].empty())
                continue;
            // The core gives U+00A0 for the space and for codes the
            // encoding leaves empty, so that the space survives its way
            // back; the clipboard wants the space itself.
            const char16_t u = units[i];
            // A zero unit leaves the entry empty for the Latin-1 step in TableOf. U+00A0 becomes a
            // space at code 32 only; at code 160, for one, it stays as it is.
            table[i] = u == 0 ? std::u16string() : std::u16string(1, u == 0x00A0 && i == 32 ? u' ' : u);
        }
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

using vq::sys::AppendUtf8;

}  // namespace

std::string Utf16ToUtf8(const std::u16string& units)
{
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // Each surrogate carries ten bits. For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The low half is then skipped.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

// The pointer stays good while the decoder lives, since the tables sit behind unique pointers and
// are not removed here.
const FontTextDecoder::Table* FontTextDecoder::TableOf(PDEFont font)
{
    if (!mLatin1Made) {
        // Starts at 1, so code 0 has no text unless the font's own maps give it some.
        for (int i = 1; i < 256; ++i)
            mLatin1[i] = std::u16string(1, static_cast<char16_t>(i));
        mLatin1Made = true;
    }
    CosObj dict{};
    try {
        if (!font || !VqPDEFontGetCosObj(font, &dict) || VqCosObjGetType(dict) != CosDict)
            return &mLatin1;
    } catch (const CVqException&) {
        return &mLatin1;
    }
    const auto key = std::make_pair(dict.id, dict.doc);
    const auto found = mTables.find(key);
    if (found != mTables.end())
        return found->second.get();
    bool composite = false;
    try {
        const CosObj subtype = VqCosDictGet(dict, plugshell::Atom("Subtype"));
        // If the subtype cannot be read, the font is taken for a simple one.
        composite = VqCosObjGetType(subtype) == CosName && VqCosNameValue(subtype) == plugshell::Atom("Type0");
    } catch (const CVqException&) {
    }
    // The null is stored as well, so the next lookup finds the key and returns null without
    // reading the subtype again.
    if (composite)
        return mTables.emplace(key, nullptr).first->second.get();
    auto table = std::make_unique<Table>();
    ReadToUnicode(dict, *table);
    ReadEncoding(dict, *table);
    for (int i = 1; i < 256; ++i)
        if ((*table)[i].empty())
            (*table)[i] = mLatin1[i];
    return mTables.emplace(key, std::move(table)).first->second.get();
}

std::string FontTextDecoder::Decode(PDEFont font, const ASUns8* bytes, ASInt32 count)
{
    std::u16string units;
    if (const Table* table = TableOf(font)) {
        for (ASInt32 i = 0; i < count; ++i)
            units += (*table)[bytes[i]];
        return Utf16ToUtf8(units);
    }
    // A composite font's codes of one to four bytes, as the core cuts and
    // reads them.
    try {
        // Asked twice: first without a buffer for the number of units, then to fill them. The
        // clamp cuts the string if the second call reports fewer, and guards against a negative
        // result.
        const ASInt32 n = count > 0 ? VqPDEFontGetText(font, bytes, count, nullptr, 0) : 0;
        units.resize(static_cast<std::size_t>(std::max<ASInt32>(n, 0)));
        if (n > 0)
            units.resize(static_cast<std::size_t>(std::clamp<ASInt32>(
                VqPDEFontGetText(font, bytes, count, units.data(), n), 0, n)));
    } catch (const CVqException&) {
        units.clear();
    }
    return Utf16ToUtf8(units);
}

std::u32string FontTextDecoder::DecodeChars(PDEFont font, const ASUns8* bytes, ASInt32 count)
{
    return Utf8ToChars(Decode(font, bytes, count));
}

double WordGapReader::SpaceOf(PDEFont font)
{
    const auto known = mSpaces.find(font);
    if (known != mSpaces.end())
        return known->second;
    double width = 0;
    try {
        ASUns8 code[4] = {};
        const ASInt32 n = font ? VqPDEFontEncodeCode(font, U' ', code, sizeof code) : 0;
        if (n > 0)
            width = VqPDEFontSumWidths(font, code, n);
    } catch (const CVqException&) {
        width = 0;
    }
    // The word finder's measure for a font without a space.
    if (width <= 0)
        width = 150;
    // The fallback is cached too, so a font without a space is asked once.
    return mSpaces.emplace(font, width).first->second;
}

// The baseline's direction comes from the first quad, or from the second when the first has no
// width. The gap is projected on it, so rotated text works and a shift across the line adds
// nothing. With the end at (100, 0), the next start at (103, 0) and a level baseline, the gap is
// 3. At size 12 a space of 250 sets the limit at 2, so the words part.
bool WordGapReader::Parts(PDEFont font, double size, const ASFixedQuad& before, const ASFixedQuad& after)
{
    auto d = [](ASFixed v) { return v / 65536.0; };
    double ax = d(before.br.h) - d(before.bl.h), ay = d(before.br.v) - d(before.bl.v);
    double advance = std::hypot(ax, ay);
    if (advance <= 0) {
        ax = d(after.br.h) - d(after.bl.h);
        ay = d(after.br.v) - d(after.bl.v);
        advance = std::hypot(ax, ay);
    }
    if (advance <= 0 || size <= 0)
        return false;
    const double along = ((d(after.bl.h) - d(before.br.h)) * ax + (d(after.bl.v) - d(before.br.v)) * ay) / advance;
    return along > VqPDWordBreakDistance(SpaceOf(font), size);
}

bool WordGapReader::Parts(PDEText text, const TextCode& before, const TextCode& after)
{
    try {
        ASFixedQuad a{}, b{};
        VqPDETextGetQuad(text, kPDETextChar, before.at, &a);
        VqPDETextGetQuad(text, kPDETextChar, after.at, &b);
        ASFixedMatrix m{};
        VqPDETextGetTextMatrix(text, kPDETextChar, before.at, &m);
        // The length of the matrix's second row is the em's height on the page, whatever the
        // rotation.
        const double size = std::hypot(m.c / 65536.0, m.d / 65536.0);
        return Parts(VqPDETextGetFont(text, kPDETextChar, before.at), size, a, b);
    } catch (const CVqException&) {
        return false;
    }
}

std::u32string Utf8ToChars(const std::string& utf8)
{
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes.
        // E2 82 AC gives 2, then 0x82, then 0x20AC.
        char32_t c = length == 1 ? (b < 0x80 ? b : 0xFFFD) : b & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            // Past the end a 0 stands in, which fails the continuation test, so a character cut
            // off by the end of the string becomes U+FFFD.
            const auto next = i + k < utf8.size() ? static_cast<unsigned char>(utf8[i + k]) : 0;
            c = (next & 0xC0) == 0x80 ? (c << 6) | (next & 0x3F) : 0xFFFD;
        }
        i += length;
        out += c;
    }
    return out;
}

}  // namespace v5objtool
