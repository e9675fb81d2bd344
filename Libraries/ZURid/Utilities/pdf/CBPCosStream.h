#pragma once
// A Cos stream: its object and document (CBPCosObj), its open data stream
// (CBPASStream) and a wrapper of its attribute dictionary, owned here.

#include <memory>

#include "Libraries/ZURid/Utilities/pdf/CBPASStream.h"
#include "Libraries/ZURid/Utilities/pdf/CBPCosDict.h"

namespace ZURID_NS {

// Open modes of a stream's data.
enum BPStreamMode : ASInt32 {
    kBPStreamStored = 1,   // the stored bytes, decrypted, still encoded
    kBPStreamDecoded = 2,  // decoded through the stream's filters
};

// Filter codes of the image classes: 1 FlateDecode, 2 DCTDecode, 3
// LZWDecode, 4 RunLengthDecode; any other code gives atom 0, no filter.
ASAtom GetFilterNameAtom(ASInt32 code);
inline constexpr ASAtom kBPNoFilter = 0;

class CBPCosStream : public CBPCosObj, public CBPASStream {
public:
    CBPCosStream();
    // Wraps an existing stream.
    CBPCosStream(CosDoc doc, CosObj stream);
    // Sets the document, then Create.
    CBPCosStream(CosDoc doc, VqASStm source, ASInt32 startPos, bool dataIsDecoded, CosObj attributes,
                 CosObj encodeParms, ASInt32 length);
    ~CBPCosStream() override;

    // A new indirect stream in the wrapper's document from source (from
    // startPos when it is not negative; length -1 reads to the end). Decoded
    // data are encoded through the attributes' Filter; stored data are kept
    // as they are. On failure 18017 is stored with the core's text, nothing
    // is thrown and the wrapper stays as it was: false.
    bool Create(VqASStm source, ASInt32 startPos, bool dataIsDecoded, CosObj attributes, CosObj encodeParms,
                ASInt32 length);

    // The attribute dictionary's wrapper, owned by the stream; null for an
    // empty wrapper.
    CBPCosDict* GetDict();
    // Opens the data in mode (BPStreamMode); the new data stream replaces
    // (and closes) the held one and is returned. A stream the core does not
    // open throws kBPErrStreamOpen.
    VqASStm Open(ASInt32 mode);
    // The Length entry.
    ASInt32 GetLength();
    // The size of the decoded data, read through once.
    ASInt64 GetDecodedLength();
    // The file offset of the stored data.
    ASInt32 GetPos();

    // A new stream in the wrapper's document with a copy of the attributes
    // (without Length) and the stored bytes as they are, filters kept; the
    // null object when the new stream could not be made.
    CosObj Copy(bool keepReferences);

protected:
    friend class CBPCosObj;
    CosObj CopyWith(bool keepReferences, BPCosCopyState& state);

private:
    std::unique_ptr<CBPCosDict> mDict;
    CosObj mDictOwner{};  // the stream whose dictionary mDict wraps
};

}  // namespace ZURID_NS

using ZURID_NS::CBPCosStream;
using ZURID_NS::GetFilterNameAtom;
