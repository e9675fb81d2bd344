/*
 * Breaks a check box's label at its spaces, filling each line as far as the box's width allows.
 */
#include "platform/ui/VqUiCheckLabel.h"

#include <wx/arrstr.h>
#include <wx/checkbox.h>

namespace vq::ui {

void WrapCheckLabel(wxCheckBox* box)
{
    if (!box)
        return;
    // Room for the box itself and its gap before the text.
    const int room = box->GetSize().x - 28;
    const wxString words = box->GetLabel();
    wxString wrapped, line;
    for (const wxString& word : wxSplit(words, ' ', '\0')) {
        const wxString candidate = line.empty() ? word : line + " " + word;
        // The & marks the access key and is not drawn: it stays in the label but out of the
        // measurement.
        wxString shown = candidate;
        shown.Replace("&", "");
        // A single word wider than the room keeps its line whole.
        if (!line.empty() && box->GetTextExtent(shown).x > room) {
            wrapped += line + "\n";
            line = word;
        } else {
            line = candidate;
        }
    }
    wrapped += line;
    box->SetLabel(wrapped);
}

}  // namespace vq::ui
