/*
 * Manages the object references inside a graphics state record, which is otherwise plain data
 * copied bytewise. ObjectFields lists the pointers so that acquiring and releasing cover the same
 * set, and PDEGStateSet builds on both to replace a record without losing references. The default
 * service fills a record whose color spaces the caller then owns.
 */
#include "core/pde/VqPDEGState.h"

#include <algorithm>
#include <cstring>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"
#include "core/pde/CVqPDEColorSpace.h"
#include "core/pde/CVqPDEObject.h"

namespace {

// The object fields in the order they are acquired and released. Every kind
// starts with its CVqPDEObject part, so each field is read as one.
constexpr int kObjectFieldCount = 7;
void ObjectFields(const PDEGState& s, CVqPDEObject* out[kObjectFieldCount])
{
    // Null fields are passed on as null; a new object field must be added here, in
    // ClearObjectFields and in the count.
    out[0] = reinterpret_cast<CVqPDEObject*>(s.extGState);
    out[1] = reinterpret_cast<CVqPDEObject*>(s.strokeColorSpec.space);
    out[2] = reinterpret_cast<CVqPDEObject*>(s.strokeColorSpec.value.pattern);
    out[3] = reinterpret_cast<CVqPDEObject*>(s.strokeColorSpec.value.deviceNColors);
    out[4] = reinterpret_cast<CVqPDEObject*>(s.fillColorSpec.space);
    out[5] = reinterpret_cast<CVqPDEObject*>(s.fillColorSpec.value.pattern);
    out[6] = reinterpret_cast<CVqPDEObject*>(s.fillColorSpec.value.deviceNColors);
}

void ClearObjectFields(PDEGState& s)
{
    // Only forgets the pointers; references must have been released or handed over before.
    s.extGState = nullptr;
    for (PDEColorSpec* spec : {&s.fillColorSpec, &s.strokeColorSpec}) {
        spec->space = nullptr;
        spec->value.pattern = nullptr;
        spec->value.deviceNColors = nullptr;
    }
}

}  // namespace

ASBool PDEGStateAcquire(const PDEGState& state)
{
    CVqPDEObject* fields[kObjectFieldCount];
    ObjectFields(state, fields);
    for (int i = 0; i < kObjectFieldCount; ++i) {
        if (fields[i] && !fields[i]->Acquire()) {
            // Undoes the references already taken, so failure changes no count: if field 4
            // refuses, fields 3 down to 0 are released and field 4 is not.
            while (i-- > 0)
                if (fields[i])
                    fields[i]->Release();
            return false;
        }
    }
    return true;
}

void PDEGStateRelease(const PDEGState& state)
{
    CVqPDEObject* fields[kObjectFieldCount];
    ObjectFields(state, fields);
    // The record keeps its pointers, so the caller must clear or overwrite them before using it
    // again.
    for (CVqPDEObject* field : fields)
        CVqPDEObject::ReleaseRef(field);
}

// Releases nothing: for a record whose references belong to another holder.
void PDEGStateForgetObjects(PDEGState& state) { ClearObjectFields(state); }

ASBool PDEGStateSet(PDEGState& state, const void* source, ASInt32 size)
{
    // Without a source only the object fields are emptied; numbers such as the line width stay.
    if (!source || size <= 0) {
        PDEGStateRelease(state);
        ClearObjectFields(state);
        return true;
    }
    // Starts from the present state, so a short source leaves the fields beyond its size as they
    // were.
    PDEGState next = state;
    std::memcpy(&next, source, std::min<std::size_t>(static_cast<std::size_t>(size), sizeof next));
    // Acquired before the old state is released: an object in both, held once, goes to 2 and back
    // to 1 instead of being destroyed at 0. On failure the old state is untouched.
    if (!PDEGStateAcquire(next))
        return false;
    PDEGStateRelease(state);
    state = next;
    return true;
}

// Table services.

PDEGState* VqPDEGStateGetDefault(PDEGState* state, ASUns32 size)
{
    return VQ_SERVICE("VqPDEGStateGetDefault", [&]() {
        if (!state)
            VQ_BAD_PARAM("VqPDEGStateGetDefault");
        // The whole record, whatever size says: a default is never partial.
        (void)size;
        PDEGState defaults{};
        // Fixed-point values with 16 fraction bits: 1.0 here, then 10.0 and 1.0.
        defaults.lineWidth = 0x00010000;
        defaults.miterLimit = 0x000A0000;
        defaults.flatness = 0x00010000;
        const ASAtom gray = VqAtom(VqPredefinedAtom::DeviceGray);
        defaults.fillColorSpec.space = VqPDEColorSpaceCreateFromName(gray);
        try {
            defaults.strokeColorSpec.space = VqPDEColorSpaceCreateFromName(gray);
        } catch (...) {
            // The fill color space already holds a reference that no caller would learn of. The
            // caller's record is written only after both creations succeed, and its former
            // contents are not released.
            CVqPDEObject::ReleaseRef(defaults.fillColorSpec.space);
            throw;
        }
        *state = defaults;
        return state;
    });
}
