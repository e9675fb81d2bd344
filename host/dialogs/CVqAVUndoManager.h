#pragma once
// The undo history of one viewer document: groups of steps under a title,
// an undo stack and a redo stack. Steps hold Cos objects and indexes, never
// copies of the document; undoing re-links what a step remembers. A step is
// added only to the open group (the one the last BeginGroup opened); without
// one nothing is recorded and the add answers false.

#include <memory>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

class CVqAVDoc;

class UndoStep {
public:
    virtual ~UndoStep() = default;
    // Success flags; a failing step does not stop the others.
    virtual ASBool Undo() { return 0; }
    virtual ASBool Redo() { return 0; }
};

class UndoGroup {
public:
    explicit UndoGroup(std::string title) : mTitle(std::move(title)) {}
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
    explicit CVqAVUndoManager(CVqAVDoc& doc) : mDoc(doc) {}
    ~CVqAVUndoManager() { DeleteAllGroups(); }
    CVqAVUndoManager(const CVqAVUndoManager&) = delete;
    CVqAVUndoManager& operator=(const CVqAVUndoManager&) = delete;

    int GetUndoCount() const { return static_cast<int>(mUndo.size()); }
    int GetRedoCount() const { return static_cast<int>(mRedo.size()); }
    bool HasOpenGroup() const { return mOpen != nullptr; }
    const UndoGroup* TopUndoGroup() const { return mUndo.empty() ? nullptr : mUndo.back().get(); }

    // Opens a new group (the one open before stays on the stack, closed) and
    // empties the redo history. Answers 1.
    ASBool BeginGroup(const char* title);
    // Takes the open group off the stack and undoes its steps, last first;
    // nothing goes to the redo stack. 0 without an open group.
    ASBool CancelGroup();
    void CloseGroup() { mOpen = nullptr; }
    // Count groups from one stack to the other, undone last step first or
    // redone first step first. Answers 1.
    ASBool Undo(int count);
    ASBool Redo(int count);

    // A value placed in an array at index (-1: appended); undo removes it.
    ASBool AddCosEntryStep(CosObj container, ASInt32 index, CosObj value);
    // A dictionary entry set to value; the old value is read now, and undo
    // puts it back (or removes the key when there was none).
    ASBool AddCosDictEntryStep(CosObj container, ASAtom key, CosObj value);
    ASBool AddClientStep(AVUndoProc undo, AVUndoProc redo, AVUndoFreeProc free, void* clientData);
    // A resource added to a page's resources under category and name.
    ASBool AddResourceStep(CosObj page, const char* category, const char* name, CosObj resource);
    // An annotation added to a page at index (-2: appended).
    ASBool AddAnnotAddedStep(CosObj page, CosObj annot, ASInt32 index);
    // A page about to be deleted from doc: undo puts its dictionary back.
    ASBool AddPageDeletedStep(PDDoc doc, ASInt32 pageIndex);

    void DeleteAllGroups();

private:
    ASBool Add(std::unique_ptr<UndoStep> step);

    CVqAVDoc& mDoc;
    std::vector<std::unique_ptr<UndoGroup>> mUndo;  // newest last
    std::vector<std::unique_ptr<UndoGroup>> mRedo;  // newest last
    UndoGroup* mOpen = nullptr;
};
