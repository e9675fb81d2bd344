#pragma once
// The page-range tab: all pages, the current page or a typed range, read
// from and written to a cab (kPRCPagesCount, kPRCCrrentPage,
// kPRCPageRangeRB, kPRCPageRange); its checks without a window, and the
// window.

#include <string>

#include <wx/panel.h>

#include "core/hft/VqTypes.h"

class wxRadioButton;
class wxTextCtrl;

namespace v5links {

enum PageRangeChoice : int { kRangeAll = 0, kRangeCurrent = 1, kRangePages = 3 };

// The choice the tab starts with and whether it offers the current page.
struct PageRangeTabStart {
    int choice = kRangeAll;
    bool currentOffered = false;
    int pageCount = 0;
};
PageRangeTabStart ReadPageRangeTab(ASCab cab);
// Only "Pages:" is checked: the parser's message, a comma at either end, a
// character other than digits, commas and hyphens. error gets the text.
bool ValidatePageRange(int choice, const std::string& text, int pageCount, std::string* error);
void ApplyPageRange(ASCab cab, int choice, const std::string& text);

class CBPPageRangeType4Dlg : public wxPanel {
public:
    static constexpr int kGroup = 20030, kAll = 20021, kCurrent = 20022, kPages = 20024, kRange = 20027,
                         kCount = 20032;
    CBPPageRangeType4Dlg() = default;
    void SetCab(ASCab cab) { mCab = cab; }
    // The controls in rect of parent, with id.
    bool Create(wxWindow* parent, int id, const wxRect& rect);
    bool ValidateAndApply();
    const std::string& GetErrorText() const { return mError; }
    int Choice() const;

private:
    void UpdateRange();
    ASCab mCab = nullptr;
    std::string mError;
    wxRadioButton* mRadios[3] = {};
    wxTextCtrl* mRange = nullptr;
};

}  // namespace v5links
