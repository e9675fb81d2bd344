#pragma once
// The program's tooltips come in two styles for every kind of tooltip:
// extended ones show a command's name and, below it, what the command does;
// plain ones show its name alone. The style is the program's, and a change
// shows at the next tooltip, without rebuilding any window.

#include <map>
#include <string>
#include <utility>

#include <wx/ribbon/buttonbar.h>

#include "platform/ui/VqUiKeptAttributes.h"

namespace vq::ui {

void SetExtendedTooltips(bool on);
bool ExtendedTooltips();

// The text a tooltip shows in the current style; the description only when
// extended and not empty.
std::string TooltipText(const std::string& name, const std::string& description);

// A ribbon button bar whose buttons' tooltips follow the style: each hover
// asks the current style, so a change of style shows on the next hover.
class RibbonButtonBar : public KeptAttributes<wxRibbonButtonBar> {
public:
    explicit RibbonButtonBar(wxWindow* parent);

    // The name and description of the button of the toolkit id; a button
    // with neither has no tooltip.
    void SetButtonTooltip(int wxId, const std::string& name, const std::string& description);
    // What hovering over the button shows now; empty when nothing.
    std::string TooltipOf(int wxId) const;

private:
    void OnMotion(wxMouseEvent& event);

    std::map<int, std::pair<std::string, std::string>> mTips;
};

}  // namespace vq::ui
