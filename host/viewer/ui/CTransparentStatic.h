#pragma once
// A label drawn over its parent's background in a colour of its own; its
// static styles (AVStaticStyle bits) choose alignment, ellipsis and
// wrapping as the text layout says (host/viewer/CSpinNumberModel.h). GTK
// labels have no background of their own, so the parent shows through.

#include <wx/stattext.h>

#include "core/hft/VqBaseTypes.h"

class CTransparentStatic : public wxStaticText {
public:
    CTransparentStatic(wxWindow* parent, int id, const wxString& text, unsigned staticStyle,
                       const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    // The text colour as 0x00BBGGRR (black at first).
    void SetTextColor(ASUns32 color);
    ASUns32 GetTextColor() const { return mColor; }
    // Shows text, wrapped to the control's width when the styles wrap.
    void SetText(const wxString& text);

    // The toolkit style of a set of static styles.
    static long WindowStyle(unsigned staticStyle);

private:
    unsigned mStaticStyle;
    ASUns32 mColor = 0;
};
