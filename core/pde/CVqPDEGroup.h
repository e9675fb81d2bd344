#pragma once
// An element that carries a private content; its elements live there, not
// in its own child list.

#include "core/pde/CVqPDEElement.h"

class CVqPDEGroup : public CVqPDEElement {
public:
    CVqPDEGroup() : CVqPDEElement(kGroup) {}
    ~CVqPDEGroup() override;

    // Makes an empty content as the private content.
    ASBool CreateContent();
    // Borrowed; null when the content was set to none.
    CVqPDEContent* GetContent() const { return content_; }
    CVqPDEElement* PrivateContent() const override;
    // Acquires the new content (null allowed) and releases the old one.
    ASBool SetContent(CVqPDEContent* content);

private:
    CVqPDEContent* content_ = nullptr;
};
