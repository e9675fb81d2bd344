/*
 * Holds one shared escape flag; pumping events before reading it lets an Escape handled meanwhile
 * count at once.
 */
#include "Libraries/ZURid/Utilities/ui/BPEscapeFlag.h"

#include "platform/ui/VqUiServices.h"

namespace ZURID_NS {
namespace {

ASInt16 gEscapeFlag = 0;

}  // namespace

void BPSetEscapeFlag(const ASInt16* flag)
{
    if (flag)
        gEscapeFlag = *flag;
}

ASInt16 BPPumpMessagesCheckEscape()
{
    vq::ui::PumpPendingEvents();
    return gEscapeFlag;
}

}  // namespace ZURID_NS
