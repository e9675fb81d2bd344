#pragma once
// Marked-content data (tag, property dictionary, inline flag) and the bare
// begin marker of a marked-content sequence that carries it.

#include <string>
#include <string_view>

#include "core/pde/CVqPDEElement.h"

struct PDEMarkedContentInfo {
    ASAtom tag = ASAtomNull;
    // The tag's bytes when no atom holds them (tag is then ASAtomNull), so
    // content written back names the tag it read.
    std::string longTag;
    ASBool hasDict = 0;
    CosObj dict{};
    // 0 when the dictionary is named in the Properties resources.
    ASBool isInline = 0;

    // The rule of begin markers and containers: a dictionary that is the null
    // object, given or not, leaves no dictionary and the inline flag 1.
    ASBool SetContainerDict(const CosObj* dictionary, ASBool inlineFlag);
    // The rule of places: a given dictionary is kept, even the null object.
    void SetPlaceDict(const CosObj* dictionary, ASBool inlineFlag);
    // The has-dictionary flag; dictionary and flag to the outputs given.
    ASBool GetDict(CosObj* dictionary, ASBool* inlineFlag) const;
};

// The marked-content part of begin markers, places and containers. It comes
// after their element part, so their handles still start with the object.
class CVqPDEMarkedContent {
public:
    ASBool SetMCTag(ASAtom tag)
    {
        info_.tag = tag;
        info_.longTag.clear();
        return true;
    }
    // The tag as content names it, of any length.
    ASBool SetMCTagBytes(std::string_view tag);
    ASAtom GetMCTag() const { return info_.tag; }
    const PDEMarkedContentInfo& Info() const { return info_; }

protected:
    ~CVqPDEMarkedContent() { info_.dict = CosObj{}; }

    PDEMarkedContentInfo info_;
};

class CVqPDEBeginContainer : public CVqPDEElement, public CVqPDEMarkedContent {
public:
    CVqPDEBeginContainer() : CVqPDEElement(kBeginContainer) {}

    ASBool Init(ASAtom tag, const CosObj* dictionary, ASBool inlineFlag);
    ASBool SetDict(const CosObj* dictionary, ASBool inlineFlag);
};
