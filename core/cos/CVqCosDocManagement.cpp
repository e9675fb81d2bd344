#include "core/cos/CVqCosDocManagement.h"

#include <algorithm>
#include <new>

#include "core/as/CVqLibError.h"
#include "core/cos/CVqCosDoc.h"

CVqCosDocManagement& CVqCosDocManagement::Instance()
{
    static CVqCosDocManagement registry;
    return registry;
}

// The documents themselves stay: a program that unloads the library with
// documents open loses them with the process.
CVqCosDocManagement::~CVqCosDocManagement() = default;

ASBool CVqCosDocManagement::NewDoc(CosDoc* doc)
{
    CosDoc made = new (std::nothrow) CVqCosDoc();
    if (!made) {
        VQ_REPORT("Not eught memory to create new CosDoc.", kVqErrOutOfMemory, 0);
        return false;
    }
    if (docs_.Add(made) < 0) {
        delete made;
        VQ_REPORT("Cannot create new CosDoc, due cannot add new CosDoc to array of documents.", kVqErrInternalError, 0);
        return false;
    }
    *doc = made;
    return true;
}

ASBool CVqCosDocManagement::DeleteDoc(CosDoc doc)
{
    // Only a registered address is deleted: anything else was never made here.
    const ASInt32 index = docs_.Find(doc);
    if (index < 0)
        return true;
    docs_.RemoveAt(index);
    if (sLastHeld == doc)
        sLastHeld = nullptr;
    for (DeletedProc proc : deletedProcs_)
        proc(doc);
    delete doc;
    return true;
}

void CVqCosDocManagement::AddDeletedProc(DeletedProc proc)
{
    if (std::find(deletedProcs_.begin(), deletedProcs_.end(), proc) == deletedProcs_.end())
        deletedProcs_.push_back(proc);
}

void CVqCosDocManagement::RemoveDeletedProc(DeletedProc proc)
{
    deletedProcs_.erase(std::remove(deletedProcs_.begin(), deletedProcs_.end(), proc), deletedProcs_.end());
}

ASBool CVqCosDocManagement::FindDoc(CosDoc doc, CosDoc* found)
{
    // By address alone: a handle is never read before the registry knows it,
    // and two registered records never share their contents.
    if (Holds(doc))
        *found = doc;
    return true;
}

ASBool CVqCosDocManagement::IsValidDoc(CosDoc doc, ASBool* valid)
{
    *valid = Holds(doc);
    return true;
}

bool CVqCosDocManagement::Search(CosDoc doc)
{
    if (!doc || docs_.Find(doc) < 0)
        return false;
    sLastHeld = doc;
    return true;
}
