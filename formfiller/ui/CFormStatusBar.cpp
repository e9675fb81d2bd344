#include "formfiller/ui/CFormStatusBar.h"

#include <algorithm>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "formfiller/app/CFormwiseFrameRules.h"
#include "formfiller/ui/CChildFrame.h"
#include "host/viewer/CVqAVStatusBar.h"
#include "platform/ui/VqUiIcons.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMainFrame.h"
#include "platform/ui/VqUiStatusPanes.h"

namespace {

using vq::ui::WxId;

constexpr int kFwPageBoxWidth = 75;
const char* const kFwLayoutIcons[] = {"layout-single", "layout-continuous", "layout-continuous-facing",
                                      "layout-facing"};
const char* const kFwFitIcons[] = {"actual-size", "fit-page", "fit-width"};

struct FwMenuRow {
    int command;  // 0: a separator; -1: a label
    const char* text;
    const char* icon;
};

// A button showing an image that opens its list below itself; the choices
// go to the frame as commands.
wxButton* FwListButton(wxWindow* parent, int command, const wxString& label, const char* icon, const char* tip,
                       std::vector<FwMenuRow> rows)
{
    auto* button = new wxButton(parent, WxId(command), label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    if (icon)
        button->SetBitmap(vq::ui::IconBundle(icon));
    if (tip)
        button->SetToolTip(tip);
    button->Bind(wxEVT_BUTTON, [button, rows](wxCommandEvent&) {
        wxMenu menu;
        for (const FwMenuRow& row : rows) {
            if (row.command == 0) {
                menu.AppendSeparator();
            } else if (row.command < 0) {
                menu.Append(wxID_ANY, wxString::FromUTF8(row.text))->Enable(false);
            } else {
                wxMenuItem* item = menu.Append(WxId(row.command), wxString::FromUTF8(row.text));
                if (row.icon) {
                    item->SetBitmap(vq::ui::IconBundle(row.icon));
                    vq::ui::ShowMenuImage(item);
                }
            }
        }
        button->PopupMenu(&menu, 0, button->GetSize().y);
    });
    return button;
}

wxBitmapButton* FwCommandButton(wxWindow* parent, int command, const char* icon, const char* tip)
{
    auto* button = new wxBitmapButton(parent, WxId(command), vq::ui::IconBundle(icon), wxDefaultPosition,
                                      wxDefaultSize, wxBU_EXACTFIT | wxBORDER_NONE);
    button->SetToolTip(tip);
    button->Bind(wxEVT_BUTTON, [button, command](wxCommandEvent&) { vq::ui::SendCommand(button, command); });
    return button;
}

}  // namespace

CFormStatusBar::CFormStatusBar(vq::ui::MainFrame& frame, std::function<CChildView*()> activeView)
    : mFrame(frame), mActiveView(std::move(activeView))
{
    wxStatusBar* bar = frame.GetStatusBar();
    std::vector<int> widths(kPaneCount, 0);
    widths[kGapPane] = -1;
    frame.SetStatusPanes(widths);

    mNavigation = new wxPanel(bar, wxID_ANY);
    auto* nav = new wxBoxSizer(wxHORIZONTAL);
    nav->Add(FwCommandButton(mNavigation, kFwCmdFirstPage, "page-first", "First Page"), 0, wxALIGN_CENTER_VERTICAL);
    nav->Add(FwCommandButton(mNavigation, kFwCmdPreviousPage, "page-previous", "Previous Page"), 0,
             wxALIGN_CENTER_VERTICAL);
    mPageBox = new vq::ui::PageBox(mNavigation, kFwCmdPageBox);
    mPageBox->SetPageCount(0);
    mPageBox->Entry()->SetMinSize(wxSize(kFwPageBoxWidth, -1));
    mPageBox->Entry()->SetWindowStyleFlag(mPageBox->Entry()->GetWindowStyleFlag() | wxTE_CENTRE);
    nav->Add(mPageBox, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 2);
    nav->Add(FwCommandButton(mNavigation, kFwCmdNextPage, "page-next", "Next Page"), 0, wxALIGN_CENTER_VERTICAL);
    nav->Add(FwCommandButton(mNavigation, kFwCmdLastPage, "page-last", "Last Page"), 0, wxALIGN_CENTER_VERTICAL);
    nav->Add(FwCommandButton(mNavigation, kFwCmdPreviousView, "view-back", "Previous View"), 0,
             wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    nav->Add(FwCommandButton(mNavigation, kFwCmdNextView, "view-forward", "Next View"), 0, wxALIGN_CENTER_VERTICAL);
    mNavigation->SetSizer(nav);
    frame.SetStatusPaneWindow(kNavigationPane, mNavigation);

    mLayoutButton = FwListButton(bar, kFwCmdSingle, "", kFwLayoutIcons[0], "Page Layout",
                                 {{-1, "Page Display Mode", nullptr},
                                  {kFwCmdSingle, "Single", "layout-single"},
                                  {kFwCmdContinuous, "Continuous", "layout-continuous"},
                                  {kFwCmdFacing, "Facing", "layout-facing"},
                                  {kFwCmdFacingContinuous, "Facing Continuous", "layout-continuous-facing"}});
    frame.SetStatusPaneWindow(kLayoutPane, mLayoutButton);
    mFitButton = FwListButton(bar, kFwCmdFit, "", kFwFitIcons[0], "Fit",
                              {{-1, "Make Page Zoom Level", nullptr},
                               {kFwCmdActualSize, "Actual Size", "actual-size"},
                               {kFwCmdFitPage, "Fit Page", "fit-page"},
                               {kFwCmdFitWidth, "Fit Width", "fit-width"}});
    frame.SetStatusPaneWindow(kFitPane, mFitButton);
    mZoomButton = FwListButton(bar, kFwCmdZoomButton, "100 %", nullptr, "Zoom",
                               {{32914, "1600%", nullptr},
                                {32915, "800%", nullptr},
                                {32916, "400%", nullptr},
                                {32917, "200%", nullptr},
                                {32918, "150%", nullptr},
                                {32919, "125%", nullptr},
                                {32920, "100%", nullptr},
                                {32921, "75%", nullptr},
                                {32922, "50%", nullptr},
                                {32923, "25%", nullptr},
                                {32924, "12.5%", nullptr},
                                {0, nullptr, nullptr},
                                {kFwCmdZoomTo, "Zoom to...", nullptr}});
    frame.SetStatusPaneWindow(kZoomPane, mZoomButton);
    mSlider = new vq::ui::ZoomSlider(bar, kFwCmdSlider);
    mSlider->SetSliderPos(500);
    // A track of 100 pixels leaves room for the page display and fit
    // buttons beside the centred navigation group on a frame 1,024 wide.
    constexpr int kFwSliderTrack = 100;
    mSlider->SetMinSize(wxSize(kFwSliderTrack + mSlider->Slider()->GetBestSize().x +
                                   mSlider->StepUpButton()->GetBestSize().x * 2,
                               -1));
    frame.SetStatusPaneWindow(kSliderPane, mSlider);

    bar->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        Relayout();
    });
    Relayout();
}

void CFormStatusBar::Relayout()
{
    wxStatusBar* bar = mFrame.GetStatusBar();
    StatusBarWidths w;
    w.client = bar->GetClientSize().x;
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
    widths[kNavigationPane] = p.navigationShown ? w.navigation : 0;
    widths[kGapPane] = -1;
    widths[kLayoutPane] = p.layoutShown ? w.layout : 0;
    widths[kFitPane] = p.fitShown ? w.fit : 0;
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
    if (bar->IsShown() == mDocumentsPresent)
        return;
    bar->Show(mDocumentsPresent);
    mFrame.SendSizeEvent();
}

void CFormStatusBar::RefreshPageBox(CChildView& view)
{
    mPageLabelNumber = -1;
    mPageBox->SetPageText(FormwisePageBoxText(view.CurrentPage(), view.PageCount()));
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
    mSlider->SetSliderPos(std::clamp(ZoomToSliderPos(percent / 100.0), 0, vq::ui::ZoomSlider::kRange));
    const wxString caption = wxString::Format("%d%%", percent);  // as the ribbon's update writes it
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
    const std::optional<double> zoom =
        FormwiseSliderZoom(view->ZoomPercent(), mSlider->PressedPart(), mSlider->GetSliderPos());
    mSlider->SetPressedPart(vq::ui::kZoomSliderThumb);
    if (!zoom)
        return;
    view->SetZoomPercent(static_cast<int>(*zoom * 100 + 1e-9));
    mSlider->SetSliderPos(std::clamp(ZoomToSliderPos(*zoom), 0, vq::ui::ZoomSlider::kRange));
    UpdateStatusBarForView();
}

void CFormStatusBar::SetFitButtonImage(int command)
{
    mFitButton->SetBitmap(vq::ui::IconBundle(kFwFitIcons[FormwiseFitImage(command)]));
}

void CFormStatusBar::SetLayoutButtonImage(int command)
{
    mLayoutButton->SetBitmap(vq::ui::IconBundle(kFwLayoutIcons[FormwiseLayoutImage(command)]));
}
