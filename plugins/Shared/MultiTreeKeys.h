#pragma once
// What a multi-selection tree's window hands its model for the keys that
// move the caret, and how many rows the control shows at once (a page).

#include <algorithm>
#include <optional>

#include <wx/defs.h>
#include <wx/treectrl.h>

#include "plugins/Shared/MultiTree.h"

namespace multitree {

// The model's key for a move key of the window; none for any other.
inline std::optional<Key> MoveKeyOf(int code)
{
    switch (code) {
    case WXK_UP: return Key::Up;
    case WXK_DOWN: return Key::Down;
    case WXK_HOME: return Key::Home;
    case WXK_END: return Key::End;
    case WXK_PAGEUP: return Key::PageUp;
    case WXK_PAGEDOWN: return Key::PageDown;
    default: return std::nullopt;
    }
}

inline int PageRowsOf(wxTreeCtrl& ctrl)
{
    wxRect row;
    const wxTreeItemId first = ctrl.GetFirstVisibleItem();
    if (!first.IsOk() || !ctrl.GetBoundingRect(first, row) || row.height <= 0)
        return 1;
    return std::max(1, ctrl.GetClientSize().y / row.height);
}

}  // namespace multitree
