/*
 * Gives plug-in dialogs their shared window parts: SVG icons, a header strip, a password prompt,
 * list filling, event pumping and late building of a pane. The prompt needs the main frame and a
 * live wxApp, which CanMakeWindow checks before any dialog is made. Its text goes in through the
 * constructor and OnInitDialog, and what was typed comes back through ExchangeData and Password.
 */
#include "plugins/Shared/PlugInShellUi.h"

#include <iterator>
#include <memory>
#include <utility>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/bmpbndl.h>
#include <wx/choice.h>

#include "Libraries/ZURid/Utilities/ui/CBPDialogHeader.h"
#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiDialog.h"
#include "plugins/Shared/PlugInShell.h"

namespace plugshell {

bool CanMakeWindow(const void* parent) { return parent && wxTheApp; }

wxIcon IconOf(AVIcon icon, int size)
{
    wxIcon shown;
    if (icon && icon->svg)
        shown.CopyFromBitmap(wxBitmapBundle::FromSVG(icon->svg, wxSize(size, size)).GetBitmap(wxSize(size, size)));
    return shown;
}

bool AttachDialogHeader(wxWindow* window, const std::string& title, const std::string& description,
                        const wxIcon& icon)
{
    if (!window)
        return false;
    // A null section or a lookup that throws leaves the header on; only a preference that reads as
    // false turns it off.
    try {
        const ASCab preferences = vq::hft::VqAVAppGetPreferenceSection("kPreferences");
        if (preferences && !vq::hft::VqASCabGetBool(preferences, "kPrefAppShowDlgHeaders", 1))
            return false;
    } catch (const CVqException&) {
    }
    auto* header = new zurid::CBPDialogHeader;
    header->AttachToDialog(window);
    // A strip without a handle was not created, so it is deleted here; once it has one, this
    // function no longer frees it.
    if (!header->GetHandle()) {
        delete header;
        return false;
    }
    header->ShiftDialogControls(window);
    std::string text = title;
    // Searching on from at + 1 steps past the ampersand that was kept, so each pair gives one:
    // "&&&&" becomes "&&", not "&".
    for (std::size_t at = text.find("&&"); at != std::string::npos; at = text.find("&&", at + 1))
        text.erase(at, 1);
    header->SetTitle(text);
    header->SetDescription(description);
    if (icon.IsOk())
        header->SetIcon(icon);
    return true;
}

namespace {

constexpr int kSourcePasswordText = 101;
constexpr int kSourcePasswordEdit = 102;

constexpr vq::ui::ControlTemplate kSourcePasswordControls[] = {
    {kSourcePasswordText, vq::ui::ControlKind::Label, "", {7, 7, 220, 18}, vq::ui::kStyleNone},
    {kSourcePasswordEdit, vq::ui::ControlKind::Edit, "", {7, 28, 220, 13}, vq::ui::kStylePassword},
    {vq::ui::kIdOk, vq::ui::ControlKind::DefaultButton, "OK", {123, 49, 50, 14}, vq::ui::kStyleNone},
    {vq::ui::kIdCancel, vq::ui::ControlKind::Button, "Cancel", {177, 49, 50, 14}, vq::ui::kStyleNone},
};
constexpr vq::ui::DialogTemplate kSourcePasswordTemplate = {
    0, "Password", "MS Shell Dlg", 8, 234, 70, vq::ui::kDialogModalFrame | vq::ui::kDialogSysMenu,
    kSourcePasswordControls, std::size(kSourcePasswordControls)};

class SourcePasswordDlg : public vq::ui::TemplateDialog {
public:
    explicit SourcePasswordDlg(std::string text) : TemplateDialog(kSourcePasswordTemplate), mText(std::move(text)) {}
    const std::string& Password() const { return mPassword; }

protected:
    bool OnInitDialog() override
    {
        if (wxWindow* label = Item(kSourcePasswordText))
            label->SetLabel(wxString::FromUTF8(mText));
        if (wxWindow* edit = Item(kSourcePasswordEdit))
            edit->SetFocus();
        return true;
    }
    // The password only travels from the edit control to mPassword, when the dialog saves; nothing
    // fills the control beforehand, so each prompt starts empty.
    void ExchangeData(vq::ui::DataExchange& dx) override
    {
        if (dx.Saving())
            dx.Text(kSourcePasswordEdit, mPassword);
    }

private:
    std::string mText;
    std::string mPassword;
};

}  // namespace

bool AskSourcePassword(const std::string& fileName, bool again, std::string& password)
{
    auto* parent = static_cast<wxWindow*>(MainFrame());
    if (!CanMakeWindow(parent))
        return false;
    const std::string text = again ? "That password does not open \"" + fileName + "\". Type it again:"
                                   : "\"" + fileName + "\" is protected by a password. Type the password that opens it:";
    SourcePasswordDlg dialog(text);
    if (dialog.RunModal(parent) != vq::ui::kIdOk)
        return false;
    // Written only after OK, so a cancelled prompt leaves the caller's string as it was.
    password = dialog.Password();
    return true;
}

void AppendChoices(wxChoice* choice, std::initializer_list<const char*> items)
{
    if (!choice)
        return;
    for (const char* item : items)
        choice->Append(wxString::FromUTF8(item));
}

void SelectOrFirst(wxChoice* choice, int index)
{
    // With three items, 2 is kept while 3 and -1 both select item 0. The list must not be null
    // here, unlike in AppendChoices.
    choice->SetSelection(index >= 0 && index < static_cast<int>(choice->GetCount()) ? index : 0);
}

void PumpPendingEvents()
{
    // Every kind: a button's click needs the pointer's crossing events too,
    // which a yield for input alone leaves waiting.
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        // The true argument makes a call from inside another yield return quietly instead of
        // asserting.
        loop->Yield(true);
        return;
    }
    if (!wxTheApp || !wxTheApp->GetTraits())
        return;
    // With no loop active, a temporary one is made and activated. The activator is declared after
    // the loop, so it is destroyed first and restores the former state while the loop still
    // exists.
    std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    wxEventLoopActivator activate(loop.get());
    loop->Yield(true);
}

void BuildWhenFirstShown(wxWindow* window, std::function<void()> build)
{
    if (!window)
        return;
    // Both handlers share this one function. It is emptied before it runs, so a show or paint
    // event raised by the build itself finds nothing left to do.
    auto pending = std::make_shared<std::function<void()>>(std::move(build));
    const auto run = [pending] {
        if (const std::function<void()> once = std::exchange(*pending, nullptr))
            once();
    };
    window->Bind(wxEVT_SHOW, [run](wxShowEvent& e) {
        if (e.IsShown())
            run();
        e.Skip();
    });
    // Covers a window that was already visible when this was called and so gets no show event.
    window->Bind(wxEVT_PAINT, [run](wxPaintEvent& e) {
        run();
        e.Skip();
    });
}

}  // namespace plugshell
