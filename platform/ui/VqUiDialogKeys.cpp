/*
 * Answers the navigation keys of a list of dialogs through one event filter for the whole program.
 * The filter follows menu events to know whether a popup is open and hands key presses to
 * ProcessDialogKey, which keeps no state and also works without the filter. The window list is a
 * callback asked again at each key tried, so dialogs may come and go without a new install.
 * Installing and removing share the single filter owned by Installed().
 */
#include "platform/ui/VqUiDialogKeys.h"

#include <algorithm>
#include <memory>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/eventfilter.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "platform/ui/VqUiIds.h"
#include "platform/ui/model/VqUiTemplate.h"

namespace vq::ui {
namespace {

// Null and windows that are not buttons give false, so callers can pass a look-up's result
// unchecked and chain attempts. True means the click was sent, even if no handler took it.
bool Click(wxWindow* window)
{
    auto* button = dynamic_cast<wxButton*>(window);
    if (!button || !button->IsEnabled() || !button->IsShown())
        return false;
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
    return true;
}

class DialogKeyFilter : public wxEventFilter {
public:
    explicit DialogKeyFilter(DialogWindowList windows) : mWindows(std::move(windows)) {}

    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        // Opens are counted because menus can nest. The floor of zero covers a filter installed
        // while a menu is open: its first close would otherwise make the count -1, and the next
        // open would then read as none.
        if (type == wxEVT_MENU_OPEN)
            ++mOpenMenus;
        else if (type == wxEVT_MENU_CLOSE)
            mOpenMenus = std::max(0, mOpenMenus - 1);
        if (type != wxEVT_CHAR_HOOK || mOpenMenus > 0)
            return Event_Skip;
        auto* target = dynamic_cast<wxWindow*>(event.GetEventObject());
        if (!target)
            return Event_Skip;
        // The key is the window's it was typed in: a dialog that a
        // registered one opened (its child) takes its own keys, so Escape
        // there never closes the dialog under it.
        wxWindow* top = wxGetTopLevelParent(target);
        // Handles are compared as plain addresses, so the list must hold pointers converted from
        // wxWindow*. The cast to wxKeyEvent relies on the type check above.
        for (void* handle : mWindows())
            if (top && static_cast<void*>(top) == handle && ProcessDialogKey(top, static_cast<wxKeyEvent&>(event)))
                return Event_Processed;
        return Event_Skip;
    }

private:
    DialogWindowList mWindows;
    int mOpenMenus = 0;
};

std::unique_ptr<DialogKeyFilter>& Installed()
{
    static std::unique_ptr<DialogKeyFilter> filter;
    return filter;
}

}  // namespace

bool InstallDialogKeyHook(DialogWindowList windows)
{
    if (!wxTheApp || !windows)
        return false;
    // The old filter must leave the toolkit's chain before the assignment below destroys it.
    RemoveDialogKeyHook();
    Installed() = std::make_unique<DialogKeyFilter>(std::move(windows));
    wxEvtHandler::AddFilter(Installed().get());
    return true;
}

bool RemoveDialogKeyHook()
{
    if (!Installed())
        return false;
    wxEvtHandler::RemoveFilter(Installed().get());
    Installed().reset();
    return true;
}

bool ProcessDialogKey(wxWindow* dialog, wxKeyEvent& event)
{
    if (!dialog || event.ControlDown() || event.AltDown() || event.MetaDown())
        return false;
    wxWindow* focus = wxWindow::FindFocus();
    // Focus outside this dialog counts as none: Tab then enters the dialog and Enter goes to its
    // default button.
    if (focus && focus != dialog && !dialog->IsDescendant(focus))
        focus = nullptr;
    switch (event.GetKeyCode()) {
    case WXK_TAB: {
        const int flags = event.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward;
        if (focus && focus != dialog)
            focus->Navigate(flags);
        else
            dialog->NavigateIn(flags);
        return true;
    }
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: {
        auto* edit = dynamic_cast<wxTextCtrl*>(focus);
        // Enter is left to a multi-line box, which needs it for a new line.
        if (edit && edit->IsMultiLine())
            return false;
        if (Click(focus))
            return true;
        auto* top = dynamic_cast<wxTopLevelWindow*>(dialog);
        return top && Click(top->GetDefaultItem());
    }
    case WXK_ESCAPE:
        // A disabled or hidden Cancel button fails Click, so Escape then falls through to closing
        // the dialog.
        if (Click(dialog->FindWindow(WxId(kIdCancel))) || Click(dialog->FindWindow(wxID_CANCEL)))
            return true;
        dialog->Close();
        return true;
    default:
        return false;
    }
}

}  // namespace vq::ui
