#pragma once
// The action dialogs of the keyword links window: a page or a named
// destination here ("Go to Page in This Document") or in another PDF file
// ("Go to Page in Another Document", which opens that file for its pages
// and names and closes it when it ends), a web address with the addresses
// used before ("Edit URL"), and "Choose Destination" for the names past the
// drop-down list's 200.

#include <string>

#include "core/hft/VqTypes.h"
#include "plugins/V5Links/KeywordSettings.h"

class wxWindow;

namespace v5links {

bool RunGoToDialog(wxWindow* parent, ASCab cab, int pageCount, GoToAnswer& answer);
// The other PDF file through the program's file dialog; empty when
// cancelled.
std::string ChooseOtherPdf(const std::string& initial);
bool RunGoToRDialog(wxWindow* parent, const std::string& path, GoToRAnswer& answer);
bool RunUriDialog(wxWindow* parent, ASCab cab, UriAnswer& answer);
// The picked name, or false.
bool RunNamedDestDialog(wxWindow* parent, PDDoc doc, std::string& name);

// The other document a GoToR dialog reads: opened for its page count and
// names, closed with this object.
class OtherDocument {
public:
    OtherDocument() = default;
    ~OtherDocument() { Close(); }
    OtherDocument(const OtherDocument&) = delete;
    OtherDocument& operator=(const OtherDocument&) = delete;
    // Closes the one open before; false when the path opens no document.
    bool Open(const std::string& path);
    void Close();
    PDDoc Doc() const { return mDoc; }
    int PageCount() const { return mPages; }

private:
    PDDoc mDoc = nullptr;
    int mPages = 1;
};

// The dialogs of the program's windows, for ChooseKeywordAction.
ActionDialogs WindowActionDialogs(wxWindow* parent);

}  // namespace v5links
