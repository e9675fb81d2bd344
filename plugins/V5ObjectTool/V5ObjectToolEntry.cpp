// The two names the plug-in exports.

#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5ObjectTool/ObjectToolPlugIn.h"

VQ_PLUGIN_EXPORTS(v5objtool::SetupSDK, v5objtool::PlugInMain)
