#include "Libraries/ZURid/Utilities/pdf/BPSourceDoc.h"

#include <map>
#include <utility>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "core/hft/VqPageCopyRights.h"
#include "platform/sys/VqSysFile.h"
#include "platform/sys/VqSysPath.h"

namespace ZURID_NS {

namespace hft = vq::hft;

namespace {

constexpr ASInt32 kRequestUser = 1;
constexpr ASInt32 kRequestOwner = 2;
// Wrong passwords a person may type for one file before it is given up.
constexpr int kPasswordAttempts = 3;

BPPasswordPrompt& Prompt()
{
    static BPPasswordPrompt prompt;
    return prompt;
}

// The password that last opened each source path in this run, so that a
// command that opens its source twice (to count its pages, then to copy
// them) asks once. Kept in memory only.
std::map<std::string, std::string>& Remembered()
{
    static std::map<std::string, std::string> passwords;
    return passwords;
}

// Owner access first, then the user's; a refused check counts as a wrong
// password. The handler may keep the text it is given: it gets a copy.
bool Authorizes(PDDoc doc, const std::string& password)
{
    std::string text = password;
    try {
        if (hft::VqPDDocAuthorize(doc, kRequestOwner, text.data()) & 2)
            return true;
        return (hft::VqPDDocAuthorize(doc, kRequestUser, text.data()) & 1) != 0;
    } catch (const CVqException&) {
        return false;
    }
}

struct SourceAuth {
    std::string path;
    bool asked = false;  // the person was asked and did not give a password that opens it
};

// The core calls this once the empty password did not open the file.
ASBool AuthorizeSource(PDDoc doc, void* data)
{
    auto* auth = static_cast<SourceAuth*>(data);
    if (!auth)
        return 0;
    const auto kept = Remembered().find(auth->path);
    if (kept != Remembered().end() && Authorizes(doc, kept->second))
        return 1;
    if (!Prompt())
        return 0;
    auth->asked = true;
    const std::string name = BPFileNameOf(auth->path);
    for (int attempt = 0; attempt < kPasswordAttempts; ++attempt) {
        std::string password;
        if (!Prompt()(name, attempt > 0, password))
            return 0;
        if (Authorizes(doc, password)) {
            Remembered()[auth->path] = password;
            return 1;
        }
    }
    return 0;
}

ASBool AuthorizeWithPassword(PDDoc doc, void* data)
{
    return data && Authorizes(doc, *static_cast<const std::string*>(data)) ? 1 : 0;
}

// Closes a document and releases a path name when the holder goes.
struct OpenHold {
    VqASPathName path = nullptr;
    PDDoc doc = nullptr;
    ~OpenHold()
    {
        try {
            if (doc)
                hft::VqPDDocClose(doc);
        } catch (const CVqException&) {
        }
        try {
            if (path)
                hft::VqASFileSysReleasePath(VqASFileSys{}, path);
        } catch (const CVqException&) {
        }
    }
};

// Why the file at path did not open, naming it: what the person can see
// of it (missing, empty, not a PDF file) before the core's reason.
std::string OpenFailure(const std::string& path, const std::string& name, ASErrorCode code)
{
    const std::string quoted = "The file \"" + name + "\"";
    vq::sys::ItemInfo info;
    if (!vq::sys::GetItemInfo(path, info))
        return quoted + " does not exist.";
    if (info.isFolder)
        return quoted + " is a folder.";
    if (info.size == 0)
        return quoted + " is empty.";
    // Readers take a header anywhere in the first kilobyte.
    std::string head;
    vq::sys::File file;
    if (file.Open(path, vq::sys::File::kRead)) {
        head.resize(1024);
        std::size_t got = 0;
        if (!file.Read(head.data(), head.size(), got))
            got = 0;
        head.resize(got);
        if (head.find("%PDF-") == std::string::npos)
            return quoted + " is not a PDF file.";
    }
    char text[256] = {};
    try {
        hft::VqASGetErrorString(code, text, sizeof text - 1);
    } catch (const CVqException&) {
        text[0] = '\0';
    }
    std::string reason = text;
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' '))
        reason.pop_back();
    return quoted + " cannot be read" + (reason.empty() ? std::string() : ": " + reason) + ".";
}

}  // namespace

void BPSetPasswordPrompt(BPPasswordPrompt prompt) { Prompt() = std::move(prompt); }

std::string BPFileNameOf(const std::string& path)
{
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

BPSourceDoc::BPSourceDoc(const std::string& path, bool checkRights)
{
    OpenHold hold;
    SourceAuth auth{path};
    const std::string name = BPFileNameOf(path);
    try {
        hold.path = hft::VqASFileSysCreatePathName(VqASFileSys{}, hft::VqASAtomFromString("Cstring"), path.c_str(),
                                                   nullptr);
        if (!hold.path) {
            mCode = kVqErrInternalError;
            mRefusal = OpenFailure(path, name, mCode);
            return;
        }
        hold.doc = hft::VqPDDocOpenEx(hold.path, VqASFileSys{}, &AuthorizeSource, &auth, 0);
    } catch (const CVqException& e) {
        mCode = e.Code();
        if (mCode == kVqErrPDNeedsAuthentication)
            mRefusal = "The file \"" + name + "\" needs a password to open" +
                       (auth.asked ? ", and none that opens it was given." : ".") + " It was not used.";
        else
            mRefusal = OpenFailure(path, name, mCode);
        return;
    }
    if (checkRights)
        mRefusal = BPSourceRefusal(hold.doc, name);
    if (!mRefusal.empty()) {
        mCode = kVqErrPDNotPermitted;
        return;
    }
    mDoc = std::exchange(hold.doc, nullptr);
}

BPSourceDoc::~BPSourceDoc()
{
    try {
        if (mDoc)
            hft::VqPDDocClose(mDoc);
    } catch (const CVqException&) {
    }
}

PDDoc BPSourceDoc::Release() { return std::exchange(mDoc, nullptr); }

std::string BPSourceRefusal(PDDoc doc, const std::string& fileName)
{
    ASInt32 permissions = 0;
    ASInt32 revision = 3;
    try {
        permissions = hft::VqPDDocGetPermissions(doc);
        if (const StdSecurityData* data = hft::VqPDDocGetSecurityData(doc))
            revision = data->revision;
    } catch (const CVqException&) {
        // Rights that cannot be read allow nothing.
        return "The security of the file \"" + fileName + "\" cannot be read. It was not used.";
    }
    const vq::rights::PageCopy right = vq::rights::PageCopyRight(permissions, revision);
    if (right == vq::rights::PageCopy::kAllowed)
        return {};
    return "The file \"" + fileName + "\" cannot be used: its security " + vq::rights::PageCopyReason(right) + ".";
}

std::string BPOpenedWithPassword(PDDoc doc)
{
    std::string password;
    try {
        if (char* text = hft::VqPDDocGetSecurityPassword(doc)) {
            password = text;
            hft::VqASMemFree(text);
        }
    } catch (const CVqException&) {
        password.clear();
    }
    return password;
}

PDDoc BPOpenCopyOf(PDDoc opened, VqASPathName path)
{
    std::string password = BPOpenedWithPassword(opened);
    return hft::VqPDDocOpenEx(path, VqASFileSys{}, &AuthorizeWithPassword, &password, 0);
}

}  // namespace ZURID_NS
