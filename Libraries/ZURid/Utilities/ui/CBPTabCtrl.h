#pragma once
// A tab control that keeps up to 15 page windows, one per tab, and runs the
// dialog-wide protocol over them: validate every page, apply every page,
// notify every page. The pages are windows of the owning dialog: the control
// never destroys them.

#include <string>

#include <wx/notebook.h>

#include "core/hft/VqBaseTypes.h"

namespace ZURID_NS {

class CBPTabCtrl : public wxNotebook {
public:
    static constexpr ASInt32 kMaxPanels = 15;

    // Two-phase, as a control of a template: Create(parent, id, pos, size).
    CBPTabCtrl() = default;
    ~CBPTabCtrl() override;

    // Adds page under a new tab with title (UTF-8) at the end and returns the
    // tab's index. The page becomes a page of this control (it is reparented
    // when the dialog made it as its own child). -1, with nothing added, when
    // all 15 places are taken or the page is null.
    int AddPanel(wxWindow* page, const std::string& title);
    ASInt32 GetPanelCount() const { return mCount; }
    // The page of the selected tab; null when no tab is selected.
    wxWindow* GetCurrentPanel() const;
    // Lays the pages over the display area below the tabs and shows the
    // selected one.
    void LayoutCurrentPanel();
    // Selects the tab at index and shows its page alone; an index outside the
    // tabs changes nothing.
    void ShowPanel(ASInt32 index);
    // Hides every page, forgets it and deletes every tab; the windows stay.
    void RemoveAllPanels();
    // Validate on each page in order; the first refusal ends the walk with
    // false (later pages are not asked). True when there are no pages.
    bool ValidatePanels();
    // Apply on every page, whatever each answers.
    void ApplyPanels();
    void NotifyPanels(ASInt32 value);

    // The owning dialog's start: lays out, clamps requested to the tabs there
    // are (the last tab when it is beyond them, the first when negative) and
    // shows that tab; the index used, -1 when there are no pages.
    ASInt32 OpenAtTab(ASInt32 requested);

private:
    void OnIdle(wxIdleEvent& event);

    wxWindow* mPages[kMaxPanels] = {};
    ASInt32 mCount = 0;
    ASInt32 mWanted = -1;  // a selection made before the control was on screen
    int mWantedTries = 0;
};

}  // namespace ZURID_NS

using ZURID_NS::CBPTabCtrl;
