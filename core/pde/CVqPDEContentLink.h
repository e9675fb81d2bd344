#pragma once
// The page content layer as the document layer reaches it: page content
// objects, their writer and the fonts of shown text, behind the interface
// the document layer declares. The start-up object plugs the one instance in.

#include "core/pd/CVqPDContentLink.h"

class CVqPDEContentLink final : public CVqPDContentLink {
public:
    static CVqPDEContentLink& Instance();

    bool Acquire(PDEObject object) override;
    void Release(PDEObject object) override;
    ASInt32 RefCount(PDEObject object) override;
    PDEContent CreateContent(const CosObj* contents, const CosObj* resources) override;
    bool WriteContent(PDEContent content, CosDoc cosDoc, std::vector<char>* bytes, CosObj* resources) override;
    PDEFont CreateFont(const CosObj* dict) override;
    ASBool GetFontDict(PDEFont font, CosObj* dict) override;
    ASBool GetFontBBox(PDEFont font, ASFixedRect* box) override;
    ASBool GetWidthTable(PDEFont font, const ASInt16** widths) override;
    ASInt32 GetSpaceWidth(PDEFont font) override;
    ASInt32 GetCodeLength(PDEFont font, const ASUns8* bytes, ASInt32 length) override;
    ASInt32 TranslateToUnicode(PDEFont font, const ASUns8* bytes, ASInt32 length, ASUns16* buffer,
                               ASInt32 units) override;
    ASInt32 SumWidths(PDEFont font, const ASUns8* bytes, ASInt32 length, ASInt32* spaces) override;

private:
    CVqPDEContentLink() = default;
};
