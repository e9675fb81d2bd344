#include "savedialog/SaveDialog.h"

#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>

#include "platform/ui/VqUiCommonDialogs.h"

namespace veltosd {
namespace {

constexpr const char* kNothing = "nothing";

// The last answer, which the caller reads after the call returns.
std::string& Answer()
{
    static std::string answer;
    return answer;
}

std::string TextAt(const char** arg) { return *arg ? std::string(*arg) : std::string(); }

// A caller with no toolkit of its own gets one that stays for the rest of
// the process: the toolkit cannot be started twice in one process.
bool ToolkitReady()
{
    if (wxTheApp)
        return true;
    static bool started = false;
    if (started)
        return wxTheApp != nullptr;
    started = true;
    static char programName[] = "veltosd";
    static char* argv[] = {programName, nullptr};
    int argc = 1;
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv))
        return false;
    return wxTheApp && wxTheApp->CallOnInit();
}

}  // namespace

const char* ShowSaveDialog(const char** folder, const char** name, const char** title, const char** defext,
                           const char** filter)
{
    try {
        if (!folder || !name || !title || !defext || !filter)
            return nullptr;
        vq::ui::FileDialogOptions options;
        options.save = true;
        options.overwritePrompt = false;
        options.folder = TextAt(folder);
        options.initialName = TextAt(name);
        options.title = TextAt(title);
        options.defaultExtension = TextAt(defext);
        // Callers write the extension with or without its dot.
        if (!options.defaultExtension.empty() && options.defaultExtension.front() == '.')
            options.defaultExtension.erase(0, 1);
        options.filter = TextAt(filter);
        if (!ToolkitReady())
            return nullptr;
        std::vector<std::string> paths;
        const bool chosen = vq::ui::RunFileDialog(nullptr, options, paths) && !paths.empty();
        Answer() = chosen ? paths.front() : kNothing;
        return Answer().c_str();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace veltosd
