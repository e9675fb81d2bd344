#pragma once
// The main frame's own logic, without windows: its command table and the
// commands it carries out itself (the application look, the file commands,
// the tab groups, the status bar, the information bar, the form program,
// the bookmark at the current view, Preferences and About), and the
// workspace values it keeps between runs (the look, the docking layout, the
// tab groups). The window layer (CVqAVAppUi) binds its toolkit's commands
// to the table and does what only a window can.

#include <string>
#include <vector>

#include "core/hft/VqTypes.h"
#include "host/app/CVqAVCommandTable.h"
#include "host/viewer/CVqAVBars.h"
#include "host/viewer/CVqAVFindText.h"
#include "host/viewer/CVqAVRibbonBar.h"
#include "host/viewer/CVqAVStatusBar.h"

class CVqAVApp;

// One entry of the frame's key table, in the form the toolkit's accelerator
// tables take.
enum AVAccelFlag : ASUns8 {
    kAVAccelVirtKey = 0x01,
    kAVAccelShift = 0x04,
    kAVAccelControl = 0x08,
    kAVAccelAlt = 0x10,
};
struct AVAccelerator {
    ASUns8 flags = 0;     // AVAccelFlag bits
    ASUns16 key = 0;      // the key's character, upper case
    ASUns16 command = 0;  // the low 16 bits of the command id
    bool operator==(const AVAccelerator&) const = default;
};

class CVqAVAppFrame {
public:
    // Command ids the frame carries out.
    enum Command : ASInt32 {
        // The focus annotation's commands.
        kCmdAnnotProperties = 109,
        kCmdAnnotDelete = 110,
        kCmdAnnotTogglePopup = 111,
        kCmdAnnotResetPopup = 113,
        kCmdAnnotReply = 329,
        kCmdToggleCommentsList = 331,
        kCmdAnnotDefaults = 332,
        kCmdAddBookmark = 115,
        kCmdPreferences = 137,
        kCmdFillOutForm = 319,
        kCmdHideInfoBar = 321,
        kCmdAcroFormsOptions = 322,
        kCmdXfaFormsOptions = 323,
        kCmdUnsupportedFormHelp = 325,
        kCmdNewVerticalTabGroup = 32838,
        kCmdNewHorizontalTabGroup = 32839,
        kCmdMoveToPreviousTabGroup = 32840,
        kCmdCancelTabDrop = 32841,
        kCmdMoveToNextTabGroup = 32842,
        kCmdPreviousView = 32857,
        kCmdNextView = 32858,
        kCmdLookLuna = 32876,
        kCmdLookBlack = 32877,
        kCmdLookAqua = 32878,
        kCmdLookSilver = 32879,
        kCmdLayoutButton = 32848,
        kCmdFitButton = 32849,
        kCmdLayoutSingle = 32887,
        kCmdLayoutContinuous = 32888,
        kCmdLayoutFacingContinuous = 32889,
        kCmdLayoutFacing = 32890,
        kCmdAddNote = 32891,
        kCmdZoomIn = 33013,
        kCmdZoomOut = 33014,
        kCmdZoomToolButton = 33015,
        kCmdActualSize = 33021,
        kCmdFitPage = 33022,
        kCmdFitWidth = 33023,
        // The help menu's entries.
        kCmdHelpGuide = 33026,
        kCmdHelpKnowledgeBase = 33028,
        kCmdHelpSupport = 33031,
        kCmdHelpUpdates = 33033,
        kCmdHelpWebsite = 33036,
        kCmdRotateClockwise = 33065,
        kCmdRotateCounterClockwise = 33066,
        // The tools split button, then the tools 33093 to 33098.
        kCmdToolsButton = 33092,
        kCmdToolWidget = 33098,
        kCmdDeleteKey = 33105,
        kCmdEditClear = 57632,
        kCmdEditClearAll = 57633,
        kCmdEditCopy = 57634,
        kCmdEditCut = 57635,
        kCmdEditPaste = 57637,
        kCmdEditSelectAll = 57642,
        kCmdHelpAbout = 33037,
        kCmdFullScreen = 33067,
        kCmdFileOpen = 57601,
        kCmdFileClose = 57602,
        kCmdFileSave = 57603,
        kCmdFileSaveAs = 57604,
        kCmdFilePrint = 57607,
        // The entries of the recent-file list, newest first.
        kCmdRecentFileFirst = 57616,
        kCmdRecentFileLast = 57619,
        kCmdEditUndo = 57643,
        kCmdEditRedo = 57644,
        kCmdAppAbout = 57664,
        kCmdAppExit = 57665,
        kCmdDocumentProperties = 57666,
        kCmdToggleStatusBar = 59393,
    };
    // Where the workspace values live in the user's settings.
    static constexpr const char* kWorkspaceKey = "Software\\Velto5\\Velto PDF Professional\\Settings";
    // Where the install location of the form program is read (machine).
    static constexpr const char* kInstallKey = "SOFTWARE\\BOLM PDF\\Velto PDF Professional\\5.0\\Settings";

    explicit CVqAVAppFrame(CVqAVApp& app);
    CVqAVAppFrame(const CVqAVAppFrame&) = delete;
    CVqAVAppFrame& operator=(const CVqAVAppFrame&) = delete;

    CVqAVCommandTable& Commands() { return mCommands; }
    // The ribbon bar and its registry.
    CVqAVRibbonBar& Ribbon() { return mRibbon; }
    // The status bar, the find bar's search, and the navigation and review
    // bars.
    CVqAVStatusBar& StatusBar() { return mStatusBar; }
    CVqAVFindText& Find() { return mFind; }
    CVqAVOutlookBar& OutlookBar() { return mOutlookBar; }
    CVqAVReviewBar& ReviewBar() { return mReviewBar; }

    // The window exists: reads the stored look and applies it.
    void OnCreate();

    // The look's command id (32876 to 32879), and the colour style it
    // stands for (32877 1, 32878 2, 32879 3, any other 0).
    ASInt32 ApplicationLook() const { return mLook; }
    static ASInt32 LookStyle(ASInt32 lookCommand);
    // Applies and stores a look command.
    void SetApplicationLook(ASInt32 lookCommand);

    // Command 319: hands the active document to the form program, with the
    // password it was opened with, once it has closed here.
    void FillOutForm();
    // Command 321: hides the information bar for the active document.
    void HideInformationBar();
    // Command 115: a bookmark at the current view of the active document,
    // through the bookmarks plug-in.
    void AddBookmark();

    // The help button's menu, and its entries (33026 to 33037; ids of the
    // range without an entry do nothing).
    void ShowHelpMenu();
    void Help(ASInt32 id);
    // Where the user guide lies: Help/ beside the program.
    std::string UserGuidePath() const;
    static constexpr const char* kUserGuideMissing =
        "Cannot find the Velto PDF Professional user guide on your computer. "
        "Please visit the Velto PDF website for the online version.";

    // The form program: the machine setting "formexepath" when it is set,
    // else Formwise beside this program (binFolder ends with '/').
    static std::string FormProgramPath(const std::string& binFolder);
    // How it starts on a document: the arguments are the document's path
    // (one argument: no character of it is interpreted), then "-" when there
    // is a password, which the program reads on its standard input, ended
    // by a NUL. The argument list is every local user's to read: the
    // password never stands in it.
    struct FormProgramStart {
        std::vector<std::string> args;
        std::string input;
    };
    static FormProgramStart FormProgramHandOver(const std::string& path, const std::string& password);

    // The frame's one key table: the keys of its own commands, then those
    // the tools, the status bar's menus, menu items and ribbon elements (the
    // plug-ins' too) name; an entry is never taken out again. Where two
    // entries have the same key, the first whose command is enabled runs.
    const std::vector<AVAccelerator>& Accelerators() const { return mAccelerators; }
    // The entry for a shortcut: modifier flags 0x01 give Shift, any of 0x02
    // to 0x10 Control; nothing gives Alt.
    static AVAccelerator MakeAccelerator(ASInt32 command, char key, ASUns16 modifiers);
    // Appends the entry (no check for the same key; the same entry is not
    // added twice) and installs the longer table; false, with the old table
    // in place, when it cannot be installed.
    bool AddAccelerator(ASInt32 command, char key, ASUns16 modifiers);

    // The workspace: the docking layout is applied before the frame shows,
    // the tab groups once the start's documents are open; both are kept as
    // the frame closes, with the ribbon's state.
    void LoadDockState();
    void RestoreTabGroups();
    void SaveWorkspace();

private:
    void BindCommands();
    void BindViewCommands();
    bool HasActiveFile() const;

    CVqAVApp& mApp;
    CVqAVCommandTable mCommands;
    CVqAVRibbonBar mRibbon{mApp};
    CVqAVStatusBar mStatusBar{mApp};
    CVqAVFindText mFind{mApp};
    CVqAVOutlookBar mOutlookBar{mApp};
    CVqAVReviewBar mReviewBar{mApp};
    ASInt32 mLook = kCmdLookLuna;
    std::vector<AVAccelerator> mAccelerators;
};
