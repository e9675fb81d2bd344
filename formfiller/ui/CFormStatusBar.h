#pragma once
// The form filler's status bar: page navigation with the page box, the page
// display and fit buttons with their lists, the zoom button with its menu
// and the zoom slider, on the main frame's status bar. It shows only while
// forms are open and works on the active form's view.

#include <functional>
#include <string>

class CChildView;
class wxButton;
class wxPanel;

namespace vq::ui {
class MainFrame;
class PageBox;
class ZoomSlider;
}  // namespace vq::ui

class CFormStatusBar {
public:
    enum Pane : int { kLeadPane, kNavigationPane, kGapPane, kLayoutPane, kFitPane, kZoomPane, kSliderPane, kPaneCount };

    // activeView answers the form view of the active tab, or null.
    CFormStatusBar(vq::ui::MainFrame& frame, std::function<CChildView*()> activeView);

    void SetDocumentsPresent(bool present);
    // Shows the bar when forms are open (command 59393 applies it too).
    void ApplyVisibility();
    // The active view changed its page or zoom.
    void UpdateStatusBarForView();
    // Enter in the page box.
    void GoToTypedPage();
    // Any change of the slider.
    void OnZoomSlider();
    void SetFitButtonImage(int command);
    void SetLayoutButtonImage(int command);
    // Places the groups for the bar's width.
    void Relayout();

    vq::ui::PageBox* PageBoxWindow() const { return mPageBox; }
    vq::ui::ZoomSlider* Slider() const { return mSlider; }
    wxButton* ZoomButton() const { return mZoomButton; }
    wxButton* LayoutButton() const { return mLayoutButton; }
    wxButton* FitButton() const { return mFitButton; }
    bool DocumentsPresent() const { return mDocumentsPresent; }

private:
    void RefreshPageBox(CChildView& view);

    vq::ui::MainFrame& mFrame;
    std::function<CChildView*()> mActiveView;
    wxPanel* mNavigation = nullptr;
    vq::ui::PageBox* mPageBox = nullptr;
    int mPageLabelNumber = -1;
    wxButton* mLayoutButton = nullptr;
    wxButton* mFitButton = nullptr;
    wxButton* mZoomButton = nullptr;
    vq::ui::ZoomSlider* mSlider = nullptr;
    bool mDocumentsPresent = false;
};
