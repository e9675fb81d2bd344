/*
 * Creates marked-content points and gives access to their tag and dictionary. Creation runs Init,
 * which sets the tag before the dictionary, and an object whose Init fails is deleted before the
 * error is raised. The other services check the handle's type first and return the object's own
 * answer unchanged.
 */
#include "core/pde/CVqPDEPlace.h"

#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"

// Table services.

PDEPlace VqPDEPlaceCreate(ASAtom tag, const CosObj* dictionary, ASBool isInline)
{
    return VQ_SERVICE("VqPDEPlaceCreate", [&]() {
        return VqPDENewObject<CVqPDEPlace>([&](CVqPDEPlace* p) { return p->Init(tag, dictionary, isInline); });
    });
}

ASAtom VqPDEPlaceGetMCTag(PDEPlace place)
{
    return VQ_SERVICE("VqPDEPlaceGetMCTag", [&]() {
        VqPDECheckType(place, CVqPDEObject::kPlace);
        return place->GetMCTag();
    });
}

ASBool VqPDEPlaceSetMCTag(PDEPlace place, ASAtom tag)
{
    return VQ_SERVICE("VqPDEPlaceSetMCTag", [&]() {
        VqPDECheckType(place, CVqPDEObject::kPlace);
        return place->SetMCTag(tag);
    });
}

ASBool VqPDEPlaceSetDict(PDEPlace place, const CosObj* dictionary, ASBool isInline)
{
    return VQ_SERVICE("VqPDEPlaceSetDict", [&]() {
        VqPDECheckType(place, CVqPDEObject::kPlace);
        return place->SetDict(dictionary, isInline);
    });
}
