#pragma once
// The status bar's windows on the main frame's status bar: the find group,
// the progress pane's place, the navigation group with the page box, the
// page layout, fit and zoom buttons with their menus, and the zoom slider.
// Every control sends its command to the frame; the groups are placed by
// the status bar's layout each time the bar changes size.

#include <string>

#include "host/viewer/CVqAVStatusBar.h"

class wxButton;
class wxPanel;
class wxTextCtrl;
class wxWindow;

namespace vq::ui {
class MainFrame;
class PageBox;
class ZoomSlider;
}  // namespace vq::ui

class CVqAVStatusBarUi : public CVqAVStatusBarWindow {
public:
    // Status bar panes, left to right.
    enum Pane : int { kFindPane, kProgressPane, kNavigationPane, kGapPane, kLayoutPane, kFitPane, kZoomPane,
                      kSliderPane, kPaneCount };

    explicit CVqAVStatusBarUi(vq::ui::MainFrame& frame);
    // The model whose find-group wish the layout reads.
    void SetModel(CVqAVStatusBar* model) { mModel = model; }
    // Places the groups for the bar's width now.
    void Relayout();

    vq::ui::PageBox* PageBoxWindow() const { return mPageBox; }
    vq::ui::ZoomSlider* Slider() const { return mSlider; }
    wxTextCtrl* FindBox() const { return mFindBox; }
    wxWindow* FindGroup() const { return mFindGroup; }
    wxButton* ZoomButton() const { return mZoomButton; }

    bool IsBarShown() override;
    void ShowBar(bool show) override;
    void SetPageText(const std::string& text) override;
    std::string GetPageText() override;
    void SetSliderPos(ASInt32 position) override;
    ASInt32 GetSliderPos() override;
    ASInt32 PressedPart() override;
    void SetPressedPart(ASInt32 part) override;
    void SetZoomText(const std::string& text) override;
    void SetFitImage(ASInt32 image) override;
    void SetLayoutImage(ASInt32 image) override;
    bool FindGroupFits() override;
    bool FindGroupShown() override;
    void ShowFindGroup(bool show) override;
    void FocusFindBox() override;
    std::string GetFindText() override;
    void ShowFindHint(const std::string& text) override;
    bool RunZoomDialog(double percent, double& value) override;

private:
    StatusBarWidths Widths() const;

    vq::ui::MainFrame& mFrame;
    CVqAVStatusBar* mModel = nullptr;
    wxPanel* mFindGroup = nullptr;
    wxTextCtrl* mFindBox = nullptr;
    wxPanel* mNavigation = nullptr;
    vq::ui::PageBox* mPageBox = nullptr;
    wxButton* mLayoutButton = nullptr;
    wxButton* mFitButton = nullptr;
    wxButton* mZoomButton = nullptr;
    vq::ui::ZoomSlider* mSlider = nullptr;
    bool mFindShown = false;
    bool mFindFits = false;
};
