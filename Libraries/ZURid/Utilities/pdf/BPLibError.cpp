/*
 * Throws the core's last error as a library value.
 */
#include "Libraries/ZURid/Utilities/pdf/BPLibError.h"

#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

void BPThrowLastCoreError()
{
    ASErrorCode code = 0;
    try {
        code = vq::hft::VqASGetLastErrorCode();
    } catch (const CVqException& e) {
        // If asking raises, that error's code is used.
        code = e.Code();
    }
    // 0x40010005 is thrown as 5.
    BPThrow(static_cast<BPLibError>(static_cast<ASUns32>(code) & 0xFFFF));
}

}  // namespace ZURID_NS
