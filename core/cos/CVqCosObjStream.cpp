#include "core/cos/CVqCosObjStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqCosObj.h"
#include "core/cos/CVqCosObjDict.h"
#include "core/cos/CVqCosObjReference.h"
#include "core/cos/filters/CVqASCII85DecodeStream.h"
#include "core/cos/filters/CVqASCIIHexDecodeStream.h"
#include "core/cos/filters/CVqCCITTFaxDecodeStream.h"
#include "core/cos/filters/CVqDCTDecodeStream.h"
#include "core/cos/filters/CVqFlateDecodeStream.h"
#include "core/cos/filters/CVqLZWDecodeStream.h"
#include "core/hft/VqServices.h"
#include "core/as/VqCoreHelpers.h"
#include "syntax/VqFilterNames.h"

namespace {

// A Filter array longer than this is refused: real files chain two or three
// filters, and each filter of a chain holds buffers of its own.
constexpr ASInt32 kMaxFilterChain = 16;
// Steps from a stream up its owners to the indirect object that holds it.
constexpr int kMaxOwnerSteps = 64;
// Stored bytes are read in blocks of this size: an opened stream holds one
// block, and a whole read (an encrypted document's) grows by blocks, so a
// Length larger than the data never allocates more than the data.
constexpr ASInt64 kReadPiece = 1 << 16;
// Source bytes are copied into a new stream in pieces of this size.
constexpr ASInt64 kCopyPiece = 65536;

const char* const kNotStreamMessage = "This cos object is not stream type.";

CosStreamDecryptProc gDecryptProc = nullptr;
CosStreamDecryptsProc gDecryptsProc = nullptr;
CosStreamDecipherProc gDecipherProc = nullptr;

using vq::core::Atom;

bool SameObject(CosObj a, CosObj b) { return a.id == b.id && a.doc == b.doc; }

// The record of a stream element; an element without one gets an empty
// record whose data lie in the file (none yet).
CVqCosObjStream* RecordOf(CosObj stream, CosElement* element)
{
    CVqCosManagement* store = CosDocStore(stream.doc);
    if (store) {
        if (CVqCosStreamRecord* r = store->GetStreamRecord(element))
            return dynamic_cast<CVqCosObjStream*>(r);
        std::unique_ptr<CVqCosObjStream> fresh(new (std::nothrow) CVqCosObjStream);
        CVqCosObjStream* raw = fresh.get();
        if (fresh && store->AttachStreamRecord(element, std::move(fresh)))
            return raw;
    }
    VQ_REPORT_PREVIOUS("Cannot allocate data to hold stream.");
    return nullptr;
}

// The record of `obj` (a reference stands for its direct object, which
// `target` then names), or null with reports. resolveMessage is recorded when
// a reference cannot be resolved.
CVqCosObjStream* StreamRecord(CosObj obj, const char* resolveMessage, CosObj* target)
{
    CosElement* element =
        CosObjTypedElement(obj, CosTypeBit(CosStream), resolveMessage, kNotStreamMessage, kVqErrCosExpectedStream,
                           target);
    return element ? RecordOf(*target, element) : nullptr;
}

// Closes a stream when the guard goes, unless released.
class StmGuard {
public:
    explicit StmGuard(VqASStm stm = nullptr) : stm_(stm) {}
    ~StmGuard() { VqASStmClose(stm_); }
    StmGuard(const StmGuard&) = delete;
    StmGuard& operator=(const StmGuard&) = delete;
    VqASStm get() const { return stm_; }
    VqASStm release()
    {
        VqASStm s = stm_;
        stm_ = nullptr;
        return s;
    }
    void reset(VqASStm stm)
    {
        VqASStmClose(stm_);
        stm_ = stm;
    }

private:
    VqASStm stm_;
};

// The client data of an opened stream. Its bytes are either its own copy
// (of data in memory, or decrypted) or read a block at a time from the file
// they lie in: the document's file or the store's spill, where bytes once
// written stay as they are while the store lives. It holds the store's life
// weakly, so reading after the document closed finds the end.
struct VqASReadStreamData {
    std::vector<char> whole;
    bool lazy = false;
    std::weak_ptr<const bool> sourceLife;
    VqASStm from = nullptr;
    ASInt64 offset = 0;
    ASInt64 length = 0;  // the Length: the most that is read
    std::unique_ptr<char[]> block;
    std::size_t blockRoom = 0;
    std::size_t blockStart = 0;  // position of block[0]
    std::size_t blockSize = 0;
    const char* bytes = nullptr;  // the whole copy
    std::size_t size = 0;
    std::size_t position = 0;
    // An encrypted document's stream: `block` holds stored bytes, `plain`
    // what they decipher to, and positions count plain bytes.
    std::unique_ptr<CVqStreamDecipher> decipher;
    std::vector<char> plain;
    ASInt64 storedRead = 0;
    bool ended = false;
    // The stored bytes end before Length says. A decoded opening (mode 2)
    // reports that at the read that finds the end, so the data never pass
    // for whole; the stored bytes (other modes) end quietly.
    bool endsShort = false;
    bool reportShort = false;
};

const char* BlockBytes(const VqASReadStreamData* d) { return d->decipher ? d->plain.data() : d->block.get(); }

// Reads the stored bytes from `at` on into buffer, putting the data stream
// back where it was; the bytes read, 0 at the end of the data, -1 on failure.
ASInt64 ReadStoredAt(VqASStm from, ASInt64 at, char* buffer, ASInt64 want)
{
    const ASInt64 old = from->Tell();
    if (old < 0 || from->Seek(at, 1) < 0)
        return -1;
    ASInt64 have = 0;
    while (have < want) {
        ASInt64 got = want - have;
        if (from->Read(buffer + have, &got) < 0 || got <= 0)
            break;
        have += std::min(got, want - have);
    }
    if (from->Seek(old, 1) < 0)
        return -1;
    return have;
}

// The next deciphered block: stored blocks are read and deciphered until
// plain bytes come (AES holds back its last block), and at the end of the
// stored data what was held back.
bool FillDecipheredBlock(VqASReadStreamData* d)
{
    d->plain.clear();
    while (d->plain.empty() && !d->ended) {
        if (d->sourceLife.expired()) {
            d->endsShort = true;
            break;
        }
        const ASInt64 want = std::min<ASInt64>(static_cast<ASInt64>(d->blockRoom), d->length - d->storedRead);
        const ASInt64 got = want > 0 ? ReadStoredAt(d->from, d->offset + d->storedRead, d->block.get(), want) : 0;
        if (got < 0) {
            d->endsShort = true;
            break;
        }
        if (got > 0) {
            d->storedRead += got;
            d->decipher->Update(reinterpret_cast<const ASUns8*>(d->block.get()), static_cast<std::size_t>(got),
                                d->plain);
        }
        // A short read is the end of the data, however long Length says they are.
        if (got < want || d->storedRead >= d->length) {
            d->endsShort = d->endsShort || got < want;
            d->ended = true;
            if (!d->decipher->Finish(d->plain))
                d->plain.clear();
        }
    }
    if (d->plain.empty())
        d->ended = true;
    d->blockSize = d->plain.size();
    return d->blockSize > 0;
}

// The next block of a lazily read stream; false at the end of its data or
// when they cannot be read any more.
bool FillBlock(VqASReadStreamData* d)
{
    d->blockStart += d->blockSize;
    d->blockSize = 0;
    if (d->decipher)
        return FillDecipheredBlock(d);
    if (static_cast<ASInt64>(d->blockStart) >= d->length)
        return false;
    if (d->sourceLife.expired()) {
        d->endsShort = true;
        return false;
    }
    const ASInt64 want = std::min<ASInt64>(static_cast<ASInt64>(d->blockRoom),
                                           d->length - static_cast<ASInt64>(d->blockStart));
    const ASInt64 got =
        ReadStoredAt(d->from, d->offset + static_cast<ASInt64>(d->blockStart), d->block.get(), want);
    if (got <= 0) {
        d->length = static_cast<ASInt64>(d->blockStart);
        d->endsShort = true;
        return false;
    }
    // A short read is the end of the data, however long Length says they are.
    if (got < want) {
        d->length = static_cast<ASInt64>(d->blockStart) + got;
        d->endsShort = true;
    }
    d->blockSize = static_cast<std::size_t>(got);
    return true;
}

// The end of data that end before their Length, met by a decoded reading:
// every byte there is was delivered by the reads before.
[[noreturn]] void RaiseEndsShort()
{
    VQ_REPORT("The stream's data end before the length its dictionary gives.", kVqErrCosStreamTooShort, 0);
    VqRaise(kVqErrCosStreamTooShort);
}

extern "C" ASInt32 CosStreamBufferRead(char* buffer, ASInt32 count, void* clientData)
{
    auto* d = static_cast<VqASReadStreamData*>(clientData);
    if (!d || count <= 0)
        return 0;
    if (!d->lazy) {
        const std::size_t left = d->size - d->position;
        const std::size_t n = std::min(static_cast<std::size_t>(count), left);
        if (n == 0 && d->endsShort && d->reportShort)
            RaiseEndsShort();
        std::copy_n(d->bytes + d->position, n, buffer);
        d->position += n;
        return static_cast<ASInt32>(n);
    }
    std::size_t delivered = 0;
    const auto wanted = static_cast<std::size_t>(count);
    while (delivered < wanted) {
        if (d->position >= d->blockStart + d->blockSize && !FillBlock(d))
            break;
        const std::size_t inBlock = d->position - d->blockStart;
        const std::size_t n = std::min(wanted - delivered, d->blockSize - inBlock);
        std::copy_n(BlockBytes(d) + inBlock, n, buffer + delivered);
        delivered += n;
        d->position += n;
    }
    if (delivered == 0 && d->endsShort && d->reportShort)
        RaiseEndsShort();
    return static_cast<ASInt32>(delivered);
}

extern "C" void CosStreamBufferDestroy(void* clientData)
{
    auto* d = static_cast<VqASReadStreamData*>(clientData);
    if (!d)
        return;
    std::vector<char>().swap(d->whole);
    std::vector<char>().swap(d->plain);
    d->decipher.reset();
    d->block.reset();
    d->sourceLife.reset();
    d->lazy = false;
    d->bytes = nullptr;
    d->size = d->position = 0;
}

VqASStmProcsRec gReadStreamProcs = {sizeof(VqASStmProcsRec), &CosStreamBufferRead, &CosStreamBufferDestroy};

void DeleteReadStreamData(void* clientData) { delete static_cast<VqASReadStreamData*>(clientData); }

// The number and generation of the indirect object holding `stream`; 0 and 0
// for a stream that no indirect object holds.
void HolderOf(CosObj stream, ASUns32* number, ASUns32* generation)
{
    *number = 0;
    *generation = 0;
    CosObj cur = stream;
    for (int i = 0; i < kMaxOwnerSteps && !CosObjIsNull(cur); ++i) {
        if (VqCosObjIsIndirect(cur)) {
            VqCosReferenceValue(cur, number, generation);
            return;
        }
        CosObj owner;
        if (!CosObjGetOwner(cur, &owner))
            CVqLibError::RaiseLast();
        cur = owner;
    }
}

ASInt32 IntParam(bool isDict, CosObj params, VqPredefinedAtom key, ASInt32 fallback)
{
    if (!isDict || !VqCosDictKnown(params, Atom(key)))
        return fallback;
    return VqCosIntegerValue(VqCosDictGet(params, Atom(key)));
}

ASBool BoolParam(bool isDict, CosObj params, VqPredefinedAtom key, ASBool fallback)
{
    if (!isDict || !VqCosDictKnown(params, Atom(key)))
        return fallback;
    return VqCosBooleanValue(VqCosDictGet(params, Atom(key)));
}

// A filter just made: raises (closing it, and so its base) when its set-up
// failed; the failure has been reported.
VqASStm Checked(CVqFilterStream* filter, const char* what)
{
    if (!filter) {
        CVqLibError::Report(what, kVqErrOutOfMemory, 0, __FILE__, __LINE__);
        VqRaise(kVqErrOutOfMemory);
    }
    if (!filter->Ok()) {
        VqASStmClose(filter);
        VqRaise(kVqErrInternalError);
    }
    return filter;
}

}  // namespace

// ---------------------------------------------------------------------------
// The record

CVqCosObjStream::~CVqCosObjStream()
{
    ReleaseData();
}

void CVqCosObjStream::ReleaseData()
{
    if (kind != kMemory)
        return;
    VqASStmClose(data);
    data = nullptr;
}

ASBool CVqCosObjStream::CopyInto(CosObj source, CosDoc destination, ASBool followReferences, CosCopyMap& map,
                                 CosObj* copy)
{
    CosObj dictCopy;
    if (!CosObjCopyInto(dict, destination, followReferences, map, &dictCopy)) {
        VQ_REPORT_PREVIOUS("Cannot copy stream CosObj, due cannot copy it dictionary.");
        return false;
    }
    try {
        // A stream without a Length cannot be opened; the copy takes every
        // stored byte there is, so a Length past the end of the data does not
        // fail the copy and the copy's Length tells what it holds.
        VqCosStreamLength(source);
        StmGuard opened(VqCosStreamOpenStm(source, 0));
        const CosObj params = VqCosDictGet(dict, Atom(VqPredefinedAtom::DecodeParms));
        *copy = VqCosInitializeStream(destination, 0, opened.get(), -1, 0, dictCopy, params, -1);
        return true;
    } catch (const CVqException& e) {
        VQ_REPORT("Cannot copy stream CosObj, due cannot copy it data.", e.Code(), 0);
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot copy stream CosObj, due cannot copy it data.", kVqErrOutOfMemory, 0);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Internal operations

ASBool CosStreamSetData(CosObj stream, CVqCosObjStream::Kind kind, VqASStm data, ASInt64 offset, CosObj dict,
                        ASBool encrypted)
{
    CosObj target;
    CVqCosObjStream* rec = StreamRecord(stream, "Cannot set value to stream object, due the preview error.", &target);
    if (!rec)
        return false;
    if (!SameObject(rec->dict, dict)) {
        if (!CosObjSetOwner(dict, target)) {
            VQ_REPORT_PREVIOUS("Cannot set value to stream object, due cannot set owner of stream dict.");
            return false;
        }
        CosObjSetOwner(rec->dict, CosObj{});
    }
    if (rec->data != data)
        rec->ReleaseData();
    rec->kind = kind;
    rec->dict = dict;
    rec->data = data;
    rec->offset = offset;
    rec->encrypted = encrypted;
    CosObjMarkChanged(target);
    return true;
}

ASBool CosStreamGetDict(CosObj stream, CosObj* dict)
{
    CosObj target;
    const CVqCosObjStream* rec =
        StreamRecord(stream, "Cannot get attribute dict from stream object, due the preview error.", &target);
    if (!rec)
        return false;
    *dict = rec->dict;
    return true;
}

CosObj CosStreamNewFromFile(CosDoc doc, VqASStm data, ASInt64 offset, CosObj dict, ASInt32 /*length*/)
{
    if (!doc)
        VQ_COS_BAD_INPUT("Bad parameter in method VqCosInitializeStream.", kVqErrBadParameter);
    const CosObj stream = CosNewDirect(doc, CosStream);
    if (!CosStreamSetData(stream, CVqCosObjStream::kInFile, data, offset, dict, 1))
        CVqLibError::RaiseLast();
    return stream;
}

ASAtom CosFilterFullName(ASAtom filter)
{
    if (filter == ASAtomNull)
        return filter;
    const std::string_view name = CVqAtomManagement::Instance().Name(filter);
    const std::string_view full = vq::syntax::FullFilterName(name);
    return full == name ? filter : VqASAtomFromString(std::string(full).c_str());
}

ASAtom CosStreamGetFilter(CosObj dict)
{
    const CosObj filter = VqCosDictGet(dict, Atom(VqPredefinedAtom::Filter));
    const CosType type = VqCosObjGetType(filter);
    if (type == CosName)
        return CosFilterFullName(VqCosNameValue(filter));
    if (type != CosArray)
        return ASAtomNull;
    if (VqCosArrayLength(filter) > 1)
        VQ_COS_BAD_INPUT("Unfortunately we don't support multiple filtering.", kVqErrCosUnknownFilter);
    const CosObj first = VqCosArrayGet(filter, 0);
    if (VqCosObjGetType(first) != CosName)
        VQ_COS_BAD_INPUT("Name expected in the filter array.", kVqErrCosDictKeyNotName);
    return CosFilterFullName(VqCosNameValue(first));
}

VqASStm CosStreamMakeDecodeFilter(VqASStm base, ASAtom named, CosObj params)
{
    if (named == ASAtomNull)
        return base;
    const ASAtom filter = CosFilterFullName(named);
    StmGuard guard(base);
    const bool isDict = !CosObjIsNull(params) && VqCosObjGetType(params) == CosDict;
    using A = VqPredefinedAtom;
    const char* const noMemory = "Not enough memory to create a decode filter.";
    if (filter == Atom(A::FlateDecode)) {
        VqFlateParams p;
        p.predictor = IntParam(isDict, params, A::Predictor, 1);
        p.colors = IntParam(isDict, params, A::Colors, 1);
        p.bitsPerComponent = IntParam(isDict, params, A::BitsPerComponent, 8);
        p.columns = IntParam(isDict, params, A::Columns, 1);
        return Checked(new (std::nothrow) CVqFlateDecodeStream(guard.release(), CVqFilterStream::kDecode, &p),
                       noMemory);
    }
    if (filter == Atom(A::ASCIIHexDecode))
        return Checked(new (std::nothrow) CVqASCIIHexDecodeStream(guard.release(), CVqFilterStream::kDecode),
                       noMemory);
    if (filter == Atom(A::ASCII85Decode))
        return Checked(new (std::nothrow) CVqASCII85DecodeStream(guard.release(), CVqFilterStream::kDecode),
                       noMemory);
    if (filter == Atom(A::DCTDecode))
        return Checked(new (std::nothrow) CVqDCTDecodeStream(guard.release(), CVqFilterStream::kDecode, nullptr),
                       noMemory);
    if (filter == Atom(A::CCITTFaxDecode)) {
        VqCCITTFaxParams p;
        p.k = IntParam(isDict, params, A::K, 0);
        p.endOfLine = BoolParam(isDict, params, A::EndOfLine, 0);
        p.encodedByteAlign = BoolParam(isDict, params, A::EncodedByteAlign, 0);
        p.columns = IntParam(isDict, params, A::Columns, 1728);
        p.rows = IntParam(isDict, params, A::Rows, 0);
        p.endOfBlock = BoolParam(isDict, params, A::EndOfBlock, 1);
        p.blackIs1 = BoolParam(isDict, params, A::BlackIs1, 0);
        return Checked(new (std::nothrow) CVqCCITTFaxDecodeStream(guard.release(), CVqFilterStream::kDecode, &p),
                       noMemory);
    }
    if (filter == Atom(A::LZWDecode)) {
        VqLZWParams p;
        p.predictor = IntParam(isDict, params, A::Predictor, 1);
        p.colors = IntParam(isDict, params, A::Colors, 1);
        p.columns = IntParam(isDict, params, A::Columns, 1);
        p.bitsPerComponent = IntParam(isDict, params, A::BitsPerComponent, 8);
        p.earlyChange = IntParam(isDict, params, A::EarlyChange, 1);
        return Checked(new (std::nothrow) CVqLZWDecodeStream(guard.release(), CVqFilterStream::kDecode, &p),
                       noMemory);
    }
    VQ_COS_BAD_INPUT("This filter isn't supported yet.", kVqErrCosUnknownFilter);
}

void CosStreamSetDecryptProc(CosStreamDecryptProc proc, CosStreamDecryptsProc decrypts,
                             CosStreamDecipherProc decipher)
{
    gDecryptProc = proc;
    gDecryptsProc = decrypts;
    gDecipherProc = proc ? decipher : nullptr;
}

// ---------------------------------------------------------------------------
// Table services

namespace {

// Where a new stream's bytes go as they are written, after the encoder
// when there is one: memory up to kMaxMemoryData, and past that the store's
// spill file, a block at a time, so a large source never lies whole in
// memory. Failures are recorded (the store's report stands).
class StoredDataSink final : public CVqASStm {
public:
    explicit StoredDataSink(CVqCosManagement* store) : store_(store) {}

    ASInt64 Write(const char* data, ASInt64 count) override
    {
        if (!data || count < -1 || failed_)
            return -1;
        if (count == -1)
            count = static_cast<ASInt64>(std::strlen(data));
        // Length is a 32-bit integer: more data could never be read back.
        if (count > std::numeric_limits<ASInt32>::max() - total_) {
            VQ_REPORT("Cannot initialize stream object, due cannot write data to a temp file.", kVqErrInternalError, 0);
            failed_ = true;
            return -1;
        }
        try {
            for (ASInt64 done = 0; done < count;) {
                if (static_cast<ASInt64>(block_.size()) == CVqCosObjStream::kMaxMemoryData && !Drain())
                    return -1;
                const ASInt64 take = std::min(count - done, CVqCosObjStream::kMaxMemoryData -
                                                                static_cast<ASInt64>(block_.size()));
                block_.insert(block_.end(), data + done, data + done + take);
                done += take;
            }
        } catch (const std::bad_alloc&) {
            VQ_REPORT("Cannot initialize stream object, due cannot allocate memory.", kVqErrOutOfMemory, 0);
            failed_ = true;
            return -1;
        }
        total_ += count;
        return count;
    }
    ASInt64 Tell() override { return total_; }
    ASInt64 Flush() override { return 0; }

    // Spills what is still held once anything has been spilled; then the
    // data lie at Offset() of Spill(), else in memory at Held().
    bool Finish() { return !failed_ && (!spilled_ || block_.empty() || Drain()); }
    bool Spilled() const { return spilled_; }
    bool Failed() const { return failed_; }
    VqASStm Spill() const { return spill_; }
    ASInt64 Offset() const { return offset_; }
    const std::vector<char>& Held() const { return block_; }

private:
    bool Drain()
    {
        const auto n = static_cast<ASInt64>(block_.size());
        bool ok = false;
        if (!store_)
            VQ_REPORT("Cannot open a temp file.", kVqErrCosCannotOpenTempFile, 0);
        else if (!spilled_)
            ok = store_->SpillData(block_.data(), n, &spill_, &offset_);
        else
            ok = store_->SpillAppend(block_.data(), n, spilledBytes_, &offset_);
        if (!ok) {
            failed_ = true;
            return false;
        }
        spilled_ = true;
        spilledBytes_ += n;
        block_.clear();
        return true;
    }

    CVqCosManagement* store_;
    std::vector<char> block_;
    ASInt64 total_ = 0;
    bool spilled_ = false;
    bool failed_ = false;
    VqASStm spill_ = nullptr;
    ASInt64 offset_ = 0;
    ASInt64 spilledBytes_ = 0;
};

// Whether the stored data of `length` bytes at `offset` of `from` end as
// the decipher needs (AES: whole blocks, good padding), told before any byte
// is delivered, as reading the data whole would tell it. The data end at
// Length or at the end of the file, whichever comes first.
bool DataEndDeciphers(CVqStreamDecipher& decipher, VqASStm from, ASInt64 offset, ASInt64 length)
{
    if (decipher.EndToCheck(length) <= 0)
        return true;
    const ASInt64 old = from->Tell();
    const ASInt64 fileLength = from->GetLength();
    if (old < 0 || from->Seek(old, 1) < 0 || fileLength < 0) {
        VQ_REPORT("Cannot open stream object, due cannot set position in original stream.", kVqErrInternalError, 0);
        return false;
    }
    const ASInt64 end = std::max<ASInt64>(0, std::min(length, fileLength - offset));
    const ASInt64 tailLength = decipher.EndToCheck(end);
    std::vector<char> tail(static_cast<std::size_t>(tailLength));
    if (tailLength > 0 && ReadStoredAt(from, offset + end - tailLength, tail.data(), tailLength) != tailLength) {
        VQ_REPORT("Cannot open stream object, due cannot set position in original stream.", kVqErrInternalError, 0);
        return false;
    }
    return decipher.CheckEnd(reinterpret_cast<const ASUns8*>(tail.data()), tailLength);
}

// The bodies of VqCosInitializeStream and VqCosStreamOpenStm.

CosObj InitializeStream(CosDoc doc, ASBool indirect, VqASStm source, ASInt32 start, ASBool encode,
                        CosObj attributesDict, CosObj encodeParams, ASInt32 length)
{
    if (!doc || !CosDocIsValid(doc) || !source)
        VQ_COS_BAD_INPUT("Bad parameter in method VqCosInitializeStream.", kVqErrBadParameter);
    CosObj dict = attributesDict;
    if (VqCosObjGetType(dict) == CosNull) {
        dict = VqCosNewDict(doc, 0, 2);
        encode = 0;
    } else if (VqCosObjGetType(dict) != CosDict) {
        VQ_COS_BAD_INPUT("Invalid attribute dict.", kVqErrCosExpectedDict);
    } else if (dict.doc != doc) {
        // A dictionary of another document cannot belong to this stream.
        VQ_COS_BAD_INPUT("Bad parameter in method VqCosInitializeStream.", kVqErrBadParameter);
    }

    // What a failure part-way must undo: the new element and the data kept
    // for it.
    struct Pending {
        CosObj stream;
        CosObj dict;
        VqASStm kept = nullptr;  // a memory stream until the record owns it
        bool ownsKept = true;    // false once the record or the store holds it
        bool owned = false;      // the record holds the data
        bool done = false;
        ~Pending()
        {
            if (done)
                return;
            try {
                if (ownsKept)
                    VqASStmClose(kept);
                if (owned)
                    CosObjSetOwner(dict, CosObj{});
                if (CVqCosManagement* store = CosDocStore(stream.doc); store && stream.id != 0)
                    store->DestroyObject(stream);
            } catch (...) {
                // The failure being raised is the one that matters.
            }
        }
    } pending;
    pending.dict = dict;
    pending.stream = CosNewDirect(doc, CosStream);

    if (start >= 0 && source->Seek(start, 1) < 0) {
        VQ_REPORT("Cannot initialize stream object, due cannot set position in source stream.", kVqErrInternalError, 0);
        VqRaise(kVqErrInternalError);
    }

    // The bytes go to the sink as they come; the encoder, when there is one,
    // owns the sink and the guard closes the pair.
    CVqCosManagement* const store = CosDocStore(doc);
    auto* written = new (std::nothrow) StoredDataSink(store);
    if (!written) {
        VQ_REPORT("Cannot initialize stream object, due cannot allocate memory.", kVqErrOutOfMemory, 0);
        VqRaise(kVqErrOutOfMemory);
    }
    StmGuard chain(written);

    bool encoding = false;
    if (encode != 0) {
        const ASAtom filter = CosStreamGetFilter(dict);
        using A = VqPredefinedAtom;
        CVqFilterStream* encoder = nullptr;
        if (filter == ASAtomNull) {
            encode = 0;
        } else if (filter == Atom(A::FlateDecode)) {
            encoder = new CVqFlateDecodeStream(written, CVqFilterStream::kEncode, nullptr);
        } else if (filter == Atom(A::ASCIIHexDecode)) {
            encoder = new CVqASCIIHexDecodeStream(written, CVqFilterStream::kEncode);
        } else if (filter == Atom(A::ASCII85Decode)) {
            encoder = new CVqASCII85DecodeStream(written, CVqFilterStream::kEncode);
        } else if (filter == Atom(A::DCTDecode)) {
            const bool isDict = VqCosObjGetType(encodeParams) == CosDict;
            VqDCTEncodeParams p;
            p.columns = IntParam(isDict, encodeParams, A::Columns, 0);
            p.rows = IntParam(isDict, encodeParams, A::Rows, 0);
            p.colors = IntParam(isDict, encodeParams, A::Colors, 0);
            encoder = new CVqDCTDecodeStream(written, CVqFilterStream::kEncode, &p);
        } else {
            VQ_COS_BAD_INPUT("This filter isn't supported yet.", kVqErrCosUnknownFilter);
        }
        if (encoder) {
            chain.release();
            chain.reset(encoder);
            encoding = true;
            if (!encoder->Ok())
                VqRaise(kVqErrInternalError);  // the encoder reported why
        }
    }

    // Copy. A write that fails or takes less than it was given fails the
    // operation: the stream must never hold other bytes than the source's.
    // Left unset: only what a read fills is used, and a short stream then
    // touches no more of the piece than its own length.
    const std::unique_ptr<char[]> piece(new char[static_cast<std::size_t>(kCopyPiece)]);
    ASInt64 total = 0;
    for (;;) {
        ASInt64 want = kCopyPiece;
        if (length >= 0 && total + want > length)
            want = length - total;
        if (want <= 0)
            break;
        const ASUns32 got = VqASStmRead(piece.get(), 1, static_cast<ASUns32>(want), source);
        if (got == 0)
            break;
        total += got;
        const ASInt64 wrote = chain.get()->Write(piece.get(), got);
        if (wrote < 0 || (!encoding && wrote != static_cast<ASInt64>(got))) {
            if (written->Failed())
                CVqLibError::RaiseLast();
            VQ_REPORT("Cannot initialize stream object, due cannot write data to a temp file.", kVqErrInternalError, 0);
            VqRaise(kVqErrInternalError);
        }
    }
    if (length >= 0 && total != length) {
        VQ_REPORT("Length specified, but input stream is too short.", kVqErrCosStreamTooShort, 0);
        VqRaise(kVqErrCosStreamTooShort);
    }
    // Finish the encoding; Length is what was stored.
    if (encoding && chain.get()->Flush() < 0) {
        if (written->Failed())
            CVqLibError::RaiseLast();
        VQ_REPORT("Cannot initialize stream object, due cannot write data to a temp file.", kVqErrInternalError, 0);
        VqRaise(kVqErrInternalError);
    }
    if (!written->Finish())
        CVqLibError::RaiseLast();
    const ASInt64 size = written->Tell();
    if (size < 0 || size > std::numeric_limits<ASInt32>::max()) {
        VQ_REPORT("Cannot initialize stream object, due cannot write data to a temp file.", kVqErrInternalError, 0);
        VqRaise(kVqErrInternalError);
    }

    // Small data stay in memory, in a block of their own size; the rest lie
    // in the store's shared file already. Either way the writing chain (and
    // an encoder's buffers) goes now.
    CVqCosObjStream::Kind kind = CVqCosObjStream::kMemory;
    ASInt64 offset = 0;
    if (!written->Spilled()) {
        pending.kept = new (std::nothrow) CVqASStm(written->Held().data(), size);
        if (!pending.kept) {
            VQ_REPORT("Cannot initialize stream object, due cannot allocate memory.", kVqErrOutOfMemory, 0);
            VqRaise(kVqErrOutOfMemory);
        }
    } else {
        pending.kept = written->Spill();
        offset = written->Offset();
        kind = CVqCosObjStream::kSpilled;
        pending.ownsKept = false;  // the store's
    }
    chain.reset(nullptr);
    VqCosDictPut(dict, Atom(VqPredefinedAtom::Length), VqCosNewInteger(doc, 0, static_cast<ASInt32>(size)));

    if (!CosStreamSetData(pending.stream, kind, pending.kept, offset, dict, 0))
        CVqLibError::RaiseLast();
    pending.ownsKept = false;
    pending.owned = true;
    const CosObj result = CosFinishNew(doc, indirect, pending.stream);
    pending.done = true;
    return result;
}

VqASStm OpenStream(CosObj stream, ASUns16 mode)
{
    CosObj target;
    CVqCosObjStream* rec = StreamRecord(stream, "Cannot open stream object, due the preview error.", &target);
    if (!rec)
        CVqLibError::RaiseLast();
    const ASInt32 n = VqCosStreamLength(stream);
    const CosDoc doc = VqCosObjGetDoc(target);
    if (n < 0) {
        VQ_REPORT("Cannot open stream object, due its Length is negative.", kVqErrInternalError, 0);
        VqRaise(kVqErrInternalError);
    }

    auto data = std::unique_ptr<VqASReadStreamData>(new (std::nothrow) VqASReadStreamData);
    if (!data) {
        VQ_REPORT("Cannot open stream object, due cannot allocate data for VqASReadStreamData.", kVqErrOutOfMemory, 0);
        VqRaise(kVqErrOutOfMemory);
    }
    VqASStm from = n > 0 ? rec->data : nullptr;
    const bool decrypt = rec->encrypted == 1 && gDecryptProc && (!gDecryptsProc || gDecryptsProc(doc));
    CVqCosManagement* store = CosDocStore(doc);
    const bool inFile = from && rec->kind != CVqCosObjStream::kMemory && store;
    // An encrypted document's stream in a file is deciphered as it is read.
    bool deciphered = false;
    if (decrypt && inFile && gDecipherProc) {
        ASUns32 number = 0, generation = 0;
        HolderOf(target, &number, &generation);
        if (!gDecipherProc(doc, number, generation, data->decipher))
            CVqLibError::RaiseLast();
        if (data->decipher && !DataEndDeciphers(*data->decipher, from, rec->offset, n)) {
            VQ_REPORT_PREVIOUS("Cannot decrypt stream data, due the preview error.");
            CVqLibError::RaiseLast();
        }
        deciphered = true;
    }
    try {
        if (inFile && (!decrypt || deciphered)) {
            // Read as the caller reads, a block at a time.
            data->lazy = true;
            data->sourceLife = store->SourceLife();
            data->from = from;
            data->offset = rec->offset;
            data->length = n;
            data->blockRoom = static_cast<std::size_t>(std::min<ASInt64>(n, kReadPiece));
            data->block = std::make_unique_for_overwrite<char[]>(data->blockRoom);
        } else if (from || decrypt) {
            // Data in memory, which go with their object, are copied, and
            // a decryption hook without a decipher takes the stored bytes
            // whole. In blocks: a Length past the end of the data allocates
            // only what the data hold.
            std::vector<char>& bytes = data->whole;
            for (ASInt64 have = 0; from && have < n;) {
                const ASInt64 want = std::min<ASInt64>(n - have, kReadPiece);
                bytes.resize(static_cast<std::size_t>(have + want));
                const ASInt64 got = ReadStoredAt(from, rec->offset + have, bytes.data() + have, want);
                if (got < 0) {
                    VQ_REPORT("Cannot open stream object, due cannot set position in original stream.",
                              kVqErrInternalError, 0);
                    VqRaise(kVqErrInternalError);
                }
                have += got;
                bytes.resize(static_cast<std::size_t>(have));
                if (got < want) {
                    data->endsShort = true;
                    break;
                }
            }
            if (decrypt) {
                ASUns32 number = 0, generation = 0;
                HolderOf(target, &number, &generation);
                if (!gDecryptProc(doc, number, generation, bytes))
                    CVqLibError::RaiseLast();
            }
            data->bytes = bytes.data();
            data->size = bytes.size();
        }
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot open stream object, due cannot allocate data to copy stream.", kVqErrOutOfMemory, 0);
        VqRaise(kVqErrOutOfMemory);
    }

    VqASStm opened = new (std::nothrow) CVqASStm(&gReadStreamProcs, data.get(), &DeleteReadStreamData);
    if (!opened) {
        VQ_REPORT("Cannot open stream from cos stream object, due cannot create new stream.", kVqErrOutOfMemory, 0);
        VqRaise(kVqErrOutOfMemory);
    }
    data->reportShort = mode == 2;
    data.release();
    StmGuard result(opened);
    if (mode != 2)
        return result.release();

    // The chain of decode filters, the first reading the stored bytes.
    const CosObj filter = VqCosDictGet(rec->dict, Atom(VqPredefinedAtom::Filter));
    const CosObj params = VqCosDictGet(rec->dict, Atom(VqPredefinedAtom::DecodeParms));
    const CosType filterType = VqCosObjGetType(filter);
    if (filterType == CosName) {
        result.reset(CosStreamMakeDecodeFilter(result.release(), VqCosNameValue(filter), params));
    } else if (filterType == CosArray) {
        const ASInt32 count = VqCosArrayLength(filter);
        if (count > kMaxFilterChain) {
            VQ_REPORT("Cannot open stream object, due too many filters.", kVqErrCosUnknownFilter, 0);
            VqRaise(kVqErrCosUnknownFilter);
        }
        const bool paramsArray = VqCosObjGetType(params) == CosArray;
        for (ASInt32 i = 0; i < count; ++i) {
            const CosObj item = VqCosArrayGet(filter, i);
            if (VqCosObjGetType(item) != CosName)
                VQ_COS_BAD_INPUT("Name expected in the filter array.", kVqErrCosDictKeyNotName);
            const CosObj p = paramsArray ? VqCosArrayGet(params, i) : CosObj{};
            result.reset(CosStreamMakeDecodeFilter(result.release(), VqCosNameValue(item), p));
        }
    }
    return result.release();
}

}  // namespace

ASInt32 VqCosStreamLength(CosObj stream)
{
    return VQ_SERVICE("VqCosStreamLength", [&]() -> ASInt32 {
        CosObj dict;
        if (!CosStreamGetDict(stream, &dict))
            CVqLibError::RaiseLast();
        return VqCosIntegerValue(VqCosDictGet(dict, Atom(VqPredefinedAtom::Length)));
    });
}

CosObj VqCosStreamDict(CosObj stream)
{
    return VQ_SERVICE("VqCosStreamDict", [&]() -> CosObj {
        CosObj dict;
        if (!CosStreamGetDict(stream, &dict))
            CVqLibError::RaiseLast();
        return dict;
    });
}

ASInt32 VqCosStreamPos(CosObj stream)
{
    return VQ_SERVICE("VqCosStreamPos", [&]() -> ASInt32 {
        CosObj target;
        const CVqCosObjStream* rec =
            StreamRecord(stream, "Cannot get position in stream object, due the preview error.", &target);
        if (!rec)
            CVqLibError::RaiseLast();
        if (rec->kind != CVqCosObjStream::kInFile) {
            VQ_REPORT("Cannot get position in stream object, due stream is a bad type.",
                      kVqErrCosOperationNotPossible, 0);
            VqRaise(kVqErrCosOperationNotPossible);
        }
        if (rec->offset > std::numeric_limits<ASInt32>::max()) {
            VQ_REPORT("Cannot get position in stream object, due it lies beyond 2 GB.", kVqErrInternalError, 0);
            VqRaise(kVqErrInternalError);
        }
        return static_cast<ASInt32>(rec->offset);
    });
}

CosObj VqCosInitializeStream(CosDoc doc, ASBool indirect, VqASStm source, ASInt32 start, ASBool encode,
                             CosObj attributesDict, CosObj encodeParams, ASInt32 length)
{
    return VQ_SERVICE("VqCosInitializeStream", [&] {
        return InitializeStream(doc, indirect, source, start, encode, attributesDict, encodeParams, length);
    });
}

VqASStm VqCosStreamOpenStm(CosObj stream, ASUns16 mode)
{
    return VQ_SERVICE("VqCosStreamOpenStm", [&] { return OpenStream(stream, mode); });
}
