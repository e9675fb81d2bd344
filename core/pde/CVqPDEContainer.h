#pragma once
// A marked-content sequence (BMC or BDC ... EMC): the marked-content data and
// a private content that holds the elements inside. Elements inserted into
// the container go into that content; its own child list stays empty.

#include "core/pde/CVqPDEBeginContainer.h"

class CVqPDEContainer : public CVqPDEElement, public CVqPDEMarkedContent {
public:
    CVqPDEContainer() : CVqPDEElement(kContainer) {}
    ~CVqPDEContainer() override;

    // Makes the private content, then sets tag and dictionary.
    ASBool Init(ASAtom tag, const CosObj* dictionary, ASBool inlineFlag);
    ASBool SetDict(const CosObj* dictionary, ASBool inlineFlag);
    // Borrowed; null when set to none.
    CVqPDEContent* GetContent() const { return content_; }
    CVqPDEElement* PrivateContent() const override;
    ASBool SetContent(CVqPDEContent* content);

    // The private content's; refused (kVqErrPDEWrongType) while the container has
    // none.
    ASBool InsertChild(ASInt32 index, CVqPDEElement* element) override;
    CVqPDEElement* GetChild(ASInt32 index) override;
    CVqPDEElement* GetLastChild() override;

private:
    // The content, or null reported.
    CVqPDEContent* RequireContent();

    CVqPDEContent* content_ = nullptr;
};
