/*
 * Puts a Convert button and a Save As entry on the program's ribbon and runs the conversion behind
 * both. SetupSDK takes the handshake, PlugInMain hands over Init and Unload, and Init builds the
 * ribbon elements. A click reaches ConvertToWordCommand, which checks the copy permission, loads
 * the stored choices, asks for a file name and passes document, choices and path to the runner or
 * the converter. The choices travel as one Pdf2WordOptions object, which the save dialog's Options
 * button can change in place.
 */
#include "plugins/V5PDF2Word/Pdf2WordPlugIn.h"

#include <utility>
#include <vector>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5PDF2Word/Pdf2WordConverter.h"
#include "plugins/V5PDF2Word/Pdf2WordStrings.h"

class wxWindow;

namespace v5pdf2word {

namespace {

using namespace vq::hft;
using plugshell::Atom;
using plugshell::ImageList;
using plugshell::OrIfMissing;

constexpr const char* kHomeCategory = "AVRibbon:Categories:Home";
constexpr const char* kToolsPanel = "AVRibbon:Panel:Tools";
constexpr const char* kConvertPanel = "AVRibbon:Panel:Convert";
constexpr const char* kConvertButton = "AVRibbon:Panel:Convert:PDFToWord";
constexpr const char* kSaveAsElement = "AVRibbon:Main:FileSaveAs";

// Each choice and its key, in the order the preferences are read.
const std::pair<const VqPdf2WordPrefKey*, bool Pdf2WordOptions::*> kPrefFields[] = {
    {&kVqPrefPdf2WordIncludeImages, &Pdf2WordOptions::includeImages},
    {&kVqPrefPdf2WordRetainSizeAndMargins, &Pdf2WordOptions::retainSizeAndMargins},
    {&kVqPrefPdf2WordUseWordTextBox, &Pdf2WordOptions::useWordTextBox},
    {&kVqPrefPdf2WordSupportUnicode, &Pdf2WordOptions::supportUnicode},
    {&kVqPrefPdf2WordOpenInWord, &Pdf2WordOptions::openInWord}};

// The permission request of a conversion: the document, copying its content.
constexpr ASInt32 kObjectDoc = 1;
constexpr ASInt32 kOperationCopy = 5;

struct Globals {
    plugshell::Handshake handshake;
};
Globals gGlobals;
// An empty function selects RunConverter in ConvertToWordCommand.
ConversionRunner gRunner;
// While this is null, the save dialog gets no Options button.
OptionsDialog gOptionsDialog = nullptr;

// The list is built on the first call and lives until the program ends, because the ribbon is
// given the address of its record rather than a temporary.
const ImageList& SmallImages()
{
    static const ImageList list(&PlugInIcon, {"pdf2word"});
    return list;
}
const ImageList& LargeImages()
{
    static const ImageList list(&PlugInIcon, {"pdf2word-large"});
    return list;
}

void RunConverter(PDDoc doc, const Pdf2WordOptions& o, const std::string& path)
{
    CPdf2WordConverter converter;
    // The arguments are five bools in a different order from the struct's members, text boxes
    // before images, so the compiler would not notice two of them being swapped.
    converter.SetOptions(o.useWordTextBox, o.includeImages, o.retainSizeAndMargins, o.supportUnicode, o.openInWord);
    converter.Run(doc, -1, path.c_str());
}

// The Convert button at the end of the Home tab's Convert panel, the panel
// made after the Tools panel unless another plug-in made it.
bool AddConvertButton(AVRibbonBar bar)
{
    const ASAtom home = Atom(kHomeCategory);
    // The Home category and the Tools panel are both required: the Convert panel is placed
    // relative to Tools, so without either one nothing is created.
    if (!OrIfMissing([&] { return VqAVRibbonGetCategory(bar, home); }, AVRibbonCategory{}))
        return false;
    if (!VqAVRibbonGetPanel(bar, home, Atom(kToolsPanel)))
        return false;
    if (!plugshell::FindOrMakePanel(bar, kHomeCategory, kConvertPanel, Pdf2WordText(kStrConvert),
                                    PlugInIcon("convert-panel"), {kToolsPanel}))
        return false;
    const AVRibbonKitElement kit = VqAVRibbonButtonNew(Pdf2WordText(kStrPdfToWord), 0, -1);
    const AVRibbonElement element =
        VqAVRibbonAddPanelElement(bar, home, Atom(kConvertPanel), Atom(kConvertButton), kit);
    // Until the ribbon accepts the kit, it still belongs to this function, so a refused kit is
    // destroyed here. Once it has been added, it must not be destroyed here any more.
    if (!element) {
        VqAVRibbonButtonDestroy(kit);
        return false;
    }
    // Pictures and texts are set on the kit, while the command and its enable rule are set on the
    // element the ribbon returned, so those two can only follow a successful add.
    VqAVRibbonElementAddSmallImage(kit, &SmallImages().Rec(), 0);
    VqAVRibbonElementAddLargeImage(kit, &LargeImages().Rec(), 0);
    VqAVRibbonElementSetExecuteProc(element, &ConvertToWordCommand, nullptr);
    VqAVRibbonElementSetComputeEnabledProc(element, &CanConvertToWord, nullptr);
    VqAVRibbonElementSetToolTipText(kit, Pdf2WordText(kStrPdfToWord));
    VqAVRibbonElementSetDescription(kit, Pdf2WordText(kStrDescription));
    return true;
}

// The Word entry under the application menu's Save As, after a "Save as"
// label; nothing when the program's ribbon has no such item.
void AddSaveAsEntry(AVRibbonBar bar)
{
    const AVRibbonElement saveAs =
        OrIfMissing([&] { return VqAVRibbonFindAppMenuElementByName(bar, Atom(kSaveAsElement)); }, AVRibbonElement{});
    if (!saveAs)
        return;
    // The label is decoration: if it cannot be made, the Word entry below is still added.
    if (const AVRibbonKitElement label = OrIfMissing([] { return VqAVRibbonLabelNew("Save as"); },
                                                     AVRibbonKitElement{}))
        VqAVRibbonElementAddSubItem(saveAs, Atom("AVRibbon:Main:FileSaveAs:SaveAsLabel"), label);
    const AVRibbonKitElement kit = VqAVRibbonButtonNew(Pdf2WordText(kStrWordDocument), 1, -1);
    VqAVRibbonElementSetDescription(kit, Pdf2WordText(kStrDescription));
    VqAVRibbonElementSetToolTipText(kit, Pdf2WordText(kStrWordDocument));
    // An older program without the key-tip service still gets the entry.
    OrIfMissing([&] { VqAVRibbonElementSetKeyTip(kit, "W", nullptr); });
    const AVRibbonElement element =
        VqAVRibbonElementAddSubItem(saveAs, Atom("AVRibbon:Main:FileSaveAs:SaveAsWord"), kit);
    // The same ownership rule as for the Convert button: a kit the menu refused is destroyed here.
    if (!element) {
        VqAVRibbonButtonDestroy(kit);
        return;
    }
    VqAVRibbonElementAddSmallImage(kit, &SmallImages().Rec(), 0);
    VqAVRibbonElementAddLargeImage(kit, &LargeImages().Rec(), 0);
    VqAVRibbonElementSetExecuteProc(element, &ConvertToWordCommand, nullptr);
    VqAVRibbonElementSetComputeEnabledProc(element, &CanConvertToWord, nullptr);
}

}  // namespace

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    // A refused handshake ends the set-up before the string table is registered.
    if (!plugshell::TakeHandshake(version, handshake, gGlobals.handshake))
        return 0;
    RegisterPdf2WordStrings();
    return 1;
}

ASInt32 PlugInMain(VqPIProcsRec* procs) { return plugshell::GiveProcs(procs, &Init, &Unload); }

ASInt32 Init()
{
    try {
        const AVRibbonBar bar = OrIfMissing([] { return VqAVAppGetRibbonBar(); }, AVRibbonBar{});
        // The Convert button decides whether start-up succeeds. AddSaveAsEntry reports no result,
        // so a ribbon without a Save As item still gives 1, while a CVqException from either step
        // gives 0.
        if (!bar || !AddConvertButton(bar))
            return 0;
        AddSaveAsEntry(bar);
        return 1;
    } catch (const CVqException&) {
        return 0;
    }
}

void Unload() {}

void ResetPlugIn()
{
    gGlobals = Globals{};
    gRunner = nullptr;
}

void SetConversionRunner(ConversionRunner runner) { gRunner = std::move(runner); }
void SetOptionsDialog(OptionsDialog dialog) { gOptionsDialog = dialog; }

ASBool CanConvertToWord(void* data) { return plugshell::HasActiveDocument(data); }

// Without the section, the result keeps the struct's initial values. They come from the same
// firstValue that is passed to each look-up, so both routes agree on the defaults.
Pdf2WordOptions LoadPdf2WordPreferences()
{
    Pdf2WordOptions o;
    const ASCab section = OrIfMissing([] { return VqAVAppGetPreferenceSection("kPreferences"); }, ASCab{});
    if (!section)
        return o;
    for (const auto& [pref, field] : kPrefFields)
        o.*field = VqASCabGetBool(section, pref->key, pref->firstValue) != 0;
    return o;
}

void StorePdf2WordPreferences(const Pdf2WordOptions& options)
{
    const ASCab section = OrIfMissing([] { return VqAVAppGetPreferenceSection("kPreferences"); }, ASCab{});
    if (!section)
        return;
    // Walks the same table as the loading loop, so a choice added to kPrefFields is both read and
    // written.
    for (const auto& [pref, field] : kPrefFields)
        VqASCabPutBool(section, pref->key, options.*field ? 1 : 0);
}

// Only a dot inside the file name counts. "/a/x.pdf" has its name start at 3 and its dot at 4,
// giving "/a/x.docx". In "/a.b/report" the dot at 2 lies before the name start at 5, so the result
// is "/a.b/report.docx". "/a/.pdf" has both at 3 and becomes "/a/.pdf.docx".
std::string ProposeWordFileName(const std::string& path)
{
    if (path.empty())
        return "Untitled.docx";
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot that starts the name (".pdf") marks a hidden file, not an
    // extension.
    if (dot == std::string::npos || dot <= nameStart)
        return path + ".docx";
    return path.substr(0, dot) + ".docx";
}

std::string DocumentPath(PDDoc doc)
{
    if (!doc)
        return {};
    // Declared outside the try block so that the path can be released below even when a later call
    // throws.
    VqASPathName path = nullptr;
    VqASFileSys fileSys = nullptr;
    std::string text;
    try {
        const VqASFile file = VqPDDocGetFile(doc);
        if (!file)
            return {};
        path = VqASFileAcquirePathName(file);
        fileSys = VqASFileGetFileSys(file);
        // The converted path is a separate allocation: it is copied into text and then freed,
        // independently of the path name released further down.
        if (char* di = path ? VqASFileSysDIPathFromPath(nullptr, path, nullptr) : nullptr) {
            text = di;
            VqASMemFree(di);
        }
    } catch (const CVqException&) {
        // A failure halfway counts as having no path, so the caller proposes "Untitled.docx".
        text.clear();
    }
    // An exception from the release is swallowed, since the text has already been obtained and is
    // still worth returning.
    if (path) {
        try {
            VqASFileSysReleasePath(fileSys, path);
        } catch (const CVqException&) {
        }
    }
    return text;
}

bool AskWordFileName(PDDoc doc, Pdf2WordOptions& options, std::string& path)
{
    if (!doc)
        return false;
    // The dialog record holds only a pointer into this string, as it does for optionsButton below,
    // so both must stay alive and unmodified until VqAVAppChooseFile returns.
    const std::string name = ProposeWordFileName(DocumentPath(doc));
    AVFileDialogRec dialog{sizeof(AVFileDialogRec), 1, 0, 1, nullptr, name.c_str(), "Word Documents (*.docx)|*.docx"};
    dialog.defaultExtension = "docx";
    const std::string optionsButton = gOptionsDialog ? Pdf2WordText(kStrOptionsButton) : std::string();
    if (gOptionsDialog) {
        dialog.extraButton = optionsButton.c_str();
        // The lambda captures nothing and can therefore serve as a plain callback. It reaches the
        // caller's options through the data pointer and the dialog through the global.
        dialog.onExtraButton = [](void* data) {
            auto& chosen = *static_cast<Pdf2WordOptions*>(data);
            // The dialog edits a copy, so closing it without OK leaves the current choices alone.
            // After OK they are stored at once, and so stay stored even if the user then cancels
            // the save dialog.
            Pdf2WordOptions changed = chosen;
            if (gOptionsDialog(changed)) {
                chosen = changed;
                // Kept for the conversions that follow, as an options
                // dialog's choice is.
                StorePdf2WordPreferences(chosen);
            }
        };
        dialog.extraButtonData = &options;
    }
    // The program shows the dialog, so its file-dialog hook answers it too.
    char* chosen = VqAVAppChooseFile(&dialog);
    // Null means that no file was chosen. A returned string is owned here and freed after copying.
    if (!chosen)
        return false;
    path = chosen;
    VqASMemFree(chosen);
    return !path.empty();
}

// Returns 1 on every route, including no document, no permission, a cancelled dialog and a failed
// conversion.
ASBool ConvertToWordCommand(void*)
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        const PDDoc pdDoc = doc ? VqAVDocGetPDDoc(doc) : nullptr;
        if (!pdDoc)
            return 1;
        // Any result other than 0 counts as a refusal. The check comes before the save dialog, so
        // the user is not asked for a name that could not be used.
        if (VqPDDocCheckPermission(pdDoc, kObjectDoc, kOperationCopy, nullptr) != 0) {
            VqAVAlertNote(Pdf2WordText(kStrNoPermission));
            return 1;
        }
        Pdf2WordOptions options = LoadPdf2WordPreferences();
        std::string path;
        if (!AskWordFileName(pdDoc, options, path))
            return 1;
        // The engine reports what the user must know; anything else ends the
        // command quietly.
        try {
            // The inner catch takes every exception type, since a runner may throw something other
            // than CVqException, the only type the outer handler stops.
            if (gRunner)
                gRunner(pdDoc, options, path);
            else
                RunConverter(pdDoc, options, path);
        } catch (...) {
        }
    } catch (const CVqException&) {
    }
    return 1;
}

}  // namespace v5pdf2word
