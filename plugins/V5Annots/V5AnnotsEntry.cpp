// The two names the plug-in exports.

#include <string>
#include <vector>

#include "platform/ui/VqUiCommonDialogs.h"
#include "plugins/Shared/PlugInShell.h"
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
    auto* frame = static_cast<wxWindow*>(plugshell::MainFrame());
    std::vector<std::string> paths;
    if (!vq::ui::RunFileDialog(frame, options, paths) || paths.empty())
        return false;
    name = paths.front();
    return true;
}

ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    // In the program the pane's window is a wx panel in the review bar.
    v5annots::SetCommentsPaneWindowMaker(&v5annots::MakeCommentsPaneWindow, &v5annots::DestroyCommentsPaneWindow);
    v5annots::SetCommentsPaneRefresher(&v5annots::RefreshCommentsPaneWindow);
    v5annots::SetOpenFileNameAsker([](std::string& path) { return AskFileName(false, path); });
    v5annots::SetSaveFileNameAsker([](std::string& name) { return AskFileName(true, name); });
    return v5annots::SetupSDK(version, handshake);
}

}  // namespace

VQ_PLUGIN_EXPORTS(Setup, v5annots::PlugInMain)
