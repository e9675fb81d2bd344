/*
 * Draws a button as a swatch of its colour and runs the popup that changes it. A press opens a new
 * popup; a click there goes through Pick, which closes the popup and queues the choice on the
 * button, and Choose then stores the colour, redraws and calls the owner's callback. SetColour
 * does the same without the callback. Colours are held as 0x00BBGGRR, while the palette's table
 * and ChooseColour use 0xRRGGBB, so both are converted at the border.
 */
#include "platform/ui/VqUiColourButton.h"

#include <algorithm>

#include <wx/bmpbuttn.h>
#include <wx/dcmemory.h>
#include <wx/popupwin.h>
#include <wx/sizer.h>

#include "platform/ui/VqUiCommonDialogs.h"

namespace vq::ui {

namespace {

constexpr int kPaletteColumns = 10;

// Red is the lowest byte: 0x000066FF gives red 255, green 102, blue 0.
wxColour RefToWx(std::uint32_t c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

wxBitmap Swatch(std::uint32_t colour, int w, int h)
{
    wxBitmap bitmap(w, h);
    wxMemoryDC dc(bitmap);
    dc.SetBrush(wxBrush(RefToWx(colour)));
    dc.SetPen(*wxGREY_PEN);
    dc.DrawRectangle(0, 0, w, h);
    // The bitmap must be released from the drawing context before it is used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// The button is both owner and parent window, so mOwner stays valid for as long as the popup
// exists.
class ColourPopup : public wxPopupTransientWindow {
public:
    ColourPopup(ColourButton* owner, const wxString& automaticText, const wxString& otherText)
        : wxPopupTransientWindow(owner), mOwner(owner)
    {
        auto* column = new wxBoxSizer(wxVERTICAL);
        if (!automaticText.empty()) {
            auto* automatic = new wxButton(this, wxID_ANY, automaticText);
            automatic->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Pick(kPickAutomatic); });
            column->Add(automatic, 0, wxEXPAND | wxALL, 3);
        }
        auto* grid = new wxGridSizer(kPaletteColumns, 2, 2);
        for (std::uint32_t c : ColourButton::Palette()) {
            auto* b = new wxBitmapButton(this, wxID_ANY, Swatch(c, 14, 14), wxDefaultPosition, wxDefaultSize,
                                         wxBORDER_NONE);
            b->Bind(wxEVT_BUTTON, [this, c](wxCommandEvent&) { Pick(c); });
            grid->Add(b);
        }
        column->Add(grid, 0, wxALL, 3);
        auto* other = new wxButton(this, wxID_ANY, otherText);
        other->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Pick(kPickOther); });
        column->Add(other, 0, wxEXPAND | wxALL, 3);
        SetSizerAndFit(column);
    }

private:
    // Both codes lie above 32 bits, so they cannot be mistaken for a colour, not even for
    // 0xFFFFFFFF.
    static constexpr std::uint64_t kPickAutomatic = 1ull << 32, kPickOther = 2ull << 32;

    void Pick(std::uint64_t what)
    {
        Dismiss();
        // Copied to a local so that the queued call captures the button and not this popup, which
        // may be destroyed before the call runs.
        ColourButton* owner = mOwner;
        // The chooser runs after the popup has gone.
        owner->CallAfter([owner, what] {
            if (what == kPickOther)
                owner->ChooseOther();
            else if (what == kPickAutomatic)
                owner->Choose(owner->AutomaticCode());
            else
                owner->Choose(static_cast<std::uint32_t>(what));
        });
    }

    ColourButton* mOwner;
};

}  // namespace

// The first swatch only gives the base class a bitmap; Redraw replaces it once the members are
// set. The colour starts as 0, so a button whose automatic code is 0 starts as automatic.
ColourButton::ColourButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                           std::uint32_t automaticCode, const std::string& automaticText,
                           const std::string& otherText)
    : wxBitmapButton(parent, id, Swatch(0, std::max(12, size.x - 20), std::max(8, size.y - 14)), pos, size),
      mAutomaticCode(automaticCode),
      mAutomaticText(wxString::FromUTF8(automaticText)),
      mOtherText(wxString::FromUTF8(otherText))
{
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowPopup(); });
    Redraw();
}

const std::vector<std::uint32_t>& ColourButton::Palette()
{
    // Four rows of ten as 0xRRGGBB, turned into 0x00BBGGRR below.
    static const std::vector<std::uint32_t> palette = [] {
        const std::uint32_t rgb[] = {
            0x000000, 0x993300, 0x333300, 0x003300, 0x003366, 0x000080, 0x333399, 0x333333, 0x800000, 0xFF6600,
            0x808000, 0x008000, 0x008080, 0x0000FF, 0x666699, 0x808080, 0xFF0000, 0xFF9900, 0x99CC00, 0x339966,
            0x33CCCC, 0x3366FF, 0x800080, 0x969696, 0xFFCC00, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x00CCFF, 0x993366,
            0xC0C0C0, 0xFF99CC, 0xFFCC99, 0xFFFF99, 0xCCFFCC, 0xCCFFFF, 0x99CCFF, 0xCC99FF, 0xFFFFFF, 0xE3E3E3,
        };
        std::vector<std::uint32_t> out;
        // Swaps red and blue and keeps green: 0xFF6600 becomes 0x0066FF.
        for (std::uint32_t c : rgb)
            out.push_back((c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16);
        return out;
    }();
    return palette;
}

void ColourButton::SetColour(std::uint32_t colour)
{
    mColour = colour;
    Redraw();
}

void ColourButton::Choose(std::uint32_t colour)
{
    SetColour(colour);
    if (mChanged)
        mChanged();
}

void ColourButton::ChooseOther()
{
    // The automatic code need not be a real colour, so the chooser then opens on black, as the
    // swatch shows.
    const std::uint32_t c = IsAutomatic() ? 0 : mColour;
    std::uint32_t rgb = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    // On cancel the colour stays and the owner is not called.
    if (!ChooseColour(this, rgb))
        return;
    Choose((rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16);
}

void ColourButton::ShowPopup()
{
    // A dismissed popup is only hidden: the next press replaces it.
    if (mPopup)
        mPopup->Destroy();
    auto* popup = new ColourPopup(this, mAutomaticText, mOtherText);
    mPopup = popup;
    // Anchored at the button's top left corner with the button's height, so the list opens clear
    // of the button.
    popup->Position(ClientToScreen(wxPoint(0, 0)), wxSize(0, GetSize().y));
    popup->Popup();
}

void ColourButton::Redraw()
{
    // A swatch of the colour; "Automatic" shows black and says so in its tip.
    const wxSize size = GetSize();
    // Leaves a margin for the button's frame; the lower limits keep the bitmap's size valid when
    // the button is tiny or has no size yet.
    SetBitmap(Swatch(IsAutomatic() ? 0 : mColour, std::max(12, size.x - 20), std::max(8, size.y - 14)));
    SetToolTip(IsAutomatic() ? mAutomaticText : wxString());
    Refresh();
}

}  // namespace vq::ui
