#pragma once
// A colour button: shows its colour and, when pressed, offers "Automatic",
// a palette of ten columns and "Other..." (the desktop's colour chooser).
// Colours cross as the plug-ins keep them, 0x00BBGGRR; "Automatic" gives
// the code the owner named for it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/bmpbuttn.h>

namespace vq::ui {

class ColourButton : public wxBitmapButton {
public:
    ColourButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                 std::uint32_t automaticCode, const std::string& automaticText = "Automatic");

    std::uint32_t Colour() const { return mColour; }
    bool IsAutomatic() const { return mColour == mAutomaticCode; }
    std::uint32_t AutomaticCode() const { return mAutomaticCode; }
    // Shows colour (the automatic code shows "Automatic"); no event.
    void SetColour(std::uint32_t colour);
    // Called after the user chose a colour.
    void OnChanged(std::function<void()> changed) { mChanged = std::move(changed); }

    // The palette's colours, row by row.
    static const std::vector<std::uint32_t>& Palette();
    // What a choice in the popup does: colour set, then the owner told.
    void Choose(std::uint32_t colour);
    // "Other...": the desktop's chooser opened on the current colour.
    void ChooseOther();

private:
    void ShowPopup();
    void Redraw();

    std::uint32_t mColour = 0;
    std::uint32_t mAutomaticCode;
    wxString mAutomaticText;
    std::function<void()> mChanged;
};

}  // namespace vq::ui
