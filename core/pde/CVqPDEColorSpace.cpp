#include "core/pde/CVqPDEColorSpace.h"

#include <new>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/hft/CVqAVApp.h"
#include "core/hft/VqServiceGuard.h"
#include "core/hft/VqServices.h"

CVqPDEColorSpace::~CVqPDEColorSpace() { cosObj_ = CosObj{}; }

ASBool CVqPDEColorSpace::CreateFromName(ASAtom family)
{
    try {
        const CosDoc doc = CVqAVApp::Instance().GetScratchCosDoc();
        const CosObj array = VqCosNewArray(doc, false, 1);
        VqCosArrayInsert(array, 0, VqCosNewName(doc, false, family));
        cosObj_ = array;
        return true;
    } catch (const CVqException&) {
        VQ_REPORT("CreateFromName error.", kVqErrInternalError, 0);
        return false;
    }
}

ASBool CVqPDEColorSpace::GetCosObj(CosObj* obj) const
{
    *obj = cosObj_;
    return true;
}

// Table services.

PDEColorSpace VqPDEColorSpaceCreateFromName(ASAtom family)
{
    return VQ_SERVICE("VqPDEColorSpaceCreateFromName", [&]() -> PDEColorSpace {
        if (family != VqAtom(VqPredefinedAtom::DeviceGray) && family != VqAtom(VqPredefinedAtom::DeviceRGB) &&
            family != VqAtom(VqPredefinedAtom::DeviceCMYK) && family != VqAtom(VqPredefinedAtom::Pattern))
            VQ_BAD_PARAM("VqPDEColorSpaceCreateFromName");
        auto* space = new (std::nothrow) CVqPDEColorSpace();
        if (!space) {
            VQ_REPORT("Out of memory.", kVqErrOutOfMemory, 0);
            VqRaise(kVqErrOutOfMemory);
        }
        if (!space->CreateFromName(family)) {
            delete space;
            CVqLibError::RaiseLast();
        }
        return space;
    });
}
