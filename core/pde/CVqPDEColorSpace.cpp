/*
 * Holds a colour space as its Cos object, a name or an array led by the family name, and answers
 * each query by reading that object again. New objects are built in the scratch document, from a
 * family and a parameter record; an existing object can be adopted as it is. Internal helpers
 * raise on malformed input, the getters turn that into a report and false through Reported, and
 * the services raise it again for the caller. CheckRecord has to run before Create, which follows
 * the record's pointers without testing them.
 */
#include "core/pde/CVqPDEColorSpace.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/as/CVqASStm.h"
#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqFixed.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqASStmCloser.h"
#include "core/as/VqServiceGuard.h"
#include "core/as/VqCoreHelpers.h"
#include "core/hft/VqServices.h"
#include "core/pde/CVqPDEDefaults.h"

namespace {

bool Is(ASAtom atom, VqPredefinedAtom which) { return atom == VqAtom(which); }

// Runs a step that signals failure by raising; false, with `message`
// reported, when it raised.
template <class Step>
ASBool Reported(const char* message, Step&& step)
{
    // Catches library exceptions and lack of memory; anything else passes through. The report
    // carries kVqErrInternalError whatever the step raised.
    try {
        step();
        return true;
    } catch (const CVqException&) {
    } catch (const std::bad_alloc&) {
    }
    VQ_REPORT(message, kVqErrInternalError, 0);
    return false;
}

[[noreturn]] void Unknown() { VqRaise(kVqErrPDEUnknownColorSpace); }

CosDoc ScratchDoc() { return CVqPDEDefaults::Instance().GetScratchCosDoc(); }

CosObj NewReal(float value)
{
    // The conversion takes a pointer to a double, hence the local. Reals are stored as fixed-point
    // numbers, so a float is rounded to what that format can hold.
    const double d = value;
    return VqCosNewFixed(ScratchDoc(), false, ASDoubleToFixed(&d));
}

CosObj NewRealArray(const float* values, int count)
{
    const CosObj array = VqCosNewArray(ScratchDoc(), false, count);
    for (int i = 0; i < count; ++i)
        VqCosArrayInsert(array, i, NewReal(values[i]));
    return array;
}

CosObj NewNamed(ASAtom name) { return VqCosNewName(ScratchDoc(), false, name); }

// The dictionary of a CIE-based space, appended to the array [/family].
void AppendCIEDict(CosObj array, const float* whitePoint, const float* blackPoint)
{
    // Placed at index 1, where Create fetches it again to add the entries of one family, such as
    // Gamma, Matrix or Range.
    const CosObj dict = VqCosNewDict(ScratchDoc(), false, 4);
    VqCosDictPut(dict, VqAtom(VqPredefinedAtom::WhitePoint), NewRealArray(whitePoint, 3));
    VqCosDictPut(dict, VqAtom(VqPredefinedAtom::BlackPoint), NewRealArray(blackPoint, 3));
    VqCosArrayInsert(array, 1, dict);
}

// A new stream of the scratch document holding `length` bytes of `source`
// from its start, stored Flate-encoded.
CosObj NewFlateStream(VqASStm source, ASInt32 length)
{
    // Length is the number of source bytes, and the same number tells the stream call how much to
    // take from the source.
    const CosDoc doc = ScratchDoc();
    const CosObj dict = VqCosNewDict(doc, false, 2);
    VqCosDictPut(dict, VqAtom(VqPredefinedAtom::Length), VqCosNewInteger(doc, false, length));
    VqCosDictPut(dict, VqAtom(VqPredefinedAtom::Filter), NewNamed(VqAtom(VqPredefinedAtom::FlateDecode)));
    return VqCosInitializeStream(doc, true, source, 0, true, dict, VqCosNewNull(), length);
}

// Counted from the start, where the stream is copied from: a memory stream
// opened over the profile stands at its end.
ASInt32 CountProfileBytes(VqASStm profile)
{
    // Measures by reading to the end one byte at a time. The stream is left at its end, which does
    // no harm because Create names offset 0 when it copies the profile.
    if (profile->Seek(0, true) < 0)
        VqRaise(kVqErrBadParameter);
    ASInt32 count = 0;
    char byte;
    while (VqASStmRead(&byte, 1, 1, profile) == 1) {
        // Tested before the increment, so the counter cannot overflow.
        if (count == std::numeric_limits<ASInt32>::max())
            VqRaise(kVqErrBadParameter);
        ++count;
    }
    // An empty profile is refused as a bad parameter.
    if (count < 1)
        VqRaise(kVqErrBadParameter);
    return count;
}

// The family atom of a name or of an array's first element, which must be a
// name: nested or self-referring arrays of a hostile file are not followed.
ASAtom FamilyOf(CosObj obj)
{
    // A bare /DeviceGray answers DeviceGray, and an array [/ICCBased stream] answers ICCBased. An
    // empty array, or one whose first element is again an array, raises the unknown colour space
    // error.
    const CosType type = VqCosObjGetType(obj);
    if (type == CosArray && VqCosArrayLength(obj) >= 1)
        obj = VqCosArrayGet(obj, 0);
    else if (type != CosName)
        Unknown();
    if (VqCosObjGetType(obj) != CosName)
        Unknown();
    return VqCosNameValue(obj);
}

}  // namespace

CVqPDEColorSpace::~CVqPDEColorSpace() { cosObj_ = CosObj{}; }

// Makes the one-element array [/family]. Create adds the further elements for families that have
// parameters.
ASBool CVqPDEColorSpace::CreateFromName(ASAtom family)
{
    return Reported("CreateFromName error.", [&] {
        // Indirect, so that other spaces (Indexed, ICCBased, ...) can name it
        // as their base or alternate.
        const CosObj array = VqCosNewArray(ScratchDoc(), true, 1);
        VqCosArrayInsert(array, 0, NewNamed(family));
        // Assigned last, so a failure above leaves the previous object in place.
        cosObj_ = array;
    });
}

// Takes the object without looking at its form; a malformed one shows up later, when a getter
// reads its family.
ASBool CVqPDEColorSpace::SetCosObj(CosObj obj)
{
    cosObj_ = obj;
    return true;
}

ASBool CVqPDEColorSpace::GetCosObj(CosObj* obj) const
{
    *obj = cosObj_;
    return true;
}

// The record points to a pointer to the parameter struct that belongs to the family, so family and
// struct must match. The device families do not read it.
ASBool CVqPDEColorSpace::Create(ASAtom family, const void* const* record)
{
    using A = VqPredefinedAtom;
    return Reported("Create error.", [&] {
        const CosDoc doc = ScratchDoc();
        // Turns a false answer into a raise, so that a failure here ends the whole step and
        // Reported answers false.
        auto fromName = [&] {
            if (!CreateFromName(family))
                VqRaise(kVqErrInternalError);
            return cosObj_;
        };
        if (Is(family, A::DeviceGray) || Is(family, A::DeviceRGB) || Is(family, A::DeviceCMYK)) {
            fromName();
        } else if (Is(family, A::CalGray)) {
            const auto* p = static_cast<const PDECalGrayParams*>(*record);
            // The array shares its contents with cosObj_, so elements inserted through it become
            // part of this space.
            const CosObj array = fromName();
            AppendCIEDict(array, p->whitePoint, p->blackPoint);
            VqCosDictPut(VqCosArrayGet(array, 1), VqAtom(A::Gamma), NewReal(p->gamma));
        } else if (Is(family, A::CalRGB)) {
            const auto* p = static_cast<const PDECalRGBParams*>(*record);
            const CosObj array = fromName();
            AppendCIEDict(array, p->whitePoint, p->blackPoint);
            const CosObj dict = VqCosArrayGet(array, 1);
            VqCosDictPut(dict, VqAtom(A::Gamma), NewRealArray(p->gamma, 3));
            VqCosDictPut(dict, VqAtom(A::Matrix), NewRealArray(p->matrix, 9));
        } else if (Is(family, A::Lab)) {
            const auto* p = static_cast<const PDELabParams*>(*record);
            const CosObj array = fromName();
            AppendCIEDict(array, p->whitePoint, p->blackPoint);
            VqCosDictPut(VqCosArrayGet(array, 1), CVqAtomManagement::Instance().FromString("Range"),
                         NewRealArray(p->range, 4));
        } else if (Is(family, A::ICCBased)) {
            const auto* p = static_cast<const PDEICCBasedParams*>(*record);
            // The length is needed before the stream can be built. Dictionary and stream are both
            // made ahead of fromName, so an unusable profile leaves cosObj_ untouched.
            const ASInt32 length = CountProfileBytes(p->profile);
            const CosObj dict = VqCosNewDict(doc, false, 4);
            VqCosDictPut(dict, VqAtom(A::Length), VqCosNewInteger(doc, false, length));
            VqCosDictPut(dict, VqAtom(A::Filter), NewNamed(VqAtom(A::FlateDecode)));
            VqCosDictPut(dict, VqAtom(A::N), VqCosNewInteger(doc, false, p->numComponents));
            CosObj alternate;
            p->alternate->GetCosObj(&alternate);
            VqCosDictPut(dict, VqAtom(A::Alternate), alternate);
            const CosObj stream = VqCosInitializeStream(doc, true, p->profile, 0, true, dict, VqCosNewNull(), length);
            const CosObj array = fromName();
            VqCosArrayInsert(array, 1, stream);
        } else if (Is(family, A::Indexed)) {
            const auto* p = static_cast<const PDEIndexedParams*>(*record);
            // The record's length is unsigned but the Cos calls take a signed one: 80000000 hex
            // would turn negative in the cast below.
            if (p->lookupLength > static_cast<ASUns32>(std::numeric_limits<ASInt32>::max()))
                VqRaise(kVqErrBadParameter);
            const auto length = static_cast<ASInt32>(p->lookupLength);
            // CheckRecord lets a null lookup through when its length is 0; the stream then still
            // gets a valid pointer, from which no byte is taken.
            const VqASStm lookup = VqASMemStmOpen(p->lookup ? p->lookup : "", length);
            // Closes the memory stream when the branch ends, also when a later step raises.
            VqASStmCloser closer(lookup);
            const CosObj table = NewFlateStream(lookup, length);
            CosObj base;
            p->base->GetCosObj(&base);
            const CosObj array = fromName();
            // The order is fixed: base at 1, highest index at 2, table at 3. GetBase, GetHiVal and
            // GetCTable read these same positions.
            VqCosArrayInsert(array, 1, base);
            VqCosArrayInsert(array, 2, VqCosNewInteger(doc, false, p->hiVal));
            VqCosArrayInsert(array, 3, table);
        } else if (Is(family, A::Pattern)) {
            fromName();
            // A pattern space over a base takes the Cos form of the space given
            // in place of a record; without one it stays [/Pattern].
            if (const auto* base = static_cast<const CVqPDEColorSpace*>(*record))
                base->GetCosObj(&cosObj_);
        } else if (Is(family, A::Separation)) {
            const auto* p = static_cast<const PDESeparationParams*>(*record);
            const CosObj array = fromName();
            CosObj alternate;
            p->alternate->GetCosObj(&alternate);
            // Colorant name at 1, alternate at 2, tint transform at 3. The transform is taken from
            // the record as given.
            VqCosArrayInsert(array, 1, NewNamed(p->colorantName));
            VqCosArrayInsert(array, 2, alternate);
            VqCosArrayInsert(array, 3, p->tintTransform);
        } else if (Is(family, A::DeviceN)) {
            const auto* p = static_cast<const PDEDeviceNParams*>(*record);
            // The names go into an array of their own, which becomes element 1; NumComps later
            // takes its length as the number of components.
            const CosObj names = VqCosNewArray(doc, false, static_cast<ASInt32>(p->numColorants));
            for (ASUns32 i = 0; i < p->numColorants; ++i)
                VqCosArrayInsert(names, static_cast<ASInt32>(i), NewNamed(p->colorantNames[i]));
            const CosObj array = fromName();
            CosObj alternate;
            p->alternate->GetCosObj(&alternate);
            VqCosArrayInsert(array, 1, names);
            VqCosArrayInsert(array, 2, alternate);
            VqCosArrayInsert(array, 3, p->tintTransform);
        }
    });
}

ASAtom CVqPDEColorSpace::Family() const { return FamilyOf(cosObj_); }

ASBool CVqPDEColorSpace::GetName(ASAtom* name) const
{
    return Reported("GetName error.", [&] { *name = Family(); });
}

// Raises for a space it cannot count; GetNumComps is the variant that reports instead. Indexed
// counts as 1 because a colour in it is a single index, whatever its base has.
ASInt32 CVqPDEColorSpace::NumComps() const
{
    using A = VqPredefinedAtom;
    const ASAtom family = Family();
    if (Is(family, A::DeviceGray) || Is(family, A::CalGray) || Is(family, A::Separation) || Is(family, A::Indexed))
        return 1;
    if (Is(family, A::DeviceRGB) || Is(family, A::CalRGB) || Is(family, A::Lab))
        return 3;
    if (Is(family, A::DeviceCMYK))
        return 4;
    // Gives 0: a pattern is not counted by its underlying colours here. PatternColourComps answers
    // for those.
    if (Is(family, A::Pattern))
        return BaseNumComps();
    if (Is(family, A::DeviceN)) {
        const CosObj names = VqCosArrayGet(cosObj_, 1);
        if (VqCosObjGetType(names) != CosArray)
            Unknown();
        const ASInt32 count = VqCosArrayLength(names);
        // An array of names longer than the limit makes the space unknown rather than being cut.
        if (count > kMaxDeviceNColorants)
            Unknown();
        return count;
    }
    if (Is(family, A::ICCBased)) {
        const CosObj stream = VqCosArrayGet(cosObj_, 1);
        if (VqCosObjGetType(stream) != CosStream)
            Unknown();
        const CosObj n = VqCosDictGet(VqCosStreamDict(stream), VqAtom(A::N));
        // A missing N, or one that is not an integer, reads as 0 and fails the test below, as does
        // a count of 2.
        const ASInt32 count = VqCosObjGetType(n) == CosInteger ? VqCosIntegerValue(n) : 0;
        if (count != 1 && count != 3 && count != 4)
            Unknown();
        return count;
    }
    Unknown();
}

ASBool CVqPDEColorSpace::GetNumComps(ASInt32* count) const
{
    return Reported("GetNumComps error.", [&] { *count = NumComps(); });
}

// Element of the array at a given position, for any family and not just Indexed. For [/Pattern]
// and index 1 the length 1 is not above the index, so it raises; a space that is a bare name
// raises too.
CosObj CVqPDEColorSpace::IndexedElement(ASInt32 index) const
{
    if (VqCosObjGetType(cosObj_) != CosArray || VqCosArrayLength(cosObj_) <= index)
        Unknown();
    return VqCosArrayGet(cosObj_, index);
}

// Answers for Pattern and Indexed and raises for other families. A Pattern gives 0 without its
// second element being looked at.
ASInt32 CVqPDEColorSpace::BaseNumComps() const
{
    using A = VqPredefinedAtom;
    const ASAtom family = Family();
    if (Is(family, A::Pattern))
        return 0;
    if (!Is(family, A::Indexed))
        Unknown();
    return NumCompsOf(IndexedElement(1));
}

// Wraps the base in a temporary space and asks that for its count. The nesting goes no deeper: an
// Indexed base answers 1 and a Pattern base 0 without looking at their own bases, so a space that
// names itself as base still comes to an end.
ASInt32 CVqPDEColorSpace::NumCompsOf(CosObj base)
{
    PDEColorSpace space = nullptr;
    switch (VqCosObjGetType(base)) {
    case CosName:
        // This service takes just the device families and Pattern, so a base given as any other
        // bare name raises.
        space = VqPDEColorSpaceCreateFromName(VqCosNameValue(base));
        break;
    case CosArray:
        space = VqPDEColorSpaceCreateFromCosObj(&base);
        break;
    default:
        Unknown();
    }
    // Gives the temporary space back on return and on a raise alike.
    struct Releaser {
        PDEColorSpace s;
        ~Releaser() { CVqPDEObject::ReleaseRef(s); }
    } releaser{space};
    ASInt32 count = 0;
    if (!space->GetNumComps(&count))
        Unknown();
    return count;
}

// Components of the colour that goes with an uncoloured pattern: [/Pattern /DeviceRGB] gives 3. A
// plain [/Pattern], another family, or a base that cannot be read gives 0, so callers get no
// library exception from here.
ASInt32 CVqPDEColorSpace::PatternColourComps() const
{
    try {
        if (!Is(Family(), VqPredefinedAtom::Pattern) || VqCosObjGetType(cosObj_) != CosArray ||
            VqCosArrayLength(cosObj_) < 2)
            return 0;
        return NumCompsOf(VqCosArrayGet(cosObj_, 1));
    } catch (const CVqException&) {
        return 0;
    }
}

ASBool CVqPDEColorSpace::GetBaseNumComps(ASInt32* count) const
{
    return Reported("GetBaseNumComps error.", [&] { *count = BaseNumComps(); });
}

// Names the family of element 1, for Indexed and for Pattern. A Pattern without a second element
// fails here, although GetBaseNumComps answers 0 for it.
ASBool CVqPDEColorSpace::GetBase(ASAtom* name) const
{
    using A = VqPredefinedAtom;
    return Reported("GetBase error.", [&] {
        const ASAtom family = Family();
        if (!Is(family, A::Indexed) && !Is(family, A::Pattern))
            Unknown();
        *name = FamilyOf(IndexedElement(1));
    });
}

// The value is passed on as stored, without a range check; GetCTable copes with a negative one by
// itself.
ASBool CVqPDEColorSpace::GetHiVal(ASInt32* hiVal) const
{
    return Reported("GetHiVal error.", [&] {
        if (!Is(Family(), VqPredefinedAtom::Indexed))
            Unknown();
        const CosObj value = IndexedElement(2);
        if (VqCosObjGetType(value) != CosInteger)
            Unknown();
        *hiVal = VqCosIntegerValue(value);
    });
}

// The buffer must hold (hiVal + 1) times the base's components: 768 bytes for hiVal 255 over
// DeviceRGB. A shorter stored table fills just its own length and leaves the rest of the buffer as
// it was; copied, when given, tells how much was written.
ASBool CVqPDEColorSpace::GetCTable(ASUns8* buffer, ASInt32* copied) const
{
    return Reported("GetCTable error.", [&] {
        ASInt32 hiVal = 0;
        if (!Is(Family(), VqPredefinedAtom::Indexed) || !GetHiVal(&hiVal))
            Unknown();
        // What a well-formed table holds, and all a caller's buffer is sized
        // for: a longer stored table is cut there.
        const std::int64_t limit = (hiVal < 0 ? 0 : std::int64_t{hiVal} + 1) * BaseNumComps();
        // The limit is worked out in 64 bits so that adding 1 to the largest hiVal cannot
        // overflow. A negative hiVal makes it 0 and nothing is copied.
        std::int64_t done = 0;
        const CosObj table = IndexedElement(3);
        // The table may be stored as a string or as a stream; other types raise.
        switch (VqCosObjGetType(table)) {
        case CosString: {
            ASInt32 length = 0;
            const char* bytes = VqCosStringValue(table, &length);
            done = std::min<std::int64_t>(length, limit);
            if (done > 0)
                std::memcpy(buffer, bytes, static_cast<std::size_t>(done));
            break;
        }
        case CosStream: {
            const VqASStm stm = VqCosStreamOpenStm(table, 2);
            VqASStmCloser closer(stm);
            // Reads byte by byte, so it stops exactly at the limit or where the data ends.
            while (done < limit && vq::core::ReadKeepingCut(reinterpret_cast<char*>(buffer + done), 1, stm) == 1)
                ++done;
            break;
        }
        default:
            Unknown();
        }
        if (copied)
            *copied = static_cast<ASInt32>(done);
    });
}

// Table services.

namespace {

template <class Init>
PDEColorSpace NewColorSpace(Init&& init)
{
    return VqPDENewObject<CVqPDEColorSpace>(std::forward<Init>(init));
}

// The record pointers a family needs, checked before anything is built:
// bad parameter for a missing one, wrong type for a space that is not one.
void CheckRecord(ASAtom family, const void* record)
{
    using A = VqPredefinedAtom;
    // Null pointers are refused before a type check looks at the object, so a missing space is a
    // bad parameter and not a wrong type.
    auto require = [](bool present) {
        if (!present)
            VQ_BAD_PARAM("VqPDEColorSpaceCreate");
    };
    auto space = [&](PDEColorSpace s) {
        require(s != nullptr);
        VqPDECheckType(s, CVqPDEObject::kColorSpace);
    };
    // For Pattern the record is itself a colour space, the base, and may be null.
    if (Is(family, A::Pattern)) {
        if (record)
            VqPDECheckType(static_cast<CVqPDEColorSpace*>(const_cast<void*>(record)), CVqPDEObject::kColorSpace);
        return;
    }
    if (Is(family, A::CalGray) || Is(family, A::CalRGB) || Is(family, A::Lab)) {
        require(record != nullptr);
    } else if (Is(family, A::ICCBased)) {
        require(record != nullptr);
        const auto* p = static_cast<const PDEICCBasedParams*>(record);
        require(p->profile != nullptr);
        space(p->alternate);
    } else if (Is(family, A::Indexed)) {
        require(record != nullptr);
        const auto* p = static_cast<const PDEIndexedParams*>(record);
        // A null table is accepted when it is said to hold nothing.
        require(p->lookup != nullptr || p->lookupLength == 0);
        space(p->base);
    } else if (Is(family, A::Separation)) {
        require(record != nullptr);
        space(static_cast<const PDESeparationParams*>(record)->alternate);
    } else if (Is(family, A::DeviceN)) {
        require(record != nullptr);
        const auto* p = static_cast<const PDEDeviceNParams*>(record);
        // The same rule as for the lookup table: no names are needed when the count is 0.
        require(p->colorantNames != nullptr || p->numColorants == 0);
        space(p->alternate);
    }
}

// The body of the getters that answer one value through a method.
template <class Value, class Method>
Value Answer(PDEColorSpace space, Method method)
{
    // The method reports its own failure and answers false; raising the last error then hands that
    // report to the service's caller. The value starts at zero and is returned just when the
    // method succeeded.
    VqPDECheckType(space, CVqPDEObject::kColorSpace);
    Value value{};
    if (!(space->*method)(&value))
        CVqLibError::RaiseLast();
    return value;
}

}  // namespace

PDEColorSpace VqPDEColorSpaceCreate(ASAtom family, const void* const* record)
{
    return VQ_SERVICE("VqPDEColorSpaceCreate", [&]() {
        // The outer pointer is required for every family, even DeviceGray, which has no
        // parameters; what it points to may be null there.
        if (!record)
            VQ_BAD_PARAM("VqPDEColorSpaceCreate");
        // Has to come first, because Create reads through the record's pointers.
        CheckRecord(family, *record);
        return NewColorSpace([&](CVqPDEColorSpace* s) { return s->Create(family, record); });
    });
}

PDEColorSpace VqPDEColorSpaceCreateFromCosObj(const CosObj* obj)
{
    // A malformed object is not refused here; the getters raise when they come to read it.
    return VQ_SERVICE("VqPDEColorSpaceCreateFromCosObj", [&]() {
        if (!obj)
            VQ_BAD_PARAM("VqPDEColorSpaceCreateFromCosObj");
        return NewColorSpace([&](CVqPDEColorSpace* s) { return s->SetCosObj(*obj); });
    });
}

PDEColorSpace VqPDEColorSpaceCreateFromName(ASAtom family)
{
    return VQ_SERVICE("VqPDEColorSpaceCreateFromName", [&]() {
        using A = VqPredefinedAtom;
        // Families that need a dictionary, a stream or a base cannot be made from a name alone, so
        // they are refused. NumCompsOf depends on this service for bases given as names.
        if (!Is(family, A::DeviceGray) && !Is(family, A::DeviceRGB) && !Is(family, A::DeviceCMYK) &&
            !Is(family, A::Pattern))
            VQ_BAD_PARAM("VqPDEColorSpaceCreateFromName");
        return NewColorSpace([&](CVqPDEColorSpace* s) { return s->CreateFromName(family); });
    });
}

ASAtom VqPDEColorSpaceGetName(PDEColorSpace space)
{
    return VQ_SERVICE("VqPDEColorSpaceGetName",
                      [&]() { return Answer<ASAtom>(space, &CVqPDEColorSpace::GetName); });
}

ASBool VqPDEColorSpaceGetCosObj(PDEColorSpace space, CosObj* obj)
{
    return VQ_SERVICE("VqPDEColorSpaceGetCosObj", [&]() -> ASBool {
        if (!obj)
            VQ_BAD_PARAM("VqPDEColorSpaceGetCosObj");
        VqPDECheckType(space, CVqPDEObject::kColorSpace);
        return space->GetCosObj(obj);
    });
}

ASInt32 VqPDEColorSpaceGetNumComps(PDEColorSpace space)
{
    return VQ_SERVICE("VqPDEColorSpaceGetNumComps",
                      [&]() { return Answer<ASInt32>(space, &CVqPDEColorSpace::GetNumComps); });
}

// Raises for a space that is neither Indexed nor Pattern, and for a Pattern that names no base.
ASAtom VqPDEColorSpaceGetBase(PDEColorSpace space)
{
    return VQ_SERVICE("VqPDEColorSpaceGetBase",
                      [&]() { return Answer<ASAtom>(space, &CVqPDEColorSpace::GetBase); });
}

// A Pattern answers 0 here, with or without a base.
ASInt32 VqPDEColorSpaceGetBaseNumComps(PDEColorSpace space)
{
    return VQ_SERVICE("VqPDEColorSpaceGetBaseNumComps",
                      [&]() { return Answer<ASInt32>(space, &CVqPDEColorSpace::GetBaseNumComps); });
}

ASInt32 VqPDEColorSpaceGetHiVal(PDEColorSpace space)
{
    return VQ_SERVICE("VqPDEColorSpaceGetHiVal",
                      [&]() { return Answer<ASInt32>(space, &CVqPDEColorSpace::GetHiVal); });
}

// The service takes no buffer size, so the caller must first work it out as
// (VqPDEColorSpaceGetHiVal + 1) times VqPDEColorSpaceGetBaseNumComps. It does not say when a
// stored table was shorter than that.
ASBool VqPDEColorSpaceGetCTable(PDEColorSpace space, ASUns8* buffer)
{
    return VQ_SERVICE("VqPDEColorSpaceGetCTable", [&]() -> ASBool {
        if (!buffer)
            VQ_BAD_PARAM("VqPDEColorSpaceGetCTable");
        VqPDECheckType(space, CVqPDEObject::kColorSpace);
        if (!space->GetCTable(buffer))
            CVqLibError::RaiseLast();
        return true;
    });
}
