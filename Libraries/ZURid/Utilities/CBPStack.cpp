/*
 * Builds the stack on the array's own operations: Push appends, Pop reads and then removes the
 * last element, and Clear repeats Pop until it fails.
 */
#include "Libraries/ZURid/Utilities/CBPStack.h"

namespace ZURID_NS {

CBPStack::CBPStack(int unused) : CBPArray(unused)
{
}

CBPStack::CBPStack(const CBPArray& other) : CBPArray(other)
{
}

CBPStack::CBPStack(const CBPStack& other) : CBPArray(other)
{
}

CBPStack::~CBPStack() = default;

void CBPStack::Clear()
{
    void* element = nullptr;
    while (Pop(element)) {
    }
}

ASInt32 CBPStack::Push(void* const& element)
{
    return CBPArray::Add(element);
}

bool CBPStack::Pop(void*& out)
{
    // The read doubles as the empty test.
    if (!CBPArray::GetAt(kBPLastIndex, out))
        return false;
    CBPArray::RemoveAt(kBPLastIndex);
    return true;
}

}  // namespace ZURID_NS
