/*
 * Keeps a document's PD fonts in one array and walks the fonts that a range of pages uses. Lookup
 * compares resolved dictionaries one after another, so a reference and its target lead to the same
 * CVqPDFont, and a new font is made only after that search fails. The array holds bare addresses
 * that the registry owns, and they stay valid until DestroyAll. The page walk reports fonts
 * through a client procedure and holds back a failure until the progress monitor has been brought
 * to its end.
 */
#include "core/pd/CVqPDFontManagement.h"

#include <new>
#include <unordered_set>
#include <vector>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDDocManagement.h"
#include "core/pd/CVqPDFont.h"

CVqPDFontManagement::~CVqPDFontManagement() { DestroyAll(); }

// The array is emptied only after its fonts are deleted, because their addresses are read from it.
// Emptying it also makes a second call harmless: the destructor calls this again and then finds a
// count of zero.
void CVqPDFontManagement::DestroyAll()
{
    for (ASInt32 i = 0; i < fonts_.GetCount(); ++i) {
        void* font = nullptr;
        if (fonts_.GetAt(i, font))
            delete static_cast<CVqPDFont*>(font);
    }
    fonts_.RemoveAll();
}

// Compares addresses only, so a stale pointer can be tested without being dereferenced. Index 0 is
// a valid hit, hence the test for zero or more.
ASBool CVqPDFontManagement::Holds(const CVqPDFont* font) const
{
    return font && fonts_.Find(const_cast<CVqPDFont*>(font)) >= 0;
}

CVqPDFont* CVqPDFontManagement::Find(CosObj dict)
{
    // Resolving overwrites the local copy of the handle; the caller's own handle keeps its value.
    if (!CosObjResolve(dict, &dict))
        return nullptr;
    for (ASInt32 i = 0; i < fonts_.GetCount(); ++i) {
        void* font = nullptr;
        if (fonts_.GetAt(i, font) && VqCosObjEqual(static_cast<CVqPDFont*>(font)->GetCosObj(), dict))
            return static_cast<CVqPDFont*>(font);
    }
    return nullptr;
}

// Uses Find and not FindOrCreate, so a dictionary without a font stays without one: a font not yet
// made has no kept values to forget. The descendant is reread too, since a Type0 font takes its
// name and widths from there; it is null until GetDescendant has succeeded.
void PDFontReread(CosObj dict)
{
    try {
        const PDDoc doc = VqPDDocFromCosDoc(VqCosObjGetDoc(dict));
        if (!doc)
            return;
        if (CVqPDFont* font = doc->Fonts().Find(dict)) {
            font->Reread();
            if (CVqPDFont* descendant = font->Descendant())
                descendant->Reread();
        }
    } catch (const CVqException&) {
    }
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
    // Until Add succeeds nothing else owns the font, so it has to be deleted here on failure.
    if (fonts_.Add(font) < 0) {
        delete font;
        VQ_REPORT("Cannot add PDFont to array of PDFonts.", kVqErrInternalError, 0);
        return nullptr;
    }
    return font;
}

// Fonts of a page range.

namespace {

// The values of a dictionary in their stored order.
std::vector<CosObj> DictValues(CosObj dict)
{
    std::vector<CosObj> values;
    VqCosObjEnum(
        dict,
        [](CosObj, CosObj value, void* data) -> ASBool {
            static_cast<std::vector<CosObj>*>(data)->push_back(value);
            return true;
        },
        &values);
    return values;
}

}  // namespace

void VqPDDocEnumFonts(PDDoc doc, ASInt32 firstPage, ASInt32 lastPage, PDFontEnumProc proc, void* clientData,
                      ASProgressMonitor monitor, void* monitorData)
{
    VQ_SERVICE("VqPDDocEnumFonts", [&]() {
        // Page numbers start at 0 and both ends are included, so a document of 5 pages accepts at
        // most 4 as lastPage. A reversed range gets its own error code below.
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc) || !proc || firstPage < 0 || lastPage < 0 ||
            lastPage >= VqPDDocGetNumPages(doc))
            VQ_BAD_PARAM("VqPDDocEnumFonts");
        if (lastPage < firstPage) {
            VQ_REPORT("firstPage is higher as lastPage in function VqPDDocEnumFonts.", kVqErrPDBadPageRange, 0);
            VqRaise(kVqErrPDBadPageRange);
        }
        // The size is checked before any callback of the record is used, so a record of another
        // layout is refused.
        if (monitor && monitor->size != sizeof(ASProgressMonitorRec)) {
            VQ_REPORT("Bad progress monitor in function VqPDDocEnumFonts.", kVqErrBadParameter, 0);
            VqRaise(kVqErrBadParameter);
        }
        // Pages 2 to 4 give a duration of 3; the monitor counts pages, not fonts.
        const ASInt32 duration = lastPage - firstPage + 1;
        if (monitor && monitor->setDuration)
            monitor->setDuration(duration, monitorData);
        if (monitor && monitor->setCurrValue)
            monitor->setCurrValue(0, monitorData);

        // Object numbers of the indirect font dictionaries already reported.
        std::unordered_set<ASUns32> reported;
        ASErrorCode failure = 0;
        for (ASInt32 page = firstPage; page <= lastPage && !failure; ++page) {
            try {
                // Only the page's own resources: inherited ones are not looked at.
                const CosObj resources =
                    VqCosDictGet(VqPDDocGetPageObjByNum(doc, page), VqAtom(VqPredefinedAtom::Resources));
                if (VqCosObjGetType(resources) != CosDict) {
                    VQ_REPORT("Page don't have resources.", kVqWarnPageResourceMissing, 0);
                    continue;
                }
                const CosObj fonts = VqCosDictGet(resources, VqAtom(VqPredefinedAtom::Font));
                if (VqCosObjGetType(fonts) != CosDict)
                    continue;
                // Taken first, so a procedure that changes the dictionary
                // does not disturb the walk.
                for (const CosObj& value : DictValues(fonts)) {
                    // An object number is reported once for the whole range: object 12, named on
                    // pages 0 and 2, reaches the procedure only on page 0. Direct dictionaries
                    // have no object number to compare, so they are passed on each time they are
                    // met.
                    if (VqCosObjIsIndirect(value) && !reported.insert(VqCosObjGetID(value)).second)
                        continue;
                    PDFont font = PDFontFromCosObj(value);
                    if (font && !proc(font, nullptr, clientData))
                        break;
                }
                if (monitor && monitor->setCurrValue && monitor->getCurrValue)
                    monitor->setCurrValue(monitor->getCurrValue(monitorData) + 1, monitorData);
            } catch (const CVqException& e) {
                // Keeping the code ends the page loop through its condition and lets the monitor
                // be completed before the error is raised again.
                failure = e.Code();
            }
        }
        if (failure) {
            if (monitor && monitor->setCurrValue)
                monitor->setCurrValue(duration, monitorData);
            VqRaise(failure);
        }
    });
}
