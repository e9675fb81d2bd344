#pragma once
// Number fields as a person meets them in a dialog, and the toolkit's own
// complaints while the dialogs show.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glib.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiSpinArrows.h"

namespace guitest {

// What is wrong with the number fields under parent: a spin button of the
// toolkit's (on this desktop a text box of its own beside the field's),
// arrows that take the keyboard's focus, or arrows without exactly one
// text box, the field's, just left of them on their row.
inline void NumberFieldFaults(wxWindow* parent, std::vector<std::string>& faults)
{
    const auto name = [](wxWindow* w) {
        return wxString(w->GetClassInfo()->GetClassName()).utf8_string() + " " +
               std::to_string(vq::ui::ProgramId(w->GetId()));
    };
    for (wxWindow* w : parent->GetChildren()) {
        if (!w->IsTopLevel())
            NumberFieldFaults(w, faults);
        if (!w->IsShown())
            continue;
        if (dynamic_cast<wxSpinButton*>(w) || dynamic_cast<wxSpinCtrl*>(w) || dynamic_cast<wxSpinCtrlDouble*>(w))
            faults.push_back(name(w) + " is a spin button with a text box of its own");
        auto* arrows = dynamic_cast<vq::ui::SpinArrows*>(w);
        if (!arrows)
            continue;
        if (arrows->AcceptsFocusFromKeyboard())
            faults.push_back(name(w) + " takes the Tab key");
        const wxRect r = arrows->GetRect();
        int boxes = 0;
        for (wxWindow* other : arrows->GetParent()->GetChildren()) {
            auto* box = dynamic_cast<wxTextCtrl*>(other);
            if (!box || !box->IsShown())
                continue;
            const wxRect b = box->GetRect();
            const bool onRow = b.y <= r.GetBottom() && b.GetBottom() >= r.y;
            const int gap = r.x - (b.GetRight() + 1);
            if (onRow && gap >= -1 && gap <= 8)
                ++boxes;
            if (b.Intersects(r) && gap < -1)
                faults.push_back(name(w) + " covers " + name(box));
        }
        if (boxes != 1)
            faults.push_back(name(w) + " has " + std::to_string(boxes) + " text boxes beside it");
    }
}

// The first arrows under parent that show; null when none does.
inline vq::ui::SpinArrows* FirstArrows(wxWindow* parent)
{
    for (wxWindow* w : parent->GetChildren()) {
        if (auto* arrows = dynamic_cast<vq::ui::SpinArrows*>(w); arrows && arrows->IsShownOnScreen())
            return arrows;
        if (!w->IsTopLevel())
            if (vq::ui::SpinArrows* found = FirstArrows(w))
                return found;
    }
    return nullptr;
}

// Keeps what the toolkit and its libraries report as critical or as a
// warning while it lives (the messages still go to the error output). Every
// message ends at the process's one writer: those logged as structured
// messages (GTK's own) reach nothing else, and those logged the old way get
// there through the default handler.
class ToolkitComplaints {
public:
    ToolkitComplaints()
    {
        // The writer can be set once in a process: it stays, and keeps what
        // comes while a keeper lives.
        static const bool writerSet = [] {
            g_log_set_writer_func(&Write, nullptr, nullptr);
            return true;
        }();
        (void)writerSet;
        Current() = this;
    }
    ~ToolkitComplaints() { Current() = nullptr; }
    ToolkitComplaints(const ToolkitComplaints&) = delete;
    ToolkitComplaints& operator=(const ToolkitComplaints&) = delete;

    // What came since the last look.
    std::vector<std::string> Take() { return std::exchange(mSeen, {}); }

private:
    static ToolkitComplaints*& Current()
    {
        static ToolkitComplaints* current = nullptr;
        return current;
    }
    static GLogWriterOutput Write(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data)
    {
        if (ToolkitComplaints* keeper = Current(); keeper && (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))) {
            std::string domain, message;
            for (gsize i = 0; i < count; ++i) {
                const std::string_view key(fields[i].key);
                const auto* value = static_cast<const char*>(fields[i].value);
                const std::string text = !value ? std::string()
                                         : fields[i].length < 0
                                             ? std::string(value)
                                             : std::string(value, static_cast<std::size_t>(fields[i].length));
                if (key == "GLIB_DOMAIN")
                    domain = text;
                else if (key == "MESSAGE")
                    message = text;
            }
            for (const char* watched : kDomains)
                if (domain == watched)
                    keeper->mSeen.push_back(domain + (level & G_LOG_LEVEL_CRITICAL ? "-CRITICAL " : "-WARNING ") +
                                            message);
        }
        return g_log_writer_default(level, fields, count, data);
    }

    static constexpr const char* kDomains[] = {"Gtk", "Gdk", "GLib-GObject", "GLib", "Pango"};
    std::vector<std::string> mSeen;
};

}  // namespace guitest
