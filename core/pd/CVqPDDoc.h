#pragma once
// A PD document: a Cos document seen as pages, bookmarks and the rest. Made
// and deleted only by the PD document registry (CVqPDDocManagement).

#include "core/hft/VqTypes.h"

class CVqPDDoc {
public:
    // An empty document: no Cos document yet.
    CVqPDDoc() = default;
    ~CVqPDDoc() = default;
    CVqPDDoc(const CVqPDDoc&) = delete;
    CVqPDDoc& operator=(const CVqPDDoc&) = delete;

    CosDoc GetCosDoc() const { return cosDoc_; }
    void SetCosDoc(CosDoc doc) { cosDoc_ = doc; }

private:
    CosDoc cosDoc_ = nullptr;
};
