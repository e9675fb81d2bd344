#include "platform/ui/model/VqUiDialogUnits.h"

#include <cstdint>

namespace vq::ui {
namespace {

// value * num / den rounded half away from zero, in 64 bits so that large
// places cannot overflow.
int MulDivRound(int value, int num, int den)
{
    const std::int64_t product = static_cast<std::int64_t>(value) * num;
    const std::int64_t half = den / 2;
    const std::int64_t q = product >= 0 ? (product + half) / den : -((-product + half) / den);
    return static_cast<int>(q);
}

}  // namespace

DialogBaseUnits BaseUnitsFromExtent(int sampleWidth, int fontHeight)
{
    DialogBaseUnits base;
    // 52 sample characters; (w / 26 + 1) / 2 is w / 52 rounded half up.
    base.x = sampleWidth > 0 ? (sampleWidth / 26 + 1) / 2 : 1;
    base.y = fontHeight > 0 ? fontHeight : 1;
    if (base.x < 1)
        base.x = 1;
    return base;
}

int UnitsToPixelsX(int units, const DialogBaseUnits& base) { return MulDivRound(units, base.x, 4); }

int UnitsToPixelsY(int units, const DialogBaseUnits& base) { return MulDivRound(units, base.y, 8); }

Rect UnitsToPixels(const Rect& units, const DialogBaseUnits& base)
{
    // Convert both edges, so adjacent controls stay adjacent after rounding.
    const int left = UnitsToPixelsX(units.x, base);
    const int top = UnitsToPixelsY(units.y, base);
    const int right = UnitsToPixelsX(units.x + units.width, base);
    const int bottom = UnitsToPixelsY(units.y + units.height, base);
    return Rect{left, top, right - left, bottom - top};
}

const ControlTemplate* FindControl(const DialogTemplate& dialog, int id)
{
    for (std::size_t i = 0; i < dialog.controlCount; ++i) {
        if (dialog.controls[i].id == id)
            return &dialog.controls[i];
    }
    return nullptr;
}

}  // namespace vq::ui
