/*
 * Keeps three things in step: the buddy's text, the model's range and format, and the arrows'
 * integer position. The text holds the current value; GetNumber parses it afresh whenever a range
 * is set or an arrow is pressed, so typed input counts.
 */
#include "host/viewer/ui/CSpinNumberEdit.h"

#include <wx/textctrl.h>

CSpinNumberEdit::CSpinNumberEdit(wxWindow* parent, int id, wxTextCtrl* buddy, const wxPoint& pos,
                                 const wxSize& size, long style)
    : vq::ui::SpinArrows(parent, id, pos, size, style), mBuddy(buddy)
{
    // The stored range applies to the new window too.
    double minimum = 0, maximum = 0, step = 0;
    mModel.GetRange(minimum, maximum, step);
    SetRange(minimum, maximum, step);
    Bind(wxEVT_SPIN_UP, [this](wxSpinEvent& e) { OnArrow(e, 1); });
    Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent& e) { OnArrow(e, -1); });
}

void CSpinNumberEdit::SetNumber(double value)
{
    SetText(value);
    SetPosFromValue(value);
}

double CSpinNumberEdit::GetNumber() const
{
    return mBuddy ? CSpinNumberModel::ParseValue(mBuddy->GetValue().utf8_string()) : 0;
}

void CSpinNumberEdit::SetText(double value)
{
    if (mBuddy)
        mBuddy->ChangeValue(wxString::FromUTF8(mModel.Text(value)));
}

void CSpinNumberEdit::SetRange(double minimum, double maximum, double step)
{
    // A range the model refuses leaves the arrows' range and position as they were.
    if (!mModel.SetRange(minimum, maximum, step))
        return;
    vq::ui::SpinArrows::SetRange(0, mModel.PositionCount());
    SetPosFromValue(GetNumber());
}

void CSpinNumberEdit::SetPosFromValue(double value)
{
    // A value without a position leaves the arrows alone. Only the low 16 bits are passed on, so
    // 65535 stays itself and 65536 becomes 0.
    if (const std::optional<int> position = mModel.PositionOf(value))
        vq::ui::SpinArrows::SetValue(*position & 0xFFFF);
}

void CSpinNumberEdit::OnArrow(wxSpinEvent& event, int delta)
{
    SetText(mModel.Stepped(GetNumber(), delta, HasFlag(wxSP_WRAP)));
    // The control's own position change goes ahead.
    event.Skip();
}
