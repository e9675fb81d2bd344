#pragma once
// A marked-content point (MP, DP): a tag and an optional property dictionary.

#include "core/pde/CVqPDEBeginContainer.h"

class CVqPDEPlace : public CVqPDEElement, public CVqPDEMarkedContent {
public:
    CVqPDEPlace() : CVqPDEElement(kPlace) {}

    ASBool Init(ASAtom tag, const CosObj* dictionary, ASBool inlineFlag)
    {
        return SetMCTag(tag) && SetDict(dictionary, inlineFlag);
    }
    ASBool SetDict(const CosObj* dictionary, ASBool inlineFlag)
    {
        info_.SetPlaceDict(dictionary, inlineFlag);
        return true;
    }
};
