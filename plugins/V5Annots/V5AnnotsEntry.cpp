// The two names the plug-in exports.

#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/CommentsPane.h"
#include "plugins/V5Annots/CommentsPaneWindow.h"

namespace {

ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    // In the program the pane's window is a wx panel in the review bar.
    v5annots::SetCommentsPaneWindowMaker(&v5annots::MakeCommentsPaneWindow, &v5annots::DestroyCommentsPaneWindow);
    v5annots::SetCommentsPaneRefresher(&v5annots::RefreshCommentsPaneWindow);
    return v5annots::SetupSDK(version, handshake);
}

}  // namespace

VQ_PLUGIN_EXPORTS(Setup, v5annots::PlugInMain)
