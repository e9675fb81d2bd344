// Security profiles as a person makes and uses them in the program running
// in this process, with the security plug-in in its plug-in folder: Secure >
// Manage Policies > New, a password profile with AES, both passwords and
// printing only (the page kept as
// build-asan/screenshots/V5SetSecurity-password-page.png); the profile
// chosen from the Password Security list (kept dropped down as
// V5SetSecurity-profiles.png); Save As; then what qpdf and poppler say of
// the saved file. And the face of a profile list, clicked with the
// display's mouse, drops the list down and opens no manager.
//
// Digital IDs the same way, in a data folder of the test's own: Secure > My
// Digital IDs > New, an ID in a PKCS#12 file read back by openssl; Details
// (kept as V5SetSecurity-details.png); Export as ".p7b"; a second ID of the
// same name in the store, told apart in the list (kept as
// V5SetSecurity-digital-ids.png) and removed; then, in a fresh store, the
// file imported twice and listed once.
//
// Certificate profiles: a profile for A (full access) and B (printing
// only) made on the certificate page (kept as
// V5SetSecurity-certificate-page.png), applied and saved; each envelope of
// the file opened by openssl with its recipient's key, and the file opened
// by the core with A's ID. Then Trusted Contacts (kept as
// V5SetSecurity-contacts.png) > Export > e-mail on B, through a fake
// xdg-email.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/uiaction.h>
#include <wx/textctrl.h>

#include "core/hft/VqHFTCall.h"
#include "core/hft/VqSecurityTypes.h"
#include "host/app/CVqAVAppFrame.h"
#include "platform/crypto/VqCryptoStore.h"
#include "platform/ui/VqUiRibbon.h"
#include "platform/ui/VqUiServices.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/CryptoTestSupport.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RenderCompare.h"

namespace security_profiles_test {
namespace {

namespace fs = std::filesystem;
using guitest::CommentSession;

// Names of ribbon elements. An entry of a drop-down list is addressed by the list's name with a
// colon and its index, as in kPasswordList + ":0" for the first profile.
constexpr const char* kSecure = "AVRibbon:Categories:Secure";
constexpr const char* kSecurePanel = "AVRibbon:Panel:SecurePanel";
constexpr const char* kPasswordList = "AVRibbon:Secure:Profiles:Secure1";

// The shown dialog of that title; null when none.
wxWindow* DialogTitled(const std::string& title)
{
    // Hidden dialogs are passed over, so one that has been closed but not yet destroyed does not
    // count. The title must match in full; with two of the same title the first in wx's list of
    // windows is returned.
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->GetTitle().utf8_string() == title)
            return d;
    return nullptr;
}

// Null when the id is absent or the control is of another class. Control<wxWindow> takes a control
// of whatever class, which is enough to ask whether it is enabled or shown.
template <class T>
T* Control(wxWindow* dialog, int id)
{
    return dynamic_cast<T*>(dialog->FindWindow(vq::ui::WxId(id)));
}

// Replaces the whole text of the field. Unlike the setters of the helpers below,
// wxTextCtrl::SetValue sends its own text event, so none is built here.
void Type(wxWindow* dialog, int id, const std::string& text)
{
    auto* box = Control<wxTextCtrl>(dialog, id);
    ASSERT_NE(box, nullptr) << id;
    box->SetValue(wxString::FromUTF8(text));
}

void SetBox(wxWindow* dialog, int id, bool on)
{
    auto* box = Control<wxCheckBox>(dialog, id);
    ASSERT_NE(box, nullptr) << id;
    box->SetValue(on);
    // SetValue on a check box sends no event. Without this one the page would not enable the
    // fields that depend on the box.
    wxCommandEvent e(wxEVT_CHECKBOX, box->GetId());
    e.SetEventObject(box);
    e.SetInt(on ? 1 : 0);
    box->ProcessWindowEvent(e);
}

void Choose(wxWindow* dialog, int id, int index)
{
    auto* list = Control<wxChoice>(dialog, id);
    ASSERT_NE(list, nullptr) << id;
    list->SetSelection(index);
    // The list's selection is set silently, so the page learns of it through this event alone.
    wxCommandEvent e(wxEVT_CHOICE, list->GetId());
    e.SetEventObject(list);
    e.SetInt(index);
    list->ProcessWindowEvent(e);
}

// Selecting the button clears the others of its group; the event then lets the page react as it
// does to a click.
void ChooseRadio(wxWindow* dialog, int id)
{
    auto* radio = Control<wxRadioButton>(dialog, id);
    ASSERT_NE(radio, nullptr) << id;
    radio->SetValue(true);
    wxCommandEvent e(wxEVT_RADIOBUTTON, radio->GetId());
    e.SetEventObject(radio);
    e.SetInt(1);
    radio->ProcessWindowEvent(e);
}

// A button pressed once the script's step has returned, so a dialog it
// opens runs while the script goes on.
void PressLater(wxWindow* dialog, int id)
{
    // Both values are captured by copy, since the caller's are gone when the press runs. The call
    // is queued on the dialog itself, so wx drops it if the dialog is destroyed first.
    dialog->CallAfter([dialog, id] { guitest::Press(dialog, id); });
}

// Starts the program with the security plug-in and a two-page document, and keeps the folder of
// saved profiles empty before and after a test. The fixtures for digital IDs and certificates
// build on it.
class MainProgramSecurityProfiles : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        guitest::InstallPlugIns(dir.path(), {"V5SetSecurity"});
        std::ofstream(file, std::ios::binary) << vqtest::HelveticaPagesPdf(2, [](int n) {
            return "BT /F1 24 Tf 72 700 Td (Marker " + std::to_string(n) + ") Tj ET";
        });
        const char* data = std::getenv("VELTOPDF_DATA_DIR");
        // Must come before the path is built: a path made from a null pointer is undefined
        // behaviour.
        ASSERT_NE(data, nullptr);
        security = fs::path(data) / "Velto PDF/Professional/5.0/Security";
        std::error_code ec;
        // Profiles left by an earlier run would upset the tests that count them. With the error
        // code a folder that is not there raises nothing.
        fs::remove_all(security, ec);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(security, ec);
        ProgramFixture::TearDown();
    }

    fs::path file = dir.path() / "a.pdf";
    // Set in SetUp, from the data folder named in the environment.
    fs::path security;
};

TEST_F(MainProgramSecurityProfiles, AProfileMadeInTheManagerSecuresTheSavedFile)
{
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowTab(kSecure);

    guitest::Script script(87);
    script.Then([] { return DialogTitled("Security Profiles"); },
                [](wxWindow* manager) {
                    // The folder was emptied in SetUp, so the manager must open with no profiles
                    // and with 1043, which needs a chosen one, disabled.
                    auto* list = Control<wxListBox>(manager, 1029);
                    ASSERT_NE(list, nullptr);
                    EXPECT_EQ(list->GetCount(), 0u);
                    EXPECT_FALSE(Control<wxWindow>(manager, 1043)->IsEnabled());
                    // 1042 opens the wizard, whose page the next step answers; pressed directly,
                    // the press would hold this step until the wizard closed.
                    PressLater(manager, 1042);
                });
    script.Then([] { return DialogTitled("New Security Profile"); },
                [](wxWindow* page) {
                    // A name with a full stop is refused with a note, and
                    // the page stays.
                    Type(page, 1104, "Office.v2");
                    // Pressed directly, since the refusal leads to no further dialog of the
                    // script. Its text lands in messages and is checked once the script is done.
                    guitest::Press(page, 1042);
                    Type(page, 1104, "Office");
                    Type(page, 1098, "Printing only");
                    // The same button now goes on to the page that carries the new profile's name
                    // as its title.
                    PressLater(page, 1042);
                });
    script.Then([] { return DialogTitled("Office"); },
                [](wxWindow* page) {
                    EXPECT_FALSE(Control<wxWindow>(page, 1070)->IsShown());
                    EXPECT_FALSE(Control<wxWindow>(page, 1056)->IsEnabled());
                    // Ticking the box is what enables the password field 1056, so it has to come
                    // before the typing.
                    SetBox(page, 1055, true);
                    EXPECT_TRUE(Control<wxWindow>(page, 1056)->IsEnabled());
                    Type(page, 1056, "u1");
                    Type(page, 1057, "u1");
                    SetBox(page, 1058, true);
                    Type(page, 1059, "o1");
                    Type(page, 1061, "o1");
                    // Index 2 is high-resolution printing, and index 0 of 1025 allows no changes.
                    // With the two boxes below cleared, the profile permits printing and nothing
                    // else.
                    Choose(page, 1072, 2);
                    Choose(page, 1025, 0);
                    SetBox(page, 1027, false);
                    SetBox(page, 1071, false);
                    // 1075 unfolds the part of the page that holds the encryption list 1070, which
                    // was hidden until now.
                    guitest::Press(page, 1075);
                    EXPECT_TRUE(Control<wxWindow>(page, 1070)->IsShown());
                    // The choice is sent as an event, and the text is then read back to make sure
                    // that index 0 is the AES entry.
                    Choose(page, 1070, 0);
                    EXPECT_EQ(Control<wxChoice>(page, 1070)->GetStringSelection(), "128-bit AES (PDF 1.6 and above)");
                    EXPECT_EQ(Control<wxChoice>(page, 1067)->GetCount(), 3u);
                    guitest::Settle();
                    EXPECT_TRUE(guitest::KeepScreenshotShowing("V5SetSecurity-password-page"));
                    guitest::Press(page, vq::ui::kIdOk);
                });
    // The manager stays shown beneath the wizard, so its title alone would match too early. The
    // finder gives null until the wizard is gone.
    script.Then([] { return DialogTitled("New Security Profile") ? nullptr : DialogTitled("Security Profiles"); },
                [](wxWindow* manager) {
                    auto* list = Control<wxListBox>(manager, 1029);
                    ASSERT_EQ(list->GetCount(), 1u);
                    EXPECT_EQ(list->GetString(0), "Office");
                    EXPECT_EQ(guitest::Text(manager, 1047), "Password Security");
                    // The manager must show in words what was chosen on the page: index 2 of the
                    // printing list reads "High resolution" here.
                    EXPECT_EQ(guitest::Text(manager, 1053), "High resolution");
                    EXPECT_EQ(guitest::Text(manager, 1051), "None");
                    EXPECT_EQ(guitest::Text(manager, 1052), "Not allowed");
                    guitest::Press(manager, vq::ui::kIdCancel);
                });
    ASSERT_TRUE(s.ChooseIn(kSecure, kSecurePanel, "AVRibbon:Secure:Secure3"));
    EXPECT_TRUE(guitest::WaitWhile([&] { return !script.Done(); }));
    // One message for the whole run: the refused name. A second would mean that the good name or
    // the passwords were questioned too.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Profile name contains invalid characters.");
    // Emptied after each stage, so that the next one can count its own messages from zero.
    messages.clear();
    // The profile is stored under its own name, one file to a profile.
    EXPECT_TRUE(fs::exists(security / "Office.spf"));

    // The list shows the new profile; choosing it asks first.
    vq::ui::KitElement* button = s.KitOf(kSecurePanel, kPasswordList, kSecure);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(s.ShowDropDown(*button, "V5SetSecurity-profiles"));
    // Entry 0 is "Office", the only profile there is.
    ASSERT_TRUE(s.ChooseIn(kSecure, kSecurePanel, std::string(kPasswordList) + ":0", kPasswordList));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "This will secure the current document using settings defined in the Security Profile "
                           "Office. Continue?");
    messages.clear();

    const fs::path saved = dir.path() / "b.pdf";
    // Stands in for the Save As dialog. It refers to saved, so it is removed once the command has
    // run.
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
        EXPECT_TRUE(o.save);
        paths = {saved.string()};
        return true;
    });
    s.run.Send(CVqAVAppFrame::kCmdFileSaveAs);
    guitest::Settle();
    vq::ui::SetFileDialogHook(nullptr);
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_TRUE(messages.empty()) << messages.front();

    const std::string q = "'" + saved.string() + "'";
    // Opened with the owner password, so o1 must have reached the file as well as u1.
    const std::string shown = vqtest::CommandOutput("qpdf --password=o1 --show-encryption " + q + " 2>&1");
    // -1852 is FFFFF8C4 in hexadecimal. Of the permission bits, 4 (print) and 800 (print in high
    // resolution) are set, while 8, 10, 20, 100, 200 and 400 are clear, which is printing only. R
    // = 4 goes with 128-bit AES.
    for (const char* line : {"R = 4", "P = -1852", "stream encryption method: AESv2",
                             "print high resolution: allowed", "modify anything: not allowed",
                             "extract for any purpose: not allowed", "extract for accessibility: not allowed"})
        EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
    EXPECT_NE(vqtest::CommandOutput("qpdf --password=u1 --check " + q + " 2>&1; echo exit $?").find("exit 0"),
              std::string::npos);
    // qpdf gives 0 here when the file cannot be opened without a password, so the user password is
    // really in force. The next line makes sure that a wrong one is refused.
    EXPECT_EQ(std::system(("qpdf --requires-password " + q + " > /dev/null 2>&1").c_str()), 0);
    EXPECT_NE(std::system(("qpdf --password=x --check " + q + " > /dev/null 2>&1").c_str()), 0);
    // The text read with the user password must equal that of the unsecured original, so
    // encryption has not damaged the content.
    EXPECT_EQ(vqtest::CommandOutput("pdftotext -upw u1 " + q + " - 2>&1"),
              vqtest::CommandOutput("pdftotext '" + file.string() + "' - 2>&1"));
}

// The main window low on the screen, as a window manager may place it: the
// password page, centred on the wizard, grows by More past the screen's
// bottom unless it moves up.
TEST_F(MainProgramSecurityProfiles, ThePasswordPageGrownByMoreStaysWholeOnTheScreen)
{
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    wxWindow* frame = s.run.ui.Frame();
    const wxRect screen = wxDisplay(0u).GetGeometry();
    // GetBottom is the last row inside the screen, hence the + 1. On a screen of rows 0 to 1079
    // the window starts at 1080 - 700 = 380 and its lower edge meets the screen's.
    frame->SetSize(screen.x, screen.GetBottom() + 1 - 700, 1000, 700);
    guitest::Settle();
    s.ShowTab(kSecure);

    // Filled in by the page's step and still empty if that step is not reached, which is asserted
    // before the comparison.
    wxRect grown;
    guitest::Script script(88);
    script.Then([] { return DialogTitled("Security Profiles"); },
                [](wxWindow* manager) { PressLater(manager, 1042); });
    script.Then([] { return DialogTitled("New Security Profile"); },
                [](wxWindow* page) {
                    Type(page, 1104, "Tall");
                    PressLater(page, 1042);
                });
    script.Then([] { return DialogTitled("Tall"); },
                [&](wxWindow* page) {
                    guitest::Press(page, 1075);
                    guitest::Settle();
                    // Measured after Settle, when the page has taken its larger size and its final
                    // place.
                    grown = page->GetScreenRect();
                    guitest::KeepScreenshot("V5SetSecurity-password-page-more");
                    // Nothing is saved in this test: the page is cancelled, and then the manager.
                    guitest::Press(page, vq::ui::kIdCancel);
                });
    script.Then([] { return DialogTitled("New Security Profile") ? nullptr : DialogTitled("Security Profiles"); },
                [](wxWindow* manager) { guitest::Press(manager, vq::ui::kIdCancel); });
    ASSERT_TRUE(s.ChooseIn(kSecure, kSecurePanel, "AVRibbon:Secure:Secure3"));
    EXPECT_TRUE(guitest::WaitWhile([&] { return !script.Done(); }));
    ASSERT_FALSE(grown.IsEmpty());
    // Contains asks for the whole rectangle, so a page that sticks out by one row at the bottom
    // fails.
    EXPECT_TRUE(screen.Contains(grown)) << "page from " << grown.y << " to " << grown.GetBottom() << ", screen to "
                                        << screen.GetBottom();
}

TEST_F(MainProgramSecurityProfiles, ClickingAProfileListsFaceDropsTheListAndOpensNoManager)
{
    // A password profile as the manager writes it, there before the start.
    fs::create_directories(security);
    std::ofstream(security / "Office.spf", std::ios::binary)
        << "<</kSecurityKeyIsPasswordProfile [/b true]\r\n/kSecurityKeyProfileName [/s (Office)]\r\n>>";
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowTab(kSecure);
    vq::ui::KitElement* button = s.KitOf(kSecurePanel, kPasswordList, kSecure);
    ASSERT_NE(button, nullptr);
    // One profile file gives one entry. With an empty list the click below would have nothing to
    // drop.
    ASSERT_EQ(button->SubItems().size(), 1u);
    vq::ui::RibbonBar* ribbon = s.run.ui.Frame()->Ribbon();
    ribbon->SyncNow();
    auto* bar = dynamic_cast<wxRibbonButtonBar*>(ribbon->WindowOf(button));
    ASSERT_NE(bar, nullptr);
    // The rectangle is relative to the button bar; the point made from it is turned into screen
    // coordinates, which the mouse simulator needs.
    const wxRect r = bar->GetItemRect(vq::ui::WxId(button->Id()));
    // The click goes 10 pixels below the button's top. On a button no taller than 24 pixels that
    // point could lie too near the arrow to tell the two apart.
    ASSERT_GT(r.height, 24);
    // The face: its image, well above the arrow of a split button.
    const wxPoint face = bar->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + 10));

    // Shared by the menu handler, the timer and the checks at the end. done ends the wait,
    // whichever of the two windows the click brings.
    bool dropped = false, managerShown = false, done = false;
    bar->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
        dropped = true;
        // Skip lets the event go on to the program's own handlers, so watching it does not change
        // what the click does.
        e.Skip();
    });
    wxUIActionSimulator person;
    // The pointer arrives and the hover is processed first, so that the ribbon knows which button
    // is under it when the click comes.
    person.MouseMove(face);
    guitest::Settle();
    // What the click brings: the list, kept and closed with Escape, or the
    // manager, cancelled.
    bool escaped = false;
    constexpr unsigned kTimer = 4371;
    // A timer does the watching because an open menu or a modal dialog runs its own event loop, in
    // which the code after the click may not go on until it closes.
    vq::ui::SetTimer(kTimer, 20, [&](unsigned) {
        if (done)
            return;
        // The outcome the test is against: the manager is cancelled all the same, so that the run
        // ends with a failed check and not with an open dialog.
        if (wxWindow* manager = DialogTitled("Security Profiles")) {
            managerShown = done = true;
            guitest::Press(manager, vq::ui::kIdCancel);
        } else if (!escaped && vqtest::PopupMenuShown()) {
            escaped = true;
            guitest::KeepScreenshot("V5SetSecurity-list-face-clicked");
            person.Char(WXK_ESCAPE);
        } else if (escaped && !vqtest::PopupMenuShown()) {
            done = true;
        }
    });
    person.MouseClick();
    EXPECT_TRUE(guitest::WaitWhile([&] { return !done; }));
    // The callback refers to locals of this test, so the timer must be stopped before they go.
    vq::ui::KillTimer(kTimer);
    guitest::Settle();
    EXPECT_TRUE(dropped) << "the click on the face dropped no list";
    EXPECT_FALSE(managerShown) << "the click on the face opened the manager";
    EXPECT_TRUE(messages.empty());
}


// The dialog of that title that holds a control of that id; null when none.
wxWindow* DialogWith(const std::string& title, int id)
{
    // The pages of the wizard for a new ID share one title, so a control tells them apart: 1112 is
    // on the page with the name, 1000 on the one with the file and 1187 on the last.
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w);
            d && d->IsShown() && d->GetTitle().utf8_string() == title && d->FindWindow(vq::ui::WxId(id)))
            return d;
    return nullptr;
}

std::vector<std::string> ListItems(wxWindow* dialog, int id)
{
    // A missing list box gives the same empty result as a list without entries.
    std::vector<std::string> items;
    if (auto* list = Control<wxListBox>(dialog, id))
        for (unsigned i = 0; i < list->GetCount(); ++i)
            items.push_back(list->GetString(i).utf8_string());
    return items;
}

// "  5 AB ..." as openssl prints it: "05:AB:...". Each byte is a blank-led
// piece, so the pieces are the words of the text.
std::string OpenSslFingerprint(const std::string& shown)
{
    // Words must be hexadecimal numbers; std::stoul throws on others. The %02X puts back the zero
    // that the dialog leaves blank, so " 5" becomes "05".
    std::istringstream words(shown);
    std::string out, word;
    while (words >> word) {
        char piece[4];
        std::snprintf(piece, sizeof piece, "%02X", static_cast<unsigned>(std::stoul(word, nullptr, 16)));
        out += (out.empty() ? "" : ":") + std::string(piece);
    }
    return out;
}

// Adds a data folder of the test's own. As a member it is made before SetUp runs and goes after
// TearDown, so the certificate store starts empty.
class MainProgramDigitalIds : public MainProgramSecurityProfiles {
protected:
    vqtest::ScopedDataFolder data;
};

constexpr const char* kDigitalIdsPanel = "Digital IDs";
constexpr const char* kMyDigitalIds = "AVRibbon:Secure:Secure5";

TEST_F(MainProgramDigitalIds, AnIdMadeInAFileReadsInOpenSslAndImportsOnceIntoAFreshStore)
{
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowTab(kSecure);
    const fs::path pfx = dir.path() / "id.pfx";
    const fs::path p7b = dir.path() / "ann.p7b";
    // Keeps what the program asked of each file dialog, to be checked after the script.
    std::vector<vq::ui::FileDialogOptions> asked;
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
        asked.push_back(o);
        // The extension asked for picks the answer: "p7b" gives ann.p7b, and whatever else, the
        // later import included, gives id.pfx.
        paths = {(o.defaultExtension == "pfx" ? pfx : o.defaultExtension == "p7b" ? p7b : pfx).string()};
        return true;
    });

    std::string sha1Shown;
    guitest::Script script(88);
    script.Then([] { return DialogTitled("My Digital IDs"); },
                [](wxWindow* ids) {
                    // An empty store: nothing listed, and the buttons that need a chosen ID are
                    // off.
                    EXPECT_TRUE(ListItems(ids, 1136).empty());
                    for (int id : {1043, 1091, 1045})
                        EXPECT_FALSE(Control<wxWindow>(ids, id)->IsEnabled()) << id;
                    PressLater(ids, 1042);
                });
    script.Then([] { return DialogWith("New Digital ID", 1112); },
                [](wxWindow* page) {
                    // Next without a name says so and stays.
                    guitest::Press(page, vq::ui::kIdOk);
                    Type(page, 1112, "Ann O'Neil");
                    Type(page, 1114, "ann@example.org");
                    auto* countries = Control<wxChoice>(page, 1181);
                    ASSERT_NE(countries, nullptr);
                    Choose(page, 1181, countries->FindString("DE   Germany"));
                    // 1173, keeping the ID in a file, is the default. The second ID takes 1174,
                    // the store.
                    EXPECT_TRUE(Control<wxRadioButton>(page, 1173)->GetValue());
                    guitest::Settle();
                    guitest::KeepScreenshot("V5SetSecurity-new-id");
                    PressLater(page, vq::ui::kIdOk);
                });
    script.Then([] { return DialogWith("New Digital ID", 1000); },
                [&](wxWindow* page) {
                    // The browse button; the hook answers it at once with id.pfx, which must then
                    // appear in the field.
                    guitest::Press(page, 1001);
                    EXPECT_EQ(guitest::Text(page, 1000), pfx.string());
                    Type(page, 1193, "p w");
                    // A second entry that differs from the first: the page stays and leaves the
                    // second message. The pair is then made equal and accepted.
                    Type(page, 1170, "p x");
                    guitest::Press(page, vq::ui::kIdOk);
                    Type(page, 1170, "p w");
                    guitest::Settle();
                    guitest::KeepScreenshot("V5SetSecurity-new-id-file");
                    guitest::Press(page, vq::ui::kIdOk);
                });
    // The ID list is shown beneath the wizard all along, so it counts once the wizard's first page
    // is gone.
    script.Then([] { return DialogWith("New Digital ID", 1112) ? nullptr : DialogTitled("My Digital IDs"); },
                [](wxWindow* ids) {
                    // A name that occurs once is listed plainly; the fingerprint is added when
                    // there are two alike.
                    EXPECT_EQ(ListItems(ids, 1136), (std::vector<std::string>{"Ann O'Neil"}));
                    EXPECT_EQ(guitest::Text(ids, 1147), "Ann O'Neil");
                    EXPECT_EQ(guitest::Text(ids, 1148), "ann@example.org");
                    EXPECT_EQ(guitest::Text(ids, 1151), "DE");
                    EXPECT_TRUE(Control<wxWindow>(ids, 1043)->IsEnabled());
                    PressLater(ids, 1043);
                });
    script.Then([] { return DialogTitled("View Certificate"); },
                [&](wxWindow* details) {
                    EXPECT_FALSE(Control<wxWindow>(details, 1045)->IsShown());
                    EXPECT_EQ(guitest::Text(details, 1118), "Ann O'Neil");
                    // The wizard kept the ID in a PKCS#12 file, and the details say so.
                    EXPECT_EQ(guitest::Text(details, 1146), "PKCS#12 digital ID file");
                    EXPECT_EQ(guitest::Text(details, 1142), "2048-bit RSA");
                    // Kept for the comparison with openssl's own fingerprint of the file.
                    sha1Shown = guitest::Text(details, 1134);
                    guitest::Settle();
                    EXPECT_TRUE(guitest::KeepScreenshotShowing("V5SetSecurity-details"));
                    guitest::Press(details, vq::ui::kIdOk);
                });
    script.Then([] { return DialogTitled("View Certificate") ? nullptr : DialogTitled("My Digital IDs"); },
                [](wxWindow* ids) { PressLater(ids, 1045); });
    // Export asks whether to a file or by e-mail; a file is chosen.
    script.Then([] { return DialogTitled("Export Certificate"); },
                [](wxWindow* choice) {
                    // Saving to a file is the default choice; the file dialog it leads to is
                    // answered with ann.p7b.
                    EXPECT_TRUE(Control<wxRadioButton>(choice, 1162)->GetValue());
                    guitest::Press(choice, vq::ui::kIdOk);
                });
    script.Then([] { return DialogTitled("Export Certificate") ? nullptr : DialogTitled("My Digital IDs"); },
                [](wxWindow* ids) { PressLater(ids, 1042); });
    script.Then([] { return DialogWith("New Digital ID", 1112); },
                [](wxWindow* page) {
                    // The same name as the first ID on purpose, so that the list has to tell the
                    // two apart.
                    Type(page, 1112, "Ann O'Neil");
                    ChooseRadio(page, 1174);
                    PressLater(page, vq::ui::kIdOk);
                });
    // An ID kept in the store only has its key kept under a password too.
    script.Then([] { return DialogWith("New Digital ID", 1193); },
                [](wxWindow* page) {
                    Type(page, 1193, "q w");
                    Type(page, 1170, "q w");
                    guitest::Press(page, vq::ui::kIdOk);
                });
    script.Then([] { return DialogWith("New Digital ID", 1187); },
                [](wxWindow* finish) {
                    // The last page, reached here because no file was involved in this round.
                    EXPECT_EQ(guitest::Text(finish, 1187), "Your digital ID has been created.");
                    EXPECT_FALSE(Control<wxWindow>(finish, 1042)->IsEnabled());
                    guitest::Press(finish, vq::ui::kIdOk);
                });
    script.Then([] { return DialogWith("New Digital ID", 1112) ? nullptr : DialogTitled("My Digital IDs"); },
                [](wxWindow* ids) {
                    const std::vector<std::string> items = ListItems(ids, 1136);
                    ASSERT_EQ(items.size(), 2u);
                    // Both entries now carry the start of their fingerprint, and these differ.
                    // rfind with position 0 asks whether the text begins with the name and "(SHA-1
                    // ".
                    EXPECT_NE(items[0], items[1]);
                    for (const std::string& item : items)
                        EXPECT_EQ(item.rfind("Ann O'Neil (SHA-1 ", 0), 0u) << item;
                    guitest::Settle();
                    EXPECT_TRUE(guitest::KeepScreenshotShowing("V5SetSecurity-digital-ids"));
                    // The new one is chosen; it goes after the question.
                    guitest::Press(ids, 1091);
                    EXPECT_EQ(ListItems(ids, 1136), (std::vector<std::string>{"Ann O'Neil"}));
                    guitest::Press(ids, 1004);
                });
    ASSERT_TRUE(s.ChooseIn(kSecure, kDigitalIdsPanel, kMyDigitalIds));
    EXPECT_TRUE(guitest::WaitWhile([&] { return !script.Done(); }));
    guitest::Settle();
    // In order: the missing name, the passwords that differ and the question before removal. The
    // texts are checked one by one below.
    ASSERT_EQ(messages.size(), 3u) << (messages.empty() ? "" : messages.back());
    EXPECT_EQ(messages[0], "Please enter a name to identify this Digital ID.");
    EXPECT_EQ(messages[1], "Password fields must match. Please enter your password again.");
    EXPECT_EQ(messages[2].rfind("Are you sure you wish to remove the digital ID 'Ann O'Neil (SHA-1 ", 0), 0u);
    messages.clear();
    // At least the dialog for the new file and the one for the export. The first had to be a save
    // dialog that asks before overwriting and proposes the ID's name.
    ASSERT_GE(asked.size(), 2u);
    EXPECT_TRUE(asked[0].save && asked[0].overwritePrompt);
    EXPECT_EQ(asked[0].initialName, "Ann O'Neil");

    // What openssl reads from the file: exactly the fields typed, sixty
    // months, and the fingerprint Details showed.
    const std::string shown = vqtest::CommandOutput(
        "openssl pkcs12 -in '" + pfx.string() + "' -passin 'pass:p w' -nokeys 2>/dev/null | openssl x509 -noout "
        "-subject -nameopt RFC2253 -dates -fingerprint -sha1 2>&1");
    // RFC 2253 prints the last part of the name first, so the common name comes at the end. The
    // text runs from "subject=" to the line's end, so an additional field, even an empty one,
    // would fail it.
    EXPECT_NE(shown.find("subject=C=DE,emailAddress=ann@example.org,CN=Ann O'Neil\n"), std::string::npos) << shown;
    // OpenSSL 3 names the digest in small letters, older ones in capitals.
    EXPECT_EQ(OpenSslFingerprint(sha1Shown).size(), 59u) << sha1Shown;
    // A SHA-1 fingerprint has 20 bytes: 40 digits and 19 colons make the 59 characters asked for
    // above. The search starts at "Fingerprint=", which leaves out the digest's name.
    EXPECT_NE(shown.find("Fingerprint=" + OpenSslFingerprint(sha1Shown) + "\n"), std::string::npos)
        << sha1Shown << "\n" << shown;
    // "notBefore=Dec 14 09:00:00 2026 GMT": the same moment five years on.
    const auto moment = [&](const char* key) -> std::pair<std::string, int> {
        const std::size_t at = shown.find(key), gmt = shown.find(" GMT", at);
        // A date that is not found gives -1 as its year. If both are missing, the year check
        // compares -1 with -1 + 5 and fails, although the two empty texts are equal.
        if (at == std::string::npos || gmt == std::string::npos || gmt < at + std::strlen(key) + 4)
            return {"", -1};
        const std::size_t from = at + std::strlen(key);
        // The year is the four characters before " GMT". The example above splits into "Dec 14
        // 09:00:00 " and 2026.
        return {shown.substr(from, gmt - 4 - from), std::stoi(shown.substr(gmt - 4, 4))};
    };
    EXPECT_EQ(moment("notAfter=").first, moment("notBefore=").first) << shown;
    // Same day and time, year plus five: exactly sixty months, whatever leap days lie between.
    EXPECT_EQ(moment("notAfter=").second, moment("notBefore=").second + 5) << shown;
    const std::string fromP7b =
        vqtest::CommandOutput("openssl pkcs7 -inform DER -print_certs -in '" + p7b.string() + "' 2>&1");
    // Passing the certificate through openssl x509 drops the attributes that pkcs12 prints around
    // it and leaves the bare PEM block.
    const std::string fromPfx = vqtest::CommandOutput("openssl pkcs12 -in '" + pfx.string() +
                                                      "' -passin 'pass:p w' -nokeys 2>/dev/null | openssl x509 2>&1");
    EXPECT_NE(fromPfx.find("BEGIN CERTIFICATE"), std::string::npos);
    // The exported file must hold that very block, so the export is the same certificate byte for
    // byte.
    EXPECT_NE(fromP7b.find(fromPfx), std::string::npos) << fromP7b;

    // A fresh store takes the file twice and lists it once.
    vqtest::ScopedDataFolder fresh;
    // The program goes on running, now with an empty store, and the same file hook still answers
    // with id.pfx.
    guitest::Script again(89);
    for (int round = 0; round < 2; ++round) {
        // The list stays shown under the password question, so the second round must wait until
        // the first question has closed.
        again.Then([] { return DialogTitled("Please Insert Password") ? nullptr : DialogTitled("My Digital IDs"); },
                   [](wxWindow* ids) { PressLater(ids, 1156); });
        again.Then([] { return DialogTitled("Please Insert Password"); },
                   [](wxWindow* question) {
                       Type(question, 1159, "p w");
                       guitest::Press(question, vq::ui::kIdOk);
                   });
    }
    again.Then([] { return DialogTitled("Please Insert Password") ? nullptr : DialogTitled("My Digital IDs"); },
               [](wxWindow* ids) {
                   // Two imports of one certificate leave one entry, with its plain name and its
                   // details intact.
                   EXPECT_EQ(ListItems(ids, 1136), (std::vector<std::string>{"Ann O'Neil"}));
                   EXPECT_EQ(guitest::Text(ids, 1151), "DE");
                   guitest::Press(ids, 1004);
               });
    ASSERT_TRUE(s.ChooseIn(kSecure, kDigitalIdsPanel, kMyDigitalIds));
    EXPECT_TRUE(guitest::WaitWhile([&] { return !again.Done(); }));
    EXPECT_TRUE(messages.empty()) << messages.front();
    // The hook refers to locals of this test and is removed before they go.
    vq::ui::SetFileDialogHook(nullptr);
}


// Certificate profiles: a data folder whose "MY" holds A's digital ID and
// "Velto5Trusted" B's certificate, and a fake xdg-email first on PATH that
// logs its arguments and keeps a copy of what it is given.
class MainProgramCertificateProfiles : public MainProgramSecurityProfiles {
protected:
    void SetUp() override
    {
        // The base's SetUp comes first, and a skip below leaves the environment untouched.
        MainProgramSecurityProfiles::SetUp();
        if (!vqtest::OpenSslCommandAvailable())
            GTEST_SKIP() << "the openssl command is not installed";
        vq::crypto::CertificateStore my, trusted;
        ASSERT_TRUE(my.Open(vq::crypto::kStoreMy));
        ASSERT_TRUE(trusted.Open(vq::crypto::kStoreTrusted));
        // A goes in with the private key, so the program can open what is encrypted for A. B goes
        // in as a certificate alone: a possible recipient whose envelope the program cannot open.
        ASSERT_TRUE(my.Add(a.cert, a.key, ""));
        ASSERT_TRUE(trusted.Add(b.cert));
        fs::create_directories(bin);
        // The script writes one argument to a line and copies the argument after --attach. With
        // "--attach /x/Bob Reader" the log gets two lines and the file becomes mail.1. The copy is
        // needed because the program may delete its own attachment.
        std::ofstream(bin / "xdg-email") << "#!/bin/sh\n"
                                            "n=0; prev=\n"
                                            "for a in \"$@\"; do printf '%s\\n' \"$a\"\n"
                                            "  if [ \"$prev\" = --attach ]; then n=$((n+1)); cp \"$a\" \"$VQ_MAIL_LOG.$n\"; fi\n"
                                            "  prev=$a; done > \"$VQ_MAIL_LOG\"\n";
        // Without the execute permission the search through PATH would pass the script over.
        fs::permissions(bin / "xdg-email", fs::perms::owner_all);
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        // Put in front, so it is found before an installed xdg-email. The rest of PATH stays,
        // since openssl, qpdf and the poppler tools are still needed.
        setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
        setenv("VQ_MAIL_LOG", mailLog.c_str(), 1);
    }
    void TearDown() override
    {
        // Empty when SetUp skipped before it touched PATH; there is nothing to restore then.
        if (!oldPath.empty())
            setenv("PATH", oldPath.c_str(), 1);
        unsetenv("VQ_MAIL_LOG");
        MainProgramSecurityProfiles::TearDown();
    }

    // Made before SetUp runs, so the stores opened there lie in the test's own folder.
    vqtest::ScopedDataFolder data;
    const vqtest::ParsedIdentity a = vqtest::Identity("Alice Owner", "0x71");
    const vqtest::ParsedIdentity b = vqtest::Identity("Bob Reader", "0x72");
    fs::path bin = dir.path() / "bin";
    // The log of arguments; attachments are copied beside it as mail.1, mail.2 and so on.
    std::string mailLog = (dir.path() / "mail").string();
    std::string oldPath;
};

// The strings of a Cos array, as bytes.
std::vector<std::string> CosStrings(CosObj array)
{
    std::vector<std::string> out;
    // An object that is no array gives an empty list, so a missing key shows up as a wrong count
    // and not as a crash.
    if (vq::hft::VqCosObjGetType(array) != CosArray)
        return out;
    for (ASInt32 i = 0; i < vq::hft::VqCosArrayLength(array); ++i) {
        ASInt32 length = 0;
        const char* bytes = vq::hft::VqCosStringValue(vq::hft::VqCosArrayGet(array, i), &length);
        // The length is passed explicitly because envelopes and certificates are binary and may
        // contain zero bytes. A null string becomes an empty entry, which keeps the count equal to
        // the array's.
        out.emplace_back(bytes ? bytes : "", bytes ? static_cast<std::size_t>(length) : 0u);
    }
    return out;
}

// A file read by the core's Cos layer alone; what look finds in it.
std::vector<std::string> ReadWithCos(const fs::path& path, const std::function<std::vector<std::string>(CosDoc)>& look)
{
    using namespace vq::hft;
    // Opens the file without the document layer above Cos, so no security handler takes part. The
    // path is released once the file is open, the document is closed before the file.
    const VqASPathName name = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), path.c_str(), nullptr);
    VqASFile file = nullptr;
    VqASFileSysOpenFile(nullptr, name, kVqASFileModeRead, &file);
    VqASFileSysReleasePath(nullptr, name);
    // A file that cannot be opened gives an empty result, as does one that is no Cos document; the
    // callers assert the number of entries.
    if (!file)
        return {};
    CosDocOpenParamsRec params{};
    params.size = sizeof(params);
    params.file = file;
    std::vector<std::string> found;
    if (CosDoc doc = VqCosDocOpenWithParams(&params)) {
        // look has to return plain bytes, since the objects it works with are invalid once the
        // document is closed on the next line.
        found = look(doc);
        VqCosDocClose(doc);
    }
    VqASFileClose(file);
    return found;
}

CosObj Get(CosObj dict, const char* key)
{
    // Anything but a dictionary gives a default object, which lets callers nest calls down a path
    // of keys without checking each level.
    return vq::hft::VqCosObjGetType(dict) == CosDict ? vq::hft::VqCosDictGet(dict, vq::hft::VqASAtomFromString(key))
                                                     : CosObj{};
}

// Quotes a text for the shell. An apostrophe closes the quotes, is added escaped and opens them
// again: O'Neil becomes 'O'\''Neil'.
std::string Shell(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

int ItemIndex(wxWindow* dialog, int id, const std::string& text)
{
    const std::vector<std::string> items = ListItems(dialog, id);
    const auto at = std::find(items.begin(), items.end(), text);
    // -1 when the text is not listed, which SelectItem turns into a failed assertion.
    return at == items.end() ? -1 : static_cast<int>(at - items.begin());
}

void SelectItem(wxWindow* dialog, int id, int index)
{
    auto* list = Control<wxListBox>(dialog, id);
    ASSERT_NE(list, nullptr) << id;
    ASSERT_GE(index, 0);
    // Sets the highlight without an event; the one built below makes the page show the chosen
    // entry's settings.
    list->SetSelection(index);
    wxCommandEvent e(wxEVT_LISTBOX, list->GetId());
    e.SetEventObject(list);
    e.SetInt(index);
    list->ProcessWindowEvent(e);
}

TEST_F(MainProgramCertificateProfiles, RecipientsOfAProfileEachOpenTheSavedFileAndAContactGoesOutAsAnExchangeFile)
{
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowTab(kSecure);

    guitest::Script script(90);
    script.Then([] { return DialogTitled("Security Profiles"); },
                [](wxWindow* manager) { PressLater(manager, 1042); });
    script.Then([] { return DialogTitled("New Security Profile"); },
                [](wxWindow* page) {
                    Type(page, 1104, "Team");
                    // 1197 makes this a certificate profile; the password kind is what the wizard
                    // offers if nothing is changed.
                    ChooseRadio(page, 1197);
                    PressLater(page, 1042);
                });
    script.Then([] { return DialogTitled("Team"); },
                [](wxWindow* page) {
                    // Recipients are offered from both stores: A from the IDs, B from the trusted
                    // contacts.
                    EXPECT_EQ(ListItems(page, 1092), (std::vector<std::string>{"Alice Owner", "Bob Reader"}));
                    EXPECT_TRUE(ListItems(page, 1029).empty());
                    EXPECT_TRUE(Control<wxRadioButton>(page, 1068)->GetValue());
                    // Finish with nobody chosen says so and stays.
                    guitest::Press(page, vq::ui::kIdOk);
                    // The index is looked up again for each name, so the step does not depend on
                    // how the list is ordered or on what adding an entry does to it.
                    SelectItem(page, 1092, ItemIndex(page, 1092, "Alice Owner"));
                    guitest::Press(page, 1090);
                    SelectItem(page, 1092, ItemIndex(page, 1092, "Bob Reader"));
                    guitest::Press(page, 1090);
                    // Recipients are kept in the order in which they were added; the rows 0 and 1
                    // used below rely on it.
                    EXPECT_EQ(ListItems(page, 1029), (std::vector<std::string>{"Alice Owner", "Bob Reader"}));
                    // Bob, just added and chosen, may only print.
                    ChooseRadio(page, 1069);
                    // Index 1 is printing in low resolution, one step below the password test's
                    // index 2. That is why B's permission word later differs from -1852.
                    Choose(page, 1072, 1);
                    Choose(page, 1025, 0);
                    SetBox(page, 1027, false);
                    SetBox(page, 1071, false);
                    // Alice kept full access; Bob shows his own again.
                    SelectItem(page, 1029, 0);
                    // Rights belong to the recipient, not to the page: switching to Alice must
                    // show full access, with the printing list disabled, and switching back must
                    // show what was set for Bob.
                    EXPECT_TRUE(Control<wxRadioButton>(page, 1068)->GetValue());
                    EXPECT_FALSE(Control<wxWindow>(page, 1072)->IsEnabled());
                    SelectItem(page, 1029, 1);
                    EXPECT_TRUE(Control<wxRadioButton>(page, 1069)->GetValue());
                    EXPECT_EQ(Control<wxChoice>(page, 1072)->GetSelection(), 1);
                    guitest::Settle();
                    EXPECT_TRUE(guitest::KeepScreenshotShowing("V5SetSecurity-certificate-page"));
                    guitest::Press(page, vq::ui::kIdOk);
                });
    script.Then([] { return DialogTitled("New Security Profile") ? nullptr : DialogTitled("Security Profiles"); },
                [](wxWindow* manager) {
                    EXPECT_EQ(ListItems(manager, 1029), (std::vector<std::string>{"Team"}));
                    EXPECT_EQ(guitest::Text(manager, 1047), "Certificate Security");
                    guitest::Press(manager, vq::ui::kIdCancel);
                });
    ASSERT_TRUE(s.ChooseIn(kSecure, kSecurePanel, "AVRibbon:Secure:Secure3"));
    EXPECT_TRUE(guitest::WaitWhile([&] { return !script.Done(); }));
    ASSERT_EQ(messages.size(), 1u);
    // From Finish with an empty recipient list; the same button worked once both were added.
    EXPECT_EQ(messages[0], "Please, select one or more certificates.");
    messages.clear();

    // The certificate list applies it; Save As writes b.pdf.
    ASSERT_TRUE(s.ChooseIn(kSecure, kSecurePanel, "AVRibbon:Secure:Secure2:0", "AVRibbon:Secure:Secure2"));
    // The question whether to secure the document, counted here; its wording is checked in the
    // password test.
    ASSERT_EQ(messages.size(), 1u);
    messages.clear();
    const fs::path saved = dir.path() / "b.pdf";
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
        paths = {saved.string()};
        return true;
    });
    s.run.Send(CVqAVAppFrame::kCmdFileSaveAs);
    guitest::Settle();
    vq::ui::SetFileDialogHook(nullptr);
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_TRUE(messages.empty()) << messages.front();

    // Each Recipients string opens with its recipient's key in openssl:
    // one seed of 20 bytes, then that recipient's P.
    const std::vector<std::string> envelopes = ReadWithCos(saved, [](CosDoc doc) {
        // Walks the object numbers from 1 until it meets the encryption dictionary, recognised by
        // its Filter. Going through the objects avoids opening the document, which would need a
        // recipient's key.
        for (ASUns32 n = 1; n < 100; ++n) {
            const CosObj obj = vq::hft::VqCosDocGetObjByID(doc, n);
            const CosObj filter = Get(obj, "Filter");
            if (vq::hft::VqCosObjGetType(filter) != CosName ||
                vq::hft::VqCosNameValue(filter) != vq::hft::VqASAtomFromString("Adobe.PubSec"))
                continue;
            // The envelopes lie either in the dictionary itself or under CF / DefaultCryptFilter,
            // depending on the kind of encryption; both places are tried.
            const CosObj direct = Get(obj, "Recipients");
            return CosStrings(vq::hft::VqCosObjGetType(direct) == CosArray
                                  ? direct
                                  : Get(Get(Get(obj, "CF"), "DefaultCryptFilter"), "Recipients"));
        }
        // Nothing found among the first 99 objects; the count of two envelopes then fails.
        return std::vector<std::string>{};
    });
    ASSERT_EQ(envelopes.size(), 2u);
    std::vector<std::string> seeds;
    // Each recipient with the permission word expected: -1 has all bits set, full access. -3900 is
    // FFFFF0C4, which has the print bit 4 but not 800 for high resolution.
    for (const auto& [who, word] : {std::pair{&a, -1}, std::pair{&b, -3900}}) {
        SCOPED_TRACE(who->cert.DisplayName());
        const fs::path key = dir.path() / "key.pem", cert = dir.path() / "cert.pem";
        std::ofstream(key) << who->key.Pem();
        std::ofstream(cert) << who->cert.Pem();
        int opened = 0;
        for (const std::string& envelope : envelopes) {
            std::ofstream(dir.path() / "envelope", std::ios::binary) << envelope;
            // Both providers are named because openssl no longer loads the default one by itself
            // once another is given. -recip picks the envelope's entry by certificate, so a
            // foreign envelope is refused.
            const std::string content = vqtest::CommandOutput(
                "openssl cms -decrypt -provider legacy -provider default -inform DER -in " + Shell((dir.path() / "envelope").string()) + " -inkey " +
                Shell(key.string()) + " -recip " + Shell(cert.string()) + " 2>/dev/null");
            // The content is 20 bytes of seed and 4 of permissions. The other recipient's envelope
            // does not give these 24 bytes and is passed over.
            if (content.size() != 24)
                continue;
            ++opened;
            seeds.push_back(content.substr(0, 20));
            const auto* p = reinterpret_cast<const unsigned char*>(content.data() + 20);
            // The word is stored with its low byte first: C4 F0 FF FF is -3900. The top byte is
            // widened to unsigned before the shift, because shifting it as an int could overflow.
            EXPECT_EQ(static_cast<ASInt32>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<ASUns32>(p[3]) << 24), word);
        }
        // One envelope each: a recipient opens his own and not the other's.
        EXPECT_EQ(opened, 1);
    }
    ASSERT_EQ(seeds.size(), 2u);
    // The file has a single key, derived from the seed, so both recipients must find the same seed
    // whatever their permissions.
    EXPECT_EQ(seeds[0], seeds[1]);

    // The core opens b.pdf with A's ID; a copy without security reads as a.pdf.
    {
        using namespace vq::hft;
        const VqASPathName name =
            VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), saved.c_str(), nullptr);
        // The callback that would ask for authorisation refuses, so the document can open through
        // A's ID in the store and in no other way.
        const PDDoc pd = VqPDDocOpenEx(name, nullptr, [](PDDoc, void*) -> ASBool { return 0; }, nullptr, 0);
        VqASFileSysReleasePath(nullptr, name);
        ASSERT_NE(pd, nullptr);
        ASSERT_NE(VqPDDocGetSecurityData(pd), nullptr);
        // The program took A's own envelope: -1 and not Bob's restricted word.
        EXPECT_EQ(VqPDDocGetSecurityData(pd)->permissions, -1);
        // Takes the security off for the next save. The full save below rewrites the whole file,
        // so nothing encrypted is carried over.
        VqPDDocSetNewCryptHandler(pd, ASAtomNull);
        const fs::path copy = dir.path() / "copy.pdf";
        const VqASPathName copyName =
            VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), copy.c_str(), nullptr);
        VqPDDocSaveWithFlags(pd, kPDSaveFull | kPDSaveCollectGarbage, copyName, nullptr, nullptr, nullptr);
        VqASFileSysReleasePath(nullptr, copyName);
        VqPDDocClose(pd);
        // The copy has to be sound and give the original's text, which shows that the content was
        // truly decrypted.
        EXPECT_NE(vqtest::CommandOutput("qpdf --check " + Shell(copy.string()) + " 2>&1; echo exit $?").find("exit 0"),
                  std::string::npos);
        EXPECT_EQ(vqtest::CommandOutput("pdftotext " + Shell(copy.string()) + " - 2>&1"),
                  vqtest::CommandOutput("pdftotext " + Shell(file.string()) + " - 2>&1"));
    }

    // Trusted Contacts > Export > e-mail on B: the mail client is given an
    // exchange FDF under B's name.
    guitest::Script contacts(91);
    contacts.Then([] { return DialogTitled("Manage Trusted Contacts"); },
                  [](wxWindow* dialog) {
                      // A is absent, since A's certificate lies in the store of own IDs and not
                      // among the contacts.
                      EXPECT_EQ(ListItems(dialog, 1092), (std::vector<std::string>{"Bob Reader"}));
                      EXPECT_FALSE(Control<wxWindow>(dialog, 1045)->IsEnabled());
                      EXPECT_FALSE(Control<wxWindow>(dialog, 1047)->IsShown());
                      // Selecting through the event is what enables the export button 1045, which
                      // was off a moment ago.
                      SelectItem(dialog, 1092, 0);
                      EXPECT_TRUE(Control<wxWindow>(dialog, 1045)->IsEnabled());
                      guitest::Settle();
                      EXPECT_TRUE(guitest::KeepScreenshotShowing("V5SetSecurity-contacts"));
                      PressLater(dialog, 1045);
                  });
    contacts.Then([] { return DialogTitled("Export Certificate"); },
                  [](wxWindow* choice) {
                      // 1163 is sending by e-mail; the test of digital IDs takes the other way, a
                      // file.
                      ChooseRadio(choice, 1163);
                      PressLater(choice, vq::ui::kIdOk);
                  });
    contacts.Then([] { return DialogTitled("E-mail Certificate"); },
                  [](wxWindow* mail) {
                      EXPECT_EQ(guitest::Text(mail, 1122), "Digital ID Certificate from Bob Reader.");
                      Type(mail, 1167, "carol@example.org");
                      guitest::Press(mail, vq::ui::kIdOk);
                  });
    // Two dialogs were stacked on the contact list, and both must be gone before it is closed.
    contacts.Then([] { return DialogTitled("E-mail Certificate") || DialogTitled("Export Certificate")
                                  ? nullptr
                                  : DialogTitled("Manage Trusted Contacts"); },
                  [](wxWindow* dialog) { guitest::Press(dialog, 8); });
    ASSERT_TRUE(s.ChooseIn(kSecure, kDigitalIdsPanel, "AVRibbon:Secure:Secure4"));
    EXPECT_TRUE(guitest::WaitWhile([&] { return !contacts.Done(); }));
    EXPECT_TRUE(messages.empty()) << messages.front();
    // The mail client is a process of its own and may still be at work when the dialogs have
    // closed, so its copy of the attachment is waited for.
    EXPECT_TRUE(guitest::WaitWhile([&] { return !fs::exists(mailLog + ".1"); }));
    const std::string logged = vqtest::CommandOutput("cat " + Shell(mailLog));
    // One argument stands on one line of the log, so the newline between the two shows that the
    // subject was passed as the value of --subject.
    EXPECT_NE(logged.find("--subject\nDigital ID Certificate from Bob Reader.\n"), std::string::npos) << logged;
    // The attachment is named after the contact, and the address follows as the next argument.
    EXPECT_NE(logged.find("/Bob Reader\ncarol@example.org\n"), std::string::npos) << logged;
    const fs::path attachment = mailLog + ".1";
    EXPECT_EQ(vqtest::CommandOutput("head -c 8 " + Shell(attachment.string())), "%FDF-1.2");
    const std::vector<std::string> certs = ReadWithCos(attachment, [](CosDoc doc) {
        // The path in the exchange file is FDF / PPK / Import, whose first entry holds the
        // certificates.
        const CosObj import =
            vq::hft::VqCosArrayGet(Get(Get(Get(vq::hft::VqCosDocGetRoot(doc), "FDF"), "PPK"), "Import"), 0);
        return CosStrings(Get(import, "Certs"));
    });
    // Exactly one certificate goes out: the contact's, without others from the store.
    ASSERT_EQ(certs.size(), 1u);
    std::ofstream(dir.path() / "certs.der", std::ios::binary) << certs[0];
    const std::string shown = vqtest::CommandOutput("openssl x509 -inform DER -noout -fingerprint -sha1 -in " +
                                                    Shell((dir.path() / "certs.der").string()));
    std::string expected;
    // Takes the digits in pairs and joins them with colons, the way openssl prints them: "0aff"
    // becomes "0a:ff".
    for (std::size_t i = 0; i < b.cert.Fingerprint().size(); i += 2)
        expected += (i ? ":" : "") + b.cert.Fingerprint().substr(i, 2);
    // openssl prints capitals. The parameter is an unsigned char because toupper is undefined for
    // negative values.
    std::transform(expected.begin(), expected.end(), expected.begin(), [](unsigned char c) { return std::toupper(c); });
    // OpenSSL 3 names the digest in small letters, older ones in capitals.
    EXPECT_EQ(shown.substr(shown.find('=') + 1), expected + "\n") << shown;
}

}  // namespace
}  // namespace security_profiles_test
