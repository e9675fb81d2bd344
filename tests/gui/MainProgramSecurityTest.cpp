// Document security as the user sets it in the program running in this
// process: the Security tab of Document Properties, password security with
// AES and both passwords (kept as
// build-asan/screenshots/VeltoPDF-password-security.png), the certificate
// security dialog with two recipients of the same name told apart (kept as
// VeltoPDF-certificates.png) and cancelled, and a save that qpdf opens with
// either password.

#include <cstdlib>
#include <filesystem>

#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "host/dialogs/ui/CCertificateSecurityDlg.h"
#include "host/dialogs/ui/CPasswordSecurityDlg.h"
#include "host/dialogs/ui/CVqDocPropDlg.h"
#include "platform/crypto/VqCryptoStore.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/support/CryptoTestSupport.h"

namespace {

namespace fs = std::filesystem;
using guitest::ProgramRun;
using MainProgramSecurity = guitest::ProgramFixture;
using SEC = CVqDocPropTabSecurity;

// Gives null both when no child has the id and when the child is of another class, because
// dynamic_cast passes a null pointer through. With T as wxWindow it finds a control of whatever
// class, which is enough for IsEnabled, IsShown and GetLabel.
template <class T>
T* Control(wxWindow* parent, int id)
{
    return dynamic_cast<T*>(parent->FindWindow(vq::ui::WxId(id)));
}

// SetValue on a wxTextCtrl sends a text event itself, so no event is built here as it is in Check
// and Choose. A failed ASSERT leaves only this helper; the calling step carries on.
void Type(wxWindow* dialog, int id, const std::string& text)
{
    auto* box = Control<wxTextCtrl>(dialog, id);
    ASSERT_NE(box, nullptr) << id;
    box->SetValue(wxString::FromUTF8(text));
}

// SetValue on a wxCheckBox changes the state without sending an event, so the dialog's handlers
// would not run. The event is therefore sent by hand, with 1 as its int so that IsChecked() reads
// true.
void Check(wxWindow* dialog, int id)
{
    auto* box = Control<wxCheckBox>(dialog, id);
    ASSERT_NE(box, nullptr) << id;
    box->SetValue(true);
    wxCommandEvent e(wxEVT_CHECKBOX, box->GetId());
    e.SetEventObject(box);
    e.SetInt(1);
    box->ProcessWindowEvent(e);
}

// Selects by position, and like Check sends the event that wxChoice leaves out when its selection
// is set from code. The selection is set first, so a handler that reads the control sees the new
// value.
void Choose(wxWindow* dialog, int id, int index)
{
    auto* list = Control<wxChoice>(dialog, id);
    ASSERT_NE(list, nullptr) << id;
    list->SetSelection(index);
    wxCommandEvent e(wxEVT_CHOICE, list->GetId());
    e.SetEventObject(list);
    e.SetInt(index);
    list->ProcessWindowEvent(e);
}

TEST_F(MainProgramSecurity, PasswordSecurityWithAesSavedAndCertificateRecipientsToldApart)
{
    if (!vqtest::OpenSslCommandAvailable())
        GTEST_SKIP() << "the openssl command is not installed";
    // Leftover certificates from an earlier run would upset the exact count of three contacts and
    // the fixed positions used further down.
    fs::remove_all(vq::crypto::StoreFolder(""));
    vq::crypto::CertificateStore my, trusted;
    ASSERT_TRUE(my.Open(vq::crypto::kStoreMy));
    ASSERT_TRUE(trusted.Open(vq::crypto::kStoreTrusted));
    // Both identities carry the same name and differ in the second argument, so a recipient list
    // showing the name alone would give two equal entries.
    const auto first = vqtest::Identity("Pat Doe", "0x010C");
    const auto second = vqtest::Identity("Pat Doe", "0x0B02");
    // One Pat Doe goes with its key into the first store, the other with its certificate only into
    // the second. The contact list must draw on both stores to reach three entries.
    ASSERT_TRUE(my.Add(first.cert, first.key, ""));
    ASSERT_TRUE(trusted.Add(second.cert));
    ASSERT_TRUE(trusted.Add(vqtest::Identity("Sam Roe", "3").cert));

    // The save at the end overwrites this working copy, which is also the path given to qpdf.
    const fs::path file = Copy("security/plain.pdf", dir.path() / "docs" / "secure-me.pdf");
    ProgramRun run(dir.path(), {file});
    ASSERT_TRUE(run.started);
    guitest::Script script(86);
    // Each step pairs a finder, which returns null until its window is ready, with the action to
    // run on that window. All steps are queued before the menu command is sent, since the dialogs
    // they drive are opened by it.
    script.Then([] { return guitest::Shown<CVqDocPropDlg>(); },
                [](wxWindow* w) {
                    auto* dialog = static_cast<CVqDocPropDlg*>(w);
                    SEC* security = dialog->Security();
                    ASSERT_NE(security, nullptr);
                    dialog->SelectNextTab();
                    EXPECT_EQ(dialog->Tabs()->GetCurrentPanel(), security) << "Security is the second tab";
                    auto* method = Control<wxChoice>(security, SEC::kMethod);
                    ASSERT_NE(method, nullptr);
                    EXPECT_EQ(method->GetStringSelection(), "No security");
                    EXPECT_FALSE(Control<wxWindow>(security, SEC::kChangeSettings)->IsEnabled());
                    // The nine permission labels have consecutive ids from kFirstLabel, so an
                    // offset picks one.
                    for (int i = 0; i < 9; ++i)
                        EXPECT_EQ(security->Text(SEC::kFirstLabel + i), "Allowed") << i;
                    // SetSelection sends no event, so ChangeSecurityMethod is called directly.
                    // Entry 1 leads to the password dialog, entry 2 to the certificate dialog.
                    method->SetSelection(1);
                    // Outside the timer's own call, so the script goes on
                    // while the nested dialog runs.
                    dialog->CallAfter([security] { security->ChangeSecurityMethod(); });
                });
    script.Then([] { return guitest::Shown<CPasswordSecurityDlg>(); },
                [](wxWindow* w) {
                    auto* dialog = static_cast<CPasswordSecurityDlg*>(w);
                    EXPECT_EQ(dialog->GetTitle(), "Password Security - Settings");
                    EXPECT_FALSE(dialog->Expanded());
                    // Measured before More is pressed, so the growth can be checked without fixing
                    // a pixel height.
                    const int collapsed = dialog->GetClientSize().y;
                    EXPECT_EQ(Control<wxWindow>(dialog, secdlg::kLessMore)->GetLabel(), "More");
                    EXPECT_FALSE(Control<wxWindow>(dialog, secdlg::kAlgorithm)->IsShown());
                    EXPECT_FALSE(Control<wxWindow>(dialog, secdlg::kOpenPassword)->IsEnabled());
                    guitest::Press(dialog, secdlg::kLessMore);
                    EXPECT_TRUE(Control<wxWindow>(dialog, secdlg::kAlgorithm)->IsShown());
                    EXPECT_EQ(Control<wxWindow>(dialog, secdlg::kLessMore)->GetLabel(), "Less");
                    EXPECT_GT(dialog->GetClientSize().y, collapsed);
                    Check(dialog, secdlg::kRequireOpen);
                    EXPECT_TRUE(Control<wxWindow>(dialog, secdlg::kOpenPassword)->IsEnabled());
                    // The two passwords differ on purpose: the qpdf checks at the end open the
                    // file with each in turn.
                    Type(dialog, secdlg::kOpenPassword, "reader");
                    Type(dialog, secdlg::kOpenConfirm, "reader");
                    Check(dialog, secdlg::kRequirePermissions);
                    Type(dialog, secdlg::kPermissionsPassword, "boss");
                    Type(dialog, secdlg::kPermissionsConfirm, "boss");
                    Choose(dialog, secdlg::kPrinting, 2);
                    Choose(dialog, secdlg::kChanges, 3);
                    Check(dialog, secdlg::kCopying);
                    // Allowing copying takes the separate screen reader choice away.
                    EXPECT_FALSE(Control<wxWindow>(dialog, secdlg::kScreenReaders)->IsEnabled());
                    Choose(dialog, secdlg::kAlgorithm, 0);
                    EXPECT_EQ(Control<wxChoice>(dialog, secdlg::kEncrypt)->GetCount(), 3u);
                    EXPECT_EQ(Control<wxChoice>(dialog, secdlg::kAlgorithm)->GetStringSelection(),
                              "128-bit AES (PDF 1.6 and above)");
                    guitest::Settle();
                    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-password-security"));
                    guitest::Press(dialog, vq::ui::kIdOk);
                });
    // The properties dialog stays open beneath the nested one, so looking for it alone would match
    // too early. Null is returned until the password dialog has gone.
    script.Then(
        [] { return guitest::Shown<CPasswordSecurityDlg>() ? nullptr : guitest::Shown<CVqDocPropDlg>(); },
        [](wxWindow* w) {
            auto* dialog = static_cast<CVqDocPropDlg*>(w);
            SEC* security = dialog->Security();
            auto* method = Control<wxChoice>(security, SEC::kMethod);
            EXPECT_EQ(method->GetStringSelection(), "Password security");
            EXPECT_TRUE(Control<wxWindow>(security, SEC::kChangeSettings)->IsEnabled());
            // 0xFFFFFBF4: all but assembly and the extraction labels' pair
            // hold; copying is allowed with screen readers.
            EXPECT_EQ(security->Text(SEC::kFirstLabel + 0), "Allowed");
            EXPECT_EQ(security->Text(SEC::kFirstLabel + 3), "Allowed");
            EXPECT_EQ(security->Text(SEC::kFirstLabel + 5), "Allowed");
            EXPECT_EQ(security->Text(SEC::kFirstLabel + 1), "Not Allowed");
            method->SetSelection(2);
            dialog->CallAfter([security] { security->ChangeSecurityMethod(); });
        });
    script.Then([] { return guitest::Shown<CCertificateSecurityDlg>(); },
                [](wxWindow* w) {
                    auto* dialog = static_cast<CCertificateSecurityDlg*>(w);
                    EXPECT_EQ(dialog->GetTitle(), "Certificate Security");
                    auto* contacts = Control<wxListBox>(dialog, CCertificateSecurityDlg::kContacts);
                    auto* recipients = Control<wxListBox>(dialog, CCertificateSecurityDlg::kRecipients);
                    ASSERT_TRUE(contacts && recipients);
                    ASSERT_EQ(contacts->GetCount(), 3u);
                    // An added contact leaves the list and the next moves up to position 0: Pat,
                    // Pat, Sam becomes Pat, Sam and then Sam. Adding position 0 twice therefore
                    // takes both Pat Doe entries.
                    for (int i = 0; i < 2; ++i) {
                        contacts->SetSelection(0);
                        dialog->OnAddRecipient();
                    }
                    ASSERT_EQ(recipients->GetCount(), 2u);
                    const std::string a = recipients->GetString(0).utf8_string();
                    const std::string b = recipients->GetString(1).utf8_string();
                    // rfind with position 0 is a starts-with test. The text in the brackets is
                    // left open; the two entries need only differ.
                    EXPECT_EQ(a.rfind("Pat Doe (", 0), 0u) << a;
                    EXPECT_EQ(b.rfind("Pat Doe (", 0), 0u) << b;
                    EXPECT_NE(a, b);
                    EXPECT_EQ(contacts->GetString(0), "Sam Roe");
                    EXPECT_TRUE(Control<wxRadioButton>(dialog, CCertificateSecurityDlg::kFullAccess)->GetValue());
                    EXPECT_FALSE(Control<wxWindow>(dialog, secdlg::kPrinting)->IsEnabled());
                    guitest::Settle();
                    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-certificates"));
                    guitest::Press(dialog, vq::ui::kIdCancel);
                });
    script.Then(
        [] { return guitest::Shown<CCertificateSecurityDlg>() ? nullptr : guitest::Shown<CVqDocPropDlg>(); },
        [](wxWindow* w) {
            auto* dialog = static_cast<CVqDocPropDlg*>(w);
            auto* method = Control<wxChoice>(dialog->Security(), SEC::kMethod);
            // The previous step had moved the list to entry 2, so this shows that cancelling
            // returns it to entry 1.
            EXPECT_EQ(method->GetStringSelection(), "Password security") << "a cancelled dialog puts the list back";
            guitest::Press(dialog, vq::ui::kIdOk);
        });
    run.Send(CVqAVAppFrame::kCmdDocumentProperties);
    EXPECT_TRUE(script.Done());
    // The streamed front() is evaluated only when the expectation fails, that is when the list has
    // an entry.
    EXPECT_TRUE(messages.empty()) << messages.front();

    run.Send(CVqAVAppFrame::kCmdFileSave);
    for (const char* password : {"reader", "boss"})
        EXPECT_EQ(std::system(("qpdf --password=" + std::string(password) + " --check '" + file.string() +
                               "' > /dev/null 2>&1")
                                  .c_str()),
                  0)
            << password;
    // Without a password the check must fail, otherwise the two passes above would also hold for
    // an unencrypted file.
    EXPECT_NE(std::system(("qpdf --check '" + file.string() + "' > /dev/null 2>&1").c_str()), 0);
    // The status of the pipeline is that of grep, so 0 means the line was found. AESv2 is the PDF
    // name for 128-bit AES, matching the algorithm chosen in the dialog.
    EXPECT_EQ(std::system(("qpdf --password=boss --show-encryption '" + file.string() +
                           "' | grep -q 'stream encryption method: AESv2'")
                              .c_str()),
              0);
}

}  // namespace
