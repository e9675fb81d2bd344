// A plug-in for the host's tests, built in several variants (FAKE_NAME and the
// FAKE_* switches). Every call the host makes into it is appended to the file
// named by VQ_FAKE_PLUGIN_LOG as "<name> <event>", so a test reads the order
// in which the host called each plug-in and what each saw of the tables.

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/hft/VqHFTCall.h"
#include "core/hft/VqTypes.h"
#ifdef FAKE_PUBLISH
#include "platform/sys/VqSysShell.h"
#endif

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void Log(const std::string& event)
{
    const char* path = std::getenv("VQ_FAKE_PLUGIN_LOG");
    if (!path)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s %s\n", FAKE_NAME, event.c_str());
        std::fclose(f);
    }
}

HFT* gBase = nullptr;
void* gOwner = nullptr;

// What entry 14 holds when read straight from the base table.
std::string Sees14() { return std::string("sees14=") + (gBase && gBase[14] ? "1" : "0"); }

#ifdef FAKE_PUBLISH
// A service table published in the first pass: entry 14 (one slot), and entry
// 13 whose slot 1 logs the file it is asked to convert.
void AnnotsSlot() {}
HFTProc gAnnots[2] = {nullptr, reinterpret_cast<HFTProc>(&AnnotsSlot)};
PDDoc Convert(const char* path)
{
    // The work goes on in the process's temporary folder, as a real
    // conversion's does.
    const std::string folder = vq::sys::TempDir();
    if (!folder.empty())
        vq::sys::WritePrivateFile(folder + "converting.txt", path);
    Log(std::string("convert ") + path);
    return nullptr;
}
HFTProc gCreatePDF[3] = {nullptr, reinterpret_cast<HFTProc>(&Convert), nullptr};
#endif

template <int N>
void OnHostNotification(void*)
{
    Log("notify " + std::to_string(N));
}

#ifdef FAKE_REFUSE
void OnNotification(void*) { Log("notified"); }
ASAtom ToolType(AVTool) { return vq::hft::VqASAtomFromString("FakeRefusedTool"); }
AVToolRec gTool = [] {
    AVToolRec tool{};
    tool.size = sizeof tool;
    tool.GetType = &ToolType;
    return tool;
}();
#endif

#ifdef FAKE_MENUS
// A menu of the plug-in's own: an item with the plug-in's icon, a checked
// item, a separator, an item with a shortcut whose command asks a question
// in an alert, and a copy of the host's Copy command. Once start-up is done
// (1001) the menu pops up.
const char kIconSvg[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
    "<path d=\"M8 1 L10 6 L15 6 L11 9.5 L12.5 15 L8 11.8 L3.5 15 L5 9.5 L1 6 L6 6 Z\" fill=\"#fb8c00\" "
    "stroke=\"#a65300\" stroke-width=\"0.8\" stroke-linejoin=\"round\"/></svg>";
const AVIconRec kIcon = {sizeof(AVIconRec), nullptr, kIconSvg, sizeof kIconSvg - 1};
AVMenu gMenu = nullptr;
ASBool gChecked = 1;

ASBool IsChecked(void* data) { return *static_cast<ASBool*>(data); }
void Toggle(void* data)
{
    *static_cast<ASBool*>(data) = !*static_cast<ASBool*>(data);
    Log(std::string("checked ") + (*static_cast<ASBool*>(data) ? "1" : "0"));
}

void RunCommand(void*)
{
    Log("menu run");
    AVAlertParams params{};
    params.title = "Fake Plug-In";
    params.iconType = 4;
    params.message = "The fake plug-in's menu command ran. Keep what it changed?";
    params.buttonSet = 4;
    Log("alert " + std::to_string(vq::hft::VqAVAlertWithParams(&params)));
}

void BuildMenu()
{
    using namespace vq::hft;
    gMenu = VqAVMenuNew("Fake Menu", "FakeMenus:Menu", gOwner);
    AVMenuItem icon = VqAVMenuItemNew("Item With &Icon", "FakeMenus:Icon", nullptr, 0, 0, &kIcon, gOwner);
    AVMenuItem check = VqAVMenuItemNew("&Checked Item", "FakeMenus:Check", nullptr, 0, 0, nullptr, gOwner);
    VqAVMenuItemSetComputeMarkedProc(check, &IsChecked, &gChecked);
    VqAVMenuItemSetExecuteProc(check, &Toggle, &gChecked);
    AVMenuItem separator = VqAVMenuItemNew("-", "", nullptr, 0, 0, nullptr, gOwner);
    AVMenuItem run = VqAVMenuItemNew("&Run Fake Command\tCtrl+K", "FakeMenus:Run", nullptr, 'k', 0x04, nullptr, gOwner);
    VqAVMenuItemSetExecuteProc(run, &RunCommand, nullptr);
    AVMenuItem host = VqAVAppGetMenuItemByName("Selection:Copy");
    AVMenuItem copy = VqAVMenuItemCopy(host);
    VqAVMenuItemRelease(host);
    for (AVMenuItem item : {icon, check, separator, run, copy}) {
        VqAVMenuAddMenuItem(gMenu, item, 9999);
        VqAVMenuItemRelease(item);
    }
    VqAVAppAddMenu(gMenu, 9999);
    Log("menu made, run is " + std::to_string(VqAVMenuGetMenuItemIndex(gMenu, run)));
}

void OnStarted(void*)
{
    Log("pop up");
    vq::hft::VqAVMenuDoPopUp(gMenu, 240, 200);
}
#endif

#ifdef FAKE_TOOL
// A tool that tracks a rubber band from every press and logs what the user
// dragged; made the active tool at start-up.
ASAtom BandType(AVTool) { return vq::hft::VqASAtomFromString("FakeBand"); }
ASBool BandClick(AVTool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16)
{
    AVDevRect band{};
    vq::hft::VqAVPageViewTrackRubberBand(view, x, y, &band);
    Log("band " + std::to_string(band.left) + "," + std::to_string(band.top) + "," + std::to_string(band.right) +
        "," + std::to_string(band.bottom));
    return 1;
}
AVToolRec gBand = [] {
    AVToolRec tool{};
    tool.size = sizeof tool;
    tool.GetType = &BandType;
    tool.DoClick = reinterpret_cast<AVRecordProc>(&BandClick);
    return tool;
}();
#endif

#ifdef FAKE_VIEW
// Once a document is open and shown, turns its view a quarter and zooms it
// to 200 % through the table, logging the page point under the window's
// centre before and after the zoom (the zoom keeps it there).
bool gViewDone = false;

std::string CentreText(AVPageView view)
{
    using namespace vq::hft;
    AVDevRect aperture{};
    VqAVPageViewGetAperture(view, &aperture);
    ASFixedPoint p{};
    VqAVPageViewDevicePointToPage(view, (aperture.left + aperture.right) / 2, (aperture.top + aperture.bottom) / 2, &p);
    return std::to_string(p.h / 65536) + "," + std::to_string(p.v / 65536);
}

void TurnAndZoom(void*)
{
    using namespace vq::hft;
    AVDoc doc = gViewDone ? nullptr : VqAVAppGetActiveDoc();
    AVPageView view = doc ? VqAVDocGetPageView(doc) : nullptr;
    if (!view)
        return;
    gViewDone = true;
    VqAVPageViewSetRotation(view, 90);
    const std::string before = CentreText(view);
    VqAVPageViewZoomTo(view, 0, 2 * 65536);
    Log("view turned " + std::to_string(VqAVPageViewGetRotation(view)) + " at " +
        std::to_string(VqAVPageViewGetZoom(view) * 100 / 65536) + "%, centre " + before + " then " +
        CentreText(view));
}
#endif

#ifdef FAKE_SELECT
// Once a document is shown: adds a note to its first page, selects the
// first line of words there through the "Text" server, and moves the note
// by 100 points in an undo group "Move note".
bool gSelectDone = false;

void SelectAndChange(void*)
{
    using namespace vq::hft;
    AVDoc doc = gSelectDone ? nullptr : VqAVAppGetActiveDoc();
    if (!doc || !VqAVDocGetPageView(doc))
        return;
    gSelectDone = true;
    PDDoc pd = VqAVDocGetPDDoc(doc);
    PDPage page = VqPDDocAcquirePage(pd, 0);
    // The line of the first word: the words a thin band through its middle
    // meets.
    const PDTextSelectShortRange first{0, 1};
    PDTextSelect word = VqPDTextSelectCreateWordRanges(page, &first, 1);
    ASFixedRect box{};
    VqPDTextSelectGetBoundingRect(word, &box);
    ASFixedRect crop{};
    VqPDPageGetCropBox(page, &crop);
    const ASFixed middle = box.bottom + (box.top - box.bottom) / 2;
    const ASFixedRect band{crop.left, middle + 65536, crop.right, middle - 65536};
    // The selection is set to the band's words in place.
    PDTextSelect line = VqPDTextSelectSetToWordsInRect(word, &band);
    if (line != word)
        VqPDTextSelectDestroy(word);
    VqAVDocSetSelection(doc, VqASAtomFromString("Text"), line, 1);

    ASFixedRect at{400 << 16, 700 << 16, 420 << 16, 680 << 16};
    const CosObj note = VqPDPageCreateAnnot(page, VqASAtomFromString("Text"), &at);
    VqPDPageAddAnnot(page, -2, note);
    const CosDoc cos = VqPDDocGetCosDoc(pd);
    const CosObj moved = VqCosNewArray(cos, 0, 4);
    for (ASInt32 v : {300, 700, 320, 680})
        VqCosArrayInsert(moved, VqCosArrayLength(moved), VqCosNewFixed(cos, 0, v << 16));
    VqAVDocBeginUndoGroup("Move note");
    const ASAtom rect = VqASAtomFromString("Rect");
    VqAVDocAddUndoCosDictEntryStep(note, rect, moved);
    VqCosDictPut(note, rect, moved);
    VqPDPageRelease(page);
    Log("selected and moved");
}
#endif

[[maybe_unused]] ASInt32 FirstPass()
{
    Log("first");
#ifdef FAKE_THROW_FIRST
    throw std::runtime_error("first pass fails");
#endif
#ifdef FAKE_PUBLISH
    gBase[14] = gAnnots;
    gBase[13] = gCreatePDF;
#endif
    return 1;
}

[[maybe_unused]] ASInt32 SecondPass()
{
    Log("second");
    return 1;
}

[[maybe_unused]] ASInt32 Init()
{
    Log("init " + Sees14());
#ifdef FAKE_LISTEN
    vq::hft::VqAVAppRegisterNotification(1001, gOwner, reinterpret_cast<VqAVNotificationProc>(&OnHostNotification<1001>), nullptr);
    vq::hft::VqAVAppRegisterNotification(1038, gOwner, reinterpret_cast<VqAVNotificationProc>(&OnHostNotification<1038>), nullptr);
    vq::hft::VqAVAppRegisterNotification(1002, gOwner, reinterpret_cast<VqAVNotificationProc>(&OnHostNotification<1002>), nullptr);
#endif
#ifdef FAKE_TOOL
    vq::hft::VqAVAppRegisterTool(&gBand);
    vq::hft::VqAVAppSetActiveTool(&gBand, 1);
    Log("tool active");
#endif
#ifdef FAKE_VIEW
    vq::hft::VqAVAppRegisterTimerProc(&TurnAndZoom, nullptr, 100);
#endif
#ifdef FAKE_SELECT
    vq::hft::VqAVAppRegisterTimerProc(&SelectAndChange, nullptr, 100);
#endif
#ifdef FAKE_MENUS
    BuildMenu();
    vq::hft::VqAVAppRegisterNotification(1001, gOwner, reinterpret_cast<VqAVNotificationProc>(&OnStarted), nullptr);
#endif
    return 1;
}

[[maybe_unused]] void Unload() { Log("unload"); }

}  // namespace

FAKE_EXPORT ASBool PISetupSDK(ASInt32 version, VqPIHandshakeRec* handshake)
{
    if (version != kVqPISDKVersion || !handshake)
        return false;
    gBase = handshake->baseHFT;
    gOwner = handshake->extension;
    vq::hft::Bind(gBase);
    Log("setup " + Sees14() + (handshake->module == handshake->extension ? " module=extension" : ""));
#ifdef FAKE_REFUSE
    // Registers, then refuses: the host must take all of it back.
    vq::hft::VqAVAppRegisterTool(&gTool);
    vq::hft::VqAVAppRegisterNotification(1003, gOwner, reinterpret_cast<VqAVNotificationProc>(&OnNotification), nullptr);
    vq::hft::VqAVAppRegisterNotification(55, gOwner, reinterpret_cast<VqAVNotificationProc>(&OnNotification), nullptr);
    return false;
#else
    return true;
#endif
}

#ifndef FAKE_NO_MAIN
FAKE_EXPORT ASInt32 VeltoPlugInMain(VqPIProcsRec* procs)
{
    Log("main");
    procs->init = &Init;
    procs->unload = &Unload;
    procs->firstPass = &FirstPass;
    procs->secondPass = &SecondPass;
    return 1;
}
#endif
