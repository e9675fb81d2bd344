/*
 * Shows the desktop's file, folder, colour and font dialogs and hands the answers back as UTF-8
 * strings and plain numbers. The file, folder and colour functions first look for a hook kept for
 * the whole process and, while one is set, open no window; the font dialog has no hook.
 * ModalParent picks the owner of each dialog. A cancelled dialog gives false and leaves the
 * caller's folder, colour or font as it was, but the list of file paths is emptied at the start in
 * either case.
 */
#include "platform/ui/VqUiCommonDialogs.h"

#include <string>
#include <vector>

#include <wx/colordlg.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filedlgcustomize.h>
#include <wx/fontdlg.h>

#include "platform/ui/VqUiMessageBox.h"

namespace vq::ui {
namespace {

// Made at first use, so it exists whatever the order of static initialisation; the reference lets
// the setter replace it.
FileDialogHook& FileHook()
{
    static FileDialogHook hook;
    return hook;
}

FolderDialogHook& FolderHook()
{
    static FolderDialogHook hook;
    return hook;
}

ColourDialogHook& ColourHook()
{
    static ColourDialogHook hook;
    return hook;
}

// The options' own button in the desktop's dialog.
class ExtraButtonHook : public wxFileDialogCustomizeHook {
public:
    // Keeps a reference, so the options must outlive the dialog's run.
    explicit ExtraButtonHook(const FileDialogOptions& options) : mOptions(options) {}
    void AddCustomControls(wxFileDialogCustomize& customizer) override
    {
        wxFileDialogButton* button = customizer.AddButton(wxString::FromUTF8(mOptions.extraButton));
        // Called without a test: RunFileDialog installs this hook only when both the text and the
        // function are there.
        button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { mOptions.onExtraButton(); });
    }

private:
    const FileDialogOptions& mOptions;
};

// The filter as the toolkit takes it: description and pattern pairs joined
// by '|', with nothing after the last pattern. Filters written for the
// other desktop end in "|" or "||", which the toolkit's parser asserts on;
// pairs without a pattern are dropped.
wxString ToolkitWildcard(const std::string& filter)
{
    // A bare pattern such as "*.pdf" is passed on as it is.
    if (filter.find('|') == std::string::npos)
        return filter.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : wxString::FromUTF8(filter);
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    std::string joined;
    // "PDF|*.pdf|" splits into three parts, and the last, having no partner, is not reached.
    // "PDF|*.pdf||" splits into four, and the second pair is dropped for its empty pattern. Both
    // give "PDF|*.pdf".
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i + 1].empty())
            continue;
        if (!joined.empty())
            joined += '|';
        // A pair without a description shows its pattern instead.
        joined += (parts[i].empty() ? parts[i + 1] : parts[i]) + '|' + parts[i + 1];
    }
    return joined.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : wxString::FromUTF8(joined);
}

}  // namespace

void SetColourDialogHook(ColourDialogHook hook) { ColourHook() = std::move(hook); }

void SetFileDialogHook(FileDialogHook hook) { FileHook() = std::move(hook); }

void SetFolderDialogHook(FolderDialogHook hook) { FolderHook() = std::move(hook); }

bool RunFolderDialog(wxWindow* parent, const std::string& title, std::string& path)
{
    std::string chosen;
    bool ok = false;
    if (FolderHook()) {
        // The hook fills a separate string, so path changes only after a successful choice.
        ok = FolderHook()(path, chosen);
    } else {
        const wxString prompt = title.empty() ? wxString(wxDirSelectorPromptStr) : wxString::FromUTF8(title);
        wxDirDialog dialog(ModalParent(parent), prompt, wxString::FromUTF8(path), wxDD_DEFAULT_STYLE | wxDD_NEW_DIR_BUTTON);
        ok = dialog.ShowModal() == wxID_OK;
        if (ok)
            chosen = dialog.GetPath().utf8_string();
    }
    // A folder without a path (nothing chosen) leaves the text as it was.
    if (!ok || chosen.empty())
        return false;
    path = chosen;
    return true;
}

bool RunFileDialog(wxWindow* parent, const FileDialogOptions& options, std::vector<std::string>& paths)
{
    paths.clear();
    // The hook's paths are returned as given: no default extension is added to them.
    if (FileHook())
        return FileHook()(options, paths);
    // Options that do not suit the mode are ignored, such as multiple when saving.
    long style = options.save ? wxFD_SAVE : wxFD_OPEN;
    if (options.mustExist && !options.save)
        style |= wxFD_FILE_MUST_EXIST;
    if (options.overwritePrompt && options.save)
        style |= wxFD_OVERWRITE_PROMPT;
    if (options.multiple && !options.save)
        style |= wxFD_MULTIPLE;
    const wxString title = options.title.empty() ? wxString(wxFileSelectorPromptStr) : wxString::FromUTF8(options.title);
    const wxString filter = ToolkitWildcard(options.filter);
    wxFileDialog dialog(ModalParent(parent), title, wxString::FromUTF8(options.folder), wxString::FromUTF8(options.initialName),
                        filter, style);
    ExtraButtonHook extra(options);
    if (!options.extraButton.empty() && options.onExtraButton)
        dialog.SetCustomizeHook(extra);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    wxArrayString chosen;
    // The toolkit's GetPath is not meant for a dialog with multiple selection, so that case asks
    // for the list.
    if (options.multiple && !options.save)
        dialog.GetPaths(chosen);
    else
        chosen.Add(dialog.GetPath());
    for (const wxString& p : chosen) {
        std::string path = p.utf8_string();
        if (!options.defaultExtension.empty()) {
            // A dot before the last slash belongs to a folder: with "pdf", "/a.b/report" becomes
            // "/a.b/report.pdf", while "/a/report.v2" stays.
            const std::size_t slash = path.rfind('/');
            const std::size_t dot = path.rfind('.');
            if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                path += "." + options.defaultExtension;
        }
        paths.push_back(std::move(path));
    }
    return !paths.empty();
}

bool ChooseColour(wxWindow* parent, std::uint32_t& rgb)
{
    if (ColourHook())
        return ColourHook()(rgb);
    wxColourData data;
    // Red is the high byte here, the reverse of the order the colour button stores.
    data.SetColour(wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    wxColourDialog dialog(ModalParent(parent), &data);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    const wxColour c = dialog.GetColourData().GetColour();
    rgb = (static_cast<std::uint32_t>(c.Red()) << 16) | (c.Green() << 8) | c.Blue();
    return true;
}

bool ChooseFont(wxWindow* parent, FontChoice& font)
{
    wxFontData data;
    data.SetInitialFont(wxFont(wxFontInfo(font.points)
                                   .FaceName(wxString::FromUTF8(font.face))
                                   .Weight(font.weight)
                                   .Italic(font.italic)));
    wxFontDialog dialog(ModalParent(parent), data);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    const wxFont chosen = dialog.GetFontData().GetChosenFont();
    font.face = chosen.GetFaceName().utf8_string();
    // A whole number of points: a fractional size chosen in the dialog is not kept.
    font.points = chosen.GetPointSize();
    font.weight = chosen.GetNumericWeight();
    // A slanted style, which the toolkit tells apart from italic, counts as upright.
    font.italic = chosen.GetStyle() == wxFONTSTYLE_ITALIC;
    return true;
}

}  // namespace vq::ui
