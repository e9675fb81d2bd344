// The security plug-in over the recording host: profile files written by
// the pages and read back, the permission word, profiles put on a document
// and what qpdf and poppler say of the file saved, the checks of a
// profile's name, the recipient list, the Secure tab's lists and commands,
// and what happens when the core refuses a profile.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "core/hft/VqSecurityTypes.h"
#include "plugins/V5SetSecurity/ProfileDialogModels.h"
#include "plugins/V5SetSecurity/SecurityPlugIn.h"
#include "plugins/V5SetSecurity/SecurityProfiles.h"
#include "plugins/V5SetSecurity/SecurityStrings.h"
#include "tests/plugins/PageEditFixture.h"
#include "tests/plugins/RecordingHost.h"
#include "tests/plugins/StartedPlugIn.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TempDir.h"

namespace plugintest {
namespace setsecurity_test {
namespace {

using namespace vq::hft;
using namespace setsecurity;
namespace fs = std::filesystem;

// StartedPlugIn takes this type as its template argument and reaches the security plug-in through
// these two functions. Reset also removes the dialogs: they live outside the fixture, and the
// Secure tab test ends with a manager dialog still installed.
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

// What a person sets on the two wizard pages.
struct PageInput {
    std::string name;
    bool open = false;
    std::string openPassword;
    bool permissions = false;
    std::string permissionsPassword;
    // In order: printing, changes, copying, screen readers. The default allows high resolution
    // printing and screen readers and nothing else.
    docsec::PermissionChoices choices{2, 0, false, true};
    // An index into the page's algorithms: 0 gives AES and 1 gives RC4, both of revision 4, and 2
    // gives RC4 of revision 3.
    int algorithm = 1;
    int encrypt = 0;
};

// The profile the pages make of input, as the manager writes it; false
// when a page refuses.
bool MakeProfile(const PageInput& in)
{
    // One cabinet passes through both pages and then to the file, so what the name page stores is
    // still there when the password page adds its part.
    ProfileCab cab;
    VqASCabPutBool(cab, kKeyIsPasswordProfile, true);
    ProfilePageModel first(cab, false);
    first.name = in.name;
    // Next returns 0 when it takes the name and otherwise the number of the message to show. A
    // refused name ends here, before any file is touched.
    if (first.Next() != 0)
        return false;
    PasswordPageModel page(cab);
    page.Load();
    auto& s = page.State();
    s.requireOpen = in.open;
    // The confirmations are copies of the passwords, so a refusal from Finish means an empty
    // permissions password or two equal passwords, not a typing slip.
    s.openPassword = s.openConfirm = in.openPassword;
    s.requirePermissions = in.permissions;
    s.permissionsPassword = s.permissionsConfirm = in.permissionsPassword;
    s.permissions = in.choices;
    page.SetAlgorithm(in.algorithm);
    s.encrypt = in.encrypt;
    // Finish fills the cabinet even when it refuses, so the order of the two operands matters:
    // WriteProfile must not run unless the page may close.
    return page.Finish().close && WriteProfile(cab);
}

class SetSecurityTest : public StartedPlugIn<SecurityProcs> {
protected:
    void SetUp() override
    {
        // The base starts the plug-in first. The data directory is then set to this test's own
        // temporary one, and profiles land in its Security folder as .spf files.
        StartedPlugIn<SecurityProcs>::SetUp();
        State().dataDir = data.path().string();
        folder = data.path() / "Security";
    }

    // A document of two pages showing "Marker 1" and "Marker 2", active.
    MarkedDoc& ActiveDoc()
    {
        // The document is made on the first call and kept. After doc.reset() the next call makes a
        // fresh one and points the host at it, so call this again before anything asks for the
        // active document.
        if (!doc) {
            doc = std::make_unique<MarkedDoc>(2);
            State().activePDDoc = doc->pd;
        }
        return *doc;
    }

    // The profile named name put on the active document and saved.
    std::string ApplyAndSave(const std::string& name, const std::string& file)
    {
        ProfileCab profile;
        ReadProfile(name, profile);
        // Applying leaves the security pending on the document, and the save below writes it.
        // EXPECT is used because ASSERT can't stand in a function that returns a value.
        EXPECT_TRUE(ApplyProfile(ActiveDoc().pd, profile));
        return ActiveDoc().Save(file);
    }

    // The lines keep their "alert " prefix, so expected texts must start with it too.
    std::vector<std::string> Alerts() const { return LogLines("alert "); }

    // Declared before doc, and so destroyed after it: the document closes while the directory
    // still exists.
    vqtest::TempDir data{"vq-security"};
    fs::path folder;
    std::unique_ptr<MarkedDoc> doc;
};

// Error text is merged into the output and the exit status is added as a last line, so one string
// answers both what qpdf said and whether it succeeded. Callers quote the file names themselves.
std::string Qpdf(const std::string& args) { return vqtest::CommandOutput("qpdf " + args + " 2>&1; echo exit $?"); }

TEST_F(SetSecurityTest, PermissionChoicesGoThroughTheFileAndComeBackAsTheyWere)
{
    const struct {
        const char* name;
        docsec::PermissionChoices choices;
        // Nothing allowed is -3904, or 0xFFFFF0C0, and each choice adds bits. Low resolution adds
        // 0x4 and forms 0x100, so -3904 + 260 = -3644. Changing pages adds 0x400 and screen
        // readers 0x200, which gives -2368. The comments row lacks 0x8 and 0x400 from -4, which
        // gives -1036.
        ASInt32 word;
    } cases[] = {
        {"nothing allowed", {0, 0, false, false}, -3904},
        {"high resolution, any change, copying", {2, 4, true, true}, -4},
        {"low resolution, forms", {1, 2, false, false}, -3644},
        {"pages and screen readers", {0, 1, false, true}, -2368},
        {"high resolution, comments, copying", {2, 3, true, true}, -1036},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name is also the profile's name, so the names must differ and pass the name
        // check. Only a permissions password is set, since without one the choices would not
        // count.
        PageInput in{c.name, false, "", true, "owner"};
        in.choices = c.choices;
        ASSERT_TRUE(MakeProfile(in));
        // Reading into a new cabinet makes sure that the values come from the file and not from
        // the one the pages filled.
        ProfileCab back;
        ReadProfile(c.name, back);
        // The fallback 0 is none of the expected words, so a missing key fails here instead of
        // passing as a value.
        EXPECT_EQ(VqASCabGetInt(back, docsec::kKeyPermissions, 0), c.word);
        // Load turns the stored word back into choices, so encoding and decoding must stay exact
        // opposites for these rows.
        PasswordPageModel page(back);
        page.Load();
        EXPECT_EQ(page.State().permissions, c.choices);
        EXPECT_EQ(GetPassword(back, docsec::kKeyOwnerPass), "owner");
    }
    // Without a permissions password the profile allows everything.
    ASSERT_TRUE(MakeProfile({"open only", true, "u", false, ""}));
    ProfileCab open;
    ReadProfile("open only", open);
    EXPECT_EQ(VqASCabGetInt(open, docsec::kKeyPermissions, 0), -1);

    // A word "has" a mask only with the high bits set too.
    const struct {
        const char* name;
        // Unsigned, because a value such as 0xFFFFF8C0 doesn't fit a signed word and the braces
        // would refuse the narrowing. That word holds 0x800 but not 0x4, so it decodes to no
        // printing at all; 0xFFFFF2C0 holds 0x200 but not 0x10, so it gives no copying.
        ASUns32 word;
        int printing;
        bool copying;
    } masks[] = {
        {"high bits missing", 0x00000FFF, 0, false},
        {"all bits", 0xFFFFFFFF, 2, true},
        {"0x800 without 0x4", 0xFFFFF8C0, 0, false},
        {"copying needs 0x10 and 0x200", 0xFFFFF2C0, 0, false},
    };
    for (const auto& m : masks) {
        SCOPED_TRACE(m.name);
        const docsec::PermissionChoices c = docsec::DecodePermissions(static_cast<ASInt32>(m.word));
        EXPECT_EQ(c.printing, m.printing);
        EXPECT_EQ(c.copying, m.copying);
    }
    // The details show high resolution as soon as 0x800 is set.
    ProfileCab details;
    // This is the word that decoded to printing 0 above. The details text follows its own rule for
    // it, so DetailsOf can't simply be built on DecodePermissions without changing what is shown.
    VqASCabPutInt(details, docsec::kKeyPermissions, static_cast<ASInt32>(0xFFFFF8C0));
    EXPECT_EQ(DetailsOf(details).printing, "High resolution");
}

TEST_F(SetSecurityTest, AppliedProfilesSaveFilesThatQpdfAndPopplerOpenWithTheirPasswords)
{
    const struct {
        const char* name;
        int algorithm;
        const char* revision;
        // Null where no line about the method is looked for.
        const char* method;
    } cases[] = {
        {"AES", 0, "R = 4", "AESv2"},
        {"RC4 revision 4", 1, "R = 4", "RC4"},
        {"RC4 revision 3", 2, "R = 3", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageInput in{c.name, true, "u1", true, "o1"};
        // High resolution printing alone sets 0x4 and 0x800, so -3904 + 2052 = -1852, the P value
        // looked for in qpdf's output.
        in.choices = {2, 0, false, false};
        in.algorithm = c.algorithm;
        ASSERT_TRUE(MakeProfile(in));
        // A fresh document for each case, so that none can pass on security left pending by the
        // one before.
        doc.reset();
        const std::string saved = ApplyAndSave(c.name, "secured.pdf");
        const std::string shown = Qpdf("--password=o1 --show-encryption '" + saved + "'");
        EXPECT_NE(shown.find(c.revision), std::string::npos) << shown;
        EXPECT_NE(shown.find("P = -1852"), std::string::npos) << shown;
        EXPECT_NE(shown.find("print high resolution: allowed"), std::string::npos) << shown;
        EXPECT_NE(shown.find("modify anything: not allowed"), std::string::npos) << shown;
        if (c.method) {
            EXPECT_NE(shown.find(std::string("stream encryption method: ") + c.method), std::string::npos) << shown;
        }
        EXPECT_NE(Qpdf("--password=u1 --check '" + saved + "'").find("exit 0"), std::string::npos);
        // For this question exit 0 means yes, a password is needed. The text that stood for a good
        // file above stands for a protected one here.
        EXPECT_EQ(Qpdf("--requires-password '" + saved + "'").find("exit 0") != std::string::npos, true);
        EXPECT_EQ(Qpdf("--password=x --check '" + saved + "'").find("exit 0"), std::string::npos);
        // Markers gets no password and finds no page text in the encrypted file, while the
        // unsecured file at the end of this test yields both markers.
        EXPECT_EQ(Markers(saved).size(), 0u);
        // The second marker is looked for because it stands on the last page, so poppler must have
        // decrypted beyond the first.
        const std::string text = vqtest::CommandOutput("pdftotext -upw u1 '" + saved + "' - 2>&1");
        EXPECT_NE(text.find("Marker 2"), std::string::npos) << text;
    }

    // A 40-bit profile as another program may have written it.
    {
        // Filled by hand, because the page's three algorithms give revisions 3 and 4 only. The key
        // length is in bytes: 5 times 8 makes the 40 bits.
        ProfileCab rc4;
        VqASCabPutBool(rc4, docsec::kKeyHasOwnerPass, true);
        PutPassword(rc4, docsec::kKeyOwnerPass, "o1");
        VqASCabPutInt(rc4, docsec::kKeyPermissions, -1);
        VqASCabPutInt(rc4, docsec::kKeyKeyLength, 5);
        VqASCabPutInt(rc4, docsec::kKeyRevision, 2);
        doc.reset();
        ASSERT_TRUE(ApplyProfile(ActiveDoc().pd, rc4));
        const std::string saved = ActiveDoc().Save("rc4-40.pdf");
        const std::string shown = Qpdf("--password=o1 --show-encryption '" + saved + "'");
        EXPECT_NE(shown.find("R = 2"), std::string::npos) << shown;
        // No password is given to qpdf: the profile has only a permissions password, so the open
        // password is empty and anyone can open the file.
        EXPECT_NE(Qpdf("--check '" + saved + "'").find("exit 0"), std::string::npos);
    }

    // Neither password: the file is saved without security.
    ASSERT_TRUE(MakeProfile({"no passwords", false, "", false, ""}));
    doc.reset();
    // A profile without passwords still counts as applied, since ApplyAndSave expects success from
    // ApplyProfile. What it must not do is leave a handler for the save.
    const std::string plain = ApplyAndSave("no passwords", "plain.pdf");
    // Exit 2 is qpdf's answer for a file that is not encrypted.
    EXPECT_NE(Qpdf("--is-encrypted '" + plain + "'").find("exit 2"), std::string::npos);
    EXPECT_EQ(Markers(plain), (std::vector<int>{1, 2}));
}

TEST_F(SetSecurityTest, AStoredPasswordLongerThanTheRecordIsCutAndStillOpens)
{
    // Longer than the 255 characters tried at the end, and all of one letter, so bytes spilling
    // into a neighbouring field would show as a wrong value there.
    const std::string longPassword(300, 'k');
    ProfileCab profile;
    VqASCabPutBool(profile, docsec::kKeyHasUserPass, true);
    PutPassword(profile, docsec::kKeyUserPass, longPassword);
    VqASCabPutInt(profile, kKeyEncryptMethod, 2);
    VqASCabPutInt(profile, docsec::kKeyRevision, 4);
    ASSERT_TRUE(ApplyProfile(ActiveDoc().pd, profile));
    // Nothing ran over into the fields after the open password.
    const StdSecurityData* pending = VqPDDocGetNewSecurityData(ActiveDoc().pd);
    ASSERT_NE(pending, nullptr);
    // The profile sets no permissions password, so anything but 0 would come from the long open
    // password.
    EXPECT_EQ(pending->hasOwnerPassword, 0);
    // The profile holds no permission word either, and such a profile applies as nothing allowed,
    // -3904.
    EXPECT_EQ(pending->permissions, -3904);
    const std::string saved = ActiveDoc().Save("long.pdf");
    // Revision 4 takes at most the first 32 bytes of a password into its key, so what decides is
    // that the beginning of the password survived the cut.
    EXPECT_NE(Qpdf("--password=" + longPassword.substr(0, 255) + " --check '" + saved + "'").find("exit 0"),
              std::string::npos);
}

TEST_F(SetSecurityTest, ProfileNamesAreCheckedAgainstCharactersBlanksAndEveryProfileFile)
{
    // The character is put between two letters, so it is refused for what it is and not for where
    // it stands. The full stop is among them and is refused inside a name as well as at its start.
    for (char c : std::string("\\<>:\"/|?.")) {
        SCOPED_TRACE(std::string(1, c));
        EXPECT_EQ(CheckProfileName(std::string("a") + c + "b", false, ""), kStrInvalidProfileName);
    }
    const struct {
        const char* name;
        std::string text;
        // The number of the message, or 0 for a name that passes. An empty name and one of blanks
        // get different messages, and a tab counts as a blank.
        int refused;
    } cases[] = {
        {"empty", "", kStrEnterProfileName},
        {"three blanks", "   ", kStrBlankProfileName},
        {"blanks and tabs", " \t ", kStrBlankProfileName},
        {"leading full stop", ".hidden", kStrInvalidProfileName},
        {"an asterisk passes", "a*b", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckProfileName(c.text, false, ""), c.refused);
    }

    // A certificate profile's file refuses a new password profile of its name.
    ProfileCab certificate;
    VqASCabPutBool(certificate, kKeyIsPasswordProfile, false);
    // The name is handed over in memory from VqASMemAlloc, which the test does not free. Five
    // bytes hold the four letters and the closing zero.
    VqASCabPutString(certificate, kKeyProfileName, [] {
        auto* text = static_cast<char*>(VqASMemAlloc(5));
        std::memcpy(text, "Team", 5);
        return text;
    }());
    // Written straight to the folder, past the name page, so that the page then meets a file it
    // did not make.
    ASSERT_TRUE(WriteProfile(certificate));
    // The name page refuses, so MakeProfile stops before WriteProfile and the certificate
    // profile's file is not overwritten.
    EXPECT_FALSE(MakeProfile({"Team", true, "u", false, ""}));
    EXPECT_EQ(CheckProfileName("Team", false, ""), kStrProfileExists);

    // Renaming in Edit leaves one file, under the new name; taking another
    // profile's name there is refused too.
    ASSERT_TRUE(MakeProfile({"Office", true, "u", false, ""}));
    ProfileManagerModel manager(kAllProfiles, [](const std::string&) {});
    // The names list is in order of name, not of writing: Team was written first but stands
    // second, so index 0 below is Office.
    manager.Fill();
    EXPECT_EQ(manager.Names(), (std::vector<std::string>{"Office", "Team"}));
    manager.Select(0);
    // Starts at a value Next doesn't give for success, so an Edit that never called the function
    // would not look like an accepted name.
    int refused = -1;
    // The function takes the place of the dialog. It gets the profile's cabinet and returns
    // whether the change is to be kept; the manager then writes the file, removes the old one and
    // refills its list.
    manager.Edit([&](bool editing, ASCab cab) {
        ProfilePageModel first(cab, editing);
        first.name = "Team";
        refused = first.Next();
        if (refused)
            first.name = "Office";
        // A profile being edited has a file under its own name already, and that file must not
        // count as a clash.
        EXPECT_EQ(first.Next(), 0) << "keeping its own name";
        first.name = "Office 2";
        return first.Next() == 0;
    });
    EXPECT_EQ(refused, kStrProfileExists);
    EXPECT_TRUE(manager.Changed());
    EXPECT_FALSE(fs::exists(folder / "Office.spf"));
    EXPECT_TRUE(fs::exists(folder / "Office 2.spf"));
    EXPECT_EQ(manager.Names(), (std::vector<std::string>{"Office 2", "Team"}));
    // The renamed profile is still the one selected, so the details follow it to its new name.
    EXPECT_EQ(manager.Details().name, "Office 2");
}

TEST_F(SetSecurityTest, RecipientListsReadAsTheCertificatePageWritesThem)
{
    const struct {
        const char* name;
        // An entry is an ID, a plus and a permission word, and it counts only when a bar closes
        // it: "|1+2|3+4" yields one recipient. Text before the first bar is dropped, and an entry
        // without a plus keeps its ID with a word of 0.
        const char* list;
        std::vector<Recipient> recipients;
    } cases[] = {
        {"two recipients", "|4025+-1|3117+-3904|", {{"4025", -1}, {"3117", -3904}}},
        {"missing plus", "|4025|", {{"4025", 0}}},
        {"empty", "", {}},
        {"only the opening bar", "|", {}},
        {"leading junk", "junk|77+5|", {{"77", 5}}},
        {"no closing bar", "|1+2|3+4", {{"1", 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseRecipientList(c.list), c.recipients);
    }
}

TEST_F(SetSecurityTest, ARefusedProfileShowsTheCoreMessageAndLeavesThePendingSecurityAsItWas)
{
    // Good: a 40-bit profile, which leaves the file's version as it is.
    ProfileCab good;
    VqASCabPutBool(good, docsec::kKeyHasUserPass, true);
    PutPassword(good, docsec::kKeyUserPass, "u1");
    VqASCabPutInt(good, docsec::kKeyPermissions, -3904);
    VqASCabPutInt(good, docsec::kKeyKeyLength, 5);
    VqASCabPutInt(good, docsec::kKeyRevision, 2);
    const struct {
        const char* name;
        // Chooses the kind of the refused profile and with it the revision: 7 makes the password
        // profile fail, while the certificate profile gets 3 and fails on the file's header.
        bool password;
        const char* header;  // the certificate handler refuses files below 1.3
    } cases[] = {{"password profile of revision 7", true, "%PDF-1.4"},
                 {"certificate profile on a PDF 1.2 file", false, "%PDF-1.2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vqtest::PdfBuilder b(c.header);
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
        b.Section("/Root 1 0 R");
        vqtest::TempDir dir("vq-security-refused");
        const PDDoc pd = OpenPdf(dir.write("in.pdf", b.Bytes()).string());
        ASSERT_NE(pd, nullptr);
        // Closes the document at the end of each pass, also when an ASSERT leaves the test early.
        // It is declared after dir, so the document closes before its directory is removed.
        const std::unique_ptr<CVqPDDoc, void (*)(PDDoc)> closing(pd, [](PDDoc d) { VqPDDocClose(d); });
        // A good profile first: its security is pending.
        ASSERT_TRUE(ApplyProfile(pd, good));
        // Taken before the refused profile is tried. The good one has -3904 and the bad one asks
        // for -1, so a replaced record can't go unnoticed.
        const ASInt32 pendingPermissions = VqPDDocGetNewSecurityData(pd)->permissions;

        // Only alerts from the refused profile may count below.
        State().log.clear();
        ProfileCab bad;
        VqASCabPutBool(bad, kKeyIsPasswordProfile, c.password);
        VqASCabPutBool(bad, docsec::kKeyHasOwnerPass, true);
        PutPassword(bad, docsec::kKeyOwnerPass, "x");
        VqASCabPutInt(bad, docsec::kKeyRevision, c.password ? 7 : 3);
        VqASCabPutInt(bad, docsec::kKeyPermissions, -1);
        // Ten bytes: the nine characters of a list with one recipient and the closing zero.
        VqASCabPutString(bad, docsec::kKeyCertificateList, [] {
            auto* text = static_cast<char*>(VqASMemAlloc(10));
            std::memcpy(text, "|4025+-1|", 10);
            return text;
        }());
        EXPECT_FALSE(ApplyProfile(pd, bad));
        const std::vector<std::string> alerts = Alerts();
        ASSERT_EQ(alerts.size(), 1u);
        // One alert, and not the general text for an unknown error: the reason the core gave has
        // to reach the user.
        EXPECT_NE(alerts[0], std::string("alert ") + SecurityString(kStrUnknownError));
        // This matters most for the certificate profile, which uses another handler: a refusal
        // must put back the handler as well as its data.
        EXPECT_EQ(VqPDDocGetNewCryptHandler(pd), VqASAtomFromString("Standard"));
        ASSERT_NE(VqPDDocGetNewSecurityData(pd), nullptr);
        EXPECT_EQ(VqPDDocGetNewSecurityData(pd)->permissions, pendingPermissions);
        // The good profile is what the save writes.
        const std::string saved = (dir.path() / "kept.pdf").string();
        SavePdf(pd, saved);
        // The password u1 belongs to the good profile alone, so opening with it shows whose
        // security was written.
        EXPECT_NE(Qpdf("--password=u1 --check '" + saved + "'").find("exit 0"), std::string::npos);
    }

    // On a document with nothing pending, nothing is left pending.
    ProfileCab bad;
    VqASCabPutBool(bad, docsec::kKeyHasUserPass, true);
    PutPassword(bad, docsec::kKeyUserPass, "x");
    // Revision 1 is refused like 7 above, this time with no earlier security to return to.
    VqASCabPutInt(bad, docsec::kKeyRevision, 1);
    EXPECT_FALSE(ApplyProfile(ActiveDoc().pd, bad));
    EXPECT_EQ(VqPDDocGetNewCryptHandler(ActiveDoc().pd), ASAtomNull);
}

TEST_F(SetSecurityTest, AProfileWithoutPermissionsShowsAndAppliesNothingAllowed)
{
    ProfileCab damaged;
    VqASCabPutBool(damaged, docsec::kKeyHasOwnerPass, true);
    PutPassword(damaged, docsec::kKeyOwnerPass, "o1");
    // Page, details and applying must agree on a missing permission word. If one of them took it
    // as everything allowed, the user would see one thing and the file would get another.
    PasswordPageModel page(damaged);
    page.Load();
    EXPECT_EQ(page.State().permissions, (docsec::PermissionChoices{0, 0, false, false}));
    const ProfileDetails details = DetailsOf(damaged);
    EXPECT_EQ(details.printing, "None");
    EXPECT_EQ(details.changes, "None");
    EXPECT_EQ(details.copying, "Not allowed");
    ASSERT_TRUE(ApplyProfile(ActiveDoc().pd, damaged));
    EXPECT_EQ(VqPDDocGetNewSecurityData(ActiveDoc().pd)->permissions, -3904);
}

TEST_F(SetSecurityTest, ThePasswordPageJudgesThePasswordsAsTypedOnIt)
{
    const struct {
        const char* name;
        bool open, permissions;
        std::string openText, openConfirm, ownerText, ownerConfirm;
        bool close;
        // In the order shown. The check for equal passwords doesn't end the checks, so the last
        // row gets two notes, but a permissions mismatch does: with both pairs wrong, the open
        // password's note is not given.
        std::vector<int> notes;
        // The control that gets the focus: 1059 when the permissions password is at fault, 1056
        // for the open password. A refused row with 0 leaves the focus unchecked.
        int focus;
    } cases[] = {
        {"neither box", false, false, "", "", "", "", true, {}, 0},
        {"both, different", true, true, "u", "u", "o", "o", true, {}, 0},
        {"both the same", true, true, "same", "same", "same", "same", false, {kStrSamePasswords}, 0},
        {"permissions password empty", false, true, "", "", "", "", false, {kStrOwnerPasswordMismatch}, 1059},
        {"open confirmation differs", true, false, "u", "x", "", "", false, {kStrUserPasswordMismatch}, 1056},
        {"both mismatched: the permissions one", true, true, "u", "x", "o", "y", false,
         {kStrOwnerPasswordMismatch}, 1059},
        {"the same and unconfirmed", true, true, "s", "s", "s", "t", false,
         {kStrSamePasswords, kStrOwnerPasswordMismatch}, 1059},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileCab cab;
        PasswordPageModel page(cab);
        // Load comes before the state is filled, as in MakeProfile, because it sets the state from
        // the cabinet.
        page.Load();
        auto& s = page.State();
        s.requireOpen = c.open;
        s.requirePermissions = c.permissions;
        s.openPassword = c.openText;
        s.openConfirm = c.openConfirm;
        s.permissionsPassword = c.ownerText;
        s.permissionsConfirm = c.ownerConfirm;
        const PasswordPageModel::FinishResult r = page.Finish();
        EXPECT_EQ(r.close, c.close);
        std::vector<std::string> expected;
        for (int id : c.notes)
            expected.push_back(SecurityString(id));
        EXPECT_EQ(r.notes, expected);
        if (!c.close && c.focus) {
            EXPECT_EQ(r.focus, c.focus);
        }
        // Written whatever the checks said.
        EXPECT_EQ(VqASCabGetBool(cab, docsec::kKeyHasOwnerPass, !c.permissions), c.permissions);
    }

    // An active document whose open password is the new permissions
    // password does not count: the page compares its own two boxes.
    vqtest::TempDir dir("vq-security-doc");
    const std::string plain = dir.write("plain.pdf", vqtest::HelveticaPagesPdf(1, [](int) { return ""; })).string();
    const std::string secured = (dir.path() / "secured.pdf").string();
    vqtest::CommandOutput("qpdf --encrypt o2 other 128 --use-aes=y -- '" + plain + "' '" + secured + "' 2>&1");
    // The output of qpdf was not looked at, so this is where a failed encryption stops the test.
    ASSERT_TRUE(fs::exists(secured));
    const VqASPathName name = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), secured.c_str(), nullptr);
    // An array that can be written to, because it travels through a plain void pointer. The
    // function below captures nothing, so this pointer is its only way to the password.
    char password[] = "o2";
    const PDDoc current = VqPDDocOpenEx(name, nullptr, [](PDDoc d, void* p) -> ASBool {
        return VqPDDocAuthorize(d, 0, p) != 0 ? 1 : 0;
    }, password, 0);
    // Released before the check on the document, so a failed open doesn't leak the path.
    VqASFileSysReleasePath(nullptr, name);
    ASSERT_NE(current, nullptr);
    ASSERT_EQ(VqPDDocCheckSecurityAccess(current, "o2", 0), 0);
    State().activePDDoc = current;
    ProfileCab cab;
    PasswordPageModel page(cab);
    page.Load();
    auto& s = page.State();
    s.requireOpen = s.requirePermissions = true;
    s.openPassword = s.openConfirm = "u2";
    s.permissionsPassword = s.permissionsConfirm = "o2";
    EXPECT_TRUE(page.Finish().close);
    // The host must not keep pointing at a document that is about to be closed.
    State().activePDDoc = nullptr;
    VqPDDocClose(current);
}

TEST_F(SetSecurityTest, TheSecureTabListsProfilesByKindAndItsItemsApplyThem)
{
    ASSERT_TRUE(MakeProfile({"Office", true, "u1", true, "o1"}));
    ASSERT_TRUE(MakeProfile({"Archive", false, "", true, "o2"}));
    ProfileCab certificate;
    VqASCabPutBool(certificate, kKeyIsPasswordProfile, false);
    VqASCabPutString(certificate, kKeyProfileName, [] {
        auto* text = static_cast<char*>(VqASMemAlloc(5));
        std::memcpy(text, "Team", 5);
        return text;
    }());
    ASSERT_TRUE(WriteProfile(certificate));

    // The profiles are on disk before Init, so the lists it builds already hold an item for each
    // of them.
    ASSERT_EQ(setsecurity::Init(), 1);
    const auto& ribbon = State().ribbon;
    // A removed element stays in the host's list with a mark, so a rebuilt item can share its name
    // with an old one. Skipping the marked ones finds the live item, and items must be looked up
    // again after a rebuild.
    auto find = [&](const std::string& name) -> const FakeRibbonElement* {
        for (const FakeRibbonElement& e : ribbon)
            if (!e.destroyed && e.name == name)
                return &e;
        return nullptr;
    };
    const struct {
        const char* atom;
        const char* panel;
        const char* caption;
        bool list;
    } buttons[] = {
        {"AVRibbon:Secure:Profiles:Secure1", "AVRibbon:Panel:SecurePanel", "Password Security", true},
        {"AVRibbon:Secure:Secure2", "AVRibbon:Panel:SecurePanel", "Certificate Security", true},
        {"AVRibbon:Secure:Secure3", "AVRibbon:Panel:SecurePanel", "Manage Policies", false},
        {"AVRibbon:Secure:Secure5", "Digital IDs", "My Digital IDs", false},
        {"AVRibbon:Secure:Secure4", "Digital IDs", "Trusted Contacts", false},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.atom);
        const FakeRibbonElement* e = find(b.atom);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->panel, b.panel);
        EXPECT_EQ(e->caption, b.caption);
        EXPECT_NE(e->execute, nullptr);
        EXPECT_EQ(ListedProfiles(true).empty() && b.list, false);
        EXPECT_EQ(e->category, "AVRibbon:Categories:Secure");
        // A list button's face drops its list down; it runs no command.
        EXPECT_EQ(e->defaultCommand, !b.list);
    }
    EXPECT_EQ(ListedProfiles(true), (std::vector<std::string>{"Archive", "Office"}));
    EXPECT_EQ(ListedProfiles(false), (std::vector<std::string>{"Team"}));
    // The number after the last colon is the place in the sorted list, from 0: Archive is 0 and
    // Office is 1.
    const FakeRibbonElement* office = find("AVRibbon:Secure:Profiles:Secure1:1");
    ASSERT_NE(office, nullptr);
    EXPECT_EQ(office->caption, "Office");

    // Without a document the profile items are disabled, while My Digital
    // IDs and Trusted Contacts work on the user's stores: someone sent a
    // secured file imports the ID that opens it before any PDF is open.
    EXPECT_FALSE(office->enabled(office->data));
    for (const char* atom : {"AVRibbon:Secure:Secure5", "AVRibbon:Secure:Secure4"}) {
        SCOPED_TRACE(atom);
        const FakeRibbonElement* ids = find(atom);
        ASSERT_NE(ids, nullptr);
        EXPECT_FALSE(ids->enabled(ids->data)) << "without its dialog";
        // The first place is the manager's dialog and the other two serve these two buttons. Each
        // button is enabled by its dialog alone.
        setsecurity::SetDialogs(nullptr, [] {}, [] {});
        EXPECT_TRUE(ids->enabled(ids->data)) << "without a document";
        setsecurity::SetDialogs(nullptr, nullptr, nullptr);
    }
    ActiveDoc();
    EXPECT_TRUE(office->enabled(office->data));

    // Cancel on the question leaves the document as it was.
    State().confirm = false;
    office->execute(office->data);
    // Read before the second run below, which asks the question again and would add a line.
    EXPECT_EQ(LogLines("confirm "),
              (std::vector<std::string>{"confirm This will secure the current document using settings defined in the "
                                        "Security Profile Office. Continue?"}));
    EXPECT_EQ(VqPDDocGetNewCryptHandler(ActiveDoc().pd), ASAtomNull);
    State().confirm = true;
    office->execute(office->data);
    EXPECT_EQ(VqPDDocGetNewCryptHandler(ActiveDoc().pd), VqASAtomFromString("Standard"));
    EXPECT_TRUE(Alerts().empty());

    // A document with security pending or in force takes no profile; the
    // document is asked each time, not the last enable query.
    State().log.clear();
    find("AVRibbon:Secure:Profiles:Secure1:0")->execute(find("AVRibbon:Secure:Profiles:Secure1:0")->data);
    EXPECT_EQ(Alerts(), (std::vector<std::string>{std::string("alert ") + SecurityString(kStrDocumentHasSecurity)}));
    // A second document without security. No enable query is made between the switch and the
    // command, so the command succeeds only if it looks at the document active now.
    MarkedDoc other(1);
    State().activePDDoc = other.pd;
    State().log.clear();
    find("AVRibbon:Secure:Profiles:Secure1:0")->execute(find("AVRibbon:Secure:Profiles:Secure1:0")->data);
    EXPECT_TRUE(Alerts().empty());
    EXPECT_EQ(VqPDDocGetNewCryptHandler(other.pd), VqASAtomFromString("Standard"));
    // Set by hand, because ActiveDoc() points the host at its document only when it makes one, and
    // other is gone at the end of the test.
    State().activePDDoc = ActiveDoc().pd;

    // A manager run that changes a profile rebuilds both lists.
    static bool managerChanges = true;
    // Plays a user who deletes Archive in the manager and closes it. The returned value tells the
    // plug-in that the lists are out of date.
    SetDialogs([](int kind) {
        EXPECT_EQ(kind, kAllProfiles);
        EXPECT_TRUE(DeleteProfile("Archive"));
        return managerChanges;
    }, nullptr, nullptr);
    find("AVRibbon:Secure:Secure3")->execute(nullptr);
    EXPECT_EQ(ListedProfiles(true), (std::vector<std::string>{"Office"}));
    // With Archive gone, Office moves from place 1 to place 0 and the item at place 1 disappears.
    // The pointer held in office is for the old item.
    EXPECT_EQ(find("AVRibbon:Secure:Profiles:Secure1:0")->caption, "Office");
    EXPECT_EQ(find("AVRibbon:Secure:Profiles:Secure1:1"), nullptr);
}

TEST_F(SetSecurityTest, TheManagerListsItsKindAndDeletesAfterTheQuestion)
{
    ASSERT_TRUE(MakeProfile({"Office", true, "u1", false, ""}));
    ProfileCab certificate;
    VqASCabPutBool(certificate, kKeyIsPasswordProfile, false);
    VqASCabPutString(certificate, kKeyProfileName, [] {
        auto* text = static_cast<char*>(VqASMemAlloc(5));
        std::memcpy(text, "Team", 5);
        return text;
    }());
    VqASCabPutBool(certificate, docsec::kKeyEncryptOnlyAttach, true);
    ASSERT_TRUE(WriteProfile(certificate));

    const struct {
        const char* name;
        int kind;
        std::vector<std::string> names;
    } kinds[] = {{"password", kPasswordProfiles, {"Office"}},
                 {"certificate", kCertificateProfiles, {"Team"}},
                 {"all", kAllProfiles, {"Office", "Team"}}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        ProfileManagerModel m(k.kind, [](const std::string&) {});
        m.Fill();
        EXPECT_EQ(m.Names(), k.names);
        // Fill selects the first profile, so details and commands have a subject without a click.
        EXPECT_EQ(m.Selection(), 0);
    }
    ProfileManagerModel m(kCertificateProfiles, [](const std::string&) {});
    m.Fill();
    EXPECT_EQ(m.Details().method, "Certificate Security");
    EXPECT_EQ(m.Details().encrypt, "Only file attachments");
    EXPECT_FALSE(m.Details().passwordRows);
    std::string asked;
    // The question names the profile, and a no must leave both the file and the changed flag
    // alone; the flag is what later makes the tab rebuild its lists.
    m.Delete([&](const std::string& q) {
        asked = q;
        return false;
    });
    EXPECT_EQ(asked, "Are you sure want to delete the profile \"Team\"");
    EXPECT_TRUE(fs::exists(folder / "Team.spf"));
    EXPECT_FALSE(m.Changed());
    m.Delete([](const std::string&) { return true; });
    EXPECT_FALSE(fs::exists(folder / "Team.spf"));
    EXPECT_TRUE(m.Changed());
    EXPECT_TRUE(m.Names().empty());
    // With the last profile gone nothing is selected, so both commands go off and the details come
    // back empty instead of keeping those of Team.
    EXPECT_FALSE(m.DeleteEnabled());
    EXPECT_FALSE(m.EditEnabled());
    EXPECT_TRUE(m.Details().name.empty());

    // "Only file attachments" applies as all content but the metadata.
    ProfileCab attachments;
    VqASCabPutBool(attachments, docsec::kKeyHasUserPass, true);
    PutPassword(attachments, docsec::kKeyUserPass, "u");
    VqASCabPutBool(attachments, docsec::kKeyEncryptOnlyAttach, true);
    // The flag for attachments doesn't narrow what is encrypted here; this one decides that the
    // metadata stays readable.
    VqASCabPutBool(attachments, docsec::kKeyEncryptMetadata, false);
    VqASCabPutInt(attachments, kKeyEncryptMethod, 2);
    VqASCabPutInt(attachments, docsec::kKeyRevision, 4);
    ASSERT_TRUE(ApplyProfile(ActiveDoc().pd, attachments));
    EXPECT_EQ(VqPDDocGetNewSecurityData(ActiveDoc().pd)->encryptMetadata, 0);
}

}  // namespace
}  // namespace setsecurity_test
}  // namespace plugintest
