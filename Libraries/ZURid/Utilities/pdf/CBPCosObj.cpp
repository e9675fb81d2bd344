/*
 * Wraps a single PDF object and the document in which new objects are made. Reading converts
 * between integers and fixed numbers, and assigning a plain value makes a new direct object. Enum
 * passes each entry to the virtual EnumProc, which a derived class overrides, and carries
 * exceptions across the core. Deep copying recurses through CopyWith here and in the array,
 * dictionary and stream wrappers, all sharing one BPCosCopyState that remembers the indirect
 * objects met and bounds the depth.
 */
#include "Libraries/ZURid/Utilities/pdf/CBPCosObj.h"

#include <cmath>
#include <exception>

#include "Libraries/ZURid/Utilities/pdf/CBPCosArray.h"
#include "Libraries/ZURid/Utilities/pdf/CBPCosDict.h"
#include "Libraries/ZURid/Utilities/pdf/CBPCosStream.h"
#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

namespace hft = vq::hft;

ASFixed BPDoubleToFixed(double value) { return VqFixedFromDouble(value); }

// True when the object was not yet recorded. The document is part of the key because an object
// number identifies an object only within its own document. Entries stay for the whole copy, so a
// later meeting counts even after the first one is finished.
bool BPCosCopyState::FirstVisit(CosObj indirect)
{
    return mVisited.emplace(indirect.doc, hft::VqCosObjGetID(indirect)).second;
}

BPCosCopyState::Level::Level(BPCosCopyState& state) : mState(state)
{
    // Checked before the increment: when a constructor throws, its destructor does not run, so a
    // depth already raised would never be lowered.
    if (mState.mDepth >= kBPMaxCopyDepth)
        BPThrow(kBPErrCreate);
    ++mState.mDepth;
}

BPCosCopyState::Level::~Level()
{
    --mState.mDepth;
}

CBPCosObj::CBPCosObj() = default;

CBPCosObj::CBPCosObj(CosDoc doc) : mDoc(doc) {}

CBPCosObj::CBPCosObj(CosDoc doc, ASInt32 value) : mDoc(doc)
{
    // Made in the body, when mDoc is already set. A raise from the core passes on as CVqException.
    mObj = hft::VqCosNewInteger(mDoc, 0, value);
}

CBPCosObj::CBPCosObj(CosDoc doc, ASAtom value) : mDoc(doc)
{
    mObj = hft::VqCosNewName(mDoc, 0, value);
}

CBPCosObj::CBPCosObj(CosDoc doc, bool value) : mDoc(doc)
{
    mObj = hft::VqCosNewBoolean(mDoc, 0, static_cast<ASBool>(value));
}

CBPCosObj::CBPCosObj(CosDoc doc, double value) : mDoc(doc)
{
    mObj = hft::VqCosNewFixed(mDoc, 0, BPDoubleToFixed(value));
}

CBPCosObj::CBPCosObj(CosDoc doc, CosObj obj) : mObj(obj), mDoc(doc) {}

// Both wrappers then refer to the same object; Copy is what makes a new one.
CBPCosObj::CBPCosObj(const CBPCosObj& other) : mObj(other.mObj), mDoc(other.mDoc) {}

CBPCosObj& CBPCosObj::operator=(const CBPCosObj& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

CBPCosObj::~CBPCosObj() = default;

void CBPCosObj::SetDoc(CosDoc doc)
{
    // Affects only objects made from now on; the wrapped object stays as it is.
    mDoc = doc;
}

CosDoc CBPCosObj::GetDoc() const
{
    return mDoc;
}

void CBPCosObj::SetObj(CosObj obj)
{
    mObj = obj;
}

bool CBPCosObj::IsNull() const
{
    return hft::VqCosObjEqual(mObj, CosObj{}) != 0;
}

CosType CBPCosObj::GetType() const
{
    return hft::VqCosObjGetType(mObj);
}

bool CBPCosObj::IsIndirect() const
{
    return hft::VqCosObjIsIndirect(mObj) != 0;
}

bool CBPCosObj::IsSimpleType() const
{
    const CosType type = GetType();
    // Relies on the order of the CosType constants, and counts null as simple.
    return type >= CosNull && type <= CosName;
}

namespace {

// One enumeration: the wrapper and the first exception its EnumProc threw,
// which must not unwind through the core.
struct EnumCall {
    CBPCosObj* self;
    std::exception_ptr error;
};

ASBool ForwardEntry(CosObj key, CosObj value, void* clientData)
{
    auto* call = static_cast<EnumCall*>(clientData);
    try {
        return call->self->EnumProc(key, value);
    } catch (...) {
        // Kept for Enum to throw again once the core has returned; the 0 ends the enumeration at
        // this entry.
        call->error = std::current_exception();
        return 0;
    }
}

}  // namespace

bool CBPCosObj::Enum()
{
    EnumCall call{this, nullptr};
    const ASBool complete = hft::VqCosObjEnum(mObj, &ForwardEntry, &call);
    // Tested before the result is used, since a stop caused by an exception would otherwise look
    // like an ordinary stop, which a dictionary search takes as a hit.
    if (call.error)
        std::rethrow_exception(call.error);
    return complete != 0;
}

ASBool CBPCosObj::EnumProc(CosObj, CosObj)
{
    // Passes over every entry, so enumerating with the base class alone has no effect.
    return 1;
}

void CBPCosObj::Attach(CosObj obj)
{
    mObj = obj;
}

void CBPCosObj::Assign(const CBPCosObj& other)
{
    mObj = other.mObj;
    mDoc = other.mDoc;
}

ASInt32 CBPCosObj::GetInteger() const
{
    if (GetType() == CosFixed) {
        // In 64 bits: the largest fixed number rounds to 32768, which a
        // 16-bit result would turn into -32768.
        const ASInt64 value = hft::VqCosFixedValue(mObj);
        // Adding half and shifting rounds to the nearest, with halves going up: 2.5 gives 3 and
        // -2.5 gives -2.
        return static_cast<ASInt32>((value + 0x8000) >> 16);
    }
    return hft::VqCosIntegerValue(mObj);
}

ASFixed CBPCosObj::GetFixed() const
{
    if (GetType() == CosInteger) {
        const ASInt64 value = hft::VqCosIntegerValue(mObj);
        // A fixed number has 16 bits for its whole part, so integers outside -32768 to 32767 are
        // clamped: 40000 gives ASFixedMax, while 3 gives 196608.
        if (value > 0x7FFF)
            return ASFixedMax;
        if (value < -0x8000)
            return ASFixedMin;
        return static_cast<ASFixed>(value * 65536);
    }
    return hft::VqCosFixedValue(mObj);
}

double CBPCosObj::GetDouble() const
{
    // Read directly and not through GetFixed, so 40000 stays 40000 instead of being clamped.
    if (GetType() == CosInteger)
        return hft::VqCosIntegerValue(mObj);
    return BPFixedToDouble(hft::VqCosFixedValue(mObj));
}

bool CBPCosObj::GetBoolean() const
{
    return hft::VqCosBooleanValue(mObj) != 0;
}

ASAtom CBPCosObj::GetName() const
{
    return hft::VqCosNameValue(mObj);
}

void CBPCosObj::SetNewInteger(ASInt32 value, bool indirect)
{
    // mObj changes only when the core succeeds; after a raise the wrapper still holds its earlier
    // object.
    mObj = hft::VqCosNewInteger(mDoc, indirect, value);
}

void CBPCosObj::SetNewBoolean(bool value, bool indirect)
{
    mObj = hft::VqCosNewBoolean(mDoc, indirect, static_cast<ASBool>(value));
}

void CBPCosObj::SetNewName(ASAtom value, bool indirect)
{
    mObj = hft::VqCosNewName(mDoc, indirect, value);
}

void CBPCosObj::SetNewFixed(ASFixed value, bool indirect)
{
    mObj = hft::VqCosNewFixed(mDoc, indirect, value);
}

void CBPCosObj::SetNewDouble(double value, bool indirect)
{
    // Stored as a fixed number, so the value is kept in steps of 1/65536.
    SetNewFixed(BPDoubleToFixed(value), indirect);
}

CBPCosObj& CBPCosObj::operator=(ASInt32 value)
{
    // Makes a new object and leaves the old one unaltered, so whatever else refers to the old one
    // does not see the new value.
    SetNewInteger(value, false);
    return *this;
}

CBPCosObj& CBPCosObj::operator=(bool value)
{
    SetNewBoolean(value, false);
    return *this;
}

CBPCosObj& CBPCosObj::operator=(double value)
{
    SetNewDouble(value, false);
    return *this;
}

CBPCosObj& CBPCosObj::operator=(ASAtom value)
{
    SetNewName(value, false);
    return *this;
}

CBPCosObj& CBPCosObj::operator=(CosObj obj)
{
    Attach(obj);
    return *this;
}

CosObj CBPCosObj::Copy(bool keepReferences)
{
    BPCosCopyState state;
    return CopyWith(keepReferences, state);
}

CosObj CBPCosObj::CopyWith(bool keepReferences, BPCosCopyState& state)
{
    // With keepReferences, each indirect object is returned as it is. Without it, the first
    // meeting copies the object and later ones return the original reference: an array holding one
    // indirect object twice becomes a direct copy followed by a reference. This also ends cycles.
    if (IsIndirect() && (keepReferences || !state.FirstVisit(mObj)))
        return mObj;
    // Taken after the early return, so a reference uses no depth, and held until the nested copies
    // below are done.
    const BPCosCopyState::Level level(state);
    switch (GetType()) {
    case CosInteger:
        return hft::VqCosNewInteger(mDoc, 0, GetInteger());
    case CosFixed:
        return hft::VqCosNewFixed(mDoc, 0, BPDoubleToFixed(GetDouble()));
    case CosBoolean:
        return hft::VqCosNewBoolean(mDoc, 0, hft::VqCosBooleanValue(mObj));
    case CosName:
        return hft::VqCosNewName(mDoc, 0, GetName());
    case CosString: {
        ASInt32 length = 0;
        const char* bytes = hft::VqCosStringValue(mObj, &length);
        // Copied by count, so zero bytes inside the string survive.
        return hft::VqCosNewString(mDoc, 0, bytes, length);
    }
    case CosDict:
        // Nested dictionaries and arrays become direct objects, even where the source was
        // indirect.
        return CBPCosDict(mDoc, mObj).CopyWith(false, keepReferences, state);
    case CosArray:
        return CBPCosArray(mDoc, mObj).CopyWith(false, keepReferences, state);
    case CosStream:
        // Takes no flag for direct or indirect, since PDF streams are always indirect objects.
        return CBPCosStream(mDoc, mObj).CopyWith(keepReferences, state);
    default:
        return CosObj{};
    }
}

}  // namespace ZURID_NS
