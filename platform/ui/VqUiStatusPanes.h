#pragma once
// Ready-made windows for the panes of the main frame's status bar: the page
// box, the navigation group around it, buttons with their menus, the zoom
// slider and the progress bar; the main program and the form filler build
// their bars from them. Each reports to its owner as a
// menu command with its program command id (through the id map of
// VqUiIds.h), so the frame routes it as it routes ribbon and menu commands;
// the command travels up from the pane to the frame.

#include <string>
#include <vector>

#include <wx/window.h>
#include <wx/panel.h>

class wxBitmapButton;
class wxButton;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

namespace vq::ui {

// The page number entry with "of N" after it. Enter sends the command with
// the typed text as its string and 0 as its integer; losing the keyboard
// focus after an edit sends it with 1 as its integer. Taking the focus
// selects the text shown, so a page typed replaces it.
class PageBox : public wxPanel {
public:
    PageBox(wxWindow* parent, int commandId);

    void SetPageText(const std::string& text);
    std::string GetPageText() const;
    // Shows "of N" after the entry; a count below 1 shows nothing.
    void SetPageCount(int count);
    std::string GetCountText() const;
    wxTextCtrl* Entry() const { return mEntry; }

private:
    void Send(bool focusLost);
    void Arrange();

    int mCommand;
    wxTextCtrl* mEntry = nullptr;
    wxStaticText* mCount = nullptr;
    bool mEdited = false;
};

// The commands of the navigation group's controls.
struct NavigationCommands {
    int first;
    int previous;
    int pageBox;
    int next;
    int last;
    int previousView;
    int nextView;
};

// First and previous page, the page box (at least pageBoxWidth wide), next
// and last page, then previous and next view.
class NavigationGroup : public wxPanel {
public:
    NavigationGroup(wxWindow* parent, const NavigationCommands& commands, int pageBoxWidth);
    PageBox* Box() const { return mBox; }

private:
    PageBox* mBox = nullptr;
};

// A row of a status-bar button's menu.
struct StatusMenuRow {
    int command;  // 0: a separator; -1: a label that cannot be chosen
    std::string text;
    bool check = false;  // a check item, which the frame's update marks
    const char* icon = nullptr;
};

// A button (with a label, an icon or both) that opens its menu below
// itself; the choices go to the frame as commands. An entry shows the key
// the frame binds to its command.
wxButton* StatusMenuButton(wxWindow* parent, int command, const wxString& label, const char* icon, const char* tip,
                           std::vector<StatusMenuRow> rows);
// A flat picture button that sends its command to the frame.
wxBitmapButton* StatusCommandButton(wxWindow* parent, int command, const char* icon, const char* tip);

// Which part of the zoom slider sent the command.
enum ZoomSliderPart : int {
    kZoomSliderThumb = 0,     // the position was moved
    kZoomSliderStepUp = 2,    // the zoom-in button
    kZoomSliderStepDown = 3,  // the zoom-out button
};

// A slider of positions 0 to 1000 between a zoom-out and a zoom-in button.
// Every move of the thumb and every press of a button sends the command with
// the part as its integer (see PressedPart) and the position as its extra
// long.
class ZoomSlider : public wxPanel {
public:
    static constexpr int kRange = 1000;

    ZoomSlider(wxWindow* parent, int commandId);

    int GetSliderPos() const;
    // Moves the thumb without sending the command.
    void SetSliderPos(int position);
    // A minimum width that gives the thumb a track of `pixels`.
    void SetTrackLength(int pixels);
    // The part that sent the last command; the owner may set it before it
    // runs the command itself (the step keys do).
    int PressedPart() const { return mPressedPart; }
    void SetPressedPart(int part) { mPressedPart = part; }
    wxSlider* Slider() const { return mSlider; }
    wxButton* StepUpButton() const { return mUp; }
    wxButton* StepDownButton() const { return mDown; }

private:
    void Send(int part);

    int mCommand;
    int mPressedPart = kZoomSliderThumb;
    wxSlider* mSlider = nullptr;
    wxButton* mDown = nullptr;
    wxButton* mUp = nullptr;
};

// A bar that fills from the left, drawn by this layer: the toolkit's gauge
// draws no fill at all while its window is disabled, and a long operation
// keeps the program's windows disabled while the bar should fill.
class ProgressBar : public wxWindow {
public:
    explicit ProgressBar(wxWindow* parent);
    // Range 0 to range (at least 1).
    void SetRange(int range);
    int GetRange() const { return mRange; }
    // Kept within the range; the bar is drawn again when it changes.
    void SetValue(int value);
    int GetValue() const { return mValue; }
    bool AcceptsFocus() const override { return false; }

protected:
    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent& event);

    int mRange = 100;
    int mValue = 0;
};

// The progress bar of long operations, range 0 to 100, centred in a pane
// under the program's command id (the bar alone would draw along the bottom
// edge of a taller pane), with an optional text beside it, or the text
// alone.
class ProgressPane : public wxPanel {
public:
    ProgressPane(wxWindow* parent, int commandId);
    ProgressBar* Gauge() const { return mGauge; }
    void SetValue(int percent) { mGauge->SetValue(percent); }
    // Range 0 to maximum (at least 1); value is kept within it.
    void SetProgress(int maximum, int value);
    // The text, and whether it shows alone (without the bar).
    void SetText(const std::string& text, bool textOnly);
    std::string GetText() const;

private:
    ProgressBar* mGauge = nullptr;
    wxStaticText* mText = nullptr;
};

}  // namespace vq::ui
