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
#include "plugins/Shared/AttachmentServices.h"

namespace v5annots {

// The embedded-file builder, writing an embedded file back and the name it
// may be written under are the shared attachment services.
using attachsvc::BuildEmbeddedFileSpec;
using attachsvc::CosStreamSaveToFile;
using attachsvc::GetContentType;
using attachsvc::SafeAttachmentFileName;

// The attachment's embedded file stream and its name (UTF-8; a UTF-16 name
// behind its byte-order mark is converted) from FS, its EF and F. False
// when the annotation has none.
bool GetAttachedFile(CosObj annot, CosObj* stream, std::string* name);

// Writes the attached file into the private temporary folder, as a new
// file of mode 0600 under the cleaned name, and gives its path. False, with
// no file left, when there is nothing to write, the data are not whole or
// writing fails.
bool ExtractAttachmentToTemp(CosObj annot, std::string& path);

// Asks "Do you want to continue opening this file attachment?", and only
// on Yes copies the attachment out and opens it with the desktop's
// program; noAssociation is shown when the desktop has no program for it.
// A copy that cannot be made whole is said so and opens nothing.
void OpenAttachment(CosObj annot, const char* noAssociation);

// The save dialog: proposes name, and gives the chosen path in it; false
// when the user cancels. The program's save dialog (with its overwrite
// prompt) unless a test set a hook of its own.
using SaveFileNameAsker = std::function<bool(std::string& name)>;
void SetSaveFileNameAsker(SaveFileNameAsker asker);
bool AskSaveFileName(std::string& name);

// The attachment menu's commands, on the active page view's focus
// annotation; both enabled when a document is open. A save that cannot be
// made whole says why and leaves an existing file as it was.
void OpenAttachmentCommand(void* clientData);
void SaveAttachmentCommand(void* clientData);
ASBool AttachmentCommandEnabled(void* clientData);

// The messages of a missing association: the open command's and the
// double click's.
using attachsvc::kNoAssociationOpenCommand;
inline constexpr const char* kNoAssociationDoubleClick =
    "There is no application associated with the given file name extension.";
using attachsvc::kConfirmOpenAttachment;

}  // namespace v5annots
