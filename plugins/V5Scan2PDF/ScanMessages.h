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

}  // namespace v5scan2pdf
