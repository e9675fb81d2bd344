/*
 * Turns the codes of a composite font's strings into CIDs, and CIDs into glyphs and Unicode. Load
 * reads the encoding and the first descendant font; the code and CID queries then work from what
 * it stored. The embedded TrueType program is costly to open, so it is read at the first query
 * that needs it, and the glyph-to-Unicode table made from it is kept. Parts that could not be read
 * stay empty, and the queries answer from defaults.
 */
#include "core/pde/CVqPDECodeMap.h"

#include <map>
#include <memory>

#include "syntax/CVqCMapReader.h"
#include "syntax/VqGlyphNames.h"
#include "syntax/VqPredefinedCMaps.h"
#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqBuiltinEncodingTables.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqASStmCloser.h"
#include "core/as/VqCoreHelpers.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDSysFontManagement.h"

namespace {

// An embedded CMap or font program larger than this is not read for text.
constexpr std::size_t kMaxStreamBytes = 64u << 20;

// Answers an empty object when dict is not a dictionary, so lookups can be chained without testing
// each step.
CosObj GetEntry(CosObj dict, const char* key)
{
    return VqCosObjGetType(dict) == CosDict ? VqCosDictGet(dict, VqASAtomFromString(key)) : CosObj{};
}

std::string NameOf(CosObj obj)
{
    return VqCosObjGetType(obj) == CosName ? VqASAtomGetString(VqCosNameValue(obj)) : std::string();
}

// The length comes from the Cos string, not from a terminator, so zero bytes inside it are kept.
std::string StringOf(CosObj obj)
{
    if (VqCosObjGetType(obj) != CosString)
        return {};
    ASInt32 length = 0;
    const char* bytes = VqCosStringValue(obj, &length);
    return std::string(bytes, static_cast<size_t>(length));
}

// Appends the stream to bytes in 64 KB chunks; a short chunk marks the end. On false, bytes still
// holds what was read so far, so callers must test the result before using it.
bool ReadStream(CosObj stream, std::vector<std::uint8_t>* bytes)
{
    VqASStm stm = VqCosStreamOpenStm(stream, 2);
    VqASStmCloser closer(stm);
    constexpr ASUns32 kChunk = 65536;
    for (;;) {
        const size_t old = bytes->size();
        // Tested before each chunk, so the cap is met in whole chunks: after 1024 of them the size
        // is exactly 64 MB and one more read is made. If that one is full too, the stream is
        // refused.
        if (old > kMaxStreamBytes)
            return false;
        // Grown by a full chunk to give the read room, then cut back to the bytes that arrived.
        bytes->resize(old + kChunk);
        const ASUns32 got = vq::core::ReadKeepingCut(reinterpret_cast<char*>(bytes->data() + old), kChunk, stm);
        bytes->resize(old + got);
        if (got < kChunk)
            return true;
    }
}

// The collections' tables, read once a process.
const std::vector<char32_t>* Collection(const std::string& name)
{
    static std::map<std::string, std::unique_ptr<std::vector<char32_t>>> tables;
    // An empty table is stored as well, so a collection that gave nothing is not read again; it is
    // answered as null. The vectors stay alive in the static map, which is why code maps can hold
    // plain pointers to them.
    auto& slot = tables[name];
    if (!slot)
        slot = std::make_unique<std::vector<char32_t>>(vq::syntax::ReadCidToUnicode(name));
    return slot->empty() ? nullptr : slot.get();
}

}  // namespace

CVqPDECodeMap::~CVqPDECodeMap() = default;

// Encoding and descendant share one try block: a raise while reading the encoding also skips the
// descendant font, leaving the members at their defaults.
void CVqPDECodeMap::Load(CosObj type0)
{
    try {
        const CosObj encoding = GetEntry(type0, "Encoding");
        const std::string name = NameOf(encoding);
        if (name == "Identity-H" || name == "Identity-V") {
            identity_ = true;
            auto identity = std::make_shared<vq::syntax::CodeCidMap>();
            // One code space of two-byte codes from 0 to FFFF. The map holds no CIDs, since Cid
            // answers the code itself once identity_ is set.
            identity->CodeSpace(0, 0xFFFF, 2);
            map_ = std::move(identity);
        } else if (!name.empty()) {
            map_ = vq::syntax::PredefinedCodeCidMap(name);
            if (!map_)
                VQ_REPORT("The font's CMap is not known: its codes are read by its ToUnicode map.",
                          kVqWarnInternalError, 0);
        } else if (VqCosObjGetType(encoding) == CosStream) {
            auto map = std::make_shared<vq::syntax::CodeCidMap>();
            std::vector<std::uint8_t> bytes;
            // A stream over the size cap adds nothing, but the map is still finished and kept.
            if (ReadStream(encoding, &bytes))
                vq::syntax::ReadCMap({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, *map);
            map->Finish();
            // An embedded CMap may build on Identity-H, as writers do.
            if (NameOf(GetEntry(encoding, "UseCMap")).rfind("Identity-", 0) == 0 && !map->HasCids())
                identity_ = true;
            map_ = std::move(map);
        }
        const CosObj descendants = GetEntry(type0, "DescendantFonts");
        if (VqCosObjGetType(descendants) == CosArray && VqCosArrayLength(descendants) > 0)
            LoadDescendant(VqCosArrayGet(descendants, 0));
    } catch (const CVqException&) {
        VQ_REPORT_PREVIOUS("Cannot read the encoding of a composite font, due the preview error.");
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot read the encoding of a composite font, due not enough memory.", kVqErrOutOfMemory, 0);
    }
}

void CVqPDECodeMap::LoadDescendant(CosObj descendant)
{
    const CosObj info = GetEntry(descendant, "CIDSystemInfo");
    const std::string registry = StringOf(GetEntry(info, "Registry"));
    const std::string ordering = StringOf(GetEntry(info, "Ordering"));
    if (registry == "Adobe" && (ordering == "Japan1" || ordering == "GB1" || ordering == "CNS1" ||
                                ordering == "Korea1" || ordering == "KR"))
        collection_ = Collection(registry + "-" + (ordering == "KR" ? "Korea1" : ordering));
    // For other descendant kinds program_ stays empty, so CIDs pass through Gid unchanged and
    // DrawsCid accepts any CID but 0.
    if (NameOf(GetEntry(descendant, "Subtype")) != "CIDFontType2")
        return;
    program_ = GetEntry(GetEntry(descendant, "FontDescriptor"), "FontFile2");
    const CosObj map = GetEntry(descendant, "CIDToGIDMap");
    // Without a stream here, CID and glyph index stay equal.
    if (VqCosObjGetType(map) == CosStream) {
        std::vector<std::uint8_t> bytes;
        if (ReadStream(map, &bytes)) {
            cidToGidIdentity_ = false;
            cidToGid_.resize(bytes.size() / 2);
            // Two bytes per CID, high byte first: bytes 01 2C at offset 10 make CID 5 select glyph
            // 300. An odd last byte is dropped by the halved size.
            for (size_t i = 0; i < cidToGid_.size(); ++i)
                cidToGid_[i] = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
        }
    }
}

// Empty input also answers 0, the same as a missing code space.
int CVqPDECodeMap::CodeLength(const ASUns8* bytes, int length) const
{
    return map_ && length > 0 ? map_->CodeLength(bytes, static_cast<std::size_t>(length)) : 0;
}

std::uint32_t CVqPDECodeMap::Cid(std::uint32_t code, int count) const
{
    if (identity_)
        return code;
    return map_ ? map_->Cid(code, count) : 0;
}

// Fills glyphUnicode_ from three sources in order of trust: a Unicode cmap, then symbol and Mac
// cmaps, then glyph names. A later source fills just the entries still 0.
void CVqPDECodeMap::LoadProgramUnicode()
{
    // Set before any work, so a program that fails to load is not tried again on each query.
    programRead_ = true;
    if (VqCosObjGetType(program_) != CosStream)
        return;
    std::vector<std::uint8_t> data;
    try {
        if (!ReadStream(program_, &data))
            return;
    } catch (const CVqException&) {
        VQ_REPORT_PREVIOUS("Cannot read the font program for its Unicode, due the preview error.");
        return;
    }
    const FT_Library library = CVqPDSysFontManagement::Instance().GetLibrary();
    FT_Face face = nullptr;
    // FreeType does not copy the memory it is given, so data has to outlive the face; it is a
    // local that lasts past FT_Done_Face.
    if (!library || data.empty() ||
        FT_New_Memory_Face(library, data.data(), static_cast<FT_Long>(data.size()), 0, &face) != 0) {
        VQ_REPORT("Cannot create FT_Face from font stream.", kVqErrInternalError, 0);
        return;
    }
    glyphUnicode_.assign(static_cast<size_t>(std::max<FT_Long>(face->num_glyphs, 0)), 0);
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
        FT_UInt gid = 0;
        // FreeType walks the codes in ascending order and the first one wins: a glyph shared by
        // U+0020 and U+00A0 is recorded as U+0020. A glyph index of 0 ends the walk.
        for (FT_ULong c = FT_Get_First_Char(face, &gid); gid != 0; c = FT_Get_Next_Char(face, c, &gid)) {
            if (gid < glyphUnicode_.size() && glyphUnicode_[gid] == 0)
                glyphUnicode_[gid] = static_cast<char32_t>(c);
        }
    }
    // Glyphs a Unicode cmap does not reach: a symbol cmap maps them from
    // F020 to F0FF, a Mac cmap from Mac Roman codes; both read as the
    // byte they end in.
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
        const FT_CharMap map = face->charmaps[i];
        const bool symbol = map->encoding == FT_ENCODING_MS_SYMBOL;
        if ((!symbol && map->encoding != FT_ENCODING_APPLE_ROMAN) || FT_Set_Charmap(face, map) != 0)
            continue;
        const CVqEncodingTable& table =
            symbol ? CVqBuiltinEncodingTables::WinAnsi() : CVqBuiltinEncodingTables::MacRoman();
        FT_UInt gid = 0;
        for (FT_ULong c = FT_Get_First_Char(face, &gid); gid != 0; c = FT_Get_Next_Char(face, c, &gid)) {
            // Lets through 0 to FF and F000 to F0FF. Symbol code F041, for one, is looked up as
            // byte 41 and gives U+0041.
            if (gid >= glyphUnicode_.size() || glyphUnicode_[gid] != 0 || c > 0xF0FF || (c > 0xFF && c < 0xF000))
                continue;
            const ASUns16 u = table.Unicode(static_cast<ASUns8>(c & 0xFF));
            if (u > 0x20 && u != 0xA0)
                glyphUnicode_[gid] = u;
        }
    }
    // Glyphs the cmap does not reach may still be named in the program.
    if (FT_HAS_GLYPH_NAMES(face)) {
        char name[64];
        // Starts at 1 because glyph 0 is .notdef.
        for (FT_UInt gid = 1; gid < glyphUnicode_.size(); ++gid) {
            if (glyphUnicode_[gid] != 0 || FT_Get_Glyph_Name(face, gid, name, sizeof name) != 0)
                continue;
            const vq::syntax::GlyphText text = vq::syntax::GlyphNameText(name);
            // A name that spells several units does not fit the one value kept per glyph, so it is
            // passed over.
            if (text.count == 1)
                glyphUnicode_[gid] = text.units[0];
        }
    }
    FT_Done_Face(face);
}

// A CID past the end of the stored map gives glyph 0.
std::uint32_t CVqPDECodeMap::Gid(std::uint32_t cid) const
{
    if (cidToGidIdentity_)
        return cid;
    return cid < cidToGid_.size() ? cidToGid_[cid] : 0;
}

bool CVqPDECodeMap::DrawsCid(std::uint32_t cid)
{
    if (cid == 0)
        return false;
    if (VqCosObjGetType(program_) != CosStream)
        return true;
    if (!programRead_)
        LoadProgramUnicode();
    // A program that could not be read answers for no glyph.
    const std::uint32_t gid = Gid(cid);
    // The table has one entry per glyph of the program, so its size serves as the glyph count
    // here.
    return gid != 0 && gid < glyphUnicode_.size();
}

// Searches backwards through both tables. If a matching glyph has no CID in the map, the search
// goes on to the next glyph with the same Unicode.
std::uint32_t CVqPDECodeMap::CidOfUnicode(char32_t u)
{
    if (u == 0)
        return 0;
    if (!programRead_)
        LoadProgramUnicode();
    for (std::uint32_t gid = 1; gid < glyphUnicode_.size(); ++gid) {
        if (glyphUnicode_[gid] != u)
            continue;
        if (cidToGidIdentity_)
            return gid;
        for (std::uint32_t cid = 1; cid < cidToGid_.size(); ++cid)
            if (cidToGid_[cid] == gid)
                return cid;
    }
    return 0;
}

// Tries the collection's table first, then the program, and last takes the CID itself as Unicode.
// The collection goes first since it needs no font program to be opened.
char32_t CVqPDECodeMap::CidUnicode(std::uint32_t cid)
{
    if (collection_ && cid < collection_->size() && (*collection_)[cid] != 0)
        return (*collection_)[cid];
    if (!programRead_)
        LoadProgramUnicode();
    const std::uint32_t gid = Gid(cid);
    if (gid < glyphUnicode_.size() && glyphUnicode_[gid] != 0)
        return glyphUnicode_[gid];
    // CIDs the program says nothing of (a font not embedded, a glyph no
    // cmap reaches) read as Unicode, as readers do: the writer's codes are
    // most often Unicode, and a map of their own then turns them into glyphs.
    if (cid >= 0x20 && (cid < 0xD800 || (cid >= 0xE000 && cid < 0xFFFE)))
        return cid;
    // Reached by control values below 20, surrogates from D800 to DFFF, and values from FFFE up.
    return 0;
}
