#pragma once
// A PD font: the document layer's view of one font dictionary. Every answer
// is read from the dictionary on first request and kept; the font program is
// never parsed. Fonts are made and owned by their document's registry
// (CVqPDFontManagement); a PDFont handle is the address of one.
//
// The working dictionary of a Type0 font is its descendant's; the name, box,
// widths and embedding state come from it. The code-to-Unicode table comes
// from the font's own Encoding.

#include "core/hft/VqTypes.h"

class CVqPDFont {
public:
    // Units of a code-to-Unicode table: one per one-byte code.
    static constexpr int kTableUnits = 256;
    static constexpr int kWidthCount = 65536;
    static constexpr int kNameSize = 64;

    explicit CVqPDFont(CosObj dict);
    ~CVqPDFont();
    CVqPDFont(const CVqPDFont&) = delete;
    CVqPDFont& operator=(const CVqPDFont&) = delete;

    // Whether the dictionary's Type is the name Font; records nothing.
    ASBool IsValid() const;

    // The internal operations below record their failure and return false
    // (or -1, or null); none raises.

    // Subtype() then holds the Subtype name.
    ASBool GetSubtype();
    // For a Type0 font, Descendant() then holds the font of DescendantFonts[0].
    ASBool GetDescendant();
    // Name() then holds BaseFont (else Name), at most 63 characters.
    ASBool GetName();
    // The name is read again at its next use (BaseFont was changed).
    void ForgetName() { name_[0] = 0; }
    // The name, widths and code map are read again at their next use: the
    // font grew (a subset's name, W and ToUnicode changed). The width
    // table keeps its place.
    void Reread();
    // BBox() then holds the font box: FontBBox of the descriptor, else a
    // standard font's.
    ASBool GetBBox();
    // The width of every code (simple fonts) or CID (CID fonts), from Widths
    // or W, else a standard font's metrics (StandInWidths); the table lives
    // as long as the font.
    ASBool GetWidths(const ASInt16** widths);
    // Writes FirstChar, LastChar and Widths for codes first to last (0 to
    // 255) of `widths` (256 values) and updates the kept widths. A standard
    // font, null widths or last below first change nothing.
    ASBool SetWidths(ASInt32 first, ASInt32 last, const ASInt16* widths);
    // Whether the descriptor has FontFile, FontFile2 or FontFile3.
    ASBool IsEmbedded(ASBool* embedded);
    // A new code-to-Unicode table (kTableUnits units, freed with VqASMemFree)
    // from the font's Encoding and Differences, or null.
    ASUns16* AcquireUnicodeTable();
    // The units of `count` bytes (negative: up to the first zero byte), one
    // per byte, written while `length` allows (no terminator); the number
    // written, the whole count without a buffer, or -1.
    ASInt32 ToUnicode(const ASUns8* bytes, ASInt32 count, ASUns16* buffer, ASInt32 length);

    ASAtom Subtype() const { return subtype_; }
    CVqPDFont* Descendant() const { return descendant_; }
    const char* Name() const { return name_; }
    const ASFixedRect& BBox() const { return bbox_; }
    CosObj GetCosObj() const { return dict_; }

private:
    // The descendant's dictionary for a Type0 font, else the font's own.
    ASBool GetWorkingDict(CosObj* dict);
    // The widths of codes 0 to 255 of a simple font without Widths: those
    // of the glyphs its codes name, through its encoding, in the standard
    // font of its name or the one that stands in for it
    // (VqStandInStandardFont); Symbol's and ZapfDingbats' by their own codes.
    ASBool StandInWidths(ASInt16* work, CosObj dict);

    ASAtom subtype_;
    CVqPDFont* descendant_;
    ASFixedRect bbox_;
    // kWidthCount values once read (GetWidths), else null: most fonts show
    // one-byte codes, and the table's untouched pages cost nothing.
    ASInt16* widths_;
    ASInt16 widthsLoaded_;
    char name_[kNameSize];
    ASUns16* unicodeTable_;
    CosObj dict_;
};
