#pragma once
// One-page PDF fixtures for the renderer's tests: a content stream, its
// resources and the objects they name, assembled with PdfBuilder; font
// programs taken from the installed URW and DejaVu fonts.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "tests/support/PdfBuilder.h"

namespace vqtest {

struct PageFixture {
    std::string name;
    std::string content;
    std::string resources = "<< >>";  // the page's Resources
    // Further objects from number 5 on: (number, dictionary entries, stream
    // data) for streams, or (number, body, "") with an empty dictionary text
    // marked by a leading '!' in the body for plain objects.
    std::vector<std::tuple<int, std::string, std::string>> objects;
    std::string pageEntries = "/MediaBox [0 0 200 200]";
    std::string catalogEntries = "";
};

// An object that is no stream.
inline std::tuple<int, std::string, std::string> Plain(int number, const std::string& body)
{
    return {number, "!" + body, ""};
}

inline std::tuple<int, std::string, std::string> Stream(int number, const std::string& dict, const std::string& data)
{
    return {number, dict, data};
}

inline std::string PdfOf(const PageFixture& f)
{
    PdfBuilder b("%PDF-1.7");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + f.catalogEntries + " >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R " + f.pageEntries + " /Resources " + f.resources +
                    " /Contents 4 0 R >>");
    b.Stream(4, "", f.content);
    int last = 4;
    for (const auto& [number, dict, data] : f.objects) {
        if (!dict.empty() && dict[0] == '!')
            b.Object(number, dict.substr(1));
        else
            b.Stream(number, dict, data);
        last = std::max(last, number);
    }
    b.Section("/Root 1 0 R /Size " + std::to_string(last + 1));
    return b.Bytes();
}

inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A PFB (or PFA) file's parts joined: the cleartext, binary and trailing parts as
// a PDF Type1 font program keeps them, with their lengths.
inline std::string PfbToProgram(const std::string& pfb, int lengths[3])
{
    std::string out;
    std::size_t i = 0;
    bool seenBinary = false;
    lengths[0] = lengths[1] = lengths[2] = 0;
    while (i + 6 <= pfb.size() && static_cast<unsigned char>(pfb[i]) == 0x80 && pfb[i + 1] != 3) {
        const std::uint32_t n = static_cast<unsigned char>(pfb[i + 2]) | static_cast<unsigned char>(pfb[i + 3]) << 8 |
                                static_cast<unsigned char>(pfb[i + 4]) << 16 |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(pfb[i + 5])) << 24;
        out += pfb.substr(i + 6, n);
        const bool binary = pfb[i + 1] == 2;
        seenBinary = seenBinary || binary;
        lengths[binary ? 1 : seenBinary ? 2 : 0] += static_cast<int>(n);
        i += 6 + n;
    }
    if (!out.empty())
        return out;
    // A PFA file: the encrypted part is hexadecimal, which the program keeps binary.
    const std::size_t eexec = pfb.find("eexec");
    const std::size_t mark = pfb.rfind("cleartomark");
    if (eexec == std::string::npos || mark == std::string::npos)
        return {};
    std::size_t start = eexec + 5;
    while (start < pfb.size() && (pfb[start] == '\r' || pfb[start] == '\n' || pfb[start] == ' '))
        ++start;
    std::size_t end = mark;
    while (end > start && (pfb[end - 1] == '0' || pfb[end - 1] == '\r' || pfb[end - 1] == '\n' || pfb[end - 1] == ' '))
        --end;
    auto isHex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    if (!std::all_of(pfb.begin() + static_cast<long>(start), pfb.begin() + static_cast<long>(std::min(start + 4, end)), isHex)) {
        // Already binary: kept as it is.
        lengths[0] = static_cast<int>(start);
        lengths[1] = static_cast<int>(end - start);
        lengths[2] = static_cast<int>(pfb.size() - end);
        return pfb;
    }
    std::string binary;
    int high = -1;
    for (std::size_t i = start; i < end; ++i) {
        const char c = pfb[i];
        const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0)
            continue;
        if (high < 0) {
            high = v;
        } else {
            binary += static_cast<char>(high * 16 + v);
            high = -1;
        }
    }
    out = pfb.substr(0, start) + binary + pfb.substr(end);
    lengths[0] = static_cast<int>(start);
    lengths[1] = static_cast<int>(binary.size());
    lengths[2] = static_cast<int>(pfb.size() - end);
    return out;
}

// The 'CFF ' table of an OpenType font, or "".
inline std::string CffOfOpenType(const std::string& otf)
{
    auto u16 = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(otf[at]) << 8 | static_cast<unsigned char>(otf[at + 1])); };
    auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    if (otf.size() < 12)
        return {};
    const unsigned tables = u16(4);
    for (unsigned t = 0; t < tables && 12 + 16 * (t + 1) <= otf.size(); ++t) {
        const std::size_t rec = 12 + 16 * t;
        if (otf.compare(rec, 4, "CFF ") == 0)
            return otf.substr(u32(rec + 8), u32(rec + 12));
    }
    return {};
}

// A Widths array for codes first..last of a font program, taking each code
// as the Latin-1 character of that number (WinAnsi above 0x9F).
inline std::string WidthsOf(const std::string& program, int first, int last)
{
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    std::string out = "[";
    if (FT_Init_FreeType(&lib) == 0 &&
        FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(program.data()), static_cast<FT_Long>(program.size()), 0,
                           &face) == 0) {
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        for (int c = first; c <= last; ++c) {
            long w = 0;
            const FT_UInt gid = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
            if (gid && FT_Load_Glyph(face, gid, FT_LOAD_NO_SCALE) == 0)
                w = face->glyph->advance.x * 1000L / face->units_per_EM;
            out += std::to_string(w) + " ";
        }
        FT_Done_Face(face);
    }
    if (lib)
        FT_Done_FreeType(lib);
    return out + "]";
}

// A TrueType program whose only cmap is a (3,0) symbol subtable mapping
// first + c to the glyph the program gives character c, for c from 0x20 to
// 0x7E: the form symbolic fonts are embedded in (first 0xF020, or 0x20).
inline std::string SymbolicTrueType(const std::string& ttf, unsigned first)
{
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(ttf[at]) << 8 | static_cast<unsigned char>(ttf[at + 1]));
    };
    auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    auto put16 = [](std::string& s, unsigned v) {
        s += static_cast<char>(v >> 8);
        s += static_cast<char>(v);
    };
    auto put32 = [&](std::string& s, unsigned v) {
        put16(s, v >> 16);
        put16(s, v & 0xFFFF);
    };
    // Glyphs of the characters, through the program's own Unicode cmap.
    std::vector<unsigned> glyphs;
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib) == 0 && FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(ttf.data()),
                                                          static_cast<FT_Long>(ttf.size()), 0, &face) == 0) {
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        for (unsigned c = 0x20; c <= 0x7E; ++c)
            glyphs.push_back(FT_Get_Char_Index(face, c));
        FT_Done_Face(face);
    }
    if (lib)
        FT_Done_FreeType(lib);
    // Format 4: one segment through the glyph array, and the closing one.
    std::string sub;
    const unsigned length = 16 + 2 * 8 + 2 * static_cast<unsigned>(glyphs.size());
    for (unsigned v : {4u, length, 0u, 4u, 4u, 1u, 0u, first + 0x5E, 0xFFFFu, 0u, first, 0xFFFFu, 0u, 1u, 4u, 0u})
        put16(sub, v);
    for (unsigned g : glyphs)
        put16(sub, g);
    std::string cmap;
    for (unsigned v : {0u, 1u, 3u, 0u})
        put16(cmap, v);
    put32(cmap, 12);
    cmap += sub;
    // The table directory again, every table copied but cmap replaced.
    const unsigned tables = u16(4);
    std::vector<std::pair<std::string, std::string>> entries;
    for (unsigned t = 0; t < tables; ++t) {
        const std::size_t rec = 12 + 16 * t;
        const std::string tag = ttf.substr(rec, 4);
        entries.emplace_back(tag, tag == "cmap" ? cmap : ttf.substr(u32(rec + 8), u32(rec + 12)));
    }
    std::string out = ttf.substr(0, 12);
    std::size_t offset = 12 + 16 * entries.size();
    std::string body;
    for (const auto& [tag, data] : entries) {
        out += tag;
        put32(out, 0);  // checksums are not checked by readers of embedded programs
        put32(out, static_cast<unsigned>(offset + body.size()));
        put32(out, static_cast<unsigned>(data.size()));
        body += data;
        body.append((4 - data.size() % 4) % 4, '\0');
    }
    return out + body;
}

// A TrueType program with its cmap replaced by the given subtables, each
// mapping codes to the glyphs the program gives characters (code,
// character pairs), and with its glyph names dropped when `nameless` (a
// version 3 post table, as subsets carry).
struct CmapSubtable {
    unsigned platform, encoding;
    std::vector<std::pair<unsigned, char32_t>> codes;
};
inline std::string TrueTypeWithCmaps(const std::string& ttf, const std::vector<CmapSubtable>& subtables, bool nameless)
{
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(ttf[at]) << 8 | static_cast<unsigned char>(ttf[at + 1]));
    };
    auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    auto put16 = [](std::string& s, unsigned v) {
        s += static_cast<char>(v >> 8);
        s += static_cast<char>(v);
    };
    auto put32 = [&](std::string& s, unsigned v) {
        put16(s, v >> 16);
        put16(s, v & 0xFFFF);
    };
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib) || FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(ttf.data()),
                                                     static_cast<FT_Long>(ttf.size()), 0, &face))
        return {};
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    // Format 4, a segment per code (by idDelta) and the closing one.
    std::string cmap, subs;
    put16(cmap, 0);
    put16(cmap, static_cast<unsigned>(subtables.size()));
    for (const CmapSubtable& t : subtables) {
        std::vector<std::pair<unsigned, unsigned>> map;
        for (const auto& [code, c] : t.codes)
            map.emplace_back(code, FT_Get_Char_Index(face, c));
        std::sort(map.begin(), map.end());
        map.emplace_back(0xFFFF, 0xFFFF + 1);
        const unsigned segments = static_cast<unsigned>(map.size());
        std::string sub;
        for (unsigned v : {4u, 16 + 8 * segments, 0u, 2 * segments, 0u, 0u, 0u})
            put16(sub, v);
        for (const auto& m : map)
            put16(sub, m.first);
        put16(sub, 0);
        for (const auto& m : map)
            put16(sub, m.first);
        for (const auto& m : map)
            put16(sub, (m.second - m.first) & 0xFFFF);
        for (std::size_t i = 0; i < map.size(); ++i)
            put16(sub, 0);
        put16(cmap, t.platform);
        put16(cmap, t.encoding);
        put32(cmap, static_cast<unsigned>(4 + 8 * subtables.size() + subs.size()));
        subs += sub;
    }
    cmap += subs;
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    const unsigned tables = u16(4);
    std::string out = ttf.substr(0, 12), body;
    const std::size_t offset = 12 + 16 * tables;
    for (unsigned t = 0; t < tables; ++t) {
        const std::size_t rec = 12 + 16 * t;
        const std::string tag = ttf.substr(rec, 4);
        std::string data = tag == "cmap" ? cmap : ttf.substr(u32(rec + 8), u32(rec + 12));
        if (tag == "post" && nameless && data.size() >= 32) {
            data.resize(32);
            data.replace(0, 4, std::string("\0\3\0\0", 4));
        }
        out += tag;
        put32(out, 0);
        put32(out, static_cast<unsigned>(offset + body.size()));
        put32(out, static_cast<unsigned>(data.size()));
        body += data;
        body.append((4 - data.size() % 4) % 4, '\0');
    }
    return out + body;
}

}  // namespace vqtest
