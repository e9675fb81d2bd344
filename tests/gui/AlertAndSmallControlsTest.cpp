// The alert dialog on the screen (where its buttons stand, its icon, Escape
// and the close box answering no button), the key routing of registered
// modeless dialogs, and the small controls: the spin-number edit's arrows,
// the clickable path label and the transparent label.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/ui/CVqAVFrameUi.h"
#include "host/viewer/ui/CClickableStatic.h"
#include "host/viewer/ui/CMenuXP.h"
#include "host/viewer/ui/CSpinNumberEdit.h"
#include "host/viewer/ui/CTransparentStatic.h"
#include "host/viewer/ui/CVqAlertDlg.h"
#include "platform/ui/VqUiDialogKeys.h"
#include "platform/ui/model/VqUiDialogUnits.h"
#include "platform/ui/VqUiMainFrame.h"
#include "platform/ui/VqUiMessageBox.h"
#include "platform/ui/VqUiServices.h"
#include "platform/ui/VqUiSpinArrows.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

constexpr unsigned kScriptTimer = 78;

class AlertDialog : public guitest::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        vq::ui::SetMessageBoxHook({});
    }
    void TearDown() override
    {
        vq::ui::KillTimer(kScriptTimer);
        GuiTest::TearDown();
    }

    // Runs the alert; act is called once with the dialog while it is up.
    ASInt32 Run(const AVAlertRequest& request, std::function<void(CVqAlertDlg&)> act)
    {
        bool acted = false;
        vq::ui::SetTimer(kScriptTimer, 30, [&](unsigned) {
            for (wxWindow* w : wxTopLevelWindows) {
                auto* alert = dynamic_cast<CVqAlertDlg*>(w);
                if (!alert || !alert->IsModal() || acted)
                    continue;
                acted = true;
                vq::ui::KillTimer(kScriptTimer);
                act(*alert);
                return;
            }
        });
        CVqAlertDlg dialog(request);
        const ASInt32 pressed = dialog.DoModal();
        EXPECT_TRUE(acted);
        return pressed;
    }
};

void SendEscape(wxWindow& window)
{
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(&window);
    window.GetEventHandler()->ProcessEvent(escape);
}

TEST_F(AlertDialog, ANoteShowsOneButtonAtTheRightAndEscapeAnswersNone)
{
    const AVAlertRequest note = AlertRequest(kAVAlertIconWarning, "The file could not be saved.", "OK", nullptr, nullptr);
    const ASInt32 pressed = Run(note, [](CVqAlertDlg& alert) {
        EXPECT_EQ(alert.GetTitle(), "Velto PDF Professional");
        EXPECT_FALSE(alert.Item(CVqAlertDlg::kButton2)->IsShown());
        EXPECT_FALSE(alert.Item(CVqAlertDlg::kButton3)->IsShown());
        wxWindow* ok = alert.Item(CVqAlertDlg::kButton1);
        EXPECT_EQ(ok->GetLabel(), "OK");
        // The place of button 3 in the template: 199 dialog units across.
        EXPECT_EQ(ok->GetPosition().x, vq::ui::UnitsToPixelsX(199, alert.BaseUnits()));
        auto* icon = dynamic_cast<wxStaticBitmap*>(alert.Item(CVqAlertDlg::kIcon));
        ASSERT_NE(icon, nullptr);
        EXPECT_TRUE(icon->GetBitmap().IsOk());
        EXPECT_EQ(dynamic_cast<wxStaticText*>(alert.Item(CVqAlertDlg::kMessage))->GetLabelText(),
                  "The file could not be saved.");
        SendEscape(alert);
    });
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(AlertAnswer(note, pressed), 1);
}

// An alert made without a parent belongs to the main window, not to a
// window shown over it without a title bar (the ribbon's folded panel shown
// as a pop-up, where a command of it was chosen): centred on such a window
// it stood half outside the main one.
TEST_F(AlertDialog, AnAlertBelongsToTheMainWindowNotToAPanelShownOverIt)
{
    auto* frame = new vq::ui::MainFrame("Velto PDF Professional", wxSize(700, 500));
    frame->Show();
    // As the ribbon shows a folded panel.
    auto* panel = new wxFrame(nullptr, wxID_ANY, "Navigation", wxPoint(600, 120), wxSize(120, 90),
                              wxFRAME_NO_TASKBAR | wxBORDER_NONE);
    panel->Show();
    auto* plain = new wxFrame(nullptr, wxID_ANY, "Other window", wxPoint(40, 40), wxSize(200, 100));
    plain->Show();
    guitest::Settle();
    EXPECT_TRUE(vq::ui::CanOwnDialogs(frame));
    EXPECT_TRUE(vq::ui::CanOwnDialogs(plain));
    EXPECT_FALSE(vq::ui::CanOwnDialogs(panel)) << "no title bar: it comes and goes";
    plain->Destroy();
    guitest::Settle();

    panel->Raise();
    panel->SetFocus();
    guitest::Settle();
    wxWindow* owner = nullptr;
    Run(AlertRequest(kAVAlertIconInformation, "2 weblinks were added to this document.", "OK", nullptr, nullptr),
        [&](CVqAlertDlg& alert) {
            owner = alert.GetParent();
            SendEscape(alert);
        });
    EXPECT_EQ(owner, frame);
    panel->Destroy();
    frame->Destroy();
}

// A message longer than the template's box grows the alert: its last lines
// were cut off (a file that cannot be opened said why in them).
TEST_F(AlertDialog, ALongMessageShowsWholeAboveItsButton)
{
    const std::string text = "Velto PDF Professional is unable to open this file.\n\n"
                             "The document is secured with 256-bit AES encryption, which this program cannot open. "
                             "Ask its author for a copy secured with 128-bit AES or RC4, or for one not secured.";
    const AVAlertRequest note = AlertRequest(kAVAlertIconWarning, text.c_str(), "OK", nullptr, nullptr);
    Run(note, [](CVqAlertDlg& alert) {
        auto* message = dynamic_cast<wxStaticText*>(alert.Item(CVqAlertDlg::kMessage));
        ASSERT_NE(message, nullptr);
        const wxRect shown = message->GetRect();
        EXPECT_GE(shown.height, message->GetBestSize().y) << "the message's last lines are cut off";
        const wxRect ok = alert.Item(CVqAlertDlg::kButton1)->GetRect();
        EXPECT_GE(ok.y, shown.GetBottom()) << "the button stands on the text";
        EXPECT_LE(ok.GetBottom(), alert.GetClientSize().y) << "the button is cut off";
        SendEscape(alert);
    });
}

TEST_F(AlertDialog, AConfirmationPlacesTwoButtonsAndAnswersThePressedOne)
{
    const AVAlertRequest confirm = AlertRequest(kAVAlertIconWarning, "Delete?", "OK", "Cancel", nullptr);
    ASInt32 pressed = Run(confirm, [](CVqAlertDlg& alert) {
        EXPECT_EQ(alert.Item(CVqAlertDlg::kButton1)->GetPosition().x, vq::ui::UnitsToPixelsX(144, alert.BaseUnits()));
        EXPECT_EQ(alert.Item(CVqAlertDlg::kButton2)->GetPosition().x, vq::ui::UnitsToPixelsX(199, alert.BaseUnits()));
        guitest::Press(&alert, CVqAlertDlg::kButton2);
    });
    EXPECT_EQ(pressed, 2);

    // The close box answers no button, as Escape does: the cancel answer.
    pressed = Run(confirm, [](CVqAlertDlg& alert) { alert.Close(); });
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(AlertAnswer(confirm, pressed), 2);

    // No icon for type 0; button 3 alone stays where it is.
    AVAlertRequest custom;
    custom.message = "Only the third";
    custom.shown[2] = true;
    custom.buttons[2] = "Later";
    pressed = Run(custom, [](CVqAlertDlg& alert) {
        EXPECT_FALSE(dynamic_cast<wxStaticBitmap*>(alert.Item(CVqAlertDlg::kIcon))->GetBitmap().IsOk());
        EXPECT_EQ(alert.Item(CVqAlertDlg::kButton3)->GetPosition().x, vq::ui::UnitsToPixelsX(199, alert.BaseUnits()));
        guitest::Press(&alert, CVqAlertDlg::kButton3);
    });
    EXPECT_EQ(pressed, 3);
}

TEST_F(AlertDialog, TheMessageBoxHookAnswersInsteadOfTheDialog)
{
    std::vector<unsigned> types;
    vq::ui::SetMessageBoxHook([&](const std::string& text, const std::string& caption, unsigned type) {
        types.push_back(type);
        EXPECT_EQ(text, "Go on?");
        EXPECT_EQ(caption, "Velto PDF Professional");
        return 2;
    });
    CVqAlertDlg dialog(AlertRequest(kAVAlertIconQuestion, "Go on?", "Yes", "No", "Cancel"));
    EXPECT_EQ(dialog.DoModal(), 2);
    EXPECT_EQ(types, (std::vector<unsigned>{vq::ui::kMbYesNoCancel | vq::ui::kMbIconQuestion}));
}

// A termination signal ends the message box that is up as its Cancel would,
// though the box runs the desktop toolkit's own loop rather than ours.
TEST_F(AlertDialog, AMessageBoxEndsAsCancelWhenTheProgramIsToldToEnd)
{
    int ticks = 0;
    bool ended = false;
    vq::ui::SetTimer(kScriptTimer, 50, [&](unsigned) {
        if (++ticks < 4)
            return;
        ended = vq::ui::EndNewestModalDialog();
        if (ended || ticks > 200) {
            vq::ui::KillTimer(kScriptTimer);
            if (!ended)
                wxUIActionSimulator().Char(WXK_ESCAPE);  // so a failure does not hang
        }
    });
    const int answer = vq::ui::MessageBox(nullptr, "Save changes to a.pdf?", "Velto PDF Professional",
                                          vq::ui::kMbYesNoCancel | vq::ui::kMbIconQuestion);
    EXPECT_TRUE(ended);
    EXPECT_EQ(answer, vq::ui::kIdCancel);
    EXPECT_FALSE(vq::ui::EndNewestModalDialog());
}

// A modeless dialog made as a plain frame, as a plug-in might: it does not
// route its own keys.
struct ModelessFrame {
    wxFrame* frame;
    wxPanel* panel;
    wxTextCtrl* first;
    wxTextCtrl* second;
    wxButton* ok;
    wxButton* cancel;
};

ModelessFrame MakeModeless(std::vector<std::string>& clicks)
{
    ModelessFrame m{};
    m.frame = new wxFrame(nullptr, wxID_ANY, "Modeless");
    m.panel = new wxPanel(m.frame);
    m.first = new wxTextCtrl(m.panel, wxID_ANY, "", wxPoint(10, 10), wxSize(120, -1));
    m.second = new wxTextCtrl(m.panel, wxID_ANY, "", wxPoint(10, 50), wxSize(120, -1));
    m.ok = new wxButton(m.panel, vq::ui::WxId(vq::ui::kIdOk), "OK", wxPoint(10, 90));
    m.cancel = new wxButton(m.panel, vq::ui::WxId(vq::ui::kIdCancel), "Cancel", wxPoint(100, 90));
    m.frame->SetDefaultItem(m.ok);
    m.ok->Bind(wxEVT_BUTTON, [&clicks](wxCommandEvent&) { clicks.push_back("ok"); });
    m.cancel->Bind(wxEVT_BUTTON, [&clicks](wxCommandEvent&) { clicks.push_back("cancel"); });
    m.frame->Show();
    return m;
}

bool SendKey(wxWindow* target, int key, bool shift = false)
{
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.m_shiftDown = shift;
    event.SetEventObject(target);
    return target->GetEventHandler()->ProcessEvent(event);
}

using DialogKeys = guitest::GuiTest;

TEST_F(DialogKeys, RegisteredDialogsGetTheirKeysUnlessAMenuIsOpen)
{
    std::vector<std::string> clicks;
    ModelessFrame m = MakeModeless(clicks);
    guitest::Settle();
    std::vector<void*> registered = {m.frame};
    ASSERT_TRUE(vq::ui::InstallDialogKeyHook([&] { return registered; }));

    // Enter presses the default button, Escape the Cancel button.
    SendKey(m.first, WXK_RETURN);
    SendKey(m.second, WXK_ESCAPE);
    EXPECT_EQ(clicks, (std::vector<std::string>{"ok", "cancel"}));

    // While a menu is open nothing is taken.
    wxMenuEvent open(wxEVT_MENU_OPEN);
    m.frame->GetEventHandler()->ProcessEvent(open);
    SendKey(m.first, WXK_ESCAPE);
    wxMenuEvent close(wxEVT_MENU_CLOSE);
    m.frame->GetEventHandler()->ProcessEvent(close);
    EXPECT_EQ(clicks.size(), 2u);

    // A window that is not registered keeps its keys.
    registered = {reinterpret_cast<void*>(0x1234)};
    SendKey(m.first, WXK_ESCAPE);
    EXPECT_EQ(clicks.size(), 2u);
    registered = {m.frame};

    // Tab moves the focus, when the display gives one.
    m.first->SetFocus();
    guitest::Settle();
    if (wxWindow::FindFocus() == m.first) {
        SendKey(m.first, WXK_TAB);
        EXPECT_EQ(wxWindow::FindFocus(), m.second);
        SendKey(m.second, WXK_TAB, true);
        EXPECT_EQ(wxWindow::FindFocus(), m.first);
    }
    EXPECT_TRUE(vq::ui::RemoveDialogKeyHook());
    EXPECT_FALSE(vq::ui::RemoveDialogKeyHook());
    SendKey(m.first, WXK_ESCAPE);
    EXPECT_EQ(clicks.size(), 2u) << "no hook, no routing";
}

using SmallControls = guitest::GuiTest;

TEST_F(SmallControls, TheSpinArrowsStepTheBuddysValue)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Spin");
    auto* panel = new wxPanel(frame);
    auto* edit = new wxTextCtrl(panel, wxID_ANY, "", wxPoint(10, 10), wxSize(80, -1));
    auto* spin = new CSpinNumberEdit(panel, wxID_ANY, edit, wxPoint(95, 10));
    spin->SetDecimals(1);
    spin->SetRange(12.5, 1600, 1);
    spin->SetNumber(12.5);
    auto* wrapEdit = new wxTextCtrl(panel, wxID_ANY, "", wxPoint(10, 50), wxSize(80, -1));
    auto* wrapping = new CSpinNumberEdit(panel, wxID_ANY, wrapEdit, wxPoint(95, 50), wxDefaultSize,
                                         wxSP_VERTICAL | wxSP_WRAP);
    wrapping->SetRange(12.5, 1600, 1);
    wrapping->SetNumber(12.5);
    frame->Show();
    guitest::Settle();
    EXPECT_EQ(edit->GetValue(), "12.5");
    EXPECT_EQ(spin->GetValue(), 0);

    auto arrow = [](CSpinNumberEdit* control, wxEventType type) {
        wxSpinEvent event(type, control->GetId());
        event.SetEventObject(control);
        control->GetEventHandler()->ProcessEvent(event);
        return control->GetBuddy()->GetValue().utf8_string();
    };
    EXPECT_EQ(arrow(spin, wxEVT_SPIN_UP), "13");
    EXPECT_EQ(arrow(spin, wxEVT_SPIN_DOWN), "12.5");
    EXPECT_EQ(arrow(spin, wxEVT_SPIN_DOWN), "12.5") << "stops at the minimum";
    EXPECT_EQ(arrow(wrapping, wxEVT_SPIN_DOWN), "1600") << "wraps";
    spin->SetNumber(806.25);
    EXPECT_EQ(spin->GetValue(), 794);
    edit->ChangeValue("not a number");
    EXPECT_EQ(spin->GetNumber(), 0);

    // A spin without a buddy writes nothing and reads 0.
    auto* lone = new CSpinNumberEdit(panel, wxID_ANY, nullptr);
    lone->SetNumber(5);
    EXPECT_EQ(lone->GetNumber(), 0);
}

// The arrows beside a number box: a press steps them, wrapping only when
// asked to, and a veto keeps the position; they hold no text box of their
// own and Tab passes them by, while Up and Down in their box step them.
// (The windows here share the display: the mouse and keys are played to
// them as events. MainProgramDialogLayout clicks arrows with the display's
// mouse.)
TEST_F(SmallControls, TheArrowsStepWithoutATextBoxOfTheirOwn)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Arrows", wxDefaultPosition, wxSize(300, 160));
    auto* panel = new wxPanel(frame);
    auto* box = new wxTextCtrl(panel, wxID_ANY, "", wxPoint(10, 10), wxSize(80, -1));
    auto* arrows = new vq::ui::SpinArrows(panel, wxID_ANY, wxPoint(91, 10), wxSize(16, 28));
    auto* after = new wxTextCtrl(panel, wxID_ANY, "", wxPoint(120, 10), wxSize(80, -1));
    auto* wrapping = new vq::ui::SpinArrows(panel, wxID_ANY, wxPoint(91, 60), wxSize(16, 28),
                                            wxSP_VERTICAL | wxSP_WRAP);
    arrows->SetRange(0, 3);
    wrapping->SetRange(0, 3);
    std::vector<std::string> seen;
    bool veto = false;
    for (auto* a : {arrows, wrapping}) {
        a->Bind(wxEVT_SPIN_UP, [&](wxSpinEvent& e) {
            seen.push_back("up " + std::to_string(e.GetPosition()));
            if (veto)
                e.Veto();
        });
        a->Bind(wxEVT_SPIN_DOWN, [&](wxSpinEvent& e) { seen.push_back("down " + std::to_string(e.GetPosition())); });
        a->Bind(wxEVT_SPIN, [&](wxSpinEvent& e) { seen.push_back("at " + std::to_string(e.GetPosition())); });
    }
    frame->Show();
    guitest::Settle();

    // A press on the upper or the lower half, as the mouse makes it.
    const auto click = [](vq::ui::SpinArrows* a, bool up) {
        const wxSize size = a->GetClientSize();
        for (const wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
            wxMouseEvent e(type);
            e.SetPosition(wxPoint(size.x / 2, up ? size.y / 4 : 3 * size.y / 4));
            e.SetEventObject(a);
            a->ProcessWindowEvent(e);
        }
    };
    click(arrows, true);
    EXPECT_EQ(seen, (std::vector<std::string>{"up 1", "at 1"}));
    EXPECT_EQ(arrows->GetValue(), 1);
    click(arrows, false);
    click(arrows, false);
    EXPECT_EQ(arrows->GetValue(), 0) << "no step below the range";
    EXPECT_EQ(seen.size(), 4u);
    click(wrapping, false);
    EXPECT_EQ(wrapping->GetValue(), 3) << "wraps to the top";
    EXPECT_EQ(seen.back(), "at 3");
    veto = true;
    click(arrows, true);
    EXPECT_EQ(arrows->GetValue(), 0) << "a veto keeps the position";
    veto = false;
    EXPECT_FALSE(arrows->HasCapture()) << "the press ended with the button's release";

    // No text box and no focus of their own: Tab goes from the box to the
    // next box; Up and Down in the box step the arrows beside it.
    EXPECT_FALSE(arrows->AcceptsFocusFromKeyboard());
    for (wxWindow* child : arrows->GetChildren())
        EXPECT_EQ(dynamic_cast<wxTextCtrl*>(child), nullptr) << "a text box inside the arrows";
    const auto key = [](wxWindow* target, int code) {
        wxKeyEvent e(wxEVT_KEY_DOWN);
        e.m_keyCode = code;
        e.SetEventObject(target);
        target->ProcessWindowEvent(e);
    };
    key(box, WXK_UP);
    key(box, WXK_UP);
    EXPECT_EQ(arrows->GetValue(), 2);
    key(box, WXK_DOWN);
    EXPECT_EQ(arrows->GetValue(), 1);
    key(after, WXK_UP);
    EXPECT_EQ(arrows->GetValue(), 1) << "another box's keys are its own";
    box->SetFocus();
    guitest::Settle();
    if (wxWindow::FindFocus() == box) {
        box->Navigate(wxNavigationKeyEvent::IsForward);
        guitest::Settle();
        EXPECT_EQ(wxWindow::FindFocus(), after);
    }
    arrows->Disable();
    EXPECT_FALSE(arrows->Press(-1)) << "disabled arrows do nothing";
    frame->Destroy();
}

TEST_F(SmallControls, LabelsSizeToTheirTextAndRevealTheActiveFile)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Labels");
    auto* panel = new wxPanel(frame);
    auto* path = new CClickableStatic(panel, wxID_ANY, "/home/user/a rather long file name.pdf", wxPoint(20, 30),
                                      wxSize(40, 40));
    frame->Show();
    guitest::Settle();
    const wxSize size = path->SizeToText(false, false);
    EXPECT_EQ(path->GetPosition(), wxPoint(20, 30)) << "no flag keeps the place";
    EXPECT_GT(size.x, 40);
    EXPECT_EQ(path->GetSize(), size);
    path->SetSize(wxRect(20, 30, 40, 40));
    const wxSize centred = path->SizeToText(true, true);
    EXPECT_EQ(path->GetPosition(), wxPoint(20 + (40 - centred.x) / 2, 30 + (40 - centred.y) / 2));
    EXPECT_TRUE(path->GetCursor().IsOk());

    // Without an application or document a click reveals nothing.
    std::vector<std::string> revealed;
    vq::ui::SetRevealHook([&](const std::string& p) {
        revealed.push_back(p);
        return true;
    });
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetEventObject(path);
    path->GetEventHandler()->ProcessEvent(click);
    vq::ui::SetRevealHook({});
    EXPECT_TRUE(revealed.empty());
    EXPECT_EQ(CClickableStatic::ActiveDocumentPath(), "");

    auto* label = new CTransparentStatic(panel, wxID_ANY, "Save && close", kAVStaticNoPrefix | kAVStaticRight,
                                         wxPoint(20, 90), wxSize(200, 20));
    label->SetTextColor(0x0000FF);
    EXPECT_EQ(label->GetForegroundColour(), wxColour(0xFF, 0, 0));
    EXPECT_EQ(label->GetLabelText(), "Save && close") << "no prefix: shown as written";
    EXPECT_TRUE(label->HasFlag(wxALIGN_RIGHT));
    EXPECT_TRUE(CTransparentStatic::WindowStyle(kAVStaticPathEllipsis) & wxST_ELLIPSIZE_MIDDLE);
}

// The program's frame in this process: a menu item's shortcut lands in the
// frame's key table, and the toolkit menus made from a viewer menu show its
// checks, icons, disabled commands, separators and shortcut column.
class FrameMenus : public guitest::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
            saved.emplace_back(name, std::getenv(name) ? std::getenv(name) : "");
            std::filesystem::create_directories(dir.path() / name);
            setenv(name, (dir.path() / name).c_str(), 1);
        }
        std::filesystem::create_directories(dir.path() / "plug_ins");
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved)
            value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
        GuiTest::TearDown();
    }

    vqtest::TempDir dir{"vqtest-frame-menus"};
    std::vector<std::pair<std::string, std::string>> saved;
};

ASBool Checked(void*) { return 1; }

TEST_F(FrameMenus, ShortcutsReachTheKeyTableAndMenusShowTheirItems)
{
    CVqAVFrameUi ui;
    CVqAVApp app(ui);
    ui.Attach(app);
    // The program is the desktop's PDF viewer already: start-up asks nothing.
    app.Associations().SetPdfAssociation(true);
    CVqAVApp::Options options;
    options.args = {"VeltoPDF"};
    options.binFolder = std::string(VQ_TEST_BIN_DIR) + "/";
    options.plugInFolder = (dir.path() / "plug_ins").string() + "/";
    ASSERT_EQ(app.InitInstance(options), 1);

    static const char kSvg[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                               "<rect width=\"16\" height=\"16\" fill=\"#00f\"/></svg>";
    static const AVIconRec kIcon = {sizeof(AVIconRec), nullptr, kSvg, 0};
    CVqAVMenuList& menus = app.Menus();
    AVMenu menu = menus.NewMenu("Menu", "FakeFrameMenu", nullptr);
    AVMenuItem run = menus.NewItem("&Run\tCtrl+Shift+K", "Run", nullptr, 'k', 0x05, &kIcon, nullptr, -1);
    AVMenuItem check = menus.NewItem("Check", "Check", nullptr, 0, 0, nullptr, nullptr, -1);
    check->computeMarked = &Checked;
    AVMenuItem separator = menus.NewItem("-", "", nullptr, 0, 0, nullptr, nullptr, -1);
    AVMenuItem print = menus.NewItem("Print", "Print", nullptr, 0, 0, nullptr, nullptr, 57607);
    for (AVMenuItem item : {run, check, separator, print})
        menus.InsertItem(menu, item, CVqAVMenuList::kAppend);
    menus.Add(menu, CVqAVMenuList::kAppend);

    // The command the frame's key table sends for a key; -1 for none.
    const auto commandOf = [&](int keyCode, int modifiers) {
        for (const vq::ui::KeyBinding& key : ui.Frame()->Keys())
            if (key.keyCode == keyCode && key.modifiers == modifiers)
                return key.command;
        return -1;
    };
    EXPECT_EQ(commandOf('K', wxMOD_CONTROL | wxMOD_SHIFT), static_cast<int>(run->commandId));
    // Without Shift the key is Zoom Out's, not the item's.
    EXPECT_NE(commandOf('K', wxMOD_CONTROL), static_cast<int>(run->commandId));

    CMenuXP::Lookup lookup;
    lookup.state = [&](int command) { return app.AppFrame().Commands().Update(command); };
    lookup.icon = [&](int command) -> AVIcon {
        AVMenuItem item = menus.FindItemById(static_cast<ASUns32>(command));
        return item ? item->icon : nullptr;
    };
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind == 0 ? "the kit's popup" : "the tracked copy");
        std::unique_ptr<wxMenu> built = kind == 0 ? CMenuXP::BuildKitPopup(*menu, lookup)
                                                  : CMenuXP::BuildOwnerDrawn(menu->BuildOwnerDrawnCopy(), lookup);
        ASSERT_EQ(built->GetMenuItemCount(), 4u);
        wxMenuItem* first = built->FindItemByPosition(0);
        EXPECT_EQ(first->GetItemLabelText(), "Run");
        EXPECT_EQ(first->GetItemLabel().AfterFirst('\t'), "Ctrl+Shift+K");
        EXPECT_TRUE(first->GetBitmap().IsOk());
        EXPECT_TRUE(first->IsEnabled());
        wxMenuItem* second = built->FindItemByPosition(1);
        EXPECT_TRUE(second->IsCheckable());
        EXPECT_TRUE(second->IsChecked());
        EXPECT_TRUE(built->FindItemByPosition(2)->IsSeparator());
        EXPECT_EQ(vq::ui::ProgramId(built->FindItemByPosition(3)->GetId()), 57607);
        EXPECT_FALSE(built->FindItemByPosition(3)->IsEnabled()) << "printing waits for its dialog";
    }
    EXPECT_EQ(CMenuXP::Label("\tonly a shortcut"), " ");
    EXPECT_EQ(CMenuXP::Label("plain"), "plain");

    // A plug-in's modeless dialog registers through its table and its keys
    // go to it.
    std::vector<std::string> clicks;
    ModelessFrame modeless = MakeModeless(clicks);
    guitest::Settle();
    EXPECT_EQ(vq::hft::VqAVAppRegisterDialogWindow(static_cast<void*>(modeless.frame)), 0);
    SendKey(modeless.first, WXK_ESCAPE);
    EXPECT_EQ(clicks, (std::vector<std::string>{"cancel"}));
    EXPECT_EQ(vq::hft::VqAVAppUnregisterDialogWindow(static_cast<void*>(modeless.frame)), 0);
    SendKey(modeless.first, WXK_ESCAPE);
    EXPECT_EQ(clicks.size(), 1u);

    ui.Frame()->Close(true);
    guitest::Settle();
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(menus.Count(), 0);
}

}  // namespace
