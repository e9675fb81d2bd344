/*
 * Reads, writes, searches and copies the entries of a PDF dictionary. Typed reads go through
 * Typed, which settles in one place whether a failure is thrown or replaced by a default, and puts
 * run inside Creating. Counting, finding and copying share one callback, EnumProc: the calling
 * method sets mMode and the fields that mode uses, runs the enumeration, and reads the outcome
 * from mCounter, mResult or the dictionary being built. Those fields are working state of the
 * wrapper, so they hold a meaning only during such a call.
 */
#include "Libraries/ZURid/Utilities/pdf/CBPCosDict.h"

#include <cstring>

#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

namespace hft = vq::hft;

namespace {

// Runs make, turning the core's raise into kBPErrCreate.
template <class Make>
void Creating(Make&& make)
{
    // Translates CVqException alone; whatever else make throws passes through unchanged.
    try {
        make();
    } catch (const CVqException&) {
        BPThrow(kBPErrCreate);
    }
}

}  // namespace

CBPCosDict::CBPCosDict() = default;

CBPCosDict::CBPCosDict(CosDoc doc, bool indirect, ASInt32 capacity) : CBPCosObj(doc)
{
    Creating([&] { mObj = hft::VqCosNewDict(doc, indirect, capacity); });
}

CBPCosDict::CBPCosDict(CosDoc doc, CosObj dict) : CBPCosObj(doc, dict) {}

CBPCosDict::CBPCosDict(const CBPCosDict& other) = default;

CBPCosDict& CBPCosDict::operator=(const CBPCosDict& other) = default;

CBPCosDict::~CBPCosDict() = default;

// Called once per entry by Enum. Returning 0 stops the enumeration, which Search reports as a hit;
// returning 1 goes on to the next entry.
ASBool CBPCosDict::EnumProc(CosObj key, CosObj value)
{
    switch (mMode) {
    case kModeCount:
        ++mCounter;
        return 1;
    case kModeFindKey:
        // mCounter grows only for entries passed over, so at the stop it is the position of the
        // match: a hit on the third entry leaves 2.
        if (hft::VqCosNameValue(key) == static_cast<ASAtom>(mResult))
            return 0;
        ++mCounter;
        return 1;
    case kModeFindValue:
        if (hft::VqCosObjEqual(value, mTarget))
            return 0;
        ++mCounter;
        return 1;
    case kModeKeyAt:
        // Counts down from the wanted index: starting at 2, two entries are passed and the third
        // one is taken.
        if (mCounter == 0) {
            mResult = hft::VqCosNameValue(key);
            return 0;
        }
        --mCounter;
        return 1;
    case kModeCopyKeepReferences:
    case kModeCopyDeep: {
        const bool keep = mMode == kModeCopyKeepReferences;
        CosObj copy = value;
        // In the keeping mode an indirect value is put as the same reference. Everything else is
        // copied with the shared state, which stops cycles and limits the depth.
        if (!(keep && hft::VqCosObjIsIndirect(value)))
            copy = CBPCosObj(mDoc, value).CopyWith(keep, *mCopyState);
        // By the key's bytes: a resource's name may be longer than an atom holds.
        Creating([&] {
            ASInt32 length = 0;
            const char* bytes = hft::VqCosNameGetBytes(key, &length);
            const std::string name(bytes, static_cast<std::size_t>(length));
            hft::VqCosDictPutByName(mTarget, name.data(), length, copy);
        });
        return 1;
    }
    default:
        return 1;
    }
}

CosObj CBPCosDict::Get(ASAtom key, bool throwOnError)
{
    try {
        // A null value, a raise and a missing key all end up below the try, so throwOnError is
        // decided in a single place.
        const CosObj value = hft::VqCosDictGet(mObj, key);
        if (hft::VqCosObjGetType(value) != CosNull)
            return value;
    } catch (const CVqException&) {
        // Counts as missing.
    }
    if (throwOnError)
        BPThrow(kBPErrNotFound);
    return CosObj{};
}

bool CBPCosDict::Known(ASAtom key)
{
    return hft::VqCosDictKnown(mObj, key) != 0;
}

void CBPCosDict::Remove(ASAtom key, bool throwOnError)
{
    try {
        hft::VqCosDictRemove(mObj, key);
    } catch (const CVqException&) {
        if (throwOnError)
            BPThrow(kBPErrRemove);
    }
}

namespace {

// Reads key's value with read; the fallback, or the failure thrown on.
template <class Result, class Read>
Result Typed(CBPCosDict& dict, ASAtom key, bool throwOnError, Result fallback, Read&& read)
{
    try {
        // Get is asked to throw whatever throwOnError says. A missing key then reaches the
        // handlers below and gives the fallback, and read never sees a null object put in its
        // place.
        return read(CBPCosObj(dict.GetDoc(), dict.Get(key, true)));
    } catch (const CVqException&) {
        if (throwOnError)
            throw;
    } catch (BPLibError) {
        // Get reports a missing key as BPLibError, while a raise from the core during read arrives
        // as CVqException; both must be caught for the fallback to cover both.
        if (throwOnError)
            throw;
    }
    return fallback;
}

}  // namespace

ASInt32 CBPCosDict::GetInteger(ASAtom key, bool throwOnError)
{
    // Without throwOnError, a result of 0 may be a stored 0 or a failure.
    return Typed<ASInt32>(*this, key, throwOnError, 0, [](const CBPCosObj& v) { return v.GetInteger(); });
}

bool CBPCosDict::GetBoolean(ASAtom key, bool throwOnError)
{
    return Typed<bool>(*this, key, throwOnError, false, [](const CBPCosObj& v) { return v.GetBoolean(); });
}

double CBPCosDict::GetDouble(ASAtom key, bool throwOnError)
{
    return Typed<double>(*this, key, throwOnError, 0.0, [](const CBPCosObj& v) { return v.GetDouble(); });
}

ASAtom CBPCosDict::GetName(ASAtom key, bool throwOnError)
{
    return Typed<ASAtom>(*this, key, throwOnError, ASAtomNull, [](const CBPCosObj& v) { return v.GetName(); });
}

const char* CBPCosDict::GetString(ASAtom key, ASInt32* length, bool throwOnError)
{
    // Cleared before the read, so that a failure leaves 0 beside the null pointer.
    if (length)
        *length = 0;
    return Typed<const char*>(*this, key, throwOnError, nullptr, [&](const CBPCosObj& v) {
        ASInt32 count = 0;
        const char* bytes = hft::VqCosStringValue(v.GetObj(), &count);
        if (length)
            *length = count;
        return bytes;
    });
}

const char* CBPCosDict::GetStringCopy(ASAtom key, bool throwOnError)
{
    // Growable, so that a long string is never cut.
    static std::string sCopy;
    ASInt32 length = 0;
    const char* bytes = GetString(key, &length, throwOnError);
    // Runs only after the read has succeeded or given its default, so a thrown failure leaves the
    // earlier text in the buffer.
    sCopy.assign(bytes ? bytes : "", bytes ? static_cast<std::size_t>(length) : 0);
    return sCopy.c_str();
}

void CBPCosDict::PutInteger(ASAtom key, ASInt32 value, bool indirect)
{
    Creating([&] { hft::VqCosDictPut(mObj, key, hft::VqCosNewInteger(mDoc, indirect, value)); });
}

void CBPCosDict::PutBoolean(ASAtom key, bool value, bool indirect)
{
    Creating([&] { hft::VqCosDictPut(mObj, key, hft::VqCosNewBoolean(mDoc, indirect, static_cast<ASBool>(value))); });
}

void CBPCosDict::PutName(ASAtom key, ASAtom value, bool indirect)
{
    Creating([&] { hft::VqCosDictPut(mObj, key, hft::VqCosNewName(mDoc, indirect, value)); });
}

void CBPCosDict::PutDouble(ASAtom key, double value, bool indirect)
{
    Creating([&] { hft::VqCosDictPut(mObj, key, hft::VqCosNewFixed(mDoc, indirect, BPDoubleToFixed(value))); });
}

void CBPCosDict::PutString(ASAtom key, const char* text, bool indirect)
{
    PutString(key, text, text ? static_cast<ASInt32>(std::strlen(text)) : 0, indirect);
}

void CBPCosDict::PutString(ASAtom key, const char* bytes, ASInt32 length, bool indirect)
{
    // The bytes may include zeros, since the length is taken as given; with null bytes it has to
    // be 0.
    Creating([&] { hft::VqCosDictPut(mObj, key, hft::VqCosNewString(mDoc, indirect, bytes ? bytes : "", length)); });
}

void CBPCosDict::Put(ASAtom key, CosObj value)
{
    Creating([&] { hft::VqCosDictPut(mObj, key, value); });
}

// The caller sets mCounter, mResult or mTarget first, as the mode needs. The mode then returns to
// counting, its resting value.
bool CBPCosDict::Search(EnumMode mode)
{
    mMode = mode;
    const bool complete = Enum();
    mMode = kModeCount;
    return !complete;
}

ASInt32 CBPCosDict::GetCount()
{
    mCounter = 0;
    // Counting never stops early, so the result of Search says nothing here.
    Search(kModeCount);
    return mCounter;
}

ASInt32 CBPCosDict::FindKey(ASAtom key)
{
    mCounter = 0;
    mResult = key;
    if (!Search(kModeFindKey))
        BPThrow(kBPErrNotFound);
    return mCounter;
}

ASInt32 CBPCosDict::FindValue(CosObj value)
{
    mCounter = 0;
    mTarget = value;
    const bool found = Search(kModeFindValue);
    // Dropped before the possible throw, so the wrapper does not hold on to the object after the
    // search.
    mTarget = CosObj{};
    if (!found)
        BPThrow(kBPErrNotFound);
    return mCounter;
}

ASAtom CBPCosDict::GetKeyAt(ASInt32 index)
{
    // Counting down from a negative index would move away from 0 and never match. An index that is
    // too large simply runs out of entries: 5 among three entries ends at 2 and counts as not
    // found.
    if (index < 0)
        BPThrow(kBPErrNotFound);
    mCounter = index;
    if (!Search(kModeKeyAt))
        BPThrow(kBPErrNotFound);
    return static_cast<ASAtom>(mResult);
}

CosObj CBPCosDict::Copy(bool indirect, bool keepReferences)
{
    BPCosCopyState state;
    return CopyWith(indirect, keepReferences, state);
}

CosObj CBPCosDict::CopyWith(bool indirect, bool keepReferences, BPCosCopyState& state)
{
    // A copy that starts here meets this dictionary again as a reference.
    if (IsIndirect())
        state.FirstVisit(mObj);
    CosObj target;
    Creating([&] { target = hft::VqCosNewDict(mDoc, indirect, 1); });
    // The copy runs through EnumProc, which may itself copy a nested
    // dictionary through another wrapper: this one's state is restored on
    // every way out.
    struct Restore {
        CBPCosDict& self;
        ASInt32 mode;
        CosObj target;
        BPCosCopyState* state;
        ~Restore()
        {
            self.mMode = mode;
            self.mTarget = target;
            self.mCopyState = state;
        }
    } restore{*this, mMode, mTarget, mCopyState};
    // Set only after restore has saved the old values; the other order would save the new ones.
    mMode = keepReferences ? kModeCopyKeepReferences : kModeCopyDeep;
    mTarget = target;
    mCopyState = &state;
    // Puts go to target and not to the dictionary being enumerated. An exception from an entry
    // comes out of this call, so a partly filled copy is never returned.
    Enum();
    return target;
}

}  // namespace ZURID_NS
