#pragma once
// The program's command and control ids are Windows ids: 16-bit numbers up to
// 65535. The toolkit refuses window ids of 32767 and above and gives its own
// meaning to its stock range (4999 to 5999: OK, Cancel, Apply...). Every id
// passes through this map on its way to the toolkit and back, so templates,
// menus, the ribbon and the status bar all use the program's ids and the
// handlers see them again.

#include <functional>

#include <wx/event.h>
#include <wx/string.h>

class wxWindow;

namespace vq::ui {

// The toolkit id that stands for programId: the same number where the
// toolkit takes it as it is, otherwise an id reserved once from the
// toolkit's own pool and kept for the rest of the run. -1 (no id) and ids
// from that pool stay as they are.
int WxId(int programId);
// The program's id behind a toolkit id; an id the map never gave out comes
// back unchanged.
int ProgramId(int wxId);

// Sends the menu command of programId from window, with value as its
// integer, extra as its extra long and text as its string; the command
// travels up to the frame as the toolkit's commands do.
void SendCommand(wxWindow* from, int programId, int value = 0, long extra = 0, const wxString& text = {});

// Binds fn to the events of type whose program id lies in first..last; the
// others go on to the next handler.
template <typename Event>
void BindCommands(wxEvtHandler& handler, const wxEventTypeTag<Event>& type, int first, int last,
                  std::function<void(Event&)> fn)
{
    handler.Bind(type, [first, last, fn = std::move(fn)](Event& event) {
        const int id = ProgramId(event.GetId());
        if (id >= first && id <= last)
            fn(event);
        else
            event.Skip();
    });
}

}  // namespace vq::ui
