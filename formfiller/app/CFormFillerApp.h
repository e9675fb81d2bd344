#pragma once
// The form filler's application object: start-up in its fixed order (log,
// core, command line, single instance, settings, frame), the pending-open
// list, the hand-over from later starts, and shutdown. The windows are
// behind CFormFillerUi, so tests drive all of it without a display.

#include <mutex>
#include <string>
#include <vector>

#include "Libraries/CoreBinding/CVqCoreBinding.h"
#include "formfiller/app/CFormwiseHandOver.h"
#include "formfiller/app/CFormwiseLog.h"
#include "formfiller/app/CMyCommandLineInfo.h"
#include "platform/ui/model/VqUiRecentFiles.h"

// One form window and the file it was opened for, from the window's making
// until it is destroyed.
struct OpenRequest {
    int id = 0;
    std::string path;
    std::string fileName;  // name and extension; the window's title
    std::string password;
    void* childFrame = nullptr;  // the window, not owned
    int origin = OriginCommandLine;
};

class CFormFillerUi {
public:
    virtual ~CFormFillerUi() = default;
    // A box with an OK button.
    virtual void MessageBox(const std::string& text, const std::string& caption) = 0;
    virtual bool CreateMainFrame() = 0;
    virtual void ShowMainFrame() = 0;
    // Restores the frame when it is minimised and brings it to the front.
    virtual void RaiseMainFrame() = 0;
    // Command 1036 to the main frame: the pending list opens once the event
    // loop runs.
    virtual void PostOpenPendingList() = 0;

    // A new form window titled fileName; null when it cannot be made.
    virtual void* CreateChildFrame(const std::string& fileName) = 0;
    virtual void ActivateChildFrame(void* child) = 0;
    // The window's title (its tab) names fileName now.
    virtual void SetChildTitle(void* child, const std::string& fileName) = 0;
    // Asks the window to open request id once the event loop runs; false
    // when that cannot be queued.
    virtual bool PostOpenRequest(void* child, int id) = 0;
    // The status bar shows while documents are open.
    virtual void SetDocumentsPresent(bool present) = 0;
    virtual void RecentFilesChanged(const std::vector<std::string>& paths) = 0;
    virtual void ShowAboutBox() = 0;
    // The Open dialog: false when cancelled; fileName is the chosen name.
    virtual bool ChooseFileToOpen(std::string& path, std::string& fileName) = 0;
};

class CFormFillerApp {
public:
    static constexpr const char* kTitle = "Formwise";
    static constexpr const char* kSettingsKey = "Software\\BOLM PDF\\Formwise\\Settings";
    static constexpr int kOpenPendingListCommand = 1036;
    // How long a later start waits for a first instance that is still
    // starting to listen.
    static constexpr int kHandOverWaitMs = 10000;

    struct Options {
        std::vector<std::string> args;  // the program's name first
        std::string binFolder;          // where the core lies; ends with '/'
        // What standard input handed over, when the arguments ask for it
        // (passwords, CMyCommandLineInfo).
        std::string input;
    };

    // Reads the log's settings, as the program's object does when it is made.
    explicit CFormFillerApp(CFormFillerUi& ui);
    ~CFormFillerApp();
    CFormFillerApp(const CFormFillerApp&) = delete;
    CFormFillerApp& operator=(const CFormFillerApp&) = delete;

    // True when the event loop should run. False for a later start (its files
    // handed over: Forwarded()) and for a start that failed.
    bool InitInstance(const Options& options);
    int ExitInstance();
    bool Forwarded() const { return mForwarded; }

    // The first instance's socket: takes what later starts sent (the frame
    // calls it from a timer; it never waits).
    void PollHandOver();
    // One hand-over message arrived: its files become the pending list, the
    // frame comes to the front and the list is posted to open.
    void OnCheckItsMe(const std::string& message);

    const CFormwiseLog& Log() const { return mLog; }
    std::vector<PendingOpen>& PendingList() { return mPending; }
    const CVqCoreBinding& Binding() const { return mBinding; }
    bool IsFirstInstance() const { return mFirst; }
    // E-mail is on for the run: the start found the mail helper.
    bool MailLoggedOn() const { return m_bMailLoggedOn; }

    // "5.0.0.0": the program's version, the build's as the main program
    // reads it.
    static std::string GetProgramVersion();

    // Where forms open: the request's window, or the window already showing
    // that file (the same file however its path is spelt) comes to the front.
    // False only when no window could be made.
    bool OpenOrActivateDocument(const std::string& path, const std::string& fileName, const std::string& password,
                                int origin);
    // A form or form data file's name: fileName is its name and extension.
    static bool CheckFormFileName(const std::string& path, std::string& fileName);
    bool GetOpenFileData(int id, OpenRequest& out) const;
    // The window of request id is gone.
    void RemoveChildEntry(int id);
    // The form of request id was saved as path: the request, and so the
    // same-file check and the window's title, follow it.
    void RenameRequest(int id, const std::string& path, const std::string& fileName);
    std::vector<OpenRequest> OpenRequests() const;
    // Opens the pending-open list (command 1036) and empties it.
    void OnUserGetList();
    // The Open dialog (PDF and FDF).
    void OnFileOpen();
    // Files dropped on the frame: the forms among them open.
    void OnDropFiles(const std::vector<std::string>& paths);
    // Entry index of the recent-file list; a file that is gone leaves the
    // list and opens nothing (false).
    bool OpenRecentFile(std::size_t index);
    bool OpenDocumentFile(const std::string& path);
    // The help document opens as a form; without one, the About box.
    void OnHelp();
    const vq::ui::RecentFileList& RecentFiles() const { return mRecent; }
    static constexpr const char* kRecentFilesKey = "Software\\BOLM PDF\\Formwise\\Recent File List";
    static constexpr std::size_t kRecentFileCount = 4;

private:
    // False when this start ends here (its files handed over, or not
    // deliverable); true when the first ended meanwhile and this start is
    // the first now.
    bool HandOverToFirst();
    void LoadRecentFiles();
    void SaveRecentFiles();

    CFormFillerUi& mUi;
    CFormwiseLog mLog;
    CVqCoreBinding mBinding;
    CFormwiseInstance mInstance;
    std::vector<PendingOpen> mPending;
    mutable std::mutex mRequestLock;
    std::vector<OpenRequest> mRequests;
    vq::ui::RecentFileList mRecent{kRecentFileCount};
    int mNextRequestId = 0;
    bool mForwarded = false;
    bool mFirst = false;
    bool mListenFailed = false;
    unsigned mListenError = 0;
    bool m_bMailAvailable = false;
    bool m_bMailLoggedOn = false;
};
