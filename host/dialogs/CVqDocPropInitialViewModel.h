#pragma once
// The Initial View tab of the document properties without its windows: how
// the catalog asks the document to be opened (PageLayout, PageMode, the
// OpenAction's page and magnification, ViewerPreferences), the checks of
// what the user types, and what OK writes. Each catalog entry is written
// only when the user changed the control that shows it, so a value the tab
// cannot show (TwoColumnLeft, UseOC, a JavaScript OpenAction) stays.

#include <string>

#include "core/hft/VqTypes.h"

class CVqDocPropInitialViewModel {
public:
    enum Check : int { kFitWindow = 0, kCenterWindow, kFullScreen, kHideMenubar, kHideToolbar, kHideWindowUI, kCheckCount };

    struct Values {
        int navigation = 0;   // "Page only", "Bookmarks pane and page", "Pages pane and page"
        int layout = 0;       // "Default", "Single", "Continuous", "Facing", "Facing Continuous"
        int windowTitle = 1;  // "Document title", "File name"
        std::string page = "1";
        std::string zoom = "Default";
        bool checks[kCheckCount] = {};
        bool operator==(const Values&) const = default;
    };

    // Reads the catalog of doc; false without one.
    bool Load(PDDoc doc);
    Values& Current() { return mValues; }
    const Values& Current() const { return mValues; }
    const Values& Read() const { return mRead; }
    bool Editable() const { return mEditable; }
    ASInt32 PageCount() const { return mPageCount; }
    bool Changed() const { return !(mValues == mRead); }

    // Writes the entries of the controls the user changed. False without a
    // document; true otherwise, also when nothing was written.
    bool Write(PDDoc doc) const;

    // The page box: a number from 1 to pageCount.
    static bool PageTextValid(const std::string& text, ASInt32 pageCount);
    // The zoom box: a named zoom stays; a number of 12.5 to 1600, with or
    // without one "%", becomes the number followed by "%". False for
    // anything else.
    static bool CheckZoomText(const std::string& typed, std::string& result);
    // The zoom box's text of a destination's fit type and zoom (16.16).
    static std::string ZoomText(const char* fitType, ASFixed zoom);

private:
    Values mValues;
    Values mRead;
    ASInt32 mPageCount = 0;
    bool mEditable = false;
    bool mLoaded = false;
};
