#pragma once
// The document layer's one way into the page content layer above it: pages
// own their content as page content objects and write it back, and the text
// finders read the fonts of shown text. The page content layer implements
// this interface and the start-up object plugs it in. Until then this class
// itself stands in and refuses everything with "The page content layer is
// not available.", so the document layer never calls into the layer above
// it by name.

#include <vector>

#include "core/hft/VqPDETypes.h"
#include "core/hft/VqTypes.h"

class CVqPDContentLink {
public:
    // The plugged implementation, or the refusing stand-in.
    static CVqPDContentLink& Get() { return plugged_ ? *plugged_ : StandIn(); }
    // Null unplugs.
    static void Plug(CVqPDContentLink* link);

    // Counted references of page content objects of any kind, null allowed:
    // Acquire is false, reported, at the reference limit; Release deletes
    // the object at the release that finds its count at 0.
    virtual bool Acquire(PDEObject object);
    virtual void Release(PDEObject object);
    // The holders beyond the first (0 for a null object).
    virtual ASInt32 RefCount(PDEObject object);
    // Makes `field` a counted reference to `value`: acquires the new object
    // before it releases the old, so the same object survives. False, with
    // the field unchanged, when the new one cannot be acquired.
    template <class Handle>
    bool ReplaceRef(Handle& field, Handle value)
    {
        if (value && !Acquire(reinterpret_cast<PDEObject>(value)))
            return false;
        Release(reinterpret_cast<PDEObject>(field));
        field = value;
        return true;
    }

    // The page content of a page's contents (null for none) and resources,
    // count 0 with the caller as its one holder; raises on failure.
    virtual PDEContent CreateContent(const CosObj* contents, const CosObj* resources);
    // The content stream's bytes and the resources it names, made in cosDoc;
    // false, reported, on failure.
    virtual bool WriteContent(PDEContent content, CosDoc cosDoc, std::vector<char>* bytes, CosObj* resources);

    // The font of a font dictionary, count 0 with the caller as its one
    // holder; raises on failure. The other font operations record their
    // failure and answer false or -1.
    virtual PDEFont CreateFont(const CosObj* dict);
    virtual ASBool GetFontDict(PDEFont font, CosObj* dict);
    // The font's bounding box in glyph space (1000 units an em).
    virtual ASBool GetFontBBox(PDEFont font, ASFixedRect* box);
    virtual ASBool GetWidthTable(PDEFont font, const ASInt16** widths);
    // Width of the one-byte code 32.
    virtual ASInt32 GetSpaceWidth(PDEFont font);
    // Bytes of the first code of `bytes`, never more than `length`.
    virtual ASInt32 GetCodeLength(PDEFont font, const ASUns8* bytes, ASInt32 length);
    // Units written into `buffer` (`units` long).
    virtual ASInt32 TranslateToUnicode(PDEFont font, const ASUns8* bytes, ASInt32 length, ASUns16* buffer,
                                       ASInt32 units);
    // Sum of glyph-space widths of the codes of `bytes`; `spaces` (may be
    // null) counts one-byte codes 32.
    virtual ASInt32 SumWidths(PDEFont font, const ASUns8* bytes, ASInt32 length, ASInt32* spaces);

    CVqPDContentLink() = default;
    virtual ~CVqPDContentLink() = default;
    CVqPDContentLink(const CVqPDContentLink&) = delete;
    CVqPDContentLink& operator=(const CVqPDContentLink&) = delete;

private:
    static CVqPDContentLink& StandIn();
    static inline CVqPDContentLink* plugged_ = nullptr;
};
