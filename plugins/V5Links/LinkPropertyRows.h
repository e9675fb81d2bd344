#pragma once
// The link-properties rows the automatic-link dialogs share: link type, line
// width, line style, colour, and the magnification with its zoom edit and
// spin.

#include <wx/gdicmn.h>

#include "platform/ui/model/VqUiTemplate.h"
#include "plugins/V5Links/KeywordSettings.h"

class wxWindow;
namespace vq::ui {
class TemplateDialog;
}

namespace v5links {

struct LinkPropertyIds {
    int linkType, width, style, color, magnification, zoom, spin;
};

struct LinkPropertyValues {
    int styleType, width, style;
    RgbColor color;
    int magnification, zoom;
};

// The rows' custom control: the zoom's spin over low..high, else the colour
// button (its "Automatic" is black).
wxWindow* MakeLinkPropertyControl(wxWindow* parent, const vq::ui::ControlTemplate& control, const wxRect& rect,
                                  const LinkPropertyIds& ids, int low, int high);
// Fills the lists, shows the values and lets the spin write the zoom.
void ShowLinkProperties(const vq::ui::TemplateDialog& dialog, const LinkPropertyIds& ids, const LinkPropertyValues& values, int low,
                        int high);
// The colour the colour button shows.
RgbColor ShownLinkColour(const vq::ui::TemplateDialog& dialog, const LinkPropertyIds& ids);
// Width, style and colour serve a visible rectangle; the zoom, a Zoom
// magnification.
void EnableLinkProperties(const vq::ui::TemplateDialog& dialog, const LinkPropertyIds& ids);

}  // namespace v5links
