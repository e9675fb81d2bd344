#pragma once
// The windows of the navigation and review bars: the navigation bar is a
// notebook docked on the left whose tabs are the plug-ins' panes (a hidden
// tab is taken out of the notebook, in its place when shown again); the
// review bar's panes are docking panes along the bottom, side by side.

#include <string>
#include <vector>

#include "host/viewer/CVqAVBars.h"

class wxAuiNotebook;
class wxWindow;

namespace vq::ui {
class MainFrame;
}

class CVqAVBarsUi : public CVqAVBarsWindow {
public:
    static constexpr const char* kNavigationPaneName = "navigationbar";

    explicit CVqAVBarsUi(vq::ui::MainFrame& frame);
    wxAuiNotebook* Navigation() const { return mNavigation; }

    bool AddNavigationTab(void* window, const std::string& title, AVIcon icon) override;
    void ShowNavigationTab(void* window, bool show) override;
    void ShowNavigationBar(bool show) override;
    bool DockReviewPane(void* window, const std::string& caption, AVIcon icon, void* firstWindow) override;
    bool ReviewPaneAutoHidden(void* window) override;
    void ShowReviewPane(void* window, bool show, bool autoHide) override;

private:
    struct Tab {
        wxWindow* window;
        std::string title;
        bool shown;
    };

    vq::ui::MainFrame& mFrame;
    wxAuiNotebook* mNavigation = nullptr;
    std::vector<Tab> mTabs;
    int mReviewPanes = 0;
};
