#pragma once
// Small helpers the password and certificate security dialogs share: the
// controls by id, the lists filled from the string table, the header, and
// the "Security level" group that "Less" and "More" hide and show.

#include <array>
#include <initializer_list>
#include <string>

#include <wx/window.h>

#include "core/hft/VqTypes.h"

#include "Libraries/ZURid/Utilities/ui/CBPDialogHeader.h"

namespace secdlg {

// The settings cabinet a dialog edits: the caller's, or one of the
// dialog's own when the caller gave none.
class SettingsCab {
public:
    explicit SettingsCab(ASCab given);
    ~SettingsCab();
    SettingsCab(const SettingsCab&) = delete;
    SettingsCab& operator=(const SettingsCab&) = delete;
    operator ASCab() const { return mCab; }

private:
    ASCab mCab;
    bool mOwned;
};

bool IsChecked(wxWindow* dialog, int id);
void SetCheck(wxWindow* dialog, int id, bool on);
int Selection(wxWindow* dialog, int id);
void SetSelection(wxWindow* dialog, int id, int index);
void Enable(wxWindow* dialog, int id, bool on);

void FillChoice(wxWindow* list, const ASUns32* ids, std::size_t count);
template <std::size_t N>
void FillChoice(wxWindow* list, const std::array<ASUns32, N>& ids)
{
    FillChoice(list, ids.data(), N);
}
// The Encrypt list for an algorithm, with choice selected.
void FillEncryptChoice(wxWindow* list, int algorithm, int choice);

// The distance between the bottoms of two controls, in pixels.
int LevelHeight(wxWindow* dialog, int lowerId, int upperId);
// How the "Security level" group is laid out: the distance by which the
// dialog shrinks when it is hidden, the client size with it shown (taken at
// the first call), and whether the controls in `moving` stand where the
// group shown puts them (the template's layout).
struct LevelLayout {
    int levelHeight = 0;
    wxSize fullClient = wxDefaultSize;
    bool laidOutExpanded = true;
};
// Shows or hides the "Security level" group with its lists; the dialog's
// bottom edge and the controls in `moving` follow.
void ShowLevelGroup(wxWindow* dialog, bool expanded, LevelLayout& layout, std::initializer_list<int> moving);

// A check box whose text is longer than its width shows it on several lines.
void WrapCheckLabel(wxWindow* dialog, int id);

// The header of a security dialog when the preferences want headers; null
// otherwise.
CBPDialogHeader* AttachSecurityHeader(wxWindow* dialog, ASUns32 title, ASUns32 description, const char* icon);

}  // namespace secdlg
