/*
 * Builds, fills and reads back the link-appearance rows of a dialog. The custom controls are made
 * first, while the dialog is being laid out from its template; then the lists and values are put
 * in, and the enabling pass reads the list selections to decide which rows can be used. Controls
 * are looked up by the ids the caller passes, so one set of functions serves dialogs with
 * different ids. List positions double as the stored values, so the order of the entries is part
 * of the data format.
 */
#include "plugins/V5Links/LinkPropertyRows.h"

#include <algorithm>

#include <wx/choice.h>
#include <wx/textctrl.h>

#include "platform/ui/VqUiColourButton.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiSpinArrows.h"
#include "plugins/Shared/PlugInShellUi.h"

namespace v5links {

using plugshell::AppendChoices;
using plugshell::ControlOf;
using plugshell::SelectOrFirst;

wxWindow* MakeLinkPropertyControl(wxWindow* parent, const vq::ui::ControlTemplate& control, const wxRect& rect,
                                  const LinkPropertyIds& ids, int low, int high)
{
    if (control.id == ids.spin) {
        auto* spin =
            new vq::ui::SpinArrows(parent, vq::ui::WxId(ids.spin), rect.GetPosition(), rect.GetSize(), wxSP_VERTICAL);
        spin->SetRange(low, high);
        return spin;
    }
    return new vq::ui::ColourButton(parent, vq::ui::WxId(control.id), rect.GetPosition(), rect.GetSize(), 0,
                                    "Automatic", "More...");
}

void ShowLinkProperties(const vq::ui::TemplateDialog& dialog, const LinkPropertyIds& ids, const LinkPropertyValues& values, int low,
                        int high)
{
    // The lists are filled before any selection is made, since an index can only be selected once
    // its entry exists.
    AppendChoices(ControlOf<wxChoice>(dialog, ids.linkType), {"Invisible rectangle", "Visible rectangle"});
    AppendChoices(ControlOf<wxChoice>(dialog, ids.width), {"Thin", "Medium", "Thick"});
    AppendChoices(ControlOf<wxChoice>(dialog, ids.style), {"Solid", "Dashed", "Underline"});
    AppendChoices(ControlOf<wxChoice>(dialog, ids.magnification),
                  {"Inherit zoom", "Zoom", "Fit width", "Fit height", "Fit page", "Fit visible"});
    SelectOrFirst(ControlOf<wxChoice>(dialog, ids.linkType), values.styleType);
    SelectOrFirst(ControlOf<wxChoice>(dialog, ids.width), values.width);
    SelectOrFirst(ControlOf<wxChoice>(dialog, ids.style), values.style);
    SelectOrFirst(ControlOf<wxChoice>(dialog, ids.magnification), values.magnification);
    // ChangeValue sets the text without sending a text event, so filling the dialog does not look
    // like typing by the user.
    ControlOf<wxTextCtrl>(dialog, ids.zoom)->ChangeValue(wxString::Format("%d", values.zoom));
    // Packs the colour with red in the lowest byte: red 255, green 128, blue 0 gives 0x0080FF.
    // ShownLinkColour unpacks in the same order, so the two must change together.
    if (auto* colour = ControlOf<vq::ui::ColourButton>(dialog, ids.color))
        colour->SetColour(static_cast<std::uint32_t>((values.color.red & 0xFF) | (values.color.green & 0xFF) << 8 |
                                                     (values.color.blue & 0xFF) << 16));
    if (auto* spin = ControlOf<vq::ui::SpinArrows>(dialog, ids.spin)) {
        // Only the spin is clamped; the edit keeps the stored number. With low 1 and high 100, a
        // zoom of 150 shows 150 in the edit and sets the spin to 100.
        spin->SetValue(std::clamp(values.zoom, low, high));
        // The handler holds the dialog by reference, so the dialog must outlive the spin; the id
        // is copied because ids may be gone by then.
        spin->Bind(wxEVT_SPIN, [&dialog, zoom = ids.zoom](wxSpinEvent& e) {
            ControlOf<wxTextCtrl>(dialog, zoom)->ChangeValue(wxString::Format("%d", e.GetPosition()));
        });
    }
}

RgbColor ShownLinkColour(const vq::ui::TemplateDialog& dialog, const LinkPropertyIds& ids)
{
    const auto* colour = ControlOf<vq::ui::ColourButton>(dialog, ids.color);
    // Without a colour button the result is 0, which is black.
    const std::uint32_t c = colour ? colour->Colour() : 0;
    return RgbColor{static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}

void EnableLinkProperties(const vq::ui::TemplateDialog& dialog, const LinkPropertyIds& ids)
{
    // Index 1 is "Visible rectangle" here and "Zoom" in the magnification list below; reordering
    // either list in ShowLinkProperties breaks these tests.
    const bool visible = ControlOf<wxChoice>(dialog, ids.linkType)->GetSelection() == 1;
    for (int id : {ids.width, ids.style, ids.color})
        ControlOf<wxWindow>(dialog, id)->Enable(visible);
    const bool zoom = ControlOf<wxChoice>(dialog, ids.magnification)->GetSelection() == 1;
    ControlOf<wxWindow>(dialog, ids.zoom)->Enable(zoom);
    ControlOf<wxWindow>(dialog, ids.spin)->Enable(zoom);
}

}  // namespace v5links
