/*
 * Ties the create and combine commands to the host's ribbon and offers two conversion functions to
 * other plug-ins through a service table. SetupSDK has to come first: it keeps the handshake whose
 * base table PublishCreateServices writes to and Unload clears again. Init then places the ribbon
 * entries, whose commands lead into the create and combine flow. Those commands stop any
 * CVqException themselves, so it does not travel into the host.
 */
#include "plugins/V5CreatePDF/CreatePDFPlugIn.h"

#include "core/hft/VqCreateServices.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5CreatePDF/CreateFlow.h"
#include "plugins/V5CreatePDF/CreatePDFConverter.h"
#include "plugins/V5CreatePDF/CreatePDFStrings.h"
#include "plugins/V5CreatePDF/SingleConversions.h"

namespace v5createpdf {

namespace {

using namespace vq::hft;
using plugshell::Atom;
using plugshell::ImageList;
using plugshell::OrIfMissing;

constexpr const char* kHomeCategory = "AVRibbon:Categories:Home";
constexpr const char* kConvertPanel = "AVRibbon:Panel:Convert";
constexpr const char* kCombineElement = "AVRibbon:Panel:Convert:Combine";
constexpr ASUns16 kControl = 2;
constexpr ASUns16 kShift = 1;

// Positions as the entries name them: 0 Combine, 1 Create and From File,
// 3 From Clipboard.
const ImageList& SmallImages()
{
    // Built on first use and kept until the process ends, as the ribbon is given a reference into
    // it. The null holds position 2 open so that "from-clipboard" stays at 3.
    static const ImageList list(&PlugInIcon, {"combine", "create", nullptr, "from-clipboard"});
    return list;
}
const ImageList& LargeImages()
{
    // Must keep the order of SmallImages, because GiveImages uses one index for both lists.
    static const ImageList list(&PlugInIcon, {"combine-large", "create-large", nullptr, "from-clipboard-large"});
    return list;
}

void GiveImages(AVRibbonKitElement kit, ASInt32 index)
{
    VqAVRibbonElementAddSmallImage(kit, &SmallImages().Rec(), index);
    VqAVRibbonElementAddLargeImage(kit, &LargeImages().Rec(), index);
}

// A sub item of the Create element; the kit is destroyed when not placed.
void AddCreateItem(AVRibbonElement create, const char* name, ASUns32 text, ASUns32 description, ASInt32 image,
                   AVRibbonProc execute, AVRibbonProc enabled)
{
    const AVRibbonKitElement kit = VqAVRibbonButtonNew(CreatePDFText(text), 1, -1);
    VqAVRibbonElementSetDescription(kit, CreatePDFText(description));
    VqAVRibbonElementSetToolTipText(kit, CreatePDFText(text));
    const AVRibbonElement item = VqAVRibbonElementAddSubItem(create, Atom(name), kit);
    if (!item) {
        VqAVRibbonButtonDestroy(kit);
        return;
    }
    // The procedures belong to the placed item, while texts and images belong to the kit, so these
    // two calls need a successful placement first.
    VqAVRibbonElementSetExecuteProc(item, execute, nullptr);
    VqAVRibbonElementSetComputeEnabledProc(item, enabled, nullptr);
    GiveImages(kit, image);
}

// The Convert panel's entries; false when the Home tab, its Tools panel or
// the Convert panel is missing or the Create element cannot be placed.
bool AddRibbonEntries(AVRibbonBar bar)
{
    plugshell::CreateButtonLook look;
    look.panelCaption = CreatePDFText(kStrConvert);
    look.panelIcon = PlugInIcon("convert-panel");
    look.caption = CreatePDFText(kStrCreatePdf);
    look.description = CreatePDFText(kStrCreateDescription);
    look.smallImages = &SmallImages();
    look.largeImages = &LargeImages();
    // Position 1 is "create" in the small list and "create-large" in the large one.
    look.imageIndex = 1;
    look.enabled = &AlwaysEnabled;
    // The scanning plug-in builds the same button: whichever starts first
    // makes it, the other adds to it.
    const AVRibbonElement create = plugshell::FindOrMakeCreateButton(bar, look);
    // Without this button there is nowhere to put the entries; the false makes Init return 0.
    if (!create)
        return false;
    const ASAtom home = Atom(kHomeCategory);
    const ASAtom convert = Atom(kConvertPanel);
    VqAVRibbonElementSetExecuteProc(create, &OpenCreateDialog, nullptr);
    VqAVRibbonElementAddAccelerator(create, 'N', kControl);

    AddCreateItem(create, "AVRibbon:Convert:Create:PDFFromFile", kStrFromFile, kStrFromFileDescription, 1,
                  &OpenCreateDialog, &AlwaysEnabled);
    AddCreateItem(create, "AVRibbon:Convert:Create:PDFFromClipboard", kStrFromClipboard,
                  kStrFromClipboardDescription, 3, &CreateFromClipboardCommand, &ClipboardHasBitmap);

    const AVRibbonKitElement kit = VqAVRibbonButtonNew(CreatePDFText(kStrCombineFiles), 0, -1);
    const AVRibbonElement combine = VqAVRibbonAddPanelElement(bar, home, convert, Atom(kCombineElement), kit);
    if (!combine) {
        // The Create entries stand without it.
        VqAVRibbonButtonDestroy(kit);
        return true;
    }
    GiveImages(kit, 0);
    VqAVRibbonElementSetComputeEnabledProc(combine, &AlwaysEnabled, nullptr);
    VqAVRibbonElementSetExecuteProc(combine, &OpenCombineDialog, nullptr);
    // The flags are combined bits, 2 | 1 = 3, which sets this shortcut apart from the Create
    // button's N with Control alone.
    VqAVRibbonElementAddAccelerator(combine, 'N', kControl | kShift);
    VqAVRibbonElementSetToolTipText(kit, CreatePDFText(kStrCombineFiles));
    VqAVRibbonElementSetDescription(kit, CreatePDFText(kStrCombineDescription));
    return true;
}

struct Globals {
    plugshell::Handshake handshake;
};
Globals gGlobals;
// Lives for the whole process: the host calls through it at any time.
HFTProc gTable[kCreateServicesSize] = {};

}  // namespace

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    // A refused handshake ends here, before the strings are registered.
    if (!plugshell::TakeHandshake(version, handshake, gGlobals.handshake))
        return 0;
    RegisterCreatePDFStrings();
    return 1;
}

ASInt32 PlugInMain(VqPIProcsRec* procs) { return plugshell::GiveProcs(procs, &Init, &Unload, &PublishCreateServices); }

ASInt32 PublishCreateServices()
{
    gTable[0] = nullptr;
    // The inner cast checks the function against the service's declared type, so a changed
    // signature fails to compile. The outer cast alone would accept any function.
    gTable[kCreateConvertFileSel] =
        reinterpret_cast<HFTProc>(static_cast<CreateConvertFileProc>(&ConvertFileToTempDoc));
    gTable[kCreateCombineFilesSel] =
        reinterpret_cast<HFTProc>(static_cast<CreateCombineFilesProc>(&CombineListedFiles));
    // Published in two places: the module's own list of tables, with its version, and the host's
    // base table if the handshake brought one. Unload has to undo both.
    vq::hft::gTables[kCreateServicesEntry] = vq::hft::TablePair{gTable, vq::hft::kHFTVersion};
    if (HFT* base = gGlobals.handshake.base)
        base[kCreateServicesEntry] = gTable;
    return 1;
}

ASInt32 Init()
{
    try {
        const AVRibbonBar bar = OrIfMissing([] { return VqAVAppGetRibbonBar(); }, AVRibbonBar{});
        // Returns 0 when there is no ribbon bar or the Create button could not be placed. A
        // missing Combine button still counts as success.
        return bar && AddRibbonEntries(bar) ? 1 : 0;
    } catch (const CVqException&) {
        return 0;
    }
}

ASBool AlwaysEnabled(void*) { return 1; }

ASBool ClipboardHasBitmap(void*)
{
    try {
        // Every kind of exception is caught here, and a clipboard that cannot be read simply
        // leaves the entry disabled.
        return ClipboardHoldsPicture() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

ASBool OpenCreateDialog(void*)
{
    try {
        // The flag chooses the flow: false creates, true combines. The command answers 1 even
        // after an error.
        CreateOrCombineFiles(false, {});
    } catch (const CVqException&) {
    }
    return 1;
}

ASBool OpenCombineDialog(void*)
{
    try {
        CreateOrCombineFiles(true, {});
    } catch (const CVqException&) {
    }
    return 1;
}

ASBool CreateFromClipboardCommand(void*)
{
    try {
        CreatePDFFromClipboard();
    } catch (const CVqException&) {
    }
    return 1;
}

// The table goes with the module: no caller may find it afterwards.
void Unload()
{
    // Cleared only while the entry still holds this table, so one that another module has put
    // there since is left alone. A second call finds nothing to clear.
    if (vq::hft::gTables[kCreateServicesEntry].table == gTable)
        vq::hft::gTables[kCreateServicesEntry] = vq::hft::TablePair{};
    if (HFT* base = gGlobals.handshake.base; base && base[kCreateServicesEntry] == gTable)
        base[kCreateServicesEntry] = nullptr;
}

void ResetPlugIn()
{
    // Has to run before gGlobals is reset, since it finds the host's base table through the
    // handshake. The other way round, the host's entry would keep pointing at gTable.
    Unload();
    gGlobals = Globals{};
    SetComponentFactory(nullptr);
    SetClipboardReader(nullptr);
    SetCreateDialogRunner(nullptr);
    SetProgressMaker(nullptr);
}

}  // namespace v5createpdf
