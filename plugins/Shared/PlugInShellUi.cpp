// The window side of the plug-in shell.

#include <wx/app.h>
#include <wx/bmpbndl.h>
#include <wx/icon.h>

#include "Libraries/ZURid/Utilities/ui/CBPDialogHeader.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"

namespace plugshell {

bool CanMakeWindow(const void* parent) { return parent && wxTheApp; }

bool AttachDialogHeader(void* dialog, const std::string& title, const std::string& description, AVIcon icon)
{
    auto* window = static_cast<wxWindow*>(dialog);
    if (!window)
        return false;
    try {
        const ASCab preferences = vq::hft::VqAVAppGetPreferenceSection("kPreferences");
        if (preferences && !vq::hft::VqASCabGetBool(preferences, "kPrefAppShowDlgHeaders", 1))
            return false;
    } catch (const CVqException&) {
    }
    auto* header = new zurid::CBPDialogHeader;
    header->AttachToDialog(window);
    if (!header->GetHandle()) {
        delete header;
        return false;
    }
    header->ShiftDialogControls(window);
    std::string text = title;
    for (std::size_t at = text.find("&&"); at != std::string::npos; at = text.find("&&", at + 1))
        text.erase(at, 1);
    header->SetTitle(text);
    header->SetDescription(description);
    if (icon && icon->svg) {
        wxIcon shown;
        shown.CopyFromBitmap(wxBitmapBundle::FromSVG(icon->svg, wxSize(32, 32)).GetBitmap(wxSize(32, 32)));
        header->SetIcon(shown);
    }
    return true;
}

}  // namespace plugshell
