// The two names the plug-in exports.

#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5CreatePDF/CreatePDFPlugIn.h"

VQ_PLUGIN_EXPORTS(v5createpdf::SetupSDK, v5createpdf::PlugInMain)
