// Pointer arrays and stacks: ordered insertion, key searches and what each
// search path hands the comparator, the last-element marker, copying, and
// ownership (elements are borrowed, the comparator is owned).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Libraries/ZURid/Utilities/CBPArray.h"
#include "Libraries/ZURid/Utilities/CBPStack.h"

namespace {

// Reads the flags that only derived containers see.
class ProbeArray : public CBPArray {
public:
    using CBPArray::CBPArray;
    // Only the exact value 1 counts as set here; a flag holding some other nonzero value would
    // read as false.
    bool Sorted() const { return mSorted == 1; }
    bool KeepSorted() const { return mKeepSorted == 1; }
};

// The pointer must address a live int. There is no null check, so callers pass only elements they
// know to exist.
int Value(const void* element)
{
    return *static_cast<const int*>(element);
}

// Where the array hands over the address of its copy of the element pointer.
int ValueAtSlot(const void* slot)
{
    // One dereference more than Value: slot to element pointer, then element pointer to int.
    // Passing an element pointer here would read the int's own bytes as an address.
    return Value(*static_cast<void* const*>(slot));
}

int Order(int a, int b)
{
    // Compares instead of subtracting, so extreme ints cannot overflow. Order(10, 25) is -1,
    // Order(25, 10) is 1 and equal values give 0.
    return a < b ? -1 : a > b ? 1 : 0;
}

// Serves kept-sorted insertion (Compare on slots) and key searches on both
// sorted (CompareKey on elements) and unsorted arrays (IsKeyEqual on slots).
class InsertionComparator : public CBPArrayComparator {
public:
    ASInt32 Compare(const void* a, const void* b, ASInt32, ASInt32) override
    {
        return Order(ValueAtSlot(a), ValueAtSlot(b));
    }
    // The sign is that of the element relative to the key: element 10 against key 25 gives -1.
    // Swapping the two would send a bisection to the wrong half.
    ASInt32 CompareKey(const void* element, ASInt32, const void* key) override
    {
        return Order(Value(element), *static_cast<const int*>(key));
    }
    bool IsKeyEqual(const void* slot, ASInt32, const void* key) override
    {
        return ValueAtSlot(slot) == *static_cast<const int*>(key);
    }
    // The comparator has no state, so a fresh instance is a full clone. Returning this instead
    // would leave two arrays owning, and deleting, one object.
    CBPArrayComparator* Clone() override { return new InsertionComparator; }
};

// Serves Find on a sorted array, which compares element pointers directly.
class ElementComparator : public CBPArrayComparator {
public:
    // Takes element pointers, one level less than InsertionComparator::Compare, so the two cannot
    // stand in for each other.
    ASInt32 Compare(const void* a, const void* b, ASInt32, ASInt32) override { return Order(Value(a), Value(b)); }
};

// Counts live instances, so tests see when the array deletes or clones.
class CountingComparator : public CBPArrayComparator {
public:
    // Static counters outlive a single test, so each test that reads one sets it to 0 before
    // creating a comparator.
    static inline int live = 0;
    static inline int clones = 0;
    CountingComparator() { ++live; }
    // The override requires a virtual base destructor, so a deletion through a CBPArrayComparator
    // pointer is counted too.
    ~CountingComparator() override { --live; }
    // A clone raises both counters: clones here and live in the constructor.
    CBPArrayComparator* Clone() override
    {
        ++clones;
        return new CountingComparator;
    }
};

std::vector<int> Values(const CBPArray& array)
{
    std::vector<int> out;
    for (ASInt32 i = 0; i < array.GetCount(); ++i)
        out.push_back(Value(array.ElementAt(i)));
    return out;
}

struct InsertCase {
    const char* name;
    std::vector<int> before;  // added in this order
    bool sorted;
    bool keepSorted;
    ASInt32 index;
    int value;
    // The index InsertAt must return, or -1 when it refuses and the array must stay as it was.
    ASInt32 expectedPosition;
    std::vector<int> expectedOrder;
    bool expectedSortedAfter;
};

TEST(CBPArray, InsertionHonoursBothFlagsAndKeysStayFindable)
{
    // The first five rows set both flags, so the value decides the position: 25 passes 10 and 20
    // and lands at 2, although index 0 was asked for. With either flag missing, the given index is
    // used.
    const InsertCase cases[] = {
        {"kept sorted: the comparator places it, the index is ignored", {10, 20, 30}, true, true, 0, 25, 2,
         {10, 20, 25, 30}, true},
        {"kept sorted: smaller than every element goes first", {10, 20, 30}, true, true, kBPLastIndex, 5, 0,
         {5, 10, 20, 30}, true},
        {"kept sorted: larger than every element goes last", {10, 20, 30}, true, true, 0, 40, 3, {10, 20, 30, 40},
         true},
        {"kept sorted: an empty array takes it at 0", {}, true, true, kBPLastIndex, 7, 0, {7}, true},
        {"kept sorted: even count, middle", {10, 20, 30, 40}, true, true, 0, 35, 3, {10, 20, 30, 35, 40}, true},
        {"keep-sorted alone: the index is used and the array stays unsorted", {30, 10}, false, true, 1, 20, 1,
         {30, 20, 10}, false},
        {"sorted alone: the index is used and the sorted claim is dropped", {10, 20, 30}, true, false, 0, 40, 0,
         {40, 10, 20, 30}, false},
        {"the last-index marker appends", {1, 2}, false, false, kBPLastIndex, 3, 2, {1, 2, 3}, false},
        {"an index past the end is refused", {1, 2}, false, false, 3, 9, -1, {1, 2}, false},
        {"a negative index is refused", {1, 2}, false, false, -1, 9, -1, {1, 2}, false},
    };
    for (const InsertCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The array borrows addresses into this vector, so the vector is complete before the first
        // Add, since a later push_back could move the ints. It is declared before the array and so
        // outlives it.
        std::vector<int> storage(c.before);
        storage.push_back(c.value);
        ProbeArray array;
        array.SetComparator(new InsertionComparator);
        // Stops one short of the end, because the last entry is the value to insert. Writing i + 1
        // on the left keeps the empty case clear of unsigned wraparound.
        for (std::size_t i = 0; i + 1 < storage.size(); ++i)
            array.Add(&storage[i]);
        // Flags are set after the elements are in, so the starting order is exactly that of the
        // row. An argument of 0 still turns the flag on, as SetSortedAlwaysEndsSet checks.
        if (c.keepSorted)
            array.SetKeepSorted(0);
        if (c.sorted)
            array.SetSorted(false);

        void* added = &storage.back();
        EXPECT_EQ(array.InsertAt(c.index, added), c.expectedPosition);
        EXPECT_EQ(Values(array), c.expectedOrder);
        EXPECT_EQ(array.Sorted(), c.expectedSortedAfter);
        if (c.expectedPosition >= 0) {
            EXPECT_EQ(array.ElementAt(c.expectedPosition), added);
        }

        // Every value is found by key, by bisection or linearly as the flag says.
        for (const int v : c.expectedOrder) {
            void* found = nullptr;
            // An assertion that stops the test, because the next line would dereference a null
            // pointer if nothing had been found.
            ASSERT_TRUE(array.FindByKey(&v, found)) << v;
            EXPECT_EQ(Value(found), v);
        }
        const int absent = 1000;
        // Starts at a known address to show that a failed search leaves the caller's pointer
        // alone. storage[0] exists even for an empty starting array, as the inserted value is
        // there.
        void* untouched = &storage[0];
        EXPECT_FALSE(array.FindByKey(&absent, untouched));
        EXPECT_EQ(untouched, &storage[0]);
    }
}

TEST(CBPArray, EqualElementIsInsertedInFrontOfItsTwin)
{
    int a = 10, b = 20, c = 30, twin = 20;
    ProbeArray array;
    array.SetComparator(new InsertionComparator);
    array.Add(&a);
    array.Add(&b);
    array.Add(&c);
    array.SetKeepSorted(1);
    array.SetSorted(true);
    // Position 1 is the first place whose element is not smaller than 20. Both twins hold 20, so
    // the checks compare addresses: the order becomes a, twin, b, c.
    EXPECT_EQ(array.InsertAt(kBPLastIndex, &twin), 1);
    EXPECT_EQ(array.ElementAt(1), &twin);
    EXPECT_EQ(array.ElementAt(2), &b);
}

TEST(CBPArray, LastIndexMarkerStandsForTheLastElement)
{
    int v[3] = {1, 2, 3};
    struct Case {
        const char* name;
        int count;
        bool getAtResult;
        void* element;
    } cases[] = {
        {"empty array", 0, false, nullptr},
        {"one element", 1, true, &v[0]},
        {"three elements", 3, true, &v[2]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBPArray array;
        for (int i = 0; i < c.count; ++i)
            array.Add(&v[i]);
        int sentinel = 0;
        // Points at a local that is no element, so an unwanted write by a failing GetAt would
        // show.
        void* out = &sentinel;
        EXPECT_EQ(array.GetAt(kBPLastIndex, out), c.getAtResult);
        EXPECT_EQ(out, c.getAtResult ? c.element : &sentinel);
        EXPECT_EQ(array.ElementAt(kBPLastIndex), c.element);
        // On an empty array this must do nothing, hence the expected count of 0 rather than -1.
        array.RemoveAt(kBPLastIndex);
        EXPECT_EQ(array.GetCount(), c.count > 0 ? c.count - 1 : 0);
        // One element fewer is left by now, so with three at the start index 3 lies past the
        // remaining two. Such an index yields null, as does -1.
        EXPECT_EQ(array.ElementAt(c.count), nullptr);
        EXPECT_EQ(array.ElementAt(-1), nullptr);
    }
}

TEST(CBPArray, FindInsertIndexAnswersAppendUnlessSorted)
{
    int a = 1;
    ProbeArray array;
    array.SetComparator(new InsertionComparator);
    // InsertionComparator::Compare reads slots, so the search is given the address of a pointer
    // variable, not the element itself.
    void* e = &a;
    EXPECT_EQ(array.FindInsertIndex(&e), kBPLastIndex);
    array.SetSorted(false);
    // Sorted and empty gives a real position, 0. A null slot gets the append marker even with the
    // sorted flag set.
    EXPECT_EQ(array.FindInsertIndex(&e), 0);
    EXPECT_EQ(array.FindInsertIndex(nullptr), kBPLastIndex);
}

TEST(CBPArray, BaseComparatorMatchesEveryKeyAtTheFirstProbe)
{
    int v[5] = {};
    CBPArray array;
    array.SetComparator(new CBPArrayComparator);
    for (int& x : v)
        array.Add(&x);
    const int key = 42;
    // None of the elements equals 42, so a hit shows that the base comparator accepts whatever it
    // is asked about. The index therefore reveals the probe order: a linear search starts at 0,
    // while bisection of indexes 0 to 4 starts at 2.
    EXPECT_EQ(array.FindKey(&key), 0);
    array.SetSorted(false);
    EXPECT_EQ(array.FindKey(&key), 2);
}

TEST(CBPArray, FindIsByIdentityUnlessSortedThenByBisection)
{
    int a = 1, b = 2, c = 3;
    ProbeArray array;
    array.Add(&a);
    array.Add(&b);
    // The same pointer may be held twice. Find reports the first, and Remove takes out just that
    // one, leaving b and then a.
    array.Add(&a);
    EXPECT_EQ(array.Find(&a), 0);
    EXPECT_EQ(array.Find(&c), -1);
    void* removed = &a;
    EXPECT_EQ(array.Remove(removed), 0);
    EXPECT_EQ(array.ElementAt(0), &b);
    EXPECT_EQ(array.Remove(&c), -1);

    ProbeArray sorted;
    sorted.SetComparator(new ElementComparator);
    sorted.Add(&a);
    sorted.Add(&b);
    sorted.Add(&c);
    sorted.SetSorted(false);
    int equalToB = 2;  // a different pointer with the same value
    EXPECT_EQ(sorted.Find(&equalToB), 1);
    // Add keeps the claim even when the order breaks.
    int zero = 0;
    sorted.Add(&zero);
    EXPECT_TRUE(sorted.Sorted());
    // An insertion without keep-sorted drops it, and Find is linear again.
    sorted.InsertAt(0, &zero);
    EXPECT_FALSE(sorted.Sorted());
    // The array now reads 0, 1, 2, 3, 0 and does contain a 2, but the linear search compares
    // addresses, and equalToB was not added.
    EXPECT_EQ(sorted.Find(&equalToB), -1);
}

TEST(CBPArray, SetSortedAlwaysEndsSet)
{
    ProbeArray array;
    array.SetSorted(false);
    EXPECT_TRUE(array.Sorted());
    // A second identical call guards against the flag being toggled rather than set.
    array.SetSorted(false);
    EXPECT_TRUE(array.Sorted());
    array.SetSorted(true);
    EXPECT_TRUE(array.Sorted());
    // The two flags are independent: marking the array sorted does not switch on keep-sorted.
    EXPECT_FALSE(array.KeepSorted());
    array.SetKeepSorted(0);
    EXPECT_TRUE(array.KeepSorted());
}

TEST(CBPArray, CopyAppendsAndTakesFlagsAndAClonedComparator)
{
    CountingComparator::live = 0;
    CountingComparator::clones = 0;
    int v[5] = {1, 2, 3, 4, 5};
    {
        ProbeArray source;
        source.SetComparator(new CountingComparator);
        source.Add(&v[2]);
        source.Add(&v[3]);
        source.Add(&v[4]);
        source.SetKeepSorted(0);
        source.SetSorted(false);

        // Starts without flags or comparator, so whatever it has of these after Copy came from the
        // source.
        ProbeArray target;
        target.Add(&v[0]);
        target.Add(&v[1]);
        target.Copy(source);
        EXPECT_EQ(Values(target), (std::vector<int>{1, 2, 3, 4, 5}));
        EXPECT_TRUE(target.Sorted());
        EXPECT_TRUE(target.KeepSorted());
        EXPECT_EQ(CountingComparator::clones, 1);
        // Each array deletes its own comparator, so sharing one would delete it twice. Two live
        // instances confirm one per array.
        EXPECT_NE(target.GetComparator(), source.GetComparator());
        EXPECT_EQ(CountingComparator::live, 2);

        // Copying onto itself must change nothing. Appending would give 10 elements, and replacing
        // the comparator would raise the clone count to 2.
        target.Copy(target);
        EXPECT_EQ(target.GetCount(), 5);
        EXPECT_EQ(CountingComparator::clones, 1);
    }
    EXPECT_EQ(CountingComparator::live, 0);
}

TEST(CBPArray, CopyFromAnArrayWithoutComparatorLeavesNone)
{
    CountingComparator::live = 0;
    int a = 1;
    CBPArray source;
    source.Add(&a);
    CBPArray target;
    target.SetComparator(new CountingComparator);
    target.Copy(source);
    EXPECT_EQ(target.GetComparator(), nullptr);
    // Checked while target still exists, so it is Copy that deleted the old comparator, not the
    // destructor.
    EXPECT_EQ(CountingComparator::live, 0);
    EXPECT_EQ(target.ElementAt(0), &a);
}

TEST(CBPArray, CopyConstructorTakesElementsOnly)
{
    CountingComparator::live = 0;
    int v[3] = {1, 2, 3};
    {
        ProbeArray source;
        source.SetComparator(new CountingComparator);
        for (int& x : v)
            source.Add(&x);
        source.SetKeepSorted(0);
        source.SetSorted(false);
        // Unlike Copy, the constructor leaves flags and comparator behind, so the new array starts
        // unsorted and a key search needs SetComparator first.
        ProbeArray copy(source);
        EXPECT_EQ(Values(copy), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(copy.ElementAt(0), &v[0]);
        EXPECT_EQ(copy.GetComparator(), nullptr);
        EXPECT_FALSE(copy.Sorted());
        EXPECT_FALSE(copy.KeepSorted());
        EXPECT_EQ(CountingComparator::live, 1);
    }
    // The destructor deleted the one comparator and nothing else; the
    // elements (locals) are intact.
    EXPECT_EQ(CountingComparator::live, 0);
    EXPECT_EQ(v[2], 3);
}

TEST(CBPArray, SetComparatorDeletesThePreviousOne)
{
    CountingComparator::live = 0;
    CBPArray array;
    array.SetComparator(new CountingComparator);
    array.SetComparator(new CountingComparator);
    EXPECT_EQ(CountingComparator::live, 1);
    array.SetComparator(nullptr);
    EXPECT_EQ(CountingComparator::live, 0);
    // With no comparator and no elements the answer is -1. The array's own address serves merely
    // as a non-null key.
    EXPECT_EQ(array.FindKey(&array), -1);
}

TEST(CBPStack, PopsInReverseOrderAndNeverDeletes)
{
    int a = 1, b = 2, c = 3;
    CBPStack stack;
    int sentinel = 0;
    void* out = &sentinel;
    EXPECT_FALSE(stack.Pop(out));
    EXPECT_EQ(out, &sentinel);

    // Push returns the index the element received, so the first gets 0 and the second 1.
    EXPECT_EQ(stack.Push(&a), 0);
    EXPECT_EQ(stack.Push(&b), 1);
    // Reads the top without removing it, which is why the count is still 2 afterwards.
    EXPECT_EQ(stack.ElementAt(kBPLastIndex), &b);
    EXPECT_EQ(stack.GetCount(), 2);
    EXPECT_TRUE(stack.Pop(out));
    EXPECT_EQ(out, &b);
    EXPECT_TRUE(stack.Pop(out));
    EXPECT_EQ(out, &a);
    EXPECT_FALSE(stack.Pop(out));
    // The failed Pop left the pointer from the previous one in place, so callers must go by the
    // return value and not by the pointer.
    EXPECT_EQ(out, &a);

    stack.Push(&a);
    stack.Push(&b);
    stack.Push(&c);
    stack.Clear();
    EXPECT_EQ(stack.GetCount(), 0);
    // Reads the locals after Clear: 1 + 2 + 3 is still 6, as the stack drops pointers and leaves
    // what they address alone.
    EXPECT_EQ(a + b + c, 6);
}

TEST(CBPStack, BuiltFromAnArrayPopsItsLastFirst)
{
    int v[3] = {1, 2, 3};
    CBPArray array;
    for (int& x : v)
        array.Add(&x);
    CBPStack stack(array);
    std::vector<int> popped;
    void* out = nullptr;
    while (stack.Pop(out))
        popped.push_back(Value(out));
    EXPECT_EQ(popped, (std::vector<int>{3, 2, 1}));
    // The stack took its own list of pointers, so emptying it leaves the source array with all
    // three.
    EXPECT_EQ(array.GetCount(), 3);
}

}  // namespace
