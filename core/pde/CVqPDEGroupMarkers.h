#pragma once
// Markers without data: the begin and end of a group, and an operator the
// layer does not model (its name kept for writing it back).

#include "core/pde/CVqPDEElement.h"

class CVqPDEBeginGroup : public CVqPDEElement {
public:
    CVqPDEBeginGroup() : CVqPDEElement(kBeginGroup) {}
};

class CVqPDEEndGroup : public CVqPDEElement {
public:
    CVqPDEEndGroup() : CVqPDEElement(kEndGroup) {}
};

class CVqPDEUnknown : public CVqPDEElement {
public:
    CVqPDEUnknown() : CVqPDEElement(kUnknown) {}
    ASAtom GetOpName() const { return opName_; }

private:
    ASAtom opName_ = ASAtomNull;
};
