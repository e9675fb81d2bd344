#include "core/pd/CVqPDSysFontManagement.h"

#include <new>
#include <string>
#include <vector>

#include "core/as/CVqLibError.h"
#include "core/pd/CVqTrueTypeFont.h"
#include "platform/sys/VqSysFonts.h"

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
    if (FT_Init_FreeType(&mLibrary) != 0) {
        mLibrary = nullptr;
        VQ_REPORT("Font library was not initialized.", kVqErrFontServerInitFailed, 0);
        return false;
    }
    if (!LoadInstalledFonts()) {
        DestroyAll();
        FT_Done_FreeType(mLibrary);
        mLibrary = nullptr;
        VQ_REPORT("Cannot initialize font library, due cannot iterate font installed in system.",
                  kVqErrFontServerInitFailed, 0);
        return false;
    }
    mPosition = 0;
    return true;
}

ASBool CVqPDSysFontManagement::LoadInstalledFonts()
{
    if (!IsInitialized()) {
        VQ_REPORT("Cannot create PDSysFonts, due font manager was not initialized preview.", kVqErrInternalError, 0);
        return false;
    }
    std::vector<std::string> files;
    if (!vq::sys::InstalledFontFiles(files)) {
        VQ_REPORT("Cannot find folder with installed fonts.", kVqErrFontServerInitFailed, 0);
        return false;
    }
    for (const std::string& file : files) {
        ASInt32 kind = 0;
        if (!CBPFileSpec(file.c_str()).GetFileType(kind)) {
            VQ_REPORT("Not known type of font.", 0, 0);
            continue;
        }
        // Only TrueType files: collections, OpenType and bitmap fonts are left out.
        if (kind != ZURID_NS::kBPFileTypeTrueType)
            continue;
        auto* font = new (std::nothrow) CVqTrueTypeFont();
        if (!font) {
            VQ_REPORT("Cannot alocate memory for PDSysFont.", kVqErrSeverity3OutOfMemory, 0);
            continue;
        }
        if (!font->Create(file.c_str())) {
            const CVqLibErrorData* last = CVqLibError::GetLastErrorData();
            const ASErrorCode code = last ? last->Code() : kVqErrInternalError;
            VQ_REPORT("Cannot create PDSysFont, due the preview error",
                      static_cast<ASErrorCode>((static_cast<ASUns32>(code) & 0x00FFFFFFu) | 0x30000000u),
                      last ? last->SystemError() : 0);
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
    if (FT_Done_FreeType(mLibrary) != 0)
        VQ_REPORT("Font library was not deinitialized.", kVqWarnFontServer, 0);
    mLibrary = nullptr;
    return true;
}

CVqPDSysFont* CVqPDSysFontManagement::GetAt(ASInt32 index) const
{
    void* font = nullptr;
    return mFonts.GetAt(index, font) ? static_cast<CVqPDSysFont*>(font) : nullptr;
}

CVqPDSysFont* CVqPDSysFontManagement::Next()
{
    CVqPDSysFont* font = GetAt(mPosition);
    if (font)
        ++mPosition;
    return font;
}
