#pragma once
// An object that appears in a content stream: a matrix, a graphics state
// record, a clip and a list of child elements, each link a counted reference.
// Destruction releases the record's objects, the clip and the children, once
// each.

#include <memory>
#include <vector>

#include "core/pde/CVqPDEObject.h"

class CVqPDEElement : public CVqPDEObject {
public:
    // Appends in InsertChild and names the last child in GetChild.
    static constexpr ASInt32 kLastIndex = 0x7FFFFFFE;

    explicit CVqPDEElement(ASInt32 type);
    ~CVqPDEElement() override;

    // Inserts in front of the child at index (below 0: first; past the end,
    // or kLastIndex: last) and acquires the element. When it cannot be
    // acquired it is taken out again: the list is then as before.
    virtual ASBool InsertChild(ASInt32 index, CVqPDEElement* element);
    // Borrowed; null, reported, for an index outside the list.
    virtual CVqPDEElement* GetChild(ASInt32 index);
    // Borrowed; null, without a report, when there are no children.
    virtual CVqPDEElement* GetLastChild();
    ASBool GetChildCount(ASInt32* count) const;
    // Releases and removes count children from index; nothing is removed when
    // the run does not lie within the list.
    virtual ASBool RemoveChildren(ASInt32 index, ASInt32 count);
    // {0, 0, 0, 0} unless a kind has a box of its own.
    virtual ASBool GetBBox(ASFixedRect* rect);

    // Copies at most the record's size; a null buffer only tests the kind.
    ASBool GetGState(void* buffer, ASInt32 size) const;
    // See PDEGStateSet.
    ASBool SetGState(const void* buffer, ASInt32 size);
    // Takes other's record when it equals this one's, so that elements drawn
    // in one state hold one record between them; false when they differ.
    bool ShareGStateOf(const CVqPDEElement& other);
    ASBool GetMatrix(ASFixedMatrix* matrix) const;
    // Sets the fixed matrix; an exact one (below) is dropped.
    ASBool SetMatrix(const ASFixedMatrix* matrix);
    // The matrix from doubles, as a content stream gives it: the fixed one
    // rounded (saturated), the doubles kept beside it when the rounding
    // would lose what a reader sees (a scale of 0.000008, an offset beyond
    // 32767), so that content written back draws as it did.
    ASBool SetExactMatrix(const ASDoubleMatrix& matrix);
    // The doubles kept, or null when the fixed matrix says all.
    const ASDoubleMatrix* ExactMatrix() const { return exact_.get(); }
    // The matrix in doubles: the exact one, else the fixed one's value.
    ASDoubleMatrix DoubleMatrix() const;
    // Borrowed; null when none.
    CVqPDEClip* GetClip() const { return clip_; }
    // Acquires the new clip (null allowed) and releases the old one.
    ASBool SetClip(CVqPDEClip* clip);

    // Where an insertion "after index" goes: kLastIndex and the indexes
    // next to it append, any other index i goes to i + 1 (so -1 is first).
    static ASInt32 PositionAfter(ASInt32 afterIndex)
    {
        return afterIndex >= kLastIndex - 1 ? kLastIndex : afterIndex + 1;
    }

    // The kinds that carry a graphics state record: form, image, path,
    // shading and text item.
    static bool HasGStateKind(ASInt32 type);

    // Whether target is this element or lies anywhere below it: in a child
    // list, a private content or a clip. Linking an element under one it
    // reaches would make a cycle that no release ever frees and no walk
    // ever leaves, so insertions and the content and clip setters ask first.
    bool Reaches(const CVqPDEElement* target) const;
    // The content that holds a kind's elements instead of its own child
    // list (containers, groups); borrowed, null for other kinds.
    virtual CVqPDEElement* PrivateContent() const { return nullptr; }
    // Reports and answers true when linking `below` under this element
    // would make a cycle.
    bool WouldCycle(const CVqPDEElement* below) const;

    // The record as held (its objects borrowed), for the layer's own use.
    const PDEGState& GState() const { return gstate_->record; }
    const ASFixedMatrix& Matrix() const { return matrix_; }

protected:
    // The child list of this element itself, whatever a kind puts its
    // children into.
    ASInt32 OwnChildCount() const { return static_cast<ASInt32>(children_.size()); }

private:
    // A record and the number of elements holding it; its objects are
    // acquired once for all of them. A page of text runs in one state keeps
    // one record rather than one each. A change goes to a record of the
    // element's own unless it is the only holder.
    struct SharedGState {
        ASInt32 holders;
        PDEGState record;
    };
    static void Drop(SharedGState* shared);

    ASFixedMatrix matrix_;
    std::unique_ptr<ASDoubleMatrix> exact_;
    SharedGState* gstate_;
    CVqPDEClip* clip_ = nullptr;
    std::vector<CVqPDEElement*> children_;
};

// The element of a handle for the slots that take any element: raises
// kVqErrBadParameter for null and kVqErrPDEWrongType for objects that are not elements
// (fonts, colour spaces, extended graphics states, patterns, DeviceN values).
CVqPDEElement* VqPDEElementOf(PDEObject object);
