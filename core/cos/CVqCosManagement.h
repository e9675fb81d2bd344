#pragma once
// The object store of one Cos document: creates and destroys objects in the
// element memory and resolves handles to their elements.

#include <memory>
#include <unordered_map>
#include <vector>

#include "core/cos/CVqCosMemoryManagement.h"
#include "core/hft/VqTypes.h"

// What a deep copy has numbered in its destination: the new object number
// under the source's (number << 32 | generation).
using CosCopyMap = std::unordered_map<ASUns64, ASUns32>;

// The data of a stream element. The stream layer derives its record from
// this; the store owns the record from AttachStreamRecord on and lets it
// release its data when the element or the store is destroyed.
class CVqCosStreamRecord {
public:
    CVqCosStreamRecord() = default;
    virtual ~CVqCosStreamRecord() = default;
    CVqCosStreamRecord(const CVqCosStreamRecord&) = delete;
    CVqCosStreamRecord& operator=(const CVqCosStreamRecord&) = delete;

    // Closes the data stream and the temporary file the record owns. Called
    // once, before the record is deleted; must not raise.
    virtual void ReleaseData() = 0;

    // The deep copy of the stream `source` (whose record this is) into
    // `destination`: its dictionary copied with CosObjCopyInto and the same
    // flag and map, its stored bytes taken as they are. Records its failure.
    virtual ASBool CopyInto(CosObj source, CosDoc destination, ASBool followReferences, CosCopyMap& map,
                            CosObj* copy) = 0;

    // The attribute dictionary, contained by the stream (its owner word is
    // the stream's index); the null object until the stream is given one.
    CosObj dict;
};

class CVqPDFStream;
struct CosWriteKey;

class CVqCosManagement : public CVqCosMemoryManagement {
public:
    explicit CVqCosManagement(CosDoc owner) : owner_(owner) {}
    ~CVqCosManagement() override;

    ASBool Create();
    // Releases the data of every stream, then all the memory.
    ASBool Destroy();

    // The element of a handle of this store, or null with a report.
    CosElement* GetElementData(CosObj obj);
    // A new live element of `type` (changed 1, owner 0, value 0) and its handle.
    ASBool NewObject(CosObj* out, CosType type);
    // Zeroes the element (releasing a stream's data); its index is not reused.
    ASBool DestroyObject(CosObj obj);

    CosDoc GetOwner() const { return owner_; }

    // What lets the layers above keep indexes of the store's objects: a
    // number no other store of this process has, and a count raised by every
    // change of an object or of the object table.
    ASUns64 GetSerial() const { return serial_; }
    ASUns64 GetEditCount() const { return edits_; }
    void NoteEdit() { ++edits_; }
    // For a load from the file, which edits nothing.
    void RestoreEditCount(ASUns64 count) { edits_ = count; }

    // The object parser (CVqCosParser): one object from `source` (null: the
    // document's file stream) as direct objects of this store, marked
    // unchanged. With `endMark`, ">>" and "]" met where an object was
    // expected set it to 1 or 2 and leave *out alone. Records its failure.
    ASBool ParseObject(CosObj* out, CVqPDFStream* source, ASUns16* endMark);

    // The object serializer (CVqCosSerializer): obj as PDF syntax at the
    // file's current position, leaving the file after it; strings and stream
    // data encrypted with key (methodCode 4 AES, lower RC4) when given. Every
    // object written becomes unchanged. Records its failure.
    ASBool WriteObject(CosObj obj, VqASFile file, const CosWriteKey* key, ASInt32 methodCode);

    // A stream element's record: the store takes ownership and puts its slot
    // into the element's value word. False (record released and deleted)
    // when the element is not a live stream or already has a record.
    ASBool AttachStreamRecord(CosElement* element, std::unique_ptr<CVqCosStreamRecord> record);
    // The record of a stream element, or null when it has none.
    CVqCosStreamRecord* GetStreamRecord(const CosElement* element);

    // Appends `count` bytes to the store's one temporary file, opened on
    // first use and deleted when the store goes, so that however many streams
    // callers make, they hold one descriptor between them. *stm receives the
    // file's stream (the store's), *offset where the bytes begin. Records its
    // failure.
    ASBool SpillData(const char* bytes, ASInt64 count, VqASStm* stm, ASInt64* offset);
    // Appends `count` bytes to the run of `have` bytes that SpillData began
    // at *offset, so a stream's data are spilled as they are written. When
    // other data were spilled after the run meanwhile, the run is first
    // copied to the end of the file and *offset moves there. Records its
    // failure.
    ASBool SpillAppend(const char* bytes, ASInt64 count, ASInt64 have, ASInt64* offset);

    // Alive while the streams that stream records read from are: the
    // document's file stream and the spill go when the store is destroyed.
    // An opened stream that reads them lazily holds this weakly.
    std::weak_ptr<const bool> SourceLife() const { return sourceLife_; }

private:
    void CloseSpill();

    CosDoc owner_;
    ASUns64 serial_ = NextSerial();
    ASUns64 edits_ = 0;
    static ASUns64 NextSerial();
    VqASFile spillFile_ = nullptr;
    VqASStm spillStm_ = nullptr;
    std::shared_ptr<const bool> sourceLife_ = std::make_shared<const bool>(true);
    // Slot 0 stands for "no record"; destroyed streams leave null slots.
    std::vector<std::unique_ptr<CVqCosStreamRecord>> streams_;
};
