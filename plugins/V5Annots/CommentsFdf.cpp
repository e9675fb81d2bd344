#include "plugins/V5Annots/CommentsFdf.h"

#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/hft/VqErrorCodes.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotsStrings.h"
#include "plugins/V5Annots/CommentOps.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;

constexpr ASUns16 kWriteCreate = kVqASFileModeWrite | kVqASFileModeCreate;  // 6
constexpr ASUns32 kFullSaveNoGarbage = 2;

std::string ErrorText(ASErrorCode code)
{
    std::vector<char> text(512, '\0');
    try {
        VqASGetErrorString(code, text.data(), static_cast<ASInt32>(text.size() - 1));
    } catch (const CVqException&) {
    }
    std::string message = text.data();
    if (message.empty())
        message = "The comments could not be exported.";
    return message;
}

VqASPathName PathName(const std::string& path)
{
    return VqASFileSysCreatePathName(nullptr, Atom("Cstring"), path.c_str(), nullptr);
}

// A new empty file beside target that only this process knows the name of;
// empty when the folder refuses it (errno tells why).
std::string NewTemporaryBeside(const std::string& target)
{
    const std::filesystem::path at(target);
    std::string pattern = (at.parent_path() / ("." + at.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return {};
    // The finished file gets the usual permissions, not mkstemp's private ones.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    return pattern;
}

// Saves fdf into the file at path (which exists); raises the core's error.
void SaveFdf(CosDoc fdf, const std::string& path)
{
    const VqASPathName name = PathName(path);
    VqASFile file = nullptr;
    ASErrorCode opened = 0;
    try {
        opened = VqASFileSysOpenFile(nullptr, name, kWriteCreate, &file);
    } catch (...) {
        VqASFileSysReleasePath(nullptr, name);
        throw;
    }
    VqASFileSysReleasePath(nullptr, name);
    if (opened != 0 || !file)
        throw CVqException::FromCode(opened != 0 ? opened : kVqErrCosWriteError);
    CosDocSaveParamsRec params{};
    params.size = sizeof(params);
    params.header = kFdfHeader;
    try {
        VqCosDocSaveWithParams(fdf, file, kFullSaveNoGarbage, &params);
    } catch (...) {
        VqASFileClose(file);
        throw;
    }
    // Closing flushes what is still buffered: a full device shows here.
    const ASErrorCode closed = VqASFileClose(file);
    if (closed != 0)
        throw CVqException::FromCode(closed);
}

}  // namespace

bool ExportCommentsToPath(PDDoc doc, const std::string& path)
{
    CosDoc fdf = nullptr;
    std::string temporary;
    try {
        ASInt32 count = 0;
        fdf = VqPDDocExportAnnotsToFDF(doc, nullptr, nullptr, nullptr, nullptr, nullptr, &count);
        temporary = NewTemporaryBeside(path);
        if (temporary.empty()) {
            const std::string reason = std::strerror(errno);
            VqCosDocClose(fdf);
            VqAVAlertNote(("The file \"" + path + "\" cannot be written: " + reason).c_str());
            return false;
        }
        SaveFdf(fdf, temporary);
        VqCosDocClose(fdf);
        fdf = nullptr;
        std::error_code error;
        std::filesystem::rename(temporary, path, error);
        if (error) {
            std::filesystem::remove(temporary, error);
            VqAVAlertNote(("The file \"" + path + "\" cannot be written: " + error.message()).c_str());
            return false;
        }
        return true;
    } catch (const CVqException& e) {
        if (fdf) {
            try {
                VqCosDocClose(fdf);
            } catch (const CVqException&) {
            }
        }
        if (!temporary.empty()) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
        }
        VqAVAlertNote(ErrorText(e.Code()).c_str());
        return false;
    }
}

bool ImportCommentsFromPath(PDDoc doc, const std::string& path)
{
    PDDoc fdf = nullptr;
    bool imported = false;
    try {
        const VqASPathName name = PathName(path);
        try {
            fdf = VqPDDocOpen(name, nullptr, nullptr, 0);
        } catch (...) {
            VqASFileSysReleasePath(nullptr, name);
            throw;
        }
        VqASFileSysReleasePath(nullptr, name);
        // A file without an FDF dictionary answers -1: it holds no comments
        // to exchange.
        imported = fdf && VqPDDocImportAnnotsFromFDF(doc, VqPDDocGetCosDoc(fdf), nullptr, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr) == 0;
    } catch (const CVqException&) {
        imported = false;
    }
    if (fdf) {
        try {
            VqPDDocClose(fdf);
        } catch (const CVqException&) {
        }
    }
    if (!imported) {
        try {
            VqAVAlertNote(AnnotsString(kStrImportError));
        } catch (const CVqException&) {
        }
    }
    return imported;
}

namespace {

PDDoc ActivePDDoc()
{
    const AVDoc doc = VqAVAppGetActiveDoc();
    return doc ? VqAVDocGetPDDoc(doc) : nullptr;
}

wxWindow* MainFrame()
{
    try {
        return static_cast<wxWindow*>(VqAVAppGetMainFrame());
    } catch (const CVqException&) {
        return nullptr;
    }
}

}  // namespace

void ExportComments(void*)
{
    try {
        if (!AnnotatingAllowed())
            return;
        const PDDoc doc = ActivePDDoc();
        if (!doc)
            return;
        vq::ui::FileDialogOptions options;
        options.save = true;
        options.overwritePrompt = true;
        options.title = AnnotsString(kStrExportComments);
        options.defaultExtension = "fdf";
        options.filter = kFdfFilter;
        std::vector<std::string> paths;
        if (!vq::ui::RunFileDialog(MainFrame(), options, paths) || paths.empty())
            return;
        ExportCommentsToPath(doc, paths.front());
    } catch (const CVqException&) {
    }
}

void ImportComments(void*)
{
    try {
        if (!AnnotatingAllowed())
            return;
        const PDDoc doc = ActivePDDoc();
        if (!doc)
            return;
        vq::ui::FileDialogOptions options;
        options.mustExist = true;
        options.title = AnnotsString(kStrImportComments);
        options.filter = kFdfFilter;
        std::vector<std::string> paths;
        if (!vq::ui::RunFileDialog(MainFrame(), options, paths) || paths.empty())
            return;
        ImportCommentsFromPath(doc, paths.front());
    } catch (const CVqException&) {
    }
}

}  // namespace v5annots
