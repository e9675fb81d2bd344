// The two names the plug-in exports.

#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Stamper/StamperPlugIn.h"

VQ_PLUGIN_EXPORTS(stamper::SetupSDK, stamper::PlugInMain)
