#pragma once
// A label that shows a hand cursor and, when clicked, shows the active
// document's file selected in the desktop's file manager (the document
// properties dialog uses it). Without an active document a click does
// nothing.

#include <wx/stattext.h>

class CClickableStatic : public wxStaticText {
public:
    CClickableStatic(wxWindow* parent, int id, const wxString& text, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize, long style = wxST_NO_AUTORESIZE);

    // Fits the control to its text measured in one line of the toolkit's
    // small font, 3 pixels to spare on every side. Without a flag it keeps
    // its place; a flag keeps its centre in that direction. The new size.
    virtual wxSize SizeToText(bool verticalCentre, bool horizontalCentre);

    // The file the active document shows, as the file manager is given it;
    // empty without an active document.
    static std::string ActiveDocumentPath();

private:
    void OnLeftDown(wxMouseEvent& event);
};
