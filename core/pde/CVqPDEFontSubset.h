#pragma once
// Installed fonts embedded for new text as subsets that grow with the text
// written in them. Embedding keeps the installed font's whole program in
// memory and puts a subset of it in the document (HarfBuzz's subsetter),
// tagged "ABCDEF+Name" and with a ToUnicode map; every text run the content
// writer writes in such a font adds the glyphs of its codes, replacing the
// font's program and map by a larger subset. So a document never holds
// glyphs no text of it has shown, and the whole program is never written.
//
// A subset's tag comes from the program's bytes and the glyphs the subset
// holds: two subsets that hold different glyphs never share a name (readers
// and printers keep fonts by name), the tag changing as the subset grows,
// and the same glyphs of the same installed font get the same tag in every
// document and every run of the program. So a font that an earlier run
// embedded is known by its tag read again from what it holds, goes on
// growing when text is typed in it again, and no document of another maker
// is taken for one of ours.
//
// Simple TrueType fonts in WinAnsiEncoding grow this way (what fonts made
// from installed fonts are), the map from codes to characters being the
// encoding's; and composite fonts made for characters another font lacks
// (ShowChars), whose codes are the face's own glyph numbers.

#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/hft/VqTypes.h"
#include "platform/sys/VqSysFonts.h"

class CVqPDEFontSubsets {
public:
    static CVqPDEFontSubsets& Instance();

    // Embeds program (an installed TrueType font file, whole) into dict, a
    // simple TrueType font in WinAnsiEncoding with a font descriptor: the
    // font and its descriptor take the subset's tagged name, FontFile2 a
    // subset of no glyph but .notdef. False, reported, on failure (dict is
    // then as it was).
    bool Embed(CosObj dict, vq::sys::FontFileBytes program);

    // Whether dict is a font this process grows.
    bool IsGrowing(CosObj dict);
    // Whether two fonts grow from one program.
    bool SameProgram(CosObj dict, CosObj other);

    // Text shown in dict: the glyphs of codes its program lacks and the
    // whole program has are added. True when nothing was needed or the font
    // grew; false, reported, when it could not.
    bool NoteShown(CosObj dict, const ASUns8* bytes, ASInt32 length);

    // The code of dict's encoding for the character u whose glyph the whole
    // program has; -1 when none (or dict is not a growing font).
    ASInt32 CodeFor(CosObj dict, char32_t u);

    // Shows count characters in the installed TrueType face at path (UTF-8)
    // through a composite font of doc (Type0, Identity-H, its CIDFontType2
    // keeping the face's glyph numbers as CIDs) whose program is a subset
    // holding the glyphs of every character shown in it, with their widths
    // (W) and a ToUnicode map. font, when it is such a font of doc for the
    // same face, grows to hold the characters too and is returned; else a
    // new font is made. glyphs[i] gets the CID of chars[i], 0 (the face's
    // missing glyph) where the face has none; widths[i] its advance in
    // thousandths of the size. Raises when the face cannot be read,
    // embedded or subset.
    CosObj ShowChars(CosDoc doc, const char* path, CosObj font, const char32_t* chars, ASInt32 count,
                     ASUns16* glyphs, ASInt16* widths);

    // Forgets every program, at core shutdown.
    void Clear();
    // Forgets what was placed or made in doc's fonts, as doc goes.
    void Forget(CosDoc doc);
    // Whether anything of doc's fonts is recorded.
    bool Records(CosDoc doc) const;

    // False when the program's licence bits forbid subsetting it (it then
    // goes in whole) or it cannot be read.
    static bool MaySubset(std::span<const std::uint8_t> program);
    // What a subset's tag is made from: the whole program's bytes (a
    // digest of them), and the characters the subset shows.
    static std::uint64_t DigestOf(std::span<const std::uint8_t> program);
    static std::string TagOf(std::uint64_t digest, const std::set<char32_t>& characters);
    // The subset of program holding the glyphs of the characters, as a
    // TrueType file; empty when HarfBuzz refuses it.
    static std::vector<std::uint8_t> Subset(std::span<const std::uint8_t> program,
                                            const std::vector<char32_t>& characters);

private:
    struct Program;
    struct Placed;
    struct Face;
    // The face at path, read once.
    Face& FaceAt(const std::string& path);
    // The characters a subset program of face maps that face has glyphs
    // for.
    static std::set<char32_t> HeldCharacters(const Face& face, std::span<const std::uint8_t> program);
    CVqPDEFontSubsets();
    ~CVqPDEFontSubsets();

    // The program a simple font grows from, null when it is none of ours.
    Program* ProgramOf(CosObj dict, std::string* baseFont = nullptr);
    // What dict's program holds now and which of ours it is, read from it
    // when dict is new to us or its program changed.
    Placed& PlacedOf(CosObj dict);
    // Puts a subset of the codes into dict: program, map and what it holds.
    void Place(Program& program, CosObj dict, const std::uint8_t (&codes)[256]);

    // By the font's name without its tag: installed programs of one name
    // may differ.
    std::map<std::string, std::vector<std::unique_ptr<Program>>> programs_;
    std::size_t programCount_ = 0;
    std::map<std::pair<CosDoc, ASUns32>, std::unique_ptr<Placed>> placed_;  // by document and element
    std::map<std::string, std::unique_ptr<Face>> faces_;                    // composite fonts' faces, by path
    // The programs and maps of composite fonts made here: they go when
    // replaced by larger ones.
    std::map<std::pair<CosDoc, ASUns32>, bool> madeComposite_;
};
