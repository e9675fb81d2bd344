#include "core/pd/CVqPDSysFontManagement.h"

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/pd/CVqTrueTypeFont.h"
#include "platform/sys/VqSysFonts.h"

namespace {

// The file name's extension is `extension` (lower case), in any case, as
// ".TTF" is told; read from the path alone, without a look at the file.
bool HasExtension(const std::string& path, std::string_view extension)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || path.size() - dot != extension.size())
        return false;
    for (std::size_t i = 0; i < extension.size(); ++i) {
        const char c = path[dot + i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != extension[i])
            return false;
    }
    return true;
}

}  // namespace

CVqPDSysFontManagement& CVqPDSysFontManagement::Instance()
{
    static CVqPDSysFontManagement manager;
    return manager;
}

CVqPDSysFontManagement::~CVqPDSysFontManagement()
{
    if (IsInitialized())
        Deinit();
}

ASBool CVqPDSysFontManagement::Init()
{
    if (IsInitialized()) {
        VQ_REPORT("Font manager was created preview.", kVqErrInternalError, 0);
        return false;
    }
    // The platform's embedding service takes the place of a loaded library
    // and cannot be missing.
    mEmbedFontFromFile = &vq::sys::EmbedFontFile;
    if (FT_Init_FreeType(&mLibrary) != 0) {
        mLibrary = nullptr;
        mEmbedFontFromFile = nullptr;
        VQ_REPORT("Font library was not initialized.", kVqErrFontServerInitFailed, 0);
        return false;
    }
    mPosition = 0;
    return true;
}

const CBPArray& CVqPDSysFontManagement::Fonts() const
{
    if (!mLoaded && IsInitialized()) {
        // The manager is one object of the process, never const itself.
        auto& self = const_cast<CVqPDSysFontManagement&>(*this);
        self.mLoaded = true;
        if (!self.LoadInstalledFonts()) {
            self.DestroyAll();
            VQ_REPORT("Cannot initialize font library, due cannot iterate font installed in system.",
                      kVqErrFontServerInitFailed, 0);
        }
    }
    return mFonts;
}

ASBool CVqPDSysFontManagement::LoadInstalledFonts()
{
    if (!IsInitialized()) {
        VQ_REPORT("Cannot create PDSysFonts, due font manager was not initialized preview.", kVqErrInternalError, 0);
        return false;
    }
    std::vector<vq::sys::InstalledFace> faces;
    if (!vq::sys::InstalledFaces(faces)) {
        VQ_REPORT("Cannot find folder with installed fonts.", kVqErrFontServerInitFailed, 0);
        return false;
    }
    for (const vq::sys::InstalledFace& face : faces) {
        const std::string& file = face.path;
        // TrueType files, and OpenType files whose outlines prove TrueType;
        // collections (whose other faces a system font could not name) and
        // bitmap fonts are left out. The name tells; a file gone since the
        // index was made is refused when first used.
        const bool openType = HasExtension(file, ".otf");
        if (!openType && !HasExtension(file, ".ttf"))
            continue;
        // An OpenType file FreeType reads with its CFF driver has CFF
        // outlines.
        if (openType && face.index == 0 && face.format == "CFF")
            continue;
        auto* font = new (std::nothrow) CVqTrueTypeFont();
        if (!font) {
            VQ_REPORT("Cannot alocate memory for PDSysFont.", kVqErrSeverity3OutOfMemory, 0);
            continue;
        }
        // The index says all the list needs of a TrueType face that maps
        // characters and whose PostScript name is FreeType's: its file
        // opens when first used. Any other file is opened now and kept or
        // left out on what FreeType says.
        const bool described = face.index == 0 && face.format == "TrueType" && !face.postScriptName.empty() &&
                               face.hasCharacters && (!openType || face.outline);
        if (described) {
            if (!font->CreateListed(face, openType)) {
                delete font;
                continue;
            }
        } else if (!font->Create(file.c_str())) {
            const CVqLibErrorData* last = CVqLibError::GetLastErrorData();
            const ASErrorCode code = last ? last->Code() : kVqErrInternalError;
            VQ_REPORT("Cannot create PDSysFont, due the preview error",
                      static_cast<ASErrorCode>((static_cast<ASUns32>(code) & 0x00FFFFFFu) | 0x30000000u),
                      last ? last->SystemError() : 0);
            delete font;
            continue;
        } else if (openType && !font->HasTrueTypeOutlines()) {
            delete font;
            continue;
        }
        if (mFonts.Add(font) < 0) {
            VQ_REPORT("Cannot insert PDSysFont to array of PDSysFonts.", kVqErrInternalError, 0);
            delete font;
        }
    }
    return true;
}

ASBool CVqPDSysFontManagement::DestroyAll()
{
    const ASInt32 count = mFonts.GetCount();
    for (ASInt32 i = 0; i < count; ++i) {
        auto* font = static_cast<CVqPDSysFont*>(mFonts.ElementAt(i));
        if (!font || !font->Destroy())
            VQ_REPORT("Cannot destroy preview iterated font.", kVqErrSeverity3InternalError, 0);
        // Deleted whatever Destroy said: the list forgets it next.
        delete font;
    }
    mFonts.RemoveAll();
    mPosition = 0;
    return true;
}

ASBool CVqPDSysFontManagement::Deinit()
{
    if (!IsInitialized()) {
        VQ_REPORT("Font manager was not created preview.", kVqErrInternalError, 0);
        return false;
    }
    DestroyAll();
    mLoaded = false;
    if (FT_Done_FreeType(mLibrary) != 0)
        VQ_REPORT("Font library was not deinitialized.", kVqWarnFontServer, 0);
    mLibrary = nullptr;
    mEmbedFontFromFile = nullptr;
    return true;
}

CVqPDSysFont* CVqPDSysFontManagement::GetAt(ASInt32 index) const
{
    void* font = nullptr;
    return Fonts().GetAt(index, font) ? static_cast<CVqPDSysFont*>(font) : nullptr;
}

CVqPDSysFont* CVqPDSysFontManagement::Next()
{
    CVqPDSysFont* font = GetAt(mPosition);
    if (font)
        ++mPosition;
    return font;
}

bool CVqPDSysFontManagement::Contains(const CVqPDSysFont* font) const
{
    if (!font)
        return false;
    const CBPArray& fonts = Fonts();
    const ASInt32 count = fonts.GetCount();
    for (ASInt32 i = 0; i < count; ++i)
        if (fonts.ElementAt(i) == font)
            return true;
    return false;
}

CVqPDSysFont* CVqPDSysFontManagement::Find(const PDEFontAttributes& attrs, ASUns32 flags)
{
    ResetIteration();
    while (CVqPDSysFont* font = Next()) {
        if ((flags & kPDSysFontMatchName) && font->GetNameAtom() != attrs.name)
            continue;
        if (flags & kPDSysFontMatchKind) {
            const ASUns8 kind = font->GetKindFlag();
            if ((attrs.noVerticalMetrics == 0 && kind == 1) || (attrs.noVerticalMetrics == 1 && kind == 0))
                continue;
        }
        return font;
    }
    return nullptr;
}

CVqPDSysFont* CVqPDSysFontManagement::FindByFontName(const char* name)
{
    if (!name)
        return nullptr;
    std::string_view wanted(name);
    if (wanted.size() > 7 && wanted[6] == '+')
        wanted.remove_prefix(7);
    // Interned, not merely looked up: the fonts make their name atoms on
    // first request.
    const ASAtom atom = CVqAtomManagement::Instance().FromString(std::string(wanted).c_str());
    if (atom == ASAtomNull)
        return nullptr;
    PDEFontAttributes attrs{};
    attrs.name = atom;
    return Find(attrs, kPDSysFontMatchName);
}

bool CVqPDSysFontManagement::IsStandardFontName(ASAtom name)
{
    static constexpr VqPredefinedAtom kStandard[] = {
        VqPredefinedAtom::Courier,         VqPredefinedAtom::Courier_Bold,
        VqPredefinedAtom::Courier_Oblique, VqPredefinedAtom::Courier_BoldOblique,
        VqPredefinedAtom::Helvetica,       VqPredefinedAtom::Helvetica_Bold,
        VqPredefinedAtom::Helvetica_Oblique, VqPredefinedAtom::Helvetica_BoldOblique,
        VqPredefinedAtom::Symbol,          VqPredefinedAtom::Times_Roman,
        VqPredefinedAtom::Times_Bold,      VqPredefinedAtom::Times_Italic,
        VqPredefinedAtom::Times_BoldItalic, VqPredefinedAtom::ZapfDingbats,
    };
    if (name == ASAtomNull)
        return false;
    for (VqPredefinedAtom which : kStandard)
        if (VqAtom(which) == name)
            return true;
    return false;
}

ASInt32 VqPDEnumSysFonts(PDSysFontEnumProc proc, void* clientData)
{
    return VQ_SERVICE("VqPDEnumSysFonts", [&]() -> ASInt32 {
        if (!proc)
            VQ_BAD_PARAM("VqPDEnumSysFonts");
        CVqPDSysFontManagement& manager = CVqPDSysFontManagement::Instance();
        if (!manager.IsInitialized()) {
            VQ_REPORT("PDSysFontManager is not initialized.", kVqErrInternalError, 0);
            CVqLibError::RaiseLast();
        }
        // The position is shared: a procedure that enumerates or finds
        // fonts itself moves it.
        manager.ResetIteration();
        while (CVqPDSysFont* font = manager.Next())
            if (!proc(font, clientData))
                break;
        return 0;
    });
}

PDSysFont PDFindSysFont(const PDEFontAttributes* attrs, ASUns32 attrsSize, ASUns32 flags)
{
    return VQ_SERVICE("PDFindSysFont", [&]() -> PDSysFont {
        if (!attrs || attrsSize != sizeof(PDEFontAttributes) || flags == 0)
            VQ_BAD_PARAM("PDFindSysFont");
        CVqPDSysFontManagement& manager = CVqPDSysFontManagement::Instance();
        if (!manager.IsInitialized()) {
            VQ_REPORT("PDSysFontManager is not initialized.", kVqErrInternalError, 0);
            CVqLibError::RaiseLast();
        }
        return manager.Find(*attrs, flags);
    });
}
