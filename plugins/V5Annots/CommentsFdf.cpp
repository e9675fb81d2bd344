/*
 * Moves comments between a document and FDF files. The two menu commands check that annotating is
 * allowed, find the active document, run the file dialog and pass the first chosen path to the
 * function that does the work. Those functions own the FDF document they open, close it again and
 * tell the user about a failure themselves, which is why the commands ignore their results.
 */
#include "plugins/V5Annots/CommentsFdf.h"

#include <vector>

#include "Libraries/ZURid/Utilities/pdf/BPFdfFile.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotsStrings.h"
#include "plugins/V5Annots/CommentOps.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;

// The buffer starts as zeros and the core is told of 511 of its 512 bytes, so the text is
// terminated in any case. If the lookup raises or yields nothing, the general sentence stands in
// and the alert is never blank.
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

// The caller owns the path name and has to release it.
VqASPathName PathName(const std::string& path)
{
    return VqASFileSysCreatePathName(nullptr, Atom("Cstring"), path.c_str(), nullptr);
}

}  // namespace

bool ExportCommentsToPath(PDDoc doc, const std::string& path)
{
    CosDoc fdf = nullptr;
    try {
        ASInt32 count = 0;
        fdf = VqPDDocExportAnnotsToFDF(doc, nullptr, nullptr, nullptr, nullptr, nullptr, &count);
        // An empty answer means the file was written; otherwise the text is the reason, shown
        // below with the path.
        const std::string refused = zurid::SaveFdfReplacing(fdf, path, kFdfHeader);
        VqCosDocClose(fdf);
        // Cleared so that the handler below does not close the document again if the alert raises.
        fdf = nullptr;
        if (!refused.empty()) {
            VqAVAlertNote(("The file \"" + path + "\" cannot be written: " + refused).c_str());
            return false;
        }
        return true;
    } catch (const CVqException& e) {
        // Set only when saving or closing raised; a failed export leaves it null. A further error
        // while closing is swallowed so that the first one is reported.
        if (fdf) {
            try {
                VqCosDocClose(fdf);
            } catch (const CVqException&) {
            }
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
            // The path name is released whether or not the open succeeds; the error then goes on
            // to the outer handler, which turns it into a failed import.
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
    // Closed before the alert, so the file is not held open while the message waits for the user.
    // An error here does not change the result.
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

// An error gives a null parent, so the file dialog can still be tried without the frame.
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
        // A dialog that succeeds but returns no path is treated like a cancelled one.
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
