#pragma once
// A colour button: shows its colour and, when pressed, offers "Automatic",
// a palette of ten columns and "Other..." (the desktop's colour chooser).
// Colours cross as the plug-ins keep them, 0x00BBGGRR; "Automatic" gives
// the code the owner named for it. An owner without an automatic colour
// gives an empty automatic text: the popup then has no such entry.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/bmpbuttn.h>

namespace vq::ui {

class ColourButton : public wxBitmapButton {
public:
    // The automatic code of an owner without an automatic colour: no colour
    // has it.
    static constexpr std::uint32_t kNoAutomatic = 0xFFFFFFFF;

    ColourButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                 std::uint32_t automaticCode, const std::string& automaticText = "Automatic",
                 const std::string& otherText = "Other...");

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
    wxString mOtherText;
    std::function<void()> mChanged;
    // The last popup, gone at the next press.
    wxWindow* mPopup = nullptr;
};

}  // namespace vq::ui
