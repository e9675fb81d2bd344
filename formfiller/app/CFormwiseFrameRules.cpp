/*
 * Answers the form frame's questions as free functions that keep no state between calls: who
 * handles a command, whether its menu item is enabled or checked, which page or zoom an entry
 * means, and which look, help file or hand-over applies. A command id is looked up in one route
 * table, and the update rule uses the same lookup to enable the commands meant for a form view.
 * Page box text is written and read back here, with zero-based page indexes outside and one-based
 * numbers in the text. Apart from two settings reads, results depend on the arguments and fixed
 * tables, and nullopt means no rule, no valid value or a refusal.
 */
#include "formfiller/app/CFormwiseFrameRules.h"

#include <cmath>
#include <cstdlib>
#include <iterator>

#include "formfiller/app/CFormwisePaths.h"
#include "formfiller/app/CMyCommandLineInfo.h"
#include "host/app/CVqAVAppFrame.h"
#include "host/viewer/CVqAVStatusBar.h"
#include "platform/sys/VqSysSettings.h"

namespace {

constexpr const char* kHelpKey = "SOFTWARE\\BOLM PDF\\Velto PDF Office Addin\\1.0\\Settings";
constexpr const char* kHelpValue = "HelpFile";
constexpr std::size_t kHelpPathMax = 259;

// Both ends are inclusive. The rows are searched from the top and the first match wins, so a row
// whose range overlaps an earlier one gets only the ids left over.
struct RouteRange {
    int first;
    int last;
    FormwiseRoute route;
};

// The frame's message map: what it keeps, what goes to the active child's
// form view and what to the application object.
constexpr RouteRange kRoutes[] = {
    {kFwCmdAbout, kFwCmdAbout, FormwiseRoute::Application},
    {kFwCmdOpen, kFwCmdOpen, FormwiseRoute::Application},
    {kFwCmdHelp, kFwCmdHelp, FormwiseRoute::Application},
    {kFwCmdExit, kFwCmdExit, FormwiseRoute::Application},
    {kFwCmdRecentFirst, kFwCmdRecentFirst + 3, FormwiseRoute::Application},
    {1036, 1036, FormwiseRoute::Application},
    {kFwCmdWindowList, kFwCmdWindowList, FormwiseRoute::Frame},
    {kFwCmdLookFirst, kFwCmdLookLast, FormwiseRoute::Frame},
    {kFwCmdOptions, kFwCmdOptions, FormwiseRoute::Frame},
    {kFwCmdStatusBar, kFwCmdStatusBar, FormwiseRoute::Frame},
    {kFwCmdPageBox, kFwCmdPageBox, FormwiseRoute::Frame},
    {kFwCmdSlider, kFwCmdSlider, FormwiseRoute::Frame},
    {kFwCmdEditFirst, kFwCmdEditLast, FormwiseRoute::ActiveChild},
    {kFwCmdClose, kFwCmdClose, FormwiseRoute::ActiveChild},
    {kFwCmdSave, kFwCmdSaveAs, FormwiseRoute::ActiveChild},
    {kFwCmdPrint, kFwCmdPrint, FormwiseRoute::ActiveChild},
    {kFwCmdSaveGroupFirst, kFwCmdSaveGroupFirst, FormwiseRoute::ActiveChild},
    {kFwCmdToolFirst, kFwCmdMail, FormwiseRoute::ActiveChild},
    {kFwCmdFieldToolFirst, kFwCmdTypewriter, FormwiseRoute::ActiveChild},
    {kFwCmdFormDataFirst, kFwCmdZoom12, FormwiseRoute::ActiveChild},
    {kFwCmdFind, kFwCmdRotateLeft, FormwiseRoute::ActiveChild},
    {kFwCmdFirstPage, kFwCmdLastPage, FormwiseRoute::ActiveChild},
    {kFwCmdNextView, kFwCmdPreviousView, FormwiseRoute::ActiveChild},
    {kFwCmdZoomButton, kFwCmdZoomTo, FormwiseRoute::ActiveChild},
};

std::string FwTrimRight(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

// strtol skips leading blanks and stops at the first character that is no digit, so "12 x" gives
// 12. Text without a leading number gives 0, which callers take as no page.
int FwLeadingNumber(const std::string& text)
{
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// Cuts to whole percents, so 0.125 gives 12. The small addend keeps a product that lands just
// under a whole number from losing one: 0.29 * 100 comes out slightly below 29 in binary.
int FwPercentOf(double zoom) { return static_cast<int>(zoom * 100 + 1e-9); }

}  // namespace

FormwiseRoute FormwiseRouteOf(int command)
{
    for (const RouteRange& range : kRoutes)
        if (command >= range.first && command <= range.last)
            return range.route;
    return FormwiseRoute::None;
}

// Commands with no rule here give nullopt, which is different from a disabled state.
std::optional<FormwiseCommandState> FormwiseFrameUpdate(int command, const FormwiseFrameState& state)
{
    if (command == kFwCmdAbout)
        return FormwiseCommandState{true, false};
    if (command >= kFwCmdLookFirst && command <= kFwCmdLookSilver)
        return FormwiseCommandState{true, command == state.look};
    // These two are routed to the frame itself, so the route test below would not catch them, yet
    // they too need a view window.
    if (command == kFwCmdSlider || command == kFwCmdPageBox)
        return FormwiseCommandState{state.viewWindow, false};
    if (FormwiseRouteOf(command) == FormwiseRoute::ActiveChild)
        return FormwiseCommandState{state.viewWindow, false};
    return std::nullopt;
}

// Gives a one-based page number, not checked against the page count; 0 means no number was found.
int FormwisePageFromBoxText(const std::string& typed, int labelNumber, int currentPage)
{
    std::string text = typed;
    text.erase(0, text.find_first_not_of(" \t") == std::string::npos ? text.size() : text.find_first_not_of(" \t"));
    const std::size_t bracket = text.find('(');
    // A label before a bracket counts from the current page's label; the
    // box shows no labels (label number -1), so then the plain number holds.
    if (bracket != std::string::npos && labelNumber > 0) {
        // currentPage is zero-based, hence the + 1. On index 4 with label 3, typing "7 (" gives 4
        // + 7 - 3 + 1 = 9, the page four after the current one.
        const int v = FwLeadingNumber(FwTrimRight(text.substr(0, bracket)));
        if (v > 0 && v != labelNumber)
            return currentPage + v - labelNumber + 1;
    }
    const std::size_t of = typed.find("of");
    if (of != std::string::npos) {
        // Trimming must come before the search for the last blank, or the blank in front of "of"
        // would be found and nothing left. "iii (3 of 12)" becomes "iii (3", then "(3", then 3.
        std::string before = FwTrimRight(typed.substr(0, of));
        const std::size_t blank = before.find_last_of(' ');
        if (blank != std::string::npos)
            before = before.substr(blank + 1);
        if (!before.empty() && before.front() == '(')
            before.erase(0, 1);
        return FwLeadingNumber(before);
    }
    return FwLeadingNumber(typed);
}

std::optional<int> FormwiseTypedPageIndex(const std::string& text, int currentPage, int pageCount)
{
    // The label number -1 switches the bracket rule off, so currentPage has no effect on the
    // result. "3 of 12" gives index 2; 0, negative numbers and pages past the end are refused.
    const int n = FormwisePageFromBoxText(text, -1, currentPage);
    if (n > 0 && n <= pageCount)
        return n - 1;
    return std::nullopt;
}

// FormwiseTypedPageIndex reads this text back to the same index as long as the page exists.
std::string FormwisePageBoxText(int currentPage, int pageCount)
{
    return std::to_string(currentPage + 1) + " of " + std::to_string(pageCount);
}

std::optional<double> FormwiseSliderZoom(int percent, int part, int sliderPos)
{
    if (part == kAVSliderStepUp) {
        if (percent == 1600)
            return std::nullopt;
        // Takes the first larger step, so kZoomSteps must be in ascending order. Comparing whole
        // percents keeps a zoom of 12 from being answered with 0.125 again, which would leave the
        // button stuck.
        for (double step : kZoomSteps)
            if (FwPercentOf(step) > percent)
                return step;
        return std::nullopt;
    }
    if (part == kAVSliderStepDown) {
        if (percent == 12)
            return std::nullopt;
        // Walks the same table backwards to find the nearest smaller step.
        for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
            if (FwPercentOf(*it) < percent)
                return *it;
        return std::nullopt;
    }
    // A position off the slider has no zoom.
    const double zoom = SliderPosToZoom(sliderPos);
    if (zoom <= 0)
        return std::nullopt;
    return zoom;
}

int FormwiseFitImage(int command)
{
    switch (command) {
    case kFwCmdFitPage:
        return 1;
    case kFwCmdFitWidth:
        return 2;
    default:
        return 0;
    }
}

int FormwiseLayoutImage(int command)
{
    // The image numbers don't follow the order of the cases: facing is 3 and facing continuous is
    // 2.
    switch (command) {
    case kFwCmdContinuous:
        return 1;
    case kFwCmdFacing:
        return 3;
    case kFwCmdFacingContinuous:
        return 2;
    default:
        return 0;
    }
}

int FormwiseReadApplicationLook()
{
    ASUns32 look = 0;
    // A missing value means the blue look. A stored number is passed on unchecked, and
    // FormwiseSchemeOfLook turns one it doesn't know into the blue scheme.
    if (!vq::sys::ReadDword(vq::sys::Hive::CurrentUser, CVqAVAppFrame::kWorkspaceKey, "ApplicationLook", look))
        return kFwCmdLookBlue;
    return static_cast<int>(look);
}

vq::ui::ColorScheme FormwiseSchemeOfLook(int look)
{
    switch (look) {
    case 32871:
    case 32872:
    case 32875:
    case kFwCmdLookSilver:
        return vq::ui::ColorScheme::Silver;
    case 32877:
        return vq::ui::ColorScheme::Black;
    case 32878:
        return vq::ui::ColorScheme::Aqua;
    default:
        return vq::ui::ColorScheme::Blue;
    }
}

std::optional<std::string> FormwiseHelpFile(std::string* error)
{
    std::string path;
    // Lets each check refuse in one return; error may be null when the caller wants no reason.
    const auto fail = [error](const std::string& why) -> std::optional<std::string> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Reading only: ordinary users cannot write the machine's settings.
    if (!vq::sys::ReadString(vq::sys::Hive::LocalMachine, kHelpKey, kHelpValue, path) || path.empty())
        return fail("No help file is installed.");
    // A path of exactly 259 characters still passes. A longer one is refused with the same message
    // as a wrong file name.
    if (path.size() > kHelpPathMax || !IsFormFileName(path))
        return fail("The help file \"" + path + "\" is not a PDF file.");
    return path;
}

bool FormwiseOffersMainProgram(bool hasFormFields, int origin)
{
    if (hasFormFields)
        return false;
    // Even without form fields, a document that came by one of these three origins is not offered
    // to the main program.
    return origin != OriginCommandLine && origin != OriginLaterInstance && origin != OriginHelpFile;
}
