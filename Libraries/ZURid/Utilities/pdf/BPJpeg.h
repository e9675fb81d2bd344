#pragma once
// libjpeg on the library's files. Every codec object points to a
// BPJpegErrorManager: libjpeg's standard manager whose message formatter
// also stores 18024 with the text in gBPErrors, whose message output prints
// nothing, and whose error exit aborts the codec object and long-jumps back
// to the BPJpegRun that made the call. Every libjpeg call that can fail goes
// through BPJpegRun, which answers false after such an error; the caller
// then takes its own failure path.
//
// A long jump skips destructors, so nothing between BPJpegRun and the
// error exit (the step, libjpeg, the source and destination procedures
// below) may hold an object with one.

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <string>
#include <type_traits>

#include <jpeglib.h>

#include "Libraries/ZURid/Utilities/CBPFile.h"

namespace ZURID_NS {

// Bytes a data source reads, or a data destination writes, at a time.
inline constexpr std::size_t kBPJpegBlockBytes = 4096;

struct BPJpegErrorManager {
    jpeg_error_mgr pub;  // first: libjpeg sees only this
    void (*standardFormat)(j_common_ptr, char*);
    std::jmp_buf jump;
    bool armed;
};

// Sets up the manager; codec objects point to &manager.pub.
void BPJpegInitErrorManager(BPJpegErrorManager& manager);

// Runs step(arg) with the error exit's jump point set here; false when
// libjpeg's error exit ended it (the message stored, the codec aborted).
bool BPJpegRun(j_common_ptr cinfo, void (*step)(void*), void* arg);

// BPJpegRun for a lambda; its captures must be references or plain values.
template <class Step>
bool BPJpegStep(j_common_ptr cinfo, Step&& step)
{
    using S = std::remove_reference_t<Step>;
    static_assert(std::is_trivially_destructible_v<S>, "a long jump would skip the step's destructor");
    return BPJpegRun(cinfo, [](void* p) { (*static_cast<S*>(p))(); }, &step);
}

// The data source of a decompressor: file from where it stands, in blocks
// of kBPJpegBlockBytes. Nothing at the start of the file is a fatal error
// (JERR_INPUT_EMPTY); later, the end of the data is a warning
// (JWRN_JPEG_EOF) and an end-of-image marker. The record is made once per
// codec object. Call through BPJpegRun.
void SetJPEGFileSource(j_decompress_ptr cinfo, CBPFile* file);
// The data destination of a compressor: every write is checked; a failure
// stores 18056 and is a fatal error (JERR_FILE_WRITE). Call through BPJpegRun.
void SetJPEGFileDestination(j_compress_ptr cinfo, CBPFile* file);

// A decompressor for the length of a scope, destroyed at its end.
class BPJpegDecompressor {
public:
    explicit BPJpegDecompressor(BPJpegErrorManager& errors);
    BPJpegDecompressor(const BPJpegDecompressor&) = delete;
    BPJpegDecompressor& operator=(const BPJpegDecompressor&) = delete;
    ~BPJpegDecompressor();
    // jpeg_create_decompress; false when libjpeg refused.
    bool Create();
    j_decompress_ptr Get() { return &mInfo; }
    j_common_ptr Common() { return reinterpret_cast<j_common_ptr>(&mInfo); }

private:
    jpeg_decompress_struct mInfo;
    bool mCreated = false;
};

// Why JPEG data do not decode whole: they end before the picture does, or a
// coded segment of it is cut short or damaged (what a PDF reader draws as
// grey); empty when they decode whole. Every coded bit is read, at an
// eighth of the picture's size, which spares most of a full decode.
std::string BPJpegWholeFault(const unsigned char* data, std::size_t size);

class BPJpegCompressor {
public:
    explicit BPJpegCompressor(BPJpegErrorManager& errors);
    BPJpegCompressor(const BPJpegCompressor&) = delete;
    BPJpegCompressor& operator=(const BPJpegCompressor&) = delete;
    ~BPJpegCompressor();
    bool Create();
    j_compress_ptr Get() { return &mInfo; }
    j_common_ptr Common() { return reinterpret_cast<j_common_ptr>(&mInfo); }

private:
    jpeg_compress_struct mInfo;
    bool mCreated = false;
};

}  // namespace ZURID_NS
