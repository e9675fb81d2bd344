// The two names the plug-in exports. Nothing may leave them as a C++
// exception: the host calls them across the module boundary.

#include "core/hft/VqTypes.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/CommentsPane.h"
#include "plugins/V5Annots/CommentsPaneWindow.h"

extern "C" VQ_VISIBLE ASBool PISetupSDK(ASInt32 version, VqPIHandshakeRec* handshake)
{
    try {
        // In the program the pane's window is a wx panel in the review bar.
        v5annots::SetCommentsPaneWindowMaker(&v5annots::MakeCommentsPaneWindow, &v5annots::DestroyCommentsPaneWindow);
        v5annots::SetCommentsPaneRefresher(&v5annots::RefreshCommentsPaneWindow);
        return v5annots::SetupSDK(version, handshake);
    } catch (...) {
        return 0;
    }
}

extern "C" VQ_VISIBLE ASInt32 VeltoPlugInMain(VqPIProcsRec* procs)
{
    try {
        return v5annots::PlugInMain(procs);
    } catch (...) {
        return 0;
    }
}
