/*
 * Moves the dialog's values between the preference section and an OptimizeSettings value, without
 * touching a window. Loading starts from defaults and ends by fitting the position to the current
 * screen; storing writes the same keys back. Core exceptions are caught here, so callers see
 * defaults or a null section instead.
 */
#include "plugins/Velto5_Optimizer/OptimizeSettings.h"

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"

namespace optimizer {

using namespace vq::hft;

ASInt32 DialogCoordinate(ASInt32 stored, ASInt32 extent, ASInt32 screenExtent)
{
    // With a dialog 400 wide on a screen 1920 wide, a stored 1921 or -1 gives 960 - 200 = 760,
    // while 0 and 1920 are kept.
    const ASInt32 centred = screenExtent / 2 - extent / 2;
    return stored < 0 || stored > screenExtent ? centred : stored;
}

OptimizeSettings LoadOptimizeSettings(ASCab section, const DialogPlace& place)
{
    OptimizeSettings s;
    ASInt32 x = place.screenWidth / 2 - place.width / 2;
    ASInt32 y = place.screenHeight / 2 - place.height / 2;
    if (section) {
        // A failure part way keeps what was read so far; the rest stay at their defaults, with x
        // and y centred.
        try {
            s.batch = VqASCabGetBool(section, kKeyIsBatch, 0) != 0;
            for (int i = 0; i < kOptimizeBoxCount; ++i)
                s.boxes[i] = VqASCabGetBool(section, kOptimizeBoxes[i].key, 0) != 0;
            s.percent = VqASCabGetInt(section, kKeyCompressionPercent, kDefaultDialogPercent);
            x = VqASCabGetInt(section, kKeyDialogX, x);
            y = VqASCabGetInt(section, kKeyDialogY, y);
        } catch (const CVqException&) {
        }
    }
    s.x = DialogCoordinate(x, place.width, place.screenWidth);
    s.y = DialogCoordinate(y, place.height, place.screenHeight);
    return s;
}

void StoreOptimizeSettings(ASCab section, const OptimizeSettings& s)
{
    if (!section)
        return;
    // The first failing write ends the sequence, leaving the earlier keys already updated.
    try {
        for (int i = 0; i < kOptimizeBoxCount; ++i)
            VqASCabPutBool(section, kOptimizeBoxes[i].key, s.boxes[i] ? 1 : 0);
        VqASCabPutBool(section, kKeyIsBatch, s.batch ? 1 : 0);
        VqASCabPutInt(section, kKeyCompressionPercent, s.percent);
        VqASCabPutInt(section, kKeyDialogX, s.x);
        VqASCabPutInt(section, kKeyDialogY, s.y);
    } catch (const CVqException&) {
    }
}

ASCab OptimizerSection()
{
    try {
        return plugshell::OrIfMissing([] { return VqAVAppGetPreferenceSection(kOptimizerSection); }, ASCab{});
    } catch (const CVqException&) {
        return nullptr;
    }
}

}  // namespace optimizer
