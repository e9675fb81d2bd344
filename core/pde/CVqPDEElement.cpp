/*
 * Gives page elements their common parts: a matrix, a graphics state record, a clip and child
 * elements. The state record sits in a holder-counted block that several elements can share, and
 * SetGState makes a copy before changing a shared one. Children and clip are held by counted
 * references, so an insertion first walks what lies below the new element and refuses a cycle,
 * which reference counts could not free. The table services wrap these methods, and where a method
 * returns false, the getters and setters among them raise the last reported error.
 */
#include "core/pde/CVqPDEElement.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "Libraries/ZURid/Utilities/BPPdfNumber.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"
#include "core/pde/CVqPDEClip.h"
#include "core/pde/CVqPDEDefaults.h"
#include "core/pde/VqPDEGState.h"
#include "core/as/VqCoreHelpers.h"

namespace {

using vq::core::kIdentity;
using vq::core::ToDouble;
using vq::core::ToFixed;

bool IsOneOf(ASInt32 type, std::initializer_list<ASInt32> kinds)
{
    return std::find(kinds.begin(), kinds.end(), type) != kinds.end();
}

}  // namespace

CVqPDEElement::CVqPDEElement(ASInt32 type)
    : CVqPDEObject(type),
      matrix_(kIdentity),
      gstate_(new SharedGState{1, CVqPDEDefaults::Instance().GetDefaultGState()})
{
    // An element must never hold pointers it has no reference on: a default
    // space already at the highest count leaves this element without one.
    // The failed acquire gave back what it took: releasing the fields again
    // would take references other holders own.
    if (!PDEGStateAcquire(gstate_->record))
        PDEGStateForgetObjects(gstate_->record);
}

CVqPDEElement::~CVqPDEElement()
{
    // The record goes only if no other element still holds it. SetClip with null then gives back
    // the clip, as a null clip passes the cycle check at once.
    Drop(gstate_);
    SetClip(nullptr);
    for (CVqPDEElement* child : children_)
        ReleaseRef(child);
    children_.clear();
}

bool CVqPDEElement::HasGStateKind(ASInt32 type)
{
    return IsOneOf(type, {kForm, kImage, kPath, kShading, kTextItem});
}

bool CVqPDEElement::Reaches(const CVqPDEElement* target) const
{
    // Elements may be shared, so the walk remembers what it has seen; an
    // explicit stack keeps deep trees off the call stack. Every insertion
    // asks this, mostly of a run and its clip: the first few elements are
    // remembered in place, and only a larger walk pays for a set.
    constexpr std::size_t kInPlace = 16;
    const CVqPDEElement* firstSeen[kInPlace];
    std::size_t firstCount = 0;
    std::unordered_set<const CVqPDEElement*> seen;
    // True the first time an element is seen. The set stays empty until a seventeenth distinct
    // element arrives; the sixteen in the array are then copied into it, and being non-empty it
    // answers every later lookup.
    const auto firstVisit = [&](const CVqPDEElement* at) {
        if (seen.empty()) {
            if (std::find(firstSeen, firstSeen + firstCount, at) != firstSeen + firstCount)
                return false;
            if (firstCount < kInPlace) {
                firstSeen[firstCount++] = at;
                return true;
            }
            seen.insert(firstSeen, firstSeen + firstCount);
        }
        return seen.insert(at).second;
    };
    const CVqPDEElement* stackInPlace[kInPlace];
    std::size_t stackCount = 0;
    std::vector<const CVqPDEElement*> pending;
    // Entries go to the array until it is full. The seventeenth moves all sixteen into the vector
    // in order, so the top of the stack is then at the vector's back.
    const auto push = [&](const CVqPDEElement* at) {
        if (!at)
            return;
        if (pending.empty() && stackCount < kInPlace) {
            stackInPlace[stackCount++] = at;
            return;
        }
        if (pending.empty())
            pending.assign(stackInPlace, stackInPlace + stackCount);
        pending.push_back(at);
    };
    const auto pop = [&]() -> const CVqPDEElement* {
        if (!pending.empty()) {
            const CVqPDEElement* at = pending.back();
            pending.pop_back();
            // The vector took over the array's entries, so they are used up once it runs empty;
            // left counted, they would be popped a second time.
            if (pending.empty())
                stackCount = 0;
            return at;
        }
        return stackCount ? stackInPlace[--stackCount] : nullptr;
    };
    push(this);
    while (const CVqPDEElement* at = pop()) {
        if (at == target)
            return true;
        if (!firstVisit(at))
            continue;
        for (const CVqPDEElement* child : at->children_)
            push(child);
        // A loop can also close through the content or the clip, so both are followed like
        // children. Null ones are dropped by push.
        push(at->PrivateContent());
        push(at->clip_);
    }
    return false;
}

bool CVqPDEElement::WouldCycle(const CVqPDEElement* below) const
{
    // Placing below under this element closes a loop just when this element can already be reached
    // from it. The walk starts at below itself, so an element offered to itself is caught too.
    if (!below || !below->Reaches(this))
        return false;
    VQ_REPORT("An element cannot be placed inside itself.", kVqErrBadParameter, 0);
    return true;
}

ASBool CVqPDEElement::InsertChild(ASInt32 index, CVqPDEElement* element)
{
    if (WouldCycle(element))
        return false;
    const ASInt32 count = OwnChildCount();
    // Any index but kLastIndex is clamped to the range 0 to count: with three children, 10 also
    // appends.
    const ASInt32 at = index == kLastIndex ? count : std::clamp(index, 0, count);
    try {
        children_.insert(children_.begin() + at, element);
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot insert an element into the array of elements.", kVqErrInternalError, 0);
        return false;
    }
    if (!element->Acquire()) {
        // Held without a reference it would be released once too often.
        children_.erase(children_.begin() + at);
        VQ_REPORT("Cannot insert an element into the array of elements.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}

CVqPDEElement* CVqPDEElement::GetChild(ASInt32 index)
{
    const ASInt32 count = OwnChildCount();
    // On an empty list kLastIndex becomes -1, which the range check refuses. The child returned is
    // borrowed, with no reference added.
    if (index == kLastIndex)
        index = count - 1;
    if (index < 0 || index >= count) {
        VQ_REPORT("Cannot fetch an element with specific index.", kVqErrInternalError, 0);
        return nullptr;
    }
    return children_[static_cast<std::size_t>(index)];
}

CVqPDEElement* CVqPDEElement::GetLastChild() { return children_.empty() ? nullptr : children_.back(); }

ASBool CVqPDEElement::GetChildCount(ASInt32* count) const
{
    *count = OwnChildCount();
    return true;
}

ASBool CVqPDEElement::RemoveChildren(ASInt32 index, ASInt32 count)
{
    // Comparing count with what is left after index avoids an overflow in index + count. With five
    // children and index 3, a count of 2 passes and 3 is refused.
    if (index < 0 || count < 0 || count > OwnChildCount() - index) {
        VQ_REPORT("Cannot fetch an element with specific index.", kVqErrInternalError, 0);
        return false;
    }
    const auto first = children_.begin() + index;
    // The copy is made before the erase, so a failed allocation leaves the list whole. References
    // go last, when the list no longer names the removed children.
    const std::vector<CVqPDEElement*> removed(first, first + count);
    children_.erase(first, first + count);
    for (CVqPDEElement* child : removed)
        ReleaseRef(child);
    return true;
}

ASBool CVqPDEElement::GetBBox(ASFixedRect* rect)
{
    *rect = ASFixedRect{0, 0, 0, 0};
    return true;
}

ASBool CVqPDEElement::GetGState(void* buffer, ASInt32 size) const
{
    if (!HasGStateKind(GetType())) {
        VQ_REPORT("Invalid element type.", kVqErrPDEWrongType, 0);
        return false;
    }
    // A short buffer gets the leading bytes of the record, and a longer one is left untouched
    // beyond it. No references are added for the objects in the copy.
    if (buffer && size > 0)
        std::memcpy(buffer, &gstate_->record,
                    std::min<std::size_t>(static_cast<std::size_t>(size), sizeof gstate_->record));
    return true;
}

void CVqPDEElement::Drop(SharedGState* shared)
{
    // The object references belong to the block, not to each holder, so they are given back once,
    // with the last holder.
    if (--shared->holders > 0)
        return;
    PDEGStateRelease(shared->record);
    delete shared;
}

bool CVqPDEElement::ShareGStateOf(const CVqPDEElement& other)
{
    // This also covers an element compared with itself: as sole holder it would otherwise free the
    // block it is about to take over.
    if (other.gstate_ == gstate_)
        return true;
    // Bytes alike are the same values and the same objects.
    if (std::memcmp(&other.gstate_->record, &gstate_->record, sizeof(PDEGState)) != 0)
        return false;
    Drop(gstate_);
    gstate_ = other.gstate_;
    ++gstate_->holders;
    return true;
}

ASBool CVqPDEElement::SetGState(const void* buffer, ASInt32 size)
{
    if (!HasGStateKind(GetType())) {
        VQ_REPORT("Invalid element type.", kVqErrPDEWrongType, 0);
        return false;
    }
    if (gstate_->holders == 1) {
        if (!PDEGStateSet(gstate_->record, buffer, size)) {
            VQ_REPORT("SetGState error.", kVqErrInternalError, 0);
            return false;
        }
        return true;
    }
    // Shared: the others keep the record as it is.
    auto own = std::make_unique<SharedGState>(SharedGState{1, gstate_->record});
    // The copied record names the same objects as the shared one, so it needs references of its
    // own before it is changed. A failed acquire has already given back what it took, so no
    // release follows.
    if (!PDEGStateAcquire(own->record)) {
        VQ_REPORT("SetGState error.", kVqErrInternalError, 0);
        return false;
    }
    if (!PDEGStateSet(own->record, buffer, size)) {
        PDEGStateRelease(own->record);
        VQ_REPORT("SetGState error.", kVqErrInternalError, 0);
        return false;
    }
    // The shared record is given up only once the new one is complete, so a failure above leaves
    // the old state in place.
    Drop(gstate_);
    gstate_ = own.release();
    return true;
}

ASBool CVqPDEElement::GetMatrix(ASFixedMatrix* matrix) const
{
    if (IsOneOf(GetType(), {kText, kTextItem, kContainer, kGroup, kPlace})) {
        VQ_REPORT("Invalid element type.", kVqErrPDEWrongType, 0);
        return false;
    }
    *matrix = matrix_;
    return true;
}

ASBool CVqPDEElement::SetMatrix(const ASFixedMatrix* matrix)
{
    if (IsOneOf(GetType(), {kContainer, kGroup, kPlace})) {
        VQ_REPORT("Invalid element type.", kVqErrPDEWrongType, 0);
        return false;
    }
    matrix_ = *matrix;
    // DoubleMatrix prefers the exact matrix, so one left from an earlier call would hide the new
    // value.
    exact_.reset();
    return true;
}

ASBool CVqPDEElement::SetExactMatrix(const ASDoubleMatrix& matrix)
{
    const double values[] = {matrix.a, matrix.b, matrix.c, matrix.d, matrix.h, matrix.v};
    const ASFixedMatrix fixed = {ToFixed(matrix.a), ToFixed(matrix.b), ToFixed(matrix.c),
                                 ToFixed(matrix.d), ToFixed(matrix.h), ToFixed(matrix.v)};
    // This must come before exact_ is stored, since SetMatrix clears it. It also refuses the kinds
    // that take no matrix.
    if (!SetMatrix(&fixed))
        return false;
    // One value that fixed point cannot keep is enough to store all six as doubles; otherwise
    // exact_ stays null and the fixed matrix serves alone.
    if (std::all_of(std::begin(values), std::end(values), [](double v) { return ZURID_NS::BPFixedKeeps(v); }))
        return true;
    exact_ = std::make_unique<ASDoubleMatrix>(matrix);
    return true;
}

ASDoubleMatrix CVqPDEElement::DoubleMatrix() const
{
    if (exact_)
        return *exact_;
    return {ToDouble(matrix_.a), ToDouble(matrix_.b), ToDouble(matrix_.c),
            ToDouble(matrix_.d), ToDouble(matrix_.h), ToDouble(matrix_.v)};
}

ASBool CVqPDEElement::SetClip(CVqPDEClip* clip)
{
    // A clip is walked like any other element, so one that leads back here is refused before a
    // reference changes.
    if (WouldCycle(clip))
        return false;
    if (!ReplaceRef(clip_, clip)) {
        VQ_REPORT("SetClip error.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}

CVqPDEElement* VqPDEElementOf(PDEObject object)
{
    VqPDECheckType(object, CVqPDEObject::kAnyType);
    // The cast is what turns away page content objects that are not elements, such as a
    // CVqPDEDeviceNColors.
    auto* element = dynamic_cast<CVqPDEElement*>(object);
    if (!element)
        VqRaise(kVqErrPDEWrongType);
    return element;
}

// Table services.

ASBool VqPDEElementGetBBox(PDEElement element, ASFixedRect* rect)
{
    return VQ_SERVICE("VqPDEElementGetBBox", [&]() -> ASBool {
        if (!rect)
            VQ_BAD_PARAM("VqPDEElementGetBBox");
        if (!VqPDEElementOf(element)->GetBBox(rect))
            CVqLibError::RaiseLast();
        return true;
    });
}

ASBool VqPDEElementGetGState(PDEElement element, PDEGState* buffer, ASInt32 size)
{
    return VQ_SERVICE("VqPDEElementGetGState", [&]() -> ASBool {
        if (!buffer)
            VQ_BAD_PARAM("VqPDEElementGetGState");
        if (!VqPDEElementOf(element)->GetGState(buffer, size))
            CVqLibError::RaiseLast();
        return true;
    });
}

ASBool VqPDEElementGetMatrix(PDEElement element, ASFixedMatrix* matrix)
{
    return VQ_SERVICE("VqPDEElementGetMatrix", [&]() -> ASBool {
        if (!matrix)
            VQ_BAD_PARAM("VqPDEElementGetMatrix");
        if (!VqPDEElementOf(element)->GetMatrix(matrix))
            CVqLibError::RaiseLast();
        return true;
    });
}

PDEClip VqPDEElementGetClip(PDEElement element)
{
    return VQ_SERVICE("VqPDEElementGetClip", [&]() { return VqPDEElementOf(element)->GetClip(); });
}

ASBool VqPDEElementIsInRect(PDEElement element, ASFixedRect rect)
{
    (void)element;
    (void)rect;
    return false;
}

ASBool VqPDEElementHasGState(PDEElement element, PDEGState* buffer, ASInt32 size)
{
    return VQ_SERVICE("VqPDEElementHasGState", [&]() -> ASBool {
        // A kind without a graphics state gives false here, where VqPDEElementGetGState raises. A
        // null buffer is allowed and copies nothing, so the call can serve as a plain test.
        return VqPDEElementOf(element)->GetGState(buffer, size) ? 1 : 0;
    });
}

ASBool VqPDEElementSetGState(PDEElement element, const PDEGState* buffer, ASInt32 size)
{
    return VQ_SERVICE("VqPDEElementSetGState", [&]() -> ASBool {
        if (!buffer)
            VQ_BAD_PARAM("VqPDEElementSetGState");
        if (!VqPDEElementOf(element)->SetGState(buffer, size))
            CVqLibError::RaiseLast();
        return true;
    });
}

ASBool VqPDEElementSetMatrix(PDEElement element, const ASFixedMatrix* matrix)
{
    return VQ_SERVICE("VqPDEElementSetMatrix", [&]() -> ASBool {
        if (!matrix)
            VQ_BAD_PARAM("VqPDEElementSetMatrix");
        if (!VqPDEElementOf(element)->SetMatrix(matrix))
            CVqLibError::RaiseLast();
        return true;
    });
}

ASBool VqPDEElementSetClip(PDEElement element, PDEClip clip)
{
    return VQ_SERVICE("VqPDEElementSetClip", [&]() -> ASBool {
        CVqPDEElement* target = VqPDEElementOf(element);
        // Null skips the type check and removes the present clip.
        if (clip)
            VqPDECheckType(clip, CVqPDEObject::kClip);
        if (!target->SetClip(clip))
            CVqLibError::RaiseLast();
        return true;
    });
}
