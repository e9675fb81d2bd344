#pragma once
// An image XObject or inline image: its stream (made in the scratch document
// for images built here), and the colour space and colour value it was
// created with, each object a counted reference.

#include <string>

#include "core/pde/CVqPDEXObject.h"

class CVqPDEImage : public CVqPDEXObject {
public:
    CVqPDEImage() : CVqPDEXObject(kImage) {}
    ~CVqPDEImage() override;

    // A new image stream from attributes and data (a stream read to its end,
    // else a buffer), encoded through the filters the list names.
    ASBool Create(const PDEImageAttrs& attrs, const ASFixedMatrix* matrix, PDEColorSpace space,
                  const PDEFilterArray* filters, VqASStm data, const ASUns8* buffer, ASInt32 length);
    ASBool CreateFromCosObj(CosObj obj, const ASFixedMatrix* matrix, PDEColorSpace space,
                            const PDEColorValue* value);
    // An inline image: its complete dictionary and its data as they stood
    // in the content (already encoded by the dictionary's filters). The
    // stream is the image's own and goes with it.
    ASBool CreateInline(CosObj dict, const std::string& data, const ASFixedMatrix* matrix);

    ASBool GetAttrs(void* buffer, ASInt32 size) const;
    ASBool IsCosObj(ASBool* result) const;
    // A colour space the caller releases.
    ASBool GetColorSpace(PDEColorSpace* space) const;
    // count receives the Decode array's length; up to size bytes of its
    // values go to a buffer that holds all of them.
    ASBool GetDecodeArray(ASFixed* buffer, ASInt32 size, ASInt32* count) const;
    // The unit square under the element matrix.
    ASBool GetBBox(ASFixedRect* rect) override;

private:
    ASBool ReadAttrs(PDEImageAttrs* attrs) const;

    PDEColorSpace space_ = nullptr;
    PDEColorValue value_{};
    // An inline image's stream, made for this image alone.
    bool ownsStream_ = false;
};
