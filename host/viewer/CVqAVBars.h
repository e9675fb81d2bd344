#pragma once
// The navigation bar and the review bar of the main frame, without windows:
// registries of the panes plug-ins add to them (thumbnails and bookmarks as
// tabs of the navigation bar on the left; comments and attachments as
// docking panes of the review bar, grouped as tabs of one bar), what shows
// and when, and the menu each bar owns for plug-ins' items. The window
// layer places the panes through CVqAVBarsWindow.

#include <memory>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

class CVqAVApp;

// One plug-in pane of a bar, owned by the bar's list and handed out to
// plug-ins as an opaque handle.
struct BarPaneRecord {
    ASAtom id = 0;
    void* window = nullptr;
    ASInt32 serial = 0;
    bool shown = false;  // the navigation bar's tab, or the review pane, shows
};

class CVqAVBarsWindow {
public:
    virtual ~CVqAVBarsWindow() = default;
    // The navigation bar: a tab of window under title (hidden at first);
    // false when it cannot be added.
    virtual bool AddNavigationTab(void* window, const std::string& title, AVIcon icon) = 0;
    // Shows or hides a tab; a tab shown becomes the active one.
    virtual void ShowNavigationTab(void* window, bool show) = 0;
    virtual void ShowNavigationBar(bool show) = 0;
    // The review bar: docks window (hidden), as a tab beside firstWindow
    // when one is given; false when it cannot be docked.
    virtual bool DockReviewPane(void* window, const std::string& caption, AVIcon icon, void* firstWindow) = 0;
    // Whether the pane is in auto-hide mode now.
    virtual bool ReviewPaneAutoHidden(void* window) = 0;
    // Shows (and activates) or hides a pane; autoHide slides it in from the
    // bottom edge rather than docking it.
    virtual void ShowReviewPane(void* window, bool show, bool autoHide) = 0;
};

// The navigation bar ("Outlook Bar").
class CVqAVOutlookBar {
public:
    static constexpr ASInt32 kFirstSerial = 22401;
    static constexpr const char* kMenuName = "AVOutlookBar:Menu";

    explicit CVqAVOutlookBar(CVqAVApp& app) : mApp(app) {}
    void AttachWindow(CVqAVBarsWindow* window) { mWindow = window; }
    AVOutlookBar Handle() { return reinterpret_cast<AVOutlookBar>(this); }
    static CVqAVOutlookBar* FromHandle(AVOutlookBar bar, CVqAVApp& app);

    BarPaneRecord* GetPane(ASAtom id);
    // The existing record of id, else a new one whose tab starts hidden;
    // null when the tab cannot be added.
    BarPaneRecord* AddPane(ASAtom id, void* window, const char* title, AVIcon icon);
    // Shows or hides the pane's tab, then the bar; -1 for a pane that is
    // not this bar's.
    ASInt32 ActivatePane(BarPaneRecord* pane, bool show);
    bool IsPaneActive(const BarPaneRecord* pane) const;
    // The bar shows exactly while a document is active and a tab shows.
    void UpdateVisibility();
    bool Visible() const { return mVisible; }
    bool Owns(const BarPaneRecord* pane) const;

private:
    CVqAVApp& mApp;
    CVqAVBarsWindow* mWindow = nullptr;
    std::vector<std::unique_ptr<BarPaneRecord>> mPanes;
    ASInt32 mSerial = kFirstSerial;
    bool mVisible = false;
};

// The review bar: not a window of its own, but the panes it docks.
class CVqAVReviewBar {
public:
    static constexpr ASInt32 kFirstSerial = 22301;
    static constexpr const char* kMenuName = "AVReviewBar:Menu";

    explicit CVqAVReviewBar(CVqAVApp& app) : mApp(app) {}
    virtual ~CVqAVReviewBar() = default;
    void AttachWindow(CVqAVBarsWindow* window) { mWindow = window; }
    AVReviewBar Handle() { return reinterpret_cast<AVReviewBar>(this); }
    static CVqAVReviewBar* FromHandle(AVReviewBar bar, CVqAVApp& app);

    BarPaneRecord* GetPane(ASAtom id);
    BarPaneRecord* AddPane(ASAtom id, void* window, const char* caption, AVIcon icon);
    void ShowPane(BarPaneRecord* pane, bool show);
    // Whether a pane shown while a document is active slides in from the
    // bottom edge.
    void SetAutoHide(bool value) { mAutoHide = value; }
    bool AutoHide() const { return mAutoHide; }
    bool Owns(const BarPaneRecord* pane) const;

private:
    CVqAVApp& mApp;
    CVqAVBarsWindow* mWindow = nullptr;
    std::vector<std::unique_ptr<BarPaneRecord>> mPanes;
    ASInt32 mSerial = kFirstSerial;
    bool mAutoHide = true;
};

// Makes the two bars' menus (empty titles, the host as owner) and lists
// them first among the application's menus.
void CreateBarMenus(CVqAVApp& app);
