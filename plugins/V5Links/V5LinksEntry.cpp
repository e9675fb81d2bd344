// The two names the plug-in exports.

#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Links/LinksPlugIn.h"

VQ_PLUGIN_EXPORTS(v5links::SetupSDK, v5links::PlugInMain)
