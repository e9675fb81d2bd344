#pragma once
// The companion of the text mark writer that owns the mark's font: one of
// the standard 14 Type1 fonts or a system font from the core's system-font
// table, the text colour and outline flag, measuring text, and adding the
// font to a page's resources under a free "VqF" name. Also the list of a
// document's named destinations.

#include <string>
#include <vector>

#include "core/hft/VqTypes.h"
#include "plugins/marks/CMarkWriter.h"

namespace marks {

class CMarkFontWriter : public CMarkWriter {
public:
    // Times-Roman; the font stays empty when it cannot be made.
    CMarkFontWriter();
    ~CMarkFontWriter() override;

    void SetDocument(CBPDoc* doc) override
    {
        CMarkWriter::SetDocument(doc);
        mCopiedFontDoc = nullptr;
    }

    void SetTextColor(double r, double g, double b);
    void GetTextColor(double* r, double* g, double* b) const;
    void SetOutline(bool on) { mOutline = on; }
    // Border colour and text colour to the same value.
    void SetBorderAndTextColor(double r, double g, double b);
    // One of the standard 14 fonts; Symbol and ZapfDingbats keep their own
    // encoding, the others are WinAnsiEncoding. False without a document or
    // when the font cannot be made (the previous font is then gone).
    bool SetStandardFont(const char* name);
    // An installed font by name; when none has that name the current font
    // stays and the answer is still true.
    bool SetSystemFont(const char* name, bool embed);
    ASInt32 CountSystemFonts() const;
    // "" past the end.
    std::string GetSystemFontName(ASInt32 index) const;
    // Every installed font's name in the enumeration's order, read in one
    // pass (naming them one index at a time walks the list once per name).
    static std::vector<std::string> SystemFontNames();
    // The box of bytes (in the font's encoding) drawn at size, with its
    // baseline at 0. Answers true even when measuring failed (the box then
    // stays as it was).
    bool MeasureText(const std::string& bytes, ASFixedRect* box, double size);
    // Adds the font to page pageIndex under a free "VqF" name.
    bool AddFontResource(ASInt32 pageIndex);

    const std::string& GetFontResourceName() const { return mFontName; }
    bool IsOutline() const { return mOutline; }
    bool IsEmbedded() const { return mEmbedded; }
    bool IsStandardFont() const { return mStandard; }
    // Symbol or ZapfDingbats: text is written in the font's own encoding.
    bool IsSymbolic() const { return mSymbolic; }
    PDEFont GetFont() const { return mFont; }

private:
    void ReleaseFont();

    PDEColorSpace mColorSpace = nullptr;
    PDEGState mGState{};
    double mTextColor[3] = {0, 0, 0};
    bool mOutline = false;
    bool mEmbedded = false;
    PDEFont mFont = nullptr;
    std::string mFontName;
    bool mStandard = true;
    bool mSymbolic = false;
    // The font's copy in the document written last.
    CosObj mCopiedFont{};
    CosDoc mCopiedFontDoc = nullptr;
};

// The "Dests" name tree of a document and the keys collected from it.
class CDestsNameTree {
public:
    static constexpr std::size_t kMaxNames = 65536;

    explicit CDestsNameTree(PDDoc doc);
    bool IsValid() const;
    bool Create();
    // Collects the keys that are strings, at most kMaxNames.
    void CollectNames();
    ASInt32 GetCount() const { return static_cast<ASInt32>(mNames.size()); }
    std::string GetName(ASInt32 index) const;
    bool Get(const std::string& name, CosObj* value) const;
    // Creates the tree when the document has none.
    bool Put(const std::string& name, CosObj destination);
    bool Remove(const std::string& name);

private:
    PDDoc mDoc;
    CosObj mTree{};
    std::vector<std::string> mNames;
};

}  // namespace marks
