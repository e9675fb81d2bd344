/*
 * Gives a group its private content and swaps it on request. The group holds one counted reference
 * on that content, taken when it is made or set and given up in the destructor. Each table service
 * checks the types before it touches the group, and the setter raises the last reported error when
 * the method returns false.
 */
#include "core/pde/CVqPDEGroup.h"

#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"
#include "core/pde/CVqPDEContent.h"

CVqPDEGroup::~CVqPDEGroup() { ReleaseRef(content_); }

ASBool CVqPDEGroup::CreateContent()
{
    content_ = CVqPDEContent::NewPrivate();
    return content_ != nullptr;
}

CVqPDEElement* CVqPDEGroup::PrivateContent() const { return content_; }

ASBool CVqPDEGroup::SetContent(CVqPDEContent* content)
{
    // The test comes before the swap, so a content refused here leaves the old one held.
    if (WouldCycle(content))
        return false;
    if (!ReplaceRef(content_, content)) {
        VQ_REPORT("Cannot set the private content.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}

// Table services.

PDEGroup VqPDEGroupCreate()
{
    return VQ_SERVICE("VqPDEGroupCreate",
                      [&]() { return VqPDENewObject<CVqPDEGroup>([](CVqPDEGroup* g) { return g->CreateContent(); }); });
}

PDEContent VqPDEGroupGetContent(PDEGroup group)
{
    return VQ_SERVICE("VqPDEGroupGetContent", [&]() {
        VqPDECheckType(group, CVqPDEObject::kGroup);
        return group->GetContent();
    });
}

ASBool VqPDEGroupSetContent(PDEGroup group, PDEContent content)
{
    return VQ_SERVICE("VqPDEGroupSetContent", [&]() -> ASBool {
        VqPDECheckType(group, CVqPDEObject::kGroup);
        if (content)
            VqPDECheckType(content, CVqPDEObject::kContent);
        if (!group->SetContent(content))
            CVqLibError::RaiseLast();
        return true;
    });
}
