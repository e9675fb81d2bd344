// The page view's input: the cursor, clicks of the three buttons, keys and
// characters, pointer moves over annotations, the focus annotation and the
// view's "AVTool" menu. A click goes to the registered click procedures,
// then the active tool, then the annotation under the pointer through its
// handler; a key to the tool, the focus annotation's handler, then the
// view's own navigation. Each procedure of a plug-in is called on its own:
// what it raises is logged and counts as "not handled".

#include <algorithm>
#include <utility>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "host/app/VqAVRaise.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/PageViewTracking.h"

using namespace vq::hft;

namespace {

// In pixels: a page at x 100 that is 200 wide is picked from 96 to 304, so a pointer just off the
// paper still belongs to it.
constexpr ASInt32 kCursorSlack = 4;

// Making a null object can raise. The fallback has no id and no document, which LeaveHoverAnnot
// reads as "nothing hovered", so callers need no guard of their own.
CosObj NullObj()
{
    try {
        return VqCosNewNull();
    } catch (...) {
        return CosObj{};
    }
}

// A remembered annotation may be gone by the time it is used again, so a test that raises counts
// as "not valid" here. The focus and hover members are passed through this before their handlers
// are called.
bool IsValidAnnot(CosObj annot)
{
    try {
        return VqPDAnnotIsValid(annot) != 0;
    } catch (...) {
        return false;
    }
}

// The handler follows from the annotation's subtype. A failed lookup gives the same null as a
// subtype without a handler, so callers test the handler first and then the procedure they want
// from it.
AVAnnotHandler HandlerOf(CVqAVPageViewSite& site, CosObj annot)
{
    try {
        return site.ViewAnnotHandler(VqPDAnnotGetSubtype(annot));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

ASInt16 CVqAVPageView::Modifiers() const
{
    const ASUns16 live = mSite.ViewModifiers();
    // A negative value means there is no key message to go by, and the live state is used whole.
    // Otherwise the message's modifiers replace the live ones, except for the space bit: with
    // Control held now but absent from the message, Control is not reported.
    const int pressed = mWindow ? mWindow->KeyMessageModifiers() : -1;
    return static_cast<ASInt16>(pressed < 0 ? live : (live & kAVModSpace) | pressed);
}

void CVqAVPageView::SetArrowCursor()
{
    mSite.ViewSetArrowCursor();
}

// The result is in pixels from the active page's top left corner, so it changes meaning with
// m_activePage; pick the page first where that matters. Without a page record or a window the
// outputs stay untouched, which is why callers set them to 0 beforehand.
void CVqAVPageView::GetMousePosition(ASInt32* x, ASInt32* y)
{
    if (!x || !y)
        VqAVRaise(kVqErrViewerBadRecord);
    const PageViewPage* r = Record(m_activePage);
    if (!r || !mWindow)
        return;
    const AVDevPoint p = mWindow->PointerPosition();
    // Window to layout plane to page: a pointer at 50 with the view scrolled by 300 and the page
    // at 20 gives 330.
    const AVDevPoint scroll = GetScrollPosition();
    *x = p.x + scroll.x - r->x;
    *y = p.y + scroll.y - r->y;
}

// Walks only the visible range, and the first page that matches wins: where the slack of two close
// pages overlaps, the lower index is taken. A point off every visible page leaves the active page
// as it was.
void CVqAVPageView::PickActivePage(AVDevPoint client)
{
    const AVDevPoint scroll = GetScrollPosition();
    // Summed in 64 bits, so that neither the scroll offset nor the slack can overflow near the
    // ends of the 32-bit range.
    const ASInt64 px = static_cast<ASInt64>(client.x) + scroll.x, py = static_cast<ASInt64>(client.y) + scroll.y;
    for (ASInt32 i = m_firstVisible; i <= m_lastVisible; ++i) {
        const PageViewPage* r = Record(i);
        if (r && px >= static_cast<ASInt64>(r->x) - kCursorSlack && px <= static_cast<ASInt64>(r->x) + r->cx + kCursorSlack &&
            py >= static_cast<ASInt64>(r->y) - kCursorSlack && py <= static_cast<ASInt64>(r->y) + r->cy + kCursorSlack) {
            m_activePage = i;
            return;
        }
    }
}

ASAtom CVqAVPageView::ActiveToolType()
{
    AVTool tool = mSite.ViewActiveTool();
    if (!tool || !tool->GetType)
        return ASAtomNull;
    return VqAVLoggedCall("A tool's type procedure failed", ASAtom(ASAtomNull), [&] { return tool->GetType(tool); });
}

// Returns 1 when the tool or the annotation's handler has set the cursor, else 0. The tool is
// asked before the annotation, and the arrow is the fallback for both, as well as for a view that
// has no visible range yet.
ASInt32 CVqAVPageView::OnSetCursor()
{
    if (m_initialized && m_firstVisible >= 0 && m_lastVisible >= 0 && mWindow) {
        // While something is being tracked, or without a document, the cursor is left as it
        // stands; not even the arrow is set.
        if (m_tracking || !mSite.ViewPDDoc())
            return 0;
        // Must come before GetMousePosition, which measures from the active page. It also leaves
        // the page under the pointer active for a click that follows.
        PickActivePage(mWindow->PointerPosition());
        ASInt32 x = 0, y = 0;
        GetMousePosition(&x, &y);
        AVTool tool = mSite.ViewActiveTool();
        if (tool && tool->AdjustCursor) {
            const auto proc = reinterpret_cast<AVToolAdjustCursorProc>(tool->AdjustCursor);
            // Only an exact 1 counts as "cursor set"; another nonzero result goes on to the
            // annotation.
            if (VqAVLoggedCall("A tool's cursor procedure failed", ASBool(0), [&] { return proc(tool, Handle(), x, y); }) == 1)
                return 1;
        }
        CosObj annot{};
        if (VqAVLoggedCall("The annotation hit test failed", false, [&] { return IsAnnotAtPoint(x, y, &annot); })) {
            AVAnnotHandler handler = HandlerOf(mSite, annot);
            if (handler && handler->AdjustCursor) {
                const auto proc = reinterpret_cast<AVAnnotHandlerAdjustCursorProc>(handler->AdjustCursor);
                if (VqAVLoggedCall("An annotation handler's cursor procedure failed", ASBool(0),
                                   [&] { return proc(handler, annot, Handle(), x, y); }) == 1)
                    return 1;
            }
        }
    }
    SetArrowCursor();
    return 0;
}

// The old annotation is told first, while m_focusAnnot still names it; then the member changes,
// and then the new one is told. Each handler call comes before its broadcast. Nothing compares old
// and new, so setting the present focus annotation again sends it both a loss and a gain. An
// invalid annotation changes nothing and gives false.
bool CVqAVPageView::SetFocusAnnot(CosObj annot)
{
    if (!IsValidAnnot(annot))
        return false;
    if (IsValidAnnot(m_focusAnnot)) {
        // Held in a local, so that the handler and the broadcast speak of the same annotation even
        // if the member changes during the call.
        const CosObj old = m_focusAnnot;
        AVAnnotHandler handler = HandlerOf(mSite, old);
        if (handler && handler->LoseFocus) {
            const auto proc = reinterpret_cast<AVAnnotHandlerNotifyProc>(handler->LoseFocus);
            VqAVLoggedCall("An annotation handler's deselect procedure failed", 0, [&] {
                proc(handler, old, Handle());
                return 0;
            });
        }
        // The last value tells the two broadcasts apart: 1 for the annotation losing the focus, 0
        // for the one gaining it.
        mSite.ViewBroadcast(1028, {Handle(), old, 1});
    }
    m_focusAnnot = annot;
    AVAnnotHandler handler = HandlerOf(mSite, annot);
    if (handler && handler->GetFocus) {
        const auto proc = reinterpret_cast<AVAnnotHandlerNotifyProc>(handler->GetFocus);
        VqAVLoggedCall("An annotation handler's select procedure failed", 0, [&] {
            proc(handler, annot, Handle());
            return 0;
        });
    }
    mSite.ViewBroadcast(1028, {Handle(), annot, 0});
    return true;
}

// True only if the handler's click procedure took the click. The focus moves to the annotation
// even when its handler has no such procedure, whereas a click on bare page returns before the
// focus is touched.
bool CVqAVPageView::ClickAnnot(ASInt32 x, ASInt32 y, ASInt16 modifiers, ASInt16 clickCount, bool right)
{
    CosObj annot{};
    if (!VqAVLoggedCall("The annotation hit test failed", false, [&] { return IsAnnotAtPoint(x, y, &annot); }))
        return false;
    if (!IsFocusAnnot(annot))
        ClearFocusAnnot();
    // Tested after the old focus is cleared, so that an annotation no longer valid by then does
    // not get the focus.
    if (!IsValidAnnot(annot))
        return false;
    SetFocusAnnot(annot);
    AVAnnotHandler handler = HandlerOf(mSite, annot);
    AVRecordProc click = handler ? (right ? handler->RightClick : handler->Click) : nullptr;
    if (!click)
        return false;
    AVMouseEventRec event{};
    event.size = sizeof event;
    event.x = x;
    event.y = y;
    event.flags = static_cast<ASUns16>(modifiers);
    event.clickCount = clickCount;
    event.toolType = ActiveToolType();
    const auto proc = reinterpret_cast<AVAnnotHandlerClickProc>(click);
    return VqAVLoggedCall("An annotation handler's click procedure failed", ASBool(0),
                          [&] { return proc(handler, annot, Handle(), &event); }) != 0;
}

// The coordinates are relative to the page already active, normally the one OnSetCursor picked as
// the pointer moved; no page is picked here. The first taker ends the chain, and the click count,
// 1 to 3, is passed along to each.
void CVqAVPageView::LeftClick(ASInt16 clickCount)
{
    if (mWindow)
        mWindow->TakeFocus();
    if (!mSite.ViewPDDoc() || !Record(m_activePage))
        return;
    ASInt32 x = 0, y = 0;
    GetMousePosition(&x, &y);
    const ASInt16 m = Modifiers();
    // A copy: a procedure may unregister itself.
    const std::vector<PageViewProc> procs = mSite.ViewProcs(PageViewProcKind::Click);
    for (const PageViewProc& p : procs) {
        const auto proc = reinterpret_cast<AVPageViewClickProc>(p.proc);
        // Any nonzero result ends the click here, while the tool below must return exactly 1.
        if (proc && VqAVLoggedCall("A page-view click procedure failed", ASBool(0),
                                   [&] { return proc(Handle(), x, y, m, clickCount, p.clientData); }))
            return;
    }
    AVTool tool = mSite.ViewActiveTool();
    if (tool && tool->DoClick) {
        // Only a single click clears the hover connector before the tool runs; the later clicks of
        // a double or triple click leave it alone.
        if (clickCount == 1)
            mSite.ViewHoverConnector(*this, CosObj{}, false);
        const auto proc = reinterpret_cast<AVToolClickProc>(tool->DoClick);
        const ASBool result = VqAVLoggedCall("A tool's click procedure failed", ASBool(0),
                                             [&] { return proc(tool, Handle(), x, y, m, clickCount); });
        if (result == 1) {
            // Hover is looked up anew only after a single click; the second and third end here.
            if (clickCount != 1)
                return;
            // The tool may have moved or opened what lies under the pointer.
            ASInt32 nx = x, ny = y;
            GetMousePosition(&nx, &ny);
            CosObj annot{};
            if (VqAVLoggedCall("The annotation hit test failed", false, [&] { return IsAnnotAtPoint(nx, ny, &annot); }))
                mSite.ViewHoverConnector(*this, annot, true);
            return;
        }
    }
    ClickAnnot(x, y, m, clickCount, false);
}

void CVqAVPageView::OnLButtonDown() { LeftClick(1); }

void CVqAVPageView::OnLButtonDblClk() { LeftClick(2); }

void CVqAVPageView::OnLButtonTripleClk() { LeftClick(3); }

// Unlike a left click this does not take the keyboard focus. The context menu is the last resort,
// opened only when the procedures, the tool and the annotation have all declined. OnKeyDown also
// calls this for the menu key, and then too the place is the pointer's.
void CVqAVPageView::OnRButtonDown()
{
    if (!mSite.ViewPDDoc() || !Record(m_activePage))
        return;
    ASInt32 x = 0, y = 0;
    GetMousePosition(&x, &y);
    const ASInt16 m = Modifiers();
    const std::vector<PageViewProc> procs = mSite.ViewProcs(PageViewProcKind::RightClick);
    for (const PageViewProc& p : procs) {
        const auto proc = reinterpret_cast<AVPageViewClickProc>(p.proc);
        if (proc && VqAVLoggedCall("A page-view right-click procedure failed", ASBool(0),
                                   [&] { return proc(Handle(), x, y, m, 1, p.clientData); }))
            return;
    }
    AVTool tool = mSite.ViewActiveTool();
    if (tool && tool->DoRightClick) {
        const auto proc = reinterpret_cast<AVToolClickProc>(tool->DoRightClick);
        if (VqAVLoggedCall("A tool's right-click procedure failed", ASBool(0),
                           [&] { return proc(tool, Handle(), x, y, m, 1); }) == 1)
            return;
    }
    if (ClickAnnot(x, y, m, 1, true))
        return;
    mSite.ViewContextMenu(*this, x, y);
}

void CVqAVPageView::OnMButtonDown()
{
    if (!mSite.ViewPDDoc() || !Record(m_activePage))
        return;
    ASInt32 x = 0, y = 0;
    GetMousePosition(&x, &y);
    // Whatever tool is active, the middle button pans with the first one.
    AVTool tool = mSite.ViewDefaultTool();
    if (!tool || !tool->DoClick)
        return;
    const ASInt16 m = Modifiers();
    const auto proc = reinterpret_cast<AVToolClickProc>(tool->DoClick);
    VqAVLoggedCall("A tool's click procedure failed", ASBool(0), [&] { return proc(tool, Handle(), x, y, m, 1); });
}

// True when the tool, the focus annotation's handler or one of the navigation keys took the key. A
// taker among the first two returns at once, so the navigation and the cursor update at the end
// are skipped.
bool CVqAVPageView::OnKeyDown(ASInt32 virtualKey)
{
    const ASUns16 code = TranslateViewKey(virtualKey);
    const ASInt16 m = Modifiers();
    // A key with no view code is not offered to plug-ins, but the navigation below still sees it,
    // because it works from the virtual key.
    if (code != 0) {
        AVTool tool = mSite.ViewActiveTool();
        if (tool && tool->DoKeyDown) {
            const auto proc = reinterpret_cast<AVToolKeyDownProc>(tool->DoKeyDown);
            if (VqAVLoggedCall("A tool's key procedure failed", ASBool(0), [&] { return proc(tool, code, m); }))
                return true;
        }
        if (IsValidAnnot(m_focusAnnot)) {
            const CosObj annot = m_focusAnnot;
            AVAnnotHandler handler = HandlerOf(mSite, annot);
            if (handler && handler->KeyDown) {
                const auto proc = reinterpret_cast<AVAnnotHandlerKeyDownProc>(handler->KeyDown);
                if (VqAVLoggedCall("An annotation handler's key procedure failed", ASBool(0),
                                   [&] { return proc(handler, annot, Handle(), code, m); }))
                    return true;
            }
        }
    }
    const ASInt32 n = PageCount();
    const ASInt32 c = m_currentPage;
    // Relies on the two-column and two-page modes being consecutive values, from the first to the
    // last named here.
    const bool twoUp = m_layoutMode >= kAVLayoutTwoColumnLeft && m_layoutMode <= kAVLayoutTwoPageRight;
    const bool control = (m & kAVModControl) != 0;
    // A target outside the document is ignored: Left on page 0 asks for -1 and does nothing,
    // though the key still counts as used.
    auto go = [&](ASInt32 t) {
        if (t >= 0 && t < n)
            GoToPage(t);
    };
    // Only the default case turns this off, so a new case needs no line for it.
    bool used = true;
    VqAVGuardedCall([&] {
        switch (virtualKey) {
        case kVKReturn:
        case kVKPageDown:
            // With Control the step is a page, or a spread of two, limited to the last page: from
            // page 4 of 6 in a two-up mode the target 6 becomes 5. Without the limit, go would
            // drop the request. Page Up mirrors this at 0.
            if (control)
                go(std::min(c + (twoUp ? 2 : 1), n - 1));
            else
                OnVScroll(kPageDown);
            break;
        case kVKPageUp:
            if (control)
                go(std::max(c - (twoUp ? 2 : 1), 0));
            else
                OnVScroll(kPageUp);
            break;
        case kVKEscape:
            if (AVTool tool = mSite.ViewDefaultTool())
                mSite.ViewSetActiveTool(tool);
            break;
        case kVKEnd:
            if (c != n - 1)
                go(n - 1);
            break;
        case kVKHome:
            if (c != 0)
                go(0);
            break;
        case kVKLeft:
            go(c - 1);
            break;
        case kVKRight:
            go(c + 1);
            break;
        case kVKUp:
            OnVScroll(kLineUp);
            break;
        case kVKDown:
            OnVScroll(kLineDown);
            break;
        case kVKApps:
            OnRButtonDown();
            break;
        case kVKBrowserBack:
            mSite.ViewHistoryStep(false);
            break;
        case kVKBrowserForward:
            mSite.ViewHistoryStep(true);
            break;
        default:
            used = false;
            break;
        }
    });
    // Scrolling or a change of tool can put something else under a pointer that has not moved, so
    // the cursor is chosen again.
    OnSetCursor();
    return used;
}

bool CVqAVPageView::OnChar(ASUns16 character)
{
    // Return is left to OnKeyDown, which treats it like Page Down when no plug-in takes it.
    if (character == kAVKeyReturn)
        return false;
    const ASInt16 m = Modifiers();
    bool used = false;
    AVTool tool = mSite.ViewActiveTool();
    if (tool && tool->DoKeyDown) {
        const auto proc = reinterpret_cast<AVToolKeyDownProc>(tool->DoKeyDown);
        // The result is kept rather than returned at once, because the pending paint below must
        // run whoever used the character.
        used = VqAVLoggedCall("A tool's key procedure failed", ASBool(0), [&] { return proc(tool, character, m); }) != 0;
    }
    if (!used && IsValidAnnot(m_focusAnnot)) {
        const CosObj annot = m_focusAnnot;
        AVAnnotHandler handler = HandlerOf(mSite, annot);
        if (handler && handler->KeyDown) {
            const auto proc = reinterpret_cast<AVAnnotHandlerKeyDownProc>(handler->KeyDown);
            used = VqAVLoggedCall("An annotation handler's key procedure failed", ASBool(0),
                                  [&] { return proc(handler, annot, Handle(), character, m); }) != 0;
        }
    }
    // Typed text shows at once.
    if (mWindow)
        mWindow->PaintPending();
    return used;
}

void CVqAVPageView::OnMouseMove(ASInt32 cx, ASInt32 cy, ASUns16 keyState)
{
    // Here keyState also serves as a marker: for a move reported by a popup the page is picked
    // from the point given. Other moves are measured from the page already active.
    if (keyState == kMoveFromPopup)
        PickActivePage({cx, cy});
    const PageViewPage* r = Record(m_activePage);
    if (!r)
        return;
    const AVDevPoint scroll = GetScrollPosition();
    const ASInt32 x = cx + scroll.x - r->x, y = cy + scroll.y - r->y;
    CosObj annot{};
    const bool found =
        VqAVLoggedCall("The annotation hit test failed", false, [&] { return IsAnnotAtPoint(x, y, &annot); });
    bool buttonDown = mSite.ViewButtonDown();
    // The connector shows only over an annotation with no button down. The enter and leave notices
    // below do not depend on the button.
    mSite.ViewHoverConnector(*this, found ? annot : CosObj{}, found && !buttonDown);

    // Stays false when nothing was hit or the comparison fails, so the old annotation is left in
    // both cases.
    bool same = false;
    if (found)
        VqAVGuardedCall([&] { same = VqCosObjEqual(annot, m_hoverAnnot) != 0; });
    // The old annotation is left before the new one is entered, so handlers see the two notices in
    // that order. With no hover annotation the call returns at once.
    if (!same)
        LeaveHoverAnnot();
    if (found && !same) {
        m_hoverAnnot = annot;
        AVAnnotHandler handler = HandlerOf(mSite, annot);
        if (handler && handler->MouseEnter) {
            const auto proc = reinterpret_cast<AVAnnotHandlerNotifyProc>(handler->MouseEnter);
            VqAVLoggedCall("An annotation handler's mouse-entered procedure failed", 0, [&] {
                proc(handler, annot, Handle());
                return 0;
            });
        }
    }
}

void CVqAVPageView::LeaveHoverAnnot()
{
    // The member is emptied before the handler runs, so a nested call finds nothing hovered and
    // cannot send the notice twice.
    const CosObj old = std::exchange(m_hoverAnnot, NullObj());
    if (old.id == 0 && !old.doc)
        return;
    // An annotation that became invalid while hovered has no handler to call, so its text box is
    // hidden directly.
    if (!IsValidAnnot(old)) {
        HideTextBox();
        return;
    }
    AVAnnotHandler handler = HandlerOf(mSite, old);
    if (handler && handler->MouseLeave) {
        const auto proc = reinterpret_cast<AVAnnotHandlerNotifyProc>(handler->MouseLeave);
        VqAVLoggedCall("An annotation handler's mouse-left procedure failed", 0, [&] {
            proc(handler, old, Handle());
            return 0;
        });
    }
}

void CVqAVPageView::OnMouseLeave()
{
    AVTool tool = mSite.ViewActiveTool();
    if (tool && tool->MouseLeftView) {
        const auto proc = reinterpret_cast<AVToolMouseLeftViewProc>(tool->MouseLeftView);
        VqAVLoggedCall("A tool's mouse-left procedure failed", 0, [&] {
            proc(tool, Handle());
            return 0;
        });
    }
    // Gives up the page picked under the pointer, so that what works on the active page returns to
    // the current one.
    m_activePage = m_currentPage;
}
