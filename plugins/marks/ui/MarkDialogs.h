#pragma once
// What the mark dialogs' windows share: the colour combo's and the number
// fields' parts of the data exchange, the error box over the dialog, the
// header strip, and a few window calls the dialogs make by name.

#include <string>

#include <wx/gdicmn.h>

#include "core/hft/VqTypes.h"

class wxIcon;
class wxSlider;
class wxWindow;

namespace vq::ui {
class DataExchange;
class TemplateDialog;
}

namespace marks {

// A spin button beside its number edit: over low..high, each step writes
// the spin's value into the edit. Nothing without the spin.
void BindNumberSpin(const vq::ui::TemplateDialog& dialog, int spinId, int editId, int low, int high);

// When the exchange saves: the colour of the colour combo id's selected
// entry. It loads nothing (the dialog selects the colour itself).
void DDXColorCombo(vq::ui::DataExchange& dx, int id, ASInt32& color);
// When the exchange saves and value lies outside minimum..maximum: the
// range message, then the exchange fails at control id.
void DDVIntRange(vq::ui::DataExchange& dx, int id, long value, long minimum, long maximum);
// The range message with both bounds written to precision significant
// digits; the exchange fails at control id.
void FailDoubleRange(vq::ui::DataExchange& dx, int id, double minimum, double maximum, int precision);
// "Please select a number between <minimum> and <maximum>".
std::string RangeMessage(const std::string& minimum, const std::string& maximum);

// The window error boxes belong to; null: the host's note alert shows them.
void SetMessageParent(wxWindow* parent);
wxWindow* GetMessageParent();
// An error box over the message parent, or the host's note alert.
void ShowDialogError(const std::string& text);

// The header strip over dialog with the title, the description and icon,
// unless "kPrefAppShowDlgHeaders" of the host's "kPreferences" is false;
// false when no header was put.
bool AttachMarkDialogHeader(wxWindow* dialog, const std::string& title, const std::string& description,
                            const wxIcon& icon);

int SliderGetPos(const wxSlider* slider);
// Sets the position and redraws.
void SliderSetPos(wxSlider* slider, int position);

bool PointInRect(const wxRect& rect, const wxPoint& point);
// The window's rectangle on the screen.
wxRect WindowRectOf(const wxWindow* window);
// A point of the screen in the window's client coordinates.
wxPoint ScreenToClientOf(const wxWindow* window, const wxPoint& point);

}  // namespace marks
