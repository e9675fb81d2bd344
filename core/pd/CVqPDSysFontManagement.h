#pragma once
// The system font manager: FreeType and the list of installed TrueType fonts,
// read once when first asked for (a program that only draws pages with their
// own fonts never needs it) from the font configuration's index, without
// opening the font files, and kept until shutdown; each font opens its file
// when first used. Fonts installed later are not seen before the next start.
// Its methods report their failures and return false or null; nothing here
// raises.

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Libraries/ZURid/Utilities/CBPArray.h"
#include "core/hft/VqTypes.h"
#include "platform/sys/VqSysFonts.h"

class CVqPDSysFont;

class CVqPDSysFontManagement {
public:
    CVqPDSysFontManagement() = default;
    // Stops the manager when it is still running.
    ~CVqPDSysFontManagement();
    CVqPDSysFontManagement(const CVqPDSysFontManagement&) = delete;
    CVqPDSysFontManagement& operator=(const CVqPDSysFontManagement&) = delete;

    static CVqPDSysFontManagement& Instance();

    // Start-up: starts FreeType; the installed fonts are loaded on first use
    // of the list. False when started already or when FreeType cannot be
    // had. A font list that cannot be had is reported and leaves the list
    // empty; a single font file that cannot be used is left out when the
    // listing opens it, else refused with a report when it is first used.
    ASBool Init();
    // Shutdown: closes and deletes every font and stops FreeType. False when
    // not started.
    ASBool Deinit();
    ASBool IsInitialized() const { return mLibrary != nullptr; }

    // The FreeType library, null while not started.
    FT_Library GetLibrary() const { return mLibrary; }
    // The platform's font embedding service, bound at start-up (null while
    // not started): it hands back an installed font file's bytes when the
    // font's permission bits allow embedding.
    vq::sys::EmbedFontFileProc GetEmbedFontFromFile() const { return mEmbedFontFromFile; }

    ASInt32 GetCount() const { return Fonts().GetCount(); }
    // The font at index (in the order the fonts were listed), or null.
    CVqPDSysFont* GetAt(ASInt32 index) const;
    // The iteration shared by the enumeration and look-up services: Next gives
    // the font at the position and advances, null after the last.
    void ResetIteration() { mPosition = 0; }
    CVqPDSysFont* Next();
    // True when `font` is one of the list's fonts; the address is compared,
    // never read.
    bool Contains(const CVqPDSysFont* font) const;

    // The first font that matches the record under `flags`
    // (kPDSysFontMatchName: same name atom; kPDSysFontMatchKind: the record's
    // kind allows the font's kind flag; other bits are ignored), or null.
    // Moves the shared iteration.
    CVqPDSysFont* Find(const PDEFontAttributes& attrs, ASUns32 flags);
    // The font named `name` as a document names a font: a six-letter subset
    // tag and its "+" ("ABCDEF+Arial") are dropped first. Null when none.
    CVqPDSysFont* FindByFontName(const char* name);

    // True when the atom names one of the 14 standard fonts.
    static bool IsStandardFontName(ASAtom name);

private:
    ASBool LoadInstalledFonts();
    // The list, loaded on first use while started.
    const CBPArray& Fonts() const;
    ASBool DestroyAll();

    FT_Library mLibrary = nullptr;
    vq::sys::EmbedFontFileProc mEmbedFontFromFile = nullptr;
    CBPArray mFonts;  // of CVqPDSysFont*, owned
    bool mLoaded = false;
    ASInt32 mPosition = 0;
};
