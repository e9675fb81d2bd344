// Document security without windows: the permission word both ways, the
// password dialog's state and OK, the Security tab's steps on real files
// (saved, checked by qpdf with each password and opened again), and
// certificate security with recipients of their own permissions.

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "host/app/VqAVStrings.h"
#include "Libraries/DocSecurity/CVqCertificateSecurityModel.h"
#include "host/app/VqAVSecurityTexts.h"
#include "host/dialogs/CVqDocSecurityModel.h"
#include "platform/crypto/VqCryptoStore.h"
#include "tests/host/DocumentSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/CryptoTestSupport.h"
#include "tests/support/TestKeyring.h"

namespace {

using namespace hosttest;
using namespace vq::hft;
using namespace docsec;

// The permission words are written below as unsigned hex, while the calls under test take a signed
// 32-bit value. The cast keeps the bits: 0xFFFFFFFC becomes -4 and 0xFFFFFFFF becomes -1.
constexpr ASInt32 W(ASUns32 bits) { return static_cast<ASInt32>(bits); }

// True when qpdf exits with 0. Its warnings have exit codes of their own, so a file that opens but
// draws a warning counts as failed too. Password and path stand between single quotes for the
// shell, so neither may contain one.
bool Qpdf(const fs::path& path, const std::string& password)
{
    const std::string cmd =
        "qpdf --password='" + password + "' --check '" + path.string() + "' > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// A cabinet of the core that goes with the scope.
struct Cab {
    ASCab cab = VqASCabNew();
    ~Cab() { VqASCabDestroy(cab); }
    // Lends the handle to calls that take an ASCab. The Cab still owns it, so nothing may hold on
    // to the handle beyond the scope.
    operator ASCab() const { return cab; }
};

TEST(SecurityPermissions, ShownLabelsFollowTheWord)
{
    const bool A = true, N = false;
    // Each row pairs a word with the nine labels in the order of the shown array. The rows that
    // differ by one bit matter most: 0x400 alone shows assembly, and adding 0x100 (0x500) hides it
    // again and shows the form rights instead. With the change bit 0x8 set as well, as in "all but
    // extraction", assembly and forms show together.
    struct Case {
        const char* name;
        ASUns32 word;
        std::array<bool, kLabelCount> shown;  // printing, change, assembly, copying, accessibility, comment, fill, sign, templates
    } const cases[] = {
        {"no security", 0xFFFFFFFF, {A, A, A, A, A, A, A, A, A}},
        {"printing only", 0xFFFFF0C4, {A, N, N, N, N, N, N, N, N}},
        {"all but extraction", 0xFFFFF5FC & ~0x210u, {A, A, A, N, N, A, A, A, A}},
        {"commenting and forms", 0xFFFFF320, {N, N, N, N, A, A, A, A, A}},
        {"forms only", 0xFFFFF100, {N, N, N, N, N, N, A, A, A}},
        {"assembly needs no form bit", 0xFFFFF400, {N, N, A, N, N, N, N, N, N}},
        {"forms win over assembly", 0xFFFFF500, {N, N, N, N, N, N, A, A, A}},
        {"copying needs accessibility too", 0xFFFFF010, {N, N, N, N, N, N, N, N, N}},
        {"the high bits must be set", 0x00000FFF, {N, N, N, N, N, N, N, N, N}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the whole array at once, so a right that appears where the row has none fails
        // just as a missing one does.
        EXPECT_EQ(ShowPermissions(W(c.word)), c.shown);
    }
}

TEST(SecurityPermissions, ComputedFromTheControlsAndReadBack)
{
    // The base word is 0xFFFFF0C0, with no right granted. Low printing adds 0x4 and high printing
    // 0x804; copying adds 0x10 and screen readers 0x200. Of the changes, 1 adds 0x400, 2 adds
    // 0x100, 3 adds 0x120 and 4 adds 0x528. So {2, 3, true, true} is 0x0C0 + 0x804 + 0x120 + 0x10
    // + 0x200 = 0xBF4 below the high bits.
    struct Case {
        PermissionChoices choices;
        ASUns32 word;
    } const cases[] = {
        {{0, 0, false, false}, 0xFFFFF0C0},
        {{1, 0, false, false}, 0xFFFFF0C4},
        {{2, 3, true, true}, 0xFFFFFBF4},
        {{2, 4, true, true}, 0xFFFFFFFC},
        {{0, 1, false, true}, 0xFFFFF6C0},
        {{0, 2, false, false}, 0xFFFFF1C0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(ComputePermissions(c.choices), W(c.word));
        // The way back must give the same four controls, or a dialog that was opened and confirmed
        // without a change would alter the document's rights.
        EXPECT_EQ(DecodePermissions(W(c.word)), c.choices);
    }
    EXPECT_EQ(kPermissionsWithoutOwnerPassword, W(0xFFFFFFFC));
}

TEST(SecurityPermissions, EncryptChoicesFollowTheAlgorithm)
{
    // AES offers three, ARC4 at revision 4 two, ARC4 one.
    EXPECT_EQ(EncryptChoiceCount(0), 3);
    EXPECT_EQ(EncryptChoiceCount(1), 2);
    EXPECT_EQ(EncryptChoiceCount(2), 1);
    // When the algorithm changes, the earlier encrypt choice is kept if the new list has it and
    // otherwise drops to the last entry. Choice 2 stays 2 with three entries, becomes 1 with two,
    // and choice 1 becomes 0 with one.
    EXPECT_EQ(RefillEncryptChoice(0, 2), 2);
    EXPECT_EQ(RefillEncryptChoice(1, 2), 1);
    EXPECT_EQ(RefillEncryptChoice(1, 0), 0);
    EXPECT_EQ(RefillEncryptChoice(2, 1), 0);
    // The dialog counts its list from the top while the settings hold the handler's own algorithm
    // number, and the two run in opposite directions: index 0 is algorithm 2, index 2 is algorithm
    // 0. Mixing them up would still give a valid value, just the wrong cipher.
    struct {
        int index;
        ASInt32 algorithm, revision;
    } const algorithms[] = {{0, 2, 4}, {1, 1, 4}, {2, 0, 3}};
    for (const auto& a : algorithms) {
        EXPECT_EQ(AlgorithmAt(a.index).algorithm, a.algorithm);
        EXPECT_EQ(AlgorithmAt(a.index).revision, a.revision);
        // The length is in bytes: 16 of them are the 128 bits that the list texts promise.
        EXPECT_EQ(AlgorithmAt(a.index).keyLength, 16);
        EXPECT_EQ(AlgorithmIndexOf(a.algorithm), a.index);
    }
    EXPECT_EQ(AlgorithmIndexOf(7), -1);
    // Turns each choice into its two flags and back. Since every choice returns as itself, no two
    // of them share a pair of flags, and Load can recover the choice from a stored cabinet.
    for (int choice = 0; choice < 3; ++choice) {
        bool metadata = false, attach = false;
        EncryptFlags(choice, metadata, attach);
        EXPECT_EQ(EncryptChoiceOf(metadata, attach), choice);
    }
    // The lists name the algorithm and the PDF version.
    EXPECT_STREQ(AVLoadString(AlgorithmItems()[0]), "128-bit AES (PDF 1.6 and above)");
    EXPECT_STREQ(AVLoadString(AlgorithmItems()[2]), "128-bit ARC4 (PDF 1.4 and above)");
}

TEST(SecurityPermissions, EveryTextOfTheDialogsIsInTheStringTable)
{
    std::vector<ASUns32> ids = {kAVStrNoRecipient, kAVStrNoSecurityPermission, kAVStrPasswordSecurityCaption,
                                kAVStrLess, kAVStrMore, kAVStrNoOpenPassword, kAVStrNoPermissionsPassword,
                                kAVStrCertificateSecurityTitle, kAVStrCertificateSecurityDescription,
                                kAVStrPasswordSecurityTitle, kAVStrPasswordSecurityDescription, kAVStrSamePasswords,
                                kAVStrUserPasswordMismatch, kAVStrOwnerPasswordMismatch, kAVStrAllowed,
                                kAVStrNotAllowed, kAVStrTabSecurity};
    const auto printing = PrintingItems();
    const auto changes = ChangesItems();
    const auto algorithms = AlgorithmItems();
    const auto encrypt = EncryptItems();
    // The lists are asked for their ids instead of having them repeated here, so an item added to
    // a list is checked without touching this test.
    ids.insert(ids.end(), printing.begin(), printing.end());
    ids.insert(ids.end(), changes.begin(), changes.end());
    ids.insert(ids.end(), algorithms.begin(), algorithms.end());
    ids.insert(ids.end(), encrypt.begin(), encrypt.end());
    for (ASUns32 id : ids)
        EXPECT_STRNE(AVLoadString(id), "") << id;
    EXPECT_STREQ(AVLoadString(ChangesItems()[4]), "Any except extract pages");
}

using PasswordSecurity = HostTest;

// Load runs twice, on a new cabinet for a document without passwords and on one that describes
// existing security. In the second case the dialog knows that passwords exist but not what they
// are, so it shows placeholders and marks both as unchanged.
TEST_F(PasswordSecurity, LoadShowsTheCabinet)
{
    {
        Cab fresh;
        CVqPasswordSecurityModel m(AVSecurityTexts());
        m.Load(fresh);
        EXPECT_FALSE(m.requireOpen);
        EXPECT_FALSE(m.requirePermissions);
        // A list index, not the cabinet's number: a cabinet without the algorithm key selects the
        // last entry, the same one that algorithm 0 stands for.
        EXPECT_EQ(m.algorithm, 2);
        EXPECT_EQ(m.encrypt, 0);
        // There is no earlier password to keep, so whatever is typed counts as new.
        EXPECT_TRUE(m.userPassChanged && m.ownerPassChanged);
        EXPECT_FALSE(m.PermissionControlsEnabled());
        EXPECT_TRUE(m.permissions.screenReaders);
    }
    Cab cab;
    VqASCabPutBool(cab, kKeyHasUserPass, true);
    VqASCabPutBool(cab, kKeyHasOwnerPass, true);
    VqASCabPutInt(cab, kKeyAlgorithm, 2);
    VqASCabPutBool(cab, kKeyEncryptMetadata, false);
    VqASCabPutBool(cab, kKeyEncryptOnlyAttach, true);
    // 0xBD4 is 0x0C0 for the base, 0x804 for high printing, 0x100 for forms, 0x10 for copying and
    // 0x200 for screen readers. Load must take it apart into the controls checked below.
    VqASCabPutInt(cab, kKeyPermissions, W(0xFFFFFBD4));  // high print, forms, copying
    CVqPasswordSecurityModel m(AVSecurityTexts());
    m.Load(cab);
    EXPECT_TRUE(m.requireOpen && m.requirePermissions);
    EXPECT_FALSE(m.userPassChanged || m.ownerPassChanged);
    EXPECT_EQ(m.openPassword, CVqPasswordSecurityModel::kOpenPlaceholder);
    EXPECT_EQ(m.permissionsConfirm, CVqPasswordSecurityModel::kPermissionsPlaceholder);
    // The stored algorithm 2 is entry 0 of the list.
    EXPECT_EQ(m.algorithm, 0);
    EXPECT_EQ(m.encrypt, 2);
    EXPECT_EQ(m.permissions.printing, 2);
    EXPECT_EQ(m.permissions.changes, 2);
    EXPECT_TRUE(m.permissions.copying);
    EXPECT_FALSE(m.ScreenReadersEnabled()) << "copying checks and disables the screen-reader box";
    // Clicking into a placeholder empties it; OK without typing keeps both
    // passwords unchanged.
    EXPECT_TRUE(m.PasswordFocused(2200));
    EXPECT_EQ(m.openPassword, "");
    EXPECT_FALSE(m.PasswordFocused(2200));
    // With both passwords unchanged, OK closes although it is given no document.
    const auto ok = m.Ok(cab, nullptr);
    EXPECT_TRUE(ok.close);
    // The fallback is true, so this passes when OK has really written false and not when the key
    // is absent.
    EXPECT_FALSE(VqASCabGetBool(cab, kKeyUserPassIsChanged, true));
    EXPECT_FALSE(VqASCabGetBool(cab, kKeyOwnerPassIsChanged, true));
    // The word is built again from the controls and must come out as it went in, although the
    // screen-reader box is disabled.
    EXPECT_EQ(VqASCabGetInt(cab, kKeyPermissions, 0), W(0xFFFFFBD4));
}

// Runs OK on a new cabinet for each combination of boxes and texts, then checks the answer and
// also what the cabinet holds afterwards, including after a refusal.
TEST_F(PasswordSecurity, OkJudgesThePasswords)
{
    // Fields 2200 and 2201 are the open password and its confirmation, 2202 and 2203 the
    // permissions password and its confirmation. The focus column names the field the user is sent
    // back to, always the first of the pair; 0 moves nothing. The last row has faults in both
    // pairs and fixes the order: the permissions password is judged before the open one.
    struct Case {
        const char* name;
        bool open, perms;
        const char *openText, *openConfirm, *permsText, *permsConfirm;
        bool close;
        ASUns32 message;
        int focus;
        ASInt32 type;
    } const cases[] = {
        {"nothing required", false, false, "", "", "", "", true, 0, 0, 0},
        {"both set and confirmed", true, true, "u", "u", "o", "o", true, 0, 0, 1},
        {"the same text twice", true, true, "same", "same", "same", "same", false, kAVStrSamePasswords, 0, 1},
        {"open confirmation differs", true, false, "u", "x", "", "", false, kAVStrUserPasswordMismatch, 2200, 1},
        {"open empty", true, false, "", "", "", "", false, kAVStrNoOpenPassword, 2200, 1},
        {"owner confirmation differs", false, true, "", "", "o", "x", false, kAVStrOwnerPasswordMismatch, 2202, 1},
        {"owner empty", false, true, "", "", "", "", false, kAVStrNoPermissionsPassword, 2202, 1},
        {"both wrong: the owner first", true, true, "u", "x", "", "", false, kAVStrNoPermissionsPassword, 2202, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cab cab;
        CVqPasswordSecurityModel m(AVSecurityTexts());
        m.Load(cab);
        // The boxes are ticked before anything is typed, as the user must do.
        if (c.open)
            m.SetRequireOpen(true);
        if (c.perms)
            m.SetRequirePermissions(true);
        m.PasswordTyped(2200, c.openText);
        m.PasswordTyped(2201, c.openConfirm);
        m.PasswordTyped(2202, c.permsText);
        m.PasswordTyped(2203, c.permsConfirm);
        // The open password's check asks the active document; there is one.
        PDDoc doc = VqPDDocCreate();
        const auto ok = m.Ok(cab, doc);
        VqPDDocClose(doc);
        EXPECT_EQ(ok.close, c.close);
        // EXPECT_STREQ accepts a null pointer when both sides are null, so a row with message 0
        // demands that OK gives no message at all.
        EXPECT_STREQ(ok.message, c.message ? AVLoadString(c.message) : nullptr);
        EXPECT_EQ(ok.focus, c.focus);
        // The type and the open-password flag are expected in refused rows too: OK writes them
        // before it judges the passwords. A cabinet after a refusal is therefore already altered
        // and must not be taken for the old settings.
        EXPECT_EQ(VqASCabGetInt(cab, kKeySecurityType, -1), c.type);
        EXPECT_EQ(VqASCabGetBool(cab, kKeyHasUserPass, false), c.open);
        if (c.close && c.perms) {
            EXPECT_STREQ(VqASCabGetString(cab, kKeyOwnerPass), c.permsText);
        }
        // Without a permissions password nobody could lift a restriction, so OK stores the full
        // word 0xFFFFFFFC whatever the controls show.
        if (!c.perms) {
            EXPECT_EQ(VqASCabGetInt(cab, kKeyPermissions, 0), kPermissionsWithoutOwnerPassword);
        }
    }
}

// ---- the Security tab on files

class DocumentSecurity : public DocumentTest {
protected:
    void TearDown() override
    {
        DocumentTest::TearDown();
        // The recipients cabinet is reached through free functions and belongs to no model, so it
        // would outlive the test and hand its entries to the next one.
        ReleaseRecipientCab();
    }

    // Password security through the tab's steps: the dialog's model
    // answers as the user would. Without an owner password the permission
    // controls stay as they were.
    bool SetPasswords(CVqDocPropSecurityModel& tab, PDDoc doc, int algorithm, const std::string& user,
                      const std::string& owner, PermissionChoices permissions = {1, 3, false, true})
    {
        // The tab calls the function with the settings cabinet it is about to apply; returning
        // false means the dialog was cancelled and leaves the method as it was. The expectations
        // inside are non-fatal because a fatal one cannot return from a function with a bool
        // result.
        return tab.ChangeSecurityMethod(doc, kMethodPassword, [&](int method, ASCab settings) {
            EXPECT_EQ(method, kMethodPassword);
            CVqPasswordSecurityModel m(AVSecurityTexts());
            m.Load(settings);
            m.SetRequireOpen(true);
            m.PasswordTyped(2200, user);
            m.PasswordTyped(2201, user);
            if (!owner.empty()) {
                m.SetRequirePermissions(true);
                m.PasswordTyped(2202, owner);
                m.PasswordTyped(2203, owner);
                m.permissions = permissions;
                // Assigning the permissions only fills the fields. Copying is set once more
                // through its own control, because that choice also governs the screen-reader box.
                m.SetCopying(permissions.copying);
            }
            m.SetAlgorithm(algorithm);
            return m.Ok(settings, doc).close;
        });
    }
};

// The version a file's header declares ("1.4").
std::string HeaderVersion(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[16] = {};
    // Reads at most 15 bytes into a zeroed array of 16, so the text ends in a zero even when the
    // file is shorter.
    in.read(head, sizeof head - 1);
    const std::string text(head);
    // With a start of 0, rfind tries the first position alone, which makes it a test for the
    // prefix. Any other file gives an empty version.
    if (text.rfind("%PDF-", 0) != 0)
        return {};
    // Takes the digits and dots after the five characters of "%PDF-". In "%PDF-1.4" followed by a
    // line end the run stops at position 8, so 8 - 5 = 3 characters are taken: "1.4".
    return text.substr(5, text.find_first_not_of("0123456789.", 5) - 5);
}

TEST_F(DocumentSecurity, PasswordSecuritySavedAndOpenedWithEitherPassword)
{
    // Each algorithm of the dialog names the version its readers need; the
    // file, which said 1.4, declares it.
    struct Case {
        // The first two rows report the same revision, so the declared version is what tells them
        // apart.
        const char* name;
        int algorithm;
        const char* handlerVersion;  // what qpdf reports
        const char* declares;        // the saved file's header
    } const cases[] = {
        {"AES", 0, "R = 4", "1.6"},
        {"ARC4 at revision 4", 1, "R = 4", "1.5"},
        {"ARC4", 2, "R = 3", "1.4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The save goes back into the opened file, so each algorithm works on a copy of its own.
        const fs::path file = Copy("security/plain.pdf", std::string("secured-") + std::to_string(c.algorithm) + ".pdf");
        CVqAVDoc* doc = Open(file);
        ASSERT_NE(doc, nullptr);
        CVqDocPropSecurityModel tab;
        tab.Load(doc->GetPDDoc());
        EXPECT_EQ(tab.Method(), kMethodNone);
        EXPECT_FALSE(tab.ChangeSettingsEnabled());
        ASSERT_TRUE(SetPasswords(tab, doc->GetPDDoc(), c.algorithm, "reader", "boss"));
        EXPECT_EQ(tab.Method(), kMethodPassword);
        // The default choices {1, 3, false, true} give 0x0C0 + 0x4 + 0x120 + 0x200 = 0x3E4. The
        // tab shows the new word before the save.
        EXPECT_EQ(tab.ShownPermissions(), W(0xFFFFF3E4));
        ASSERT_TRUE(doc->OnFileSave());
        app.DocTemplate().CloseDocument(*doc);

        EXPECT_TRUE(Qpdf(file, "reader"));
        EXPECT_TRUE(Qpdf(file, "boss"));
        // The two checks above show that qpdf runs and can read the file, so a failure here is
        // down to the password.
        EXPECT_FALSE(Qpdf(file, "nobody"));
        EXPECT_EQ(HeaderVersion(file), c.declares);
        EXPECT_NE(vqtest::CommandOutput("qpdf --password=boss --show-encryption '" + file.string() + "'")
                      .find(c.handlerVersion),
                  std::string::npos);

        ui.passwords = {"reader"};
        CVqAVDoc* again = Open(file);
        ASSERT_NE(again, nullptr);
        // Bit 0x2 of the opened document's word tells the owner from a reader: clear after the
        // open password, set after the permissions password further down.
        EXPECT_EQ(VqPDDocGetPermissions(again->GetPDDoc()) & 0x2, 0);
        // The lowest two bits are masked off on comparing, since they describe how the document
        // was opened and not the rights in the file.
        EXPECT_EQ(VqPDDocGetPermissions(again->GetPDDoc()) & W(0xFFFFFFFC), W(0xFFFFF3E4));
        CVqDocPropSecurityModel shown;
        shown.Load(again->GetPDDoc());
        EXPECT_EQ(shown.Method(), kMethodPassword);
        EXPECT_TRUE(shown.ChangeSettingsEnabled());
        app.DocTemplate().CloseDocument(*again);
        ui.passwords = {"boss"};
        again = Open(file);
        ASSERT_NE(again, nullptr);
        EXPECT_NE(VqPDDocGetPermissions(again->GetPDDoc()) & 0x2, 0);
        app.DocTemplate().CloseDocument(*again);
    }
}

// What a reader of the saved file is allowed is what the Security tab shows
// for the word, right by right, for every choice of the password dialog:
// qpdf reads the file.
TEST_F(DocumentSecurity, TheWordWrittenAllowsWhatTheTabShows)
{
    struct Choice {
        std::string name;
        bool ownerPassword;
        PermissionChoices permissions;
    };
    // One choice without a permissions password and 3 * 5 * 3 with one, 46 files in all.
    std::vector<Choice> choices{{"no permissions password", false, {}}};
    const char* printing[] = {"no printing", "low resolution", "high resolution"};
    const char* changes[] = {"no changes", "pages", "forms", "comments", "any but extracting"};
    const char* extraction[] = {"no extraction", "screen readers", "copying"};
    // Extraction is a single scale of three steps that sets two controls: 1 allows screen readers,
    // 2 allows copying and screen readers. Copying without screen readers is left out, since the
    // dialog ticks that box along with copying.
    for (int p = 0; p < 3; ++p)
        for (int ch = 0; ch < 5; ++ch)
            for (int e = 0; e < 3; ++e)
                choices.push_back({std::string(printing[p]) + ", " + changes[ch] + ", " + extraction[e], true,
                                   {p, ch, e == 2, e >= 1}});
    int n = 0;
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.name);
        const fs::path file = Copy("security/plain.pdf", "rights-" + std::to_string(n++) + ".pdf");
        CVqAVDoc* doc = Open(file);
        ASSERT_NE(doc, nullptr);
        CVqDocPropSecurityModel tab;
        tab.Load(doc->GetPDDoc());
        ASSERT_TRUE(SetPasswords(tab, doc->GetPDDoc(), 0, "reader", c.ownerPassword ? "boss" : "", c.permissions));
        // Taken from the tab before the save; qpdf must later find this very number in the file.
        const ASInt32 word = tab.ShownPermissions();
        const std::array<bool, kLabelCount> shown = ShowPermissions(word);
        ASSERT_TRUE(doc->OnFileSave());
        app.DocTemplate().CloseDocument(*doc);

        const std::string read = vqtest::CommandOutput(
            "qpdf --password=" + std::string(c.ownerPassword ? "boss" : "reader") + " --show-encryption '" +
            file.string() + "'");
        // Finds the line of a right and compares the seven characters after the colon and space.
        // For "print low resolution", 20 characters long, that is from offset 22 on: "allowed"
        // matches, while "not allowed" yields "not all" and does not. A right that qpdf does not
        // list fails by itself instead of passing as withheld.
        const auto allowed = [&](const std::string& right) {
            const std::size_t at = read.find(right + ": ");
            EXPECT_NE(at, std::string::npos) << right << " in " << read;
            return at != std::string::npos && read.compare(at + right.size() + 2, 7, "allowed") == 0;
        };
        // qpdf prints the word as a signed decimal number. The line end belongs to the search, or
        // "P = -4" would also be found in "P = -44".
        EXPECT_NE(read.find("P = " + std::to_string(word) + "\n"), std::string::npos) << read;
        EXPECT_EQ(allowed("print low resolution"), shown[kLabelPrinting]);
        // The tab has no label for high-resolution printing, so the expected value comes from the
        // choice itself.
        EXPECT_EQ(allowed("print high resolution"), !c.ownerPassword || c.permissions.printing == 2);
        EXPECT_EQ(allowed("modify other"), shown[kLabelChangeDocument]);
        EXPECT_EQ(allowed("modify document assembly"), shown[kLabelAssembly]);
        EXPECT_EQ(allowed("modify annotations"), shown[kLabelCommenting]);
        EXPECT_EQ(allowed("modify forms"), shown[kLabelFillForms]);
        EXPECT_EQ(allowed("extract for any purpose"), shown[kLabelCopying]);
        EXPECT_EQ(allowed("extract for accessibility"), shown[kLabelAccessibility]);
        // Without a permissions password nothing is withheld.
        if (!c.ownerPassword) {
            EXPECT_EQ(read.find("not allowed"), std::string::npos) << read;
        }
    }
}

TEST_F(DocumentSecurity, OwnerAuthorizationGuardsEveryChange)
{
    // The file is opened with the user password, which is enough to read it but not to change its
    // security.
    const fs::path file = Copy("security/r3-rc4-128.pdf", "guarded.pdf");
    ui.passwords = {"user"};
    CVqAVDoc* doc = Open(file);
    ASSERT_NE(doc, nullptr);
    PDDoc pd = doc->GetPDDoc();
    CVqDocPropSecurityModel tab;
    tab.Load(pd);
    ASSERT_EQ(tab.Method(), kMethodPassword);

    // A wrong owner password, or a cancelled prompt: the message, and the
    // list back at the method of the file.
    bool ran = false;
    // Assigns and returns true in one go: had the tab reached the dialog, ran would show it and
    // the change would have gone through.
    auto dialog = [&](int, ASCab) { return ran = true; };
    // The empty optional stands for Cancel, the other for a wrong entry.
    for (const std::optional<std::string>& answer : {std::optional<std::string>("wrong"), std::optional<std::string>()}) {
        ui.passwords = {answer};
        // Opening the file has already recorded a prompt of its own, which must not count here.
        ui.promptModes.clear();
        ui.alerts.clear();
        EXPECT_FALSE(tab.ChangeSecurityMethod(pd, kMethodNone, dialog));
        EXPECT_EQ(tab.Method(), kMethodPassword);
        // Exactly one prompt: a wrong owner password is not asked for again but ends the attempt.
        EXPECT_EQ(ui.promptModes, std::vector<ASInt16>{0});
        EXPECT_EQ(ui.alerts, std::vector<std::string>{"You do not have permission to change security settings."});
        // The handler for the next save is still the password one, so a save after the refusal
        // would keep the file encrypted.
        EXPECT_EQ(VqPDDocGetNewCryptHandler(pd), VqASAtomFromString("Standard"));
    }
    EXPECT_FALSE(ran);

    // The owner password: the security goes for the next save.
    ui.passwords = {"owner"};
    ui.alerts.clear();
    ASSERT_TRUE(tab.ChangeSecurityMethod(pd, kMethodNone, dialog));
    EXPECT_EQ(tab.Method(), kMethodNone);
    // -1 is 0xFFFFFFFF, the word of a document without security, for which the tab shows every
    // right as allowed.
    EXPECT_EQ(tab.ShownPermissions(), -1);
    EXPECT_TRUE(ui.alerts.empty());
    // A cancelled dialog puts the list back.
    EXPECT_FALSE(tab.ChangeSecurityMethod(pd, kMethodPassword, [](int, ASCab) { return false; }));
    EXPECT_EQ(tab.Method(), kMethodNone);
    ASSERT_TRUE(doc->OnFileSave());
    app.DocTemplate().CloseDocument(*doc);
    EXPECT_TRUE(Qpdf(file, ""));
    // The pipeline's exit status is that of grep, 0 when the line was found.
    EXPECT_EQ(std::system(("qpdf --show-encryption '" + file.string() + "' | grep -q 'File is not encrypted'").c_str()),
              0);
}

TEST_F(DocumentSecurity, UnchangedPasswordsKeepTheDocumentsOwn)
{
    const fs::path file = Copy("security/r3-rc4-128.pdf", "kept.pdf");
    ui.passwords = {"owner"};
    CVqAVDoc* doc = Open(file);
    ASSERT_NE(doc, nullptr);
    PDDoc pd = doc->GetPDDoc();
    CVqDocPropSecurityModel tab;
    tab.Load(pd);
    // Only the algorithm changes: both passwords stay as they were.
    ASSERT_TRUE(tab.ChangeSecurityMethod(pd, kMethodPassword, [&](int, ASCab settings) {
        CVqPasswordSecurityModel m(AVSecurityTexts());
        m.Load(settings);
        EXPECT_TRUE(m.requireOpen && m.requirePermissions);
        m.SetAlgorithm(0);
        return m.Ok(settings, pd).close;
    }));
    ASSERT_TRUE(doc->OnFileSave());
    app.DocTemplate().CloseDocument(*doc);
    EXPECT_TRUE(Qpdf(file, "user"));
    EXPECT_TRUE(Qpdf(file, "owner"));
    // Proves that the file really was encrypted anew with the chosen algorithm; otherwise the old
    // passwords would work simply because nothing had changed.
    EXPECT_EQ(std::system(("qpdf --password=owner --show-encryption '" + file.string() + "' | grep -q 'R = 4'").c_str()),
              0);
}

// ---- certificate security

class CertificateSecurity : public DocumentSecurity {
protected:
    void SetUp() override
    {
        DocumentSecurity::SetUp();
        // Skipping in SetUp also keeps the test body from running; TearDown still follows.
        if (!vqtest::OpenSslCommandAvailable())
            GTEST_SKIP() << "the openssl command is not installed";
        // Certificates left by an earlier test would appear among the contacts and upset the
        // counts and indexes below. The folder must go before the stores are opened on it.
        std::filesystem::remove_all(vq::crypto::StoreFolder(""));
        ASSERT_TRUE(my.Open(vq::crypto::kStoreMy));
        ASSERT_TRUE(trusted.Open(vq::crypto::kStoreTrusted));
    }

    // A copy of a plain file secured for cert alone by the program, saved;
    // empty when that fails.
    fs::path SecuredFor(const vq::crypto::Certificate& cert, const char* name)
    {
        const fs::path file = Copy("security/plain.pdf", name);
        CVqAVDoc* doc = Open(file);
        if (!doc)
            return {};
        PDDoc pd = doc->GetPDDoc();
        CVqDocPropSecurityModel tab;
        tab.Load(pd);
        // If the certificate is not among the contacts, no recipient is added, OK refuses and the
        // result is an empty path.
        const bool secured = tab.ChangeSecurityMethod(pd, kMethodCertificate, [&](int, ASCab settings) -> bool {
            CVqCertificateSecurityModel m;
            m.Load(settings);
            for (std::size_t i = 0; i < m.Contacts().size(); ++i) {
                if (m.Contacts()[i].certificate == cert) {
                    EXPECT_TRUE(m.AddRecipient(static_cast<int>(i)));
                }
            }
            m.SetAlgorithm(0);
            return m.Ok(settings);
        });
        // The file is saved only when the change went through, but the document is closed either
        // way, so that the caller can open the path again.
        const bool saved = secured && doc->OnFileSave();
        app.DocTemplate().CloseDocument(*doc);
        return saved ? file : fs::path();
    }

    // In these tests the first holds certificates with their keys and the second, mostly, those of
    // other people. The dialog's contacts are drawn from both.
    vq::crypto::CertificateStore my, trusted;
};

TEST_F(CertificateSecurity, RecipientsKeepTheirOwnPermissionsUnderTheirIdentifiers)
{
    // Two people named alike, with their own keys and serials that the old
    // decimal joining would have confused ("1" "12" and "11" "2").
    const auto first = vqtest::Identity("Pat Doe", "0x010C");
    // 0x010C is the bytes 1 and 12, 0x0B02 the bytes 11 and 2. Written in decimal with nothing
    // between them both read 112, so the identifiers must keep the byte boundaries.
    const auto second = vqtest::Identity("Pat Doe", "0x0B02");
    const auto other = vqtest::Identity("Sam", "3");
    ASSERT_TRUE(my.Add(first.cert, first.key, ""));
    ASSERT_TRUE(trusted.Add(second.cert));
    ASSERT_TRUE(trusted.Add(other.cert));
    ASSERT_TRUE(my.Add(other.cert));  // in both stores: listed once

    const fs::path file = Copy("security/plain.pdf", "recipients.pdf");
    CVqAVDoc* doc = Open(file);
    ASSERT_NE(doc, nullptr);
    PDDoc pd = doc->GetPDDoc();
    CVqDocPropSecurityModel tab;
    tab.Load(pd);
    ASSERT_TRUE(tab.ChangeSecurityMethod(pd, kMethodCertificate, [&](int method, ASCab settings) -> bool {
        EXPECT_EQ(method, kMethodCertificate);
        CVqCertificateSecurityModel m;
        m.Load(settings);
        EXPECT_EQ(m.Contacts().size(), 3u);
        // The cabinet that the model and the tab share: one entry for each recipient, its key made
        // from the certificate and its value the permission word.
        ASCab recipients = CurrentRecipientCab();
        // A fatal assertion cannot be used in a function that returns bool, so the failure is
        // recorded by hand and the dialog cancelled before the indexes below are used.
        if (!recipients || m.Contacts().size() != 3u) {
            ADD_FAILURE() << "no recipients cabinet or contacts";
            return false;
        }
        // Two contacts of one name get an addition in brackets that tells them apart; Sam, who is
        // alone with the name, is shown plainly.
        EXPECT_EQ(m.Contacts()[0].label.rfind("Pat Doe (", 0), 0u) << m.Contacts()[0].label;
        EXPECT_NE(m.Contacts()[0].label, m.Contacts()[1].label);
        EXPECT_EQ(m.Contacts()[2].label, "Sam");
        // OK must refuse while there is no recipient, since nobody could open the result. A
        // cabinet of its own keeps the attempt out of the real settings.
        ASCab none = VqASCabNew();
        EXPECT_FALSE(m.Ok(none));
        VqASCabDestroy(none);

        // Each Pat gets permissions of their own.
        auto indexOf = [&](const auto& list, const vqtest::ParsedIdentity& who) {
            for (std::size_t i = 0; i < list.size(); ++i)
                if (list[i].certificate == who.cert)
                    return static_cast<int>(i);
            return -1;
        };
        EXPECT_TRUE(m.AddRecipient(indexOf(m.Contacts(), first)));
        EXPECT_TRUE(m.fullAccess);
        // A new recipient starts with full access, stored as -1. The fallback of 0 keeps a missing
        // entry from passing.
        EXPECT_EQ(VqASCabGetInt(recipients, CVqCertificateSecurityModel::RecipientKey(first.cert).c_str(), 0), -1);
        m.SetFullAccess(false);
        m.permissions = {1, 0, false, false};
        // Assigning the permissions does not reach the cabinet; this call writes them for the
        // selected recipient, who is the one just added. {1, 0, false, false} is 0x0C0 + 0x4.
        m.PermissionsChanged();
        EXPECT_EQ(VqASCabGetInt(recipients, CVqCertificateSecurityModel::RecipientKey(first.cert).c_str(), 0),
                  W(0xFFFFF0C4));
        EXPECT_TRUE(m.AddRecipient(indexOf(m.Contacts(), second)));
        m.SetFullAccess(false);
        m.permissions = {2, 4, true, true};
        m.PermissionsChanged();
        EXPECT_TRUE(m.AddRecipient(indexOf(m.Contacts(), other)));
        // Removing one forgets its permissions.
        const int back = m.RemoveRecipient(indexOf(m.Recipients(), other));
        EXPECT_GE(back, 0);
        EXPECT_FALSE(VqASCabKnown(recipients, CVqCertificateSecurityModel::RecipientKey(other.cert).c_str()));
        // The entry has to go along with the recipient, leaving the two Pats.
        EXPECT_EQ(VqASCabNumEntries(recipients), 2);
        // Choosing a recipient shows its own word.
        m.SelectRecipient(indexOf(m.Recipients(), first));
        EXPECT_FALSE(m.fullAccess);
        EXPECT_EQ(m.ComputePermissions(), W(0xFFFFF0C4));
        m.SelectRecipient(indexOf(m.Recipients(), second));
        EXPECT_EQ(m.ComputePermissions(), W(0xFFFFFFFC));
        m.SetAlgorithm(0);
        EXPECT_TRUE(m.Ok(settings));
        EXPECT_EQ(VqASCabGetInt(settings, kKeyCertificatesCount, 0), 2);
        return true;
    }));
    EXPECT_EQ(tab.Method(), kMethodCertificate);
    ASSERT_TRUE(doc->OnFileSave());
    app.DocTemplate().CloseDocument(*doc);

    // Each Pat opens the file with their own key and finds their own
    // permissions.
    struct Reader {
        const char* name;
        const vqtest::ParsedIdentity* id;
        ASInt32 permissions;
    } const readers[] = {{"the first", &first, W(0xFFFFF0C4)}, {"the second", &second, W(0xFFFFFFFC)}};
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.name);
        // Leaves one reader's key at hand at a time, so that the file cannot be opened through the
        // other Pat's key. The store is opened again because its folder has just been removed.
        std::filesystem::remove_all(vq::crypto::StoreFolder(vq::crypto::kStoreMy));
        ASSERT_TRUE(my.Open(vq::crypto::kStoreMy));
        ASSERT_TRUE(my.Add(r.id->cert, r.id->key, ""));
        ui.alerts.clear();
        CVqAVDoc* again = Open(file);
        ASSERT_NE(again, nullptr) << (ui.alerts.empty() ? "" : ui.alerts[0]);
        EXPECT_EQ(VqPDDocGetSecurityType(again->GetPDDoc()), VqASAtomFromString("PubSec"));
        // Both readers open the same file, yet each gets the word stored for their own
        // certificate.
        EXPECT_EQ(VqPDDocGetPermissions(again->GetPDDoc()) & W(0xFFFFFFFC), r.permissions & W(0xFFFFFFFC));
        app.DocTemplate().CloseDocument(*again);
    }
    // Sam was removed: Sam's key opens nothing.
    std::filesystem::remove_all(vq::crypto::StoreFolder(vq::crypto::kStoreMy));
    ASSERT_TRUE(my.Open(vq::crypto::kStoreMy));
    ASSERT_TRUE(my.Add(other.cert, other.key, ""));
    // Sam's certificate comes with its key this time, so the refusal is due to the file and not to
    // a missing key.
    EXPECT_EQ(Open(file), nullptr);
}

// The program keeps a digital ID's key under the ID's password: a file
// secured for the ID asks for it, naming the ID, when the key is first
// needed in a run (a wrong one asks again, Cancel refuses the file with a
// message), and the next file opens without a question.
TEST_F(CertificateSecurity, AKeyKeptUnderItsPasswordIsAskedForOnceARun)
{
    const auto alice = vqtest::Identity("Alice", "0x2A");
    // Added by this process's own layer: the program's core has not opened
    // the key, and neither has the program, which names the IDs it asks for
    // from its own layer.
    ASSERT_TRUE(my.Add(alice.cert, alice.key, "s3cret"));
    // Drops the keys this process holds open, or the first attempt would find the key ready and
    // ask nothing.
    vq::crypto::ForgetOpenedKeys();
    // Securing needs the certificate, not the key: the first attempt below still has to ask for
    // the password.
    const fs::path file = SecuredFor(alice.cert, "for-alice.pdf");
    ASSERT_FALSE(file.empty());
    const fs::path second = dir.path() / "for-alice-too.pdf";
    // Another file for the same ID shows that it is the opened key that is remembered, not the
    // file.
    fs::copy_file(file, second);

    // The rows depend on their order. The first must fail without leaving the key open, the second
    // opens it, and the third relies on that and has no answer ready.
    struct Attempt {
        const char* name;
        std::vector<std::optional<std::string>> answers;
        bool opens;
        std::size_t asked;  // prompts for the digital ID's password
    } const attempts[] = {
        {"a wrong password, then Cancel", {"wrong", std::nullopt}, false, 2},
        {"a wrong password, then the right one", {"wrong", "s3cret"}, true, 2},
        {"the key opened once this run", {}, true, 0},
    };
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(a.name);
        ui.passwords = a.answers;
        ui.promptModes.clear();
        ui.prompts.clear();
        ui.alerts.clear();
        // The row is recognized by its address, so the loop has to go by reference; a copy would
        // never match.
        CVqAVDoc* doc = Open(&a == &attempts[2] ? second : file);
        EXPECT_EQ(doc != nullptr, a.opens) << (ui.alerts.empty() ? "" : ui.alerts.back());
        // The round brackets build a list of as many entries as there were prompts, each of them
        // 2, and an empty one when nothing was asked.
        EXPECT_EQ(ui.promptModes, std::vector<ASInt16>(a.asked, 2));
        EXPECT_EQ(ui.prompts, std::vector<std::string>(
                                  a.asked, "Enter the password of your digital ID 'Alice' to open this file."));
        if (!doc) {
            // Refused with a message after the wrong password's note.
            EXPECT_EQ(ui.alerts.size(), 2u);
            continue;
        }
        EXPECT_EQ(VqPDDocGetSecurityType(doc->GetPDDoc()), VqASAtomFromString("PubSec"));
        app.DocTemplate().CloseDocument(*doc);
    }
}

// Where the desktop's keyring answers, it keeps the ID's password: the
// program opens a file secured for the ID with no question, though its own
// run never opened the key, and the key file stays encrypted.
TEST_F(CertificateSecurity, AKeyWhosePasswordTheKeyringKeepsOpensFilesWithNoQuestion)
{
    // Has to live until the end of the test, as the password is stored in it now and fetched when
    // the file is opened.
    vqtest::TestKeyring keyring;
    if (!keyring.Ready())
        GTEST_SKIP() << "no test keyring: " << keyring.Missing();
    const auto alice = vqtest::Identity("Alice", "0x2B");
    // Added by this process's own layer: the program's core has not opened
    // the key.
    ASSERT_TRUE(my.Add(alice.cert, alice.key, "s3cret"));
    // No key may lie unencrypted in the store's folder; keeping the password in the keyring must
    // not be replaced by saving the key in the clear.
    EXPECT_EQ(vqtest::ClearKeysUnder(vq::crypto::StoreFolder(vq::crypto::kStoreMy)), std::vector<std::string>{});
    const fs::path file = SecuredFor(alice.cert, "for-alice.pdf");
    ASSERT_FALSE(file.empty());
    ui.promptModes.clear();
    ui.alerts.clear();
    CVqAVDoc* doc = Open(file);
    ASSERT_NE(doc, nullptr) << (ui.alerts.empty() ? "" : ui.alerts.back());
    // No answer was prepared either: the password can have come from nowhere but the keyring.
    EXPECT_TRUE(ui.promptModes.empty());
    EXPECT_EQ(VqPDDocGetSecurityType(doc->GetPDDoc()), VqASAtomFromString("PubSec"));
    app.DocTemplate().CloseDocument(*doc);
}

// A recipient is identified by issuer and serial number, and the cabinet holds one word under that
// key. Two certificates that share it could neither have rights of their own nor be told apart by
// the choice, so the model must refuse both.
TEST_F(CertificateSecurity, AnIdentifierThatNamesTwoCertificatesIsRefused)
{
    const auto alice = vqtest::Identity("Alice", "9");
    // The same issuer and serial number with another key.
    const auto impostor = vqtest::Identity("Alice", "9", vqtest::Identity("Mallory", "1").key.Pem());
    ASSERT_TRUE(my.Add(alice.cert, alice.key, ""));
    ASSERT_TRUE(trusted.Add(impostor.cert));
    // No tab is involved that would provide the recipients cabinet, so the test makes it; TearDown
    // releases it.
    NewRecipientCab();
    Cab settings;
    CVqCertificateSecurityModel m;
    m.Load(settings);
    // Both are listed, unlike a certificate that lies in both stores: contacts are merged when the
    // certificates are equal, not when their identifiers are.
    ASSERT_EQ(m.Contacts().size(), 2u);
    EXPECT_FALSE(m.AddRecipient(0));
    EXPECT_NE(m.Error().find("same issuer and serial number"), std::string::npos) << m.Error();
    // The refusal must leave nothing half done, neither a listed recipient nor an entry in the
    // cabinet.
    EXPECT_TRUE(m.Recipients().empty());
    EXPECT_EQ(VqASCabNumEntries(CurrentRecipientCab()), 0);
}

}  // namespace
