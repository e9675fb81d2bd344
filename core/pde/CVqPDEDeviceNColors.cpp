/*
 * Holds the component values of one colour as a counted object: the create service copies the
 * caller's array into it, and the read service hands back one value by index. The methods report a
 * failure and return false, which the read service turns into a raise.
 */
#include "core/pde/CVqPDEDeviceNColors.h"

#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"

ASBool CVqPDEDeviceNColors::Init(const ASFixed* values, ASInt32 count)
{
    if (count < 1) {
        VQ_REPORT("Bad param in class CVqPDEDeviceNColors in function Create.", kVqErrBadParameter, 0);
        return false;
    }
    try {
        values_.assign(values, values + count);
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Bad param in class CVqPDEDeviceNColors in function Create.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}

ASBool CVqPDEDeviceNColors::GetValue(ASFixed* value, ASInt32 index) const
{
    // The negative test comes first because the cast would turn -1 into a huge unsigned value.
    // With three values, indexes 0 to 2 pass and 3 is refused.
    if (index < 0 || static_cast<std::size_t>(index) >= values_.size()) {
        VQ_REPORT("Cannot get the color value with specific index.", kVqErrInternalError, 0);
        return false;
    }
    *value = values_[static_cast<std::size_t>(index)];
    return true;
}

// Table services.

PDEDeviceNColors VqPDEDeviceNColorsCreate(const ASFixed* values, ASInt32 count)
{
    return VQ_SERVICE("VqPDEDeviceNColorsCreate", [&]() {
        if (!values)
            VQ_BAD_PARAM("VqPDEDeviceNColorsCreate");
        return VqPDENewObject<CVqPDEDeviceNColors>(
            [&](CVqPDEDeviceNColors* d) { return d->Init(values, count); });
    });
}

ASFixed VqPDEDeviceNColorsGetColorValue(PDEDeviceNColors colors, ASInt32 index)
{
    return VQ_SERVICE("VqPDEDeviceNColorsGetColorValue", [&]() {
        VqPDECheckType(colors, CVqPDEObject::kDeviceNColors);
        ASFixed value = 0;
        if (!colors->GetValue(&value, index))
            CVqLibError::RaiseLast();
        return value;
    });
}
