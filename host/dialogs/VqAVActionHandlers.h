#pragma once
// The program's own action handlers, "GoTo", "GoToR", "URI" and "Launch":
// performing, describing, creating and editing actions of those types. All
// of it is window-free; the dialogs and the desktop's handler are reached
// through CVqAVAppUi.
//
// Actions come from untrusted files, so a Launch never runs a program or a
// script and asks before it opens anything, and a URI opens without asking
// only for http, https and mailto.

#include <optional>
#include <string>

#include "core/hft/VqAVTypes.h"
#include "core/hft/VqTypes.h"
#include "platform/sys/VqSysPath.h"

class CVqAVApp;

// Registers the four handlers, in the order GoTo, GoToR, URI, Launch.
void RegisterBuiltInActionHandlers();

// The file a PDF file reference names, seen from the document at docPath:
// the suite's one rule, which the form filler's FDF files follow too.
using vq::sys::ResolveFileReference;

// The reference of an action's "F": the string itself or the "F" of a file
// specification dictionary (only the dictionary when specOnly). Raises when
// there is none.
std::string ActionFileReference(CosObj action, bool specOnly);
// The file an action's "F" names, from the document the action is in.
std::optional<std::string> ResolveActionFile(CosObj action, bool specOnly);

// A URI address that begins with "." joined to the catalog's base address:
// the base without one trailing "/", then the address without its leading
// "." (or ".." when the second character is a dot too). Other addresses, or
// an empty base, give the address unchanged.
std::string JoinUriBase(const std::string& base, const std::string& address);

// True for schemes opened without asking: http, https and mailto.
bool IsPlainWebAddress(const std::string& address);
// True for a file the desktop would run rather than show: an executable
// file, one that begins "#!" or is an ELF image, or a script or launcher by
// its extension.
bool IsProgramOrScript(const std::string& path);

// The destination array of a GoToR action: [page fitType ...] with the page
// as a zero-based number, in doc (direct).
CosObj BuildRemoteDest(CosDoc doc, ASInt32 pageNum, ASAtom fitType, const ASFixedRect& rect, ASFixed zoom);

// What the zoom list of the go-to-page dialogs shows for a fit type and
// zoom: 0 to 3 the presets 25, 50, 75 and 100 %, 4 "Fit width", 5 "Fit
// page", 6 "Inherit zoom"; -1 for a fit type that matches no entry.
ASInt32 ZoomListIndex(ASAtom fitType, ASFixed zoom);
// The fit type and zoom of a zoom list entry.
void ZoomListEntry(ASInt32 index, ASAtom& fitType, ASFixed& zoom);
// The texts of the zoom list, in order.
extern const char* const kZoomListTexts[7];

// The go-to-page dialog's OK: the page box's text as a page number from 1 to
// "MaxPage" writes "NumPage", "FitType" and "Zoom" into cab and answers
// true; anything else leaves cab alone and answers false (the dialog shows
// "Invalid page number").
bool ApplyGoToDialog(ASCab cab, const std::string& pageText, ASInt32 zoomIndex);
// The web-link dialog's OK: an address that is not empty and has no blank
// goes under "URI"; false (the dialog shows "The URL entered does not
// appear valid.") otherwise.
bool ApplyWebLinkDialog(ASCab cab, const std::string& address);

// The display names and texts the handlers and their dialogs show.
inline constexpr const char* kInvalidPageNumber = "Invalid page number";
inline constexpr const char* kInvalidUrl = "The URL entered does not appear valid.";
inline constexpr const char* kRemovedPage = "This item points to the page that was removed from this document.";
inline constexpr const char* kNoAssociation = "There is no application associated with the given file name extension.";
// The alert of an address or file the desktop found no program for.
inline std::string NoProgramCouldOpen(const std::string& target)
{
    return "No program on this computer could open\n" + target;
}
