/*
 * Offers time spans as services over a 64-bit count of seconds. Each service but
 * VqASTimeSpanDestroy runs inside VQ_SERVICE, rejects null handles where it takes them, then works
 * through Seconds and SetSeconds. Spans from VqASTimeSpanNew and VqASTimeSpanDup belong to the
 * caller until destroyed, while arithmetic writes into a span the caller supplies.
 */
#include "core/as/CVqASTimeSpan.h"

#include <new>

#include "core/as/CVqASDate.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"

namespace {

ASTimeSpan NewSpan()
{
    auto* span = new (std::nothrow) CVqASTimeSpan();
    // The nothrow form gives null, so the failure can be recorded and raised the library's way.
    // VqASTimeSpanDup uses the result untested and relies on this.
    if (!span) {
        VQ_REPORT("Not enough memory to create new ASTimeSpan.", kVqErrOutOfMemory, 0);
        CVqLibError::RaiseLast();
    }
    return span;
}

ASInt64 SpanWrapAdd(ASInt64 a, ASInt64 b)
{
    // Signed overflow is undefined in C++, so the sum is formed unsigned and wraps: the largest
    // ASInt64 plus 1 gives the smallest.
    return static_cast<ASInt64>(static_cast<ASUns64>(a) + static_cast<ASUns64>(b));
}

ASInt64 SpanWrapSub(ASInt64 a, ASInt64 b)
{
    return static_cast<ASInt64>(static_cast<ASUns64>(a) - static_cast<ASUns64>(b));
}

// A decimal count of seconds as atol reads it: leading blanks, a sign,
// digits; no number gives 0. Saturates instead of overflowing.
ASInt64 ParseSeconds(const char* s)
{
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        ++s;
    bool negative = false;
    // One sign at most is consumed, so "+-5" stops at the minus and gives 0.
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    ASUns64 v = 0;
    constexpr ASUns64 kLimit = 0x7FFFFFFFFFFFFFFFull;
    // The threshold leaves room for v * 10 + 9. Once v is kLimit it stays above the threshold, so
    // further digits keep it there.
    for (; *s >= '0' && *s <= '9'; ++s)
        v = v > (kLimit - 9) / 10 ? kLimit : v * 10 + static_cast<ASUns64>(*s - '0');
    // v never exceeds kLimit, so the negation cannot overflow; the lowest result is -kLimit.
    return negative ? -static_cast<ASInt64>(v) : static_cast<ASInt64>(v);
}

}  // namespace

ASTimeSpan VqASTimeSpanNew()
{
    return VQ_SERVICE("VqASTimeSpanNew", [&]() -> ASTimeSpan { return NewSpan(); });
}

ASTimeSpan VqASTimeSpanDup(ASTimeSpan span)
{
    return VQ_SERVICE("VqASTimeSpanDup", [&]() -> ASTimeSpan {
        if (!span)
            VQ_BAD_PARAM("VqASTimeSpanDup");
        ASTimeSpan copy = NewSpan();
        copy->SetSeconds(span->Seconds());
        return copy;
    });
}

void VqASTimeSpanCopy(ASTimeSpan source, ASTimeSpan destination)
{
    VQ_SERVICE("VqASTimeSpanCopy", [&]() {
        if (!source || !destination)
            VQ_BAD_PARAM("VqASTimeSpanCopy");
        destination->SetSeconds(source->Seconds());
    });
}

void VqASTimeSpanDestroy(ASTimeSpan span)
{
    // Deleting null does nothing, so a null span needs no check.
    delete span;
}

void VqASTimeSpanSetFromASInt32(ASTimeSpan span, ASInt32 seconds)
{
    VQ_SERVICE("VqASTimeSpanSetFromASInt32", [&]() {
        if (!span)
            VQ_BAD_PARAM("VqASTimeSpanSetFromASInt32");
        span->SetSeconds(seconds);
    });
}

void VqASTimeSpanSet(ASTimeSpan span, ASInt32 unused, ASInt32 seconds)
{
    VQ_SERVICE("VqASTimeSpanSet", [&]() {
        if (!span)
            VQ_BAD_PARAM("VqASTimeSpanSet");
        (void)unused;
        span->SetSeconds(seconds);
    });
}

void VqASTimeSpanSetFromString(ASTimeSpan span, const char* text)
{
    VQ_SERVICE("VqASTimeSpanSetFromString", [&]() {
        if (!span)
            VQ_BAD_PARAM("VqASTimeSpanSetFromString");
        // Missing or empty text is an error, but text without a number, such as "abc", sets the
        // span to 0.
        if (!text || !*text) {
            VQ_REPORT("The input parameter is wrong.", kVqErrBadParameter, 0);
            CVqLibError::RaiseLast();
        }
        span->SetSeconds(ParseSeconds(text));
    });
}

void VqASTimeSpanAdd(ASTimeSpan a, ASTimeSpan b, ASTimeSpan result)
{
    VQ_SERVICE("VqASTimeSpanAdd", [&]() {
        if (!a || !b || !result)
            VQ_BAD_PARAM("VqASTimeSpanAdd");
        // Both operands are read before the result is written, so result may be the same span as a
        // or b.
        result->SetSeconds(SpanWrapAdd(a->Seconds(), b->Seconds()));
    });
}

void VqASTimeSpanDiff(ASTimeSpan a, ASTimeSpan b, ASTimeSpan result)
{
    VQ_SERVICE("VqASTimeSpanDiff", [&]() {
        if (!a || !b || !result)
            VQ_BAD_PARAM("VqASTimeSpanDiff");
        // The order is b minus a: 10 and 25 give 15, and 25 and 10 give -15.
        result->SetSeconds(SpanWrapSub(b->Seconds(), a->Seconds()));
    });
}

ASInt32 VqASTimeSpanCompare(ASTimeSpan a, ASTimeSpan b, ASDate date)
{
    return VQ_SERVICE("VqASTimeSpanCompare", [&]() -> ASInt32 {
        if (!a || !b)
            VQ_BAD_PARAM("VqASTimeSpanCompare");
        // date + a against date + b: the date cancels out, and leaving it out
        // keeps the comparison free of overflow.
        (void)date;
        // Compared directly, since the sign of a wrapped difference could be wrong.
        return a->Seconds() > b->Seconds() ? 1 : a->Seconds() < b->Seconds() ? -1 : 0;
    });
}

void VqASTimeSpanNegate(ASTimeSpan span)
{
    VQ_SERVICE("VqASTimeSpanNegate", [&]() {
        if (!span)
            VQ_BAD_PARAM("VqASTimeSpanNegate");
        // The smallest ASInt64 has no positive counterpart and wraps back to itself.
        span->SetSeconds(SpanWrapSub(0, span->Seconds()));
    });
}
