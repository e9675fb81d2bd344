#pragma once
// A PD document: the document layer's record over one Cos document. A PDDoc
// handle is the address of one. Records are made and deleted only by the PD
// document registry (CVqPDDocManagement), which callers ask whether a handle
// is registered before they read through it.

#include "core/hft/VqTypes.h"

class CVqCosDoc;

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
    CVqCosDoc* GetCosDoc() const { return mCosDoc; }
    void SetCosDoc(CVqCosDoc* cosDoc) { mCosDoc = cosDoc; }

    ASInt32 GetRefCount() const { return mRefCount; }
    // Each records its failure and returns false; neither raises.
    ASBool IncrementRefCount();
    ASBool DecrementRefCount();

private:
    CVqCosDoc* mCosDoc = nullptr;
    ASInt32 mRefCount = 0;
};
