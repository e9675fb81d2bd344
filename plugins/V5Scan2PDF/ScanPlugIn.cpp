/*
 * Puts the From Scanner command into the ribbon and keeps the one scan run behind it. SetupSDK
 * stores the handshake, PlugInMain passes on Init and Unload, and Init adds the command under the
 * shared button. The command reaches its run through TheScanRun, which makes it from gManagerMaker
 * and gWindows on first use. A maker must therefore be set before that, while the windows can
 * still be swapped afterwards.
 */
#include "plugins/V5Scan2PDF/ScanPlugIn.h"

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Scan2PDF/ScanMessages.h"
#include "plugins/V5Scan2PDF/ScanRun.h"

namespace v5scan2pdf {

namespace {

using namespace vq::hft;
using plugshell::Atom;
using plugshell::ImageList;
using plugshell::OrIfMissing;

// Positions as the entries name them: 1 Create PDF, 2 From Scanner.
const ImageList& SmallScanImages()
{
    static const ImageList list(&PlugInIcon, {"convert-panel", "create", "scanner"});
    return list;
}
const ImageList& LargeScanImages()
{
    // The empty first place keeps the other two at 1 and 2, so one index fits both lists.
    static const ImageList list(&PlugInIcon, {nullptr, "create-large", "scanner-large"});
    return list;
}

struct ScanGlobals {
    plugshell::Handshake handshake;
    std::unique_ptr<ScanRun> run;
};
ScanGlobals gScan;
ScanWindows* gWindows = nullptr;
std::unique_ptr<vq::scan::SourceManager> (*gManagerMaker)() = &vq::scan::NewSaneSourceManager;

void IgnoreNotification(void*) {}

}  // namespace

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    return plugshell::TakeHandshake(version, handshake, gScan.handshake);
}

ASInt32 PlugInMain(VqPIProcsRec* procs) { return plugshell::GiveProcs(procs, &Init, &Unload); }

ScanRun& TheScanRun()
{
    // The maker is asked just once per run: setting another has no effect until ResetPlugIn drops
    // this run. A null maker gives a run without a source manager.
    if (!gScan.run)
        gScan.run = std::make_unique<ScanRun>(gManagerMaker ? gManagerMaker() : nullptr, gWindows);
    return *gScan.run;
}

ASInt32 Init()
{
    try {
        const AVRibbonBar bar = OrIfMissing([] { return VqAVAppGetRibbonBar(); }, AVRibbonBar{});
        if (!bar)
            return 0;
        plugshell::CreateButtonLook look;
        look.panelCaption = kTextConvert;
        look.panelIcon = PlugInIcon("convert-panel");
        look.caption = kTextCreatePdf;
        look.description = kTextCreatePdfDescription;
        look.smallImages = &SmallScanImages();
        look.largeImages = &LargeScanImages();
        look.imageIndex = 1;
        look.execute = &CreatePDFExecute;
        look.enabled = &CreatePDFIsEnabled;
        const AVRibbonElement create = plugshell::FindOrMakeCreateButton(bar, look);
        if (!create)
            return 0;
        const AVRibbonKitElement kit = VqAVRibbonButtonNew(kTextFromScanner, 1, -1);
        VqAVRibbonElementSetDescription(kit, kTextFromScannerDescription);
        VqAVRibbonElementSetToolTipText(kit, kTextFromScanner);
        const AVRibbonElement item = VqAVRibbonElementAddSubItem(create, Atom("AVRibbon:Convert:Create:PDFFromScanner"), kit);
        if (!item) {
            // No element took the kit, so it is destroyed here before giving up.
            VqAVRibbonButtonDestroy(kit);
            return 0;
        }
        VqAVRibbonElementSetComputeEnabledProc(item, &ScanCommandIsEnabled, nullptr);
        VqAVRibbonElementSetExecuteProc(item, &ScanCommandExecute, nullptr);
        VqAVRibbonElementAddSmallImage(kit, &SmallScanImages().Rec(), 2);
        VqAVRibbonElementAddLargeImage(kit, &LargeScanImages().Rec(), 2);
        const plugshell::Notification notifications[] = {
            {2, plugshell::NotificationProc(&IgnoreNotification)}};
        plugshell::RegisterNotifications(notifications, gScan.handshake.Identity());
        TheScanRun();
        return 1;
    } catch (const CVqException&) {
        return 0;
    }
}

void Unload()
{
    // Reads gScan.run directly, as TheScanRun would make a run just to end it.
    if (gScan.run)
        gScan.run->Pages().EndScanRun(false);
}

ASBool ScanCommandIsEnabled(void*) { return 1; }

ASBool ScanCommandExecute(void*)
{
    // An exception must not leave through the host's callback, so it ends here and the command
    // still reports 1.
    try {
        TheScanRun().Execute();
    } catch (const CVqException&) {
    }
    return 1;
}

// The button itself does nothing when pressed; the work hangs on its sub items.
ASBool CreatePDFExecute(void*) { return 1; }
ASBool CreatePDFIsEnabled(void*) { return 1; }

void SetScanWindows(ScanWindows* windows)
{
    // Kept for a run made later, and passed on to one that already exists.
    gWindows = windows;
    if (gScan.run)
        gScan.run->SetWindows(windows);
}

void SetSourceManagerMaker(std::unique_ptr<vq::scan::SourceManager> (*maker)()) { gManagerMaker = maker; }

void ResetPlugIn()
{
    gScan = ScanGlobals{};
    gWindows = nullptr;
    gManagerMaker = &vq::scan::NewSaneSourceManager;
}

}  // namespace v5scan2pdf
