#pragma once
// An ordered, growable array of borrowed element pointers, with an optional
// owned comparator. The sorted flag is a claim made by the array's user: while
// it is set, searches bisect and trust the order; the array never reorders.
// Nothing here throws: a failed allocation makes Add and InsertAt return -1.

#include <vector>

#include "core/hft/VqBaseTypes.h"

#ifndef ZURID_NS
#error "ZURID_NS must name the namespace of this copy of the utility library"
#endif

namespace ZURID_NS {

// Stands for the last element in GetAt, ElementAt and RemoveAt, for the end in
// InsertAt, and, as a result of FindInsertIndex, for appending.
inline constexpr ASInt32 kBPLastIndex = 0x7ffffffe;

// Orders elements and matches them against keys. The base reports every pair
// as equal and every element as matching every key. What the pointer
// arguments point to depends on the array's search path (see CBPArray).
class CBPArrayComparator {
public:
    CBPArrayComparator() = default;
    virtual ~CBPArrayComparator();

    // Negative when first orders before second, 0 when equal, positive after.
    virtual ASInt32 Compare(const void* first, const void* second, ASInt32 firstSize, ASInt32 secondSize);
    virtual bool IsEqual(const void* first, const void* second, ASInt32 firstSize, ASInt32 secondSize);
    // Negative when the element orders before the key, 0 when it matches.
    virtual ASInt32 CompareKey(const void* element, ASInt32 elementSize, const void* key);
    virtual bool IsKeyEqual(const void* element, ASInt32 elementSize, const void* key);
    // A new comparator owned by the caller; derived comparators override it
    // so that copies of arrays search the same way.
    virtual CBPArrayComparator* Clone();

protected:
    CBPArrayComparator(const CBPArrayComparator&) = default;
    CBPArrayComparator& operator=(const CBPArrayComparator&) = default;
};

// The comparator receives, per path:
//   Find on a sorted array (BinaryFind): Compare(stored element, sought element)
//   FindKey on an unsorted array: IsKeyEqual(address of a copy of the element pointer, key)
//   FindKey on a sorted array (BinaryFindKey): CompareKey(stored element, key)
//   InsertAt on a kept-sorted array (FindInsertIndex):
//       Compare(address of a copy of the probe's pointer, address of the new element's pointer)
// Every size argument is the width of an element pointer.
class CBPArray {
public:
    static constexpr ASInt32 kElementSize = static_cast<ASInt32>(sizeof(void*));

    CBPArray() = default;
    explicit CBPArray(int unused);
    // The source's elements in order, read through its GetCount and GetAt;
    // neither its comparator nor its flags are taken over.
    CBPArray(const CBPArray& other);
    CBPArray& operator=(const CBPArray&) = delete;
    virtual ~CBPArray();

    // Makes room for count elements without changing the count.
    virtual void Reserve(ASInt32 count);
    virtual CBPArray& NoOp(int unused);
    // Appends the source's elements and takes its flags and a clone of its
    // comparator (none when the source has none). Copying onto itself does nothing.
    virtual void Copy(const CBPArray& source);
    // Deletes the current comparator and takes ownership of the given one.
    virtual void SetComparator(CBPArrayComparator* comparator);
    // Still owned by the array.
    virtual CBPArrayComparator* GetComparator() const;
    virtual ASInt32 GetCount() const;
    // Bisection on a sorted array, otherwise the first identical pointer; -1 when absent.
    virtual ASInt32 Find(void* element) const;
    // Stores the element at index into out; false (out untouched) when out of range.
    virtual bool GetAt(ASInt32 index, void*& out) const;
    virtual bool FindByKey(const void* key, void*& out) const;
    virtual ASInt32 FindKey(const void* key) const;
    // Appends; the new index, or -1 when memory runs out. Flags unchanged.
    virtual ASInt32 Add(void* const& element);
    // On an array both sorted and kept sorted the comparator chooses the
    // position and index is ignored; otherwise the sorted flag is cleared and
    // the element goes in front of index (0 to count, or kBPLastIndex for the
    // end). The position used, or -1 when index is out of range or memory runs out.
    virtual ASInt32 InsertAt(ASInt32 index, void* const& element);
    // Drops the pointer at index (kBPLastIndex: the last); out of range does nothing.
    virtual void RemoveAt(ASInt32 index);
    // Drops the element found by Find; the index it had, or -1 when absent.
    virtual ASInt32 Remove(void* const& element);
    virtual void RemoveAll();
    // Sets the keep-sorted flag whatever the argument; nothing clears it.
    virtual void SetKeepSorted(int unused);
    // Leaves the sorted flag set; reset clears it first. Elements are not reordered.
    virtual void SetSorted(bool reset);
    virtual ASInt32 BinaryFind(void* element) const;
    virtual ASInt32 BinaryFindKey(const void* key) const;
    // Where a kept-sorted insertion puts *element: in front of the first probe
    // that compares equal, else after the last smaller probe. kBPLastIndex when
    // the array is not sorted or element is null.
    virtual ASInt32 FindInsertIndex(void* const* element) const;

    // The element at index or null (kBPLastIndex: the last).
    void* ElementAt(ASInt32 index) const;

protected:
    std::vector<void*> mElements;
    CBPArrayComparator* mComparator = nullptr;  // owned
    ASUns8 mSorted = 0;
    ASUns8 mKeepSorted = 0;
};

}  // namespace ZURID_NS

using ZURID_NS::CBPArray;
using ZURID_NS::CBPArrayComparator;
using ZURID_NS::kBPLastIndex;
