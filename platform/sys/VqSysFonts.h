#pragma once
// The fonts installed on the machine, as the font configuration lists them,
// and the embedding of an installed font file.

#include <cstdint>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct _FcConfig;

namespace vq::sys {

// The font configuration is read once and kept while the configuration
// file named by FONTCONFIG_FILE and the folders of fonts stay as they were:
// listing the fonts and describing a face of them cost a look at those
// folders, not a new reading of every font.
//
// Which fonts are installed is read from the standard font folders alone
// (NewFontFoldersConfig), unless FONTCONFIG_FILE, FONTCONFIG_PATH or
// FONTCONFIG_SYSROOT ask for another configuration: reading the whole
// configuration, with its every rule, costs several times more, and only
// choosing what stands in for a font (NearestInstalledFaces) needs its
// rules.

// A new fontconfig configuration of the standard font folders and caches
// (those of fontconfig's own configuration: /usr/share/fonts,
// /usr/local/share/fonts, the user's fonts folders) with no rules, its fonts
// built; null when fontconfig refuses it. The caller destroys it.
_FcConfig* NewFontFoldersConfig();

// The paths (UTF-8) of the installed font files, in the order the font
// configuration gives them, each once. False, with the list empty, when the
// font configuration cannot be read; a machine without fonts gives true and
// an empty list.
bool InstalledFontFiles(std::vector<std::string>& paths);

// What the font configuration says of one installed face, as a logical-font
// description would give it.
struct InstalledFaceDescription {
    std::int32_t weight = 0;      // 400 regular, 700 bold, ...
    bool italic = false;          // italic or oblique
    bool fixedPitch = false;      // every glyph has the same advance
    bool symbolCharset = false;   // covers no Latin letters
};

// One installed font file as the font configuration's index describes its
// first face (the face a font program opens by default), read without
// opening the file.
struct InstalledFace {
    std::string path;            // UTF-8
    // The face index fontconfig describes: 0, or -1 when it lists none of
    // the file's faces under 0 (the description is then not the first face's).
    std::int32_t index = 0;
    // The PostScript name as FreeType gives it; empty when fontconfig gives
    // none, one it may have made up from the family (FreeType gave none), or
    // one of a variable font.
    std::string postScriptName;
    std::string family;          // the first family name, whole
    std::string format;          // FreeType's driver: "TrueType", "CFF", "Type 1", ...
    bool outline = false;        // scalable outlines (a glyf table under "TrueType")
    bool bold = false;           // weight bold or heavier
    bool italic = false;         // italic or oblique
    bool hasCharacters = false;  // its Unicode or symbol map covers some character
    // What DescribeInstalledFace gives for the family at weight 700 when
    // bold, else 400, and the face's slant; `described` false when nothing.
    bool described = false;
    InstalledFaceDescription description;
};

// The installed font files in the order of InstalledFontFiles, each once,
// with what the index says of the first face. False, with the list empty,
// when the font configuration cannot be read.
bool InstalledFaces(std::vector<InstalledFace>& faces);

// The first installed face of the family `family` (exact name) whose weight
// is `weight` and whose italic state is `italic`. False when there is none or
// the font configuration cannot be read.
bool DescribeInstalledFace(const char* family, std::int32_t weight, bool italic, InstalledFaceDescription& out);

// What a document says of a font it has no glyph for: the nearest installed
// faces that have one are asked for by it.
struct FaceWish {
    std::string name;        // the font's name, a subset tag dropped ("LiberationMono-Bold")
    bool bold = false;
    bool italic = false;
    bool fixedPitch = false;
    bool serif = false;
};

// The wish for a document's font from its BaseFont (a subset tag
// "ABCDEF+" dropped) and its font descriptor's Flags (0 when it has none):
// fixed pitch, serif, italic and bold by the flags, bold and italic also by
// the name ("Bold", "Black", "Heavy"; "Italic", "Oblique").
FaceWish WishForFont(const std::string& baseFont, std::int32_t flags);

// The installed faces that have a glyph for the character ch, nearest to
// the wish first: the face of that PostScript name, then the faces of that
// family (the closest weight and slant first), then those the font
// configuration would put in the font's place (its aliases of the family,
// then faces of the same kind: monospaced, serif or sans serif). Each as its
// file's path (UTF-8), once. False when the font configuration cannot be
// read.
bool NearestInstalledFaces(const FaceWish& wish, char32_t ch, std::vector<std::string>& paths);

// The answer of EmbedFontFile.
enum class EmbedFontResult {
    kOk,
    kCannotRead,    // missing, unreadable or too large
    kNotTrueType,   // not a single TrueType face (collections and CFF fonts too)
    kNotEmbeddable  // the font's embedding-permission bits forbid it
};

// Files larger than this are refused before they are read.
inline constexpr std::uint64_t kMaxEmbedFontBytes = 64u << 20;

// A font file's bytes, read-only: mapped from the file, so that only what a
// reader looks at is ever loaded (a subset of a few glyphs reads a few
// tables of some hundreds of kilobytes), or held in memory.
class FontFileBytes {
public:
    FontFileBytes() = default;
    explicit FontFileBytes(std::vector<std::uint8_t> held) : held_(std::move(held)) {}
    FontFileBytes(FontFileBytes&& other) noexcept;
    FontFileBytes& operator=(FontFileBytes&& other) noexcept;
    FontFileBytes(const FontFileBytes&) = delete;
    FontFileBytes& operator=(const FontFileBytes&) = delete;
    ~FontFileBytes() { Reset(); }

    const std::uint8_t* data() const { return mapped_ ? mapped_ : held_.data(); }
    std::size_t size() const { return mapped_ ? mappedSize_ : held_.size(); }
    bool empty() const { return size() == 0; }
    // Maps the open file `fd` of `size` bytes (over 0), or reads it where it
    // cannot be mapped; false, and empty, when neither works.
    bool Take(int fd, std::size_t size);
    void Reset();

private:
    std::vector<std::uint8_t> held_;
    const std::uint8_t* mapped_ = nullptr;
    std::size_t mappedSize_ = 0;
};

// The bytes of the TrueType font file at `path` (UTF-8), for embedding in a
// document: the whole file, unchanged. Refused, with `bytes` empty, when its
// OS/2 embedding permission is a restricted licence or bitmaps only.
EmbedFontResult EmbedFontFile(const char* path, FontFileBytes& bytes);
typedef EmbedFontResult (*EmbedFontFileProc)(const char* path, FontFileBytes& bytes);

}  // namespace vq::sys
