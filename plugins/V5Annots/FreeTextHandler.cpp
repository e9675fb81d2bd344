/*
 * Connects the host's mouse, key, focus and drawing calls to FreeText annotations and keeps their
 * stored appearance in step with their entries. EditingSession decides the path: during typing,
 * keys go to the session and the normal drawing stands back, while otherwise the stored appearance
 * is drawn and a click can drag the box. A drag writes Rect, and the change notice then leads to
 * RefreshFreeTextAppearance, which rebuilds the form if the change calls for it. The refresh uses
 * a short-lived session of its own, apart from the one that is typed into.
 */
#include "plugins/V5Annots/FreeTextHandler.h"

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotCommon.h"
#include "plugins/V5Annots/AnnotProperties.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/AnnotsPreferences.h"
#include "plugins/V5Annots/AppearanceBuilders.h"
#include "plugins/V5Annots/CommentOps.h"
#include "plugins/V5Annots/FreeTextSession.h"
#include "plugins/V5Annots/ShapeAppearance.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;

bool IsFreeText(CosObj annot) { return VqPDAnnotGetSubtype(annot) == Atom("FreeText"); }

bool SameRect(const AVDevRect& a, const AVDevRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Every annotation's change comes here, also one that is being moved or
// removed: what fails is this refresh's alone, never the change's.
void DidChange(PDAnnot annot, ASAtom key, ASErrorCode, void*)
{
    try {
        RefreshFreeTextAppearance(annot, key);
    } catch (const CVqException&) {
    }
}

// Repeats the code, owner and procedure of each registration so that the host can match them, and
// takes itself down last.
void Unregister(void*)
{
    void* owner = PlugInIdentity();
    VqAVAppUnregisterNotification(27, owner, reinterpret_cast<VqAVNotificationProc>(&DidChange), nullptr);
    VqAVAppUnregisterNotification(1002, owner, reinterpret_cast<VqAVNotificationProc>(&Unregister), nullptr);
}

}  // namespace

// Ends typing when the annotation loses focus. The text is committed before the selection is
// cleared, because clearing it makes the host call LosingSelection, which frees the session; the
// pointer must not be used after that.
void FreeTextLoseFocus(AVAnnotHandler handler, CosObj annot, AVPageView view)
{
    try {
        if (FreeTextEditSession* session = EditingSession(view)) {
            session->Commit();
            VqAVDocClearSelection(VqAVPageViewGetAVDoc(view), 1);
        }
    } catch (const CVqException&) {
    }
    // Outside the try, so the common handling runs even when the commit failed.
    AnnotCommonLoseFocus(handler, annot, view);
}

void FreeTextDraw(AVAnnotHandler, CosObj annot, AVPageView view, void*)
{
    try {
        const bool focus = VqAVPageViewIsFocusAnnot(view, annot) != 0;
        bool typed = false;
        EditingSession(view, &typed);
        // The session's page drawing callback paints the box during typing; the stored appearance
        // drawn here would show the older text.
        if (focus && typed)
            return;
        AVDevRect rect{};
        VqAVPageViewGetAnnotRect(view, annot, &rect);
        const ASAtom apKey = Atom("AP");
        if (VqCosDictKnown(annot, apKey)) {
            const CosObj ap = VqCosDictGet(annot, apKey);
            const CosObj form = VqCosObjGetType(ap) == CosDict ? VqCosDictGet(ap, Atom("N")) : VqCosNewNull();
            // N is drawn only when it is a form stream; anything else leaves the box without
            // content.
            if (VqCosObjGetType(form) == CosStream) {
                ASFixedMatrix matrix{};
                VqAVPageViewGetAppearanceMatrix(view, VqPDAnnotGetFlags(annot), form, &matrix);
                VqAVPageViewDrawCosObjEx(view, form, &rect, &matrix);
            }
        }
        if (focus) {
            PDColorValue blue{};
            blue.space = 1;
            blue.value[2] = ASFixedOne;
            VqAVPageViewSetColor(view, &blue);
            VqAVPageViewDrawRectWithHandles(view, &rect, 1, 1, nullptr, 0);
        }
    } catch (const CVqException&) {
    }
}

// Handles a press on the box: focus, and for an editable annotation a move or resize by dragging.
// It returns 1 where the click ends with focus alone or belongs to the editor, and 0 after the
// drag step, for an invalid annotation or on failure.
ASBool FreeTextClick(AVAnnotHandler, CosObj annot, AVPageView view, AVMouseEvent event)
{
    try {
        if (!VqPDAnnotIsValid(annot))
            return 0;
        const bool focus = VqAVPageViewIsFocusAnnot(view, annot) != 0;
        if (focus) {
            bool typed = false;
            // During typing the click is consumed, so it can neither drag the box nor end the
            // session.
            if (EditingSession(view, &typed) || typed)
                return 1;
        } else {
            // Whatever annotation had the focus gives it up before this one is handled.
            VqAVPageViewClearFocusAnnot(view);
        }
        const auto giveFocus = [&] {
            if (!focus)
                VqAVPageViewSetFocusAnnot(view, annot, 0);
        };
        if (!AnnotIsEditable(annot)) {
            giveFocus();
            return 1;
        }
        // A double click, or a call without a mouse event, gives the focus and starts no drag.
        if (!event || event->clickCount == 2) {
            giveFocus();
            return 1;
        }
        AVDevRect r{};
        VqAVPageViewGetAnnotRect(view, annot, &r);
        const ASInt16 handle = VqAVRectGetGrabHandle(&r, 1, event->x, event->y);
        AVDevRect n = r;
        // A press off the handles yields a negative number, which is passed on as 0. n starts as a
        // copy of r, so a drag that changes nothing leaves them equal.
        VqAVPageViewDragRect(view, event->x, event->y, &r, &n, handle < 0 ? 0 : handle, nullptr);
        // A plain click leaves Rect unwritten, so it causes no change notice and no new
        // modification date.
        if (!SameRect(n, r)) {
            const ASFixedRect moved = MovedAnnotRect(view, annot, r, n);
            VqPDAnnotSetRect(annot, &moved);
            // Both the old and the new place need repainting, or the box would leave its former
            // image behind.
            VqAVPageViewInvalidateRect(view, &r);
            VqAVPageViewInvalidateRect(view, &n);
            VqAVPageViewFlushInvalidRects(view);
        }
        giveFocus();
    } catch (const CVqException&) {
    }
    return 0;
}

// Without a session, or when looking for one fails, the key is reported as handled and has no
// effect.
ASBool FreeTextKeyDown(AVAnnotHandler, CosObj, AVPageView view, ASUns16 key, ASInt16)
{
    bool typed = false;
    FreeTextEditSession* session = nullptr;
    try {
        session = EditingSession(view, &typed);
    } catch (const CVqException&) {
        return 1;
    }
    if (!session)
        return 1;
    return session->HandleKey(key) ? 1 : 0;
}

ASBool FreeTextGetViewRect(AVAnnotHandler, AVPageView view, CosObj annot, AVDevRect* rect)
{
    try {
        ASFixedRect r{};
        VqPDAnnotGetRect(annot, &r);
        // The box being typed into may have outgrown the annotation's Rect, which is not written
        // until Commit, so the session's rectangle takes its place.
        if (VqAVPageViewIsFocusAnnot(view, annot)) {
            if (FreeTextEditSession* session = EditingSession(view))
                session->GetRect(&r);
        }
        VqAVPageViewRectToDevice(view, &r, rect);
        return 1;
    } catch (const CVqException&) {
        return 0;
    }
}

// Stores the annotation's look as the defaults for new ones.
void FreeTextMakeDefault(AVAnnotHandler, CosObj annot)
{
    try {
        const ASCab section = MarkupSubSection(kFreeTextSection);
        AnnotReadAppearanceProps(annot, section);
        ASUns32 rgb = 0;
        // Red sits in the lowest byte: 0x0000FF gives 1, 0, 0. When DA yields no colour operator,
        // the stored colour stays as it was.
        if (!AnnotDAColorAsStrokeOp(annot, &rgb).empty()) {
            VqASCabPutDouble(section, "BorderRedValue", (rgb & 0xFF) / 255.0);
            VqASCabPutDouble(section, "BorderGreenValue", ((rgb >> 8) & 0xFF) / 255.0);
            VqASCabPutDouble(section, "BorderBlueValue", ((rgb >> 16) & 0xFF) / 255.0);
        }
    } catch (const CVqException&) {
    }
}

bool RefreshFreeTextAppearance(CosObj annot, ASAtom key)
{
    if (!IsFreeText(annot))
        return false;
    const ASAtom apKey = Atom("AP");
    bool regenerate = !VqCosDictKnown(annot, apKey);
    // A missing or unusable appearance is rebuilt whatever key changed.
    if (!regenerate) {
        const CosObj ap = VqCosDictGet(annot, apKey);
        regenerate = VqCosObjGetType(ap) != CosDict || !VqCosDictKnown(ap, Atom("N"));
    }
    // A move keeps the box as it was drawn; a new size, text or look draws
    // it anew from its entries.
    for (const char* k : {"C", "CA", "BS", "Border", "DA", "Q", "Contents"})
        regenerate = regenerate || key == Atom(k);
    regenerate = regenerate || (key == Atom("Rect") && !AnnotRectOnlyMoved(annot, key));
    if (regenerate) {
        // Used here only to read the annotation and lay out its lines. It is not committed, and
        // its destructor runs at the end of this block.
        FreeTextEditSession session;
        session.LoadFromAnnot(annot);
        const std::string text =
            VqCosDictKnown(annot, Atom("Contents")) ? session.BuildLineOperators() : std::string("() Tj");
        const CosObj ap = VqCosNewDict(VqCosObjGetDoc(annot), 0, 1);
        VqCosDictPut(ap, Atom("N"), BuildFreeTextAppearance(annot, text, session.FontDict()));
        VqCosDictPut(annot, apKey, ap);
    }
    // The date is set for each change that gets this far, also when the appearance was kept.
    AnnotPutCurrentDate(annot, "M");
    return true;
}

void RegisterFreeTextNotifications()
{
    void* owner = PlugInIdentity();
    VqAVAppRegisterNotification(27, owner, reinterpret_cast<VqAVNotificationProc>(&DidChange), nullptr);
    VqAVAppRegisterNotification(1002, owner, reinterpret_cast<VqAVNotificationProc>(&Unregister), nullptr);
}

}  // namespace v5annots
