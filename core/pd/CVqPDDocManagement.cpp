/*
 * Keeps the addresses of the PD documents it creates in an array and owns those documents. A new
 * document is registered before its handle reaches the caller, lookups compare addresses, and
 * removal takes the entry out before deleting the object. Failures are recorded with VQ_REPORT and
 * returned as false or null, so raising is left to the callers.
 */
#include "core/pd/CVqPDDocManagement.h"

#include <new>

#include "core/as/CVqLibError.h"
#include "core/pd/CVqPDDoc.h"

CVqPDDocManagement& CVqPDDocManagement::Instance()
{
    static CVqPDDocManagement registry;
    return registry;
}

CVqPDDocManagement::~CVqPDDocManagement() = default;

ASBool CVqPDDocManagement::NewDoc(PDDoc* doc)
{
    PDDoc made = new (std::nothrow) CVqPDDoc();
    if (!made) {
        VQ_REPORT("Not eught memory to create new PDDoc.", kVqErrOutOfMemory, 0);
        return false;
    }
    if (docs_.Add(made) < 0) {
        delete made;
        VQ_REPORT("Cannot add new PDDoc to array of PDDoc's.", kVqErrInternalError, 0);
        return false;
    }
    *doc = made;
    return true;
}

ASBool CVqPDDocManagement::RemoveDoc(PDDoc doc)
{
    // A null handle becomes index -1 and takes the same reported failure as an unknown address.
    const ASInt32 index = doc ? docs_.Find(doc) : -1;
    if (index < 0) {
        VQ_REPORT("This PDDoc is not in array of PDDoc's.", kVqErrInternalError, 0);
        return false;
    }
    // The entry goes first, so the address is no longer registered while the destructor runs.
    docs_.RemoveAt(index);
    delete doc;
    return true;
}

ASBool CVqPDDocManagement::IsValidDoc(PDDoc doc) const { return doc && docs_.Find(doc) >= 0; }

PDDoc CVqPDDocManagement::GetDocAt(ASInt32 index) const
{
    void* doc = nullptr;
    if (index < 0 || index >= docs_.GetCount() || !docs_.GetAt(index, doc) || !doc) {
        VQ_REPORT("Cannot get PDDoc at this position.", kVqErrInternalError, 0);
        return nullptr;
    }
    return static_cast<PDDoc>(doc);
}
