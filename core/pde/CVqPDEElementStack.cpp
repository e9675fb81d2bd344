/*
 * Tracks the nesting of open content: Push enters a container, Pop closes it by making it the last
 * child of the entry below, and Top names where new elements go. A container is linked to its
 * parent only on Pop, so until then the stack holds it by a reference of its own.
 */
#include "core/pde/CVqPDEElementStack.h"

CVqPDEElementStack::~CVqPDEElementStack()
{
    void* entry = nullptr;
    // Stops at one entry: the bottom was not acquired by Push, so it must not be released here.
    while (stack_.GetCount() > 1 && stack_.Pop(entry))
        CVqPDEObject::ReleaseRef(static_cast<CVqPDEElement*>(entry));
}

ASBool CVqPDEElementStack::Push(CVqPDEElement* element)
{
    const ASInt32 type = element->GetType();
    if (type != CVqPDEObject::kContent && type != CVqPDEObject::kContainer) {
        VQ_REPORT("The last element is not of expected type.", kVqErrPDEWrongType, 0);
        return false;
    }
    // The bottom is the caller's content, borrowed for the whole walk.
    const bool counted = stack_.GetCount() > 0;
    if (counted && !element->Acquire())
        return false;
    if (stack_.Push(element) < 0) {
        if (counted)
            element->Release();
        VQ_REPORT("Cannot push a PDEElement.", kVqErrOutOfMemory, 0);
        return false;
    }
    return true;
}

ASBool CVqPDEElementStack::Pop(ASInt32 expectedType)
{
    if (stack_.GetCount() <= 1) {
        VQ_REPORT("PDEElementStack is empty.", kVqErrPDEStackUnderflow, 0);
        return false;
    }
    void* entry = nullptr;
    if (!stack_.Pop(entry)) {
        VQ_REPORT("Pop PDEElement error.", kVqErrInternalError, 0);
        return false;
    }
    auto* popped = static_cast<CVqPDEElement*>(entry);
    bool ok = popped->IsValid();
    if (popped->GetType() != expectedType) {
        VQ_REPORT("The last element is not of expected type.", kVqErrPDEWrongType, 0);
        ok = false;
    }
    CVqPDEElement* below = Top();
    // InsertChild stands first in the && so that a container of the wrong type is still linked,
    // and its children kept, though the result is false.
    ok = below && below->InsertChild(CVqPDEElement::kLastIndex, popped) && ok;
    CVqPDEObject::ReleaseRef(popped);
    return ok;
}

CVqPDEElement* CVqPDEElementStack::Top() const
{
    void* entry = nullptr;
    if (!stack_.GetAt(stack_.GetCount() - 1, entry)) {
        VQ_REPORT("Cannot fetch a PDEElement.", kVqErrInternalError, 0);
        return nullptr;
    }
    return static_cast<CVqPDEElement*>(entry);
}
