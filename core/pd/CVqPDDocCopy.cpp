// Copying pages from one document into another (or into the same one) with
// what hangs on them: page dictionaries, additional actions, annotations,
// actions, destinations and, on request, the outline.
//
// A plain deep copy would drag the source pages along with every
// destination, so destinations are rebuilt to point at the inserted copies,
// and named destinations get names that are free in the target. The copy
// steps never raise: each reports and gives what it has.

#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqCosManagement.h"
#include "core/cos/CVqCosObj.h"
#include "core/cos/CVqCosObjReference.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqFormCopy.h"
#include "core/pd/CVqPDDoc.h"
#include "core/pd/CVqPDDocManagement.h"
#include "core/pd/CVqPDPage.h"
#include "core/as/VqCoreHelpers.h"

namespace {

// How far a Next chain, a Popup/Parent chain or the outline is followed.
// Each step recurses, so a hostile file cannot exhaust the stack.
constexpr int kMaxCopyDepth = 256;
// The longest string key of a named destination that is copied.
constexpr ASInt32 kMaxGoToStringKey = 1000;
constexpr ASInt32 kMaxGoToRStringKey = 1024;

using vq::core::Key;
using vq::core::Atom;

[[noreturn]] void RaiseCopy(const char* message, ASErrorCode code)
{
    VQ_REPORT(message, code, 0);
    VqRaise(code);
}

bool Has(CosObj dict, ASAtom key) { return VqCosDictKnown(dict, key) != 0; }

ASUns64 NumberKey(CosObj indirect)
{
    return (static_cast<ASUns64>(VqCosObjGetID(indirect)) << 16) | VqCosObjGetGeneration(indirect);
}

// --- Destinations ---

CosObj CopyDestArray(CosObj source, CosDoc target, const CopiedPageList& pages, ASBool nullIfPageMissing)
{
    const CosObj copy = VqCosNewArray(target, 0, 6);
    const CosObj page = VqCosArrayGet(source, 0);
    CosObj first;
    if (VqCosObjIsIndirect(page)) {
        bool found = false;
        for (const CopiedPageData& rec : pages) {
            try {
                if (VqCosObjCompare(VqPDPageGetCosObj(rec.sourcePage), page) == 0) {
                    first = VqPDPageGetCosObj(rec.newPage);
                    found = true;
                    break;
                }
            } catch (const CVqException&) {
                // A record that cannot be tested is skipped.
            }
        }
        if (!found && !nullIfPageMissing)
            first = VqCosNewReference(target, VqCosObjGetID(page), VqCosObjGetGeneration(page));
    } else {
        first = VqCosNewInteger(target, 0, VqCosIntegerValue(page));
    }
    VqCosArrayPut(copy, 0, first);
    VqCosArrayPut(copy, 1, VqCosNewName(target, 0, VqCosNameValue(VqCosArrayGet(source, 1))));
    const ASInt32 n = VqCosArrayLength(source);
    for (ASInt32 i = 2; i < n && i < 6; ++i) {
        const CosObj value = VqCosArrayGet(source, i);
        const CosType type = VqCosObjGetType(value);
        const bool number = type == CosInteger || type == CosFixed;
        VqCosArrayPut(copy, i, number ? VqCosNewFixed(target, 0, VqCosFixedValue(value)) : CosObj{});
    }
    return copy;
}

// --- Actions ---

// The actions of one top-level copy already made, by source number: a Next
// chain that comes back to one of them gets a reference to its copy.
struct ActionCopier {
    PDDoc source;
    PDDoc target;
    const CopiedPageList& pages;
    std::unordered_map<ASUns64, CosObj> done;

    PDAction Copy(PDAction action, int depth);
    PDAction CopyGoToAction(PDAction action);
    PDAction CopyGoToRAction(PDAction action);
    PDAction CopyURIAction(PDAction action);
    PDAction CopyNamedAction(PDAction action);
    void CopyNamedDest(PDAction copy, CosObj d);
    void CopyStringDest(PDAction copy, CosObj d);
};

// The first of name, name_0, name_1, ... that `taken` says is free.
template <class Taken>
std::string FreeKey(const std::string& base, Taken&& taken, const char* exhausted)
{
    if (!taken(base))
        return base;
    for (ASUns32 counter = 0; counter < 0xFFFFFFFFu; ++counter) {
        const std::string candidate = base + "_" + std::to_string(counter);
        if (!taken(candidate))
            return candidate;
    }
    RaiseCopy(exhausted, kVqErrInternalError);
}

void ActionCopier::CopyNamedDest(PDAction copy, CosObj d)
{
    const CosDoc targetCos = target->GetCosDoc();
    const ASAtom name = VqCosNameValue(d);
    const CosObj sourceDests = VqCosDictGet(VqCosDocGetRoot(source->GetCosDoc()), Key(VqPredefinedAtom::Dests));
    const CosObj sourceDest = VqCosDictGet(sourceDests, name);
    const CosObj root = VqCosDocGetRoot(targetCos);
    CosObj dests = VqCosDictGet(root, Key(VqPredefinedAtom::Dests));
    if (VqCosObjGetType(dests) != CosDict) {
        dests = VqCosNewDict(targetCos, 1, 4);
        VqCosDictPut(root, Key(VqPredefinedAtom::Dests), dests);
    }
    const std::string chosen =
        FreeKey(VqASAtomGetString(name), [&](const std::string& key) { return Has(dests, Atom(key.c_str())); },
                "Cannot find unique ASAtom for D in GoTo action.");
    const ASAtom chosenAtom = Atom(chosen.c_str());
    VqCosDictPut(dests, chosenAtom, CVqPDDoc::CopyDest(sourceDest, targetCos, pages, 1));
    VqCosDictPut(copy, Key(VqPredefinedAtom::D), VqCosNewName(targetCos, 0, chosenAtom));
}

void ActionCopier::CopyStringDest(PDAction copy, CosObj d)
{
    const CosDoc targetCos = target->GetCosDoc();
    const ASAtom kind = Key(VqPredefinedAtom::Dests);
    const CosObj sourceTree = VqPDDocGetNameTree(source, kind);
    CosObj targetTree = VqPDDocGetNameTree(target, kind);
    if (CosObjIsNull(targetTree))
        targetTree = VqPDDocCreateNameTree(target, kind);
    ASInt32 length = 0;
    const char* bytes = VqCosStringValue(d, &length);
    if (length > kMaxGoToStringKey)
        RaiseCopy("String is too big for D in GoTo action.", kVqErrInternalError);
    const std::string base(bytes, static_cast<std::size_t>(length));
    const std::string chosen = FreeKey(
        base,
        [&](const std::string& key) {
            CosObj found;
            return VqPDNameTreeGet(targetTree, key.data(), static_cast<ASInt32>(key.size()), &found) != 0;
        },
        "Cannot find unique CosString for D in GoTo action.");
    CosObj sourceDest;
    if (!CosObjIsNull(sourceTree) && VqPDNameTreeGet(sourceTree, base.data(), length, &sourceDest)) {
        const CosObj key = VqCosNewString(targetCos, 0, chosen.data(), static_cast<ASInt32>(chosen.size()));
        VqPDNameTreePut(targetTree, key, CVqPDDoc::CopyDest(sourceDest, targetCos, pages, 1));
    }
    VqCosDictPut(copy, Key(VqPredefinedAtom::D),
                 VqCosNewString(targetCos, 0, chosen.data(), static_cast<ASInt32>(chosen.size())));
}

PDAction ActionCopier::CopyGoToAction(PDAction action)
{
    const PDAction copy = VqPDActionNew(target, Key(VqPredefinedAtom::GoTo));
    try {
        const CosObj d = VqCosDictGet(action, Key(VqPredefinedAtom::D));
        switch (VqCosObjGetType(d)) {
        case CosName:
            CopyNamedDest(copy, d);
            break;
        case CosString:
            CopyStringDest(copy, d);
            break;
        case CosArray:
            VqCosDictPut(copy, Key(VqPredefinedAtom::D), CVqPDDoc::CopyDest(d, target->GetCosDoc(), pages, 1));
            break;
        default:
            RaiseCopy("Not know D in GoTo action. D not copyed.", kVqWarnCosOperationNotPossible);
        }
    } catch (const CVqException&) {
        VQ_REPORT("Cannot copy D in GoTo action,", kVqWarnPDInvalidAction, 0);
    }
    return copy;
}

PDAction ActionCopier::CopyGoToRAction(PDAction action)
{
    const CosDoc targetCos = target->GetCosDoc();
    const PDAction copy = VqPDActionNew(target, Key(VqPredefinedAtom::GoToR));
    try {
        const CosObj f = VqCosDictGet(action, Key(VqPredefinedAtom::F));
        VqCosDictPut(copy, Key(VqPredefinedAtom::F), target->DeepCopy(f));
    } catch (const CVqException&) {
        VQ_REPORT("Cannot copy F in GoToR action,", kVqWarnPDInvalidAction, 0);
    }
    try {
        const CosObj d = VqCosDictGet(action, Key(VqPredefinedAtom::D));
        CosObj value;
        switch (VqCosObjGetType(d)) {
        case CosName:
            value = VqCosNewName(targetCos, 0, VqCosNameValue(d));
            break;
        case CosString: {
            ASInt32 length = 0;
            const char* bytes = VqCosStringValue(d, &length);
            if (length > kMaxGoToRStringKey)
                RaiseCopy("String is too big for D in GoToR action.", kVqErrInternalError);
            value = VqCosNewString(targetCos, 0, bytes, length);
            break;
        }
        case CosArray:
            // A destination in another file: page numbers and references stay.
            value = CVqPDDoc::CopyDest(d, targetCos, CopiedPageList{}, 0);
            break;
        default:
            RaiseCopy("Not know D in GoToR action. D not copyed.", kVqWarnCosOperationNotPossible);
        }
        VqCosDictPut(copy, Key(VqPredefinedAtom::D), value);
    } catch (const CVqException&) {
        VQ_REPORT("Cannot copy D in GoToR action,", kVqWarnPDInvalidAction, 0);
    }
    try {
        const ASAtom key = Key(VqPredefinedAtom::NewWindow);
        if (Has(action, key))
            VqCosDictPut(copy, key, VqCosNewBoolean(targetCos, 0, VqCosBooleanValue(VqCosDictGet(action, key))));
    } catch (const CVqException&) {
        VQ_REPORT("Cannot copy NewWindow in GoToR action,", kVqWarnPDInvalidAction, 0);
    }
    return copy;
}

PDAction ActionCopier::CopyURIAction(PDAction action)
{
    const CosDoc targetCos = target->GetCosDoc();
    const PDAction copy = VqPDActionNew(target, Key(VqPredefinedAtom::URI));
    try {
        const ASAtom key = Key(VqPredefinedAtom::URI);
        if (Has(action, key)) {
            ASInt32 length = 0;
            const char* bytes = VqCosStringValue(VqCosDictGet(action, key), &length);
            VqCosDictPut(copy, key, VqCosNewString(targetCos, 0, bytes, length));
        }
    } catch (const CVqException&) {
        VQ_REPORT("Cannot copy URI in URI action,", kVqWarnPDInvalidAction, 0);
    }
    try {
        const ASAtom key = Key(VqPredefinedAtom::IsMap);
        if (Has(action, key))
            VqCosDictPut(copy, key, VqCosNewBoolean(targetCos, 0, VqCosBooleanValue(VqCosDictGet(action, key))));
    } catch (const CVqException&) {
        VQ_REPORT("Cannot copy IsMap in URI action,", kVqWarnPDInvalidAction, 0);
    }
    return copy;
}

// A viewer command (NextPage, FirstPage, Print...): it names no object, so
// it does the same in any document.
PDAction ActionCopier::CopyNamedAction(PDAction action)
{
    const CosDoc targetCos = target->GetCosDoc();
    const PDAction copy = VqPDActionNew(target, Atom("Named"));
    try {
        const CosObj n = VqCosDictGet(action, Key(VqPredefinedAtom::N));
        if (VqCosObjGetType(n) == CosName)
            VqCosDictPut(copy, Key(VqPredefinedAtom::N), VqCosNewName(targetCos, 0, VqCosNameValue(n)));
    } catch (const CVqException&) {
        VQ_REPORT("Cannot copy N in Named action,", kVqWarnPDInvalidAction, 0);
    }
    return copy;
}

PDAction ActionCopier::Copy(PDAction action, int depth)
{
    try {
        const bool indirect = VqCosObjIsIndirect(action) != 0;
        if (indirect) {
            if (auto it = done.find(NumberKey(action)); it != done.end())
                return it->second;
        }
        if (depth > kMaxCopyDepth)
            RaiseCopy("Action chain is too long to copy.", kVqErrTooComplex);
        const ASAtom typeKey = Key(VqPredefinedAtom::Type);
        if (Has(action, typeKey)) {
            const CosObj type = VqCosDictGet(action, typeKey);
            if (VqCosObjGetType(type) != CosName || VqCosNameValue(type) != Key(VqPredefinedAtom::Action)) {
                VQ_REPORT("This is not a valid action. Action is not copyed.", kVqWarnPDInvalidAction, 0);
                return CosObj{};
            }
        }
        const ASAtom subtype = VqPDActionGetSubtype(action);
        PDAction copy;
        if (subtype == Key(VqPredefinedAtom::GoTo)) {
            copy = CopyGoToAction(action);
        } else if (subtype == Key(VqPredefinedAtom::GoToR)) {
            copy = CopyGoToRAction(action);
        } else if (subtype == Key(VqPredefinedAtom::URI)) {
            copy = CopyURIAction(action);
        } else if (subtype == Atom("Named")) {
            copy = CopyNamedAction(action);
        } else {
            VQ_REPORT("Don't know type of action, or this type of action is not supported. Action is not copyed.",
                      kVqWarnPDInvalidAction, 0);
            return CosObj{};
        }
        if (indirect)
            done.emplace(NumberKey(action), copy);
        const ASAtom nextKey = Key(VqPredefinedAtom::Next);
        const CosObj next = VqCosDictGet(action, nextKey);
        const CosType nextType = VqCosObjGetType(next);
        if (nextType == CosDict) {
            VqCosDictPut(copy, nextKey, Copy(next, depth + 1));
        } else if (nextType == CosArray) {
            const ASInt32 n = VqCosArrayLength(next);
            const CosObj array = VqCosNewArray(target->GetCosDoc(), 1, n);
            for (ASInt32 i = 0; i < n; ++i)
                VqCosArrayPut(array, i, Copy(VqCosArrayGet(next, i), depth + 1));
            VqCosDictPut(copy, nextKey, array);
        }
        return copy;
    } catch (const CVqException&) {
        VQ_REPORT("Cannot copy action,", kVqWarnPDInvalidAction, 0);
        return CosObj{};
    }
}

struct AdditionalActionContext {
    CosObj target;
    PDDoc sourceDoc;
    PDDoc targetDoc;
    const CopiedPageList* pages;
};

ASBool CopyAdditionalActionProc(CosObj key, CosObj value, void* clientData)
{
    auto* context = static_cast<AdditionalActionContext*>(clientData);
    try {
        const PDAction copy = CVqPDDoc::CopyAction(value, context->sourceDoc, context->targetDoc, *context->pages);
        if (!CosObjIsNull(copy))
            VqCosDictPut(context->target, VqCosNameValue(key), copy);
    } catch (const CVqException&) {
        VQ_REPORT("Cannot copy additional action, due the preview error.", VqASGetLastErrorCode(), 0);
    }
    return 1;
}

// --- Pages ---

struct PageCopyContext {
    CVqPDDoc* doc;
    CosObj target;
};

ASBool CopyPageValueProc(CosObj key, CosObj value, void* clientData)
{
    CVqPDDoc* const targetDoc = static_cast<PageCopyContext*>(clientData)->doc;
    const CosObj target = static_cast<PageCopyContext*>(clientData)->target;
    const ASAtom name = VqCosNameValue(key);
    if (name == Key(VqPredefinedAtom::Parent) || name == Key(VqPredefinedAtom::Annots) ||
        name == Key(VqPredefinedAtom::AA))
        return 1;
    const CosDoc doc = VqCosObjGetDoc(target);
    try {
        if (name == Key(VqPredefinedAtom::LastModified)) {
            const ASDate date = VqASDateNew();
            try {
                VqASDateSetToCurrentLocalTime(date);
                const std::string text = VqASDateGetTimeString(date, kASTimePDF);
                VqASDateDestroy(date);
                VqCosDictPut(target, name, VqCosNewString(doc, 0, text.data(), static_cast<ASInt32>(text.size())));
            } catch (...) {
                VqASDateDestroy(date);
                throw;
            }
        } else {
            VqCosDictPut(target, name, targetDoc->DeepCopy(value));
        }
    } catch (const CVqException&) {
        VQ_REPORT_PREVIOUS("Cannot copy one value of page, due the preview error.");
        VqRaise(VqASGetLastErrorCode());
    }
    return 1;
}

// The attributes a page may take from its Pages nodes; a copy leaves the
// source tree behind, so it must hold them itself.
constexpr VqPredefinedAtom kInheritable[] = {VqPredefinedAtom::Resources, VqPredefinedAtom::MediaBox,
                                             VqPredefinedAtom::CropBox, VqPredefinedAtom::Rotate};

// Where a bookmark of the source leads, which decides whether it comes along.
enum class Lead {
    CopiedPage,  // a page copied in this insertion
    OtherPage,   // a page of the source left behind, or a destination that names none
    Elsewhere,   // a web address, another file or a viewer command: the same from any document
    Nowhere,     // no target, or one that is not copied
};

// A destination as a bookmark or GoTo action gives it (an array, a
// dictionary with D, a name of the catalog's Dests or a string of the Dests
// name tree), read to its array; the null object when it names nothing.
CosObj ResolvedDestArray(PDDoc source, CosObj d)
{
    switch (VqCosObjGetType(d)) {
    case CosName: {
        const CosObj dests = VqCosDictGet(VqCosDocGetRoot(source->GetCosDoc()), Key(VqPredefinedAtom::Dests));
        d = VqCosObjGetType(dests) == CosDict ? VqCosDictGet(dests, VqCosNameValue(d)) : CosObj{};
        break;
    }
    case CosString: {
        const CosObj tree = VqPDDocGetNameTree(source, Key(VqPredefinedAtom::Dests));
        ASInt32 length = 0;
        const char* bytes = VqCosStringValue(d, &length);
        CosObj found;
        d = !CosObjIsNull(tree) && VqPDNameTreeGet(tree, bytes, length, &found) ? found : CosObj{};
        break;
    }
    default:
        break;
    }
    if (VqCosObjGetType(d) == CosDict)
        d = VqCosDictGet(d, Key(VqPredefinedAtom::D));
    return VqCosObjGetType(d) == CosArray && VqCosArrayLength(d) > 0 ? d : CosObj{};
}

// Where the Dest or the action of a bookmark or an annotation leads, read
// against the pages of this copy.
Lead LeadOfTarget(PDDoc source, const CopiedPageList& pages, CosObj holder, PDAction action)
{
    try {
        CosObj d;
        if (Has(holder, Key(VqPredefinedAtom::Dest)) && !Has(holder, Key(VqPredefinedAtom::A))) {
            d = VqCosDictGet(holder, Key(VqPredefinedAtom::Dest));
        } else {
            if (VqCosObjGetType(action) != CosDict)
                return Lead::Nowhere;
            const ASAtom subtype = VqPDActionGetSubtype(action);
            if (subtype == Key(VqPredefinedAtom::URI) || subtype == Key(VqPredefinedAtom::GoToR) ||
                subtype == Atom("Named"))
                return Lead::Elsewhere;
            if (subtype != Key(VqPredefinedAtom::GoTo))
                return Lead::Nowhere;
            d = VqCosDictGet(action, Key(VqPredefinedAtom::D));
        }
        const CosObj array = ResolvedDestArray(source, d);
        if (CosObjIsNull(array))
            return Lead::OtherPage;
        const CosObj page = VqCosArrayGet(array, 0);
        if (!VqCosObjIsIndirect(page))
            return Lead::OtherPage;
        for (const CopiedPageData& rec : pages)
            if (VqCosObjCompare(VqPDPageGetCosObj(rec.sourcePage), page) == 0)
                return Lead::CopiedPage;
        return Lead::OtherPage;
    } catch (const CVqException&) {
        return Lead::OtherPage;
    }
}

// --- Annotations ---

struct AnnotCopier {
    PDDoc source;
    PDDoc target;
    PDPage newPage;
    CopiedAnnotList& annots;
    const CopiedPageList& pages;
    CVqFormCopy* fields;

    CosObj Copy(CosObj annot, int depth);
};

struct AnnotValueContext {
    AnnotCopier* copier;
    CosObj copy;
    int depth;
    // The annotation's Dest or action leads to a page this copy leaves
    // behind: the copy goes without them rather than with a destination
    // whose page is null.
    bool deadTarget;
    // A widget's Parent is its form field, not an annotation.
    bool widget;
};

ASBool CopyAnnotValueProc(CosObj key, CosObj value, void* clientData)
{
    auto* context = static_cast<AnnotValueContext*>(clientData);
    AnnotCopier& c = *context->copier;
    const ASAtom name = VqCosNameValue(key);
    const CosDoc targetCos = c.target->GetCosDoc();
    if (context->deadTarget && (name == Key(VqPredefinedAtom::Dest) || name == Key(VqPredefinedAtom::A)))
        return 1;
    CosObj copy;
    if (name == Key(VqPredefinedAtom::P)) {
        copy = VqPDPageGetCosObj(c.newPage);
    } else if (name == Key(VqPredefinedAtom::Parent) && context->widget && c.fields) {
        copy = c.fields->CopyField(value, 0);
        if (CosObjIsNull(copy))
            return 1;
    } else if (name == Key(VqPredefinedAtom::Popup) || name == Key(VqPredefinedAtom::Parent) || name == Atom("IRT")) {
        // A reply points at the copy of the annotation it answers; a deep
        // copy would duplicate that one and drag its page along.
        copy = c.Copy(value, context->depth + 1);
    } else if (name == Key(VqPredefinedAtom::A) || name == Key(VqPredefinedAtom::PA)) {
        copy = CVqPDDoc::CopyAction(value, c.source, c.target, c.pages);
    } else if (name == Key(VqPredefinedAtom::AA)) {
        copy = CVqPDDoc::CopyAdditionalActions(value, c.source, c.target, c.pages);
    } else if (name == Key(VqPredefinedAtom::Dest)) {
        copy = CVqPDDoc::CopyDest(value, targetCos, c.pages, 1);
    } else {
        copy = c.target->DeepCopy(value);
    }
    VqCosDictPut(context->copy, name, copy);
    return 1;
}

CosObj AnnotCopier::Copy(CosObj annot, int depth)
{
    bool recorded = false;
    ASUns32 oldNum = 0;
    ASUns16 oldGen = 0;
    try {
        const bool indirect = VqCosObjIsIndirect(annot) != 0;
        if (indirect) {
            oldNum = VqCosObjGetID(annot);
            oldGen = VqCosObjGetGeneration(annot);
            for (const CopiedAnnotData& rec : annots)
                if (rec.oldNum == oldNum && rec.oldGen == oldGen)
                    return rec.copy;
        }
        if (depth > kMaxCopyDepth)
            RaiseCopy("Annotation chain is too long to copy.", kVqErrTooComplex);
        const CosObj copy = VqCosNewDict(target->GetCosDoc(), 1, 8);
        if (indirect) {
            // Recorded before any key is copied, so Popup and Parent links
            // that lead back here find the copy.
            annots.push_back(CopiedAnnotData{oldNum, oldGen, copy});
            recorded = true;
        }
        const ASAtom aKey = Key(VqPredefinedAtom::A);
        const PDAction action = Has(annot, aKey) ? VqCosDictGet(annot, aKey) : CosObj{};
        const bool dead = (Has(annot, Key(VqPredefinedAtom::Dest)) || !CosObjIsNull(action)) &&
                          LeadOfTarget(source, pages, annot, action) == Lead::OtherPage;
        const bool widget = fields && CVqFormCopy::IsWidget(annot);
        AnnotValueContext context{this, copy, depth, dead, widget};
        VqCosObjEnum(annot, &CopyAnnotValueProc, &context);
        if (widget)
            fields->NoteWidget(annot, copy);
        return copy;
    } catch (const CVqException&) {
        if (recorded) {
            for (auto it = annots.begin(); it != annots.end(); ++it)
                if (it->oldNum == oldNum && it->oldGen == oldGen) {
                    annots.erase(it);
                    break;
                }
        }
        VQ_REPORT("Cannot copy annot, due the preview error.", VqASGetLastErrorCode(), 0);
        return CosObj{};
    }
}

// --- Bookmarks ---

class BookmarkCopier {
public:
    BookmarkCopier(PDDoc source, const CopiedPageList& pages) : source_(source), pages_(pages) {}

    bool CopyBookmarkChildren(PDBookmark source, PDBookmark target, int depth);

private:
    Lead LeadOf(PDBookmark child) const;
    // withTarget false: the copy only holds bookmarks that came along, and
    // keeps the look and title without the source's target.
    bool CopyOne(PDBookmark child, PDBookmark copy, bool withTarget);

    PDDoc source_;
    const CopiedPageList& pages_;
    // Every source item copied, so that an outline whose First or Next links
    // come back is copied once and the walk ends.
    std::unordered_set<ASUns64> seen_;
};

Lead BookmarkCopier::LeadOf(PDBookmark child) const
{
    PDAction action;
    try {
        if (!Has(child, Key(VqPredefinedAtom::Dest)) || Has(child, Key(VqPredefinedAtom::A)))
            action = VqPDBookmarkGetAction(child);
    } catch (const CVqException&) {
        return Lead::OtherPage;
    }
    return LeadOfTarget(source_, pages_, child, action);
}

bool BookmarkCopier::CopyOne(PDBookmark child, PDBookmark copy, bool withTarget)
{
    const PDAction action = VqPDBookmarkGetAction(child);
    const PDDoc targetDoc = VqPDDocFromCosDoc(VqCosObjGetDoc(copy));
    const bool byDest = Has(child, Key(VqPredefinedAtom::Dest)) && !Has(child, Key(VqPredefinedAtom::A));
    if (withTarget && byDest) {
        // A target given as a destination is rebuilt like a link's.
        const CosObj dest = CVqPDDoc::CopyDest(VqCosDictGet(child, Key(VqPredefinedAtom::Dest)),
                                               targetDoc->GetCosDoc(), pages_, 1);
        if (!CosObjIsNull(dest))
            VqCosDictPut(copy, Key(VqPredefinedAtom::Dest), dest);
    } else if (withTarget && !CosObjIsNull(action)) {
        const PDAction actionCopy = CVqPDDoc::CopyAction(action, source_, targetDoc, pages_);
        if (!CosObjIsNull(actionCopy))
            VqPDBookmarkSetAction(copy, actionCopy);
    }
    PDColorValue color{};
    if (VqPDBookmarkGetColor(child, &color))
        VqPDBookmarkSetColor(copy, &color);
    if (const ASInt32 flags = VqPDBookmarkGetFlags(child); flags != 0)
        VqPDBookmarkSetFlags(copy, flags);
    VqPDBookmarkSetOpen(copy, VqPDBookmarkIsOpen(child));
    const ASInt32 length = VqPDBookmarkGetTitle(child, nullptr, 0);
    std::string title(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    VqPDBookmarkGetTitle(child, title.data(), length);
    VqPDBookmarkSetTitle(copy, title.data(), length);
    return true;
}

bool BookmarkCopier::CopyBookmarkChildren(PDBookmark source, PDBookmark target, int depth)
{
    try {
        if (depth > kMaxCopyDepth)
            RaiseCopy("Bookmark tree is too deep to copy.", kVqErrTooComplex);
        for (PDBookmark child = VqPDBookmarkGetFirstChild(source); VqPDBookmarkIsValid(child);
             child = VqPDBookmarkGetNext(child)) {
            if (VqCosObjIsIndirect(child) && !seen_.insert(NumberKey(child)).second)
                break;
            const PDBookmark copy = VqPDBookmarkAddNewChild(target, "");
            if (!CopyBookmarkChildren(child, copy, depth + 1)) {
                VQ_REPORT_PREVIOUS("Cannot copy childs of bookmark, due the preview error.");
                return false;
            }
            // Only bookmarks that lead to the copied pages (or somewhere any
            // document can go) come along, and the headings above them: a
            // bookmark to a page left behind would lead nowhere.
            const Lead lead = LeadOf(child);
            if (lead == Lead::CopiedPage || lead == Lead::Elsewhere)
                CopyOne(child, copy, true);
            else if (VqPDBookmarkHasChildren(copy))
                CopyOne(child, copy, false);
            else
                VqPDBookmarkDestroy(copy);
        }
        return true;
    } catch (const CVqException&) {
        VQ_REPORT("Cannot copy child bookmark, due the preview error.", VqASGetLastErrorCode(), 0);
        return false;
    }
}

}  // namespace

static_assert(std::is_same_v<CVqPDDoc::CopyNumbers, CosCopyMap>);

namespace {

// Raised by every change of the document's objects.
ASUns64 EditsOf(CVqPDDoc* doc)
{
    const CosDoc cos = doc->GetCosDoc();
    const CVqCosManagement* store = cos ? cos->GetStore() : nullptr;
    return store ? store->GetEditCount() : 0;
}

}  // namespace

CVqPDDoc::CopySession::CopySession(CVqPDDoc* target, CVqPDDoc* source)
    : target_(target), source_(source), outerSession_(target->copySession_), outerNumbers_(target->copyNumbers_),
      outerSource_(target->copySource_)
{
    // Pages duplicated within their document share what this call copies,
    // and nothing with a later one.
    if (source != target) {
        kept_ = &target->copiedObjects_[source->Serial()];
        // Copies of objects the source has changed since would be stale.
        if (kept_->sourceEdits != EditsOf(source))
            kept_->numbers.clear();
    }
    target->copyNumbers_ = kept_ ? &kept_->numbers : &own_;
    target->copySource_ = source->GetCosDoc();
    target->copySession_ = this;
}

CVqPDDoc::CopySession::~CopySession()
{
    // Unless the map went with the Cos document meanwhile.
    if (kept_ && target_->copyNumbers_)
        kept_->sourceEdits = EditsOf(source_);
    target_->copyNumbers_ = outerNumbers_;
    target_->copySource_ = outerSource_;
    target_->copySession_ = outerSession_;
}

void CVqPDDoc::CopySession::NotePage(CosObj sourcePage, CosObj copy)
{
    if (!target_->copyNumbers_ || !VqCosObjIsIndirect(sourcePage) || VqCosObjGetDoc(sourcePage) != target_->copySource_)
        return;
    const ASUns64 key = (static_cast<ASUns64>(VqCosObjGetID(sourcePage)) << 32) | VqCosObjGetGeneration(sourcePage);
    (*target_->copyNumbers_)[key] = VqCosObjGetID(copy);
}

CosObj CVqPDDoc::DeepCopy(CosObj value)
{
    if (!copyNumbers_ || CosObjIsNull(value) || VqCosObjGetDoc(value) != copySource_)
        return VqCosObjCopy(value, cosDoc_, 1);
    CosObj copy;
    if (!CosObjCopyInto(value, cosDoc_, 1, *copyNumbers_, &copy))
        CVqLibError::RaiseLast();
    return copy;
}

CosObj CVqPDDoc::CopyDest(CosObj dest, CosDoc target, const CopiedPageList& pages, ASBool nullIfPageMissing)
{
    try {
        switch (VqCosObjGetType(dest)) {
        case CosArray:
            return CopyDestArray(dest, target, pages, nullIfPageMissing);
        case CosDict: {
            const CosObj copy = VqCosNewDict(target, 0, 1);
            const CosObj d = VqCosDictGet(dest, Key(VqPredefinedAtom::D));
            if (VqCosObjGetType(d) == CosArray)
                VqCosDictPut(copy, Key(VqPredefinedAtom::D), CopyDestArray(d, target, pages, nullIfPageMissing));
            return copy;
        }
        default:
            VQ_REPORT("Don't know type of destination.", kVqWarnPDInvalidAction, 0);
            return CosObj{};
        }
    } catch (const CVqException&) {
        VQ_REPORT("Cannot copy destination.", kVqWarnPDInvalidAction, 0);
        return CosObj{};
    }
}

PDAction CVqPDDoc::CopyAction(PDAction action, PDDoc source, PDDoc target, const CopiedPageList& pages)
{
    try {
        ActionCopier copier{source, target, pages, {}};
        return copier.Copy(action, 0);
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot copy action,", kVqErrOutOfMemory, 0);
        return CosObj{};
    }
}

CosObj CVqPDDoc::CopyAdditionalActions(CosObj actions, PDDoc source, PDDoc target, const CopiedPageList& pages)
{
    try {
        const CosObj copy = VqCosNewDict(target->GetCosDoc(), 1, 4);
        AdditionalActionContext context{copy, source, target, &pages};
        VqCosObjEnum(actions, &CopyAdditionalActionProc, &context);
        return copy;
    } catch (const CVqException&) {
        VQ_REPORT("Cannot copy additional action, due the preview error.", VqASGetLastErrorCode(), 0);
        return CosObj{};
    }
}

ASBool CVqPDDoc::CopyPage(CosObj* out, CosObj sourcePage)
{
    if (!CVqPDPageTree::IsValidPageObj(sourcePage)) {
        VQ_REPORT("Source page is not valid.", kVqErrCosOperationNotPossible, 0);
        return false;
    }
    try {
        const CosObj copy = VqCosNewDict(cosDoc_, 1, 8);
        if (copySession_)
            copySession_->NotePage(sourcePage, copy);
        PageCopyContext context{this, copy};
        VqCosObjEnum(sourcePage, &CopyPageValueProc, &context);
        for (const VqPredefinedAtom which : kInheritable) {
            const ASAtom key = Key(which);
            if (Has(copy, key))
                continue;
            CosObj node;
            if (!PageTreeFindInherited(sourcePage, key, &node))
                CVqLibError::RaiseLast();
            if (!CosObjIsNull(node))
                VqCosDictPut(copy, key, DeepCopy(VqCosDictGet(node, key)));
        }
        *out = copy;
        return true;
    } catch (const CVqException&) {
        VQ_REPORT("Cannot copy page, due the preview error.", VqASGetLastErrorCode(), 0);
        return false;
    }
}

CosObj CVqPDDoc::CopyAnnot(CosObj annot, PDDoc source, PDDoc target, PDPage newPage, CopiedAnnotList& annots,
                           const CopiedPageList& pages, CVqFormCopy* fields)
{
    try {
        AnnotCopier copier{source, target, newPage, annots, pages, fields};
        return copier.Copy(annot, 0);
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot allocate memory for copyed annot.", kVqErrOutOfMemory, 0);
        return CosObj{};
    }
}

ASBool CVqPDDoc::CopyBookmarksFrom(PDDoc source, const CopiedPageList& pages)
{
    try {
        // Asking a source without an outline for its root would give it one.
        if (!Has(VqCosDocGetRoot(source->GetCosDoc()), Key(VqPredefinedAtom::Outlines)))
            return true;
        const PDBookmark sourceRoot = VqPDDocGetBookmarkRoot(source);
        const PDBookmark targetRoot = VqPDDocGetBookmarkRoot(this);
        if (!VqPDBookmarkIsValid(sourceRoot) || !VqPDBookmarkIsValid(targetRoot)) {
            VQ_REPORT("Cannot copy bookmarks, due source or destination bookmarks root is not valid.",
                      kVqErrPDBadOutlines, 0);
            return false;
        }
        BookmarkCopier copier(source, pages);
        if (!copier.CopyBookmarkChildren(sourceRoot, targetRoot, 0)) {
            VQ_REPORT_PREVIOUS("Cannot copy bookmarks, due the preview error.");
            return false;
        }
        return true;
    } catch (const CVqException&) {
        VQ_REPORT("Cannot copy bookmarks, due the preview error.", VqASGetLastErrorCode(), 0);
        return false;
    }
}
