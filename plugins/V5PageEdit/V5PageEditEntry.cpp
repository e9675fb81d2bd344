// The two names the plug-in exports.

#include "Libraries/ZURid/Utilities/pdf/BPSourceDoc.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/V5PageEdit/PageCommands.h"
#include "plugins/V5PageEdit/PageCrop.h"
#include "plugins/V5PageEdit/PageCropUi.h"
#include "plugins/V5PageEdit/PageDialogsUi.h"
#include "plugins/V5PageEdit/PageEditPlugIn.h"
#include "plugins/V5PageEdit/PageTransfer.h"
#include "plugins/V5PageEdit/PagesPaneUi.h"
#include "plugins/V5PageEdit/SplitCommand.h"
#include "plugins/V5PageEdit/SplitDialogUi.h"

namespace {

ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    // The navigation bar takes the window over; it goes with the frame.
    pageedit::SetPaneWindowMaker(&pageedit::MakePagesPaneWindow, nullptr);
    pageedit::SetDeleteDialog(&pageedit::RunDeleteDialog);
    pageedit::SetRotateDialog(&pageedit::RunRotateDialog);
    pageedit::SetExtractDialog(&pageedit::RunExtractDialog);
    pageedit::SetInsertDialog(&pageedit::RunInsertDialog);
    pageedit::SetReplaceDialog(&pageedit::RunReplaceDialog);
    pageedit::SetSplitDialog(&pageedit::RunSplitDialog);
    pageedit::SetCropDialog(&pageedit::RunCropDialog);
    // A file whose pages are inserted that needs a password asks here.
    ZURID_NS::BPSetPasswordPrompt(&plugshell::AskSourcePassword);
    return pageedit::SetupSDK(version, handshake);
}

}  // namespace

VQ_PLUGIN_EXPORTS(Setup, pageedit::PlugInMain)
