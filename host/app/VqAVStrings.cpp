#include "host/app/VqAVStrings.h"

#include <iterator>

#include "Libraries/DocSecurity/DocSecurity.h"
#include "Libraries/PageRange/CPageRangeList.h"
#include "Libraries/ZURid/Utilities/BPStrings.h"
#include "host/app/VqAVPageRangeTexts.h"
#include "host/app/VqAVSecurityTexts.h"

namespace {

constexpr const char* kPrefHeaderTitle = "Changing your preferences in Velto PDF";
constexpr const char* kPrefHeaderDescription =
    "Use your preferences to customize how your Velto PDF Professional looks, functions, updates, and converts.";

// Sorted by id. The texts are the ones users see, kept word for word.
constexpr BPStringEntry kHostStrings[] = {
    {2, "Home"},
    {3, "Insert and Edit"},
    {4, "Review"},
    {5, "Secure"},
    {7, "View"},
    {9, "Close"},
    {10, "Save"},
    {kAVStrNoUpdates,
     "There are no updates available. You have the latest version of Velto PDF Professional installed."},
    {115, "Add Book&mark"},
    {kAVStrProductName, "Velto PDF Professional"},
    {131, "Print..."},
    {kAVStrNoRecipient, "At least one certificate must be selected."},
    {kAVStrNoSecurityPermission, "You do not have permission to change security settings."},
    {140, "Main"},
    {kAVStrToolMenuHand, "Hand"},
    {kAVStrToolMenuZoomIn, "Zoom In "},
    {kAVStrToolMenuZoomOut, "Zoom Out"},
    {kAVStrInvalidEmail, "The email address contains illegal characters or has invalid format."},
    {146, "Tools"},
    {147, "Page Display"},
    {148, "Single"},
    {149, "Continuous"},
    {150, "Facing Continuous"},
    {151, "Facing"},
    {152, "Rotate"},
    {153, "Right"},
    {154, "Left"},
    {155, "Make Page"},
    {156, "Actual Size"},
    {157, "Fit Page"},
    {158, "Fit Width"},
    {169, "Show/Hide"},
    {179, "Velto PDF Preferences"},
    {kAVStrPasswordSecurityCaption, "Password Security - Settings"},
    {kAVStrLess, "Less"},
    {kAVStrMore, "More"},
    {195, "The starting page number must be greater than or equal to one."},
    {196, "The ending page number must be greater than or equal to one."},
    {197, "The starting page number '%s' is not a valid page number."},
    {198, "The ending page number '%s' is not a valid page number."},
    {199, "A page range must be specified to print pages."},
    {200, "There is no page number %d in this document."},
    {201, "There is no page number %s in this document."},
    {202, "The page range '%s' must be well defined."},
    {203, "All even pages in range"},
    {204, "All odd pages in range"},
    {205, "All pages in range"},
    {206, "Fit to printable area"},
    {207, "Shrink to printable area"},
    {208, "None"},
    {209, "16 pages per sheet"},
    {210, "9 pages per sheet"},
    {211, "6 pages per sheet"},
    {212, "4 pages per sheet"},
    {213, "2 pages per sheet"},
    {kAVStrNoOpenPassword, "Please provide a Document Open Password or deselect the 'Require a password to open the "
                           "document' option."},
    {kAVStrNoPermissionsPassword, "Please provide a Document Edit Password or deselect the 'Require a password to "
                                  "change security settings and access specific functions' option."},
    {217, "Copy Text"},
    {218, "Snapshot"},
    {219, "Edit"},
    {220, "Links"},
    {221, "Forms"},
    {222, "Page Area Snapshot"},
    {223, "Edit Text and Images"},
    {224, "Edit Links"},
    {kAVStrFindFinished, "Velto PDF Professional has finished searching the document."},
    {kAVStrFindNotFound, "Velto PDF Professional has finished searching the document. The search item was not found."},
    {kAVStrSearchingBookmarks, "Searching bookmarks..."},
    {kAVStrSearchingPage, "Searching page %d of %d..."},
    {234, "Click to rotate all pages in the document 90 degrees clockwise.\n\n"
          "The rotation is temporary and the pages will revert to their original orientation when closed."},
    {235, "Click to rotate all pages in the document 90 degrees counterclockwise.\n\n"
          "The rotation is temporary and the pages will revert to their original orientation when closed."},
    {236, "Click to open the Find Text box and search for text in your document."},
    {237, "Open..."},
    {kAVStrCheckingForUpdates, "Checking for updates to Velto PDF Professional"},
    {239, " Zoom In "},
    {kAVStrFindHint, "Type here and press Enter to search for text."},
    {kAVStrCertificateSecurityTitle, "Select Recipients && Secure"},
    {kAVStrToolMenuNextPage, "&Next Page"},
    {kAVStrToolMenuPrevPage, "Pre&vious Page"},
    {kAVStrToolMenuAddNote, "Add No&te"},
    {kAVStrToolMenuAddBookmark, "Add Book&mark"},
    {kAVStrToolMenuPrint, "&Print"},
    {kAVStrToolMenuFind, "&Find"},
    {kAVStrToolMenuSelectAll, "Select All"},
    {kAVStrToolMenuDeselectAll, "Deselect All"},
    {kAVStrCertificateSecurityDescription, "A PDF file can have different security permissions for each contact "
                                           "it's secured for. Highlight a contact to select their permissions."},
    {kAVStrPasswordSecurityTitle, "Password Security"},
    {kAVStrPasswordSecurityDescription, "Open passwords require users to enter a password for access, where a "
                                        "permissions password restricts what features are available to the user."},
    {kAVStrCustomValuesTitle, "Using custom information fields"},
    {kAVStrCustomValuesDescription, "Add your own custom meta data fields to your PDF files."},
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
    {kAVStrPasswordDigitalIdCaption, "Digital ID Password Required to Open File"},
    {kAVStrPasswordDigitalIdPrompt, "Enter the password of your digital ID <NAMES> to open this file."},
    {kAVStrWebsite, "https://www.veltopdf.com/"},
    {kAVStrSupport, "https://www.veltopdf.com/support/"},
    {292, "Invalid page number"},
    {298, "Select text from the page and paste it into another text editing application."},
    {299, "Select part of the page as a snapshot or picture you can paste into another application."},
    {kAVStrAdd, "Add"},
    {kAVStrChange, "Change"},
    {kAVStrTabSummary, "Summary"},
    {kAVStrTabSecurity, "Security"},
    {kAVStrTabFonts, "Fonts"},
    {kAVStrTabInitialView, "Initial View"},
    {kAVStrInvalidOpenPage, "Always open document to page property unable to be set. Invalid page number."},
    {kAVStrInvalidMagnification, "The magnification level entered must be between 12.5% and 1600%."},
    {309, "Show all hyperlinks in the document. Select, edit, align, and delete them."},
    {310, "Select text and images and then edit them. Double-click on text to select and edit it."},
    {kAVStrSamePasswords, "The Document Open and Permissions Passwords cannot be the same. Please enter a different "
                          "password in either the Document Open Password field or the Permissions Password field."},
    {312, "Click on an area of the page to zoom in on it. To switch to Zoom Out hold down Control."},
    {313,
     "Click on the page to zoom out to a larger area of the page. To switch to Zoom In hold down Control."},
    {kAVStrFormFieldsNotice, "This document contains fillable form fields."},
    {kAVStrUnsupportedFormNotice, "Document contains unsupported form fields"},
    {326, "Prepare"},
    {327, "Prepare the document for distribution"},
    {328, "Add Form Fields"},
    {335, "Save As..."},
    {336, "Document Properties..."},
    {405, "Search"},
    {408, "Find"},
    {kAVStrDeselectAll, "D&eselect All"},
    {kAVStrChangesPages, "Creating, inserting, deleting, and rotating pages"},
    {2901, "Filling-in form fields and signing"},
    {2902, "Commenting, filling-in form fields, and signing"},
    {2903, "Any except extract pages"},
    // The algorithms name the PDF version a reader needs.
    {kAVStrAlgorithmAes, "128-bit AES (PDF 1.6 and above)"},
    {2905, "128-bit ARC4 (PDF 1.5 and above)"},
    {2906, "128-bit ARC4 (PDF 1.4 and above)"},
    {kAVStrEncryptAll, "All document content"},
    {2908, "All document content except metadata"},
    {kAVStrEncryptAttachments, "Only file attachments"},
    {kAVStrUserPasswordMismatch, "User password does not match."},
    {kAVStrOwnerPasswordMismatch, "Owner password does not match."},
    {kAVStrAllowed, "Allowed"},
    {kAVStrChangesNone, "None"},
    {kAVStrPrintingNone, "None"},
    {2919, "Low resolution"},
    {2920, "High resolution"},
    {kAVStrNotAllowed, "Not Allowed"},
    {kAVStrWrongOpenPassword, "The password is incorrect. Please try again."},
    // Commands: the prompt, then the short title menus show.
    {33105, "Delete the selection\n&Delete"},
    {kAVStrAlertCaption, "Velto PDF Professional"},
    {57634, "Copy the selection and put it on the Clipboard\n&Copy"},
    {57635, "Cut the selection and put it on the Clipboard\nCu&t"},
    {57637, "Insert Clipboard contents\n&Paste"},
    {57642, "Select the entire document\nSelect &All"},
    {57667, "Velto PDF Button"},
    {57668, "Click here to see everything you can do with your document, including saving, printing, "
            "finishing, optimizing, or sharing it with others."},
    {57669, "Exit Velto PDF"},
    {57670, "Recent Documents"},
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

const PageRangeMessages& AVPageRangeMessages()
{
    static const PageRangeMessages messages{
        AVLoadString(195), AVLoadString(196), AVLoadString(197), AVLoadString(198), AVLoadString(199),
        AVLoadString(200), AVLoadString(201), AVLoadString(202), nullptr,
    };
    return messages;
}

const docsec::SecurityTexts& AVSecurityTexts()
{
    static const docsec::SecurityTexts texts{
        {AVLoadString(kAVStrPrintingNone), AVLoadString(2919), AVLoadString(2920)},
        {AVLoadString(kAVStrChangesNone), AVLoadString(kAVStrChangesPages), AVLoadString(2901), AVLoadString(2902),
         AVLoadString(2903)},
        {AVLoadString(kAVStrAlgorithmAes), AVLoadString(2905), AVLoadString(2906)},
        {AVLoadString(kAVStrEncryptAll), AVLoadString(2908), AVLoadString(kAVStrEncryptAttachments)},
        AVLoadString(kAVStrSamePasswords),
        AVLoadString(kAVStrNoOpenPassword),
        AVLoadString(kAVStrUserPasswordMismatch),
        AVLoadString(kAVStrNoPermissionsPassword),
        AVLoadString(kAVStrOwnerPasswordMismatch),
    };
    return texts;
}
