/*
 * Takes one program start from loading the core to a shown main frame, then keeps the table of
 * open form windows until shutdown. Files from the command line and from later starts wait in the
 * pending list until a posted command runs OnUserGetList; dialog, drop, recent-list and help files
 * go straight to OpenOrActivateDocument. That method activates a matching window, or records a
 * request and posts its id to a new one, which reads the rest through GetOpenFileData. The request
 * table belongs to mRequestLock, which is released before the UI is called; the pending list has
 * no lock.
 */
#include "formfiller/app/CFormFillerApp.h"

#include "formfiller/app/CFormwiseFrameRules.h"
#include "formfiller/app/CFormwisePaths.h"
#include "host/app/CVqAVVersion.h"
#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysMail.h"
#include "platform/sys/VqSysPath.h"
#include "platform/sys/VqSysSettings.h"

namespace {

constexpr const char* kAppSrc = CFormwiseLog::kAppSource;
constexpr const char* kFrameSrc = CFormwiseLog::kFrameSource;

}  // namespace

// The log settings are read here because InitInstance writes to the log as its first step.
CFormFillerApp::CFormFillerApp(CFormFillerUi& ui) : mUi(ui) { mLog.ReadSettings(); }

// Covers a start that ended early as well. After ExitInstance this is a second Close on the same
// object.
CFormFillerApp::~CFormFillerApp() { mInstance.Close(); }

std::string CFormFillerApp::GetProgramVersion() { return FormatProgramVersion(ReadProgramVersion(), 0); }

// Each false return comes before the main frame is shown. Forwarded() tells a delivered hand-over
// from a failed start; mFirst can already be true when the frame cannot be made.
bool CFormFillerApp::InitInstance(const Options& options)
{
    mForwarded = mFirst = false;
    mLog.Write(kAppSrc, 456, "------------------------------");
    mLog.Write(kAppSrc, 457, "--->InitInstance()");
    mLog.Write(kAppSrc, 458, "Version: %s", GetProgramVersion().c_str());
    mLog.Write(kAppSrc, 462, "_UNICODE is NOT defined");
    mLog.Write(kAppSrc, 466, "_MBCS is defined");

    std::string error;
    // The core is loaded, then initialised, then bound, and the order matters because each step
    // needs the one before. A failure shows a message box while no main frame exists yet, so the
    // UI has to manage without one.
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
    CMyCommandLineInfo info(mPending, mLog, options.input);
    // The program's name is skipped: {"formwise", "a.pdf"} reaches the parser as {"a.pdf"}. With
    // no arguments the offset is 0, since begin() + 1 on an empty vector would lie past its end.
    info.ParseArguments(std::vector<std::string>(options.args.begin() + (options.args.empty() ? 0 : 1), options.args.end()));
    mLog.Write(kAppSrc, 538, "<---ParseCommandLine( .. )");

    // The role is decided before any setting is changed or window made, so a start that only hands
    // over its files leaves no trace there. An unserialised start goes on just as a first one
    // does.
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
    // A failed Listen does not end the start. The error code is taken at once, before another
    // system call can replace it, and reported after the frame has been made.
    if (!mInstance.Listen()) {
        mListenFailed = true;
        mListenError = vq::sys::GetLastError();
    }

    // Window and ribbon state of the last run is not kept.
    vq::sys::DeleteKey(vq::sys::Hive::CurrentUser, kSettingsKey);

    LoadRecentFiles();
    if (!mUi.CreateMainFrame())
        return false;
    mUi.RecentFilesChanged(mRecent.Paths());
    if (mListenFailed) {
        mLog.Write(kFrameSrc, 338, " **  CreateNamedPipe Initial: Error: %u", mListenError);
        mUi.MessageBox(CFormwiseLog::FormatLogText(" **  CreateNamedPipe Initial: Error: %u", mListenError), kTitle);
    }
    // Mail goes through the desktop's mail helper, checked once for the run.
    m_bMailAvailable = m_bMailLoggedOn = vq::sys::MailAvailable();
    if (!m_bMailAvailable)
        mLog.Write("CMapi.cpp", 217, " ** Mapi not installed on the computer");
    mUi.ShowMainFrame();
    // The files are posted and not opened here, because the event loop starts only after this
    // method has returned true.
    if (!mPending.empty())
        mUi.PostOpenPendingList();
    return true;
}

// Works on copies: `sent` carries the real passwords to the first instance, `shown` the masked
// ones to the log. mPending stays as it was, so a start that becomes the first after all still has
// its files to open.
bool CFormFillerApp::HandOverToFirst()
{
    // Paths leave absolute: the first instance's current folder is not ours.
    std::vector<PendingOpen> sent = mPending;
    std::vector<PendingOpen> shown;
    for (PendingOpen& entry : sent) {
        std::string full;
        // A path that cannot be made absolute is sent as it was given.
        if (vq::sys::FullPath(entry.path, full))
            entry.path = full;
        PendingOpen masked = entry;
        masked.password = CFormwiseLog::MaskPassword(entry.password);
        shown.push_back(masked);
        // Each line logs the message as built so far: two files give one line with the first file,
        // then one with both.
        if (mLog.IsLogEnabled()) {
            std::string soFar = EncodeHandOver(shown);
            soFar.pop_back();  // the terminator
            mLog.Write(kAppSrc, 596, " ---> Tx Pipe [%s]", soFar.c_str());
        }
    }
    unsigned error = 0;
    // Waits at most 10000 ms, ten seconds. The error value is used only for the Failed answer.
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
    // A message cut at the bound keeps its whole records; its last one, cut,
    // forms no token.
    mInstance.Server().Poll([this](const vq::sys::HandOverMessage& message) { OnCheckItsMe(message.bytes); });
}

void CFormFillerApp::OnCheckItsMe(const std::string& message)
{
    // Added to what waits: files of the start or an earlier hand-over whose
    // opening is posted but not yet run would be lost otherwise.
    const std::size_t waiting = mPending.size();
    mLog.Write(kFrameSrc, 489, " ... OnCheckItsMe - RX on pipe");
    for (const HandOverToken& token : DecodeHandOver(message)) {
        if (token.password) {
            // A password belongs to the file this message added last. With 2 entries already
            // waiting the size must exceed 2, so a password that comes before any file is dropped
            // and cannot overwrite the second entry's.
            if (mPending.size() > waiting)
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
    // Also posts when this message added nothing but older entries still wait. A post that comes
    // after the list was emptied does no harm, as OnUserGetList then has nothing to loop over.
    if (!mPending.empty())
        mUi.PostOpenPendingList();
}

// Clearing the requests destroys no window, since childFrame is not owned. The exit code is 0 in
// every case.
int CFormFillerApp::ExitInstance()
{
    // The core stays loaded until the process ends and is not told to stop.
    mNextRequestId = 0;
    mPending.clear();
    {
        std::lock_guard<std::mutex> lock(mRequestLock);
        mRequests.clear();
    }
    mInstance.Close();
    mFirst = false;
    return 0;
}

// For "/forms/tax.pdf" the name is "tax.pdf". When the answer is false, fileName keeps what the
// caller had in it.
bool CFormFillerApp::CheckFormFileName(const std::string& path, std::string& fileName)
{
    if (!IsFormFileName(path))
        return false;
    const FormwiseSplitPath parts = SplitFormPath(path);
    fileName = parts.name + parts.extension;
    return true;
}

// The search walks a copy of the table, so the lock is free when a window is activated. On a match
// the given password and origin are not used: the window keeps those it was opened with.
bool CFormFillerApp::OpenOrActivateDocument(const std::string& path, const std::string& fileName,
                                            const std::string& password, int origin)
{
    // The same file however it is reached ("./a.pdf", a link); names that
    // differ in case are two files here. A path that cannot be looked at
    // matches its own spelling only.
    for (const OpenRequest& request : OpenRequests()) {
        bool same = false;
        if (!vq::sys::SameFile(request.path, path, same))
            same = request.path == path;
        if (same) {
            mUi.ActivateChildFrame(request.childFrame);
            return true;
        }
    }
    void* child = mUi.CreateChildFrame(fileName);
    if (!child)
        return false;
    OpenRequest request;
    {
        // The entry must be in the table before its id is posted, because the window is given only
        // the id. Ids count up from 0 and are not reused when a window goes, so a late lookup
        // cannot hit another form.
        std::lock_guard<std::mutex> lock(mRequestLock);
        request.id = mNextRequestId++;
        request.path = path;
        request.fileName = fileName;
        request.password = password;
        request.childFrame = child;
        request.origin = origin;
        mRequests.push_back(request);
    }
    if (!mUi.PostOpenRequest(child, request.id)) {
        mUi.MessageBox("Post fails", kTitle);
        return true;
    }
    mRecent.Add(path);
    SaveRecentFiles();
    mUi.RecentFilesChanged(mRecent.Paths());
    // A size of 1 means the table was empty before this request; RemoveChildEntry reports the
    // opposite change.
    if (OpenRequests().size() == 1)
        mUi.SetDocumentsPresent(true);
    return true;
}

// Hands out a copy, since a reference into the vector could dangle after the next push_back. `out`
// is untouched when the id is unknown.
bool CFormFillerApp::GetOpenFileData(int id, OpenRequest& out) const
{
    std::lock_guard<std::mutex> lock(mRequestLock);
    for (const OpenRequest& request : mRequests)
        if (request.id == id) {
            out = request;
            return true;
        }
    return false;
}

// Emptiness is judged under the same lock as the removal, and the UI is told after it is released.
// An unknown id removes nothing.
void CFormFillerApp::RemoveChildEntry(int id)
{
    bool empty = false;
    {
        std::lock_guard<std::mutex> lock(mRequestLock);
        std::erase_if(mRequests, [id](const OpenRequest& request) { return request.id == id; });
        empty = mRequests.empty();
    }
    if (empty)
        mUi.SetDocumentsPresent(false);
}

// The window is noted under the lock and retitled outside it. An unknown id leaves `child` null,
// and nothing happens.
void CFormFillerApp::RenameRequest(int id, const std::string& path, const std::string& fileName)
{
    void* child = nullptr;
    {
        std::lock_guard<std::mutex> lock(mRequestLock);
        for (OpenRequest& request : mRequests)
            if (request.id == id) {
                request.path = path;
                request.fileName = fileName;
                child = request.childFrame;
            }
    }
    if (child)
        mUi.SetChildTitle(child, fileName);
}

std::vector<OpenRequest> CFormFillerApp::OpenRequests() const
{
    std::lock_guard<std::mutex> lock(mRequestLock);
    return mRequests;
}

// A file that cannot be opened does not stop those after it and is not put back on the list.
void CFormFillerApp::OnUserGetList()
{
    // Taken first: opening may bring in a later start's files meanwhile.
    std::vector<PendingOpen> pending;
    pending.swap(mPending);
    for (const PendingOpen& entry : pending)
        OpenOrActivateDocument(entry.path, entry.fileName, entry.password, entry.origin);
}

void CFormFillerApp::OnFileOpen()
{
    std::string path;
    std::string fileName;
    if (mUi.ChooseFileToOpen(path, fileName) && !path.empty())
        OpenOrActivateDocument(path, fileName, {}, OriginOpenDialog);
}

// Dropped files that are no forms are passed over without a message.
void CFormFillerApp::OnDropFiles(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        std::string fileName;
        if (CheckFormFileName(path, fileName))
            OpenOrActivateDocument(path, fileName, {}, OriginDropped);
    }
}

// The existence test comes before a window is made, so a missing file leaves no empty window
// behind.
bool CFormFillerApp::OpenDocumentFile(const std::string& path)
{
    std::string fileName;
    if (!CheckFormFileName(path, fileName) || !vq::sys::Exists(path))
        return false;
    return OpenOrActivateDocument(path, fileName, {}, OriginRecentFile);
}

bool CFormFillerApp::OpenRecentFile(std::size_t index)
{
    if (index >= mRecent.Paths().size())
        return false;
    // A copy, not a reference: a successful open calls mRecent.Add, which can move the entries
    // while the path is still in use.
    const std::string path = mRecent.Paths()[index];
    if (OpenDocumentFile(path))
        return true;
    // The index still fits, because a false answer comes before the open could reorder the list.
    mRecent.Remove(index);
    SaveRecentFiles();
    mUi.RecentFilesChanged(mRecent.Paths());
    return false;
}

// The help file takes the same way as other files: asking again activates its open window, and it
// enters the recent list.
void CFormFillerApp::OnHelp()
{
    std::string error;
    if (const std::optional<std::string> help = FormwiseHelpFile(&error)) {
        std::string fileName;
        CheckFormFileName(*help, fileName);
        OpenOrActivateDocument(*help, fileName, {}, OriginHelpFile);
        return;
    }
    mUi.MessageBox(error, kTitle);
    mUi.ShowAboutBox();
}

// Reads File1 to File4. A missing value is skipped and leaves no gap: File1 and File3 alone give a
// list of two.
void CFormFillerApp::LoadRecentFiles()
{
    std::vector<std::string> paths;
    for (std::size_t i = 1; i <= kRecentFileCount; ++i) {
        std::string path;
        if (vq::sys::ReadString(vq::sys::Hive::CurrentUser, kRecentFilesKey, "File" + std::to_string(i), path))
            paths.push_back(path);
    }
    mRecent.Assign(paths);
}

// Unused slots are deleted so that a removed path does not return at the next load: with 2 paths,
// File1 and File2 are written, File3 and File4 deleted.
void CFormFillerApp::SaveRecentFiles()
{
    const std::vector<std::string>& paths = mRecent.Paths();
    for (std::size_t i = 0; i < kRecentFileCount; ++i) {
        const std::string name = "File" + std::to_string(i + 1);
        if (i < paths.size()) {
            vq::sys::Value value;
            value.type = vq::sys::ValueType::String;
            value.text = paths[i];
            vq::sys::WriteValue(vq::sys::Hive::CurrentUser, kRecentFilesKey, name, value);
        } else {
            vq::sys::DeleteValue(vq::sys::Hive::CurrentUser, kRecentFilesKey, name);
        }
    }
}
