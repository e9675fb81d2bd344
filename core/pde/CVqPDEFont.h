#pragma once
// A font of page content: the document font of a font dictionary, plus what
// editing text needs (widths summed over shown bytes, their Unicode text,
// the installed font that matches it, embedding of that font's program).
// Everything beyond the document font is found on first need and kept.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/hft/VqPDSysFontTypes.h"
#include "core/pde/CVqPDEObject.h"
#include "syntax/VqGlyphNames.h"

class CVqPDECodeMap;
class CVqToUnicodeTable;

class CVqPDEFont : public CVqPDEObject {
public:
    CVqPDEFont();
    ~CVqPDEFont() override;

    // Usable once a document font is attached.
    ASBool IsValid() override;

    // The internal operations below record their failure and return false
    // (or -1); none raises.

    // Attaches the document font of `dict` (a font dictionary).
    ASBool AttachCosObj(CosObj dict);
    // Builds a font dictionary in the scratch document from the record and
    // attaches it. `widths` is indexed by code; `stm` may be null.
    ASBool CreateFromAttributes(const PDEFontAttributes& attrs, ASInt32 first, ASInt32 last, const ASInt32* widths,
                                ASAtom encoding, VqASStm stm, ASInt32 length1, ASInt32 length2, ASInt32 length3);
    // Fills the record; what earlier steps wrote stays when a step fails.
    ASBool GetAttributes(PDEFontAttributes* attrs);
    // The record's box, kept from the first record that could be filled:
    // every character box of the font's text asks for it.
    ASBool GetFontBBox(ASFixedRect* bbox);
    // The matching installed font, found once (by the name without a subset
    // tag); null is a success when none matches.
    ASBool GetSysFont(PDSysFont* font);
    // Embeds the matching installed TrueType program as FontFile2.
    ASBool EmbedNow();
    ASBool GetWidthTable(const ASInt16** widths);
    // Sum of glyph-space widths of the codes of `bytes`; -1 on failure.
    // `spaces` (may be null) counts one-byte codes 32.
    ASInt32 SumWidths(const ASUns8* bytes, ASInt32 length, ASInt32* spaces);
    // Width of the one-byte code 32; -1 when it cannot be summed.
    ASInt32 GetSpaceWidth();
    // Bytes of the first code of `bytes`, never more than `length`; -1 on
    // failure.
    ASInt32 GetCodeLength(const ASUns8* bytes, ASInt32 length);
    // Whether every code is one byte: a simple font, once GetCodeLength or
    // SumWidths has read what the font is.
    bool HasOneByteCodes() const { return kind_ == Kind::kSimple; }
    // Null on failure; an empty table for a font without ToUnicode.
    CVqToUnicodeTable* GetToUnicodeTable();
    // Units written into `buffer` (`units` long), or -1.
    ASInt32 TranslateToUnicode(const ASUns8* bytes, ASInt32 length, ASUns16* buffer, ASInt32 units);
    // Bytes written through the ToUnicode table (twice the units), or -1.
    ASInt32 TranslateGlyphIdsToUnicode(const ASUns8* bytes, ASInt32 length, ASUns16* buffer, ASInt32 size);
    // Union of the characters' boxes and the origin, one byte a character,
    // in text space units (16.16).
    ASBool SumBBoxes(const ASUns8* bytes, ASInt32 length, ASFixedRect* rect);
    ASBool SetWidths(ASInt32 first, ASInt32 last, const ASInt16* widths);
    // The one-byte code this font shows as u and draws with a glyph of its
    // own; -1 when none (a composite font, or no code fits).
    ASInt32 EncodeChar(char32_t u);
    // The same for any font: the code's bytes (one to four, as the font's
    // code space has them) put into `code`, their count; 0 when none.
    ASInt32 EncodeCode(char32_t u, ASUns8 code[4]);
    ASBool GetCosObj(CosObj* obj);

    PDFont GetPDFont() const { return docFont_; }

private:
    void Clear();
    // The face of the embedded program, opened once; false when it cannot
    // be read.
    ASBool OpenEmbeddedFace();
    ASBool GetCharBBox(ASUns8 code, ASInt32 box[4]);
    // Whether a reader draws code with a glyph: an advance and, for an
    // embedded program, a glyph it finds as readers look glyphs up.
    bool DrawsCode(ASUns8 code, char32_t text);
    // The text of every one-byte code, read once for EncodeChar.
    std::unique_ptr<std::u16string[]> codeTexts_;
    // A composite font's codes by the one character each reads as and
    // draws a glyph for, read once for EncodeCode.
    std::unique_ptr<std::map<char32_t, std::string>> compositeCodes_;
    void ReadCompositeCodes();

    PDFont docFont_ = nullptr;
    PDSysFont sysFont_ = nullptr;
    bool fontBoxRead_ = false;
    ASFixedRect fontBox_{};
    ASInt32 spaceWidth_ = 0;
    FT_Face face_ = nullptr;
    std::vector<std::uint8_t> fontData_;
    std::unique_ptr<CVqToUnicodeTable> toUnicode_;
    // Whether the font dictionary has a ToUnicode map: -1 until read. Code
    // lengths are asked for every code shown, so the answer is kept.
    int hasToUnicode_ = -1;

    // What the font is, read once: a simple font's codes are single bytes;
    // a composite font's follow its encoding CMap (codeMap_).
    enum class Kind { kUnread, kSimple, kComposite };
    void ReadKind();
    Kind kind_ = Kind::kUnread;
    // ToUnicode given as the name Identity-H or -V: a code is its Unicode.
    bool identityToUnicode_ = false;
    std::unique_ptr<CVqPDECodeMap> codeMap_;
    // The text of the one-byte codes of a simple font whose encoding the
    // embedded program holds (no Encoding, or Differences over no base):
    // the program's glyph names, read once. codeKnown_[c] is false where
    // the document font's own table answers.
    void ReadBuiltinEncoding();
    bool builtinRead_ = false;
    // The font's Encoding could not be read as a table (Differences with a
    // name before any code, a string among its names): codes are read
    // from what of it can be read.
    bool encodingUnreadable_ = false;
    bool builtin_ = false;
    vq::syntax::GlyphText builtinText_[256] = {};
    bool codeKnown_[256] = {};
    // The text of the glyphs the Differences name, read once: a ligature's
    // name gives all its letters.
    void ReadDifferences();
    bool differencesRead_ = false;
    std::unique_ptr<vq::syntax::GlyphText[]> differences_;
    // Units of one code, by the kind of font; false on failure (reported).
    bool CodeText(const ASUns8* bytes, ASInt32 length, std::u16string* text);
};

// Operations of the family that no table offers; like the table's, they
// raise on failure.
// Copies the widths of codes 0 to 255.
void VqPDEFontGetWidths(PDEFont font, ASInt16 widths[256]);
// Bytes written through the font's ToUnicode map (twice the UTF-16 units).
ASInt32 VqPDEFontTranslateGlyphIdsToUnicode(PDEFont font, const ASUns8* bytes, ASInt32 length, ASUns16* buffer,
                                            ASInt32 size);
