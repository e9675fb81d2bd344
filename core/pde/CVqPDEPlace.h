#pragma once
// A marked-content point (MP, DP): a tag and an optional property dictionary.

#include "core/pde/CVqPDEBeginContainer.h"

class CVqPDEPlace : public CVqPDEElement {
public:
    CVqPDEPlace() : CVqPDEElement(kPlace) {}
    ~CVqPDEPlace() override { info_.dict = CosObj{}; }

    ASBool Init(ASAtom tag, const CosObj* dictionary, ASBool inlineFlag)
    {
        return SetMCTag(tag) && SetDict(dictionary, inlineFlag);
    }
    ASBool SetMCTag(ASAtom tag)
    {
        info_.tag = tag;
        return true;
    }
    ASAtom GetMCTag() const { return info_.tag; }
    ASBool SetDict(const CosObj* dictionary, ASBool inlineFlag)
    {
        info_.SetPlaceDict(dictionary, inlineFlag);
        return true;
    }
    const PDEMarkedContentInfo& Info() const { return info_; }

private:
    PDEMarkedContentInfo info_;
};
