#pragma once
// Annotation pop-ups on the page. Every markup annotation is paired with a
// Popup annotation (made when the markup annotation is added, removed with
// it); every open Popup of a page in view shows as a note window over the
// page, listed here per viewer document; the connector is a translucent
// triangle between an annotation and its note, an overlay of the page view.
// Also the shared readers of annotation links and texts, and the pop-up
// context menu. All of it is window-free: the note windows themselves come
// from the page view's window (CVqAVPageViewWindow::CreatePopupWindow).

#include <memory>
#include <string>
#include <vector>

#include "core/hft/VqAVTypes.h"
#include "core/hft/VqTypes.h"
#include "host/viewer/CVqAVPageViewWindow.h"

class CVqAVApp;
class CVqAVDoc;
class CVqAVPageView;
class CVqPopupView;

// True for the markup subtypes, the ones that have a pop-up of their own:
// Text, Line, Square, Circle, Polygon, PolyLine, Highlight, Underline,
// Squiggly, StrikeOut, Stamp, Caret and Ink.
bool IsMarkupAnnotSubtype(ASAtom subtype);

// Links between annotations: the value of Parent, Popup or IRT, the null
// object when absent or unreadable.
CosObj GetAnnotParent(CosObj annot);
CosObj GetAnnotPopup(CosObj annot);
CosObj GetAnnotInReplyTo(CosObj annot);
// A reply answers a valid annotation through IRT; for a Popup its parent is
// asked. An annotation that cannot be read counts as a reply (no note).
bool IsReplyAnnot(CosObj annot);
// Zero-based page of the P entry of a Popup's parent; -1 on any failure.
ASInt32 GetAnnotParentPageIndex(CosObj popup);

// Fills each requested text (null: not wanted): author T and subject Subj as
// stored, the modification date as "yyyy/mm/dd hh:mm:ss", and Contents. A
// text that cannot be read is left as it was. Always true.
bool ReadAnnotTexts(CosObj annot, std::string* author, std::string* subject, std::string* date,
                    std::string* contents);

// The rectangle of a new Popup (left, top, right, bottom in page space) for
// a markup annotation: beside the crop box as the total rotation (page and
// view, normalised to 270 at most; 450 counts as 90) turns it, 230 by 150
// pixels at the given resolution.
ASFixedRect PopupAnchorRect(const ASFixedRect& crop, const ASFixedRect& annot, ASInt32 totalRotation, ASInt32 dpiX,
                            ASInt32 dpiY);

// r moved (not resized) into bounds: its top and its right edge win when it
// is larger than bounds.
AVDevRect ShiftRectInto(const AVDevRect& r, const AVDevRect& bounds);

// The connector's triangle, apex on a (the annotation), base on an edge of
// b (its counterpart); false when the two overlap in both directions.
bool ConnectorTriangle(const AVDevRect& a, const AVDevRect& b, AVDevPoint out[3]);

// The device rectangle (relative to the view's current page) of a Popup's
// note; empty for a reply, and unless force, for a closed Popup.
void ComputePopupRect(CVqAVPageView& view, CosObj popup, AVDevRect* out, bool force);

// One open note of a viewer document. The note is owned.
struct OpenPopupEntry {
    std::unique_ptr<CVqPopupView> window;
    OpenPopupEntry();
    ~OpenPopupEntry();
};

OpenPopupEntry* FindPopupWindow(CVqAVDoc* doc, CosObj popup);
void AddPopupWindow(std::unique_ptr<OpenPopupEntry> entry);
void RemovePopupWindow(CVqAVDoc* doc, CosObj popup);
void RemovePopupWindowsOfDoc(CVqAVDoc* doc);
void RemovePopupWindowsOfPDDoc(PDDoc pdDoc);
void ShowPopupWindowsInRange(CVqAVDoc* doc, ASInt32 first, ASInt32 last);
std::size_t PopupWindowCount();

// The "Popup" handler's draw procedure: makes the note of an open Popup on
// the page being drawn and keeps it placed over the page.
void PopupHandlerDraw(CosObj popup, CVqAVPageView& view);

// Shows the connector of annot on view (keeps the one shown for it).
void DrawPopupConnector(CosObj annot, CVqAVPageView& view);
// Takes the connector away when it shows, or always with force.
void ErasePopupConnector(CVqAVPageView& view, bool force);
// Whether a connector shows, and its triangle in the view's window.
bool PopupConnectorShown();
std::vector<AVDevPoint> PopupConnectorPoints();

// Registers the "Popup" handler and the notification procedures (start-up,
// before the plug-ins); notification 1002 takes the procedures back.
void RegisterPopupAnnotHandler(CVqAVApp& app);
void UnregisterPopupNotifications();
// The handler record, for the window layer and tests.
AVAnnotHandler PopupAnnotHandler();

// The pop-up context menu, built on first use and kept in the application's
// menu list; null when it cannot be built.
AVMenu BuildPopupContextMenu();
