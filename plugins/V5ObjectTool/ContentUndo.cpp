/*
 * Writes edited content into a page and plays the undo and redo of such edits. Object edits go
 * through CommitPageContent, which notes the page's Contents and Resources around the write, so
 * undo and redo only swap those keys. Typing steps rebuild the page from kept contents and a form
 * holding the line, except that undoing a step marked exact puts the original objects back. When a
 * step is played, the host is told of the change only after both keys are in place.
 */
#include "plugins/V5ObjectTool/ContentUndo.h"

#include <algorithm>
#include <memory>

#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5ObjectTool/PageObjects.h"

namespace v5objtool {

namespace {

using namespace vq::hft;
using plugshell::Atom;

// Flags of the write-back: the page's new content stream and resources.
constexpr ASUns32 kCommitWriteFlags = 0x160;

// A page key set to value, or taken away when value is the null object (a
// page that had no Contents, or inherited its Resources).
void PutPageKey(CosObj page, const char* key, CosObj value)
{
    const ASAtom atom = Atom(key);
    if (VqCosObjGetType(value) == CosNull) {
        if (VqCosDictKnown(page, atom))
            VqCosDictRemove(page, atom);
        return;
    }
    VqCosDictPut(page, atom, value);
}

// Holds a page acquired from its dictionary for one scope, so it is released even when a
// notification raises. Copying is deleted because two holders would release the same page twice.
class PageFromDict {
public:
    explicit PageFromDict(CosObj dict) : mPage(VqPDPageFromCosObj(dict)) {}
    ~PageFromDict()
    {
        if (mPage)
            plugshell::Quietly([&] { VqPDPageRelease(mPage); });
    }
    PageFromDict(const PageFromDict&) = delete;
    PageFromDict& operator=(const PageFromDict&) = delete;
    PDPage get() const { return mPage; }

private:
    PDPage mPage;
};

// Undo passes after as false, redo as true. For a page that had no Contents, contentsBefore is the
// null object, so undo removes the key the edit added instead of storing a null.
bool SwapPageContents(const ContentUndoStep* step, bool after)
{
    if (!step)
        return false;
    try {
        PutPageKey(step->page, "Contents", after ? step->contentsAfter : step->contentsBefore);
        PutPageKey(step->page, "Resources", after ? step->resourcesAfter : step->resourcesBefore);
        PageFromDict page(step->page);
        VqPDPageNotifyContentsDidChange(page.get());
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

bool RebuildTypedPage(const TypingUndoStep* step, bool after)
{
    if (!step)
        return false;
    try {
        // Clearing the selection and the repaint below are wrapped apart from the rebuild, so
        // trouble in either does not decide the step's result.
        plugshell::Quietly([] {
            if (const AVDoc active = VqAVAppGetActiveDoc())
                VqAVDocClearSelection(active, 1);
        });
        // Only undo takes the exact path. Redo of the same step still writes the kept contents
        // with formAfter.
        if (!after && step->exact) {
            PutPageKey(step->page, "Contents", step->exactContents);
            PutPageKey(step->page, "Resources", step->exactResources);
            PageFromDict page(step->page);
            VqPDPageNotifyContentsDidChangeEx(page.get(), 0);
        } else {
            WriteTypedPageWithForm(step->page, step->contents, step->resources,
                                   after ? step->formAfter : step->formBefore, step->after);
        }
        plugshell::Quietly([&] {
            const AVDoc active = VqAVAppGetActiveDoc();
            const AVPageView view = active ? VqAVDocGetPageView(active) : nullptr;
            // This leaves only the lambda: with no view to repaint, the step still counts as
            // played.
            if (!view)
                return;
            AVDevRect device{};
            VqAVPageViewRectToDevice(view, &step->repaint, &device);
            VqAVPageViewInvalidateRect(view, &device);
            VqAVPageViewFlushInvalidRects(view);
        });
    } catch (const CVqException&) {
        return false;
    }
    return true;
}

}  // namespace

void CommitPageContent(const char* title)
{
    PageObjectList& list = PageObjects();
    if (!list.Built() || !list.page)
        VqASRaiseError(0);
    // Both before values must be read ahead of the write, which changes what the page dictionary
    // holds under these keys. The after values are then read back from the same dictionary.
    const CosObj page = VqPDPageGetCosObj(list.page);
    const CosObj contentsBefore = VqCosDictGet(page, Atom("Contents"));
    const CosObj resourcesBefore = VqCosDictGet(page, Atom("Resources"));
    if (!VqPDPageSetPDEContentWithFlags(list.page, kCommitWriteFlags))
        VqASRaiseError(0);
    auto step = std::make_unique<ContentUndoStep>(ContentUndoStep{page, contentsBefore, resourcesBefore,
                                                                  VqCosDictGet(page, Atom("Contents")),
                                                                  VqCosDictGet(page, Atom("Resources"))});
    // When no group opens, the page keeps its new content without an undo step, and the unique_ptr
    // frees the step.
    if (!VqAVDocBeginUndoGroup(title))
        return;
    // Once added the host's undo list owns the step.
    if (VqAVDocAddUndoClientStep(&ContentStepUndo, &ContentStepRedo, &ContentStepFree, step.get()))
        step.release();
}

// The host hands back the untyped pointer registered in CommitPageContent, so the casts here must
// name the type allocated there.
ASBool ContentStepUndo(void* step) { return SwapPageContents(static_cast<ContentUndoStep*>(step), false); }
ASBool ContentStepRedo(void* step) { return SwapPageContents(static_cast<ContentUndoStep*>(step), true); }
void ContentStepFree(void* step) { delete static_cast<ContentUndoStep*>(step); }

TypingUndoStep* NewTypingUndoStep(CosObj page, CosObj contents, CosObj resources, CosObj formBefore,
                                  CosObj formAfter, const ASFixedRect& repaint, ASInt32 after)
{
    // A new step starts with exact false and empty exact objects. Undo returns the untouched page
    // only if exact, exactContents and exactResources are set afterwards.
    return new TypingUndoStep{page, contents, resources, formBefore, formAfter, repaint, after, false, {}, {}};
}

// The line's element is borrowed from the form's content, so the form is released only after
// WriteTypedPage has returned or raised. If formObj is no stream, or the form has no elements,
// first stays null and the page is written without the line.
void WriteTypedPageWithForm(CosObj page, CosObj contents, CosObj resources, CosObj formObj, ASInt32 after,
                            PDEContent read)
{
    PDEForm form = nullptr;
    PDEElement first = nullptr;
    if (VqCosObjGetType(formObj) == CosStream) {
        form = VqPDEFormCreateFromCosObj(&formObj, nullptr, nullptr);
        const PDEContent inner = form ? VqPDEFormGetContent(form) : nullptr;
        if (inner && VqPDEContentGetNumElems(inner) > 0)
            first = VqPDEContentGetElem(inner, 0);
    }
    try {
        WriteTypedPage(page, contents, resources, first, after, read);
    } catch (...) {
        if (form)
            plugshell::Quietly([&] { VqPDERelease(reinterpret_cast<PDEObject>(form)); });
        throw;
    }
    if (form)
        plugshell::Quietly([&] { VqPDERelease(reinterpret_cast<PDEObject>(form)); });
}

void WriteTypedPage(CosObj page, CosObj contents, CosObj resources, PDEElement text, ASInt32 after,
                    PDEContent read)
{
    const CosDoc cosDoc = VqCosObjGetDoc(page);
    PDEContent content = read ? read : VqPDEContentCreateFromCosObj(&contents, &resources);
    // Content created here is released on both exits; content passed in as read is left to the
    // caller.
    const auto release = [&] {
        if (!read)
            plugshell::Quietly([&] { VqPDERelease(reinterpret_cast<PDEObject>(content)); });
    };
    try {
        if (text && VqPDEGetType(reinterpret_cast<PDEObject>(text)) == 1 &&
            VqPDETextGetNumRuns(reinterpret_cast<PDEText>(text)) > 0) {
            const ASInt32 count = VqPDEContentGetNumElems(content);
            // A place past the end is limited to the last element: with 5 elements, an after of 9
            // becomes 4. kToFront is passed on as it is, outside the clamp.
            const ASInt32 at = after == kToFront ? kToFront : std::clamp(after, kToBack, count - 1);
            VqPDEContentAddElem(content, at, text);
        }
        // The new streams are made in locals first, so a failed conversion raises while the page
        // still has its old Contents and Resources.
        CosObj written{};
        CosObj writtenResources{};
        if (!VqPDEContentToCosObj(content, 0, nullptr, 0, cosDoc, nullptr, &written, &writtenResources))
            VqASRaiseError(0);
        VqCosDictPut(page, Atom("Contents"), written);
        VqCosDictPut(page, Atom("Resources"), writtenResources);
        PageFromDict acquired(page);
        VqPDPageNotifyContentsDidChangeEx(acquired.get(), 0);
    } catch (...) {
        release();
        throw;
    }
    release();
}

ASBool TypingStepUndo(void* step) { return RebuildTypedPage(static_cast<TypingUndoStep*>(step), false); }
ASBool TypingStepRedo(void* step) { return RebuildTypedPage(static_cast<TypingUndoStep*>(step), true); }
void TypingStepFree(void* step) { delete static_cast<TypingUndoStep*>(step); }

}  // namespace v5objtool
