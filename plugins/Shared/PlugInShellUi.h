#pragma once
// The window side of the plug-in shell (library vq_plugin_shell): what the
// plug-ins' dialogs share.

#include <functional>
#include <initializer_list>
#include <string>

#include <wx/app.h>
#include <wx/icon.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "core/hft/VqAVTypes.h"

class wxChoice;
class wxWindow;

namespace plugshell {

// A plug-in's SVG icon drawn size pixels square; not IsOk() without one.
wxIcon IconOf(AVIcon icon, int size = 32);

// Puts the header strip with title, description and icon (when IsOk()) over
// dialog, unless the preference "kPrefAppShowDlgHeaders" of "kPreferences"
// is false; a doubled ampersand in title shows one. False when there is no
// header.
bool AttachDialogHeader(wxWindow* dialog, const std::string& title, const std::string& description,
                        const wxIcon& icon);

// The one page of its kind inside a property sheet's window: made there once
// (Create() true), and made again for a sheet made anew or after the sheet
// that held it closed. Null without a window or when it cannot be made.
template <class Page>
Page* KeptSheetPage(wxWeakRef<Page>& kept, wxWindow* sheet)
{
    if (!sheet || !wxTheApp)
        return nullptr;
    if (!(kept && kept->GetParent() && wxGetTopLevelParent(kept.get()) == sheet)) {
        if (kept)
            kept->Destroy();
        auto* page = new Page(sheet);
        if (!page->Create()) {
            page->Destroy();
            return nullptr;
        }
        kept = page;
    }
    return kept.get();
}

// Runs build once, when window first shows or paints: a pane that starts
// hidden makes its controls when it is first opened, not at every start of
// the program.
void BuildWhenFirstShown(wxWindow* window, std::function<void()> build);

// The control of a template dialog or panel by its id, as its class; null
// when it is missing or of another class.
template <class C, class Template>
C* ControlOf(const Template& window, int id)
{
    return dynamic_cast<C*>(window.Item(id));
}

// Runs every event waiting (painting, timers, input) while a long step runs
// on the user-interface thread, so its progress window repaints and its
// Stop or Cancel answers; the caller keeps the other windows disabled.
void PumpPendingEvents();

// The password of a source file a command opens, asked of the person in a
// small modal dialog over the main window (the prompt a plug-in's entry hands
// to BPSetPasswordPrompt). `again` after a password that did not open it.
// False when cancelled, or without a window to show it in.
bool AskSourcePassword(const std::string& fileName, bool again, std::string& password);

// Appends the UTF-8 texts to a drop-down list; nothing without one.
void AppendChoices(wxChoice* choice, std::initializer_list<const char*> items);
// Selects item index of a drop-down list, the first item when index is out
// of its range.
void SelectOrFirst(wxChoice* choice, int index);

}  // namespace plugshell
