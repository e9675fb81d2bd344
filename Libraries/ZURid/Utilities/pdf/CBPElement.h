#pragma once
// A page-content element (text, path, image, form, ...) of the core's
// content layer, with its matrix and graphics state changed through the
// tables. Kinds whose matrix or state cannot be set here are reported to
// the user with an alert.

#include "Libraries/ZURid/Utilities/pdf/CBPMatrix.h"
#include "core/hft/VqPDETypes.h"
#include "core/hft/VqPDTypes.h"

namespace ZURID_NS {

// The content layer's kinds the element classes tell apart.
enum BPElementType : ASInt32 {
    kBPElementText = 1,
    kBPElementPath = 2,
    kBPElementImage = 3,
    kBPElementForm = 4,
    kBPElementPlace = 11,
    kBPElementContainer = 12,
    kBPElementShading = 16,
    kBPElementGroup = 17,
};

class CBPElement {
public:
    CBPElement();
    explicit CBPElement(PDDoc doc);
    explicit CBPElement(PDEElement element);
    CBPElement(const CBPElement&) = delete;
    CBPElement& operator=(const CBPElement&) = delete;
    // Releases the element when the owned flag is set.
    virtual ~CBPElement();

    // Replaces the element's matrix. False without an element, for text,
    // places, containers and groups (after the alert
    // "Incorrect Object type - CBPElement::SetMatrix"), and when the core
    // fails.
    virtual bool SetMatrix(CBPMatrix m);
    // Sets the element's matrix to its own matrix followed by m (the
    // element's first). Whether the element's matrix could be read.
    virtual bool GetMatrix(CBPMatrix m);
    // Replaces the graphics state of paths, images, forms and shadings;
    // other kinds: the alert "Incorrect Object type - CBPElement::SetGState"
    // and false.
    virtual bool SetGState(const PDEGState& gstate);

    PDEElement GetElement() const { return mElement; }
    PDDoc GetDocument() const { return mDoc; }

protected:
    // The element's kind; the core's raises pass.
    ASInt32 GetType() const;

    PDEElement mElement = nullptr;
    PDDoc mDoc = nullptr;
    bool mOwned = false;
};

}  // namespace ZURID_NS

using ZURID_NS::CBPElement;
