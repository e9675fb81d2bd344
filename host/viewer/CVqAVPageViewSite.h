#pragma once
// What a page view needs of the document and program that show it. The main
// program's documents (CVqAVDoc) answer from the application: its registries,
// notifications, menus, history and pointer; the form filler's viewer answers
// for its one document and has no plug-ins. The view reaches nothing else of
// either program, so both drive the same view, page cache and renderer.

#include <initializer_list>
#include <string>
#include <vector>

#include "core/hft/VqNotificationValue.h"
#include "core/hft/VqTypes.h"

class CVqAVPageView;
class CVqAVRenderer;

// The procedures plug-ins hand the views (drawing, clicks, right clicks).
enum class PageViewProcKind { Drawing, Click, RightClick };
struct PageViewProc {
    AVRecordProc proc;
    void* clientData;
};

// The modifier keys as the views and tools see them.
enum AVModifier : ASUns16 { kAVModShift = 1, kAVModControl = 2, kAVModSpace = 64 };

class CVqAVPageViewSite {
public:
    virtual ~CVqAVPageViewSite() = default;

    // The document shown; null before it is open or after it is closed.
    virtual PDDoc ViewPDDoc() const = 0;
    // The renderer's entry points, loaded before the first view is made.
    virtual CVqAVRenderer& ViewRenderer() = 0;

    // Tools: the one clicks and keys go to first, the one the middle button
    // pans with (null for none), and a tool made active by the view.
    virtual AVTool ViewActiveTool() const = 0;
    virtual AVTool ViewDefaultTool() = 0;
    virtual void ViewSetActiveTool(AVTool tool) = 0;
    // The handler of annotations of a subtype, null when none.
    virtual AVAnnotHandler ViewAnnotHandler(ASAtom subtype) = 0;
    // A copy: a procedure may unregister itself while the view walks them.
    virtual std::vector<PageViewProc> ViewProcs(PageViewProcKind kind) = 0;

    // Program notifications about the view (1014, 1015, 1027, 1028, 1031).
    virtual void ViewBroadcast(ASInt32 number, std::initializer_list<VqNotificationValue> values) = 0;
    // Navigation history: a record of where the view stands now, and the
    // keys' steps back and forward.
    virtual void ViewRecordHistory(CVqAVPageView& view, ASInt32 reason) = 0;
    // The view is about to make a change that it then records: where it
    // stands before it, which Back must lead to after a document's first
    // recorded change.
    virtual void ViewLeavingHistory(CVqAVPageView& view) = 0;
    virtual void ViewHistoryStep(bool forward) = 0;
    // Whether the view's document is the one in front.
    virtual bool ViewIsFront() const = 0;

    // The pointer: the modifier keys held (AVModifier),
    // whether a button is down, and the arrow cursor when nothing else set one.
    virtual ASUns16 ViewModifiers() = 0;
    virtual bool ViewButtonDown() = 0;
    virtual void ViewSetArrowCursor() = 0;
    // A menu tracked at a screen point; the item chosen, null when none.
    virtual AVMenuItem ViewTrackMenu(AVMenu menu, ASInt32 screenX, ASInt32 screenY) = 0;
    // A right click nothing else took, at a device point of the active page.
    virtual void ViewContextMenu(CVqAVPageView& view, ASInt32 x, ASInt32 y) = 0;

    // The view is laid out for the first time / painted its first page.
    virtual void ViewInitialised(CVqAVPageView& view) = 0;
    virtual void ViewFirstPagePainted() = 0;
    // A page could not be drawn: told to the user after the paint.
    virtual void ViewReportLater(CVqAVPageView& view, const std::string& text) = 0;
    // The pointer is over annotation, and no button is down (show), or not:
    // the connector of an open pop-up note shows while it is over its note.
    virtual void ViewHoverConnector(CVqAVPageView& view, CosObj annot, bool show) = 0;
};
