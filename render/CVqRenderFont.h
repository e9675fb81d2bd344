#pragma once
// Fonts of page content made ready for drawing: the embedded program (Type1,
// CFF, TrueType, OpenType) or an installed stand-in found through fontconfig,
// loaded with FreeType and handed to cairo; Type3 fonts keep their glyph
// procedures. Loaded fonts are kept in a bounded cache.

#include <cairo.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/hft/VqCosTypes.h"

namespace vq::syntax {
class CodeCidMap;
}

namespace vq::render {

struct RenderGlyph {
    unsigned gid = 0;
    double width = 0;       // horizontal displacement in text space units (1/1000 of the size)
    double heightV = -1000;  // vertical displacement (w1y)
    double vx = 0, vy = 0;  // vertical origin offset
    double stretch = 1;     // horizontal scale that fits a stand-in glyph to the file's width
    std::string proc;       // Type3: the CharProcs key
};

class RenderFont {
public:
    enum class Kind { Simple, Composite, Type3 };

    Kind kind = Kind::Simple;
    bool vertical = false;
    bool substituted = false;
    cairo_font_face_t* face = nullptr;  // null for Type3 or a font that could not be loaded
    // Type3: glyph space to text space, and the procedures with their resources.
    double fontMatrix[6] = {0.001, 0, 0, 0.001, 0, 0};
    CosObj charProcs{};
    CosObj resources{};

    ~RenderFont();

    // Type3: the content of a glyph procedure, read once by `read` and kept
    // with the font (at most kMaxKeptProcBytes of them), so that a glyph
    // drawn a thousand times is read once.
    static constexpr std::size_t kMaxKeptProcBytes = 1u << 20;
    std::shared_ptr<const std::string> ProcContent(const std::string& proc,
                                                   const std::function<std::string()>& read);

    // Splits the string into codes and gives each code's glyph. A one-byte
    // code of 32 is the one word spacing applies to (isSpace).
    struct Code {
        RenderGlyph glyph;
        bool isSpace = false;
    };
    void Decode(const std::string& bytes, std::vector<Code>& out) const;

private:
    friend std::shared_ptr<RenderFont> LoadFont(CosObj fontDict, const void* docKey);
    friend struct FontLoader;
    RenderGlyph SimpleGlyph(unsigned code) const;
    RenderGlyph CidGlyph(std::uint32_t cid) const;
    unsigned CollectionGlyph(std::uint32_t cid) const;

    std::array<RenderGlyph, 256> simple_{};
    // Composite: the CMap (code space, code to CID; null for the Identity
    // CMaps) and the CID font.
    std::shared_ptr<const vq::syntax::CodeCidMap> cmap_;
    std::vector<std::uint16_t> cidToGid_;
    bool cidIdentity_ = true;
    std::map<std::uint32_t, double> cidWidths_;
    std::map<std::uint32_t, std::array<double, 3>> cidVertical_;
    // A stand-in for a composite font picks glyphs by the text (ToUnicode).
    std::map<std::uint32_t, unsigned> codeToGid_;
    bool unicodeCodes_ = false;  // a stand-in for a CJK font whose CMap's codes are UTF-16
    // A stand-in for a CJK font under another CMap: the Unicode of its
    // collection's CIDs.
    std::shared_ptr<const std::vector<char32_t>> cidUnicode_;
    std::shared_ptr<const std::vector<char32_t>> cidUcs2_;  // the plain characters of variant forms, tried first
    // A stand-in drawing vertical text: its glyphs' vertical forms.
    std::unordered_map<std::uint16_t, std::uint16_t> verticalGlyphs_;
    double defaultWidth_ = 1000;
    double defaultVy_ = 880, defaultW1_ = -1000;
    void* ftFace_ = nullptr;  // FT_Face, for widths of stand-ins
    std::map<std::string, std::shared_ptr<const std::string>> procs_;
    std::size_t procBytes_ = 0;
};

// The font of a font dictionary; fonts are cached per document key and
// object, at most kMaxCachedFonts at a time. Null when the dictionary is no
// font at all; a font whose program is broken comes back substituted.
std::shared_ptr<RenderFont> LoadFont(CosObj fontDict, const void* docKey);
constexpr std::size_t kMaxCachedFonts = 64;
// Drops the cached fonts of one document (all when null), and lets go of
// what cairo keeps of fonts no longer drawn.
void DropFonts(const void* docKey = nullptr);

}  // namespace vq::render
