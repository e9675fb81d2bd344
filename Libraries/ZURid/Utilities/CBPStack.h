#pragma once
// A last-in, first-out stack of borrowed element pointers: a CBPArray whose
// last element is the top. Whoever pops an element is responsible for it.

#include "Libraries/ZURid/Utilities/CBPArray.h"

namespace ZURID_NS {

class CBPStack : public CBPArray {
public:
    CBPStack() = default;
    explicit CBPStack(int unused);
    // The array's elements in order, so its last element is the top.
    explicit CBPStack(const CBPArray& other);
    CBPStack(const CBPStack& other);
    CBPStack& operator=(const CBPStack&) = delete;
    ~CBPStack() override;

    // Pops until empty; the elements are dropped, not deleted.
    virtual void Clear();
    // The element becomes the new top; its index, or -1 when memory runs out.
    virtual ASInt32 Push(void* const& element);
    // Moves the top into out; false (out untouched) on an empty stack.
    virtual bool Pop(void*& out);
};

}  // namespace ZURID_NS

using ZURID_NS::CBPStack;
