#pragma once
// A dialog from a template with the control calls the mark dialogs share,
// each doing nothing (or giving an empty value) where the control is missing
// or of another class.

#include <string>
#include <vector>

#include "platform/ui/VqUiDialog.h"

namespace marks {

class MarkDialogBase : public vq::ui::TemplateDialog {
public:
    using TemplateDialog::TemplateDialog;

protected:
    template <class C>
    C* Get(int id) const
    {
        return dynamic_cast<C*>(Item(id));
    }
    std::string Text(int id) const;
    void SetText(int id, const std::string& text);
    // Appends the items to a drop-down list.
    void Fill(int id, const std::vector<std::string>& items);
    // The selected item of a drop-down list or owner-drawn combo; -1 without one.
    int Selection(int id) const;
    // Selects item index, the first item when index is out of the list's range.
    void Select(int id, int index);
    // A check box's or radio button's state.
    bool Checked(int id) const;
    void SetChecked(int id, bool on);
    void EnableItem(int id, bool on);
    void ShowItem(int id, bool on);
};

}  // namespace marks
