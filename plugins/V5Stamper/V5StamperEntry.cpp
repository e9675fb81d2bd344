// The two names the plug-in exports. Nothing may leave them as a C++
// exception: the host calls them across the module boundary.

#include "core/hft/CVqException.h"
#include "core/hft/VqTypes.h"
#include "plugins/V5Stamper/CBatesNumberingDlg.h"
#include "plugins/V5Stamper/StamperPlugIn.h"

extern "C" VQ_VISIBLE ASBool PISetupSDK(ASInt32 version, VqPIHandshakeRec* handshake)
{
    try {
        stamper::SetBatesDialog(&stamper::RunBatesDialog);
        return stamper::SetupSDK(version, handshake);
    } catch (...) {
        return 0;
    }
}

extern "C" VQ_VISIBLE ASInt32 VeltoPlugInMain(VqPIProcsRec* procs)
{
    try {
        return stamper::PlugInMain(procs);
    } catch (...) {
        return 0;
    }
}
