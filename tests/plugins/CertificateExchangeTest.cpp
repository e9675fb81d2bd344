// Certificate profiles and certificate exchange over the recording host and
// a data folder of the test's own: a profile's recipients each opening the
// saved file with their own permissions (the envelopes read back by the
// openssl command), profiles with recipients the stores cannot answer for,
// the exchange FDF, Trusted Contacts' files, and certificates and requests
// handed to a fake mail client.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "core/hft/VqSecurityTypes.h"
#include "platform/crypto/VqCryptoStore.h"
#include "platform/sys/VqSysShell.h"
#include "plugins/V5SetSecurity/CertificateExchange.h"
#include "plugins/V5SetSecurity/CertificateModels.h"
#include "plugins/V5SetSecurity/SecurityPlugIn.h"
#include "plugins/V5SetSecurity/SecurityProfiles.h"
#include "plugins/V5SetSecurity/SecurityStrings.h"
#include "tests/plugins/PageEditFixture.h"
#include "tests/plugins/RecordingHost.h"
#include "tests/plugins/StartedPlugIn.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/CryptoTestSupport.h"

namespace plugintest {
namespace certificate_exchange_test {
namespace {

using namespace vq::hft;
using namespace setsecurity;
using vq::crypto::Certificate;
namespace fs = std::filesystem;

// The plug-in's entry points in the form the fixture template calls them, as static functions of a
// type. Reset also takes away the three dialog callbacks, so that none set by one test is still
// there for the next.
struct SecurityProcs {
    static void Reset()
    {
        setsecurity::ResetPlugIn();
        setsecurity::SetDialogs(nullptr, nullptr, nullptr);
    }
    static ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
    {
        return setsecurity::SetupSDK(version, handshake);
    }
};

// Makes one shell word of any text. Inside single quotes just the quote itself is special, so it
// is written as a closed quote, an escaped one and a new opening: it's becomes 'it'\''s'. The
// paths below go through it because they end up in command lines.
std::string Quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Every string of a Cos array, as bytes.
std::vector<std::string> Strings(CosObj array)
{
    // Anything but an array gives an empty list, so a missing key shows up as a wrong size in the
    // caller's check. The length comes from the call and not from a terminator, since envelopes
    // and certificates contain zero bytes. An entry without bytes still adds an empty string,
    // which keeps the indexes aligned with the array.
    std::vector<std::string> out;
    if (VqCosObjGetType(array) != CosArray)
        return out;
    for (ASInt32 i = 0; i < VqCosArrayLength(array); ++i) {
        ASInt32 length = 0;
        const char* bytes = VqCosStringValue(VqCosArrayGet(array, i), &length);
        out.emplace_back(bytes ? bytes : "", bytes ? static_cast<std::size_t>(length) : 0u);
    }
    return out;
}

// A file opened by the Cos layer alone (no security handler runs).
class CosFile {
public:
    // Opens the file first and the document on top of it. The path name is needed just for the
    // opening and is released right after. If either step fails its member stays null, so callers
    // assert doc before they look anything up.
    explicit CosFile(const std::string& path)
    {
        const VqASPathName name = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), path.c_str(), nullptr);
        VqASFileSysOpenFile(nullptr, name, kVqASFileModeRead, &file);
        VqASFileSysReleasePath(nullptr, name);
        CosDocOpenParamsRec params{};
        params.size = sizeof(params);
        params.file = file;
        if (file)
            doc = VqCosDocOpenWithParams(&params);
    }
    // The document reads from the file, so it is closed first. Each is closed only if it was
    // opened, which covers a constructor that got half way.
    ~CosFile()
    {
        if (doc)
            VqCosDocClose(doc);
        if (file)
            VqASFileClose(file);
    }
    // The first dictionary among objects 1..200 whose key holds the name.
    CosObj FindDict(const char* key, const char* name) const
    {
        // Asks for objects by number, so a dictionary written directly inside another is not found
        // this way. The value's type is checked before it is read as a name. When nothing matches,
        // or doc is null, the default object comes back, and callers compare its type with
        // CosDict.
        for (ASUns32 n = 1; doc && n < 200; ++n) {
            const CosObj obj = VqCosDocGetObjByID(doc, n);
            if (VqCosObjGetType(obj) != CosDict)
                continue;
            const CosObj value = VqCosDictGet(obj, VqASAtomFromString(key));
            if (VqCosObjGetType(value) == CosName && VqCosNameValue(value) == VqASAtomFromString(name))
                return obj;
        }
        return CosObj{};
    }
    // Both are owned by this object and closed by its destructor. Cos objects and string bytes
    // taken from doc must be copied out before that.
    VqASFile file = nullptr;
    CosDoc doc = nullptr;
};

// Gives each test a data folder, a work folder, and hooks that write down what the models say and
// ask. Tests steer the models through answer and chosenPath and read the results from notes,
// questions and exported.
class CertificateExchangeTest : public StartedPlugIn<SecurityProcs> {
protected:
    void SetUp() override
    {
        StartedPlugIn<SecurityProcs>::SetUp();
        if (!vqtest::OpenSslCommandAvailable())
            GTEST_SKIP() << "the openssl command is not installed";
        State().dataDir = work.str();
        // getenv gives null for an unset variable, and a string must not be built from null, so an
        // empty one is used.
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    // The environment belongs to the process and not to the test, so PATH and VQ_MAIL_LOG are put
    // back for the tests that follow. The plug-in's temporary folder and recipient cabinet are
    // released before the base class does its own part.
    void TearDown() override
    {
        setenv("PATH", oldPath.c_str(), 1);
        unsetenv("VQ_MAIL_LOG");
        RemovePlugInTempFolder();
        ReleaseRecipientCab();
        StartedPlugIn<SecurityProcs>::TearDown();
    }

    // A store that does not open is recorded as a failure, but the test goes on with it; the Add
    // or List calls that follow are checked by their callers.
    static vq::crypto::CertificateStore Store(const char* name)
    {
        vq::crypto::CertificateStore store;
        EXPECT_TRUE(store.Open(name));
        return store;
    }

    // A fake xdg-email first on PATH that writes its arguments, each ended
    // by a NUL, to a log, and a copy of each attached file beside it.
    void FakeMailClient()
    {
        // The log is written under another name and moved into place last, so its appearance means
        // that it is complete and that the attachments have been copied. The copies, numbered from
        // 1, are needed because the sender deletes its file afterwards. NUL separates the
        // arguments, since a message body may hold line breaks.
        const fs::path script = bin.write("xdg-email",
                                          "#!/bin/sh\n"
                                          "n=0; prev=\n"
                                          "for a in \"$@\"; do printf '%s\\0' \"$a\"\n"
                                          "  if [ \"$prev\" = --attach ]; then n=$((n+1)); cp \"$a\" \"$VQ_MAIL_LOG.$n\"; fi\n"
                                          "  prev=$a; done > \"$VQ_MAIL_LOG.part\"\n"
                                          "mv \"$VQ_MAIL_LOG.part\" \"$VQ_MAIL_LOG\"\n");
        fs::permissions(script, fs::perms::owner_all);
        // Put in front of the saved PATH, so the script is found first while sh, cp and mv still
        // resolve. Starting from oldPath keeps PATH from growing when a test calls this more than
        // once.
        setenv("PATH", (bin.str() + ":" + oldPath).c_str(), 1);
        setenv("VQ_MAIL_LOG", MailLog().c_str(), 1);
    }
    std::string MailLog() const { return work.str() + "/mail"; }
    // The fake's arguments once it has written them (the bound only
    // catches a client that never ran).
    std::vector<std::string> MailArguments() const
    {
        // The client runs on its own after the send returns, so its log is waited for: 3000 rounds
        // of 20 ms, a minute at most. A log left over from an earlier message would end the wait
        // at once, so a test that sends twice removes it in between.
        for (int i = 0; i < 3000 && !fs::exists(MailLog()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string text = vqtest::ReadFile(MailLog());
        std::vector<std::string> args;
        // Each NUL closes one argument: "a\0b\0" gives a and b. An empty argument is kept as an
        // empty string, and text after the last NUL is dropped.
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
            args.push_back(text.substr(start, end - start));
        return args;
    }
    std::string ArgumentAfter(const std::vector<std::string>& args, const std::string& option) const
    {
        // The bound stops one short of the end, so an option standing last has no value to read.
        // The first match wins, and a missing option gives an empty string.
        for (std::size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == option)
                return args[i + 1];
        return {};
    }

    // The hooks refer to the fixture and are run later by the model that gets them, so the model
    // must not outlive the test. answer and chosenPath are read at the moment of the call, which
    // lets a test change them between two actions of the same model.
    ExchangeHooks Recording()
    {
        ExchangeHooks h;
        h.note = [this](const std::string& text) { notes.push_back(text); };
        h.confirm = [this](const std::string& text) {
            questions.push_back(text);
            return answer;
        };
        h.chooseFile = [this](const FileChoice&) { return chosenPath; };
        h.exportCertificate = [this](const Certificate& cert) { exported.push_back(cert); };
        return h;
    }

    vqtest::ScopedDataFolder folder;
    vqtest::TempDir work{"vq-exchange"};
    vqtest::TempDir bin{"vq-exchange-bin"};
    std::string oldPath;
    std::vector<std::string> notes, questions;
    std::vector<Certificate> exported;
    // Reply to every confirmation; yes unless a test says otherwise.
    bool answer = true;
    std::string chosenPath;
};

// The position of a certificate in the model's contact list, as AddRecipient wants it.
// Certificates are compared, not names, because two contacts may share a name. When it is not
// there the result is -1, and the callers assert that AddRecipient succeeded.
int ContactIndex(const CVqCertificateSecurityModel& m, const Certificate& cert)
{
    for (std::size_t i = 0; i < m.Contacts().size(); ++i)
        if (m.Contacts()[i].certificate == cert)
            return static_cast<int>(i);
    return -1;
}

TEST_F(CertificateExchangeTest, EachRecipientOpensTheSavedFileWithTheirOwnPermissions)
{
    const auto a = vqtest::Identity("Alice Recipient", "0x0A");
    const auto b = vqtest::Identity("Bob Recipient", "0x0B");
    auto my = Store(vq::crypto::kStoreMy);
    auto trusted = Store(vq::crypto::kStoreTrusted);
    // Alice is a digital ID with her key, Bob a trusted contact with the certificate alone. The
    // page offers both as contacts, hence two below. Bob's key stays out of the stores until the
    // last part of the test.
    ASSERT_TRUE(my.Add(a.cert, a.key, ""));
    ASSERT_TRUE(trusted.Add(b.cert));

    // The page: A with full access, B with nothing allowed.
    ProfileCab profile;
    VqASCabPutBool(profile, kKeyIsPasswordProfile, false);
    CertificatePageModel page(profile);
    page.Load();
    CVqCertificateSecurityModel& lists = page.Lists();
    ASSERT_EQ(lists.Contacts().size(), 2u);
    // Without a recipient the page refuses to finish and stays open; the same call succeeds once
    // both are added.
    EXPECT_FALSE(page.Finish().close);
    ASSERT_TRUE(lists.AddRecipient(ContactIndex(lists, a.cert)));
    ASSERT_TRUE(lists.AddRecipient(ContactIndex(lists, b.cert)));
    // The permissions apply to the recipient added last, Bob. Alice keeps the full access she was
    // added with, which the list text confirms: her word is -1 and his -3904.
    lists.SetFullAccess(false);
    lists.permissions = {0, 0, false, false};
    lists.PermissionsChanged();
    // -3904 is 0xFFFFF0C0: bits 0x40 and 0x80 and everything from 0x1000 up are set, and the ones
    // between and below are clear.
    ASSERT_EQ(lists.ComputePermissions(), -3904);
    ASSERT_TRUE(page.Finish().close);
    const std::string list = CabText(profile, docsec::kKeyCertificateList);
    // The profile stores recipients as "|identifier+word|identifier+word|". Each is searched for
    // with the bars around it, so a match cannot be a part of a longer number, and the order does
    // not matter.
    for (const auto& [cert, word] : {std::pair{a.cert, -1}, std::pair{b.cert, -3904}})
        EXPECT_NE(list.find("|" + std::to_string(cert.Identifier()) + "+" + std::to_string(word) + "|"),
                  std::string::npos)
            << list;

    // A page opened on the profile again shows both with their words.
    CertificatePageModel again(profile);
    again.Load();
    // The profile holds identifiers, not certificates, so loading looks each one up in the stores.
    // None may be left over here.
    EXPECT_EQ(again.Unresolved(), 0);
    ASSERT_EQ(again.Lists().Recipients().size(), 2u);
    EXPECT_EQ(again.RecipientListText(), page.RecipientListText());

    MarkedDoc doc(2);
    ASSERT_TRUE(ApplyProfile(doc.pd, profile));
    const std::string saved = doc.Save("b.pdf");

    // Each envelope opens with its recipient's key: the seed, then P.
    std::vector<std::string> envelopes;
    {
        CosFile file(saved);
        ASSERT_NE(file.doc, nullptr);
        const CosObj encrypt = file.FindDict("Filter", "Adobe.PubSec");
        ASSERT_EQ(VqCosObjGetType(encrypt), CosDict);
        CosObj recipients = VqCosDictGet(encrypt, VqASAtomFromString("Recipients"));
        // The recipient list may sit in the encryption dictionary itself or in its default crypt
        // filter. The first place is tried, and the second only if that gave no array.
        if (VqCosObjGetType(recipients) != CosArray) {
            const CosObj filters = VqCosDictGet(encrypt, VqASAtomFromString("CF"));
            recipients = VqCosDictGet(VqCosDictGet(filters, VqASAtomFromString("DefaultCryptFilter")),
                                      VqASAtomFromString("Recipients"));
        }
        // Copied while the document is open; the block ends right after and closes the file, and
        // the strings are then used without it.
        envelopes = Strings(recipients);
    }
    ASSERT_EQ(envelopes.size(), 2u);
    std::vector<std::string> seeds;
    for (const auto& [who, word] : {std::pair{&a, -1}, std::pair{&b, -3904}}) {
        SCOPED_TRACE(who->cert.DisplayName());
        const fs::path key = work.write("key.pem", who->key.Pem());
        const fs::path cert = work.write("cert.pem", who->cert.Pem());
        bool opened = false;
        // No order of the envelopes is assumed, so each is tried with this person's key. One that
        // does not open yields no 24 bytes and is passed over; the right one holds a 20-byte seed
        // followed by the 4 bytes of the permission word.
        for (std::size_t i = 0; i < envelopes.size(); ++i) {
            const fs::path envelope = work.write("envelope" + std::to_string(i), envelopes[i]);
            const std::string content = vqtest::CommandOutput(
                "openssl cms -decrypt -provider legacy -provider default -inform DER -in " + Quoted(envelope.string()) + " -inkey " +
                Quoted(key.string()) + " -recip " + Quoted(cert.string()) + " 2>/dev/null");
            if (content.size() != 24)
                continue;
            opened = true;
            seeds.push_back(content.substr(0, 20));
            const auto* p = reinterpret_cast<const unsigned char*>(content.data() + 20);
            // The word is stored lowest byte first: -3904 is C0 F0 FF FF. The top byte is made
            // unsigned before the shift by 24, so that it does not run into the sign bit of an
            // int.
            EXPECT_EQ(static_cast<ASInt32>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<ASUns32>(p[3]) << 24), word);
        }
        EXPECT_TRUE(opened);
    }
    ASSERT_EQ(seeds.size(), 2u);
    // The seed has to be the same for both, since the file is encrypted once and each recipient
    // must arrive at the same key. Just the permission word differs between the envelopes.
    EXPECT_EQ(seeds[0], seeds[1]);

    // The core opens the file with A's key, and then with B's alone.
    for (const auto& [who, word] : {std::pair{&b, -3904}, std::pair{&a, -1}}) {
        SCOPED_TRACE(who->cert.DisplayName());
        // Empties the store of digital IDs, so the one added next is the only key at hand. Opening
        // the file then proves that this person's envelope was used, and the word checked below is
        // theirs and not the other's.
        fs::remove_all(vq::crypto::StoreFolder(vq::crypto::kStoreMy));
        auto mine = Store(vq::crypto::kStoreMy);
        ASSERT_TRUE(mine.Add(who->cert, who->key, ""));
        // Opened as the program opens files: authorized, with no password to ask.
        const VqASPathName name =
            VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), saved.c_str(), nullptr);
        // The callback refuses every request for authorization, so the open can succeed only
        // through the key in the store.
        const PDDoc opened = VqPDDocOpenEx(name, nullptr, [](PDDoc, void*) -> ASBool { return 0; }, nullptr, 0);
        VqASFileSysReleasePath(nullptr, name);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(VqPDDocGetSecurityType(opened), VqASAtomFromString("PubSec"));
        // The word of the envelope the key opened.
        const StdSecurityData* data = VqPDDocGetSecurityData(opened);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->permissions, word);
        // What the program asks the core before it enables a command: that
        // word, opened (bit 0x1), and no owner access. The test host answers
        // that slot itself, so the core's own is put back for the question.
        RecordingHost::Get().ReplacePD(114, RecordingHost::Get().ReplacePD(114, nullptr));
        // For Bob this is -3904 with bit 0x1 added, -3903; Alice's -1 already has the bit and does
        // not change.
        EXPECT_EQ(VqPDDocGetPermissions(opened), word | 1);
        // Done for Alice only, whose word leaves everything allowed. The handler is taken off the
        // open document and the copy has to hold both pages, in order and readable without a key.
        if (who == &a) {
            // A copy without security reads as the original does.
            VqPDDocSetNewCryptHandler(opened, ASAtomNull);
            const std::string copy = (work.path() / "copy.pdf").string();
            SavePdf(opened, copy);
            std::string said;
            EXPECT_TRUE(QpdfChecks(copy, &said)) << said;
            EXPECT_EQ(Markers(copy), (std::vector<int>{1, 2}));
        }
        VqPDDocClose(opened);
    }
}

TEST_F(CertificateExchangeTest, AProfileWithARecipientTheStoresCannotNameIsRefusedAndNothingIsPending)
{
    const auto a = vqtest::Identity("Alice Good", "0x21");
    const auto alice = vqtest::Identity("Twin", "0x22");
    // The same issuer and serial number with another key: one identifier.
    const auto impostor = vqtest::Identity("Twin", "0x22", vqtest::Identity("Mallory", "0x23").key.Pem());
    const auto gone = vqtest::Identity("Gone", "0x24");
    ASSERT_EQ(alice.cert.Identifier(), impostor.cert.Identifier());
    auto my = Store(vq::crypto::kStoreMy);
    auto trusted = Store(vq::crypto::kStoreTrusted);
    ASSERT_TRUE(my.Add(a.cert, a.key, ""));
    ASSERT_TRUE(trusted.Add(alice.cert));
    // Both twins are now trusted contacts, so one identifier leads to two certificates with
    // different keys, and neither may be picked. Gone is put in no store at all, which is the
    // other way a lookup can fail.
    ASSERT_TRUE(trusted.Add(impostor.cert));
    const struct {
        const char* name;
        std::uint32_t bad;
        int message;
    } cases[] = {{"missing", gone.cert.Identifier(), kStrRecipientMissing},
                 {"ambiguous", alice.cert.Identifier(), kStrRecipientAmbiguous}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileCab profile;
        VqASCabPutBool(profile, kKeyIsPasswordProfile, false);
        // The good recipient stands first and could be resolved by itself. The profile must still
        // be refused as a whole; otherwise the file would be written with a recipient silently
        // left out.
        const std::string list =
            "|" + std::to_string(a.cert.Identifier()) + "+-1|" + std::to_string(c.bad) + "+-3904|";
        // The text is copied into memory from VqASMemAlloc, with one byte more for the terminator,
        // and is not freed here after the cabinet has been given it.
        auto* text = static_cast<char*>(VqASMemAlloc(static_cast<ASSize_t>(list.size() + 1)));
        std::copy(list.c_str(), list.c_str() + list.size() + 1, text);
        VqASCabPutString(profile, docsec::kKeyCertificateList, text);
        State().log.clear();
        MarkedDoc doc(1);
        EXPECT_FALSE(ApplyProfile(doc.pd, profile));
        const std::vector<std::string> alerts = LogLines("alert ");
        ASSERT_EQ(alerts.size(), 1u);
        std::string expected = SecurityString(c.message);
        // The message has a place for a name, but no single certificate exists to take one from,
        // so the identifier in decimal fills it. 6 is the length of "<NAME>".
        expected.replace(expected.find("<NAME>"), 6, std::to_string(c.bad));
        EXPECT_EQ(alerts[0], "alert " + expected);
        // The refusal has to leave the document as it was. With no handler pending, the save that
        // follows writes an ordinary file, which qpdf confirms by calling it not encrypted.
        EXPECT_EQ(VqPDDocGetNewCryptHandler(doc.pd), ASAtomNull);
        const std::string saved = doc.Save("unchanged.pdf");
        std::string said;
        EXPECT_TRUE(QpdfChecks(saved, &said)) << said;
        EXPECT_EQ(vqtest::CommandOutput("qpdf --show-encryption " + Quoted(saved) + " 2>&1").find("not encrypted") !=
                      std::string::npos,
                  true);

        // The page shows the one it can name and counts the other.
        CertificatePageModel page(profile);
        page.Load();
        EXPECT_EQ(page.Lists().Recipients().size(), 1u);
        EXPECT_EQ(page.Unresolved(), 1);
    }
}

TEST_F(CertificateExchangeTest, TheExchangeFdfCarriesTheCertificateByteForByte)
{
    // A certificate whose DER holds the bytes a string writer must escape.
    Certificate cert;
    // The name supplies the parentheses and the backslash; serial numbers 0x31 to 0x3F are tried
    // until the encoding holds a zero byte as well. The loop stops at the first certificate that
    // has all four, since cert is then no longer null.
    for (int serial = 0x31; serial < 0x40 && cert.IsNull(); ++serial) {
        const auto made = vqtest::Identity("Exchange (Test) \\ Person", std::to_string(serial));
        const std::string der(made.cert.Der().begin(), made.cert.Der().end());
        if (der.find('\0') != std::string::npos && der.find('(') != std::string::npos &&
            der.find(')') != std::string::npos && der.find('\\') != std::string::npos)
            cert = made.cert;
    }
    ASSERT_FALSE(cert.IsNull()) << "no certificate with every awkward byte was made";

    const std::string path = (work.path() / "exchange.fdf").string();
    const std::string time = ExchangeTimeText();
    // "D:", fourteen digits from the year to the second, and Z. The text is kept in a variable
    // because the file must later show the very same time in two places.
    EXPECT_TRUE(std::regex_match(time, std::regex("D:20[0-9]{12}Z"))) << time;
    ASSERT_TRUE(WriteExchangeFdf(cert.DisplayName(), cert.Der(), path, time)) << ExchangeError();
    const std::string bytes = vqtest::ReadFile(path);
    EXPECT_EQ(bytes.rfind("%FDF-1.2", 0), 0u);

    std::vector<Certificate> read;
    // The file is read back twice. This is the plug-in's own reader, which could share a mistake
    // with the writer; the Cos layer below looks at the dictionary without it.
    ASSERT_TRUE(ReadExchangeFdf(path, read)) << ExchangeError();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(read[0] == cert);

    CosFile file(path);
    ASSERT_NE(file.doc, nullptr);
    const CosObj ppk = file.FindDict("Type", "PPK");
    ASSERT_EQ(VqCosObjGetType(ppk), CosDict);
    auto text = [](CosObj s) {
        ASInt32 length = 0;
        const char* value = VqCosStringValue(s, &length);
        return std::string(value ? value : "", value ? static_cast<std::size_t>(length) : 0u);
    };
    auto integer = [&](const char* key) { return VqCosIntegerValue(VqCosDictGet(ppk, VqASAtomFromString(key))); };
    EXPECT_EQ(integer("V"), 0x40008);
    EXPECT_EQ(integer("R"), 0x40005);
    EXPECT_EQ(integer("Ff"), 1);
    EXPECT_EQ(text(VqCosDictGet(ppk, VqASAtomFromString("M"))), time);
    EXPECT_EQ(text(VqCosDictGet(ppk, VqASAtomFromString("PacketID"))), "v5:certExport:" + time);
    const CosObj import = VqCosArrayGet(VqCosDictGet(ppk, VqASAtomFromString("Import")), 0);
    EXPECT_EQ(text(VqCosDictGet(import, VqASAtomFromString("Contact"))), cert.DisplayName());
    const std::vector<std::string> certs = Strings(VqCosDictGet(import, VqASAtomFromString("Certs")));
    ASSERT_EQ(certs.size(), 1u);
    // Compares the raw bytes, so an escape that was lost or doubled in the string would show here.
    EXPECT_EQ(certs[0], std::string(cert.Der().begin(), cert.Der().end()));
    const fs::path der = work.write("certs.der", certs[0]);
    // openssl prints pairs of capitals with colons between them, so "a1b2" is turned into "A1:B2"
    // before comparing. The text up to the equals sign is cut off further down, and the newline is
    // the one openssl ends its output with.
    std::string fingerprint = cert.Fingerprint();
    std::string colons;
    for (std::size_t i = 0; i < fingerprint.size(); i += 2)
        colons += (i ? ":" : "") + fingerprint.substr(i, 2);
    for (char& c : colons)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // OpenSSL 3 names the digest in small letters, older ones in capitals.
    const std::string shown =
        vqtest::CommandOutput("openssl x509 -inform DER -noout -fingerprint -sha1 -in " + Quoted(der.string()));
    EXPECT_EQ(shown.substr(shown.find('=') + 1), colons + "\n") << shown;
}

TEST_F(CertificateExchangeTest, TrustedContactsComeFromEveryKindOfFileOnceAndGoWhenDeleted)
{
    const auto b = vqtest::Identity("Bob Contact", "0x41");
    const fs::path pem = work.write("b.pem", b.cert.Pem());
    const std::string p7b = (work.path() / "b.p7b").string();
    const std::string der = (work.path() / "b-der.cer").string();
    ASSERT_TRUE(vqtest::CommandSucceeds("openssl crl2pkcs7 -nocrl -certfile " + Quoted(pem.string()) +
                                        " -outform DER -out " + Quoted(p7b)));
    ASSERT_TRUE(vqtest::CommandSucceeds("openssl x509 -in " + Quoted(pem.string()) + " -outform DER -out " +
                                        Quoted(der)));
    // This file has no extension, while the DER and PEM files share ".cer". The kind of a file
    // therefore has to be told from its contents.
    const std::string fdf = (work.path() / "Bob Contact").string();
    ASSERT_TRUE(WriteExchangeFdf(b.cert.DisplayName(), b.cert.Der(), fdf, ExchangeTimeText()));
    const std::string garbage = work.write("not.cer", "not a certificate").string();

    const struct {
        const char* name;
        std::string path;
        bool added;
    } cases[] = {{"PKCS#7 from openssl", p7b, true},
                 {"DER certificate", der, true},
                 {"PEM certificate", work.write("b-pem.cer", b.cert.Pem()).string(), true},
                 {"exchange FDF", fdf, true},
                 {"not a certificate", garbage, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is emptied for each kind of file. A contact left from the case before would
        // otherwise pass for the one just added.
        fs::remove_all(vq::crypto::StoreFolder(vq::crypto::kStoreTrusted));
        notes.clear();
        TrustedContactsModel contacts(Recording());
        contacts.Fill();
        EXPECT_FALSE(contacts.SelectionButtonsEnabled());
        chosenPath = c.path;
        contacts.Add();
        if (!c.added) {
            EXPECT_TRUE(contacts.Entries().empty());
            ASSERT_EQ(notes.size(), 1u);
            // Only the beginning is compared; a reason may follow the fixed text.
            EXPECT_EQ(notes[0].rfind(SecurityString(kStrContactNotAdded), 0), 0u);
            continue;
        }
        EXPECT_TRUE(notes.empty()) << notes[0];
        ASSERT_EQ(contacts.Entries().size(), 1u);
        EXPECT_TRUE(contacts.Entries()[0].cert == b.cert);
        // A contact just added becomes the selected one, and that is what turns the buttons on.
        EXPECT_EQ(contacts.Selection(), 0);
        EXPECT_TRUE(contacts.SelectionButtonsEnabled());
        // The same certificate again is the same contact.
        contacts.Add();
        EXPECT_EQ(contacts.Entries().size(), 1u);
    }

    // Export hands the chosen contact on; Delete asks first.
    TrustedContactsModel contacts(Recording());
    chosenPath = p7b;
    contacts.Add();
    contacts.Select(0);
    contacts.Export();
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_TRUE(exported[0] == b.cert);
    // With the answer no, the contact has to stay. The same request is then repeated with yes
    // after selecting it again, so that the second result depends on the answer and not on a lost
    // selection.
    answer = false;
    contacts.Delete();
    EXPECT_EQ(contacts.Entries().size(), 1u);
    answer = true;
    contacts.Select(0);
    contacts.Delete();
    EXPECT_EQ(questions.back(), SecurityString(kStrConfirmDeleteContacts));
    EXPECT_TRUE(contacts.Entries().empty());
    EXPECT_FALSE(contacts.SelectionButtonsEnabled());
    std::vector<Certificate> left;
    // Reads the store anew instead of asking the model, so a contact taken off the list but left
    // on disk would be noticed.
    EXPECT_TRUE(Store(vq::crypto::kStoreTrusted).List(left));
    EXPECT_TRUE(left.empty());
}

TEST_F(CertificateExchangeTest, AMailedCertificateIsAnExchangeFileUnderTheContactsNameInThePrivateFolder)
{
    const struct {
        const char* name;
        const char* commonName;
        const char* offered;
    } cases[] = {{"plain name", "Bob Mail", "Bob Mail"}, {"name with a semicolon", "Mail; Bob", "Mail; Bob"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto who = vqtest::Identity(c.commonName, "0x51");
        FakeMailClient();
        // MailArguments takes the log's existence as the sign that the client has run, so the one
        // from the case before has to go first.
        fs::remove(MailLog());
        notes.clear();
        CertificateMailModel mail(who.cert, Recording());
        EXPECT_EQ(mail.subject, FillName(SecurityString(kStrExchangeSubject), c.commonName));
        mail.to = "someone@example.org";
        EXPECT_TRUE(mail.Send());
        EXPECT_TRUE(notes.empty());
        const std::vector<std::string> args = MailArguments();
        ASSERT_FALSE(args.empty());
        EXPECT_EQ(ArgumentAfter(args, "--subject"), mail.subject);
        EXPECT_EQ(ArgumentAfter(args, "--body"), mail.body);
        // The recipient comes last, after the options and their values.
        EXPECT_EQ(args.back(), "someone@example.org");
        const std::string attached = ArgumentAfter(args, "--attach");
        EXPECT_EQ(fs::path(attached).filename(), c.offered);
        EXPECT_EQ(attached.rfind(vq::sys::TempDir(), 0), 0u) << attached;
        // Reads the copy the fake client made and not the attached path, because the original is
        // deleted once the message has been handed over.
        const std::string copy = vqtest::ReadFile(MailLog() + ".1");
        EXPECT_EQ(copy.rfind("%FDF-1.2", 0), 0u);
        const std::string fdf = work.write("mailed.fdf", copy).string();
        std::vector<Certificate> read;
        ASSERT_TRUE(ReadExchangeFdf(fdf, read));
        EXPECT_TRUE(read[0] == who.cert);
        // The exchange file written for the message is gone; the client's copy stays.
        EXPECT_FALSE(fs::exists(mail.LastExchangeFile()));
    }

    // Without xdg-email: the message, and the dialog stays.
    const Certificate nobody = vqtest::Identity("Nobody", "0x52").cert;
    // The work folder holds no xdg-email, so the lookup fails. Send must then report it with
    // exactly one note and return false, which keeps the dialog open.
    setenv("PATH", work.str().c_str(), 1);
    notes.clear();
    CertificateMailModel mail(nobody, Recording());
    EXPECT_FALSE(mail.Send());
    EXPECT_EQ(notes, (std::vector<std::string>{SecurityString(kStrNoMailProgram)}));
}

TEST_F(CertificateExchangeTest, ARequestAttachesTheChosenIdOrSendsNothingWhenItCannot)
{
    FakeMailClient();
    // The checks of the first step.
    {
        RequestStep1Model step1;
        step1.email = "me@example.org";
        // The name is missing here and the address is given; further down it is the other way
        // round. The returned focus has to point at the empty field in both cases.
        const RequestStep1Model::NextResult noName = step1.Next();
        EXPECT_FALSE(noName.proceed);
        EXPECT_EQ(noName.note, SecurityString(kStrNameAndEmailRequired));
        EXPECT_EQ(noName.focus, RequestStep1Model::kIdName);
        step1.name = "Me";
        step1.email.clear();
        EXPECT_EQ(step1.Next().focus, RequestStep1Model::kIdEmail);
    }
    // No digital ID to attach: reported, nothing sent.
    {
        RequestStep1Model step1;
        step1.name = "Me";
        step1.email = "me@example.org";
        step1.includeCertificate = true;
        // No ID has been added to this test's store yet, so there is nothing to export. The step
        // must stop with a reason and name no attachment, instead of going on to a message without
        // the certificate.
        const RequestStep1Model::NextResult next = step1.Next();
        EXPECT_FALSE(next.proceed);
        EXPECT_EQ(next.note.rfind(SecurityString(kStrRequestNotExported), 0), 0u) << next.note;
        EXPECT_TRUE(next.attachment.empty());
        EXPECT_FALSE(fs::exists(MailLog()));
    }
    // With an ID: its certificate goes along as "<name>.cer".
    const auto me = vqtest::Identity("Me Myself", "0x61");
    auto my = Store(vq::crypto::kStoreMy);
    ASSERT_TRUE(my.Add(me.cert, me.key, ""));
    RequestStep1Model step1;
    step1.name = "Me";
    step1.email = "me@example.org";
    step1.includeCertificate = true;
    const RequestStep1Model::NextResult next = step1.Next();
    ASSERT_TRUE(next.proceed) << next.note;
    // The file is named after the certificate, "Me Myself", and not after the "Me" typed in the
    // first step, which turns up in the subject instead.
    EXPECT_EQ(fs::path(next.attachment).filename(), "Me Myself.cer");
    EXPECT_EQ(next.attachment.rfind(vq::sys::TempDir(), 0), 0u);
    RequestStep2Model step2("Me", next.attachment);
    EXPECT_EQ(step2.subject, "Request for digital ID Certificate from Me");
    EXPECT_EQ(step2.body.find('\r'), std::string::npos);
    step2.to = "you@example.org";
    EXPECT_TRUE(step2.Send().close);
    const std::vector<std::string> args = MailArguments();
    EXPECT_EQ(fs::path(ArgumentAfter(args, "--attach")).filename(), "Me Myself.cer");
    std::vector<Certificate> attached;
    // The attachment is read as a certificate from the client's copy. With at(0) an empty list
    // ends in an exception and not in an undefined read.
    ASSERT_TRUE(vq::crypto::ReadCertificates(vqtest::ReadFile(MailLog() + ".1"), attached));
    EXPECT_TRUE(attached.at(0) == me.cert);
}

}  // namespace
}  // namespace certificate_exchange_test
}  // namespace plugintest
