#pragma once
// The form filler's application object: start-up in its fixed order (log,
// core, command line, single instance, settings, frame), the pending-open
// list, the hand-over from later starts, and shutdown. The windows are
// behind CFormFillerUi, so tests drive all of it without a display.

#include <string>
#include <vector>

#include "Libraries/CoreBinding/CVqCoreBinding.h"
#include "formfiller/app/CFormwiseHandOver.h"
#include "formfiller/app/CFormwiseLog.h"
#include "formfiller/app/CMyCommandLineInfo.h"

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

    // "5.0.0.0": the program's version.
    static std::string GetProgramVersion();

private:
    // False when this start ends here (its files handed over, or not
    // deliverable); true when the first ended meanwhile and this start is
    // the first now.
    bool HandOverToFirst();

    CFormFillerUi& mUi;
    CFormwiseLog mLog;
    CVqCoreBinding mBinding;
    CFormwiseInstance mInstance;
    std::vector<PendingOpen> mPending;
    int mNextRequestId = 0;
    bool mForwarded = false;
    bool mFirst = false;
    bool mListenFailed = false;
    unsigned mListenError = 0;
    bool m_bMailAvailable = false;
    bool m_bMailLoggedOn = false;
};
