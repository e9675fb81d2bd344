#include "plugins/Velto5_Optimizer/OptimizeDriver.h"

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "Libraries/ZURid/Utilities/pdf/BPSourceDoc.h"
#include "Libraries/ZURid/Utilities/pdf/CBPDoc.h"
#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Velto5_Optimizer/COptimizer.h"
#include "plugins/Velto5_Optimizer/OptimizeSettings.h"
#include "plugins/Velto5_Optimizer/OptimizerStrings.h"

namespace optimizer {

namespace {

using namespace vq::hft;
using plugshell::Atom;
using plugshell::Quietly;
using ZURID_NS::BPOpenCopyOf;

// The permission bit without which no copy is made: changing the document.
constexpr ASInt32 kPermitModify = 0x08;
constexpr const char* kCannotCreateDestination = "Can't create the destination file!";

// The filter of the save dialog without the class library's closing "||".
std::string SaveFilter()
{
    std::string filter = OptimizerText(kStrPdfFilter);
    while (!filter.empty() && filter.back() == '|')
        filter.pop_back();
    return filter;
}

// The save dialog; "" when cancelled.
std::string AskDestination(const std::string& proposed)
{
    const std::string filter = SaveFilter();
    AVFileDialogRec dialog{sizeof(AVFileDialogRec), 1, 0, 1, nullptr, proposed.c_str(), filter.c_str()};
    dialog.defaultExtension = "pdf";
    char* chosen = VqAVAppChooseFile(&dialog);
    if (!chosen)
        return {};
    std::string path = chosen;
    VqASMemFree(chosen);
    return path;
}

}  // namespace

std::string ProposeOptimizedName(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // Only a dot inside the file name starts its extension; one that opens
    // the name (".pdf") marks a hidden file.
    if (dot == std::string::npos || dot <= nameStart)
        return path + "_opt.pdf";
    return path.substr(0, dot) + "_opt.pdf";
}

bool OptimizeDocument(PDDoc doc, ASCab section, bool quiet)
{
    if (!doc)
        return false;
    try {
        if (!(VqPDDocGetPermissions(doc) & kPermitModify)) {
            plugshell::AlertNote(OptimizerText(kStrNoPermission));
            return false;
        }
    } catch (const CVqException&) {
    }
    std::string source;
    {
        CBPDoc wrapper(doc);
        source = wrapper.GetDisplayPath();
    }
    std::string chosen;
    try {
        chosen = AskDestination(ProposeOptimizedName(source));
    } catch (const CVqException&) {
        return false;
    }
    if (chosen.empty())
        return false;

    bool batch = false;
    if (section)
        Quietly([&] { batch = VqASCabGetBool(section, kKeyIsBatch, 0) != 0; });
    std::string error;
    bool shown = false;
    VqASPathName path = nullptr;
    try {
        path = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), chosen.c_str(), nullptr);
    } catch (const CVqException&) {
        path = nullptr;
    }
    if (!path) {
        error = OptimizerText(kStrPathFailed);
    } else {
        PDDoc copy = nullptr;
        // The copy is opened with the password that opened the document, so
        // an encrypted one reads plain and is saved with its security.
        if (chosen == source) {
            try {
                copy = BPOpenCopyOf(doc, path);
            } catch (const CVqException&) {
                error = OptimizerText(kStrPreparationFailed);
            }
        } else {
            // A failed copy leaves the destination as it was, and nothing
            // else is opened or written there.
            bool copied = false;
            try {
                const CBPFileSpec from(source.c_str());
                const CBPFileSpec to(chosen.c_str());
                copied = !source.empty() && from.Copy(to, 1, 0, 0);
            } catch (...) {
                copied = false;
            }
            if (!copied) {
                plugshell::AlertNote(kCannotCreateDestination);
            } else {
                try {
                    copy = BPOpenCopyOf(doc, path);
                } catch (const CVqException&) {
                    error = OptimizerText(kStrCopyFailed);
                }
            }
        }
        if (copy) {
            CBPDoc owner;
            owner.Attach(copy, true);
            {
                COptimizer run(section, copy);
                if (!run.Run())
                    error = run.GetErrorText();
                // Saved once more, so a run that ended early still writes
                // what it did.
                if (!batch)
                    run.Save();
                try {
                    shown = VqAVDocOpenFromFile(path, nullptr, nullptr) != nullptr;
                } catch (const CVqException&) {
                    error = OptimizerText(kStrPreparationFailed);
                }
            }
        }
        Quietly([&] { VqASFileSysReleasePath(nullptr, path); });
    }
    if (error.empty())
        return shown;
    if (!quiet)
        Quietly([&] { VqAVAlert(1, error.c_str(), OptimizerText(kStrCancel), nullptr, nullptr, 0); });
    return false;
}

}  // namespace optimizer
