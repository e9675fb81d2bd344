// The two names the plug-in exports.

#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Bookmarks/BookmarkTreeWindow.h"
#include "plugins/V5Bookmarks/BookmarksPlugIn.h"

namespace {

// Sets the pane window's maker and destroyer before passing the handshake to SetupSDK, whose
// result it returns to the host.
ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    bookmarks::SetPaneWindowMaker(&bookmarks::MakePaneWindow, &bookmarks::DestroyPaneWindow);
    return bookmarks::SetupSDK(version, handshake);
}

}  // namespace

VQ_PLUGIN_EXPORTS(Setup, bookmarks::PlugInMain)
