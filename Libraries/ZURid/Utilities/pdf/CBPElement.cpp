/*
 * Wraps one page element of the core and sets its matrix and graphics state once its type has been
 * checked. A type that does not fit raises a note and gives false, and a core exception gives
 * false without a note. GetMatrix writes through SetMatrix, so the same type check applies there.
 */
#include "Libraries/ZURid/Utilities/pdf/CBPElement.h"

#include "Libraries/ZURid/Utilities/pdf/BPPlugInModule.h"
#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

namespace hft = vq::hft;

CBPElement::CBPElement() = default;

CBPElement::CBPElement(PDDoc doc) : mDoc(doc) {}

CBPElement::CBPElement(PDEElement element) : mElement(element) {}

CBPElement::~CBPElement()
{
    if (mOwned && mElement) {
        try {
            hft::VqPDERelease(reinterpret_cast<PDEObject>(mElement));
        } catch (const CVqException&) {
        }
    }
}

// Neither tests for a null element nor catches raises; the setters here do both around the call.
ASInt32 CBPElement::GetType() const
{
    return hft::VqPDEGetType(reinterpret_cast<PDEObject>(mElement));
}

bool CBPElement::SetMatrix(CBPMatrix m)
{
    if (!mElement)
        return false;
    try {
        switch (GetType()) {
        case kBPElementText:
        case kBPElementPlace:
        case kBPElementContainer:
        case kBPElementGroup:
            BPAlertNote("Incorrect Object type - CBPElement::SetMatrix");
            return false;
        // Unlisted types are accepted here, while SetGState refuses them.
        default:
            hft::VqPDEElementSetMatrix(mElement, &m.Values());
            return true;
        }
    } catch (const CVqException&) {
        return false;
    }
}

bool CBPElement::GetMatrix(CBPMatrix m)
{
    if (!mElement)
        return false;
    bool read = false;
    try {
        ASFixedMatrix own{};
        hft::VqPDEElementGetMatrix(mElement, &own);
        m.Concat(CBPMatrix(own));
        read = true;
    } catch (const CVqException&) {
    }
    // Runs even when the read failed, then with m as passed in. The result reports only the read,
    // not this write.
    SetMatrix(m);
    return read;
}

bool CBPElement::SetGState(const PDEGState& gstate)
{
    if (!mElement)
        return false;
    try {
        switch (GetType()) {
        case kBPElementPath:
        case kBPElementImage:
        case kBPElementForm:
        case kBPElementShading:
            hft::VqPDEElementSetGState(mElement, &gstate, static_cast<ASInt32>(sizeof gstate));
            return true;
        default:
            BPAlertNote("Incorrect Object type - CBPElement::SetGState");
            return false;
        }
    } catch (const CVqException&) {
        return false;
    }
}

}  // namespace ZURID_NS
