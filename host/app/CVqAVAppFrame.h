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

class CVqAVApp;

class CVqAVAppFrame {
public:
    // Command ids the frame carries out.
    enum Command : ASInt32 {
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
        kCmdLookLuna = 32876,
        kCmdLookBlack = 32877,
        kCmdLookAqua = 32878,
        kCmdLookSilver = 32879,
        kCmdHelpAbout = 33037,
        kCmdFullScreen = 33067,
        kCmdFileOpen = 57601,
        kCmdFileClose = 57602,
        kCmdFileSave = 57603,
        kCmdFileSaveAs = 57604,
        kCmdAppAbout = 57664,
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

    // The form program: the machine setting "formexepath" when it is set,
    // else Formwise beside this program (binFolder ends with '/').
    static std::string FormProgramPath(const std::string& binFolder);
    // Its arguments: the document's path, then the password as an option
    // when there is one. Each is one argument: no character of either is
    // interpreted.
    static std::vector<std::string> FormProgramArguments(const std::string& path, const std::string& password);

    // The workspace: the docking layout is applied before the frame shows,
    // the tab groups once the start's documents are open; both are kept as
    // the frame closes.
    void LoadDockState();
    void RestoreTabGroups();
    void SaveWorkspace();

private:
    void BindCommands();
    bool HasActiveFile() const;

    CVqAVApp& mApp;
    CVqAVCommandTable mCommands;
    ASInt32 mLook = kCmdLookLuna;
};
