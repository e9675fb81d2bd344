/*
 * Walks a list of viewer entries and builds a wxMenu from it, calling itself for each submenu.
 * Both builders share Label for the text and AppendCommand for command entries, which asks the
 * Lookup callbacks for state, key and icon while the menu is built. The result is therefore a
 * snapshot: a later change of command state needs a newly built menu. The caller owns the returned
 * menu, and each submenu passes to its parent.
 */
#include "host/viewer/ui/CMenuXP.h"

#include <cstring>

#include <wx/menu.h>

#include "platform/ui/VqUiIcons.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMainFrame.h"

namespace {

// GTK refuses an entry without a label.
const wxString kBlank = " ";

// Each Lookup callback may be unset; the state then falls back to a default AVCommandUI, the key
// to an empty string, and the icon to the one passed in.
void AppendCommand(wxMenu& menu, const std::string& text, int command, AVIcon icon, const CMenuXP::Lookup& lookup)
{
    const AVCommandUI state = lookup.state ? lookup.state(command) : AVCommandUI{};
    // An entry that shows no shortcut of its own shows the frame's key.
    const std::string key = lookup.key ? lookup.key(command) : std::string();
    // A text with a leading tab becomes the blank label and gets no key, so the frame's shortcut
    // doesn't appear beside an empty title.
    const wxString label = text.find('\t') == 0 ? CMenuXP::Label(text) : vq::ui::MenuLabelWithKey(CMenuXP::Label(text), key);
    const int id = vq::ui::WxId(command);
    // GTK takes an entry's image only as the entry is made.
    auto* entry = new wxMenuItem(&menu, id, label, wxString(), state.setChecked ? wxITEM_CHECK : wxITEM_NORMAL);
    if (!state.setChecked) {
        // The entry's own icon wins; the lookup is asked only when there is none.
        if (!icon && lookup.icon)
            icon = lookup.icon(command);
        const wxBitmapBundle image = CMenuXP::IconBundle(icon);
        if (image.IsOk())
            entry->SetBitmap(image);
    }
    menu.Append(entry);
    vq::ui::ShowMenuImage(entry);
    // Only an entry made as wxITEM_CHECK may be checked, so this tests the same flag that chose
    // the kind.
    if (state.setChecked)
        entry->Check(state.checked);
    entry->Enable(state.enabled);
}

}  // namespace

wxString CMenuXP::Label(const std::string& text)
{
    // Only the first tab splits: "Open\tCtrl+O" gives the title "Open" and the shortcut "Ctrl+O",
    // while "Open\t" gives just "Open".
    const std::size_t tab = text.find('\t');
    if (tab == 0)
        return kBlank;
    wxString label = wxString::FromUTF8(tab == std::string::npos ? text : text.substr(0, tab));
    if (tab != std::string::npos && tab + 1 < text.size())
        label += "\t" + wxString::FromUTF8(text.substr(tab + 1));
    return label.empty() ? kBlank : label;
}

wxBitmapBundle CMenuXP::IconBundle(AVIcon icon)
{
    // The record states its own size; one that differs from AVIconRec is turned down before its
    // other fields are read.
    if (!icon || icon->size != sizeof(AVIconRec))
        return {};
    if (icon->name)
        return vq::ui::IconBundle(icon->name);
    if (!icon->svg)
        return {};
    // A length of zero means the SVG text ends with a null character, so it is measured here.
    const std::size_t length = icon->svgLength ? icon->svgLength : std::strlen(icon->svg);
    return wxBitmapBundle::FromSVG(reinterpret_cast<const wxByte*>(icon->svg), length, wxSize(16, 16));
}

std::unique_ptr<wxMenu> CMenuXP::BuildKitPopup(const AVMenuRec& menu, const Lookup& lookup)
{
    auto built = std::make_unique<wxMenu>();
    for (const AVMenuEntry& entry : menu.native) {
        switch (entry.kind) {
        case AVMenuEntry::Kind::Separator:
            built->AppendSeparator();
            break;
        case AVMenuEntry::Kind::Popup: {
            AVMenu submenu = entry.item ? entry.item->submenu : nullptr;
            // An entry without a submenu to open stays visible but greyed. Otherwise release()
            // hands the built submenu to the parent menu, which deletes it.
            if (submenu)
                built->AppendSubMenu(BuildKitPopup(*submenu, lookup).release(), Label(entry.text));
            else
                built->Append(wxID_ANY, Label(entry.text))->Enable(false);
            break;
        }
        case AVMenuEntry::Kind::String:
            AppendCommand(*built, entry.text, static_cast<int>(entry.commandId), nullptr, lookup);
            break;
        }
    }
    return built;
}

std::unique_ptr<wxMenu> CMenuXP::BuildOwnerDrawn(const std::vector<AVMenuEntry>& entries, const Lookup& lookup)
{
    auto built = std::make_unique<wxMenu>();
    for (const AVMenuEntry& entry : entries) {
        switch (entry.kind) {
        case AVMenuEntry::Kind::Separator:
            built->AppendSeparator();
            break;
        case AVMenuEntry::Kind::Popup: {
            // Here the submenu's entries lie in the entry itself, unlike the kit's popup, which
            // reaches them through the viewer item. The item is made by hand so that its image can
            // be set before it is appended.
            auto* item = new wxMenuItem(built.get(), wxID_ANY, Label(entry.text), wxString(), wxITEM_NORMAL,
                                        BuildOwnerDrawn(entry.submenu, lookup).release());
            const wxBitmapBundle image = IconBundle(entry.icon);
            if (image.IsOk())
                item->SetBitmap(image);
            built->Append(item);
            vq::ui::ShowMenuImage(item);
            break;
        }
        case AVMenuEntry::Kind::String:
            AppendCommand(*built, entry.text, static_cast<int>(entry.commandId), entry.icon, lookup);
            break;
        }
    }
    return built;
}
