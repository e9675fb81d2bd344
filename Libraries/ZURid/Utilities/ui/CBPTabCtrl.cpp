#include "Libraries/ZURid/Utilities/ui/CBPTabCtrl.h"

#include "Libraries/ZURid/Utilities/ui/CBPTabPanel.h"

namespace ZURID_NS {

CBPTabCtrl::~CBPTabCtrl()
{
    // The pages belong to the dialog (often as its members): hand them back
    // to it so that the notebook's own destruction does not delete them.
    for (ASInt32 i = GetPageCount(); i > 0; --i)
        RemovePage(i - 1);
    wxWindow* owner = GetParent();
    const wxWindowList children = GetChildren();
    for (wxWindow* child : children) {
        if (owner && !child->IsTopLevel())
            child->Reparent(owner);
    }
}

int CBPTabCtrl::AddPanel(wxWindow* page, const std::string& title)
{
    // Sixteen pages would overrun the page list: refused instead.
    if (!page || mCount >= kMaxPanels)
        return -1;
    const wxString text = wxString::FromUTF8(title);
    if (page->GetParent() != this)
        page->Reparent(this);
    page->SetLabel(text);
    // A page hidden when it was removed is shown again: the notebook shows
    // no tab for a hidden page, and hides the pages it does not show itself.
    page->Show();
    // The first tab becomes the selected one, as a tab control selects its
    // first item.
    if (!InsertPage(mCount, page, text, mCount == 0))
        return -1;
    mPages[mCount] = page;
    return mCount++;
}

wxWindow* CBPTabCtrl::GetCurrentPanel() const
{
    const int sel = GetSelection();
    return (sel >= 0 && sel < mCount) ? mPages[sel] : nullptr;
}

void CBPTabCtrl::LayoutCurrentPanel()
{
    // The notebook places its pages over its display area; the selected page
    // is the one shown.
    const wxRect area(wxPoint(0, 0), GetClientSize());
    for (ASInt32 i = 0; i < mCount; ++i) {
        if (mPages[i])
            mPages[i]->SetSize(area.GetSize());
    }
    SendSizeEvent();
    if (wxWindow* current = GetCurrentPanel())
        current->Show();
}

void CBPTabCtrl::ShowPanel(ASInt32 index)
{
    if (index < 0 || index >= mCount)
        return;
    // The notebook shows the selected page and hides the others. Before the
    // dialog is on screen the notebook forgets a selection when it is first
    // shown, so the choice is applied again at the first idle time after.
    if (mPages[index])
        mPages[index]->Show();
    ChangeSelection(index);
    if (!IsShownOnScreen()) {
        if (mWanted < 0)
            Bind(wxEVT_IDLE, &CBPTabCtrl::OnIdle, this);
        mWanted = index;
    }
}

void CBPTabCtrl::RemoveAllPanels()
{
    mWanted = -1;
    for (ASInt32 i = GetPageCount(); i > 0; --i)
        RemovePage(i - 1);
    for (ASInt32 i = 0; i < mCount; ++i) {
        if (mPages[i])
            mPages[i]->Hide();
        mPages[i] = nullptr;
    }
    mCount = 0;
}

void CBPTabCtrl::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    if (mWanted < 0 || !IsShownOnScreen())
        return;
    // The notebook settles its first page over a few idle passes after it is
    // mapped; the choice is made again until it holds (a bounded number of
    // times, in case the notebook never takes it).
    if (mWanted < mCount && GetSelection() != mWanted && ++mWantedTries < 50) {
        if (mPages[mWanted])
            mPages[mWanted]->Show();
        ChangeSelection(mWanted);
        event.RequestMore();
        return;
    }
    mWanted = -1;
    mWantedTries = 0;
    Unbind(wxEVT_IDLE, &CBPTabCtrl::OnIdle, this);
}

bool CBPTabCtrl::ValidatePanels()
{
    for (wxWindow* page : mPages) {
        if (page && !page->Validate())
            return false;
    }
    return true;
}

void CBPTabCtrl::ApplyPanels()
{
    for (wxWindow* page : mPages) {
        if (auto* panel = dynamic_cast<CBPTabPanel*>(page))
            panel->Apply();
    }
}

void CBPTabCtrl::NotifyPanels(ASInt32 value)
{
    for (ASInt32 i = 0; i < mCount; ++i) {
        if (auto* panel = dynamic_cast<CBPTabPanel*>(mPages[i]))
            panel->NotifyPanel(value);
    }
}

ASInt32 CBPTabCtrl::OpenAtTab(ASInt32 requested)
{
    if (mCount == 0)
        return -1;
    LayoutCurrentPanel();
    // A start tab at or beyond the count would select a tab that does not
    // exist: the last one is used.
    ASInt32 index = requested >= mCount ? mCount - 1 : requested;
    if (index < 0)
        index = 0;
    ShowPanel(index);
    return index;
}

}  // namespace ZURID_NS
