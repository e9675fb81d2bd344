/*
 * Ties the comments pane to the host's notices about documents, pages, annotations and saving.
 * CVqCommentsPaneState decides when the pane shows and when a document's list is opened or
 * dropped, and reaches the window and the flags kept per document through its site, here
 * HostPaneSite. The notice procedures pass document and page events to that state, and annotation
 * events straight to the current list. Leaving a document stores its flags, and activating it
 * reads them back. The procedures at the end carry out the pane's commands on the selected row.
 */
#include "plugins/V5Annots/CommentsPaneState.h"

#include <memory>
#include <unordered_map>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotsHooks.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/CommentOps.h"
#include "plugins/V5Annots/CommentsPane.h"

namespace v5annots {

// Turns the pane over for the active document. To show it, the list is opened first, so the pane
// does not come up without one; hiding leaves the list as it is. The document's flag is written
// last, after the steps that can fail.
void CVqCommentsPaneState::Toggle(AVDoc active, PDDoc activePD)
{
    if (!active) {
        mSite.ShowPane(false);
        return;
    }
    try {
        const bool show = !mSite.PaneVisible();
        if (show && !mPane.OpenDocumentList(active, activePD)) {
            mSite.ShowPane(false);
            return;
        }
        mSite.ShowPane(show);
        mSite.SetDocFlag(active, kUseCommentsKey, show);
    } catch (const CVqException&) {
        mSite.ShowPane(false);
    }
}

// Answers a caption only when the visibility differs from the last call, and an empty string
// otherwise. Going from hidden to visible gives "Close Pane" once, then nothing until the pane is
// hidden again. Each answer uses up the change, so the caller must be ready to apply it.
std::string CVqCommentsPaneState::CaptionChange()
{
    const bool visible = mSite.PaneVisible();
    if (visible == mSeenVisible)
        return {};
    mSeenVisible = visible;
    return visible ? "Close Pane" : "Open Pane";
}

// A pane set to hide itself counts as checked even while it is out of sight.
bool CVqCommentsPaneState::Checked() { return mSite.PaneAutoHide() || mSite.PaneVisible(); }

void CVqCommentsPaneState::DocDidOpen(AVDoc doc, ASAtom pageMode)
{
    // A null mode writes no flag, so DocFlag goes on answering its fallback. A mode other than
    // UseComments writes false.
    if (pageMode != ASAtomNull)
        mSite.SetDocFlag(doc, kUseCommentsKey, pageMode == vq::hft::VqASAtomFromString("UseComments"));
}

void CVqCommentsPaneState::DocWillClose(AVDoc doc)
{
    mPane.DropDocumentList(doc);
    mSite.ShowPane(false);
}

// First half of an activation: it only makes the list current, and hides the pane when that fails.
// Showing the pane is left to DocDidActivateAgain.
void CVqCommentsPaneState::DocDidActivate(AVDoc doc, PDDoc pd)
{
    if (!mSite.DocFlag(doc, kUseCommentsKey, false))
        return;
    try {
        if (!mPane.OpenDocumentList(doc, pd))
            mSite.ShowPane(false);
    } catch (const CVqException&) {
        mSite.ShowPane(false);
    }
}

void CVqCommentsPaneState::DocDidActivateAgain(AVDoc doc)
{
    mSite.ShowPane(mSite.DocFlag(doc, kUseCommentsKey, false));
    mSite.SetPaneNeedsDoc(mSite.DocFlag(doc, kCommentsAutoHideKey, false));
}

// Stores how the pane stands under the document being left; DocDidActivateAgain reads the same two
// flags when that document comes back.
void CVqCommentsPaneState::DocWillDeactivate(AVDoc doc)
{
    mSite.SetDocFlag(doc, kUseCommentsKey, mSite.PaneVisible());
    mSite.SetDocFlag(doc, kCommentsAutoHideKey, mSite.PaneAutoHide());
}

// Drops the list before a save. DocDidSave then finds no entry for the document, so
// OpenDocumentList builds and fills a new list instead of reusing the old one.
void CVqCommentsPaneState::DocWillSave(AVDoc active)
{
    if (active)
        mPane.DropDocumentList(active);
}

void CVqCommentsPaneState::DocDidSave(AVDoc active, PDDoc activePD)
{
    try {
        if (active && activePD)
            mPane.OpenDocumentList(active, activePD);
    } catch (const CVqException&) {
    }
}

// Must run before the deletion, while first..last still number the pages whose rows are to go.
void CVqCommentsPaneState::PagesWillBeDeleted(PDDoc activePD, ASInt32 first, ASInt32 last)
{
    if (activePD && mPane.CurrentList())
        mPane.CurrentList()->RemovePageRange(activePD, first, last);
}

void CVqCommentsPaneState::PagesInserted(PDDoc activePD, ASInt32 position, ASInt32 firstSource, ASInt32 endSource,
                                         ASInt32 error)
{
    if (!activePD || !mPane.CurrentList())
        return;
    ASInt32 first = 0, last = 0;
    // The page count is read now, after the insertion, because InsertedPageRange counts back from
    // the new end when pages were appended.
    if (InsertedPageRange(position, firstSource, endSource, error, vq::hft::VqPDDocGetNumPages(activePD), first,
                          last))
        mPane.CurrentList()->AddPageRange(activePD, first, last);
}

}  // namespace v5annots

// The notification procedures of the comments pane, over the host's tables.
namespace v5annots {

namespace {

using namespace vq::hft;

// The pane's window as the host's review bar shows it. The host keeps no
// settings cab per document for plug-ins, so the flags live here until the
// document closes.
class HostPaneSite : public CommentsPaneSite {
public:
    bool PaneVisible() override { return visible; }
    bool PaneAutoHide() override { return autoHide; }
    void ShowPane(bool show) override
    {
        CVqCommentsPane* pane = Globals().commentsPane.get();
        const AVReviewBar bar = VqAVAppGetReviewBar();
        if (pane && bar && pane->paneRecord)
            VqAVReviewBarShowPane(bar, pane->paneRecord, show);
        // Recorded even when there is no bar or pane record to tell, and PaneVisible answers from
        // this field without asking the host. If the host call throws, the old value stays.
        visible = show;
    }
    void SetPaneNeedsDoc(bool value) override
    {
        CVqCommentsPane* pane = Globals().commentsPane.get();
        const AVReviewBar bar = VqAVAppGetReviewBar();
        if (pane && bar && pane->paneRecord)
            VqAVReviewBarSetNeedsDoc(bar, pane->paneRecord, value);
    }
    bool DocFlag(AVDoc doc, const char* key, bool fallback) override
    {
        const auto it = flags.find(Key(doc, key));
        // The fallback serves only a flag that was never written; a stored false is answered as
        // false.
        return it == flags.end() ? fallback : it->second;
    }
    void SetDocFlag(AVDoc doc, const char* key, bool value) override { flags[Key(doc, key)] = value; }
    void Forget(AVDoc doc)
    {
        flags.erase(Key(doc, kUseCommentsKey));
        flags.erase(Key(doc, kCommentsAutoHideKey));
    }

    bool visible = false;
    bool autoHide = false;

private:
    // Joins the document's address, in decimal, with the flag's name. An address can be used again
    // once its document has closed, so Forget has to remove both entries or a later document could
    // inherit them.
    static std::string Key(AVDoc doc, const char* key)
    {
        return std::to_string(reinterpret_cast<std::uintptr_t>(doc)) + key;
    }
    std::unordered_map<std::string, bool> flags;
};

HostPaneSite& Site()
{
    static HostPaneSite site;
    return site;
}

CVqPendingRemovals& Pending()
{
    static CVqPendingRemovals pending;
    return pending;
}

// Set while the list moves the view's focus, so the focus notice does not
// select a row in return.
bool gSuppressFocus = false;

// The pane gState was built over. State() compares it with the plug-in's present pane to notice
// that the pane was made, replaced or taken away.
CVqCommentsPane* gBoundPane = nullptr;
std::unique_ptr<CVqCommentsPaneState> gState;

// The state over the plug-in's pane; null before start-up made it.
CVqCommentsPaneState* State()
{
    CVqCommentsPane* pane = Globals().commentsPane.get();
    // Builds the state on first use and again when the pane has changed. A new state starts with
    // no memory of the caption last given, while the flags live on in Site().
    if (pane != gBoundPane || (pane && !gState)) {
        gState = pane ? std::make_unique<CVqCommentsPaneState>(*pane, Site()) : nullptr;
        gBoundPane = pane;
    }
    return gState.get();
}

CVqCommentsList* CurrentList()
{
    CVqCommentsPane* pane = Globals().commentsPane.get();
    return pane ? pane->CurrentList() : nullptr;
}

PDDoc ActivePD()
{
    const AVDoc doc = VqAVAppGetActiveDoc();
    return doc ? VqAVDocGetPDDoc(doc) : nullptr;
}

// An annotation leads only to its Cos document, so the comparison is made on that level. The
// notices arrive for any document, but the current list should take only the active one's
// annotations.
bool OfActiveDoc(CosObj obj)
{
    const PDDoc pd = ActivePD();
    return pd && VqPDDocGetCosDoc(pd) == VqCosObjGetDoc(obj);
}

// Runs f and drops a CVqException, so that it does not travel back into the host. Steps f finished
// before the throw stay done, and other exception types pass through.
template <typename F>
void Quietly(F&& f)
{
    try {
        f();
    } catch (const CVqException&) {
    }
}

}  // namespace

void OnDocumentOpened(AVDoc doc, void*)
{
    Quietly([&] {
        CVqCommentsPaneState* state = State();
        const PDDoc pd = VqAVDocGetPDDoc(doc);
        if (!state || !pd)
            return;
        const CosObj root = VqCosDocGetRoot(VqPDDocGetCosDoc(pd));
        const ASAtom key = VqASAtomFromString("PageMode");
        ASAtom mode = ASAtomNull;
        // The root is checked to be a dictionary before the lookup, and the value to be a name
        // before it is read. Anything else leaves mode null, which DocDidOpen takes as no wish
        // either way.
        if (VqCosObjGetType(root) == CosDict && VqCosDictKnown(root, key)) {
            const CosObj value = VqCosDictGet(root, key);
            if (VqCosObjGetType(value) == CosName)
                mode = VqCosNameValue(value);
        }
        state->DocDidOpen(doc, mode);
        // The host makes a new document active before it says it opened,
        // so the pane of the active document shows now.
        if (doc == VqAVAppGetActiveDoc() && Site().DocFlag(doc, kUseCommentsKey, false)) {
            // The same two steps, in the same order, as the two activation notices: the list is
            // opened first, then the pane is shown from the flag.
            state->DocDidActivate(doc, pd);
            state->DocDidActivateAgain(doc);
        }
    });
}

void OnDocumentClosing(AVDoc doc, void*)
{
    try {
        if (CVqCommentsPaneState* state = State())
            state->DocWillClose(doc);
    } catch (const CVqException&) {
        // DocWillClose may have thrown before it reached its own ShowPane, so hiding is tried once
        // more by itself.
        Quietly([] { Site().ShowPane(false); });
    }
    // Stands outside the try, so the flags go whether or not the steps above failed.
    Site().Forget(doc);
}

void OnDocumentActivated(AVDoc doc, void*)
{
    Quietly([&] {
        if (CVqCommentsPaneState* state = State())
            state->DocDidActivate(doc, VqAVDocGetPDDoc(doc));
    });
}

void OnDocumentDeactivated(AVDoc doc, void*)
{
    Quietly([&] {
        if (CVqCommentsPaneState* state = State())
            state->DocWillDeactivate(doc);
    });
}

void OnDocumentActivatedAgain(AVDoc doc, void*)
{
    Quietly([&] {
        if (CVqCommentsPaneState* state = State())
            state->DocDidActivateAgain(doc);
    });
}

void OnAnnotDidChange(PDAnnot annot, ASAtom, ASErrorCode, void*)
{
    Quietly([&] {
        if (CVqCommentsList* list = CurrentList(); list && OfActiveDoc(annot))
            list->UpdateAnnotRow(annot);
    });
}

void OnFocusAnnotChanged(AVPageView, CosObj annot, ASInt16, void*)
{
    if (gSuppressFocus)
        return;
    Quietly([&] {
        if (CVqCommentsList* list = CurrentList())
            list->SelectAnnotRow(annot);
    });
}

void OnAnnotAdded(PDPage page, PDAnnot annot, ASErrorCode error, void*)
{
    // A failed addition added nothing to list.
    if (error != 0)
        return;
    Quietly([&] {
        CVqCommentsList* list = CurrentList();
        // GetCommentType is negative for an annotation that is no comment. The page is handed on
        // because the annotation may carry no P of its own.
        if (list && OfActiveDoc(annot) && VqPDAnnotIsValid(annot) && GetCommentType(annot) >= 0)
            list->AddAnnotRow(annot, VqPDPageGetCosObj(page));
    });
}

// The removal notice that follows gives only a page and an index, and by then the index no longer
// leads to the annotation. It is therefore stored now, for OnAnnotRemoved to collect.
void OnAnnotWillBeRemoved(PDPage page, ASInt32 index, void*)
{
    Quietly([&] {
        if (ActivePD() && VqPDPageGetDoc(page) == ActivePD())
            Pending().WillRemove(page, index);
    });
}

void OnAnnotRemoved(PDPage page, ASInt32 index, ASErrorCode, void*)
{
    Quietly([&] {
        CosObj annot;
        // Removed is tested last because it also takes the entry out of the map; it is reached
        // only for a page of the active document.
        if (!ActivePD() || VqPDPageGetDoc(page) != ActivePD() || !Pending().Removed(page, index, annot))
            return;
        if (CVqCommentsList* list = CurrentList())
            list->RemoveAnnotRow(annot);
    });
}

void OnPagesWillBeDeleted(PDDoc doc, ASInt32 first, ASInt32 last, void*)
{
    Quietly([&] {
        CVqCommentsPaneState* state = State();
        if (state && doc && doc == ActivePD())
            state->PagesWillBeDeleted(doc, first, last);
    });
}

// first and end are the half-open range of source pages, not places in doc; InsertedPageRange
// turns them into page numbers of doc.
void OnPagesInserted(PDDoc doc, ASInt32 position, PDDoc, ASInt32 first, ASInt32 end, ASErrorCode error, void*)
{
    Quietly([&] {
        CVqCommentsPaneState* state = State();
        if (state && doc && doc == ActivePD())
            state->PagesInserted(doc, position, first, end, error);
    });
}

void OnDocumentSaved(PDDoc, ASErrorCode, void*)
{
    Quietly([] {
        if (CVqCommentsPaneState* state = State())
            state->DocDidSave(VqAVAppGetActiveDoc(), ActivePD());
    });
}

void OnDocumentWillBeSaved(PDDoc, void*)
{
    Quietly([] {
        if (CVqCommentsPaneState* state = State())
            state->DocWillSave(VqAVAppGetActiveDoc());
    });
}

// Puts the file's shared state back to its starting values. The site is reset by assignment, which
// clears visible and the flags without calling the host. With gState gone, the next State() call
// builds a new one if there is a pane.
void ForgetCommentsPaneState()
{
    gState.reset();
    gBoundPane = nullptr;
    Site() = HostPaneSite{};
    Pending().Clear();
    gSuppressFocus = false;
}

void CommentsPaneToggleActive()
{
    Quietly([] {
        if (CVqCommentsPaneState* state = State()) {
            const AVDoc doc = VqAVAppGetActiveDoc();
            state->Toggle(doc, doc ? VqAVDocGetPDDoc(doc) : nullptr);
        }
    });
}

bool CommentsPaneIsChecked()
{
    CVqCommentsPaneState* state = State();
    return state && state->Checked();
}

void CommentsPaneFollowCaption()
{
    Quietly([] {
        CVqCommentsPaneState* state = State();
        const AVRibbonKitElement button = Globals().openPaneButton;
        // The button is checked before CaptionChange is called, because that call marks the change
        // as seen and the new caption would be lost without a button to take it.
        if (!state || !button)
            return;
        const std::string caption = state->CaptionChange();
        if (!caption.empty())
            VqAVRibbonElementSetText(button, caption.c_str());
    });
}

// Brings the thread of a chosen row into view. The focus and the scrolling go to the thread's
// first comment, even when the row is a reply deep inside it. Group rows and kNoRow do nothing.
void CommentsPaneRowSelected(CommentsRowId row)
{
    CVqCommentsList* list = CurrentList();
    const AVDoc doc = VqAVAppGetActiveDoc();
    if (!list || !doc || row == kNoRow || list->Row(row).IsGroup())
        return;
    const AVPageView view = VqAVDocGetPageView(doc);
    if (!view)
        return;
    // Set before the first view call, since moving the focus can bring OnFocusAnnotChanged back
    // while this still runs. It is cleared after the catch, so a CVqException does not leave the
    // focus notices switched off.
    gSuppressFocus = true;
    try {
        const CosObj root = list->ThreadRoot(row);
        VqAVPageViewAnnotNoOp(view, list->Row(row).annot);
        VqAVPageViewSetFocusAnnot(view, root, 0);
        const ASInt32 current = VqAVPageViewGetPageNum(view);
        CosObj rootPageDict;
        // The page the list recorded comes first; the comment's own P is used only when its row is
        // missing or has no page.
        if (!list->PageOf(root, rootPageDict))
            rootPageDict = VqCosDictGet(root, VqASAtomFromString("P"));
        const ASInt32 rootPage = VqPDPageNumberFromCosObj(rootPageDict);
        AVDevRect aperture{}, r{};
        VqAVPageViewGetAperture(view, &aperture);
        VqAVPageViewGetAnnotRect(view, root, &r);
        ASInt32 x = 0, y = 0;
        // When the first comment already lies inside the aperture of the current page, this is
        // false and the view stays where it is.
        if (CommentScrollTarget(current == rootPage, r, aperture, x, y)) {
            VqAVPageViewGoTo(view, rootPage);
            // The rectangle is measured again on the page now shown.
            VqAVPageViewGetAperture(view, &aperture);
            VqAVPageViewGetAnnotRect(view, root, &r);
            // Passing false makes it give a target even if the rectangle now lies inside the
            // aperture, so the answer needs no test. The x and y of the first call were measured
            // before the page changed and are replaced here.
            CommentScrollTarget(false, r, aperture, x, y);
            VqAVPageViewScrollTo(view, x, y);
        }
    } catch (const CVqException&) {
    }
    gSuppressFocus = false;
}

// Answers the null object when there is no comment selected or annotating is not allowed. It does
// not touch the list itself; a new row comes through OnAnnotAdded.
CosObj CommentsPaneReplyToSelected()
{
    CVqCommentsPane* pane = Globals().commentsPane.get();
    CosObj parent, page;
    if (!pane || !ActivePD() || !pane->SelectedComment(parent, &page) || !AnnotatingAllowed())
        return CosObj{};
    char* user = CurrentUserName();
    CosObj reply;
    try {
        reply = ReplyToComment(parent, user ? user : "unknown", page);
    } catch (...) {
        // The user name is released on this path too, and the exception then goes on to the
        // caller, unlike in the notice procedures.
        VqASMemFree(user);
        throw;
    }
    VqASMemFree(user);
    return reply;
}

void CommentsPaneDeleteSelected()
{
    CVqCommentsPane* pane = Globals().commentsPane.get();
    const AVDoc doc = VqAVAppGetActiveDoc();
    CosObj annot, page;
    if (!pane || !doc || !pane->SelectedComment(annot, &page) || !AnnotIsEditable(annot))
        return;
    const AVPageView view = VqAVDocGetPageView(doc);
    AVDevRect r{};
    // Measured before the deletion, because the view cannot find the rectangle of an annotation
    // that has left its page. It is redrawn only afterwards, so the area is painted without the
    // comment.
    const bool hasRect = view && VqAVPageViewGetAnnotRect(view, annot, &r);
    if (view)
        VqAVPageViewClearFocusAnnot(view);
    DeleteComment(annot, page);
    if (hasRect) {
        VqAVPageViewInvalidateRect(view, &r);
        VqAVPageViewFlushInvalidRects(view);
    }
}

void CommentsPaneShowSelectedProperties()
{
    CVqCommentsPane* pane = Globals().commentsPane.get();
    const AVDoc doc = VqAVAppGetActiveDoc();
    if (pane && doc)
        pane->ShowSelectedProperties(VqAVDocGetPageView(doc));
}

void CommentsPaneSortCurrent(ASInt16 order)
{
    if (CVqCommentsPane* pane = Globals().commentsPane.get())
        pane->SortList(order, ActivePD());
}

bool CommentsPaneCommandEnabled(ASInt32 command)
{
    CVqCommentsPane* pane = Globals().commentsPane.get();
    if (!pane || !ActivePD())
        return false;
    CosObj annot;
    bool editable = false;
    if (pane->SelectedComment(annot)) {
        // A failure here counts as not editable instead of ending the query, so commands that do
        // not depend on the selected comment still get their answer.
        try {
            editable = AnnotIsEditable(annot);
        } catch (const CVqException&) {
        }
    }
    return CommentsCommandEnabled(command, pane->CurrentList(), editable, AnnotatingAllowed());
}

}  // namespace v5annots
