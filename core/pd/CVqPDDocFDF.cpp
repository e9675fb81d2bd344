// Comments exchanged as FDF: a document's annotations exported into a new
// Cos document laid out as FDF ({Root {FDF {Annots [...] F path}}}), and
// the annotations of such a document imported onto the pages they came from.
//
// Parent, Popup and IRT links survive the trip through a private pairing
// key, VQ_ID (the object number an annotation was copied from), which lives
// only while an export or import runs: it is removed on every path out.

#include <cstring>
#include <string>
#include <unordered_set>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDDoc.h"
#include "core/pd/CVqPDDocManagement.h"
#include "core/pd/CVqPDPage.h"
#include "core/as/VqCoreHelpers.h"

namespace {

using vq::core::Atom;
ASAtom PairingKey() { return Atom("VQ_ID"); }

bool IsFdfDict(CosObj obj) { return VqCosObjGetType(obj) == CosDict; }

// Index of the first dictionary of `array` whose VQ_ID is `number`, or -1.
ASInt32 FindAnnotByPairingKey(CosObj array, ASUns32 number)
{
    for (ASInt32 i = 0, n = VqCosArrayLength(array); i < n; ++i) {
        const CosObj item = VqCosArrayGet(array, i);
        if (!IsFdfDict(item))
            continue;
        const CosObj id = VqCosDictGet(item, PairingKey());
        if (VqCosObjGetType(id) == CosInteger && static_cast<ASUns32>(VqCosIntegerValue(id)) == number)
            return i;
    }
    return -1;
}

// After an import, also the stand-ins for pop-ups that were never placed.
void RemovePairingKeys(CosObj array, bool imported = false)
{
    const ASAtom popup = VqAtom(VqPredefinedAtom::Popup);
    for (ASInt32 i = 0, n = VqCosArrayLength(array); i < n; ++i) {
        const CosObj item = VqCosArrayGet(array, i);
        if (!IsFdfDict(item) || !VqCosDictKnown(item, PairingKey()))
            continue;
        VqCosDictRemove(item, PairingKey());
        if (imported && VqCosDictKnown(item, popup) && VqCosObjGetType(VqCosDictGet(item, popup)) != CosDict)
            VqCosDictRemove(item, popup);
    }
}

struct FlatCopyContext {
    CosObj copy;
};

ASBool FlatCopyProc(CosObj key, CosObj value, void* clientData)
{
    const CosObj copy = static_cast<FlatCopyContext*>(clientData)->copy;
    if (!VqCosObjIsIndirect(value))
        VqCosDictPut(copy, VqCosNameValue(key), VqCosObjCopy(value, VqCosObjGetDoc(copy), 0));
    return 1;
}

// A new indirect dictionary of `target` with the entries of `annot` that
// are no references to indirect objects (P among them), and the references
// inside them left out too: links are set again through the pairing key.
CosObj CopyWithoutIndirects(CosObj annot, CosDoc target)
{
    const CosObj copy = VqCosNewDict(target, 1, 8);
    FlatCopyContext context{copy};
    VqCosObjEnum(annot, &FlatCopyProc, &context);
    return copy;
}

// Re-pairs `copy` (made from `source`) with the copies already in `array`:
// Parent and Popup both ways, IRT one way, found by the object number the
// source's link names.
void Repair(CosObj source, CosObj copy, CosObj array)
{
    const ASAtom parent = VqAtom(VqPredefinedAtom::Parent);
    const ASAtom popup = VqAtom(VqPredefinedAtom::Popup);
    const ASAtom irt = Atom("IRT");
    const struct {
        ASAtom key;
        ASAtom back;
    } links[] = {{parent, popup}, {popup, parent}, {irt, ASAtomNull}};
    for (const auto& link : links) {
        if (!VqCosDictKnown(source, link.key))
            continue;
        const CosObj target = VqCosDictGet(source, link.key);
        if (!VqCosObjIsIndirect(target))
            continue;
        const ASInt32 at = FindAnnotByPairingKey(array, VqCosObjGetID(target));
        if (at < 0)
            continue;
        const CosObj other = VqCosArrayGet(array, at);
        VqCosDictPut(copy, link.key, other);
        if (link.back != ASAtomNull)
            VqCosDictPut(other, link.back, copy);
    }
}

// AP and FS travel with everything they reach.
void CopyAppearance(CosObj source, CosObj copy)
{
    for (const char* name : {"AP", "FS"}) {
        const ASAtom key = Atom(name);
        if (VqCosDictKnown(source, key))
            VqCosDictPut(copy, key, VqCosObjCopy(VqCosDictGet(source, key), VqCosObjGetDoc(copy), 1));
    }
}

// The device-independent path of the document's file, or empty for a
// document that has none.
std::string FilePath(PDDoc doc)
{
    const VqASFile file = VqPDDocGetFile(doc);
    if (!file)
        return {};
    const VqASFileSys fileSys = VqASFileSysGetDefault();
    const VqASPathName path = VqASFileAcquirePathName(file);
    struct Release {
        VqASFileSys fileSys;
        VqASPathName path;
        ~Release() { VqASFileSysReleasePath(fileSys, path); }
    } release{fileSys, path};
    char* diPath = VqASFileSysDIPathFromPath(fileSys, path, nullptr);
    std::string text = diPath ? diPath : "";
    VqASMemFree(diPath);
    return text;
}

struct PageHold {
    PDPage page;
    ~PageHold()
    {
        if (page)
            page->Release();
    }
};

}  // namespace

// Table services.

CosDoc VqPDDocExportAnnotsToFDF(PDDoc doc, void*, void*, void*, void*, PDDocExportAnnotFilter filter,
                                ASInt32* count)
{
    return VQ_SERVICE("VqPDDocExportAnnotsToFDF", [&]() -> CosDoc {
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc))
            VQ_BAD_PARAM("VqPDDocExportAnnotsToFDF");
        const CosDoc fdf = VqCosDocCreate(0);
        ASInt32 exported = 0;
        CosObj annots;
        try {
            const CosObj root = VqCosDocGetRoot(fdf);
            if (!IsFdfDict(root)) {
                VqCosDocClose(fdf);
                return nullptr;
            }
            const CosObj fdfDict = VqCosNewDict(fdf, 0, 2);
            annots = VqCosNewArray(fdf, 0, 8);
            VqCosDictPut(fdfDict, VqAtom(VqPredefinedAtom::Annots), annots);
            VqCosDictPut(root, Atom("FDF"), fdfDict);
            annots = VqCosDictGet(fdfDict, VqAtom(VqPredefinedAtom::Annots));
            // A document that was never saved has no file to name.
            const std::string path = FilePath(doc);
            if (!path.empty())
                VqCosDictPut(fdfDict, VqAtom(VqPredefinedAtom::F),
                             VqCosNewString(fdf, 0, path.data(), static_cast<ASInt32>(path.size())));
            const ASInt32 pages = VqPDDocGetNumPages(doc);
            for (ASInt32 p = 0; p < pages; ++p) {
                PageHold hold{VqPDDocAcquirePage(doc, p)};
                for (ASInt32 i = 0, n = VqPDPageGetNumAnnots(hold.page); i < n; ++i) {
                    const PDAnnot annot = VqPDPageGetAnnot(hold.page, i);
                    const CosObj source = VqPDAnnotGetCosObj(annot);
                    if (filter && !filter(doc, hold.page, annot, source))
                        continue;
                    const CosObj copy = CopyWithoutIndirects(source, fdf);
                    VqCosArrayInsert(annots, VqCosArrayLength(annots), copy);
                    ++exported;
                    VqCosDictPut(copy, VqAtom(VqPredefinedAtom::Page), VqCosNewInteger(fdf, 0, p));
                    // A direct annotation has no number, and nothing can link to it.
                    const ASUns32 number = VqCosObjIsIndirect(source) ? VqCosObjGetID(source) : 0;
                    VqCosDictPut(copy, PairingKey(), VqCosNewInteger(fdf, 0, static_cast<ASInt32>(number)));
                    Repair(source, copy, annots);
                    CopyAppearance(source, copy);
                }
            }
            RemovePairingKeys(annots);
        } catch (const CVqException& e) {
            // A partial FDF is no answer: it goes, with the pairing keys in it.
            try {
                VqCosDocClose(fdf);
            } catch (const CVqException&) {
            }
            VQ_REPORT("Cannot export annotations to FDF, due the preview error.", e.Code(), 0);
            VqRaise(e.Code());
        }
        if (count)
            *count = exported;
        return fdf;
    });
}

ASInt32 VqPDDocImportAnnotsFromFDF(PDDoc doc, CosDoc fdf, void*, void*, void*, void*, void*, void*,
                                   PDDocImportAnnotFilter filter)
{
    return VQ_SERVICE("VqPDDocImportAnnotsFromFDF", [&]() -> ASInt32 {
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc))
            VQ_BAD_PARAM("VqPDDocImportAnnotsFromFDF");
        const CosObj root = VqCosDocGetRoot(fdf);
        const CosObj fdfDict = IsFdfDict(root) ? VqCosDictGet(root, Atom("FDF")) : CosObj{};
        if (!IsFdfDict(fdfDict))
            return -1;
        const CosObj annots = VqCosDictGet(fdfDict, VqAtom(VqPredefinedAtom::Annots));
        if (VqCosObjGetType(annots) != CosArray)
            return -1;
        const CosDoc cosDoc = doc->GetCosDoc();
        const ASAtom pageKey = VqAtom(VqPredefinedAtom::Page);
        const auto cleanUp = [&]() {
            for (ASInt32 p = 0, pages = VqPDDocGetNumPages(doc); p < pages; ++p) {
                PageHold hold{VqPDDocAcquirePage(doc, p)};
                const CosObj pageAnnots = VqCosDictGet(hold.page->GetCosObj(), VqAtom(VqPredefinedAtom::Annots));
                if (VqCosObjGetType(pageAnnots) == CosArray)
                    RemovePairingKeys(pageAnnots, true);
            }
        };
        // The FDF's own annotations by object number: a pop-up that one of
        // them names comes later in the same import.
        std::unordered_set<ASUns32> listed;
        for (ASInt32 i = 0, n = VqCosArrayLength(annots); i < n; ++i) {
            const CosObj element = VqCosArrayGet(annots, i);
            if (IsFdfDict(element) && VqCosObjIsIndirect(element))
                listed.insert(VqCosObjGetID(element));
        }
        const ASAtom popupKey = VqAtom(VqPredefinedAtom::Popup);
        try {
            for (ASInt32 i = 0, n = VqCosArrayLength(annots); i < n; ++i) {
                const CosObj element = VqCosArrayGet(annots, i);
                if (!IsFdfDict(element))
                    continue;
                const ASUns32 number = VqCosObjIsIndirect(element) ? VqCosObjGetID(element) : 0;
                const CosObj copy = CopyWithoutIndirects(element, cosDoc);
                const PDAnnot annot = VqPDAnnotFromCosObj(copy);
                const CosObj pageValue = VqCosDictGet(copy, pageKey);
                const ASInt32 index = VqCosObjGetType(pageValue) == CosInteger ? VqCosIntegerValue(pageValue) : 0;
                VqCosDictRemove(copy, pageKey);
                if (index >= VqPDDocGetNumPages(doc))
                    continue;
                PageHold hold{VqPDDocAcquirePage(doc, index)};
                const CosObj pageDict = hold.page->GetCosObj();
                if (VqCosObjGetType(VqCosDictGet(pageDict, VqAtom(VqPredefinedAtom::Annots))) != CosArray)
                    VqCosDictPut(pageDict, VqAtom(VqPredefinedAtom::Annots), VqCosNewArray(cosDoc, 0, 1));
                if (!filter || filter(doc, hold.page, annot)) {
                    // Only placed annotations carry the pairing key: those
                    // left out stay in no page's Annots, where cleaning finds it.
                    VqCosDictPut(copy, PairingKey(), VqCosNewInteger(cosDoc, 0, static_cast<ASInt32>(number)));
                    // Linked and complete before it is added, so that those
                    // who hear of the addition see what it answers and its
                    // own pop-up, and make it no second one.
                    VqCosDictPut(copy, VqAtom(VqPredefinedAtom::P), pageDict);
                    Repair(element, copy, VqCosDictGet(pageDict, VqAtom(VqPredefinedAtom::Annots)));
                    // A pop-up still to come is held by a stand-in that no
                    // reader takes for a pop-up; placing it puts the link.
                    if (!VqCosDictKnown(copy, popupKey) && VqCosDictKnown(element, popupKey)) {
                        const CosObj popup = VqCosDictGet(element, popupKey);
                        if (VqCosObjIsIndirect(popup) && listed.count(VqCosObjGetID(popup)))
                            VqCosDictPut(copy, popupKey, VqCosNewBoolean(cosDoc, 0, 0));
                    }
                    CopyAppearance(element, copy);
                    VqPDPageAddAnnot(hold.page, -2, annot);
                }
                VqPDPageNotifyContentsDidChange(hold.page);
            }
        } catch (const CVqException& e) {
            // Annotations placed so far stay, but not with the pairing key.
            try {
                cleanUp();
            } catch (const CVqException&) {
            }
            VqRaise(e.Code());
        }
        cleanUp();
        return 0;
    });
}
