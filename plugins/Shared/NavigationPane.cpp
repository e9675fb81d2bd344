/*
 * Keeps one pane of the navigation bar in step with a flag in each document's property cab.
 * Opening a file sets the flag from the catalog, the user's toggle inverts it, and activation
 * reads it back. When the flag says shown, the owner's select procedure gets the document before
 * the pane is activated, so the window is ready by then.
 */
#include "plugins/Shared/NavigationPane.h"

#include <cstring>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"

namespace navpane {

using namespace vq::hft;

ASBool CNavigationPane::IsShown() const
{
    if (!HasPane())
        return 0;
    try {
        return VqAVOutlookBarIsPaneActive(mBar, mPane) ? 1 : 0;
    } catch (const CVqException&) {
        return 0;
    }
}

void CNavigationPane::Show(bool shown) const
{
    if (HasPane())
        VqAVOutlookBarActivatePane(mBar, mPane, shown ? 1 : 0);
}

void CNavigationPane::Toggle()
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        if (!doc) {
            Show(false);
            return;
        }
        const ASCab cab = VqAVDocGetPropertyCab(doc);
        // A cab without the key reads as 0, so the first toggle of such a document shows the pane.
        const bool shown = !VqASCabGetBool(cab, mKey, 0);
        if (shown)
            Select(doc);
        Show(shown);
        // Written last: if selecting or showing raises, the flag keeps its old value while the
        // handler hides the pane.
        VqASCabPutBool(cab, mKey, shown ? 1 : 0);
    } catch (...) {
        try {
            Show(false);
        } catch (...) {
        }
    }
}

void CNavigationPane::SyncOnOpen(AVDoc doc)
{
    try {
        const PDDoc pdDoc = VqAVDocGetPDDoc(doc);
        if (!pdDoc)
            return;
        const CosObj root = VqCosDocGetRoot(VqPDDocGetCosDoc(pdDoc));
        const CosObj mode = VqCosDictGet(root, VqASAtomFromString("PageMode"));
        if (VqCosObjGetType(mode) != CosName)
            return;
        const bool shown = std::strcmp(VqASAtomGetString(VqCosNameValue(mode)), mPageMode) == 0;
        VqASCabPutBool(VqAVDocGetPropertyCab(doc), mKey, shown ? 1 : 0);
        if (shown)
            Select(doc);
        Show(shown);
    } catch (...) {
    }
}

void CNavigationPane::SyncOnActivate(AVDoc doc)
{
    try {
        const bool shown = VqASCabGetBool(VqAVDocGetPropertyCab(doc), mKey, 0) != 0;
        if (shown)
            Select(doc);
        Show(shown);
    } catch (...) {
        try {
            Show(false);
        } catch (...) {
        }
    }
}

void CNavigationPane::DropOnClose(AVDoc doc)
{
    try {
        if (mDrop)
            mDrop(doc, mData);
    } catch (...) {
    }
    // A guard of its own, so a drop procedure that raises cannot keep the pane from hiding.
    try {
        Show(false);
    } catch (...) {
    }
}

}  // namespace navpane
