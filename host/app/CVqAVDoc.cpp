#include "host/app/CVqAVDoc.h"

#include <cstring>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVCorePath.h"
#include "host/app/VqAVRaise.h"
#include "host/app/VqAVStrings.h"
#include "host/dialogs/CVqAVUndoManager.h"
#include "host/viewer/CVqAVPageView.h"
#include "platform/crypto/VqCryptoStore.h"
#include "platform/sys/VqSysPath.h"

namespace {

using namespace vq::hft;

constexpr const char* kUnableToOpen = "Velto PDF Professional is unable to open this file.\n\n";
constexpr const char* kNoAccess = "You do not have access rights to this secured document.";
constexpr const char* kUnknownError = "Unknown error.";
constexpr const char* kFileGone =
    "The file does not exist in the location specified. It may have been moved or deleted.";
constexpr const char* kSaveError = "Error occured while saving the document.";

// How many times the password prompt is shown before the open gives up.
constexpr int kPasswordAttempts = 4;

// Whose password the digital-ID question asks for: the digital IDs whose
// keys are still locked, by name. Empty when there is none to name.
std::string DigitalIdPrompt()
{
    vq::crypto::CertificateStore my;
    std::vector<vq::crypto::Certificate> locked;
    if (!my.Open(vq::crypto::kStoreMy) || !my.ListLocked(locked) || locked.empty())
        return {};
    std::string names;
    for (const vq::crypto::Certificate& cert : locked)
        names += (names.empty() ? "'" : " or '") + cert.DisplayName() + "'";
    std::string text = AVLoadString(kAVStrPasswordDigitalIdPrompt);
    if (const std::size_t at = text.find("<NAMES>"); at != std::string::npos)
        text.replace(at, 7, names);
    return text;
}

// Authorisation requests and the permission bits that grant them.
constexpr ASInt32 kRequestUser = 1;
constexpr ASInt32 kRequestOwner = 2;
constexpr ASInt32 kGrantedOpen = 1;
constexpr ASInt32 kGrantedOwner = 2;

constexpr ASUns16 kSaveFull = 0x01;
constexpr ASUns16 kSaveCollectGarbage = 0x20;

using CorePath = CVqAVCorePath;

std::string FileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameSecurity(const StdSecurityData* a, const StdSecurityData* b)
{
    if (!a || !b)
        return a == b;
    return std::memcmp(a, b, sizeof(StdSecurityData)) == 0;
}

}  // namespace

CVqAVDoc::CVqAVDoc(CVqAVApp& app) : mApp(app), mUndo(std::make_unique<CVqAVUndoManager>(*this))
{
    try {
        mPropertyCab = VqASCabNew();
    } catch (...) {
        mPropertyCab = nullptr;
    }
}

CVqAVDoc::~CVqAVDoc()
{
    if (mPropertyCab) {
        try {
            VqASCabDestroy(mPropertyCab);
        } catch (...) {
        }
    }
    mUndo.reset();
}

bool CVqAVDoc::IsModified() const
{
    if (mTemporary)
        return true;
    if (!mPDDoc)
        return false;
    try {
        if ((VqPDDocGetFlags(mPDDoc) & 1) == 0)
            return false;
    } catch (...) {
        return false;
    }
    // Changed, but undone or redone back to the state it was saved in; the
    // security chosen for the next save is no step of the history.
    if (!mUndo || !mUndo->AtSavedState())
        return true;
    try {
        return !SameSecurity(VqPDDocGetSecurityData(mPDDoc), VqPDDocGetNewSecurityData(mPDDoc));
    } catch (...) {
        return true;
    }
}

void CVqAVDoc::SetTemporary(bool temporary)
{
    mTemporary = temporary;
    mPathName.clear();
}

void CVqAVDoc::SetPathName(const std::string& path)
{
    // Kept absolute: the path goes into the tab groups and the recent
    // files, and a relative one would name another file from another folder.
    std::string full;
    mPathName = !path.empty() && vq::sys::FullPath(path, full) ? full : path;
    mTitle = FileNameOf(mPathName);
}

bool CVqAVDoc::OnOpenDocument(const std::string& path)
{
    bool denied = false;
    bool adopted = false;
    try {
        CorePath name(path);
        CVqAVDocTemplate& docs = mApp.DocTemplate();
        if (PDDoc pending = docs.PendingPDDoc()) {
            mPDDoc = pending;
            adopted = true;
            docs.SetPendingPDDoc(nullptr);
        } else {
            mPDDoc = VqPDDocOpenEx(name.Get(), nullptr, &CVqAVDoc::PasswordProc, &mApp, 0);
        }
        if (!mPDDoc)
            VqAVRaise(kVqErrInternalError);
        if (VqPDDocGetSecurityType(mPDDoc) == VqASAtomFromString("PubSec") &&
            VqPDDocCheckSecurityAccess(mPDDoc, nullptr, 1) != 1) {
            denied = true;
            VqAVRaise(kVqErrInternalError);
        }
        // A file whose page tree cannot be read, or that has no pages, is
        // refused here with the core's reason: it would otherwise open as an
        // empty window. A document a plug-in hands over is its giver's.
        if (!adopted && VqPDDocGetNumPages(mPDDoc) <= 0)
            VqAVRaise(kVqErrPDNoPages);
        // The document had no tool before, so no 1039 follows.
        SetActiveTool(mApp.Registries().GetActiveTool(), 1);
        SetPathName(path);
        if (mUndo)
            mUndo->MarkSaved();
        return true;
    } catch (...) {
        if (denied) {
            mApp.Ui().AlertNote(kNoAccess);
        } else if (!adopted && !vq::sys::Exists(path)) {
            // A recent file or a name given on the command line that has
            // gone since: the message says which.
            mApp.Ui().AlertNote(kUnableToOpen + path + "\n\n" + kFileGone);
        } else {
            const std::string text = VqAVLastErrorText();
            mApp.Ui().AlertNote(text.empty() ? kUnknownError : kUnableToOpen + text);
        }
        // A core document opened here goes with the failed open; an adopted
        // one stays its giver's, unless its certificate refused us.
        if (mPDDoc && (denied || !adopted)) {
            try {
                VqPDDocClose(mPDDoc);
            } catch (...) {
            }
        }
        mPDDoc = nullptr;
        return false;
    }
}

ASBool CVqAVDoc::PasswordProc(PDDoc pdDoc, void* clientData)
{
    auto* app = static_cast<CVqAVApp*>(clientData);
    if (!app)
        return false;
    // A file secured for certificates asks for the password of the digital
    // ID whose key opens it.
    ASInt16 mode = 1;
    try {
        if (VqPDDocGetSecurityType(pdDoc) == VqASAtomFromString("PubSec"))
            mode = 2;
    } catch (...) {
    }
    const std::string prompt = mode == 2 ? DigitalIdPrompt() : std::string();
    for (int attempt = 0; attempt < kPasswordAttempts; ++attempt) {
        std::string password;
        if (!app->Ui().RunPasswordDialog(mode, prompt, password))
            return false;
        // The whole typed text reaches the security handler: a password
        // is never cut to fit a buffer.
        try {
            if (VqPDDocAuthorize(pdDoc, kRequestOwner, password.data()) & kGrantedOwner)
                return true;
            if (VqPDDocAuthorize(pdDoc, kRequestUser, password.data()) & kGrantedOpen)
                return true;
        } catch (...) {
            // A refused check counts as a wrong password.
        }
        // Asked again, the person learns why; after the last try the open
        // fails with its own message.
        if (attempt + 1 < kPasswordAttempts)
            app->Ui().AlertNote(AVLoadString(kAVStrWrongOpenPassword));
    }
    return false;
}

void CVqAVDoc::ShowLastError(const char* fallback)
{
    const std::string text = VqAVLastErrorText();
    mApp.Ui().AlertNote(text.empty() ? fallback : text);
}

bool CVqAVDoc::OnSaveDocument(const std::string& path)
{
    void* clientData = nullptr;
    ASProgressMonitor monitor = mApp.DocProgressMonitor(&clientData);
    std::unique_ptr<CorePath> name;
    try {
        name = std::make_unique<CorePath>(path);
    } catch (...) {
        ShowLastError(kUnknownError);
        return false;
    }
    try {
        VqPDDocSaveWithFlags(mPDDoc, kSaveFull | kSaveCollectGarbage, name->Get(), nullptr, monitor, clientData);
    } catch (...) {
        // The file was not written: the document keeps its path and stays
        // temporary, so nothing points at a file that is not there.
        ShowLastError(kSaveError);
        return false;
    }
    mTemporary = false;
    SetPathName(path);
    return true;
}

void CVqAVDoc::SaveInPlace()
{
    void* clientData = nullptr;
    ASProgressMonitor monitor = mApp.DocProgressMonitor(&clientData);
    VqPDDocSaveWithFlags(mPDDoc, 0, nullptr, nullptr, monitor, clientData);
}

bool CVqAVDoc::OnFileSave()
{
    if (!mPDDoc)
        return false;
    if (mTemporary)
        return DoSaveAs();
    try {
        if (!SameSecurity(VqPDDocGetSecurityData(mPDDoc), VqPDDocGetNewSecurityData(mPDDoc)))
            return OnSaveDocument(mPathName);
        SaveInPlace();
        return true;
    } catch (...) {
        ShowLastError(kSaveError);
        return false;
    }
}

bool CVqAVDoc::CanSave() const { return mPDDoc && (mTemporary || IsModified()); }

bool CVqAVDoc::DoSaveAs()
{
    if (!mPDDoc)
        return false;
    std::string suggested = mPathName.empty() ? mTitle : mPathName;
    std::string path;
    if (!mApp.Ui().ChooseSavePath(suggested, path) || path.empty())
        return false;
    if (!OnSaveDocument(path))
        return false;
    mApp.Ui().DocumentTitleChanged(*this);
    if (!IsTemporary())
        mApp.AddToRecentFileList(mPathName);
    return true;
}

void CVqAVDoc::DeleteContents()
{
    if (mPDDoc) {
        try {
            VqPDDocClose(mPDDoc);
            mPDDoc = nullptr;
        } catch (...) {
            // Still held elsewhere: it stays open.
        }
    }
    mApp.Broadcast(1009, {Handle()});
}

void CVqAVDoc::PreCloseFrame()
{
    mApp.Broadcast(1008, {Handle()});
    try {
        ClearSelection(0);
    } catch (...) {
    }
}

CVqAVPageView& CVqAVDoc::CreatePageView()
{
    mPageView = std::make_unique<CVqAVPageView>(*this);
    return *mPageView;
}

void CVqAVDoc::DestroyPageView() { mPageView.reset(); }

ASAtom CVqAVDoc::GetSelectionType()
{
    ASAtom type = ASAtomNull;
    if (mSelectionServer && mSelectionServer->GetType) {
        VqAVGuardedCall([&] { type = mSelectionServer->GetType(); });
        return type;
    }
    if (mActiveTool && mActiveTool->GetSelectionServer) {
        VqAVGuardedCall([&] {
            AVSelectionServer server = mActiveTool->GetSelectionServer(mActiveTool, Handle());
            if (server && server->GetType)
                type = server->GetType();
        });
    }
    return type;
}

ASBool CVqAVDoc::SetSelection(ASAtom type, void* data, ASBool highlight)
{
    if (mSelectionData)
        ClearSelection(highlight);
    mSelectionData = data;
    mSelectionServer = mApp.Registries().GetSelectionServerByType(type);
    if (mSelectionServer && mSelectionServer->GettingSelection)
        VqAVGuardedCall([&] { mSelectionServer->GettingSelection(Handle(), data, highlight); });
    return true;
}

ASBool CVqAVDoc::ClearSelection(ASBool highlight)
{
    if (!mSelectionServer)
        return true;
    AVSelectionServer server = std::exchange(mSelectionServer, nullptr);
    void* data = std::exchange(mSelectionData, nullptr);
    if (server->LosingSelection)
        VqAVGuardedCall([&] { server->LosingSelection(Handle(), data, highlight); });
    return true;
}

void CVqAVDoc::DropPageTextMarks()
{
    CVqAVFindText& find = mApp.AppFrame().Find();
    if (find.SearchedDocument() == Handle())
        find.Reset();
    if (mSelectionServer && GetSelectionType() == VqASAtomFromString("Text"))
        ClearSelection(1);
}

void CVqAVDoc::CopySelection()
{
    if (!mSelectionData)
        return;
    AVSelectionServer server = mApp.Registries().GetSelectionServerByType(GetSelectionType());
    if (!server || !server->CanCopy || !server->Copy)
        return;
    VqAVGuardedCall([&] {
        if (server->CanCopy(Handle(), mSelectionData) == 1)
            server->Copy(Handle(), mSelectionData);
    });
}

ASBool CVqAVDoc::SetActiveTool(AVTool tool, ASBool persistent)
{
    if (mActiveTool && mActiveTool->Deactivate)
        VqAVGuardedCall([&] { mActiveTool->Deactivate(mActiveTool); });
    mPrevTool = mActiveTool;
    mPrevToolPersistent = mActiveToolPersistent;
    mActiveTool = tool;
    mActiveToolPersistent = persistent;
    if (tool && tool->Activate)
        VqAVGuardedCall([&] { tool->Activate(tool, persistent); });
    if (mPrevTool)
        mApp.Broadcast(1039, {Handle(), mPrevTool, tool});
    return true;
}

void CVqAVDoc::PerformAction(CosObj action)
{
    // A handler may close this document (an action that opens another file
    // in its place): after each one only the handle is used, and the chain
    // ends once no open document has it.
    CVqAVApp& app = mApp;
    const AVDoc self = Handle();
    // An action is known by its object number (a direct one by its own
    // element): one met before closes a cycle.
    std::set<std::tuple<CosDoc, bool, ASUns32>> performed;
    auto keyOf = [](const CosObj& a) {
        const bool indirect = VqCosObjIsIndirect(a) != 0;
        return std::make_tuple(a.doc, indirect, indirect ? VqCosObjGetID(a) : a.id);
    };
    for (;;) {
        try {
            if (!VqPDActionIsValid(action) || !performed.insert(keyOf(action)).second)
                return;
        } catch (...) {
            return;
        }
        AVActionHandler entry = nullptr;
        try {
            entry = app.Registries().GetActionHandlerByType(VqPDActionGetSubtype(action));
        } catch (...) {
        }
        if (entry && entry->procs->Perform) {
            VqAVGuardedCall([&] { entry->procs->Perform(entry->clientData, action, self); });
            if (!app.DocTemplate().Find(self))
                return;
        }
        try {
            const CosObj next = VqCosDictGet(VqPDActionGetCosObj(action), VqASAtomFromString("Next"));
            action = VqPDActionFromCosObj(next);
        } catch (...) {
            return;
        }
    }
}
