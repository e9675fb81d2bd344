/*
 * Keeps the graphics and text state that applies at one point of a page's content: the state
 * record, font, clip, text matrices and the current transformation matrix. That matrix is held
 * twice, in fixed and in double form, and both overloads of SetCTM write the two together so that
 * they agree. The record's objects, the font and the clip are counted references. Setters for
 * single fields of the record go through SetField, which swaps the reference and then marks the
 * field in setFlags.
 */
#include "core/pde/CVqPDEGraphicsState.h"

#include <cmath>

#include "core/as/CVqFixed.h"
#include "core/hft/VqServices.h"
#include "core/pde/CVqPDEClip.h"
#include "core/pde/CVqPDEDefaults.h"
#include "core/pde/VqPDEGState.h"
#include "core/as/VqCoreHelpers.h"

namespace {

using vq::core::kIdentity;
constexpr ASDoubleMatrix kExactIdentity = {1, 0, 0, 1, 0, 0};
// Horizontal scaling is a percentage, so unscaled text has 100 and not 1.
constexpr ASFixed kFullScaling = 100 * ASFixedOne;

// Keeps a field of the record and marks it set, or reports `message`.
template <class Handle>
ASBool SetField(PDEGState& state, Handle& field, Handle value, ASUns32 flag, const char* message)
{
    // The flag is added only once the new object is in place, so a failed change does not mark the
    // field as set.
    if (!CVqPDEObject::ReplaceRef(field, value)) {
        VQ_REPORT(message, kVqErrInternalError, 0);
        return false;
    }
    state.setFlags |= flag;
    return true;
}

}  // namespace

CVqPDEGraphicsState::CVqPDEGraphicsState()
    : ctm_(kIdentity), exactCtm_(kExactIdentity), textMatrix_(kExactIdentity), textLineMatrix_(kExactIdentity)
{
    // The new clip's one owner reference is this state's.
    clip_ = VqPDEClipCreate();
    Reset();
}

// Delegating to the default constructor first gives CopyFrom a complete state to overwrite,
// including a clip that it can release.
CVqPDEGraphicsState::CVqPDEGraphicsState(const CVqPDEGraphicsState& source) : CVqPDEGraphicsState()
{
    CopyFrom(source);
}

CVqPDEGraphicsState::~CVqPDEGraphicsState()
{
    CVqPDEObject::ReleaseRef(font_);
    CVqPDEObject::ReleaseRef(clip_);
    PDEGStateRelease(gstate_);
}

// Font and clip are not touched; a caller that wants those changed must set them separately.
ASBool CVqPDEGraphicsState::Reset()
{
    SetCTM(kIdentity);
    PDEGStateSet(gstate_, &CVqPDEDefaults::Instance().GetDefaultGState(), sizeof(PDEGState));
    textState_ = PDETextStateRecord{};
    textState_.hScale = kFullScaling;
    leading_ = 0;
    textMatrix_ = kExactIdentity;
    textLineMatrix_ = kExactIdentity;
    return true;
}

ASBool CVqPDEGraphicsState::CopyFrom(const CVqPDEGraphicsState& source)
{
    if (&source == this)
        return true;
    try {
        const PDEGState record = source.gstate_;
        if (!PDEGStateSet(gstate_, &record, sizeof record) || !SetFont(source.font_))
            VqRaise(kVqErrInternalError);
        // The clip is copied, not shared like the font, so changing one state's clip does not
        // alter the other's. The copy is made before the old clip is released: if copying raises,
        // clip_ still points to a live object.
        PDEClip clip = VqPDEClipCopy(source.clip_);
        CVqPDEObject::ReleaseRef(clip_);
        clip_ = clip;
    } catch (const CVqException&) {
        VQ_REPORT("Cannot copy the graphic state.", kVqErrCosReadError, 0);
        return false;
    }
    // Plain values come after everything that can fail, so an error above leaves the matrices and
    // text state as they were.
    textState_ = source.textState_;
    ctm_ = source.ctm_;
    exactCtm_ = source.exactCtm_;
    textLineMatrix_ = source.textLineMatrix_;
    textMatrix_ = source.textMatrix_;
    leading_ = source.leading_;
    return true;
}

ASBool CVqPDEGraphicsState::SetRotation(ASInt32 degrees, const ASFixedRect& rect)
{
    SetCTM(kIdentity);
    textMatrix_ = kExactIdentity;
    textLineMatrix_ = kExactIdentity;
    // The remainder keeps the sign of degrees, so -90 gives -90 and then 270.
    ASInt32 n = degrees % 360;
    if (n < 0)
        n += 360;
    if (n == 0)
        return true;
    // The minus sign makes the turn clockwise. For 90 the cosine is 0 and the sine -1, which maps
    // (x, y) to (y, -x); adding the width to the second coordinate below gives (y, width - x).
    // With a rectangle 600 wide starting at 0, the point (600, 0) lands on (0, 0).
    const double x = -n / 180.0 * 3.1415926535898;
    const double c = std::cos(x), s = std::sin(x), ms = -s;
    const ASFixedMatrix rotation = {ASDoubleToFixed(&c), ASDoubleToFixed(&s), ASDoubleToFixed(&ms),
                                    ASDoubleToFixed(&c), 0, 0};
    ASFixedMatrixMultiply(&ctm_, &rotation, &kIdentity);
    ASFixedMatrix translation = kIdentity;
    // Subtracting as unsigned makes extreme coordinates wrap around, where signed overflow would
    // be undefined.
    const auto width = static_cast<ASFixed>(static_cast<ASUns32>(rect.right) - static_cast<ASUns32>(rect.left));
    const auto height = static_cast<ASFixed>(static_cast<ASUns32>(rect.top) - static_cast<ASUns32>(rect.bottom));
    // The shift brings the turned rectangle back to positive coordinates when its corner is at the
    // origin. Angles that are not multiples of 90 are rotated but not shifted.
    if (n == 90) {
        translation.v = width;
    } else if (n == 180) {
        translation.h = width;
        translation.v = height;
    } else if (n == 270) {
        translation.h = height;
    }
    ASFixedMatrixMultiply(&ctm_, &ctm_, &translation);
    // The multiplications changed only the fixed matrix. Passing it through SetCTM brings
    // exactCtm_, still identity until here, into line.
    SetCTM(ctm_);
    return true;
}

void CVqPDEGraphicsState::SetCTM(const ASFixedMatrix& ctm)
{
    ctm_ = ctm;
    exactCtm_ = {ASFixedToDouble(&ctm.a), ASFixedToDouble(&ctm.b), ASFixedToDouble(&ctm.c),
                 ASFixedToDouble(&ctm.d), ASFixedToDouble(&ctm.h), ASFixedToDouble(&ctm.v)};
}

// Callers with double values should use this overload: exactCtm_ keeps them in full, while the
// fixed copy is limited to the precision of ASFixed.
void CVqPDEGraphicsState::SetCTM(const ASDoubleMatrix& ctm)
{
    exactCtm_ = ctm;
    ctm_ = {ASDoubleToFixed(&ctm.a), ASDoubleToFixed(&ctm.b), ASDoubleToFixed(&ctm.c),
            ASDoubleToFixed(&ctm.d), ASDoubleToFixed(&ctm.h), ASDoubleToFixed(&ctm.v)};
}

ASBool CVqPDEGraphicsState::SetExtGState(PDEExtGState gs)
{
    return SetField(gstate_, gstate_.extGState, gs, 0x800, "Cannot set the private variable.");
}

ASBool CVqPDEGraphicsState::SetFillColorSpace(PDEColorSpace space)
{
    return SetField(gstate_, gstate_.fillColorSpec.space, space, 0x001, "Cannot set the private variable.");
}

ASBool CVqPDEGraphicsState::SetStrokeColorSpace(PDEColorSpace space)
{
    return SetField(gstate_, gstate_.strokeColorSpec.space, space, 0x004, "Cannot set the private variable.");
}

ASBool CVqPDEGraphicsState::SetFillPattern(PDEPattern pattern)
{
    return SetField(gstate_, gstate_.fillColorSpec.value.pattern, pattern, 0x002, "Cannot set the fill color object.");
}

// Shares bit 0x002 with the pattern and the plain colour numbers, so the flag says that a fill
// colour is set but not of which kind.
ASBool CVqPDEGraphicsState::SetFillDeviceNColors(PDEDeviceNColors colors)
{
    return SetField(gstate_, gstate_.fillColorSpec.value.deviceNColors, colors, 0x002,
                    "Cannot set the fill color object2.");
}

ASBool CVqPDEGraphicsState::SetStrokePattern(PDEPattern pattern)
{
    return SetField(gstate_, gstate_.strokeColorSpec.value.pattern, pattern, 0x008,
                    "Cannot set the stroke color object.");
}

ASBool CVqPDEGraphicsState::SetStrokeDeviceNColors(PDEDeviceNColors colors)
{
    return SetField(gstate_, gstate_.strokeColorSpec.value.deviceNColors, colors, 0x008,
                    "Cannot set the stroke color object2.");
}

// The arguments must agree: fill picks the setters for the objects, while the numbers go to spec
// and the bit to flag. Both object handles are taken from value before the numbers, so a failure
// there leaves the old numbers in place.
ASBool CVqPDEGraphicsState::SetColor(const PDEColorValue& value, PDEColorSpec& spec, ASUns32 flag, bool fill)
{
    const bool objectsSet = fill ? SetFillPattern(value.pattern) && SetFillDeviceNColors(value.deviceNColors)
                                 : SetStrokePattern(value.pattern) && SetStrokeDeviceNColors(value.deviceNColors);
    if (!objectsSet)
        return false;
    for (int i = 0; i < 7; ++i)
        spec.value.color[i] = value.color[i];
    gstate_.setFlags |= flag;
    return true;
}

ASBool CVqPDEGraphicsState::SetFillColor(const PDEColorValue& value)
{
    return SetColor(value, gstate_.fillColorSpec, 0x002, true);
}

ASBool CVqPDEGraphicsState::SetStrokeColor(const PDEColorValue& value)
{
    return SetColor(value, gstate_.strokeColorSpec, 0x008, false);
}

ASBool CVqPDEGraphicsState::SetRecord(const PDEGState& record)
{
    return PDEGStateSet(gstate_, &record, sizeof record);
}

// The font is kept beside the record, so no bit of setFlags is involved.
ASBool CVqPDEGraphicsState::SetFont(PDEObject font)
{
    if (!CVqPDEObject::ReplaceRef(font_, font)) {
        VQ_REPORT("Cannot set the private variable.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}

// Shares the given clip by reference, unlike CopyFrom, so later changes to that clip show in this
// state too.
ASBool CVqPDEGraphicsState::SetClip(PDEClip clip)
{
    if (!CVqPDEObject::ReplaceRef(clip_, clip)) {
        VQ_REPORT("Cannot set the private variable.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}
