#include "plugins/V5CreatePDF/CreateFlow.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysPath.h"
#include "platform/sys/VqSysShell.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5CreatePDF/CreateDialog.h"
#include "plugins/V5CreatePDF/CreateDialogUi.h"
#include "plugins/V5CreatePDF/CreatePDFConverter.h"
#include "plugins/V5CreatePDF/CreatePDFStrings.h"

namespace v5createpdf {

namespace {

using namespace vq::hft;
using plugshell::Atom;
using plugshell::OrIfMissing;

CreateDialogRunner gDialogRunner;
ProgressMaker gProgressMaker;

constexpr const char* kSaveFilter = "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*";
constexpr const char* kOpenFailed = "Error openning created file";

using plugshell::AlertNote;

struct SplitPath {
    std::string folder;  // with its trailing separator; empty for a bare name
    std::string base;
    std::string extension;  // with its dot; empty without one
};

SplitPath Split(const std::string& path)
{
    SplitPath s;
    const std::size_t slash = path.find_last_of('/');
    s.folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        s.base = name;
    } else {
        s.base = name.substr(0, dot);
        s.extension = name.substr(dot);
    }
    return s;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string InFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// A file the converter wrote: there and not empty. An empty one it left is
// removed.
bool Written(const std::string& path)
{
    vq::sys::ItemInfo info;
    if (!vq::sys::GetItemInfo(path, info) || info.isFolder)
        return false;
    if (info.size > 0)
        return true;
    vq::sys::DeleteFile(path);
    return false;
}

// Stands in for the window where none can be made: the run goes on.
class NoProgress : public CreateProgress {
public:
    void SetRange(int, int) override {}
    int SetPos(int pos) override
    {
        const int old = mPos;
        mPos = pos;
        return old;
    }
    void SetText(const std::string&) override {}
    bool CheckStop() override { return false; }

private:
    int mPos = 0;
};

}  // namespace

std::unique_ptr<CreateProgress> MakeProgress()
{
    std::unique_ptr<CreateProgress> progress = gProgressMaker ? gProgressMaker() : MakeProgressWindow();
    if (!progress)
        progress = std::make_unique<NoProgress>();
    return progress;
}

namespace {

bool RunDialog(CreateDialogModel& model) { return gDialogRunner ? gDialogRunner(model) : RunCreateDialog(model); }

std::string Format1026(int i, int n, const std::string& name)
{
    const char* format = CreatePDFText(kStrConvertingFile);
    const int size = std::snprintf(nullptr, 0, format, i, n, name.c_str());
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0)
        std::snprintf(text.data(), text.size() + 1, format, i, n, name.c_str());
    return text;
}

// Opens path in a viewer window; false when that raised.
bool OpenInViewer(const std::string& path)
{
    VqASPathName name = nullptr;
    bool opened = true;
    try {
        name = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), path.c_str(), nullptr);
        if (!name)
            VqASRaiseError(0x40000001);
        VqAVDocOpenFromFile(name, nullptr, nullptr);
    } catch (const CVqException&) {
        opened = false;
    }
    if (name) {
        try {
            VqASFileSysReleasePath(nullptr, name);
        } catch (const CVqException&) {
        }
    }
    return opened;
}

}  // namespace

void SetCreateDialogRunner(CreateDialogRunner runner) { gDialogRunner = std::move(runner); }
void SetProgressMaker(ProgressMaker maker) { gProgressMaker = std::move(maker); }

void MakeUniqueName(std::string& path)
{
    const SplitPath s = Split(path);
    for (int n = 1; vq::sys::Exists(path); ++n)
        path = s.folder + s.base + "(" + std::to_string(n) + ")" + s.extension;
}

ASInt16 AskSaveName(std::string& path)
{
    // The dialog opens in the path's folder with its name typed in, so
    // Enter saves at once.
    const SplitPath s = Split(path);
    const std::string name = s.base.empty() ? std::string() : s.folder + s.base + ".pdf";
    AVFileDialogRec dialog{sizeof(AVFileDialogRec), 1, 0, 0, nullptr, name.empty() ? nullptr : name.c_str(),
                           kSaveFilter};
    dialog.defaultExtension = "pdf";
    char* chosen = nullptr;
    try {
        chosen = VqAVAppChooseFile(&dialog);
    } catch (const CVqException&) {
        return 0;
    }
    if (!chosen)
        return 0;
    const std::string answer = chosen;
    VqASMemFree(chosen);
    if (answer.empty())
        return 0;
    path = answer;
    return 1;
}

void CreateOrCombineFiles(bool combineRequested, const std::vector<std::string>& initial)
{
    const ASCab section = OrIfMissing([] { return VqAVAppGetPreferenceSection("kCreatePDF"); }, ASCab{});
    // Without the program's section the dialog keeps a cab of its own: the
    // mode goes there.
    CreateDialogModel model(section, initial);
    VqASCabPutBool(model.Section(), "kCreatePDFCombineFiles", combineRequested ? 1 : 0);
    if (!RunDialog(model))
        return;
    const std::vector<std::string>& files = model.Files();
    const ASCab options = model.Section();

    auto cabInt = [&](const char* key, int fallback) { return options ? VqASCabGetInt(options, key, fallback) : fallback; };
    CCreatePDF_Converter converter(static_cast<ASInt16>(cabInt("kCreatePDFConversionPreset", 0)));
    const bool combine = combineRequested && files.size() > 1;
    const bool openAfter = options && VqASCabGetBool(options, "kCreatePDFOpenAfterCreation", 0) != 0;
    const int place = cabInt("kCreatePDFOutputDirType", 0);
    const ASCab prefs = OrIfMissing([] { return VqAVAppGetPreferenceSection("kPreferences"); }, ASCab{});
    converter.SetAttachSource(prefs && VqASCabGetBool(prefs, "kPrefCreatePDFAttachSourceFile", 0) != 0 ? 1 : 0);

    const std::string folder = combine ? vq::sys::TempDir() : place == 1 ? model.Folder() : std::string();
    if (combine && folder.empty()) {
        AlertNote("The temporary folder cannot be used: no file was combined.");
        return;
    }
    const int count = static_cast<int>(files.size());
    std::unique_ptr<CreateProgress> progress = MakeProgress();
    progress->SetRange(0, std::max(count, 1));
    progress->SetPos(0);
    // Stop ends a conversion under way too, not only the run before the
    // next file: the office program may take a minute.
    const ConversionWaitScope wait([&progress] { return !progress || progress->Waiting(); });

    // Office files in one run of the office program where their outputs
    // are known without asking: it starts once, not once a file.
    if (combine || place != 0) {
        std::vector<std::string> others;
        for (const std::string& path : files)
            if (Lower(Split(path).extension) != ".pdf")
                others.push_back(path);
        if (others.size() > 1) {
            const SplitPath s = Split(others.front());
            const auto at = std::find(files.begin(), files.end(), others.front());
            progress->SetText(Format1026(static_cast<int>(at - files.begin()) + 1, count, s.base + s.extension));
            converter.ConvertAhead(others);
        }
    }

    std::vector<std::string> results;
    std::vector<std::string> failed;
    int i = 0;
    for (const std::string& path : files) {
        ++i;
        if (progress->CheckStop())
            return;
        const SplitPath s = Split(path);
        if (Lower(s.extension) != ".pdf") {
            std::string output;
            if (combine) {
                output = InFolder(folder, s.base + ".pdf");
            } else {
                output = s.folder + s.base + ".pdf";
                if (place == 0 && AskSaveName(output) != 1)
                    continue;
                if (place == 1)
                    output = InFolder(folder, s.base + ".pdf");
            }
            // The bar and its percentage count the files done: i - 1 while
            // file i is converted.
            progress->SetText(Format1026(i, count, s.base + s.extension));
            progress->SetPos(i - 1);
            MakeUniqueName(output);
            converter.ConvertFile(path, output);
            // What the converter did not write is left out of the merge
            // and of what opens; the person is told below.
            if (!Written(output)) {
                failed.push_back(s.base + s.extension);
                continue;
            }
            results.push_back(output);
            continue;
        }
        std::string output = path;
        if (!combine) {
            if (place == 0 && AskSaveName(output) != 1)
                continue;
            if (place == 1)
                output = InFolder(folder, s.base + ".pdf");
        }
        bool same = output == path;
        if (!same && vq::sys::Exists(output))
            vq::sys::SameFile(output, path, same);
        if (!same) {
            // Never onto a file that is there already: that file would be
            // opened as the result.
            MakeUniqueName(output);
            if (!vq::sys::CopyFile(path, output, true)) {
                failed.push_back(s.base + s.extension);
                continue;
            }
        }
        results.push_back(output);
    }
    // A conversion given up at the last file ends the run here: it did not
    // fail.
    if (progress->CheckStop())
        return;
    progress->SetPos(count);
    if (!failed.empty()) {
        std::string text = "These files could not be made into PDF files:";
        for (const std::string& name : failed)
            text += "\n" + name;
        AlertNote(text);
    }

    std::string combined;
    if (combine) {
        // The name proposed is the one a chosen folder gets, beside the
        // first file listed.
        combined = InFolder(place == 1 ? model.Folder() : Split(files.front()).folder, "binder.pdf");
        if (place != 1 && AskSaveName(combined) != 1)
            return;
        if (results.empty())
            return;
        MakeUniqueName(combined);
        const int r = static_cast<int>(results.size());
        // The merges, r - 1 of them, counted as they are done.
        progress->SetRange(0, std::max(r - 1, 1));
        progress->SetPos(0);
        if (r == 1) {
            // One file left of the list: it is the combined file.
            if (!vq::sys::CopyFile(results.front(), combined, true)) {
                AlertNote("Could not write " + combined + ".");
                return;
            }
        } else {
            int counter = 1;
            if (progress->CheckStop())
                return;
            progress->SetText(CreatePDFText(kStrCombining));
            progress->SetPos(counter - 1);
            converter.MergeFiles(results[0], results[1], combined);
            for (std::size_t k = 2; k < results.size(); ++k) {
                if (progress->CheckStop()) {
                    // What was merged so far stays on disk.
                    converter.FinishMerges();
                    return;
                }
                ++counter;
                progress->SetText(CreatePDFText(kStrCombining));
                progress->SetPos(counter - 1);
                converter.MergeFiles(combined, results[k], combined);
            }
            converter.FinishMerges();
            progress->SetPos(counter);
        }
    }

    // The progress window goes before viewer windows open.
    progress.reset();
    if (!openAfter)
        return;
    if (combine) {
        OpenInViewer(combined);
        return;
    }
    for (const std::string& result : results)
        if (!OpenInViewer(result))
            AlertNote(kOpenFailed);
}

void CombineListedFiles(const char* const* paths, ASInt32 count)
{
    std::vector<std::string> list;
    for (ASInt32 k = 0; paths && k < count; ++k)
        if (paths[k])
            list.emplace_back(paths[k]);
    try {
        CreateOrCombineFiles(true, list);
    } catch (const CVqException&) {
    }
}

}  // namespace v5createpdf
