#pragma once
// The undo history of one viewer document: groups of steps under a title,
// an undo stack and a redo stack. Steps hold Cos objects and indexes, never
// copies of the document; undoing re-links what a step remembers. A step is
// added only to the open group (the one the last BeginGroup opened); without
// one nothing is recorded and the add answers false. Steps are recorded
// before the change they stand for, so they can read what was there.
//
// The ribbon's Undo and Redo buttons (commands 57643 and 57644) list the
// titles of the groups of one document: the one whose window was activated
// last. Every other document keeps its history to itself, so closing or
// saving it leaves the lists shown alone.
//
// The history follows what changes its document: the document's edit
// count, and the core's notifications of pages inserted, deleted or moved.
// It counts the user's actions (CVqAVApp::ActionSerial): a change belongs
// to the history when the action that made it recorded a step or began a
// group. A change to the list of pages that does not ends the history,
// since every step before it may name pages that are now others; any other
// change that does not stays in the document when the history is undone.
//
// The history remembers how many groups it held when the document was
// opened or saved. Undo and Redo that bring it back there, with nothing
// changed outside it meanwhile, give the document as it was saved.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/hft/VqAVTypes.h"

class CVqAVDoc;
namespace vq::ui {
class KitElement;
}

class UndoStep {
public:
    virtual ~UndoStep() = default;
    // Success flags; a failing step does not stop the others.
    virtual ASBool Undo() { return 0; }
    virtual ASBool Redo() { return 0; }
};

// A group owns its steps; deleting it deletes them.
class UndoGroup {
public:
    explicit UndoGroup(std::string title) : mTitle(std::move(title)) {}
    virtual ~UndoGroup() = default;
    const std::string& Title() const { return mTitle; }
    void Add(std::unique_ptr<UndoStep> step) { mSteps.push_back(std::move(step)); }
    std::size_t StepCount() const { return mSteps.size(); }
    // Last step first.
    void Undo();
    // First step first.
    void Redo();

private:
    std::string mTitle;
    std::vector<std::unique_ptr<UndoStep>> mSteps;
};

class CVqAVUndoManager {
public:
    // Command ids of the ribbon's Undo and Redo buttons.
    static constexpr int kUndoCommand = 57643;
    static constexpr int kRedoCommand = 57644;

    // Registers for "document will be saved" (18) and "document activated"
    // (1003) with the document as client data.
    explicit CVqAVUndoManager(CVqAVDoc& doc);
    virtual ~CVqAVUndoManager();
    CVqAVUndoManager(const CVqAVUndoManager&) = delete;
    CVqAVUndoManager& operator=(const CVqAVUndoManager&) = delete;

    int GetUndoCount() const { return static_cast<int>(mUndo.size()); }
    int GetRedoCount() const { return static_cast<int>(mRedo.size()); }
    bool HasOpenGroup() const { return mOpen != nullptr; }
    const UndoGroup* TopUndoGroup() const { return mUndo.empty() ? nullptr : mUndo.back().get(); }
    const UndoGroup* TopRedoGroup() const { return mRedo.empty() ? nullptr : mRedo.back().get(); }

    // Opens a new group (the one open before stays on the stack, closed) and
    // takes the redo history off the stack: it goes once the group closes,
    // and comes back if the group is cancelled. Answers 1.
    ASBool BeginGroup(const char* title);
    // Takes the open group off the stack and undoes its steps, last first;
    // nothing goes to the redo stack, and the redo history and saved state
    // the group set aside come back: a failed command leaves the history as
    // it found it. 0 without an open group.
    ASBool CancelGroup();
    void CloseGroup();
    // Count groups from one stack to the other, undone last step first or
    // redone first step first. Answers 1.
    ASBool Undo(int count);
    ASBool Redo(int count);

    // A value about to be put in an array at index (-1 or the length:
    // appended, else it replaces the element there). Undo takes it out of
    // that index, or puts the replaced element back; redo does it again.
    ASBool AddCosEntryStep(CosObj container, ASInt32 index, CosObj value);
    // A dictionary entry about to be set to value; the old value is read
    // now, and undo puts it back (or removes the key when there was none).
    ASBool AddCosDictEntryStep(CosObj container, ASAtom key, CosObj value);
    ASBool AddClientStep(AVUndoProc undo, AVUndoProc redo, AVUndoFreeProc free, void* clientData);
    // A resource added to a page's resources under category and name.
    ASBool AddResourceStep(CosObj page, const char* category, const char* name, CosObj resource);
    // An annotation added to a page at index (-2: appended).
    ASBool AddAnnotAddedStep(CosObj page, CosObj annot, ASInt32 index);
    // An annotation about to be removed from its page (with its pop-up):
    // undo puts both back where they were in the page's Annots.
    ASBool AddAnnotRemovedStep(CosObj page, CosObj annot);
    // A page about to be deleted from doc: undo puts its dictionary back.
    ASBool AddPageDeletedStep(PDDoc doc, ASInt32 pageIndex);

    // Deletes every group, undo stack first.
    void DeleteAllGroups();

    // The document was opened or saved just now: what it is now is its
    // saved state, unless its core document says it is changed.
    void MarkSaved();
    // True once the history recorded something since the document was saved
    // and Undo or Redo brought it back to where it was then, with nothing
    // changed outside the history meanwhile.
    bool AtSavedState();
    // The number of groups the history held when the document was saved;
    // -1 when no Undo or Redo can bring that state back.
    int SavedDepth() const { return mSavedDepth; }
    // The user begins an action on this document (it is the active one).
    void ActionBegins();
    // The core inserted, deleted or moved pages of pdDoc.
    void PageListChanged(PDDoc pdDoc);
    // The host's own editors that write with no step say so, even inside an
    // action that recorded one, through the open document that holds the
    // Cos document they changed (none: nothing to note).
    void NoteChangedOutside();
    static void NoteChangedOutside(CosDoc changed);

    // Shows this document's histories on the ribbon's lists.
    void RefillUndoList();
    void RefillRedoList();

private:
    static void OnDocWillSave(PDDoc pdDoc, void* clientData);
    static void OnDocDidSave(PDDoc pdDoc, std::uintptr_t error, void* clientData);
    static void OnDocActivated(AVDoc doc, void* clientData);
    void Register(bool on);

    // The history took a step or began a group in the current action.
    void Recorded();
    // Closes the account of the action before the current one.
    void Settle();
    // The pages changed under the history: it ends, and the saved state
    // can no longer be reached.
    void EndHistory();
    bool CoreChanged() const;
    // The document's edit count now.
    ASUns32 Edits() const;
    // The current action changed the document and recorded nothing.
    bool ActionChangedUnrecorded() const;
    // Undo, Redo or a cancelled group ran: their changes are accounted for.
    void Replayed();

    ASBool Add(std::unique_ptr<UndoStep> step);
    void PushUndo(std::unique_ptr<UndoGroup> group);
    std::unique_ptr<UndoGroup> PopUndo();
    void PushRedo(std::unique_ptr<UndoGroup> group);
    std::unique_ptr<UndoGroup> PopRedo();
    // The button with command id while the ribbon shows this document's
    // lists; null otherwise.
    vq::ui::KitElement* ShownButton(int command) const;

    CVqAVDoc& mDoc;
    std::vector<std::unique_ptr<UndoGroup>> mUndo;  // newest last
    std::vector<std::unique_ptr<UndoGroup>> mRedo;  // newest last
    UndoGroup* mOpen = nullptr;
    // What the open group set aside when it began: the redo history (newest
    // last) and the saved depth.
    std::vector<std::unique_ptr<UndoGroup>> mRedoAside;
    int mSavedDepthAside = -1;

    int mSavedDepth = -1;
    // Nothing was recorded since the document was saved.
    bool mPristine = true;
    bool mChangedOutside = false;
    // The action last accounted for, and what happened in it.
    ASUns32 mAction = 0;
    bool mActionRecorded = false;
    // The document's edit count when the current action began.
    ASUns32 mEditsAtAction = 0;
    // Steps being undone or redone, or a save being written: their changes
    // are the history's own.
    int mReplaying = 0;
    bool mSaving = false;
};
