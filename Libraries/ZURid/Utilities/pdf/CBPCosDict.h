#pragma once
// A dictionary wrapper: typed get and put by key atom, counting, finding and
// copying by enumeration. throwOnError chooses between throwing the library
// error value and returning the stated default.

#include <string>

#include "Libraries/ZURid/Utilities/pdf/CBPCosObj.h"

namespace ZURID_NS {

class CBPCosDict : public CBPCosObj {
public:
    // What EnumProc does with each entry.
    enum EnumMode : ASInt32 {
        kModeCount = 0,
        kModeFindKey = 1,
        kModeFindValue = 2,
        kModeKeyAt = 3,
        kModeCopyKeepReferences = 4,
        kModeCopyDeep = 5,
    };

    CBPCosDict();
    // A new dictionary; failure throws kBPErrCreate.
    CBPCosDict(CosDoc doc, bool indirect, ASInt32 capacity);
    CBPCosDict(CosDoc doc, CosObj dict);
    CBPCosDict(const CBPCosDict& other);
    CBPCosDict& operator=(const CBPCosDict& other);
    ~CBPCosDict() override;

    ASBool EnumProc(CosObj key, CosObj value) override;

    // The value at key. A missing key, a null value, or a core failure on the
    // way count as missing: the null object, or kBPErrNotFound.
    CosObj Get(ASAtom key, bool throwOnError);
    bool Known(ASAtom key);
    // A failure throws kBPErrRemove only with throwOnError.
    void Remove(ASAtom key, bool throwOnError);

    // Get(key, true), then the value. On any failure the default (0, false,
    // 0.0, ASAtomNull), or with throwOnError the failure is thrown on.
    ASInt32 GetInteger(ASAtom key, bool throwOnError);
    bool GetBoolean(ASAtom key, bool throwOnError);
    double GetDouble(ASAtom key, bool throwOnError);
    ASAtom GetName(ASAtom key, bool throwOnError);
    // The string's bytes (not terminated) and their count; null on failure.
    // length may be null.
    const char* GetString(ASAtom key, ASInt32* length, bool throwOnError);
    // The whole string, terminated, in one buffer shared by every caller of
    // the library in this module: valid until the next call. "" when the key
    // is missing and throwOnError is false.
    const char* GetStringCopy(ASAtom key, bool throwOnError);

    // New objects in the wrapper's document, put under key; any failure
    // throws kBPErrCreate.
    void PutInteger(ASAtom key, ASInt32 value, bool indirect);
    void PutBoolean(ASAtom key, bool value, bool indirect);
    void PutName(ASAtom key, ASAtom value, bool indirect);
    void PutDouble(ASAtom key, double value, bool indirect);
    // The text without its terminator.
    void PutString(ASAtom key, const char* text, bool indirect);
    void PutString(ASAtom key, const char* bytes, ASInt32 length, bool indirect);
    void Put(ASAtom key, CosObj value);

    ASInt32 GetCount();
    // Position in enumeration order; kBPErrNotFound when absent.
    ASInt32 FindKey(ASAtom key);
    // Position of the first entry whose value is the object; kBPErrNotFound.
    ASInt32 FindValue(CosObj value);
    // kBPErrNotFound when index is not below the count.
    ASAtom GetKeyAt(ASInt32 index);

    // A new dictionary of copies of all entries, in enumeration order (see
    // CBPCosObj::Copy).
    CosObj Copy(bool indirect, bool keepReferences);

protected:
    friend class CBPCosObj;
    friend class CBPCosStream;
    CosObj CopyWith(bool indirect, bool keepReferences, BPCosCopyState& state);

private:
    // Runs Enum in mode; true when an entry stopped it.
    bool Search(EnumMode mode);

    ASInt32 mMode = kModeCount;
    CosObj mTarget{};  // the dictionary a copy builds, or the value searched for
    ASInt32 mCounter = 0;
    ASInt32 mResult = 0;  // the key searched for, or the key found
    BPCosCopyState* mCopyState = nullptr;  // during a copy only
};

}  // namespace ZURID_NS

using ZURID_NS::CBPCosDict;
