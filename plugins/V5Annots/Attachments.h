#pragma once
// File attachments: the file specification that embeds a file on disk in a
// document, writing the embedded data back to a file, and the two commands
// of the attachment menu, open the attached file with the desktop's program
// and save it under a chosen name. Attached files are extracted into a
// private folder of this process under a name cleaned of folder parts, so a
// hostile name never writes outside it.

#include <functional>
#include <string>
#include <string_view>

#include "core/hft/VqTypes.h"

namespace v5annots {

// {Type /Filespec, F fileName, EF {F stream}} (indirect) whose indirect
// embedded file stream holds filePath's bytes, FlateDecode, with DL and
// Params {CheckSum (the 16-byte MD5 of the bytes), CreationDate, ModDate,
// Size}. The dates and the length come from fileName looked up from the
// current folder (zeros when it is not found); the bytes from filePath.
// Makes the document's EmbeddedFiles name tree when it has none, without
// entering the file in it. Raises when filePath cannot be read.
CosObj BuildEmbeddedFileSpec(const char* fileName, const char* filePath, PDDoc doc);

// Writes the decoded data of the stream as the whole of path; false on any
// error (also when the object is not a stream).
bool CosStreamSaveToFile(CosObj stream, const char* path);

// The name an attachment's stored name may be written under in a folder:
// its last component (after '/' or '\\'), control characters replaced by
// '_', and "attachment" for what is left empty, ".", or "..".
std::string SafeAttachmentFileName(std::string_view storedName);

// The attachment's embedded file stream and its name (UTF-8; a UTF-16 name
// behind its byte-order mark is converted) from FS, its EF and F. False
// when the annotation has none.
bool GetAttachedFile(CosObj annot, CosObj* stream, std::string* name);

// Writes the attached file into the private temporary folder, as a new
// file of mode 0600 under the cleaned name, and gives its path. False when
// there is nothing to write or writing fails.
bool ExtractAttachmentToTemp(CosObj annot, std::string& path);

// Extracts the attachment, asks "Do you want to continue opening this file
// attachment?" and opens it with the desktop's program; noAssociation is
// shown when the desktop has no program for it. A failed write shows and
// opens nothing.
void OpenAttachment(CosObj annot, const char* noAssociation);

// The save dialog: proposes name, and gives the chosen path in it; false
// when the user cancels. The plug-in has no window layer of its own, so
// the dialog is a hook the host side (or a test) sets; without one
// nothing is saved.
using SaveFileNameAsker = std::function<bool(std::string& name)>;
void SetSaveFileNameAsker(SaveFileNameAsker asker);
bool AskSaveFileName(std::string& name);

// The attachment menu's commands, on the active page view's focus
// annotation; both enabled when a document is open.
void OpenAttachmentCommand(void* clientData);
void SaveAttachmentCommand(void* clientData);
ASBool AttachmentCommandEnabled(void* clientData);

// The MIME type of a file from its first bytes; 0, or the error of opening
// it.
ASErrorCode GetContentType(const char* path, std::string& mimeType);

// The messages of a missing association: the open command's and the
// double click's.
inline constexpr const char* kNoAssociationOpenCommand =
    "This file cannot be opened because it does not have a program associated to it. Choose a program for "
    "files of this type in the desktop's file manager or settings.";
inline constexpr const char* kNoAssociationDoubleClick =
    "There is no application associated with the given file name extension.";
inline constexpr const char* kConfirmOpenAttachment = "Do you want to continue opening this file attachment?";

}  // namespace v5annots
