/*
 * Keeps one opaque pointer for the module and forwards note texts to the host's alert, dropping a
 * CVqException that the call raises.
 */
#include "Libraries/ZURid/Utilities/pdf/BPPlugInModule.h"

#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

namespace {

void* gExtensionID = nullptr;

}  // namespace

void BPSetExtensionID(void* id)
{
    gExtensionID = id;
}

void* BPGetExtensionID()
{
    return gExtensionID;
}

void BPAlertNote(const char* text)
{
    try {
        vq::hft::VqAVAlertNote(text);
    } catch (const CVqException&) {
        // No host to show it.
    }
}

}  // namespace ZURID_NS
