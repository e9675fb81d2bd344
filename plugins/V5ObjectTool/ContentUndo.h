#pragma once
// The undo steps of page edits. An edit of the object tool writes the page
// object list's content into its page and records one undo group whose
// client step swaps the page's Contents and Resources between before and
// after; typing rebuilds the page from kept contents and the line's text in
// a form. Steps name the page by its dictionary and hold Cos objects only,
// never content elements, so they play after any rebuild of the page.

#include "core/hft/VqTypes.h"
#include "plugins/V5ObjectTool/PageObjects.h"

namespace v5objtool {

struct ContentUndoStep {
    CosObj page;
    CosObj contentsBefore;
    CosObj resourcesBefore;
    CosObj contentsAfter;
    CosObj resourcesAfter;
};

struct TypingUndoStep {
    CosObj page;
    CosObj contents;    // kept by the text editing, without the edited line
    CosObj resources;   // kept with them
    CosObj formBefore;  // a form whose first element is the line's text before the change
    CosObj formAfter;   // and after it
    ASFixedRect repaint;  // page space
    // The element of the kept contents the line goes back after, so it is
    // painted between what was below and above it (kToFront: on top).
    ASInt32 after;
    // The first change of an edit is undone to the page exactly as it was
    // before the edit began: these Contents and Resources themselves.
    bool exact;
    CosObj exactContents;
    CosObj exactResources;
};

// Writes the page object list's content into its page and records one undo
// group titled title. Raises when the content cannot be written (no group
// is opened then) or the list is not built.
void CommitPageContent(const char* title);

ASBool ContentStepUndo(void* step);
ASBool ContentStepRedo(void* step);
void ContentStepFree(void* step);

TypingUndoStep* NewTypingUndoStep(CosObj page, CosObj contents, CosObj resources, CosObj formBefore,
                                  CosObj formAfter, const ASFixedRect& repaint, ASInt32 after = kToFront);

// Writes into page the kept contents and resources with text (a text
// element; null or empty: none) put back after element `after`: the page
// as a typing step plays it and as an ended edit leaves it. Raises.
// `read`, when given, is the content the kept contents were written from,
// used in their place (`after` then counts its elements); it keeps the
// text, and the caller lets it go.
void WriteTypedPage(CosObj page, CosObj contents, CosObj resources, PDEElement text, ASInt32 after,
                    PDEContent read = nullptr);
// The same with the text of the first element of a form (a typing step's
// form before or after; the null object: none).
void WriteTypedPageWithForm(CosObj page, CosObj contents, CosObj resources, CosObj form, ASInt32 after,
                            PDEContent read = nullptr);
ASBool TypingStepUndo(void* step);
ASBool TypingStepRedo(void* step);
void TypingStepFree(void* step);

}  // namespace v5objtool
