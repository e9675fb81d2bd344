#pragma once
// The system font manager: FreeType and the list of installed TrueType fonts,
// read once at start-up and kept until shutdown. Fonts installed later are
// not seen before the next start. Its methods report their failures and
// return false or null; nothing here raises.

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Libraries/ZURid/Utilities/CBPArray.h"
#include "core/hft/VqTypes.h"

class CVqPDSysFont;

class CVqPDSysFontManagement {
public:
    CVqPDSysFontManagement() = default;
    // Stops the manager when it is still running.
    ~CVqPDSysFontManagement();
    CVqPDSysFontManagement(const CVqPDSysFontManagement&) = delete;
    CVqPDSysFontManagement& operator=(const CVqPDSysFontManagement&) = delete;

    static CVqPDSysFontManagement& Instance();

    // Start-up: starts FreeType and loads the installed fonts. False when
    // started already or when FreeType or the font list cannot be had; a
    // single font file that cannot be used is reported and left out.
    ASBool Init();
    // Shutdown: closes and deletes every font and stops FreeType. False when
    // not started.
    ASBool Deinit();
    ASBool IsInitialized() const { return mLibrary != nullptr; }

    // The FreeType library, null while not started.
    FT_Library GetLibrary() const { return mLibrary; }

    ASInt32 GetCount() const { return mFonts.GetCount(); }
    // The font at index (in the order the fonts were listed), or null.
    CVqPDSysFont* GetAt(ASInt32 index) const;
    // The iteration shared by the enumeration and look-up services: Next gives
    // the font at the position and advances, null after the last.
    void ResetIteration() { mPosition = 0; }
    CVqPDSysFont* Next();

private:
    ASBool LoadInstalledFonts();
    ASBool DestroyAll();

    FT_Library mLibrary = nullptr;
    CBPArray mFonts;  // of CVqPDSysFont*, owned
    ASInt32 mPosition = 0;
};
