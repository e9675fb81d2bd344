/*
 * Wraps libjpeg in C handles that pull compressed bytes from, or push them to, client procedures
 * through a buffer inside each handle. Entry points that can meet a library error first set
 * err.jump; ErrorExit reports the message and jumps there, and after a failed Start, row or Finish
 * call the failed flag makes later ones refuse at once. The order is Create, Start, rows, Finish
 * for an encoder, then Destroy, which a handle needs after a failure too.
 */
#include "core/cos/filters/VqJpegGlue.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

#include <jerror.h>
#include <jpeglib.h>

enum { kBufferSize = 4096 };

typedef struct VqJpegError {
    /* Must stay the first member: the library holds a pointer to it, and the handlers cast that
       pointer back to VqJpegError. */
    struct jpeg_error_mgr pub;
    jmp_buf jump;
    VqJpegMessageProc message;
    void* client;
} VqJpegError;

/* cinfo points at err and src inside the same block, so a handle must not be copied or moved. */
struct VqJpegDecoder {
    struct jpeg_decompress_struct cinfo;
    VqJpegError err;
    struct jpeg_source_mgr src;
    VqJpegReadProc read;
    void* client;
    /* Cleared by the first successful fill; it tells an empty source from a truncated one. */
    int atStart;
    int failed;
    JOCTET buffer[kBufferSize];
};

struct VqJpegEncoder {
    struct jpeg_compress_struct cinfo;
    VqJpegError err;
    struct jpeg_destination_mgr dest;
    VqJpegWriteProc write;
    void* client;
    /* Grows only after a complete write, and Start does not reset it. */
    long written;
    int started;
    int failed;
    JOCTET buffer[kBufferSize];
};

/* Errors: every message goes to the client; a fatal one jumps back to the
 * entry point below that called the library. */

static void OutputMessage(j_common_ptr cinfo)
{
    VqJpegError* err = (VqJpegError*)cinfo->err;
    /* The text lives on this stack frame, so the client may use it only during the call. */
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    if (err->message)
        err->message(err->client, text);
}

static void ErrorExit(j_common_ptr cinfo)
{
    VqJpegError* err = (VqJpegError*)cinfo->err;
    (*cinfo->err->output_message)(cinfo);
    /* A jump is valid only while the function that called setjmp is still running, which is why
       each entry point sets its own target before calling the library. */
    longjmp(err->jump, 1);
}

static struct jpeg_error_mgr* InitError(VqJpegError* err, VqJpegMessageProc message, void* client)
{
    /* Fills in all the handlers, so the two replacements must come after it. */
    jpeg_std_error(&err->pub);
    err->pub.error_exit = ErrorExit;
    err->pub.output_message = OutputMessage;
    err->message = message;
    err->client = client;
    return &err->pub;
}

/* Decoding: the source manager. */

static void InitSource(j_decompress_ptr cinfo)
{
    (void)cinfo;
}

/* Returns TRUE even at the end of the data, so the library never suspends to wait for input.
   ERREXIT does not come back, so the lines after it need no else. */
static boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    VqJpegDecoder* d = (VqJpegDecoder*)cinfo->client_data;
    long n = d->read(d->client, d->buffer, kBufferSize);
    if (n < 0)
        ERREXIT(cinfo, JERR_FILE_READ);
    if (n == 0) {
        if (d->atStart)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        /* Truncated data: end the image here, the library fills the rest. */
        WARNMS(cinfo, JWRN_JPEG_EOF);
        d->buffer[0] = (JOCTET)0xFF;
        d->buffer[1] = (JOCTET)JPEG_EOI;
        n = 2;
    }
    d->atStart = 0;
    d->src.next_input_byte = d->buffer;
    d->src.bytes_in_buffer = (size_t)n;
    return TRUE;
}

/* Refills until the rest of the skip lies within the buffer. Skipping 5000 bytes with 1000 left
   takes one full refill, moves on 4000 and leaves 96. Past the end of the data each refill
   supplies the two marker bytes, so the loop still finishes. */
static void SkipInputData(j_decompress_ptr cinfo, long count)
{
    struct jpeg_source_mgr* src = cinfo->src;
    if (count <= 0)
        return;
    while (count > (long)src->bytes_in_buffer) {
        count -= (long)src->bytes_in_buffer;
        (void)(*src->fill_input_buffer)(cinfo);
    }
    src->next_input_byte += (size_t)count;
    src->bytes_in_buffer -= (size_t)count;
}

static void TermSource(j_decompress_ptr cinfo)
{
    (void)cinfo;
}

VqJpegDecoder* VqJpegDecoderCreate(VqJpegReadProc read, VqJpegMessageProc message, void* client)
{
    /* volatile: read again after a jump back to the setjmp below. */
    VqJpegDecoder* volatile d = (VqJpegDecoder*)calloc(1, sizeof(VqJpegDecoder));
    if (!d)
        return NULL;
    d->read = read;
    d->client = client;
    d->atStart = 1;
    /* Set before the library is called, since creating the object can itself report an error. */
    d->cinfo.err = InitError(&d->err, message, client);
    if (setjmp(d->err.jump)) {
        jpeg_destroy_decompress(&d->cinfo);
        free(d);
        return NULL;
    }
    /* Clears most of cinfo, so the source can be attached only afterwards. */
    jpeg_create_decompress(&d->cinfo);
    d->cinfo.client_data = d;
    d->src.init_source = InitSource;
    d->src.fill_input_buffer = FillInputBuffer;
    d->src.skip_input_data = SkipInputData;
    d->src.resync_to_restart = jpeg_resync_to_restart;
    d->src.term_source = TermSource;
    d->cinfo.src = &d->src;
    return d;
}

int VqJpegDecoderStart(VqJpegDecoder* d)
{
    if (d->failed)
        return 0;
    if (setjmp(d->err.jump)) {
        /* Gives up the image but keeps the library object, which Destroy releases later. */
        jpeg_abort_decompress(&d->cinfo);
        d->failed = 1;
        return 0;
    }
    /* TRUE makes a stream with tables but no image a fatal error. */
    jpeg_read_header(&d->cinfo, TRUE);
    jpeg_start_decompress(&d->cinfo);
    return 1;
}

/* The values are settled by jpeg_start_decompress, so call this after Start has returned 1. */
void VqJpegDecoderGeometry(const VqJpegDecoder* d, unsigned* width, unsigned* height, int* components,
                           int* rowsPerCall)
{
    *width = d->cinfo.output_width;
    *height = d->cinfo.output_height;
    *components = d->cinfo.output_components;
    *rowsPerCall = d->cinfo.rec_outbuf_height > 0 ? d->cinfo.rec_outbuf_height : 1;
}

unsigned VqJpegDecoderRowsDone(const VqJpegDecoder* d)
{
    return d->cinfo.output_scanline;
}

/* The library may deliver fewer rows than count, so a caller loops; VqJpegDecoderRowsDone gives
   the running total. */
long VqJpegDecoderReadRows(VqJpegDecoder* d, unsigned char** rows, unsigned count)
{
    if (d->failed)
        return -1;
    if (setjmp(d->err.jump)) {
        jpeg_abort_decompress(&d->cinfo);
        d->failed = 1;
        return -1;
    }
    return (long)jpeg_read_scanlines(&d->cinfo, rows, count);
}

void VqJpegDecoderDestroy(VqJpegDecoder* d)
{
    if (!d)
        return;
    /* Destroying never reports an error; the jump is set all the same. */
    if (setjmp(d->err.jump) == 0)
        jpeg_destroy_decompress(&d->cinfo);
    free(d);
}

/* Encoding: the destination manager. */

static void Emit(j_compress_ptr cinfo, size_t n)
{
    VqJpegEncoder* e = (VqJpegEncoder*)cinfo->client_data;
    if (n == 0)
        return;
    /* A short write becomes a fatal error: control leaves through ErrorExit and written keeps its
       old value. */
    if (e->write(e->client, e->buffer, (long)n) != (long)n)
        ERREXIT(cinfo, JERR_FILE_WRITE);
    e->written += (long)n;
}

static void InitDestination(j_compress_ptr cinfo)
{
    VqJpegEncoder* e = (VqJpegEncoder*)cinfo->client_data;
    e->dest.next_output_byte = e->buffer;
    e->dest.free_in_buffer = kBufferSize;
}

static boolean EmptyOutputBuffer(j_compress_ptr cinfo)
{
    VqJpegEncoder* e = (VqJpegEncoder*)cinfo->client_data;
    /* The library calls this with the buffer full and expects all of it to go out, whatever
       free_in_buffer says. */
    Emit(cinfo, kBufferSize);
    e->dest.next_output_byte = e->buffer;
    e->dest.free_in_buffer = kBufferSize;
    return TRUE;
}

static void TermDestination(j_compress_ptr cinfo)
{
    VqJpegEncoder* e = (VqJpegEncoder*)cinfo->client_data;
    /* Writes just the used part: with 4000 bytes free, 96 go out. */
    Emit(cinfo, kBufferSize - e->dest.free_in_buffer);
    e->dest.next_output_byte = e->buffer;
    e->dest.free_in_buffer = kBufferSize;
}

VqJpegEncoder* VqJpegEncoderCreate(VqJpegWriteProc write, VqJpegMessageProc message, void* client)
{
    /* volatile: read again after a jump back to the setjmp below. */
    VqJpegEncoder* volatile e = (VqJpegEncoder*)calloc(1, sizeof(VqJpegEncoder));
    if (!e)
        return NULL;
    e->write = write;
    e->client = client;
    e->cinfo.err = InitError(&e->err, message, client);
    if (setjmp(e->err.jump)) {
        jpeg_destroy_compress(&e->cinfo);
        free(e);
        return NULL;
    }
    jpeg_create_compress(&e->cinfo);
    e->cinfo.client_data = e;
    e->dest.init_destination = InitDestination;
    e->dest.empty_output_buffer = EmptyOutputBuffer;
    e->dest.term_destination = TermDestination;
    e->cinfo.dest = &e->dest;
    return e;
}

int VqJpegEncoderStart(VqJpegEncoder* e, unsigned width, unsigned height, int components)
{
    /* Finish clears started, so a further image can be started on the same handle. */
    if (e->failed || e->started)
        return 0;
    if (setjmp(e->err.jump)) {
        jpeg_abort_compress(&e->cinfo);
        e->failed = 1;
        return 0;
    }
    e->cinfo.image_width = width;
    e->cinfo.image_height = height;
    e->cinfo.input_components = components;
    /* jpeg_set_defaults derives the file's colour space from this field, so it must be set first. */
    e->cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&e->cinfo);
    jpeg_start_compress(&e->cinfo, TRUE);
    e->started = 1;
    return 1;
}

long VqJpegEncoderWriteRows(VqJpegEncoder* e, unsigned char** rows, unsigned count)
{
    if (e->failed || !e->started)
        return -1;
    if (setjmp(e->err.jump)) {
        jpeg_abort_compress(&e->cinfo);
        e->failed = 1;
        return -1;
    }
    return (long)jpeg_write_scanlines(&e->cinfo, rows, count);
}

int VqJpegEncoderFinish(VqJpegEncoder* e)
{
    if (e->failed || !e->started)
        return 0;
    if (setjmp(e->err.jump)) {
        jpeg_abort_compress(&e->cinfo);
        e->failed = 1;
        return 0;
    }
    /* Flushes the remaining bytes through TermDestination, so a write failure can first appear
       here. Finishing before all image_height rows were given is also a fatal error. */
    jpeg_finish_compress(&e->cinfo);
    e->started = 0;
    return 1;
}

long VqJpegEncoderWritten(const VqJpegEncoder* e)
{
    return e->written;
}

void VqJpegEncoderDestroy(VqJpegEncoder* e)
{
    if (!e)
        return;
    if (setjmp(e->err.jump) == 0)
        jpeg_destroy_compress(&e->cinfo);
    free(e);
}
