// Document services that actions, destinations and name trees call, in the
// plain form they need until the document module offers them in full: this
// file goes when that module's versions arrive.

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/CVqPDDocManagement.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServiceGuard.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDDoc.h"

PDDoc VqPDDocFromCosDoc(CosDoc cosDoc)
{
    return VQ_SERVICE("VqPDDocFromCosDoc", [&]() -> PDDoc {
        if (!CosDocStore(cosDoc))
            VQ_BAD_PARAM("VqPDDocFromCosDoc");
        const CVqPDDocManagement& registry = CVqPDDocManagement::Instance();
        for (ASInt32 i = 0; i < registry.GetCount(); ++i) {
            const PDDoc doc = registry.GetDocAt(i);
            if (doc && doc->GetCosDoc() == cosDoc)
                return doc;
        }
        VQ_REPORT("Not exist PDDoc for this CosDoc.", kVqErrPDNoPDDoc, 0);
        CVqLibError::RaiseLast();
    });
}

CosObj VqPDDocGetNameTree(PDDoc doc, ASAtom kind)
{
    // Every failure gives the null object; nothing is raised.
    try {
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc)) {
            VQ_REPORT("Cannot get a name tree defined in variable theThree.", kVqErrBadParameter, 0);
            return CosObj{};
        }
        const CosObj names = VqCosDictGet(VqCosDocGetRoot(doc->GetCosDoc()), VqAtom(VqPredefinedAtom::Names));
        return VqCosObjGetType(names) == CosDict ? VqCosDictGet(names, kind) : CosObj{};
    } catch (const CVqException& e) {
        VQ_REPORT("Cannot get a name tree defined in variable theThree.", e.Code(), 0);
    } catch (...) {
        VQ_REPORT("Cannot get a name tree defined in variable theThree.", kVqErrInternalError, 0);
    }
    return CosObj{};
}

ASInt16 VqPDDocCheckPermission(PDDoc doc, ASInt32, ASInt32, void*)
{
    return VQ_SERVICE("VqPDDocCheckPermission", [&]() -> ASInt16 {
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc))
            VQ_BAD_PARAM("VqPDDocCheckPermission");
        return 0;  // no security handler here: everything is permitted
    });
}
