#pragma once
// The scan plug-in's windows over their window-free models: the settings
// dialog (hidden, its modal loop still running, while a source works), the
// two "Scan complete" prompts, the insert dialog and the source's options
// dialog. The entry source hands them to the plug-in.

namespace v5scan2pdf {

class ScanWindows;

// The windows of the running program; one for the process.
ScanWindows* ProgramScanWindows();

// Control ids the window tests drive.
enum ScanControlId : int {
    kIdScanScanner = 1010,
    kIdScanSheets = 1012,
    kIdScanDestination = 1014,
    kIdScanOpen = 1015,
    kIdScanColor = 1018,
    kIdScanMonochrome = 1019,
    kIdScanLevel = 1022,
    kIdScanSlider = 1024,
    kIdScanFile = 1055,
    kIdScanStart = 1001,
    kIdPromptFinish = 1031,
    kIdPromptFront = 1032,
    kIdPromptDuplexFront = 1037,
    kIdPromptBack = 1038,
    kIdInsertLocation = 1049,
    kIdInsertFirst = 1051,
    kIdInsertLast = 1052,
    kIdInsertPage = 1053,
    kIdInsertNumber = 1042,
    kIdInsertCount = 1045,
    // The options dialog: the control of entry i is kIdOptionFirst + i.
    kIdOptionFirst = 1100,
};

// The dialogs' template ids.
enum ScanDialogId : int {
    kDialogFrontsPrompt = 102,
    kDialogDuplexPrompt = 103,
    kDialogSettings = 104,
    kDialogInsert = 105,
    kDialogOptions = 106,
    kDialogTransfer = 107,
};

}  // namespace v5scan2pdf
