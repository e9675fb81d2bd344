/*
 * Edits a chain of actions hanging from one key of an owner's dictionary. Refill walks the chain
 * into mItems, the editing methods change that list, and Relink writes the whole chain back from
 * it. SetAction must come first, because Relink writes through the owner and key stored there.
 * Naming, describing and editing go through the handler registered for an action's subtype, and an
 * error while describing one action does not keep the walk from going on to the next.
 */
#include "host/dialogs/CVqObjPropsActionList.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "core/hft/VqHFTCall.h"
#include "host/app/VqAVRaise.h"
#include "host/app/VqAVServices.h"
#include "host/app/VqAVAtom.h"
#include "host/dialogs/CVqAVUndoManager.h"

using namespace vq::hft;

namespace {

using vq::host::Atom;

bool IsDict(CosObj obj)
{
    try {
        return obj.doc && VqCosObjGetType(obj) == CosDict;
    } catch (...) {
        return false;
    }
}

// An empty CosObj has no document and so counts as invalid. Refill relies on this to stop after
// the last action, where no "Next" was found.
bool IsValidAction(CosObj obj)
{
    try {
        return obj.doc && VqPDActionIsValid(obj);
    } catch (...) {
        return false;
    }
}

}  // namespace

std::vector<CVqObjPropsActionList::Offer> CVqObjPropsActionList::OfferedTypes()
{
    std::vector<Offer> offers;
    // The callback captures nothing, so it can be passed as a plain function pointer; the vector
    // travels through the data argument. Hidden types return 1 as well, so that the enumeration
    // goes on past them.
    VqAVAppEnumActionHandlers(
        [](ASAtom type, const char* name, void* data) -> ASBool {
            static const char* const kHidden[] = {"Hide", "Named", "ResetForm", "ImportData"};
            for (const char* hidden : kHidden)
                if (type == VqASAtomFromString(hidden))
                    return 1;
            static_cast<std::vector<Offer>*>(data)->push_back({name ? name : "", type});
            return 1;
        },
        &offers);
    // Names compare byte by byte, so capitals sort before small letters. Handlers with equal names
    // keep the order in which they were enumerated.
    std::stable_sort(offers.begin(), offers.end(), [](const Offer& a, const Offer& b) { return a.name < b.name; });
    return offers;
}

void CVqObjPropsActionList::SetAction(CosObj owner, CosObj first, ASAtom ownerKey)
{
    mOwner = owner;
    mFirst = first;
    mOwnerKey = ownerKey;
    Refill();
}

void CVqObjPropsActionList::Describe(Item& item) const
{
    item.lines.clear();
    AVActionHandler entry = VqAVAppGetActionHandlerByType(VqPDActionGetSubtype(item.action));
    if (!entry) {
        item.lines.push_back(kUnsupportedActionType);
        return;
    }
    AVActionHandlerProcs procs = VqAVActionHandlerGetProcs(entry);
    if (!procs->Describe)
        return;
    ASCab cab = VqASCabNew();
    // Once the cab exists, errors are caught here so that it is still destroyed below. Lines
    // gathered before the error are kept.
    try {
        procs->Describe(entry, VqAVAppGetActiveDoc(), item.action, cab);
        // Unkeyed lines are "0", "1", ...; keyed ones follow in the cab's order.
        struct Walk {
            ASCab cab;
            std::vector<std::string>* lines;
        } walk{cab, &item.lines};
        VqASCabEnum(
            cab,
            [](ASCab c, const char* key, ASCabValueType type, void* data) -> ASBool {
                auto* w = static_cast<Walk*>(data);
                if (type == kASCabTypeString) {
                    const char* s = VqASCabGetString(c, key);
                    w->lines->push_back(s ? s : "");
                } else if (type == kASCabTypeText) {
                    const char* s = VqASTextGetScriptString(VqASCabGetText(c, key), 0);
                    w->lines->push_back(s ? s : "");
                } else {
                    // A value that is neither string nor text still takes an empty line, so each
                    // entry visited gives exactly one line.
                    w->lines->push_back("");
                }
                return 1;
            },
            &walk);
    } catch (...) {
    }
    try {
        VqASCabDestroy(cab);
    } catch (...) {
    }
}

CVqObjPropsActionList::Item CVqObjPropsActionList::ItemOf(CosObj action) const
{
    Item item;
    item.action = action;
    try {
        const ASAtom type = VqPDActionGetSubtype(action);
        AVActionHandler entry = VqAVAppGetActionHandlerByType(type);
        if (entry) {
            item.title = VqAVActionHandlerGetUIName(entry);
            AVActionHandlerProcs procs = VqAVActionHandlerGetProcs(entry);
            item.editable = procs->Edit || procs->EditEx;
        } else {
            const char* name = VqASAtomGetString(type);
            item.title = name ? name : "";
        }
        // Comes last, so the title and the editable flag are already set if describing raises.
        Describe(item);
    } catch (...) {
        // Listed as far as it could be read; it stays in the chain.
    }
    return item;
}

void CVqObjPropsActionList::Refill()
{
    mItems.clear();
    // An action met before closes a cycle: the listing ends there.
    std::set<std::tuple<CosDoc, bool, ASUns32>> seen;
    CosObj action = mFirst;
    while (IsValidAction(action)) {
        try {
            // An indirect action is known by its object ID and a direct one by its CosObj id. The
            // flag keeps the two kinds of number apart, so indirect 12 and direct 12 do not clash.
            // For a chain A, B, A the second insert of A fails and the list is A, B; a later
            // Relink then removes B's Next, which ends the cycle in the document too.
            const bool indirect = VqCosObjIsIndirect(action) != 0;
            if (!seen.insert({action.doc, indirect, indirect ? VqCosObjGetID(action) : action.id}).second)
                break;
        } catch (...) {
            break;
        }
        mItems.push_back(ItemOf(action));
        // Stays empty when "Next" is missing or cannot be read, and the loop's validity test then
        // ends the walk.
        CosObj next{};
        try {
            if (IsDict(action) && VqCosDictKnown(action, Atom("Next")))
                next = VqCosDictGet(action, Atom("Next"));
        } catch (...) {
        }
        action = next;
    }
}

void CVqObjPropsActionList::Relink()
{
    // The chain as it is to stand: the owner's key holds the first action,
    // each action's Next the one after it, and no action keeps a Prev
    // (a null value: no entry).
    struct Entry {
        CosObj dict;
        ASAtom key;
        CosObj value;
    };
    // One list drives both the undo steps and the writes, so the two cover the same keys. Items A
    // and B give five entries: the owner's key to A, A's Next to B, and no value for A's Prev, B's
    // Next and B's Prev.
    std::vector<Entry> entries{{mOwner, mOwnerKey, mItems.empty() ? CosObj{} : mItems.front().action}};
    for (std::size_t i = 0; i < mItems.size(); ++i) {
        entries.push_back({mItems[i].action, Atom("Next"), i + 1 < mItems.size() ? mItems[i + 1].action : CosObj{}});
        entries.push_back({mItems[i].action, Atom("Prev"), CosObj{}});
    }
    // One undo step of the document the owner is in, when that is the
    // active one; else the change is written with no step, and said so.
    bool recorded = false;
    try {
        const AVDoc active = VqAVAppGetActiveDoc();
        const PDDoc pd = active ? VqAVDocGetPDDoc(active) : nullptr;
        // Beginning the group is the last condition, so none is begun when the owner lies outside
        // the active document. The steps are recorded before any dictionary is changed, while the
        // old entries are still in place.
        recorded = pd && VqPDDocGetCosDoc(pd) == VqCosObjGetDoc(mOwner) && VqAVDocBeginUndoGroup(kEditActionsTitle);
        for (const Entry& e : entries)
            recorded = recorded && VqAVDocAddUndoCosDictEntryStep(e.dict, e.key, e.value);
    } catch (...) {
        recorded = false;
    }
    if (!recorded) {
        try {
            CVqAVUndoManager::NoteChangedOutside(VqCosObjGetDoc(mOwner));
        } catch (...) {
        }
    }
    // Each entry has its own try block, so one failed write does not hold back the rest of the
    // chain.
    for (const Entry& e : entries) {
        try {
            if (e.value.doc)
                VqCosDictPut(e.dict, e.key, e.value);
            else if (VqCosDictKnown(e.dict, e.key))
                VqCosDictRemove(e.dict, e.key);
        } catch (...) {
        }
    }
    // The head may have been deleted, moved or replaced, and a later Refill starts from here.
    mFirst = mItems.empty() ? CosObj{} : mItems.front().action;
}

bool CVqObjPropsActionList::Add(ASAtom type, int afterIndex)
{
    AVActionHandler entry = VqAVAppGetActionHandlerByType(type);
    if (!entry)
        return false;
    AVActionHandlerProcs procs = VqAVActionHandlerGetProcs(entry);
    if (!procs)
        return false;
    AVDoc active = VqAVAppGetActiveDoc();
    if (!active)
        return false;
    // From here on the new action exists in the document, so it must end up either linked or
    // destroyed.
    CosObj action = VqPDActionNew(VqAVDocGetPDDoc(active), type);
    bool kept = false;
    // EditEx reports whether the user confirmed, and kept stays false if it raises. Edit reports
    // nothing, so the result of the guarded call decides.
    if (procs->EditEx)
        VqAVGuardedCall([&] { kept = procs->EditEx(entry, active, &action, 1) != 0; });
    else if (procs->Edit)
        kept = VqAVGuardedCall([&] { procs->Edit(entry, action, active); });
    if (!kept) {
        try {
            VqPDActionDestroy(action);
        } catch (...) {
        }
        return false;
    }
    // With three items, 0 inserts at position 1 and 2 inserts at 3, the end; -1 or 7 also goes to
    // the end.
    const std::size_t at = afterIndex < 0 || static_cast<std::size_t>(afterIndex) >= mItems.size()
                               ? mItems.size()
                               : static_cast<std::size_t>(afterIndex) + 1;
    mItems.insert(mItems.begin() + static_cast<std::ptrdiff_t>(at), ItemOf(action));
    Relink();
    return true;
}

void CVqObjPropsActionList::Edit(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= mItems.size())
        return;
    Item& item = mItems[static_cast<std::size_t>(index)];
    if (!IsValidAction(item.action))
        return;
    AVActionHandler entry = nullptr;
    try {
        entry = VqAVAppGetActionHandlerByType(VqPDActionGetSubtype(item.action));
    } catch (...) {
    }
    AVActionHandlerProcs procs = entry ? VqAVActionHandlerGetProcs(entry) : nullptr;
    if (!procs || (!procs->EditEx && !procs->Edit))
        return;
    // The handler edits a copy, which then takes the action's place in the
    // chain: the edit is an undo step like any other change of the chain,
    // and Undo gives the action back as it was.
    CosObj edited{};
    try {
        edited = VqCosObjCopy(item.action, VqCosObjGetDoc(item.action), 0);
    } catch (...) {
        return;
    }
    // EditEx gets the address of edited and may put another object there. This second handle makes
    // sure that a cancelled edit destroys the copy made here.
    const CosObj copy = edited;
    AVDoc active = VqAVAppGetActiveDoc();
    bool kept = false;
    if (procs->EditEx)
        VqAVGuardedCall([&] { kept = procs->EditEx(entry, active, &edited, 1) != 0; });
    else
        kept = VqAVGuardedCall([&] { procs->Edit(entry, edited, active); });
    if (!kept || !IsValidAction(edited)) {
        try {
            VqCosObjDestroy(copy);
        } catch (...) {
        }
        return;
    }
    // The item now holds the edited object, so Relink points the previous action's Next, or the
    // owner's key, at it and sets its own Next to the following action.
    item = ItemOf(edited);
    Relink();
}

void CVqObjPropsActionList::Delete(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= mItems.size())
        return;
    // The action is only unlinked, not destroyed, so it still exists for Undo to link again.
    // Relink covers the remaining items, so the removed action keeps its own Next entry.
    mItems.erase(mItems.begin() + index);
    Relink();
}

bool CVqObjPropsActionList::Move(int index, bool up)
{
    if (index < 0 || static_cast<std::size_t>(index) >= mItems.size())
        return false;
    // The first item moved up gives -1 and the last moved down gives the list's size; both are
    // refused before anything changes.
    const int other = up ? index - 1 : index + 1;
    if (other < 0 || static_cast<std::size_t>(other) >= mItems.size())
        return false;
    std::swap(mItems[static_cast<std::size_t>(index)], mItems[static_cast<std::size_t>(other)]);
    Relink();
    return true;
}
