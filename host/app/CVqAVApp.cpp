#include "host/app/CVqAVApp.h"

#include <algorithm>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVCommandLine.h"
#include "host/app/VqAVRaise.h"
#include "platform/sys/VqSysPath.h"
#include "platform/sys/VqSysSettings.h"

namespace {

CVqAVApp* gApp = nullptr;

// The toolkit's saved keyboard and toolbar customisations, dropped at every
// start.
constexpr const char* kStaleKitKeys[] = {
    "Software\\Velto5\\Velto PDF Professional\\Settings\\BCGKeyboard-0",
    "Software\\Velto5\\Velto PDF Professional\\Settings\\BCGKeyboard-129",
    "Software\\Velto5\\Velto PDF Professional\\Settings\\BCGToolbarParameters",
};

constexpr const char* kBindCaption = "pimain; PISetupSDK(...)";

// A plug-in service table's slot, null when the plug-in is absent.
template <class Fn>
Fn PlugInSlot(int entry, int selector)
{
    return reinterpret_cast<Fn>(vq::hft::Slot(entry, selector));
}

constexpr int kCreatePDFEntry = 13;
constexpr int kAVDocOpenFromPDDoc = 486;
constexpr int kAVDocSetActiveTool = 538;

}  // namespace

CVqAVApp::CVqAVApp(CVqAVAppUi& ui) : mUi(ui)
{
    gApp = this;
    // A timer message that comes while the mouse button is held down is
    // dropped (a drag is in progress); the others run at the next idle time.
    mRegistries.SetTimerDriver({[this](unsigned id, unsigned ms) {
                                    mUi.SetTimer(id, ms, [this](unsigned fired) {
                                        if (!mUi.MouseIsDown())
                                            mRegistries.TimerFired(fired);
                                    });
                                },
                                [this](unsigned id) { mUi.KillTimer(id); }});
}

CVqAVApp::~CVqAVApp()
{
    mPreferences.Release();
    mChannel.Close();
    mNotifications.Clear();
    if (gApp == this)
        gApp = nullptr;
}

CVqAVApp* CVqAVApp::Current() { return gApp; }

ASInt32 CVqAVApp::InitInstance(const Options& options)
{
    switch (mChannel.Open(JoinCommandLine(options.args), options.timeouts)) {
    case SingleInstanceChannel::Outcome::Forwarded:
        mForwarded = true;
        return 0;
    case SingleInstanceChannel::Outcome::TooLong:
        mUi.MessageBox("The command line is too long to hand to the running Velto PDF Professional; "
                       "no file was opened.",
                       "Velto PDF Professional", true);
        return 0;
    case SingleInstanceChannel::Outcome::First:
    case SingleInstanceChannel::Outcome::Failed:
        break;
    }
    for (const char* key : kStaleKitKeys)
        vq::sys::DeleteKey(vq::sys::Hive::CurrentUser, key);

    std::string error;
    if (!mBinding.LoadCore(options.binFolder, &error)) {
        mUi.AlertNote("Cannot load vpdf.dll");
        return 0;
    }
    mBinding.CallInitializeApp();
    std::string message;
    if (!mBinding.BindCoreTables(&message)) {
        // Nothing past this point may use the tables.
        mUi.MessageBox(message, kBindCaption, true);
        return 0;
    }
    mBinding.FillAVHFT();
    mBinding.FillReservedHFT();

    if (!mRenderer.Load(options.binFolder, &error)) {
        mUi.AlertNote("Cannot load vprender.dll");
        return 0;
    }
    mRenderer.Bind();

    if (!mUi.CreateMainFrame())
        return 0;
    EnsureUserConfigFolder();
    mPreferences.Open();
    mActiveDoc = nullptr;
    mRegistries.SetActiveTool(nullptr);

    VqAVGuardedCall([&] {
        mPlugIns.LoadPlugIns(options.plugInFolder, mUi.MainWindow(), mBinding.BaseTable(),
                             {[this] { mRegistries.BeginJournal(); },
                              [this](bool keep) {
                                  if (keep)
                                      mRegistries.CommitJournal();
                                  else
                                      mRegistries.RollBackJournal();
                              }});
        mPlugIns.StartPlugIns();
    });

    mUi.ShowMainFrame();
    mBinding.CopyPlugInEntries();
    Broadcast(1037);
    RegisterOwnNotifications(true);
    Broadcast(1001);
    ProcessCommandLine(JoinCommandLine(options.args));
    mUi.SetTimer(kPollTimerId, 0, [this](unsigned id) { PollSingleInstance(id); });
    mPollTimerSet = true;
    mChannel.ReleaseLock();
    mInitialised = true;
    return 1;
}

int CVqAVApp::ExitInstance()
{
    if (mInitialised) {
        RegisterOwnNotifications(false);
        mPreferences.Save();
        mPreferences.Release();
        mRegistries.ReleaseAtExit();
        Broadcast(1038);
        Broadcast(1002);
        VqAVGuardedCall([&] { mPlugIns.UnloadPlugIns(); });
        if (mPollTimerSet)
            mUi.KillTimer(kPollTimerId);
        mPollTimerSet = false;
        mRenderer.Unbind();
        mBinding.CallTerminateApp();
        // The core and the renderer stay loaded: plug-ins that stay loaded
        // may still hold their addresses.
        mInitialised = false;
    }
    return 0;
}

ASBool CVqAVApp::Broadcast(ASInt32 number, std::initializer_list<AVNotificationValue> values)
{
    ASBool result = false;
    VqAVGuardedCall([&] { result = mNotifications.Dispatch(number, values.begin(), values.size()); });
    return result;
}

void CVqAVApp::RegisterOwnNotifications(bool doRegister)
{
    struct Row {
        ASInt32 number;
        VqAVNotificationProc proc;
    };
    const Row rows[] = {
        {1005, reinterpret_cast<VqAVNotificationProc>(&OnDocumentOpened)},
        {1009, reinterpret_cast<VqAVNotificationProc>(&OnDocumentClosed)},
        {1003, reinterpret_cast<VqAVNotificationProc>(&OnDocumentActivated)},
        {1015, reinterpret_cast<VqAVNotificationProc>(&OnPageViewChanged)},
        {1039, reinterpret_cast<VqAVNotificationProc>(&OnToolChanged)},
    };
    for (const Row& r : rows)
        VqAVGuardedCall([&] {
            if (doRegister)
                mNotifications.Register(r.number, Owner(), r.proc, nullptr);
            else
                mNotifications.Unregister(r.number, Owner(), r.proc, nullptr);
        });
}

void CVqAVApp::OnDocumentOpened(AVDoc doc, void*)
{
    if (gApp && doc && std::find(gApp->mDocuments.begin(), gApp->mDocuments.end(), doc) == gApp->mDocuments.end())
        gApp->mDocuments.push_back(doc);
}

void CVqAVApp::OnDocumentClosed(AVDoc doc, void*)
{
    if (!gApp)
        return;
    auto& docs = gApp->mDocuments;
    docs.erase(std::remove(docs.begin(), docs.end(), doc), docs.end());
    if (gApp->mActiveDoc == doc)
        gApp->mActiveDoc = nullptr;
}

void CVqAVApp::OnDocumentActivated(AVDoc doc, void*)
{
    if (gApp)
        gApp->mActiveDoc = doc;
}

// The frame's title and bars follow these once the viewer is built.
void CVqAVApp::OnPageViewChanged(AVPageView, ASUns16, void*) {}
void CVqAVApp::OnToolChanged(AVDoc, AVTool, AVTool, void*) {}

void CVqAVApp::SetActiveTool(AVTool tool, ASBool persistent)
{
    mRegistries.SetActiveTool(tool);
    using SetDocTool = ASBool (*)(AVDoc, AVTool, ASBool);
    auto setDocTool = reinterpret_cast<SetDocTool>(vq::hft::Slot(vq::hft::kAVHFT, kAVDocSetActiveTool));
    if (!setDocTool)
        return;
    for (AVDoc doc : std::vector<AVDoc>(mDocuments))
        VqAVGuardedCall([&] { setDocTool(doc, tool, persistent); });
}

void CVqAVApp::ProcessCommandLine(const std::string& text)
{
    CommandLineActions actions;
    actions.open = [this](const std::string& path) { OpenDocumentFile(path); };
    actions.convert = [this](const std::string& path) { ConvertAndOpen(path); };
    actions.combine = [this](const std::vector<std::string>& paths) { CombineFiles(paths); };
    ::ProcessCommandLine(text, actions);
}

AVDoc CVqAVApp::OpenDocumentFile(const std::string& path)
{
    AVDoc doc = nullptr;
    VqAVGuardedCall([&] { doc = mUi.OpenDocument(path); });
    if (doc)
        Broadcast(1005, {doc, 0});
    return doc;
}

bool CVqAVApp::ConvertAndOpen(const std::string& path)
{
    using Convert = PDDoc (*)(const char*);
    using OpenFromPDDoc = AVDoc (*)(PDDoc, ASInt32);
    auto convert = PlugInSlot<Convert>(kCreatePDFEntry, 1);
    if (!convert)
        return false;
    auto open = reinterpret_cast<OpenFromPDDoc>(vq::hft::Slot(vq::hft::kAVHFT, kAVDocOpenFromPDDoc));
    bool opened = false;
    VqAVGuardedCall([&] {
        PDDoc pd = convert(path.c_str());
        if (!pd)
            return;
        if (open) {
            opened = open(pd, 0) != nullptr;
            return;
        }
        // No viewer to show it yet: the converted document is not kept.
        vq::hft::VqPDDocClose(pd);
    });
    return opened;
}

void CVqAVApp::CombineFiles(const std::vector<std::string>& paths)
{
    // The create-PDF plug-in takes the list as an array of path texts.
    using Combine = void (*)(const char* const* paths, ASInt32 count);
    auto combine = PlugInSlot<Combine>(kCreatePDFEntry, 2);
    if (!combine)
        return;
    std::vector<const char*> list;
    for (const std::string& p : paths)
        list.push_back(p.c_str());
    combine(list.data(), static_cast<ASInt32>(list.size()));
}

void CVqAVApp::OnFileOpen()
{
    std::vector<std::string> paths;
    if (!mUi.ChooseFilesToOpen(paths))
        return;
    for (const std::string& path : paths)
        OpenDocumentFile(path);
}

void CVqAVApp::RunForwardedCommandLine(const std::string& text)
{
    ProcessCommandLine(text);
    mUi.BringToFront();
}

void CVqAVApp::PollSingleInstance(unsigned timerId)
{
    if (timerId != kPollTimerId || !mChannel.HasForwardedCommandLine())
        return;
    const std::string text = mChannel.ForwardedCommandLine();
    VqAVGuardedCall([&] { RunForwardedCommandLine(text); });
    mChannel.AcknowledgeForwarded();
}

void CVqAVApp::OnIdle() { mRegistries.RunPendingTimer(mUi.MouseIsDown()); }
