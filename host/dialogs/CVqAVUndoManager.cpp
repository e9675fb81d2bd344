/*
 * Keeps a document's undo and redo histories and works out whether the document is back in the
 * state last saved. BeginGroup opens a group, the Add methods put steps into it while it is open,
 * and Undo and Redo move whole groups between the two stacks, running their steps on the way. The
 * ribbon's lists follow these moves while this manager is the one shown. The core's edit count,
 * compared from one user action to the next, reveals changes that no step recorded. Notifications
 * of saving, page changes and activation reset or end this state.
 */
#include "host/dialogs/CVqAVUndoManager.h"

#include <algorithm>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/CVqAVDocTemplate.h"
#include "host/app/VqAVRaise.h"
#include "host/viewer/CVqAVPageView.h"
#include "platform/ui/model/VqUiRibbonKit.h"

namespace {

using namespace vq::hft;

// The manager whose histories the ribbon's lists show; null when none.
const CVqAVUndoManager* gShown = nullptr;

// A step's core calls: whatever the core raises makes the step fail.
template <class Body>
ASBool Guarded(Body&& body)
{
    try {
        return body();
    } catch (...) {
        return 0;
    }
}

bool IsNull(const CosObj& obj) { return VqCosObjGetType(obj) == CosNull; }

// Covers one entry of a dictionary or an array. The constructors read the old value from the
// container, so the step has to be made before the caller writes the new one.
class CosEntryUndoStep : public UndoStep {
public:
    // Array form: what index holds now decides between a replacement and an
    // insertion.
    CosEntryUndoStep(CosObj container, ASInt32 index, CosObj value) : mRec{}
    {
        mRec.newValue = value;
        mRec.container = container;
        mRec.key = ASAtomNull;
        if (VqCosObjGetType(container) == CosArray) {
            const ASInt32 length = VqCosArrayLength(container);
            // With a length of 3, index 1 is a replacement; 3, 7 and -1 are all recorded as an
            // insertion at index 3.
            if (index >= 0 && index < length) {
                mRec.oldValue = VqCosArrayGet(container, index);
            } else {
                mRec.inserted = 1;
                index = length;
            }
        }
        mRec.index = index;
    }
    // Dictionary form: the old value is taken now.
    CosEntryUndoStep(CosObj container, ASAtom key, CosObj value) : mRec{}
    {
        mRec.newValue = value;
        mRec.container = container;
        mRec.index = -1;
        mRec.key = key;
        mRec.oldValue = VqCosDictGet(container, key);
    }

    ASBool Undo() override
    {
        return Guarded([&]() -> ASBool {
            const CosObj c = mRec.container;
            switch (VqCosObjGetType(c)) {
            case CosDict:
                // A null old value means the key was not there, so the entry is removed instead of
                // being set to null.
                if (IsNull(mRec.oldValue))
                    VqCosDictRemove(c, mRec.key);
                else
                    VqCosDictPut(c, mRec.key, mRec.oldValue);
                return 1;
            case CosArray:
                // Only the element this step put there: an equal one
                // elsewhere in the array is someone else's.
                if (mRec.index < 0 || mRec.index >= VqCosArrayLength(c))
                    return 0;
                // The recorded index still fits because a group undoes its last step first, which
                // takes later insertions in the same array out before this one.
                if (mRec.inserted)
                    VqCosArrayRemoveNth(c, mRec.index);
                else
                    VqCosArrayPut(c, mRec.index, mRec.oldValue);
                return 1;
            default:
                return 0;
            }
        });
    }
    ASBool Redo() override
    {
        return Guarded([&]() -> ASBool {
            const CosObj c = mRec.container;
            switch (VqCosObjGetType(c)) {
            case CosDict:
                // A null value stood for no entry.
                if (IsNull(mRec.newValue)) {
                    // The entry may already be gone; the wanted result then stands and the step
                    // still succeeds.
                    if (VqCosDictKnown(c, mRec.key))
                        VqCosDictRemove(c, mRec.key);
                } else {
                    VqCosDictPut(c, mRec.key, mRec.newValue);
                }
                return 1;
            case CosArray:
                // Unlike in Undo, an index equal to the length is let through, since an insertion
                // at the end lands there: index 3 in an array of 3. A replacement at that index
                // fails below.
                if (mRec.index < 0 || mRec.index > VqCosArrayLength(c))
                    return 0;
                if (mRec.inserted)
                    VqCosArrayInsert(c, mRec.index, mRec.newValue);
                else if (mRec.index < VqCosArrayLength(c))
                    VqCosArrayPut(c, mRec.index, mRec.newValue);
                else
                    return 0;
                return 1;
            default:
                return 0;
            }
        });
    }

private:
    CosEntryUndoStepRec mRec;
};

// Wraps a client's callbacks. The step owns clientData from its construction on and passes it to
// free once, when the step is destroyed. Moving its group between undo and redo does not free it.
class ClientUndoStep : public UndoStep {
public:
    ClientUndoStep(AVUndoProc undo, AVUndoProc redo, AVUndoFreeProc free, void* data) : mRec{undo, redo, free, data} {}
    ~ClientUndoStep() override
    {
        // Guarded, since nothing may be thrown out of a destructor; free is optional.
        if (mRec.free)
            VqAVGuardedCall([&] { mRec.free(mRec.clientData); });
    }
    ASBool Undo() override { return Call(mRec.undo); }
    ASBool Redo() override { return Call(mRec.redo); }

private:
    ASBool Call(AVUndoProc proc)
    {
        // The result stays 0 when the callback is missing or raises.
        ASBool result = 0;
        if (proc)
            VqAVGuardedCall([&] { result = proc(mRec.clientData); });
        return result;
    }

    ClientUndoStepRec mRec;
};

// Acquires the page of a page dictionary for one step, released on every exit.
class PageOf {
public:
    explicit PageOf(CosObj dict) : mPage(VqPDPageFromCosObj(dict)) {}
    ~PageOf()
    {
        // A release that raises is dropped here, because an exception leaving a destructor would
        // end the program.
        try {
            VqPDPageRelease(mPage);
        } catch (...) {
        }
    }
    PageOf(const PageOf&) = delete;
    PageOf& operator=(const PageOf&) = delete;
    PDPage Get() const { return mPage; }

private:
    PDPage mPage;
};

// Stands for a resource added to a page: Undo takes it out by category and name, and Redo adds the
// same object again. The page is acquired anew from its dictionary each time, so no page stays
// held between calls.
class ResourceUndoStep : public UndoStep {
public:
    ResourceUndoStep(CosObj page, std::string category, std::string name, CosObj resource)
        : mCategory(std::move(category)), mName(std::move(name)),
          mRec{page, mCategory.c_str(), mName.c_str(), resource}
    {
    }
    ASBool Undo() override
    {
        return Guarded([&]() -> ASBool {
            PageOf page(mRec.page);
            VqPDPageRemoveResource(page.Get(), mRec.category, mRec.name);
            return 1;
        });
    }
    ASBool Redo() override
    {
        return Guarded([&]() -> ASBool {
            PageOf page(mRec.page);
            VqPDPageAddResource(page.Get(), mRec.category, mRec.name, mRec.resource);
            return 1;
        });
    }

private:
    // These strings must stay declared ahead of mRec, whose pointers lead into them: members are
    // initialised in order of declaration. The caller's own strings need not outlive the call.
    std::string mCategory;
    std::string mName;
    ResourceUndoStepRec mRec;
};

// The annotation's place on the active document's view shows again.
void RepaintAnnot(ASInt32 pageNum, CosObj annot)
{
    CVqAVApp* app = CVqAVApp::Current();
    CVqAVDoc* doc = app ? app->ActiveDocument() : nullptr;
    CVqAVPageView* view = doc ? doc->GetPageView() : nullptr;
    // Without a view there is nothing to repaint, and a negative number means the page is unknown.
    if (!view || pageNum < 0)
        return;
    // The view is switched to the annotation's page so that its rectangle is worked out there, and
    // switched back below even when a call in between raises.
    const ASInt32 previous = view->GetPageNum();
    try {
        view->SetPageNum(pageNum);
        AVDevRect rect{};
        if (view->GetAnnotRect(annot, &rect))
            view->InvalidateRect(&rect);
        view->FlushInvalidRects();
    } catch (...) {
    }
    VqAVGuardedCall([&] { view->SetPageNum(previous); });
}

// Keeps the annotation's object itself, so Redo returns the same annotation, with the changes made
// to it meanwhile, rather than a copy.
class AnnotAddedUndoStep : public UndoStep {
public:
    AnnotAddedUndoStep(CosObj page, CosObj annot, ASInt32 index) : mRec{page, annot, index} {}
    ASBool Undo() override
    {
        return Guarded([&]() -> ASBool {
            ASInt32 pageNum = -1;
            {
                PageOf page(mRec.page);
                // The annotation's place is looked up now, since other annotations may have come
                // or gone since it was added. The inner block releases the page before the view is
                // repainted.
                VqPDPageRemoveAnnot(page.Get(), VqPDPageGetAnnotIndex(page.Get(), mRec.annot));
                pageNum = VqPDPageGetNumber(page.Get());
            }
            // A later redo makes a fresh pop-up.
            const ASAtom popup = VqASAtomFromString("Popup");
            if (VqCosDictKnown(mRec.annot, popup))
                VqCosDictRemove(mRec.annot, popup);
            RepaintAnnot(pageNum, mRec.annot);
            return 1;
        });
    }
    ASBool Redo() override
    {
        return Guarded([&]() -> ASBool {
            ASInt32 pageNum = -1;
            {
                PageOf page(mRec.page);
                VqPDPageAddAnnot(page.Get(), mRec.index, mRec.annot);
                pageNum = VqPDPageGetNumber(page.Get());
            }
            RepaintAnnot(pageNum, mRec.annot);
            return 1;
        });
    }

private:
    AnnotAddedUndoStepRec mRec;
};

// An annotation about to be taken from its page, with the pop-up that
// shows its note and the replies to it (and theirs, with their pop-ups),
// which the comments' handlers take along: undo puts back whichever of them
// left the page at the indexes they had in Annots, linked again, so no fresh
// pop-up is made; redo takes the annotation and its pop-up out again (the
// handlers take the replies along as they did the first time).
class AnnotRemovedUndoStep : public UndoStep {
public:
    AnnotRemovedUndoStep(CosObj page, CosObj annot) : mPage(page), mAnnot(annot)
    {
        PageOf held(page);
        const ASInt32 count = VqPDPageGetNumAnnots(held.Get());
        std::vector<CosObj> annots;
        // A negative count is raised to 0 first; converted to an unsigned size it would ask for a
        // huge reservation.
        annots.reserve(static_cast<std::size_t>(std::max<ASInt32>(count, 0)));
        // Filled in the order of Annots, so a position in this vector is also the annotation's
        // index on the page.
        for (ASInt32 i = 0; i < count; ++i)
            annots.push_back(VqPDAnnotGetCosObj(VqPDPageGetAnnot(held.Get(), i)));
        const ASAtom popupKey = VqASAtomFromString("Popup");
        const ASAtom irt = VqASAtomFromString("IRT");
        std::vector<bool> taken(annots.size(), false);
        // Members are added as they are found; the loop over them reaches
        // replies to replies. Each annotation of the page is taken once, so
        // a reply chain that loops ends.
        const auto add = [&](CosObj member, CosObj popup) {
            for (std::size_t i = 0; i < annots.size(); ++i)
                if (!taken[i] && VqCosObjEqual(annots[i], member)) {
                    taken[i] = true;
                    mMembers.push_back({member, popup, static_cast<ASInt32>(i)});
                    return true;
                }
            return false;
        };
        // An annotation that is not on this page adds no member, and Undo then has nothing to put
        // back.
        add(annot, CosObj{});
        // Runs by index because add grows mMembers during the loop, which may move its storage.
        // With A, its pop-up, a reply R, R's pop-up and an unrelated note at indexes 0 to 4, A
        // brings in 1 and 2, R brings in 3, and 4 stays out.
        for (std::size_t m = 0; m < mMembers.size(); ++m) {
            // Copied rather than referenced, since add may reallocate mMembers while this value is
            // still in use.
            const CosObj member = mMembers[m].annot;
            if (VqCosObjGetType(mMembers[m].parent) == CosDict)
                continue;  // a pop-up has no pop-up or replies of its own
            const CosObj popup = VqCosDictGet(member, popupKey);
            if (VqCosObjGetType(popup) == CosDict)
                add(popup, member);
            for (std::size_t i = 0; i < annots.size(); ++i)
                if (!taken[i] && VqCosObjGetType(annots[i]) == CosDict &&
                    VqCosObjEqual(VqCosDictGet(annots[i], irt), member))
                    add(annots[i], CosObj{});
        }
        // Sorted so that Undo inserts the lowest index first; inserting a lower one later would
        // push those already placed one further on.
        std::sort(mMembers.begin(), mMembers.end(),
                  [](const Member& a, const Member& b) { return a.index < b.index; });
    }
    ASBool Undo() override
    {
        return Guarded([&]() -> ASBool {
            ASInt32 pageNum = -1;
            {
                PageOf page(mPage);
                const ASAtom popupKey = VqASAtomFromString("Popup");
                const ASAtom parentKey = VqASAtomFromString("Parent");
                // Both links of a pop-up are restored before any annotation is added, so the
                // annotation already has its pop-up when it reaches the page.
                for (const Member& m : mMembers)
                    if (VqCosObjGetType(m.parent) == CosDict) {
                        VqCosDictPut(m.parent, popupKey, m.annot);
                        VqCosDictPut(m.annot, parentKey, m.parent);
                    }
                // In the order of their old indexes, so each lands where it
                // was among those that stayed.
                for (const Member& m : mMembers)
                    PutBack(page.Get(), m.annot, m.index);
                pageNum = VqPDPageGetNumber(page.Get());
            }
            RepaintAnnot(pageNum, mAnnot);
            return 1;
        });
    }
    ASBool Redo() override
    {
        return Guarded([&]() -> ASBool {
            ASInt32 pageNum = -1;
            {
                PageOf page(mPage);
                const ASInt32 at = VqPDPageGetAnnotIndex(page.Get(), mAnnot);
                // A negative index means the annotation has already left the page, which is no
                // failure here.
                if (at >= 0)
                    VqPDPageRemoveAnnot(page.Get(), at);
                // Removing a markup annotation takes its pop-up along;
                // whatever is left of it goes here.
                for (const Member& m : mMembers)
                    if (VqCosObjEqual(m.parent, mAnnot)) {
                        // Looked up after the removal above, which moves later annotations down.
                        const ASInt32 popupAt = VqPDPageGetAnnotIndex(page.Get(), m.annot);
                        if (popupAt >= 0)
                            VqPDPageRemoveAnnot(page.Get(), popupAt);
                    }
                pageNum = VqPDPageGetNumber(page.Get());
            }
            RepaintAnnot(pageNum, mAnnot);
            return 1;
        });
    }

private:
    // One annotation of the group: parent is the annotation a pop-up shows
    // (a null object for the others).
    struct Member {
        CosObj annot;
        CosObj parent;
        // The place in Annots when the step was made, before anything was removed.
        ASInt32 index;
    };

    // At index of Annots (appended when Annots has grown shorter since);
    // an annotation already on the page is not added twice.
    static void PutBack(PDPage page, CosObj annot, ASInt32 index)
    {
        if (VqPDPageGetAnnotIndex(page, annot) >= 0)
            return;
        const ASInt32 count = VqPDPageGetNumAnnots(page);
        // The call takes the index to insert after, with -2 for the end. In an Annots of 3, index
        // 0 passes -1 and comes first, index 2 passes 1, and index 5 passes -2.
        VqPDPageAddAnnot(page, index < 0 || index > count ? -2 : index - 1, annot);
    }

    CosObj mPage;
    // The annotation the step was made for. It is kept apart because sorting mMembers may put
    // another member first.
    CosObj mAnnot;
    std::vector<Member> mMembers;
};

// Must be made while the page is still in the document, since its dictionary is read from there.
// The step keeps the core document and finds the PDDoc again from it for each replay.
class PageDeletedUndoStep : public UndoStep {
public:
    PageDeletedUndoStep(PDDoc doc, ASInt32 index) : mRec{}
    {
        mRec.cosDoc = VqPDDocGetCosDoc(doc);
        mRec.index = index;
        PDPage page = VqPDDocAcquirePage(doc, index);
        try {
            mRec.pageDict = VqPDPageGetCosObj(page);
        } catch (...) {
            // The page is released on the way out and the error passed on, so no step comes into
            // being.
            VqPDPageRelease(page);
            throw;
        }
        VqPDPageRelease(page);
    }
    ASBool Undo() override
    {
        return Guarded([&]() -> ASBool {
            // Pages are inserted after the given index: deleted page 4 goes in after 3, and page 0
            // after -1, which puts it first.
            VqPDDocInsertCosPage(VqPDDocFromCosDoc(mRec.cosDoc), mRec.index - 1, mRec.pageDict);
            return 1;
        });
    }
    ASBool Redo() override
    {
        return Guarded([&]() -> ASBool {
            VqPDDocDeletePages(VqPDDocFromCosDoc(mRec.cosDoc), mRec.index, mRec.index, nullptr, nullptr);
            return 1;
        });
    }

private:
    PageDeletedUndoStepRec mRec;
};

// Counts steps being undone or redone for the time they run.
class Replaying {
public:
    // A count rather than a flag, so when one replay runs inside another the mark holds until the
    // outer one ends.
    explicit Replaying(int& count) : mCount(count) { ++mCount; }
    ~Replaying() { --mCount; }
    Replaying(const Replaying&) = delete;
    Replaying& operator=(const Replaying&) = delete;

private:
    int& mCount;
};

// Pages changed (10): document, change code, first, last, error. Pages
// inserted (0), deleted (1) or moved (3) change the list of pages; the
// other codes change pages where they stand, which the document's edit
// count tells as it tells every other change.
void OnPagesChanged(std::uintptr_t pdDoc, std::uintptr_t code, std::uintptr_t, std::uintptr_t, std::uintptr_t,
                    void* clientData)
{
    VqAVGuardedCall([&] {
        // clientData is the document that Register passed in, which need not be the one that
        // changed; PageListChanged compares the two.
        if (code == 0 || code == 1 || code == 3)
            static_cast<CVqAVDoc*>(clientData)->GetUndoManager().PageListChanged(reinterpret_cast<PDDoc>(pdDoc));
    });
}

}  // namespace

void UndoGroup::Undo()
{
    // Last step first, because a later step may rest on what an earlier one did. The steps'
    // results are not looked at, so one that fails does not hold back the rest.
    for (auto it = mSteps.rbegin(); it != mSteps.rend(); ++it)
        (*it)->Undo();
}

void UndoGroup::Redo()
{
    for (auto& step : mSteps)
        step->Redo();
}

CVqAVUndoManager::CVqAVUndoManager(CVqAVDoc& doc) : mDoc(doc) { Register(true); }

CVqAVUndoManager::~CVqAVUndoManager()
{
    // Notifications are cut off first, so none reaches a manager that is being taken down. gShown
    // is cleared last because ShownButton finds the lists only while it still points here.
    Register(false);
    DeleteAllGroups();
    if (gShown == this) {
        // The lists showed this document: nothing of it may stay there.
        for (int command : {kUndoCommand, kRedoCommand})
            if (vq::ui::KitElement* button = ShownButton(command))
                button->CleanUpUndoList();
        gShown = nullptr;
    }
}

void CVqAVUndoManager::Register(bool on)
{
    CVqAVApp* app = CVqAVApp::Current();
    // Only a document of the current application registers.
    if (!app || &mDoc.App() != app)
        return;
    void* owner = app->Owner();
    struct Row {
        ASInt32 number;
        VqAVNotificationProc proc;
    };
    // One table serves both directions, so unregistering passes the same number, owner, function
    // and document as registering did.
    const Row rows[] = {{10, reinterpret_cast<VqAVNotificationProc>(&OnPagesChanged)},
                        {18, reinterpret_cast<VqAVNotificationProc>(&OnDocWillSave)},
                        {19, reinterpret_cast<VqAVNotificationProc>(&OnDocDidSave)},
                        {1003, reinterpret_cast<VqAVNotificationProc>(&OnDocActivated)}};
    // Each row has its own guard, so a failure in one leaves the others to be handled.
    for (const auto& r : rows)
        VqAVGuardedCall([&] {
            if (on)
                VqAVAppRegisterNotification(r.number, owner, r.proc, &mDoc);
            else
                VqAVAppUnregisterNotification(r.number, owner, r.proc, &mDoc);
        });
}

void CVqAVUndoManager::OnDocWillSave(PDDoc pdDoc, void* clientData)
{
    VqAVGuardedCall([&] {
        auto* doc = static_cast<CVqAVDoc*>(clientData);
        // Notifications for other documents arrive here too and are passed over.
        if (pdDoc && doc->GetPDDoc() == pdDoc) {
            CVqAVUndoManager& undo = doc->GetUndoManager();
            undo.DeleteAllGroups();
            // Until the save ends nothing can bring back a saved state.
            undo.mSavedDepth = -1;
            // While this is set, PageListChanged ignores page changes, so those made by the save
            // itself do not count as outside ones.
            undo.mSaving = true;
        }
    });
}

void CVqAVUndoManager::OnDocDidSave(PDDoc pdDoc, std::uintptr_t error, void* clientData)
{
    VqAVGuardedCall([&] {
        auto* doc = static_cast<CVqAVDoc*>(clientData);
        if (!pdDoc || doc->GetPDDoc() != pdDoc)
            return;
        CVqAVUndoManager& undo = doc->GetUndoManager();
        // Cleared for a failed save too, or page changes would go unnoticed from then on. After a
        // failure mSavedDepth is still -1, so no undo can claim the saved state.
        undo.mSaving = false;
        // A copy leaves the document changed: its own file is not what it is.
        if (error == 0)
            undo.MarkSaved();
    });
}

bool CVqAVUndoManager::CoreChanged() const
{
    PDDoc pd = mDoc.GetPDDoc();
    if (!pd)
        return false;
    try {
        return (VqPDDocGetFlags(pd) & 1) != 0;
    } catch (...) {
        // If the flags cannot be read the document counts as changed, which errs towards asking
        // the user.
        return true;
    }
}

ASUns32 CVqAVUndoManager::Edits() const
{
    PDDoc pd = mDoc.GetPDDoc();
    // With no document the old count is returned, so the comparison with mEditsAtAction finds no
    // change.
    if (!pd)
        return mEditsAtAction;
    try {
        return VqCosDocGetEditCount(VqPDDocGetCosDoc(pd));
    } catch (...) {
        // Unreadable: taken as changed, so the question is asked.
        return mEditsAtAction + 1;
    }
}

void CVqAVUndoManager::MarkSaved()
{
    // A depth of -1 means that no point in the history matches the file. Otherwise it is the
    // number of undo groups now, which is 0 when OnDocWillSave has just emptied them.
    mSavedDepth = CoreChanged() ? -1 : GetUndoCount();
    mPristine = true;
    mChangedOutside = false;
    CVqAVApp* app = CVqAVApp::Current();
    // The current action starts afresh from here, so edits made before or during the save are not
    // taken for unrecorded ones.
    mAction = app ? app->ActionSerial() : 0;
    mActionRecorded = false;
    mEditsAtAction = Edits();
}

// True when the edit count has moved since the action's baseline although the action recorded no
// step.
bool CVqAVUndoManager::ActionChangedUnrecorded() const
{
    return !mActionRecorded && Edits() != mEditsAtAction;
}

// Closes the books on the previous user action once the serial has moved on. If that action began
// at 20 edits, recorded nothing and the count is now 23, the document was changed outside the
// history. That has to be judged before the baseline moves to 23. Further calls within the same
// action return at once.
void CVqAVUndoManager::Settle()
{
    CVqAVApp* app = CVqAVApp::Current();
    const ASUns32 now = app ? app->ActionSerial() : 0;
    if (now == mAction)
        return;
    if (ActionChangedUnrecorded())
        mChangedOutside = true;
    mAction = now;
    mActionRecorded = false;
    mEditsAtAction = Edits();
}

void CVqAVUndoManager::ActionBegins()
{
    Settle();
    // Before anything was recorded the core's flag tells the truth: set, the
    // document changed where the history has no step.
    if (mPristine && mSavedDepth >= 0 && !mChangedOutside && CoreChanged())
        mChangedOutside = true;
}

void CVqAVUndoManager::NoteChangedOutside()
{
    // Settled first, so that the action before this one is judged by its own baseline.
    Settle();
    mChangedOutside = true;
}

void CVqAVUndoManager::NoteChangedOutside(CosDoc changed)
{
    CVqAVApp* app = CVqAVApp::Current();
    if (!app || !changed)
        return;
    VqAVGuardedCall([&] {
        // The search does not stop at the first match, so each open document that stands on this
        // core document is told.
        for (AVDoc handle : app->Documents()) {
            CVqAVDoc* doc = app->DocTemplate().Find(handle);
            if (doc && doc->GetPDDoc() && VqPDDocGetCosDoc(doc->GetPDDoc()) == changed)
                doc->GetUndoManager().NoteChangedOutside();
        }
    });
}

void CVqAVUndoManager::Recorded()
{
    // Has to come first: when a new action has begun, Settle clears mActionRecorded and would undo
    // the line below.
    Settle();
    mActionRecorded = true;
    // From here on ActionBegins no longer consults the core's changed flag; the saved depth
    // decides instead.
    mPristine = false;
}

void CVqAVUndoManager::Replayed()
{
    // What Undo, Redo or a cancelled group changed is the history's own.
    mEditsAtAction = Edits();
}

void CVqAVUndoManager::PageListChanged(PDDoc pdDoc)
{
    // Page changes made by a replay or a save, and those of other documents, leave this history
    // alone.
    if (mReplaying || mSaving || !pdDoc || pdDoc != mDoc.GetPDDoc())
        return;
    Settle();
    // A page change in an action that has recorded a step is taken as that step's own. Any other
    // ends the history, because deleted-page steps go by page index and would now hit the wrong
    // page.
    if (!mActionRecorded)
        EndHistory();
}

void CVqAVUndoManager::EndHistory()
{
    DeleteAllGroups();
    // Together with the next line this keeps AtSavedState false until MarkSaved sets both again.
    mSavedDepth = -1;
    mChangedOutside = true;
}

// Saved at depth 0, one recorded group makes it 1 and undoing it makes it 0 again, so the answer
// is true. With two groups and one undone the depth is 1 and the answer is false. An outside
// change rules it out whatever the depth, and so does a history with nothing recorded since the
// save.
bool CVqAVUndoManager::AtSavedState()
{
    Settle();
    return !mPristine && mSavedDepth >= 0 && mSavedDepth == GetUndoCount() && !mChangedOutside &&
           !ActionChangedUnrecorded();
}

void CVqAVUndoManager::OnDocActivated(AVDoc activated, void* clientData)
{
    VqAVGuardedCall([&] {
        auto* doc = static_cast<CVqAVDoc*>(clientData);
        if (activated != doc->Handle())
            return;
        CVqAVUndoManager& manager = doc->GetUndoManager();
        // Set before the refills, which find the ribbon's buttons only for the manager shown.
        gShown = &manager;
        manager.RefillUndoList();
        manager.RefillRedoList();
        // A group left open does not take further steps once its document has been activated
        // again.
        manager.CloseGroup();
    });
}

// Null when another document's histories are shown or the ribbon has no such button. Callers then
// change only their own stacks, and the lists are rebuilt on activation.
vq::ui::KitElement* CVqAVUndoManager::ShownButton(int command) const
{
    if (gShown != this)
        return nullptr;
    vq::ui::KitElement* button = mDoc.App().AppFrame().Ribbon().FindById(command);
    return button && button->Class() == vq::ui::KitClass::UndoButton ? button : nullptr;
}

void CVqAVUndoManager::RefillUndoList()
{
    if (vq::ui::KitElement* button = ShownButton(kUndoCommand)) {
        button->CleanUpUndoList();
        // Oldest first, the order in which PushUndo would have added them.
        for (const auto& group : mUndo)
            button->AddUndoAction(group->Title());
    }
}

void CVqAVUndoManager::RefillRedoList()
{
    if (vq::ui::KitElement* button = ShownButton(kRedoCommand)) {
        button->CleanUpUndoList();
        for (const auto& group : mRedo)
            button->AddUndoAction(group->Title());
    }
}

void CVqAVUndoManager::PushUndo(std::unique_ptr<UndoGroup> group)
{
    // The title is read before the group is moved away on the next line.
    if (vq::ui::KitElement* button = ShownButton(kUndoCommand))
        button->AddUndoAction(group->Title());
    mUndo.push_back(std::move(group));
}

// The history must not be empty, as back() on an empty vector is undefined; callers check or know
// that a group is there. The ribbon's entry goes along with the group.
std::unique_ptr<UndoGroup> CVqAVUndoManager::PopUndo()
{
    if (vq::ui::KitElement* button = ShownButton(kUndoCommand))
        button->RemoveUndoAction(1);
    std::unique_ptr<UndoGroup> group = std::move(mUndo.back());
    mUndo.pop_back();
    return group;
}

void CVqAVUndoManager::PushRedo(std::unique_ptr<UndoGroup> group)
{
    if (vq::ui::KitElement* button = ShownButton(kRedoCommand))
        button->AddUndoAction(group->Title());
    mRedo.push_back(std::move(group));
}

std::unique_ptr<UndoGroup> CVqAVUndoManager::PopRedo()
{
    if (vq::ui::KitElement* button = ShownButton(kRedoCommand))
        button->RemoveUndoAction(1);
    std::unique_ptr<UndoGroup> group = std::move(mRedo.back());
    mRedo.pop_back();
    return group;
}

ASBool CVqAVUndoManager::BeginGroup(const char* title)
{
    // Ends any group still open and drops the redo groups it had set aside, so that only this
    // group's are kept below.
    CloseGroup();
    Recorded();
    // The saved state lies among the groups undone, which go with the
    // redo history once the new group stands.
    mSavedDepthAside = mSavedDepth;
    // If the document was saved at depth 3 and undone to 1, the saved state needs the redo groups,
    // so it can no longer be reached.
    if (GetUndoCount() < mSavedDepth)
        mSavedDepth = -1;
    auto group = std::make_unique<UndoGroup>(title ? title : "");
    // A plain pointer to a group that mUndo owns. It stays valid when the vector grows, since only
    // the unique_ptr moves and not the group.
    mOpen = group.get();
    PushUndo(std::move(group));
    // Groups are popped from the back and inserted at the front, which keeps their order: A, B, C
    // come off as C, B, A and are stored as A, B, C.
    while (!mRedo.empty())
        mRedoAside.insert(mRedoAside.begin(), PopRedo());
    return 1;
}

// The group itself stays in the undo history but takes no more steps and can no longer be
// cancelled. The redo groups set aside for it are destroyed for good.
void CVqAVUndoManager::CloseGroup()
{
    mOpen = nullptr;
    mRedoAside.clear();
}

ASBool CVqAVUndoManager::CancelGroup()
{
    if (!mOpen)
        return 0;
    Settle();
    // The open group is the last one in mUndo: BeginGroup put it there, and Undo and Redo close it
    // before they move anything.
    std::unique_ptr<UndoGroup> group = PopUndo();
    mOpen = nullptr;
    {
        // Marks the replay, so that page changes made by these steps do not end the history.
        Replaying replaying(mReplaying);
        group->Undo();
    }
    Replayed();
    // Kept in their old order, so the group that was next to be redone is again at the back.
    for (auto& kept : mRedoAside)
        PushRedo(std::move(kept));
    mRedoAside.clear();
    mSavedDepth = mSavedDepthAside;
    return 1;
}

ASBool CVqAVUndoManager::Undo(int count)
{
    Settle();
    // An open group is closed first, so it is undone whole like the others and can no longer be
    // added to.
    CloseGroup();
    Replaying replaying(mReplaying);
    // Stops when the history runs out, so a count that is too large undoes what there is. From A,
    // B, C a count of 2 leaves A to undo and C, B to redo, with B next.
    for (int i = 0; i < count && !mUndo.empty(); ++i) {
        std::unique_ptr<UndoGroup> group = PopUndo();
        // The reference outlasts the move below, because PushRedo passes on ownership and the
        // group stays where it is in memory.
        UndoGroup& undone = *group;
        PushRedo(std::move(group));
        undone.Undo();
    }
    // Takes the edit count the replay has reached as the new baseline, so its edits are not seen
    // as unrecorded.
    Replayed();
    return 1;
}

ASBool CVqAVUndoManager::Redo(int count)
{
    Settle();
    CloseGroup();
    Replaying replaying(mReplaying);
    for (int i = 0; i < count && !mRedo.empty(); ++i) {
        std::unique_ptr<UndoGroup> group = PopRedo();
        UndoGroup& redone = *group;
        PushUndo(std::move(group));
        // Runs after the group is back in the undo history, the mirror of Undo.
        redone.Redo();
    }
    Replayed();
    return 1;
}

// mOpen must not be null; the public Add methods check it. The step is already built at this
// point, so a constructor that raises leaves nothing recorded.
ASBool CVqAVUndoManager::Add(std::unique_ptr<UndoStep> step)
{
    Recorded();
    mOpen->Add(std::move(step));
    return 1;
}

ASBool CVqAVUndoManager::AddCosEntryStep(CosObj container, ASInt32 index, CosObj value)
{
    return mOpen ? Add(std::make_unique<CosEntryUndoStep>(container, index, value)) : 0;
}

ASBool CVqAVUndoManager::AddCosDictEntryStep(CosObj container, ASAtom key, CosObj value)
{
    return mOpen ? Add(std::make_unique<CosEntryUndoStep>(container, key, value)) : 0;
}

ASBool CVqAVUndoManager::AddClientStep(AVUndoProc undo, AVUndoProc redo, AVUndoFreeProc free, void* clientData)
{
    // With no group open no step is built, so free is not called and clientData stays with the
    // caller.
    return mOpen ? Add(std::make_unique<ClientUndoStep>(undo, redo, free, clientData)) : 0;
}

ASBool CVqAVUndoManager::AddResourceStep(CosObj page, const char* category, const char* name, CosObj resource)
{
    return mOpen ? Add(std::make_unique<ResourceUndoStep>(page, category ? category : "", name ? name : "", resource))
                 : 0;
}

ASBool CVqAVUndoManager::AddAnnotAddedStep(CosObj page, CosObj annot, ASInt32 index)
{
    return mOpen ? Add(std::make_unique<AnnotAddedUndoStep>(page, annot, index)) : 0;
}

// To be called before the annotation is removed: the step's constructor searches the page for it,
// its pop-up and its replies.
ASBool CVqAVUndoManager::AddAnnotRemovedStep(CosObj page, CosObj annot)
{
    return mOpen ? Add(std::make_unique<AnnotRemovedUndoStep>(page, annot)) : 0;
}

// To be called while the page is still there, as the step reads its dictionary by index.
ASBool CVqAVUndoManager::AddPageDeletedStep(PDDoc doc, ASInt32 pageIndex)
{
    return mOpen ? Add(std::make_unique<PageDeletedUndoStep>(doc, pageIndex)) : 0;
}

void CVqAVUndoManager::DeleteAllGroups()
{
    // Clears mOpen before the loop destroys the group it points to. Popping rather than clearing
    // the vectors keeps the ribbon's lists in step. mSavedDepth is left alone, so callers that go
    // on using the history set it themselves.
    CloseGroup();
    while (!mUndo.empty())
        PopUndo();
    while (!mRedo.empty())
        PopRedo();
}
