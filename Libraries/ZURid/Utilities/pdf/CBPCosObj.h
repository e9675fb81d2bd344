#pragma once
// Typed wrappers over the core's Cos objects, for code that reaches the core
// only through its function tables. A wrapper holds a CosObj and the CosDoc
// in which it makes new objects; both are plain values: a wrapper owns
// nothing and releases nothing, since Cos objects live as long as their
// document. An empty wrapper holds the null object and no document.
//
// Failures: the core's raises (CVqException) pass through unless an
// operation says it turns them into a library error value (BPLibError.h).

#include <cstddef>
#include <set>
#include <utility>

#include "Libraries/ZURid/Utilities/pdf/BPLibError.h"
#include "core/hft/VqCosTypes.h"

#ifndef ZURID_NS
#error "ZURID_NS must name the namespace of this copy of the utility library"
#endif

namespace ZURID_NS {

// A double as 16.16: value x 65536, rounded half away from zero and
// truncated. Values outside the fixed range saturate; NaN gives 0.
ASFixed BPDoubleToFixed(double value);
inline double BPFixedToDouble(ASFixed value)
{
    return value / 65536.0;
}

// Nesting that one copy follows before it gives up with kBPErrCreate: the
// recursion runs once per level, and a chain of references in a file can be
// as long as the file has objects.
inline constexpr int kBPMaxCopyDepth = 256;

// What one deep copy remembers. An indirect object is copied inline the first
// time it is met; met again (a reference cycle, or an object shared by two
// entries) its reference is kept, so a copy always ends and never copies one
// object twice.
class BPCosCopyState {
public:
    // False when the indirect object was met before in this copy; otherwise
    // it is remembered and the result is true.
    bool FirstVisit(CosObj indirect);

    // One level deeper for as long as the guard lives; past kBPMaxCopyDepth
    // its construction throws kBPErrCreate.
    class Level {
    public:
        explicit Level(BPCosCopyState& state);
        ~Level();
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;

    private:
        BPCosCopyState& mState;
    };

private:
    std::set<std::pair<CosDoc, ASUns32>> mVisited;
    int mDepth = 0;
};

class CBPCosObj {
public:
    CBPCosObj();
    explicit CBPCosObj(CosDoc doc);
    // New direct objects made in doc.
    CBPCosObj(CosDoc doc, ASInt32 value);
    CBPCosObj(CosDoc doc, ASAtom value);
    CBPCosObj(CosDoc doc, bool value);
    CBPCosObj(CosDoc doc, double value);
    // Wraps an existing object.
    CBPCosObj(CosDoc doc, CosObj obj);
    CBPCosObj(const CBPCosObj& other);
    CBPCosObj& operator=(const CBPCosObj& other);
    virtual ~CBPCosObj();

    virtual void SetDoc(CosDoc doc);
    virtual CosDoc GetDoc() const;
    // Stores the object; the document is unchanged.
    virtual void SetObj(CosObj obj);
    virtual bool IsNull() const;
    // The type code; a reference gives the type of the object it refers to.
    virtual CosType GetType() const;
    virtual bool IsIndirect() const;
    // Null, integer, fixed, boolean or name; strings are not simple.
    virtual bool IsSimpleType() const;
    // Hands each key and value of a dictionary (or stream dictionary), or
    // each element of an array, to EnumProc until it returns 0. True when the
    // enumeration ran to the end. An exception thrown by EnumProc stops the
    // enumeration and is thrown on once the core has returned.
    virtual bool Enum();
    // 0 stops the enumeration; the base continues.
    virtual ASBool EnumProc(CosObj key, CosObj value);
    virtual void Attach(CosObj obj);
    virtual void Assign(const CBPCosObj& other);

    CosObj GetObj() const { return mObj; }

    // Numbers. A fixed number read as integer is rounded half up to the
    // 32-bit value ((v + 0x8000) >> 16); an integer read as fixed saturates
    // at the 16.16 range; GetDouble gives an integer's exact value.
    ASInt32 GetInteger() const;
    ASFixed GetFixed() const;
    double GetDouble() const;
    bool GetBoolean() const;
    ASAtom GetName() const;

    // New objects in the wrapper's document, then wrapped.
    void SetNewInteger(ASInt32 value, bool indirect);
    void SetNewBoolean(bool value, bool indirect);
    void SetNewName(ASAtom value, bool indirect);
    void SetNewFixed(ASFixed value, bool indirect);
    void SetNewDouble(double value, bool indirect);

    // New direct objects; the CosObj form wraps.
    CBPCosObj& operator=(ASInt32 value);
    CBPCosObj& operator=(bool value);
    CBPCosObj& operator=(double value);
    CBPCosObj& operator=(ASAtom value);
    CBPCosObj& operator=(CosObj obj);

    // A copy made in the wrapper's document (so a wrapper of another
    // document moves the tree there). With keepReferences an indirect object
    // is shared, not copied; without it references are followed and their
    // objects copied inline, except one met before in the same copy.
    CosObj Copy(bool keepReferences);

protected:
    friend class CBPCosDict;
    friend class CBPCosArray;
    friend class CBPCosStream;
    CosObj CopyWith(bool keepReferences, BPCosCopyState& state);

    CosObj mObj{};
    CosDoc mDoc = nullptr;
};

}  // namespace ZURID_NS

using ZURID_NS::CBPCosObj;
