#pragma once
// A PD document: a Cos document seen as pages, bookmarks and the rest. Made
// and deleted only by the PD document registry (CVqPDDocManagement); a PDDoc
// handle is the address of one.

#include "core/hft/VqTypes.h"
#include "core/pd/CVqPDFontManagement.h"

class CVqPDDoc {
public:
    // The highest acquire count.
    static constexpr ASInt32 kMaxRefCount = 0xFFFF;

    // An empty document: no Cos document yet, not acquired.
    CVqPDDoc() = default;
    // Does not close the Cos document: VqPDDocClose does, and clears it first.
    ~CVqPDDoc() = default;
    CVqPDDoc(const CVqPDDoc&) = delete;
    CVqPDDoc& operator=(const CVqPDDoc&) = delete;

    // The document's Cos document (owned: closed by VqPDDocClose), or null.
    CosDoc GetCosDoc() const { return cosDoc_; }
    void SetCosDoc(CosDoc doc) { cosDoc_ = doc; }

    // The document's PD fonts, deleted with the document.
    CVqPDFontManagement& Fonts() { return fonts_; }

    ASInt32 GetRefCount() const { return refCount_; }
    // Each records its failure and returns false; neither raises.
    ASBool IncrementRefCount();
    ASBool DecrementRefCount();

private:
    CosDoc cosDoc_ = nullptr;
    ASInt32 refCount_ = 0;
    CVqPDFontManagement fonts_;
};
