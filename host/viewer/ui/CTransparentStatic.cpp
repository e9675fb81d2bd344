/*
 * Translates a numeric static style into toolkit terms in two stages: alignment and ellipsis
 * become window style flags at creation, while prefix handling and wrapping are applied each time
 * SetText runs.
 */
#include "host/viewer/ui/CTransparentStatic.h"

#include "host/viewer/CSpinNumberModel.h"

long CTransparentStatic::WindowStyle(unsigned staticStyle)
{
    const AVStaticTextLayout layout = StaticTextLayout(staticStyle);
    long style = wxST_NO_AUTORESIZE;
    if (layout.align == AVStaticTextLayout::Align::Right)
        style |= wxALIGN_RIGHT;
    else if (layout.align == AVStaticTextLayout::Align::Center)
        style |= wxALIGN_CENTRE_HORIZONTAL;
    if (layout.pathEllipsis)
        style |= wxST_ELLIPSIZE_MIDDLE;
    else if (layout.endEllipsis || layout.wordEllipsis)
        style |= wxST_ELLIPSIZE_END;
    return style;
}

CTransparentStatic::CTransparentStatic(wxWindow* parent, int id, const wxString& text, unsigned staticStyle,
                                       const wxPoint& pos, const wxSize& size)
    : wxStaticText(parent, id, wxString(), pos, size, WindowStyle(staticStyle)), mStaticStyle(staticStyle)
{
    SetTextColor(0);
    SetText(text);
}

void CTransparentStatic::SetTextColor(ASUns32 color)
{
    mColor = color;
    // Red is the lowest byte: 0xFF8000 gives red 0, green 128, blue 255.
    SetForegroundColour(wxColour(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    Refresh();
}

void CTransparentStatic::SetText(const wxString& text)
{
    const AVStaticTextLayout layout = StaticTextLayout(mStaticStyle);
    // SetLabelText shows an ampersand as it stands; SetLabel takes it as a mnemonic mark.
    if (layout.noPrefix)
        SetLabelText(text);
    else
        SetLabel(text);
    if (layout.wrap && GetSize().x > 0)
        Wrap(GetSize().x);
}
