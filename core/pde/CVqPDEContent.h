#pragma once
// The top-level elements of one content stream (its children, in content
// order) and the resources dictionary the stream's names refer to.

#include "core/pde/CVqPDEElement.h"

class CVqPDEContent : public CVqPDEElement {
public:
    CVqPDEContent() : CVqPDEElement(kContent) {}

    // A new empty content for a group or container to hold (count 0), or
    // null, reported, when it cannot be made.
    static CVqPDEContent* NewPrivate();

    // Keeps the resources; contents, when given, are to be parsed into this
    // content's elements.
    ASBool CreateFromCosObj(const CosObj* contents, CosObj resources);
    // Copies at most the attribute block's size.
    ASBool GetAttrs(void* buffer, ASInt32 size) const;
    // The number of resources of a kind (kPDEResourceFont, ...), or -1,
    // reported. With an array, a new object (owned by the caller) is stored
    // for each; when one cannot be made the enumeration stops with -1, the
    // objects stored before it staying in the array.
    ASInt32 GetResources(ASInt32 kind, PDEObject* objects);
    CosObj GetResourcesDict() const { return resources_; }
    // Writes the elements as a new indirect stream (no filter) and a new
    // resources dictionary in the document of `cosDoc`; the content itself
    // stays as it is.
    ASBool ToCosObj(CosDoc cosDoc, CosObj* stream, CosObj* resources);

private:
    PDEContentAttrs attrs_{};
    CosObj resources_{};
};
