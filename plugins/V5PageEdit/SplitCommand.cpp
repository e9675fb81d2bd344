#include "plugins/V5PageEdit/SplitCommand.h"

#include <memory>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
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
        OwnedCab own;
        ASCab request = VqAVAppGetPreferenceSection(kSectionSplit);
        if (!request)
            request = own.Make();
        if (!request || !gSplitDialog || !gSplitDialog(request))
            return;
        RunSplit(pdDoc, request);
    } catch (const CVqException& e) {
        ShowError(e.Code());
    } catch (...) {
        ShowError(0);
    }
}

bool RunSplit(PDDoc doc, ASCab request)
{
    try {
        std::unique_ptr<SplitEngine> engine;
        switch (VqASCabGetInt(request, kOLMPSMSplitOperation, 0)) {
        case kSplitByPages: engine = std::make_unique<SplitEngineByPages>(); break;
        case kSplitByBookmarks: engine = std::make_unique<SplitEngineBookmarks>(); break;
        case kSplitByRange: engine = std::make_unique<SplitEngineByRange>(); break;
        default: ShowMessageBox(PageEditString(kStrInvalidSplitOperation)); return false;
        }
        return engine->Init(request, doc) && engine->Run();
    } catch (...) {
        ShowMessageBox("error!!!");
        return false;
    }
}

}  // namespace pageedit
