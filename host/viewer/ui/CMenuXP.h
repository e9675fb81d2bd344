#pragma once
// Toolkit menus made from viewer menus. The kit's popup is built on a
// menu's native entries (VqAVMenuDoPopUp); the tracked popup on its
// owner-drawn copy (AVMenu::TrackPopup). GTK draws both: each entry shows
// its title with the part after a tab in the shortcut column, an icon or a
// check mark (GTK gives a checkable entry no icon), and is greyed when
// disabled. Entries of the menu-item range show their viewer item's icon.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/bmpbndl.h>
#include <wx/string.h>

#include "host/app/CVqAVCommandTable.h"
#include "host/viewer/CVqAVMenu.h"

class wxMenu;

class CMenuXP {
public:
    // What the frame says of a command as the menu opens, and the icon of
    // the viewer item that sends it.
    struct Lookup {
        std::function<AVCommandUI(int command)> state;
        std::function<AVIcon(int command)> icon;
        // The text of the frame's key for the command; empty: none.
        std::function<std::string(int command)> key;
    };

    static std::unique_ptr<wxMenu> BuildKitPopup(const AVMenuRec& menu, const Lookup& lookup);
    static std::unique_ptr<wxMenu> BuildOwnerDrawn(const std::vector<AVMenuEntry>& entries, const Lookup& lookup);

    // The label of an entry's text: the part before the first tab, and the
    // part after it as the shortcut column; a text that starts with a tab
    // shows nothing.
    static wxString Label(const std::string& text);
    // The icon of a viewer item at any size; empty when it has none or the
    // record is not one.
    static wxBitmapBundle IconBundle(AVIcon icon);
};
