/*
 * Keeps one shared scratch document and default graphics state, filled by Make and given up in two
 * separate steps, CloseScratchDoc and ReleaseDefaultGState.
 */
#include "core/pde/CVqPDEDefaults.h"

#include "core/hft/VqServices.h"

CVqPDEDefaults& CVqPDEDefaults::Instance()
{
    static CVqPDEDefaults defaults;
    return defaults;
}

void CVqPDEDefaults::Make()
{
    scratchDoc_ = VqPDDocCreate();
    scratchCosDoc_ = VqPDDocGetCosDoc(scratchDoc_);
    VqPDEGStateGetDefault(&defaultGState_, sizeof defaultGState_);
}

void CVqPDEDefaults::CloseScratchDoc()
{
    if (!scratchDoc_)
        return;
    // Closing comes before the handles are cleared, so a close that raises leaves both in place
    // for a later call.
    VqPDDocClose(scratchDoc_);
    scratchDoc_ = nullptr;
    scratchCosDoc_ = nullptr;
}

void CVqPDEDefaults::ReleaseDefaultGState()
{
    // Every kind of page content object starts with its CVqPDEObject part.
    auto release = [](auto& field) {
        if (field) {
            VqPDERelease(reinterpret_cast<PDEObject>(field));
            field = nullptr;
        }
    };
    release(defaultGState_.extGState);
    release(defaultGState_.strokeColorSpec.space);
    release(defaultGState_.fillColorSpec.space);
}
