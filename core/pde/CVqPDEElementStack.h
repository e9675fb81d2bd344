#pragma once
// The content parser's open insertion targets: the content being filled at
// the bottom (borrowed), and above it one marked-content container for each
// open sequence, each held as a counted reference.

#include "Libraries/ZURid/Utilities/CBPStack.h"
#include "core/pde/CVqPDEElement.h"

class CVqPDEElementStack {
public:
    CVqPDEElementStack() = default;
    // Gives back the references on containers still open.
    ~CVqPDEElementStack();
    CVqPDEElementStack(const CVqPDEElementStack&) = delete;
    CVqPDEElementStack& operator=(const CVqPDEElementStack&) = delete;

    // A content or a container only; all but the bottom entry are acquired.
    ASBool Push(CVqPDEElement* element);
    // Takes the top off, appends it to the entry below and releases the
    // stack's reference; the bottom content is never popped. Fails, still
    // having removed and released the top, when it is not of expectedType.
    ASBool Pop(ASInt32 expectedType);
    // Borrowed; null, reported, on an empty stack.
    CVqPDEElement* Top() const;

private:
    CBPStack stack_;
};
