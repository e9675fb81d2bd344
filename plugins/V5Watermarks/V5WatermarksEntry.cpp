// The two names the plug-in exports, after what only the module sets: the
// desktop's file dialog for Insert Image and the profiles dialog.

#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Watermarks/CMarkDesignDlg.h"
#include "plugins/V5Watermarks/CProfilesDlg.h"
#include "plugins/V5Watermarks/InsertImage.h"
#include "plugins/V5Watermarks/ProfileMenus.h"
#include "plugins/V5Watermarks/WatermarksPlugIn.h"

namespace {

bool ChooseImageFile(std::string& path)
{
    vq::ui::FileDialogOptions options;
    options.mustExist = true;
    options.filter = "All supported Images ( *.jpg;*tif)|*.jpg;*.tif";
    std::vector<std::string> paths;
    if (!vq::ui::RunFileDialog(static_cast<wxWindow*>(plugshell::MainFrame()), options, paths) || paths.empty())
        return false;
    path = paths.front();
    return true;
}

ASBool Setup(ASInt32 version, VqPIHandshakeRec* handshake)
{
    watermarks::SetImageFileChooser(&ChooseImageFile);
    watermarks::SetProfilesDialog(&watermarks::RunProfilesDialog);
    watermarks::SetDesignDialogOpener(&watermarks::OpenMarkDesignDialog);
    return watermarks::SetupSDK(version, handshake);
}

}  // namespace

VQ_PLUGIN_EXPORTS(Setup, watermarks::PlugInMain)
