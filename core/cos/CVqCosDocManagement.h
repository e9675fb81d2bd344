#pragma once
// The process-wide registry of Cos documents. Documents are made and deleted
// only here, and every CosDoc handle a caller passes in is looked up here, by
// address, before anything reads through it: a closed or foreign handle is
// refused without being touched.

#include <vector>

#include "Libraries/ZURid/Utilities/CBPArray.h"
#include "core/hft/VqTypes.h"

class CVqCosDocManagement {
public:
    static CVqCosDocManagement& Instance();

    // A new constructed document, registered; false (reported) when memory
    // runs out.
    ASBool NewDoc(CosDoc* doc);
    // Removes the document when registered and deletes it; true.
    ASBool DeleteDoc(CosDoc doc);
    // The registered document at the address of `doc`, into *found; *found
    // untouched when the address is not registered. True unless the search
    // itself failed.
    ASBool FindDoc(CosDoc doc, CosDoc* found);
    // *valid = whether the address is registered.
    ASBool IsValidDoc(CosDoc doc, ASBool* valid);
    // The same test without reports, for the per-object look-up. The
    // document found last is remembered (and forgotten when it is deleted),
    // so a run of operations on one document costs one comparison each.
    static bool Holds(CosDoc doc) { return (doc && doc == sLastHeld) || Instance().Search(doc); }

    ASInt32 GetCount() const { return docs_.GetCount(); }

    // Records kept by a document's address above this layer are dropped
    // through these, called with the address just before the document is
    // deleted (however it closes): a later document may be made at the same
    // address and must meet none of them.
    using DeletedProc = void (*)(CosDoc doc);
    void AddDeletedProc(DeletedProc proc);
    void RemoveDeletedProc(DeletedProc proc);

private:
    CVqCosDocManagement() = default;
    ~CVqCosDocManagement();

    bool Search(CosDoc doc);

    static inline CosDoc sLastHeld = nullptr;

    CBPArray docs_;  // CVqCosDoc addresses in order of creation
    std::vector<DeletedProc> deletedProcs_;
};
