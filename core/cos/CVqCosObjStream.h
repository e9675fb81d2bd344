#pragma once
// Stream objects: an attribute dictionary and a sequence of data bytes. The
// parser makes streams whose data stay in the document's file; callers make
// streams from a source stream (VqCosInitializeStream), whose data the core
// writes, encoded on request, to memory, or, past kMaxMemoryData, to the one
// temporary file that the document's store shares among all its streams (so
// thousands of streams never hold thousands of descriptors). Opening a
// stream (VqCosStreamOpenStm) reads its stored bytes block by block from
// the file they lie in, so a large stream is never held whole (data in
// memory, small by then, are copied; an encrypted document's are deciphered
// block by block too), and in mode 2 decodes them through the stream's
// filters.
//
// The table services (VqCosInitializeStream, VqCosStreamLength,
// VqCosStreamDict, VqCosStreamOpenStm, VqCosStreamPos) are declared in
// core/hft/VqServices.h.

#include <memory>
#include <vector>

#include "core/cos/CVqCosManagement.h"
#include "core/cos/security/VqCosCrypt.h"
#include "core/hft/VqTypes.h"

// The record of a stream element; the store owns it.
class CVqCosObjStream : public CVqCosStreamRecord {
public:
    enum Kind : ASInt32 {
        kInFile = 0,   // the data lie in the document's own file
        kMemory = 1,   // the data lie in a memory stream that the core wrote
        kSpilled = 2,  // the data lie in the store's shared temporary file
    };
    // Written data up to this size stay in memory.
    static constexpr ASInt64 kMaxMemoryData = 64 * 1024;

    CVqCosObjStream() = default;
    ~CVqCosObjStream() override;

    void ReleaseData() override;
    ASBool CopyInto(CosObj source, CosDoc destination, ASBool followReferences, CosCopyMap& map,
                    CosObj* copy) override;

    Kind kind = kInFile;
    // The stream the data are read from: the document's file stream or the
    // store's temporary file stream (not owned), or a memory stream (owned).
    VqASStm data = nullptr;
    // Position of the first data byte in `data`.
    ASInt64 offset = 0;
    // 1: the bytes are as stored in the file and are decrypted on reading
    // when the document is encrypted; 0 for data the core wrote.
    ASBool encrypted = 0;
};

// Fills the record of `stream` (a reference stands for its direct object):
// the dictionary becomes the stream's own (its owner is set to the stream).
// Ownership of `data` (kind kMemory) passes to the record only when this
// succeeds. Records its failure.
ASBool CosStreamSetData(CosObj stream, CVqCosObjStream::Kind kind, VqASStm data, ASInt64 offset, CosObj dict,
                        ASBool encrypted);
// The attribute dictionary of `stream`. Records its failure.
ASBool CosStreamGetDict(CosObj stream, CosObj* dict);

// A stream whose data lie in the document's file at `offset` of `data` (the
// document's file stream), for the object parser. The length (the value of
// Length) is not kept: Length is read from the dictionary when needed.
// Raises on failure. The result is the direct stream element.
CosObj CosStreamNewFromFile(CosDoc doc, VqASStm data, ASInt64 offset, CosObj dict, ASInt32 length);

// The atom of a filter's full name: an abbreviation (/Fl, /DCT, ...) names
// the filter its full name does. Other atoms as given.
ASAtom CosFilterFullName(ASAtom filter);

// The one filter to encode with: the atom of Filter (a name, or an array of
// one name) by its full name, or ASAtomNull when there is none. Raises for
// an array of more than one filter or one that does not hold a name.
ASAtom CosStreamGetFilter(CosObj dict);

// A new decode filter named `filter` reading from `base`, with its parameters
// read from `params` when that is a dictionary; ASAtomNull gives `base`
// itself. Takes ownership of `base`: on failure it is closed, then the
// function raises (an unknown filter: "This filter isn't supported yet.",
// kVqErrCosUnknownFilter).
VqASStm CosStreamMakeDecodeFilter(VqASStm base, ASAtom filter, CosObj params);

// Decrypts the stored bytes of a stream of object (number, generation) in
// place, for an encrypted document. Returns false, with a report, when they
// cannot be decrypted. The security layer installs it once documents carry
// their security handlers (the handler's DecryptObjectData does the work);
// while none is installed, stored bytes are delivered as they are.
// `decrypts` tells which documents need it: the stored bytes of the others
// are read lazily, a block at a time; without it every document's are read
// whole and handed to proc.
// `decipher`, when given, is asked first for streams whose bytes lie in a
// file: it gives the stream's decipher (null when its bytes are stored
// plain), and the bytes are then read and deciphered piece by piece, never
// whole; false, with a report, when it cannot.
using CosStreamDecryptProc = bool (*)(CosDoc doc, ASUns32 number, ASUns32 generation, std::vector<char>& data);
using CosStreamDecryptsProc = bool (*)(CosDoc doc);
using CosStreamDecipherProc = bool (*)(CosDoc doc, ASUns32 number, ASUns32 generation,
                                       std::unique_ptr<CVqStreamDecipher>& decipher);
void CosStreamSetDecryptProc(CosStreamDecryptProc proc, CosStreamDecryptsProc decrypts = nullptr,
                             CosStreamDecipherProc decipher = nullptr);
