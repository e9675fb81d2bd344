/*
 * Reads, writes and copies the elements of a PDF array through the core's calls. Numbers, booleans
 * and names are fetched with Get and converted by a temporary CBPCosObj, while every put and
 * insert goes through Store, which makes the value and stores it under one error rule. Copying
 * hands one BPCosCopyState down through the nested elements, so that an indirect object met again
 * is not copied a second time.
 */
#include "Libraries/ZURid/Utilities/pdf/CBPCosArray.h"

#include <cstring>

#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

namespace hft = vq::hft;

CBPCosArray::CBPCosArray() = default;

CBPCosArray::CBPCosArray(CosDoc doc, CosObj array) : CBPCosObj(doc, array) {}

CBPCosArray::CBPCosArray(CosDoc doc, bool indirect, ASInt32 length) : CBPCosObj(doc)
{
    try {
        mObj = hft::VqCosNewArray(doc, indirect, length);
    } catch (const CVqException&) {
        BPThrow(kBPErrCreate);
    }
}

CBPCosArray::~CBPCosArray() = default;

// Asks the core directly, so a raise leaves here as CVqException and not as a library error value.
ASInt32 CBPCosArray::GetLength()
{
    return hft::VqCosArrayLength(mObj);
}

CosObj CBPCosArray::Get(ASInt32 index)
{
    try {
        return hft::VqCosArrayGet(mObj, index);
    } catch (const CVqException&) {
        BPThrow(kBPErrNotFound);
    }
}

// Get's error rule covers the fetch alone: a raise during the conversion happens outside its try
// and passes on as CVqException. A fixed element is rounded, so 2.5 reads as 3.
ASInt32 CBPCosArray::GetInteger(ASInt32 index)
{
    return CBPCosObj(mDoc, Get(index)).GetInteger();
}

bool CBPCosArray::GetBoolean(ASInt32 index)
{
    return CBPCosObj(mDoc, Get(index)).GetBoolean();
}

ASAtom CBPCosArray::GetName(ASInt32 index)
{
    return CBPCosObj(mDoc, Get(index)).GetName();
}

double CBPCosArray::GetDouble(ASInt32 index)
{
    return CBPCosObj(mDoc, Get(index)).GetDouble();
}

const char* CBPCosArray::GetString(ASInt32 index, ASInt32* length)
{
    ASInt32 count = 0;
    // The count goes to a local first because length may be null.
    const char* bytes = hft::VqCosStringValue(Get(index), &count);
    if (length)
        *length = count;
    return bytes;
}

template <class Make>
void CBPCosArray::Store(ASInt32 index, bool insert, Make&& make)
{
    // make runs inside the try, so a failure to create the value is reported like a failure to
    // store it, and the array is then left as it was.
    try {
        const CosObj value = make();
        if (insert)
            hft::VqCosArrayInsert(mObj, index, value);
        else
            hft::VqCosArrayPut(mObj, index, value);
    } catch (const CVqException&) {
        BPThrowLastCoreError();
    }
}

void CBPCosArray::Put(ASInt32 index, CosObj value)
{
    Store(index, false, [&] { return value; });
}

void CBPCosArray::PutInteger(ASInt32 index, ASInt32 value)
{
    Store(index, false, [&] { return hft::VqCosNewInteger(mDoc, 0, value); });
}

void CBPCosArray::PutName(ASInt32 index, ASAtom value)
{
    Store(index, false, [&] { return hft::VqCosNewName(mDoc, 0, value); });
}

void CBPCosArray::PutBoolean(ASInt32 index, bool value)
{
    Store(index, false, [&] { return hft::VqCosNewBoolean(mDoc, 0, static_cast<ASBool>(value)); });
}

void CBPCosArray::PutDouble(ASInt32 index, double value)
{
    Store(index, false, [&] { return hft::VqCosNewFixed(mDoc, 0, BPDoubleToFixed(value)); });
}

void CBPCosArray::PutString(ASInt32 index, const char* text)
{
    // Null text is stored as an empty string; other text ends at its first zero byte.
    Store(index, false, [&] {
        return hft::VqCosNewString(mDoc, 0, text ? text : "", text ? static_cast<ASInt32>(std::strlen(text)) : 0);
    });
}

void CBPCosArray::PutRect(ASInt32 index, const BPRect& rect)
{
    // The rising order matters when appending: in an array of length 4, index 4 extends it to 5,
    // which makes index 5 valid for the next put, and so on. The four stores are separate, so a
    // failure leaves the earlier ones in place.
    PutInteger(index, rect.left);
    PutInteger(index + 1, rect.top);
    PutInteger(index + 2, rect.right);
    PutInteger(index + 3, rect.bottom);
}

void CBPCosArray::Insert(ASInt32 index, CosObj value)
{
    Store(index, true, [&] { return value; });
}

void CBPCosArray::InsertInteger(ASInt32 index, ASInt32 value)
{
    Store(index, true, [&] { return hft::VqCosNewInteger(mDoc, 0, value); });
}

void CBPCosArray::InsertName(ASInt32 index, ASAtom value)
{
    Store(index, true, [&] { return hft::VqCosNewName(mDoc, 0, value); });
}

void CBPCosArray::InsertBoolean(ASInt32 index, bool value)
{
    Store(index, true, [&] { return hft::VqCosNewBoolean(mDoc, 0, static_cast<ASBool>(value)); });
}

void CBPCosArray::InsertDouble(ASInt32 index, double value)
{
    Store(index, true, [&] { return hft::VqCosNewFixed(mDoc, 0, BPDoubleToFixed(value)); });
}

void CBPCosArray::InsertString(ASInt32 index, const char* text)
{
    Store(index, true, [&] {
        return hft::VqCosNewString(mDoc, 0, text ? text : "", text ? static_cast<ASInt32>(std::strlen(text)) : 0);
    });
}

void CBPCosArray::InsertRect(ASInt32 index, const BPRect& rect)
{
    // Each value goes one place after the last, which keeps their order: inserting at 1 into a, b
    // gives a, left, top, right, bottom, b.
    InsertInteger(index, rect.left);
    InsertInteger(index + 1, rect.top);
    InsertInteger(index + 2, rect.right);
    InsertInteger(index + 3, rect.bottom);
}

void CBPCosArray::Remove(CosObj value)
{
    hft::VqCosArrayRemove(mObj, value);
}

void CBPCosArray::RemoveAt(ASInt32 index)
{
    hft::VqCosArrayRemoveNth(mObj, index);
}

CosObj CBPCosArray::Copy(bool indirect, bool keepReferences)
{
    BPCosCopyState state;
    return CopyWith(indirect, keepReferences, state);
}

CosObj CBPCosArray::CopyWith(bool indirect, bool keepReferences, BPCosCopyState& state)
{
    // A copy that starts here meets this array again as a reference.
    if (IsIndirect())
        state.FirstVisit(mObj);
    const ASInt32 length = GetLength();
    CBPCosArray target(mDoc, indirect, length);
    // Every element shares the caller's state, which carries the visited objects and the nesting
    // depth. Going upwards keeps i within what Put accepts even if the new array starts out empty.
    for (ASInt32 i = 0; i < length; ++i)
        target.Put(i, CBPCosObj(mDoc, Get(i)).CopyWith(keepReferences, state));
    return target.GetObj();
}

}  // namespace ZURID_NS
