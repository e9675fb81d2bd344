/*
 * Registers one handler record for Link annotations and supplies the callbacks through which the
 * host draws links, follows clicks, shows the menu and the address tip, and opens the property
 * sheet. RegisterLinkAnnotHandler fills the shared state first, since the callbacks take the type,
 * cursor and default properties from it. The callbacks run their host calls inside Quietly, often
 * in several separate blocks, so that a failure in one step does not stop the next. Focus changes
 * repaint the link's edges and keep an open property sheet in step.
 */
#include "plugins/V5Links/LinkAnnotHandler.h"

#include <chrono>
#include <string>
#include <thread>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Links/LinkAppearance.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5links {

namespace {

using namespace vq::hft;

constexpr ASInt32 kHandCursor = 240;

struct HandlerState {
    ASCab section = nullptr;
    // Null when registration got no section; LinkAnnotMakeDefault then does nothing.
    ASCab defaults = nullptr;
    ASAtom type = ASAtomNull;
    AVCursor hand = nullptr;
};
HandlerState gState;
// Static because its address is given to the host at registration and returned by
// LinkAnnotHandler.
AVAnnotHandlerRec gHandler{};

using plugshell::Atom;

ASAtom GetType(AVAnnotHandler) { return gState.type; }

// Casts callbacks of different signatures to the record's common pointer type. The compiler no
// longer checks them against their slots, so a changed parameter list must be matched to the
// host's call by hand.
template <class P>
AVRecordProc R(P proc)
{
    return reinterpret_cast<AVRecordProc>(proc);
}

// The host calls these across the module boundary: nothing leaves them.
using plugshell::Quietly;

// Repaints only a band along the link's edges, where the border and focus frame lie, and flushes
// so the change shows at once.
void InvalidateEdges(CosObj annot, AVPageView view)
{
    Quietly([&] {
        AVDevRect r{};
        VqAVPageViewGetAnnotRect(view, annot, &r);
        VqAVPageViewInvalidateRectEdges(view, &r, 3);
        VqAVPageViewFlushInvalidRects(view);
    });
}

// Stays false when the host call throws, so focus handling goes on as if no sheet were open.
bool SheetVisible()
{
    bool visible = false;
    Quietly([&] { visible = VqAVAppGetObjPropsDialog(kVisibleSheet, CosObj{}, 0) != nullptr; });
    return visible;
}

// The link's action: A, else Dest as an action; null without either.
PDAction ActionOf(CosObj annot) { return VqPDLinkAnnotGetAction(annot); }

}  // namespace

AVAnnotHandler LinkAnnotHandler() { return &gHandler; }
ASCab LinkDefaults() { return gState.defaults; }

void RegisterLinkAnnotHandler(ASCab section)
{
    gState.section = section;
    gState.defaults = section ? EnsureDefaultProperties(section) : nullptr;
    gState.type = Atom("Link");
    gState.hand = VqAVSysGetStandardCursor(kHandCursor);
    // Clears the record so that slots not assigned below stay null; registering comes last, once
    // both the record and gState are complete.
    gHandler = AVAnnotHandlerRec{};
    gHandler.size = sizeof(AVAnnotHandlerRec);
    gHandler.LoseFocus = R(&LinkAnnotFocusLost);
    gHandler.GetFocus = R(&LinkAnnotFocusGained);
    gHandler.GetType = &GetType;
    gHandler.MouseEnter = R(&LinkAnnotMouseEnter);
    gHandler.MouseLeave = R(&LinkAnnotMouseLeave);
    gHandler.AdjustCursor = R(&LinkAnnotAdjustCursor);
    gHandler.Draw = R(&LinkAnnotDraw);
    gHandler.ShowProperties = R(&LinkAnnotProperties);
    gHandler.Click = R(&LinkAnnotClick);
    gHandler.RightClick = R(&LinkAnnotRightClick);
    gHandler.MakeDefault = R(&LinkAnnotMakeDefault);
    VqAVAppRegisterAnnotHandler(&gHandler);
}

ASBool LinkAnnotDraw(AVAnnotHandler, CosObj annot, AVPageView view, AVDevRect* rect)
{
    Quietly([&] {
        AVDevRect r{};
        VqAVPageViewGetAnnotRect(view, annot, &r);
        PDColorValue colour{};
        VqPDAnnotGetColor(annot, &colour);
        // The drawing calls below use the view's current colour, so it has to be set before them.
        VqAVPageViewSetColor(view, &colour);
        PDLinkAnnotBorder border{};
        VqPDLinkAnnotGetBorder(annot, &border);
        if (!IsUnderlined(annot)) {
            // A width of 0 draws no border; without a dash array the outline is solid.
            if (border.width >= 1)
                VqAVPageViewDrawRectOutline(view, &r, border.width,
                                            border.dashArrayLen > 0 ? border.dashArray : nullptr,
                                            border.dashArrayLen);
        } else if (border.width > 0) {
            // An underlined link gets a bar along the bottom instead of a frame: with bottom 200
            // and width 2 it spans 198 to 200.
            const AVDevRect bar{r.left, r.bottom - border.width, r.right, r.bottom};
            VqAVPageViewDrawRect(view, &bar);
        }
        if (rect)
            *rect = r;
        // The dotted focus frame, inside the border; gone while pressed.
        if (VqAVPageViewIsFocusAnnot(view, annot) && !VqAVSysMouseIsStillDown()) {
            // Keeps the frame 2 clear of the border's width: a border of 3 gives an inset of 5, no
            // border an inset of 2.
            const ASInt32 inset = (border.width > 0 ? border.width : 0) + 2;
            const AVDevRect frame{r.left + inset, r.top + inset, r.right - inset, r.bottom - inset};
            PDColorValue white{};
            white.space = 1;
            white.value[0] = white.value[1] = white.value[2] = ASFixedOne;
            VqAVPageViewSetColor(view, &white);
            // A solid white frame goes under the black dots, so the pattern stands out on dark and
            // light pages alike.
            VqAVPageViewDrawRectOutline(view, &frame, 1, nullptr, 0);
            PDColorValue black{};
            black.space = 1;
            VqAVPageViewSetColor(view, &black);
            const ASFixed dots[] = {ASFixedOne};
            VqAVPageViewDrawRectOutline(view, &frame, 1, dots, 1);
        }
    });
    return 1;
}

ASBool LinkAnnotClick(AVAnnotHandler, CosObj annot, AVPageView view, AVMouseEvent)
{
    // Remains false if the validity check throws, and the click is then reported as not handled.
    bool valid = false;
    Quietly([&] { valid = VqPDAnnotIsValid(annot) != 0; });
    if (!valid)
        return 0;
    // Shows the link's highlight, waits for the button to be released and takes the highlight back
    // before the action runs.
    Quietly([&] {
        AVDevRect r{};
        VqAVPageViewGetAnnotRect(view, annot, &r);
        PDLinkAnnotBorder border{};
        VqPDLinkAnnotGetBorder(annot, &border);
        PDColorValue colour{};
        VqPDAnnotGetColor(annot, &colour);
        VqAVPageViewSetColor(view, &colour);
        const char mode = HighlightMode(annot);
        switch (mode) {
        case 'I': VqAVPageViewInvertRect(view, &r); break;
        case 'O': VqAVPageViewInvertRectOutline(view, &r); break;
        case 'P': VqAVPageViewNudgeRectImage(view, &r, 1); break;
        default: break;
        }
        // The press lasts while the button is held; the pointer's state is
        // read from the display, no events are dispatched meanwhile.
        while (VqAVSysMouseIsStillDown())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        switch (mode) {
        case 'I': VqAVPageViewInvertRect(view, &r); break;
        case 'O': VqAVPageViewInvertRectOutline(view, &r); break;
        case 'P':
            VqAVPageViewInvalidateRect(view, &r);
            VqAVPageViewFlushInvalidRects(view);
            break;
        default: break;
        }
    });
    // A block of its own, so the action still runs when the highlight failed. A link without an
    // action does nothing but still counts as handled.
    Quietly([&] {
        const PDAction action = ActionOf(annot);
        if (VqCosObjGetType(action) != CosNull)
            VqAVDocPerformAction(VqAVPageViewGetAVDoc(view), action);
    });
    return 1;
}

ASBool LinkAnnotRightClick(AVAnnotHandler, CosObj, AVPageView view, AVMouseEvent event)
{
    bool shown = false;
    Quietly([&] {
        const AVMenu menu = VqAVAppGetMenuByName(kLinkMenu);
        if (!menu)
            return;
        // Set before the menu opens, so the click counts as handled even if the popup fails or
        // nothing is chosen; only a missing menu returns 0.
        shown = true;
        AVMenuItem chosen = nullptr;
        try {
            chosen = VqAVPageViewDoPopupMenu(view, menu, event ? event->x : 0, event ? event->y : 0);
        } catch (...) {
            // The menu is released on this path as well as the normal one, then the exception goes
            // on to Quietly.
            VqAVMenuRelease(menu);
            throw;
        }
        VqAVMenuRelease(menu);
        if (chosen)
            VqAVMenuItemExecute(chosen);
    });
    return shown ? 1 : 0;
}

ASBool LinkAnnotAdjustCursor(AVAnnotHandler, CosObj, AVPageView, ASInt32, ASInt32)
{
    Quietly([&] { VqAVSysSetCursor(gState.hand); });
    return 1;
}

void LinkAnnotMouseEnter(AVAnnotHandler, CosObj annot, AVPageView view)
{
    Quietly([&] {
        const PDAction action = ActionOf(annot);
        // The order matters: the null test comes first, so validity and subtype are asked only of
        // an existing action. Links with other kinds of action show no tip.
        if (VqCosObjGetType(action) == CosNull || !VqPDActionIsValid(action) ||
            VqPDActionGetSubtype(action) != Atom("URI"))
            return;
        const CosObj uri = VqCosDictGet(VqPDActionGetCosObj(action), Atom("URI"));
        if (VqCosObjGetType(uri) != CosString)
            return;
        ASInt32 length = 0;
        const char* bytes = VqCosStringValue(uri, &length);
        // Built from the reported length, with an empty text when there are no bytes.
        const std::string address(bytes ? bytes : "", bytes ? static_cast<std::size_t>(length) : 0);
        ASInt32 x = 0, y = 0;
        VqAVPageViewGetMousePosition(view, &x, &y);
        // Opens 20 below the pointer, so the tip does not cover the spot pointed at.
        VqAVPageViewOpenTextBox(view, x, y + 20, nullptr, address.c_str(), 2000);
    });
}

void LinkAnnotMouseLeave(AVAnnotHandler, CosObj, AVPageView view)
{
    Quietly([&] { VqAVPageViewHideTextBox(view); });
}

void LinkAnnotFocusLost(AVAnnotHandler, CosObj annot, AVPageView view)
{
    // Resetting the sheet and disabling the appearance page are guarded separately, so the page is
    // still disabled and the edges repainted if the reset fails.
    Quietly([&] {
        if (void* sheet = VqAVAppGetObjPropsDialog(kVisibleSheet, CosObj{}, 0))
            VqAVObjPropsDlgReset(sheet);
    });
    Quietly([&] { DisableLinkAppearancePage(); });
    InvalidateEdges(annot, view);
}

void LinkAnnotFocusGained(AVAnnotHandler handler, CosObj annot, AVPageView view)
{
    // An open sheet follows the link that has the focus now.
    if (SheetVisible())
        LinkAnnotProperties(handler, annot, view);
    InvalidateEdges(annot, view);
}

void LinkAnnotProperties(AVAnnotHandler, CosObj annot, AVPageView)
{
    Quietly([&] {
        void* sheet = VqAVAppGetObjPropsDialog(gState.type, VqPDAnnotGetCosObj(annot), 1);
        if (!sheet)
            return;
        if (void* page = LinkAppearancePage(sheet, annot))
            VqAVObjPropsDlgAddPage(sheet, page, "Appearance");
        PDAction action{};
        // Guarded on its own: if reading the action throws, the empty one is passed on and the
        // sheet still opens with its action tab.
        Quietly([&] { action = ActionOf(annot); });
        VqAVObjPropsDlgAddActionTab(sheet, annot, action, Atom("A"));
        // Shown last, after the pages have been added; without an appearance page the sheet opens
        // with the action tab alone.
        VqAVObjPropsDlgShow(sheet);
    });
}

void LinkAnnotMakeDefault(AVAnnotHandler, CosObj annot)
{
    Quietly([&] {
        if (gState.defaults)
            MakeDefaultFromLink(annot, gState.defaults);
    });
}

}  // namespace v5links
