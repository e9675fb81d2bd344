/*
 * Keeps the pane records of the navigation bar and the review bar and passes each change on to the
 * main window when there is one. The bars own their records and hand out plain pointers, which are
 * checked against the list with Owns before a pane is shown or hidden. Without a window the
 * records are still kept and updated. The navigation bar as a whole shows only with a document
 * open, whereas review panes are shown or hidden one by one.
 */
#include "host/viewer/CVqAVBars.h"

#include "host/app/CVqAVApp.h"

namespace {

template <class Panes>
BarPaneRecord* FindPane(Panes& panes, ASAtom id)
{
    // Ids are compared by their low 16 bits, so two that differ only above those name the same
    // pane.
    for (auto& p : panes)
        if (static_cast<ASUns16>(p->id) == static_cast<ASUns16>(id))
            return p.get();
    return nullptr;
}

template <class Panes>
bool Holds(const Panes& panes, const BarPaneRecord* pane)
{
    // Compares addresses and never reads through pane, so a pointer that is not one of the bar's
    // can be tested as well.
    for (const auto& p : panes)
        if (p.get() == pane)
            return true;
    return false;
}

}  // namespace

CVqAVOutlookBar* CVqAVOutlookBar::FromHandle(AVOutlookBar bar, CVqAVApp& app)
{
    CVqAVOutlookBar& own = app.AppFrame().OutlookBar();
    return bar == own.Handle() ? &own : nullptr;
}

bool CVqAVOutlookBar::Owns(const BarPaneRecord* pane) const { return pane && Holds(mPanes, pane); }

BarPaneRecord* CVqAVOutlookBar::GetPane(ASAtom id) { return FindPane(mPanes, id); }

BarPaneRecord* CVqAVOutlookBar::AddPane(ASAtom id, void* window, const char* title, AVIcon icon)
{
    // Adding an id twice gives back the first record; the new window, title and icon are ignored.
    if (BarPaneRecord* existing = GetPane(id))
        return existing;
    // The tab comes before the record, so a refusal by the window leaves the list unchanged.
    if (mWindow && !mWindow->AddNavigationTab(window, title ? title : "", icon))
        return nullptr;
    auto record = std::make_unique<BarPaneRecord>();
    record->id = id;
    record->window = window;
    record->serial = mSerial++;
    mPanes.push_back(std::move(record));
    return mPanes.back().get();
}

ASInt32 CVqAVOutlookBar::ActivatePane(BarPaneRecord* pane, bool show)
{
    if (!Owns(pane))
        return -1;
    if (pane->shown != show) {
        pane->shown = show;
        if (mWindow)
            mWindow->ShowNavigationTab(pane->window, show);
    }
    // Runs even when the flag did not change, because the bar's visibility depends on the active
    // document as well.
    UpdateVisibility();
    return 0;
}

bool CVqAVOutlookBar::IsPaneActive(const BarPaneRecord* pane) const { return Owns(pane) && pane->shown; }

void CVqAVOutlookBar::UpdateVisibility()
{
    bool anyShown = false;
    for (const auto& p : mPanes)
        anyShown = anyShown || p->shown;
    // One shown pane is enough, but without an active document the bar is hidden while the panes
    // keep their flags for the next update.
    mVisible = mApp.ActiveDocument() != nullptr && anyShown;
    if (mWindow)
        mWindow->ShowNavigationBar(mVisible);
}

CVqAVReviewBar* CVqAVReviewBar::FromHandle(AVReviewBar bar, CVqAVApp& app)
{
    CVqAVReviewBar& own = app.AppFrame().ReviewBar();
    return bar == own.Handle() ? &own : nullptr;
}

bool CVqAVReviewBar::Owns(const BarPaneRecord* pane) const { return pane && Holds(mPanes, pane); }

BarPaneRecord* CVqAVReviewBar::GetPane(ASAtom id) { return FindPane(mPanes, id); }

BarPaneRecord* CVqAVReviewBar::AddPane(ASAtom id, void* window, const char* caption, AVIcon icon)
{
    if (BarPaneRecord* existing = GetPane(id))
        return existing;
    if (mWindow) {
        // The window of the first pane goes along with each later one; it is null when this pane
        // is the first.
        void* first = mPanes.empty() ? nullptr : mPanes.front()->window;
        if (!mWindow->DockReviewPane(window, caption ? caption : "", icon, first))
            return nullptr;
        // One flag serves the whole bar, so the pane docked last decides it for all of them.
        mAutoHide = mWindow->ReviewPaneAutoHidden(window);
    }
    auto record = std::make_unique<BarPaneRecord>();
    record->id = id;
    record->window = window;
    record->serial = mSerial++;
    mPanes.push_back(std::move(record));
    return mPanes.back().get();
}

void CVqAVReviewBar::ShowPane(BarPaneRecord* pane, bool show)
{
    if (!Owns(pane))
        return;
    // Auto-hiding is asked for only when a pane is being shown with a document open; hiding a pane
    // passes false.
    const bool autoHide = show && mAutoHide && mApp.ActiveDocument() != nullptr;
    pane->shown = show;
    if (mWindow)
        mWindow->ShowReviewPane(pane->window, show, autoHide);
}

void CreateBarMenus(CVqAVApp& app)
{
    CVqAVMenuList& menus = app.Menus();
    for (const char* name : {CVqAVOutlookBar::kMenuName, CVqAVReviewBar::kMenuName}) {
        AVMenu menu = menus.NewMenu("", name, app.Owner());
        // A menu that could not be made is skipped and the other one is still tried.
        if (!menu)
            continue;
        menus.Add(menu, 0);
        // The count is lowered only once the menu has been added to the list, and the menu is not
        // used here after that.
        --menu->refCount;
    }
}
