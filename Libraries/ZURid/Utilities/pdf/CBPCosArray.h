#pragma once
// An array wrapper: typed get, put and insert by zero-based index.

#include "Libraries/ZURid/Utilities/pdf/CBPCosObj.h"

namespace ZURID_NS {

// Four integers in the order PutRect and InsertRect write them.
struct BPRect {
    ASInt32 left;
    ASInt32 top;
    ASInt32 right;
    ASInt32 bottom;
};

class CBPCosArray : public CBPCosObj {
public:
    CBPCosArray();
    CBPCosArray(CosDoc doc, CosObj array);
    // A new array; failure throws kBPErrCreate.
    CBPCosArray(CosDoc doc, bool indirect, ASInt32 length);
    ~CBPCosArray() override;

    ASInt32 GetLength();
    // The element; a failing call (an index past the end) throws
    // kBPErrNotFound. A null element is returned as it is.
    CosObj Get(ASInt32 index);
    ASInt32 GetInteger(ASInt32 index);
    bool GetBoolean(ASInt32 index);
    ASAtom GetName(ASInt32 index);
    double GetDouble(ASInt32 index);
    const char* GetString(ASInt32 index, ASInt32* length);

    // Sets the element (an index equal to the length appends). A failure
    // throws the low 16 bits of the core's last error code.
    void Put(ASInt32 index, CosObj value);
    void PutInteger(ASInt32 index, ASInt32 value);
    void PutName(ASInt32 index, ASAtom value);
    void PutBoolean(ASInt32 index, bool value);
    void PutDouble(ASInt32 index, double value);
    void PutString(ASInt32 index, const char* text);
    // left, top, right, bottom at index to index + 3.
    void PutRect(ASInt32 index, const BPRect& rect);

    // Inserts before index; failures as for Put.
    void Insert(ASInt32 index, CosObj value);
    void InsertInteger(ASInt32 index, ASInt32 value);
    void InsertName(ASInt32 index, ASAtom value);
    void InsertBoolean(ASInt32 index, bool value);
    void InsertDouble(ASInt32 index, double value);
    void InsertString(ASInt32 index, const char* text);
    void InsertRect(ASInt32 index, const BPRect& rect);

    // Removes every element equal to the value.
    void Remove(CosObj value);
    void RemoveAt(ASInt32 index);

    // A new array of copies of the elements (see CBPCosObj::Copy).
    CosObj Copy(bool indirect, bool keepReferences);

protected:
    friend class CBPCosObj;
    CosObj CopyWith(bool indirect, bool keepReferences, BPCosCopyState& state);

private:
    // A direct element made by make, then stored by Put or Insert.
    template <class Make>
    void Store(ASInt32 index, bool insert, Make&& make);
};

}  // namespace ZURID_NS

using ZURID_NS::BPRect;
using ZURID_NS::CBPCosArray;
