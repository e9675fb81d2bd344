#pragma once
// The status bar along the bottom of the main frame, without windows: the
// find box group, the progress element, the page navigation group with the
// page box, the page layout and fit buttons, the zoom button with its
// presets and the zoom slider. This holds what the bar shows and decides
// (slider positions, zoom steps and texts, page-box texts and typed pages,
// which groups fit) and the frame's navigation and zoom commands; the window
// layer shows it through CVqAVStatusBarWindow.

#include <optional>
#include <string>

#include "core/hft/VqTypes.h"

class CVqAVApp;
class CVqAVCommandTable;
class CVqAVDoc;
class CVqAVPageView;

// Commands of the status bar and the frame's zoom and navigation handlers.
enum AVStatusCommand : ASInt32 {
    kCmdPageLayoutButton = 32848,
    kCmdFitButton = 32849,
    kCmdFirstPage = 32852,
    kCmdPreviousPage = 32853,
    kCmdPageBox = 32854,
    kCmdNextPage = 32855,
    kCmdLastPage = 32856,
    kCmdPreviousViewButton = 32857,  // the view history's commands (the frame's)
    kCmdNextViewButton = 32858,
    kCmdZoomStepIn = 32867,
    kCmdZoomSlider = 32868,
    kCmdZoomStepOut = 32869,
    kCmdProgressElement = 32870,
    kCmdZoomButton = 32872,
    kCmdZoomPresetFirst = 33051,  // 1600% ...
    kCmdZoomPresetLast = 33061,   // ... 12.5%
    kCmdZoomTo = 33062,
    kCmdStatusBar = 59393,
};

// Parts of the zoom slider that send its command.
enum AVZoomSliderPart : ASInt32 { kAVSliderThumb = 0, kAVSliderStepUp = 2, kAVSliderStepDown = 3 };

// The slider's positions run 0 to 1000 over the zooms 0.125 to 16 in seven
// pieces; -1 for a zoom outside that range. The two are not exact inverses:
// positions are recomputed from the zoom after every change.
ASInt32 ZoomToSliderPos(double zoom);
// -1 for a position outside 0 to 1000 (-9 to 1009 read as their tens).
double SliderPosToZoom(ASInt32 position);
// The zoom steps of the slider's buttons and the step keys.
inline constexpr double kZoomSteps[] = {0.125, 0.25, 0.333, 0.5, 0.667, 0.75, 1, 1.25,
                                        1.5,   2,    3,     4,   6,   8,     12, 16};
// The fewest slider positions between two neighbouring zoom steps.
ASInt32 SmallestZoomStepPositions();
// The zoom after the slider's part acted on zoom: the next step up or down
// by whole percents, or the slider position's zoom for the thumb; none when
// nothing changes. A zoom below the lowest step steps down to it.
std::optional<double> ZoomSliderStep(double zoom, ASInt32 part, ASInt32 sliderPos);
// The zoom button's text: "12.5%", "33.3%", "66.7%", else whole percents.
std::string ZoomButtonText(double zoom);
// The preset of a command 33051 to 33061 (16 down to 0.125); 0 for others.
double ZoomPreset(ASInt32 command);
// The zoom dialog's value for a view's zoom: the percentage to one decimal,
// at least 12.5.
double ZoomDialogValue(double zoom);
// The zoom dialog's text of a value: one decimal, trailing zeros trimmed
// ("100", "12.5").
std::string ZoomDialogText(double percent);
// A typed zoom percentage is taken when it lies within 12.5 and 1600.
bool ZoomPercentAccepted(double percent);
// The images of the fit and page layout buttons for a mode.
ASInt32 FitModeImage(ASInt32 fitMode);
ASInt32 PageLayoutImage(ASInt32 layoutMode);

// An entry of the page layout or fit button's menu: its command, its text,
// and the digit that with Control sends the command from anywhere in the
// frame (the entry names it).
struct StatusMenuEntry {
    ASInt32 command;
    const char* text;
    char key;
};
inline constexpr StatusMenuEntry kPageLayoutMenu[] = {
    {32887, "Single", '3'}, {32888, "Continuous", '4'}, {32890, "Facing", '5'}, {32889, "Facing Continuous", '6'}};
inline constexpr StatusMenuEntry kFitMenu[] = {
    {33021, "Actual Size", '1'}, {33022, "Fit Page", '0'}, {33023, "Fit Width", '2'}};
// What the menu shows of an entry: "Single (Ctrl+3)".
std::string StatusMenuText(const StatusMenuEntry& entry);

// Widths the bar's layout works from, in pixels.
struct StatusBarWidths {
    ASInt32 client = 0;  // client width
    ASInt32 grip = 0;    // the size grip (0 when the frame is maximised)
    ASInt32 find = 0, navigation = 0, slider = 0, zoom = 0, fit = 0, layout = 0;
};
// Where the groups go and which show.
struct StatusBarPlacement {
    ASInt32 width = 0;  // the working width
    ASInt32 navX = 0, zoomX = 0, fitX = 0, layoutX = 0, sliderX = 0;
    bool findFits = false, findShown = false, layoutShown = false, fitShown = false;
    bool navigationShown = false, sliderShown = false;
    ASInt32 freeSpace = 0;  // for the progress element
};
// The bar's layout: groups from the right, the navigation group centred,
// groups that would not fit hidden (the slider first, then the navigation
// group); findWanted is whether the find bar asked for its group.
StatusBarPlacement LayOutStatusBar(const StatusBarWidths& widths, bool findWanted);

// What the window layer shows of the status bar.
class CVqAVStatusBarWindow {
public:
    virtual ~CVqAVStatusBarWindow() = default;
    virtual bool IsBarShown() = 0;
    virtual void ShowBar(bool show) = 0;
    // The page box's text and the width (pixels, at least 75) it needs.
    virtual void SetPageText(const std::string& text) = 0;
    virtual std::string GetPageText() = 0;
    virtual void SetSliderPos(ASInt32 position) = 0;
    virtual ASInt32 GetSliderPos() = 0;
    virtual ASInt32 PressedPart() = 0;
    virtual void SetPressedPart(ASInt32 part) = 0;
    virtual void SetZoomText(const std::string& text) = 0;
    virtual void SetFitImage(ASInt32 image) = 0;
    virtual void SetLayoutImage(ASInt32 image) = 0;
    // The find group: shown or hidden, and whether it fits the bar now.
    virtual bool FindGroupFits() = 0;
    virtual bool FindGroupShown() = 0;
    virtual void ShowFindGroup(bool show) = 0;
    virtual void FocusFindBox() = 0;
    virtual std::string GetFindText() = 0;
    // The hint beside the find box, closing itself after three seconds.
    virtual void ShowFindHint(const std::string& text) = 0;
    // The zoom dialog, modal, opened at percent; true with the typed value
    // on OK.
    virtual bool RunZoomDialog(double percent, double& value) = 0;
};

class CVqAVStatusBar {
public:
    explicit CVqAVStatusBar(CVqAVApp& app) : mApp(app) {}
    CVqAVStatusBar(const CVqAVStatusBar&) = delete;
    CVqAVStatusBar& operator=(const CVqAVStatusBar&) = delete;

    // The window layer attaches its bar (null before it goes).
    void AttachWindow(CVqAVStatusBarWindow* window) { mWindow = window; }
    CVqAVStatusBarWindow* Window() const { return mWindow; }

    // The frame binds the bar's commands and the navigation and zoom
    // handlers.
    void BindCommands(CVqAVCommandTable& table);
    // Puts the keys its menus name into the frame's key table.
    void AddKeys();

    // After a document was activated or closed, and at start-up.
    void UpdateForActiveDoc();
    void UpdatePageBox();
    void UpdateZoomSlider();
    void ShowForActiveDoc();
    void SetFitModeImage(ASInt32 fitMode);
    void SetPageLayoutImage(ASInt32 layoutMode);
    ASInt32 FitImage() const { return mFitImage; }
    ASInt32 LayoutImage() const { return mLayoutImage; }
    // Command 59393: the bar's shown flag becomes the opposite of what shows.
    void ToggleVisible();
    bool ShownFlag() const { return mShown; }

    // The page box: the label number of the page last shown (-1: none), and
    // the typed text taken (Enter, or the box losing the focus).
    ASInt32 LabelNumber() const { return mLabelNumber; }
    void GoToPageFromPageBox();
    // Goes to page index p of the active document, kept within its pages.
    void GoToPageClamped(ASInt32 p);

    // The find group, for the find bar.
    bool FindWanted() const { return mFindWanted; }
    void ShowFindBox();
    void HideFindBox();
    void FocusFindBox();
    std::string GetFindText();

    // The commands' handlers.
    void PageNavigation(ASInt32 command);
    void ZoomSliderStep(ASInt32 part);
    void ZoomPresetCommand(ASInt32 command);
    std::string ZoomText() const;

private:
    CVqAVDoc* ActiveDoc() const;
    CVqAVPageView* ActiveView() const;
    void ApplyZoom(double zoom);

    CVqAVApp& mApp;
    CVqAVStatusBarWindow* mWindow = nullptr;
    ASInt32 mLabelNumber = -1;
    bool mShown = true;
    bool mFindWanted = false;
    ASInt32 mFitImage = 0;
    ASInt32 mLayoutImage = 0;
};
