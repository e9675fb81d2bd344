#pragma once
// The module's own stacks of undoable actions, one per key (a document
// handle), and the actions that record one change of a page's element list.
// The manager records only while enabled; it starts disabled and the
// library never enables it, so in a plug-in nothing is recorded.

#include <cstdint>
#include <string>

#include "Libraries/ZURid/Utilities/CBPStack.h"
#include "core/hft/VqPDETypes.h"
#include "core/hft/VqPDTypes.h"

namespace ZURID_NS {

// Wide enough for a document handle.
using BPUndoKey = std::intptr_t;

class CBPUndoAction {
public:
    CBPUndoAction();
    CBPUndoAction(const CBPUndoAction&) = default;
    CBPUndoAction& operator=(const CBPUndoAction&) = default;
    virtual ~CBPUndoAction();

    virtual ASInt32 GetKind() const;
    // The base shows the alert "You must override this function" and
    // answers false.
    virtual bool Undo();
    virtual bool Redo();

    const std::string& GetTitle() const { return mTitle; }

protected:
    std::string mTitle;
};

// One change of a page's top-level element list. The index is the position
// the element holds in the list while it is there, for every kind; the
// action holds one reference to each of its elements.
class CBPUndoActionContent : public CBPUndoAction {
public:
    enum Kind : ASInt32 {
        kNone = 0,
        kAdded = 1,
        kRemoved = 2,
        kReplaced = 3,
    };

    CBPUndoActionContent();
    CBPUndoActionContent(const CBPUndoActionContent& other);
    // Copies every field and acquires each element.
    CBPUndoActionContent& operator=(const CBPUndoActionContent& other);
    // Releases each element.
    ~CBPUndoActionContent() override;

    // Each acquires the element(s) and releases those held before. The core's
    // raises pass (the action is then left empty).
    void SetAdded(const std::string& title, PDDoc doc, ASInt32 page, ASInt32 index, PDEElement element);
    void SetRemoved(const std::string& title, PDDoc doc, ASInt32 page, ASInt32 index, PDEElement element);
    void SetReplaced(const std::string& title, PDDoc doc, ASInt32 page, ASInt32 index, PDEElement oldElement,
                     PDEElement newElement);

    // The page's content changed backwards or forwards, written into the
    // page and announced. Both answer false; the core's raises pass.
    bool Undo() override;
    bool Redo() override;

    ASInt32 GetContentKind() const { return mKind; }
    PDDoc GetDocument() const { return mDoc; }
    ASInt32 GetPage() const { return mPage; }
    ASInt32 GetIndex() const { return mIndex; }

private:
    void Set(ASInt32 kind, const std::string& title, PDDoc doc, ASInt32 page, ASInt32 index, PDEElement element,
             PDEElement oldElement, PDEElement newElement);
    void ReleaseElements();
    // Takes the element out at the index, or puts element in there.
    void Apply(bool forwards);

    ASInt32 mKind = kNone;
    PDDoc mDoc = nullptr;
    ASInt32 mPage = 0;
    ASInt32 mIndex = 0;
    PDEElement mElement = nullptr;
    PDEElement mOldElement = nullptr;
    PDEElement mNewElement = nullptr;
};

class CBPUndoManager {
public:
    CBPUndoManager();
    CBPUndoManager(const CBPUndoManager&) = delete;
    CBPUndoManager& operator=(const CBPUndoManager&) = delete;
    // DeleteAll.
    virtual ~CBPUndoManager();

    bool IsEnabled() const { return mEnabled != 0; }
    // The manager takes the action. Pushed on the key's stack: true; a new
    // entry made for the key: false.
    bool AddAction(BPUndoKey key, CBPUndoAction* action);
    // A new entry for the key holding the action; false.
    bool AddEntry(BPUndoKey key, CBPUndoAction* action);
    // Undoes and deletes the newest action of the key; false when the key
    // has none. An action whose undo raises is deleted and the raise passes.
    bool UndoLast(BPUndoKey key);
    // Deletes every action without undoing it, the newest entry first.
    void DeleteAll();

private:
    friend struct BPUndoManagerTestAccess;
    // One key's actions; the entry owns them.
    struct Entry {
        BPUndoKey key = 0;
        CBPStack actions;  // of CBPUndoAction*, the newest on top
        Entry() = default;
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        ~Entry();
    };
    Entry* FindEntry(BPUndoKey key) const;

    ASUns16 mEnabled = 0;
    CBPArray mEntries;  // of Entry*, owned, in creation order
};

// The module's manager.
extern CBPUndoManager gBPUndoManager;

}  // namespace ZURID_NS

using ZURID_NS::BPUndoKey;
using ZURID_NS::CBPUndoAction;
using ZURID_NS::CBPUndoActionContent;
using ZURID_NS::CBPUndoManager;
using ZURID_NS::gBPUndoManager;
