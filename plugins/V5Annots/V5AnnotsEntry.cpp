// The two names the plug-in exports. Nothing may leave them as a C++
// exception: the host calls them across the module boundary.

#include <string>
#include <vector>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "core/hft/VqTypes.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/Attachments.h"
#include "plugins/V5Annots/CommentsPane.h"
#include "plugins/V5Annots/CommentsPaneWindow.h"
#include "plugins/V5Annots/NoteTools.h"

namespace {

// The file dialogs of the attachment tool and of saving an attachment: any
// file, the save one asking before it replaces a file.
bool AskFileName(bool save, std::string& name)
{
    vq::ui::FileDialogOptions options;
    options.save = save;
    options.overwritePrompt = save;
    options.initialName = save ? name : std::string();
    options.filter = "All Files (*.*)|*.*";
    wxWindow* frame = nullptr;
    try {
        frame = static_cast<wxWindow*>(vq::hft::VqAVAppGetMainFrame());
    } catch (const CVqException&) {
    }
    std::vector<std::string> paths;
    if (!vq::ui::RunFileDialog(frame, options, paths) || paths.empty())
        return false;
    name = paths.front();
    return true;
}

}  // namespace

extern "C" VQ_VISIBLE ASBool PISetupSDK(ASInt32 version, VqPIHandshakeRec* handshake)
{
    try {
        // In the program the pane's window is a wx panel in the review bar.
        v5annots::SetCommentsPaneWindowMaker(&v5annots::MakeCommentsPaneWindow, &v5annots::DestroyCommentsPaneWindow);
        v5annots::SetCommentsPaneRefresher(&v5annots::RefreshCommentsPaneWindow);
        v5annots::SetOpenFileNameAsker([](std::string& path) { return AskFileName(false, path); });
        v5annots::SetSaveFileNameAsker([](std::string& name) { return AskFileName(true, name); });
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
