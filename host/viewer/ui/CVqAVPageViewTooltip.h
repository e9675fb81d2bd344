#pragma once
// The page view's text box: a small child window with a bold title, a
// plain body and a separator between them, on a light orange ground.

#include <string>

#include <wx/font.h>
#include <wx/window.h>

#include "host/viewer/CVqAVPageViewWindow.h"

class CVqAVPageViewTooltip : public wxWindow {
public:
    explicit CVqAVPageViewTooltip(wxWindow* parent);

    // Sets the texts and resizes the box around them, keeping its top-left
    // corner; two empty texts make it empty at (0, 0).
    void SetText(const std::string& title, const std::string& body);
    const AVTextBoxLayout& Layout() const { return mLayout; }
    const std::string& Title() const { return mTitle; }
    const std::string& Body() const { return mBody; }

private:
    void OnPaint(wxPaintEvent& event);
    // What text measures in the 300 by 200 box with word breaks.
    AVDevSize Measure(const std::string& text, const wxFont& font);

    wxFont mBold;
    wxFont mThin;
    std::string mTitle;
    std::string mBody;
    AVTextBoxLayout mLayout;
};
