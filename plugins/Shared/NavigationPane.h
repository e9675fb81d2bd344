#pragma once
// A plug-in's pane in the navigation bar that follows the active document:
// each document keeps a bool under the plug-in's key in its own property cab
// (not saved with the file), set from the catalog's PageMode when the file
// opens and turned over by the user's check box or menu item. The pages and
// bookmarks plug-ins each hold one, with their own key, page mode name and
// operations on the pane's window. Window-free: every call goes through the
// host's tables, so the tests drive it over the recording host.

#include "core/hft/VqTypes.h"

namespace navpane {

class CNavigationPane {
public:
    // The pane's window shows the document (making what it shows of it on
    // first use), or forgets it; data is the one given to SetOperations.
    using DocProc = void (*)(AVDoc doc, void* data);

    // key: the property cab's key ("kUseThumbs"); pageMode: the PageMode
    // name that shows the pane ("UseThumbs"). Both texts outlive the object.
    CNavigationPane(const char* key, const char* pageMode) : mKey(key), mPageMode(pageMode) {}

    // The bar and the record it gave when the pane was added; without them
    // (another module owns the pane) every procedure below leaves the bar as
    // it is.
    void SetPane(AVOutlookBar bar, AVOutlookBarPane pane)
    {
        mBar = bar;
        mPane = pane;
    }
    void SetOperations(DocProc select, DocProc drop, void* data)
    {
        mSelect = select;
        mDrop = drop;
        mData = data;
    }
    void Forget() { *this = CNavigationPane(mKey, mPageMode); }
    bool HasPane() const { return mBar && mPane; }

    // Whether the pane's tab is shown; never raises.
    ASBool IsShown() const;
    // The check box: turns the active document's state over and shows or
    // hides the tab by it; hides the tab without a document or on an error.
    void Toggle();
    // A file was opened: a PageMode name decides the document's state (shown
    // exactly for the pane's own mode); no PageMode, or one that is not a
    // name, changes nothing. Errors leave the pane as it was.
    void SyncOnOpen(AVDoc doc);
    // A document became active: the tab follows its state (default hidden);
    // hidden on an error.
    void SyncOnActivate(AVDoc doc);
    // A document's frame closes: the window forgets it and the tab hides.
    void DropOnClose(AVDoc doc);

private:
    void Show(bool shown) const;
    void Select(AVDoc doc) const
    {
        if (mSelect)
            mSelect(doc, mData);
    }

    const char* mKey;
    const char* mPageMode;
    AVOutlookBar mBar = nullptr;
    AVOutlookBarPane mPane = nullptr;
    DocProc mSelect = nullptr;
    DocProc mDrop = nullptr;
    void* mData = nullptr;
};

}  // namespace navpane
