#pragma once
// The note of one open Popup annotation: a child window of the page view
// floating over the page, with a title area in the colour of the annotation
// that owns the Popup (its parent), that annotation's text and replies, a
// close box and two resize grips. This is the note's logic; the window layer
// gives it a window (CVqPopupViewWindow) and hands it the mouse.

#include <functional>
#include <memory>

#include "core/hft/VqAVTypes.h"
#include "core/hft/VqTypes.h"
#include "host/viewer/CVqAVPageViewWindow.h"

class CVqAVDoc;
class CVqAVPageView;

class CVqPopupView {
public:
    // The note of popup on page (acquired for the note's life) of doc.
    CVqPopupView(CVqAVDoc& doc, PDPage page, CosObj popup);
    ~CVqPopupView();
    CVqPopupView(const CVqPopupView&) = delete;
    CVqPopupView& operator=(const CVqPopupView&) = delete;

    // Reads the parent, asks the page view's window for a window (none in a
    // window-free run) and listens for the annotation's changes and removal.
    void Create(CVqAVPageView& view);

    CosObj GetAnnot() const { return mPopup; }
    CosObj GetParentAnnot() const { return mParent; }
    CVqAVDoc& GetDoc() const { return mDoc; }
    PDPage GetPage() const { return mPage; }
    bool IsDragging() const { return mDragging; }
    CVqPopupViewWindow* Window() const { return mWindow.get(); }
    // Hands the note a window of the tests' own.
    void SetWindow(std::unique_ptr<CVqPopupViewWindow> window) { mWindow = std::move(window); }

    // Areas of the client rectangle (origin at the top-left, size client).
    enum class HitArea { Close, ResizeLeft, ResizeRight, Move };
    static HitArea HitTest(AVDevSize client, AVDevPoint p);
    // Minimum size of a note being moved or resized, in pixels.
    static constexpr ASInt32 kMinWidth = 200;
    static constexpr ASInt32 kMinHeight = 130;
    // The window's rectangle after the pointer travelled by d from the press
    // on start, kept inside area.
    static AVDevRect DragRect(HitArea mode, const AVDevRect& start, AVDevPoint d, const AVDevRect& area);

    // The left button went down at p (client coordinates of the note):
    // closes, or moves or resizes the note until the button is released and
    // stores its new place in the Popup's Rect.
    void OnLButtonDown(AVDevPoint p);
    // The right button: the parent's handler gets the right click.
    void OnRButtonDown();
    // The pointer moved to p (the page view's client coordinates) with the
    // button down or not: the page view treats it as over the Popup.
    void OnMouseMove(AVDevPoint p, bool buttonDown);

    // Stores r (the page view's window coordinates) as the Popup's Rect:
    // the corner through the view's zoom, the size in points at the
    // screen's resolution, as notes are read back.
    static void StoreRect(CVqAVPageView& view, CosObj popup, const AVDevRect& r);

    // Notification procedures (23 and 27), public for the registration.
    static void OnAnnotRemoved(PDPage page, ASInt32 index, void* clientData);
    static void OnAnnotChanged(CosObj annot, ASAtom key, ASErrorCode error, void* clientData);

private:
    CVqAVPageView* PageView() const;
    void Register(bool on);

    CVqAVDoc& mDoc;
    PDPage mPage = nullptr;
    CosObj mPopup{};
    CosObj mParent{};
    bool mDragging = false;
    bool mRegistered = false;
    std::unique_ptr<CVqPopupViewWindow> mWindow;
};
