#pragma once
// The open, save, colour and font dialogs of the desktop. Tests replace them
// with hooks, so code that asks for a file runs without a person at the
// screen.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class wxWindow;

namespace vq::ui {

struct FileDialogOptions {
    bool save = false;
    bool mustExist = false;         // open: the chosen file must exist
    bool overwritePrompt = false;   // save: ask before replacing a file
    bool multiple = false;          // open: several files
    std::string title;              // empty: the desktop's own
    std::string folder;             // initial folder; empty: the current one
    std::string initialName;
    std::string defaultExtension;   // without the dot; added to a name that has none
    // Filter pairs as the dialogs write them: "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*".
    std::string filter;
    // A button of the dialog's own (its text; empty: none) that runs
    // onExtraButton while the dialog stays open. A test hook presses it by
    // calling onExtraButton.
    std::string extraButton;
    std::function<void()> onExtraButton;
};

// The chosen paths (UTF-8); false when the user cancelled.
bool RunFileDialog(wxWindow* parent, const FileDialogOptions& options, std::vector<std::string>& paths);

// colour: 0xRRGGBB, in and out; false when cancelled.
bool ChooseColour(wxWindow* parent, std::uint32_t& rgb);

// Given the colour the dialog would open on (0xRRGGBB); sets the chosen one
// and answers true for OK. While set, ChooseColour calls it; an empty hook
// restores the dialog.
using ColourDialogHook = std::function<bool(std::uint32_t& rgb)>;
void SetColourDialogHook(ColourDialogHook hook);

struct FontChoice {
    std::string face;
    int points = 10;
    int weight = 400;
    bool italic = false;
};
bool ChooseFont(wxWindow* parent, FontChoice& font);

using FileDialogHook = std::function<bool(const FileDialogOptions&, std::vector<std::string>& paths)>;
// While set, RunFileDialog calls the hook; an empty hook restores the dialog.
void SetFileDialogHook(FileDialogHook hook);

// The desktop's folder chooser, opened on the folder path names (when it
// exists). On OK path becomes the chosen folder and the answer is true; on
// cancel path keeps its text.
bool RunFolderDialog(wxWindow* parent, const std::string& title, std::string& path);

// Given the path the dialog would open on; fills chosen and answers true for
// OK. While set, RunFolderDialog calls it; an empty hook restores the dialog.
using FolderDialogHook = std::function<bool(const std::string& start, std::string& chosen)>;
void SetFolderDialogHook(FolderDialogHook hook);

}  // namespace vq::ui
