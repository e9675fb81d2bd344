/*
 * Takes the Split button from the active document to finished part files. The command checks the
 * document, lets the installed dialog fill the request, and hands that request to RunSplit, which
 * makes the engine for the chosen method and runs it; the user is then told how many parts there
 * are and in which folder. The dialog is reached through a single function pointer, so
 * SetSplitDialog has to be called first: without it the command ends after its checks.
 */
#include "plugins/V5PageEdit/SplitCommand.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5PageEdit/PageEditGlobal.h"
#include "plugins/V5PageEdit/PageEditStrings.h"
#include "plugins/V5PageEdit/SplitEngine.h"
#include "plugins/V5PageEdit/SplitEngineBookmarks.h"
#include "plugins/V5PageEdit/SplitEngineByRange.h"

namespace pageedit {

using namespace vq::hft;

namespace {

SplitDialog gSplitDialog = nullptr;

// The request when the host has no section: a cab of this run alone.
class OwnedCab {
public:
    OwnedCab() = default;
    ~OwnedCab()
    {
        // An exception that leaves a destructor ends the program, so a failed destroy is dropped
        // here.
        try {
            if (mCab)
                VqASCabDestroy(mCab);
        } catch (...) {
        }
    }
    OwnedCab(const OwnedCab&) = delete;
    OwnedCab& operator=(const OwnedCab&) = delete;
    ASCab Make()
    {
        mCab = VqASCabNew();
        return mCab;
    }

private:
    ASCab mCab = nullptr;
};

}  // namespace

void SetSplitDialog(SplitDialog dialog) { gSplitDialog = dialog; }

void SplitCommand(void*)
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        const PDDoc pdDoc = doc ? VqAVDocGetPDDoc(doc) : nullptr;
        if (!pdDoc)
            return;
        if (VqPDDocGetNumPages(pdDoc) <= 1) {
            VqAVAlertNote(PageEditString(kStrSinglePageSplit));
            return;
        }
        if (!SplitAllowed(pdDoc))
            return;
        // Declared ahead of the request and alive until the return, since both the dialog and the
        // engine work on the cab it may own.
        OwnedCab own;
        ASCab request = VqAVAppGetPreferenceSection(kSectionSplit);
        if (!request)
            request = own.Make();
        if (!request || !gSplitDialog || !gSplitDialog(request))
            return;
        // The parts open nowhere: without a word the user would not know
        // the split was done, nor where to look for them.
        std::vector<std::string> parts;
        if (RunSplit(pdDoc, request, &parts) && !parts.empty())
            plugshell::AlertDone(SplitDoneText(parts));
    } catch (const CVqException& e) {
        ShowError(e.Code());
    } catch (...) {
        ShowError(0);
    }
}

std::string SplitDoneText(const std::vector<std::string>& parts)
{
    // An empty list gives an empty path and so the folder "."; the temporary lives as long as the
    // reference bound to it.
    const std::string& first = parts.empty() ? std::string() : parts.front();
    const std::size_t slash = first.find_last_of('/');
    // "/out/a.pdf" gives "/out", "/a.pdf" gives "/", and a bare "a.pdf" gives ".".
    const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : first.substr(0, slash);
    const bool one = parts.size() == 1;
    const char* format = PageEditString(one ? kStrSplitDoneOne : kStrSplitDoneMany);
    // The 16 spare bytes hold the part count, at most 11 characters for a 32-bit int, and the
    // closing zero.
    std::vector<char> text(std::strlen(format) + folder.size() + 16);
    if (one)
        std::snprintf(text.data(), text.size(), format, folder.c_str());
    else
        std::snprintf(text.data(), text.size(), format, static_cast<int>(parts.size()), folder.c_str());
    return text.data();
}

bool RunSplit(PDDoc doc, ASCab request, std::vector<std::string>* parts)
{
    try {
        std::unique_ptr<SplitEngine> engine;
        // A request without this option splits by pages, because the fallback 0 is that method.
        switch (VqASCabGetInt(request, kOLMPSMSplitOperation, 0)) {
        case kSplitByPages: engine = std::make_unique<SplitEngineByPages>(); break;
        case kSplitByBookmarks: engine = std::make_unique<SplitEngineBookmarks>(); break;
        case kSplitByRange: engine = std::make_unique<SplitEngineByRange>(); break;
        default: ShowMessageBox(PageEditString(kStrInvalidSplitOperation)); return false;
        }
        if (!engine->Init(request, doc) || !engine->Run())
            return false;
        if (parts)
            *parts = engine->WrittenParts();
        return true;
    } catch (...) {
        ShowMessageBox("error!!!");
        return false;
    }
}

}  // namespace pageedit
