#pragma once
// Comments exchanged with FDF files: every comment of the active document
// exported into a new file ("%FDF-1.0"), and the comments of a file imported
// onto the pages they name. The core builds and reads the FDF structure;
// this side chooses the file, writes it safely and reports failures.

#include <string>

#include "core/hft/VqTypes.h"

namespace v5annots {

inline constexpr const char* kFdfFilter = "FDF Files (*.fdf)|*.fdf||";
inline constexpr const char* kFdfHeader = "%FDF-1.0";

// Writes the comments of doc to path through a temporary file beside it,
// renamed over path once complete; on failure the temporary file is removed,
// an existing file at path is left as it was, and the core's message is
// shown. True when the file was written.
bool ExportCommentsToPath(PDDoc doc, const std::string& path);
// Adds the comments of the FDF file at path to doc; any failure shows
// "Error in import comments from file". True when they were imported.
bool ImportCommentsFromPath(PDDoc doc, const std::string& path);

// The Migrate button's and menu's commands on the active document: the file
// dialog, then the export or import; a cancelled dialog does nothing.
void ExportComments(void* clientData);
void ImportComments(void* clientData);

}  // namespace v5annots
