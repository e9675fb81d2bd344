#pragma once
// A TrueType system font: a face of a ".ttf" file with a Unicode or, failing
// that, a Microsoft Symbol character map selected.

#include "core/pd/CVqPDSysFont.h"

class CVqTrueTypeFont : public CVqPDSysFont {
public:
    CVqTrueTypeFont() = default;
    // Closes the face when it is still open.
    ~CVqTrueTypeFont() override;

    ASBool Create(const char* path) override;
    ASBool Destroy() override;
};
