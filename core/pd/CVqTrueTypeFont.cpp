#include "core/pd/CVqTrueTypeFont.h"

#include <string>

#include "core/as/CVqLibError.h"
#include "core/pd/CVqPDSysFontManagement.h"

CVqTrueTypeFont::~CVqTrueTypeFont()
{
    if (IsCreated())
        Destroy();
}

ASBool CVqTrueTypeFont::Create(const char* path)
{
    if (IsCreated()) {
        VQ_REPORT("Cannot create PDSysFont, due PDSysFont was created before.", kVqErrInternalError, 0);
        return false;
    }
    FT_Library library = CVqPDSysFontManagement::Instance().GetLibrary();
    FT_Face face = nullptr;
    if (!path || !library || FT_New_Face(library, path, 0, &face) != 0) {
        VQ_REPORT("Cannot create PDSysFont.", kVqErrInternalError, 0);
        return false;
    }
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 && FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) != 0) {
        FT_Done_Face(face);
        const std::string message = std::string("Cannot create PDSysFont, due font '") + path +
                                    "' not support FT_ENCODING_UNICODE or FT_ENCODING_MS_SYMBOL.";
        VQ_REPORT(message.c_str(), kVqWarnInternalError, 0);
        return false;
    }
    mFace = face;
    mPath.Set(path);
    return true;
}

ASBool CVqTrueTypeFont::Destroy()
{
    if (!IsCreated()) {
        VQ_REPORT("Cannot destroy PDSysFont, due PDSysFont was not created.", kVqErrInternalError, 0);
        return false;
    }
    if (FT_Done_Face(mFace) != 0) {
        VQ_REPORT("Cannot destroy PDSysFont.", kVqErrInternalError, 0);
        return false;
    }
    mFace = nullptr;
    mPath.Set("");
    return true;
}
