/*
 * Creates, resolves and destroys the objects of one document on top of the element memory, and
 * owns what that memory does not cover: the stream records and a temporary spill file. A stream's
 * element carries its record's slot in the value word, so AttachStreamRecord, GetStreamRecord and
 * DestroyObject meet through streams_, whose slots stay fixed until Destroy. Stream bytes enter
 * the spill through SpillData and grow through SpillAppend, which tell the caller where its run
 * lies. Create must succeed before objects can be made.
 */
#include "core/cos/CVqCosManagement.h"

#include <algorithm>
#include <new>
#include <utility>

#include "core/as/CVqASStm.h"
#include "core/as/CVqLibError.h"
#include "core/hft/VqServices.h"

// Counting starts at 1, so no store has the serial 0.
ASUns64 CVqCosManagement::NextSerial()
{
    static ASUns64 last = 0;
    return ++last;
}

// The records and the spill have to go here: the base destructor that follows frees the element
// memory and knows nothing of either.
CVqCosManagement::~CVqCosManagement()
{
    if (IsCreated())
        Destroy();
}

ASBool CVqCosManagement::Create()
{
    if (IsCreated()) {
        VQ_REPORT("Cos manager was previously created.", kVqErrInternalError, 0);
        return false;
    }
    if (!CVqCosMemoryManagement::Create()) {
        VQ_REPORT_PREVIOUS("Cannot create cos manager, due the previous error.");
        return false;
    }
    streams_.clear();
    return true;
}

ASBool CVqCosManagement::Destroy()
{
    if (!IsCreated()) {
        VQ_REPORT("Cos manager was not previously created.", kVqErrInternalError, 0);
        return false;
    }
    // Records close their streams while the spill is still open, and sourceLife_ expires before
    // CloseSpill, so a holder of the weak pointer finds it dead by the time the file is gone. The
    // element memory goes last.
    for (auto& record : streams_) {
        if (record)
            record->ReleaseData();
        record.reset();
    }
    streams_.clear();
    sourceLife_.reset();
    CloseSpill();
    if (!CVqCosMemoryManagement::Destroy()) {
        VQ_REPORT("Cannot destroy cos manager, due the previous error.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}

CosElement* CVqCosManagement::GetElementData(CosObj obj)
{
    if (!IsCreated()) {
        VQ_REPORT("Cos manager was not previously created.", kVqErrInternalError, 0);
        return nullptr;
    }
    return GetElement(obj.id);
}

ASBool CVqCosManagement::NewObject(CosObj* out, CosType type)
{
    if (!IsCreated()) {
        VQ_REPORT("Cos manager was not previously created.", kVqErrInternalError, 0);
        return false;
    }
    const ASUns32 index = GetNextIndex();
    if (index == 0) {
        VQ_REPORT_PREVIOUS("Cannot create new cos object, due the previous error.");
        return false;
    }
    CosElement* element = GetElement(index);
    if (!element) {
        VQ_REPORT_PREVIOUS("Cannot create cos object, due the preview error.");
        return false;
    }
    // Owner, value and extra need no setting: the chunk came zero-filled and an index is handed
    // out once.
    element->type = static_cast<ASUns16>(type);
    element->changed = 1;
    out->id = index;
    out->doc = owner_;
    return true;
}

ASBool CVqCosManagement::DestroyObject(CosObj obj)
{
    if (!IsCreated()) {
        VQ_REPORT("Cos manager was not previously created.", kVqErrInternalError, 0);
        return false;
    }
    // The index is checked without reports of its own: a bad one is simply
    // not an object of this store.
    const ASUns32 chunk = obj.id >> 16;
    // Compares ordinal numbers: id 0x00010020 gives 1 * 4096 + 0x20 / 16 = 4098, refused while the
    // count is 4098 or less. The second test refuses an offset inside an element, such as 0x28.
    if (chunk * kElementsPerChunk + (obj.id & 0xFFFF) / sizeof(CosElement) >= GetElementCount() ||
        (obj.id & (sizeof(CosElement) - 1)) != 0) {
        VQ_REPORT("This cos object is not contained in cos manager.", kVqErrCosSyntaxError, 0);
        return false;
    }
    CosElement* element = GetElement(obj.id);
    if (!element) {
        VQ_REPORT("This cos object is not contained in cos manager.", kVqErrCosSyntaxError, 0);
        return false;
    }
    if (element->type == CosStream && element->value != 0 && element->value < streams_.size()) {
        auto& record = streams_[element->value];
        if (record)
            record->ReleaseData();
        // The slot is emptied, not erased, so the slot numbers held by other stream elements stay
        // right.
        record.reset();
    }
    *element = CosElement{};
    NoteEdit();
    return true;
}

ASBool CVqCosManagement::AttachStreamRecord(CosElement* element, std::unique_ptr<CVqCosStreamRecord> record)
{
    // The record arrives by value, so a refused one is deleted on return; its data must be
    // released before that.
    if (!element || element->type != CosStream || element->value != 0 || !record) {
        if (record)
            record->ReleaseData();
        VQ_REPORT("Cannot add stream data struct to array of streams.", kVqErrInternalError, 0);
        return false;
    }
    try {
        // For the first stream, slot 0 is filled with null, the record lands in slot 1 and the
        // element's value becomes 1.
        if (streams_.empty())
            streams_.emplace_back();  // slot 0: no record
        streams_.push_back(std::move(record));
    } catch (const std::bad_alloc&) {
        // push_back leaves the record with us when it cannot grow.
        if (record)
            record->ReleaseData();
        VQ_REPORT("Cannot add stream data struct to array of streams.", kVqErrInternalError, 0);
        return false;
    }
    element->value = static_cast<ASUns32>(streams_.size() - 1);
    return true;
}

CVqCosStreamRecord* CVqCosManagement::GetStreamRecord(const CosElement* element)
{
    if (!element || element->type != CosStream || element->value == 0 || element->value >= streams_.size())
        return nullptr;
    return streams_[element->value].get();
}

ASBool CVqCosManagement::SpillData(const char* bytes, ASInt64 count, VqASStm* stm, ASInt64* offset)
{
    if (!spillStm_) {
        try {
            VqASPathName path = VqASFileSysGetTempPathName(nullptr, nullptr);
            const ASErrorCode err = path ? VqASFileSysOpenFile(nullptr, path, 0x27, &spillFile_) : -1;
            // Nothing opens the spill by its name again: unnamed at once, it
            // goes with the process however the process ends.
            if (err == 0 && spillFile_)
                VqASFileSysRemoveFile(nullptr, path);
            if (path)
                VqASFileSysReleasePath(nullptr, path);
            if (err == 0 && spillFile_)
                spillStm_ = VqASFileStmOpenAlt(spillFile_, 0);
        } catch (const CVqException&) {
            spillStm_ = nullptr;
        }
        if (!spillStm_) {
            // Closes a file that opened but got no stream, and leaves both pointers null, so the
            // next call tries again from the start.
            CloseSpill();
            VQ_REPORT("Cannot open a temp file.", kVqErrCosCannotOpenTempFile, 0);
            return false;
        }
    }
    // Readers seek about in the file; every write goes to its end.
    const ASInt64 at = spillStm_->GetLength();
    // On failure *stm and *offset are left alone. The next call measures the length again and so
    // starts after any bytes that did get through.
    if (at < 0 || spillStm_->Seek(at, 1) != at || spillStm_->Write(bytes, count) != count ||
        spillStm_->Flush() < 0) {
        VQ_REPORT("Cannot initialize stream object, due cannot write data to a temp file.", kVqErrInternalError, 0);
        return false;
    }
    *stm = spillStm_;
    *offset = at;
    return true;
}

ASBool CVqCosManagement::SpillAppend(const char* bytes, ASInt64 count, ASInt64 have, ASInt64* offset)
{
    const char* const cannotWrite = "Cannot initialize stream object, due cannot write data to a temp file.";
    ASInt64 end = spillStm_ ? spillStm_->GetLength() : -1;
    // Without a spill, end is -1, so an append that no SpillData came before is refused here, as
    // is a run reaching beyond the file.
    if (end < 0 || *offset < 0 || have < 0 || *offset + have > end) {
        VQ_REPORT(cannotWrite, kVqErrInternalError, 0);
        return false;
    }
    // With a run of 100 bytes at 0 and 50 foreign bytes behind it, end is 150: the run is copied
    // to 150, *offset becomes 150 and the new bytes go to 250. An empty run just moves its offset.
    if (*offset + have != end) {
        // Another stream's data follow the run: the run moves past them, a
        // block at a time, reading where it lay and writing at the end.
        std::vector<char> block(static_cast<std::size_t>(std::min<ASInt64>(have, 1 << 16)));
        for (ASInt64 moved = 0; moved < have;) {
            ASInt64 got = std::min<ASInt64>(have - moved, static_cast<ASInt64>(block.size()));
            const ASInt64 want = got;
            // Read takes the wanted count in got and puts the real one there, so a short read
            // fails too. *offset still names the old run, which the copy never overwrites.
            if (spillStm_->Seek(*offset + moved, 1) < 0 || spillStm_->Read(block.data(), &got) < 0 || got != want ||
                spillStm_->Seek(end + moved, 1) < 0 || spillStm_->Write(block.data(), got) != got) {
                VQ_REPORT(cannotWrite, kVqErrInternalError, 0);
                return false;
            }
            moved += got;
        }
        *offset = end;
        end += have;
    }
    if (spillStm_->Seek(end, 1) != end || spillStm_->Write(bytes, count) != count || spillStm_->Flush() < 0) {
        VQ_REPORT(cannotWrite, kVqErrInternalError, 0);
        return false;
    }
    return true;
}

void CVqCosManagement::CloseSpill()
{
    // The stream works on the file, so it is closed first.
    try {
        VqASStmClose(spillStm_);
        if (spillFile_)
            VqASFileClose(spillFile_);
    } catch (...) {
        // Runs while the store goes; the file layer has recorded the failure.
    }
    spillStm_ = nullptr;
    spillFile_ = nullptr;
}
