#pragma once
// One page of a tabbed dialog: a child dialog with its own template. Concrete
// pages override Validate (true when their controls are acceptable), Apply
// (store them) and, where the object can be locked, NotifyPanel.

#include <wx/window.h>

#include "core/hft/VqBaseTypes.h"
#include "platform/ui/VqUiDialog.h"

namespace ZURID_NS {

class CBPTabPanel : public vq::ui::TemplatePanel {
public:
    // The page's window is made later, from the concrete page's template, as a
    // child of parent (CreateFromTemplate(Parent(), template)).
    explicit CBPTabPanel(wxWindow* parent) : mParent(parent) {}
    ~CBPTabPanel() override = default;

    // The base accepts nothing and applies nothing.
    bool Validate() override { return false; }
    virtual bool Apply() { return false; }
    // value: 1 when the object may be edited, 0 when it is locked.
    virtual void NotifyPanel(ASInt32 value) {}

    wxWindow* Parent() const { return mParent; }

private:
    wxWindow* mParent;  // not owned
};

}  // namespace ZURID_NS

using ZURID_NS::CBPTabPanel;
