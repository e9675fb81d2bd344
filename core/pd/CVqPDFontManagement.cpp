#include "core/pd/CVqPDFontManagement.h"

#include <new>

#include "core/as/CVqLibError.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDFont.h"

CVqPDFontManagement::~CVqPDFontManagement() { DestroyAll(); }

void CVqPDFontManagement::DestroyAll()
{
    for (ASInt32 i = 0; i < fonts_.GetCount(); ++i) {
        void* font = nullptr;
        if (fonts_.GetAt(i, font))
            delete static_cast<CVqPDFont*>(font);
    }
    fonts_.RemoveAll();
}

ASBool CVqPDFontManagement::Holds(const CVqPDFont* font) const
{
    return font && fonts_.Find(const_cast<CVqPDFont*>(font)) >= 0;
}

CVqPDFont* CVqPDFontManagement::FindOrCreate(CosObj dict)
{
    // A reference and the dictionary it names are one font.
    if (!CosObjResolve(dict, &dict)) {
        VQ_REPORT_PREVIOUS("Cannot find PDFont, due the preview error.");
        return nullptr;
    }
    try {
        for (ASInt32 i = 0; i < fonts_.GetCount(); ++i) {
            void* font = nullptr;
            if (fonts_.GetAt(i, font) && VqCosObjEqual(static_cast<CVqPDFont*>(font)->GetCosObj(), dict))
                return static_cast<CVqPDFont*>(font);
        }
    } catch (const CVqException&) {
        VQ_REPORT_PREVIOUS("Cannot find PDFont, due the preview error.");
        return nullptr;
    }
    auto* font = new (std::nothrow) CVqPDFont(dict);
    if (!font) {
        VQ_REPORT("Not eught memory for create new PDFont.", kVqErrOutOfMemory, 0);
        return nullptr;
    }
    if (fonts_.Add(font) < 0) {
        delete font;
        VQ_REPORT("Cannot add PDFont to array of PDFonts.", kVqErrInternalError, 0);
        return nullptr;
    }
    return font;
}
