#include "core/pd/CVqPDDoc.h"

#include "core/as/CVqLibError.h"
#include "core/as/CVqPDDocManagement.h"
#include "core/hft/CVqAVApp.h"
#include "core/hft/VqServiceGuard.h"
#include "core/hft/VqServices.h"

ASBool CVqPDDoc::IncrementRefCount()
{
    if (refCount_ >= kMaxRefCount) {
        VQ_REPORT("Cannot increment reference count in PDDoc.", kVqErrInternalError, 0);
        return false;
    }
    ++refCount_;
    return true;
}

ASBool CVqPDDoc::DecrementRefCount()
{
    if (refCount_ <= 0) {
        VQ_REPORT("Cannot decrement reference count in PDDoc.", kVqErrInternalError, 0);
        return false;
    }
    --refCount_;
    return true;
}

// Table services.

PDDoc VqPDDocCreate()
{
    return VQ_SERVICE("VqPDDocCreate", [&]() -> PDDoc {
        PDDoc doc = nullptr;
        if (!CVqPDDocManagement::Instance().NewDoc(&doc))
            CVqLibError::RaiseLast();
        if (!doc) {
            VQ_REPORT("Not eught memory to create new PDDoc.", kVqErrOutOfMemory, 0);
            CVqLibError::RaiseLast();
        }
        try {
            doc->SetCosDoc(VqCosDocCreate(0));
        } catch (...) {
            // A document without its Cos document must not stay registered.
            CVqPDDocManagement::Instance().RemoveDoc(doc);
            throw;
        }
        return doc;
    });
}

CosDoc VqPDDocGetCosDoc(PDDoc doc)
{
    if (!CVqPDDocManagement::Instance().IsValidDoc(doc))
        VQ_BAD_PARAM("VqPDDocGetCosDoc");
    return doc->GetCosDoc();
}

void VqPDDocClose(PDDoc doc)
{
    VQ_SERVICE("VqPDDocClose", [&]() {
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc))
            VQ_BAD_PARAM("VqPDDocClose");
        if (doc->GetRefCount() > 0) {
            VQ_REPORT("Document has been preview acquired, but not released.", kVqErrPDOutstandingReferences, 0);
            CVqLibError::RaiseLast();
        }
        CVqAVApp& app = CVqAVApp::Instance();
        app.RaiseNotification(39, doc);
        try {
            VqCosDocClose(doc->GetCosDoc());
        } catch (const CVqException&) {
            // The document stays open and registered.
            const ASErrorCode code = VqASGetLastErrorCode();
            app.RaiseNotification(55, doc, code);
            VqRaise(code);
        }
        doc->SetCosDoc(nullptr);
        app.RaiseNotification(55, doc);
        if (!CVqPDDocManagement::Instance().RemoveDoc(doc))
            CVqLibError::RaiseLast();
    });
}
