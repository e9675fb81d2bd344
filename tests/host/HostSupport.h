#pragma once
// The host's tests run the main program's logic against the real core, loaded
// once per process through the host's own binding (as the program does), with
// a stand-in for the windows.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVCoreBinding.h"
#include "host/viewer/CVqAVAlert.h"

namespace hosttest {

// The core, started and bound once; AVHFT and ReservedHFT filled by the host.
struct BoundCore {
    CVqAVCoreBinding binding;
    HFT avBefore = nullptr;        // entry 8 as the core handed it out
    HFT baseBefore[12] = {};       // entries 0 to 11 before the host filled anything
    AVRecordProc coreSlot41 = nullptr;
    AVRecordProc coreSlot42 = nullptr;
    bool ok = false;
    std::string message;

    static BoundCore& Get()
    {
        static BoundCore core;
        return core;
    }

private:
    BoundCore()
    {
        std::string error;
        if (!binding.LoadCore(VQ_TEST_BIN_DIR "/", &error)) {
            message = error;
            return;
        }
        binding.CallInitializeApp();
        if (!binding.BindCoreTables(&message))
            return;
        for (int i = 0; i < 12; ++i)
            baseBefore[i] = binding.BaseTable()[i];
        avBefore = binding.BaseTable()[8];
        coreSlot41 = avBefore[41];
        coreSlot42 = avBefore[42];
        binding.FillAVHFT();
        binding.FillReservedHFT();
        ok = true;
    }
};

// Records what the application asks of the windows; timers are kept, not
// run. Frames are a list whose last made or activated one is active, and
// every change of it is reported as the real tabs report theirs.
class FakeUi : public CVqAVAppUi {
public:
    void AlertNote(const std::string& text) override { alerts.push_back(text); }
    void MessageBox(const std::string& text, const std::string&, bool) override { alerts.push_back(text); }
    bool CreateMainFrame() override { return true; }
    void* MainWindow() override { return this; }
    void ShowMainFrame() override {}
    void BringToFront() override { ++broughtToFront; }
    void SetTimer(unsigned id, unsigned, std::function<void(unsigned)> proc) override { timers[id] = std::move(proc); }
    void KillTimer(unsigned id) override { timers.erase(id); }
    bool MouseIsDown() override { return mouseDown; }
    bool ChooseFilesToOpen(std::vector<std::string>& paths) override
    {
        paths = chosen;
        return !chosen.empty();
    }

    bool CreateDocumentFrame(CVqAVDoc& doc) override
    {
        if (onFrame)
            onFrame(doc);
        frames.push_back(&doc);
        Activate(&doc);
        return true;
    }
    void ActivateDocumentFrame(CVqAVDoc& doc) override { Activate(&doc); }
    void DestroyDocumentFrame(CVqAVDoc& doc) override
    {
        std::erase(frames, &doc);
        if (active == &doc)
            Activate(frames.empty() ? nullptr : frames.back());
    }
    bool RunPasswordDialog(ASInt16 mode, const std::string& prompt, std::string& password) override
    {
        promptModes.push_back(mode);
        prompts.push_back(prompt);
        if (passwords.empty())
            return false;
        const std::optional<std::string> answer = passwords.front();
        passwords.erase(passwords.begin());
        if (!answer)
            return false;
        password = *answer;
        return true;
    }
    bool ChooseSavePath(const std::string& suggested, std::string& path) override
    {
        suggestedSavePaths.push_back(suggested);
        path = savePath;
        return !savePath.empty();
    }
    AVSaveAnswer AskSaveChanges(const std::string& name) override
    {
        asked.push_back(name);
        return saveAnswer;
    }

    void UpdateProgress(const CVqASProgressMonitor& state) override { progressUpdates.push_back(&state); }
    int ProgressElementWidth() override { return elementWidth; }
    int StatusTextWidth(const std::string& text) override { return static_cast<int>(text.size()) * 6; }
    AVModifierKeys ModifierKeys() override { return keys; }
    bool MiddleButtonIsDown() override { return middleDown; }
    AVCursor Cursor(const AVCursorSpec& spec) override
    {
        cursorSpecs.push_back(spec);
        return reinterpret_cast<AVCursor>(cursorSpecs.size());
    }
    AVCursor SetCursor(AVCursor cursor) override { return std::exchange(cursor_, cursor); }
    AVCursor CurrentCursor() override { return cursor_; }

    void SetFrameCaption(const std::string& caption) override { captions.push_back(caption); }
    void ShowFormsInfoBar(ASInt32 kind) override { infoBar = kind; }
    void HideInfoBar() override { infoBar = 0; }
    void CheckToolButton(AVTool tool) override { checkedTool = tool; }
    void SetColorScheme(ASInt32 style) override { colorStyle = style; }
    unsigned AllowedTabGroupCommands() override { return allowedGroups; }
    bool RunTabGroupCommand(ASInt32 command) override
    {
        groupCommands.push_back(command);
        return true;
    }
    bool StartProgram(const std::string& program, const std::vector<std::string>& args) override
    {
        started.emplace_back(program, args);
        startedInput.emplace_back();
        return startSucceeds;
    }
    bool StartProgramWithInput(const std::string& program, const std::vector<std::string>& args,
                               const std::string& input) override
    {
        started.emplace_back(program, args);
        startedInput.push_back(input);
        return startSucceeds;
    }
    bool OpenWithDesktop(const std::string& target) override
    {
        opened.push_back(target);
        return openSucceeds;
    }
    bool RunGoToDialog(ASCab cab) override { return goToDialog && goToDialog(cab); }
    bool RunWebLinkDialog(ASCab cab) override { return webLinkDialog && webLinkDialog(cab); }
    bool RunGoToRemoteDialog(CosObj action) override { return remoteDialog && remoteDialog(action); }
    CVqObjPropsSheetWindow* ObjPropsSheet(bool create) override
    {
        if (!sheet && create)
            sheet = makeSheet ? makeSheet() : nullptr;
        return sheet;
    }
    bool ChooseFileToLaunch(std::string& path) override
    {
        path = launchChoice;
        return !launchChoice.empty();
    }
    std::string FrameLayout() override { return layout; }
    void LoadFrameLayout(const std::string& text) override { loadedLayout = text; }
    std::string TabGroups() override { return groups; }
    void LoadTabGroups(const std::string& text) override { loadedGroups = text; }
    void Beep() override { ++beeps; }
    ASInt32 RunAlert(const AVAlertRequest& alert) override
    {
        alertRequests.push_back(alert);
        return alertAnswer;
    }
    bool SetAccelerators(const std::vector<AVAccelerator>& table) override
    {
        if (!acceleratorsTaken)
            return false;
        accelerators = table;
        return true;
    }
    void PopUpMenu(AVMenu menu, ASInt32 x, ASInt32 y) override { popUps.push_back({menu, x, y}); }
    ASInt32 TrackPopupMenu(AVMenu menu, ASInt32 x, ASInt32 y) override
    {
        popUps.push_back({menu, x, y});
        return trackAnswer;
    }
    bool InstallDialogKeyHook() override
    {
        if (!hookInstalls)
            return false;
        ++hooksInstalled;
        return true;
    }
    ASInt32 RemoveDialogKeyHook() override
    {
        ++hooksRemoved;
        return hookRemoveError;
    }

    // The update check's windows. A progress window records its steps and
    // cancels itself after cancelAfterPumps pumps (-1: never).
    struct Progress : UpdateProgressWindow {
        FakeUi& ui;
        explicit Progress(FakeUi& owner) : ui(owner) {}
        void StepProgress(int n) override
        {
            ui.progress.Step(n);
            ui.progressSteps.push_back(ui.progress.Position());
        }
        void CompleteProgress() override
        {
            ui.progress.Complete();
            ui.progressSteps.push_back(ui.progress.Position());
        }
        bool IsGoingOn() const override { return ui.cancelAfterPumps < 0 || ui.pumps < ui.cancelAfterPumps; }
        void Pump() override { ++ui.pumps; }
    };
    std::unique_ptr<UpdateProgressWindow> OpenUpdateProgress() override
    {
        ++progressWindows;
        progress = {};
        return std::make_unique<Progress>(*this);
    }
    void ShowUpdateOffer(const UpdateOffer& offer, ASCab) override { offers.push_back(offer); }
    void ShowNoUpdate() override { ++noUpdateShown; }
    bool AskMakeDefaultViewer(bool& always) override
    {
        ++defaultViewerAsked;
        always = answerAlways;
        return answerYes;
    }
    void ShowPreferences(ASInt32 startPanel) override { preferencesShown.push_back(startPanel); }
    void ShowAbout() override { ++aboutShown; }
    void ShowDocumentProperties(ASInt32 startTab) override
    {
        propertiesShown.push_back(startTab);
        if (onProperties)
            onProperties();
    }
    void SetExtendedTooltips(bool on) override { tooltipStyles.push_back(on); }
    bool SetClipboardImage(ASInt32 width, ASInt32 height, const unsigned char* pixels, ASInt32 stride) override
    {
        clipboardImage = {width, height};
        clipboardPixel = pixels && width > 0 && height > 0 ? *reinterpret_cast<const std::uint32_t*>(pixels) & 0xFFFFFF : 0;
        (void)stride;
        return true;
    }
    void SendDeleteKey() override { ++deleteKeys; }
    bool SetClipboardText(const std::string& text) override
    {
        clipboard = text;
        return clipboardWorks;
    }
    bool GetClipboardText(std::string& text) override
    {
        text = clipboard;
        return clipboardWorks;
    }

    std::vector<std::string> chosen;  // what the open-file dialog answers
    std::vector<std::string> alerts;
    std::map<unsigned, std::function<void(unsigned)>> timers;
    int broughtToFront = 0;
    bool mouseDown = false;
    bool middleDown = false;

    std::vector<CVqAVDoc*> frames;
    CVqAVDoc* active = nullptr;
    // Runs when a document's frame is made (a test gives its view a window).
    std::function<void(CVqAVDoc&)> onFrame;
    // Answers of the password prompt, in turn; nullopt cancels. None left:
    // cancelled.
    std::vector<std::optional<std::string>> passwords;
    std::vector<ASInt16> promptModes;
    std::vector<std::string> prompts;  // what each prompt said above the box
    std::string savePath;  // what Save As answers; empty cancels
    std::vector<std::string> suggestedSavePaths;
    AVSaveAnswer saveAnswer = AVSaveAnswer::Discard;
    std::vector<std::string> asked;
    std::vector<const CVqASProgressMonitor*> progressUpdates;
    int elementWidth = 200;
    AVModifierKeys keys;
    std::vector<AVCursorSpec> cursorSpecs;
    std::vector<std::string> captions;
    ASInt32 infoBar = -1;  // -1 never touched, 0 hidden, else the notice shown
    AVTool checkedTool = nullptr;
    ASInt32 colorStyle = -1;
    unsigned allowedGroups = 0;
    std::vector<ASInt32> groupCommands;
    std::vector<std::pair<std::string, std::vector<std::string>>> started;
    std::vector<std::string> startedInput;  // what each start read on its standard input
    std::vector<std::string> opened;  // what went to the desktop's handler
    bool openSucceeds = true;
    // The action dialogs: what the user does in them (none: Cancel).
    std::function<bool(ASCab)> goToDialog, webLinkDialog;
    std::function<bool(CosObj)> remoteDialog;
    std::string launchChoice;  // the file chosen for a Launch; empty cancels
    // The properties sheet's window, made on first use by makeSheet.
    CVqObjPropsSheetWindow* sheet = nullptr;
    std::function<CVqObjPropsSheetWindow*()> makeSheet;
    bool startSucceeds = true;
    std::string layout, groups;  // what the windows answer when asked
    std::string loadedLayout, loadedGroups;
    int beeps = 0;
    std::vector<AVAlertRequest> alertRequests;
    ASInt32 alertAnswer = 0;  // the button pressed; 0 closes the alert with Escape
    bool acceleratorsTaken = true;
    std::vector<AVAccelerator> accelerators;
    struct PopUp {
        AVMenu menu;
        ASInt32 x, y;
    };
    std::vector<PopUp> popUps;
    std::pair<ASInt32, ASInt32> clipboardImage{0, 0};
    std::uint32_t clipboardPixel = 0;
    int deleteKeys = 0;
    ASInt32 trackAnswer = 0;  // the command a tracked menu answers
    bool hookInstalls = true;
    int hooksInstalled = 0;
    int hooksRemoved = 0;
    ASInt32 hookRemoveError = 0;

    int progressWindows = 0;
    UpdateProgressState progress;
    std::vector<int> progressSteps;  // the bar's position after each step
    int pumps = 0;
    int cancelAfterPumps = -1;
    std::vector<UpdateOffer> offers;
    int noUpdateShown = 0;
    int defaultViewerAsked = 0;
    bool answerYes = false;     // the default-viewer question's answer
    bool answerAlways = true;   // and its box
    std::vector<ASInt32> preferencesShown;  // the start panel of each
    int aboutShown = 0;
    std::vector<ASInt32> propertiesShown;  // the start tab of each
    std::function<void()> onProperties;    // what the user does in the dialog
    std::vector<bool> tooltipStyles;  // true extended, false plain
    std::string clipboard;  // UTF-8
    bool clipboardWorks = true;

private:
    void Activate(CVqAVDoc* doc)
    {
        if (doc == active)
            return;
        CVqAVDoc* previous = std::exchange(active, doc);
        CVqAVApp::Current()->OnFrameActivation(doc, previous);
    }
    AVCursor cursor_ = nullptr;
};

// A fresh application object over the bound core.
class HostTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(BoundCore::Get().ok) << BoundCore::Get().message; }

    FakeUi ui;
    CVqAVApp app{ui};
};

}  // namespace hosttest
