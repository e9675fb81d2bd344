#include "platform/ui/VqUiIds.h"

#include <unordered_map>

#include <wx/defs.h>
#include <wx/window.h>
#include <wx/windowid.h>

namespace vq::ui {
namespace {

constexpr int kLargestWxId = 32766;

struct IdMap {
    // The references keep the reserved ids in use, so the toolkit never
    // hands them to a window created with wxID_ANY.
    std::unordered_map<int, wxWindowIDRef> toWx;
    std::unordered_map<int, int> toProgram;
};

IdMap& Map()
{
    static IdMap map;
    return map;
}

bool TakenAsItIs(int id) { return id >= 0 && id <= kLargestWxId && (id < wxID_LOWEST || id > wxID_HIGHEST); }

}  // namespace

int WxId(int programId)
{
    // An id from the toolkit's automatic range is already the toolkit's own
    // (a window made with wxID_ANY); the program has no negative ids.
    if (programId == wxID_ANY || TakenAsItIs(programId) ||
        (programId >= wxID_AUTO_LOWEST && programId <= wxID_AUTO_HIGHEST))
        return programId;
    IdMap& map = Map();
    const auto found = map.toWx.find(programId);
    if (found != map.toWx.end())
        return found->second.GetValue();
    const int id = wxIdManager::ReserveId(1);
    if (id == wxID_NONE)
        return wxID_ANY;  // the pool is spent; the control still works, unnamed
    map.toWx.emplace(programId, wxWindowIDRef(id));
    map.toProgram.emplace(id, programId);
    return id;
}

int ProgramId(int wxId)
{
    const IdMap& map = Map();
    const auto found = map.toProgram.find(wxId);
    return found == map.toProgram.end() ? wxId : found->second;
}

void SendCommand(wxWindow* from, int programId, int value, long extra, const wxString& text)
{
    wxCommandEvent command(wxEVT_MENU, WxId(programId));
    command.SetEventObject(from);
    command.SetInt(value);
    command.SetExtraLong(extra);
    command.SetString(text);
    from->ProcessWindowEvent(command);
}

}  // namespace vq::ui
