#pragma once
// Saving a Cos document: the writer shared by the full and the incremental
// save (CVqCosDoc::Write), the garbage collector and the cross-reference
// subsections. The table services VqCosDocSaveWithParams and
// VqCosDocSaveToFile are declared in core/hft/VqServices.h.
//
// What a save promises:
// - a full save without a file writes a temporary file in the folder of the
//   document's file, flushes it and renames it over the document's file only
//   when everything is written; the document is then read anew from it;
// - an incremental save appends the changed objects, a section and a trailer
//   linked to the previous section; when it fails, the file is cut back to
//   its old end;
// - every failure fails the save and raises; the document's file is then
//   byte for byte as it was.
//
// The output is deterministic: the writer adds no identifier and no date, so
// the same document saves to the same bytes (AES initialisation vectors
// aside).

#include <cstddef>
#include <vector>

#include "core/hft/VqTypes.h"

// Marks every object number that root reaches through references, at any
// depth, in marks (one byte per number of the table, 1 when reached); numbers
// beyond marks are recorded ("Object reference out of bounds.") and passed
// over. Objects not loaded yet are loaded. An explicit work stack bounds the
// call depth whatever the length of a chain of references. With a monitor
// every newly marked number advances its current value by one.
void CosGarbageCollect(CosObj root, std::vector<ASUns8>& marks, ASProgressMonitor monitor, void* monitorData);
// Marks the objects made since the file was read (isNew) that the trailer or
// the elements roots refer to, directly or through other new objects.
void CosMarkReachableNew(CosObj trailer, const std::vector<ASUns32>& roots, const std::vector<ASUns8>& isNew,
                         std::vector<ASUns8>& marks);

// One cross-reference subsection: "first count\r\n", then per slot the 20
// bytes "%010lu %05u n\r\n" (f for a slot not marked). Writes into output
// when it is not null; returns the number of bytes either way (0 for a count
// of 0 or less).
std::size_t FormatXRefSubsection(ASInt64 first, ASInt64 count, const ASInt64* offsets, const ASUns16* generations,
                                 const ASUns8* marks, char* output);

// The largest offset a 20-byte cross-reference entry can carry.
inline constexpr ASInt64 kMaxXRefOffset = 9999999999LL;

// A file written beside a target and moved over it only once complete, so a
// failed save leaves the target as it was: the full save over a document's
// own file, and a save into another file that may already exist. Whatever
// has not been moved is removed when the object goes.
class CVqCosSaveTempFile {
public:
    explicit CVqCosSaveTempFile(VqASFileSys fs) : fs_(fs) {}
    ~CVqCosSaveTempFile();
    CVqCosSaveTempFile(const CVqCosSaveTempFile&) = delete;
    CVqCosSaveTempFile& operator=(const CVqCosSaveTempFile&) = delete;

    // Makes and opens it in the folder of target; a failure is reported and raised.
    void Open(VqASPathName target);
    VqASFile File() const { return file_; }
    VqASPathName Path() const { return path_; }
    // Closes the written file; false (recorded) when closing fails.
    bool Close();
    // Renames the closed file over target in one step; raises (reported)
    // when it cannot, which needs a platform path for both.
    void ReplaceTarget(VqASPathName target);

private:
    void Discard();

    VqASFileSys fs_;
    VqASPathName path_ = nullptr;
    VqASFile file_ = nullptr;
    bool moved_ = false;
};
