#pragma once
// Shared by the document tests: a running library, path names, a scripted
// password procedure, the notifications a step raised, and asking qpdf about
// a file.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app/CVqCoreApp.h"
#include "core/cos/CVqCosDoc.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDDoc.h"
#include "core/pd/CVqPDDocManagement.h"
#include "tests/core/cos/CosWriterSupport.h"
#include "tests/core/cos/security/StdSecurityFixtures.h"
#include "tests/support/RaisedCode.h"
#include "tests/support/TempDir.h"

extern "C" ASInt32 InitializeApp();
extern "C" ASInt32 TerminateApp();

namespace vqtest {

// The caller's password dialog, scripted: offers each password in turn
// through VqPDDocAuthorize and grants access with the first that passes.
struct PasswordScript {
    std::vector<std::string> offers;
    int calls = 0;
};

inline ASBool ScriptedAuth(PDDoc doc, void* data)
{
    auto* script = static_cast<PasswordScript*>(data);
    ++script->calls;
    for (std::string& password : script->offers)
        if (VqPDDocAuthorize(doc, 0, password.data()) != 0)
            return 1;
    return 0;
}

// One notification as a listener saw it.
struct Heard {
    ASInt32 type;
    PDDoc doc;
    ASInt32 code;
    bool operator==(const Heard&) const = default;
};

inline std::vector<Heard> gHeard;

template <ASInt32 Type>
void HearDoc(PDDoc doc, void*)
{
    gHeard.push_back({Type, doc, 0});
}

template <ASInt32 Type>
void HearDocCode(PDDoc doc, ASInt32 code, void*)
{
    gHeard.push_back({Type, doc, code});
}

inline std::ostream& operator<<(std::ostream& os, const Heard& h)
{
    return os << "{" << h.type << ", " << static_cast<const void*>(h.doc) << ", " << std::hex << h.code << std::dec
              << "}";
}

// qpdf's answer to --requires-password: 0 a password is needed, 2 the file is
// not encrypted, 3 it opens with the empty user password; -1 without qpdf.
inline int QpdfRequiresPassword(const std::string& path)
{
    if (std::system("command -v qpdf >/dev/null 2>&1") != 0)
        return -1;
    const int raw = std::system(("qpdf --requires-password '" + path + "' >/dev/null 2>&1").c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A running library (so the registries and notifications exist), a folder of
// the test's own, and every document the test opened closed at the end.
class PDDocTest : public testing::Test {
protected:
    void SetUp() override
    {
        TerminateApp();
        ASSERT_EQ(InitializeApp(), 1);
        gHeard.clear();
    }
    void TearDown() override
    {
        CloseAll();
        for (VqASPathName p : paths_)
            VqASFileSysReleasePath(nullptr, p);
        TerminateApp();
    }

    void CloseAll()
    {
        for (PDDoc d : docs_)
            if (CVqPDDocManagement::Instance().IsValidDoc(d)) {
                while (d->GetRefCount() > 0)
                    d->DecrementRefCount();
                VqPDDocClose(d);
            }
        docs_.clear();
    }

    // Listens to the document notifications of open, save and close.
    void Listen()
    {
        CVqCoreApp& app = CVqCoreApp::Instance();
        const auto reg = [&](ASInt32 type, auto proc) {
            ASSERT_TRUE(app.RegisterNotification(type, this, reinterpret_cast<VqAVNotificationProc>(proc), nullptr));
        };
        reg(66, &HearDoc<66>);
        reg(18, &HearDoc<18>);
        reg(19, &HearDocCode<19>);
        reg(39, &HearDoc<39>);
        reg(55, &HearDocCode<55>);
    }

    // A path name of the default file system, released at the end.
    VqASPathName Path(const std::string& text)
    {
        VqASPathName p = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), text.c_str(), nullptr);
        paths_.push_back(p);
        return p;
    }

    PDDoc Keep(PDDoc d)
    {
        docs_.push_back(d);
        return d;
    }

    // Opens with the scripted procedure; null and the code when it raises.
    PDDoc TryOpen(const std::string& path, PasswordScript* script, ASErrorCode* code = nullptr)
    {
        PDDoc d = nullptr;
        const ASErrorCode raised = RaisedCode([&] {
            d = VqPDDocOpenEx(Path(path), nullptr, script ? &ScriptedAuth : nullptr, script, 0);
        });
        if (code)
            *code = raised;
        return d ? Keep(d) : nullptr;
    }

    // A copy of a fixture of tests/fixtures/security in the test's folder.
    std::string CopyFixture(const std::string& file, const std::string& as = "")
    {
        const std::string path = (dir_.path() / (as.empty() ? file : as)).string();
        std::filesystem::copy_file(SecurityFixturePath(file), path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    std::string NewPath(const std::string& name) { return (dir_.path() / name).string(); }

    static ASAtom A(const char* name) { return VqASAtomFromString(name); }
    static std::string InfoText(PDDoc d, const char* key)
    {
        ASInt32 n = 0;
        const char* s = VqCosStringValue(VqCosDictGet(VqCosDocGetInfoDict(VqPDDocGetCosDoc(d)), A(key)), &n);
        return std::string(s, n);
    }
    static void SetTitle(PDDoc d, const std::string& title)
    {
        VqPDDocSetInfo(d, "Title", title.c_str(), static_cast<ASInt32>(title.size()));
    }
    // Gives the pending handler new passwords: RC4 128-bit, revision 3, or
    // with aes AES-128, revision 4.
    static void GivePasswords(PDDoc d, const char* user, const char* owner, bool aes = false)
    {
        StdSecurityData* data = VqPDDocNewSecurityData(d);
        data->userPasswordChanged = data->ownerPasswordChanged = 1;
        std::strcpy(data->userPassword, user);
        std::strcpy(data->ownerPassword, owner);
        data->permissions = -4;
        data->keyLength = 16;
        data->revision = aes ? 4 : 3;
        data->encryptMetadata = 1;
        data->cryptMethod = aes ? 2 : 1;
        VqPDDocSetNewSecurityData(d, data);
        VqASMemFree(data);
    }

    TempDir dir_{"vqtest-pddoc"};
    std::vector<PDDoc> docs_;
    std::vector<VqASPathName> paths_;
};

}  // namespace vqtest
