/*
 * Lets the document layer use page contents and fonts by forwarding its calls to content, writer
 * and font objects. The single instance keeps no data of its own, so the calls need no particular
 * order beyond having a valid handle.
 */
#include "core/pde/CVqPDEContentLink.h"

#include "core/hft/VqServices.h"
#include "core/pde/CVqPDEContent.h"
#include "core/pde/CVqPDEContentWriter.h"
#include "core/pde/CVqPDEFont.h"

CVqPDEContentLink& CVqPDEContentLink::Instance()
{
    // Made on the first call; C++ guarantees that this happens once even when several threads
    // arrive together.
    static CVqPDEContentLink link;
    return link;
}

// A null object counts as acquired, so a caller may pass on an optional handle without testing it.
// The font functions further down call through the handle directly and need one that is not null.
bool CVqPDEContentLink::Acquire(PDEObject object) { return !object || object->Acquire(); }

void CVqPDEContentLink::Release(PDEObject object) { CVqPDEObject::ReleaseRef(object); }

ASInt32 CVqPDEContentLink::RefCount(PDEObject object) { return object ? object->GetRefCount() : 0; }

PDEContent CVqPDEContentLink::CreateContent(const CosObj* contents, const CosObj* resources)
{
    return VqPDEContentCreateFromCosObj(contents, resources);
}

bool CVqPDEContentLink::WriteContent(PDEContent content, CosDoc cosDoc, std::vector<char>* bytes,
                                     CosObj* resources)
{
    return CVqPDEContentWriter::WriteContent(content, cosDoc, bytes, resources);
}

PDEFont CVqPDEContentLink::CreateFont(const CosObj* dict) { return VqPDEFontCreateFromCosObj(dict); }

ASBool CVqPDEContentLink::GetFontDict(PDEFont font, CosObj* dict) { return font->GetCosObj(dict); }

ASBool CVqPDEContentLink::GetFontBBox(PDEFont font, ASFixedRect* box)
{
    // The attributes go into a local record first, so *box stays untouched when the font cannot
    // give them.
    PDEFontAttributes attrs{};
    if (!font->GetAttributes(&attrs))
        return false;
    *box = attrs.bbox;
    return true;
}

ASBool CVqPDEContentLink::GetWidthTable(PDEFont font, const ASInt16** widths) { return font->GetWidthTable(widths); }

ASInt32 CVqPDEContentLink::GetSpaceWidth(PDEFont font) { return font->GetSpaceWidth(); }

ASInt32 CVqPDEContentLink::GetCodeLength(PDEFont font, const ASUns8* bytes, ASInt32 length)
{
    return font->GetCodeLength(bytes, length);
}

ASInt32 CVqPDEContentLink::TranslateToUnicode(PDEFont font, const ASUns8* bytes, ASInt32 length, ASUns16* buffer,
                                              ASInt32 units)
{
    return font->TranslateToUnicode(bytes, length, buffer, units);
}

ASInt32 CVqPDEContentLink::SumWidths(PDEFont font, const ASUns8* bytes, ASInt32 length, ASInt32* spaces)
{
    return font->SumWidths(bytes, length, spaces);
}
