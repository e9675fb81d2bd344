/*
 * Keeps element pointers in a std::vector and searches them either one by one or by bisection, as
 * the sorted flag says. Find and FindKey choose the path; the bisecting searches get their order
 * from the comparator, which the array owns, while the elements belong to others. InsertAt uses
 * the same order to place a new element once both the sorted and the keep-sorted flag are set. The
 * flag is taken on trust, so a user must set it only when the elements already follow the
 * comparator.
 */
#include "Libraries/ZURid/Utilities/CBPArray.h"

#include <new>
#include <stdexcept>

namespace ZURID_NS {

namespace {

// Index of the element of a sorted array where order(element) is 0, or -1;
// order(element) > 0 means the element sorts after what is sought.
template <class Order>
ASInt32 BinarySearch(const CBPArray& array, Order order)
{
    ASInt32 low = 0;
    // An empty array gives high = -1, so the loop is skipped and the answer is -1.
    ASInt32 high = array.GetCount() - 1;
    while (low <= high) {
        const ASInt32 mid = low + (high - low) / 2;
        void* probe = nullptr;
        if (!array.GetAt(mid, probe))
            return -1;
        const ASInt32 found = order(probe);
        if (found == 0)
            return mid;
        // The probe sorts after what is sought, so the match can only lie to its left. Moving past
        // mid on either side shrinks the range each round, which ends the loop.
        if (found > 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return -1;
}

}  // namespace

CBPArrayComparator::~CBPArrayComparator() = default;

ASInt32 CBPArrayComparator::Compare(const void*, const void*, ASInt32, ASInt32)
{
    return 0;
}

bool CBPArrayComparator::IsEqual(const void* first, const void* second, ASInt32 firstSize, ASInt32 secondSize)
{
    return Compare(first, second, firstSize, secondSize) == 0;
}

ASInt32 CBPArrayComparator::CompareKey(const void*, ASInt32, const void*)
{
    return 0;
}

bool CBPArrayComparator::IsKeyEqual(const void* element, ASInt32 elementSize, const void* key)
{
    return CompareKey(element, elementSize, key) == 0;
}

// Null when memory runs out; Copy then leaves its array without a comparator.
CBPArrayComparator* CBPArrayComparator::Clone()
{
    return new (std::nothrow) CBPArrayComparator();
}

CBPArray::CBPArray(int)
{
}

CBPArray::CBPArray(const CBPArray& other)
{
    const ASInt32 count = other.GetCount();
    // Add is named with its class because a derived override cannot run during construction. A
    // failed Add ends the copy, leaving the elements copied so far.
    for (ASInt32 i = 0; i < count; ++i) {
        void* element = nullptr;
        if (other.GetAt(i, element) && CBPArray::Add(element) < 0)
            break;
    }
}

CBPArray::~CBPArray()
{
    // The elements are not deleted: they are borrowed and stay with their owner.
    delete mComparator;
}

void CBPArray::Reserve(ASInt32 count)
{
    if (count <= 0)
        return;
    try {
        mElements.reserve(static_cast<std::size_t>(count));
    } catch (const std::exception&) {
        // Growth is only a hint; later additions report their own failure.
    }
}

CBPArray& CBPArray::NoOp(int)
{
    return *this;
}

void CBPArray::Copy(const CBPArray& source)
{
    // Without this test a self copy would append every element a second time.
    if (&source == this)
        return;
    const ASInt32 count = source.GetCount();
    for (ASInt32 i = 0; i < count; ++i) {
        void* element = nullptr;
        if (source.GetAt(i, element) && Add(element) < 0)
            break;
    }
    mSorted = source.mSorted;
    mKeepSorted = source.mKeepSorted;
    // Each array deletes its own comparator, so sharing the source's would delete it twice; hence
    // the clone.
    CBPArrayComparator* theirs = source.GetComparator();
    SetComparator(theirs ? theirs->Clone() : nullptr);
}

void CBPArray::SetComparator(CBPArrayComparator* comparator)
{
    // Setting the current comparator again must do nothing, or it would be deleted and then kept
    // as a dangling pointer.
    if (comparator == mComparator)
        return;
    delete mComparator;
    mComparator = comparator;
}

CBPArrayComparator* CBPArray::GetComparator() const
{
    return mComparator;
}

ASInt32 CBPArray::GetCount() const
{
    return static_cast<ASInt32>(mElements.size());
}

ASInt32 CBPArray::Find(void* element) const
{
    // There is no fallback to the linear scan: a sorted array without a comparator answers -1 even
    // for a pointer it holds.
    if (mSorted)
        return BinaryFind(element);
    const ASInt32 count = GetCount();
    for (ASInt32 i = 0; i < count; ++i) {
        if (mElements[static_cast<std::size_t>(i)] == element)
            return i;
    }
    return -1;
}

bool CBPArray::GetAt(ASInt32 index, void*& out) const
{
    const ASInt32 count = GetCount();
    // On an empty array the last index becomes -1, which the range check below refuses.
    if (index == kBPLastIndex)
        index = count - 1;
    if (index < 0 || index >= count)
        return false;
    out = mElements[static_cast<std::size_t>(index)];
    return true;
}

bool CBPArray::FindByKey(const void* key, void*& out) const
{
    const ASInt32 index = FindKey(key);
    if (index == -1)
        return false;
    return GetAt(index, out);
}

ASInt32 CBPArray::FindKey(const void* key) const
{
    if (mSorted)
        return BinaryFindKey(key);
    // Only a comparator can relate a key to an element, so without one no key matches.
    if (!mComparator)
        return -1;
    const ASInt32 count = GetCount();
    for (ASInt32 i = 0; i < count; ++i) {
        void* element = nullptr;
        if (!GetAt(i, element))
            continue;
        if (mComparator->IsKeyEqual(&element, kElementSize, key))
            return i;
    }
    return -1;
}

// Appends without consulting the comparator, even on a kept-sorted array; InsertAt is the call
// that preserves the order. When push_back throws, the vector is unchanged.
ASInt32 CBPArray::Add(void* const& element)
{
    try {
        mElements.push_back(element);
    } catch (const std::exception&) {
        return -1;
    }
    return GetCount() - 1;
}

ASInt32 CBPArray::InsertAt(ASInt32 index, void* const& element)
{
    ASInt32 position = index;
    if (mKeepSorted && mSorted)
        position = FindInsertIndex(&element);
    else
        mSorted = 0;
    const ASInt32 count = GetCount();
    // Covers both a caller asking for the end and FindInsertIndex answering that it has no
    // comparator to choose with.
    if (position == kBPLastIndex)
        position = count;
    if (position < 0 || position > count)
        return -1;
    try {
        mElements.insert(mElements.begin() + position, element);
    } catch (const std::exception&) {
        return -1;
    }
    return position;
}

void CBPArray::RemoveAt(ASInt32 index)
{
    const ASInt32 count = GetCount();
    if (index == kBPLastIndex)
        index = count - 1;
    if (index < 0 || index >= count)
        return;
    // Closing the gap keeps the remaining order, so the sorted flag stays valid.
    mElements.erase(mElements.begin() + index);
}

ASInt32 CBPArray::Remove(void* const& element)
{
    const ASInt32 index = Find(element);
    if (index != -1)
        RemoveAt(index);
    return index;
}

void CBPArray::RemoveAll()
{
    // Swapping with an empty vector also gives the storage back, which clear() need not do. Flags
    // and comparator stay.
    std::vector<void*>().swap(mElements);
}

void CBPArray::SetKeepSorted(int)
{
    mKeepSorted = 1;
}

void CBPArray::SetSorted(bool reset)
{
    if (reset)
        mSorted = 0;
    if (!mSorted)
        mSorted = 1;
}

ASInt32 CBPArray::BinaryFind(void* element) const
{
    if (!mComparator)
        return -1;
    return BinarySearch(*this, [&](void* probe) {
        return mComparator->Compare(probe, element, kElementSize, kElementSize);
    });
}

ASInt32 CBPArray::BinaryFindKey(const void* key) const
{
    if (!mComparator)
        return -1;
    return BinarySearch(*this, [&](void* probe) { return mComparator->CompareKey(probe, kElementSize, key); });
}

ASInt32 CBPArray::FindInsertIndex(void* const* element) const
{
    if (!mSorted || !element)
        return kBPLastIndex;
    if (!mComparator)
        return kBPLastIndex;
    ASInt32 low = 0;
    ASInt32 high = GetCount() - 1;
    ASInt32 order = 0;
    ASInt32 position = 0;
    while (low <= high) {
        const ASInt32 mid = low + (high - low) / 2;
        position = mid;
        void* probe = nullptr;
        if (!GetAt(mid, probe))
            return kBPLastIndex;
        order = mComparator->Compare(&probe, element, kElementSize, kElementSize);
        if (order == 0)
            break;
        if (order > 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    // The last probe decides the side. With 10, 20, 30 and a new 25, the probes are 20 and then
    // 30, which is larger, so the position is 2; a new 40 also ends at 30, which is smaller, so it
    // becomes 3. An empty array keeps order and position at 0.
    if (order < 0)
        ++position;
    return position;
}

// A stored null pointer and an index out of range look the same here; GetAt tells them apart.
void* CBPArray::ElementAt(ASInt32 index) const
{
    void* element = nullptr;
    return GetAt(index, element) ? element : nullptr;
}

}  // namespace ZURID_NS
