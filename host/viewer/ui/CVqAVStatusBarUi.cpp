#include "host/viewer/ui/CVqAVStatusBarUi.h"

#include <algorithm>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/richtooltip.h>
#include <wx/sizer.h>
#include <wx/slider.h>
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

const char* const kLayoutIcons[] = {"layout-single", "layout-continuous", "layout-continuous-facing", "layout-facing"};
const char* const kFitIcons[] = {"actual-size", "fit-page", "fit-width"};

struct MenuRow {
    int command;  // 0: a separator
    const char* text;
    bool check;
};

// A button that opens its menu below itself; the menu's choices go to the
// frame as commands.
wxButton* MenuButton(wxWindow* parent, int command, const wxString& label, const char* icon,
                     std::vector<MenuRow> rows)
{
    auto* button = new wxButton(parent, WxId(command), label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    if (icon)
        button->SetBitmap(vq::ui::IconBundle(icon));
    button->Bind(wxEVT_BUTTON, [button, rows](wxCommandEvent&) {
        wxMenu menu;
        for (const MenuRow& row : rows) {
            if (!row.command)
                menu.AppendSeparator();
            else if (row.check)
                menu.AppendCheckItem(WxId(row.command), wxString::FromUTF8(row.text));
            else
                menu.Append(WxId(row.command), wxString::FromUTF8(row.text));
        }
        button->PopupMenu(&menu, 0, button->GetSize().y);
    });
    return button;
}

wxBitmapButton* CommandButton(wxWindow* parent, int command, const char* icon, const char* tip)
{
    auto* button = new wxBitmapButton(parent, WxId(command), vq::ui::IconBundle(icon), wxDefaultPosition,
                                      wxDefaultSize, wxBU_EXACTFIT | wxBORDER_NONE);
    button->SetToolTip(tip);
    button->Bind(wxEVT_BUTTON, [button, command](wxCommandEvent&) { vq::ui::SendCommand(button, command); });
    return button;
}

}  // namespace

CVqAVStatusBarUi::CVqAVStatusBarUi(vq::ui::MainFrame& frame) : mFrame(frame)
{
    wxStatusBar* bar = frame.GetStatusBar();
    std::vector<int> widths(kPaneCount, 0);
    widths[kGapPane] = -1;
    frame.SetStatusPanes(widths);

    // The find group: label, box, options, previous and next.
    mFindGroup = new wxPanel(bar, wxID_ANY);
    auto* find = new wxBoxSizer(wxHORIZONTAL);
    find->Add(new wxStaticText(mFindGroup, wxID_ANY, "   Find:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    mFindBox = new wxTextCtrl(mFindGroup, WxId(kCmdFindBox), "", wxDefaultPosition, wxSize(100, -1),
                              wxTE_PROCESS_ENTER);
    mFindBox->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { vq::ui::SendCommand(mFindBox, kCmdFindBox); });
    find->Add(mFindBox, 0, wxALIGN_CENTER_VERTICAL);
    find->Add(MenuButton(mFindGroup, kCmdFindOptions, "", "gear",
                         {{kCmdFindWholeWords, "Whole words only", true},
                          {kCmdFindCaseSensitive, "Case-sensitive", true},
                          {0, nullptr, false},
                          {kCmdFindIncludeBookmarks, "Include bookmarks", true},
                          {kCmdFindIncludeComments, "Include comments", true}}),
              0, wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
    find->Add(CommandButton(mFindGroup, kCmdFindPrevious, "page-previous", "Find Previous"), 0,
              wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
    find->Add(CommandButton(mFindGroup, kCmdFindNext, "page-next", "Find Next"), 0, wxALIGN_CENTER_VERTICAL);
    mFindGroup->SetSizer(find);
    frame.SetStatusPaneWindow(kFindPane, mFindGroup);

    // The navigation group.
    mNavigation = new wxPanel(bar, wxID_ANY);
    auto* nav = new wxBoxSizer(wxHORIZONTAL);
    nav->Add(CommandButton(mNavigation, kCmdFirstPage, "page-first", "First Page"), 0, wxALIGN_CENTER_VERTICAL);
    nav->Add(CommandButton(mNavigation, kCmdPreviousPage, "page-previous", "Previous Page"), 0,
             wxALIGN_CENTER_VERTICAL);
    mPageBox = new vq::ui::PageBox(mNavigation, kCmdPageBox);
    mPageBox->SetPageCount(0);
    mPageBox->Entry()->SetMinSize(wxSize(kMinPageBoxWidth, -1));
    nav->Add(mPageBox, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 2);
    nav->Add(CommandButton(mNavigation, kCmdNextPage, "page-next", "Next Page"), 0, wxALIGN_CENTER_VERTICAL);
    nav->Add(CommandButton(mNavigation, kCmdLastPage, "page-last", "Last Page"), 0, wxALIGN_CENTER_VERTICAL);
    nav->Add(CommandButton(mNavigation, kCmdPreviousViewButton, "view-back", "Previous View"), 0,
             wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    nav->Add(CommandButton(mNavigation, kCmdNextViewButton, "view-forward", "Next View"), 0, wxALIGN_CENTER_VERTICAL);
    mNavigation->SetSizer(nav);
    frame.SetStatusPaneWindow(kNavigationPane, mNavigation);

    mLayoutButton = MenuButton(bar, kCmdPageLayoutButton, "", kLayoutIcons[0],
                               {{32887, "Single (Ctrl+3)", false},
                                {32888, "Continuous (Ctrl+4)", false},
                                {32890, "Facing (Ctrl+5)", false},
                                {32889, "Facing Continuous (Ctrl+6)", false}});
    mLayoutButton->SetToolTip("Page Display Mode");
    frame.SetStatusPaneWindow(kLayoutPane, mLayoutButton);
    mFitButton = MenuButton(bar, kCmdFitButton, "", kFitIcons[0],
                            {{33021, "Actual Size (Ctrl+1)", false},
                             {33022, "Fit Page (Ctrl+0)", false},
                             {33023, "Fit Width (Ctrl+2)", false}});
    mFitButton->SetToolTip("Make Page Zoom Level");
    frame.SetStatusPaneWindow(kFitPane, mFitButton);
    mZoomButton = MenuButton(bar, kCmdZoomButton, "100%", nullptr,
                             {{33051, "1600%", false},
                              {33052, "800%", false},
                              {33053, "400%", false},
                              {33054, "200%", false},
                              {33055, "150%", false},
                              {33056, "125%", false},
                              {33057, "100%", false},
                              {33058, "75%", false},
                              {33059, "50%", false},
                              {33060, "25%", false},
                              {33061, "12.5%", false},
                              {0, nullptr, false},
                              {kCmdZoomTo, "Zoom to...", false}});
    frame.SetStatusPaneWindow(kZoomPane, mZoomButton);
    mSlider = new vq::ui::ZoomSlider(bar, kCmdZoomSlider);
    // The track is long enough that the two closest zoom steps (100% and
    // 125%, 25 of the 1,000 positions) lie a visible move of the thumb
    // apart; on the kit's 100 pixels, less the thumb, they were 2 apart.
    constexpr int kStepPixels = 5;
    const int travel = vq::ui::ZoomSlider::kRange * kStepPixels / SmallestZoomStepPositions();
    mSlider->SetMinSize(wxSize(travel + mSlider->Slider()->GetBestSize().x +
                                   mSlider->StepUpButton()->GetBestSize().x * 2,
                               -1));
    frame.SetStatusPaneWindow(kSliderPane, mSlider);

    bar->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        Relayout();
    });
    Relayout();
}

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

void CVqAVStatusBarUi::Relayout()
{
    const StatusBarWidths w = Widths();
    const StatusBarPlacement p = LayOutStatusBar(w, mModel && mModel->FindWanted());
    mFindFits = p.findFits;
    mFindShown = p.findShown;
    std::vector<int> widths(kPaneCount, 0);
    widths[kFindPane] = p.findShown ? w.find : 0;
    const int navLeft = p.navigationShown ? p.navX : p.zoomX;
    widths[kProgressPane] = std::max(0, navLeft - widths[kFindPane]);
    widths[kNavigationPane] = p.navigationShown ? w.navigation : 0;
    widths[kGapPane] = -1;
    widths[kLayoutPane] = p.layoutShown ? w.layout : 0;
    widths[kFitPane] = p.fitShown ? w.fit : 0;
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
    mFrame.SendSizeEvent();
}

void CVqAVStatusBarUi::SetPageText(const std::string& text)
{
    mPageBox->SetPageText(text);
    const int width = std::max(kMinPageBoxWidth, mPageBox->Entry()->GetTextExtent(wxString::FromUTF8(text)).x + 32);
    if (mPageBox->Entry()->GetMinSize().x != width) {
        mPageBox->Entry()->SetMinSize(wxSize(width, -1));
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
    if (mZoomButton->GetLabel() == label)
        return;
    mZoomButton->SetLabel(label);
    Relayout();
}

void CVqAVStatusBarUi::SetFitImage(ASInt32 image)
{
    mFitButton->SetBitmap(vq::ui::IconBundle(kFitIcons[std::clamp(image, 0, 2)]));
}

void CVqAVStatusBarUi::SetLayoutImage(ASInt32 image)
{
    mLayoutButton->SetBitmap(vq::ui::IconBundle(kLayoutIcons[std::clamp(image, 0, 3)]));
}

bool CVqAVStatusBarUi::FindGroupFits()
{
    Relayout();
    return mFindFits;
}

bool CVqAVStatusBarUi::FindGroupShown() { return mFindShown; }

void CVqAVStatusBarUi::ShowFindGroup(bool) { Relayout(); }

void CVqAVStatusBarUi::FocusFindBox()
{
    if (mFindShown)
        mFindBox->SetFocus();
}

std::string CVqAVStatusBarUi::GetFindText() { return mFindBox->GetValue().utf8_string(); }

void CVqAVStatusBarUi::ShowFindHint(const std::string& text)
{
    wxRichToolTip tip("", wxString::FromUTF8(text));
    tip.SetIcon(wxICON_INFORMATION);
    tip.SetTimeout(3000);
    tip.ShowFor(mFindBox);
}

bool CVqAVStatusBarUi::RunZoomDialog(double percent, double& value)
{
    CZoomDlg dialog(percent, &mFrame);
    if (dialog.DoModal() != vq::ui::kIdOk)
        return false;
    value = dialog.Value();
    return true;
}
