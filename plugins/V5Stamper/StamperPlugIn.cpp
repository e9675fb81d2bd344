#include "plugins/V5Stamper/StamperPlugIn.h"

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Stamper/CApplyStamp.h"
#include "plugins/V5Stamper/CStampAnnot.h"
#include "plugins/V5Stamper/StamperStrings.h"
#include "plugins/marks/MarkPreferences.h"

namespace stamper {

namespace {

using namespace vq::hft;
using plugshell::ActivePermissions;
using plugshell::Atom;
using plugshell::ImageList;
using plugshell::Never;
using plugshell::OrIfMissing;

struct Globals {
    plugshell::Handshake handshake;
    AVRibbonKitElement gallery = nullptr;
};
Globals gGlobals;
BatesDialog gBatesDialog = nullptr;

constexpr const char* kInsertCategory = "AVRibbon:Categories:Insert";
constexpr const char* kReviewCategory = "AVRibbon:Categories:Review";
constexpr const char* kToolsPanel = "AVRibbon:Panel:Tools";
constexpr const char* kTextPanel = "AVRibbon:Insert:Text";
constexpr const char* kBatesElement = "AVRibbon:Insert:Text:Bates";
constexpr const char* kCommentPanel = "AVRibbon:Review:Comment";
constexpr const char* kStampElement = "AVRibbon:Review:Comment:Stamp";

// The large images by the positions the elements name: 2 Bates, 5 Stamp.
const ImageList& LargeImages()
{
    static const ImageList list(&PlugInIcon, {"bates-large", "bates-large", "bates-large", "stamp-large", "stamp-large",
                                "stamp-large"});
    return list;
}

// The panel of category named panel, made after the category's tools panel
// with caption and icon when missing; null when the category is missing, or
// the panel and the tools panel are.
AVRibbonPanel PanelAfterTools(AVRibbonBar bar, const char* category, const char* panel, const char* caption,
                              const char* icon)
{
    return plugshell::FindOrMakePanel(bar, category, panel, caption, PlugInIcon(icon), {kToolsPanel});
}

bool AddBatesButton(AVRibbonBar bar)
{
    if (!PanelAfterTools(bar, kInsertCategory, kTextPanel, StamperString(kStrText), "text-panel"))
        return false;
    const AVRibbonKitElement kit = VqAVRibbonButtonNew(StamperString(kStrBatesNumber), 0, -1);
    const AVRibbonElement element =
        VqAVRibbonInsertPanelElement(0, bar, Atom(kInsertCategory), Atom(kTextPanel), Atom(kBatesElement), kit);
    if (!element) {
        VqAVRibbonButtonDestroy(kit);
        return true;
    }
    VqAVRibbonElementAddLargeImage(kit, &LargeImages().Rec(), 2);
    VqAVRibbonElementSetExecuteProc(element, &BatesNumberingCommand, nullptr);
    VqAVRibbonElementSetComputeEnabledProc(element, &CanModifyContents, nullptr);
    VqAVRibbonElementSetToolTipText(kit, StamperString(kStrBatesNumber));
    VqAVRibbonElementSetDescription(kit, StamperString(kStrBatesDescription));
    return true;
}

// The gallery, empty, with its two groups and its two sub-items. Placing
// stamps is not built yet: the gallery and its items stay disabled.
bool AddStampGallery(AVRibbonBar bar)
{
    if (!PanelAfterTools(bar, kReviewCategory, kCommentPanel, StamperString(kStrComment), "comment-panel"))
        return false;
    const AVRibbonKitElement gallery = VqAVRibbonPaletteButtonNew(StamperString(kStrStamp), -1);
    const AVRibbonElement element =
        VqAVRibbonInsertPanelElement(2, bar, Atom(kReviewCategory), Atom(kCommentPanel), Atom(kStampElement), gallery);
    if (!element) {
        VqAVRibbonPaletteButtonDestroy(gallery);
        return false;
    }
    gGlobals.gallery = gallery;
    VqAVRibbonPaletteButtonAddLargeImage(gallery, &LargeImages().Rec(), 5);
    VqAVRibbonElementSetComputeEnabledProc(element, &Never, gallery);
    VqAVRibbonElementSetToolTipText(gallery, StamperString(kStrStamp));
    VqAVRibbonElementSetDescription(gallery, StamperString(kStrStampDescription));
    static const ImageList items(&PlugInIcon, {"gallery-item"});
    AVRibbonImagesRec none{sizeof(AVRibbonImagesRec), items.Rec().icons, 0};
    const char* const groups[] = {StamperString(kStrRecentlyUsed), StamperString(kStrCollection)};
    const ASInt32 sizes[] = {0, 0};
    VqAVRibbonPaletteButtonSetItems(gallery, &none, groups, sizes, 2);

    const struct {
        const char* name;
        int caption;
    } subItems[] = {{"AVRibbon:Review:Comment:Stamp:ManageStamps", kStrManageStamps},
                    {"AVRibbon:Review:Comment:Stamp:CreateNew", kStrCreateNewStamp}};
    for (const auto& s : subItems) {
        const AVRibbonKitElement kit = VqAVRibbonButtonNew(StamperString(s.caption), 0, -1);
        const AVRibbonElement sub = VqAVRibbonElementAddSubItem(element, Atom(s.name), kit);
        if (!sub) {
            VqAVRibbonButtonDestroy(kit);
            continue;
        }
        VqAVRibbonElementSetComputeEnabledProc(sub, &Never, nullptr);
    }
    return true;
}

}  // namespace

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    return plugshell::TakeHandshake(version, handshake, gGlobals.handshake);
}

ASInt32 PlugInMain(VqPIProcsRec* procs) { return plugshell::GiveProcs(procs, &Init, &Unload); }

ASInt32 Init()
{
    try {
        marks::CStamperPreferences::Bind();
        const AVRibbonBar bar = OrIfMissing([] { return VqAVAppGetRibbonBar(); }, AVRibbonBar{});
        if (!bar || !AddBatesButton(bar))
            return 0;
        return AddStampGallery(bar) ? 1 : 0;
    } catch (const CVqException&) {
        return 0;
    }
}

void Unload()
{
    CStampAnnot::Instance().UninitializeMemoryRepository(false);
    marks::CStamperPreferences::Unbind();
}

void ResetPlugIn()
{
    gGlobals = Globals{};
    marks::CStamperPreferences::Unbind();
}

void SetBatesDialog(BatesDialog dialog) { gBatesDialog = dialog; }

ASBool CanModifyContents(void*)
{
    ASUns32 p = 0;
    return ActivePermissions(p) && (p & kModifyContentsBit) ? 1 : 0;
}

ASBool CanAddAnnotations(void*)
{
    ASUns32 p = 0;
    return ActivePermissions(p) && (p & kAddAnnotationsBit) ? 1 : 0;
}

ASBool BatesNumberingCommand(void*)
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        const PDDoc pdDoc = doc ? VqAVDocGetPDDoc(doc) : nullptr;
        if (!pdDoc)
            return 1;
        const ASCab cab = VqAVAppGetPreferenceSection("BatesNumbering");
        if (!cab || !gBatesDialog || !gBatesDialog(cab))
            return 1;
        VqAVDocBeginUndoGroup(StamperString(kStrUndoBates));
        if (!CApplyStamp::ApplyStamp(pdDoc, cab, true))
            VqAVDocCancelUndoGroup();
    } catch (const CVqException&) {
        try {
            VqASReportError("Error: BatesNumberingCommand", VqASGetLastErrorCode(), 0, "StamperPlugIn", __LINE__);
        } catch (const CVqException&) {
        }
    }
    return 1;
}

AVRibbonKitElement StampGallery() { return gGlobals.gallery; }

}  // namespace stamper
