#pragma once
// What page content objects start from when no document is given: the
// scratch document that Cos objects made without a document belong to, and
// the graphics state every new element and parser state starts with. Made
// at start-up and dropped at shutdown; null (and an empty state) outside.

#include "core/hft/VqPDETypes.h"
#include "core/hft/VqTypes.h"

class CVqPDEDefaults {
public:
    static CVqPDEDefaults& Instance();

    // Makes the scratch document and the default state; raises on failure.
    void Make();
    // Closes the scratch document; raises when it is still acquired, and it
    // then stays.
    void CloseScratchDoc();
    // Gives back the application's reference on each object of the default
    // state.
    void ReleaseDefaultGState();

    PDDoc GetScratchDoc() const { return scratchDoc_; }
    CosDoc GetScratchCosDoc() const { return scratchCosDoc_; }
    // The application holds one reference on each of its objects.
    const PDEGState& GetDefaultGState() const { return defaultGState_; }

private:
    CVqPDEDefaults() = default;
    ~CVqPDEDefaults() = default;
    CVqPDEDefaults(const CVqPDEDefaults&) = delete;
    CVqPDEDefaults& operator=(const CVqPDEDefaults&) = delete;

    PDDoc scratchDoc_ = nullptr;
    CosDoc scratchCosDoc_ = nullptr;
    PDEGState defaultGState_ = {};
};
