/*
 * Records undo steps for links that are added, deleted, moved or restyled, and carries those steps
 * out on undo and redo. An Add function hands a heap-allocated step to the document with its undo,
 * redo and free callbacks, and the callbacks cast the pointer back and pass it to a shared helper.
 * Adding and deleting use the same step type with the two directions swapped. A look change is
 * recorded in a fixed order: BeginModifyLinkStep before the link is touched, FinishModifyLinkStep
 * after it, then AddModifyLinkStep. The helpers work on the active document and its page view, and
 * repaint what they changed.
 */
#include "plugins/V5Links/LinkUndo.h"

#include <algorithm>

#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5links {

namespace {

using namespace vq::hft;

// Null until set, and then no one is told; PutLook calls it after the undo or redo of a look
// change.
LinkLookChangedProc gLookChanged = nullptr;

using plugshell::Atom;

using plugshell::IsNull;

// The page of the active document whose dictionary is pageDict; null
// without an active document. The caller releases it.
PDPage AcquireActivePage(CosObj pageDict)
{
    const AVDoc doc = VqAVAppGetActiveDoc();
    const PDDoc pd = doc ? VqAVDocGetPDDoc(doc) : nullptr;
    if (!pd)
        return nullptr;
    return VqPDDocAcquirePage(pd, VqPDPageNumberFromCosObj(pageDict));
}

// Releases an acquired page on every way out of a scope, including an exception. A null page is
// allowed, so callers test page before use. Copying is barred because two holders would release
// the same page twice.
struct PageHold {
    explicit PageHold(PDPage p) : page(p) {}
    ~PageHold()
    {
        if (page) {
            // An exception leaving a destructor would end the program, so a failed release is
            // swallowed.
            try {
                VqPDPageRelease(page);
            } catch (const CVqException&) {
            }
        }
    }
    PageHold(const PageHold&) = delete;
    PageHold& operator=(const PageHold&) = delete;
    PDPage page;
};

AVPageView ActiveView()
{
    const AVDoc doc = VqAVAppGetActiveDoc();
    return doc ? VqAVDocGetPageView(doc) : nullptr;
}

void RepaintAnnotInActiveView(CosObj link)
{
    const AVPageView view = ActiveView();
    if (!view)
        return;
    AVDevRect r{};
    VqAVPageViewGetAnnotRect(view, link, &r);
    RepaintLink(view, link, r);
}

// The step stores page coordinates; they are converted here, at repaint time, so the view's
// present zoom and scroll apply.
void RepaintPageRectInActiveView(CosObj link, const ASFixedRect& rect)
{
    const AVPageView view = ActiveView();
    if (!view)
        return;
    AVDevRect r{};
    VqAVPageViewRectToDevice(view, &rect, &r);
    RepaintLink(view, link, r);
}

// Undo and redo catch the core's failures and answer 0; what was done
// before the failure stays.
template <class F>
ASBool Guarded(F&& f)
{
    try {
        f();
        return 1;
    } catch (const CVqException&) {
        return 0;
    }
}

ASBool RemoveLink(const NewLinkStep& s)
{
    return Guarded([&] {
        PageHold hold(AcquireActivePage(s.page));
        if (hold.page) {
            // Looked up afresh, because other annotations may have come or gone since the step was
            // recorded. A link no longer on the page is left alone.
            const ASInt32 index = VqPDPageGetAnnotIndex(hold.page, s.link);
            if (index >= 0)
                VqPDPageRemoveAnnot(hold.page, index);
        }
        RepaintAnnotInActiveView(s.link);
    });
}

// Back at index of Annots (appended for -2, or when Annots has grown
// shorter since); a link already there is not added twice.
ASBool PutLinkBack(const NewLinkStep& s)
{
    return Guarded([&] {
        PageHold hold(AcquireActivePage(s.page));
        if (hold.page && VqPDPageGetAnnotIndex(hold.page, s.link) < 0) {
            const ASInt32 count = VqPDPageGetNumAnnots(hold.page);
            // The new entry goes after the given index, so a link deleted from index 3 is added
            // after 2 and lands at 3 again. With only two annotations left, 3 exceeds the count
            // and the link is appended.
            const ASInt32 after = s.index < 0 || s.index > count ? -2 : s.index - 1;
            VqPDPageAddAnnot(hold.page, after, s.link);
        }
        RepaintAnnotInActiveView(s.link);
    });
}

ASBool PutRect(const MoveLinkStep& s, bool undo)
{
    return Guarded([&] {
        VqPDAnnotSetRect(s.link, undo ? &s.oldRect : &s.newRect);
        // Both places need painting: the one the link leaves and the one it takes.
        RepaintPageRectInActiveView(s.link, s.oldRect);
        RepaintPageRectInActiveView(s.link, s.newRect);
    });
}

// A value kept apart from the link: an indirect object is kept as it is
// (the link's entry only refers to it); a direct one as a floating copy,
// since the link's entry goes when the key is rewritten.
CosObj Keep(CosObj link, const char* key)
{
    const CosObj value = VqCosDictGet(link, Atom(key));
    if (IsNull(value))
        return CosObj{};
    return VqCosObjIsIndirect(value) ? value : VqCosObjCopy(value, VqCosObjGetDoc(link), 0);
}

// A null kept value means the key was absent, so the key is removed instead of written. A direct
// value is copied once more on the way in: the step's own copy must outlive repeated undo and
// redo, which rewrite the link's entry each time.
void PutKept(CosObj link, const char* key, CosObj kept)
{
    if (IsNull(kept)) {
        if (VqCosDictKnown(link, Atom(key)))
            VqCosDictRemove(link, Atom(key));
        return;
    }
    VqCosDictPut(link, Atom(key), VqCosObjIsIndirect(kept) ? kept : VqCosObjCopy(kept, VqCosObjGetDoc(link), 0));
}

// Only the floating copies made by Keep belong to the step. Indirect objects are shared with the
// document and must not be destroyed here.
void DropKept(CosObj kept)
{
    try {
        if (!IsNull(kept) && !VqCosObjIsIndirect(kept))
            VqCosObjDestroy(kept);
    } catch (const CVqException&) {
        // The document closed before the step went: its objects went with it.
    }
}

ASBool PutLook(const ModifyLinkStep& s, bool undo)
{
    const ASBool done = Guarded([&] {
        for (int i = 0; i < kModifyLinkKeyCount && s.keys[i]; ++i)
            PutKept(s.link, s.keys[i], undo ? s.before[i] : s.after[i]);
        ASFixedRect rect{};
        VqPDAnnotGetRect(s.link, &rect);
        RepaintPageRectInActiveView(s.link, rect);
    });
    // Runs after a failure too, since some keys may already have been rewritten by then.
    if (gLookChanged)
        gLookChanged(s.link);
    return done;
}

// Into the group the caller opened.
template <class Step>
bool Add(Step* step, AVUndoProc undo, AVUndoProc redo, AVUndoFreeProc free)
{
    // Takes ownership of step in either case: the undo list frees it later through the free
    // callback, or it is freed here when it was refused or the call failed. Callers must not touch
    // step afterwards.
    bool added = false;
    try {
        added = VqAVDocAddUndoClientStep(undo, redo, free, step) != 0;
    } catch (const CVqException&) {
    }
    if (!added)
        free(step);
    return added;
}

}  // namespace

void SetLinkLookChangedProc(LinkLookChangedProc proc) { gLookChanged = proc; }

AVDevRect DeviceRect(AVPageView view, const ASFixedRect& r)
{
    AVDevRect d{};
    VqAVPageViewRectToDevice(view, &r, &d);
    return d;
}

void Repaint(AVPageView view, const AVDevRect& r)
{
    VqAVPageViewInvalidateRect(view, &r);
    VqAVPageViewFlushInvalidRects(view);
}

void RepaintLink(AVPageView view, CosObj link, const AVDevRect& r)
{
    // The border's pen is centred on the rectangle's edges, half of it
    // outside; the selection's frame too.
    ASInt32 margin = 2;
    // A border width of 3 gives a margin of 5. If the border cannot be read, the margin stays 2
    // and the repaint still happens.
    try {
        PDLinkAnnotBorder border{};
        VqPDLinkAnnotGetBorder(link, &border);
        if (border.width > 0)
            margin += std::min<ASInt32>(border.width, 1000);
    } catch (const CVqException&) {
    }
    Repaint(view, AVDevRect{r.left - margin, r.top - margin, r.right + margin, r.bottom + margin});
}

// The lists end with null, which stops the loops that fill and replay a step. Border and line
// style share a list, as either change may touch both "Border" and "BS".
const char* const* ModifiedKeys(LinkAppearanceChangeKind kind)
{
    static const char* const kHighlight[] = {"H", nullptr};
    static const char* const kBorder[] = {"Border", "BS", nullptr};
    static const char* const kColor[] = {"C", nullptr};
    switch (kind) {
    case kLinkChangeHighlight: return kHighlight;
    case kLinkChangeBorder:
    case kLinkChangeLineStyle: return kBorder;
    case kLinkChangeColor: break;
    }
    return kColor;
}

ModifyLinkStep* BeginModifyLinkStep(CosObj link, LinkAppearanceChangeKind kind)
{
    auto* step = new ModifyLinkStep{};
    step->link = link;
    step->kind = kind;
    const char* const* keys = ModifiedKeys(kind);
    try {
        for (int i = 0; i < kModifyLinkKeyCount && keys[i]; ++i) {
            step->keys[i] = keys[i];
            step->before[i] = Keep(link, keys[i]);
        }
    } catch (...) {
        // Keys not reached yet hold null objects, which DropKept skips, so a half-filled step can
        // be freed like a full one.
        FreeModifyLinkStep(step);
        throw;
    }
    return step;
}

// Reads the same keys again for redo, so it must run once the change is on the link. If it throws,
// the caller still owns the step.
void FinishModifyLinkStep(ModifyLinkStep* step)
{
    for (int i = 0; i < kModifyLinkKeyCount && step->keys[i]; ++i)
        step->after[i] = Keep(step->link, step->keys[i]);
}

bool AddNewLinkStep(CosObj pageDict, CosObj link)
{
    return Add(new NewLinkStep{pageDict, link, -2}, &UndoNewLink, &RedoNewLink, &FreeNewLinkStep);
}

bool AddMoveLinkStep(CosObj link, const ASFixedRect& oldRect, const ASFixedRect& newRect)
{
    return Add(new MoveLinkStep{link, oldRect, newRect}, &UndoMoveLink, &RedoMoveLink, &FreeMoveLinkStep);
}

bool AddModifyLinkStep(ModifyLinkStep* step)
{
    return Add(step, &UndoModifyLink, &RedoModifyLink, &FreeModifyLinkStep);
}

bool DeleteLinkWithStep(PDPage page, CosObj link)
{
    // The index must be read before the removal, since undo needs it to restore the link's place
    // among the annotations. The result says whether the link was removed, not whether the step
    // was recorded.
    const ASInt32 index = VqPDPageGetAnnotIndex(page, link);
    if (index < 0)
        return false;
    const CosObj pageDict = VqPDPageGetCosObj(page);
    VqPDPageRemoveAnnot(page, index);
    Add(new NewLinkStep{pageDict, link, index}, &UndoDeleteLink, &RedoDeleteLink, &FreeNewLinkStep);
    return true;
}

ASBool UndoNewLink(void* step) { return RemoveLink(*static_cast<NewLinkStep*>(step)); }
ASBool RedoNewLink(void* step) { return PutLinkBack(*static_cast<NewLinkStep*>(step)); }
ASBool UndoDeleteLink(void* step) { return PutLinkBack(*static_cast<NewLinkStep*>(step)); }
ASBool RedoDeleteLink(void* step) { return RemoveLink(*static_cast<NewLinkStep*>(step)); }
ASBool UndoMoveLink(void* step) { return PutRect(*static_cast<MoveLinkStep*>(step), true); }
ASBool RedoMoveLink(void* step) { return PutRect(*static_cast<MoveLinkStep*>(step), false); }
ASBool UndoModifyLink(void* step) { return PutLook(*static_cast<ModifyLinkStep*>(step), true); }
ASBool RedoModifyLink(void* step) { return PutLook(*static_cast<ModifyLinkStep*>(step), false); }

void FreeNewLinkStep(void* step) { delete static_cast<NewLinkStep*>(step); }
void FreeMoveLinkStep(void* step) { delete static_cast<MoveLinkStep*>(step); }
// Walks the arrays in full, not just up to the first null key; unused slots are null objects and
// cost nothing.
void FreeModifyLinkStep(void* step)
{
    auto* s = static_cast<ModifyLinkStep*>(step);
    for (int i = 0; i < kModifyLinkKeyCount; ++i) {
        DropKept(s->before[i]);
        DropKept(s->after[i]);
    }
    delete s;
}

}  // namespace v5links
