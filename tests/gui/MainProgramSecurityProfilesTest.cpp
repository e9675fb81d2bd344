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

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

#include "host/app/CVqAVAppFrame.h"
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

constexpr const char* kSecure = "AVRibbon:Categories:Secure";
constexpr const char* kSecurePanel = "AVRibbon:Panel:SecurePanel";
constexpr const char* kPasswordList = "AVRibbon:Secure:Profiles:Secure1";

// The shown dialog of that title; null when none.
wxWindow* DialogTitled(const std::string& title)
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->GetTitle().utf8_string() == title)
            return d;
    return nullptr;
}

template <class T>
T* Control(wxWindow* dialog, int id)
{
    return dynamic_cast<T*>(dialog->FindWindow(vq::ui::WxId(id)));
}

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
    wxCommandEvent e(wxEVT_CHOICE, list->GetId());
    e.SetEventObject(list);
    e.SetInt(index);
    list->ProcessWindowEvent(e);
}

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
    dialog->CallAfter([dialog, id] { guitest::Press(dialog, id); });
}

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
        ASSERT_NE(data, nullptr);
        security = fs::path(data) / "Velto PDF/Professional/5.0/Security";
        std::error_code ec;
        fs::remove_all(security, ec);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(security, ec);
        ProgramFixture::TearDown();
    }

    fs::path file = dir.path() / "a.pdf";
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
                    auto* list = Control<wxListBox>(manager, 1029);
                    ASSERT_NE(list, nullptr);
                    EXPECT_EQ(list->GetCount(), 0u);
                    EXPECT_FALSE(Control<wxWindow>(manager, 1043)->IsEnabled());
                    PressLater(manager, 1042);
                });
    script.Then([] { return DialogTitled("New Security Profile"); },
                [](wxWindow* page) {
                    // A name with a full stop is refused with a note, and
                    // the page stays.
                    Type(page, 1104, "Office.v2");
                    guitest::Press(page, 1042);
                    Type(page, 1104, "Office");
                    Type(page, 1098, "Printing only");
                    PressLater(page, 1042);
                });
    script.Then([] { return DialogTitled("Office"); },
                [](wxWindow* page) {
                    EXPECT_FALSE(Control<wxWindow>(page, 1070)->IsShown());
                    EXPECT_FALSE(Control<wxWindow>(page, 1056)->IsEnabled());
                    SetBox(page, 1055, true);
                    EXPECT_TRUE(Control<wxWindow>(page, 1056)->IsEnabled());
                    Type(page, 1056, "u1");
                    Type(page, 1057, "u1");
                    SetBox(page, 1058, true);
                    Type(page, 1059, "o1");
                    Type(page, 1061, "o1");
                    Choose(page, 1072, 2);
                    Choose(page, 1025, 0);
                    SetBox(page, 1027, false);
                    SetBox(page, 1071, false);
                    guitest::Press(page, 1075);
                    EXPECT_TRUE(Control<wxWindow>(page, 1070)->IsShown());
                    Choose(page, 1070, 0);
                    EXPECT_EQ(Control<wxChoice>(page, 1070)->GetStringSelection(), "128-bit AES (PDF 1.6 and above)");
                    EXPECT_EQ(Control<wxChoice>(page, 1067)->GetCount(), 3u);
                    guitest::Settle(100);
                    EXPECT_TRUE(vqtest::ShowsSomething(guitest::KeepScreenshot("V5SetSecurity-password-page")));
                    guitest::Press(page, vq::ui::kIdOk);
                });
    script.Then([] { return DialogTitled("New Security Profile") ? nullptr : DialogTitled("Security Profiles"); },
                [](wxWindow* manager) {
                    auto* list = Control<wxListBox>(manager, 1029);
                    ASSERT_EQ(list->GetCount(), 1u);
                    EXPECT_EQ(list->GetString(0), "Office");
                    EXPECT_EQ(guitest::Text(manager, 1047), "Password Security");
                    EXPECT_EQ(guitest::Text(manager, 1053), "High resolution");
                    EXPECT_EQ(guitest::Text(manager, 1051), "None");
                    EXPECT_EQ(guitest::Text(manager, 1052), "Not allowed");
                    guitest::Press(manager, vq::ui::kIdCancel);
                });
    ASSERT_TRUE(s.ChooseIn(kSecure, kSecurePanel, "AVRibbon:Secure:Secure3"));
    EXPECT_TRUE(guitest::WaitWhile([&] { return !script.Done(); }));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Profile name contains invalid characters.");
    messages.clear();
    EXPECT_TRUE(fs::exists(security / "Office.spf"));

    // The list shows the new profile; choosing it asks first.
    vq::ui::KitElement* button = s.KitOf(kSecurePanel, kPasswordList, kSecure);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(s.ShowDropDown(*button, "V5SetSecurity-profiles"));
    ASSERT_TRUE(s.ChooseIn(kSecure, kSecurePanel, std::string(kPasswordList) + ":0", kPasswordList));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "This will secure the current document using settings defined in the Security Profile "
                           "Office. Continue?");
    messages.clear();

    const fs::path saved = dir.path() / "b.pdf";
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
        EXPECT_TRUE(o.save);
        paths = {saved.string()};
        return true;
    });
    s.run.Send(CVqAVAppFrame::kCmdFileSaveAs);
    guitest::Settle(200);
    vq::ui::SetFileDialogHook(nullptr);
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_TRUE(messages.empty()) << messages.front();

    const std::string q = "'" + saved.string() + "'";
    const std::string shown = vqtest::CommandOutput("qpdf --password=o1 --show-encryption " + q + " 2>&1");
    for (const char* line : {"R = 4", "P = -1852", "stream encryption method: AESv2",
                             "print high resolution: allowed", "modify anything: not allowed",
                             "extract for any purpose: not allowed", "extract for accessibility: not allowed"})
        EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
    EXPECT_NE(vqtest::CommandOutput("qpdf --password=u1 --check " + q + " 2>&1; echo exit $?").find("exit 0"),
              std::string::npos);
    EXPECT_EQ(std::system(("qpdf --requires-password " + q + " > /dev/null 2>&1").c_str()), 0);
    EXPECT_NE(std::system(("qpdf --password=x --check " + q + " > /dev/null 2>&1").c_str()), 0);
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
    frame->SetSize(screen.x, screen.GetBottom() + 1 - 700, 1000, 700);
    guitest::Settle(200);
    s.ShowTab(kSecure);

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
                    guitest::Settle(200);
                    grown = page->GetScreenRect();
                    guitest::KeepScreenshot("V5SetSecurity-password-page-more");
                    guitest::Press(page, vq::ui::kIdCancel);
                });
    script.Then([] { return DialogTitled("New Security Profile") ? nullptr : DialogTitled("Security Profiles"); },
                [](wxWindow* manager) { guitest::Press(manager, vq::ui::kIdCancel); });
    ASSERT_TRUE(s.ChooseIn(kSecure, kSecurePanel, "AVRibbon:Secure:Secure3"));
    EXPECT_TRUE(guitest::WaitWhile([&] { return !script.Done(); }));
    ASSERT_FALSE(grown.IsEmpty());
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
    ASSERT_EQ(button->SubItems().size(), 1u);
    vq::ui::RibbonBar* ribbon = s.run.ui.Frame()->Ribbon();
    ribbon->SyncNow();
    auto* bar = dynamic_cast<wxRibbonButtonBar*>(ribbon->WindowOf(button));
    ASSERT_NE(bar, nullptr);
    const wxRect r = bar->GetItemRect(vq::ui::WxId(button->Id()));
    ASSERT_GT(r.height, 24);
    // The face: its image, well above the arrow of a split button.
    const wxPoint face = bar->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + 10));

    bool dropped = false, managerShown = false, done = false;
    bar->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
        dropped = true;
        e.Skip();
    });
    wxUIActionSimulator person;
    person.MouseMove(face);
    guitest::Settle(200);
    int ticks = 0;
    constexpr unsigned kTimer = 4371;
    vq::ui::SetTimer(kTimer, 100, [&](unsigned) {
        if (wxWindow* manager = DialogTitled("Security Profiles")) {
            managerShown = true;
            guitest::Press(manager, vq::ui::kIdCancel);
        }
        if (++ticks == 5) {
            guitest::KeepScreenshot("V5SetSecurity-list-face-clicked");
            person.Char(WXK_ESCAPE);
        }
        if (ticks == 8)
            done = true;
    });
    person.MouseClick();
    EXPECT_TRUE(guitest::WaitWhile([&] { return !done; }));
    vq::ui::KillTimer(kTimer);
    guitest::Settle(200);
    EXPECT_TRUE(dropped) << "the click on the face dropped no list";
    EXPECT_FALSE(managerShown) << "the click on the face opened the manager";
    EXPECT_TRUE(messages.empty());
}


// The dialog of that title that holds a control of that id; null when none.
wxWindow* DialogWith(const std::string& title, int id)
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w);
            d && d->IsShown() && d->GetTitle().utf8_string() == title && d->FindWindow(vq::ui::WxId(id)))
            return d;
    return nullptr;
}

std::vector<std::string> ListItems(wxWindow* dialog, int id)
{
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
    std::istringstream words(shown);
    std::string out, word;
    while (words >> word) {
        char piece[4];
        std::snprintf(piece, sizeof piece, "%02X", static_cast<unsigned>(std::stoul(word, nullptr, 16)));
        out += (out.empty() ? "" : ":") + std::string(piece);
    }
    return out;
}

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
    std::vector<vq::ui::FileDialogOptions> asked;
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
        asked.push_back(o);
        paths = {(o.defaultExtension == "pfx" ? pfx : o.defaultExtension == "p7b" ? p7b : pfx).string()};
        return true;
    });

    std::string sha1Shown;
    guitest::Script script(88);
    script.Then([] { return DialogTitled("My Digital IDs"); },
                [](wxWindow* ids) {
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
                    EXPECT_TRUE(Control<wxRadioButton>(page, 1173)->GetValue());
                    guitest::Settle(100);
                    guitest::KeepScreenshot("V5SetSecurity-new-id");
                    PressLater(page, vq::ui::kIdOk);
                });
    script.Then([] { return DialogWith("New Digital ID", 1000); },
                [&](wxWindow* page) {
                    guitest::Press(page, 1001);
                    EXPECT_EQ(guitest::Text(page, 1000), pfx.string());
                    Type(page, 1193, "p w");
                    Type(page, 1170, "p x");
                    guitest::Press(page, vq::ui::kIdOk);
                    Type(page, 1170, "p w");
                    guitest::Settle(100);
                    guitest::KeepScreenshot("V5SetSecurity-new-id-file");
                    guitest::Press(page, vq::ui::kIdOk);
                });
    script.Then([] { return DialogWith("New Digital ID", 1112) ? nullptr : DialogTitled("My Digital IDs"); },
                [](wxWindow* ids) {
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
                    EXPECT_EQ(guitest::Text(details, 1146), "System Store");
                    EXPECT_EQ(guitest::Text(details, 1142), "2048-bit RSA");
                    sha1Shown = guitest::Text(details, 1134);
                    guitest::Settle(100);
                    EXPECT_TRUE(vqtest::ShowsSomething(guitest::KeepScreenshot("V5SetSecurity-details")));
                    guitest::Press(details, vq::ui::kIdOk);
                });
    script.Then([] { return DialogTitled("View Certificate") ? nullptr : DialogTitled("My Digital IDs"); },
                [](wxWindow* ids) {
                    guitest::Press(ids, 1045);
                    PressLater(ids, 1042);
                });
    script.Then([] { return DialogWith("New Digital ID", 1112); },
                [](wxWindow* page) {
                    Type(page, 1112, "Ann O'Neil");
                    ChooseRadio(page, 1174);
                    PressLater(page, vq::ui::kIdOk);
                });
    script.Then([] { return DialogWith("New Digital ID", 1187); },
                [](wxWindow* finish) {
                    EXPECT_EQ(guitest::Text(finish, 1187), "Your digital ID has been created.");
                    EXPECT_FALSE(Control<wxWindow>(finish, 1042)->IsEnabled());
                    guitest::Press(finish, vq::ui::kIdOk);
                });
    script.Then([] { return DialogWith("New Digital ID", 1112) ? nullptr : DialogTitled("My Digital IDs"); },
                [](wxWindow* ids) {
                    const std::vector<std::string> items = ListItems(ids, 1136);
                    ASSERT_EQ(items.size(), 2u);
                    EXPECT_NE(items[0], items[1]);
                    for (const std::string& item : items)
                        EXPECT_EQ(item.rfind("Ann O'Neil (SHA-1 ", 0), 0u) << item;
                    guitest::Settle(100);
                    EXPECT_TRUE(vqtest::ShowsSomething(guitest::KeepScreenshot("V5SetSecurity-digital-ids")));
                    // The new one is chosen; it goes after the question.
                    guitest::Press(ids, 1091);
                    EXPECT_EQ(ListItems(ids, 1136), (std::vector<std::string>{"Ann O'Neil"}));
                    guitest::Press(ids, 1004);
                });
    ASSERT_TRUE(s.ChooseIn(kSecure, kDigitalIdsPanel, kMyDigitalIds));
    EXPECT_TRUE(guitest::WaitWhile([&] { return !script.Done(); }));
    guitest::Settle(200);
    ASSERT_EQ(messages.size(), 3u) << (messages.empty() ? "" : messages.back());
    EXPECT_EQ(messages[0], "Please enter a name to identify this Digital ID.");
    EXPECT_EQ(messages[1], "Password fields must match. Please enter your password again.");
    EXPECT_EQ(messages[2].rfind("Are you sure you wish to remove the digital ID 'Ann O'Neil (SHA-1 ", 0), 0u);
    messages.clear();
    ASSERT_GE(asked.size(), 2u);
    EXPECT_TRUE(asked[0].save && asked[0].overwritePrompt);
    EXPECT_EQ(asked[0].initialName, "Ann O'Neil");

    // What openssl reads from the file: exactly the fields typed, sixty
    // months, and the fingerprint Details showed.
    const std::string shown = vqtest::CommandOutput(
        "openssl pkcs12 -in '" + pfx.string() + "' -passin 'pass:p w' -nokeys 2>/dev/null | openssl x509 -noout "
        "-subject -nameopt RFC2253 -dates -fingerprint -sha1 2>&1");
    EXPECT_NE(shown.find("subject=C=DE,emailAddress=ann@example.org,CN=Ann O'Neil\n"), std::string::npos) << shown;
    // OpenSSL 3 names the digest in small letters, older ones in capitals.
    EXPECT_EQ(OpenSslFingerprint(sha1Shown).size(), 59u) << sha1Shown;
    EXPECT_NE(shown.find("Fingerprint=" + OpenSslFingerprint(sha1Shown) + "\n"), std::string::npos)
        << sha1Shown << "\n" << shown;
    // "notBefore=Dec 14 09:00:00 2026 GMT": the same moment five years on.
    const auto moment = [&](const char* key) -> std::pair<std::string, int> {
        const std::size_t at = shown.find(key), gmt = shown.find(" GMT", at);
        if (at == std::string::npos || gmt == std::string::npos || gmt < at + std::strlen(key) + 4)
            return {"", -1};
        const std::size_t from = at + std::strlen(key);
        return {shown.substr(from, gmt - 4 - from), std::stoi(shown.substr(gmt - 4, 4))};
    };
    EXPECT_EQ(moment("notAfter=").first, moment("notBefore=").first) << shown;
    EXPECT_EQ(moment("notAfter=").second, moment("notBefore=").second + 5) << shown;
    const std::string fromP7b =
        vqtest::CommandOutput("openssl pkcs7 -inform DER -print_certs -in '" + p7b.string() + "' 2>&1");
    const std::string fromPfx = vqtest::CommandOutput("openssl pkcs12 -in '" + pfx.string() +
                                                      "' -passin 'pass:p w' -nokeys 2>/dev/null | openssl x509 2>&1");
    EXPECT_NE(fromPfx.find("BEGIN CERTIFICATE"), std::string::npos);
    EXPECT_NE(fromP7b.find(fromPfx), std::string::npos) << fromP7b;

    // A fresh store takes the file twice and lists it once.
    vqtest::ScopedDataFolder fresh;
    guitest::Script again(89);
    for (int round = 0; round < 2; ++round) {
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
                   EXPECT_EQ(ListItems(ids, 1136), (std::vector<std::string>{"Ann O'Neil"}));
                   EXPECT_EQ(guitest::Text(ids, 1151), "DE");
                   guitest::Press(ids, 1004);
               });
    ASSERT_TRUE(s.ChooseIn(kSecure, kDigitalIdsPanel, kMyDigitalIds));
    EXPECT_TRUE(guitest::WaitWhile([&] { return !again.Done(); }));
    EXPECT_TRUE(messages.empty()) << messages.front();
    vq::ui::SetFileDialogHook(nullptr);
}

}  // namespace
}  // namespace security_profiles_test
