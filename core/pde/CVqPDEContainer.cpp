/*
 * Keeps the elements of a marked-content sequence in a private content object and forwards child
 * access and insertion to it. Init makes that content before anything can be inserted; a container
 * whose content was set to none refuses child calls with a report. The services at the end check
 * the handle's type and run the matching method inside VQ_SERVICE. The dictionary and content
 * setters return false on failure, which their services turn into a raise.
 */
#include "core/pde/CVqPDEContainer.h"

#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"
#include "core/pde/CVqPDEContent.h"

CVqPDEContainer::~CVqPDEContainer() { ReleaseRef(content_); }

ASBool CVqPDEContainer::Init(ASAtom tag, const CosObj* dictionary, ASBool inlineFlag)
{
    // The content comes first: when it cannot be made, the && chain stops and neither tag nor
    // dictionary is set.
    content_ = CVqPDEContent::NewPrivate();
    return content_ && SetMCTag(tag) && SetDict(dictionary, inlineFlag);
}

ASBool CVqPDEContainer::SetDict(const CosObj* dictionary, ASBool inlineFlag)
{
    return info_.SetContainerDict(dictionary, inlineFlag);
}

CVqPDEElement* CVqPDEContainer::PrivateContent() const { return content_; }

ASBool CVqPDEContainer::SetContent(CVqPDEContent* content)
{
    // The cycle check runs before the swap, so a refused content leaves the present one in place.
    if (WouldCycle(content))
        return false;
    if (!ReplaceRef(content_, content)) {
        VQ_REPORT("Cannot set the content.", kVqErrPDEWrongType, 0);
        return false;
    }
    return true;
}

CVqPDEContent* CVqPDEContainer::RequireContent()
{
    if (!content_)
        VQ_REPORT("The container has no content.", kVqErrPDEWrongType, 0);
    return content_;
}

ASBool CVqPDEContainer::InsertChild(ASInt32 index, CVqPDEElement* element)
{
    CVqPDEContent* content = RequireContent();
    return content && content->InsertChild(index, element);
}

CVqPDEElement* CVqPDEContainer::GetChild(ASInt32 index)
{
    CVqPDEContent* content = RequireContent();
    return content ? content->GetChild(index) : nullptr;
}

CVqPDEElement* CVqPDEContainer::GetLastChild()
{
    CVqPDEContent* content = RequireContent();
    return content ? content->GetLastChild() : nullptr;
}

// Table services.

namespace {

CVqPDEContainer* ContainerOf(PDEContainer container)
{
    VqPDECheckType(container, CVqPDEObject::kContainer);
    return container;
}

}  // namespace

PDEContainer VqPDEContainerCreate(ASAtom tag, const CosObj* dictionary, ASBool isInline)
{
    return VQ_SERVICE("VqPDEContainerCreate", [&]() {
        return VqPDENewObject<CVqPDEContainer>(
            [&](CVqPDEContainer* c) { return c->Init(tag, dictionary, isInline); });
    });
}

ASAtom VqPDEContainerGetMCTag(PDEContainer container)
{
    return VQ_SERVICE("VqPDEContainerGetMCTag", [&]() { return ContainerOf(container)->GetMCTag(); });
}

ASBool VqPDEContainerGetDict(PDEContainer container, CosObj* dictionary, ASBool* isInline)
{
    return VQ_SERVICE("VqPDEContainerGetDict",
                      [&]() { return ContainerOf(container)->Info().GetDict(dictionary, isInline); });
}

PDEContent VqPDEContainerGetContent(PDEContainer container)
{
    return VQ_SERVICE("VqPDEContainerGetContent", [&]() { return ContainerOf(container)->GetContent(); });
}

ASBool VqPDEContainerSetMCTag(PDEContainer container, ASAtom tag)
{
    return VQ_SERVICE("VqPDEContainerSetMCTag", [&]() { return ContainerOf(container)->SetMCTag(tag); });
}

ASBool VqPDEContainerSetDict(PDEContainer container, const CosObj* dictionary, ASBool isInline)
{
    return VQ_SERVICE("VqPDEContainerSetDict", [&]() -> ASBool {
        // The setter only returns false, so the last reported error is raised here for the caller
        // of the service.
        if (!ContainerOf(container)->SetDict(dictionary, isInline))
            CVqLibError::RaiseLast();
        return true;
    });
}

ASBool VqPDEContainerSetContent(PDEContainer container, PDEContent content)
{
    return VQ_SERVICE("VqPDEContainerSetContent", [&]() -> ASBool {
        CVqPDEContainer* target = ContainerOf(container);
        // Null is allowed and leaves the container without a content; only a given handle has its
        // type checked.
        if (content)
            VqPDECheckType(content, CVqPDEObject::kContent);
        if (!target->SetContent(content))
            CVqLibError::RaiseLast();
        return true;
    });
}
