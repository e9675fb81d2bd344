// Operations on the graphics state record (PDEGState).

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/hft/VqServiceGuard.h"
#include "core/hft/VqServices.h"
#include "core/pde/CVqPDEObject.h"

// Table services.

void VqPDEGStateGetDefault(PDEGState* state, ASUns32 size)
{
    VQ_SERVICE("VqPDEGStateGetDefault", [&]() {
        if (!state)
            VQ_BAD_PARAM("VqPDEGStateGetDefault");
        // The whole record, whatever size says: a default is never partial.
        (void)size;
        PDEGState defaults{};
        defaults.lineWidth = 0x00010000;
        defaults.miterLimit = 0x000A0000;
        defaults.flatness = 0x00010000;
        const ASAtom gray = VqAtom(VqPredefinedAtom::DeviceGray);
        defaults.fillColorSpec.space = VqPDEColorSpaceCreateFromName(gray);
        try {
            defaults.strokeColorSpec.space = VqPDEColorSpaceCreateFromName(gray);
        } catch (...) {
            VqPDERelease(VqPDEObjectOf(defaults.fillColorSpec.space));
            throw;
        }
        *state = defaults;
    });
}
