#pragma once
// The texts the scan engine shows through its client's alerts.

namespace v5scan2pdf {

// The maker's support page, which several messages end with.
inline constexpr const char* kScanSupportAddress = "https://www.veltopdf.com/support/";

// No source manager on this system (SANE does not start).
inline constexpr const char* kMsgSourceManagerError =
    "Velto PDF Professional has encountered an error while attempting to open \n \t\t\t\tthe scanner's source "
    "manager.  Please ensure that your scanner has been\n \t\t\t\tupdated with the latest drivers before "
    "rescanning.  If this error\n \t\t\t\tcontinues to occur please contact our support team at "
    "https://www.veltopdf.com/support/.";
// The source does not open.
inline constexpr const char* kMsgSourceOpenFailed =
    "Initialization of scanner faild!\nPlease, check your installation of scanner.";
// The source does not start a batch.
inline constexpr const char* kMsgSourceEnableFailed =
    "Initialing of scanner faild!\nPlease, check your installation of scanner.";
// The source cannot describe the page it is about to send.
inline constexpr const char* kMsgScannedImageEmpty =
    "The scanned image is empty or corrupted.  Please ensure that you have\n \t\t\t\tselected an appropriate area "
    "of the page to scan and restart the\n \t\t\t\tscanning process.";

// The page's bitmap cannot be kept or written (%s: the front file).
inline constexpr const char* kMsgCannotSaveOutput =
    "Velto PDF Professional cannot save the scanned output to file,\n \t\t\t\t\t%s. Please ensure that you have "
    "appropriate write\n \t\t\t\t\tprivileges to the containing folder.  If the problem persists, please\n "
    "\t\t\t\t\tcontact your system administrator.\n";
// The BMP copy cannot be read back (%s: the front file).
inline constexpr const char* kMsgCannotOpenTemp =
    "Velto PDF Professional cannot open the temporary image file \n \t\t\t\t\t\t%s. Please ensure that you have "
    "adequate read access to \n \t\t\t\t\t\tthis file and its containing folder.  If the problem persists, please "
    "\n \t\t\t\t\t\tcontact your system administrator.";
// The TIFF or JPEG file cannot be written (%s: that file).
inline constexpr const char* kMsgCannotSaveTemp =
    "Velto PDF Professional cannot save the temporary image file to\n \t\t\t\t\t\t\t\t\t%s.  Please ensure that "
    "you have adequate write and modify\n \t\t\t\t\t\t\t\t\taccess to this file and its containing folder.  If the "
    "problem persists,\n \t\t\t\t\t\t\t\t\tplease contact your system administrator.";
// The page's image file cannot be made into a page.
inline constexpr const char* kMsgConversionError =
    "Velto PDF Professional has encountered an error attempting to convert \n \t\t\t\t\tthe scanned image to PDF.  "
    "Please close Velto PDF Professional and\n \t\t\t\t\treattempt the scanning process.  If you continue to "
    "experience problems\n \t\t\t\t\tplease contact our support team at https://www.veltopdf.com/support/";
// Finishing fronts and backs without a front document (%s: the front file).
inline constexpr const char* kMsgCannotConvert =
    "Velto PDF Professional cannot convert the scanned image file to PDF.\n \t\t\t\t\t\tPlease ensure that you "
    "have adequate write permissions to the containing\n \t\t\t\t\t\tfolder %s. If the problem persists, please "
    "contact your\n \t\t\t\t\t\tsystem administrator.";
// The result cannot be opened or inserted.
inline constexpr const char* kMsgInternalError =
    "Velto PDF Professional has encountered an internal error.  Please\n \t\t\t\trestart Velto PDF Professional "
    "before reattempting to scan this document.";
// The temporary folder cannot be named: the run cannot start.
inline constexpr const char* kMsgNoTempFolder =
    "Velto PDF Professional cannot find a private folder for the scanned images.";
// The insert dialog's page number out of the target's pages (%d: the count).
inline constexpr const char* kMsgInsertPageRange = "Please enter an integer between 1 and %d.";

// The dialogs' texts.
inline constexpr const char* kTextFromScanner = "From Scanner";
inline constexpr const char* kTextFromScannerDescription =
    "Turn your paper into electronic documents  that you can archive, mark-up, and share.";
inline constexpr const char* kTextConvert = "Convert";
inline constexpr const char* kTextCreatePdf = "Create PDF";
inline constexpr const char* kTextCreatePdfDescription = "Convert a file to PDF and open it in Velto PDF Professional.";
inline constexpr const char* kTextHeaderTitle = "Scanning paper to PDF";
inline constexpr const char* kTextHeaderDescription =
    "Use the image compression settings to determine the quality and file size of the PDF files you create.";
inline constexpr const char* kTextCaption = "Create PDF From Scanner";
inline constexpr const char* kTextNewScannedName = "New Scanned Document.pdf";
inline constexpr const char* kTextPdfFilter = "PDF Documents (*.pdf)|*.pdf|All Files (*.*)|*.*";
inline constexpr const char* kTextExistingFilter = "Velto PDF Files (*.pdf)|*.pdf";
inline constexpr const char* kTextDestinationTitle = "Please select the destination document";
inline constexpr const char* kTextNoScanner = "None";

}  // namespace v5scan2pdf
