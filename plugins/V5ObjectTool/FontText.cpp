#include "plugins/V5ObjectTool/FontText.h"

#include "syntax/CVqCMapReader.h"
#include "core/hft/VqHFTCall.h"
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
        return true;
    }

private:
    std::array<std::u16string, 256>& mTable;
};

// A ToUnicode map's bytes, bounded: a map of more is not a simple font's.
constexpr std::size_t kMaxToUnicodeBytes = std::size_t{4} << 20;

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
                if (bytes.size() > kMaxToUnicodeBytes)
                    break;
            }
        } catch (const CVqException& e) {
            // A map cut short gives the codes it reaches.
            if (e.Code() != kVqErrCosStreamTooShort)
                throw;
        }
        VqASStmClose(stm);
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
        if (VqPDFontXlateToUCS(font, codes, 256, units, static_cast<ASInt32>(sizeof units)) != 512)
            return false;
        for (int i = 0; i < 256; ++i) {
            if (!table[i].empty())
                continue;
            // The core gives U+00A0 for the space and for codes the
            // encoding leaves empty, so that the space survives its way
            // back; the clipboard wants the space itself.
            const char16_t u = units[i];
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
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

const FontTextDecoder::Table& FontTextDecoder::TableOf(PDEFont font)
{
    if (!mLatin1Made) {
        for (int i = 1; i < 256; ++i)
            mLatin1[i] = std::u16string(1, static_cast<char16_t>(i));
        mLatin1Made = true;
    }
    CosObj dict{};
    try {
        if (!font || !VqPDEFontGetCosObj(font, &dict) || VqCosObjGetType(dict) != CosDict)
            return mLatin1;
    } catch (const CVqException&) {
        return mLatin1;
    }
    const auto key = std::make_pair(dict.id, dict.doc);
    const auto found = mTables.find(key);
    if (found != mTables.end())
        return found->second;
    Table table;
    ReadToUnicode(dict, table);
    ReadEncoding(dict, table);
    for (int i = 1; i < 256; ++i)
        if (table[i].empty())
            table[i] = mLatin1[i];
    return mTables.emplace(key, std::move(table)).first->second;
}

std::string FontTextDecoder::Decode(PDEFont font, const ASUns8* bytes, ASInt32 count)
{
    std::u16string units;
    const Table& table = TableOf(font);
    for (ASInt32 i = 0; i < count; ++i)
        units += table[bytes[i]];
    return Utf16ToUtf8(units);
}

}  // namespace v5objtool
