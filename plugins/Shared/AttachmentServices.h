#pragma once
// What the annotations, create-PDF and attachments plug-ins share about
// attached files and the annotations that carry them (library
// vq_attachment_services, linked into each module, so each .vpp keeps its
// own copy): the embedded-file builder with its MD5 checksum, writing an
// embedded file back to disk, the name an attachment may be written under,
// a file's MIME type, the UTF-8 text of a Cos string, and the permission
// tests before an annotation or attachment is changed.

#include <string>
#include <string_view>

#include "core/cos/security/VqMD5.h"
#include "core/hft/VqTypes.h"
#include "platform/sys/VqSysLocalTime.h"

namespace attachsvc {

// ---- Embedded files ------------------------------------------------------

// {Type /Filespec, F and UF fileName (UTF-8, written as a PDF text
// string), EF {F stream}} (indirect) whose indirect embedded file stream
// holds filePath's bytes, FlateDecode, with Subtype
// (the MIME type as a name, empty when unknown), DL and Params {CheckSum
// (the 16-byte MD5 of the bytes), CreationDate, ModDate, Size}. Dates and
// length are filePath's (zeros when it cannot be looked up; a length above
// 4 GB keeps its low 32 bits). Makes the document's EmbeddedFiles name tree
// when it has none; the caller enters the file under a key of its choosing.
// Raises when filePath cannot be read.
CosObj BuildEmbeddedFileSpec(const char* fileName, const char* filePath, PDDoc doc);

// The MD5 of the file's bytes; false when it cannot be read.
bool FileDigest(const std::string& path, ASUns8 digest[kMD5DigestLength]);

// A PDF date of seconds since the epoch in local time with the local
// offset: "D:20070503140509+02'00'", "Z" for UTC.
std::string LocalPdfDate(double seconds);

// The clock fields of a PDF date ("D:YYYYMMDDHHmmSS", the fields after the
// year optional) in the machine's time zone: a date that gives its zone
// ("Z", "+HH'mm'", "-HH'mm'") is moved into the local zone of that instant,
// daylight saving included; one without a zone is taken as it stands.
// False when the text does not begin with a year.
bool LocalTimeOfPdfDate(const std::string& pdfDate, vq::sys::LocalTime& local);

// The decoded data of a stream; false when it is no stream or its data
// cannot be read whole.
bool ReadStreamData(CosObj stream, std::string& data);

// What became of copying an attachment's data to a file: whole; not made
// because the data in the document cannot be read whole (they end early,
// shorter than the size the attachment was stored with, or are damaged);
// or not made because the file could not be written. A copy that is not
// whole is never left behind.
enum class StreamCopy { kWhole, kIncomplete, kNotWritten };

// Writes the decoded data of the stream as the whole of path, through a
// file beside it that takes its place only when whole, so a failure leaves
// an existing file as it was (also when the object is not a stream).
StreamCopy SaveStreamToFile(CosObj stream, const char* path);
// The same, true when the file was written whole.
bool CosStreamSaveToFile(CosObj stream, const char* path);

// The name an attachment's stored name may be written under in a folder:
// its last component (after '/' or '\\'), control characters replaced by
// '_', and "attachment" for what is left empty, ".", or "..".
std::string SafeAttachmentFileName(std::string_view storedName);

// Writes the stream's decoded data into the process's private temporary
// folder, as a new file of mode 0600 under the cleaned stored name, and
// gives its path when whole; otherwise no file is left.
StreamCopy ExtractToPrivateFolder(CosObj stream, std::string_view storedName, std::string& path);

// The name a file specification gives its file, as UTF-8: the Unicode UF,
// else F, else the platform names Unix, Mac and DOS; empty when it gives
// none (or is no dictionary).
std::string FileSpecName(CosObj fileSpec);

// The file specification's embedded file stream (EF's F, else EF's UF) and
// its name (FileSpecName); false when it has no stream.
bool GetEmbeddedFile(CosObj fileSpec, CosObj* stream, std::string* name);

// The MIME type of a file from its first bytes; 0, or the error of opening
// it.
ASErrorCode GetContentType(const char* path, std::string& mimeType);

// The question before an attachment is opened, and the message when the
// desktop has no program for its type.
inline constexpr const char* kConfirmOpenAttachment = "Do you want to continue opening this file attachment?";
inline constexpr const char* kNoAssociationOpenCommand =
    "This file cannot be opened because it does not have a program associated to it. Choose a program for "
    "files of this type in the desktop's file manager or settings.";
// The messages when an attachment's data cannot be copied whole: for
// opening, because the data in the document are not whole or because the
// copy could not be written; for saving, because the data are not whole
// (a save that cannot be written has the command's own message).
inline constexpr const char* kAttachmentIncomplete =
    "The file attachment could not be opened: its data in this document are damaged or end early, so the file "
    "would be incomplete.";
inline constexpr const char* kAttachmentNotCopied =
    "The file attachment could not be opened: it could not be copied to the temporary folder.";
inline constexpr const char* kAttachmentNotSaved = "The attachment could not be saved.";
inline constexpr const char* kAttachmentNotSavedIncomplete =
    "The attachment was not saved: its data in this document are damaged or end early, so the file would be "
    "incomplete.";
// The message of a copy made to open an attachment, or to save it; null
// for a whole one.
const char* OpenCopyMessage(StreamCopy copy);
const char* SaveCopyMessage(StreamCopy copy);

// ---- Text and annotations ------------------------------------------------

// The UTF-8 text of a Cos string (UTF-16BE behind its byte-order mark,
// PDFDocEncoding otherwise), zero-terminated, in a block of the core's heap
// that the caller frees with VqASMemFree. Raises when the object is not a
// string.
char* CosStringToAnsi(CosObj string);
// The same as a std::string; empty for what is no string.
std::string CosStringText(CosObj string);

// Whether the viewer document (the active one when null) allows changes:
// its core document's permissions are all granted (-1) or allow changes
// (0x8) or annotations (0x20). False without a document or on an error.
bool DocAllowsAnnotating(AVDoc doc = nullptr);
// The one test before an annotation is changed by the user: the active
// document allows annotating and the annotation is not locked (flag 0x80).
bool AnnotIsEditable(CosObj annot);
// The topmost annotation of a reply chain: IRT followed while it names a
// dictionary not seen before (a loop of replies ends where it closes).
CosObj AnnotFindIRTRoot(CosObj annot);

}  // namespace attachsvc
