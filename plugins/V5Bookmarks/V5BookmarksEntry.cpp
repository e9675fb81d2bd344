// The two names the plug-in exports. Nothing may leave them as a C++
// exception: the host calls them across the module boundary.

#include "core/hft/CVqException.h"
#include "core/hft/VqTypes.h"
#include "plugins/V5Bookmarks/BookmarkTreeWindow.h"
#include "plugins/V5Bookmarks/BookmarksPlugIn.h"

extern "C" VQ_VISIBLE ASBool PISetupSDK(ASInt32 version, VqPIHandshakeRec* handshake)
{
    try {
        bookmarks::SetPaneWindowMaker(&bookmarks::MakePaneWindow, &bookmarks::DestroyPaneWindow);
        return bookmarks::SetupSDK(version, handshake);
    } catch (...) {
        return 0;
    }
}

extern "C" VQ_VISIBLE ASInt32 VeltoPlugInMain(VqPIProcsRec* procs)
{
    try {
        return bookmarks::PlugInMain(procs);
    } catch (...) {
        return 0;
    }
}
