/*
 * Puts one button under the Prepare entry and runs the optimizer from it. SetupSDK takes the
 * handshake and registers the texts; PlugInMain hands Init and Unload to the program, and Init
 * builds the button and ties the two command callbacks to it. On a click the active document goes
 * through a permission check, a save if it has unsaved changes, a second check and the dialog
 * before OptimizeDocument gets it. Init and the command catch CVqException themselves, answering
 * it with a return value.
 */
#include "plugins/Velto5_Optimizer/OptimizerPlugIn.h"

#include "Libraries/ZURid/Utilities/pdf/CBPDoc.h"
#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Velto5_Optimizer/OptimizeDriver.h"
#include "plugins/Velto5_Optimizer/OptimizeSettings.h"
#include "plugins/Velto5_Optimizer/OptimizerStrings.h"

namespace optimizer {

namespace {

using namespace vq::hft;
using plugshell::Atom;
using plugshell::ImageList;
using plugshell::OrIfMissing;

constexpr const char* kPrepareElement = "Prepare";
constexpr const char* kButtonName = "CBCGPRibbonButton";
// A document changed since it was opened or saved.
constexpr ASInt32 kDocModified = 0x01;

struct OptimizerGlobals {
    plugshell::Handshake handshake;
};
OptimizerGlobals gOptimizer;
// While this is null the command still checks and saves the document, then ends without
// optimizing.
OptimizeDialog gOptimizeDialog = nullptr;

const ImageList& SmallOptimizeImages()
{
    // The list is static because the ribbon is given the address of its record, which must stay
    // valid after Init has returned.
    static const ImageList list(&PlugInIcon, {"optimize"});
    return list;
}
const ImageList& LargeOptimizeImages()
{
    static const ImageList list(&PlugInIcon, {"optimize-large"});
    return list;
}

// Whether the document has every bit of kOptimizePermissions; a note when
// not. Raises what the permission call raises.
bool MayOptimize(PDDoc doc)
{
    const auto permissions = static_cast<ASUns32>(VqPDDocGetPermissions(doc));
    // Every bit of the mask must be set, not just one. With 0xA8, permissions of 0x28 leave 0x28
    // after the mask, which differs from 0xA8, so the document is refused.
    if ((permissions & kOptimizePermissions) == kOptimizePermissions)
        return true;
    plugshell::AlertNote(OptimizerText(kStrNoPermission));
    return false;
}

PDDoc ActivePDDoc()
{
    const AVDoc doc = VqAVAppGetActiveDoc();
    return doc ? VqAVDocGetPDDoc(doc) : nullptr;
}

}  // namespace

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    if (!plugshell::TakeHandshake(version, handshake, gOptimizer.handshake))
        return 0;
    RegisterOptimizerStrings();
    return 1;
}

ASInt32 PlugInMain(VqPIProcsRec* procs) { return plugshell::GiveProcs(procs, &Init, &Unload); }

ASInt32 Init()
{
    try {
        // With no ribbon bar the search for Prepare is skipped and prepare stays empty, so both
        // cases end at the same early return, which reports success.
        const AVRibbonBar bar = OrIfMissing([] { return VqAVAppGetRibbonBar(); }, AVRibbonBar{});
        const AVRibbonElement prepare =
            bar ? OrIfMissing([&] { return VqAVRibbonFindAppMenuElementByName(bar, Atom(kPrepareElement)); },
                              AVRibbonElement{})
                : AVRibbonElement{};
        // A program without the Prepare entry simply has no optimizer button.
        if (!prepare)
            return 1;
        const char* caption = OptimizerText(kStrOptimizeDocument);
        const AVRibbonKitElement kit = VqAVRibbonButtonNew(caption, 1, -1);
        VqAVRibbonElementSetDescription(kit, OptimizerText(kStrDescription));
        VqAVRibbonElementSetToolTipText(kit, caption);
        OrIfMissing([&] { VqAVRibbonElementSetKeyTip(kit, "Z", nullptr); });
        const AVRibbonElement element = VqAVRibbonElementAddSubItem(prepare, Atom(kButtonName), kit);
        // Without an element the new button was not taken into the menu, so it is destroyed here.
        // Start-up still counts as successful.
        if (!element) {
            VqAVRibbonButtonDestroy(kit);
            return 1;
        }
        VqAVRibbonElementAddSmallImage(kit, &SmallOptimizeImages().Rec(), 0);
        VqAVRibbonElementAddLargeImage(kit, &LargeOptimizeImages().Rec(), 0);
        VqAVRibbonElementSetExecuteProc(element, &OptimizeCommandExecute, nullptr);
        VqAVRibbonElementSetComputeEnabledProc(element, &OptimizeCommandIsEnabled, nullptr);
        return 1;
    } catch (const CVqException&) {
        return 0;
    }
}

void Unload() {}

void ResetPlugIn() { gOptimizer = OptimizerGlobals{}; }

void SetOptimizeDialog(OptimizeDialog dialog) { gOptimizeDialog = dialog; }

ASBool OptimizeCommandIsEnabled(void* data) { return plugshell::HasActiveDocument(data); }

ASBool OptimizeCommandExecute(void*)
{
    // Each path returns 1, whether the work was done, refused or stopped by an exception, so the
    // result says nothing about the outcome.
    try {
        PDDoc doc = ActivePDDoc();
        if (!doc)
            return 1;
        // A permission call that raises counts as a refusal and ends the command quietly.
        try {
            if (!MayOptimize(doc))
                return 1;
        } catch (const CVqException&) {
            return 1;
        }
        if (VqPDDocGetFlags(doc) & kDocModified) {
            if (!VqAVAlertConfirm(OptimizerText(kStrSaveFirst)))
                return 1;
            CBPDoc wrapper(doc);
            // A document whose save failed still holds the user's changes,
            // which a copy of its file would lack.
            if (!wrapper.Save(nullptr)) {
                plugshell::AlertNote(OptimizerText(kStrSaveFailed));
                return 1;
            }
        }
        // The question and the save may have run since the first look-up, so the active document
        // is fetched again, and the null test and permission check are repeated on the handle that
        // is really optimized.
        doc = ActivePDDoc();
        if (!doc)
            return 1;
        try {
            if (!MayOptimize(doc))
                return 1;
        } catch (const CVqException&) {
            return 1;
        }
        // The null argument selects the optimizer's own section, so the choices made in the dialog
        // are the ones OptimizeDocument is then given.
        if (!gOptimizeDialog || !gOptimizeDialog(nullptr))
            return 1;
        OptimizeDocument(doc, OptimizerSection(), false);
    } catch (const CVqException&) {
    }
    return 1;
}

}  // namespace optimizer
