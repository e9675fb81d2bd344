// Page transitions: a transition is nothing but the Cos object of its
// dictionary {Type /Trans (optional), S style, D duration}.

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDDoc.h"
#include "core/pd/CVqPDDocManagement.h"

// Table services.

ASBool VqPDTransIsValid(CosObj obj)
{
    return VQ_SERVICE("VqPDTransIsValid", [&]() -> ASBool {
        // A stale handle is refused before anything is read through it.
        if (!CosObjIsValid(obj) || CosObjIsNull(obj) || VqCosObjGetType(obj) != CosDict) {
            // Only a usable handle of the wrong kind is reported; a stale one is refused silently.
            if (CosObjIsValid(obj))
                VQ_REPORT("The Transition cos object is not a dictionary.", kVqErrPDBadPagesRoot, 0);
            return 0;
        }
        const CosObj type = VqCosDictGet(obj, VqAtom(VqPredefinedAtom::Type));
        const CosType kind = VqCosObjGetType(type);
        // Type is optional in a transition, so its absence passes. When it is present it must be
        // the name Trans: both a string and another name, such as Page, are refused.
        if (kind == CosNull)
            return 1;
        if (kind != CosName) {
            VQ_REPORT("The Type key is not a name.", kVqErrPDBadPagesRoot, 0);
            return 0;
        }
        if (VqCosNameValue(type) != VqASAtomFromString("Trans")) {
            VQ_REPORT("The Type key is invalid.", kVqErrPDBadPagesRoot, 0);
            return 0;
        }
        return 1;
    });
}

PDTrans VqPDTransNull() { return CosObj{}; }

PDTrans VqPDTransFromCosObj(CosObj obj)
{
    return VQ_SERVICE("VqPDTransFromCosObj", [&]() -> PDTrans {
        // A bad object raises here, while VqPDTransGetCosObj answers the null object for it. Code
        // that calls this must be ready for the raise.
        if (!VqPDTransIsValid(obj))
            VqRaise(kVqErrPDBadPagesRoot);
        return obj;
    });
}

CosObj VqPDTransGetCosObj(PDTrans trans)
{
    return VQ_SERVICE("VqPDTransGetCosObj",
                      [&]() -> CosObj { return VqPDTransIsValid(trans) ? trans : CosObj{}; });
}

ASBool VqPDTransEqual(PDTrans a, PDTrans b) { return VqCosObjEqual(a, b); }

PDTrans VqPDTransNewFromCosDoc(CosDoc cosDoc, ASAtom style, ASFixed duration)
{
    return VQ_SERVICE("VqPDTransNewFromCosDoc", [&]() -> PDTrans {
        // The three entries put below are Type, D and S. The style is stored as given, with no
        // check that it names a known transition.
        const CosObj dict = VqCosNewDict(cosDoc, 1, 3);
        VqCosDictPut(dict, VqAtom(VqPredefinedAtom::Type), VqCosNewName(cosDoc, 0, VqASAtomFromString("Trans")));
        VqCosDictPut(dict, VqAtom(VqPredefinedAtom::D), VqCosNewFixed(cosDoc, 0, duration));
        VqCosDictPut(dict, VqASAtomFromString("S"), VqCosNewName(cosDoc, 0, style));
        // The finished dictionary passes the same test that objects from a file do, so a caller
        // gets either a transition that VqPDTransIsValid accepts or a raise.
        if (!VqPDTransIsValid(dict))
            VqRaise(kVqErrPDBadPagesRoot);
        return dict;
    });
}

PDTrans VqPDTransNew(PDDoc doc, ASAtom style, ASFixed duration)
{
    return VQ_SERVICE("VqPDTransNew", [&]() -> PDTrans {
        // The document is checked before it is dereferenced for its Cos document; the rest is left
        // to VqPDTransNewFromCosDoc.
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc))
            VQ_BAD_PARAM("VqPDTransNew");
        return VqPDTransNewFromCosDoc(doc->GetCosDoc(), style, duration);
    });
}

ASAtom VqPDTransGetStyle(PDTrans trans)
{
    return VQ_SERVICE("VqPDTransGetStyle", [&]() -> ASAtom {
        const CosObj style = VqCosDictGet(trans, VqASAtomFromString("S"));
        // A missing S, or one that is not a name, gives ASAtomNull rather than a default style, so
        // callers must handle that value.
        return VqCosObjGetType(style) == CosName ? VqCosNameValue(style) : ASAtomNull;
    });
}

ASFixed VqPDTransGetDuration(PDTrans trans)
{
    return VQ_SERVICE("VqPDTransGetDuration", [&]() -> ASFixed {
        const CosObj duration = VqCosDictGet(trans, VqAtom(VqPredefinedAtom::D));
        // Without a D entry the duration is 1, the default that PDF gives it. An entry that is
        // present is read as a number, so an explicit 0 stays 0.
        return VqCosObjGetType(duration) == CosNull ? ASFixedOne : VqCosFixedValue(duration);
    });
}
