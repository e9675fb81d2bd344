/*
 * Works out what the viewer's status bar shows and carries out its page and zoom commands. The
 * free functions are plain arithmetic on zooms, slider positions, texts and widths. The class
 * methods look up the active document and view anew on each call, act on the view, then push the
 * new state to the attached window; document, view and window may each be absent, and what depends
 * on them is then skipped. UpdatePageBox stores the label number against which GoToPageFromPageBox
 * later parses the typed text.
 */
#include "host/viewer/CVqAVStatusBar.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVDoc.h"
#include "host/viewer/CVqAVPageLabels.h"
#include "host/viewer/CVqAVPageView.h"

using namespace vq::hft;

namespace {

constexpr const char* kMagnificationRange = "The value of the magnification must be between 12.5% and 1600%.";
// Indexed by the command minus kCmdZoomPresetFirst, so the order and the count of 11 must match
// the commands 33051 to 33061.
constexpr double kPresets[] = {16, 8, 4, 2, 1.5, 1.25, 1, 0.75, 0.5, 0.25, 0.125};

// Whole percents, truncated: the steps compare by these.
ASInt32 Percent(double zoom) { return static_cast<ASInt32>(zoom * 100); }

}  // namespace

ASInt32 ZoomToSliderPos(double z)
{
    // Stays -1 when no piece matches; a NaN ends here too, since its comparisons all fail.
    double p = -1;
    if (z >= 0.125 && z < 0.5)
        p = (z - 0.125) * 800;
    else if (z >= 0.5 && z < 1)
        p = (z + 0.25) * 400;
    else if (z >= 1 && z < 2)
        p = (z + 4) * 100;
    else if (z >= 2 && z < 4)
        p = (z + 10) * 50;
    else if (z >= 4 && z < 7)
        p = (z + 17) * 33;
    else if (z >= 7 && z < 11)
        p = (z + 25) * 25;
    else if (z >= 11 && z <= 16)
        p = (z + 34) * 20;
    return static_cast<ASInt32>(p);
}

double SliderPosToZoom(ASInt32 position)
{
    // Positions are read in tens: 550 to 559 all become 55 and give 55 * 0.1 - 4 = 1.5. Integer
    // division rounds towards zero, which is why -9 to -1 count as 0.
    const ASInt32 a = position / 10;
    if (a >= 0 && a < 30)
        return a * 0.0125 + 0.125;
    if (a >= 30 && a < 50)
        return a * 0.025 - 0.25;
    if (a >= 50 && a < 60)
        return a * 0.1 - 4;
    if (a >= 60 && a < 70)
        return a * 0.2 - 10;
    if (a >= 70 && a < 80)
        return a * 0.3 - 17;
    if (a >= 80 && a < 90)
        return a * 0.4 - 25;
    if (a >= 90 && a <= 100)
        return a * 0.5 - 34;
    return -1;
}

ASInt32 SmallestZoomStepPositions()
{
    // The top step's position, 1000, is a starting value larger than the gaps. The smallest gap is
    // 25, from zoom 1 at 500 to zoom 1.25 at 525.
    ASInt32 smallest = ZoomToSliderPos(kZoomSteps[std::size(kZoomSteps) - 1]);
    for (std::size_t i = 1; i < std::size(kZoomSteps); ++i)
        smallest = std::min(smallest, ZoomToSliderPos(kZoomSteps[i]) - ZoomToSliderPos(kZoomSteps[i - 1]));
    return std::max<ASInt32>(smallest, 1);
}

// Whole percents keep a zoom on its step after a small loss in 16.16 storage: 0.333 read back as
// about 0.33299 still counts as 33, so stepping up moves on to 0.5 instead of finding 0.333 again.
std::optional<double> ZoomSliderStep(double zoom, ASInt32 part, ASInt32 sliderPos)
{
    const ASInt32 p = Percent(zoom);
    if (part == kAVSliderStepUp) {
        if (p == Percent(16))
            return std::nullopt;
        for (double s : kZoomSteps)
            if (Percent(s) > p)
                return s;
        // Above 16 no step is higher, so the zoom comes back unchanged.
        return zoom;
    }
    if (part == kAVSliderStepDown) {
        if (p == Percent(0.125))
            return std::nullopt;
        std::optional<double> lower;
        // The table ascends, so the last match is the nearest lower step: from 0.5 the loop leaves
        // 0.333.
        for (double s : kZoomSteps)
            if (Percent(s) < p)
                lower = s;
        // Below the lowest step (a fit mode or a plug-in can go there) the
        // step lands on the lowest one.
        return lower ? *lower : kZoomSteps[0];
    }
    // Any part other than the two step buttons lands here and goes by the position.
    const double z = SliderPosToZoom(sliderPos);
    if (z <= 0)
        return std::nullopt;
    return z;
}

std::string ZoomButtonText(double zoom)
{
    // Integer thousandths make the three fractional steps comparable without testing doubles for
    // equality. Other zooms round to a whole percent: 1.255 becomes 1255, then 125.5, then "126%".
    const long long t = std::llround(zoom * 1000);
    if (t == 125 || t == 333 || t == 667)
        return std::to_string(t / 10) + "." + std::to_string(t % 10) + "%";
    return std::to_string(std::llround(static_cast<double>(t) / 10)) + "%";
}

double ZoomPreset(ASInt32 command)
{
    if (command < kCmdZoomPresetFirst || command > kCmdZoomPresetLast)
        return 0;
    return kPresets[command - kCmdZoomPresetFirst];
}

double ZoomDialogValue(double zoom)
{
    const double v = zoom * 100;
    if (v <= 12.5)
        return 12.5;
    // Rounds to tenths: 0.3337 is 33.37 percent, 334.2 after scaling and the added half, truncated
    // to 334, so 33.4.
    return std::trunc(v * 10 + 0.5) / 10;
}

std::string ZoomDialogText(double percent)
{
    const long long t = std::llround(percent * 10);
    const long long whole = t / 10;
    const long long tenth = std::llabs(t % 10);
    // -0.5 becomes t = -5, whose whole part is 0 and has lost the sign, so the minus is added by
    // hand; -12.5 keeps it through whole = -12.
    return (t < 0 && whole == 0 ? "-" : "") + std::to_string(whole) + (tenth ? "." + std::to_string(tenth) : "");
}

// Both limits are accepted, and a NaN is refused because it fails both comparisons.
bool ZoomPercentAccepted(double percent) { return percent >= 12.5 && percent <= 1600; }

ASInt32 FitModeImage(ASInt32 fitMode)
{
    return fitMode == kAVFitPage ? 1 : fitMode == kAVFitWidth ? 2 : 0;
}

ASInt32 PageLayoutImage(ASInt32 layoutMode)
{
    switch (layoutMode) {
    case kAVLayoutOneColumn: return 1;
    case kAVLayoutTwoColumnLeft:
    case kAVLayoutTwoColumnRight: return 2;
    case kAVLayoutTwoPageLeft:
    case kAVLayoutTwoPageRight: return 3;
    default: return 0;
    }
}

// For example client 1000, grip 20, find 200, navigation 200, slider 150, zoom 60, fit 30 and
// layout 30 give width 970, sliderX 820, zoomX 760, fitX 730, layoutX 700 and navX 385. Everything
// fits, and with the find group shown 385 - 200 - 1 = 184 pixels stay free.
StatusBarPlacement LayOutStatusBar(const StatusBarWidths& in, bool findWanted)
{
    StatusBarPlacement out;
    const ASInt32 w = in.client - in.grip - 10;
    out.width = w;
    out.sliderX = w - in.slider;
    out.zoomX = w - in.slider - in.zoom;
    out.fitX = out.zoomX - in.fit;
    out.layoutX = out.fitX - in.layout;
    out.navX = (w - in.navigation) / 2;
    // A centred navigation group that would run into the zoom button is pushed left; navX can
    // become negative, and the test against 61 below then hides the group.
    if (out.navX + in.navigation > out.zoomX)
        out.navX = out.zoomX - in.navigation;
    // With no working width the flags all keep their false defaults.
    if (w > 0) {
        out.findFits = in.find + 60 < out.navX;
        out.findShown = out.findFits && findWanted;
        out.layoutShown = out.navX + in.navigation < out.layoutX;
        out.fitShown = out.navX + in.navigation < out.fitX;
        out.navigationShown = out.navX >= 61;
        out.sliderShown = out.zoomX >= 61;
        // Without the slider the zoom button takes over the right edge. This comes after the tests
        // above, which use its position beside the slider, and before the free space, which uses
        // the new one.
        if (!out.sliderShown)
            out.zoomX = w - in.zoom;
    }
    if (out.navX <= 60)
        out.freeSpace = out.zoomX - 1;
    else if (out.findShown)
        out.freeSpace = out.navX - in.find - 1;
    else
        out.freeSpace = out.navX - 1;
    return out;
}

CVqAVDoc* CVqAVStatusBar::ActiveDoc() const { return mApp.ActiveDocument(); }

CVqAVPageView* CVqAVStatusBar::ActiveView() const
{
    CVqAVDoc* doc = ActiveDoc();
    return doc ? doc->GetPageView() : nullptr;
}

void CVqAVStatusBar::UpdateForActiveDoc()
{
    UpdatePageBox();
    UpdateZoomSlider();
    ShowForActiveDoc();
}

void CVqAVStatusBar::UpdatePageBox()
{
    CVqAVDoc* doc = ActiveDoc();
    CVqAVPageView* view = ActiveView();
    if (!doc || !view) {
        if (mWindow)
            mWindow->SetPageText("");
        return;
    }
    // The view's own count stands in when the core call throws, so the box still gets a text.
    ASInt32 count = 0;
    try {
        count = VqPDDocGetNumPages(doc->GetPDDoc());
    } catch (...) {
        count = view->PageCount();
    }
    const ASInt32 page = std::max(view->GetPageNum(), 0);
    // Runs without a window too, because it also refreshes mLabelNumber, which the next typed
    // entry is parsed with.
    const std::string text = PageBoxText(doc->GetPDDoc(), page, count, &mLabelNumber);
    if (mWindow)
        mWindow->SetPageText(text);
}

void CVqAVStatusBar::UpdateZoomSlider()
{
    CVqAVPageView* view = ActiveView();
    if (!mWindow)
        return;
    // Without a view the slider rests at zoom 1, position 500.
    mWindow->SetSliderPos(ZoomToSliderPos(view ? view->GetZoom() : 1.0));
    mWindow->SetZoomText(ZoomText());
}

std::string CVqAVStatusBar::ZoomText() const
{
    CVqAVPageView* view = ActiveView();
    return view ? ZoomButtonText(view->GetZoom()) : "100%";
}

void CVqAVStatusBar::ShowForActiveDoc()
{
    if (mWindow)
        mWindow->ShowBar(ActiveDoc() && mShown);
}

void CVqAVStatusBar::SetFitModeImage(ASInt32 fitMode)
{
    mFitImage = FitModeImage(fitMode);
    if (mWindow)
        mWindow->SetFitImage(mFitImage);
}

void CVqAVStatusBar::SetPageLayoutImage(ASInt32 layoutMode)
{
    mLayoutImage = PageLayoutImage(layoutMode);
    if (mWindow)
        mWindow->SetLayoutImage(mLayoutImage);
}

void CVqAVStatusBar::ToggleVisible()
{
    // Goes by what is on screen, since ShowForActiveDoc hides the bar when no document is open
    // while mShown stays true.
    mShown = mWindow ? !mWindow->IsBarShown() : !mShown;
    if (mWindow)
        mWindow->ShowBar(mShown);
}

void CVqAVStatusBar::GoToPageClamped(ASInt32 p)
{
    CVqAVDoc* doc = ActiveDoc();
    CVqAVPageView* view = ActiveView();
    if (!doc || !view)
        return;
    try {
        const ASInt32 count = VqPDDocGetNumPages(doc->GetPDDoc());
        if (count <= 0)
            return;
        // An empty document has to return before this, as std::clamp needs its lower bound not
        // above its upper one.
        view->GoTo(std::clamp(p, 0, count - 1));
    } catch (...) {
    }
}

void CVqAVStatusBar::GoToPageFromPageBox()
{
    CVqAVDoc* doc = ActiveDoc();
    CVqAVPageView* view = ActiveView();
    if (!doc || !view)
        return;
    const std::string typed = mWindow ? mWindow->GetPageText() : std::string();
    const PageBoxEntry entry = ParsePageBoxText(typed, mLabelNumber, view->GetPageNum(), true);
    if (entry.error)
        mApp.Ui().AlertNote("Error");
    ASInt32 count = 0;
    try {
        count = VqPDDocGetNumPages(doc->GetPDDoc());
    } catch (...) {
    }
    // Entries count from 1 and page indexes from 0. If the count could not be read it is 0, so no
    // entry passes.
    if (entry.page > 0 && entry.page <= count)
        GoToPageClamped(entry.page - 1);
    // A rejected entry gives way to the page shown.
    UpdatePageBox();
}

void CVqAVStatusBar::PageNavigation(ASInt32 command)
{
    CVqAVDoc* doc = ActiveDoc();
    CVqAVPageView* view = ActiveView();
    if (!doc || !view)
        return;
    ASInt32 count = 0;
    try {
        count = VqPDDocGetNumPages(doc->GetPDDoc());
    } catch (...) {
        return;
    }
    if (count <= 0)
        return;
    const ASInt32 c = view->CurrentPage();
    const ASInt32 mode = view->GetLayoutMode();
    // Relies on the two-page layout modes having consecutive values. In them previous and next
    // move by 2: on index 8 of 10 pages, next aims at 10 and is clamped to 9.
    const ASInt32 step = mode >= kAVLayoutTwoColumnLeft && mode <= kAVLayoutTwoPageRight ? 2 : 1;
    ASInt32 target = c;
    switch (command) {
    case kCmdFirstPage: target = 0; break;
    case kCmdPreviousPage: target = c - step; break;
    case kCmdNextPage: target = c + step; break;
    case kCmdLastPage: target = count - 1; break;
    default: return;
    }
    GoToPageClamped(std::clamp(target, 0, count - 1));
}

void CVqAVStatusBar::ApplyZoom(double zoom)
{
    CVqAVPageView* view = ActiveView();
    if (!view)
        return;
    try {
        view->ZoomTo(kAVFitNone, zoom);
    } catch (...) {
    }
}

void CVqAVStatusBar::ZoomSliderStep(ASInt32 part)
{
    CVqAVPageView* view = ActiveView();
    if (!view)
        return;
    // The view's fixed-point zoom has 16 fraction bits, so 0x8000 is 0.5.
    const double zoom = view->GetZoomFixed() / 65536.0;
    // The qualifier is needed because the method hides the free function of the same name.
    // Position 500, zoom 1, stands in for a missing window.
    const std::optional<double> next = ::ZoomSliderStep(zoom, part, mWindow ? mWindow->GetSliderPos() : 500);
    if (!next)
        return;
    ApplyZoom(*next);
    if (mWindow) {
        mWindow->SetSliderPos(ZoomToSliderPos(*next));
        mWindow->SetZoomText(ZoomText());
    }
}

void CVqAVStatusBar::ZoomPresetCommand(ASInt32 command)
{
    CVqAVPageView* view = ActiveView();
    if (!view)
        return;
    if (const double preset = ZoomPreset(command); preset > 0) {
        ApplyZoom(preset);
    } else if (command == kCmdZoomButton || command == kCmdZoomTo) {
        double value = 0;
        // A cancelled dialog leaves the zoom alone but still puts the slider and text back to the
        // view's state.
        if (!mWindow || !mWindow->RunZoomDialog(ZoomDialogValue(view->GetZoomFixed() / 65536.0), value)) {
            UpdateZoomSlider();
            return;
        }
        if (!ZoomPercentAccepted(value))
            mApp.Ui().AlertNote(kMagnificationRange);
        else
            ApplyZoom(value / 100);
    }
    UpdateZoomSlider();
}

void CVqAVStatusBar::ShowFindBox()
{
    // Remembered even when the group has no room now, because LayOutStatusBar takes the wish
    // separately from the fit.
    mFindWanted = true;
    if (mWindow && !mWindow->FindGroupShown() && mWindow->FindGroupFits())
        mWindow->ShowFindGroup(true);
}

void CVqAVStatusBar::HideFindBox()
{
    if (!mWindow || !mWindow->FindGroupShown())
        return;
    mWindow->FocusFindBox();
    mFindWanted = false;
    mWindow->ShowFindGroup(false);
}

void CVqAVStatusBar::FocusFindBox()
{
    if (mWindow)
        mWindow->FocusFindBox();
}

std::string CVqAVStatusBar::GetFindText() { return mWindow ? mWindow->GetFindText() : std::string(); }

std::string StatusMenuText(const StatusMenuEntry& entry)
{
    return std::string(entry.text) + " (Ctrl+" + entry.key + ")";
}

void CVqAVStatusBar::AddKeys()
{
    constexpr ASUns16 kControl = 0x02;
    for (const StatusMenuEntry& entry : kPageLayoutMenu)
        mApp.AppFrame().AddAccelerator(entry.command, entry.key, kControl);
    for (const StatusMenuEntry& entry : kFitMenu)
        mApp.AppFrame().AddAccelerator(entry.command, entry.key, kControl);
}

void CVqAVStatusBar::BindCommands(CVqAVCommandTable& table)
{
    // The handlers capture this object, so the table must not call them once it is gone.
    const auto withDoc = [this](AVCommandUI& ui) { ui.Enable(ActiveDoc() != nullptr); };
    // The range 32852 to 32856 has the page box command in its middle, so both handlers single it
    // out.
    table.Bind(kCmdFirstPage, kCmdLastPage,
               [this](ASInt32 id) {
                   if (id == kCmdPageBox)
                       GoToPageFromPageBox();
                   else
                       PageNavigation(id);
               },
               [this](AVCommandUI& ui) {
                   CVqAVDoc* doc = ActiveDoc();
                   CVqAVPageView* view = ActiveView();
                   if (ui.id == kCmdPageBox) {
                       ui.Enable(doc != nullptr);
                       if (!doc && mWindow && !mWindow->GetPageText().empty())
                           mWindow->SetPageText("");
                       return;
                   }
                   // A count that cannot be read stays 0, which disables next and last.
                   ASInt32 count = 0;
                   if (doc) {
                       try {
                           count = VqPDDocGetNumPages(doc->GetPDDoc());
                       } catch (...) {
                       }
                   }
                   const ASInt32 c = view ? view->CurrentPage() : 0;
                   const bool back = ui.id == kCmdFirstPage || ui.id == kCmdPreviousPage;
                   ui.Enable(doc && view && (back ? c > 0 : c < count - 1));
               });
    table.Bind(kCmdZoomSlider, kCmdZoomSlider,
               [this](ASInt32) { ZoomSliderStep(mWindow ? mWindow->PressedPart() : kAVSliderThumb); }, withDoc);
    table.Bind(kCmdZoomStepIn, kCmdZoomStepIn, [this](ASInt32) {
        if (mWindow)
            mWindow->SetPressedPart(kAVSliderStepUp);
        ZoomSliderStep(kAVSliderStepUp);
    });
    table.Bind(kCmdZoomStepOut, kCmdZoomStepOut, [this](ASInt32) {
        if (mWindow)
            mWindow->SetPressedPart(kAVSliderStepDown);
        ZoomSliderStep(kAVSliderStepDown);
    });
    const auto preset = [this](ASInt32 id) { ZoomPresetCommand(id); };
    // The text is refreshed with each state update of the button, which picks up zoom changes made
    // elsewhere.
    table.Bind(kCmdZoomButton, kCmdZoomButton, preset, [this](AVCommandUI& ui) {
        ui.Enable(ActiveDoc() != nullptr);
        if (mWindow)
            mWindow->SetZoomText(ZoomText());
    });
    // One range covers the presets and kCmdZoomTo, whose id directly follows them.
    table.Bind(kCmdZoomPresetFirst, kCmdZoomTo, preset, withDoc);
    table.Bind(kCmdStatusBar, kCmdStatusBar, [this](ASInt32) { ToggleVisible(); });
}
