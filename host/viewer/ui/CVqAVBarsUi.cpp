#include "host/viewer/ui/CVqAVBarsUi.h"

#include <algorithm>

#include <wx/aui/auibook.h>

#include "platform/ui/VqUiMainFrame.h"

CVqAVBarsUi::CVqAVBarsUi(vq::ui::MainFrame& frame) : mFrame(frame)
{
    mNavigation = new wxAuiNotebook(&frame, wxID_ANY, wxDefaultPosition, wxSize(220, 400),
                                    wxAUI_NB_TOP | wxAUI_NB_TAB_MOVE | wxAUI_NB_SCROLL_BUTTONS);
    frame.Docking().AddPane(mNavigation, wxAuiPaneInfo()
                                             .Name(kNavigationPaneName)
                                             .Caption("Navigation")
                                             .Left()
                                             .Layer(1)
                                             .BestSize(220, 400)
                                             .MinSize(120, 100)
                                             .CloseButton(false)
                                             .Hide());
    frame.Docking().Update();
}

bool CVqAVBarsUi::AddNavigationTab(void* window, const std::string& title, AVIcon)
{
    auto* w = static_cast<wxWindow*>(window);
    if (!w)
        return false;
    // A tab's page belongs to the notebook, whoever made it.
    w->Reparent(mNavigation);
    w->Hide();
    mTabs.push_back({w, title, false});
    return true;
}

void CVqAVBarsUi::ShowNavigationTab(void* window, bool show)
{
    auto tab = std::find_if(mTabs.begin(), mTabs.end(), [&](const Tab& t) { return t.window == window; });
    if (tab == mTabs.end() || tab->shown == show)
        return;
    tab->shown = show;
    if (show) {
        // In the order the tabs were added.
        size_t index = 0;
        for (auto t = mTabs.begin(); t != tab; ++t)
            index += t->shown ? 1 : 0;
        mNavigation->InsertPage(index, tab->window, wxString::FromUTF8(tab->title), true);
    } else {
        const int index = mNavigation->GetPageIndex(tab->window);
        if (index != wxNOT_FOUND)
            mNavigation->RemovePage(static_cast<size_t>(index));
        tab->window->Hide();
    }
}

void CVqAVBarsUi::ShowNavigationBar(bool show)
{
    wxAuiPaneInfo& pane = mFrame.Docking().GetPane(mNavigation);
    if (!pane.IsOk() || pane.IsShown() == show)
        return;
    pane.Show(show);
    mFrame.Docking().Update();
}

bool CVqAVBarsUi::DockReviewPane(void* window, const std::string& caption, AVIcon, void* firstWindow)
{
    auto* w = static_cast<wxWindow*>(window);
    if (!w || w->GetParent() != &mFrame)
        return false;
    wxAuiPaneInfo info;
    info.Name("review" + std::to_string(++mReviewPanes))
        .Caption(wxString::FromUTF8(caption))
        .Bottom()
        .Layer(0)
        .Row(1)
        .BestSize(400, 180)
        .MinSize(100, 80)
        // Whether a review pane shows is its owner's to say, through its
        // check box and menu item: a close button of the docking kit would
        // hide it behind the owner's back and leave its box ticked.
        .CloseButton(false)
        .Hide();
    // Beside the first pane, in its row.
    if (firstWindow)
        info.Position(mReviewPanes);
    mFrame.Docking().AddPane(w, info);
    mFrame.Docking().Update();
    return true;
}

bool CVqAVBarsUi::ReviewPaneAutoHidden(void*) { return false; }

void CVqAVBarsUi::ShowReviewPane(void* window, bool show, bool)
{
    wxAuiPaneInfo& pane = mFrame.Docking().GetPane(static_cast<wxWindow*>(window));
    if (!pane.IsOk() || pane.IsShown() == show)
        return;
    // The docking kit has no sliding panes: a pane asked to slide in from
    // the bottom shows docked along the bottom edge.
    pane.Show(show);
    mFrame.Docking().Update();
    if (show)
        static_cast<wxWindow*>(window)->SetFocus();
}
