#pragma once
// An operating-system file opened from a CBPFileSpec, and its binary
// reader/writer. Failures store an entry in gBPErrors (with the system's
// error) and answer false; nothing throws.

#include "core/hft/VqBaseTypes.h"
#include "platform/sys/VqSysFile.h"

#ifndef ZURID_NS
#error "ZURID_NS must name the namespace of this copy of the utility library"
#endif

namespace ZURID_NS {

class CBPFileSpec;

// Open flags.
enum BPFileOpenFlags : ASUns32 {
    kBPFileRead = 0x1,
    kBPFileWrite = 0x2,
    kBPFileCreateAlways = 0x4,  // create, replacing an existing file; without it the file must exist
    kBPFileCreateNew = 0x8,     // create; fail when the file exists (wins over kBPFileCreateAlways)
    kBPFileTemporary = 0x10,    // deleted when closed
};

// Origins of SetPosition.
enum BPFileOrigin : ASInt32 {
    kBPFileFromCurrent = 0,  // any value other than the two below
    kBPFileFromEnd = 1,
    kBPFileFromBegin = 2,
};

class CBPFile {
public:
    CBPFile();
    CBPFile(const CBPFile&) = delete;
    CBPFile& operator=(const CBPFile&) = delete;
    // Closes an open file.
    virtual ~CBPFile();

    bool IsOpen() const;
    // Opens the specifier's path with the flags above. A file
    // already open is closed first. 18050 with the path on failure.
    bool Open(CBPFileSpec& spec, ASUns32 flags);
    // 18051; the file stays as it was.
    bool Close();
    // Writes the system's buffers to the device; 18052.
    bool Flush();
    // The current position as two 32-bit halves; 18053.
    bool GetPosition(ASUns32& low, ASUns32& high);
    // Moves by low (a signed 32-bit distance when high is 0) or by the 64-bit
    // distance high:low, from origin; 18054.
    bool SetPosition(ASInt32 low, ASInt32 high, ASInt32 origin);
    // The open file itself, for the image libraries that read and write it
    // through procedures of their own; this object keeps owning it.
    vq::sys::File& GetHandle() { return mFile; }

protected:
    vq::sys::File mFile;
};

class CBPBinaryFile : public CBPFile {
public:
    CBPBinaryFile();
    ~CBPBinaryFile() override;

    // count: bytes wanted in, bytes read out (fewer only at the end of the file); 18055.
    bool Read(void* buffer, ASUns32& count);
    // count: bytes to write in, bytes written out; 18056.
    bool Write(const void* buffer, ASUns32& count);
};

}  // namespace ZURID_NS

using ZURID_NS::CBPBinaryFile;
using ZURID_NS::CBPFile;
