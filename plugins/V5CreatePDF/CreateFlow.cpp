#include "plugins/V5CreatePDF/CreateFlow.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "Libraries/ZURid/Utilities/pdf/BPSourceDoc.h"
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
    std::unique_ptr<CreateProgress> progress = gProgressMaker ? gProgressMaker() : plugshell::MakeProgressWindow();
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
    // Enter saves at once; an existing file is asked about, as every save
    // does, and the answer is where the result goes.
    const SplitPath s = Split(path);
    const std::string name = s.base.empty() ? std::string() : s.folder + s.base + ".pdf";
    AVFileDialogRec dialog{sizeof(AVFileDialogRec), 1, 0, 1, nullptr, name.empty() ? nullptr : name.c_str(),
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

namespace {

// The input among inputs that path names (another spelling or a link
// included); empty when none.
std::string InputNamedBy(const std::string& path, const std::vector<std::string>& inputs)
{
    for (const std::string& input : inputs) {
        bool same = input == path;
        if (!same && vq::sys::Exists(path))
            vq::sys::SameFile(path, input, same);
        if (same)
            return input;
    }
    return {};
}

// The files of list but path.
std::vector<std::string> OthersThan(const std::string& path, const std::vector<std::string>& list)
{
    std::vector<std::string> others;
    for (const std::string& file : list)
        if (file != path)
            others.push_back(file);
    return others;
}

// AskSaveName until the person names a file that is none of inputs, which
// are read while the result is written: 1 with path the name, 0 when the
// dialog was cancelled.
ASInt16 AskOutputName(std::string& path, const std::vector<std::string>& inputs)
{
    for (;;) {
        std::string chosen = path;
        if (AskSaveName(chosen) != 1)
            return 0;
        const std::string input = InputNamedBy(chosen, inputs);
        if (input.empty()) {
            path = chosen;
            return 1;
        }
        AlertNote(FileNameOf(input) + " is one of the files being read: the PDF file cannot be written over it. "
                                      "Choose another name.");
    }
}

// Tells, once, why a file of the list was not made into a PDF file and
// asks whether the run goes on without it; false when the person stops
// the run there.
bool LeaveOutAndGoOn(const std::string& why)
{
    constexpr ASInt32 kQuestionIcon = 4;
    const std::string text = why + "\n\nLeave this file out and go on with the others?";
    ASInt32 answer = 2;
    try {
        answer = VqAVAlert(kQuestionIcon, text.c_str(), "&Leave It Out", "&Stop", nullptr, 0);
    } catch (const CVqException&) {
    }
    return answer == 1;
}

// Why a listed PDF file cannot be combined, naming it; empty when it opens
// and its pages may be taken.
std::string PdfRefusal(const std::string& path)
{
    const ZURID_NS::BPSourceDoc source(path);
    if (source.Doc())
        return {};
    return source.Refusal().empty() ? "The file \"" + FileNameOf(path) + "\" cannot be opened." : source.Refusal();
}

}  // namespace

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
    // A file that fails is told of once, below, with the choice to go on.
    converter.SetAlertFailures(false);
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
    // are known without asking: it starts once, not once a file. The
    // progress names each file as the office program takes it up.
    if (combine || place != 0) {
        std::vector<std::string> others;
        for (const std::string& path : files)
            if (Lower(Split(path).extension) != ".pdf")
                others.push_back(path);
        if (others.size() > 1) {
            converter.ConvertAhead(others, [&](const std::string& input) {
                const auto at = std::find(files.begin(), files.end(), input);
                const SplitPath s = Split(input);
                progress->SetText(Format1026(static_cast<int>(at - files.begin()) + 1, count, s.base + s.extension));
                progress->SetPos(static_cast<int>(at - files.begin()));
            });
        }
    }

    std::vector<std::string> results;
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
                MakeUniqueName(output);
            } else {
                output = s.folder + s.base + ".pdf";
                // Not onto any file of the list: one later in it would be
                // written over before it is read.
                if (place == 0 && AskOutputName(output, files) != 1)
                    continue;
                if (place == 1)
                    output = InFolder(folder, s.base + ".pdf");
                // A name the person chose is written as chosen (the dialog
                // asked before a file there was replaced); the others never
                // take the place of a file.
                if (place != 0)
                    MakeUniqueName(output);
            }
            // The bar and its percentage count the files done: i - 1 while
            // file i is converted.
            progress->SetText(Format1026(i, count, s.base + s.extension));
            progress->SetPos(i - 1);
            const bool made = converter.ConvertFile(path, output);
            // What the converter did not write is left out of the merge
            // and of what opens; an older file the person chose to replace
            // stays as it was and is no result.
            if (!made || !Written(output)) {
                // Given up by the person: the next look at Stop ends the run.
                if (converter.Cancelled())
                    continue;
                const std::string why = converter.LastFailure().empty() ? "No PDF file was made of it."
                                                                        : converter.LastFailure();
                if (!LeaveOutAndGoOn(s.base + s.extension + " could not be made into a PDF file.\n\n" + why))
                    return;
                continue;
            }
            results.push_back(output);
            continue;
        }
        if (combine) {
            // Each file is opened before anything is merged: one that
            // cannot be is told of now, not as a merge that failed.
            const std::string refusal = PdfRefusal(path);
            if (!refusal.empty()) {
                if (!LeaveOutAndGoOn(refusal))
                    return;
                continue;
            }
            results.push_back(path);
            continue;
        }
        std::string output = path;
        // Its own name keeps it where it is; another file of the list is
        // never its copy's place.
        if (place == 0 && AskOutputName(output, OthersThan(path, files)) != 1)
            continue;
        if (place == 1)
            output = InFolder(folder, s.base + ".pdf");
        bool same = output == path;
        if (!same && vq::sys::Exists(output))
            vq::sys::SameFile(output, path, same);
        if (!same) {
            // Never onto a file that is there already unless the person
            // chose it: that file would be opened as the result.
            if (place != 0)
                MakeUniqueName(output);
            if (!vq::sys::CopyFile(path, output, place != 0)) {
                if (!LeaveOutAndGoOn(s.base + s.extension + " could not be copied to " + output + "."))
                    return;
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

    std::string combined;
    if (combine) {
        if (results.empty())
            return;
        // The name proposed is the one a chosen folder gets, beside the
        // first file listed.
        combined = InFolder(place == 1 ? model.Folder() : Split(files.front()).folder, "binder.pdf");
        if (place == 1)
            MakeUniqueName(combined);
        else if (AskOutputName(combined, files) != 1)
            return;
        const int r = static_cast<int>(results.size());
        // The merges, r - 1 of them, counted as they are done.
        progress->SetRange(0, std::max(r - 1, 1));
        progress->SetPos(0);
        if (r == 1) {
            // One file left of the list: it is the combined file.
            if (!vq::sys::CopyFile(results.front(), combined, place == 1)) {
                AlertNote("Could not write " + combined + ".");
                return;
            }
        } else {
            // A merge that fails leaves out the file it could not read; the
            // person may stop there, keeping what was merged so far. Until a
            // merge has read its first file the chain holds nothing: one
            // whose first file is refused starts again from its second.
            std::string start = results[0];  // the chain's first file while it holds none
            bool goOn = true;
            int counter = 0;
            for (std::size_t k = 1; goOn && k < results.size(); ++k) {
                if (progress->CheckStop()) {
                    // What was merged so far stays on disk.
                    converter.FinishMerges();
                    return;
                }
                ++counter;
                progress->SetText(CreatePDFText(kStrCombining));
                progress->SetPos(counter - 1);
                const std::string first = start.empty() ? combined : start;
                converter.MergeFiles(first, results[k], combined);
                if (converter.LastFailure().empty()) {
                    start.clear();
                    continue;
                }
                const bool firstRefused = converter.FirstFileRefused();
                goOn = LeaveOutAndGoOn(FileNameOf(firstRefused ? first : results[k]) + " could not be combined.\n\n" +
                                       converter.LastFailure());
                start = firstRefused ? results[k] : std::string();
            }
            // The last file alone was left of the chain: it is the combined
            // file.
            if (goOn && !start.empty() && !vq::sys::CopyFile(start, combined, place == 1)) {
                AlertNote("Could not write " + combined + ".");
                return;
            }
            converter.FinishMerges();
            if (!converter.LastFailure().empty()) {
                progress.reset();
                AlertNote(FileNameOf(combined) + " could not be written.\n\n" + converter.LastFailure());
                return;
            }
            if (!goOn)
                return;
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
            AlertNote("The PDF file " + result + " could not be opened.");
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
