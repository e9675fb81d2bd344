// The frame's side of the viewer's alerts, menus, ribbon and keys: the alert
// dialog, the kit's and the tracked popup menus, the ribbon that shows the
// application frame's ribbon bar, the frame's key table and the key hook of
// the registered modeless dialogs. (The rest of CVqAVFrameUi is in
// CVqAVFrameUi.cpp.)

#include <memory>

#include <wx/menu.h>

#include "host/app/ui/CVqAVFrameUi.h"
#include "host/viewer/VqAVModelessDialogs.h"
#include "host/viewer/ui/CMenuXP.h"
#include "host/viewer/ui/CVqAlertDlg.h"
#include "platform/ui/VqUiDialogKeys.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMainFrame.h"
#include "platform/ui/VqUiRibbon.h"

namespace {

// What a menu shows of a command as it opens: the frame's state of it, its
// key and, in the menu-item range, the icon of the item that sends it.
CMenuXP::Lookup MenuLookup(CVqAVApp& app, vq::ui::MainFrame* frame)
{
    CMenuXP::Lookup lookup;
    lookup.key = [frame](int command) { return frame ? frame->KeyTextOf(command) : std::string(); };
    lookup.state = [&app](int command) { return app.AppFrame().Commands().Update(command); };
    lookup.icon = [&app](int command) -> AVIcon {
        if (app.AppFrame().Commands().RouteOf(command) != AVCommandRoute::MenuItem)
            return nullptr;
        AVMenuItem item = app.Menus().FindItemById(static_cast<ASUns32>(command));
        return item ? item->icon : nullptr;
    };
    return lookup;
}

}  // namespace

void CVqAVFrameUi::BuildRibbon()
{
    if (!mApp)
        return;
    vq::ui::RibbonBar* ribbon = mFrame->Ribbon();
    // A button's viewer menu drops down as the kit's popup of that menu,
    // while the menu is still there.
    ribbon->SetMenuFactory([this](void* handle) -> std::unique_ptr<wxMenu> {
        auto menu = static_cast<AVMenu>(handle);
        if (!mApp || !mApp->Menus().IsMenu(menu))
            return nullptr;
        return CMenuXP::BuildKitPopup(*menu, MenuLookup(*mApp, mFrame));
    });
    ribbon->SetModel(&mApp->AppFrame().Ribbon());
}

ASInt32 CVqAVFrameUi::RunAlert(const AVAlertRequest& alert)
{
    // Made without a parent, as every alert is.
    CVqAlertDlg dialog(alert);
    return dialog.DoModal();
}

bool CVqAVFrameUi::SetAccelerators(const std::vector<AVAccelerator>& table)
{
    if (!mFrame)
        return false;
    std::vector<vq::ui::KeyBinding> keys;
    keys.reserve(table.size());
    for (const AVAccelerator& a : table) {
        int modifiers = 0;
        if (a.flags & kAVAccelControl)
            modifiers |= wxMOD_CONTROL;
        if (a.flags & kAVAccelShift)
            modifiers |= wxMOD_SHIFT;
        if (a.flags & kAVAccelAlt)
            modifiers |= wxMOD_ALT;
        const int command = a.command;
        keys.push_back({modifiers, a.key, command});
        // The keyboard's other keys of the same character: the keypad's
        // digits, plus and minus, and plus where it is the shifted equals
        // key (the toolkit names a key by its unshifted character).
        if (a.key >= '0' && a.key <= '9') {
            keys.push_back({modifiers, WXK_NUMPAD0 + (a.key - '0'), command});
        } else if (a.key == '+') {
            keys.push_back({modifiers | wxMOD_SHIFT, '=', command});
            keys.push_back({modifiers, WXK_NUMPAD_ADD, command});
        } else if (a.key == '-') {
            keys.push_back({modifiers, WXK_NUMPAD_SUBTRACT, command});
        }
    }
    mFrame->SetKeys(std::move(keys));
    return true;
}

void CVqAVFrameUi::PopUpMenu(AVMenu menu, ASInt32 x, ASInt32 y)
{
    if (!mFrame || !mApp || !mApp->Menus().IsMenu(menu))
        return;
    // Built now, shown once the caller has returned; a choice reaches the
    // frame as its command.
    std::shared_ptr<wxMenu> built(CMenuXP::BuildKitPopup(*menu, MenuLookup(*mApp, mFrame)).release());
    const wxPoint at(x, y);
    mFrame->CallAfter([this, built, at] { mFrame->PopupMenu(built.get(), mFrame->ScreenToClient(at)); });
}

ASInt32 CVqAVFrameUi::TrackPopupMenu(AVMenu menu, ASInt32 x, ASInt32 y)
{
    if (!mFrame || !mApp || !mApp->Menus().IsMenu(menu))
        return 0;
    std::unique_ptr<wxMenu> built = CMenuXP::BuildOwnerDrawn(menu->BuildOwnerDrawnCopy(), MenuLookup(*mApp, mFrame));
    // The choice is answered, not run: the menu keeps its command from the frame.
    int chosen = 0;
    built->Bind(wxEVT_MENU, [&chosen](wxCommandEvent& e) { chosen = vq::ui::ProgramId(e.GetId()); });
    mFrame->PopupMenu(built.get(), mFrame->ScreenToClient(wxPoint(x, y)));
    return chosen;
}

bool CVqAVFrameUi::InstallDialogKeyHook()
{
    return vq::ui::InstallDialogKeyHook([] {
        const std::set<void*>& windows = ModelessDialogWindows();
        return std::vector<void*>(windows.begin(), windows.end());
    });
}

ASInt32 CVqAVFrameUi::RemoveDialogKeyHook()
{
    vq::ui::RemoveDialogKeyHook();
    return 0;
}
