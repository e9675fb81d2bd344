/*
 * Connects libjpeg to CBPFile and turns its fatal errors into a false return. The error manager is
 * set up first, a codec object is built on it, and creation, source or destination set-up and the
 * libjpeg calls then run as steps of BPJpegRun. The manager holds the jump point that the error
 * exit uses, so it must outlive each codec object pointing to it. The whole-decode check at the
 * end uses the same pieces on data in memory and listens to the warnings as well.
 */
#include "Libraries/ZURid/Utilities/pdf/BPJpeg.h"

#include <cstdlib>
#include <cstring>

#include <jerror.h>

#include "Libraries/ZURid/Utilities/BPStrings.h"
#include "Libraries/ZURid/Utilities/CBPError.h"
#include "platform/sys/VqSysError.h"

namespace ZURID_NS {

namespace {

BPJpegErrorManager* ManagerOf(j_common_ptr cinfo)
{
    return reinterpret_cast<BPJpegErrorManager*>(cinfo->err);
}

void FormatMessage(j_common_ptr cinfo, char* buffer)
{
    ManagerOf(cinfo)->standardFormat(cinfo, buffer);
    // An exception must not travel through libjpeg's C frames, so a failing store ends here.
    try {
        gBPErrors.StoreError(kBPMsgJpegError, buffer);
    } catch (...) {
        // The message is lost; the failure itself still takes its course.
    }
}

// Formatting is the whole effect: FormatMessage stores the text, and the local copy is dropped.
void OutputMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    // Frees the memory of the current image and resets the state, so the object can still be
    // destroyed or used again after the jump.
    jpeg_abort(cinfo);
    BPJpegErrorManager* manager = ManagerOf(cinfo);
    // Every call that can reach here runs inside BPJpegRun.
    if (!manager->armed)
        std::abort();
    // Makes the setjmp in BPJpegRun return 1, which leads to its false branch.
    std::longjmp(manager->jump, 1);
}

struct FileSource {
    // Must stay first: cinfo->src points here and is cast back to the whole record.
    jpeg_source_mgr pub;
    CBPFile* file;
    JOCTET* buffer;
    // Tells an empty file from one that ends too early.
    bool startOfFile;
};

void InitSource(j_decompress_ptr cinfo)
{
    reinterpret_cast<FileSource*>(cinfo->src)->startOfFile = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    std::size_t got = 0;
    // A failing read is handled like the end of the data.
    if (!src->file->GetHandle().Read(src->buffer, kBPJpegBlockBytes, got) || got == 0) {
        if (src->startOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // An end-of-image marker ends a truncated file as a whole image.
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        got = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = got;
    src->startOfFile = false;
    // TRUE means that data are ready; this source never asks libjpeg to suspend.
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* src = cinfo->src;
    // With 1000 bytes left, a skip of 10000 takes three refills: 9000, 4904, then 808 remain, and
    // 3288 bytes of the last full block stay unread. Past the end of the file each refill still
    // gives two bytes, so the loop ends.
    while (count > static_cast<long>(src->bytes_in_buffer)) {
        count -= static_cast<long>(src->bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<std::size_t>(count);
}

// Nothing to give back: the buffer belongs to the codec object's permanent pool.
void TermSource(j_decompress_ptr) {}

struct FileDestination {
    jpeg_destination_mgr pub;
    CBPFile* file;
    JOCTET* buffer;
};

// Writes count bytes of the buffer; a failure is stored and ends the
// compression.
void WriteOut(j_compress_ptr cinfo, FileDestination* dest, std::size_t count)
{
    std::size_t written = 0;
    // A short write counts as a failure even when the call itself succeeds.
    if (!dest->file->GetHandle().Write(dest->buffer, count, written) || written != count) {
        // The system's error is stored before ERREXIT, which adds libjpeg's message and does not
        // return.
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotWriteFile);
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

void InitDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<FileDestination*>(cinfo->dest);
    // Image-pool memory goes when the image is finished or aborted, so each compression allocates
    // its buffer anew.
    dest->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kBPJpegBlockBytes));
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kBPJpegBlockBytes;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<FileDestination*>(cinfo->dest);
    // libjpeg expects the full block to be written here, whatever free_in_buffer says at this
    // moment.
    WriteOut(cinfo, dest, kBPJpegBlockBytes);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kBPJpegBlockBytes;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<FileDestination*>(cinfo->dest);
    // The part filled since the last full block: with 4000 bytes free, 96 are written.
    const std::size_t count = kBPJpegBlockBytes - dest->pub.free_in_buffer;
    if (count > 0)
        WriteOut(cinfo, dest, count);
}

}  // namespace

void BPJpegInitErrorManager(BPJpegErrorManager& manager)
{
    // Also leaves armed false, so an error outside BPJpegRun cannot jump to a point never set.
    std::memset(&manager, 0, sizeof manager);
    jpeg_std_error(&manager.pub);
    // Kept before it is replaced, since FormatMessage calls it to build the text.
    manager.standardFormat = manager.pub.format_message;
    manager.pub.format_message = &FormatMessage;
    manager.pub.output_message = &OutputMessage;
    manager.pub.error_exit = &ErrorExit;
}

bool BPJpegRun(j_common_ptr cinfo, void (*step)(void*), void* arg)
{
    BPJpegErrorManager* manager = ManagerOf(cinfo);
    // A step may run inside another (a read procedure called while a stream
    // is made); the outer jump point comes back afterwards.
    std::jmp_buf outer;
    std::memcpy(&outer, &manager->jump, sizeof outer);
    // Neither saved value changes after setjmp, so both can be relied on when the jump comes back.
    const bool wasArmed = manager->armed;
    if (setjmp(manager->jump) != 0) {
        std::memcpy(&manager->jump, &outer, sizeof outer);
        manager->armed = wasArmed;
        return false;
    }
    manager->armed = true;
    step(arg);
    std::memcpy(&manager->jump, &outer, sizeof outer);
    manager->armed = wasArmed;
    return true;
}

void SetJPEGFileSource(j_decompress_ptr cinfo, CBPFile* file)
{
    auto* common = reinterpret_cast<j_common_ptr>(cinfo);
    // A source already present is taken to be a FileSource, so a codec object must not mix this
    // with another kind of source.
    if (!cinfo->src) {
        auto* src = static_cast<FileSource*>((*cinfo->mem->alloc_small)(common, JPOOL_PERMANENT, sizeof(FileSource)));
        src->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(common, JPOOL_PERMANENT, kBPJpegBlockBytes));
        cinfo->src = &src->pub;
    }
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    src->pub.init_source = &InitSource;
    src->pub.fill_input_buffer = &FillInputBuffer;
    src->pub.skip_input_data = &SkipInputData;
    src->pub.resync_to_restart = &jpeg_resync_to_restart;
    src->pub.term_source = &TermSource;
    // An empty buffer makes libjpeg call FillInputBuffer at its first read.
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    src->file = file;
    src->startOfFile = true;
}

void SetJPEGFileDestination(j_compress_ptr cinfo, CBPFile* file)
{
    // As with the source, a record already present is reused and must be a FileDestination.
    if (!cinfo->dest) {
        cinfo->dest = static_cast<jpeg_destination_mgr*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(FileDestination)));
    }
    auto* dest = reinterpret_cast<FileDestination*>(cinfo->dest);
    dest->pub.init_destination = &InitDestination;
    dest->pub.empty_output_buffer = &EmptyOutputBuffer;
    dest->pub.term_destination = &TermDestination;
    dest->file = file;
    dest->buffer = nullptr;
}

BPJpegDecompressor::BPJpegDecompressor(BPJpegErrorManager& errors)
{
    std::memset(&mInfo, 0, sizeof mInfo);
    // Set before creation, because jpeg_create_decompress already reports its errors through it.
    mInfo.err = &errors.pub;
}

BPJpegDecompressor::~BPJpegDecompressor()
{
    if (mCreated)
        jpeg_destroy_decompress(&mInfo);
}

bool BPJpegDecompressor::Create()
{
    mCreated = true;  // a refused creation leaves nothing that destroying would harm
    return BPJpegStep(Common(), [this] { jpeg_create_decompress(&mInfo); });
}

BPJpegCompressor::BPJpegCompressor(BPJpegErrorManager& errors)
{
    std::memset(&mInfo, 0, sizeof mInfo);
    mInfo.err = &errors.pub;
}

BPJpegCompressor::~BPJpegCompressor()
{
    if (mCreated)
        jpeg_destroy_compress(&mInfo);
}

bool BPJpegCompressor::Create()
{
    // Set before the call, so an object whose creation failed halfway is destroyed too.
    mCreated = true;
    return BPJpegStep(Common(), [this] { jpeg_create_compress(&mInfo); });
}

namespace {

// The error manager of a whole-decode check, with what its warnings said.
struct WholeCheck {
    BPJpegErrorManager manager;  // first: libjpeg sees only its pub
    void (*standardEmit)(j_common_ptr, int);
    int cutCode;  // the warning that the data were cut or damaged; 0 none
};

// Stands in for the standard emit procedure and keeps the first serious warning. The first one
// matters: data that run out raise JWRN_JPEG_EOF, and the end marker then put in can raise
// JWRN_HIT_MARKER, which must not hide the cause.
void EmitCheckedMessage(j_common_ptr cinfo, int level)
{
    auto* check = reinterpret_cast<WholeCheck*>(cinfo->err);
    const int code = cinfo->err->msg_code;
    // Extraneous bytes before a marker and the like decode whole; these
    // leave part of the picture without data.
    if (level < 0 && check->cutCode == 0 &&
        (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC))
        check->cutCode = code;
    check->standardEmit(cinfo, level);
}

}  // namespace

std::string BPJpegWholeFault(const unsigned char* data, std::size_t size)
{
    WholeCheck check;
    BPJpegInitErrorManager(check.manager);
    // Taken after the set-up, which fills in the standard procedure.
    check.standardEmit = check.manager.pub.emit_message;
    check.manager.pub.emit_message = &EmitCheckedMessage;
    check.cutCode = 0;
    BPJpegDecompressor decoder(check.manager);
    if (!decoder.Create())
        return "it cannot be decoded";
    j_decompress_ptr cinfo = decoder.Get();
    const bool decoded = BPJpegStep(decoder.Common(), [cinfo, data, size] {
        jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
        jpeg_read_header(cinfo, TRUE);
        cinfo->scale_num = 1;
        // Each 8x8 block gives one pixel: 800x600 is decoded as 100x75. The pixels are thrown
        // away, so the faster, coarser settings below cost nothing.
        cinfo->scale_denom = 8;
        cinfo->dct_method = JDCT_IFAST;
        cinfo->do_fancy_upsampling = FALSE;
        jpeg_start_decompress(cinfo);
        const JDIMENSION stride = cinfo->output_width * static_cast<JDIMENSION>(cinfo->output_components);
        JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, stride, 1);
        // One row buffer is overwritten again and again; only the warnings and errors count.
        while (cinfo->output_scanline < cinfo->output_height)
            jpeg_read_scanlines(cinfo, row, 1);
        // Reads on to the end-of-image marker, so a warning after the last row is noticed too.
        jpeg_finish_decompress(cinfo);
    });
    // Tested before decoded, so a cut is named even if a fatal error followed it. Empty data raise
    // a fatal error without such a warning and come out as damaged.
    if (check.cutCode == JWRN_JPEG_EOF)
        return "its data end before the picture does";
    if (check.cutCode != 0 || !decoded)
        return "its data are damaged";
    return {};
}

}  // namespace ZURID_NS
