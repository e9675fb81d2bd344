#pragma once
// Small helpers the password and certificate security dialogs share: the
// controls by id, the lists filled from the string table, the header, and
// the "Security level" group that "Less" and "More" hide and show.

#include <array>
#include <initializer_list>
#include <string>

#include <wx/window.h>

#include "core/hft/VqBaseTypes.h"

#include "Libraries/ZURid/Utilities/ui/CBPDialogHeader.h"

namespace secdlg {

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
// Shows or hides the "Security level" group with its lists; when that
// differs from how the dialog is laid out (laidOutExpanded, true for the
// template's layout), its bottom edge and the controls in `moving` follow
// by levelHeight.
void ShowLevelGroup(wxWindow* dialog, bool expanded, bool& laidOutExpanded, int levelHeight,
                    std::initializer_list<int> moving);

// The header of a security dialog when the preferences want headers; null
// otherwise.
CBPDialogHeader* AttachSecurityHeader(wxWindow* dialog, ASUns32 title, ASUns32 description, const char* icon);

}  // namespace secdlg
