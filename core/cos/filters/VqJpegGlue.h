#ifndef VQ_JPEG_GLUE_H
#define VQ_JPEG_GLUE_H
/* The core's only contact with libjpeg. libjpeg reports a fatal error by
 * calling an exit routine that must not return; ours longjmps back to the
 * entry point of this file that called the library. Every setjmp and longjmp
 * lives in this C file, so no C++ frame is ever skipped: C++ code calls these
 * functions, and the client procedures below are called by the library and
 * must return normally (never raise, never longjmp). */

#ifdef __cplusplus
extern "C" {
#endif

/* Delivers up to size bytes: how many, 0 at the end of the data, -1 on failure. */
typedef long (*VqJpegReadProc)(void* client, unsigned char* buffer, long size);
/* Writes size bytes: how many were written (fewer is a failure). */
typedef long (*VqJpegWriteProc)(void* client, const unsigned char* data, long size);
/* Receives each message the library outputs, warnings and fatal errors alike. */
typedef void (*VqJpegMessageProc)(void* client, const char* text);

typedef struct VqJpegDecoder VqJpegDecoder;
typedef struct VqJpegEncoder VqJpegEncoder;

/* Decoding. Create gives NULL when memory runs out. Start reads the header
 * and starts decompressing with the library's defaults: 1, or 0 after a fatal
 * error (reported through the message procedure). ReadRows reads up to count
 * scanlines into rows: how many, or -1 after a fatal error. */
VqJpegDecoder* VqJpegDecoderCreate(VqJpegReadProc read, VqJpegMessageProc message, void* client);
int VqJpegDecoderStart(VqJpegDecoder* decoder);
void VqJpegDecoderGeometry(const VqJpegDecoder* decoder, unsigned* width, unsigned* height,
                           int* components, int* rowsPerCall);
unsigned VqJpegDecoderRowsDone(const VqJpegDecoder* decoder);
long VqJpegDecoderReadRows(VqJpegDecoder* decoder, unsigned char** rows, unsigned count);
void VqJpegDecoderDestroy(VqJpegDecoder* decoder);

/* Encoding with the library's default parameters; grey for 1 component, CMYK
 * for 4, RGB otherwise. Start writes the header with all tables. WriteRows
 * gives the scanlines taken or -1; Finish gives 1 or 0. Written is the number
 * of bytes handed to the write procedure so far. */
VqJpegEncoder* VqJpegEncoderCreate(VqJpegWriteProc write, VqJpegMessageProc message, void* client);
int VqJpegEncoderStart(VqJpegEncoder* encoder, unsigned width, unsigned height, int components);
long VqJpegEncoderWriteRows(VqJpegEncoder* encoder, unsigned char** rows, unsigned count);
int VqJpegEncoderFinish(VqJpegEncoder* encoder);
long VqJpegEncoderWritten(const VqJpegEncoder* encoder);
void VqJpegEncoderDestroy(VqJpegEncoder* encoder);

#ifdef __cplusplus
}
#endif

#endif
