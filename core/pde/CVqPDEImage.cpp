/*
 * Builds images in three ways: a new stream from attributes and data, a wrap around an existing
 * Cos stream, and an inline image's stream that is destroyed with the object. From then on the
 * stream's dictionary is what counts: attributes, colour space and Decode are read from it at each
 * request, not from the values given at creation. The graphics state supplies the rendering intent
 * when the dictionary names none, and the colour space of a stencil mask. Create, GetAttrs,
 * GetColorSpace and GetDecodeArray catch a raise, report it and return false; their table services
 * then raise the last reported error.
 */
#include "core/pde/CVqPDEImage.h"

#include <algorithm>
#include <cstring>

#include "core/as/CVqAtomManagement.h"
#include "core/as/VqASStmCloser.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"
#include "core/pde/CVqPDEColorSpace.h"
#include "core/pde/CVqPDEDefaults.h"
#include "core/pde/CVqPDEDeviceNColors.h"
#include "core/pde/CVqPDEPattern.h"

namespace {

using Predef = VqPredefinedAtom;

CosDoc Scratch() { return CVqPDEDefaults::Instance().GetScratchCosDoc(); }

CosObj Entry(CosObj dict, Predef key) { return VqCosDictGet(dict, VqAtom(key)); }

// The type is tested first, so an entry that is absent or not a boolean counts as false.
bool IsTrue(CosObj obj) { return VqCosObjGetType(obj) == CosBoolean && VqCosBooleanValue(obj); }

// Cos numbers come as integers or as fixed values. An integer is scaled, so 1 and 1.0 both give
// ASFixedOne.
ASFixed NumberValue(CosObj obj)
{
    return VqCosObjGetType(obj) == CosInteger ? VqCosIntegerValue(obj) * ASFixedOne : VqCosFixedValue(obj);
}

}  // namespace

CVqPDEImage::~CVqPDEImage()
{
    // Pages of inline images would otherwise pile up in the scratch
    // document for the library's whole life.
    if (ownsStream_) {
        // An exception leaving a destructor would end the process, so a failed destroy is dropped
        // and the references below are still released.
        try {
            VqCosObjDestroy(CosObject());
        } catch (const CVqException&) {
        }
    }
    ReleaseRef(space_);
    ReleaseRef(value_.deviceNColors);
    ReleaseRef(value_.pattern);
}

// Fills a dictionary first and then makes the stream with it, since the stream takes its
// attributes from that dictionary. The colour space is only written into the dictionary; space_ is
// not set here.
ASBool CVqPDEImage::Create(const PDEImageAttrs& attrs, const ASFixedMatrix* matrix, PDEColorSpace space,
                           const PDEFilterArray* filters, VqASStm data, const ASUns8* buffer, ASInt32 length)
{
    try {
        const CosDoc doc = Scratch();
        const CosObj dict = VqCosNewDict(doc, false, 8);
        VqCosDictPut(dict, VqAtom(Predef::Type), VqCosNewName(doc, false, VqAtom(Predef::XObject)));
        VqCosDictPut(dict, VqAtom(Predef::Subtype), VqCosNewName(doc, false, VqAtom(Predef::Image)));
        VqCosDictPut(dict, VqAtom(Predef::Width), VqCosNewInteger(doc, false, attrs.width));
        VqCosDictPut(dict, VqAtom(Predef::Height), VqCosNewInteger(doc, false, attrs.height));
        VqCosDictPut(dict, VqAtom(Predef::BitsPerComponent), VqCosNewInteger(doc, false, attrs.bitsPerComponent));
        if (attrs.intent != ASAtomNull)
            VqCosDictPut(dict, VqAtom(Predef::Intent), VqCosNewName(doc, false, attrs.intent));
        if (space) {
            CosObj cs;
            // A space that cannot give its Cos object leaves the image without a ColorSpace entry;
            // creation goes on.
            if (space->GetCosObj(&cs))
                VqCosDictPut(dict, VqAtom(Predef::ColorSpace), cs);
        }
        // The Decode and Interpolate bits, 0x08 and 0x04, are the same ones ReadAttrs sets when it
        // finds these entries.
        if (attrs.flags & 0x08) {
            const CosObj decode = VqCosNewArray(doc, false, 8);
            for (ASInt32 i = 0; i < 8; ++i)
                VqCosArrayInsert(decode, i, VqCosNewFixed(doc, false, attrs.decode[i]));
            VqCosDictPut(dict, VqAtom(Predef::Decode), decode);
        }
        if (attrs.flags & 0x04)
            VqCosDictPut(dict, VqAtom(Predef::Interpolate), VqCosNewBoolean(doc, false, 1));
        const ASInt32 count = filters ? filters->count : 0;
        // A single filter is written as a plain name, with DecodeParms only when it has some.
        // Several filters become two arrays side by side; there a null parms entry is inserted
        // too, so that index i means the same filter in both.
        if (count == 1) {
            if (VqCosObjGetType(filters->specs[0].decodeParms) != CosNull)
                VqCosDictPut(dict, VqAtom(Predef::DecodeParms), filters->specs[0].decodeParms);
            VqCosDictPut(dict, VqAtom(Predef::Filter), VqCosNewName(doc, false, filters->specs[0].name));
        } else if (count > 1) {
            const CosObj parms = VqCosNewArray(doc, false, count);
            const CosObj names = VqCosNewArray(doc, false, count);
            for (ASInt32 i = 0; i < count; ++i) {
                VqCosArrayInsert(parms, i, filters->specs[i].decodeParms);
                VqCosArrayInsert(names, i, VqCosNewName(doc, false, filters->specs[i].name));
            }
            VqCosDictPut(dict, VqAtom(Predef::DecodeParms), parms);
            VqCosDictPut(dict, VqAtom(Predef::Filter), names);
        }
        CosObj stream;
        if (data) {
            // A stream comes without a length, so its bytes are counted by reading it to the end.
            // One with no bytes is refused as a bad parameter, like an empty buffer below.
            ASInt32 bytes = 0;
            char c = 0;
            while (VqASStmRead(&c, 1, 1, data) == 1 && bytes < 0x7FFFFFFF)
                ++bytes;
            if (bytes < 1)
                VqRaise(kVqErrBadParameter);
            // The 1 before dict has the data encoded through the filters just listed; CreateInline
            // passes 0 there because its data are encoded already.
            stream = VqCosInitializeStream(doc, true, data, 0, 1, dict, VqCosNewNull(), bytes);
        } else {
            if (!buffer || length < 1)
                VqRaise(kVqErrBadParameter);
            VqASStm memory = VqASMemStmOpen(reinterpret_cast<const char*>(buffer), length);
            VqASStmCloser closer(memory);
            stream = VqCosInitializeStream(doc, false, memory, 0, 1, dict, VqCosNewNull(), length);
        }
        CVqPDEXObject::Create(stream);
        if (matrix)
            SetMatrix(matrix);
    } catch (const CVqException& e) {
        // A bad parameter keeps its code for the caller; any other code is reported as an internal
        // error.
        VQ_REPORT("Create error.", e.Code() == kVqErrBadParameter ? kVqErrBadParameter : kVqErrInternalError, 0);
        return false;
    }
    return true;
}

// Wraps the given object itself and takes references on the colour space and the value's objects.
// A null value leaves value_ as it was.
ASBool CVqPDEImage::CreateFromCosObj(CosObj obj, const ASFixedMatrix* matrix, PDEColorSpace space,
                                     const PDEColorValue* value)
{
    CVqPDEXObject::Create(obj);
    bool ok = ReplaceRef(space_, space);
    if (value) {
        // The call stands before "&& ok" here and below so that it runs even after an earlier step
        // has failed; the other way round, one failure would skip the rest.
        ok = ReplaceRef(value_.deviceNColors, value->deviceNColors) && ok;
        ok = ReplaceRef(value_.pattern, value->pattern) && ok;
        std::copy(value->color, value->color + 7, value_.color);
    }
    if (matrix)
        ok = SetMatrix(matrix) && ok;
    if (!ok)
        VQ_REPORT("CreateFromCosObj error.", kVqErrInternalError, 0);
    return ok;
}

ASBool CVqPDEImage::CreateInline(CosObj dict, const std::string& data, const ASFixedMatrix* matrix)
{
    try {
        VqASStm memory = VqASMemStmOpen(data.data(), static_cast<ASInt32>(data.size()));
        VqASStmCloser closer(memory);
        // The data are stored as they stood: the dictionary's filters
        // already describe them.
        const CosObj stream =
            VqCosInitializeStream(Scratch(), false, memory, 0, 0, dict, VqCosNewNull(), static_cast<ASInt32>(data.size()));
        CVqPDEXObject::Create(stream);
        // Set only once the stream exists, so the destructor has something to destroy, and before
        // the matrix, so that a raise there does not leave the stream behind in the scratch
        // document.
        ownsStream_ = true;
        if (matrix)
            SetMatrix(matrix);
    } catch (const CVqException& e) {
        VQ_REPORT("Create error.", e.Code(), 0);
        return false;
    }
    return true;
}

// Raises instead of returning false, so callers need a try block. Only Width and Height are
// required; for the other entries a missing one leaves the initial value or a fallback.
ASBool CVqPDEImage::ReadAttrs(PDEImageAttrs* attrs) const
{
    *attrs = PDEImageAttrs{};
    const CosObj dict = VqCosStreamDict(CosObject());
    const CosObj width = Entry(dict, Predef::Width), height = Entry(dict, Predef::Height);
    if (VqCosObjGetType(width) != CosInteger || VqCosObjGetType(height) != CosInteger)
        VqRaise(kVqErrCosExpectedNumber);
    attrs->width = VqCosIntegerValue(width);
    attrs->height = VqCosIntegerValue(height);
    const CosObj bits = Entry(dict, Predef::BitsPerComponent);
    if (VqCosObjGetType(bits) == CosInteger)
        attrs->bitsPerComponent = VqCosIntegerValue(bits);
    const CosObj subtype = Entry(dict, Predef::Subtype);
    if (VqCosObjGetType(subtype) == CosName && VqCosNameValue(subtype) == VqAtom(Predef::Image))
        attrs->flags |= 0x01;
    const bool mask = IsTrue(VqCosDictGet(dict, VqASAtomFromString("ImageMask")));
    // This must follow the reading of BitsPerComponent, because a stencil mask has one bit per
    // sample whatever the dictionary says: an entry of 8 still comes out as 1.
    if (mask) {
        attrs->flags |= 0x02 | 0x20;
        attrs->bitsPerComponent = 1;
    }
    if (IsTrue(Entry(dict, Predef::Interpolate)))
        attrs->flags |= 0x04;
    const CosObj decode = Entry(dict, Predef::Decode);
    if (VqCosObjGetType(decode) != CosNull) {
        // The bit tells that an entry is present, even one that is not an array; values are read
        // only from an array.
        attrs->flags |= 0x08;
        if (VqCosObjGetType(decode) == CosArray) {
            // The record takes eight values, enough for a pair for each of four components. A
            // longer array is cut here, and a shorter one leaves the remaining values as
            // initialised.
            const ASInt32 n = std::min<ASInt32>(VqCosArrayLength(decode), 8);
            for (ASInt32 i = 0; i < n; ++i)
                attrs->decode[i] = NumberValue(VqCosArrayGet(decode, i));
        }
    }
    // A Mask is a stream (a stencil) or an array (colour key); either masks.
    const CosType maskType = VqCosObjGetType(VqCosDictGet(dict, VqASAtomFromString("Mask")));
    // A Mask that is the boolean false counts as no mask; anything else that is not null sets the
    // bit.
    if (maskType != CosNull && !(maskType == CosBoolean && !IsTrue(VqCosDictGet(dict, VqASAtomFromString("Mask")))))
        attrs->flags |= 0x40;
    const CosObj intent = Entry(dict, Predef::Intent);
    attrs->intent = VqCosObjGetType(intent) == CosName ? VqCosNameValue(intent)
                                                       : static_cast<ASAtom>(GState().renderIntent);
    const CosObj cs = Entry(dict, Predef::ColorSpace);
    if (VqCosObjGetType(cs) != CosNull) {
        // The space is made only to learn its family name and is released at once. If it cannot be
        // made, the raise ends the whole read.
        PDEColorSpace space = VqPDEColorSpaceCreateFromCosObj(&cs);
        ASAtom family = ASAtomNull;
        space->GetName(&family);
        ReleaseRef(space);
        if (family == VqAtom(Predef::Indexed))
            attrs->flags |= 0x10;
    }
    return true;
}

ASBool CVqPDEImage::GetAttrs(void* buffer, ASInt32 size) const
{
    // The record is read into a local first, so a failure leaves the caller's buffer untouched.
    PDEImageAttrs attrs;
    try {
        ReadAttrs(&attrs);
    } catch (const CVqException&) {
        VQ_REPORT_PREVIOUS("GetAttrs error, due the preview error.");
        return false;
    }
    // A caller with a shorter record gets just its first size bytes. The size must not be
    // negative: the cast would turn -1 into a huge number and the full record would be written.
    // The table service returns early for zero and less.
    std::memcpy(buffer, &attrs, std::min<std::size_t>(static_cast<std::size_t>(size), sizeof attrs));
    return true;
}

ASBool CVqPDEImage::IsCosObj(ASBool* result) const
{
    *result = VqCosObjGetType(CosObject()) != CosNull;
    return true;
}

// Both paths hand over a reference the caller releases: the one for a stencil mask by acquiring
// the fill space, the other by creating a new object. Since ReadAttrs runs first, an image without
// a valid Width or Height fails here too.
ASBool CVqPDEImage::GetColorSpace(PDEColorSpace* space) const
{
    try {
        PDEImageAttrs attrs;
        ReadAttrs(&attrs);
        if (attrs.flags & 0x02) {
            // A stencil mask has no colours of its own and is painted in the current fill colour,
            // so that colour's space is the answer. With no fill space set, the result is null and
            // still a success.
            PDEColorSpace fill = GState().fillColorSpec.space;
            if (fill && !reinterpret_cast<CVqPDEObject*>(fill)->Acquire())
                VqRaise(kVqErrInternalError);
            *space = fill;
            return true;
        }
        const CosObj cs = Entry(VqCosStreamDict(CosObject()), Predef::ColorSpace);
        *space = VqPDEColorSpaceCreateFromCosObj(&cs);
        return true;
    } catch (const CVqException&) {
        VQ_REPORT("GetColorSpace error.", kVqErrInternalError, 0);
        return false;
    }
}

// An absent Decode, or one that is not an array, is a success with a count of 0. A null buffer
// asks for the count alone.
ASBool CVqPDEImage::GetDecodeArray(ASFixed* buffer, ASInt32 size, ASInt32* count) const
{
    *count = 0;
    try {
        const CosObj decode = Entry(VqCosStreamDict(CosObject()), Predef::Decode);
        if (VqCosObjGetType(decode) != CosArray)
            return true;
        *count = VqCosArrayLength(decode);
        if (!buffer || size < *count)
            return true;
        // Every value, however many; at most size bytes of them.
        const ASInt32 n = std::min<ASInt32>(*count, size / static_cast<ASInt32>(sizeof(ASFixed)));
        for (ASInt32 i = 0; i < n; ++i)
            buffer[i] = NumberValue(VqCosArrayGet(decode, i));
    } catch (const CVqException&) {
        VQ_REPORT("GetColorSpace error.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}

ASBool CVqPDEImage::GetBBox(ASFixedRect* rect)
{
    // The order is left, top, right, bottom. For example, a matrix that scales by 200 and 100 and
    // moves to (50, 60) turns this square into left 50, top 160, right 250, bottom 60.
    const ASFixedRect unit = {0, ASFixedOne, ASFixedOne, 0};
    const ASFixedMatrix m = Matrix();
    try {
        VqASFixedMatrixTransformRect(rect, &m, &unit);
    } catch (const CVqException&) {
        VQ_REPORT("GetBBox error.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}

// Table services.

PDEImage VqPDEImageCreate(const PDEImageAttrs* attrs, ASUns32, const ASFixedMatrix* matrix, ASUns32,
                          PDEColorSpace space, const PDEColorValue*, const PDEFilterArray* filters, VqASStm data,
                          const ASUns8* buffer, ASInt32 length)
{
    // The unnamed parameters are ignored, the colour value among them.
    return VQ_SERVICE("VqPDEImageCreate", [&]() {
        if (!attrs)
            VQ_BAD_PARAM("VqPDEImageCreate");
        auto* image = new (std::nothrow) CVqPDEImage();
        if (!image) {
            VQ_REPORT("Out of memory.", kVqErrPDEWrongType, 0);
            VqRaise(kVqErrPDEWrongType);
        }
        if (!image->Create(*attrs, matrix, space, filters, data, buffer, length)) {
            // Nobody else holds the image yet, so it is deleted directly; the raise comes last
            // because nothing after it would run.
            delete image;
            CVqLibError::RaiseLast();
        }
        return image;
    });
}

PDEImage VqPDEImageCreateFromCosObj(const CosObj* obj, const ASFixedMatrix* matrix, PDEColorSpace space,
                                    const PDEColorValue* value)
{
    return VQ_SERVICE("VqPDEImageCreateFromCosObj", [&]() {
        if (!obj || VqCosObjGetType(*obj) == CosNull)
            VQ_BAD_PARAM("VqPDEImageCreateFromCosObj");
        // Only a stream has a dictionary to look in. Any other object gets an empty subtype, so
        // the name test below refuses it as the wrong type.
        const CosObj subtype =
            VqCosObjGetType(*obj) == CosStream ? Entry(VqCosStreamDict(*obj), Predef::Subtype) : CosObj{};
        if (VqCosObjGetType(subtype) != CosName || VqCosNameValue(subtype) != VqAtom(Predef::Image)) {
            VQ_REPORT("CreateFromCosObj error.", kVqErrPDEWrongType, 0);
            VqRaise(kVqErrPDEWrongType);
        }
        return VqPDENewObject<CVqPDEImage>(
            [&](CVqPDEImage* i) { return i->CreateFromCosObj(*obj, matrix, space, value); });
    });
}

ASBool VqPDEImageGetAttrs(PDEImage image, PDEImageAttrs* buffer, ASInt32 size)
{
    return VQ_SERVICE("VqPDEImageGetAttrs", [&]() -> ASBool {
        if (!buffer) {
            VQ_REPORT("Bad parameter in function VqPDEImageGetAttrs.", kVqErrPDEUnknownResourceType, 0);
            VqRaise(kVqErrPDEUnknownResourceType);
        }
        VqPDECheckType(image, CVqPDEObject::kImage);
        // Nothing is written for such a size and the call succeeds, but only after the type check,
        // so a wrong object still raises.
        if (size <= 0)
            return true;
        if (!image->GetAttrs(buffer, size))
            CVqLibError::RaiseLast();
        return true;
    });
}

PDEColorSpace VqPDEImageGetColorSpace(PDEImage image)
{
    return VQ_SERVICE("VqPDEImageGetColorSpace", [&]() {
        VqPDECheckType(image, CVqPDEObject::kImage);
        PDEColorSpace space = nullptr;
        if (!image->GetColorSpace(&space))
            CVqLibError::RaiseLast();
        // The caller owns this reference and must be ready for null, which a stencil mask without
        // a fill space gives.
        return space;
    });
}

ASBool VqPDEImageIsCosObj(PDEImage image)
{
    return VQ_SERVICE("VqPDEImageIsCosObj", [&]() -> ASBool {
        VqPDECheckType(image, CVqPDEObject::kImage);
        ASBool result = 0;
        image->IsCosObj(&result);
        return result;
    });
}

ASBool VqPDEImageGetCosObj(PDEImage image, CosObj* obj)
{
    return VQ_SERVICE("VqPDEImageGetCosObj", [&]() -> ASBool {
        if (!obj)
            VQ_BAD_PARAM("VqPDEImageGetCosObj");
        VqPDECheckType(image, CVqPDEObject::kImage);
        return image->GetCosObj(obj);
    });
}

// Returns the number of values in the array, not a status, so a caller can pass a null buffer
// first and size its own from the result.
ASInt32 VqPDEImageGetDecodeArray(PDEImage image, ASFixed* buffer, ASInt32 size)
{
    return VQ_SERVICE("VqPDEImageGetDecodeArray", [&]() {
        VqPDECheckType(image, CVqPDEObject::kImage);
        ASInt32 count = 0;
        if (!image->GetDecodeArray(buffer, size, &count))
            CVqLibError::RaiseLast();
        return count;
    });
}
