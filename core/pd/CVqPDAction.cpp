// Actions: an action dictionary {Type /Action, S subtype, ...}, or a
// destination standing for a go-to action. Copying takes an action out of
// its document into a record of its own, with the pages of its go-to
// destinations written as page indexes; pasting turns the indexes back into
// pages of the target document.

#include <set>
#include <string>
#include <vector>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDDoc.h"
#include "core/pd/CVqPDDocManagement.h"
#include "core/as/VqCoreHelpers.h"

namespace {

// Permission check: object kind of actions, operations "change" and "copy".
constexpr ASInt32 kPermObjectDoc = 1;
constexpr ASInt32 kPermOpModify = 4;
constexpr ASInt32 kPermOpCopy = 5;

// How many names "key1", "key2", ... a paste tries before it gives up on a
// free one.
constexpr int kMaxPasteNameTries = 10000;

using vq::core::Atom;
ASAtom DKey() { return VqAtom(VqPredefinedAtom::D); }

bool IsDestType(CosType type) { return type == CosArray || type == CosString || type == CosName; }

// The copy records handed out and not yet destroyed: a record is looked up
// before it is read.
std::set<PDActionCopy>& LiveCopies()
{
    static std::set<PDActionCopy> copies;
    return copies;
}

std::string StringText(CosObj str)
{
    ASInt32 length = 0;
    const char* bytes = VqCosStringValue(str, &length);
    return std::string(bytes ? bytes : "", bytes ? static_cast<std::size_t>(length) : 0);
}

// The text of a named destination: a name's string or a string's bytes.
std::string DestName(CosObj dest)
{
    if (VqCosObjGetType(dest) == CosName) {
        const char* text = VqASAtomGetString(VqCosNameValue(dest));
        return text ? text : "";
    }
    return StringText(dest);
}

// The explicit destination array inside a destination value: the array
// itself, or the D of a dictionary; the null object otherwise.
CosObj ExplicitArray(CosObj value)
{
    const CosType type = VqCosObjGetType(value);
    if (type == CosArray)
        return value;
    if (type == CosDict) {
        const CosObj inner = VqCosDictGet(value, DKey());
        if (VqCosObjGetType(inner) == CosArray)
            return inner;
    }
    return CosObj{};
}

// Element 0 of a destination array, a page dictionary, becomes its page
// index in its own (copied) page tree.
void PageToIndex(CosObj dest)
{
    const CosObj page = VqCosArrayGet(dest, 0);
    if (VqCosObjGetType(page) != CosDict)
        return;
    const ASInt32 index = VqPDPageNumberFromCosObj(page);
    VqCosArrayPut(dest, 0, VqCosNewInteger(VqCosObjGetDoc(dest), 0, index));
}

// Element 0 of a destination array, a page index, becomes that page of
// `doc`; raises when the document has no such page.
void IndexToPage(CosObj dest, PDDoc doc)
{
    const CosObj index = VqCosArrayGet(dest, 0);
    if (VqCosObjGetType(index) != CosInteger)
        return;
    const PDPage page = VqPDDocAcquirePage(doc, VqCosIntegerValue(index));
    CosObj pageDict;
    try {
        pageDict = VqPDPageGetCosObj(page);
    } catch (...) {
        VqPDPageRelease(page);
        throw;
    }
    VqPDPageRelease(page);
    VqCosArrayPut(dest, 0, pageDict);
}

// The copy side of a named destination: the value the source document's
// Dests tree gives the name goes into the action as PasteData, copied into
// the record's document with its page written as an index. False when the
// name is not found (the walk of the copy ends there).
bool AddPasteData(CosObj action, CosObj dest, PDDoc source)
{
    if (!source)
        return false;
    const std::string name = DestName(dest);
    const CosObj tree = VqPDDocGetNameTree(source, VqAtom(VqPredefinedAtom::Dests));
    CosObj value;
    if (name.empty() || !VqPDNameTreeIsValid(tree) ||
        !VqPDNameTreeGet(tree, name.data(), static_cast<ASInt32>(name.size()), &value))
        return false;
    const CosDoc scratch = VqCosObjGetDoc(action);
    const CosObj copied = VqCosObjCopy(value, scratch, 1);
    const CosObj explicitDest = ExplicitArray(copied);
    if (!CosObjIsNull(explicitDest))
        PageToIndex(explicitDest);
    const CosObj pasteData = VqCosNewDict(scratch, 0, 2);
    VqCosDictPut(pasteData, Atom("PasteKey"),
                 VqCosNewString(scratch, 0, name.data(), static_cast<ASInt32>(name.size())));
    VqCosDictPut(pasteData, Atom("PasteValue"), copied);
    VqCosDictPut(action, Atom("PasteData"), pasteData);
    return true;
}

// The paste side of a named destination: the value goes into the target's
// Dests tree under a name the tree does not hold yet (the recorded name
// followed by "1", or by the next number that is free), and D names it.
void PlacePasteData(CosObj action, PDDoc target)
{
    const ASAtom pasteDataKey = Atom("PasteData");
    const CosObj pasteData = VqCosDictGet(action, pasteDataKey);
    if (CosObjIsNull(pasteData))
        return;
    const std::string key = StringText(VqCosDictGet(pasteData, Atom("PasteKey")));
    const CosObj value = VqCosDictGet(pasteData, Atom("PasteValue"));
    VqCosDictRemove(action, pasteDataKey);
    const CosObj explicitDest = ExplicitArray(value);
    if (!CosObjIsNull(explicitDest))
        IndexToPage(explicitDest, target);
    const CosObj tree = VqPDDocGetNameTree(target, VqAtom(VqPredefinedAtom::Dests));
    if (!VqPDNameTreeIsValid(tree))
        return;
    std::string name;
    for (int n = 1;; ++n) {
        if (n > kMaxPasteNameTries)
            return;
        name = key + std::to_string(n);
        if (!VqPDNameTreeGet(tree, name.data(), static_cast<ASInt32>(name.size()), nullptr))
            break;
    }
    const CosObj nameObj =
        VqCosNewString(VqPDDocGetCosDoc(target), 1, name.data(), static_cast<ASInt32>(name.size()));
    VqPDNameTreePut(tree, nameObj, value);
    VqCosDictRemove(action, DKey());
    VqCosDictPut(action, DKey(), nameObj);
}

// Changes the GoTo destinations of every action of a chain: the action, the
// one under its Next, and so on; a Next array is walked element by element,
// each as a chain of its own. Copying (target null) writes page indexes and
// adds PasteData; pasting maps them into the target. An action met twice (a
// chain that loops) is visited once. A failure ends the walk silently and
// keeps what was changed.
void WalkChain(CosObj first, PDDoc source, PDDoc target)
{
    try {
        std::set<ASUns32> seen;
        std::vector<CosObj> pending{first};
        while (!pending.empty()) {
            const CosObj action = pending.back();
            pending.pop_back();
            CosObj direct;
            if (!CosObjResolve(action, &direct) || !seen.insert(direct.id).second)
                continue;
            if (VqCosObjGetType(action) != CosDict)
                continue;
            const CosObj subtype = VqCosDictGet(action, Atom("S"));
            if (VqCosObjGetType(subtype) == CosName && VqCosNameValue(subtype) == Atom("GoTo")) {
                const CosObj dest = VqCosDictGet(action, DKey());
                const CosType type = VqCosObjGetType(dest);
                if (type == CosArray) {
                    if (target)
                        IndexToPage(dest, target);
                    else
                        PageToIndex(dest);
                } else if (type == CosName || type == CosString) {
                    if (target)
                        PlacePasteData(action, target);
                    else if (!AddPasteData(action, dest, source))
                        return;
                }
            }
            const CosObj next = VqCosDictGet(action, Atom("Next"));
            if (VqCosObjGetType(next) == CosArray) {
                for (ASInt32 i = VqCosArrayLength(next); i-- > 0;)
                    pending.push_back(VqCosArrayGet(next, i));
            } else if (!CosObjIsNull(next)) {
                pending.push_back(next);
            }
        }
    } catch (...) {
    }
}

}  // namespace

// Table services.

PDAction VqPDActionNew(PDDoc doc, ASAtom subtype)
{
    return VQ_SERVICE("VqPDActionNew", [&]() -> PDAction {
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc))
            VQ_BAD_PARAM("VqPDActionNew");
        const CosDoc cosDoc = doc->GetCosDoc();
        const CosObj action = VqCosNewDict(cosDoc, 1, 2);
        VqCosDictPut(action, VqAtom(VqPredefinedAtom::Type), VqCosNewName(cosDoc, 0, Atom("Action")));
        VqCosDictPut(action, Atom("S"), VqCosNewName(cosDoc, 0, subtype));
        if (!VqPDActionIsValid(action))
            VqRaise(kVqErrSys4BadAction);
        return action;
    });
}

PDAction VqPDActionNewFromDest(PDDoc doc, PDViewDest dest, PDDoc destDoc)
{
    return VQ_SERVICE("VqPDActionNewFromDest", [&]() -> PDAction {
        if (doc != destDoc)
            VQ_BAD_PARAM("VqPDActionNewFromDest");
        const PDAction action = VqPDActionNew(doc, Atom("GoTo"));
        VqCosDictPut(action, DKey(), dest);
        if (!VqPDActionIsValid(action))
            VqRaise(kVqErrSys4BadAction);
        return action;
    });
}

PDAction VqPDActionNewFromFileSpec(PDDoc doc, ASAtom subtype, PDFileSpec spec)
{
    return VQ_SERVICE("VqPDActionNewFromFileSpec", [&]() -> PDAction {
        const PDAction action = VqPDActionNew(doc, subtype);
        VqCosDictPut(action, Atom("F"), VqPDFileSpecGetCosObj(spec));
        return action;
    });
}

void VqPDActionDestroy(PDAction action)
{
    VQ_SERVICE("VqPDActionDestroy", [&]() { VqCosObjDestroy(action); });
}

ASBool VqPDActionIsValid(CosObj obj)
{
    return VQ_SERVICE("VqPDActionIsValid", [&]() -> ASBool {
        if (!CosObjIsValid(obj))
            return 0;
        const CosType type = CosObjIsNull(obj) ? CosNull : VqCosObjGetType(obj);
        if (type == CosDict) {
            const CosObj actionType = VqCosDictGet(obj, VqAtom(VqPredefinedAtom::Type));
            const CosType kind = VqCosObjGetType(actionType);
            if (kind != CosNull && kind != CosName) {
                VQ_REPORT("The Type key is not a name.", kVqErrSys4BadAction, 0);
                return 0;
            }
            if (kind == CosName && VqCosNameValue(actionType) != Atom("Action")) {
                VQ_REPORT("The Type key is invalid.", kVqErrSys4BadAction, 0);
                return 0;
            }
            if (VqCosObjGetType(VqCosDictGet(obj, Atom("S"))) == CosName)
                return 1;
            VQ_REPORT("The Type of action key is invalid.", kVqErrSys4UnknownAction, 0);
            return 0;
        }
        if (IsDestType(type)) {
            const PDDoc doc = VqPDDocFromCosDoc(VqCosObjGetDoc(obj));
            return VqPDViewDestIsValid(VqPDViewDestResolve(obj, doc));
        }
        VQ_REPORT("The action cos object is not a dictionary or dest.", kVqErrPDBadAction, 0);
        return 0;
    });
}

ASAtom VqPDActionGetSubtype(PDAction action)
{
    return VQ_SERVICE("VqPDActionGetSubtype", [&]() -> ASAtom {
        if (!VqPDActionIsValid(action))
            return ASAtomNull;
        if (IsDestType(VqCosObjGetType(action)))
            return Atom("GoTo");
        const CosObj subtype = VqCosDictGet(action, Atom("S"));
        return VqCosObjGetType(subtype) == CosName ? VqCosNameValue(subtype) : ASAtomNull;
    });
}

ASBool VqPDActionEqual(PDAction a, PDAction b) { return VqCosObjEqual(a, b); }

CosObj VqPDActionGetDest(PDAction action)
{
    return VQ_SERVICE("VqPDActionGetDest", [&]() -> CosObj {
        try {
            if (IsDestType(VqCosObjGetType(action)))
                return action;
            const ASAtom subtype = VqCosNameValue(VqCosDictGet(action, Atom("S")));
            if (subtype == Atom("GoTo"))
                return VqCosDictGet(action, DKey());
            if (subtype == Atom("Named"))
                return VqCosDictGet(action, VqAtom(VqPredefinedAtom::N));
        } catch (const CVqException&) {
            VQ_REPORT("Error in VqPDActionGetDest", VqASGetLastErrorCode(), 0);
        }
        return CosObj{};
    });
}

CosObj VqPDActionGetCosObj(PDAction action)
{
    return VQ_SERVICE("VqPDActionGetCosObj",
                      [&]() -> CosObj { return VqPDActionIsValid(action) ? action : CosObj{}; });
}

PDAction VqPDActionFromCosObj(CosObj obj)
{
    return VQ_SERVICE("VqPDActionFromCosObj", [&]() -> PDAction {
        if (!VqPDActionIsValid(obj))
            VqRaise(kVqErrSys4BadAction);
        return obj;
    });
}

PDFileSpec VqPDActionGetFileSpec(PDAction action)
{
    return VQ_SERVICE("VqPDActionGetFileSpec", [&]() -> PDFileSpec {
        return VqPDFileSpecFromCosObj(VqCosDictGet(action, Atom("F")));
    });
}

void VqPDActionStub395() {}

ASBool VqPDActionCanCopy(PDAction action)
{
    return VQ_SERVICE("VqPDActionCanCopy", [&]() -> ASBool {
        PDDoc doc = nullptr;
        try {
            const CosObj obj = VqPDActionGetCosObj(action);
            doc = VqPDDocFromCosDoc(VqCosObjGetDoc(obj));
        } catch (const CVqException&) {
            VQ_REPORT("Error in VqPDActionCanCopy()", 0, 0);
            return 0;
        }
        return VqPDDocCheckPermission(doc, kPermObjectDoc, kPermOpCopy, nullptr) == 0;
    });
}

PDActionCopy VqPDActionCopy(PDAction action)
{
    return VQ_SERVICE("VqPDActionCopy", [&]() -> PDActionCopy {
        auto* record = new PDActionCopyRec{};
        LiveCopies().insert(record);
        try {
            record->scratchDoc = VqCosDocCreate(0);
            record->action = VqCosObjCopy(action, record->scratchDoc, 1);
        } catch (const CVqException&) {
            VQ_REPORT("Error in VqPDActionCopy", VqASGetLastErrorCode(), 0);
            return record;
        }
        PDDoc source = nullptr;
        try {
            source = VqPDDocFromCosDoc(VqCosObjGetDoc(action));
        } catch (const CVqException&) {
            source = nullptr;  // named destinations are then left as they are
        }
        WalkChain(record->action, source, nullptr);
        return record;
    });
}

ASBool VqPDActionCanPaste(PDDoc doc, PDActionCopy copy)
{
    return VQ_SERVICE("VqPDActionCanPaste", [&]() -> ASBool {
        if (!copy)
            return 0;
        return VqPDDocCheckPermission(doc, kPermObjectDoc, kPermOpModify, nullptr) == 0;
    });
}

PDAction VqPDActionPaste(PDDoc doc, PDActionCopy copy)
{
    return VQ_SERVICE("VqPDActionPaste", [&]() -> PDAction {
        if (!copy || !LiveCopies().count(copy) || !CVqPDDocManagement::Instance().IsValidDoc(doc))
            VQ_BAD_PARAM("VqPDActionPaste");
        if (!VqPDActionIsValid(copy->action))
            return CosObj{};
        CosObj pasted;
        try {
            pasted = VqCosObjCopy(copy->action, doc->GetCosDoc(), 1);
        } catch (const CVqException&) {
            VQ_REPORT("Error in VqPDActionPaste", VqASGetLastErrorCode(), 0);
            return CosObj{};
        }
        WalkChain(pasted, nullptr, doc);
        return pasted;
    });
}

void VqPDActionDestroyCopy(PDActionCopy copy)
{
    VQ_SERVICE("VqPDActionDestroyCopy", [&]() {
        if (!copy)
            return;
        if (!LiveCopies().count(copy))
            VQ_BAD_PARAM("VqPDActionDestroyCopy");
        LiveCopies().erase(copy);
        const CosDoc scratch = copy->scratchDoc;
        delete copy;
        if (scratch)
            VqCosDocClose(scratch);
    });
}
