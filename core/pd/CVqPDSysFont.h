#pragma once
// A system font: one installed font file, opened once at start-up and kept
// open until shutdown. A PDSysFont handle is the address of one. The system
// font manager owns every instance.

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "core/hft/VqTypes.h"

class CVqPDSysFont {
public:
    CVqPDSysFont() = default;
    virtual ~CVqPDSysFont();
    CVqPDSysFont(const CVqPDSysFont&) = delete;
    CVqPDSysFont& operator=(const CVqPDSysFont&) = delete;

    // Opens the font file (UTF-8 path); false, reported, when it is open
    // already or cannot be used.
    virtual ASBool Create(const char* path) = 0;
    // Closes it; false, reported, when it is not open.
    virtual ASBool Destroy() = 0;

    bool IsCreated() const { return mFace != nullptr; }

protected:
    FT_Face mFace = nullptr;
    CBPFileSpec mPath;
};
