/*
 * Fills the frame's status bar with page navigation, layout, fit and zoom controls and keeps them
 * in step with the active view. UpdateStatusBarForView carries the view's page and zoom to the
 * controls, while GoToTypedPage and OnZoomSlider carry the user's input to the view and then show
 * what the view reports. The view is fetched through mActiveView each time, and without an open
 * document these methods do nothing. Relayout sets the pane widths and runs again whenever the
 * bar's size or a caption changes.
 */
#include "formfiller/ui/CFormStatusBar.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/statusbr.h>

#include "formfiller/app/CFormwiseFrameRules.h"
#include "formfiller/ui/CChildFrame.h"
#include "host/viewer/CVqAVStatusBar.h"
#include "platform/ui/VqUiIcons.h"
#include "platform/ui/VqUiMainFrame.h"
#include "platform/ui/VqUiStatusPanes.h"

namespace {

constexpr int kFwPageBoxWidth = 75;
// FormwiseLayoutImage's result indexes this list, so their orders must agree. It is not the order
// of the layout menu, which puts Facing before Facing Continuous.
const char* const kFwLayoutIcons[] = {"layout-single", "layout-continuous", "layout-continuous-facing",
                                      "layout-facing"};
const char* const kFwFitIcons[] = {"actual-size", "fit-page", "fit-width"};

}  // namespace

CFormStatusBar::CFormStatusBar(vq::ui::MainFrame& frame, std::function<CChildView*()> activeView)
    : mFrame(frame), mActiveView(std::move(activeView))
{
    wxStatusBar* bar = frame.GetStatusBar();
    std::vector<int> widths(kPaneCount, 0);
    // In a wxStatusBar a negative width marks a pane that takes the space left over. The other
    // panes start at 0 and get their widths from the Relayout at the end.
    widths[kGapPane] = -1;
    frame.SetStatusPanes(widths);

    auto* navigation = new vq::ui::NavigationGroup(
        bar,
        {kFwCmdFirstPage, kFwCmdPreviousPage, kFwCmdPageBox, kFwCmdNextPage, kFwCmdLastPage, kFwCmdPreviousView,
         kFwCmdNextView},
        kFwPageBoxWidth);
    mNavigation = navigation;
    mPageBox = navigation->Box();
    frame.SetStatusPaneWindow(kNavigationPane, mNavigation);

    mLayoutButton = vq::ui::StatusMenuButton(
        bar, kFwCmdSingle, "", kFwLayoutIcons[0], "Page Layout",
        {{-1, "Page Display Mode"},
         {kFwCmdSingle, "Single", false, "layout-single"},
         {kFwCmdContinuous, "Continuous", false, "layout-continuous"},
         {kFwCmdFacing, "Facing", false, "layout-facing"},
         {kFwCmdFacingContinuous, "Facing Continuous", false, "layout-continuous-facing"}});
    frame.SetStatusPaneWindow(kLayoutPane, mLayoutButton);
    mFitButton = vq::ui::StatusMenuButton(bar, kFwCmdFit, "", kFwFitIcons[0], "Fit",
                                          {{-1, "Make Page Zoom Level"},
                                           {kFwCmdActualSize, "Actual Size", false, "actual-size"},
                                           {kFwCmdFitPage, "Fit Page", false, "fit-page"},
                                           {kFwCmdFitWidth, "Fit Width", false, "fit-width"}});
    frame.SetStatusPaneWindow(kFitPane, mFitButton);
    mZoomButton = vq::ui::StatusMenuButton(bar, kFwCmdZoomButton, "100 %", nullptr, "Zoom",
                                           {{32914, "1600%"},
                                            {32915, "800%"},
                                            {32916, "400%"},
                                            {32917, "200%"},
                                            {32918, "150%"},
                                            {32919, "125%"},
                                            {32920, "100%"},
                                            {32921, "75%"},
                                            {32922, "50%"},
                                            {32923, "25%"},
                                            {32924, "12.5%"},
                                            {0, ""},
                                            {kFwCmdZoomTo, "Zoom to..."}});
    frame.SetStatusPaneWindow(kZoomPane, mZoomButton);
    mSlider = new vq::ui::ZoomSlider(bar, kFwCmdSlider);
    mSlider->SetSliderPos(500);
    // A track of 100 pixels leaves room for the page display and fit
    // buttons beside the centred navigation group on a frame 1,024 wide.
    mSlider->SetTrackLength(100);
    frame.SetStatusPaneWindow(kSliderPane, mSlider);

    bar->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        // Skipped first so that the status bar's own size handling still runs; the panes are then
        // measured for the new width.
        e.Skip();
        Relayout();
    });
    // Comes last because Relayout asks all five controls for their best size and so needs every
    // one of them to exist.
    Relayout();
}

// Measures the controls, lets LayOutStatusBar decide what fits into the bar, and turns its answer
// into pane widths.
void CFormStatusBar::Relayout()
{
    wxStatusBar* bar = mFrame.GetStatusBar();
    StatusBarWidths w;
    w.client = bar->GetClientSize().x;
    // Room for the size grip, taken as a square of the bar's height. A maximized frame reserves
    // none.
    w.grip = mFrame.IsMaximized() ? 0 : bar->GetClientSize().y;
    w.navigation = mNavigation->GetBestSize().x;
    w.slider = mSlider->GetBestSize().x;
    w.zoom = mZoomButton->GetBestSize().x;
    w.fit = mFitButton->GetBestSize().x;
    w.layout = mLayoutButton->GetBestSize().x;
    const StatusBarPlacement p = LayOutStatusBar(w, false);
    std::vector<int> widths(kPaneCount, 0);
    // An empty pane before the navigation group centres it.
    widths[kLeadPane] = p.navigationShown ? std::max(0, p.navX) : 0;
    // A part that does not fit gets width 0 and its pane stays, so the pane numbers used for the
    // windows remain valid.
    widths[kNavigationPane] = p.navigationShown ? w.navigation : 0;
    widths[kGapPane] = -1;
    widths[kLayoutPane] = p.layoutShown ? w.layout : 0;
    widths[kFitPane] = p.fitShown ? w.fit : 0;
    // The placement has no say over this pane: the zoom button keeps its width however narrow the
    // bar is.
    widths[kZoomPane] = w.zoom;
    widths[kSliderPane] = p.sliderShown ? w.slider : 0;
    mFrame.ResizeStatusPanes(widths);
}

void CFormStatusBar::SetDocumentsPresent(bool present)
{
    mDocumentsPresent = present;
    ApplyVisibility();
}

void CFormStatusBar::ApplyVisibility()
{
    wxStatusBar* bar = mFrame.GetStatusBar();
    // UpdateStatusBarForView comes through here on each update, so an unchanged state must return
    // early; otherwise each one would lay out the whole frame again.
    if (bar->IsShown() == mDocumentsPresent)
        return;
    bar->Show(mDocumentsPresent);
    // Showing or hiding the bar changes the room left for the frame's content, and the size event
    // makes the frame lay itself out anew.
    mFrame.SendSizeEvent();
}

void CFormStatusBar::RefreshPageBox(CChildView& view)
{
    mPageLabelNumber = -1;
    mPageBox->SetPageText(FormwisePageBoxText(view.CurrentPage(), view.PageCount()));
    // The new text may alter the group's best size, so the group is arranged first and the panes
    // are measured after it.
    mNavigation->Layout();
    Relayout();
}

void CFormStatusBar::UpdateStatusBarForView()
{
    CChildView* view = mActiveView();
    if (!view || !view->HasDocument())
        return;
    RefreshPageBox(*view);
    const int percent = view->ZoomPercent();
    // The percentage becomes a factor, 150 giving 1.5, and the position is held within the track
    // for zooms beyond its ends.
    mSlider->SetSliderPos(std::clamp(ZoomToSliderPos(percent / 100.0), 0, vq::ui::ZoomSlider::kRange));
    const wxString caption = wxString::Format("%d%%", percent);  // as the ribbon's update writes it
    // Relabelling only on a real change spares a layout on each update. A change such as "100%" to
    // "1600%" widens the button, so the panes are measured again. The constructor's "100 %" has a
    // space, so the first update replaces it.
    if (mZoomButton->GetLabel() != caption) {
        mZoomButton->SetLabel(caption);
        Relayout();
    }
    ApplyVisibility();
}

void CFormStatusBar::GoToTypedPage()
{
    CChildView* view = mActiveView();
    if (!view || !view->HasDocument())
        return;
    // The current page and the page count go along with the text because the rules need them to
    // judge it. No index means that the view stays where it is.
    if (const std::optional<int> index =
            FormwiseTypedPageIndex(mPageBox->GetPageText(), view->CurrentPage(), view->PageCount()))
        view->GoToPage(*index);
    // A text that names no page gives way to the current page's.
    RefreshPageBox(*view);
}

void CFormStatusBar::OnZoomSlider()
{
    CChildView* view = mActiveView();
    if (!view || !view->HasDocument())
        return;
    // The part pressed matters as well as the position, so the rules are given both, together with
    // the present zoom. No value means nothing to change.
    const std::optional<double> zoom =
        FormwiseSliderZoom(view->ZoomPercent(), mSlider->PressedPart(), mSlider->GetSliderPos());
    // Reset before the early return, so that a press on another part is not taken up again by the
    // next slider event.
    mSlider->SetPressedPart(vq::ui::kZoomSliderThumb);
    if (!zoom)
        return;
    // The cast cuts off decimals, and a product can fall just short of a whole number: 1.15 * 100
    // is 114.99999999999999 and would become 114. The tiny addition makes it 115.
    view->SetZoomPercent(static_cast<int>(*zoom * 100 + 1e-9));
    mSlider->SetSliderPos(std::clamp(ZoomToSliderPos(*zoom), 0, vq::ui::ZoomSlider::kRange));
    UpdateStatusBarForView();
}

void CFormStatusBar::SetFitButtonImage(int command)
{
    // The index must lie between 0 and 2, the entries of kFwFitIcons; a longer list of fit
    // commands needs its icon there too.
    mFitButton->SetBitmap(vq::ui::IconBundle(kFwFitIcons[FormwiseFitImage(command)]));
}

void CFormStatusBar::SetLayoutButtonImage(int command)
{
    // Here the index must lie between 0 and 3. Only the button's picture changes; the view's
    // layout is not touched.
    mLayoutButton->SetBitmap(vq::ui::IconBundle(kFwLayoutIcons[FormwiseLayoutImage(command)]));
}
