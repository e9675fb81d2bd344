/*
 * Records changes to a page's element list and plays them backwards or forwards, with a stack of
 * actions for each key. An action holds its own references to the elements, so a removed element
 * can still be put back later. Set fills an action, and Apply edits the page's content for both
 * Undo and Redo. The manager owns the entries, each entry owns its actions, and UndoLast takes the
 * newest action off its stack, runs it and deletes it. Indexes are those of the moment of
 * recording, so changes must be undone newest first.
 */
#include "Libraries/ZURid/Utilities/pdf/CBPUndoManager.h"

#include <memory>

#include "Libraries/ZURid/Utilities/pdf/BPPage.h"
#include "Libraries/ZURid/Utilities/pdf/BPPlugInModule.h"
#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

namespace hft = vq::hft;

CBPUndoManager gBPUndoManager;

namespace {

PDEObject AsUndoObject(PDEElement element)
{
    return reinterpret_cast<PDEObject>(element);
}

void ReleaseElement(PDEElement& element)
{
    if (!element)
        return;
    // The caller's pointer is cleared before the release, so a raise cannot lead to a second
    // release. The raise is dropped because destructors and the cleanup in Set come through here.
    const PDEElement held = element;
    element = nullptr;
    try {
        hft::VqPDERelease(AsUndoObject(held));
    } catch (const CVqException&) {
    }
}

// The page's parsed content acquired for this module, released on every
// way out.
class ContentHolder {
public:
    explicit ContentHolder(PDPage page)
        : mPage(page), mContent(hft::VqPDPageAcquirePDEContent(page, BPGetExtensionID()))
    {
    }
    ~ContentHolder()
    {
        try {
            if (mContent)
                hft::VqPDPageReleasePDEContent(mPage, BPGetExtensionID());
        } catch (const CVqException&) {
        }
    }
    ContentHolder(const ContentHolder&) = delete;
    ContentHolder& operator=(const ContentHolder&) = delete;
    PDEContent Get() const { return mContent; }
    // Releases now, so that the raise of a failing release reaches the caller.
    void Release()
    {
        // Cleared first: if the release raises, the destructor finds nothing left to release.
        const PDEContent content = mContent;
        mContent = nullptr;
        if (content)
            hft::VqPDPageReleasePDEContent(mPage, BPGetExtensionID());
    }

private:
    PDPage mPage;
    PDEContent mContent;
};

}  // namespace

// CBPUndoAction

CBPUndoAction::CBPUndoAction() = default;

CBPUndoAction::~CBPUndoAction() = default;

// CBPUndoActionContent does not override this, so it answers 0 as well; its own kind comes from
// GetContentKind.
ASInt32 CBPUndoAction::GetKind() const
{
    return 0;
}

bool CBPUndoAction::Undo()
{
    BPAlertNote("You must override this function");
    return false;
}

bool CBPUndoAction::Redo()
{
    BPAlertNote("You must override this function");
    return false;
}

// CBPUndoActionContent

CBPUndoActionContent::CBPUndoActionContent() = default;

// Starts as an empty action, so the assignment has nothing to release and takes references of its
// own.
CBPUndoActionContent::CBPUndoActionContent(const CBPUndoActionContent& other) : CBPUndoAction()
{
    *this = other;
}

CBPUndoActionContent& CBPUndoActionContent::operator=(const CBPUndoActionContent& other)
{
    if (this != &other)
        Set(other.mKind, other.mTitle, other.mDoc, other.mPage, other.mIndex, other.mElement, other.mOldElement,
            other.mNewElement);
    return *this;
}

CBPUndoActionContent::~CBPUndoActionContent()
{
    ReleaseElements();
}

void CBPUndoActionContent::ReleaseElements()
{
    ReleaseElement(mElement);
    ReleaseElement(mOldElement);
    ReleaseElement(mNewElement);
}

void CBPUndoActionContent::Set(ASInt32 kind, const std::string& title, PDDoc doc, ASInt32 page, ASInt32 index,
                               PDEElement element, PDEElement oldElement, PDEElement newElement)
{
    // The new elements are held before the old ones go: they may be the same.
    PDEElement held[3] = {};
    try {
        PDEElement wanted[3] = {element, oldElement, newElement};
        for (int i = 0; i < 3; ++i) {
            if (wanted[i]) {
                hft::VqPDEAcquire(AsUndoObject(wanted[i]));
                // Noted only once the acquire has succeeded. If the second acquire raises, the
                // cleanup releases the first element and no other.
                held[i] = wanted[i];
            }
        }
    } catch (...) {
        for (PDEElement& e : held)
            ReleaseElement(e);
        ReleaseElements();
        // Apply does nothing for kNone, so an action that could not be filled leaves the page
        // untouched.
        mKind = kNone;
        throw;
    }
    ReleaseElements();
    mKind = kind;
    mTitle = title;
    mDoc = doc;
    mPage = page;
    mIndex = index;
    mElement = held[0];
    mOldElement = held[1];
    mNewElement = held[2];
}

void CBPUndoActionContent::SetAdded(const std::string& title, PDDoc doc, ASInt32 page, ASInt32 index,
                                    PDEElement element)
{
    Set(kAdded, title, doc, page, index, element, nullptr, nullptr);
}

void CBPUndoActionContent::SetRemoved(const std::string& title, PDDoc doc, ASInt32 page, ASInt32 index,
                                      PDEElement element)
{
    Set(kRemoved, title, doc, page, index, element, nullptr, nullptr);
}

void CBPUndoActionContent::SetReplaced(const std::string& title, PDDoc doc, ASInt32 page, ASInt32 index,
                                       PDEElement oldElement, PDEElement newElement)
{
    Set(kReplaced, title, doc, page, index, nullptr, oldElement, newElement);
}

void CBPUndoActionContent::Apply(bool forwards)
{
    if (mKind != kAdded && mKind != kRemoved && mKind != kReplaced)
        return;
    const BPPageHolder page(hft::VqPDDocAcquirePage(mDoc, mPage));
    // Declared after the page holder and so destroyed before it: the content is released while the
    // page is still held.
    ContentHolder content(page.Get());
    // The index is where the element stands; the content layer inserts after
    // the index it is given.
    auto insert = [&](PDEElement element) { hft::VqPDEContentAddElem(content.Get(), mIndex - 1, element); };
    auto remove = [&] { hft::VqPDEContentRemoveElem(content.Get(), mIndex); };
    switch (mKind) {
    case kAdded:
        if (forwards)
            insert(mElement);
        else
            remove();
        break;
    case kRemoved:
        if (forwards)
            remove();
        else
            insert(mElement);
        break;
    default:
        // The removal must come first. For index 3 it takes out the old element, and inserting
        // after 2 puts the other one at 3; the other way round, the removal would take out the
        // element just inserted.
        remove();
        insert(forwards ? mNewElement : mOldElement);
        break;
    }
    // The edited list is written into the page while the content is still held, and the change is
    // announced last, when the page is complete.
    hft::VqPDPageSetPDEContent(page.Get(), BPGetExtensionID());
    content.Release();
    hft::VqPDPageNotifyContentsDidChange(page.Get());
}

bool CBPUndoActionContent::Undo()
{
    Apply(false);
    return false;
}

bool CBPUndoActionContent::Redo()
{
    Apply(true);
    return false;
}

// CBPUndoManager

CBPUndoManager::Entry::~Entry()
{
    // The virtual destructor lets each action release its elements.
    void* action = nullptr;
    while (actions.Pop(action))
        delete static_cast<CBPUndoAction*>(action);
}

CBPUndoManager::CBPUndoManager() = default;

CBPUndoManager::~CBPUndoManager()
{
    DeleteAll();
}

// Finds the oldest entry with the key. AddEntry does not look for an existing one, so a second
// entry for the same key would stay out of reach of UndoLast.
CBPUndoManager::Entry* CBPUndoManager::FindEntry(BPUndoKey key) const
{
    for (ASInt32 i = 0; i < mEntries.GetCount(); ++i) {
        void* entry = nullptr;
        if (mEntries.GetAt(i, entry) && static_cast<Entry*>(entry)->key == key)
            return static_cast<Entry*>(entry);
    }
    return nullptr;
}

bool CBPUndoManager::AddAction(BPUndoKey key, CBPUndoAction* action)
{
    Entry* entry = FindEntry(key);
    if (!entry)
        return AddEntry(key, action);
    void* const pushed = action;
    if (entry->actions.Push(pushed) < 0)
        delete action;
    return true;
}

bool CBPUndoManager::AddEntry(BPUndoKey key, CBPUndoAction* action)
{
    auto entry = std::make_unique<Entry>();
    entry->key = key;
    void* const pushed = action;
    if (entry->actions.Push(pushed) < 0) {
        delete action;
        return false;
    }
    void* const stored = entry.get();
    // Ownership passes to the list only when it has taken the entry; otherwise the entry is
    // deleted here together with its action.
    if (mEntries.Add(stored) >= 0)
        entry.release();
    return false;
}

bool CBPUndoManager::UndoLast(BPUndoKey key)
{
    Entry* entry = FindEntry(key);
    void* top = nullptr;
    if (!entry || !entry->actions.Pop(top))
        return false;
    // The action is already off the stack, so an undo that raises is not tried again. An entry
    // left empty stays, and AddAction pushes onto it later.
    const std::unique_ptr<CBPUndoAction> action(static_cast<CBPUndoAction*>(top));
    // The answer is not used: content actions answer false even when the page was changed.
    action->Undo();
    return true;
}

void CBPUndoManager::DeleteAll()
{
    for (ASInt32 i = mEntries.GetCount() - 1; i >= 0; --i) {
        void* entry = nullptr;
        if (mEntries.GetAt(i, entry))
            delete static_cast<Entry*>(entry);
    }
    // Drops the pointers just deleted, so that a second call, such as the destructor's, finds no
    // entries.
    mEntries.RemoveAll();
}

}  // namespace ZURID_NS
