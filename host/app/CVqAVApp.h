#pragma once
// The application object of the main program: owns, for the whole run, the
// bound core library and renderer, the filled viewer table, the plug-ins, the
// registries that they fill, the host notification registry, the preference
// store and the single-instance channel. InitInstance starts all of it in
// order; ExitInstance takes it down in order.
//
// The windows are reached through CVqAVAppUi, so start-up runs the same with
// the real frame and with a test's stand-in.

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/app/CVqAVCoreBinding.h"
#include "host/app/CVqAVNotificationRegistry.h"
#include "host/app/CVqAVPlugInManager.h"
#include "host/app/CVqAVPreferenceStore.h"
#include "host/app/CVqAVRegistries.h"
#include "host/app/CVqAVSingleInstance.h"

class CVqAVAppUi {
public:
    virtual ~CVqAVAppUi() = default;
    // An alert with an OK button (start-up failures).
    virtual void AlertNote(const std::string& text) = 0;
    virtual void MessageBox(const std::string& text, const std::string& caption, bool error) = 0;
    // Makes the main frame (not shown yet); false when it cannot be made.
    virtual bool CreateMainFrame() = 0;
    virtual void* MainWindow() = 0;
    virtual void ShowMainFrame() = 0;
    virtual void BringToFront() = 0;
    virtual void SetTimer(unsigned id, unsigned intervalMs, std::function<void(unsigned id)> proc) = 0;
    virtual void KillTimer(unsigned id) = 0;
    virtual bool MouseIsDown() = 0;
    // Opens a document file as a viewer document; null when it cannot (or
    // when there is no viewer to show it).
    virtual AVDoc OpenDocument(const std::string& path) = 0;
    // The open-file dialog (several files, PDF first); false when cancelled.
    virtual bool ChooseFilesToOpen(std::vector<std::string>& paths) = 0;
};

class CVqAVApp {
public:
    static constexpr unsigned kPollTimerId = 3;

    explicit CVqAVApp(CVqAVAppUi& ui);
    ~CVqAVApp();
    CVqAVApp(const CVqAVApp&) = delete;
    CVqAVApp& operator=(const CVqAVApp&) = delete;

    // The application object of this process, null when there is none.
    static CVqAVApp* Current();

    struct Options {
        std::vector<std::string> args;  // the command line, program first
        std::string binFolder;          // where the core and the renderer lie (the program's folder)
        std::string plugInFolder;       // the plug-in folder (binFolder + "plug_ins/")
        SingleInstanceChannel::Timeouts timeouts;
    };
    // 1: the program runs on; 0: it ends (a forwarded command line or a failure).
    ASInt32 InitInstance(const Options& options);
    // Tears down what InitInstance built (only when it finished).
    int ExitInstance();
    bool IsInitialised() const { return mInitialised; }
    // True when InitInstance ended because the first instance took the command line.
    bool Forwarded() const { return mForwarded; }

    // Raises a host notification; 0 when the dispatcher raised.
    ASBool Broadcast(ASInt32 number, std::initializer_list<AVNotificationValue> values = {});

    void ProcessCommandLine(const std::string& text);
    // File > Open: every chosen file, in the dialog's order.
    void OnFileOpen();
    void RunForwardedCommandLine(const std::string& text);
    // Timer 3: takes a command line a later instance has forwarded.
    void PollSingleInstance(unsigned timerId);
    // At idle time: runs the pending registered timer.
    void OnIdle();

    CVqAVRegistries& Registries() { return mRegistries; }
    CVqAVNotificationRegistry& Notifications() { return mNotifications; }
    PreferenceStore& Preferences() { return mPreferences; }
    CVqAVCoreBinding& Binding() { return mBinding; }
    CVqAVPlugInManager& PlugIns() { return mPlugIns; }
    SingleInstanceChannel& Channel() { return mChannel; }
    const std::vector<AVDoc>& Documents() const { return mDocuments; }
    // The identity under which the host registers its own notification procedures.
    void* Owner() { return &mOwnerTag; }

    // Sets the application's active tool and hands it to every open document.
    void SetActiveTool(AVTool tool, ASBool persistent);

private:
    void RegisterOwnNotifications(bool doRegister);
    bool ConvertAndOpen(const std::string& path);
    AVDoc OpenDocumentFile(const std::string& path);
    void CombineFiles(const std::vector<std::string>& paths);

    static void OnDocumentOpened(AVDoc doc, void* clientData);
    static void OnDocumentClosed(AVDoc doc, void* clientData);
    static void OnDocumentActivated(AVDoc doc, void* clientData);
    static void OnPageViewChanged(AVPageView view, ASUns16 how, void* clientData);
    static void OnToolChanged(AVDoc doc, AVTool previous, AVTool next, void* clientData);

    CVqAVAppUi& mUi;
    CVqAVRegistries mRegistries;
    CVqAVNotificationRegistry mNotifications;
    PreferenceStore mPreferences;
    SingleInstanceChannel mChannel;
    CVqAVPlugInManager mPlugIns;
    CVqAVCoreBinding mBinding;
    CVqAVRenderer mRenderer;
    std::vector<AVDoc> mDocuments;
    AVDoc mActiveDoc = nullptr;
    bool mInitialised = false;
    bool mForwarded = false;
    bool mPollTimerSet = false;
    char mOwnerTag = 0;
};
