// The two names the plug-in exports.

#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5SetSecurity/CertificateDialogs.h"
#include "plugins/V5SetSecurity/DigitalIdDialogs.h"
#include "plugins/V5SetSecurity/SecurityDialogs.h"
#include "plugins/V5SetSecurity/SecurityPlugIn.h"

namespace {

// The dialogs and the key protector are handed over before SetupSDK, so both are in place while it
// runs; its result becomes the answer to the handshake.
ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    setsecurity::SetDialogs(&setsecurity::RunProfileManager, &setsecurity::RunMyDigitalIds,
                            &setsecurity::RunTrustedContacts);
    setsecurity::SetKeyProtector(&setsecurity::ProtectClearDigitalIds);
    return setsecurity::SetupSDK(version, handshake);
}

}  // namespace

VQ_PLUGIN_EXPORTS(Setup, setsecurity::PlugInMain)
