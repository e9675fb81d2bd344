// The two names the plug-in exports, after what only the module sets: the
// program's file dialog for Insert Image, the profiles dialog and the mark
// design dialogs.

#include <string>

#include "core/hft/VqHFTCall.h"
#include "Libraries/ZURid/Utilities/pdf/BPSourceDoc.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/V5Watermarks/CMarkDesignDlg.h"
#include "plugins/V5Watermarks/CProfilesDlg.h"
#include "plugins/V5Watermarks/InsertImage.h"
#include "plugins/V5Watermarks/ProfileMenus.h"
#include "plugins/V5Watermarks/WatermarksPlugIn.h"

namespace {

// The program shows the dialog, so tests answer it.
bool ChooseImageFile(std::string& path)
{
    const AVFileDialogRec dialog{sizeof(AVFileDialogRec), 0, 1, 0, nullptr, nullptr,
                                 "All supported Images ( *.jpg;*tif)|*.jpg;*.tif"};
    try {
        char* chosen = vq::hft::VqAVAppChooseFile(&dialog);
        if (!chosen)
            return false;
        path = chosen;
        vq::hft::VqASMemFree(chosen);
        return !path.empty();
    } catch (const CVqException&) {
        return false;
    }
}

ASBool Setup(ASInt32 version, VqPIHandshakeRec* handshake)
{
    watermarks::SetImageFileChooser(&ChooseImageFile);
    // A PDF file whose page becomes a mark that needs a password asks here.
    ZURID_NS::BPSetPasswordPrompt(&plugshell::AskSourcePassword);
    watermarks::SetProfilesDialog(&watermarks::RunProfilesDialog);
    watermarks::SetDesignDialogOpener(&watermarks::OpenMarkDesignDialog);
    return watermarks::SetupSDK(version, handshake);
}

}  // namespace

VQ_PLUGIN_EXPORTS(Setup, watermarks::PlugInMain)
