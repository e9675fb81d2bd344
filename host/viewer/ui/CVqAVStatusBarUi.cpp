/*
 * Fills the frame's status bar with find, navigation, layout, fit, zoom and slider controls and
 * keeps the pane widths in step with them. The constructor builds each control and hands it to its
 * pane, then makes the first layout. Relayout does all later sizing: it gathers best sizes through
 * Widths, lets LayOutStatusBar decide what fits, and applies the result. Changes that can alter a
 * control's width, such as a new page text or zoom label, end in Relayout. The find group's state
 * is remembered there for the methods that ask about it.
 */
#include "host/viewer/ui/CVqAVStatusBarUi.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/richtooltip.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "host/viewer/CVqAVFindText.h"
#include "host/viewer/ui/CZoomDlg.h"
#include "platform/ui/VqUiIcons.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMainFrame.h"
#include "platform/ui/VqUiStatusPanes.h"

namespace {

using vq::ui::WxId;

constexpr int kMinPageBoxWidth = 75;

// SetLayoutImage and SetFitImage index these two tables by image number, so the order matters, and
// their clamps (0 to 3 and 0 to 2) must follow the table lengths.
const char* const kLayoutIcons[] = {"layout-single", "layout-continuous", "layout-continuous-facing", "layout-facing"};
const char* const kFitIcons[] = {"actual-size", "fit-page", "fit-width"};

}  // namespace

CVqAVStatusBarUi::CVqAVStatusBarUi(vq::ui::MainFrame& frame) : mFrame(frame)
{
    wxStatusBar* bar = frame.GetStatusBar();
    std::vector<int> widths(kPaneCount, 0);
    // By the wxStatusBar convention a negative width is a share of the space left over, so the gap
    // takes what the fixed panes leave. The others stay at zero until Relayout runs at the end of
    // the constructor.
    widths[kGapPane] = -1;
    frame.SetStatusPanes(widths);

    // The find group: label, box, options, previous and next.
    mFindGroup = new wxPanel(bar, wxID_ANY);
    auto* find = new wxBoxSizer(wxHORIZONTAL);
    find->Add(new wxStaticText(mFindGroup, wxID_ANY, "   Find:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    mFindBox = new wxTextCtrl(mFindGroup, WxId(kCmdFindBox), "", wxDefaultPosition, wxSize(100, -1),
                              wxTE_PROCESS_ENTER);
    // Enter raises this event only because the box was made with wxTE_PROCESS_ENTER.
    mFindBox->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { vq::ui::SendCommand(mFindBox, kCmdFindBox); });
    find->Add(mFindBox, 0, wxALIGN_CENTER_VERTICAL);
    find->Add(vq::ui::StatusMenuButton(mFindGroup, kCmdFindOptions, "", "gear", nullptr,
                                       {{kCmdFindWholeWords, "Whole words only", true},
                                        {kCmdFindCaseSensitive, "Case-sensitive", true},
                                        {0, ""},
                                        {kCmdFindIncludeBookmarks, "Include bookmarks", true},
                                        {kCmdFindIncludeComments, "Include comments", true}}),
              0, wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
    find->Add(vq::ui::StatusCommandButton(mFindGroup, kCmdFindPrevious, "page-previous", "Find Previous"), 0,
              wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
    find->Add(vq::ui::StatusCommandButton(mFindGroup, kCmdFindNext, "page-next", "Find Next"), 0,
              wxALIGN_CENTER_VERTICAL);
    mFindGroup->SetSizer(find);
    frame.SetStatusPaneWindow(kFindPane, mFindGroup);

    // The navigation group.
    auto* navigation = new vq::ui::NavigationGroup(
        bar,
        {kCmdFirstPage, kCmdPreviousPage, kCmdPageBox, kCmdNextPage, kCmdLastPage, kCmdPreviousViewButton,
         kCmdNextViewButton},
        kMinPageBoxWidth);
    mNavigation = navigation;
    mPageBox = navigation->Box();
    frame.SetStatusPaneWindow(kNavigationPane, mNavigation);

    // Turns a table of menu entries into button rows; the generic parameter lets one lambda serve
    // both the layout and the fit table.
    const auto rows = [](const auto& entries) {
        std::vector<vq::ui::StatusMenuRow> made;
        for (const StatusMenuEntry& entry : entries)
            made.push_back({entry.command, StatusMenuText(entry)});
        return made;
    };
    mLayoutButton = vq::ui::StatusMenuButton(bar, kCmdPageLayoutButton, "", kLayoutIcons[0], "Page Display Mode",
                                             rows(kPageLayoutMenu));
    frame.SetStatusPaneWindow(kLayoutPane, mLayoutButton);
    mFitButton = vq::ui::StatusMenuButton(bar, kCmdFitButton, "", kFitIcons[0], "Make Page Zoom Level", rows(kFitMenu));
    frame.SetStatusPaneWindow(kFitPane, mFitButton);
    mZoomButton = vq::ui::StatusMenuButton(bar, kCmdZoomButton, "100%", nullptr, nullptr,
                                           {{33051, "1600%"},
                                            {33052, "800%"},
                                            {33053, "400%"},
                                            {33054, "200%"},
                                            {33055, "150%"},
                                            {33056, "125%"},
                                            {33057, "100%"},
                                            {33058, "75%"},
                                            {33059, "50%"},
                                            {33060, "25%"},
                                            {33061, "12.5%"},
                                            {0, ""},
                                            {kCmdZoomTo, "Zoom to..."}});
    frame.SetStatusPaneWindow(kZoomPane, mZoomButton);
    mSlider = new vq::ui::ZoomSlider(bar, kCmdZoomSlider);
    // The track is long enough that the two closest zoom steps (100% and
    // 125%, 25 of the 1,000 positions) lie a visible move of the thumb
    // apart; on the kit's 100 pixels, less the thumb, they were 2 apart.
    constexpr int kStepPixels = 5;
    // With 1,000 positions and a smallest step of 25, this gives 1,000 * 5 / 25 = 200 pixels.
    mSlider->SetTrackLength(vq::ui::ZoomSlider::kRange * kStepPixels / SmallestZoomStepPositions());
    frame.SetStatusPaneWindow(kSliderPane, mSlider);

    bar->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        // Skipping lets the status bar's own size handling run as well.
        e.Skip();
        Relayout();
    });
    // All the controls Widths measures must exist by now.
    Relayout();
}

// Collects what LayOutStatusBar needs. It takes best sizes, not current ones, so a group whose
// pane was shrunk to zero still reports the room it needs to come back.
StatusBarWidths CVqAVStatusBarUi::Widths() const
{
    wxStatusBar* bar = mFrame.GetStatusBar();
    StatusBarWidths w;
    w.client = bar->GetClientSize().x;
    // The bar's own size grip sits at its right end unless the frame fills
    // the screen.
    w.grip = mFrame.IsMaximized() ? 0 : bar->GetClientSize().y;
    w.find = mFindGroup->GetBestSize().x;
    w.navigation = mNavigation->GetBestSize().x;
    w.slider = mSlider->GetBestSize().x;
    w.zoom = mZoomButton->GetBestSize().x;
    w.fit = mFitButton->GetBestSize().x;
    w.layout = mLayoutButton->GetBestSize().x;
    return w;
}

// Recomputes every pane width from the current best sizes. Without a model the find group counts
// as not wanted. The two find flags are stored here and nowhere else in this code, so they are as
// fresh as the last call.
void CVqAVStatusBarUi::Relayout()
{
    const StatusBarWidths w = Widths();
    const StatusBarPlacement p = LayOutStatusBar(w, mModel && mModel->FindWanted());
    mFindFits = p.findFits;
    mFindShown = p.findShown;
    std::vector<int> widths(kPaneCount, 0);
    widths[kFindPane] = p.findShown ? w.find : 0;
    // The progress pane fills the stretch between the find group and the next shown group, which
    // is the zoom button once navigation is dropped. With find 250 wide and navigation at 400 it
    // gets 150; if the two would overlap it gets 0, since a negative width would make it a
    // stretching pane.
    const int navLeft = p.navigationShown ? p.navX : p.zoomX;
    widths[kProgressPane] = std::max(0, navLeft - widths[kFindPane]);
    widths[kNavigationPane] = p.navigationShown ? w.navigation : 0;
    widths[kGapPane] = -1;
    widths[kLayoutPane] = p.layoutShown ? w.layout : 0;
    widths[kFitPane] = p.fitShown ? w.fit : 0;
    // Zoom is the one control that keeps its width in every layout; the others go to zero when
    // they do not fit or are not wanted.
    widths[kZoomPane] = w.zoom;
    widths[kSliderPane] = p.sliderShown ? w.slider : 0;
    mFrame.ResizeStatusPanes(widths);
}

bool CVqAVStatusBarUi::IsBarShown() { return mFrame.GetStatusBar()->IsShown(); }

void CVqAVStatusBarUi::ShowBar(bool show)
{
    wxStatusBar* bar = mFrame.GetStatusBar();
    if (bar->IsShown() == show)
        return;
    bar->Show(show);
    // The frame has to lay out its contents again to take up, or give back, the bar's height.
    mFrame.SendSizeEvent();
}

void CVqAVStatusBarUi::SetPageText(const std::string& text)
{
    mPageBox->SetPageText(text);
    // The text gets 32 extra pixels: one measuring 60 makes the box 92 wide, while one of 30 would
    // give 62 and is raised to 75.
    const int width = std::max(kMinPageBoxWidth, mPageBox->Entry()->GetTextExtent(wxString::FromUTF8(text)).x + 32);
    if (mPageBox->Entry()->GetMinSize().x != width) {
        mPageBox->Entry()->SetMinSize(wxSize(width, -1));
        // wxWidgets caches best sizes, so the old ones are dropped before Relayout; otherwise
        // Widths would read the navigation group's former width. Texts needing the same width skip
        // all this.
        mPageBox->InvalidateBestSize();
        mNavigation->InvalidateBestSize();
        mNavigation->Layout();
        Relayout();
    }
}

std::string CVqAVStatusBarUi::GetPageText() { return mPageBox->GetPageText(); }

void CVqAVStatusBarUi::SetSliderPos(ASInt32 position)
{
    mSlider->SetSliderPos(std::clamp(position, 0, vq::ui::ZoomSlider::kRange));
}

ASInt32 CVqAVStatusBarUi::GetSliderPos() { return mSlider->GetSliderPos(); }

ASInt32 CVqAVStatusBarUi::PressedPart() { return mSlider->PressedPart(); }

void CVqAVStatusBarUi::SetPressedPart(ASInt32 part) { mSlider->SetPressedPart(part); }

void CVqAVStatusBarUi::SetZoomText(const std::string& text)
{
    const wxString label = wxString::FromUTF8(text);
    // An unchanged label costs no layout; a changed one may alter the button's best width and so
    // moves its neighbours.
    if (mZoomButton->GetLabel() == label)
        return;
    mZoomButton->SetLabel(label);
    Relayout();
}

void CVqAVStatusBarUi::SetFitImage(ASInt32 image)
{
    // Numbers outside the table take its nearest end: 5 shows the fit-width icon, -1 the
    // actual-size one.
    mFitButton->SetBitmap(vq::ui::IconBundle(kFitIcons[std::clamp(image, 0, 2)]));
}

void CVqAVStatusBarUi::SetLayoutImage(ASInt32 image)
{
    mLayoutButton->SetBitmap(vq::ui::IconBundle(kLayoutIcons[std::clamp(image, 0, 3)]));
}

bool CVqAVStatusBarUi::FindGroupFits()
{
    // Lays out first, so the answer reflects the present bar width and not an earlier one.
    Relayout();
    return mFindFits;
}

bool CVqAVStatusBarUi::FindGroupShown() { return mFindShown; }

// The argument is not used: Relayout asks the model whether the find group is wanted, so the model
// must hold the new state before this call.
void CVqAVStatusBarUi::ShowFindGroup(bool) { Relayout(); }

void CVqAVStatusBarUi::FocusFindBox()
{
    // Focus stays where it is while the group is not shown, so typing never goes to a box of zero
    // width.
    if (mFindShown)
        mFindBox->SetFocus();
}

std::string CVqAVStatusBarUi::GetFindText() { return mFindBox->GetValue().utf8_string(); }

void CVqAVStatusBarUi::ShowFindHint(const std::string& text)
{
    wxRichToolTip tip("", wxString::FromUTF8(text));
    tip.SetIcon(wxICON_INFORMATION);
    tip.SetTimeout(3000);
    // The tip window lives on after the local object is gone, and closes by itself after the 3,000
    // milliseconds set above.
    tip.ShowFor(mFindBox);
}

bool CVqAVStatusBarUi::RunZoomDialog(double percent, double& value)
{
    CZoomDlg dialog(percent, &mFrame);
    // Leaving the dialog by anything but OK returns false and keeps value as the caller set it.
    if (dialog.DoModal() != vq::ui::kIdOk)
        return false;
    value = dialog.Value();
    return true;
}
