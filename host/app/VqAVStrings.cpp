#include "host/app/VqAVStrings.h"

#include <iterator>

#include "Libraries/ZURid/Utilities/BPStrings.h"

namespace {

constexpr const char* kPrefHeaderTitle = "Changing your preferences in Velto PDF";
constexpr const char* kPrefHeaderDescription =
    "Use your preferences to customize how your Velto PDF Professional looks, functions, updates, and converts.";

// Sorted by id. The texts are the ones users see, kept word for word.
constexpr BPStringEntry kHostStrings[] = {
    {kAVStrNoUpdates,
     "There are no updates available. You have the latest version of Velto PDF Professional installed."},
    {115, "Add Book&mark"},
    {kAVStrProductName, "Velto PDF Professional"},
    {kAVStrToolMenuHand, "Hand"},
    {kAVStrToolMenuZoomIn, "Zoom In "},
    {kAVStrToolMenuZoomOut, "Zoom Out"},
    {kAVStrInvalidEmail, "The email address contains illegal characters or has invalid format."},
    {kAVStrCheckingForUpdates, "Checking for updates to Velto PDF Professional"},
    {kAVStrToolMenuNextPage, "&Next Page"},
    {kAVStrToolMenuPrevPage, "Pre&vious Page"},
    {kAVStrToolMenuAddNote, "Add No&te"},
    {kAVStrToolMenuAddBookmark, "Add Book&mark"},
    {kAVStrToolMenuPrint, "&Print"},
    {kAVStrToolMenuFind, "&Find"},
    {kAVStrToolMenuSelectAll, "Select All"},
    {kAVStrToolMenuDeselectAll, "Deselect All"},
    {kAVStrPrefGeneralTitle, kPrefHeaderTitle},
    {kAVStrPrefGeneralDescription, kPrefHeaderDescription},
    {kAVStrPrefIdentityTitle, kPrefHeaderTitle},
    {kAVStrPrefIdentityDescription, kPrefHeaderDescription},
    {kAVStrPrefPdf2WordTitle, kPrefHeaderTitle},
    {kAVStrPrefPdf2WordDescription, kPrefHeaderDescription},
    {kAVStrPrefUpdateTitle, kPrefHeaderTitle},
    {kAVStrPrefUpdateDescription, kPrefHeaderDescription},
    {kAVStrPasswordOpenCaption, "Password Required to Open File"},
    {kAVStrPasswordPermissionsCaption, "Permissions Password Required"},
    {kAVStrWebsite, "https://www.veltopdf.com/"},
    {kAVStrSupport, "https://www.veltopdf.com/support/"},
    {kAVStrFormFieldsNotice, "This document contains fillable form fields."},
    {kAVStrUnsupportedFormNotice, "Document contains unsupported form fields"},
    {kAVStrDeselectAll, "D&eselect All"},
    // Commands: the prompt, then the short title menus show.
    {33105, "Delete the selection\n&Delete"},
    {kAVStrAlertCaption, "Velto PDF Professional"},
    {57634, "Copy the selection and put it on the Clipboard\n&Copy"},
    {57635, "Cut the selection and put it on the Clipboard\nCu&t"},
    {57637, "Insert Clipboard contents\n&Paste"},
    {57642, "Select the entire document\nSelect &All"},
};

}  // namespace

const char* AVLoadString(ASUns32 id)
{
    static const bool registered = [] {
        BPSetModuleStrings(kHostStrings, std::size(kHostStrings));
        return true;
    }();
    (void)registered;
    const char* text = BPLoadString(id);
    return text ? text : "";
}
