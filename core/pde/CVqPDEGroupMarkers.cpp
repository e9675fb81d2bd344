/*
 * Creates the group markers and reads an unknown operator's name, each as a table service that
 * checks or builds one object.
 */
#include "core/pde/CVqPDEGroupMarkers.h"

#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"

// Table services.

PDEElement VqPDEBeginGroupCreate()
{
    return VQ_SERVICE("VqPDEBeginGroupCreate", [&]() -> PDEElement {
        // A marker has nothing to set up, so the step run on the new object just reports success.
        return VqPDENewObject<CVqPDEBeginGroup>([](CVqPDEBeginGroup*) { return true; });
    });
}

PDEElement VqPDEEndGroupCreate()
{
    return VQ_SERVICE("VqPDEEndGroupCreate", [&]() -> PDEElement {
        return VqPDENewObject<CVqPDEEndGroup>([](CVqPDEEndGroup*) { return true; });
    });
}

ASAtom VqPDEUnknownGetOpName(PDEUnknown element)
{
    return VQ_SERVICE("VqPDEUnknownGetOpName", [&]() {
        VqPDECheckType(element, CVqPDEObject::kUnknown);
        return element->GetOpName();
    });
}
