#include "platform/ui/VqUiTooltips.h"

namespace vq::ui {
namespace {

bool& Extended()
{
    static bool extended = true;
    return extended;
}

}  // namespace

void SetExtendedTooltips(bool on) { Extended() = on; }

bool ExtendedTooltips() { return Extended(); }

std::string TooltipText(const std::string& name, const std::string& description)
{
    if (!Extended() || description.empty())
        return name;
    return name.empty() ? description : name + "\n" + description;
}

RibbonButtonBar::RibbonButtonBar(wxWindow* parent) : KeptAttributes<wxRibbonButtonBar>(parent)
{
    // Runs in place of the bar's own handler, which would show the fixed
    // help text of the button; the buttons are given none.
    Bind(wxEVT_MOTION, &RibbonButtonBar::OnMotion, this);
}

void RibbonButtonBar::SetButtonTooltip(int wxId, const std::string& name, const std::string& description)
{
    mTips[wxId] = {name, description};
}

std::string RibbonButtonBar::TooltipOf(int wxId) const
{
    const auto found = mTips.find(wxId);
    return found == mTips.end() ? std::string() : TooltipText(found->second.first, found->second.second);
}

void RibbonButtonBar::OnMotion(wxMouseEvent& event)
{
    wxRibbonButtonBar::OnMouseMove(event);
    // The button under the pointer, a disabled one too: its tooltip says
    // what it would do.
    std::string tip;
    for (size_t i = 0; i < GetButtonCount(); ++i) {
        const int id = GetItemId(GetItem(i));
        if (GetItemRect(id).Contains(event.GetPosition())) {
            tip = TooltipOf(id);
            break;
        }
    }
    if (tip.empty())
        UnsetToolTip();
    else if (GetToolTipText().utf8_string() != tip)
        SetToolTip(wxString::FromUTF8(tip));
}

}  // namespace vq::ui
