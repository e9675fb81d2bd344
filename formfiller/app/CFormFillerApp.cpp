#include "formfiller/app/CFormFillerApp.h"

#include "formfiller/app/CFormwisePaths.h"
#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysPath.h"
#include "platform/sys/VqSysSettings.h"

#ifndef VQ_FORMWISE_VERSION
#define VQ_FORMWISE_VERSION "5.0.0.0"
#endif

namespace {

constexpr const char* kAppSrc = CFormwiseLog::kAppSource;
constexpr const char* kFrameSrc = CFormwiseLog::kFrameSource;

}  // namespace

CFormFillerApp::CFormFillerApp(CFormFillerUi& ui) : mUi(ui) { mLog.ReadSettings(); }

CFormFillerApp::~CFormFillerApp() { mInstance.Close(); }

std::string CFormFillerApp::GetProgramVersion() { return VQ_FORMWISE_VERSION; }

bool CFormFillerApp::InitInstance(const Options& options)
{
    mForwarded = mFirst = false;
    mLog.Write(kAppSrc, 456, "------------------------------");
    mLog.Write(kAppSrc, 457, "--->InitInstance()");
    mLog.Write(kAppSrc, 458, "Version: %s", GetProgramVersion().c_str());
    mLog.Write(kAppSrc, 462, "_UNICODE is NOT defined");
    mLog.Write(kAppSrc, 466, "_MBCS is defined");

    std::string error;
    if (!mBinding.LoadCore(options.binFolder, &error)) {
        mUi.MessageBox("Cannot load vpdf.dll !!\n\nAborting\n", kTitle);
        return false;
    }
    mBinding.CallInitializeApp();
    std::string message;
    // Nothing may go through the tables without a base table.
    if (!mBinding.BindCoreTables(&message)) {
        mUi.MessageBox(message, CVqCoreBinding::kBindCaption);
        return false;
    }

    mLog.Write(kAppSrc, 534, "--->ParseCommandLine( .. )");
    CMyCommandLineInfo info(mPending, mLog);
    info.ParseArguments(std::vector<std::string>(options.args.begin() + (options.args.empty() ? 0 : 1), options.args.end()));
    mLog.Write(kAppSrc, 538, "<---ParseCommandLine( .. )");

    switch (mInstance.Decide()) {
    case CFormwiseInstance::Role::Later:
        mLog.Write(kAppSrc, 549, " --- NOT 1st Instance - invoke pipe");
        // Unless the first ended meanwhile, and this start is the first now.
        if (!HandOverToFirst())
            return false;
        break;
    case CFormwiseInstance::Role::First:
    case CFormwiseInstance::Role::Unserialised:
        break;
    }
    mFirst = true;
    if (!mInstance.Listen()) {
        mListenFailed = true;
        mListenError = vq::sys::GetLastError();
    }

    // Window and ribbon state of the last run is not kept.
    vq::sys::DeleteKey(vq::sys::Hive::CurrentUser, kSettingsKey);

    if (!mUi.CreateMainFrame())
        return false;
    if (mListenFailed) {
        mLog.Write(kFrameSrc, 338, " **  CreateNamedPipe Initial: Error: %u", mListenError);
        mUi.MessageBox(CFormwiseLog::FormatLogText(" **  CreateNamedPipe Initial: Error: %u", mListenError), kTitle);
    }
    m_bMailAvailable = m_bMailLoggedOn = false;
    mUi.ShowMainFrame();
    if (!mPending.empty())
        mUi.PostOpenPendingList();
    return true;
}

bool CFormFillerApp::HandOverToFirst()
{
    // Paths leave absolute: the first instance's current folder is not ours.
    std::vector<PendingOpen> sent = mPending;
    std::vector<PendingOpen> shown;
    for (PendingOpen& entry : sent) {
        std::string full;
        if (vq::sys::FullPath(entry.path, full))
            entry.path = full;
        PendingOpen masked = entry;
        masked.password = CFormwiseLog::MaskPassword(entry.password);
        shown.push_back(masked);
        if (mLog.IsLogEnabled()) {
            std::string soFar = EncodeHandOver(shown);
            soFar.pop_back();  // the terminator
            mLog.Write(kAppSrc, 596, " ---> Tx Pipe [%s]", soFar.c_str());
        }
    }
    unsigned error = 0;
    switch (mInstance.HandOver(EncodeHandOver(sent), kHandOverWaitMs, &error)) {
    case CFormwiseInstance::Sent::Delivered:
        mForwarded = true;
        return false;
    case CFormwiseInstance::Sent::BecameFirst:
        return true;
    case CFormwiseInstance::Sent::Failed:
        break;
    }
    mUi.MessageBox(CFormwiseLog::FormatLogText("Open Pipe Last Error: %u", error), kTitle);
    return false;
}

void CFormFillerApp::PollHandOver()
{
    mInstance.Server().Poll([this](const std::string& message) { OnCheckItsMe(message); });
}

void CFormFillerApp::OnCheckItsMe(const std::string& message)
{
    mPending.clear();
    mLog.Write(kFrameSrc, 489, " ... OnCheckItsMe - RX on pipe");
    for (const HandOverToken& token : DecodeHandOver(message)) {
        if (token.password) {
            if (!mPending.empty())
                mPending.back().password = token.text;
        } else if (IsFormFileName(token.text)) {
            const FormwiseSplitPath parts = SplitFormPath(token.text);
            PendingOpen entry;
            entry.path = token.text;
            entry.fileName = parts.name + parts.extension;
            entry.origin = OriginLaterInstance;
            mPending.push_back(entry);
            mLog.Write(kFrameSrc, 553, " ... >> pipe in File: %s", token.text.c_str());
        }
    }
    // The frame comes forward first, so the files open in front.
    mUi.RaiseMainFrame();
    if (!mPending.empty())
        mUi.PostOpenPendingList();
}

int CFormFillerApp::ExitInstance()
{
    // The core stays loaded until the process ends and is not told to stop.
    mNextRequestId = 0;
    mPending.clear();
    mInstance.Close();
    mFirst = false;
    return 0;
}
