/*
 * Keeps the state text is drawn with: matrices, spacing, colour and one counted font reference
 * with its bounding box. CopyFrom and SetFont take that reference through CVqPDContentLink, and
 * ReleaseFont, which the destructor also runs, gives it back. Neither setter returns false: a
 * refused font leaves the style with no font and an empty box. The services at the end check their
 * pointers, then read a style through its getters or fields.
 */
#include "core/pd/CVqPDStyle.h"

#include "core/as/CVqFixed.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDContentLink.h"

CVqPDStyle::CVqPDStyle() : ctm(kVqIdentityMatrix), textMatrix(kVqIdentityMatrix), lineMatrix(kVqIdentityMatrix) {}

CVqPDStyle::~CVqPDStyle() { ReleaseFont(); }

ASBool CVqPDStyle::CopyFrom(const CVqPDStyle& other)
{
    ctm = other.ctm;
    textMatrix = other.textMatrix;
    lineMatrix = other.lineMatrix;
    rotation = other.rotation;
    ctmApplied = other.ctmApplied;
    charSpacing = other.charSpacing;
    wordSpacing = other.wordSpacing;
    horizScaling = other.horizScaling;
    leading = other.leading;
    rise = other.rise;
    fontSize = other.fontSize;
    renderMode = other.renderMode;
    colorSpace = other.colorSpace;
    for (int i = 0; i < 4; ++i)
        color[i] = other.color[i];
    // The other's box was read from the same font: taking the reference and
    // the box spares reading the font's attributes again.
    if (font == other.font || CVqPDContentLink::Get().ReplaceRef(font, other.font)) {
        fontBBox = other.fontBBox;
        return true;
    }
    // Reached when the reference was refused. SetFont asks once more and, if refused again, drops
    // the old font and clears its box, so the copy never pairs the new settings with a stale font.
    return SetFont(other.font);
}

ASBool CVqPDStyle::SetFont(PDEFont newFont)
{
    CVqPDContentLink& link = CVqPDContentLink::Get();
    if (!link.ReplaceRef(font, newFont)) {
        // At the reference limit the style goes on without a font rather
        // than with one it does not hold.
        ReleaseFont();
    }
    // Cleared before anything can return, so with no font or an unreadable box the previous font's
    // box does not linger.
    fontBBox = ASFixedRect{};
    if (!font)
        return true;
    ASFixedRect bbox{};
    if (!link.GetFontBBox(font, &bbox)) {
        VQ_REPORT("PDStyle - wrong FontBBox.", kVqErrInternalError, 0);
        return true;
    }
    // Scales thousandths of the font size to whole units: a bbox.top of 750 is stored as 0.75.
    auto thousandth = [](ASFixed value) {
        const double d = ASFixedToDouble(&value) * 0.001;
        return ASDoubleToFixed(&d);
    };
    fontBBox.left = thousandth(bbox.left);
    fontBBox.top = thousandth(bbox.top);
    fontBBox.right = thousandth(bbox.right);
    fontBBox.bottom = thousandth(bbox.bottom);
    return true;
}

void CVqPDStyle::ReleaseFont()
{
    CVqPDContentLink::Get().Release(reinterpret_cast<PDEObject>(font));
    // Nulled so that a later call, such as the destructor's, cannot give the same reference back
    // twice. fontBBox is left to the caller.
    font = nullptr;
}

void CVqPDStyle::Reset(ASInt32 degrees)
{
    textMatrix = kVqIdentityMatrix;
    lineMatrix = kVqIdentityMatrix;
    ctm = kVqIdentityMatrix;
    // The remainder keeps the sign of degrees, so negatives are shifted into 0 to 359: -90 becomes
    // 270, and 450 becomes 90.
    ASInt32 r = degrees % 360;
    if (r < 0)
        r += 360;
    rotation = r;
}

PDFont CVqPDStyle::GetPDFont() const
{
    try {
        CosObj dict{};
        if (!font || !CVqPDContentLink::Get().GetFontDict(font, &dict))
            VqRaise(kVqErrBadParameter);
        return PDFontFromCosObj(dict);
    } catch (const CVqException&) {
        // A CVqException raised inside the try, whatever its code, leaves here as
        // kVqErrBadParameter.
        VQ_REPORT("Cannot get PDFont from PDStyle.", kVqErrBadParameter, 0);
        VqRaise(kVqErrBadParameter);
    }
}

ASFixed CVqPDStyle::GetFontSize() const
{
    // The size is scaled by the text matrix's a term alone, and ctm plays no part: size 12 with a
    // = 1.5 gives 18.
    const double size = ASFixedToDouble(&fontSize) * ASFixedToDouble(&textMatrix.a);
    return ASDoubleToFixed(&size);
}

// Table services.

PDFont VqPDStyleGetFont(PDStyle style)
{
    return VQ_SERVICE("VqPDStyleGetFont", [&]() -> PDFont {
        if (!style)
            VQ_BAD_PARAM("VqPDStyleGetFont");
        return style->GetPDFont();
    });
}

ASFixed VqPDStyleGetFontSize(PDStyle style)
{
    return VQ_SERVICE("VqPDStyleGetFontSize", [&]() -> ASFixed {
        if (!style)
            VQ_BAD_PARAM("VqPDStyleGetFontSize");
        return style->GetFontSize();
    });
}

void VqPDStyleGetColor(PDStyle style, PDColorValue* color)
{
    VQ_SERVICE("VqPDStyleGetColor", [&]() {
        if (!style)
            VQ_BAD_PARAM("VqPDStyleGetColor");
        if (!color) {
            VQ_REPORT("VqPDStyleGetColor Error", kVqErrBadParameter, 0);
            return;
        }
        color->space = style->colorSpace;
        // All four components are copied whatever the colour space, including ones it may not use.
        for (int i = 0; i < 4; ++i)
            color->value[i] = style->color[i];
    });
}
