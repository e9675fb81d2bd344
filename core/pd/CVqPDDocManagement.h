#pragma once
// The process-wide registry of PD documents: PD documents are made and
// deleted only here, and a PDDoc handle is valid when its address is
// registered.

#include "Libraries/ZURid/Utilities/CBPArray.h"
#include "core/hft/VqTypes.h"

class CVqPDDocManagement {
public:
    static CVqPDDocManagement& Instance();

    // A new PD document with no Cos document yet, registered.
    ASBool NewDoc(PDDoc* doc);
    // Removes a registered document and deletes it; false (nothing deleted)
    // for any other address.
    ASBool RemoveDoc(PDDoc doc);
    // Whether the address is registered; records nothing.
    ASBool IsValidDoc(PDDoc doc) const;
    ASInt32 GetCount() const { return docs_.GetCount(); }
    // The document at index in order of creation, or null (reported).
    PDDoc GetDocAt(ASInt32 index) const;

private:
    CVqPDDocManagement() = default;
    ~CVqPDDocManagement();

    CBPArray docs_;  // CVqPDDoc addresses in order of creation
};
