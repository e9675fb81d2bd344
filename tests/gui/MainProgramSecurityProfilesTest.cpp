// Security profiles as a person makes and uses them in the program running
// in this process, with the security plug-in in its plug-in folder: Secure >
// Manage Policies > New, a password profile with AES, both passwords and
// printing only (the page kept as
// build-asan/screenshots/V5SetSecurity-password-page.png); the profile
// chosen from the Password Security list (kept dropped down as
// V5SetSecurity-profiles.png); Save As; then what qpdf and poppler say of
// the saved file.

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "host/app/CVqAVAppFrame.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/support/CommandOutput.h"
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

}  // namespace
}  // namespace security_profiles_test
