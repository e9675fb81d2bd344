#include "core/pde/CVqPDEGroup.h"

#include "core/hft/VqServiceGuard.h"
#include "core/hft/VqServices.h"
#include "core/pde/CVqPDEContent.h"

CVqPDEGroup::~CVqPDEGroup() { ReleaseRef(content_); }

ASBool CVqPDEGroup::CreateContent()
{
    try {
        content_ = VqPDEContentCreate();
    } catch (const CVqException&) {
    }
    if (!content_) {
        VQ_REPORT("Cannot create the private content.", kVqErrOutOfMemory, 0);
        return false;
    }
    return true;
}

ASBool CVqPDEGroup::SetContent(CVqPDEContent* content)
{
    if (content && !content->Acquire()) {
        VQ_REPORT("Cannot set the private content.", kVqErrInternalError, 0);
        return false;
    }
    ReleaseRef(content_);
    content_ = content;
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
