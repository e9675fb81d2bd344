#pragma once
// An up-down control that edits a floating-point value in its buddy edit
// box: the arrows step the value in whole numbers within its range (to the
// other end with wxSP_WRAP), and the control's position follows the value.
// The logic is CSpinNumberModel's; the arrows' own integer SetValue,
// GetValue and SetRange stay the position's.

#include "host/viewer/CSpinNumberModel.h"
#include "platform/ui/VqUiSpinArrows.h"

class wxTextCtrl;

class CSpinNumberEdit : public vq::ui::SpinArrows {
public:
    CSpinNumberEdit(wxWindow* parent, int id, wxTextCtrl* buddy, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = wxSP_VERTICAL | wxSP_ARROW_KEYS);

    void SetBuddy(wxTextCtrl* buddy) { mBuddy = buddy; }
    wxTextCtrl* GetBuddy() const { return mBuddy; }

    // The buddy's text for value, then the position for it.
    void SetNumber(double value);
    // The buddy's text as a number: 0 when it is none, or without a buddy.
    double GetNumber() const;
    // Writes value into the buddy (nothing without one).
    void SetText(double value);
    void SetRange(double minimum, double maximum, double step);
    void GetRange(double& minimum, double& maximum, double& step) const { mModel.GetRange(minimum, maximum, step); }
    void SetPosFromValue(double value);
    std::string FormatValue(double value) const { return mModel.FormatValue(value); }
    void SetDecimals(int decimals) { mModel.SetDecimals(decimals); }
    int GetDecimals() const { return mModel.Decimals(); }
    // Null goes back to FormatValue; false for a format that does not take
    // one double.
    bool SetFormat(const char* format) { return mModel.SetFormat(format); }

private:
    void OnArrow(wxSpinEvent& event, int delta);

    CSpinNumberModel mModel;
    wxTextCtrl* mBuddy;
};
